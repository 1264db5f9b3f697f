#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStreamToken.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "VStreamToken.h"

namespace {

using StreamToken = basetest::Local<VStreamToken>;

struct Chunk {
  std::string bytes;  // "<null>" for a null start
  int length;
  bool operator==(const Chunk& o) const { return bytes == o.bytes && length == o.length; }
};

std::ostream& operator<<(std::ostream& os, const Chunk& p) {
  return os << "(" << p.bytes << ", " << p.length << ")";
}

std::vector<Chunk> AllChunks(IVStreamToken* t) {
  std::vector<Chunk> out;
  while (t->MoveNext()) {
    int len = -1;
    unsigned char* p = t->GetToken(&len);
    out.push_back({p ? std::string(reinterpret_cast<char*>(p), static_cast<size_t>(len))
                     : std::string("<null>"),
                   len});
  }
  return out;
}

TEST(VStreamTokenTest, SplitsBytesAndCountsOverlappingDelimiters) {
  struct Case {
    std::string data;
    std::string delimiter;
    bool include;
    std::vector<Chunk> chunks;
    int count;
  };
  const Case cases[] = {
      {"a,b", ",", false, {{"a", 1}, {"b", 1}}, 2},
      {"ab", ",", false, {{"ab", 2}}, 0},
      {"a,", ",", false, {{"a", 1}, {"<null>", 0}}, 2},
      {"a,b", ",", true, {{"a,", 2}, {"b", 1}}, 2},
      {"aaa", "aa", false, {{"", 0}, {"a", 1}}, 3},
      {std::string("x\0y\0z", 5), std::string("\0", 1), false, {{"x", 1}, {"y", 1}, {"z", 1}},
       3},
      {"a\r\n\r\nb", "\r\n\r\n", false, {{"a", 1}, {"b", 1}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> data(c.data.begin(), c.data.end());
    std::vector<unsigned char> delim(c.delimiter.begin(), c.delimiter.end());
    StreamToken t(data.data(), static_cast<int>(data.size()), delim.data(),
                  static_cast<int>(delim.size()), false, c.include);
    data.assign(data.size(), '#');  // an own copy does not see the caller's buffer change
    EXPECT_EQ(c.count, t.GetCount()) << c.data;
    EXPECT_EQ(c.chunks, AllChunks(&t)) << c.data;
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_FALSE(t.MoveNext());
  }
}

TEST(VStreamTokenTest, BorrowedDataIsUsedInPlace) {
  unsigned char buffer[] = {'k', '=', 'v'};
  unsigned char eq = '=';
  IVStreamToken* raw = nullptr;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStreamToken(&raw));
  VRefPtr<IVStreamToken> t(raw, true);
  t->SetData(buffer, 3, true, false);
  t->SetDelimiter(&eq, 1);
  int len = 0;
  EXPECT_EQ(buffer, t->GetData(&len));
  EXPECT_EQ(3, len);
  ASSERT_TRUE(t->MoveNext());
  EXPECT_EQ(buffer, t->GetToken(&len));
  EXPECT_EQ(1, len);
  ASSERT_TRUE(t->MoveNext());
  EXPECT_EQ(buffer + 2, t->GetToken(&len));
  EXPECT_EQ(1, len);
}

TEST(VStreamTokenTest, MissingDataOrDelimiterGivesNoTokens) {
  unsigned char bytes[] = {'a', ',', 'b'};
  unsigned char comma = ',';
  struct Case {
    const char* what;
    unsigned char* data;
    int len;
    unsigned char* delimiter;
    int delimiterLen;
  };
  const Case cases[] = {
      {"null data", nullptr, 3, &comma, 1},
      {"empty data", bytes, 0, &comma, 1},
      {"negative length", bytes, -5, &comma, 1},
      {"null delimiter", bytes, 3, nullptr, 1},
      {"empty delimiter", bytes, 3, &comma, 0},
  };
  for (const Case& c : cases) {
    for (bool borrow : {false, true}) {
      StreamToken t(c.data, c.len, c.delimiter, c.delimiterLen, borrow, false);
      EXPECT_TRUE(t.HasMoreTokens()) << c.what;
      EXPECT_EQ(0, t.GetCount()) << c.what;
      EXPECT_FALSE(t.MoveNext()) << c.what;
    }
  }
}

TEST(VStreamTokenTest, NewDelimiterAndDataReplaceTheOldCopies) {
  unsigned char a[] = {'1', ';', '2', '|', '|', '3'};
  unsigned char semi = ';';
  unsigned char bars[] = {'|', '|'};
  StreamToken t(a, 6, &semi, 1, false, false);
  EXPECT_EQ(2, t.GetCount());
  t.SetDelimiter(bars, 2);
  int len = 0;
  EXPECT_EQ(0, memcmp(bars, t.GetDelimiter(&len), 2));
  EXPECT_EQ(2, len);
  EXPECT_EQ(2, t.GetCount());
  ASSERT_TRUE(t.MoveNext());
  unsigned char* p = t.GetToken(&len);
  EXPECT_EQ("1;2", std::string(reinterpret_cast<char*>(p), static_cast<size_t>(len)));
  unsigned char b[] = {'x', '|', '|', 'y'};
  t.SetData(b, 4, false, true);
  ASSERT_TRUE(t.MoveNext());
  p = t.GetToken(&len);
  EXPECT_EQ("x||", std::string(reinterpret_cast<char*>(p), static_cast<size_t>(len)));
}

}  // namespace
