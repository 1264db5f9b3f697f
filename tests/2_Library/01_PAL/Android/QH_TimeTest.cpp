/*
 * Checks the millisecond clock, the fake clock that can replace it, the broken-down UTC and local
 * times, the time zone offset and the interval timer. With a fake clock installed, time moves only
 * when a test advances it, which allows exact comparisons. The time zone comes from TZ and the
 * fake clock is shared by the process, so ScopedTimeZone and the PalTestClock fixture put both
 * back. The interval timer is the exception and runs on real time.
 */
#include <gtest/gtest.h>

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PalTestUtil.h"
#include "QH_TestClock.h"
#include "QH_Time.h"

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The old value is copied because the pointer from getenv may no longer hold it after setenv.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was not set before is removed again, as an empty TZ is not the same as none.
    // tzset then makes the C library take up the change.
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class PalTestClock : public ::testing::Test {
 protected:
  // This runs even when an ASSERT leaves the test early, so no fake clock reaches the next one.
  void TearDown() override { QH_TestClockRemove(); }
};

TEST_F(PalTestClock, MillisecondsFollowTheSystemClockWithoutAFake) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  int64_t before = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
  int64_t ms = QH_TmGetMilisec();
  EXPECT_GE(ms, before);
  EXPECT_LT(ms - before, 5000);
  EXPECT_FALSE(QH_TestClockInstalled());
}

TEST_F(PalTestClock, FakeClockStandsStillUntilAdvanced) {
  QH_TestClockInstall(1000);
  EXPECT_TRUE(QH_TestClockInstalled());
  EXPECT_EQ(QH_TmGetMilisec(), 1000);
  EXPECT_EQ(QH_TmGetMilisec(), 1000);
  QH_TestClockAdvance(32000);
  EXPECT_EQ(QH_TmGetMilisec(), 33000);
  QH_TestClockInstall(5);  // a second install restarts it
  EXPECT_EQ(QH_TmGetMilisec(), 5);
  QH_TestClockRemove();
  // This many milliseconds after 1970 falls in 2001, so a larger value can only be the system
  // clock again.
  EXPECT_GT(QH_TmGetMilisec(), 1000000000000LL);
}

TEST_F(PalTestClock, AdvancesFromManyThreadsAddUp) {
  QH_TestClockInstall(0);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([] { for (int i = 0; i < 1000; ++i) QH_TestClockAdvance(3); });
  for (auto& t : ts) t.join();
  // Four threads times 1000 steps of 3 ms make 12000; an update lost between threads would leave
  // less.
  EXPECT_EQ(QH_TmGetMilisec(), 12000);
}

TEST_F(PalTestClock, BrokenDownTimeFollowsTheFakeClock) {
  // The fields run year, month, weekday, day, hour, minute, second and millisecond, with weekdays
  // counted from Sunday as 0. The first case is 29 February 2024, a Thursday, hence the 4 before
  // the 29.
  struct Case {
    uint64_t ms;
    V_SystemTime utc;
  } cases[] = {
      {1709210096789ULL, {2024, 2, 4, 29, 12, 34, 56, 789}},
      {946684799999ULL, {1999, 12, 5, 31, 23, 59, 59, 999}},
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
  };
  ScopedTimeZone tz("KST-9");  // nine hours east, no daylight saving
  for (const Case& c : cases) {
    QH_TestClockInstall(c.ms);
    V_SystemTime t{};
    ASSERT_EQ(QH_TmGetUTC(&t), 0);
    EXPECT_EQ(t.wYear, c.utc.wYear) << c.ms;
    EXPECT_EQ(t.wMonth, c.utc.wMonth) << c.ms;
    EXPECT_EQ(t.wDayOfWeek, c.utc.wDayOfWeek) << c.ms;
    EXPECT_EQ(t.wDay, c.utc.wDay) << c.ms;
    EXPECT_EQ(t.wHour, c.utc.wHour) << c.ms;
    EXPECT_EQ(t.wMinute, c.utc.wMinute) << c.ms;
    EXPECT_EQ(t.wSecond, c.utc.wSecond) << c.ms;
    EXPECT_EQ(t.wMilliseconds, c.utc.wMilliseconds) << c.ms;

    V_SystemTime local{};
    ASSERT_EQ(QH_TmGetLocal(&local), 0);
    // Adding 24 before the remainder handles local times past midnight: 23 h UTC is 8 h local, and
    // (8 + 24 - 23) % 24 is 9.
    EXPECT_EQ((local.wHour + 24 - t.wHour) % 24, 9) << c.ms;
    EXPECT_EQ(local.wMinute, t.wMinute);
    EXPECT_EQ(local.wMilliseconds, t.wMilliseconds);
    EXPECT_EQ(QH_TmGetTimeZone(), 9 * 3600);
  }
}

