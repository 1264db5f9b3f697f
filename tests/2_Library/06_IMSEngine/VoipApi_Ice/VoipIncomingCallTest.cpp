// Incoming calls from a kernel UDP socket on loopback: admission (100 at once, RFC 3261
// 8.2.6.1), Accept-Contact filters, deflection with 302 (RFC 3261 8.1.3.4), the answer to the
// peer's offer and the offer in the 2xx when the INVITE had none (RFC 3264 5, 6), ringing,
// denial with a Q.850 Reason (RFC 3326), and Replaces (RFC 3891 3) answered by the manager.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSessionTestUtil.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipCallFixtures.h"
#include "VoipTestUtil.h"
#include "android/log_capture.h"

namespace {

using invitetest::Value;
using siptest::Line;
using voiptest::CountLogged;
using voiptest::Logged;
using voiptest::NegotiationRecorder;
using voiptest::StatusRecorder;
using voiptest::Text;

using voiptest::Body;
using voiptest::Calls;
using voiptest::Tag;
using voiptest::kAnswerInAck;
using voiptest::kOffer;

class VoipIncomingCallTest : public voiptest::IncomingCallFixture {
 protected:
  // An answered and acknowledged call from Bob with that Call-ID; ourTag is our To tag.
  VoipSession* ConnectedCall(const std::string& callId, StatusRecorder& status,
                             std::string& ourTag) {
    std::string invite = Invite(callId, kOffer);
    Send(invite);
    Pump();
    VoipSession* call = Offered(_calls.offered.size() - 1);
    if (call == nullptr) return nullptr;
    call->SetStatusListener(&status, nullptr);
    if (!call->Answer(nullptr)) return nullptr;
    ourTag = Tag(Value(_inbox.Next("SIP/2.0 200"), "To"));
    Send(Ack(invite, ourTag, ""));
    for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
    return status.events == std::vector<std::string>({"connected"}) ? call : nullptr;
  }
  // The call the INVITE offers, with status as its listener (null when none was offered).
  VoipSession* OfferedCall(const std::string& invite, StatusRecorder& status) {
    size_t before = _calls.offered.size();
    Send(invite);
    Pump();
    if (_calls.offered.size() != before + 1) return nullptr;
    VoipSession* call = Offered(before);
    call->SetStatusListener(&status, nullptr);
    return call;
  }
  // The CANCEL of the INVITE (RFC 3261 9.1: its Request-URI, top Via, From, To, Call-ID).
  static std::string CancelOf(const std::string& invite) {
    std::string cancel = invite.substr(0, invite.find("\r\n"));
    cancel.replace(0, 6, "CANCEL");
    return cancel + "\r\n" + Line(invite, "Via") + "\r\nMax-Forwards: 70\r\n" +
           Line(invite, "From") + "\r\n" + Line(invite, "To") + "\r\n" +
           Line(invite, "Call-ID") + "\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n";
  }
};

TEST_F(VoipIncomingCallTest, OfferIsTakenRungAnsweredAndAcknowledged) {
  std::string invite = Invite("in-1@127.0.0.1", kOffer);
  Send(invite);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 100").empty());
  ASSERT_EQ(_calls.offered.size(), 1u);
  EXPECT_EQ(_calls.data, &_data);
  VoipSession* call = Offered();
  EXPECT_EQ(call->GetRole(), 2);
  EXPECT_EQ(call->GetCallType(), 1);
  EXPECT_EQ(Text(call->GetCaller()), "Bob");
  EXPECT_EQ(Text(call->GetCallerUri()), "sip:bob@biloxi.example.com");
  EXPECT_GE(VoipManager::Get()->FindSession(call), 0);
  VString ice;
  call->GetParam()->GetValue("IceRemoteCandidateInfo", ice);
  EXPECT_EQ(Text(ice), "a=kice-ufrag:Rf9\r\n");
  int nosdp = -1;
  call->GetParam()->GetValue("VP_NOSDP", nosdp);
  EXPECT_EQ(nosdp, 0);

  EXPECT_FALSE(call->Provision(181, ""));
  EXPECT_TRUE(Logged("Invalid Provision Code"));
  ASSERT_TRUE(call->Provision(180, ""));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(Value(ringing, "Alert-Info"), "");
  EXPECT_FALSE(call->HangUp(false));
  EXPECT_TRUE(Logged("Callee Cannot Hangup until Answering the Call"));

  StatusRecorder status;
  NegotiationRecorder nego;
  call->SetStatusListener(&status, nullptr);
  call->AddVoipNegotiationListener(&nego);
  VRefPtr<IVParam> answer = voiptest::NewParam();
  answer->SetValue("ContactParam", "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  ASSERT_TRUE(call->Answer(answer.Get()));
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "Contact"), "<sip:127.0.0.1:" + std::to_string(_port) +
                                      ">;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  EXPECT_EQ(Value(ok, "Allow"), "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, NOTIFY, REFER");
  // RFC 3264 6.1: PCMU first in the offer, the answer keeps it on the local audio port.
  EXPECT_NE(Body(ok).find("m=audio " + voiptest::MediaPort() + " RTP/AVP 0"), std::string::npos) << Body(ok);
  ASSERT_EQ(nego.reports, std::vector<std::string>({"1 0"}));
  EXPECT_EQ(nego.formats[0].audio.transportAddr.remotePort, 49170);
  EXPECT_EQ(call->GetConnectionState(), 2);
  Send(Ack(invite, Tag(Value(ok, "To")), ""));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
  EXPECT_EQ(call->GetConnectionState(), 1);
}

TEST_F(VoipIncomingCallTest, InviteWithoutOfferGetsOneInTheAnswerAndTheAckAnswersIt) {
  std::string invite = Invite("in-2@127.0.0.1", "");
  Send(invite);
  Pump();
  ASSERT_EQ(_calls.offered.size(), 1u);
  VoipSession* call = Offered();
  int nosdp = 0;
  call->GetParam()->GetValue("VP_NOSDP", nosdp);
  EXPECT_EQ(nosdp, 1);
  EXPECT_EQ(call->GetCallType(), 1) << "from the media configuration";
  StatusRecorder status;
  NegotiationRecorder nego;
  call->SetStatusListener(&status, nullptr);
  call->AddVoipNegotiationListener(&nego);
  ASSERT_TRUE(call->Answer(nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_NE(Body(ok).find("m=audio " + voiptest::MediaPort() + " RTP/AVP 0 8"), std::string::npos) << ok;
  EXPECT_TRUE(nego.reports.empty()) << "an offer is not a negotiation";
  Send(Ack(invite, Tag(Value(ok, "To")), kAnswerInAck));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
  ASSERT_EQ(nego.reports, std::vector<std::string>({"1 1"}));
  EXPECT_EQ(nego.formats[0].audio.payloadType, 8);
}

TEST_F(VoipIncomingCallTest, DenialCarriesTheQ850ReasonAndEndsTheRegistration) {
  Send(Invite("in-3@127.0.0.1", kOffer));
  Pump();
  ASSERT_EQ(_calls.offered.size(), 1u);
  VoipSession* call = Offered();
  ASSERT_TRUE(call->Deny(486, "Busy"));
  std::string busy = _inbox.Next("SIP/2.0 486");
  ASSERT_FALSE(busy.empty());
  EXPECT_EQ(Value(busy, "Reason"), "Q.850 ;cause=21 ;text=\"Busy\"");
  EXPECT_LT(VoipManager::Get()->FindSession(call), 0);
}

TEST_F(VoipIncomingCallTest, DeflectionAnswers302WithTheConfiguredContact) {
  _config->SetValue("VoIP", "UseCommunicationDeflection", "sip:voicemail@example.com");
  Send(Invite("in-4@127.0.0.1", kOffer));
  std::string moved = _inbox.Next("SIP/2.0 302");
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(Value(moved, "Contact"), "<sip:voicemail@example.com>");
  EXPECT_EQ(_calls.rejected, std::vector<int>({302}));
  EXPECT_TRUE(_calls.offered.empty());
  EXPECT_EQ(_inbox.Peek().find("SIP/2.0 100"), std::string::npos) << "no 100 from the manager";
}

// Each INVITE is judged on its own header against the filters configured when it comes: an
// unmatched one leaves nothing behind for the next INVITE (RFC 3841 9.2: a request without
// Accept-Contact states no preference).
TEST_F(VoipIncomingCallTest, AcceptContactFilterDeclinesWhatDoesNotMatch) {
  const std::string mmtel = "Accept-Contact: *;+g.3gpp.icsi-ref=\"mmtel\"\r\n";
  const std::string chat = "Accept-Contact: *;+g.3gpp.icsi-ref=\"chat\"\r\n";
  struct Step {
    const char* filter;  // "AcceptContactFilterAudio"; nullptr: removed
    bool restart;        // the call manager stopped and started before the INVITE
    std::string extra;
    bool offered;
  } steps[] = {
      {"nomatch|mmtel", false, mmtel, true},
      {"nomatch|mmtel", false, chat, false},
      {"nomatch|mmtel", false, "", true},
      {"nomatch|mmtel", false, mmtel, true},
      {nullptr, false, chat, true},
      {nullptr, false, "", true},
      {"nomatch|mmtel", false, chat, false},
      {nullptr, true, "", true},
  };
  // The response to one INVITE; retransmitted 480s of earlier ones are passed over.
  auto answered = [this](const std::string& status, const std::string& id) {
    for (int i = 0; i < 8; ++i) {
      std::string r = _inbox.Next(status);
      if (r.empty() || Value(r, "Call-ID") == id) return !r.empty();
    }
    return false;
  };
  int n = 0;
  for (const Step& step : steps) {
    if (step.filter) {
      _config->SetValue("VoIP", "AcceptContactFilterAudio", step.filter);
    } else {
      _config->DeleteValue("VoIP", "AcceptContactFilterAudio");
    }
    if (step.restart) {
      VoipManager::Get()->Stop();
      ASSERT_TRUE(VoipManager::Get()->Start());
      VoipManager::Get()->SetVoipSessionListener(&_calls, &_data);
    }
    size_t before = _calls.offered.size();
    std::string id = "ac-" + std::to_string(n++) + "@127.0.0.1";
    Send(Invite(id, kOffer, step.extra));
    if (step.offered) {
      EXPECT_TRUE(answered("SIP/2.0 100", id)) << "step " << n;
      Pump();
      EXPECT_EQ(_calls.offered.size(), before + 1) << "step " << n;
    } else {
      EXPECT_TRUE(answered("SIP/2.0 480", id)) << "step " << n;
      EXPECT_EQ(_calls.offered.size(), before) << "step " << n;
    }
  }
}

// RFC 3891 3: the dialog is named by its Call-ID and the tags as the sender of the new INVITE
// sees them: to-tag is our local tag, from-tag the peer's.
TEST_F(VoipIncomingCallTest, ReplacesIsAnsweredByTheManagerAndEndsTheOldCall) {
  StatusRecorder oldStatus;
  std::string ourTag;
  VoipSession* old = ConnectedCall("in-8@127.0.0.1", oldStatus, ourTag);
  ASSERT_NE(old, nullptr);

  struct Case {
    std::string replaces;
    std::string status;
  } refused[] = {
      {"in-8@127.0.0.1;to-tag=" + ourTag, "SIP/2.0 400"},
      {"in-8@127.0.0.1;to-tag=" + ourTag + ";from-tag=other", "SIP/2.0 481"},
  };
  int n = 20;
  for (const Case& c : refused) {
    std::string id = "rep-" + std::to_string(n++) + "@127.0.0.1";
    Send(Invite(id, kOffer, "Replaces: " + c.replaces + "\r\n"));
    EXPECT_FALSE(_inbox.Next(c.status).empty()) << c.replaces;
  }
  // Parameters in the other order, with blanks around the separators.
  std::string second = Invite("in-9@127.0.0.1", kOffer,
                              "Replaces: in-8@127.0.0.1 ; from-tag=bobtag ; to-tag=" + ourTag +
                                  "\r\n");
  Send(second);
  std::string replacing = _inbox.Next("SIP/2.0 200", "1 INVITE");
  ASSERT_FALSE(replacing.empty());
  EXPECT_EQ(Value(replacing, "Call-ID"), "in-9@127.0.0.1");
  EXPECT_EQ(_calls.offered.size(), 1u) << "the provider does not see the replacing call";
  EXPECT_EQ(VoipManager::Get()->GetReplacedSession(), old);
  Send(Ack(second, Tag(Value(replacing, "To")), ""));
  for (int i = 0; i < 300 && oldStatus.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(oldStatus.events, std::vector<std::string>({"connected", "replaced"}));
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  EXPECT_EQ(Value(bye, "Call-ID"), "in-8@127.0.0.1");
  EXPECT_EQ(VoipManager::Get()->GetReplacedSession(), nullptr);
}

// RFC 3891 3 and RFC 3892: a dialog is replaced only on behalf of its remote party. An INVITE
// from anyone else is refused 403 and the old call goes on, unless its Referred-By names that
// party (the transferor of an attended transfer).
TEST_F(VoipIncomingCallTest, ReplacesOnlyOnBehalfOfTheRemoteParty) {
  StatusRecorder oldStatus;
  std::string ourTag;
  VoipSession* old = ConnectedCall("in-12@127.0.0.1", oldStatus, ourTag);
  ASSERT_NE(old, nullptr);
  std::string replaces = "Replaces: in-12@127.0.0.1;to-tag=" + ourTag + ";from-tag=bobtag\r\n";
  auto fromCarol = [&](const std::string& callId, const std::string& extra) {
    std::string m = Invite(callId, kOffer, replaces + extra);
    std::string bob = "From: \"Bob\" <sip:bob@biloxi.example.com>;tag=bobtag";
    return m.replace(m.find(bob), bob.size(), "From: <sip:carol@atlanta.example.com>;tag=ct");
  };
  const char* refused[] = {"", "Referred-By: <sip:mallory@example.com>\r\n"};
  int n = 30;
  for (const char* extra : refused) {
    Send(fromCarol("rep-" + std::to_string(n++) + "@127.0.0.1", extra));
    EXPECT_FALSE(_inbox.Next("SIP/2.0 403").empty()) << extra;
  }
  EXPECT_EQ(VoipManager::Get()->GetReplacedSession(), nullptr);
  EXPECT_GE(VoipManager::Get()->FindSession(old), 0);
  EXPECT_EQ(oldStatus.events, std::vector<std::string>({"connected"}));
  EXPECT_EQ(_inbox.Peek().find("BYE "), std::string::npos);
  std::string taken = fromCarol("rep-40@127.0.0.1",
                                "Referred-By: \"Bob\" <sip:bob@biloxi.example.com>\r\n");
  Send(taken);
  std::string replacing = _inbox.Next("SIP/2.0 200", "1 INVITE");
  ASSERT_FALSE(replacing.empty());
  EXPECT_EQ(Value(replacing, "Call-ID"), "rep-40@127.0.0.1");
  Send(Ack(taken, Tag(Value(replacing, "To")), ""));
  for (int i = 0; i < 300 && oldStatus.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(oldStatus.events, std::vector<std::string>({"connected", "replaced"}));
  std::string bye = _inbox.Next("BYE ");
  EXPECT_EQ(Value(bye, "Call-ID"), "in-12@127.0.0.1");
}

// RFC 3891 3: Bob sent us to Carol with a REFER in the dialog, so Carol may replace it.
TEST_F(VoipIncomingCallTest, ReplacesFromTheTargetOfTheRemotePartysReferIsTaken) {
  StatusRecorder oldStatus;
  std::string ourTag;
  VoipSession* old = ConnectedCall("in-13@127.0.0.1", oldStatus, ourTag);
  ASSERT_NE(old, nullptr);
  siptest::KernelPeer carol(true);
  invitetest::Inbox carolInbox(carol);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(carol.port);
  Send("REFER sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
       "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bKrefer13\r\n"
       "Max-Forwards: 70\r\nFrom: \"Bob\" <sip:bob@biloxi.example.com>;tag=bobtag\r\n"
       "To: <sip:alice@example.com>;tag=" + ourTag + "\r\nCall-ID: in-13@127.0.0.1\r\n"
       "CSeq: 2 REFER\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) + ">\r\n"
       "Refer-To: <" + target + ">\r\nContent-Length: 0\r\n\r\n");
  EXPECT_FALSE(_inbox.Next("SIP/2.0 202", "2 REFER").empty());
  ASSERT_FALSE(carolInbox.Next("INVITE ").empty());
  std::string m = "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                  "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(carol.port) +
                  ";branch=z9hG4bKcarol13\r\nMax-Forwards: 70\r\n"
                  "From: <" + target + ">;tag=ct\r\nTo: <sip:alice@example.com>\r\n"
                  "Call-ID: rep-50@127.0.0.1\r\nCSeq: 1 INVITE\r\nContact: <" + target +
                  ">\r\nReplaces: in-13@127.0.0.1;to-tag=" + ourTag + ";from-tag=bobtag\r\n"
                  "Content-Type: application/sdp\r\nContent-Length: " +
                  std::to_string(strlen(kOffer)) + "\r\n\r\n" + kOffer;
  carol.SendTo(_port, m);
  EXPECT_FALSE(carolInbox.Next("SIP/2.0 200", "1 INVITE").empty());
  EXPECT_EQ(VoipManager::Get()->GetReplacedSession(), old);
  if (old->GetReplacingSession()) VoipManager::Get()->DeregisterSession(old->GetReplacingSession());
}

// RFC 3261 9.2: a CANCEL before the answer ends the call (487 to the INVITE).
TEST_F(VoipIncomingCallTest, CancelBeforeTheAnswerEndsTheCall) {
  std::string invite = Invite("in-10@127.0.0.1", kOffer);
  StatusRecorder status;
  VoipSession* call = OfferedCall(invite, status);
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(call->Provision(180, "<http://www.example.com/sounds/moo.wav>"));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  EXPECT_EQ(Value(ringing, "Alert-Info"), "<http://www.example.com/sounds/moo.wav>");
  Send(CancelOf(invite));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 487").empty());
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_FALSE(status.events.empty());
  EXPECT_EQ(status.events[0], "canceled");
  EXPECT_LT(VoipManager::Get()->FindSession(call), 0);
}

// RFC 3261 11.2: an OPTIONS outside any dialog is answered as an INVITE would be at that
// moment: 200 (with what the stack can do) while the application takes calls, 480 as the
// INVITE gets while no one listens for them.
TEST_F(VoipIncomingCallTest, OptionsIsAnsweredAsAnInviteWouldBe) {
  struct Case {
    bool listening;
    const char* options;  // the status line's start
    const char* invite;
  } const cases[] = {
      {false, "SIP/2.0 480 ", "SIP/2.0 480 "},
      {true, "SIP/2.0 200 ", "SIP/2.0 100 "},
      {false, "SIP/2.0 480 ", "SIP/2.0 480 "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listening ? "listening" : "no listener");
    VoipManager::Get()->SetVoipSessionListener(c.listening ? &_calls : nullptr, &_data);
    std::string id = "opt-" + std::to_string(++n) + "@127.0.0.1";
    std::string options = Invite(id, "");
    options.replace(0, 6, "OPTIONS");
    options.replace(options.find("CSeq: 1 INVITE"), 14, "CSeq: 1 OPTIONS");
    Send(options);
    std::string answer = _inbox.Next("SIP/2.0 ", "1 OPTIONS");
    EXPECT_EQ(answer.rfind(c.options, 0), 0u) << answer;
    EXPECT_NE(Value(answer, "Allow").find("INVITE"), std::string::npos) << answer;
    std::string invite = Invite("inv-" + std::to_string(n) + "@127.0.0.1", kOffer);
    Send(invite);
    std::string first = _inbox.Next("SIP/2.0 ", "1 INVITE");
    EXPECT_EQ(first.rfind(c.invite, 0), 0u) << first;
    if (first.rfind("SIP/2.0 480 ", 0) == 0) {
      // RFC 3261 17.1.1.3: the ACK of the refusal, on the INVITE's branch, ends its re-sends.
      std::string ack = Ack(invite, Tag(Value(first, "To")), "");
      ack.replace(ack.find("Via: "), ack.find("\r\n", ack.find("Via: ")) - ack.find("Via: "),
                  Line(invite, "Via"));
      Send(ack);
    }
  }
}

// RFC 3261 9.2: a CANCEL that crosses our 200 is answered 200 and has no effect: no 487, the
// ACK confirms the call, no BYE goes, nothing is reported but the connection, and the call
// stays ours to end.
TEST_F(VoipIncomingCallTest, CancelThatCrossesOurAnswerLeavesTheCallUp) {
  std::string invite = Invite("in-12@127.0.0.1", kOffer);
  StatusRecorder status;
  VoipSession* call = OfferedCall(invite, status);
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(call->Answer(nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
  ASSERT_FALSE(ok.empty());
  Send(CancelOf(invite));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 CANCEL").empty());
  Send(Ack(invite, Tag(Value(ok, "To")), ""));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  std::string after = _bob.Collect(100);
  EXPECT_EQ(after.find("SIP/2.0 487"), std::string::npos) << after;
  EXPECT_EQ(after.find("BYE "), std::string::npos) << after;
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
  EXPECT_EQ(call->GetConnectionState(), 1);
  EXPECT_GE(VoipManager::Get()->FindSession(call), 0);
  ASSERT_TRUE(call->HangUp(false));
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

// RFC 3264 5: an offer in the 2xx needs the answer in the ACK; without one the call ends.
TEST_F(VoipIncomingCallTest, AckWithoutTheAnswerToOurOfferEndsTheCall) {
  std::string invite = Invite("in-11@127.0.0.1", "");
  Send(invite);
  Pump();
  ASSERT_EQ(_calls.offered.size(), 1u);
  VoipSession* call = Offered();
  StatusRecorder status;
  call->SetStatusListener(&status, nullptr);
  ASSERT_TRUE(call->Answer(nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200");
  Send(Ack(invite, Tag(Value(ok, "To")), ""));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(status.events, std::vector<std::string>({"error 3 0"}));
  EXPECT_TRUE(Logged("Answer SDP is NULL or receive Invalid codec! HangUp this session"));
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

}  // namespace

namespace {

// A request from Bob in the dialog of the call with that Call-ID (our tag ourTag; none for a
// request outside any dialog).
std::string BobRequest(const std::string& method, const std::string& callId,
                       const std::string& ourTag, int cseq, int usPort, int bobPort,
                       const std::string& extra = "") {
  return method + " sip:alice@127.0.0.1:" + std::to_string(usPort) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(bobPort) + ";branch=z9hG4bK" + method +
         std::to_string(cseq) + callId.substr(0, callId.find('@')) + "\r\nMax-Forwards: 70\r\n" +
         "From: \"Bob\" <sip:bob@biloxi.example.com>;tag=bobtag\r\n" +
         "To: <sip:alice@example.com>" + (ourTag.empty() ? "" : ";tag=" + ourTag) + "\r\n" +
         "Call-ID: " + callId + "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n" +
         "Contact: <sip:bob@127.0.0.1:" + std::to_string(bobPort) + ">\r\n" + extra +
         "Content-Length: 0\r\n\r\n";
}

}  // namespace

// RFC 3261 11.2 and 12.2.2: an OPTIONS inside a call is answered as one outside it, 200 with
// what we accept (Allow, Accept, Supported), instead of the 488 a request nobody handles gets;
// the call goes on.
TEST_F(VoipIncomingCallTest, OptionsInsideACallIsAnsweredWithWhatWeAccept) {
  StatusRecorder status;
  std::string ourTag;
  ASSERT_NE(ConnectedCall("opt-in@127.0.0.1", status, ourTag), nullptr);
  Send(BobRequest("OPTIONS", "opt-in@127.0.0.1", ourTag, 2, _port, _bob.port,
                  "Accept: application/sdp\r\n"));
  std::string answer = _inbox.Next("SIP/2.0 ", "2 OPTIONS");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  for (const char* method : {"INVITE", "ACK", "CANCEL", "BYE", "OPTIONS", "UPDATE", "INFO"}) {
    EXPECT_NE(Value(answer, "Allow").find(method), std::string::npos) << method << answer;
  }
  EXPECT_NE(Value(answer, "Accept").find("application/sdp"), std::string::npos) << answer;
  EXPECT_NE(Value(answer, "Supported").find("timer"), std::string::npos) << answer;
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
}

// RFC 3261 12.2.2: a REFER whose To tag names no dialog here (a made-up one, or that of a
// call Bob has ended with BYE) is answered 481; one outside any dialog, which the calls do not
// take, gets the stack's final answer (480). None goes unanswered.
TEST_F(VoipIncomingCallTest, ReferToNoDialogIsAnswered481AndOneOutsideADialogIsAnswered) {
  StatusRecorder status;
  std::string ourTag;
  ASSERT_NE(ConnectedCall("ref-gone@127.0.0.1", status, ourTag), nullptr);
  Send(BobRequest("BYE", "ref-gone@127.0.0.1", ourTag, 2, _port, _bob.port));
  EXPECT_EQ(_inbox.Next("SIP/2.0 ", "2 BYE").rfind("SIP/2.0 200 ", 0), 0u);
  struct Case {
    const char* callId;
    std::string toTag;
    const char* status;
  } const cases[] = {
      {"ref-none@127.0.0.1", "no-such-dialog", "SIP/2.0 481 "},
      {"ref-gone@127.0.0.1", ourTag, "SIP/2.0 481 "},
      {"ref-out@127.0.0.1", "", "SIP/2.0 480 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callId);
    Send(BobRequest("REFER", c.callId, c.toTag, 3, _port, _bob.port,
                    "Refer-To: <sip:carol@example.com>\r\n"));
    std::string answer = _inbox.Next("SIP/2.0 ", "3 REFER");
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
  }
}

namespace {

// Anyone may offer what we cannot read: each such INVITE is refused with 488 (RFC 3261
// 13.3.1.1), and the refusals cost one information line a while, no error, with the count of
// the rest written when the period ends.
TEST_F(VoipIncomingCallTest, UnreadableOffersAreRefusedWith488AtOneLineAWhile) {
  // The pump's own clock, set still: the refusals' period starts here and ends when we say.
  QH_TestClockInstall(QH_TmGetMilisec());
  Pump(20);
  qxplatform::LogCaptureClear();
  const int kOffers = 10;
  for (int i = 0; i < kOffers; ++i) {
    Send(Invite("bad-" + std::to_string(i) + "@127.0.0.1", "v=0\r\nm=\x01\x02 garbage\r\n"));
    Pump(20);
    EXPECT_FALSE(_inbox.Next("SIP/2.0 488").empty()) << "offer " << i;
  }
  EXPECT_EQ(CountLogged("RecvOffer Fail: the offer is refused with 488"), 1) << qxplatform::LogCaptureDump();
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_LT(l.prio, 5) << "no warning or error for a stranger's offer: " << l.text;
  }
  qxplatform::LogCaptureClear();
  QH_TestClockAdvance(10000);
  Pump(20);
  EXPECT_TRUE(Logged("Offers of incoming calls refused with 488 (9 more like it in the last 10 s)"))
      << qxplatform::LogCaptureDump();
  QH_TestClockRemove();
}

}  // namespace

// RFC 3261 9.2 and 17.2.3: a CANCEL is of the INVITE server transaction whose branch and
// sent-by its top Via carries, with the INVITE's CSeq number. One with the call's Call-ID and
// From tag but a guessed branch, another sent-by or another number matches none: 481, and the
// call rings on, to be cancelled by the CANCEL of its INVITE (200, then 487). (The CANCEL of
// another number has the real one's branch and sent-by, so it is that transaction: the call
// is then refused by the application instead.)
TEST_F(VoipIncomingCallTest, CancelOfNoInviteTransactionIsAnswered481AndTheCallRingsOn) {
  // rport (RFC 3581): the answer to another sent-by still comes to our port.
  const std::string other = "127.0.0.1:" + std::to_string(_bob.port + 1) + ";rport";
  struct Case {
    const char* callId;
    std::vector<std::pair<std::string, std::string> > replaced;  // in the INVITE's CANCEL
    bool cancelAfter;
  } const cases[] = {
      {"guess@127.0.0.1", {{"branch=z9hG4bKguess", "branch=z9hG4bKguess77"}}, true},
      {"sentby@127.0.0.1", {{"127.0.0.1:" + std::to_string(_bob.port), other}}, true},
      {"cseq@127.0.0.1", {{"CSeq: 1 CANCEL", "CSeq: 7 CANCEL"}}, false},
      {"all@127.0.0.1",
       {{"branch=z9hG4bKall", "branch=z9hG4bKall77"},
        {"127.0.0.1:" + std::to_string(_bob.port), other},
        {"CSeq: 1 CANCEL", "CSeq: 7 CANCEL"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callId);
    std::string invite = Invite(c.callId, kOffer);
    StatusRecorder status;
    VoipSession* call = OfferedCall(invite, status);
    ASSERT_NE(call, nullptr);
    ASSERT_TRUE(call->Provision(180, ""));
    EXPECT_FALSE(_inbox.Next("SIP/2.0 180").empty());
    std::string cancel = CancelOf(invite);
    for (const auto& r : c.replaced) cancel.replace(cancel.find(r.first), r.first.size(), r.second);
    Send(cancel);
    std::string answer = _inbox.Next("SIP/2.0 ", Value(cancel, "CSeq"));
    EXPECT_EQ(answer.rfind("SIP/2.0 481 ", 0), 0u) << answer;
    Pump();
    EXPECT_TRUE(status.events.empty());
    EXPECT_EQ(_inbox.Peek().find("SIP/2.0 487"), std::string::npos) << _inbox.Peek();
    EXPECT_GE(VoipManager::Get()->FindSession(call), 0) << "still ringing";
    std::string refusal;
    if (c.cancelAfter) {
      Send(CancelOf(invite));
      EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 CANCEL").empty());
      refusal = _inbox.Next("SIP/2.0 487");
      for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
      EXPECT_EQ(status.events, std::vector<std::string>({"canceled"}));
    } else {
      EXPECT_TRUE(call->Deny(486, ""));
      refusal = _inbox.Next("SIP/2.0 486");
    }
    ASSERT_FALSE(refusal.empty());
    // RFC 3261 17.1.1.3: the ACK of the refusal, on the INVITE's branch, ends its re-sends.
    std::string ack = Ack(invite, Tag(Value(refusal, "To")), "");
    size_t via = ack.find("Via: ");
    ack.replace(via, ack.find("\r\n", via) - via, Line(invite, "Via"));
    Send(ack);
    Pump();
  }
}

// RFC 3261 17.2.3 and 9.2: an RFC 2543 client's top Via has no branch (or one without the
// magic cookie), so its CANCEL is matched by Request-URI, To tag, From tag, Call-ID, CSeq number
// and top Via: the CANCEL that repeats them gets 200 and the INVITE 487; one that differs in
// any of them is of no INVITE here (481), and the call rings on.
TEST_F(VoipIncomingCallTest, CancelFromAnRfc2543ClientIsMatchedByItsRequestFields) {
  const std::string bobVia = "127.0.0.1:" + std::to_string(_bob.port);
  struct Case {
    const char* callId;
    const char* branch;  // of the INVITE's and the CANCEL's top Via
    std::vector<std::pair<std::string, std::string> > replaced;  // in a CANCEL refused 481
  } const cases[] = {
      {"old-uri@127.0.0.1", "", {{"CANCEL sip:alice@", "CANCEL sip:carol@"}}},
      {"old-from@127.0.0.1", "", {{"tag=bobtag", "tag=othertag"}}},
      {"old-to@127.0.0.1", "", {{"To: <sip:alice@example.com>", "To: <sip:alice@example.com>;tag=x"}}},
      {"old-cseq@127.0.0.1", "", {{"CSeq: 1 CANCEL", "CSeq: 2 CANCEL"}}},
      {"old-via@127.0.0.1", "", {{bobVia, "127.0.0.1:" + std::to_string(_bob.port + 1) + ";rport"}}},
      {"old-branch@127.0.0.1", ";branch=1a2b", {{";branch=1a2b", ";branch=1a2c"}}},
      // Only a branch that begins with the cookie is an RFC 3261 one: this one's CANCEL is
      // matched by its fields too.
      {"old-inner@127.0.0.1", ";branch=1a-z9hG4bK-2b",
       {{"CANCEL sip:alice@", "CANCEL sip:carol@"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callId);
    std::string invite = Invite(c.callId, kOffer);
    const std::string callId = c.callId;
    const std::string cookie = ";branch=z9hG4bK" + callId.substr(0, callId.find('@'));
    invite.replace(invite.find(cookie), cookie.size(), c.branch);
    ASSERT_EQ(invite.find("branch=z9hG4bK"), std::string::npos) << invite;
    StatusRecorder status;
    VoipSession* call = OfferedCall(invite, status);
    ASSERT_NE(call, nullptr);
    ASSERT_TRUE(call->Provision(180, ""));
    EXPECT_FALSE(_inbox.Next("SIP/2.0 180").empty());

    std::string stranger = CancelOf(invite);
    for (const auto& r : c.replaced) stranger.replace(stranger.find(r.first), r.first.size(), r.second);
    Send(stranger);
    std::string answer = _inbox.Next("SIP/2.0 ", Value(stranger, "CSeq"));
    EXPECT_EQ(answer.rfind("SIP/2.0 481 ", 0), 0u) << answer;
    Pump();
    EXPECT_TRUE(status.events.empty());
    EXPECT_GE(VoipManager::Get()->FindSession(call), 0) << "still ringing";

    Send(CancelOf(invite));
    answer = _inbox.Next("SIP/2.0 ", "1 CANCEL");
    EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
    std::string refusal = _inbox.Next("SIP/2.0 ", "1 INVITE");
    EXPECT_EQ(refusal.rfind("SIP/2.0 487 ", 0), 0u) << refusal;
    for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
    EXPECT_EQ(status.events, std::vector<std::string>({"canceled"}));
    // Its copy is the same transaction (RFC 3261 17.2.3): the 200 again, nothing more.
    Send(CancelOf(invite));
    answer = _inbox.Next("SIP/2.0 ", "1 CANCEL");
    EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
    Pump();
    EXPECT_EQ(status.events, std::vector<std::string>({"canceled"}));
    if (refusal.empty()) continue;
    // RFC 3261 17.1.1.3: the ACK of the 487 repeats the INVITE's top Via.
    std::string ack = Ack(invite, Tag(Value(refusal, "To")), "");
    size_t via = ack.find("Via: ");
    ack.replace(via, ack.find("\r\n", via) - via, Line(invite, "Via"));
    Send(ack);
    Pump();
  }
}

namespace {

// Every Record-Route value of a message, in order, as its lines give them.
std::vector<std::string> RecordRoutes(const std::string& message) {
  std::vector<std::string> values;
  const std::string name = "\r\nRecord-Route: ";
  for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1)) {
    size_t from = at + name.size();
    std::string line = message.substr(from, message.find("\r\n", from) - from);
    // Values are split at the commas between them (none of these holds one inside).
    for (size_t start = 0;;) {
      size_t comma = line.find(',', start);
      std::string value = line.substr(start, comma == std::string::npos ? std::string::npos
                                                                        : comma - start);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      values.push_back(value);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return values;
}

// RFC 3261 12.1.1: the UAS copies every Record-Route header field value of the request into
// its 2xx, so each proxy finds its own entry as it wrote it: parameters in their order, URI
// headers, header parameters and the display name as they came.
TEST_F(VoipIncomingCallTest, AnswerEchoesTheRecordRouteAsReceived) {
  const std::vector<std::string> received = {
      "<sip:p1.example.com;lr;maddr=127.0.0.1>",
      "Proxy2 <sip:p2.example.com;transport=udp;lr>",
      "<sip:p3.example.com;lr?X-Route=1>",
      "\"Proxy 4\" <sip:p4.example.com;lr>;x=1",
      "<sip:p5.example.com;LR>",
  };
  std::string extra = "Record-Route: " + received[0] + ", " + received[1] + "\r\n";
  for (size_t i = 2; i < received.size(); ++i) extra += "Record-Route: " + received[i] + "\r\n";
  std::string invite = Invite("rr-echo@127.0.0.1", kOffer, extra);
  StatusRecorder status;
  VoipSession* call = OfferedCall(invite, status);
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(call->Answer(nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(RecordRoutes(ok), received) << ok;
  Send(Ack(invite, Tag(Value(ok, "To")), ""));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
}

}  // namespace
