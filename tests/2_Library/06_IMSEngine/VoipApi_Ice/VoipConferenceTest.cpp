// Conference calls of the call engine with a kernel socket as the focus: the subscription to
// the conference event package once the call is connected (RFC 4575 3, RFC 6665), documents
// turned into the conference record, the subscription's end, a participant added by REFER
// (RFC 4579 5.5, RFC 3515, RFC 4488 Refer-Sub) and the focus's NOTIFYs about it, refusals
// (403, 481, 489), and the resource list of a received conference INVITE (RFC 5366 4, RFC 5364
// copy control). Messages and expected values are worked out by hand from those RFCs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IParticipantInfo.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "VoipCallFixtures.h"

namespace {

using voiptest::Body;
using voiptest::FirstLine;
using voiptest::Logged;
using voiptest::Text;
using invitetest::Value;
using siptest::Line;

// Every conference callback as one text.
class ConferenceRecorder : public IVoipConferenceInfoListener {
 public:
  void OnAddParticipantSuccess(IVoipSession* s) override { Add(s, "added"); }
  void OnAddParticipantFailed(IVoipSession* s, unsigned long code) override {
    Add(s, "add-failed " + std::to_string(code));
  }
  void OnConferenceStarted(IVoipSession* s) override { Add(s, "started"); }
  void OnConferenceStartFailed(IVoipSession* s, unsigned long code) override {
    Add(s, "start-failed " + std::to_string(code));
  }
  void OnReceiveConferenceInfo(IVoipSession* s, const _VoipConferenceInfo& info) override {
    Add(s, "info");
    last = info;
  }
  std::vector<std::string> events;
  std::vector<IVoipSession*> calls;
  _VoipConferenceInfo last;