TEST_F(PalTestClock, TimeZoneIgnoresDaylightSaving) {
  // TZ strings count hours west of Greenwich, so CET-1 lies one hour east. Summer time would make
  // the offset 7200, but 3600 is expected.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  QH_TestClockInstall(1719835200000ULL);  // 2024-07-01, summer time in force
  EXPECT_EQ(QH_TmGetTimeZone(), 3600);
  // The two zones nest: this object goes first and puts the CET rule back, then the outer one
  // restores the value from before the test.
  ScopedTimeZone west("EST5");
  EXPECT_EQ(QH_TmGetTimeZone(), -5 * 3600);
}

TEST(PalTime, NullRecordIsRefusedWithTheInvalidParamLine) {
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_TmGetLocal(nullptr), -2);
  EXPECT_EQ(QH_TmGetUTC(nullptr), -2);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag,
                                    "[ERROR] invalid param:time, value:0(0x0), exp:time != NULL, ret:-2"))
      << qxplatform::LogCaptureDump();
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "invalid param:time").prio, 6);
}

std::atomic<int> g_ticks{0};
std::atomic<void*> g_tickData{nullptr};
std::atomic<int> g_tickId{-1};

void OnTick(int id, void* data) {
  g_tickId.store(id);
  g_tickData.store(data);
  // The count goes up last, so a test that sees a new tick also sees the id and data stored for
  // it.
  g_ticks.fetch_add(1);
}

// The interval timer is driven by the kernel's SIGALRM, so it runs on real time; a short
// interval keeps the test quick.
TEST(PalTime, IntervalTimerRepeatsUntilKilled) {
  int id = -1;
  int data = 0;
  g_ticks = 0;
  ASSERT_EQ(QH_TmSetTimer(&id, 10, OnTick, &data, 1), 0);
  EXPECT_EQ(id, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The wait ends at the third tick or after five seconds, so a dead timer fails the test and does
  // not hang it.
  while (g_ticks.load() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(g_ticks.load(), 3);
  EXPECT_EQ(g_tickId.load(), 0);
  EXPECT_EQ(g_tickData.load(), &data);

  EXPECT_EQ(QH_TmKillTimer(0), 0);
  int atKill = g_ticks.load();
  // Six intervals of 10 ms pass here, enough for a timer still running to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(g_ticks.load(), atKill) << "ticks after the kill must not reach the callback";

  // Arming again brings the ticks back; an interval of 0 stops the timer.
  ASSERT_EQ(QH_TmSetTimer(nullptr, 10, OnTick, &data, 0), 0);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_ticks.load() == atKill && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(g_ticks.load(), atKill);
  ASSERT_EQ(QH_TmSetTimer(nullptr, 0, OnTick, nullptr, 0), 0);
  QH_TmKillTimer(0);
  struct itimerval cur;
  // A remaining time of zero means that the kernel timer is disarmed.
  getitimer(ITIMER_REAL, &cur);
  EXPECT_EQ(cur.it_value.tv_sec, 0);
  EXPECT_EQ(cur.it_value.tv_usec, 0);
}

}  // namespace
