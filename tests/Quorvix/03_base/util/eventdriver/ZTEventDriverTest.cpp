#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DriverProbe.h"
#include "ZTEvent.h"
#include "ZTEventDriver.h"

namespace {

using namespace ztdriver;

using ZTEventDriverTest = DriverTest;

// Holds the driver thread inside a posted message's handler until Release.
class DriverBlocker {
 public:
  bool Block(ZTEventDriver& driver) {
    if (!m_gate.init()) return false;
    m_blocker.action = [this](ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) {
      m_blocked = true;
      m_gate.wait(kGiveUpMs);
    };
    return driver.postMessage(&m_blocker, 1, nullptr) && Eventually([this] { return m_blocked.load(); });
  }
  void Release() { m_gate.set(); }

 private:
  ZTEvent m_gate;
  Recorder m_blocker;
  std::atomic<bool> m_blocked{false};
};

TEST_F(ZTEventDriverTest, PostedMessagesRunInOrderOnTheDriverThread) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start()) << Dump();
  Recorder recorder;
  const zt_u32 kCount = 50;
  for (zt_u32 i = 1; i <= kCount; ++i) {
    ASSERT_TRUE(driver.postMessage(&recorder, i, nullptr));
  }
  ASSERT_TRUE(recorder.WaitCount(kCount));
  std::vector<Recorder::Entry> entries = recorder.Entries();
  for (zt_u32 i = 0; i < kCount; ++i) {
    EXPECT_EQ(entries[i].message, i + 1);
    EXPECT_FALSE(entries[i].sent);
    EXPECT_EQ(entries[i].thread, static_cast<zt_u32>(driver.getThreadId()));
  }
  EXPECT_NE(static_cast<zt_u32>(driver.getThreadId()), ZT_thread_gettid());
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, PostsFromManyThreadsKeepEachSendersOrder) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder recorder;
  const zt_u32 kThreads = 4;
  const zt_u32 kEach = 200;
  std::vector<std::thread> senders;
  for (zt_u32 t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (zt_u32 i = 0; i < kEach; ++i) {
        // A sent message every 50 so that posts and sends share the queue.
        if (i % 50 == 49) {
          driver.sendMessage(&recorder, t * 1000 + i, nullptr, nullptr);
        } else {
          driver.postMessage(&recorder, t * 1000 + i, nullptr);
        }
      }
    });
  }
  for (std::thread& s : senders) s.join();
  ASSERT_TRUE(recorder.WaitCount(kThreads * kEach));
  std::vector<zt_u32> next(kThreads, 0);
  for (const Recorder::Entry& e : recorder.Entries()) {
    const zt_u32 t = e.message / 1000;
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(e.message % 1000, next[t]) << "sender " << t;
    next[t] = e.message % 1000 + 1;
    EXPECT_EQ(e.sent, e.message % 50 == 49);
  }
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, SendReturnsAfterItsHandlerRanAndSeesItsResult) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder recorder;
  ZTEvent gate;
  ASSERT_TRUE(gate.init());
  std::atomic<bool> handlerStarted{false};
  std::atomic<bool> handlerDone{false};
  recorder.action = [&](ZTEventDriver*, zt_u32, ZTEventDriverArg* arg, void* data) {
    handlerStarted = true;
    gate.wait(kGiveUpMs);  // opened by another thread, so the sender has to wait for it
    *static_cast<int*>(data) = static_cast<TrackedArg*>(arg)->value * 2;
    handlerDone = true;
  };
  std::thread opener([&] {
    Eventually([&] { return handlerStarted.load(); });
    gate.set();
  });
  std::atomic<bool> destroyed{false};
  TrackedArg* arg = new TrackedArg(&destroyed);
  arg->value = 21;
  int result = 0;
  EXPECT_TRUE(driver.sendMessage(&recorder, 7, arg, &result));
  EXPECT_TRUE(handlerDone.load());
  EXPECT_EQ(result, 42);
  opener.join();
  std::vector<Recorder::Entry> entries = recorder.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].sent);
  EXPECT_EQ(entries[0].thread, static_cast<zt_u32>(driver.getThreadId()));
  arg->decrease();
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, SendFromTheDriverThreadRunsTheHandlerAtOnce) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder inner;
  Recorder outer;
  std::atomic<bool> sendResult{false};
  int result = 0;
  inner.action = [&](ZTEventDriver*, zt_u32, ZTEventDriverArg*, void* data) { *static_cast<int*>(data) = 5; };
  outer.action = [&](ZTEventDriver* d, zt_u32, ZTEventDriverArg*, void*) {
    // Queued, this would wait for the very thread that is waiting.
    sendResult = d->sendMessage(&inner, 2, nullptr, &result);
    EXPECT_EQ(result, 5);  // already ran
  };
  ASSERT_TRUE(driver.postMessage(&outer, 1, nullptr));
  ASSERT_TRUE(outer.WaitCount(1));
  ASSERT_TRUE(Eventually([&] { return sendResult.load(); }));
  std::vector<Recorder::Entry> entries = inner.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].sent);
  EXPECT_EQ(entries[0].thread, static_cast<zt_u32>(driver.getThreadId()));
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, MessagePostedByAHandlerRunsInTheSamePass) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder recorder(&driver);
  recorder.action = [&](ZTEventDriver* d, zt_u32 message, ZTEventDriverArg*, void*) {
    if (message == 1) d->postMessage(&recorder, 2, nullptr);
  };
  ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
  ASSERT_TRUE(recorder.WaitCount(2));
  std::vector<Recorder::Entry> entries = recorder.Entries();
  EXPECT_EQ(entries[0].message, 1u);
  EXPECT_EQ(entries[1].message, 2u);
  EXPECT_EQ(entries[0].wakes, entries[1].wakes) << "no wait between the two";
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, DriverWithoutIntervalWakesOnlyForWork) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start(ZTEventDriver::kNoWakeUp));
  Recorder recorder(&driver);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(driver.postMessage(&recorder, static_cast<zt_u32>(i), nullptr));
    ASSERT_TRUE(recorder.WaitCount(static_cast<size_t>(i)));
    // At most one wait ended per message: the driver does not poll.
    EXPECT_LE(recorder.Entries().back().wakes, i);
  }
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, IntervalEndsEachWaitWithACallback) {
  ProbedDriver driver;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver.Start(5));
  ASSERT_TRUE(Eventually([&] { return driver.wakes.load() >= 3; }));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 10);
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, CallbackSeesStartWakesAndEndOnTheDriverThread) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder recorder;
  ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
  ASSERT_TRUE(recorder.WaitCount(1));
  const zt_u32 thread = static_cast<zt_u32>(driver.getThreadId());
  EXPECT_TRUE(driver.stop());
  EXPECT_EQ(driver.getThreadId(), -1);
  std::vector<ProbedDriver::Event> events = driver.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().event, 0);
  EXPECT_EQ(events.front().code, 0);
  EXPECT_EQ(events.back().event, 2);
  for (size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].event, 1);
  for (const ProbedDriver::Event& e : events) EXPECT_EQ(e.thread, thread);
  EXPECT_TRUE(Logged("m_thread initiate succeeded")) << Dump();
}