 private:
  void Add(IVoipSession* s, const std::string& e) {
    events.push_back(e);
    calls.push_back(s);
  }
};

// RFC 4575 6.1, the basic example cut to its users: Bob's endpoint has left, Alice's is in.
const char kConferenceInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<conference-info\n"
    " xmlns=\"urn:ietf:params:xml:ns:conference-info\"\n"
    " entity=\"sips:conf233@example.com\"\n"
    " state=\"full\" version=\"1\">\n"
    "<!--\n  CONFERENCE INFO\n-->\n"
    " <conference-description>\n"
    "  <subject>Agenda: This month's goals</subject>\n"
    " </conference-description>\n"
    " <conference-state>\n  <user-count>33</user-count>\n </conference-state>\n"
    "<!--\n  USERS\n-->\n"
    " <users>\n"
    "  <user entity=\"sip:bob@example.com\" state=\"full\">\n"
    "   <display-text>Bob Hoskins</display-text>\n"
    "   <endpoint entity=\"sip:bob@pc33.example.com\">\n"
    "    <display-text>Bob's Laptop</display-text>\n"
    "    <status>disconnected</status>\n"
    "    <disconnection-method>departed</disconnection-method>\n"
    "   </endpoint>\n"
    "  </user>\n"
    "  <user entity=\"sip:alice@example.com\" state=\"full\">\n"
    "   <display-text>Alice</display-text>\n"
    "   <endpoint entity=\"sip:4kfk4j392jsu@example.com;grid=433kj4j3u\">\n"
    "    <status>connected</status>\n"
    "    <joining-method>dialed-out</joining-method>\n"
    "   </endpoint>\n"
    "  </user>\n"
    " </users>\n"
    "</conference-info>\n";

// RFC 4575 4.1: a partial notification naming one user again.
const char kPartialInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\"\n"
    " entity=\"sips:conf233@example.com\" state=\"partial\" version=\"2\">\n"
    " <users>\n"
    "  <user entity=\"sip:carol@example.com\" state=\"full\">\n"
    "   <display-text>Carol</display-text>\n"
    "   <endpoint entity=\"sip:carol@pc.example.com\"><status>dialing-out</status></endpoint>\n"
    "  </user>\n"
    " </users>\n"
    "</conference-info>\n";

const char kList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resource-lists "
    "xmlns=\"urn:ietf:params:xml:ns:resource-lists\"><list><entry uri=\"sip:bill@example.com\"/>"
    "</list></resource-lists>";

// The CSeq of the request after request in the same dialog.
std::string NextCSeq(const std::string& request) {
  std::string cseq = Value(request, "CSeq");
  size_t space = cseq.find(' ');
  return std::to_string(std::stoul(cseq) + 1) + cseq.substr(space);
}

// The focus answers every request it gets from the same socket.
std::string AnswerTo(const std::string& request, const std::string& status,
                     const std::string& toTag, const std::string& contact,
                     const std::string& extra = "") {
  std::string to = Line(request, "To");
  if (to.find(";tag=") == std::string::npos) to += ";tag=" + toTag;
  return "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" + Line(request, "From") +
         "\r\n" + to + "\r\n" + Line(request, "Call-ID") + "\r\n" + Line(request, "CSeq") +
         "\r\nContact: <" + contact + ">\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

class VoipConferenceCallTest : public voiptest::OutgoingCallFixture {
 protected:
  void SetUp() override {
    OutgoingCallFixture::SetUp();
    _config->DeleteValue("VoIP", "UseConferenceInfoSubscription");
    _focus = "sip:conf233@127.0.0.1:" + std::to_string(_bob.port);
    _call->SetConferenceInfoListener(&_conf);
  }
  void TearDown() override {
    _config->DeleteValue("VoIP", "UseConferenceInfoSubscription");
    OutgoingCallFixture::TearDown();
  }
  void Subscribing() { _config->SetValue("VoIP", "UseConferenceInfoSubscription", "1"); }
  void DialFocus() {
    ASSERT_TRUE(_call->DialUpConference(_uri.c_str(), _param.Get(), kList));
    _invite = _inbox.Next("INVITE ");
    ASSERT_FALSE(_invite.empty());
  }
  // The conference INVITE answered 200 by the focus, whose Contact carries params.
  void Connect(const std::string& contactParams = ";isfocus") {
    DialFocus();
    if (HasFatalFailure()) return;
    Answer(contactParams);
  }
  void Answer(const std::string& contactParams) {
    std::string sdp = voiptest::kAnswer;
    std::string ok = "SIP/2.0 200 OK\r\n" + Line(_invite, "Via") + "\r\n" +
                     Line(_invite, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                     Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") + "\r\n" +
                     "Contact: <" + _focus + ">" + contactParams + "\r\n"
                     "Content-Type: application/sdp\r\nContent-Length: " +
                     std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    _bob.SendTo(_port, ok);
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    ASSERT_EQ(_call->GetConnectionState(), 1);
  }
  void PumpConference(size_t events) {
    for (int i = 0; i < 400 && _conf.events.size() < events; ++i) siptest::PumpOnce();
  }
  // The next SUBSCRIBE of cseq (any when empty) outside the dialog of Call-ID old: a
  // retransmission of an earlier one is passed over.
  std::string NextSubscribe(const std::string& old = "", const std::string& cseq = "") {
    for (int i = 0; i < 6; ++i) {
      std::string subscribe = _inbox.Next("SUBSCRIBE ", cseq);
      if (subscribe.empty() || Value(subscribe, "Call-ID") != old) return subscribe;
    }
    return "";
  }
  // The SUBSCRIBE the call sent (not in the dialog of Call-ID old), answered with status.
  std::string Subscribed(const std::string& status = "200 OK", const std::string& old = "") {
    std::string subscribe = NextSubscribe(old);
    EXPECT_FALSE(subscribe.empty());
    if (subscribe.empty()) return "";
    size_t before = _conf.events.size();
    _bob.SendTo(_port, AnswerTo(subscribe, status, "fx", _focus, "Expires: 3600\r\n"));
    PumpConference(before + 1);
    return subscribe;
  }
  // A NOTIFY of the focus in the subscription's dialog; the call's answer.
  std::string Notify(const std::string& subscribe, int cseq, const std::string& state,
                     const std::string& body) {
    std::string contact = Value(subscribe, "Contact");
    std::string target = contact.substr(1, contact.find('>') - 1);
    std::string m = "NOTIFY " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
                    std::to_string(_bob.port) + ";branch=z9hG4bKcn" + std::to_string(cseq) +
                    "\r\nMax-Forwards: 70\r\nFrom: " + Value(subscribe, "To") + ";tag=fx\r\n" +
                    "To: " + Value(subscribe, "From") + "\r\n" + Line(subscribe, "Call-ID") +
                    "\r\nCSeq: " + std::to_string(cseq) + " NOTIFY\r\nContact: <" + _focus +
                    ">\r\nEvent: conference\r\nSubscription-State: " + state + "\r\n";
    if (!body.empty()) m += "Content-Type: application/conference-info+xml\r\n";
    m += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    _bob.SendTo(_port, m);
    return _inbox.Next("SIP/2.0 ");
  }
  // A request of the focus inside the call's dialog.
  void InDialog(const std::string& method, int cseq, const std::string& extra,
                const std::string& body) {
    _bob.SendTo(_port, method + " sip:alice@127.0.0.1:" + std::to_string(_port) +
                           " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                           ";branch=z9hG4bKfocus" + std::to_string(cseq) +
                           "\r\nMax-Forwards: 70\r\nFrom: " + Value(_invite, "To") +
                           ";tag=bt\r\nTo: " + Value(_invite, "From") + "\r\n" +
                           Line(_invite, "Call-ID") + "\r\nCSeq: " + std::to_string(cseq) + " " +
                           method + "\r\nContact: <" + _focus + ">;isfocus\r\n" + extra +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  std::string _focus;
  ConferenceRecorder _conf;
};

TEST_F(VoipConferenceCallTest, ConnectedConferenceSubscribesAtTheFocusContact) {
  Subscribing();
  const char tag[] = "*;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"";
  _param->SetValue("AcceptContact", tag);
  Connect();
  EXPECT_TRUE(_call->IsConferenceCall());
  std::string subscribe = Subscribed();
  ASSERT_FALSE(subscribe.empty());
  // The remote target of the dialog, without the Contact's feature parameter.
  EXPECT_EQ(FirstLine(subscribe), "SUBSCRIBE " + _focus + " SIP/2.0");
  EXPECT_EQ(Value(subscribe, "Event"), "conference");
  EXPECT_EQ(Value(subscribe, "Accept"), "application/conference-info+xml");
  EXPECT_EQ(Value(subscribe, "Expires"), "3600");
  EXPECT_EQ(Value(subscribe, "Accept-Contact"), tag);
  EXPECT_NE(Value(subscribe, "Call-ID"), Value(_invite, "Call-ID")) << "a dialog of its own";
  ASSERT_EQ(_conf.events, std::vector<std::string>({"started"}));
  EXPECT_EQ(_conf.calls[0], _call.Get());
  // A second start while subscribed sends nothing and reports nothing.
  EXPECT_TRUE(_call->StartConferenceInfoSubscribe());
  EXPECT_EQ(_bob.Collect(30).find("SUBSCRIBE "), std::string::npos);
  EXPECT_EQ(_conf.events.size(), 1u);
}

TEST_F(VoipConferenceCallTest, EachDocumentBecomesTheConferenceRecordOfItsUsers) {
  Subscribing();
  Connect();
  std::string subscribe = Subscribed();
  ASSERT_FALSE(subscribe.empty());
  std::string answer = Notify(subscribe, 1, "active;expires=3600", kConferenceInfo);
  EXPECT_EQ(FirstLine(answer).rfind("SIP/2.0 200 ", 0), 0u) << answer;
  PumpConference(2);
  ASSERT_EQ(_conf.events, std::vector<std::string>({"started", "info"}));
  EXPECT_EQ(_conf.calls[1], _call.Get());
  const _VoipConferenceInfo& info = _conf.last;
  EXPECT_EQ(Text(info.entity), "sips:conf233@example.com");
  EXPECT_EQ(Text(info.state), "full");
  EXPECT_EQ(info.version, 1);
  EXPECT_EQ(Text(info.xmlText), kConferenceInfo);
  const struct {
    const char* display;
    const char* entity;
    const char* status;
  } users[] = {{"Bob Hoskins", "sip:bob@example.com", "disconnected"},
               {"Alice", "sip:alice@example.com", "connected"}};
  ASSERT_EQ(info.participants.Size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(info.participants[i].display), users[i].display);
    EXPECT_EQ(Text(info.participants[i].entity), users[i].entity);
    EXPECT_EQ(Text(info.participants[i].status), users[i].status);
  }
  // A partial document: the record holds that document's users only.
  answer = Notify(subscribe, 2, "active;expires=3500", kPartialInfo);
  EXPECT_EQ(FirstLine(answer).rfind("SIP/2.0 200 ", 0), 0u) << answer;
  PumpConference(3);
  ASSERT_EQ(_conf.events.size(), 3u);
  EXPECT_EQ(Text(_conf.last.state), "partial");
  EXPECT_EQ(_conf.last.version, 2);
  ASSERT_EQ(_conf.last.participants.Size(), 1u);
  EXPECT_EQ(Text(_conf.last.participants[0].display), "Carol");
  EXPECT_EQ(Text(_conf.last.participants[0].status), "dialing-out");
}

TEST_F(VoipConferenceCallTest, StoppedSubscriptionIsRemovedAndReportsNoMore) {
  Subscribing();
  Connect();
  std::string subscribe = Subscribed();
  ASSERT_FALSE(subscribe.empty());
  EXPECT_TRUE(_call->StopConferenceInfoSubscribe());
  std::string removal = NextSubscribe("", NextCSeq(subscribe));
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(Value(removal, "Expires"), "0");
  EXPECT_EQ(Value(removal, "Call-ID"), Value(subscribe, "Call-ID"));
  _bob.SendTo(_port, AnswerTo(removal, "200 OK", "fx", _focus, "Expires: 0\r\n"));
  _bob.Collect(30);
  // Started again after the stop: the listener is the call's business again (cleared by stop).
  EXPECT_TRUE(_call->StartConferenceInfoSubscribe());
  std::string again = Subscribed("200 OK", Value(subscribe, "Call-ID"));
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Value(again, "Expires"), "3600");
  EXPECT_EQ(_conf.events, std::vector<std::string>({"started"}));
  _call->SetConferenceInfoListener(&_conf);
  Notify(again, 1, "active;expires=3600", kConferenceInfo);
  PumpConference(2);
  EXPECT_EQ(_conf.events, std::vector<std::string>({"started", "info"}));
}

TEST_F(VoipConferenceCallTest, RefusedSubscriptionIsReportedWithItsCode) {
  Subscribing();
  Connect();
  // RFC 6665 7.2.1: 489 Bad Event; RFC 3261 21.4.4: 403. Each start after a refusal is new.
  std::string previous;
  for (const char* status : {"489 Bad Event", "403 Forbidden"}) {
    SCOPED_TRACE(status);
    _conf.events.clear();
    if (!previous.empty()) {
      ASSERT_TRUE(_call->StartConferenceInfoSubscribe());
    }
    std::string subscribe = Subscribed(status, previous);
    ASSERT_FALSE(subscribe.empty());
    previous = Value(subscribe, "Call-ID");
    std::string code = std::string(status).substr(0, 3);
    EXPECT_EQ(_conf.events, std::vector<std::string>({"start-failed " + code}));
  }
}

TEST_F(VoipConferenceCallTest, SubscriptionTurnedOffSendsNothingYetStartSucceeds) {
  Connect();
  EXPECT_TRUE(Logged("UseConferenceInfoSubscriptino Config key was not set to 1."));
  EXPECT_TRUE(_call->StartConferenceInfoSubscribe());
  EXPECT_EQ(_bob.Collect(30).find("SUBSCRIBE "), std::string::npos);
  EXPECT_TRUE(_conf.events.empty());
}

TEST_F(VoipConferenceCallTest, AnswerWithoutFocusMakesAnOrdinaryCall) {
  Subscribing();
  ASSERT_TRUE(_call->DialUpConference(_uri.c_str(), _param.Get(), kList));
  _invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(_invite.empty());
  EXPECT_FALSE(_call->StartConferenceInfoSubscribe());
  EXPECT_TRUE(Logged("Call is not connected yet."));
  EXPECT_FALSE(_call->StopConferenceInfoSubscribe());
  Respond("200 OK", voiptest::kAnswer);
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_FALSE(_call->IsConferenceCall());
  EXPECT_EQ(_bob.Collect(30).find("SUBSCRIBE "), std::string::npos);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_call->StartConferenceInfoSubscribe());
  EXPECT_FALSE(_call->StopConferenceInfoSubscribe());
  EXPECT_EQ(voiptest::CountLogged("This is not conference session!"), 2);
}

// RFC 3261 12.1: a provisional answer need not carry a Contact, and one without it says
// nothing about the focus; the 200's isfocus is read with white space and in another case
// (RFC 3261 25.1, 7.3.1).
TEST_F(VoipConferenceCallTest, RingingWithoutContactKeepsTheConferenceAndSpacedFocusIsRead) {
  Subscribing();
  DialFocus();
  _bob.SendTo(_port, "SIP/2.0 180 Ringing\r\n" + Line(_invite, "Via") + "\r\n" +
                         Line(_invite, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                         Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") +
                         "\r\nContent-Length: 0\r\n\r\n");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"provisional 180"}));
  EXPECT_TRUE(_call->IsConferenceCall());
  Answer(" ; IsFocus");
  EXPECT_TRUE(_call->IsConferenceCall());
  EXPECT_FALSE(Subscribed().empty());
  EXPECT_EQ(_conf.events, std::vector<std::string>({"started"}));
}

