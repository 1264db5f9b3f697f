/*
 * Checks how VStringToken cuts text at a whole delimiter, using locally built objects and one made
 * by the base factory. MoveNext steps to a token and GetToken reads it, while NextToken does both
 * in one call. Position and current token are separate state: new data rewinds the position but
 * leaves the current token, and a new delimiter leaves the position alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "VStringToken.h"

namespace {

using StringToken = basetest::Local<VStringToken>;

// Runs t from its current position to the end, so a caller gets the tokens not yet read and leaves
// t exhausted.
std::vector<std::string> AllTokens(IVStringToken* t) {
  std::vector<std::string> out;
  while (t->MoveNext()) out.push_back(t->GetToken());
  return out;
}

TEST(VStringTokenTest, SplitsAtTheWholeDelimiterAndKeepsEmptyTokens) {
  struct Case {
    const char* data;
    const char* delimiter;
    bool include;
    std::vector<std::string> tokens;
    int count;
  };
  const Case cases[] = {
      {"a;b;;c", ";", false, {"a", "b", "", "c"}, 4},
      {"a;", ";", false, {"a", ""}, 2},
      {"abc", ";", false, {"abc"}, 1},
      {"a;b", ";", true, {"a;", "b"}, 2},
      {"a::b", "::", false, {"a", "b"}, 2},
      {"a:b", "::", false, {"a:b"}, 1},
      {"a, b", ", ", false, {"a", "b"}, 2},
      {"a, b", ",", false, {"a", " b"}, 2},
      {"aaa", "aa", false, {"", "a"}, 2},
      {"", ";", false, {}, 0},
      {"a;b", "", false, {}, 0},
  };
  for (const Case& c : cases) {
    StringToken t(c.data, c.delimiter, c.include);
    // True before the first step even where no token will come, as for empty data or an empty
    // delimiter with a count of 0; MoveNext is what tells.
    EXPECT_TRUE(t.HasMoreTokens()) << c.data;
    EXPECT_EQ(c.count, t.GetCount()) << c.data;
    EXPECT_EQ(c.tokens, AllTokens(&t)) << c.data;
    EXPECT_EQ(c.count, t.GetCount()) << c.data << ": the count ignores the pass";
  }
}

TEST(VStringTokenTest, FinalTokenEndsThePassAndStaysCurrent) {
  StringToken t("x;y", ";", false);
  EXPECT_STREQ("x", t.NextToken());
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_STREQ("y", t.NextToken());
  EXPECT_FALSE(t.HasMoreTokens());
  EXPECT_FALSE(t.MoveNext());
  // Past the end NextToken returns the last token again rather than null, so a loop on it needs
  // HasMoreTokens to stop.
  EXPECT_STREQ("y", t.NextToken());
}

TEST(VStringTokenTest, SetDataRestartsAndSetDelimiterKeepsThePosition) {
  IVStringToken* raw = nullptr;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStringToken(&raw));
  VRefPtr<IVStringToken> t(raw, true);
  EXPECT_FALSE(t->MoveNext()) << "empty data and delimiter";
  t->SetData("a;b,c");
  t->SetDelimiter(";");
  EXPECT_STREQ("a;b,c", t->GetData());
  EXPECT_STREQ(";", t->GetDelimiter());
  EXPECT_STREQ("a", t->NextToken());
  // The position already stands past "a;", so the new delimiter cuts the rest, "b,c", into "b" and
  // "c".
  t->SetDelimiter(",");
  EXPECT_STREQ("b", t->NextToken());
  EXPECT_STREQ("c", t->NextToken());
  EXPECT_FALSE(t->MoveNext());
  t->SetData("p,q");
  EXPECT_STREQ("c", t->GetToken()) << "the token is kept until the next MoveNext";
  EXPECT_EQ((std::vector<std::string>{"p", "q"}), AllTokens(t.Get()));
}

TEST(VStringTokenTest, NullArgumentsAreLoggedAndTakenAsEmpty) {
  qxplatform::LogCaptureClear();
  StringToken t(nullptr, ";", false);
  EXPECT_STREQ("", t.GetData());
  EXPECT_EQ(1u, basetest::LinesContaining(
                    "TsZIDAZIZ", "<ASSERT> exp:(data != NULL) && (dim != NULL)").size());
  EXPECT_EQ(1u, basetest::LinesContaining("ZIDAZIZ", "(data != __null) && (dim != __null)").size());

  qxplatform::LogCaptureClear();
  t.SetData("a;b");
  EXPECT_STREQ("a", t.NextToken());
  t.SetData(nullptr);
  EXPECT_STREQ("a;b", t.GetData()) << "the old text is kept";
  EXPECT_STREQ("a", t.NextToken()) << "and the pass restarted";
  EXPECT_EQ(1u, basetest::LinesContaining("TsZIDAZIZ", "<ASSERT> exp:data != NULL").size());
  EXPECT_EQ(1u, basetest::LinesContaining("ZIDAZIZ", "data != __null").size());
}

}  // namespace
