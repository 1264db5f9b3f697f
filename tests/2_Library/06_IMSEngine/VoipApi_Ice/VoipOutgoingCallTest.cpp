// An outgoing call against a kernel UDP socket on loopback playing the called party: the
// INVITE's headers from the parameters and the configuration, the offer (RFC 3264 5) with the
// local ICE lines before the first media line, provisional and final answers (RFC 3264 6,
// RFC 3261 13.2.2), the ACK, BYE, CANCEL (RFC 3261 9.1), redirection (8.1.3.4) and Timer B
// (64 T1, 17.1.1.2) on the fake clock. SDP answers are written by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSessionTestUtil.h"
#include "QH_TestClock.h"
#include "android/log_capture.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipCallFixtures.h"
#include "VoipTestUtil.h"

namespace {

using invitetest::Value;
using siptest::Line;
using voiptest::Logged;
using voiptest::NegotiationRecorder;
using voiptest::StatusRecorder;
using voiptest::Text;

using voiptest::Body;
using voiptest::FirstLine;
using voiptest::kAnswer;

class VoipOutgoingCallTest : public voiptest::OutgoingCallFixture {};

TEST_F(VoipOutgoingCallTest, InviteCarriesTheConfiguredHeadersInOrderAndTheOffer) {
  _config->SetValue("VoIP", "Supported100REL", "1");
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  _param->SetValue("AcceptContact", "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  _param->SetValue("DisplayName", "Alice A");
  _param->SetValue("Accept", "application/sdp");
  _param->SetValue("IceLocalCandidateInfo", "a=kice-ufrag:Uf1\r\na=kice-pwd:pw-never-logged\r\n");
  Dial();
  EXPECT_EQ(FirstLine(_invite), "INVITE " + _uri + " SIP/2.0");
  EXPECT_EQ(Value(_invite, "Accept-Contact"),
            "*;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  EXPECT_EQ(Value(_invite, "From").find("\"Alice A\" <sip:alice@example.com>;tag="), 0u) << _invite;
  EXPECT_EQ(Value(_invite, "P-Preferred-Identity"), "\"Alice A\" <sip:alice@example.com>");
  // RFC 4028 7.1: the interval (the default 360 s) with this side as refresher.
  EXPECT_EQ(Value(_invite, "Session-Expires"), "360;refresher=uac");
  // The stack writes the option tags as one comma-separated list (RFC 3261 20.37).
  EXPECT_EQ(Value(_invite, "Supported"), "100rel, timer, replaces");
  EXPECT_EQ(Value(_invite, "Allow"), "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, NOTIFY, REFER");
  EXPECT_EQ(Value(_invite, "Content-Type"), "application/sdp");
  std::string body = Body(_invite);
  size_t ice = body.find("a=kice-ufrag:Uf1\r\na=kice-pwd:pw-never-logged\r\nm=audio ");
  EXPECT_NE(ice, std::string::npos) << body;
  EXPECT_NE(body.find("m=audio " + voiptest::MediaPort() + " RTP/AVP 0 8"), std::string::npos) << body;
  EXPECT_EQ(body.find("m=video"), std::string::npos) << "audio call: video not offered";
  EXPECT_NE(body.find("c=IN IP4 127.0.0.1"), std::string::npos) << body;
  EXPECT_EQ(_call->GetRole(), 1);
  EXPECT_EQ(Text(_call->GetCallee()), "bob");
  EXPECT_EQ(Text(_call->GetCaller()), "alice");
  EXPECT_GE(VoipManager::Get()->FindSession(_call.Get()), 0);
  EXPECT_TRUE(Logged("Fail to increase SDP origin version"));
  // Neither the call engine's lines nor the transport's packet trace show the password.
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(l.text.find("pw-never-logged"), std::string::npos) << l.tag << ": " << l.text;
  }
}

TEST_F(VoipOutgoingCallTest, PreconditionsRequireThemAndOnlySupport100rel) {
  _config->SetValue("VoIP", "UsePrecondition", "1");
  _config->SetValue("VoIP", "Require100REL", "1");
  Dial();
  EXPECT_EQ(Value(_invite, "Require"), "precondition");
  EXPECT_EQ(Value(_invite, "Supported"), "100rel, replaces");
}

