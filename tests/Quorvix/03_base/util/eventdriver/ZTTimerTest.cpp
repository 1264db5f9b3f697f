#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "DriverProbe.h"
#include "ZTEvent.h"
#include "ZTTimer.h"
#include "ZTTimerManager.h"

namespace {

using namespace ztdriver;

// The test thread registers itself as a driver thread and pumps fireTimers by hand, so every
// expiry is checked against the fake clock exactly.
class ZTTimerPumpTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(manager().start());
    ASSERT_TRUE(manager().registerEventDriver());
  }
  void TearDown() override {
    manager().unregisterEventDriver();
    DriverTest::TearDown();
  }
  static ZTTimerManager& manager() { return ZTTimerManager::getSingleton(); }
};

TEST_F(ZTTimerPumpTest, DueTimersFireInExpiryOrderAndTheDelayToTheNextIsReturned) {
  TimerProbe probe;
  const zt_u32 kDelays[] = {30, 10, 20, 1000, 5};
  ZTTimer timers[5];
  for (size_t i = 0; i < 5; ++i) ASSERT_TRUE(timers[i].set(kDelays[i], &probe, nullptr)) << Dump();

  struct Step {
    zt_u64 advance;
    size_t firedSoFar;
    zt_u32 next;
  };
  const Step kSteps[] = {
      {0, 0, 5},                             // nothing due; the 5 ms timer is next
      {5, 1, 5},                             // t=5: the 5 ms timer
      {4, 1, 1},                             // t=9: nothing
      {11, 3, 10},                           // t=20: 10 and 20
      {10, 4, 970},                          // t=30
      {970, 5, ZTTimerManager::kNoTimer},    // t=1000: the last one; none left
  };
  for (const Step& step : kSteps) {
    ZTFakeClockAdvance(step.advance);
    EXPECT_EQ(manager().fireTimers(), step.next) << "after +" << step.advance;
    EXPECT_EQ(probe.Count(), step.firedSoFar) << "after +" << step.advance;
  }
  std::vector<TimerProbe::Firing> firings = probe.Firings();
  ASSERT_EQ(firings.size(), 5u);
  const ZTTimer* kOrder[] = {&timers[4], &timers[1], &timers[2], &timers[0], &timers[3]};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(firings[i].timer, kOrder[i]) << i;
    EXPECT_EQ(firings[i].thread, ZT_thread_gettid());
  }
}

TEST_F(ZTTimerPumpTest, EqualExpiriesFireInReverseOrderOfArming) {
  TimerProbe probe;
  ZTTimer x;
  ZTTimer y;
  ASSERT_TRUE(x.set(100, &probe, nullptr));
  ASSERT_TRUE(y.set(100, &probe, nullptr));
  ZTFakeClockAdvance(100);
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  std::vector<TimerProbe::Firing> firings = probe.Firings();
  ASSERT_EQ(firings.size(), 2u);
  EXPECT_EQ(firings[0].timer, &y);
  EXPECT_EQ(firings[1].timer, &x);
}

TEST_F(ZTTimerPumpTest, TimerReArmedWithZeroFiresInTheSamePassOnlyWhileTheClockStands) {
  struct Case {
    zt_u64 clockStepInListener;
    size_t firstPass;   // firings of the first fireTimers call
    zt_u32 firstNext;   // and its result
  };
  const Case kCases[] = {
      {0, 2, ZTTimerManager::kNoTimer},  // same instant: fires again at once
      {1, 1, 1},                          // the clock moved: the next pass
  };
  for (const Case& c : kCases) {
    TimerProbe probe;
    ZTTimer timer;
    probe.action = [&](ZTTimer* t) {
      if (probe.Count() == 1) {
        ZTFakeClockAdvance(c.clockStepInListener);
        EXPECT_TRUE(t->set(0, &probe, nullptr)) << "cleared before the call";
      }
    };
    ASSERT_TRUE(timer.set(10, &probe, nullptr));
    ZTFakeClockAdvance(10);
    EXPECT_EQ(manager().fireTimers(), c.firstNext) << c.clockStepInListener;
    EXPECT_EQ(probe.Count(), c.firstPass) << c.clockStepInListener;
    EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
    EXPECT_EQ(probe.Count(), 2u) << c.clockStepInListener;
  }
}

