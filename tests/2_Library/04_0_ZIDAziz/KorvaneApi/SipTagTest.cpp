#include <gtest/gtest.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneTestUtil.h"

namespace {

const char kSource[] = "2_Library/04_0_ZIDAziz/KorvaneApi/CSipTag.cpp";

VRefPtr<ISipTag> Tag(const char* text) {
  VRefPtr<ISipTag> tag;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipTag(&tag));
  if (text) tag->put_Tag(VString(text));
  return tag;
}

class SipTagTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipTagTest, HoldsTheTextItWasGiven) {
  VRefPtr<ISipTag> tag = Tag("a84b4c76e66710");
  EXPECT_FALSE(tag->IsEmpty());
  EXPECT_STREQ(tag->GetTag().GetConstData(), "a84b4c76e66710");
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << korvanetest::Dump();
  EXPECT_TRUE(Tag(nullptr)->IsEmpty());
}

TEST_F(SipTagTest, EncodeWritesTheTagParameter) {
  char buffer[64];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(Tag("1928301774")->Encode(buffer), 15);
  EXPECT_STREQ(buffer, ";tag=1928301774");
  EXPECT_EQ(Tag(nullptr)->Encode(buffer), 5);
  EXPECT_STREQ(buffer, ";tag=");
}

TEST_F(SipTagTest, TagsCompareWithLetterCaseSignificant) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {{"abc", "abc", true}, {"abc", "ABC", false}, {"abc", "abcd", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Tag(c.a)->IsEqual(Tag(c.b).Get()), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(Tag("abc")->IsEqual(nullptr));
}

TEST_F(SipTagTest, SettingASecondTagLogsTheAssertionAndReplacesTheText) {
  VRefPtr<ISipTag> tag = Tag("first");
  tag->put_Tag(VString("second"));
  EXPECT_STREQ(tag->GetTag().GetConstData(), "second");
  EXPECT_TRUE(korvanetest::AssertionLogged("_tag.IsEmpty()", kSource)) << korvanetest::Dump();
}

TEST_F(SipTagTest, SettingAnEmptyTagLogsTheAssertion) {
  VRefPtr<ISipTag> tag = Tag(nullptr);
  tag->put_Tag(VString(""));
  EXPECT_TRUE(tag->IsEmpty());
  EXPECT_TRUE(korvanetest::AssertionLogged("!_tag.IsEmpty()", kSource)) << korvanetest::Dump();
}

TEST_F(SipTagTest, TagHashesAsItsText) {
  VRefPtr<IVMD5> md5;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  Tag("a84b4c76e66710")->MD5Update(md5.Get());
  VString text;
  ASSERT_TRUE(md5->Encode(text));
  // The digest from Python's hashlib.
  EXPECT_STREQ(text.GetConstData(), "eb28b04675879be59c07a6cc83f1d3bb");
  Tag("x")->MD5Update(nullptr);
}

}  // namespace
