// Automatic refresh and expiry on the fake clock, a kernel socket as the notifier: the period
// is the rate's share of the granted expiry, refreshes go out every period, pause stops them,
// resume refreshes at once, an expiry without refresh reports it and lets the dialog go, and
// the refresher's own refusals.
#include <gtest/gtest.h>

#include <string>

#include "OutDialog/OutDialogTestUtil.h"
#include "QH_TestClock.h"
#include "SipKernelPeer.h"
#include "SubscriberTestUtil.h"

namespace {

using outtest::HeaderOf;
using refertest::Logged;

class SubscriberRefresherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    ASSERT_TRUE(_stack.Start());
    _peer.OnlyFrom(_stack.port);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _subscribers.clear();
    subtest::Refresher()->StopAllRefresh();
    _stack.Stop();
    QH_TestClockRemove();
  }
  // Fake time in one step, then what the peer got.
  std::string After(int ms) {
    QH_TestClockAdvance(ms);
    return _peer.Collect(60);
  }
  static int Count(const std::string& got, const std::string& what) {
    int n = 0;
    for (size_t at = got.find(what); at != std::string::npos; at = got.find(what, at + 1)) ++n;
    return n;
  }
  // A subscription accepted with expires seconds; its SUBSCRIBE answered.
  ISubscriber* Accepted(unsigned expires) {
    VRefPtr<ISubscriber> s = subtest::NewSubscriber("reg");
    s->SetRequestUri(("sip:bob@127.0.0.1:" + std::to_string(_peer.port)).c_str());
    s->SetSubscriberListener(&_listener);
    s->SetExpires(expires);
    EXPECT_TRUE(s->ExecuteSubscription());
    Accept(_peer.Next("SUBSCRIBE "), expires);
    EXPECT_EQ(s->GetSubscriberStatus(), 12);
    _subscribers.push_back(s);
    return s.Get();
  }
  void Accept(const std::string& subscribe, unsigned expires) {
    std::string to = HeaderOf(subscribe, "To");
    if (to.find("tag=") == std::string::npos) to += ";tag=n1";
    _peer.SendTo(_stack.port, "SIP/2.0 200 OK\r\nVia: " + HeaderOf(subscribe, "Via") +
                                  "\r\nFrom: " + HeaderOf(subscribe, "From") + "\r\nTo: " + to +
                                  "\r\nCall-ID: " + HeaderOf(subscribe, "Call-ID") +
                                  "\r\nCSeq: " + HeaderOf(subscribe, "CSeq") +
                                  "\r\nExpires: " + std::to_string(expires) +
                                  "\r\nContent-Length: 0\r\n\r\n");
    _peer.Collect(60);
  }

  refertest::LoopbackStack _stack;
  siptest::KernelPeer _peer{true};
  subtest::Listener _listener;
  std::vector<VRefPtr<ISubscriber> > _subscribers;
};

TEST_F(SubscriberRefresherTest, RefreshGoesOutEveryRateShareOfTheExpiry) {
  ISubscriber* s = Accepted(3600);
  EXPECT_FALSE(s->StartAutoRefresh(0));
  EXPECT_FALSE(s->StartAutoRefresh(100));
  EXPECT_TRUE(Logged("Invalid refresh rate"));
  ASSERT_TRUE(s->StartAutoRefresh(50));
  EXPECT_EQ(s->GetRefreshRate(), 50);
  EXPECT_TRUE(s->StartAutoRefresh(50));
  EXPECT_TRUE(Logged("This subscriber is already refreshing automatically"));
  // 3600 s at 50 %: 1,800,000 ms.
  EXPECT_EQ(Count(After(1799000), "SUBSCRIBE "), 0);
  std::string got = After(1000);
  ASSERT_EQ(Count(got, "SUBSCRIBE "), 1);
  EXPECT_EQ(s->GetSubscriberStatus(), 20);
  Accept(got, 3600);
  EXPECT_EQ(s->GetSubscriberStatus(), 22);
  got = After(1800000);
  ASSERT_EQ(Count(got, "SUBSCRIBE "), 1);
  Accept(got, 3600);
  EXPECT_EQ(_listener.Count("subscribed"), 3);
}

TEST_F(SubscriberRefresherTest, TwoSubscribersAreRefreshedEachOnItsOwnPeriod) {
  ISubscriber* shortOne = Accepted(600);
  ISubscriber* longOne = Accepted(3600);
  ASSERT_TRUE(shortOne->StartAutoRefresh(80));
  ASSERT_TRUE(longOne->StartAutoRefresh(80));
  EXPECT_EQ(subtest::Refresher()->NodeCount(), 2u);
  // 480,000 ms and 2,880,000 ms.
  int shortRefreshes = 0;
  for (int t = 480000; t <= 2880000; t += 480000) {
    std::string got = After(480000);
    ASSERT_GE(Count(got, "SUBSCRIBE "), 1) << t;
    ++shortRefreshes;
    std::string rest = got;
    while (!rest.empty()) {
      size_t at = rest.find("SUBSCRIBE ");
      if (at == std::string::npos) break;
      size_t next = rest.find("SUBSCRIBE ", at + 1);
      std::string one = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
      Accept(one, HeaderOf(one, "Expires") == "600" ? 600 : 3600);
      rest = next == std::string::npos ? "" : rest.substr(next);
    }
    EXPECT_EQ(Count(got, "SUBSCRIBE "), t == 2880000 ? 2 : 1) << t;
  }
  EXPECT_EQ(shortRefreshes, 6);
  EXPECT_EQ(shortOne->GetSubscriberStatus(), 22);
  EXPECT_EQ(longOne->GetSubscriberStatus(), 22);
}

