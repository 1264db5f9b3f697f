// Requests inside a connected call against the kernel peer: the DTMF INFO (RFC 2976 with the
// application/dtmf-relay body), UPDATE offers of the peer (RFC 3311 5.2) and our own hold by
// UPDATE, NOTIFY with a sipfrag (RFC 3515 2.4.5) and the other NOTIFYs answered (RFC 6665),
// unknown methods refused 488, and transfer:
// blind REFER (RFC 3515 2.4) and, on the transferee side, the REFER accepted with 202, its
// NOTIFYs and the INVITE to the target with Referred-By (RFC 3892).
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "VoipCallFixtures.h"
#include "VoipTestUtil.h"

namespace {

using invitetest::Value;
using siptest::Line;
using voiptest::Body;
using voiptest::FirstLine;
using voiptest::kAnswer;
using voiptest::Logged;
using voiptest::Text;

const char kPeerHolds[] =
    "v=0\r\no=bob 2890844527 2890844529 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n";

class Transfers : public IVoipTransferResultListener {
 public:
  void OnCallTransferSuccess(IVoipSession*) override { seen.push_back("success"); }
  void OnCallTransferError(IVoipSession*, unsigned long code) override {
    seen.push_back("error " + std::to_string(code));
  }
  void OnReceiveTransferStatus(IVoipSession*, unsigned long code) override {
    seen.push_back("status " + std::to_string(code));
  }
  std::vector<std::string> seen;
};

class VoipInDialogTest : public voiptest::OutgoingCallFixture {
 protected:
  void SetUp() override {
    OutgoingCallFixture::SetUp();
    Connect();
  }
  // The 200 OK with our answer that the transfer target at target sends from peer.
  void TargetAnswers(siptest::KernelPeer& peer, const std::string& invite,
                     const std::string& target) {
    peer.SendTo(_port, "SIP/2.0 200 OK\r\n" + Line(invite, "Via") + "\r\n" +
                           Line(invite, "From") + "\r\n" + Line(invite, "To") + ";tag=ct\r\n" +
                           Line(invite, "Call-ID") + "\r\n" + Line(invite, "CSeq") +
                           "\r\nContact: <" + target + ">\r\n"
                           "Content-Type: application/sdp\r\nContent-Length: " +
                           std::to_string(strlen(kAnswer)) + "\r\n\r\n" + kAnswer);
  }
  // A request of the peer in the dialog with extra headers and a body of the given type.
  void PeerRequest(const std::string& method, int cseq, const std::string& extra,
                   const std::string& type = "", const std::string& body = "") {
    std::string m = method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
                    method + std::to_string(cseq) + "\r\nMax-Forwards: 70\r\nFrom: " +
                    Value(_invite, "To") + ";tag=bt\r\nTo: " + Value(_invite, "From") + "\r\n" +
                    Line(_invite, "Call-ID") + "\r\nCSeq: " + std::to_string(cseq) + " " + method +
                    "\r\nContact: <" + _uri + ">\r\n" + extra;
    if (!type.empty()) m += "Content-Type: " + type + "\r\n";
    m += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    _bob.SendTo(_port, m);
  }
};

TEST_F(VoipInDialogTest, DtmfDigitsBecomeSignalsOfTheRelayBody) {
  struct Case {
    const char* digit;
    const char* signal;
  } sent[] = {{"*", "10"}, {"#", "11"}, {"5", "5"}, {"A", "A"}};
  for (const Case& c : sent) {
    ASSERT_TRUE(_call->SendDtmfInfo(c.digit)) << c.digit;
    std::string info = _inbox.Next("INFO ");
    ASSERT_FALSE(info.empty()) << c.digit;
    EXPECT_EQ(Value(info, "Content-Type"), "application/dtmf-relay");
    EXPECT_EQ(Body(info), std::string("Signal=") + c.signal + "\r\nDuration=250\r\n");
    RespondTo(info, "200 OK");
    PumpUntil(_status.events.size() + 1);
  }
  EXPECT_EQ(_status.events, std::vector<std::string>(4, "info 0"));
  for (const char* bad : {"12", "-1"}) {
    EXPECT_FALSE(_call->SendDtmfInfo(bad)) << bad;
  }
  EXPECT_TRUE(Logged("Wrong DTMF code (12) inputed!, 12, 12"));
}

TEST_F(VoipInDialogTest, PeerUpdateHoldingTheCallIsAnsweredAndReported) {
  PeerRequest("UPDATE", 1, "", "application/sdp", kPeerHolds);
  std::string ok = _inbox.Next("SIP/2.0 200", "1 UPDATE");
  ASSERT_FALSE(ok.empty());
  EXPECT_NE(Body(ok).find("a=recvonly"), std::string::npos) << Body(ok);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 4 4294967295"}));
  EXPECT_TRUE(_call->IsCallHold());
}

TEST_F(VoipInDialogTest, OwnHoldByUpdateIsAnsweredAndA481EndsTheCall) {
  ASSERT_TRUE(_call->Hold(1, "UPDATE", 4));
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  EXPECT_NE(Body(update).find("a=sendonly"), std::string::npos);
  // The peer's UPDATE meets ours: 491 (RFC 3311 5.2).
  PeerRequest("UPDATE", 1, "", "application/sdp", kPeerHolds);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 491", "1 UPDATE").empty());
  const char held[] =
      "v=0\r\no=bob 2890844527 2890844533 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
  RespondTo(update, "200 OK", held);
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 0 200"}));
  ASSERT_TRUE(_call->Hold(0, "UPDATE", 0));
  // Copies of the first UPDATE sent before its 200 are passed over.
  std::string resume;
  for (int i = 0; i < 5 && (resume.empty() || Value(resume, "CSeq") == Value(update, "CSeq")); ++i) {
    resume = _inbox.Next("UPDATE ");
  }
  ASSERT_NE(Value(resume, "CSeq"), Value(update, "CSeq"));
  RespondTo(resume, "481 Call/Transaction Does Not Exist");
  PumpUntil(3);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 0 200", "hold 3 481", "error 2 481"}));
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

TEST_F(VoipInDialogTest, UnknownMethodWithoutListenerIsRefused488) {
  PeerRequest("MESSAGE", 1, "", "text/plain", "hello");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 488", "1 MESSAGE").empty());
}

TEST_F(VoipInDialogTest, BlindTransferReferIsSentAndItsRefusalReported) {
  Transfers transfers;
  ASSERT_TRUE(_call->BlindTransfer("sip:carol@example.com", &transfers));
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  EXPECT_EQ(Value(refer, "Refer-To"), "<sip:carol@example.com>");
  EXPECT_EQ(Value(refer, "Referred-By"), "<sip:alice@example.com>");
  EXPECT_FALSE(_call->BlindTransfer("sip:dave@example.com", &transfers));
  RespondTo(refer, "403 Forbidden");
  for (int i = 0; i < 300 && transfers.seen.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"error 403"}));
  // RFC 3515 2.4: the refused REFER made no subscription, so its NOTIFYs match nothing
  // (RFC 6665 4.1.3) and the call stays up.
  PeerRequest("NOTIFY", 1, "Event: refer\r\nSubscription-State: active\r\n", "message/sipfrag",
              "SIP/2.0 180 Ringing");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 481", "1 NOTIFY").empty());
  std::string number = Value(refer, "CSeq").substr(0, Value(refer, "CSeq").find(' '));
  PeerRequest("NOTIFY", 2, "Event: refer;id=" + number + "\r\nSubscription-State: terminated\r\n",
              "message/sipfrag", "SIP/2.0 200 OK");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 481", "2 NOTIFY").empty());
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"error 403"}));
  EXPECT_EQ(_inbox.Peek().find("BYE "), std::string::npos);
  EXPECT_EQ(_call->GetConnectionState(), 1);
}

