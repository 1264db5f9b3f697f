// The session timer (RFC 4028) on the fake clock, against a kernel UDP peer on loopback: as
// refresher after our own call (re-INVITE or UPDATE after interval x ratio, 422 with Min-SE,
// the answer's Session-Expires naming the refresher and the interval), as the peer's partner
// after its call (its refresh re-INVITE and UPDATE answered with Session-Expires and
// Require: timer, the ACK of the answer), the interval passing, and the registry of running
// timers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "InviteSession/InviteSessionRefresher.h"
#include "InviteSessionTestUtil.h"
#include "QH_TestClock.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApiTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using invitetest::Value;
using siptest::Line;

const char kOurSdp[] =
    "v=0\r\no=alice 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 40000 RTP/AVP 0\r\n";
const char kBobSdp[] =
    "v=0\r\no=bob 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 50000 RTP/AVP 0\r\n";
const char kBobOtherSdp[] =
    "v=0\r\no=bob 7 8 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 50002 RTP/AVP 0\r\n";

bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0) return true;
  }
  return false;
}

// The CSeq value of the request after this one of the same method.
std::string NextCSeq(const std::string& request) {
  std::string cseq = Value(request, "CSeq");
  return std::to_string(std::stoi(cseq) + 1) + cseq.substr(cseq.find(' '));
}

VRefPtr<ISipContents> Sdp(const char* text) {
  VRefPtr<ISipContents> c;
  EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipContents(&c));
  c->SetContentType("application", "sdp");
  c->SetContent(text);
  return c;
}

VRefPtr<ISipHeaders> Headers(std::initializer_list<std::pair<const char*, const char*> > list) {
  VRefPtr<ISipHeaders> h;
  EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
  for (const auto& each : list) h->AddHeader(each.first, each.second);
  return h;
}

// "refreshed <result> <request method> <response code>" and "error <n>".
class TimerReports : public IInviteSessionRefresherListener {
 public:
  void OnRefreshed(IInviteSession*, int result, ISipRequest* request, ISipResponse* response,
                   void*) override {
    seen.push_back("refreshed " + std::to_string(result) + " " +
                   (request ? std::to_string(request->GetMethod()) : "-") + " " +
                   (response ? std::to_string(response->GetResponseCode()) : "-"));
  }
  void OnRefreshError(IInviteSession*, int error, void*) override {
    seen.push_back("error " + std::to_string(error));
  }
  std::vector<std::string> seen;
};

