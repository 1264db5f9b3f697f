// Commands on a connected call by call identifier against the kernel peer: hold by re-INVITE
// or UPDATE (RFC 3264 8.4 sendonly, RFC 3311), the method-type and state checks, blind
// transfer with REFER (RFC 3515 2.4) only once this side holds the call, DTMF by INFO, and the
// call-type change in both directions with its events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InviteServerTransaction.h"
#include "ProviderCallFixture.h"
#include "QH_Time.h"

namespace {

using invitetest::Value;
using provtest::Body;
using provtest::Logged;
using siptest::Line;

const char kHeldAnswer[] =
    "v=0\r\no=bob 2890844527 2890844528 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
const char kPeerAddsVideo[] =
    "v=0\r\no=bob 2890844527 2890844531 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
    "m=video 49174 RTP/AVP 99\r\na=rtpmap:99 H264/90000\r\na=sendrecv\r\n";

class VoipEngineProviderInCallTest : public provtest::CallFixture {
 protected:
  void SetUp() override {
    CallFixture::SetUp();
    std::vector<int32_t> codecs = {1, 2, 0x1000};
    _VoipMediaInfo both = {4, codecs.data(), 3, 50000, 60000, 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&both));
    _invite = Dialled(&_id);
    ASSERT_EQ(_reports.Last(), "voip 1 1 4 0 -1");
    _reports.all.clear();
  }
  void Pump(size_t reports) {
    for (int i = 0; i < 400 && _reports.all.size() < reports; ++i) siptest::PumpOnce();
  }
  // A re-INVITE of the peer.
  void PeerReInvite(int cseq, const std::string& sdp) {
    _bob.SendTo(_port, "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bKre" +
                std::to_string(cseq) + "\r\nMax-Forwards: 70\r\nFrom: " + Value(_invite, "To") +
                ";tag=bt\r\nTo: " + Value(_invite, "From") + "\r\n" + Line(_invite, "Call-ID") +
                "\r\nCSeq: " + std::to_string(cseq) + " INVITE\r\nContact: <" + _target +
                ">\r\nContent-Type: application/sdp\r\nContent-Length: " +
                std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
  }
  int _id = 0;
  std::string _invite;
};

TEST_F(VoipEngineProviderInCallTest, HoldTakesOnlyUpdateOrInviteAndReportsTheHeldCall) {
  for (int method : {0, 3, 4}) {
    EXPECT_EQ(_p->Hold(_id, method), -1);
    EXPECT_TRUE(Logged("Invalid SIP method type(" + std::to_string(method) +
                       "). Use INVITE or UPDATE"));
  }
  EXPECT_EQ(_p->Hold(99, 2), -11);
  ASSERT_EQ(_p->Hold(_id, 2), 0);
  std::string hold = _inbox.Next("INVITE ");
  ASSERT_FALSE(hold.empty());
  EXPECT_NE(Body(hold).find("a=sendonly"), std::string::npos) << Body(hold);
  EXPECT_TRUE(_reports.all.empty()) << "the outcome comes from the call engine";
  RespondTo(hold, "200 OK", kHeldAnswer);
  Pump(2);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_FALSE(_reports.all.empty());
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 3 200");
}

TEST_F(VoipEngineProviderInCallTest, HoldByUpdateSendsAnUpdate) {
  ASSERT_EQ(_p->Hold(_id, 1), 0);
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  EXPECT_NE(Body(update).find("a=sendonly"), std::string::npos) << Body(update);
}

TEST_F(VoipEngineProviderInCallTest, BlindTransferNeedsTheCallHeldByThisSide) {
  EXPECT_EQ(_p->BlindTransfer(_id, "sip:carol@example.com"), -1);
  EXPECT_TRUE(Logged("Call is not Held!"));
  ASSERT_EQ(_p->Hold(_id, 2), 0);
  std::string hold = _inbox.Next("INVITE ");
  RespondTo(hold, "200 OK", kHeldAnswer);
  Pump(2);
  ASSERT_EQ(_reports.Last(), "voip 1 1 4 3 200");
  ASSERT_EQ(_p->BlindTransfer(_id, "sip:carol@example.com"), 0);
  std::string refer = _inbox.Next("REFER ");
  ASSERT_FALSE(refer.empty());
  EXPECT_NE(Value(refer, "Refer-To").find("sip:carol@example.com"), std::string::npos)
      << Value(refer, "Refer-To");
}

// A transferor may end its dialog as soon as its REFER is accepted (RFC 5589 6.1; this SDK's
// own transferor sends BYE on the 202). The call to the transfer target takes the old call's
// place all the same: the application keeps one live call under its id, is told when it is
// connected (replaced, event 29) and when it ends, and can hang it up, also before the target
// answers (CANCEL, RFC 3261 9.1); a target that refuses ends the application's call. Nothing
// more goes to the transferor.
TEST_F(VoipEngineProviderInCallTest, TransferorLeavingOnThe202LeavesTheCallToTheTarget) {
  enum End { kWeHangUp, kTargetHangsUp, kTargetRefuses, kWeHangUpFirst };
  struct Case {
    const char* name;
    End end;
  } const cases[] = {
      {"the application hangs up", kWeHangUp},
      {"the target hangs up", kTargetHangsUp},
      {"the target refuses", kTargetRefuses},
      {"the application hangs up before the answer", kWeHangUpFirst},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      _invite = Dialled(&_id);
      _reports.all.clear();
    }
    first = false;
    siptest::KernelPeer carol(true);
    carol.OnlyFrom(_port);
    invitetest::Inbox carolInbox(carol);
    auto reply = [&](const std::string& request, const std::string& status) {
      carol.SendTo(_port, "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" +
                              Line(request, "From") + "\r\n" + Line(request, "To") +
                              (Value(request, "To").find("tag=") == std::string::npos
                                   ? ";tag=bt" : "") +
                              "\r\n" + Line(request, "Call-ID") + "\r\n" +
                              Line(request, "CSeq") + "\r\nContent-Length: 0\r\n\r\n");
    };
    std::string bobTo = Value(_invite, "To") + ";tag=bt";
    auto bobRequest = [&](const std::string& method, int cseq, const std::string& extra) {
      return method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
             "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
             method + std::to_string(_id) + "\r\nMax-Forwards: 70\r\nFrom: " + bobTo +
             "\r\nTo: " + Value(_invite, "From") + "\r\n" + Line(_invite, "Call-ID") +
             "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nContact: <" + _target +
             ">\r\n" + extra + "Content-Length: 0\r\n\r\n";
    };
    _bob.SendTo(_port, bobRequest("REFER", 10,
                                  "Refer-To: <sip:carol@127.0.0.1:" + std::to_string(carol.port) +
                                      ">\r\nReferred-By: <" + _target + ">\r\n"));
    ASSERT_FALSE(_inbox.Next("SIP/2.0 202", "10 REFER").empty());
    std::string notify = _inbox.Next("NOTIFY ");
    ASSERT_FALSE(notify.empty());
    RespondTo(notify, "200 OK", "");
    std::string invite = carolInbox.Next("INVITE ");
    ASSERT_FALSE(invite.empty());
    _bob.SendTo(_port, bobRequest("BYE", 11, ""));
    ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "11 BYE").empty());
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    EXPECT_TRUE(_reports.all.empty()) << "the call goes on: "
                                      << ::testing::PrintToString(_reports.all);

    std::string id = std::to_string(_id);
    if (c.end == kTargetRefuses) {
      reply(invite, "486 Busy Here");
      EXPECT_FALSE(carolInbox.Next("ACK ").empty());
    } else if (c.end == kWeHangUpFirst) {
      reply(invite, "180 Ringing");  // RFC 3261 9.1: a CANCEL waits for a provisional response
      for (int i = 0; i < 50; ++i) siptest::PumpOnce();
      ASSERT_EQ(_p->HangUp(_id, false), 0);
      std::string cancel = carolInbox.Next("CANCEL ");
      ASSERT_FALSE(cancel.empty());
      reply(cancel, "200 OK");
      reply(invite, "487 Request Terminated");
      EXPECT_FALSE(carolInbox.Next("ACK ").empty());
    } else {
      carol.SendTo(_port, provtest::Answer(invite, "200 OK", carol.port, provtest::kAnswer));
      ASSERT_FALSE(carolInbox.Next("ACK ").empty());
      std::string replaced = "voip " + id + " 1 4 29 ";
      for (int i = 0; i < 400 && _reports.Last().rfind(replaced, 0) != 0; ++i) {
        siptest::PumpOnce();
      }
      ASSERT_EQ(_reports.Last().rfind(replaced, 0), 0u) << ::testing::PrintToString(_reports.all);
      if (c.end == kWeHangUp) {
        ASSERT_EQ(_p->HangUp(_id, false), 0);
        std::string bye = carolInbox.Next("BYE ");
        ASSERT_FALSE(bye.empty());
        reply(bye, "200 OK");
      } else {
        carol.SendTo(_port, "BYE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                            "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(carol.port) +
                            ";branch=z9hG4bKcarolbye\r\nMax-Forwards: 70\r\nFrom: " +
                            Value(invite, "To") + ";tag=bt\r\nTo: " + Value(invite, "From") +
                            "\r\n" + Line(invite, "Call-ID") + "\r\nCSeq: 9 BYE\r\n"
                            "Content-Length: 0\r\n\r\n");
        EXPECT_FALSE(carolInbox.Next("SIP/2.0 200", "9 BYE").empty());
      }
    }
    std::string closed = "voip " + id + " 1 7 ";
    for (int i = 0; i < 400 && _reports.Last().rfind(closed, 0) != 0; ++i) siptest::PumpOnce();
    EXPECT_EQ(_reports.Last().rfind(closed, 0), 0u) << ::testing::PrintToString(_reports.all);
    bool disconnected = false;
    for (const std::string& r : _reports.all) {
      disconnected = disconnected || r.rfind("voip " + id + " 1 5 ", 0) == 0;
    }
    EXPECT_TRUE(disconnected) << ::testing::PrintToString(_reports.all);
    EXPECT_EQ(_p->HangUp(_id, false), VOIP_ENGINE_INVALID_CALL) << "the call is over";
    std::string toBob = _bob.Collect(20);
    EXPECT_EQ(toBob.find("BYE "), std::string::npos) << toBob;
    EXPECT_EQ(toBob.find("NOTIFY "), std::string::npos) << toBob;
  }
}