TEST_F(VoipOutgoingCallTest, RingingThenAnswerConnectsWithTheNegotiatedMedia) {
  Dial();
  Respond("180 Ringing");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"provisional 180"}));
  EXPECT_EQ(_status.data[0], &_data);
  ASSERT_EQ(_nego.reports.size(), 1u);
  EXPECT_EQ(_nego.reports[0].substr(2), "0") << "an empty answer is not the peer's SDP";
  EXPECT_EQ(_nego.formats[0].audio.payloadType, -1);
  Respond("200 OK", kAnswer, "P-UE-SVC-Info: svc-1\r\n");
  PumpUntil(2);
  ASSERT_EQ(_status.events, std::vector<std::string>({"provisional 180", "connected"}));
  std::string ack = _inbox.Next("ACK ");
  EXPECT_EQ(FirstLine(ack), "ACK " + _uri + " SIP/2.0") << ack;
  ASSERT_EQ(_nego.reports.size(), 2u);
  EXPECT_EQ(_nego.reports[1], "1 1");
  EXPECT_EQ(_nego.formats[1].audio.payloadType, 0);
  EXPECT_EQ(_nego.formats[1].audio.transportAddr.remotePort, 49172);
  EXPECT_EQ(_call->GetConnectionState(), 1);
  EXPECT_EQ(_call->GetCallType(), 1);
  VString svc;
  _call->GetParam()->GetValue("ResponseSvcInfo", svc);
  EXPECT_EQ(Text(svc), "svc-1");
  EXPECT_EQ(Text(_call->GetResponseContent()), kAnswer);
  ASSERT_NE(_call->GetRemoteHeaders(), nullptr);
  EXPECT_NE(_call->GetRemoteSdp(), nullptr);
  // The dialog is found by Call-ID, local tag and remote tag, letter case counting.
  VoipManager* m = VoipManager::Get();
  EXPECT_EQ(m->FindSession(_call->GetCallID(), _call->GetLocalTag(), "bt"), _call.Get());
  EXPECT_EQ(m->FindSession(_call->GetCallID(), _call->GetLocalTag(), "BT"), nullptr);
  Request("BYE", 1);
  PumpUntil(4);
  EXPECT_EQ(_status.events, std::vector<std::string>(
                                {"provisional 180", "connected", "disconnected", "closed"}));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 BYE").empty());
  EXPECT_LT(m->FindSession(_call.Get()), 0) << "a closed call leaves the registry";
}

// RFC 3264 6: the same answer again changes nothing; the early body is reported with 183.
TEST_F(VoipOutgoingCallTest, EarlyAnswerThenTheSameFinalAnswerIsUnchanged) {
  Dial();
  Respond("183 Session Progress", kAnswer);
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"provisional 183"}));
  EXPECT_EQ(_status.earlyBody, kAnswer);
  ASSERT_EQ(_nego.reports.size(), 1u);
  EXPECT_EQ(_nego.reports[0], "1 1");
  EXPECT_EQ(_call->GetNegotiator()->GetNegoState(), 1) << "re-armed for the final answer";
  Respond("181 Call Is Being Forwarded");
  PumpUntil(2);
  EXPECT_EQ(_status.events.back(), "provisional 181");
  EXPECT_EQ(_status.earlyBody, kAnswer) << "the last early body again";
  Respond("200 OK", kAnswer);
  PumpUntil(3);
  EXPECT_EQ(_status.events.back(), "connected");
  ASSERT_EQ(_nego.reports.size(), 2u);
  EXPECT_EQ(_nego.reports[1], "0 1");
  EXPECT_EQ(_call->GetNegotiator()->GetNegoState(), 3);
}

TEST_F(VoipOutgoingCallTest, BusyIsADenial) {
  Dial();
  Respond("486 Busy Here");
  PumpUntil(1);
  ASSERT_FALSE(_status.events.empty());
  EXPECT_EQ(_status.events[0], "deny 486");
  EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
}

TEST_F(VoipOutgoingCallTest, ForbiddenKeepsItsReasonAndIsAnError) {
  Dial();
  Respond("403 Forbidden", "", "Reason: SIP ;cause=403 ;text=\"barred\"\r\n");
  PumpUntil(1);
  ASSERT_FALSE(_status.events.empty());
  EXPECT_EQ(_status.events[0], "error 2 403");
  VString reason;
  _call->GetParam()->GetValue("ResponseReason", reason);
  EXPECT_EQ(Text(reason), "SIP ;cause=403 ;text=\"barred\"");
}