class StateReports : public IInviteSessionStateListener {
 public:
  void OnReceivedInviteResponse(IInviteSession*, int isReInvite, ISipResponse* r,
                                void*) override {
    seen.push_back("response " + std::to_string(r->GetResponseCode()) + " " +
                   std::to_string(isReInvite));
  }
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override {
    seen.push_back("reinvite");
  }
  void OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedCancel(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedAck(IInviteSession*, int isReInvite, ISipRequest*, void*) override {
    seen.push_back("ack " + std::to_string(isReInvite));
  }
  void OnErrorAck(IInviteSession*, int isReInvite, void*) override {
    seen.push_back("errorack " + std::to_string(isReInvite));
  }
  void OnReceivedBye(IInviteSession*, ISipRequest*, void*) override {}
  void OnClosed(IInviteSession*, int, unsigned long, ISipRequest*, ISipResponse*, void*) override {}
  std::vector<std::string> seen;
};

class Taker : public IInviteSessionListener {
 public:
  int OnSessionIncoming(IInviteSession* session, ISipRequest*, void*) override {
    taken = static_cast<InviteSession*>(session);
    taken->SetInviteSessionStateListener(state, nullptr);
    return 0;
  }
  StateReports* state = nullptr;
  VRefPtr<InviteSession> taken;
};

class RefresherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    ASSERT_TRUE(Manager()->Start(false));
    VRefPtr<IInviteSessionRefresher> made;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSessionRefresher(
        &made));
    _refresher = static_cast<InviteSessionRefresher*>(made.Get());
    _refresher->SetInviteSessionRefresherListener(&_timer, nullptr);
    _refresher->SetLocalSdp(Sdp(kOurSdp).Get());
    _refresher->SetRemoteSdp(Sdp(kBobSdp).Get());
  }
  void TearDown() override {
    if (_refresher) _refresher->StopRefresh();
    _refresher = nullptr;
    _session = nullptr;
    _taker.taken = nullptr;
    Manager()->RemoveListener(&_taker);
    Manager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    QH_TestClockRemove();
  }
  static IInviteSessionManager* Manager() {
    return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  }
  static InviteSessionRefresherManager* Registry() {
    return static_cast<InviteSessionRefresherManager*>(
        IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionRefresherManager());
  }
  // Our call to Bob (with headers of the INVITE), answered with his SDP and acknowledged.
  void CallBob(ISipHeaders* headers = nullptr) {
    VRefPtr<IInviteSession> made;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made));
    _session = static_cast<InviteSession*>(made.Get());
    _session->SetInviteSessionStateListener(&_state, nullptr);
    std::string uri = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
    ASSERT_TRUE(_session->Invite(uri.c_str(), headers, Sdp(kOurSdp).Get()));
    std::string invite = _inbox.Next("INVITE ");
    ASSERT_FALSE(invite.empty());
    _bobTo = Line(invite, "To") + ";tag=bt";
    _invite = invite;
    Reply(invite, "200 OK", "Contact: <" + uri + ">\r\n", kBobSdp, _bobTo);
    for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Accepted; ++i) {
      siptest::PumpOnce();
    }
    ASSERT_TRUE(_session->Ack(nullptr, nullptr, nullptr));
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    ASSERT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
    _state.seen.clear();
    _session->SetRefresher(_refresher.Get());
  }
  // Bob's call to us, answered with our SDP and acknowledged.
  void BobCalls() {
    _taker.state = &_state;
    Manager()->AddListener(&_taker, nullptr);
    _bob.SendTo(_port, BobRequest("INVITE", 1, "Session-Expires: 90;refresher=uac\r\n", kBobSdp));
    for (int i = 0; i < 300 && !_taker.taken; ++i) siptest::PumpOnce();
    ASSERT_TRUE(_taker.taken);
    _session = _taker.taken.Get();
    VRefPtr<ISipHeaders> h =
        Headers({{"Contact", ("<sip:alice@127.0.0.1:" + std::to_string(_port) + ">").c_str()}});
    ASSERT_TRUE(_session->Accept(h.Get(), Sdp(kOurSdp).Get()));
    std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
    ASSERT_FALSE(ok.empty());
    std::string to = Value(ok, "To");
    _ourTag = to.substr(to.find("tag=") + 4);
    _bob.SendTo(_port, BobRequest("ACK", 1, ""));
    for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Confirmed; ++i) {
      siptest::PumpOnce();
    }
    ASSERT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
    _state.seen.clear();
    _session->SetRefresher(_refresher.Get());
  }
  std::string BobRequest(const std::string& method, int cseq, const std::string& extra,
                         const std::string& body = "") {
    return method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
           method + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=bobtag\r\n"
           "To: <sip:alice@example.com>" + (_ourTag.empty() ? "" : ";tag=" + _ourTag) + "\r\n"
           "Call-ID: refresh-1@127.0.0.1\r\nCSeq: " + std::to_string(cseq) + " " + method +
           "\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) + ">\r\n" + extra +
           (body.empty() ? "" : "Content-Type: application/sdp\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // Bob's answer to what we sent.
  void Reply(const std::string& request, const std::string& status, const std::string& extra,
             const std::string& body = "", const std::string& to = "") {
    _bob.SendTo(_port, "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" +
                           Line(request, "From") + "\r\n" + (to.empty() ? Line(request, "To") : to) +
                           "\r\n" + Line(request, "Call-ID") + "\r\n" + Line(request, "CSeq") +
                           "\r\n" + extra +
                           (body.empty() ? "" : "Content-Type: application/sdp\r\n") +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // Fake time in steps of step ms, the stack pumped after each.
  void Run(int ms, int step = 500) {
    for (int t = 0; t < ms; t += step) {
      QH_TestClockAdvance(step);
      siptest::PumpOnce();
    }
  }
  template <class Condition>
  void PumpUntil(Condition done) {
    for (int i = 0; i < 300 && !done(); ++i) siptest::PumpOnce();
  }

  siptest::KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  std::string _bobTo;
  std::string _invite;
  std::string _ourTag;
  VRefPtr<InviteSession> _session;
  VRefPtr<InviteSessionRefresher> _refresher;
  TimerReports _timer;
  StateReports _state;
  Taker _taker;
};

TEST_F(RefresherTest, StartNeedsAConfirmedSessionAndBothSdps) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_refresher->StartRefresh(1, 90, 0.5f));
  EXPECT_TRUE(Logged("Refresher is not set to IInviteSession"));
  VRefPtr<IInviteSession> made;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made));
  made->SetRefresher(_refresher.Get());
  EXPECT_EQ(made->GetRefresher(), _refresher.Get());
  EXPECT_FALSE(_refresher->StartRefresh(1, 90, 0.5f));
  EXPECT_TRUE(Logged("Refresher cannot start at this status (0)"));
  static_cast<InviteSession*>(made.Get())->SetSessionStatus(ISS_Confirmed);
  VRefPtr<IInviteSessionRefresher> bare;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSessionRefresher(
      &bare));
  made->SetRefresher(bare.Get());
  EXPECT_FALSE(bare->StartRefresh(1, 90, 0.5f));
  EXPECT_TRUE(Logged("_remoteSdp is NULL"));
  bare->SetRemoteSdp(Sdp(kBobSdp).Get());
  EXPECT_FALSE(bare->StartRefresh(1, 90, 0.5f));
  EXPECT_TRUE(Logged("_localSdp is NULL"));
  bare->SetRefreshMethod(3);
  EXPECT_TRUE(Logged("Unknown method"));
  EXPECT_EQ(bare->GetRefreshMethod(), 1);
  EXPECT_FALSE(bare->PauseRefresh());
  EXPECT_FALSE(bare->ResumeRefresh());
}

