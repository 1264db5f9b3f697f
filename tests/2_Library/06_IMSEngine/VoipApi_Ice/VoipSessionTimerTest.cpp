// Session timers of calls (RFC 4028): the refresher chosen from the peer's INVITE (9: the UAS
// refreshes when the UAC does not support the timer or leaves it to the UAS), the headers of
// the 2xx, no timer unless this side asked for one, and a refresh at rate x interval on the
// fake clock whose 481 ends the call (10).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>

#include "QH_TestClock.h"
#include "VoipCallFixtures.h"
#include "VoipTestUtil.h"

namespace {

using invitetest::Value;
using voiptest::Calls;
using voiptest::kAnswer;
using voiptest::kOffer;
using voiptest::StatusRecorder;
using voiptest::Tag;

class VoipIncomingTimerTest : public voiptest::IncomingCallFixture {
 protected:
  // Takes the INVITE, answers it and returns the 2xx; the peer's ACK follows.
  std::string AnswerInvite(const std::string& extra) {
    std::string invite = Invite("timer-1@127.0.0.1", kOffer, extra);
    Send(invite);
    Pump();
    EXPECT_EQ(_calls.offered.size(), 1u);
    if (_calls.offered.empty()) return "";
    EXPECT_TRUE(Offered()->Answer(nullptr));
    std::string ok = _inbox.Next("SIP/2.0 200");
    Send(Ack(invite, Tag(Value(ok, "To")), ""));
    Pump();
    return ok;
  }
};

TEST_F(VoipIncomingTimerTest, PeerSupportingTheTimerWithoutIntervalLeavesTheRefreshToUs) {
  std::string ok = AnswerInvite("Supported: timer\r\n");
  EXPECT_EQ(Value(ok, "Session-Expires"), "360;refresher=uas");
  EXPECT_EQ(Value(ok, "Require"), "timer");
  VoipSession* call = Offered();
  EXPECT_EQ(call->GetSessionRefresherRole(), 1);
  EXPECT_EQ(call->GetSessionExpires(), 360);
  EXPECT_NE(call->GetSessionRefresher(), nullptr) << "started with the ACK";
}

TEST_F(VoipIncomingTimerTest, PeerNamingItselfRefresherRefreshes) {
  std::string ok = AnswerInvite("Supported: timer\r\nSession-Expires: 1800;refresher=uac\r\n");
  EXPECT_EQ(Value(ok, "Session-Expires"), "1800;refresher=uac");
  EXPECT_EQ(Value(ok, "Require"), "timer");
  EXPECT_EQ(Offered()->GetSessionRefresherRole(), 2);
  EXPECT_EQ(Offered()->GetSessionExpires(), 1800);
}

// RFC 4028 9: without "timer" in Supported the UAS refreshes and must not require the timer.
TEST_F(VoipIncomingTimerTest, PeerWithoutTimerSupportLeavesTheRefreshToUs) {
  std::string ok = AnswerInvite("Session-Expires: 1800;refresher=uac\r\n");
  EXPECT_EQ(Value(ok, "Session-Expires"), "1800;refresher=uas");
  EXPECT_EQ(Value(ok, "Require"), "");
  EXPECT_EQ(Offered()->GetSessionRefresherRole(), 1);
}

TEST_F(VoipIncomingTimerTest, InviteWithoutTimerGetsNone) {
  std::string ok = AnswerInvite("");
  EXPECT_EQ(Value(ok, "Session-Expires"), "");
  EXPECT_FALSE(Offered()->IsSessionTimerOn());
  EXPECT_EQ(Offered()->GetSessionRefresher(), nullptr);
}

class VoipOutgoingTimerTest : public voiptest::OutgoingCallFixture {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    OutgoingCallFixture::SetUp();
  }
  void TearDown() override {
    OutgoingCallFixture::TearDown();
    _config->DeleteValue("VoIP", "SessionExpireRate");
    QH_TestClockRemove();
  }
  void Run(int seconds) {
    for (int s = 0; s < seconds; ++s) {
      QH_TestClockAdvance(1000);
      siptest::PumpOnce();
    }
  }
  void RefreshAnswered491GoesAgain(const char* method, bool twice);
};

