// The 491 re-sender: the back-off of RFC 3261 14.1 (2.1 to 4 s in 10 ms units for the owner
// of the Call-ID, 0 to 2 s for the other side), one re-try in a row, the re-try on the fake
// clock, and a listener that is gone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "PendingRequestSender.h"
#include "QH_TestClock.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::Logged;

class Retries : public IPendingRequestListener {
 public:
  void OnExecutePendingRequest(const char* method, int isHold) override {
    seen.push_back(std::string(method) + " " + std::to_string(isHold));
  }
  std::vector<std::string> seen;
};

void Walk() { IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr); }

IInviteSession* FakeSession(int n) {
  static char slots[4];
  return reinterpret_cast<IInviteSession*>(&slots[n]);
}

class PendingRequestSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(1000000);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { QH_TestClockRemove(); }
};

TEST_F(PendingRequestSenderTest, BackOffFollowsTheRuleOfEachSide) {
  srand48(7);
  for (int i = 0; i < 2000; ++i) {
    int caller = PendingRequestSender::CreatePendingInterval(true);
    int callee = PendingRequestSender::CreatePendingInterval(false);
    ASSERT_GE(caller, 2100);
    ASSERT_LE(caller, 3990);
    ASSERT_EQ(caller % 10, 0);
    ASSERT_GE(callee, 0);
    ASSERT_LE(callee, 1990);
    ASSERT_EQ(callee % 10, 0);
  }
}

TEST_F(PendingRequestSenderTest, RetryFiresWithinTheCallersWindowWithMethodAndHoldFlag) {
  PendingRequestSender sender;
  Retries retries;
  sender.SetListener(&retries);
  ASSERT_TRUE(sender.AddPendingRequest(FakeSession(0), "UPDATE", true, true));
  EXPECT_TRUE(Logged("AddPendingRequest method=UPDATE, interval="));
  QH_TestClockAdvance(2099);
  Walk();
  EXPECT_TRUE(retries.seen.empty());
  QH_TestClockAdvance(3990 - 2099);
  Walk();
  ASSERT_EQ(retries.seen.size(), 1u);
  EXPECT_EQ(retries.seen[0], "UPDATE 1");
  EXPECT_EQ(sender.GetPendingCount(), 0u);
  EXPECT_TRUE(Logged("retransmission received 491 request."));
}

TEST_F(PendingRequestSenderTest, OnlyEveryOtherRefusalIsRetried) {
  PendingRequestSender sender;
  Retries retries;
  sender.SetListener(&retries);
  ASSERT_TRUE(sender.AddPendingRequest(FakeSession(0), "INVITE", false, false));
  QH_TestClockAdvance(2000);
  Walk();
  ASSERT_EQ(retries.seen.size(), 1u);
  // The 491 to the re-try itself.
  EXPECT_FALSE(sender.AddPendingRequest(FakeSession(0), "INVITE", false, false));
  EXPECT_TRUE(Logged("retry count is max, and count reset"));
  EXPECT_EQ(sender.GetRetryCount(), 0u);
  // A later one in the same call.
  EXPECT_TRUE(sender.AddPendingRequest(FakeSession(0), "INVITE", false, false));
}

TEST_F(PendingRequestSenderTest, RefusalsWhileARetryWaitsKeepTheOneEntry) {
  PendingRequestSender sender;
  ASSERT_TRUE(sender.AddPendingRequest(FakeSession(1), "INVITE", true, false));
  EXPECT_FALSE(sender.AddPendingRequest(FakeSession(1), "INVITE", true, false));
  EXPECT_TRUE(Logged("retry count is max, and count reset"));
  EXPECT_FALSE(sender.AddPendingRequest(FakeSession(1), "INVITE", true, false));
  EXPECT_TRUE(Logged("Already being executed."));
  EXPECT_EQ(sender.GetRetryCount(), 1u);
  EXPECT_EQ(sender.GetPendingCount(), 1u);
}

TEST_F(PendingRequestSenderTest, TimerOfAGoneListenerSendsNothingAndKeepsTheEntry) {
  PendingRequestSender sender;
  {
    Retries gone;
    sender.SetListener(&gone);
    ASSERT_TRUE(sender.AddPendingRequest(FakeSession(2), "INVITE", true, false));
  }
  QH_TestClockAdvance(4000);
  Walk();
  EXPECT_EQ(sender.GetPendingCount(), 1u);
  EXPECT_FALSE(Logged("retransmission received 491 request."));
  EXPECT_TRUE(sender.RemovePendingRequest(FakeSession(2)));
  EXPECT_TRUE(Logged("remove index = 0"));
  EXPECT_FALSE(sender.RemovePendingRequest(FakeSession(2)));
  sender.Clear();
  EXPECT_EQ(sender.GetRetryCount(), 0u);
}

}  // namespace