// RFC 4028 7.4 / 10: the refresher sends at the share of the interval; a 2xx naming us again
// with the same interval and SDP changes nothing and the timers start over.
TEST_F(RefresherTest, ReInviteRefreshGoesOutAtHalfTheIntervalAndAnUnchangedAnswerRearms) {
  CallBob();
  ASSERT_TRUE(_refresher->StartRefresh(1, 1800, 0.5f));
  EXPECT_EQ(Registry()->Count(), 1u);
  Run(870000, 29000);
  Run(29000, 1000);
  EXPECT_TRUE(_inbox.Peek().empty()) << _inbox.Peek();
  Run(2000);
  std::string refresh = _inbox.Next("INVITE ");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(Value(refresh, "Session-Expires"), "1800;refresher=uac");
  EXPECT_EQ(Value(refresh, "Supported"), "timer");
  EXPECT_NE(refresh.find("m=audio 40000 RTP/AVP 0"), std::string::npos) << "our SDP goes along";
  Reply(refresh, "200 OK", "Session-Expires: 1800;refresher=uac\r\nRequire: timer\r\n", kBobSdp);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_TRUE(_state.seen.empty()) << "the refresh never reaches the session's listener";
  EXPECT_TRUE(_refresher->IsRunning());
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Idle);
  // Started over: the next refresh 900 s after this one, not before.
  Run(870000, 29000);
  Run(27000, 1000);
  EXPECT_EQ(_inbox.Peek().find("INVITE "), std::string::npos);
  Run(5000);
  EXPECT_FALSE(_inbox.Next("INVITE ").empty());
}