TEST_F(VoipOutgoingTimerTest, NoTimerStartsUnlessThisSideAskedForOne) {
  Dial();
  EXPECT_EQ(Value(_invite, "Session-Expires"), "");
  Respond("200 OK", kAnswer, "Session-Expires: 1800;refresher=uac\r\n");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  EXPECT_EQ(_call->GetSessionRefresher(), nullptr);
}

TEST_F(VoipOutgoingTimerTest, RefreshAtTheRateAndA481EndsTheCall) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  _config->SetValue("VoIP", "SessionExpireRate", "80");
  Dial();
  EXPECT_EQ(Value(_invite, "Session-Expires"), "360;refresher=uac");
  Respond("200 OK", kAnswer, "Require: timer\r\nSession-Expires: 1800;refresher=uac\r\n");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_NE(_call->GetSessionRefresher(), nullptr);
  EXPECT_EQ(_call->GetSessionRefresherRole(), 1);
  // 0.8 x 1800 s = 1440 s.
  Run(1438);
  EXPECT_EQ(_inbox.Peek().find("UPDATE "), std::string::npos);
  Run(3);
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  EXPECT_EQ(Value(update, "Session-Expires"), "1800;refresher=uac");
  std::string r = "SIP/2.0 481 Call/Transaction Does Not Exist\r\n" + siptest::Line(update, "Via") +
                  "\r\n" + siptest::Line(update, "From") + "\r\n" + siptest::Line(update, "To") +
                  "\r\n" + siptest::Line(update, "Call-ID") + "\r\n" +
                  siptest::Line(update, "CSeq") + "\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, r);
  PumpUntil(2);
  ASSERT_GE(_status.events.size(), 2u);
  EXPECT_EQ(_status.events[1], "refresh-error");
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

// RFC 4028 10: the refresher whose refresh gets no 2xx ends the session with BYE shortly
// before it expires, by the lesser of 10 s and a third of the interval, and the application
// hears it. Interval 90 s from the 200, the UPDATE at 45 s answered 420: BYE at 80 s, not
// before.
TEST_F(VoipOutgoingTimerTest, ARefreshAnswered420EndsTheSessionWithByeShortlyBeforeItExpires) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  Dial();
  Respond("200 OK", kAnswer, "Require: timer\r\nSession-Expires: 90;refresher=uac\r\n");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_EQ(_call->GetSessionRefresherRole(), 1);
  Run(46);
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  std::string r = "SIP/2.0 420 Bad Extension\r\n" + siptest::Line(update, "Via") + "\r\n" +
                  siptest::Line(update, "From") + "\r\n" + siptest::Line(update, "To") + "\r\n" +
                  siptest::Line(update, "Call-ID") + "\r\n" + siptest::Line(update, "CSeq") +
                  "\r\nUnsupported: timer\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, r);
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  Run(32);  // 78 s
  EXPECT_EQ(_status.events, std::vector<std::string>({"connected"}));
  EXPECT_EQ(_inbox.Arrived("BYE "), "") << "not before 80 s";
  Run(3);  // 81 s
  EXPECT_EQ(_status.events, std::vector<std::string>({"connected", "refresh-error"}));
  EXPECT_FALSE(_inbox.Next("BYE ").empty()) << "BYE before the session expires at 90 s";
}

// The end armed by a refused refresh belongs to the session while it is up: a hang-up of the
// application before it fires (the BYE not answered yet, Timer F 32 s) leaves no refresh error
// and no second hang-up behind.
TEST_F(VoipOutgoingTimerTest, AHangUpBeforeTheEndOfARefusedRefreshLeavesNoRefreshError) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  Dial();
  Respond("200 OK", kAnswer, "Require: timer\r\nSession-Expires: 90;refresher=uac\r\n");
  PumpUntil(1);
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  Run(46);
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  _bob.SendTo(_port, "SIP/2.0 420 Bad Extension\r\n" + siptest::Line(update, "Via") + "\r\n" +
                         siptest::Line(update, "From") + "\r\n" + siptest::Line(update, "To") +
                         "\r\n" + siptest::Line(update, "Call-ID") + "\r\n" +
                         siptest::Line(update, "CSeq") +
                         "\r\nUnsupported: timer\r\nContent-Length: 0\r\n\r\n");
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  Run(30);  // 76 s
  ASSERT_TRUE(_call->HangUp(false));
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  Run(8);  // 84 s: past the end the 420 armed, the BYE still unanswered
  EXPECT_EQ(_status.events, std::vector<std::string>({"connected"}));
  for (std::string again = _inbox.Arrived("BYE "); !again.empty(); again = _inbox.Arrived("BYE ")) {
    EXPECT_EQ(Value(again, "CSeq"), Value(bye, "CSeq")) << "only the BYE's retransmissions";
  }
}