TEST_F(ZTEventDriverTest, ArgumentIsHeldWhileQueuedAndReleasedAfterItsHandler) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  Recorder recorder;
  std::atomic<bool> destroyed{false};
  std::atomic<bool> aliveInHandler{false};
  recorder.action = [&](ZTEventDriver*, zt_u32, ZTEventDriverArg* arg, void*) {
    aliveInHandler = !destroyed.load() && static_cast<TrackedArg*>(arg)->value == 9;
  };
  TrackedArg* arg = new TrackedArg(&destroyed);
  arg->value = 9;
  ASSERT_TRUE(driver.postMessage(&recorder, 1, arg));
  arg->decrease();  // the caller's reference; the queued message keeps its own
  ASSERT_TRUE(recorder.WaitCount(1));
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
  EXPECT_TRUE(aliveInHandler.load());
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, StopDropsQueuedMessagesAndReleasesTheirSenders) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  DriverBlocker gate;
  ASSERT_TRUE(gate.Block(driver));

  // Behind the blocked handler: one posted and one sent message.
  Recorder dropped;
  std::atomic<bool> postedGone{false};
  TrackedArg* posted = new TrackedArg(&postedGone);
  ASSERT_TRUE(driver.postMessage(&dropped, 2, posted));
  posted->decrease();
  std::atomic<bool> sentGone{false};
  TrackedArg* sent = new TrackedArg(&sentGone);
  std::atomic<int> sendResult{-1};
  std::thread sender([&] { sendResult = driver.sendMessage(&dropped, 3, sent, nullptr) ? 1 : 0; });
  ASSERT_TRUE(Eventually([&] { return sent->Refs() == 2; })) << "the sent message is queued";

  std::thread stopper([&] { driver.stop(); });
  // A refused post shows the driver is stopping; then the blocked handler may return.
  Recorder probe;
  ASSERT_TRUE(Eventually([&] { return !driver.postMessage(&probe, 9, nullptr); }));
  EXPECT_TRUE(Logged("thread is not running")) << Dump();
  gate.Release();
  stopper.join();
  sender.join();

  EXPECT_EQ(dropped.Count(), 0u) << "dropped messages never reach their listener";
  EXPECT_TRUE(postedGone.load());
  EXPECT_EQ(sendResult.load(), 1) << "the sender returns although its handler never ran";
  EXPECT_EQ(sent->Refs(), 1);
  sent->decrease();
  EXPECT_TRUE(sentGone.load());
}