TEST_F(VoipOutgoingCallTest, AnswerWithoutSdpIsUnusableAndTheCallEnds) {
  Dial();
  Respond("200 OK");
  PumpUntil(2);
  ASSERT_GE(_status.events.size(), 1u);
  EXPECT_EQ(_status.events[0], "error 3 0");
  EXPECT_TRUE(Logged("No SDP body in the response"));
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
  EXPECT_TRUE(_nego.reports.empty());
}

TEST_F(VoipOutgoingCallTest, InviteWithoutOfferCannotTakeAnAnswer) {
  _param->SetValue("VP_NOSDP", 1);
  _param->SetValue("IceLocalCandidateInfo", "a=kice-ufrag:Uf1\r\n");
  Dial();
  EXPECT_EQ(Value(_invite, "Content-Length"), "0");
  Respond("200 OK", kAnswer);
  PumpUntil(1);
  EXPECT_TRUE(Logged("_sdpNegotiator is NULL"));
  ASSERT_FALSE(_status.events.empty());
  EXPECT_EQ(_status.events[0], "error 3 0");
}

TEST_F(VoipOutgoingCallTest, VideoCallOffersNoAudio) {
  std::vector<int32_t> codecs = {1, 0x1000};
  _VoipMediaInfo video = {2, codecs.data(), 2, 50000, 60000, 0, false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&video));
  _param->SetValue("VP_CallType", 2);
  Dial();
  std::string body = Body(_invite);
  EXPECT_EQ(body.find("m=audio"), std::string::npos) << body;
  EXPECT_NE(body.find("m=video "), std::string::npos) << body;
}

TEST_F(VoipOutgoingCallTest, CallDialsOnce) {
  Dial();
  EXPECT_FALSE(_call->DialUp(_uri.c_str(), _param.Get()));
  EXPECT_TRUE(Logged("_session is not NULL"));
  EXPECT_FALSE(_call->DialUp("", _param.Get()));
}

TEST_F(VoipOutgoingCallTest, RedirectionTargetsTheContactAndIsReported) {
  Dial();
  int carolPort = 0;
  siptest::KernelPeer carol(true);
  invitetest::Inbox carolInbox(carol);
  carolPort = carol.port;
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(carolPort);
  std::string r = "SIP/2.0 302 Moved Temporarily\r\n" + Line(_invite, "Via") + "\r\n" +
                  Line(_invite, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                  Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") + "\r\n" +
                  "Contact: <" + target + ">\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, r);
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"redirected 302"}));
  EXPECT_EQ(Text(_call->GetCallee()), "carol");
  EXPECT_EQ(_call->GetResendCount(), 1);
  std::string again = carolInbox.Next("INVITE ");
  EXPECT_EQ(FirstLine(again), "INVITE " + target + " SIP/2.0") << again;
}

TEST_F(VoipOutgoingCallTest, HangUpBeforeTheAnswerCancels) {
  Dial();
  Respond("180 Ringing");
  PumpUntil(1);
  ASSERT_TRUE(_call->HangUp(true));
  std::string cancel = _inbox.Next("CANCEL ");
  ASSERT_FALSE(cancel.empty());
  EXPECT_EQ(Value(cancel, "Call-ID"), Value(_invite, "Call-ID"));
  EXPECT_LT(VoipManager::Get()->FindSession(_call.Get()), 0);
}

