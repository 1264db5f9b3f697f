// The call engine's helpers: user parts of sip and tel URIs (RFC 3261 19.1, RFC 3966), the
// caller and callee identities with P-Asserted-Identity and Privacy "id" (RFC 3325 9.1), the
// media lines of an SDP, a part of a multipart/mixed body (RFC 2046 5.1) and Accept-Contact
// filters.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "SipApi/IInviteSessionFactory.h"
#include "VoipTestUtil.h"
#include "VoipUtil.h"

namespace {

using voiptest::Text;

VRefPtr<ISipHeaders> Headers(std::initializer_list<std::pair<const char*, const char*> > list) {
  VRefPtr<ISipHeaders> h;
  EXPECT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&h));
  for (const auto& each : list) h->AddHeader(each.first, each.second);
  return h;
}

TEST(VoipUtilTest, UserPartOfEachUriForm) {
  struct Case {
    const char* uri;
    const char* user;
  } cases[] = {
      {"sip:bob@biloxi.example.com;transport=udp", "bob"},
      {"tel:+1-201-555-0123;phone-context=example.com", "+1-201-555-0123"},
      {"tel:7042", "7042"},
      {"sip:biloxi.example.com", ""},
      {"sips:bob@biloxi.example.com", "sips:bob@biloxi.example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(VoipUtil::GetUserPart(c.uri)), c.user) << c.uri;
}

TEST(VoipUtilTest, SipPartIsTheUriInsideTheBrackets) {
  struct Case {
    const char* text;
    const char* uri;
  } cases[] = {
      {"\"Bob\" <sip:bob@biloxi.example.com>;tag=a6c85cf", "sip:bob@biloxi.example.com"},
      {"sip:bob@biloxi.example.com", "sip:bob@biloxi.example.com"},
      {"Bob <http://example.com/bob>", ""},
      {"<sip:bob@biloxi.example.com", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(VoipUtil::GetSIPPart(c.text)), c.uri) << c.text;
}

TEST(VoipUtilTest, CallerOfARequestIsTheAssertedIdentityUnlessPrivacyAsksForId) {
  VString name = "unchanged", uri = "unchanged";
  VRefPtr<ISipHeaders> h = Headers({{"P-Asserted-Identity", "<tel:+14085551212>"},
                                    {"From", "\"Bob\" <sip:bob@biloxi.example.com>;tag=1928"}});
  VoipUtil::GetCallerInfo(h.Get(), true, name, uri);
  EXPECT_EQ(Text(name), "+14085551212");
  EXPECT_EQ(Text(uri), "tel:+14085551212");
  h->AddHeader("Privacy", "id");
  VoipUtil::GetCallerInfo(h.Get(), true, name, uri);
  EXPECT_EQ(Text(name), "Bob");
  EXPECT_EQ(Text(uri), "sip:bob@biloxi.example.com");
}

TEST(VoipUtilTest, CalleeOfAResponseIsAssertedAndCallerOfAResponseIsFrom) {
  VRefPtr<ISipHeaders> h = Headers({{"P-Asserted-Identity", "\"Carol\" <sip:carol@example.com>"},
                                    {"From", "<sip:alice@atlanta.example.com>;tag=88"},
                                    {"To", "<sip:bob@biloxi.example.com>;tag=99"}});
  VString name, uri;
  VoipUtil::GetCalleeInfo(h.Get(), false, name, uri);
  EXPECT_EQ(Text(name), "Carol");
  EXPECT_EQ(Text(uri), "sip:carol@example.com");
  VoipUtil::GetCallerInfo(h.Get(), false, name, uri);
  EXPECT_EQ(Text(name), "alice") << "no display name: the user part";
  EXPECT_EQ(Text(uri), "sip:alice@atlanta.example.com");
  VString keep = "kept";
  VRefPtr<ISipHeaders> none = Headers({});
  VoipUtil::GetCallerInfo(none.Get(), true, keep, keep);
  EXPECT_EQ(Text(keep), "kept");
}

TEST(VoipUtilTest, AudioLineIsFoundAfterAVideoLine) {
  VRefPtr<ISdp> sdp;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(&sdp));
  ASSERT_TRUE(sdp->Decode("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\n"
                          "t=0 0\r\nm=video 51372 RTP/AVP 99\r\na=rtpmap:99 H264/90000\r\n"
                          "m=audio 49170 RTP/AVP 0\r\n"));
  VRefPtr<ISdpMedia> audio, video;
  ASSERT_TRUE(VoipUtil::FindAudioMedia(sdp.Get(), &audio));
  EXPECT_EQ(audio->GetPort(), 49170);
  ASSERT_TRUE(VoipUtil::FindVideoMedia(sdp.Get(), &video));
  EXPECT_EQ(video->GetPort(), 51372);
  VRefPtr<ISdp> empty;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(&empty));
  VRefPtr<ISdpMedia> none;
  EXPECT_FALSE(VoipUtil::FindAudioMedia(empty.Get(), &none));
  EXPECT_TRUE(voiptest::Logged("No Media in the SDP"));
}

TEST(VoipUtilTest, PartOfAMultipartBodyByItsType) {
  VRefPtr<ISipContents> body;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateSipContents(&body));
  body->SetContentType("multipart", "mixed");
  body->AddContentParam("boundary", "boundary1");
  const char* sdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
  std::string whole = std::string("--boundary1\r\nContent-Type: application/sdp\r\n\r\n") + sdp +
                      "\r\n--boundary1\r\nContent-Type: application/pidf+xml\r\n\r\n<presence/>\r\n"
                      "--boundary1--\r\n";
  body->SetContent(whole.c_str());
  // RFC 2046 5.1.1: the CRLF before a delimiter belongs to it; the splitter of the usage layer
  // keeps it with the part, so only trailing line ends may differ.
  std::string part = Text(VoipUtil::GetContent(body.Get(), "application/sdp"));
  EXPECT_EQ(part.substr(0, strlen(sdp)), sdp);
  EXPECT_EQ(part.find_first_not_of("\r\n", strlen(sdp)), std::string::npos) << part;
  EXPECT_EQ(Text(VoipUtil::GetContent(body.Get(), "application/resource-lists+xml")), "");
  EXPECT_TRUE(voiptest::Logged("Multi Content doesn't have application/resource-lists+xml!!!"));
  VRefPtr<ISipContents> single;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateSipContents(&single));
  single->SetContentType("Application", "SDP");
  single->SetContent(sdp);
  EXPECT_EQ(Text(VoipUtil::GetContent(single.Get(), "application/sdp")), sdp);
  EXPECT_EQ(Text(VoipUtil::GetContent(nullptr, "application/sdp")), "");
}