TEST_F(ZTEventDriverTest, DroppingAListenersMessagesKeepsOthersAndReleasesItsSenders) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  DriverBlocker gate;
  ASSERT_TRUE(gate.Block(driver));

  // Queued behind the blocked handler, in this order: gone, kept, gone (sent), kept, gone.
  Recorder gone;
  Recorder kept;
  std::atomic<bool> postedGone{false};
  TrackedArg* posted = new TrackedArg(&postedGone);
  ASSERT_TRUE(driver.postMessage(&gone, 1, posted));
  posted->decrease();
  ASSERT_TRUE(driver.postMessage(&kept, 2, nullptr));
  std::atomic<int> sendResult{-1};
  std::atomic<bool> sentGone{false};
  TrackedArg* sent = new TrackedArg(&sentGone);
  std::thread sender([&] { sendResult = driver.sendMessage(&gone, 3, sent, nullptr) ? 1 : 0; });
  ASSERT_TRUE(Eventually([&] { return sent->Refs() == 2; })) << "the sent message is queued";
  ASSERT_TRUE(driver.postMessage(&kept, 4, nullptr));
  ASSERT_TRUE(driver.postMessage(&gone, 5, nullptr));

  driver.dropMessagesFor(&gone);
  EXPECT_TRUE(postedGone.load()) << "a dropped message's argument is released at once";
  sender.join();
  EXPECT_EQ(sendResult.load(), 1) << "the sender returns although its handler never ran";
  EXPECT_EQ(sent->Refs(), 1);
  sent->decrease();
  EXPECT_TRUE(sentGone.load());

  gate.Release();
  ASSERT_TRUE(kept.WaitCount(2));
  std::vector<Recorder::Entry> entries = kept.Entries();
  EXPECT_EQ(entries[0].message, 2u);
  EXPECT_EQ(entries[1].message, 4u);
  // A message posted after the drop still arrives: only what was queued is dropped.
  ASSERT_TRUE(driver.postMessage(&gone, 6, nullptr));
  ASSERT_TRUE(gone.WaitCount(1));
  EXPECT_EQ(gone.Entries()[0].message, 6u);
  driver.dropMessagesFor(nullptr);
  EXPECT_TRUE(driver.stop());
}

// The sender's waits fail; every other thread's waits work.
thread_local bool t_isSender = false;
std::atomic<bool> g_failOnlyOnceRunning{false};
std::atomic<bool>* g_handlerRunning = nullptr;
bool FailSendersWait() {
  if (!t_isSender) return false;
  // The second case fails the wait only once the driver has taken the message.
  if (g_failOnlyOnceRunning.load()) return Eventually([] { return g_handlerRunning->load(); });
  return true;
}

TEST_F(ZTEventDriverTest, SendFailsWhenItsWaitFailsAndTheMessageIsStillQueued) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  DriverBlocker gate;
  ASSERT_TRUE(gate.Block(driver));

  Recorder late;
  std::atomic<bool> argGone{false};
  TrackedArg* arg = new TrackedArg(&argGone);
  std::atomic<int> sendResult{-1};
  g_failOnlyOnceRunning = false;
  ZTEventSetWaitFailHook(FailSendersWait);
  std::thread sender([&] {
    t_isSender = true;
    sendResult = driver.sendMessage(&late, 2, arg, nullptr) ? 1 : 0;
  });
  // The sender gives up while the driver is still blocked in the earlier handler.
  ASSERT_TRUE(Eventually([&] { return sendResult.load() != -1; })) << "the sender spins";
  EXPECT_EQ(sendResult.load(), 0);
  EXPECT_TRUE(Logged("event wait fail")) << Dump();
  EXPECT_EQ(arg->Refs(), 1) << "the queue's reference is given back";
  gate.Release();
  sender.join();
  ZTEventSetWaitFailHook(nullptr);
  Recorder probe;
  ASSERT_TRUE(driver.sendMessage(&probe, 3, nullptr, nullptr));
  EXPECT_EQ(late.Count(), 0u) << "a send that failed never reaches its listener";
  EXPECT_TRUE(driver.stop());
  arg->decrease();
  EXPECT_TRUE(argGone.load());
}