// RFC 6442 4.1 and 5.1: the location goes by reference to a body part (cid:), the offer
// first and the PIDF-LO part after it in a multipart/mixed body.
TEST_F(VoipOutgoingCallTest, EmergencyInviteCarriesTheOfferAndTheLocationPart) {
  _param->SetValue("Geolocation", "<cid:target123@atlanta.example.com>");
  _param->SetValue("Geolocation-Routing", "yes");
  const char pidf[] =
      "<?xml version=\"1.0\"?><presence xmlns=\"urn:ietf:params:xml:ns:pidf\" "
      "entity=\"pres:alice@example.com\"/>";
  EXPECT_FALSE(_call->DialUpEmergency(_uri.c_str(), _param.Get(), "", pidf));
  EXPECT_TRUE(Logged("location-emergency content-ID is empty."));
  ASSERT_TRUE(_call->DialUpEmergency(_uri.c_str(), _param.Get(), "loc", pidf));
  _invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(_invite.empty());
  EXPECT_EQ(Value(_invite, "Geolocation"), "<cid:target123@atlanta.example.com>");
  EXPECT_EQ(Value(_invite, "Geolocation-Routing"), "yes");
  EXPECT_EQ(Value(_invite, "Content-Type").find("multipart/mixed"), 0u) << _invite;
  std::string body = Body(_invite);
  size_t sdp = body.find("Content-Type: application/sdp");
  size_t pidfPart = body.find("Content-Type: application/pidf+xml");
  ASSERT_NE(sdp, std::string::npos) << body;
  ASSERT_NE(pidfPart, std::string::npos) << body;
  EXPECT_LT(sdp, pidfPart);
  EXPECT_NE(body.find("Content-ID: <target123@atlanta.example.com>"), std::string::npos) << body;
  EXPECT_NE(body.find(pidf), std::string::npos);
  VString focus;
  _param->GetValue("ConferenceAdhoc", focus);
  EXPECT_EQ(Text(focus), _uri);
}