// RFC 3261 14.1, RFC 3311 5.2: a refresh answered 491 (the peer's own offer pending) goes
// again after the caller's wait of 2.1 to 4 s, and its 200 keeps the session: no BYE before
// the 90 s expiry, no refresh error. A 491 is not a refusal. The re-send is bounded: a second
// 491 leaves the session to end with BYE shortly before it expires (RFC 4028 10).
void VoipOutgoingTimerTest::RefreshAnswered491GoesAgain(const char* method, bool twice) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  _config->SetValue("VoIP", "SessionExpireMethod", method);
  const std::string prefix = std::string(method) + " ";
  Dial();
  Respond("200 OK", kAnswer, "Require: timer\r\nSession-Expires: 90;refresher=uac\r\n");
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  auto answer = [this](const std::string& request, const std::string& status,
                       const std::string& extra) {
    bool offer = request.find("\r\n\r\nv=") != std::string::npos;
    std::string sdp = offer ? kAnswer : "";
    _bob.SendTo(_port, "SIP/2.0 " + status + "\r\n" + siptest::Line(request, "Via") + "\r\n" +
                           siptest::Line(request, "From") + "\r\n" + siptest::Line(request, "To") +
                           "\r\n" + siptest::Line(request, "Call-ID") + "\r\n" +
                           siptest::Line(request, "CSeq") + "\r\n" + extra +
                           (sdp.empty() ? "" : "Content-Type: application/sdp\r\n") +
                           "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
  };
  // The next request with a CSeq above cseq that came during the seconds run, empty for none
  // (retransmissions of the answered one are passed over).
  auto next = [this, &prefix](int cseq, int seconds) {
    for (int s = 0; s <= seconds; ++s) {
      for (std::string u = _inbox.Arrived(prefix); !u.empty(); u = _inbox.Arrived(prefix)) {
        if (std::stoi(Value(u, "CSeq")) > cseq) return u;
      }
      if (s < seconds) Run(1);
    }
    return std::string();
  };
  Run(46);
  std::string refresh = _inbox.Next(prefix);
  ASSERT_FALSE(refresh.empty());
  const int cseq = std::stoi(Value(refresh, "CSeq"));
  answer(refresh, "491 Request Pending", "");
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  EXPECT_EQ(next(cseq, 2), "") << "not before 2.1 s";
  std::string again = next(cseq, 3);
  ASSERT_FALSE(again.empty()) << "the refresh goes again within 4 s";
  if (twice) {
    answer(again, "491 Request Pending", "");
    EXPECT_EQ(next(std::stoi(Value(again, "CSeq")), 30), "") << "not sent a third time";
    Run(5);  // past 80 s after the first 200, before 90
    EXPECT_FALSE(_inbox.Next("BYE ").empty()) << "BYE before the session expires at 90 s";
    EXPECT_EQ(_status.events, std::vector<std::string>({"connected", "refresh-error"}));
    _config->DeleteValue("VoIP", "SessionExpireMethod");
    return;
  }
  answer(again, "200 OK", "Require: timer\r\nSession-Expires: 90;refresher=uac\r\n");
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  Run(32);  // 83 s after the first 200, 32 after the refresh
  EXPECT_EQ(_inbox.Arrived("BYE "), "") << "the refreshed session goes on";
  for (const std::string& e : _status.events) EXPECT_NE(e, "refresh-error");
  _config->DeleteValue("VoIP", "SessionExpireMethod");
}