// RFC 4579 5.2: a focus that re-INVITEs an ordinary call names itself with isfocus.
TEST_F(VoipConferenceCallTest, ReInviteFromAFocusMakesTheCallAConference) {
  Connect("");
  ASSERT_FALSE(_call->IsConferenceCall());
  std::string sdp = voiptest::kAnswer;
  InDialog("INVITE", 2, "Content-Type: application/sdp\r\n", sdp);
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "CSeq"), "2 INVITE");
  EXPECT_TRUE(_call->IsConferenceCall());
}

TEST_F(VoipConferenceCallTest, HangUpRemovesTheSubscriptionBeforeTheBye) {
  Subscribing();
  Connect();
  std::string subscribe = Subscribed();
  ASSERT_FALSE(subscribe.empty());
  ASSERT_TRUE(_call->HangUp(true));
  std::vector<std::string> sent = siptest::Messages(_inbox.Peek() + _bob.Collect());
  int removal = -1, bye = -1;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (removal < 0 && sent[i].rfind("SUBSCRIBE ", 0) == 0 && Value(sent[i], "Expires") == "0") {
      removal = static_cast<int>(i);
    }
    if (bye < 0 && sent[i].rfind("BYE ", 0) == 0) bye = static_cast<int>(i);
  }
  ASSERT_GE(removal, 0);
  ASSERT_GE(bye, 0);
  EXPECT_LT(removal, bye);
  EXPECT_EQ(Value(sent[removal], "Call-ID"), Value(subscribe, "Call-ID"));
}