// RFC 3959 3 and RFC 3262 4: a reliable 183 whose multipart body holds an early-session offer
// is answered in the PRACK; the call's own offer stays open for the final answer.
TEST_F(VoipOutgoingCallTest, EarlySessionOfferIsAnsweredInThePrack) {
  _config->SetValue("VoIP", "Supported100REL", "1");
  Dial();
  std::string early =
      "--es1\r\nContent-Type: application/sdp\r\nContent-Disposition: early-session\r\n\r\n"
      "v=0\r\no=bob 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      "m=audio 49180 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n\r\n--es1--\r\n";
  std::string r = "SIP/2.0 183 Session Progress\r\n" + Line(_invite, "Via") + "\r\n" +
                  Line(_invite, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                  Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") + "\r\n" +
                  "Contact: <" + _uri + ">\r\nRequire: 100rel\r\nRSeq: 1\r\n"
                  "Content-Type: multipart/mixed;boundary=es1\r\nContent-Length: " +
                  std::to_string(early.size()) + "\r\n\r\n" + early;
  _bob.SendTo(_port, r);
  std::string prack = _inbox.Next("PRACK ");
  ASSERT_FALSE(prack.empty());
  std::string cseq = Value(_invite, "CSeq");
  EXPECT_EQ(Value(prack, "RAck"), "1 " + cseq.substr(0, cseq.find(' ')) + " INVITE");
  EXPECT_EQ(Value(prack, "Content-Type"), "application/sdp");
  EXPECT_NE(Body(prack).find("m=audio "), std::string::npos) << prack;
  EXPECT_EQ(_call->GetNegotiator()->GetNegoState(), 1);
  ASSERT_FALSE(_nego.reports.empty());
  EXPECT_EQ(_nego.reports[0], "1 0");
  EXPECT_EQ(_nego.formats[0].audio.transportAddr.remotePort, 49180);
}

// RFC 3261 21.3.5: 380 names alternative services; with "UserAlternativeService" the call
// reports it at once. Either way one final response is one failure, reported once, then the
// end; the client transaction acknowledges it (17.1.1.3).
TEST_F(VoipOutgoingCallTest, AlternativeServiceIsReportedOnce) {
  for (int asked : {1, 0}) {
    if (_call->GetInviteSession() != nullptr) NewCall();
    _status.events.clear();
    _param->SetValue("UserAlternativeService", asked);
    Dial();
    Respond("380 Alternative Service");
    PumpUntil(2);
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    EXPECT_EQ(_status.events, std::vector<std::string>({"error 2 380", "closed"}))
        << "asked " << asked;
    EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "asked " << asked;
    EXPECT_EQ(_bob.Collect(50).find("ACK "), std::string::npos) << "one ACK; asked " << asked;
  }
}

// A final failure of the initial INVITE is reported once and ends the call, also when it is
// the response that meets the spent re-try limit (five re-sends per call), or a 491, which
// answers re-INVITEs only (RFC 3261 14.2) and so is not tried again here.
TEST_F(VoipOutgoingCallTest, FinalFailuresEndTheCall) {
  struct Case {
    const char* status;
    int resends;
    std::vector<std::string> events;
  } cases[] = {
      {"404 Not Found", 0, {"error 2 404", "closed"}},
      {"491 Request Pending", 0, {"error 2 491", "closed"}},
      {"302 Moved Temporarily", 5,
       {"redirected 302", "redirected 302", "redirected 302", "redirected 302",
        "redirected 302", "error 2 302", "closed"}},
  };
  for (const Case& c : cases) {
    if (_call->GetInviteSession() != nullptr) NewCall();
    _status.events.clear();
    Dial();
    for (int i = 0; i < c.resends; ++i) {
      Respond(c.status);
      _invite = _inbox.Next("INVITE ");
      ASSERT_FALSE(_invite.empty()) << c.status << " re-send " << i;
    }
    Respond(c.status);
    PumpUntil(c.events.size());
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    EXPECT_EQ(_status.events, c.events) << c.status;
    EXPECT_EQ(_inbox.Peek().find("INVITE "), std::string::npos) << c.status;
    EXPECT_LT(VoipManager::Get()->FindSession(_call.Get()), 0) << c.status;
  }
}

// RFC 3263 4.2: a Request-URI's maddr names the host the request goes to, at the URI's own
// port; the URI is sent with its maddr and ttl (RFC 3261 19.1.1) as the application gave it.
TEST_F(VoipOutgoingCallTest, MaddrKeepsTheUrisPortAndTheRequestUriKeepsItsTtl) {
  for (const char* params :
       {";maddr=127.0.0.1", ";maddr=127.0.0.1;ttl=1", ";maddr=127.0.0.1;ttl=16"}) {
    SCOPED_TRACE(params);
    if (_call->GetInviteSession() != nullptr) NewCall();
    _uri = "sip:bob@127.0.0.1:" + std::to_string(_bob.port) + params;
    Dial();
    ASSERT_FALSE(_invite.empty()) << "sent to the URI's port";
    EXPECT_EQ(FirstLine(_invite), "INVITE " + _uri + " SIP/2.0");
    Respond("486 Busy Here");
    PumpUntil(2);
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
  }
}

// The re-send budget is each request's own (five re-sends, so that a challenge loop still
// ends): a hold after a dial that spent its five on redirects is sent again on its 407, and a
// long call through a proxy that challenges every re-INVITE (RFC 3261 22.2, 22.3) holds and
// resumes as often as it likes.
class VoipChallengedCallTest : public VoipOutgoingCallTest {
 protected:
  // The proxy's 407 to a request of ours.
  void Challenge(const std::string& request, int nonce) {
    RespondTo(request, "407 Proxy Authentication Required", "",
              "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n" +
                  std::to_string(nonce) + "\"\r\n");
  }
  // The same request sent again after the challenge: the next CSeq, credentials for the nonce.
  std::string Resent(const std::string& challenged, int nonce) {
    std::string again = _inbox.Next("INVITE ");
    if (again.empty()) return again;
    EXPECT_EQ(atoi(Value(again, "CSeq").c_str()), atoi(Value(challenged, "CSeq").c_str()) + 1);
    EXPECT_NE(Value(again, "Proxy-Authorization").find("nonce=\"n" + std::to_string(nonce) + "\""),
              std::string::npos)
        << again;
    return again;
  }
};

// A call through a proxy that challenges the INVITE with 407 (RFC 3261 22.3) is a normal call:
// challenged, sent again with credentials, answered, hung up, with no warning or error line.
TEST_F(VoipChallengedCallTest, ACallChallengedWith407WritesNoWarningOrError) {
  qxplatform::LogCaptureClear();
  Dial();
  Challenge(_invite, 1);
  ASSERT_FALSE(_inbox.Next("ACK ").empty()) << "the 407 is acknowledged";
  _invite = Resent(_invite, 1);
  ASSERT_FALSE(_invite.empty());
  Respond("200 OK", kAnswer);
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_TRUE(_call->HangUp(false));
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  RespondTo(bye, "200 OK");
  for (int i = 0; i < 50; ++i) siptest::PumpOnce();
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_LT(l.prio, 5) << l.tag << ": " << l.text;
  }
}