TEST_F(RefresherTest, AnswerWithAnotherIntervalOrRefresherStopsTheTimer) {
  struct Case {
    const char* expires;
    const char* sdp;
    const char* report;
  } const cases[] = {
      {"3600;refresher=uac", kBobSdp, "refreshed 3 - 200"},
      {"90;refresher=uas", kBobSdp, "refreshed 2 - 200"},
      {"90;refresher=UAC", kBobOtherSdp, "refreshed 4 - 200"},
      {"120;refresher=uas", kBobOtherSdp, "refreshed 5 - 200"},
  };
  CallBob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires);
    _timer.seen.clear();
    ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
    ASSERT_TRUE(_refresher->Refresh(nullptr, nullptr, nullptr));
    std::string refresh = _inbox.Next("INVITE ");
    ASSERT_FALSE(refresh.empty());
    Reply(refresh, "200 OK", std::string("Session-Expires: ") + c.expires + "\r\n", c.sdp);
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
    EXPECT_EQ(_timer.seen, std::vector<std::string>({c.report}));
    EXPECT_FALSE(_refresher->IsRunning());
    EXPECT_EQ(Registry()->Count(), 0u);
  }
}

// RFC 4028 7.4 and 6: a 422 names the smallest interval; the refresh goes again with it.
TEST_F(RefresherTest, UpdateRefused422IsSentAgainWithTheMinSeInterval) {
  CallBob();
  _refresher->SetRefreshMethod(2);
  ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
  Run(46000);
  std::string first = _inbox.Next("UPDATE ");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Value(first, "Session-Expires"), "90;refresher=uac");
  EXPECT_EQ(Value(first, "Content-Length"), "0");
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_refresher->Refresh(nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("Cannot send UPDATE at this time"));
  Reply(first, "422 Session Interval Too Small", "Min-SE: 3600\r\n");
  // Passing over the first one's retransmissions (Timer E).
  std::string again = _inbox.Next("UPDATE ", NextCSeq(first));
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Value(again, "Session-Expires"), "3600;refresher=uac");
  Reply(again, "200 OK", "Session-Expires: 3600;refresher=uac\r\nRequire: timer\r\n");
  PumpUntil([&] { return !_timer.seen.empty(); });
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_EQ(_refresher->GetSessionExpireTime(), 3600);
  EXPECT_TRUE(_refresher->IsRunning());
  EXPECT_TRUE(_state.seen.empty());
}

TEST_F(RefresherTest, RefusalWithoutMinSeIsAnErrorKeepingTheResponse) {
  CallBob();
  _refresher->SetRefreshMethod(2);
  ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
  _refresher->SetRefreshHeaders(Headers({{"X-Keep", "1"}, {"x-why", "stored"}}).Get());
  ASSERT_TRUE(_refresher->Refresh("X-Why", "test", nullptr));
  std::string sent = _inbox.Next("UPDATE ");
  ASSERT_FALSE(sent.empty());
  // The stored refresh headers go along, the one named in the call in place of its own.
  EXPECT_EQ(Value(sent, "X-Why"), "test");
  EXPECT_EQ(sent.find("stored"), std::string::npos) << sent;
  EXPECT_EQ(Value(sent, "X-Keep"), "1");
  Reply(sent, "422 Session Interval Too Small", "");
  PumpUntil([&] { return !_timer.seen.empty(); });
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 4"}));
  ASSERT_NE(_refresher->GetRefreshErrorResponse(), nullptr);
  EXPECT_EQ(_refresher->GetRefreshErrorResponse()->GetResponseCode(), 422u);
  EXPECT_FALSE(_refresher->IsRunning());
}