TEST_F(SubscriberRefresherTest, PausedSubscriberIsNotRefreshedAndResumingRefreshesAtOnce) {
  // 3600 s at 10 %: every 360,000 ms, well inside the expiry.
  ISubscriber* s = Accepted(3600);
  EXPECT_FALSE(s->PauseAutoRefresh());
  ASSERT_TRUE(s->StartAutoRefresh(10));
  ASSERT_TRUE(s->PauseAutoRefresh());
  EXPECT_TRUE(s->PauseAutoRefresh());
  EXPECT_EQ(Count(After(720000), "SUBSCRIBE "), 0);
  ASSERT_TRUE(s->ResumeAutoRefresh());
  std::string got = _peer.Collect(60);
  ASSERT_EQ(Count(got, "SUBSCRIBE "), 1);
  Accept(got, 3600);
  EXPECT_FALSE(s->ResumeAutoRefresh());
  EXPECT_TRUE(Logged("This ISubscriber is not paused"));
  got = After(360000);
  EXPECT_EQ(Count(got, "SUBSCRIBE "), 1);
  Accept(got, 3600);
  ASSERT_TRUE(s->StopAutoRefresh());
  EXPECT_EQ(Count(After(360000), "SUBSCRIBE "), 0);
}

TEST_F(SubscriberRefresherTest, ExpiryWithoutRefreshIsReportedAndTheDialogGoes) {
  ISubscriber* s = Accepted(60);
  EXPECT_EQ(_stack.Dialogs(), 1u);
  After(59000);
  EXPECT_EQ(_listener.Count("expired"), 0);
  After(1000);
  EXPECT_EQ(_listener.Count("expired"), 1);
  EXPECT_EQ(_stack.Dialogs(), 0u);
  EXPECT_EQ(s->GetSubscriberStatus(), 12);
}

TEST_F(SubscriberRefresherTest, AcceptanceWithExpiresZeroArmsNoExpiry) {
  VRefPtr<ISubscriber> s = subtest::NewSubscriber("reg");
  s->SetRequestUri(("sip:bob@127.0.0.1:" + std::to_string(_peer.port)).c_str());
  s->SetSubscriberListener(&_listener);
  s->SetExpires(60);
  ASSERT_TRUE(s->ExecuteSubscription());
  Accept(_peer.Next("SUBSCRIBE "), 0);
  EXPECT_EQ(s->GetExpires(), 0u);
  After(120000);
  EXPECT_EQ(_listener.Count("expired"), 0);
}

TEST_F(SubscriberRefresherTest, RefresherRefusesWhatItDoesNotHold) {
  SubscriberRefresher* refresher = subtest::Refresher();
  EXPECT_FALSE(refresher->PauseAllRefresh());
  EXPECT_FALSE(refresher->ResumeAllRefresh());
  EXPECT_TRUE(Logged("No stored node"));
  ISubscriber* s = Accepted(600);
  ISubscriber* other = Accepted(600);
  EXPECT_FALSE(refresher->StopRefresh(static_cast<Subscriber*>(s)));
  ASSERT_TRUE(other->StartAutoRefresh(80));
  // Not registered, while another one is.
  EXPECT_TRUE(refresher->StopRefresh(static_cast<Subscriber*>(s)));
  EXPECT_TRUE(refresher->StopAllRefresh());
  EXPECT_FALSE(other->StopAutoRefresh());
  EXPECT_TRUE(other->StartAutoRefresh(80));
  EXPECT_TRUE(Logged("This subscriber is already refreshing automatically"));
  EXPECT_EQ(refresher->NodeCount(), 0u);
}

TEST_F(SubscriberRefresherTest, ResumingAllRefreshesEverySubscriberAtOnce) {
  ISubscriber* a = Accepted(3600);
  ISubscriber* b = Accepted(7200);
  ASSERT_TRUE(a->StartAutoRefresh(10));
  ASSERT_TRUE(b->StartAutoRefresh(10));
  ASSERT_TRUE(subtest::Refresher()->PauseAllRefresh());
  EXPECT_EQ(Count(After(1000000), "SUBSCRIBE "), 0);
  ASSERT_TRUE(subtest::Refresher()->ResumeAllRefresh());
  EXPECT_EQ(Count(_peer.Collect(60), "SUBSCRIBE "), 2);
  EXPECT_EQ(a->GetSubscriberStatus(), 20);
  EXPECT_EQ(b->GetSubscriberStatus(), 20);
}

}  // namespace