TEST_F(VoipChallengedCallTest, HoldAfterAFullyRedirectedDialHasItsOwnResends) {
  Dial();
  for (int i = 0; i < 5; ++i) {
    Respond("302 Moved Temporarily");
    _invite = _inbox.Next("INVITE ");
    ASSERT_FALSE(_invite.empty()) << "re-send " << i;
  }
  Respond("200 OK", kAnswer);
  PumpUntil(6);
  ASSERT_EQ(_status.events.back(), "connected");
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  _status.events.clear();
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  std::string hold = _inbox.Next("INVITE ");
  ASSERT_FALSE(hold.empty());
  Challenge(hold, 1);
  std::string again = Resent(hold, 1);
  ASSERT_FALSE(again.empty()) << "the hold's 407 is re-sent: " << ::testing::PrintToString(_status.events);
  RespondTo(again, "200 OK", kAnswer);
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 0 200"}));
}

TEST_F(VoipChallengedCallTest, EveryChallengedHoldAndResumeOfALongCallIsSentAgain) {
  Connect();
  for (int round = 1; round <= 8; ++round) {
    int hold = round % 2;
    ASSERT_TRUE(_call->Hold(hold, "INVITE", hold ? 4 : 0)) << "round " << round;
    std::string request = _inbox.Next("INVITE ");
    ASSERT_FALSE(request.empty()) << "round " << round;
    Challenge(request, round);
    std::string again = Resent(request, round);
    ASSERT_FALSE(again.empty()) << "round " << round << " not re-sent: "
                                << ::testing::PrintToString(_status.events);
    RespondTo(again, "200 OK", kAnswer);
    PumpUntil(static_cast<size_t>(round));
    ASSERT_EQ(_status.events.back(), hold ? "hold 0 200" : "hold 2 200") << "round " << round;
    ASSERT_FALSE(_inbox.Next("ACK ").empty()) << "round " << round;
  }
  EXPECT_EQ(_status.events.size(), 8u) << ::testing::PrintToString(_status.events);
}

// A challenge loop of one request still ends: five re-sends, and the sixth 407 fails the hold
// while the call goes on and can hold again.
TEST_F(VoipChallengedCallTest, ChallengeLoopOfOneHoldEndsAfterFiveResends) {
  Connect();
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  std::string request = _inbox.Next("INVITE ");
  ASSERT_FALSE(request.empty());
  for (int i = 1; i <= 5; ++i) {
    Challenge(request, i);
    request = Resent(request, i);
    ASSERT_FALSE(request.empty()) << "re-send " << i;
  }
  Challenge(request, 6);
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 1 407"}));
  EXPECT_EQ(_bob.Collect(50).find("INVITE "), std::string::npos) << "no sixth re-send";
  EXPECT_EQ(_call->GetHoldRequestState(), 0);
  EXPECT_GE(VoipManager::Get()->FindSession(_call.Get()), 0) << "the call goes on";
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  request = _inbox.Next("INVITE ");
  ASSERT_FALSE(request.empty());
  Challenge(request, 7);
  EXPECT_FALSE(Resent(request, 7).empty()) << "the next hold has its own five";
}