TEST_F(VoipEngineProviderInCallTest, DtmfGoesOutAsInfoAndConferenceQueryAnswers) {
  ASSERT_EQ(_p->SendDtmfInfo(_id, '5'), 0);
  std::string info = _inbox.Next("INFO ");
  ASSERT_FALSE(info.empty());
  EXPECT_NE(Body(info).find("5"), std::string::npos) << Body(info);
  int flag = -1;
  EXPECT_EQ(_p->IsConferenceCall(_id, &flag), 0);
  EXPECT_EQ(flag, 0);
  int fresh = 0;
  ASSERT_EQ(_p->CreateSession(1, &fresh), 0);
  EXPECT_EQ(_p->SendDtmfInfo(fresh, '1'), -14);
  flag = -1;
  EXPECT_EQ(_p->IsConferenceCall(fresh, &flag), -1);
  EXPECT_TRUE(Logged("VoipSession is NULL!"));
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(_p->ConsultativeTransfer(_id, 99), -11);
  EXPECT_EQ(_p->AddParticipant(fresh, "sip:carol@example.com"), -14);
}

TEST_F(VoipEngineProviderInCallTest, OwnCallTypeChangeIsReportedRefusedTwiceAndCancelled) {
  EXPECT_EQ(_p->ChangeCallType(99, 0), -19) << "before the lookup";
  EXPECT_EQ(_p->ChangeCallType(_id, 1), -12);
  ASSERT_EQ(_p->ChangeCallType(_id, 4), 0);
  std::string offer = _inbox.Next("INVITE ");
  EXPECT_NE(Body(offer).find("m=video "), std::string::npos) << Body(offer);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"voip 1 1 4 9 -1"}));
  EXPECT_EQ(_p->GetPendingCallType(_id), 4);
  EXPECT_EQ(_p->ChangeCallType(_id, 4), -1);
  EXPECT_TRUE(Logged("There is already ongoing CallTypeChange tying. Cancel it first."));
  EXPECT_EQ(_p->AnswerCallTypeChanging(_id), -1);
  EXPECT_TRUE(Logged("There is no Call Type Change Request."));
  ASSERT_EQ(_p->CancelCallTypeChanging(_id), 0);
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 11 -1");
  EXPECT_EQ(_p->GetPendingCallType(_id), 0);
  EXPECT_EQ(_p->CancelCallTypeChanging(_id), -1);
  EXPECT_TRUE(Logged("Call type changing is not trying."));
}

