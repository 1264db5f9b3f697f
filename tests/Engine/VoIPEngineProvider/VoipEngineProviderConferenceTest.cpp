// Recipient and conference information by call identifier: the resource list of a focus's
// INVITE (RFC 4826 entries with the copy-control and anonymize attributes of RFC 5364 4)
// flattened into the service structure, the empty conference view, the conference
// subscription's events through a kernel socket as the focus (RFC 4575), the callbacks'
// events, and a conference dial-up whose INVITE carries the recipients (RFC 5366 4.1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "ProviderCallFixture.h"

namespace {

using provtest::Body;
using provtest::Logged;
using provtest::NewCall;

const char kRecipients[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\"\n"
    "    xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n"
    "  <list>\n"
    "    <entry uri=\"sip:bill@example.com\" cp:copyControl=\"to\" />\n"
    "    <entry uri=\"sip:randy@example.net\" cp:copyControl=\"CC\" />\n"
    "    <entry uri=\"sip:eddy@example.com\" cp:copyControl=\"bcc\" cp:anonymize=\"true\"/>\n"
    "  </list>\n"
    "</resource-lists>\n";

class VoipEngineProviderConferenceTest : public provtest::CallFixture {
 protected:
  // The INVITE with offer and list outgrows 1500 bytes; the kernel peer speaks UDP only.
  void SetUp() override {
    _mtu = 4000;
    CallFixture::SetUp();
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("VoIP", "UseConferenceInfoSubscription");
    _focus = "sip:conf233@127.0.0.1:" + std::to_string(_bob.port);
  }
  void TearDown() override {
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("VoIP", "UseConferenceInfoSubscription");
    CallFixture::TearDown();
  }
  std::string ArriveFromFocus(const std::string& callId, const std::string& list) {
    std::string invite = voiptest::FocusInvite(_port, _bob.port, callId, provtest::kOffer, list);
    size_t before = _reports.all.size();
    _bob.SendTo(_port, invite);
    EXPECT_FALSE(_inbox.Next("SIP/2.0 100").empty());
    PumpUntil(before + 1);
    return invite;
  }
  // The focus's answer to a request of ours outside the call's dialog.
  void AnswerFromFocus(const std::string& request, const std::string& status) {
    _bob.SendTo(_port, "SIP/2.0 " + status + "\r\n" + provtest::Line(request, "Via") + "\r\n" +
                           provtest::Line(request, "From") + "\r\n" +
                           provtest::Line(request, "To") + ";tag=fx\r\n" +
                           provtest::Line(request, "Call-ID") + "\r\n" +
                           provtest::Line(request, "CSeq") + "\r\nContact: <" + _focus +
                           ">\r\nExpires: 3600\r\nContent-Length: 0\r\n\r\n");
  }
  std::string _focus;
};

TEST_F(VoipEngineProviderConferenceTest, ReceivedRecipientListIsFlattenedWithKindsAndFlags) {
  ArriveFromFocus("rl1", kRecipients);
  int count = -1;
  ASSERT_EQ(_p->GetRecipientInfoCount(1, &count), 0);
  ASSERT_EQ(count, 3);
  const TS_RECIPIENT_INFO* first = nullptr;
  ASSERT_EQ(_p->GetRecipientInfo(1, &first, 0), 0);
  // The table grows and moves its records; the entries stay where they were.
  int other = 0;
  ASSERT_EQ(_p->CreateSession(1, &other), 0);
  ASSERT_EQ(_p->CreateSession(1, &other), 0);
  const struct {
    const char* uri;
    int kind, flag;
  } expected[] = {{"sip:bill@example.com", 0, 0}, {"sip:randy@example.net", 1, 0},
                  {"sip:eddy@example.com", 2, 1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TS_RECIPIENT_INFO* r = nullptr;
    ASSERT_EQ(_p->GetRecipientInfo(1, &r, i), 0);
    EXPECT_STREQ(r->uri, expected[i].uri);
    EXPECT_EQ(r->kind, expected[i].kind);
    EXPECT_EQ(r->flag, expected[i].flag);
  }
  EXPECT_STREQ(first->uri, "sip:bill@example.com");
  const TS_RECIPIENT_INFO* none = first;
  EXPECT_EQ(_p->GetRecipientInfo(1, &none, 3), -1);
  EXPECT_EQ(none, nullptr);
  none = first;
  EXPECT_EQ(_p->GetRecipientInfo(1, &none, -1), -1);
  EXPECT_EQ(none, nullptr);
}

// RFC 4575 6.1 cut to its users.
const char kConferenceInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\"\n"
    " entity=\"sips:conf233@example.com\" state=\"full\" version=\"1\">\n"
    " <users>\n"
    "  <user entity=\"sip:bob@example.com\" state=\"full\">\n"
    "   <display-text>Bob Hoskins</display-text>\n"
    "   <endpoint entity=\"sip:bob@pc33.example.com\"><status>disconnected</status></endpoint>\n"
    "  </user>\n"
    "  <user entity=\"sip:alice@example.com\" state=\"full\">\n"
    "   <display-text>Alice</display-text>\n"
    "   <endpoint entity=\"sip:4kfk4j392jsu@example.com;grid=433kj4j3u\">"
    "<status>connected</status></endpoint>\n"
    "  </user>\n"
    " </users>\n"
    "</conference-info>\n";

TEST_F(VoipEngineProviderConferenceTest, ConferenceSubscriptionOfAnAnsweredFocusCallRaisesItsEvents) {
  IBaseApi::GetBaseFactory()->GetConfig()->SetValue("VoIP", "UseConferenceInfoSubscription", "1");
  std::string invite = ArriveFromFocus("cs1", "");
  ASSERT_EQ(_reports.Last(), "voip 1 1 1 0 -1");
  Connect(1, invite);
  std::string subscribe = _inbox.Next("SUBSCRIBE ");
  ASSERT_FALSE(subscribe.empty());
  EXPECT_EQ(subscribe.substr(0, subscribe.find("\r\n")), "SUBSCRIBE " + _focus + " SIP/2.0");
  size_t before = _reports.all.size();
  AnswerFromFocus(subscribe, "200 OK");
  PumpUntil(before + 1);
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 14 200");
  // RFC 4575 3.3: the NOTIFY in the subscription's dialog.
  std::string contact = provtest::Value(subscribe, "Contact");
  std::string body = kConferenceInfo;
  before = _reports.all.size();
  _bob.SendTo(_port, "NOTIFY " + contact.substr(1, contact.find('>') - 1) + " SIP/2.0\r\n"
                         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                         ";branch=z9hG4bKcs1n\r\nMax-Forwards: 70\r\nFrom: " +
                         provtest::Value(subscribe, "To") + ";tag=fx\r\nTo: " +
                         provtest::Value(subscribe, "From") + "\r\n" +
                         provtest::Line(subscribe, "Call-ID") + "\r\nCSeq: 1 NOTIFY\r\n"
                         "Contact: <" + _focus + ">\r\nEvent: conference\r\n"
                         "Subscription-State: active;expires=3600\r\n"
                         "Content-Type: application/conference-info+xml\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
  PumpUntil(before + 1);
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 16 -1");
  const TS_CALL_CONFERENCE_INFO* view = nullptr;
  ASSERT_EQ(_p->GetConferenceInfo(1, &view), 0);
  EXPECT_EQ(view->version, 1);
  EXPECT_STREQ(view->state, "full");
  EXPECT_STREQ(view->entity, "sips:conf233@example.com");
  EXPECT_STREQ(view->xmlText, kConferenceInfo);
  ASSERT_EQ(view->participantCount, 2);
  EXPECT_STREQ(view->participants[0].display, "Bob Hoskins");
  EXPECT_STREQ(view->participants[0].entity, "sip:bob@example.com");
  EXPECT_STREQ(view->participants[0].status, "disconnected");
  EXPECT_STREQ(view->participants[1].status, "connected");
}

TEST_F(VoipEngineProviderConferenceTest, RefusedConferenceSubscriptionIsEvent15WithItsCode) {
  IBaseApi::GetBaseFactory()->GetConfig()->SetValue("VoIP", "UseConferenceInfoSubscription", "1");
  std::string invite = ArriveFromFocus("cs2", "");
  Connect(1, invite);
  std::string subscribe = _inbox.Next("SUBSCRIBE ");
  ASSERT_FALSE(subscribe.empty());
  size_t before = _reports.all.size();
  AnswerFromFocus(subscribe, "403 Forbidden");
  PumpUntil(before + 1);
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 15 403");
}

TEST_F(VoipEngineProviderConferenceTest, CallWithoutListOrConferenceShowsEmptyViews) {
  int id = 0;
  Dialled(&id);
  int count = -1;
  ASSERT_EQ(_p->GetRecipientInfoCount(id, &count), 0);
  EXPECT_EQ(count, 0);
  const TS_RECIPIENT_INFO* r = nullptr;
  EXPECT_EQ(_p->GetRecipientInfo(id, &r, 0), -1);
  const TS_CALL_CONFERENCE_INFO* view = nullptr;
  ASSERT_EQ(_p->GetConferenceInfo(id, &view), 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->version, -1);
  ASSERT_NE(view->state, nullptr);
  EXPECT_STREQ(view->state, "");
  EXPECT_STREQ(view->entity, "");
  EXPECT_STREQ(view->xmlText, "");
  EXPECT_EQ(view->participantCount, 0);
  EXPECT_EQ(view->participants, nullptr);
  EXPECT_EQ(_p->GetConferenceInfo(99, &view), -11);
  int fresh = 0;
  ASSERT_EQ(_p->CreateSession(1, &fresh), 0);
  EXPECT_EQ(_p->GetRecipientInfoCount(fresh, &count), -1);
  EXPECT_TRUE(Logged("VoipSession is NULL!"));
}

TEST_F(VoipEngineProviderConferenceTest, ConferenceDialUpCarriesTheRecipientsAsAResourceList) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  std::string focus = "sip:conf-factory@127.0.0.1:" + std::to_string(_bob.port);
  TS_RECIPIENT_INFO recipients[] = {{"sip:bill@example.com", 0, 0},
                                    {"sip:eddy@example.com", 2, 1}};
  TS_OUTGOING_CALL_INFO info;
  info.toUri = focus.c_str();
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  info.recipients = recipients;
  info.recipientCount = 2;
  ASSERT_EQ(_p->DialUp(id, &info), 0);
  std::string invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(invite.empty());
  std::string body = Body(invite);
  EXPECT_NE(body.find("application/resource-lists+xml"), std::string::npos) << invite;
  EXPECT_NE(body.find("<entry uri=\"sip:bill@example.com\" cp:copyControl=\"to\""),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("<entry uri=\"sip:eddy@example.com\" cp:copyControl=\"bcc\" "
                      "cp:anonymize=\"true\""),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("m=audio "), std::string::npos) << "the offer travels with the list";
}

TEST_F(VoipEngineProviderConferenceTest, ConferenceCallbacksReportTheirEvents) {
  VRefPtr<IVoipSession> call = NewCall();
  ASSERT_EQ(_p->CreateIncomingSession(call.Get()), 0);
  _p->SessionAt(0)->SetCallType(1);
  _p->SessionAt(0)->SetCallState(3);
  _p->OnConferenceStarted(call.Get());
  _p->OnConferenceStartFailed(call.Get(), 403);
  _p->OnAddParticipantFailed(call.Get(), 486);
  _p->OnAddParticipantSuccess(call.Get());
  EXPECT_EQ(_reports.all,
            std::vector<std::string>({"voip 1 1 4 14 200", "voip 1 1 4 15 403"}));
  VRefPtr<IVoipSession> stranger = NewCall();
  _p->OnConferenceStarted(stranger.Get());
  EXPECT_TRUE(Logged("eSession is NULL"));
}

_VoipConferenceInfo Document(int version, const std::vector<const char*>& users) {
  _VoipConferenceInfo info;
  info.entity = "sips:conf233@example.com";
  info.state = version == 1 ? "full" : "partial";
  info.xmlText = version == 1 ? "<conference-info version=\"1\"/>" : "<conference-info/>";
  info.version = version;
  for (const char* user : users) {
    _VoipConfParticipantInfo p;
    p.display = user;
    p.entity = VString("sip:") + user + "@example.com";
    p.status = "connected";
    info.participants.PushBack(p);
  }
  return info;
}

TEST_F(VoipEngineProviderConferenceTest, EachDocumentReplacesTheConferenceViewWhole) {
  VRefPtr<IVoipSession> call = NewCall();
  ASSERT_EQ(_p->CreateIncomingSession(call.Get()), 0);
  _p->SessionAt(0)->SetCallType(1);
  _p->SessionAt(0)->SetCallState(3);
  _p->OnReceiveConferenceInfo(call.Get(), Document(1, {"bob", "carol", "dave"}));
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 16 -1") << "also from state 3";
  const TS_CALL_CONFERENCE_INFO* view = nullptr;
  ASSERT_EQ(_p->GetConferenceInfo(1, &view), 0);
  ASSERT_EQ(view->participantCount, 3);
  EXPECT_STREQ(view->participants[2].display, "dave");
  EXPECT_STREQ(view->participants[2].entity, "sip:dave@example.com");
  EXPECT_STREQ(view->participants[2].status, "connected");
  _p->OnReceiveConferenceInfo(call.Get(), Document(2, {"erin"}));
  // A new record moves the table: the view is asked for again.
  int other = 0;
  ASSERT_EQ(_p->CreateSession(1, &other), 0);
  ASSERT_EQ(_p->GetConferenceInfo(1, &view), 0);
  EXPECT_EQ(view->version, 2);
  EXPECT_STREQ(view->state, "partial");
  EXPECT_STREQ(view->entity, "sips:conf233@example.com");
  EXPECT_STREQ(view->xmlText, "<conference-info/>");
  ASSERT_EQ(view->participantCount, 1);
  EXPECT_STREQ(view->participants[0].display, "erin");
}

}  // namespace
