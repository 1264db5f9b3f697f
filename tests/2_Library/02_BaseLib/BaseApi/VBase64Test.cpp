#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVBase64.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseTestUtil.h"
#include "HashTestUtil.h"

namespace {

IVBase64* Base64() { return IBaseApi::GetBaseFactory()->GetBase64(); }

VRefPtr<IVStream> MakeStream() {
  VRefPtr<IVStream> s;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&s));
  return s;
}

std::string Content(IVStream* s) {
  return std::string(reinterpret_cast<const char*>(s->GetBasePtr()), s->GetDataSize());
}

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

class Base64Test : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(Base64Test, SharedObjectComesFromTheFactory) {
  ASSERT_NE(Base64(), nullptr);
  EXPECT_EQ(Base64(), IBaseApi::GetBaseFactory()->GetBase64());
}

TEST_F(Base64Test, RfcVectorsEncodeAndDecode) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
               {"abc", "YWJj"},       {"a", "YQ=="},          {"ab", "YWI="}};
  for (const auto& c : cases) {
    VString out;
    ASSERT_TRUE(Base64()->Encode(reinterpret_cast<const unsigned char*>(c.plain),
                                 static_cast<int>(strlen(c.plain)), out));
    EXPECT_EQ(Str(out), c.encoded);
    auto s = MakeStream();
    ASSERT_TRUE(Base64()->Decode(c.encoded, s.Get())) << c.encoded;
    EXPECT_EQ(Content(s.Get()), c.plain);
  }
}

TEST_F(Base64Test, EveryLengthMatchesOpenSslAndComesBack) {
  for (size_t n = 1; n <= 300; ++n) {
    auto data = hashtest::Pattern(n);
    std::vector<unsigned char> expected(4 * ((n + 2) / 3) + 1);
    int len = EVP_EncodeBlock(expected.data(), data.data(), static_cast<int>(n));
    VString out;
    ASSERT_TRUE(Base64()->Encode(data.data(), static_cast<int>(n), out));
    ASSERT_EQ(Str(out), std::string(reinterpret_cast<char*>(expected.data()), len)) << n;
    auto s = MakeStream();
    ASSERT_TRUE(Base64()->Decode(out, s.Get()));
    ASSERT_EQ(Content(s.Get()), std::string(data.begin(), data.end())) << n;
  }
}

TEST_F(Base64Test, EncodingAppendsAndNeverBreaksLines) {
  VString out("prefix:");
  std::string data(200, '\xff');
  ASSERT_TRUE(Base64()->Encode(reinterpret_cast<const unsigned char*>(data.data()), 200, out));
  std::string text = Str(out);
  EXPECT_EQ(text.rfind("prefix:", 0), 0u);
  EXPECT_EQ(text.size(), 7u + 268u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST_F(Base64Test, NothingToEncodeGivesFalseAndLeavesOut) {
  VString out("kept");
  EXPECT_FALSE(Base64()->Encode(nullptr, 3, out));
  EXPECT_FALSE(Base64()->Encode(reinterpret_cast<const unsigned char*>("abc"), 0, out));
  EXPECT_FALSE(Base64()->Encode(reinterpret_cast<const unsigned char*>("abc"), -1, out));
  EXPECT_EQ(Str(out), "kept");
}

TEST_F(Base64Test, DecodingPassesOverBytesOutsideTheAlphabet) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"YW Jj", "abc"},           {"YW\r\nJj", "abc"},     {"\tYWJj\n", "abc"},
      {"YW-Jj", "abc"},           {"YW_Jj", "abc"},        {"YW\xc3\xa9Jj", "abc"},
      {"YQ== \r\n", "a"},         {"YQ==-", "a"},          {" ", ""},
      {"YWJj\r\nYQ==", "abca"},
  };
  for (const auto& c : cases) {
    auto s = MakeStream();
    EXPECT_TRUE(Base64()->Decode(c.text, s.Get())) << '"' << c.text << '"';
    EXPECT_EQ(Content(s.Get()), c.bytes) << '"' << c.text << '"';
  }
}

