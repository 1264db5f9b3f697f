// Shared by the event-driver and timer tests: a driver whose callback events are counted, a
// listener that records each message with the thread and the pass it ran in, an argument
// that reports its destruction, and waits that give up after a few seconds instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ZTClockSeam.h"
#include "ZTEventDriver.h"
#include "ZTPlatform.h"
#include "ZTTimer.h"
#include "ZtTestLog.h"

namespace ztdriver {

const int kGiveUpMs = 5000;

// Polls until pred holds or about five seconds have passed.
template <class Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A driver that counts its callback events.
class ProbedDriver : public ZTEventDriver {
 public:
  static void Callback(ZTEventDriver* driver, zt_s32 event, zt_s32 code) {
    ProbedDriver* self = static_cast<ProbedDriver*>(driver);
    std::lock_guard<std::mutex> guard(self->lock);
    self->events.push_back({event, code, ZT_thread_gettid()});
    if (event == 1) self->wakes.fetch_add(1);
  }

  bool Start(zt_u32 wakeupMs = kNoWakeUp) { return start(&ProbedDriver::Callback, wakeupMs, false); }

  struct Event {
    zt_s32 event;
    zt_s32 code;
    zt_u32 thread;
  };
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }

  std::mutex lock;
  std::vector<Event> events;
  std::atomic<int> wakes{0};  // event 1 count
};

// Records every message; an optional action runs inside the handler, before the record.
class Recorder : public ZTEventDriverMsgListener {
 public:
  struct Entry {
    bool sent;
    zt_u32 message;
    zt_u32 thread;
    int wakes;  // the driver's event 1 count when the handler ran
  };

  explicit Recorder(ProbedDriver* driver = nullptr) : m_driver(driver) {}

  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override {
    Handle(true, driver, message, arg, data);
  }
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override {
    Handle(false, driver, message, arg, nullptr);
  }

  std::function<void(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*)> action;

  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
  }
  bool WaitCount(size_t n) {
    return Eventually([&] { return Count() >= n; });
  }

 private:
  void Handle(bool sent, ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) {
    // Recorded once the action is done, so a waiting test sees its effects.
    const Entry entry = {sent, message, ZT_thread_gettid(), m_driver ? m_driver->wakes.load() : -1};
    if (action) action(driver, message, arg, data);
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(entry);
  }

  ProbedDriver* m_driver;
  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

// Reports its own destruction.
class TrackedArg : public ZTEventDriverArg {
 public:
  explicit TrackedArg(std::atomic<bool>* destroyed) : m_destroyed(destroyed) {}
  int value = 0;
  // References held now (the driver takes one while the message is queued).
  int Refs() const { return __atomic_load_n(&m_refCount, __ATOMIC_ACQUIRE); }

 protected:
  ~TrackedArg() override { m_destroyed->store(true); }

 private:
  std::atomic<bool>* m_destroyed;
};

// Counts firings, with the thread and the pass of each.
class TimerProbe : public ZTTimerListener {
 public:
  struct Firing {
    ZTTimer* timer;
    zt_u32 thread;
    int wakes;
  };

  explicit TimerProbe(ProbedDriver* driver = nullptr) : m_driver(driver) {}

  void onTimer(ZTTimer* timer) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_firings.push_back({timer, ZT_thread_gettid(), m_driver ? m_driver->wakes.load() : -1});
    }
    if (action) action(timer);
  }

  std::function<void(ZTTimer*)> action;

  std::vector<Firing> Firings() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firings;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firings.size();
  }
  bool WaitCount(size_t n) {
    return Eventually([&] { return Count() >= n; });
  }

 private:
  ProbedDriver* m_driver;
  std::mutex m_lock;
  std::vector<Firing> m_firings;
};

// Returns once the driver has run a whole timer pass after this call: a marker message runs,
// then a second post ends the next wait, and the event 1 after it proves the pass in between.
inline bool WaitForTimerPass(ProbedDriver* driver) {
  Recorder marker(driver);
  if (!driver->postMessage(&marker, 1, nullptr) || !marker.WaitCount(1)) return false;
  const int seen = marker.Entries()[0].wakes;
  if (!driver->postMessage(&marker, 2, nullptr)) return false;
  const bool passed = Eventually([&] { return driver->wakes.load() > seen; });
  return passed && marker.WaitCount(2);  // the listener outlives both messages
}

// Fixture: logger at its lowest level, captured log cleared, fake clock installed.
class DriverTest : public ZtLogTest {
 protected:
  static const zt_u64 kStartTick = 1000000;

  void SetUp() override {
    ZtLogTest::SetUp();
    ZTFakeClockInstall(kStartTick);
  }
  void TearDown() override { ZTFakeClockRemove(); }
};

}  // namespace ztdriver