TEST_F(ZTEventDriverTest, SendWhoseWaitFailsReturnsOnlyAfterTheRunningHandler) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.Start());
  ZTEvent gate;
  ASSERT_TRUE(gate.init());
  Recorder slow;
  std::atomic<bool> running{false};
  slow.action = [&](ZTEventDriver*, zt_u32, ZTEventDriverArg*, void* data) {
    running = true;
    gate.wait(kGiveUpMs);
    *static_cast<int*>(data) = 42;  // the sender's stack must still be there
  };
  std::atomic<int> sendResult{-1};
  g_handlerRunning = &running;
  g_failOnlyOnceRunning = true;
  ZTEventSetWaitFailHook(FailSendersWait);
  std::thread sender([&] {
    t_isSender = true;
    int result = 0;
    bool ok = driver.sendMessage(&slow, 1, nullptr, &result);
    sendResult = ok && result == 42 ? 1 : 0;
  });
  ASSERT_TRUE(Eventually([&] { return running.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sendResult.load(), -1) << "the sender returned while its handler runs";
  gate.set();
  sender.join();
  ZTEventSetWaitFailHook(nullptr);
  g_handlerRunning = nullptr;
  EXPECT_EQ(sendResult.load(), 1);
  EXPECT_TRUE(driver.stop());
}

TEST_F(ZTEventDriverTest, RefusesBadListenerStoppedDriverAndStopFromItsOwnThread) {
  ProbedDriver driver;
  Recorder recorder;
  EXPECT_FALSE(driver.postMessage(&recorder, 1, nullptr));
  EXPECT_TRUE(Logged("not started"));
  EXPECT_FALSE(driver.sendMessage(&recorder, 1, nullptr, nullptr));
  EXPECT_TRUE(driver.stop()) << "stopping a driver that never started is fine";

  ASSERT_TRUE(driver.Start());
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(driver.postMessage(nullptr, 1, nullptr));
  EXPECT_FALSE(driver.sendMessage(nullptr, 1, nullptr, nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> listener(0x0)")) << Dump();

  std::atomic<int> stopResult{-1};
  recorder.action = [&](ZTEventDriver* d, zt_u32, ZTEventDriverArg*, void*) { stopResult = d->stop() ? 1 : 0; };
  ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
  ASSERT_TRUE(recorder.WaitCount(1));
  EXPECT_EQ(stopResult.load(), 0);
  EXPECT_TRUE(Logged("MUST not call stop() in the thread"));
  EXPECT_TRUE(Logged("<<ASSERT>> exp: MUST not call stop() in the thread"));

  EXPECT_TRUE(driver.stop());
  EXPECT_TRUE(driver.stop());
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(driver.postMessage(&recorder, 2, nullptr));
  EXPECT_TRUE(Logged("not started"));
}

TEST_F(ZTEventDriverTest, StartsTwiceWaitsForItsThreadAndRestartsAfterStop) {
  ProbedDriver driver;
  ASSERT_TRUE(driver.start(&ProbedDriver::Callback, ZTEventDriver::kNoWakeUp, true));
  EXPECT_TRUE(Logged(") m_thread is started.")) << Dump();
  EXPECT_NE(driver.getThreadId(), -1);
  {
    // Once start has waited, the driver takes timers from other threads at once.
    TimerProbe probe;
    ZTTimer timer;
    EXPECT_TRUE(timer.set(1000, &probe, &driver)) << Dump();
  }
  EXPECT_TRUE(driver.Start());
  EXPECT_TRUE(Logged("already started"));
  const zt_s32 first = driver.getThreadId();
  EXPECT_TRUE(driver.stop());

  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(driver.Start()) << round;
    Recorder recorder;
    ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_NE(recorder.Entries()[0].thread, static_cast<zt_u32>(first)) << "a new thread each start";
    EXPECT_TRUE(driver.stop());
  }
}

std::atomic<int> g_endEvents{0};
void CountEnd(ZTEventDriver*, zt_s32 event, zt_s32) {
  if (event == 2) g_endEvents.fetch_add(1);
}

TEST_F(ZTEventDriverTest, DestructorStopsTheDriver) {
  g_endEvents = 0;
  {
    ZTEventDriver driver;
    ASSERT_TRUE(driver.start(&CountEnd, ZTEventDriver::kNoWakeUp, false));
    Recorder recorder;
    ASSERT_TRUE(driver.postMessage(&recorder, 1, nullptr));
    ASSERT_TRUE(recorder.WaitCount(1));
    EXPECT_EQ(g_endEvents.load(), 0);
  }
  EXPECT_EQ(g_endEvents.load(), 1) << "the loop ended and was joined";
}

}  // namespace