// A proxy that challenges every refresh: each refresh request is sent again after five
// challenges at most, the sixth fails the refresh as any refusal does (error 4 with that
// response), and the next refresh has its own five.
TEST_F(RefresherTest, ChallengeLoopOfOneRefreshEndsAfterFiveResends) {
  struct Case {
    int method;
    const char* request;
    const char* status;
    const char* challenge;
  } const cases[] = {
      // The session sends a re-INVITE again after a 407 only; an UPDATE goes again after 422.
      {1, "INVITE ", "407 Proxy Authentication Required",
       "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\r\n"},
      {2, "UPDATE ", "422 Session Interval Too Small", "Min-SE: 120\r\n"},
  };
  CallBob();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + c.status);
    _refresher->SetRefreshMethod(c.method);
    for (int refresh = 0; refresh < 2; ++refresh) {
      _timer.seen.clear();
      ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
      ASSERT_TRUE(_refresher->Refresh(nullptr, nullptr, nullptr));
      std::string request = _inbox.Next(c.request);
      ASSERT_FALSE(request.empty());
      for (int resend = 1; resend <= 5; ++resend) {
        Reply(request, c.status, c.challenge);
        request = _inbox.Next(c.request, NextCSeq(request));
        ASSERT_FALSE(request.empty()) << "re-send " << resend;
      }
      Reply(request, c.status, c.challenge);
      PumpUntil([&] { return !_timer.seen.empty(); });
      EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 4"}));
      ASSERT_NE(_refresher->GetRefreshErrorResponse(), nullptr);
      EXPECT_EQ(_refresher->GetRefreshErrorResponse()->GetResponseCode(),
                static_cast<uint32_t>(atoi(c.status)));
      // A sixth re-send would have gone with the answer to the sixth challenge, or on a timer
      // the fake clock now passes.
      Run(5000);
      EXPECT_TRUE(_inbox.Arrived(c.request, NextCSeq(request)).empty()) << "no sixth re-send";
      EXPECT_FALSE(_refresher->IsRunning());
      EXPECT_EQ(_session->GetSessionStatus(), ISS_Confirmed) << "the call goes on";
    }
  }
}

// RFC 3261 17.1.1.2: Timer B ends the unanswered refresh re-INVITE; the timer, not the
// session's listener, hears the 408.
TEST_F(RefresherTest, RefreshReInviteTimingOutIsError4With408) {
  CallBob();
  ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
  ASSERT_TRUE(_refresher->Refresh(nullptr, nullptr, nullptr));
  ASSERT_FALSE(_inbox.Next("INVITE ").empty());
  Run(33000);
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 4"}));
  ASSERT_NE(_refresher->GetRefreshErrorResponse(), nullptr);
  EXPECT_EQ(_refresher->GetRefreshErrorResponse()->GetResponseCode(), 408u);
  EXPECT_TRUE(_state.seen.empty());
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Idle);
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
}