// A status in a later line of the sipfrag (here a CSeq of 100) is not its status.
TEST_F(VoipInDialogTest, SipfragStatusIsReadFromItsStatusLine) {
  Transfers transfers;
  ASSERT_TRUE(_call->BlindTransfer("sip:carol@example.com", &transfers));
  _inbox.Next("REFER ");
  PeerRequest("NOTIFY", 1, "Event: refer\r\n", "message/sipfrag",
              "SIP/2.0 486 Busy Here\r\nCSeq: 100 INVITE\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 NOTIFY").empty());
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"status 486"}));
}

// RFC 3891 3 and RFC 3515 2.1: the REFER names the far end of the second call with a
// Replaces header in its URI: the second dialog's Call-ID, its remote tag as to-tag and our
// tag as from-tag, escaped.
TEST_F(VoipInDialogTest, ConsultativeTransferNamesTheOtherDialogInReplaces) {
  siptest::KernelPeer carol(true);
  invitetest::Inbox carolInbox(carol);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(carol.port);
  VRefPtr<IVoipSession> second;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&second));
  voiptest::StatusRecorder secondStatus;
  second->SetStatusListener(&secondStatus, nullptr);
  ASSERT_TRUE(second->DialUp(target.c_str(), _param.Get()));
  std::string invite = carolInbox.Next("INVITE ");
  ASSERT_FALSE(invite.empty());
  TargetAnswers(carol, invite, target);
  for (int i = 0; i < 300 && secondStatus.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(secondStatus.events, std::vector<std::string>({"connected"}));
  Transfers transfers;
  ASSERT_TRUE(_call->ConsultativeTransfer(second.Get(), &transfers));
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  std::string callId = Value(invite, "Call-ID");
  size_t at = callId.find('@');
  if (at != std::string::npos) callId.replace(at, 1, "%40");
  std::string ourTag = Value(invite, "From").substr(Value(invite, "From").find(";tag=") + 5);
  EXPECT_EQ(Value(refer, "Refer-To"), "<" + target + "?Replaces=" + callId + "%3Bto-tag%3Dct" +
                                          "%3Bfrom-tag%3D" + ourTag + "&Require=replaces>");
  EXPECT_EQ(Value(refer, "Referred-By"), "<sip:alice@example.com>");
  RespondTo(refer, "202 Accepted");
  for (int i = 0; i < 300 && transfers.seen.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"success"}));
  VoipManager::Get()->DeregisterSession(second.Get());
}

