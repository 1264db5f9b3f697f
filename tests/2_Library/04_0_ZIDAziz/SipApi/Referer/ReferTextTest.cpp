// Header values and bodies of REFER and of the NOTIFYs of the "refer" event, against the forms
// of RFC 3515 and RFC 4488 worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "Referer/ReferText.h"
#include "SipApi/ISipUsages.h"

namespace {

std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

TEST(ReferTextTest, ReferToCarriesTheMethodAsAUriParameterOnlyWhenGiven) {
  struct Case {
    const char* uri;
    const char* method;
    const char* referTo;
  } const cases[] = {
      {"sip:bob@example.com", "INVITE", "<sip:bob@example.com;method=INVITE>"},
      {"sip:bob@example.com", "", "<sip:bob@example.com>"},
      {"sip:bob@192.0.2.4:5070;transport=tcp", "", "<sip:bob@192.0.2.4:5070;transport=tcp>"},
      // Typed text is escaped where the URI grammar needs it (RFC 3261 19.1.2).
      {"sip:bob smith@example.com", "", "<sip:bob%20smith@example.com>"},
      // A URI header's escapes stay what they were (RFC 3261 19.1.4): the Call-ID a%41b of a
      // Replaces is written a%2541b, never a%41b, which the transfer target would read aAb.
      {"sip:bob@example.com?Replaces=a%2541b%40h%3Bto-tag%3D1&Require=replaces", "",
       "<sip:bob@example.com?Replaces=a%2541b%40h%3Bto-tag%3D1&Require=replaces>"},
      {"sip:bob@example.com?Subject=100%25 off", "INVITE",
       "<sip:bob@example.com;method=INVITE?Subject=100%25%20off>"},
  };
  for (const Case& c : cases) {
    VString out;
    ASSERT_TRUE(ReferText::MakeReferTo(c.uri, c.method, out)) << c.uri;
    EXPECT_EQ(Text(out), c.referTo) << c.uri;
  }
  VString out;
  EXPECT_FALSE(ReferText::MakeReferTo("no uri at all", "", out));
}

TEST(ReferTextTest, UriParameterIsFoundAfterTheHostAndBeforeTheUriHeaders) {
  struct Case {
    const char* text;
    const char* value;
  } const cases[] = {
      {"<sip:carol@example.com;method=INVITE>", "INVITE"},
      {"\"Carol\" <sip:carol@example.com;transport=tcp;METHOD=SUBSCRIBE>;x=1", "SUBSCRIBE"},
      {"sip:carol@example.com;method=BYE", "BYE"},
      // A user part of its own parameters, URI headers, header parameters: none of them.
      {"<sip:+1;method=x@example.com>", ""},
      {"<sip:carol@example.com?method=INVITE>", ""},
      {"<sip:carol@example.com>;method=INVITE", ""},
      {"<sip:carol@example.com", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(ReferText::UriParam(c.text, "method")), c.value) << c.text;
  }
}

TEST(ReferTextTest, NoReferSubJoinsWhatSupportedAlreadySaid) {
  EXPECT_EQ(Text(ReferText::AddNoReferSub("timer")), "timer, norefersub");
  EXPECT_EQ(Text(ReferText::AddNoReferSub("")), "norefersub");
}

TEST(ReferTextTest, SubscriptionStateNamesTheStateAndAnExpiryOfZeroOrMore) {
  struct Case {
    int state;
    int expires;
    const char* value;
  } const cases[] = {
      {RS_Active, 60, "active;expires=60"},
      {RS_Pending, 0, "pending;expires=0"},
      {RS_Terminated, -1, "terminated"},
      {RS_Created, -1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(ReferText::SubscriptionState(c.state, c.expires)), c.value) << c.state;
  }
}

TEST(ReferTextTest, ReceivedSubscriptionStateReadsOnlyItsFirstToken) {
  struct Case {
    const char* value;
    int state;
  } const cases[] = {
      {"active;expires=60", RS_Active},
      {"Active;expires=30", RS_Active},
      {"active ; expires=30", RS_Active},
      {"PENDING", RS_Pending},
      {"terminated;reason=noresource", RS_Terminated},
      {"waiting", RS_Terminated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReferText::StateOf(c.value), c.state) << c.value;
  }
}

TEST(ReferTextTest, SipFragIsTheStatusLineWithoutALineEnd) {
  EXPECT_EQ(Text(ReferText::SipFrag(100, "Trying")), "SIP/2.0 100 Trying");
  EXPECT_EQ(Text(ReferText::SipFrag(503, "Service Unavailable")), "SIP/2.0 503 Service Unavailable");
}

}  // namespace
