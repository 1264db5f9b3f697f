#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ZTEvent.h"
#include "ZTThread.h"
#include "ZtTestLog.h"

namespace {

// What a procedure saw, shared with the test through the thread's argument.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> finished{false};
  ZTEvent* release = nullptr;  // when set, the procedure waits for it before polling
};

// Polls the stop flag for at most about two seconds, so a lost stop fails instead of hanging.
void PollingProc(ZTThread* thread) {
  Probe* probe = static_cast<Probe*>(thread->getArg());
  probe->runs.fetch_add(1);
  if (probe->release) {
    probe->release->wait(5000);
  }
  for (int i = 0; i < 2000; ++i) {
    if (thread->isStopping()) {
      probe->sawStop = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  probe->finished = true;
}

void QuickProc(ZTThread* thread) {
  static_cast<Probe*>(thread->getArg())->runs.fetch_add(1);
}

bool WaitUntil(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return flag.load();
}

bool WaitRunning(const ZTThread& thread, bool running) {
  for (int i = 0; i < 2000 && thread.isRunning() != running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return thread.isRunning() == running;
}

using ZTThreadTest = ZtLogTest;

TEST_F(ZTThreadTest, StartsIsAskedToStopAndJoins) {
  const zt_s32 kPolicies[] = {1, 0};  // default attributes; explicit attributes, default policy
  for (zt_s32 policy : kPolicies) {
    Probe probe;
    ZTThread thread;
    thread.setThreadProc(&PollingProc);
    thread.setArg(&probe);
    EXPECT_EQ(thread.getArg(), &probe);
    ASSERT_TRUE(thread.start(policy, false)) << policy << Dump();
    ASSERT_TRUE(WaitRunning(thread, true)) << policy;
    EXPECT_FALSE(thread.isStopping());
    EXPECT_TRUE(thread.stop());
    EXPECT_TRUE(thread.isStopping());
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(probe.sawStop) << policy;
    EXPECT_EQ(probe.runs.load(), 1);
  }
}

TEST_F(ZTThreadTest, StopRightAfterStartIsNotLost) {
  for (int round = 0; round < 20; ++round) {
    Probe probe;
    ZTThread thread;
    thread.setThreadProc(&PollingProc);
    thread.setArg(&probe);
    ASSERT_TRUE(thread.start(1, false));
    thread.stop();
    ASSERT_TRUE(thread.join());
    EXPECT_TRUE(probe.sawStop) << round;
  }
}

TEST_F(ZTThreadTest, SecondStartWithoutJoinFails) {
  ZTEvent release;
  ASSERT_TRUE(release.init());
  Probe probe;
  probe.release = &release;
  ZTThread thread;
  thread.setThreadProc(&PollingProc);
  thread.setArg(&probe);
  ASSERT_TRUE(thread.start(1, false));
  EXPECT_FALSE(thread.start(1, false));
  EXPECT_TRUE(Logged("already started") || Logged("already running")) << Dump();
  ASSERT_TRUE(WaitRunning(thread, true));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(thread.start(1, false));
  EXPECT_TRUE(Logged("already running")) << Dump();
  release.set();
  thread.stop();
  ASSERT_TRUE(thread.join());

  // A thread that has ended but was not joined still holds its handle.
  Probe quick;
  ZTThread once;
  once.setThreadProc(&QuickProc);
  once.setArg(&quick);
  ASSERT_TRUE(once.start(1, false));
  while (quick.runs.load() == 0) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(WaitRunning(once, false));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(once.start(1, false));
  EXPECT_TRUE(Logged("already started")) << Dump();
  ASSERT_TRUE(once.join());
  ASSERT_TRUE(once.join());  // nothing left to join
  EXPECT_TRUE(once.start(1, false));
}

TEST_F(ZTThreadTest, AJoinedThreadStartsAgain) {
  Probe probe;
  ZTThread thread;
  thread.setThreadProc(&QuickProc);
  thread.setArg(&probe);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(thread.start(1, false)) << i << Dump();
    ASSERT_TRUE(thread.join());
  }
  EXPECT_EQ(probe.runs.load(), 3);
  EXPECT_FALSE(thread.isStopping());  // cleared by each start
}

TEST_F(ZTThreadTest, StartWithoutProcedureFails) {
  ZTThread thread;
  EXPECT_FALSE(thread.start(1, false));
  EXPECT_TRUE(Logged("sub is NULL")) << Dump();
  qxplatform::LogCaptureClear();
  thread.setThreadProc(nullptr);
  EXPECT_TRUE(Logged("sub is NULL")) << Dump();
  EXPECT_FALSE(thread.start(1, false));
  EXPECT_TRUE(thread.join());  // never started
}

TEST_F(ZTThreadTest, NullProcedureKeepsTheOneSetBefore) {
  Probe probe;
  ZTThread thread;
  thread.setThreadProc(&QuickProc);
  thread.setThreadProc(nullptr);
  thread.setArg(&probe);
  ASSERT_TRUE(thread.start(1, false));
  ASSERT_TRUE(thread.join());
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(ZTThreadTest, DetachedThreadHasNoJoin) {
  Probe probe;
  ZTThread thread;
  thread.setThreadProc(&PollingProc);
  thread.setArg(&probe);
  ASSERT_TRUE(thread.start(1, true));
  EXPECT_TRUE(thread.join());  // at once
  thread.stop();
  ASSERT_TRUE(WaitUntil(probe.finished));
  // The body touches the object until it clears its running flag.
  ASSERT_TRUE(WaitRunning(thread, false));
  EXPECT_TRUE(probe.sawStop);
}

TEST_F(ZTThreadTest, DestructorStopsAndJoins) {
  Probe probe;
  {
    ZTThread thread;
    thread.setThreadProc(&PollingProc);
    thread.setArg(&probe);
    ASSERT_TRUE(thread.start(1, false));
    ASSERT_TRUE(WaitRunning(thread, true));
  }
  EXPECT_TRUE(probe.finished);
  EXPECT_TRUE(probe.sawStop);
}

}  // namespace

namespace {

void LoggingProc(ZTThread* thread) {
  ZT_LOGD("line from a runtime thread");
  static_cast<Probe*>(thread->getArg())->runs.fetch_add(1);
}

TEST_F(ZTThreadTest, ThreadComposesItsLinesInItsOwnBuffer) {
  Probe probe;
  ZTThread thread;
  thread.setThreadProc(&LoggingProc);
  thread.setArg(&probe);
  ASSERT_TRUE(thread.start(1, false));
  ASSERT_TRUE(thread.join());
  ASSERT_EQ(probe.runs.load(), 1);
  bool own = false;
  for (const qxplatform::LogLine& line : qxplatform::LogCaptureLines()) {
    if (line.text.find("line from a runtime thread") != std::string::npos) {
      own = line.text.find("[Int:") != std::string::npos;
    }
  }
  EXPECT_TRUE(own) << Dump();
  ZT_LOGD("line from the test thread");
  EXPECT_TRUE(Logged("[Ext:")) << Dump();
}

}  // namespace