// RFC 3515 2.4.4 and 2.4.5: a REFER accepted with 202 is carried out and reported, with a
// Referred-By (RFC 3892) or without one, which is optional: a NOTIFY "100 Trying", the INVITE
// to the target, and a NOTIFY with the target's final answer. The NOTIFYs of the second REFER
// in the dialog carry its CSeq number as id (RFC 3515 2.4.6).
TEST_F(VoipInDialogTest, ReceivedReferDialsTheTargetAndReportsItsAnswer) {
  const char* referrers[] = {"<sip:bob@biloxi.example.com>", ""};
  int cseq = 1;
  for (std::string referredBy : referrers) {
    SCOPED_TRACE("Referred-By " + referredBy);
    std::string event = cseq == 1 ? "refer" : "refer;id=" + std::to_string(cseq);
    siptest::KernelPeer carol(true);
    invitetest::Inbox carolInbox(carol);
    std::string target = "sip:carol@127.0.0.1:" + std::to_string(carol.port);
    _status.events.clear();
    PeerRequest("REFER", cseq, "Refer-To: <" + target + ">\r\n" +
                                   (referredBy.empty() ? "" : "Referred-By: " + referredBy + "\r\n"));
    EXPECT_FALSE(_inbox.Next("SIP/2.0 202", std::to_string(cseq++) + " REFER").empty());
    std::string trying = _inbox.Next("NOTIFY ");
    ASSERT_FALSE(trying.empty());
    EXPECT_EQ(Value(trying, "Event"), event);
    EXPECT_EQ(Value(trying, "Subscription-State"), "active;expires=3600");
    EXPECT_EQ(Body(trying), "SIP/2.0 100 Trying");
    std::string invite = carolInbox.Next("INVITE ");
    ASSERT_FALSE(invite.empty());
    EXPECT_EQ(FirstLine(invite), "INVITE " + target + " SIP/2.0");
    EXPECT_EQ(Value(invite, "Referred-By"), referredBy);
    VoipSession* replacing = static_cast<VoipSession*>(_call->GetReplacingSession());
    ASSERT_NE(replacing, nullptr);
    // The new call has a bag of its own: what the old call's bag gets later is not its.
    EXPECT_NE(replacing->GetParam(), _call->GetParam());
    _call->GetParam()->SetValue("VP_CallType", 2);
    EXPECT_EQ(replacing->GetCallType(), 1);
    _call->GetParam()->SetValue("VP_CallType", 1);
    VString inherited;
    EXPECT_FALSE(_call->GetParam()->GetValue("Referred-By", inherited)) << Text(inherited);
    TargetAnswers(carol, invite, target);
    for (int i = 0; i < 300 && _status.events.empty(); ++i) siptest::PumpOnce();
    EXPECT_EQ(_status.events, std::vector<std::string>({"replaced"}));
    RespondTo(trying, "200 OK");
    std::string done;
    for (int i = 0; i < 5 && (done.empty() || Value(done, "CSeq") == Value(trying, "CSeq")); ++i) {
      done = _inbox.Next("NOTIFY ");
    }
    ASSERT_NE(Value(done, "CSeq"), Value(trying, "CSeq"));
    EXPECT_EQ(Value(done, "Event"), event);
    EXPECT_EQ(Value(done, "Subscription-State"), "terminated;reason=noresource");
    EXPECT_EQ(Body(done), "SIP/2.0 200 OK");
    RespondTo(done, "200 OK");
    EXPECT_FALSE(carolInbox.Next("ACK ").empty());
    VoipManager::Get()->DeregisterSession(replacing);
  }
}

