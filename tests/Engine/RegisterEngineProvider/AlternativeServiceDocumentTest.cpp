// The alternative-service element of the IM CN subsystem XML body (3GPP TS 24.229 7.6), read
// from hand-written bodies of that form.
#include <gtest/gtest.h>

#include <string>

#include "AlternativeServiceDocument.h"

namespace {

std::string Or(const char* s) { return s ? s : "(null)"; }

std::string Body(const std::string& inner, const std::string& root = "ims-3gpp") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " version=\"1\">" + inner + "</" + root + ">";
}

TEST(AlternativeServiceDocumentTest, ThreeTextsInAnyOrderOfTheirElements) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"type, reason, action",
       Body("<alternative-service><type>emergency</type><reason>call via emergency registration</reason>"
            "<action>emergency-registration</action></alternative-service>")},
      {"action, type, reason, with a namespace and other elements",
       "<?xml version=\"1.0\"?><ims-3gpp xmlns=\"urn:3gpp:ns:ims:1\" version=\"1\"><other/><alternative-service>"
       "<action>emergency-registration</action><type>emergency</type>"
       "<reason>call via emergency registration</reason></alternative-service></ims-3gpp>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AlternativeServiceDocument d;
    ASSERT_TRUE(d.Parse(c.body.c_str()));
    EXPECT_EQ("emergency", Or(d.GetType()));
    EXPECT_EQ("emergency-registration", Or(d.GetAction()));
    EXPECT_EQ("call via emergency registration", Or(d.GetReason()));
    EXPECT_EQ(c.body, Or(d.GetXml()));
  }
}

TEST(AlternativeServiceDocumentTest, RefusedBodiesWriteNothing) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"not XML", "<ims-3gpp><alternative-service>"},
      {"root in other letter case", Body("<alternative-service><type>restoration</type></alternative-service>", "IMS-3gpp")},
      {"other root", Body("<alternative-service><type>restoration</type></alternative-service>", "ims")},
      {"no alternative-service", Body("<service-info>x</service-info>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AlternativeServiceDocument d;
    EXPECT_FALSE(d.Parse(c.body.c_str()));
    EXPECT_EQ(nullptr, d.GetType());
    EXPECT_EQ(nullptr, d.GetXml());
  }
}

// Each body stands alone: what a later body leaves out is not taken from an earlier one, and a
// body that cannot be read leaves nothing of the earlier one behind.
TEST(AlternativeServiceDocumentTest, EachBodyIsReadAfresh) {
  AlternativeServiceDocument d;
  ASSERT_TRUE(d.Parse(Body("<alternative-service><type>emergency</type><action>emergency-registration</action>"
                           "<reason>call via emergency registration</reason></alternative-service>").c_str()));
  EXPECT_EQ("call via emergency registration", Or(d.GetReason()));
  std::string later = Body("<alternative-service><type>restoration</type>"
                           "<action>initial-registration</action></alternative-service>");
  ASSERT_TRUE(d.Parse(later.c_str()));
  EXPECT_EQ("restoration", Or(d.GetType()));
  EXPECT_EQ("initial-registration", Or(d.GetAction()));
  EXPECT_EQ(nullptr, d.GetReason()) << "the later body has no reason";
  EXPECT_EQ(later, Or(d.GetXml()));
  ASSERT_TRUE(d.Parse(Body("<alternative-service><type>emergency</type><action></action>"
                           "<reason>r</reason></alternative-service>"
                           "<alternative-service><action>ignored</action></alternative-service>").c_str()));
  EXPECT_EQ("emergency", Or(d.GetType()));
  EXPECT_EQ(nullptr, d.GetAction()) << "present without text; only the first alternative-service counts";
  EXPECT_EQ("r", Or(d.GetReason()));
  EXPECT_FALSE(d.Parse("junk"));
  EXPECT_EQ(nullptr, d.GetType()) << "an unreadable body leaves no earlier values";
  EXPECT_EQ(nullptr, d.GetReason());
  EXPECT_EQ(nullptr, d.GetXml());
}

}  // namespace