// RFC 4028 10: without a successful refresh the session is over when the interval passes;
// the side that does not refresh ends it min(32 s, interval / 3) before, so its BYE is in time.
TEST_F(RefresherTest, IntervalPassingWithoutRefreshIsError6) {
  CallBob();
  _refresher->SetRefreshMethod(2);
  ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
  Run(46000);
  ASSERT_FALSE(_inbox.Next("UPDATE ").empty());  // never answered: 408 after Timer F
  Run(33000);
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 4"}));
  ASSERT_NE(_refresher->GetRefreshErrorResponse(), nullptr);
  EXPECT_EQ(_refresher->GetRefreshErrorResponse()->GetResponseCode(), 408u);

  _timer.seen.clear();
  struct Case {
    unsigned interval;
    int endsAfterMs;
  } const cases[] = {{90, 60000}, {300, 268000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    _timer.seen.clear();
    ASSERT_TRUE(_refresher->StartRefresh(2, c.interval, 0.5f));
    Run(c.endsAfterMs - 1000);
    EXPECT_TRUE(_timer.seen.empty());
    Run(1500);
    EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 6"}));
    EXPECT_FALSE(_refresher->IsRunning());
  }
}

// A peer may name any interval (delta-seconds, RFC 4028 4): one of 3,000,000 s (some 35 days)
// runs on both sides, neither refreshed nor ended a minute on, where its milliseconds overflowed
// an int (undefined; the sanitized build stopped on it) and the timers were given negative
// intervals.
TEST_F(RefresherTest, AnIntervalBeyondATimersReachRunsOn) {
  CallBob();
  for (int role : {1, 2}) {
    SCOPED_TRACE(role);
    _timer.seen.clear();
    ASSERT_TRUE(_refresher->StartRefresh(role, 3000000u, 0.5f));
    Run(60000);
    EXPECT_TRUE(_timer.seen.empty());
    EXPECT_TRUE(_inbox.Peek().empty()) << _inbox.Peek();
    EXPECT_TRUE(_refresher->IsRunning());
    ASSERT_TRUE(_refresher->StopRefresh());
  }
}

// RFC 4028 9: a request naming an interval below Min-SE (90 s) is refused 422 with the
// Min-SE, the initial INVITE and the in-dialog re-INVITE and UPDATE alike, in either form of
// the header name, with its reason phrase (RFC 4028 6: Session Interval Too Small); the call
// and its timer stay as they were.
TEST_F(RefresherTest, RequestsNamingLessThanMinSeAreRefused422) {
  _taker.state = &_state;
  Manager()->AddListener(&_taker, nullptr);
  std::string invite = BobRequest("INVITE", 1, "Session-Expires: 30;refresher=uac\r\n", kBobSdp);
  invite.replace(invite.find("refresh-1@"), 10, "brief-1@");
  _bob.SendTo(_port, invite);
  std::string refused = _inbox.Next("SIP/2.0 ", "1 INVITE");
  EXPECT_EQ(refused.substr(0, refused.find("\r\n")), "SIP/2.0 422 Session Interval Too Small");
  EXPECT_EQ(Value(refused, "Min-SE"), "90");
  EXPECT_FALSE(_taker.taken) << "no session is offered";
  Manager()->RemoveListener(&_taker);

  BobCalls();
  ASSERT_TRUE(_refresher->StartRefresh(2, 90, 0.5f));
  struct Case {
    const char* method;
    const char* expires;
  } const cases[] = {
      {"INVITE", "Session-Expires: 1;refresher=uac\r\n"},
      {"UPDATE", "x: 89\r\n"},
  };
  int cseq = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ++cseq;
    _bob.SendTo(_port, BobRequest(c.method, cseq, c.expires, kBobSdp));
    std::string answer = _inbox.Next("SIP/2.0 ", std::to_string(cseq) + " " + c.method);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "SIP/2.0 422 Session Interval Too Small");
    EXPECT_EQ(Value(answer, "Min-SE"), "90");
    EXPECT_TRUE(_state.seen.empty());
    EXPECT_TRUE(_timer.seen.empty());
    EXPECT_TRUE(_refresher->IsRunning());
    EXPECT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
    EXPECT_EQ(_session->GetReInviteStatus(), RIS_Idle);
  }
  // 90 itself is taken.
  _bob.SendTo(_port, BobRequest("UPDATE", ++cseq, "Session-Expires: 90;refresher=uac\r\n"));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", std::to_string(cseq) + " UPDATE").empty());
}

// RFC 4028 7.4: an interval below Min-SE, asked for or named in the peer's answer, is raised
// to it: refreshes go at half of 90 s, and an answer naming 1 s changes nothing.
TEST_F(RefresherTest, IntervalBelowMinSeIsRaisedToIt) {
  CallBob();
  ASSERT_TRUE(_refresher->StartRefresh(1, 1, 0.5f));
  EXPECT_EQ(_refresher->GetSessionExpireTime(), 90);
  Run(44000, 1000);
  EXPECT_TRUE(_inbox.Peek().empty()) << _inbox.Peek();
  Run(2000);
  std::string refresh = _inbox.Next("INVITE ");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(Value(refresh, "Session-Expires"), "90;refresher=uac");
  Reply(refresh, "200 OK", "Session-Expires: 1;refresher=uac\r\nRequire: timer\r\n", kBobSdp);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_TRUE(_refresher->IsRunning());
  EXPECT_EQ(_refresher->GetSessionExpireTime(), 90);
}

