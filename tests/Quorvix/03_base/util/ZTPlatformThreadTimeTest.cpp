/*
 * Checks the thread, mutex, clock, atomic and random wrappers against what the kernel and the C
 * library report. Real clocks are read before and after a call and the result must lie between the
 * two readings; exact values use a fake clock, which all threads share and which each test removes
 * at its end. Round-robin scheduling depends on privilege, so a probe thread first finds out what
 * the process may do, and the expectations follow from that.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ZTClockSeam.h"
#include "ZTPlatform.h"
#include "ZTSecureRandom.h"
#include "android/log_capture.h"

namespace {

// Takes an array of two pointers, the mutex and the counter. The increment is not atomic, so
// without a working lock counts would get lost. The returned counter pointer lets the caller check
// that join passes the result on.
void* addMany(void* arg) {
  zt_mutex* m = static_cast<zt_mutex*>(static_cast<void**>(arg)[0]);
  int* counter = static_cast<int*>(static_cast<void**>(arg)[1]);
  for (int i = 0; i < 10000; ++i) {
    ZT_thread_mutex_lock(m);
    ++*counter;
    ZT_thread_mutex_unlock(m);
  }
  return counter;
}

// Atomic because the writer is a detached thread: there is no join that would order its write
// before the read.
std::atomic<zt_u32> g_detachedTid{0};

void* reportTidAtomically(void*) {
  g_detachedTid.store(ZT_thread_gettid());
  return nullptr;
}

// A plain write is enough here, since the caller joins the thread before it reads the value.
void* reportTid(void* arg) {
  *static_cast<zt_u32*>(arg) = ZT_thread_gettid();
  return nullptr;
}

// The kernel's own answer: may a thread of this process switch itself to round-robin?
bool RoundRobinPermitted() {
  int rc = -1;
  // The change is tried on a throwaway thread, so the caller keeps its own policy. rc is read only
  // after the join.
  std::thread probe([&] {
    struct sched_param p = {};
    p.sched_priority = sched_get_priority_min(SCHED_RR);
    rc = pthread_setschedparam(pthread_self(), SCHED_RR, &p);
  });
  probe.join();
  return rc == 0;
}

// The thread asks for its own policy, so the test sees what is in effect and not merely what was
// requested.
void* reportPolicy(void* arg) {
  int policy = -1;
  struct sched_param p = {};
  pthread_getschedparam(pthread_self(), &policy, &p);
  *static_cast<int*>(arg) = policy;
  return nullptr;
}

TEST(ZTPlatformThread, PolicyTwoRunsTheThreadRoundRobinOrReportsTheRefusal) {
  const bool permitted = RoundRobinPermitted();
  int policy = -1;
  zt_thread t;
  qxplatform::LogCaptureClear();
  zt_ret rc = ZT_thread_create(2, reportPolicy, &policy, &t);
  if (permitted) {
    ASSERT_EQ(rc, ZT_RET_OK);
    ZT_thread_join(t, nullptr);
    EXPECT_EQ(policy, SCHED_RR) << "the thread runs with the policy asked for";
  } else {
    EXPECT_EQ(rc, ZT_RET_FAIL);
    EXPECT_TRUE(qxplatform::LogCaptureContains("", "pthread_create fail")) << qxplatform::LogCaptureDump();
  }
  // Policy 0 keeps the ordinary policy.
  ASSERT_EQ(ZT_thread_create(0, reportPolicy, &policy, &t), ZT_RET_OK);
  ZT_thread_join(t, nullptr);
  EXPECT_EQ(policy, SCHED_OTHER);
}

TEST(ZTPlatformThread, PolicyTwoFailsWithALineWhereTheProcessMayNotUseIt) {
  // A child without the privilege (no real-time priority allowed, not root) must be refused.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // A failed gtest check in the child would not reach the parent, so the child reports through its
  // exit code, which the message at the end explains.
  if (child == 0) {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    // The limit does not bind root, so root has to be given up. The group goes first, because
    // after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // Makes sure the kernel really refuses, otherwise the check below would prove nothing.
    if (RoundRobinPermitted()) _exit(4);
    qxplatform::LogCaptureClear();
    zt_thread t;
    int policy = -1;
    if (ZT_thread_create(2, reportPolicy, &policy, &t) != ZT_RET_FAIL) _exit(1);
    if (!qxplatform::LogCaptureContains("", "pthread_create fail")) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code only has a meaning if the child ended normally and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: no line, 3: could not drop root, 4: still permitted";
}

TEST(ZTPlatformThread, ThreadsOfEveryPolicyRunAndJoinUnderOneMutex) {
  zt_mutex m;
  ASSERT_EQ(ZT_thread_mutex_init(0, &m), 0);
  int counter = 0;
  // Lives on this stack and is shared by all the threads, so they must be joined before the test
  // returns.
  void* args[2] = {&m, &counter};
  // Round-robin only where the process may use it (its refusal is tested above).
  std::vector<zt_s32> policies = {1, 0};
  if (RoundRobinPermitted()) policies.push_back(2);
  std::vector<zt_thread> threads;
  for (zt_s32 p : policies) {
    zt_thread t;
    ASSERT_EQ(ZT_thread_create(p, addMany, args, &t), 0) << "policy " << p;
    threads.push_back(t);
  }
  for (zt_thread t : threads) {
    void* result = nullptr;
    EXPECT_EQ(ZT_thread_join(t, &result), 0);
    EXPECT_EQ(result, &counter);
  }
  // Two policies give 20000, three give 30000; a smaller number means lost increments.
  EXPECT_EQ(counter, static_cast<int>(policies.size()) * 10000);
  EXPECT_EQ(ZT_thread_mutex_destroy(&m), 0);
}

// The first argument 1 asks for a recursive mutex. With an ordinary one the second lock would wait
// for its own thread forever. Each lock needs its own unlock.
TEST(ZTPlatformThread, RecursiveMutexLocksTwiceOnOneThread) {
  zt_mutex m;
  ASSERT_EQ(ZT_thread_mutex_init(1, &m), 0);
  EXPECT_EQ(ZT_thread_mutex_lock(&m), 0);
  EXPECT_EQ(ZT_thread_mutex_lock(&m), 0);
  EXPECT_EQ(ZT_thread_mutex_unlock(&m), 0);
  EXPECT_EQ(ZT_thread_mutex_unlock(&m), 0);
  EXPECT_EQ(ZT_thread_mutex_destroy(&m), 0);
}

TEST(ZTPlatformThread, NullArgumentsAreRefused) {
  zt_thread t;
  EXPECT_EQ(ZT_thread_mutex_init(1, nullptr), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_thread_mutex_lock(nullptr), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_thread_mutex_unlock(nullptr), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_thread_mutex_destroy(nullptr), ZT_RET_INVALID_ARG);
  // First the thread function is missing, then the place for the handle.
  EXPECT_EQ(ZT_thread_create(1, nullptr, nullptr, &t), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_thread_create(1, reportTid, nullptr, nullptr), ZT_RET_INVALID_ARG);
}

TEST(ZTPlatformThread, KernelThreadIdsDifferPerThreadAndDetachWorks) {
  zt_u32 main = ZT_thread_gettid();
  // On Linux the main thread's id equals the process id, so this holds only while the test runs on
  // the main thread.
  EXPECT_EQ(main, static_cast<zt_u32>(getpid()));  // the test's main thread
  zt_u32 other = 0;
  zt_thread t;
  ASSERT_EQ(ZT_thread_create(1, reportTid, &other, &t), 0);
  ASSERT_EQ(ZT_thread_join(t, nullptr), 0);
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, main);

  // A detached thread cannot be joined: wait for its report.
  ASSERT_EQ(ZT_thread_create(1, reportTidAtomically, nullptr, &t), 0);
  EXPECT_EQ(ZT_thread_detach(t), 0);
  // Polls about once a millisecond, up to 5000 times, and stops as soon as the id arrives.
  for (int i = 0; i < 5000 && g_detachedTid.load() == 0; ++i) usleep(1000);
  EXPECT_NE(g_detachedTid.load(), 0u);
  EXPECT_NE(g_detachedTid.load(), main);
}

TEST(ZTPlatformTime, TickFollowsTheWallClockInMilliseconds) {
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  zt_u64 tick = ZT_time_gettick();
  gettimeofday(&after, nullptr);
  // Microseconds are cut to whole milliseconds, so 1999 counts as 1. Both bounds round down, which
  // keeps a tick cut the same way between them.
  zt_u64 lo = static_cast<zt_u64>(before.tv_sec) * 1000 + before.tv_usec / 1000;
  zt_u64 hi = static_cast<zt_u64>(after.tv_sec) * 1000 + after.tv_usec / 1000;
  EXPECT_GE(tick, lo);
  EXPECT_LE(tick, hi);
}

TEST(ZTPlatformTime, FakeClockIsInstalledAdvancedAndRemoved) {
  ZTFakeClockInstall(1000);
  EXPECT_TRUE(ZTFakeClockInstalled());
  EXPECT_EQ(ZT_time_gettick(), 1000u);
  EXPECT_EQ(ZT_time_gettick(), 1000u);  // it does not move by itself
  ZTFakeClockAdvance(32000);
  EXPECT_EQ(ZT_time_gettick(), 33000u);

  // Advances from several threads all count.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int k = 0; k < 1000; ++k) ZTFakeClockAdvance(1);
    });
  for (auto& t : threads) t.join();
  // 33000 plus 4 threads x 1000 steps of 1 ms.
  EXPECT_EQ(ZT_time_gettick(), 37000u);

  ZTFakeClockRemove();
  EXPECT_FALSE(ZTFakeClockInstalled());
  // Far above the fake 37000, so the real clock is answering again.
  EXPECT_GT(ZT_time_gettick(), 1600000000000ull);
}

// Intervals read on ZTMonotonicTick survive a step of the wall clock (CLOCK_MONOTONIC is never
// set); with the fake clock, a step moves ZT_time_gettick alone.
TEST(ZTPlatformTime, MonotonicTickFollowsTheSystemsMonotonicClockAndIgnoresWallSteps) {
  struct timespec before, after;
  clock_gettime(CLOCK_MONOTONIC, &before);
  const zt_u64 tick = ZTMonotonicTick();
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_GE(tick, static_cast<zt_u64>(before.tv_sec) * 1000 + static_cast<zt_u64>(before.tv_nsec) / 1000000);
  EXPECT_LE(tick, static_cast<zt_u64>(after.tv_sec) * 1000 + static_cast<zt_u64>(after.tv_nsec) / 1000000);

  // Each row steps the wall clock, then advances both clocks, and the rows build on each other.
  // From 5000, the first step takes the wall to 1700000000000 while the monotonic tick stays at
  // 5000; the second goes back an hour and advances 20 ms, giving 1699996400020 and 5020.
  struct Step {
    int64_t wallMs;
    zt_u64 advanceMs;
    zt_u64 wall, monotonic;
  } steps[] = {{1699999995000ll, 0, 1700000000000ull, 5000},
               {-3600000, 20, 1699996400020ull, 5020},
               {1800000, 0, 1699998200020ull, 5020},
               {0, 1000, 1699998201020ull, 6020}};
  ZTFakeClockInstall(5000);
  for (const Step& s : steps) {
    ZTFakeClockStepWall(s.wallMs);
    ZTFakeClockAdvance(s.advanceMs);
    EXPECT_EQ(ZT_time_gettick(), s.wall);
    EXPECT_EQ(ZTMonotonicTick(), s.monotonic);
  }
  ZTFakeClockInstall(7000);
  EXPECT_EQ(ZT_time_gettick(), 7000u) << "a new fake clock starts unstepped";
  ZTFakeClockRemove();
}

// NTP counts seconds from 1900 and the fraction in units of 1/2^32 second. 1250 ms gives
// 2208988800 + 1 seconds and a quarter of 2^32, 0x40000000. In the last case 2085978496 +
// 2208988800 is exactly 2^32, so the 32-bit seconds become 0.
TEST(ZTPlatformTime, NtpTimeStampFromTheClock) {
  struct Case {
    zt_u64 unixMs;
    zt_u32 seconds;
    zt_u32 fraction;
  } cases[] = {
      {0, 2208988800u, 0},
      {500, 2208988800u, 0x80000000u},
      {1250, 2208988801u, 0x40000000u},
      // 2036-02-07 06:28:16 UTC: the NTP era wraps to 0.
      {2085978496000ull, 0u, 0u},
  };
  for (const Case& c : cases) {
    ZTFakeClockInstall(c.unixMs);
    // Start at 1, so an expected 0 shows that the call wrote it.
    zt_u32 sec = 1, frac = 1;
    EXPECT_EQ(ZT_time_getNtp(&sec, &frac), c.fraction) << c.unixMs;
    EXPECT_EQ(sec, c.seconds) << c.unixMs;
    EXPECT_EQ(frac, c.fraction) << c.unixMs;
  }
  ZTFakeClockRemove();
}

TEST(ZTPlatformTime, CalendarTimeMatchesTheSystem) {
  EXPECT_EQ(ZT_time_getlocal(nullptr), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_time_getutc(nullptr), ZT_RET_INVALID_ARG);
  zt_time_info info;
  // Filled with ones, so a field the call leaves alone cannot pass as a valid 0.
  memset(&info, 0xFF, sizeof info);
  time_t now = time(nullptr);
  ASSERT_EQ(ZT_time_getutc(&info), 0);
  struct tm t;
  gmtime_r(&now, &t);
  // struct tm counts years from 1900 and months from 0, while zt_time_info holds the calendar
  // values.
  EXPECT_EQ(info.year, t.tm_year + 1900);
  EXPECT_EQ(info.month, t.tm_mon + 1);
  EXPECT_EQ(info.day, t.tm_mday);
  EXPECT_EQ(info.dayOfWeek, t.tm_wday);
  EXPECT_EQ(info.hour, t.tm_hour);
  EXPECT_EQ(info.millisecond, 0);
  memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(ZT_time_getlocal(&info), 0);
  localtime_r(&now, &t);
  EXPECT_EQ(info.hour, t.tm_hour);
  // The reference time was taken before the call, so the minute may have moved on by one; the
  // remainder handles 59 turning into 0.
  EXPECT_EQ(info.minute == t.tm_min || info.minute == (t.tm_min + 1) % 60, true);
  EXPECT_EQ(info.millisecond, 0);
}

TEST(ZTPlatformTime, SleepWaitsAtLeastTheTime) {
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  ZT_time_msleep(20);
  clock_gettime(CLOCK_MONOTONIC, &b);
  long ms = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000;
  EXPECT_GE(ms, 20);
}

// Increment gives the old value and decrement the new one, so a decrement that returns 0 has just
// brought the count to zero. Nothing stops it there: the next one returns -1.
TEST(ZTPlatformAtomic, IncReturnsBeforeAndDecReturnsAfter) {
  zt_s32 v = 1;
  EXPECT_EQ(ZT_atomic_inc(&v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ZT_atomic_dec(&v), 1);
  EXPECT_EQ(ZT_atomic_dec(&v), 0);
  EXPECT_EQ(ZT_atomic_dec(&v), -1);

  zt_s32 shared = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&shared] {
      for (int k = 0; k < 10000; ++k) {
        ZT_atomic_inc(&shared);
        ZT_atomic_inc(&shared);
        ZT_atomic_dec(&shared);
      }
    });
  for (auto& t : threads) t.join();
  // Each round adds two and takes one away, so 4 threads x 10000 rounds leave 40000.
  EXPECT_EQ(shared, 40000);
}

TEST(ZTSecureRandomTest, FillsBuffersOfAnySizeWithVaryingBytes) {
  // A null buffer is accepted only when no bytes are asked for.
  EXPECT_TRUE(ZTSecureRandom(nullptr, 0));
  EXPECT_FALSE(ZTSecureRandom(nullptr, 4));
  std::set<std::vector<unsigned char>> seen;
  for (int i = 0; i < 8; ++i) {
    std::vector<unsigned char> id(12, 0);
    ASSERT_TRUE(ZTSecureRandom(id.data(), 12));
    seen.insert(id);
  }
  // Two equal 12-byte values among eight are so unlikely that a repeat points to a broken source.
  EXPECT_EQ(seen.size(), 8u);
  std::vector<unsigned char> big(100000, 0);
  ASSERT_TRUE(ZTSecureRandom(big.data(), static_cast<zt_u32>(big.size())));
  std::set<unsigned char> values(big.begin(), big.end());
  // Each byte value is expected about 390 times in 100000 bytes, so a missing one would mean that
  // part of the buffer was not filled or the bytes are not evenly spread.
  EXPECT_EQ(values.size(), 256u);
}

}  // namespace