TEST_F(VoipOutgoingTimerTest, ARefreshUpdateAnswered491GoesAgainAfterTheWaitAndKeepsTheSession) {
  RefreshAnswered491GoesAgain("UPDATE", false);
}

TEST_F(VoipOutgoingTimerTest, ARefreshReInviteAnswered491GoesAgainAfterTheWaitAndKeepsTheSession) {
  RefreshAnswered491GoesAgain("INVITE", false);
}

TEST_F(VoipOutgoingTimerTest, ARefreshAnswered491TwiceEndsTheSessionWithByeShortlyBeforeItExpires) {
  RefreshAnswered491GoesAgain("UPDATE", true);
}

// RFC 4028 6 and RFC 3261 8.1.3.5: after 422 the INVITE goes again as the same request, its
// Call-ID, From (tag included) and To kept and its CSeq number one higher, with a
// Session-Expires of at least the Min-SE of the 422 and that Min-SE.
TEST_F(VoipOutgoingTimerTest, InviteRefused422GoesAgainInTheSameCallWithTheMinSe) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  Dial();
  EXPECT_EQ(Value(_invite, "Session-Expires"), "360;refresher=uac");
  const std::string first = _invite;
  Respond("422 Session Interval Too Small", "", "Min-SE: 1800\r\n");
  EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
  std::string again = _inbox.Next("INVITE ");
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Value(again, "Call-ID"), Value(first, "Call-ID"));
  EXPECT_EQ(Value(again, "From"), Value(first, "From"));
  EXPECT_EQ(Value(again, "To"), Value(first, "To"));
  const int cseq = atoi(Value(first, "CSeq").c_str());
  EXPECT_EQ(Value(again, "CSeq"), std::to_string(cseq + 1) + " INVITE");
  EXPECT_EQ(Value(again, "Session-Expires"), "1800;refresher=uac");
  EXPECT_EQ(Value(again, "Min-SE"), "1800");
  _invite = again;
  Respond("200 OK", kAnswer, "Require: timer\r\nSession-Expires: 1800;refresher=uac\r\n");
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"connected"}));
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
}

// RFC 4028 7.1 and 7.4: a UA that asked for session timers says so in its later requests too,
// though the 2xx named no interval: a refresh re-INVITE and a hold re-INVITE carry
// Session-Expires and "timer" in Supported; after 422 the refresh goes again with an interval
// of at least the Min-SE and that Min-SE (RFC 4028 6).
TEST_F(VoipOutgoingTimerTest, ReInvitesOfThisSideCarryTheTimerAndA422RaisesIt) {
  _config->SetValue("VoIP", "UseSessionExpire", "1");
  Dial();
  Respond("200 OK", kAnswer);
  PumpUntil(1);
  ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  const char held[] =
      "v=0\r\no=bob 2890844527 2890844528 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
  struct Case {
    const char* what;
    std::function<bool()> send;
    const char* answer;
  } const cases[] = {
      {"refresh", [this] { return _call->SessionRefresh(VString("INVITE")); }, kAnswer},
      {"hold", [this] { return _call->Hold(1, "INVITE", 4); }, held},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.send());
    std::string reInvite = _inbox.Next("INVITE ");
    ASSERT_FALSE(reInvite.empty());
    EXPECT_EQ(Value(reInvite, "Session-Expires"), "360;refresher=uac");
    EXPECT_NE(Value(reInvite, "Supported").find("timer"), std::string::npos) << reInvite;
    RespondTo(reInvite, "422 Session Interval Too Small", "", "Min-SE: 1800\r\n");
    std::string again;
    do {
      again = _inbox.Next("INVITE ");
    } while (!again.empty() && Value(again, "CSeq") == Value(reInvite, "CSeq"));
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(Value(again, "Session-Expires"), "1800;refresher=uac");
    EXPECT_EQ(Value(again, "Min-SE"), "1800");
    EXPECT_NE(Value(again, "Supported").find("timer"), std::string::npos) << again;
    size_t before = _status.events.size();
    RespondTo(again, "200 OK", c.answer);
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
    if (std::string(c.what) == "hold") PumpUntil(before + 1);
  }
  EXPECT_EQ(_status.events.back(), "hold 0 200");
}

}  // namespace
