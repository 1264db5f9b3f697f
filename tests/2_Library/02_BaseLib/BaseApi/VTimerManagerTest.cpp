/*
 * Drives the timer manager with a fake clock, so due times are exact and no test sleeps. Step
 * moves the clock and calls Walk, which fires due timers through their listener, re-arms repeating
 * ones and reports the wait until the next due time. Recorder notes each call and then runs an
 * optional action, which lets a test arm, kill or release timers from inside the callback. The
 * manager is shared by the tests, so a timer must be killed or lose its last reference before its
 * test ends, or later walks would meet it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "QH_TestClock.h"
#include "QH_Time.h"

namespace {

constexpr uint64_t kStart = 1700000000000ull;  // a plausible wall-clock epoch in ms

IVTimerManager* Manager() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }
uint64_t Now() { return static_cast<uint64_t>(QH_TmGetMilisec()); }

// Uses EXPECT because an ASSERT macro returns without a value, which a function with a result
// can't do.
VRefPtr<IVTimer> NewTimer() {
  VRefPtr<IVTimer> t;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateTimer(&t));
  return t;
}

struct Fired {
  IVTimer* timer;
  uint64_t at;  // fake time of the call, relative to kStart
};

class Recorder : public IVTimerListener {
 public:
  // The call is recorded before the action runs, so the action already finds itself counted in
  // fired.size(), and a clock it moves doesn't alter the recorded time.
  int OnTimer(IVTimer* timer) override {
    fired.push_back({timer, Now() - kStart});
    if (action) action(timer);
    return 0;
  }
  std::vector<Fired> fired;
  std::function<void(IVTimer*)> action;
};

class TimerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { QH_TestClockRemove(); }

  // Advances the fake clock and runs one walk, as the pump does.
  int Step(uint32_t ms, uint32_t* next = nullptr) {
    QH_TestClockAdvance(ms);
    return Manager()->Walk(next);
  }

  std::vector<IVTimer*> FiredTimers() const {
    std::vector<IVTimer*> out;
    for (const Fired& f : rec.fired) out.push_back(f.timer);
    return out;
  }

  Recorder rec;
};

TEST_F(TimerManagerTest, WalkWithoutTimersLeavesNextAlone) {
  // The odd start value shows that a walk over no timers doesn't write next, so a caller needs its
  // own default wait.
  uint32_t next = 12345;
  EXPECT_EQ(Manager()->Walk(&next), -1);
  EXPECT_EQ(next, 12345u);
  EXPECT_EQ(Manager()->Walk(nullptr), -1);
}

TEST_F(TimerManagerTest, FutureTimersGiveTheTimeToTheEarliest) {
  auto late = NewTimer();
  auto early = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(late.Get(), 300, &rec, false));
  ASSERT_TRUE(Manager()->SetTimer(early.Get(), 100, &rec, false));
  uint32_t next = 0;
  // -1 means nothing was due; next is still filled in, with 100 ms for the earlier timer although
  // it was armed second.
  EXPECT_EQ(Manager()->Walk(&next), -1);
  EXPECT_EQ(next, 100u);
  EXPECT_EQ(Step(40, &next), -1);
  EXPECT_EQ(next, 60u);
  EXPECT_TRUE(rec.fired.empty());
  // The pass fires the early one; next is then the time to the late one.
  EXPECT_EQ(Step(60, &next), 0);
  EXPECT_EQ(FiredTimers(), std::vector<IVTimer*>{early.Get()});
  EXPECT_EQ(next, 200u);
  EXPECT_EQ(Step(200, &next), 0);
  EXPECT_EQ(next, 0u);  // nothing left
  EXPECT_EQ(early->GetWhenSetTime(), kStart);
  EXPECT_EQ(late->GetExpireTime(), kStart + 300);
  EXPECT_FALSE(late->IsSet());
}

TEST_F(TimerManagerTest, TimersOfTheSameDueTimeFireInArmingOrder) {
  std::vector<VRefPtr<IVTimer>> timers;
  std::vector<IVTimer*> armed;
  for (int i = 0; i < 6; ++i) {
    timers.push_back(NewTimer());
    ASSERT_TRUE(Manager()->SetTimer(timers.back().Get(), 50, &rec, false));
    armed.push_back(timers.back().Get());
  }
  EXPECT_EQ(Step(50), 0);
  EXPECT_EQ(FiredTimers(), armed);
}

TEST_F(TimerManagerTest, APassFiresWhatIsDueWithinTwentyMilliseconds) {
  struct Case {
    int laterBy;
    bool sameWalk;
  };
  // The first timer is due at 100 and fires at 100. A second one due at 119 falls inside the 20 ms
  // window and goes with it; at 120 it is outside and waits, so the limit is exclusive.
  const Case cases[] = {{0, true}, {15, true}, {19, true}, {20, false}, {35, false}};
  for (const Case& c : cases) {
    Recorder r;
    auto first = NewTimer();
    auto second = NewTimer();
    ASSERT_TRUE(Manager()->SetTimer(first.Get(), 100, &r, false));
    ASSERT_TRUE(Manager()->SetTimer(second.Get(), 100 + c.laterBy, &r, false));
    // Not yet overdue: the walk waits for the earliest, tolerance or not.
    EXPECT_EQ(Step(95), -1) << c.laterBy;
    EXPECT_TRUE(r.fired.empty()) << c.laterBy;
    EXPECT_EQ(Step(5), 0) << c.laterBy;
    ASSERT_GE(r.fired.size(), 1u);
    EXPECT_EQ(r.fired[0].timer, first.Get());
    EXPECT_EQ(r.fired.size(), c.sameWalk ? 2u : 1u) << c.laterBy;
    EXPECT_EQ(second->IsSet(), !c.sameWalk) << c.laterBy;
    // In the 20 and 35 cases the second timer is still armed with r as its listener, and r ends
    // with this iteration.
    Manager()->KillTimer(second.Get());
  }
}

TEST_F(TimerManagerTest, ManyTimersFireInDueOrderWithinTheTolerance) {
  std::mt19937 rng(99);
  std::vector<VRefPtr<IVTimer>> timers;
  std::vector<uint64_t> due;
  for (int i = 0; i < 300; ++i) {
    timers.push_back(NewTimer());
    int interval = static_cast<int>(rng() % 5000);
    ASSERT_TRUE(Manager()->SetTimer(timers.back().Get(), interval, &rec, false));
    due.push_back(static_cast<uint64_t>(interval));
  }
  // 729 steps of 7 ms reach 5103 ms, past the largest possible interval of 4999, so no timer is
  // left waiting.
  for (int t = 0; t < 5100; t += 7) Step(7);
  ASSERT_EQ(rec.fired.size(), timers.size());
  uint64_t lastDue = 0;
  size_t lastIndex = 0;
  for (size_t k = 0; k < rec.fired.size(); ++k) {
    size_t i = 0;
    while (timers[i].Get() != rec.fired[k].timer) ++i;
    // Earliest first, equal due times in arming order.
    ASSERT_TRUE(due[i] > lastDue || (due[i] == lastDue && (k == 0 || i > lastIndex))) << k;
    // Never more than 20 ms early, never later than one pump step.
    EXPECT_LT(due[i], rec.fired[k].at + 20) << k;
    EXPECT_LT(rec.fired[k].at, due[i] + 7) << k;
    lastDue = due[i];
    lastIndex = i;
  }
}

TEST_F(TimerManagerTest, RepeatingTimerKeepsThePhaseOfItsFirstDueTime) {
  auto t = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 1000, &rec, true));
  uint32_t next = 0;
  EXPECT_EQ(Step(1005, &next), 0);  // fired 5 ms late
  ASSERT_EQ(rec.fired.size(), 1u);
  EXPECT_TRUE(t->IsSet());
  EXPECT_TRUE(t->IsRepeat());
  // The next due time is the old one plus the interval, 1000 + 1000 = 2000, not 1005 + 1000; from
  // 1005 that leaves 995. Lateness therefore doesn't add up over the repeats.
  EXPECT_EQ(t->GetExpireTime(), kStart + 2000);
  EXPECT_EQ(next, 995u);
  EXPECT_EQ(Step(995), 0);
  EXPECT_EQ(rec.fired.size(), 2u);
  EXPECT_EQ(t->GetExpireTime(), kStart + 3000);
  Manager()->KillTimer(t.Get());
}

TEST_F(TimerManagerTest, RepeatingTimerThatFellBehindIsDueTwentyMillisecondsAfterItsCallback) {
  struct Case {
    int interval;
    uint32_t callbackTakes;
  };
  // If due time plus interval isn't later than the end of the callback, the timer is set to that
  // end plus 20. For 100/250, counted from arming: due at 100, callback ends at 350, the regular
  // 200 is past, so 370. For 100/100 the regular time equals the end, 200, and the result is 220.
  // With interval 0 the added 20 ms put the timer just outside the window, so it doesn't fire
  // again in the same pass.
  const Case cases[] = {{100, 250}, {100, 100}, {0, 0}, {0, 30}};
  for (const Case& c : cases) {
    Recorder r;
    r.action = [&](IVTimer*) { QH_TestClockAdvance(c.callbackTakes); };
    auto t = NewTimer();
    ASSERT_TRUE(Manager()->SetTimer(t.Get(), c.interval, &r, true));
    uint64_t due = t->GetExpireTime();
    QH_TestClockAdvance(static_cast<uint32_t>(c.interval));
    EXPECT_EQ(Manager()->Walk(nullptr), 0);
    EXPECT_EQ(r.fired.size(), 1u) << c.interval << "/" << c.callbackTakes;
    uint64_t end = due + c.callbackTakes;
    EXPECT_EQ(t->GetExpireTime(), end + 20) << c.interval << "/" << c.callbackTakes;
    Manager()->KillTimer(t.Get());
  }
}

TEST_F(TimerManagerTest, ArmingAnArmedTimerReplacesItsSchedule) {
  auto t = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, true));
  // No kill is needed first: this call replaces the old schedule, so the walk at 100 finds nothing
  // due and the timer fires once at 300.
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 300, &rec, false));
  EXPECT_FALSE(t->IsRepeat());
  EXPECT_EQ(t->GetInterval(), 300);
  EXPECT_EQ(Step(100), -1);
  EXPECT_EQ(Step(200), 0);
  EXPECT_EQ(rec.fired.size(), 1u);
  EXPECT_EQ(Step(1000), -1);  // inserted once, fired once
  EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(TimerManagerTest, ArmingInsideItsOwnCallbackWinsOverTheRepeat) {
  auto t = NewTimer();
  rec.action = [&](IVTimer* fired) {
    if (rec.fired.size() == 1) Manager()->SetTimer(fired, 500, &rec, false);
  };
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, true));
  EXPECT_EQ(Step(100), 0);
  EXPECT_TRUE(t->IsSet());
  EXPECT_FALSE(t->IsRepeat());
  // Armed at 100 for 500 ms. The old repeat would have given 200, so the manager leaves alone a
  // timer that its callback has armed.
  EXPECT_EQ(t->GetExpireTime(), kStart + 600);
  EXPECT_EQ(Step(499), -1);
  EXPECT_EQ(Step(1), 0);
  EXPECT_EQ(rec.fired.size(), 2u);
  EXPECT_FALSE(t->IsSet());
}

TEST_F(TimerManagerTest, KillingInsideItsOwnCallbackStopsTheRepeat) {
  auto t = NewTimer();
  rec.action = [&](IVTimer* fired) {
    // The timer is already disarmed when its callback runs, yet KillTimer still matters: it clears
    // the repeat flag, without which the timer would be armed again once the callback returns.
    EXPECT_FALSE(fired->IsSet());
    EXPECT_TRUE(Manager()->KillTimer(fired));
  };
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, true));
  EXPECT_EQ(Step(100), 0);
  EXPECT_FALSE(t->IsSet());
  EXPECT_FALSE(t->IsRepeat());
  EXPECT_EQ(Step(500), -1);
  EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(TimerManagerTest, KillingAfterReArmingInsideItsOwnCallbackLeavesItDisarmed) {
  auto t = NewTimer();
  rec.action = [&](IVTimer* fired) {
    Manager()->SetTimer(fired, 200, &rec, true);
    EXPECT_TRUE(Manager()->KillTimer(fired));
  };
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, false));
  EXPECT_EQ(Step(100), 0);
  EXPECT_FALSE(t->IsSet());
  EXPECT_EQ(Step(1000), -1);
  EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(TimerManagerTest, KillTimer) {
  auto idle = NewTimer();
  // Killing an unarmed timer counts as success, so a caller needn't ask IsSet first; a null timer
  // gives false.
  EXPECT_TRUE(Manager()->KillTimer(idle.Get()));  // empty tree
  auto armed = NewTimer();
  auto other = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(other.Get(), 50, &rec, false));
  EXPECT_TRUE(Manager()->KillTimer(idle.Get()));  // not set
  EXPECT_FALSE(idle->IsSet());
  ASSERT_TRUE(Manager()->SetTimer(armed.Get(), 100, &rec, false));
  EXPECT_TRUE(Manager()->KillTimer(armed.Get()));
  EXPECT_FALSE(armed->IsSet());
  EXPECT_EQ(Step(200), 0);
  EXPECT_EQ(FiredTimers(), std::vector<IVTimer*>{other.Get()});
}

TEST_F(TimerManagerTest, TimerOfADestroyedListenerIsDroppedAtItsDueTime) {
  auto once = NewTimer();
  auto repeating = NewTimer();
  auto gone = std::make_unique<Recorder>();
  ASSERT_TRUE(Manager()->SetTimer(once.Get(), 100, gone.get(), false));
  ASSERT_TRUE(Manager()->SetTimer(repeating.Get(), 100, gone.get(), true));
  // Both timers stay armed for a listener that is gone. At the due time the manager finds it
  // invalid, logs one error per timer and drops them; the walk still returns 0, since they were
  // due.
  gone.reset();
  EXPECT_EQ(Step(100), 0);
  EXPECT_FALSE(once->IsSet());
  EXPECT_FALSE(repeating->IsSet());  // not re-armed
  auto errors = basetest::LinesContaining("TsZIDAZIZ", "Invalid timer listener, VTimer:0x");
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(Step(1000), -1);
}

TEST_F(TimerManagerTest, ReleasingTheLastReferenceDisarms) {
  {
    // Being armed doesn't keep a timer alive: leaving this scope drops the last reference and
    // takes it out of the schedule.
    auto t = NewTimer();
    ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, true));
  }
  EXPECT_EQ(Step(100), -1);
  EXPECT_TRUE(rec.fired.empty());
}

TEST_F(TimerManagerTest, ListenerMayDropItsLastReferenceInsideTheCallback) {
  VRefPtr<IVTimer> held = NewTimer();
  rec.action = [&](IVTimer* fired) {
    held.SafeRelease();
    // Still alive here: the manager keeps the fired timer until its next pass.
    EXPECT_EQ(fired->GetInterval(), 10);
    EXPECT_FALSE(fired->IsSet());
  };
  ASSERT_TRUE(Manager()->SetTimer(held.Get(), 10, &rec, false));
  EXPECT_EQ(Step(10), 0);
  EXPECT_EQ(rec.fired.size(), 1u);
  EXPECT_EQ(Step(100), -1);
}

TEST_F(TimerManagerTest, CallbackArmingDueTimesInsideTheWindowFiresInTheSamePass) {
  auto a = NewTimer();
  auto b = NewTimer();
  int again = 0;
  // At 100, a fires and arms b for 100 and itself for 105. Then b fires, and a again, since 105 is
  // below 100 + 20; it arms b for 100 once more, which fires last. The counter limits a to one
  // re-arm, as a timer that kept arming itself inside the window would hold the pass open while
  // the clock stands still.
  rec.action = [&](IVTimer* fired) {
    if (fired == a.Get()) {
      Manager()->SetTimer(b.Get(), 0, &rec, false);
      if (again++ == 0) Manager()->SetTimer(a.Get(), 5, &rec, false);
    }
  };
  ASSERT_TRUE(Manager()->SetTimer(a.Get(), 100, &rec, false));
  EXPECT_EQ(Step(100), 0);
  EXPECT_EQ(FiredTimers(), (std::vector<IVTimer*>{a.Get(), b.Get(), a.Get(), b.Get()}));
}

TEST_F(TimerManagerTest, ClockSteppedBackBeyondTheShortWindowHoldsTimersBack) {
  auto t = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 1000, &rec, false));
  // 30 days back: the 32-bit difference wraps, the 64-bit check still holds the timer.
  QH_TestClockInstall(kStart - 30ull * 24 * 3600 * 1000);
  // 30 days are 2592000000 ms, more than 2^31, so the 2592001000 ms still to wait look negative as
  // a signed 32-bit number and the timer seems overdue. The walk returns 0 yet fires nothing, so 0
  // doesn't prove that a callback ran.
  EXPECT_EQ(Manager()->Walk(nullptr), 0);
  EXPECT_TRUE(rec.fired.empty());
  EXPECT_TRUE(t->IsSet());
  QH_TestClockInstall(kStart + 1000);
  EXPECT_EQ(Manager()->Walk(nullptr), 0);
  EXPECT_EQ(rec.fired.size(), 1u);
}

TEST_F(TimerManagerTest, NullArgumentsAreRefused) {
  auto t = NewTimer();
  EXPECT_FALSE(Manager()->SetTimer(nullptr, 10, &rec, false));
  EXPECT_FALSE(basetest::LinesContaining("TsZIDAZIZ", "<Bad Param> (timer != NULL), param:0(0x0), ret:0(0x0)").empty());
  EXPECT_FALSE(Manager()->SetTimer(t.Get(), 10, nullptr, false));
  EXPECT_FALSE(basetest::LinesContaining("TsZIDAZIZ", "<Bad Param> (listener != NULL)").empty());
  EXPECT_FALSE(t->IsSet());
  // SetTimer has already logged the same "timer != NULL" text, so without this the KillTimer check
  // below could pass on the old line.
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(Manager()->KillTimer(nullptr));
  EXPECT_FALSE(basetest::LinesContaining("TsZIDAZIZ", "<Bad Param> (timer != NULL)").empty());
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateTimer(nullptr));
  EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", "CreateTimer, timer is NULL"));
}

TEST_F(TimerManagerTest, NewTimerIsUnarmed) {
  auto t = NewTimer();
  EXPECT_FALSE(t->IsSet());
  EXPECT_FALSE(t->IsRepeat());
  EXPECT_EQ(t->GetExpireTime(), 0u);
  EXPECT_EQ(t->GetWhenSetTime(), 0u);
  EXPECT_EQ(t->GetInterval(), 0);
  EXPECT_EQ(t->GetListener(), nullptr);
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 10, &rec, false));
  EXPECT_EQ(t->GetListener(), &rec);
  Manager()->KillTimer(t.Get());
}

TEST_F(TimerManagerTest, FiringPassIsTracedAtVerbose) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::VERBOSE);
  auto t = NewTimer();
  ASSERT_TRUE(Manager()->SetTimer(t.Get(), 100, &rec, true));
  uint32_t next = 0;
  Step(100, &next);
  // The logger is shared, so its level is put back before the checks, whatever their outcome.
  logger->SetLogLevel(level);
  Manager()->KillTimer(t.Get());
  // Fired at 1700000000100, the timer is due again at 1700000000200. It is then examined as entry
  // [1], 100 ms away and so outside the window, which ends the search and gives the next interval
  // of 100. The loop below checks that the texts are present, not their order.
  const char* expected[] = {
      "timer:0x", "SetPALTimer() interval:100", "Enter ------------------------",
      "curr:1700000000100", "Search expired timer for timer callback ...",
      "[0] elapsed:0, expire:1700000000100", "[->] OnTimer() timer:0x",
      "[<-] OnTimer() elapsed time:0, isSet:0",
      "Repeat timer so add again, left time:100, next expire:1700000000200",
      "[1] elapsed:100, expire:1700000000200", "[1] timer Not expired, finish searching",
      "Leave ------------------------", "Next timer interval:100"};
  for (const char* text : expected) {
    EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", text)) << text;
  }
}

}  // namespace