TEST_F(ZTTimerPumpTest, ArmedTimerRefusesASecondSetUntilReset) {
  TimerProbe probe;
  ZTTimer timer;
  ASSERT_TRUE(timer.set(50, &probe, nullptr));
  EXPECT_FALSE(timer.set(50, &probe, nullptr));
  EXPECT_TRUE(Logged("this timer is already set"));
  timer.reset();
  ZTFakeClockAdvance(50);
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  EXPECT_EQ(probe.Count(), 0u) << "a reset timer does not fire";
  EXPECT_TRUE(timer.set(50, &probe, nullptr));
  timer.reset();
  timer.reset();  // disarming twice is harmless

  qxplatform::LogCaptureClear();
  EXPECT_FALSE(timer.set(10, nullptr, nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> listener(0x0)")) << Dump();
}

TEST_F(ZTTimerPumpTest, ListenerMayDisarmAnotherTimerWhileFiring) {
  TimerProbe probe;
  ZTTimer first;
  ZTTimer second;
  probe.action = [&](ZTTimer* t) {
    if (t == &first) second.reset();
  };
  ASSERT_TRUE(first.set(10, &probe, nullptr));
  ASSERT_TRUE(second.set(20, &probe, nullptr));
  ZTFakeClockAdvance(20);
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  ASSERT_EQ(probe.Count(), 1u);
  EXPECT_EQ(probe.Firings()[0].timer, &first);
}

TEST_F(ZTTimerPumpTest, DestroyedTimerIsDisarmed) {
  TimerProbe probe;
  std::unique_ptr<ZTTimer> timer(new ZTTimer);
  ASSERT_TRUE(timer->set(10, &probe, nullptr));
  timer.reset();
  ZTFakeClockAdvance(10);
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  EXPECT_EQ(probe.Count(), 0u);
}

TEST_F(ZTTimerPumpTest, ThreadWithoutRecordCannotArmForItself) {
  EXPECT_TRUE(manager().registerEventDriver());
  EXPECT_TRUE(Logged("already registered"));

  TimerProbe probe;
  ZTTimer timer;
  bool armed = true;
  zt_u32 next = 0;
  std::thread other([&] {
    armed = timer.set(10, &probe, nullptr);
    next = manager().fireTimers();
  });
  other.join();
  EXPECT_FALSE(armed);
  EXPECT_EQ(next, ZTTimerManager::kNoTimer);
  EXPECT_TRUE(Logged("timer is set from unknown event driver")) << Dump();
  EXPECT_TRUE(Logged("addTimer fail"));
  EXPECT_TRUE(timer.set(10, &probe, nullptr)) << "the failed set left it unarmed";
}

TEST_F(ZTTimerPumpTest, UnregisteringDropsTimersThatStillReportArmedUntilReset) {
  TimerProbe probe;
  ZTTimer timer;
  ASSERT_TRUE(timer.set(10, &probe, nullptr));
  manager().unregisterEventDriver();
  ZTFakeClockAdvance(10);
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  EXPECT_EQ(probe.Count(), 0u);
  EXPECT_FALSE(timer.set(10, &probe, nullptr));
  timer.reset();
  ASSERT_TRUE(manager().registerEventDriver());
  EXPECT_TRUE(timer.set(10, &probe, nullptr));
}

TEST_F(ZTTimerPumpTest, StoppedManagerRefusesRecordsAndTimers) {
  TimerProbe probe;
  ZTTimer timer;
  ASSERT_TRUE(timer.set(10, &probe, nullptr));
  manager().stop();  // drops this thread's record with the timer in it
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(manager().registerEventDriver());
  EXPECT_TRUE(Logged("ZTTimerManager is not started")) << Dump();
  EXPECT_EQ(manager().fireTimers(), ZTTimerManager::kNoTimer);
  timer.reset();
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(timer.set(10, &probe, nullptr));
  EXPECT_TRUE(Logged("ZTTimerManager is not started")) << Dump();
  EXPECT_TRUE(Logged("addTimer fail"));
  EXPECT_EQ(probe.Count(), 0u);
  ASSERT_TRUE(manager().start());
  EXPECT_TRUE(manager().start()) << "a started manager starts at once";
  ASSERT_TRUE(manager().registerEventDriver());
  EXPECT_TRUE(timer.set(10, &probe, nullptr));
}

// On a running driver, with the fake clock.
using ZTTimerDriverTest = DriverTest;

TEST_F(ZTTimerDriverTest, TimerArmedFromAnotherThreadWakesTheDriverAndFiresOnIt) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  ASSERT_TRUE(WaitForTimerPass(&driver));
  TimerProbe probe(&driver);
  ZTTimer later;
  ZTTimer sooner;
  // The driver now waits for a minute of the fake clock, that is a minute of real time.
  ASSERT_TRUE(later.set(60000, &probe, &driver)) << Dump();
  ASSERT_TRUE(WaitForTimerPass(&driver));
  // A shorter timer wakes it to recompute its wait; no message is posted.
  ASSERT_TRUE(sooner.set(20, &probe, &driver));
  ZTFakeClockAdvance(20);
  ASSERT_TRUE(probe.WaitCount(1)) << "the driver was not woken";
  std::vector<TimerProbe::Firing> firings = probe.Firings();
  EXPECT_EQ(firings[0].timer, &sooner);
  EXPECT_EQ(firings[0].thread, static_cast<zt_u32>(driver.getThreadId()));

  ZTFakeClockAdvance(60000 - 20);
  ASSERT_TRUE(WaitForTimerPass(&driver));
  ASSERT_TRUE(probe.WaitCount(2));
  EXPECT_EQ(probe.Firings()[1].timer, &later);
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTTimerDriverTest, TimerSetInAHandlerWithoutDriverFiresOnThatDriver) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  TimerProbe probe;
  ZTTimer timer;
  std::atomic<int> armed{-1};
  Recorder recorder;
  recorder.action = [&](ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) {
    armed = timer.set(30000, &probe, nullptr) ? 1 : 0;
  };
  ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
  ASSERT_TRUE(recorder.WaitCount(1));
  EXPECT_EQ(armed.load(), 1);
  ZTFakeClockAdvance(29999);
  ASSERT_TRUE(WaitForTimerPass(&driver));
  EXPECT_EQ(probe.Count(), 0u) << "one millisecond early";
  ZTFakeClockAdvance(1);
  ASSERT_TRUE(WaitForTimerPass(&driver));
  ASSERT_TRUE(probe.WaitCount(1));
  EXPECT_EQ(probe.Firings()[0].thread, static_cast<zt_u32>(driver.getThreadId()));
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTTimerDriverTest, ResetFromAnotherThreadWaitsForARunningFiring) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  ASSERT_TRUE(WaitForTimerPass(&driver));  // its thread is registered
  ZTEvent gate;
  ASSERT_TRUE(gate.init());
  std::atomic<bool> inListener{false};
  std::atomic<bool> listenerDone{false};
  TimerProbe probe;
  probe.action = [&](ZTTimer*) {
    inListener = true;
    gate.wait(kGiveUpMs);
    listenerDone = true;
  };
  ZTTimer timer;
  ASSERT_TRUE(timer.set(10, &probe, &driver));
  ZTFakeClockAdvance(10);  // the driver rereads the clock within 10 ms of real time
  ASSERT_TRUE(Eventually([&] { return inListener.load(); }));
  std::atomic<bool> resetDone{false};
  bool doneWhenResetReturned = false;
  std::thread resetter([&] {
    timer.reset();
    doneWhenResetReturned = listenerDone.load();
    resetDone = true;
  });
  // Give a reset that does not wait every chance to return early.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(resetDone.load());
  gate.set();
  resetter.join();
  EXPECT_TRUE(doneWhenResetReturned) << "reset returned while the listener still ran";
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTTimerDriverTest, StoppedDriverDropsItsTimers) {
  TimerProbe probe;
  ZTTimer timer;
  {
    ProbedDriver driver;
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(WaitForTimerPass(&driver));
    ASSERT_TRUE(timer.set(100, &probe, &driver));
    EXPECT_TRUE(driver.stop());
  }
  EXPECT_FALSE(timer.set(100, &probe, nullptr)) << "still armed until reset";
  timer.reset();
  ProbedDriver again;
  ASSERT_TRUE(again.Start());
  ASSERT_TRUE(WaitForTimerPass(&again));
  ASSERT_TRUE(timer.set(100, &probe, &again));
  ZTFakeClockAdvance(100);
  ASSERT_TRUE(WaitForTimerPass(&again));
  ASSERT_TRUE(probe.WaitCount(1));
  EXPECT_EQ(probe.Firings()[0].thread, static_cast<zt_u32>(again.getThreadId()));
  EXPECT_TRUE(again.stop());
}

TEST_F(ZTTimerDriverTest, TimerForADriverThatIsNotRunningIsRefused) {
  ProbedDriver driver;
  TimerProbe probe;
  ZTTimer timer;
  EXPECT_FALSE(timer.set(10, &probe, &driver));
  EXPECT_TRUE(Logged("addTimer fail")) << Dump();
}

}  // namespace