// RFC 3515 2.4.1: a REFER without Refer-To is refused 400 and nothing is sent for it.
TEST_F(VoipInDialogTest, ReferWithoutTargetIsRefused) {
  PeerRequest("REFER", 1, "Referred-By: <sip:bob@biloxi.example.com>\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 400", "1 REFER").empty());
  EXPECT_EQ(_inbox.Peek().find("NOTIFY "), std::string::npos);
  EXPECT_EQ(_call->GetReplacingSession(), nullptr);
}

// RFC 3515 2.4.6 and RFC 6665 4.1.3: a sipfrag tells how a transfer goes only in a NOTIFY of
// the refer event about a REFER this call sent. Every other NOTIFY, with a body or without, is
// answered (489 for an event the call has no subscription of, 481 for a refer event of no REFER
// of ours) and the call goes on.
TEST_F(VoipInDialogTest, NotifyOfNoReferOfOursIsAnsweredAndLeavesTheCallAlone) {
  struct Case {
    const char* extra;
    const char* body;
    const char* status;
  } cases[] = {
      {"Event: refer\r\nSubscription-State: terminated\r\n", "SIP/2.0 200 OK", "SIP/2.0 481"},
      {"Event: refer;id=1\r\n", "SIP/2.0 200 OK", "SIP/2.0 481"},
      {"Event: dialog\r\n", "SIP/2.0 200 OK", "SIP/2.0 489"},
      {"Event: Refer\r\n", "SIP/2.0 200 OK", "SIP/2.0 489"},
      {"", "SIP/2.0 200 OK", "SIP/2.0 489"},
      {"Event: refer\r\n", "", "SIP/2.0 481"},
      {"Event: dialog\r\n", "", "SIP/2.0 489"},
  };
  int cseq = 1;
  for (const Case& c : cases) {
    std::string number = std::to_string(cseq);
    PeerRequest("NOTIFY", cseq++, c.extra, *c.body ? "message/sipfrag" : "", c.body);
    EXPECT_FALSE(_inbox.Next(c.status, number + " NOTIFY").empty()) << c.extra << c.body;
  }
  EXPECT_EQ(_inbox.Peek().find("BYE "), std::string::npos);
  EXPECT_EQ(_call->GetConnectionState(), 1);
  EXPECT_TRUE(_status.events.empty());
}

// RFC 3515 2.4.6: the id of the refer event is the CSeq number of the REFER; blanks and the
// case of the parameter name are free (RFC 3261 25.1), and so is the compact form o (RFC 6665).
TEST_F(VoipInDialogTest, NotifyNamesOurReferByItsCSeqNumber) {
  Transfers transfers;
  ASSERT_TRUE(_call->BlindTransfer("sip:carol@example.com", &transfers));
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  // Before the answer to the REFER: its NOTIFY may come first.
  PeerRequest("NOTIFY", 1, "Event: refer;id=77\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 NOTIFY").empty());
  // A 2xx other than 202 leaves the call up for the progress of the transfer.
  RespondTo(refer, "200 OK");
  for (int i = 0; i < 300 && transfers.seen.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(transfers.seen, std::vector<std::string>({"success"}));
  std::string number = Value(refer, "CSeq").substr(0, Value(refer, "CSeq").find(' '));
  PeerRequest("NOTIFY", 2, "Event: refer;id=" + number + "7\r\n", "message/sipfrag",
              "SIP/2.0 200 OK");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 481", "2 NOTIFY").empty());
  PeerRequest("NOTIFY", 3, "Event: refer ; ID = " + number + "\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "3 NOTIFY").empty());
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"success"}));
  // Progress of the transfer: a sipfrag status line, then the final 200 that ends the call.
  PeerRequest("NOTIFY", 4, "o: refer;id=" + number + "\r\nSubscription-State: active\r\n",
              "message/sipfrag", "SIP/2.0 180 Ringing");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "4 NOTIFY").empty());
  PeerRequest("NOTIFY", 5, "Event: refer;id=" + number + "\r\nSubscription-State: terminated\r\n",
              "message/sipfrag", "SIP/2.0 200 OK");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "5 NOTIFY").empty());
  EXPECT_EQ(transfers.seen, std::vector<std::string>({"success", "status 180", "status 200"}));
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