// RFC 4028 7.4: the Min-SE our INVITE asked for bounds the interval as 90 s does.
TEST_F(RefresherTest, OurInvitesMinSeBoundsTheIntervalToo) {
  CallBob(Headers({{"Min-SE", "600"}}).Get());
  ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
  EXPECT_EQ(_refresher->GetSessionExpireTime(), 600);
  ASSERT_TRUE(_refresher->Refresh(nullptr, nullptr, nullptr));
  std::string refresh = _inbox.Next("INVITE ");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(Value(refresh, "Session-Expires"), "600;refresher=uac");
  Reply(refresh, "200 OK", "Session-Expires: 90;refresher=uac\r\nRequire: timer\r\n", kBobSdp);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_EQ(_refresher->GetSessionExpireTime(), 600);
}

// RFC 4028 9: the peer's refresh re-INVITE with an unchanged SDP is answered by the timer
// itself, Session-Expires as received and Require: timer; its ACK completes the refresh.
TEST_F(RefresherTest, PeersRefreshReInviteIsAnsweredByTheTimerAndItsAckReported) {
  BobCalls();
  ASSERT_TRUE(_refresher->StartRefresh(2, 90, 0.5f));
  _bob.SendTo(_port, BobRequest("INVITE", 2, "Session-Expires: 90;refresher=uac\r\n", kBobSdp));
  std::string ok = _inbox.Next("SIP/2.0 200", "2 INVITE");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "Session-Expires"), "90;refresher=uac");
  EXPECT_EQ(Value(ok, "Require"), "timer");
  EXPECT_NE(ok.find("m=audio 40000 RTP/AVP 0"), std::string::npos) << ok;
  EXPECT_TRUE(_timer.seen.empty());
  _bob.SendTo(_port, BobRequest("ACK", 2, ""));
  PumpUntil([&] { return !_timer.seen.empty(); });
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_TRUE(_state.seen.empty()) << "neither the re-INVITE nor its ACK is the session's";
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Idle);

  // Another SDP is a real modification: the session's listener has it.
  _bob.SendTo(_port, BobRequest("INVITE", 3, "Session-Expires: 90;refresher=uac\r\n",
                                kBobOtherSdp));
  PumpUntil([&] { return !_state.seen.empty(); });
  EXPECT_EQ(_state.seen, std::vector<std::string>({"reinvite"}));
  EXPECT_EQ(_timer.seen.size(), 1u);
}

TEST_F(RefresherTest, PeersUpdateWithoutBodyIsAnsweredAndOneWithSdpIsNot) {
  invitetest::InDialogRequests inDialog;
  BobCalls();
  _session->SetInDialogRequestListener(&inDialog, nullptr);
  ASSERT_TRUE(_refresher->StartRefresh(2, 90, 0.5f));
  _bob.SendTo(_port, BobRequest("UPDATE", 2, "Session-Expires: 90;refresher=uac\r\n"));
  std::string ok = _inbox.Next("SIP/2.0 200", "2 UPDATE");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "Require"), "timer");
  EXPECT_EQ(Value(ok, "Session-Expires"), "90;refresher=uac");
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"refreshed 1 - -"}));
  EXPECT_TRUE(inDialog.requests.empty());

  // The peer hands us the refresher role: reported with its request, the timer stopped.
  _bob.SendTo(_port, BobRequest("UPDATE", 3, "Session-Expires: 90;refresher=uas\r\n"));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "3 UPDATE").empty());
  EXPECT_EQ(_timer.seen.back(), "refreshed 2 15 -");
  EXPECT_FALSE(_refresher->IsRunning());

  ASSERT_TRUE(_refresher->StartRefresh(2, 90, 0.5f));
  _bob.SendTo(_port, BobRequest("UPDATE", 4, "Session-Expires: 90;refresher=uac\r\n", kBobSdp));
  PumpUntil([&] { return !inDialog.requests.empty(); });
  ASSERT_EQ(inDialog.requests.size(), 1u) << "an UPDATE with SDP is the application's";
  EXPECT_EQ(_timer.seen.size(), 2u);
}