TEST(VoipUtilTest, AcceptContactFilterMatchesAnyAlternativeCaseSensitively) {
  struct Case {
    const char* value;
    const char* filter;
    bool match;
  } cases[] = {
      {"*;+g.3gpp.icsi-ref=\"b\"", "a|b|c", true},
      {"*;video", "a||c", false},
      {"*;Video", "video", false},
      {"*;video", "|video", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoipUtil::CheckAcceptContactFilter(c.value, c.filter), c.match) << c.filter;
  }
}

// RFC 4579 3: isfocus is a Contact parameter; RFC 3261 25.1 lets white space stand around the
// ";" and 7.3.1 makes parameter names case-insensitive.
TEST(VoipUtilTest, FocusParameterIsFoundInAnyCaseAndSpacing) {
  struct Case {
    const char* contact;
    bool focus;
  } cases[] = {
      {"<sip:conf233@example.com>;isfocus", true},
      {"<sip:conf233@example.com> ; isfocus", true},
      {"<sip:conf233@example.com>;ISFOCUS", true},
      {"<sip:conf233@example.com>;IsFocus;expires=3600", true},
      {"<sip:conf233@example.com>;expires=3600;\tisfocus", true},
      {"sip:conf233@example.com;isfocus", true},
      {"<sip:conf233@example.com;isfocus>", true},
      {"<sip:conf233@example.com>;isfocus=\"\"", true},
      {"<sip:conf233@example.com>", false},
      {"<sip:isfocus@example.com>", false},
      {"<sip:conf233@example.com>;isfocused", false},
      {"<sip:conf233@example.com>;+g.isfocus", false},
      {"<sip:conf233@example.com>;", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoipUtil::HasFocusParameter(c.contact), c.focus) << c.contact;
  }
}

}  // namespace