// RFC 3891 6.1: the Replaces header embedded (escaped) in the Refer-To URI goes, unescaped,
// into the INVITE to the target.
TEST_F(VoipInDialogTest, ReferWithEmbeddedReplacesDialsWithTheReplacesHeader) {
  siptest::KernelPeer carol(true);
  invitetest::Inbox carolInbox(carol);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(carol.port);
  PeerRequest("REFER", 1,
              "Refer-To: <" + target +
                  "?Replaces=12345%40192.0.2.4%3Bto-tag%3D12345%3Bfrom-tag%3D5FFE-3994"
                  "&Require=replaces>\r\nReferred-By: <sip:bob@biloxi.example.com>\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 202", "1 REFER").empty());
  std::string invite = carolInbox.Next("INVITE ");
  ASSERT_FALSE(invite.empty());
  EXPECT_EQ(FirstLine(invite), "INVITE " + target + " SIP/2.0");
  EXPECT_EQ(Value(invite, "Replaces"), "12345@192.0.2.4;to-tag=12345;from-tag=5FFE-3994");
  VRefPtr<IVoipSession> first(_call->GetReplacingSession());
  ASSERT_TRUE(first);
  // A later REFER without Replaces: its INVITE carries none of the first one's.
  PeerRequest("REFER", 2,
              "Refer-To: <" + target + ">\r\nReferred-By: <sip:bob@biloxi.example.com>\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 202", "2 REFER").empty());
  std::string again = carolInbox.Next("INVITE ", "1 INVITE");
  while (!again.empty() && Value(again, "Call-ID") == Value(invite, "Call-ID")) {
    again = carolInbox.Next("INVITE ", "1 INVITE");
  }
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Value(again, "Replaces"), "");
  VoipManager::Get()->DeregisterSession(first.Get());
  ASSERT_NE(_call->GetReplacingSession(), nullptr);
  VoipManager::Get()->DeregisterSession(_call->GetReplacingSession());
}

}  // namespace

namespace {

// The called party answers from another URI than the one dialled: its Contact is the
// remote target of the requests inside the call (RFC 3261 12.2.1.1).
class VoipInDialogDigestTest : public voiptest::OutgoingCallFixture {
 protected:
  void SetUp() override {
    OutgoingCallFixture::SetUp();
    Dial();
    _dialled = _uri;
    _uri = "sip:bob-phone@127.0.0.1:" + std::to_string(_bob.port);
    Respond("200 OK", kAnswer);
    PumpUntil(1);
    ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    _status.events.clear();
  }
  std::string _dialled;
};

std::string RequestUri(const std::string& request) {
  std::string line = FirstLine(request);
  size_t from = line.find(' ') + 1;
  return line.substr(from, line.rfind(' ') - from);
}

// The uri="..." of the digest credentials of the message.
std::string DigestUri(const std::string& message) {
  std::string value = Value(message, "Proxy-Authorization");
  size_t at = value.find("uri=\"");
  if (at == std::string::npos) return "(no uri)";
  at += 5;
  return value.substr(at, value.find('"', at) - at);
}

// RFC 3261 22.4 and RFC 2617 3.2.2.5: the digest's uri is the Request-URI of the request the
// credentials go with: for an INFO, an UPDATE and a re-INVITE inside the call, the peer's
// Contact, not an empty text nor the URI first dialled.
TEST_F(VoipInDialogDigestTest, CredentialsOfRequestsInsideTheCallNameTheirRequestUri) {
  const char held[] =
      "v=0\r\no=bob 2890844527 2890844533 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
  struct Case {
    const char* method;
    std::function<bool()> send;
    const char* answer;  // SDP of the 200, if any
  } const cases[] = {
      {"INFO", [this] { return _call->SendDtmfInfo("5"); }, ""},
      {"UPDATE", [this] { return _call->Hold(1, "UPDATE", 4); }, held},
      {"INVITE", [this] { return _call->Hold(0, "INVITE", 0); }, kAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const std::string start = std::string(c.method) + " ";
    ASSERT_TRUE(c.send());
    std::string request = _inbox.Next(start);
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(RequestUri(request), _uri);
    RespondTo(request, "407 Proxy Authentication Required", "",
              "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\r\n");
    std::string again;
    do {
      again = _inbox.Next(start);
    } while (!again.empty() && Value(again, "CSeq") == Value(request, "CSeq"));
    ASSERT_FALSE(again.empty()) << "sent again with credentials";
    EXPECT_EQ(RequestUri(again), _uri);
    EXPECT_EQ(DigestUri(again), RequestUri(again)) << Value(again, "Proxy-Authorization");
    size_t before = _status.events.size();
    RespondTo(again, "200 OK", c.answer);
    PumpUntil(before + 1);
    if (start == "INVITE ") {
      EXPECT_FALSE(_inbox.Next("ACK ").empty());
    }
  }
  EXPECT_NE(_dialled, _uri);
}

}  // namespace