TEST_F(VoipConferenceCallTest, ByeFromTheFocusRemovesTheSubscription) {
  Subscribing();
  Connect();
  std::string subscribe = Subscribed();
  ASSERT_FALSE(subscribe.empty());
  InDialog("BYE", 2, "", "");
  std::string removal = NextSubscribe("", NextCSeq(subscribe));
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(Value(removal, "Expires"), "0");
  EXPECT_EQ(Value(removal, "Call-ID"), Value(subscribe, "Call-ID"));
}

TEST_F(VoipConferenceCallTest, AddedParticipantIsReferredToTheFocusInTheDialog) {
  Connect();
  ASSERT_TRUE(_call->AddParticipant("sip:carol@example.com"));
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  // RFC 3515 2.4.1 / RFC 4579 5.5: in the call's dialog, at the focus's remote target.
  EXPECT_EQ(FirstLine(refer), "REFER " + _focus + " SIP/2.0");
  EXPECT_EQ(Value(refer, "Call-ID"), Value(_invite, "Call-ID"));
  EXPECT_EQ(voiptest::Tag(Value(refer, "To")), "bt");
  EXPECT_EQ(Value(refer, "Refer-To"), "<sip:carol@example.com;method=INVITE>");
  EXPECT_EQ(Value(refer, "Refer-Sub"), "true");
  _bob.SendTo(_port, AnswerTo(refer, "202 Accepted", "bt", _focus));
  PumpConference(1);
  EXPECT_EQ(_conf.events, std::vector<std::string>({"added"}));
  EXPECT_EQ(_conf.calls[0], _call.Get());
  // RFC 3515 2.4.4: the focus tells how its INVITE to Carol went; the call goes on.
  std::string frag = "SIP/2.0 200 OK\r\n";
  InDialog("NOTIFY", 2, "Event: refer\r\nSubscription-State: terminated;reason=noresource\r\n"
           "Content-Type: message/sipfrag\r\n", frag);
  std::string answer = _inbox.Next("SIP/2.0 ");
  EXPECT_EQ(FirstLine(answer).rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_EQ(Value(answer, "CSeq"), "2 NOTIFY");
  EXPECT_EQ(_bob.Collect(30).find("BYE "), std::string::npos) << "the conference goes on";
  EXPECT_EQ(_call->GetConnectionState(), 1);
  EXPECT_TRUE(_status.events.size() >= 1u && _status.events.back() == "connected");
}

TEST_F(VoipConferenceCallTest, RefusedReferIsReportedWithItsStatus) {
  Connect();
  EXPECT_FALSE(_call->AddParticipant(""));
  EXPECT_TRUE(Logged("Wrong Participant data!"));
  EXPECT_FALSE(_call->AddParticipant(nullptr));
  // RFC 3515 2.4.2: 403 refused; RFC 3261 12.2.1.2: 481 no such dialog.
  for (const char* status : {"403 Forbidden", "481 Call/Transaction Does Not Exist"}) {
    SCOPED_TRACE(status);
    _conf.events.clear();
    ASSERT_TRUE(_call->AddParticipant("sip:dave@example.com"));
    std::string refer = _inbox.Next("REFER ");
    ASSERT_FALSE(refer.empty());
    _bob.SendTo(_port, AnswerTo(refer, status, "bt", _focus));
    PumpConference(1);
    EXPECT_EQ(_conf.events,
              std::vector<std::string>({"add-failed " + std::string(status).substr(0, 3)}));
  }
}

// Without a conference listener the REFER's result is dropped and the call goes on.
TEST_F(VoipConferenceCallTest, ReferResultWithoutListenerIsDropped) {
  Connect();
  _call->SetConferenceInfoListener(nullptr);
  ASSERT_TRUE(_call->AddParticipant("sip:carol@example.com"));
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  _bob.SendTo(_port, AnswerTo(refer, "202 Accepted", "bt", _focus));
  _bob.Collect(30);
  EXPECT_TRUE(_conf.events.empty());
  EXPECT_EQ(_call->GetConnectionState(), 1);
}

class VoipConferenceIncomingTest : public voiptest::IncomingCallFixture {
 protected:
  void SetUp() override {
    IncomingCallFixture::SetUp();
    _config->DeleteValue("VoIP", "UseConferenceInfoSubscription");
  }
  void TearDown() override {
    _config->DeleteValue("VoIP", "UseConferenceInfoSubscription");
    IncomingCallFixture::TearDown();
  }
  std::string FocusInvite(const std::string& callId, const std::string& list) {
    return voiptest::FocusInvite(_port, _bob.port, callId, voiptest::kOffer, list);
  }
  VoipSession* Arrive(const std::string& invite) {
    Send(invite);
    EXPECT_FALSE(_inbox.Next("SIP/2.0 100").empty());
    for (int i = 0; i < 200 && _calls.offered.empty(); ++i) siptest::PumpOnce();
    return Offered();
  }
};

// RFC 5366 4.1 with RFC 5364 4 attributes: copy control as written, anonymize read.
const char kRecipients[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\"\n"
    "        xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n"
    "  <list>\n"
    "    <entry uri=\"sip:bill@example.com\" cp:copyControl=\"to\" />\n"
    "    <entry uri=\"sip:randy@example.net\" cp:copyControl=\"to\"\n"
    "                                         cp:anonymize=\"true\"/>\n"
    "    <entry uri=\"sip:joe@example.org\" cp:copyControl=\"cc\" />\n"
    "    <entry uri=\"sip:ted@example.net\" cp:copyControl=\"bcc\" />\n"
    "  </list>\n"
    "</resource-lists>\n";

TEST_F(VoipConferenceIncomingTest, ConferenceInviteGivesTheReceivedRecipientList) {
  VoipSession* call = Arrive(FocusInvite("cf1", kRecipients));
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->IsConferenceCall());
  IResourceLists* list = call->GetRecivedRecipientList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 4);
  const struct {
    const char* uri;
    const char* copy;
    bool anonymize;
  } want[] = {{"sip:bill@example.com", "to", false},
              {"sip:randy@example.net", "to", true},
              {"sip:joe@example.org", "cc", false},
              {"sip:ted@example.net", "bcc", false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    VString uri, copy;
    bool anonymize = !want[i].anonymize;
    ASSERT_EQ(list->Get(uri, copy, anonymize, i), 1);
    EXPECT_EQ(Text(uri), want[i].uri);
    EXPECT_EQ(Text(copy), want[i].copy);
    EXPECT_EQ(anonymize, want[i].anonymize);
  }
  // The offer of the same body was taken too.
  ASSERT_NE(call->GetRemoteSdp(), nullptr);
  EXPECT_EQ(call->GetCallType(), 1);
}

TEST_F(VoipConferenceIncomingTest, InviteWithoutUsableListHasNone) {
  const struct {
    const char* callId;
    const char* list;
    const char* logged;
  } cases[] = {{"cf2", "", nullptr},
               {"cf3", "<resource-lists><list>", "Fail to decode the received resource list"}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].callId);
    qxplatform::LogCaptureClear();
    VoipSession* call = Arrive(FocusInvite(cases[i].callId, cases[i].list));
    _calls.offered.clear();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetRecivedRecipientList(), nullptr);
    EXPECT_TRUE(call->IsConferenceCall());
    if (cases[i].logged) {
      EXPECT_TRUE(Logged(cases[i].logged));
    }
  }
}