TEST_F(Base64Test, MalformedTextGivesFalseAndEmptiesTheStream) {
  const char* malformed[] = {
      "YQ",        // unpadded
      "YQ=",       // group not finished
      "YQ==YQ==",  // data after padding
      "Y=Q=",      // padding inside a group
      "====",      // a fourth "="
      "YQ==\r\n==",
      "YWJjZ",
  };
  for (const char* text : malformed) {
    auto s = MakeStream();
    s->Write(reinterpret_cast<const unsigned char*>("held"), 4);
    EXPECT_FALSE(Base64()->Decode(text, s.Get())) << '"' << text << '"';
    EXPECT_EQ(s->GetDataSize(), 0u) << '"' << text << '"';
  }
}

TEST_F(Base64Test, ThreePaddingCharactersStillEndAGroup) {
  auto s = MakeStream();
  ASSERT_TRUE(Base64()->Decode("Y===", s.Get()));
  EXPECT_EQ(Content(s.Get()), "`");
}

TEST_F(Base64Test, NullOrEmptyTextGivesFalseAndLeavesTheStream) {
  auto s = MakeStream();
  s->Write(reinterpret_cast<const unsigned char*>("held"), 4);
  EXPECT_FALSE(Base64()->Decode(nullptr, s.Get()));
  EXPECT_FALSE(Base64()->Decode("", s.Get()));
  EXPECT_EQ(Content(s.Get()), "held");
  EXPECT_FALSE(Base64()->Decode("YWJj", static_cast<IVStream*>(nullptr)));
}

TEST_F(Base64Test, DecodedBytesAreAppendedToTheStream) {
  auto s = MakeStream();
  s->Write(reinterpret_cast<const unsigned char*>("held:"), 5);
  ASSERT_TRUE(Base64()->Decode("YWJj", s.Get()));
  EXPECT_EQ(Content(s.Get()), "held:abc");
}

TEST_F(Base64Test, BufferFormCopiesAtMostItsCapacityAndReportsTheDecodedCount) {
  struct Case {
    size_t decoded;
    int copied;
  } cases[] = {{40, 32}, {32, 32}, {16, 16}};
  for (const auto& c : cases) {
    auto data = hashtest::Pattern(c.decoded);
    VString text;
    ASSERT_TRUE(Base64()->Encode(data.data(), static_cast<int>(c.decoded), text));
    unsigned char buffer[48];
    memset(buffer, 0xEE, sizeof buffer);
    int length = 32;
    ASSERT_TRUE(Base64()->Decode(text, buffer, &length));
    EXPECT_EQ(length, static_cast<int>(c.decoded));
    EXPECT_EQ(memcmp(buffer, data.data(), static_cast<size_t>(c.copied)), 0);
    for (size_t i = static_cast<size_t>(c.copied); i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " of " << c.decoded;
    }
  }
}

TEST_F(Base64Test, BufferFormOnMalformedTextCopiesNothing) {
  unsigned char buffer[8];
  memset(buffer, 0xEE, sizeof buffer);
  int length = 8;
  EXPECT_FALSE(Base64()->Decode("YQ", buffer, &length));
  EXPECT_EQ(length, 8);
  for (unsigned char b : buffer) EXPECT_EQ(b, 0xEE);
  EXPECT_FALSE(Base64()->Decode("YWJj", buffer, nullptr));
}

TEST_F(Base64Test, StreamEncodingTakesTheWholeContent) {
  auto s = MakeStream();
  s->Write(reinterpret_cast<const unsigned char*>("foobar"), 6);
  VString out;
  ASSERT_TRUE(Base64()->Encode(s.Get(), out));
  EXPECT_EQ(Str(out), "Zm9vYmFy");
  EXPECT_TRUE(basetest::LinesWithTag("ZIDAZIZ").empty());
}

TEST_F(Base64Test, StreamEncodingAssertsOnAMissingOrEmptyStream) {
  VString out;
  EXPECT_FALSE(Base64()->Encode(static_cast<IVStream*>(nullptr), out));
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:source != NULL, ").size(), 1u);
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "<ASSERT> exp:source != NULL").size(), 1u);

  qxplatform::LogCaptureClear();
  auto empty = MakeStream();
  EXPECT_FALSE(Base64()->Encode(empty.Get(), out));
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:source->GetDataSize() > 0, ")
                .size(),
            1u);
  EXPECT_EQ(Str(out), "");
}

}  // namespace
