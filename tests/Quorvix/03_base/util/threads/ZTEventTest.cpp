#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ZTEvent.h"
#include "ZtTestLog.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class ZTEventTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(event.init());
  }
  ZTEvent event;
};

TEST_F(ZTEventTest, ZeroWaitAnswersAtOnceAndClears) {
  Clock::time_point start = Clock::now();
  EXPECT_EQ(event.wait(0), 0);
  EXPECT_LT(ElapsedMs(start), 50);
  ASSERT_TRUE(event.set());
  EXPECT_EQ(event.wait(0), 1);
  EXPECT_EQ(event.wait(0), 0);  // auto-reset
}

TEST_F(ZTEventTest, SetBeforeWaitIsNotLost) {
  ASSERT_TRUE(event.set());
  Clock::time_point start = Clock::now();
  EXPECT_EQ(event.wait(ZTEvent::kInfinite), 1);
  EXPECT_LT(ElapsedMs(start), 50);
  ASSERT_TRUE(event.set());
  EXPECT_EQ(event.wait(100), 1);
  EXPECT_EQ(event.wait(0), 0);
}

TEST_F(ZTEventTest, TimedWaitTimesOut) {
  const zt_u32 kCases[] = {1, 30, 100};
  for (zt_u32 ms : kCases) {
    Clock::time_point start = Clock::now();
    EXPECT_EQ(event.wait(ms), 0) << ms;
    const long took = ElapsedMs(start);
    EXPECT_GE(took, static_cast<long>(ms) - 1) << ms;
    EXPECT_LT(took, static_cast<long>(ms) + 1000) << ms;
  }
}

TEST_F(ZTEventTest, ResetClearsASetEvent) {
  ASSERT_TRUE(event.set());
  ASSERT_TRUE(event.reset());
  EXPECT_EQ(event.wait(0), 0);
}

TEST_F(ZTEventTest, SetFromAnotherThreadWakesTheWaiter) {
  const zt_u32 kTimeouts[] = {ZTEvent::kInfinite, 5000};
  for (zt_u32 timeout : kTimeouts) {
    std::thread setter([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      event.set();
    });
    Clock::time_point start = Clock::now();
    EXPECT_EQ(event.wait(timeout), 1);
    EXPECT_LT(ElapsedMs(start), 2000);
    setter.join();
    EXPECT_EQ(event.wait(0), 0);
  }
}

TEST_F(ZTEventTest, OneSetWakesEveryWaiter) {
  std::atomic<int> entered{0};
  zt_event_wait_ret results[2] = {-2, -2};
  std::thread waiters[2];
  for (int i = 0; i < 2; ++i) {
    waiters[i] = std::thread([&, i] {
      entered.fetch_add(1);
      results[i] = event.wait(5000);
    });
  }
  while (entered.load() < 2) {
    std::this_thread::yield();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both blocked in the wait
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(event.set());
  for (std::thread& t : waiters) {
    t.join();
  }
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 1);
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(event.wait(0), 0);
}

TEST_F(ZTEventTest, HandOffBetweenThreadsLosesNoSet) {
  // A producer sets once per item; the consumer re-tests its own condition after each wake.
  const int kItems = 2000;
  std::atomic<int> produced{0};
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      produced.fetch_add(1);
      event.set();
    }
  });
  int consumed = 0;
  Clock::time_point start = Clock::now();
  while (consumed < kItems && ElapsedMs(start) < 10000) {
    if (produced.load() > consumed) {
      consumed = produced.load();
      continue;
    }
    event.wait(100);
  }
  producer.join();
  EXPECT_EQ(consumed, kItems);
}

using ZTEventUninitialised = ZtLogTest;

TEST_F(ZTEventUninitialised, OperationsFailWithoutInit) {
  ZTEvent event;
  EXPECT_FALSE(event.set());
  EXPECT_FALSE(event.reset());
  EXPECT_EQ(event.wait(0), -1);
  EXPECT_TRUE(Logged("not yet initialized")) << Dump();
}

TEST_F(ZTEventTest, SecondInitSucceedsWithANotice) {
  ASSERT_TRUE(event.set());
  EXPECT_TRUE(event.init());
  EXPECT_TRUE(Logged("already initialized")) << Dump();
  EXPECT_EQ(event.wait(0), 1);  // the state is kept
}

}  // namespace
