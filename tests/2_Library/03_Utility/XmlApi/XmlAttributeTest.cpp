#include <gtest/gtest.h>

#include "XmlAttribute.h"
#include "XmlTestSupport.h"

using xmltest::ErrorLines;
using xmltest::NewAttribute;

namespace {

class XmlAttributeTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(XmlAttributeTest, EncodeWritesNameAndEscapedValueInDoubleQuotes) {
  struct Case {
    const char* name;
    const char* value;
    const char* expected;
  } cases[] = {
      {"id", "a\"b", "id=\"a&quot;b\""},
      {"id", "", "id=\"\""},
      {"xml:lang", "en", "xml:lang=\"en\""},
      {"q", "<&>'\"", "q=\"&lt;&amp;&gt;&apos;&quot;\""},
      {"u", "\xC3\xA9", "u=\"\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    VRefPtr<IXmlAttribute> a = NewAttribute(c.name, c.value);
    VString out;
    EXPECT_TRUE(a->Encode(out));
    EXPECT_STREQ(out, c.expected) << c.name;
    EXPECT_STREQ(a->GetValue(), c.value);  // held unescaped
  }
}

TEST_F(XmlAttributeTest, EncodeReplacesWhatTheStringHeld) {
  VRefPtr<IXmlAttribute> a = NewAttribute("id", "1");
  VString out("earlier text ");
  a->Encode(out);
  EXPECT_STREQ(out, "id=\"1\"");
}

TEST_F(XmlAttributeTest, NameIsKeptWholeAndRefusedWhenMissing) {
  VRefPtr<IXmlAttribute> a = NewAttribute("xmlns:x", "v");
  EXPECT_STREQ(a->GetName(), "xmlns:x");
  a->SetName("b:c");
  EXPECT_STREQ(a->GetName(), "b:c");
  a->SetName(nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (name != NULL), param:0(0x0)"), 1);
  a->SetName("");
  EXPECT_EQ(ErrorLines("<Bad Param> (name[0] != '\\0'), param:0(0x0)"), 1);
  EXPECT_STREQ(a->GetName(), "b:c");
}

TEST_F(XmlAttributeTest, EmptyNameAssertsAndStillMakesTheAttribute) {
  VRefPtr<IXmlAttribute> a = NewAttribute("", "v");
  ASSERT_FALSE(a.IsNull());
  EXPECT_STREQ(a->GetName(), "");
  EXPECT_STREQ(a->GetValue(), "v");
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZIDAZIZ", "<ASSERT> exp:name && name[0] != '\\0', "))
      << qxplatform::LogCaptureDump();
}

TEST_F(XmlAttributeTest, SetValueDecodesOnlyWhenAskedAndRefusesNull) {
  VRefPtr<IXmlAttribute> a = NewAttribute("n", "");
  a->SetValue("x&lt;y&#x41;", true);
  EXPECT_STREQ(a->GetValue(), "x<yA");
  a->SetValue("x&lt;y", false);
  EXPECT_STREQ(a->GetValue(), "x&lt;y");
  a->SetValue(nullptr, true);
  EXPECT_EQ(ErrorLines("<Bad Param> (value != NULL), param:0(0x0)"), 1);
  EXPECT_STREQ(a->GetValue(), "x&lt;y");
}

TEST_F(XmlAttributeTest, DecodeMemberUsesTheEntityConverter) {
  VRefObject<XmlAttribute> a("n");
  EXPECT_STREQ(a.XmlDecode("&quot;q&quot;&#8364;"), "\"q\"\xE2\x82\xAC");
}

}  // namespace