// Each request inside the call has the five re-sends an INVITE has (RFC 3261 22.2: the same
// request with credentials for each new nonce): a hold by UPDATE and a DTMF INFO that the
// proxy challenges every time go five times more, and the sixth 407 is their failure, which
// the application hears as a failed hold or DTMF; the call goes on.
TEST_F(VoipChallengedCallTest, ChallengeLoopOfOneUpdateOrInfoEndsAfterFiveResends) {
  Connect();
  struct Case {
    const char* method;
    std::function<bool()> send;
    const char* failure;
  } const cases[] = {
      {"UPDATE", [this] { return _call->Hold(1, "UPDATE", 4); }, "hold 1 407"},
      {"INFO", [this] { return _call->SendDtmfInfo("5"); }, "info 1"},
  };
  int nonce = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    _status.events.clear();
    ASSERT_TRUE(c.send());
    const std::string start = std::string(c.method) + " ";
    std::string request = _inbox.Next(start);
    ASSERT_FALSE(request.empty());
    for (int i = 1; i <= 5; ++i) {
      Challenge(request, ++nonce);
      std::string again = _inbox.Next(start);
      ASSERT_FALSE(again.empty()) << "re-send " << i;
      EXPECT_EQ(atoi(Value(again, "CSeq").c_str()), atoi(Value(request, "CSeq").c_str()) + 1);
      EXPECT_NE(Value(again, "Proxy-Authorization").find("nonce=\"n" + std::to_string(nonce)),
                std::string::npos)
          << again;
      request = again;
    }
    Challenge(request, ++nonce);
    PumpUntil(1);
    EXPECT_EQ(_status.events, std::vector<std::string>({c.failure}));
    EXPECT_EQ(_bob.Collect(50).find(start), std::string::npos) << "no sixth re-send";
    EXPECT_GE(VoipManager::Get()->FindSession(_call.Get()), 0) << "the call goes on";
  }
}

// RFC 3261 22.2 and 22.3: a hold re-INVITE is sent again with the credentials each challenge
// asks for, a registrar's 401 (Authorization) as a proxy's 407 (Proxy-Authorization), and a
// 401 after a 407 as well, each re-send with the next CSeq; the hold then succeeds.
TEST_F(VoipChallengedCallTest, ReInviteAnswered401IsSentAgainWithAuthorization) {
  Connect();
  struct Step {
    const char* status;
    const char* challenge;  // the header of the answer
    const char* credentials;  // the header the re-send carries
  };
  const std::vector<std::vector<Step> > holds = {
      {{"401 Unauthorized", "WWW-Authenticate", "Authorization"}},
      {{"407 Proxy Authentication Required", "Proxy-Authenticate", "Proxy-Authorization"},
       {"401 Unauthorized", "WWW-Authenticate", "Authorization"}},
  };
  int nonce = 0;
  int round = 0;
  for (const auto& steps : holds) {
    int hold = ++round % 2;
    SCOPED_TRACE("hold " + std::to_string(round));
    _status.events.clear();
    ASSERT_TRUE(_call->Hold(hold, "INVITE", hold ? 4 : 0));
    std::string request = _inbox.Next("INVITE ");
    ASSERT_FALSE(request.empty());
    for (const Step& step : steps) {
      RespondTo(request, step.status, "",
                std::string(step.challenge) + ": Digest realm=\"example.com\", nonce=\"n" +
                    std::to_string(++nonce) + "\"\r\n");
      std::string again = _inbox.Next("INVITE ");
      ASSERT_FALSE(again.empty()) << step.status << " not re-sent: "
                                  << ::testing::PrintToString(_status.events);
      EXPECT_EQ(atoi(Value(again, "CSeq").c_str()), atoi(Value(request, "CSeq").c_str()) + 1);
      EXPECT_NE(Value(again, step.credentials).find("nonce=\"n" + std::to_string(nonce)),
                std::string::npos)
          << again;
      request = again;
    }
    RespondTo(request, "200 OK", kAnswer);
    PumpUntil(1);
    EXPECT_EQ(_status.events, std::vector<std::string>({hold ? "hold 0 200" : "hold 2 200"}));
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
  }
}

// A call that has ended gives its media ports back at once, while the application still
// holds the call: a range of three ports serves any number of calls one after the other.
TEST_F(VoipOutgoingCallTest, EndedCallsGiveTheirMediaPortsBack) {
  std::vector<int32_t> codecs = {1, 2};
  const int base = voiptest::MediaPortBase();
  _VoipMediaInfo narrow = {1, codecs.data(), 2, static_cast<uint16_t>(base), static_cast<uint16_t>(base + 4), 101,
                           false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&narrow));
  std::vector<VRefPtr<VoipSession> > ended;
  for (int round = 0; round < 4; ++round) {
    if (round > 0) NewCall();
    _status.events.clear();
    ASSERT_TRUE(_call->DialUp(_uri.c_str(), _param.Get())) << "call " << round;
    _invite = _inbox.Next("INVITE ");
    std::string audio = Body(_invite).substr(Body(_invite).find("m=audio"));
    EXPECT_EQ(audio.substr(0, 14), "m=audio " + std::to_string(base + 2 * (round % 3)) + " ")
        << "call " << round;
    Respond("486 Busy Here");
    PumpUntil(2);
    ASSERT_EQ(_status.events, std::vector<std::string>({"deny 486", "closed"}));
    EXPECT_EQ(_call->GetNegotiator(), nullptr);
    ended.push_back(_call);
  }
}