// RFC 4028 4: in the peer's refresh "uac" names the peer, so while we refresh it takes the
// role from us, and "uas" leaves it with us.
TEST_F(RefresherTest, PeersUpdateWhileWeRefreshNamesTheRefresherFromItsSide) {
  CallBob();
  struct Case {
    const char* expires;
    const char* report;
  } const cases[] = {{"90;refresher=uas", "refreshed 1 - -"},
                     {"90;refresher=uac", "refreshed 2 15 -"}};
  int cseq = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires);
    _timer.seen.clear();
    ASSERT_TRUE(_refresher->StartRefresh(1, 90, 0.5f));
    std::string from = _bobTo;
    from.replace(0, 3, "From:");
    std::string to = Line(_invite, "From");
    to.replace(0, 5, "To:");
    _bob.SendTo(_port, "UPDATE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                       ";branch=z9hG4bKup" + std::to_string(cseq) + "\r\n" + from + "\r\n" + to +
                       "\r\n" + Line(_invite, "Call-ID") + "\r\nCSeq: " + std::to_string(cseq) +
                       " UPDATE\r\nSession-Expires: " + c.expires +
                       "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(_inbox.Next("SIP/2.0 200", std::to_string(cseq) + " UPDATE").empty());
    EXPECT_EQ(_timer.seen, std::vector<std::string>({c.report}));
    ++cseq;
  }
  EXPECT_FALSE(_refresher->IsRunning());
}

// RFC 3261 13.3.1.4: the ACK of the timer's 200 never comes (Timer H, 64 T1).
TEST_F(RefresherTest, MissingAckOfTheAnsweredRefreshIsError5) {
  BobCalls();
  ASSERT_TRUE(_refresher->StartRefresh(2, 90, 0.5f));
  _bob.SendTo(_port, BobRequest("INVITE", 2, "Session-Expires: 90;refresher=uac\r\n", kBobSdp));
  ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "2 INVITE").empty());
  Run(33000);
  EXPECT_EQ(_timer.seen, std::vector<std::string>({"error 5"}));
  EXPECT_TRUE(_state.seen.empty());
  EXPECT_FALSE(_refresher->IsRunning());
}

TEST(RefresherManagerTest, StopAllStopsEveryRunningTimerOnce) {
  InviteSessionRefresherManager* registry = static_cast<InviteSessionRefresherManager*>(
      IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionRefresherManager());
  std::vector<VRefPtr<IInviteSession> > sessions;
  std::vector<VRefPtr<IInviteSessionRefresher> > timers;
  for (int i = 0; i < 3; ++i) {
    VRefPtr<IInviteSession> s;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&s));
    static_cast<InviteSession*>(s.Get())->SetSessionStatus(ISS_Confirmed);
    VRefPtr<IInviteSessionRefresher> r;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSessionRefresher(&r));
    r->SetLocalSdp(Sdp(kOurSdp).Get());
    r->SetRemoteSdp(Sdp(kBobSdp).Get());
    s->SetRefresher(r.Get());
    ASSERT_TRUE(r->StartRefresh(2, 90, 0.5f));
    sessions.push_back(s);
    timers.push_back(r);
  }
  ASSERT_TRUE(timers[0]->StartRefresh(2, 90, 0.5f));
  EXPECT_EQ(registry->Count(), 3u) << "a second start is not a second entry";
  EXPECT_FALSE(registry->PauseAllRefresh());
  EXPECT_FALSE(registry->ResumeAllRefresh());
  EXPECT_TRUE(registry->StopAllRefresh());
  EXPECT_EQ(registry->Count(), 0u);
  for (auto& r : timers) {
    EXPECT_FALSE(static_cast<InviteSessionRefresher*>(r.Get())->IsRunning());
  }
  EXPECT_TRUE(registry->PauseAllRefresh());
  // A session that goes takes its running timer out of the registry.
  ASSERT_TRUE(timers[1]->StartRefresh(2, 90, 0.5f));
  EXPECT_EQ(registry->Count(), 1u);
  sessions[1] = nullptr;
  EXPECT_EQ(registry->Count(), 0u);
}

}  // namespace