TEST_F(VoipEngineProviderInCallTest, PeerCallTypeChangeIsReportedAndDeniedWithoutTheText) {
  PeerReInvite(1, kPeerAddsVideo);
  Pump(1);
  ASSERT_EQ(_reports.all, std::vector<std::string>({"voip 1 4 4 10 -1"}));
  EXPECT_EQ(_p->ChangeCallType(_id, 4), -1);
  EXPECT_TRUE(Logged("There is incoming CallTypeChange request. Reject it first."));
  ASSERT_EQ(_p->DenyCallTypeChanging(_id, 488, "my text"), 0);
  std::string refused = _inbox.Next("SIP/2.0 488", "1 INVITE");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.find("my text"), std::string::npos) << refused;
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 13 -1");
  EXPECT_EQ(_p->GetPendingCallType(_id), 0);
}

TEST_F(VoipEngineProviderInCallTest, CommandsOfAConnectedCallRefuseAnAlertingOne) {
  int other = 0;
  ASSERT_EQ(_p->CreateSession(1, &other), 0);
  _p->SessionAt(1)->SetSession(provtest::NewCall().Get());
  _p->SessionAt(1)->SetCallState(3);
  EXPECT_EQ(_p->Hold(other, 2), -1);
  EXPECT_TRUE(Logged("Call is not connected!"));
  EXPECT_EQ(_p->SessionRefresh(other, 1), -1);
  EXPECT_EQ(_p->ChangeCallType(other, 4), -1);
  EXPECT_TRUE(Logged("Call is not connected yet!"));
}

}  // namespace