// RFC 5366 4: the INVITE to the conference factory carries the offer and the URI list as a
// recipient-list body part.
TEST_F(VoipOutgoingCallTest, ConferenceInviteCarriesTheOfferAndTheRecipientList) {
  const char list[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><resource-lists "
      "xmlns=\"urn:ietf:params:xml:ns:resource-lists\"><list><entry uri=\"sip:bill@example.com\"/>"
      "</list></resource-lists>";
  ASSERT_TRUE(_call->DialUpConference(_uri.c_str(), _param.Get(), list));
  _invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(_invite.empty());
  EXPECT_EQ(Value(_invite, "Content-Type").find("multipart/mixed"), 0u) << _invite;
  std::string body = Body(_invite);
  size_t sdp = body.find("Content-Type: application/sdp");
  size_t part = body.find("Content-Type: application/resource-lists+xml");
  ASSERT_NE(sdp, std::string::npos) << body;
  ASSERT_NE(part, std::string::npos) << body;
  EXPECT_LT(sdp, part);
  EXPECT_NE(body.find("Content-Disposition: recipient-list"), std::string::npos) << body;
  EXPECT_NE(body.find(list), std::string::npos);
  // RFC 2046 5.1.1: each part opens with "--" and the boundary, the last one closes with it
  // and "--".
  std::string type = Value(_invite, "Content-Type");
  size_t at = type.find("boundary=");
  ASSERT_NE(at, std::string::npos) << type;
  std::string boundary = type.substr(at + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  if (boundary.size() >= 2 && boundary.front() == '"') {
    boundary = boundary.substr(1, boundary.size() - 2);
  }
  ASSERT_FALSE(boundary.empty());
  EXPECT_EQ(body.rfind("--" + boundary + "\r\n", 0), 0u) << body;
  EXPECT_LT(body.find("\r\n--" + boundary + "\r\n"), part) << body;
  EXPECT_NE(body.find("\r\n--" + boundary + "--"), std::string::npos) << body;
  EXPECT_TRUE(_call->IsConferenceCall());
  EXPECT_FALSE(_call->DialUpConference(_uri.c_str(), _param.Get(), list));
}

// Without an offer the conference INVITE carries no body, the recipient list included.
TEST_F(VoipOutgoingCallTest, ConferenceInviteWithoutOfferHasNoBodyAtAll) {
  _param->SetValue("VP_NOSDP", 1);
  ASSERT_TRUE(_call->DialUpConference(
      _uri.c_str(), _param.Get(),
      "<?xml version=\"1.0\"?><resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\">"
      "<list><entry uri=\"sip:bill@example.com\"/></list></resource-lists>"));
  _invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(_invite.empty());
  EXPECT_EQ(Value(_invite, "Content-Length"), "0") << _invite;
  EXPECT_EQ(Value(_invite, "Content-Type"), "") << _invite;
  EXPECT_EQ(Body(_invite), "");
  EXPECT_TRUE(_call->IsConferenceCall());
}

class VoipOutgoingCallTimeoutTest : public VoipOutgoingCallTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(9000000);
    VoipOutgoingCallTest::SetUp();
  }
  void TearDown() override {
    VoipOutgoingCallTest::TearDown();
    QH_TestClockRemove();
  }
};

TEST_F(VoipOutgoingCallTimeoutTest, UnansweredInviteIsReportedAsCodeZero) {
  int silent = qxtest::FreeLoopbackPort(true);
  ASSERT_TRUE(_call->DialUp(("sip:bob@127.0.0.1:" + std::to_string(silent)).c_str(), _param.Get()));
  for (int t = 0; t < 31000; t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  EXPECT_TRUE(_status.events.empty());
  for (int t = 0; t < 2000 && _status.events.empty(); t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  ASSERT_FALSE(_status.events.empty());
  EXPECT_EQ(_status.events[0], "error 2 0");
}

}  // namespace