TEST_F(VoipConferenceIncomingTest, AcknowledgedConferenceCallSubscribesAtTheFocus) {
  _config->SetValue("VoIP", "UseConferenceInfoSubscription", "1");
  std::string invite = FocusInvite("cf4", "");
  VoipSession* call = Arrive(invite);
  ASSERT_NE(call, nullptr);
  ConferenceRecorder conf;
  call->SetConferenceInfoListener(&conf);
  VRefPtr<IVParam> answer = voiptest::NewParam();
  ASSERT_TRUE(call->Answer(answer.Get()));
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(_bob.Collect(30).find("SUBSCRIBE "), std::string::npos) << "not before the ACK";
  Send(Ack(invite, voiptest::Tag(Value(ok, "To")), ""));
  std::string subscribe = _inbox.Next("SUBSCRIBE ");
  ASSERT_FALSE(subscribe.empty());
  EXPECT_EQ(FirstLine(subscribe),
            "SUBSCRIBE sip:conf233@127.0.0.1:" + std::to_string(_bob.port) + " SIP/2.0");
  EXPECT_EQ(Value(subscribe, "Event"), "conference");
  std::string focus = "sip:conf233@127.0.0.1:" + std::to_string(_bob.port);
  _bob.SendTo(_port, AnswerTo(subscribe, "200 OK", "fx", focus, "Expires: 3600\r\n"));
  for (int i = 0; i < 400 && conf.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(conf.events, std::vector<std::string>({"started"}));
  call->SetConferenceInfoListener(nullptr);
}

// The handler on its own: a document whose second user cannot be read still gives an entry.
class TwoUsersAndAGap : public IConferenceInfo {
 public:
  int32_t AddRef() const override { return 2; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  IParticipantInfo* GetUser(int) override { return nullptr; }
  int UserSize() override { return 0; }
  bool Encode(VString&) override { return false; }
  bool Decode(const char*) override { return true; }
  void SetEntity(const char*) override {}
  void ToPrint() override {}
  int GetRecvUserSize() override { return 3; }
  IParticipantInfo* GetRecvUser(int index) override {
    return index == 1 ? nullptr : users[index == 0 ? 0 : 1].Get();
  }
  VString GetEntity() override { return "sips:conf233@example.com"; }
  int GetVersion() override { return 7; }
  VString GetState() override { return "partial"; }
  VRefPtr<IParticipantInfo> users[2];
};

TEST(ConferenceInfoHandlerTest, UnreadableUserGivesAnEmptyEntryInDocumentOrder) {
  TwoUsersAndAGap info;
  IConferenceInfoFactory* factory = IConferenceInfoFactory::GetConferenceInfoFactory();
  ASSERT_TRUE(factory->CreateParticipantInfo(&info.users[0]));
  ASSERT_TRUE(factory->CreateParticipantInfo(&info.users[1]));
  info.users[0]->Set("sip:bob@example.com", "Bob", "sip:bob@pc33.example.com", "connected");
  info.users[1]->Set("sip:eve@example.com", "Eve", "sip:eve@pc.example.com", "on-hold");
  ConferenceRecorder recorder;
  ConferenceInfoHandler handler;
  handler.SetListener(recorder.GetID());
  handler.OnReceiveConferenceInfo(nullptr, &info, "<conference-info/>", nullptr);
  ASSERT_EQ(recorder.events, std::vector<std::string>({"info"}));
  const _VoipConferenceInfo& got = recorder.last;
  EXPECT_EQ(Text(got.entity), "sips:conf233@example.com");
  EXPECT_EQ(Text(got.state), "partial");
  EXPECT_EQ(got.version, 7);
  EXPECT_EQ(Text(got.xmlText), "<conference-info/>");
  ASSERT_EQ(got.participants.Size(), 3u);
  const char* rows[3][3] = {{"Bob", "sip:bob@example.com", "connected"},
                            {"", "", ""},
                            {"Eve", "sip:eve@example.com", "on-hold"}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(got.participants[i].display), rows[i][0]);
    EXPECT_EQ(Text(got.participants[i].entity), rows[i][1]);
    EXPECT_EQ(Text(got.participants[i].status), rows[i][2]);
  }
  // After a stop the handler reports to nobody.
  EXPECT_TRUE(handler.StopConfInfoWatcher());
  handler.OnReceiveConferenceInfo(nullptr, &info, "<conference-info/>", nullptr);
  EXPECT_EQ(recorder.events.size(), 1u);
}

}  // namespace