namespace {

// A DTMF INFO that fails finally reaches the service layer as call event 17, with the call's
// state and the final status code, and the call going on: refused (486), refused for an
// option we never asked for (420, which is not sent again: RFC 3261 8.1.3.5 re-sends only
// without an extension it used), or challenged every time (the sixth 407 ends its re-sends).
// A 2xx reports nothing.
TEST_F(VoipEngineProviderInCallTest, DtmfInfoThatFailsFinallyIsReportedAndOneAnsweredIsNot) {
  const std::string challenge = "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\r\n";
  struct Case {
    const char* status;
    std::string extra;
    int infos;  // INFOs the peer answers so, the re-sends included
    std::vector<std::string> reports;
  } const cases[] = {
      {"200 OK", "", 1, {}},
      {"486 Busy Here", "", 1, {"voip 1 1 4 17 486"}},
      {"420 Bad Extension", "Unsupported: foo\r\n", 1, {"voip 1 1 4 17 420"}},
      {"407 Proxy Authentication Required", challenge, 6, {"voip 1 1 4 17 407"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    _reports.all.clear();
    ASSERT_EQ(_p->SendDtmfInfo(_id, '5'), 0);
    std::string info = _inbox.Next("INFO ");
    for (int n = 1; n <= c.infos; ++n) {
      ASSERT_FALSE(info.empty()) << "INFO " << n;
      RespondTo(info, c.status, "", c.extra);
      std::string cseq = Value(info, "CSeq");
      if (n < c.infos) {
        // The next one is the re-send, with its own CSeq number (RFC 3261 22.2).
        do {
          info = _inbox.Next("INFO ");
        } while (!info.empty() && Value(info, "CSeq") == cseq);
      }
    }
    Pump(c.reports.size());
    EXPECT_EQ(_reports.all, c.reports);
    // No re-send after the last answer, and the call stays up.
    std::string more = _bob.Collect(20);
    EXPECT_EQ(more.find("BYE "), std::string::npos) << more;
    EXPECT_EQ(_p->SendDtmfInfo(_id, '6'), 0);
    std::string next = _inbox.Next("INFO ");
    ASSERT_FALSE(next.empty());
    RespondTo(next, "200 OK", "");
    Pump(c.reports.size() + 1);
  }
}

}  // namespace

namespace {

// RFC 3261 14.1: a re-INVITE refused with a non-2xx leaves the session as it was. A refresh
// re-INVITE answered 420 (or any refusal that is not sent again) is acknowledged and the call
// stays connected on both sides: no state change for the service layer, no BYE, and the call
// can still be refreshed and hung up.
TEST_F(VoipEngineProviderInCallTest, RefreshReInviteRefusedLeavesTheCallUp) {
  struct Case {
    const char* status;
    const char* extra;
  } const cases[] = {
      {"420 Bad Extension", "Unsupported: timer\r\n"},
      {"488 Not Acceptable Here", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    _reports.all.clear();
    ASSERT_EQ(_p->SessionRefresh(_id, 2), 0);
    std::string refresh = _inbox.Next("INVITE ");
    ASSERT_FALSE(refresh.empty());
    RespondTo(refresh, c.status, "", c.extra);
    EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
    Pump(1);
    EXPECT_TRUE(_reports.all.empty()) << _reports.Last();
    std::string more = _bob.Collect(20);
    EXPECT_EQ(more.find("BYE "), std::string::npos) << more;
  }
  // Still a call: a refresh goes and is answered, and the hang-up sends BYE.
  ASSERT_EQ(_p->SessionRefresh(_id, 2), 0);
  std::string refresh = _inbox.Next("INVITE ");
  ASSERT_FALSE(refresh.empty());
  RespondTo(refresh, "200 OK", provtest::kAnswer);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_EQ(_p->HangUp(_id, false), 0);
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

// Past the refusals' budget (strangers' refused INVITEs, never acknowledged, weighing the most
// they may) the peer's re-INVITE in the user's connected call is the user's own dialog's: its
// refusal is sent again until acknowledged (RFC 3261 17.2.1), not sent once and kept nowhere.
TEST_F(VoipEngineProviderInCallTest, PastTheRefusalsBudgetARefusedReInviteIsSentAgain) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  // A stranger of its own port: the re-sent refusals it holds go to it, not to the peer.
  siptest::KernelPeer stranger(true);
  const std::string body(30000, 'x');
  for (int i = 0; i < 600 && !InviteServerTransaction::RefusalsAtBudget(); ++i) {
    std::string invite = Invite("full" + std::to_string(i));
    invite.erase(invite.find("Content-Length: "));
    for (size_t at; (at = invite.find(":" + std::to_string(_bob.port))) != std::string::npos;) {
      invite.replace(at, std::to_string(_bob.port).size() + 1, ":" + std::to_string(stranger.port));
    }
    stranger.SendTo(_port, invite + "Content-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body);
    for (int k = 0; k < 3; ++k) siptest::PumpOnce();
  }
  ASSERT_TRUE(InviteServerTransaction::RefusalsAtBudget());
  _reports.all.clear();
  PeerReInvite(1, kPeerAddsVideo);
  Pump(1);
  ASSERT_EQ(_reports.all, std::vector<std::string>({"voip 1 4 4 10 -1"}));
  ASSERT_EQ(_p->DenyCallTypeChanging(_id, 488, nullptr), 0);
  const std::string call = Value(_invite, "Call-ID");
  auto refusals = [&] {
    int n = 0;
    for (const std::string& r : _inbox.AllArrived("SIP/2.0 488")) n += Value(r, "Call-ID") == call;
    return n;
  };
  EXPECT_EQ(refusals(), 1);
  for (int i = 0; i < 4; ++i) {
    QH_TestClockAdvance(500);
    siptest::PumpOnce();
  }
  EXPECT_GE(refusals(), 1) << "sent again until acknowledged";
  for (int i = 0; i < 70; ++i) {
    QH_TestClockAdvance(500);
    siptest::PumpOnce();
  }
  EXPECT_FALSE(InviteServerTransaction::RefusalsAtBudget()) << "every refusal's weight back";
}

}  // namespace
