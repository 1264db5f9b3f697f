/*
 * Checks the thin wrappers over pthreads and signal actions: thread creation and joining, mutexes,
 * condition variables and handler setup. Their results do not follow one convention: join, lock,
 * unlock and the signal set and action calls give 1 for success, while mutex init, mutex destroy
 * and QH_ThreadKill give 0. Tests that need two threads in step share a Gate, whose flag is
 * changed and read under its mutex while the threads run together.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "PalTestUtil.h"
#include "QH_Thread.h"

namespace {

std::atomic<int> g_ran{0};

void* CountRun(void* arg) {
  g_ran.fetch_add(*static_cast<int*>(arg));
  return nullptr;
}

// The flag open belongs to the mutex and is announced through cond. The flag done is atomic
// because the test polls it without the lock.
struct Gate {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool open = false;
  std::atomic<bool> done{false};
};

void* WaitAtGate(void* arg) {
  Gate* g = static_cast<Gate*>(arg);
  // Testing open under the lock and in a loop covers both a wakeup without a signal and a gate
  // opened before this thread gets here.
  QH_ThreadMutexLock(&g->mutex);
  while (!g->open) pthread_cond_wait(&g->cond, &g->mutex);
  QH_ThreadMutexUnLock(&g->mutex);
  g->done = true;
  return nullptr;
}

TEST(PalThread, JoinableThreadRunsAndJoins) {
  g_ran = 0;
  int add = 3;
  pthread_t t = QH_ThreadCreate(0, CountRun, &add);
  ASSERT_NE(t, pthread_t());
  EXPECT_EQ(QH_ThreadJoin(t, nullptr), 1);
  EXPECT_EQ(g_ran.load(), 3);
  EXPECT_NE(QH_ThreadSelf(), t);
}

TEST(PalThread, DetachedThreadCannotBeJoined) {
  static Gate g;  // outlives the detached thread's last step
  ASSERT_EQ(QH_ThreadMutexInit(&g.mutex), 0);
  ASSERT_EQ(QH_CondInit(&g.cond), 0);
  // The first argument 1 makes the thread detached. It stays parked at the gate, so it is sure to
  // be alive for the join and signal checks that follow.
  pthread_t t = QH_ThreadCreate(1, WaitAtGate, &g);
  ASSERT_NE(t, pthread_t());
  EXPECT_EQ(QH_ThreadJoin(t, nullptr), 0) << "still running, detached";
  EXPECT_EQ(QH_ThreadKill(t, 0), 0) << "signal 0 only checks the thread exists";
  QH_ThreadMutexLock(&g.mutex);
  g.open = true;
  QH_CondSignal(&g.cond);
  QH_ThreadMutexUnLock(&g.mutex);
  // A detached thread cannot be joined, so its end is awaited by polling for up to five seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g.done && std::chrono::steady_clock::now() < until) sched_yield();
  EXPECT_TRUE(g.done);
}

TEST(PalThread, PlainMutexIsNotRecursive) {
  pthread_mutex_t m;
  ASSERT_EQ(QH_ThreadMutexInit(&m), 0);
  EXPECT_EQ(QH_ThreadMutexLock(&m), 1);
  // A recursive mutex would let its owner in again; this one answers EBUSY even to the thread that
  // holds it.
  EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);
  EXPECT_EQ(QH_ThreadMutexUnLock(&m), 1);
  EXPECT_EQ(QH_ThreadMutexDestroy(&m), 0);
}

TEST(PalThread, TimedWaitWithoutSignalTimesOut) {
  pthread_mutex_t m;
  pthread_cond_t c;
  QH_ThreadMutexInit(&m);
  QH_CondInit(&c);
  QH_ThreadMutexLock(&m);
  auto start = std::chrono::steady_clock::now();
  int r = QH_CondTimedwait(&c, &m, 1);
  auto waited = std::chrono::steady_clock::now() - start;
  QH_ThreadMutexUnLock(&m);
  EXPECT_EQ(r, ETIMEDOUT);
  // The two bounds show that the timeout of 1 counts seconds, with some slack for timing and
  // scheduling.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(3));
  pthread_cond_destroy(&c);
  QH_ThreadMutexDestroy(&m);
}

TEST(PalThread, TimedWaitReturnsZeroWhenSignalled) {
  Gate g;
  QH_ThreadMutexInit(&g.mutex);
  QH_CondInit(&g.cond);
  struct Signaller {
    static void* Run(void* arg) {
      Gate* g = static_cast<Gate*>(arg);
      QH_ThreadMutexLock(&g->mutex);
      g->open = true;
      QH_CondSignal(&g->cond);
      QH_ThreadMutexUnLock(&g->mutex);
      return nullptr;
    }
  };
  // Holding the lock before the thread starts means that the signal can only come once the wait
  // has released the mutex, so it cannot be missed.
  QH_ThreadMutexLock(&g.mutex);
  pthread_t t = QH_ThreadCreate(0, Signaller::Run, &g);
  int r = 0;
  while (!g.open && r == 0) r = QH_CondTimedwait(&g.cond, &g.mutex, 10);
  QH_ThreadMutexUnLock(&g.mutex);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(g.open);
  // The gate lives on this stack, so the thread must be finished before the function returns.
  QH_ThreadJoin(t, nullptr);
}

std::atomic<int> g_signals{0};
void OnUsr1(int) { g_signals.fetch_add(1); }

TEST(PalThread, SignalActionHelpersInstallAHandler) {
  struct sigaction sa;
  // Filling the record with ones shows that sa_flags is really cleared when the handler is set.
  std::memset(&sa, 0xFF, sizeof sa);
  EXPECT_EQ(QH_SigEmptySet(nullptr), 0);
  EXPECT_EQ(QH_SigEmptySet(&sa), 1);
  EXPECT_EQ(QH_SigHandlerSet(&sa, OnUsr1), &sa);
  EXPECT_EQ(sa.sa_flags, 0);
  EXPECT_EQ(QH_SigHandlerSet(nullptr, OnUsr1), nullptr);
  EXPECT_EQ(QH_SigAction(SIGUSR1, nullptr), 0);
  ASSERT_EQ(QH_SigAction(SIGUSR1, &sa), 1);
  g_signals = 0;
  // The signal goes to the calling thread, so its handler has run by the time the call returns and
  // the count can be read at once.
  EXPECT_EQ(QH_ThreadKill(QH_ThreadSelf(), SIGUSR1), 0);
  EXPECT_EQ(g_signals.load(), 1);
  signal(SIGUSR1, SIG_DFL);
}

}  // namespace
