// Event driver figures on the real clock: the latency from postMessage (and sendMessage) to
// the handler on the driver thread, with and without 1,000 armed timers, and how late timers
// fire when 1,000 of them are armed at once. The runtime clock counts whole milliseconds of
// the wall clock, so a timer may fire up to 1 ms before its steady-clock due time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "ZTEvent.h"
#include "ZTEventDriver.h"
#include "ZTLogger.h"
#include "ZTTimer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Stamps the time its message ran and wakes the benchmark thread.
class Stamp : public ZTEventDriverMsgListener {
 public:
  Stamp() { done.init(); }
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override { ran = Clock::now(); }
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*) override {
    ran = Clock::now();
    done.set();
  }
  Clock::time_point ran;
  ZTEvent done;
};

class Idle : public ZTTimerListener {
 public:
  void onTimer(ZTTimer*) override {}
};

// A started driver, optionally holding parked timers (an hour away) so its list is long.
struct Rig {
  explicit Rig(int parked) : timers(static_cast<size_t>(parked)) {
    ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
    driver.start(nullptr, ZTEventDriver::kNoWakeUp, true);
    for (ZTTimer& t : timers) t.set(3600 * 1000, &idle, &driver);
  }
  ~Rig() {
    for (ZTTimer& t : timers) t.reset();
    driver.stop();
  }
  ZTEventDriver driver;
  Idle idle;
  std::vector<ZTTimer> timers;
};

void BM_PostToRun(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  Stamp stamp;
  std::vector<double> samples;
  for (auto _ : state) {
    const Clock::time_point posted = Clock::now();
    rig.driver.postMessage(&stamp, 1, nullptr);
    stamp.done.wait(ZTEvent::kInfinite);
    const double us = Micros(stamp.ran - posted);
    samples.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.counters["armed_timers"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PostToRun)->Arg(0)->Arg(1000)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_SendRoundTrip(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  Stamp stamp;
  for (auto _ : state) {
    rig.driver.sendMessage(&stamp, 1, nullptr, nullptr);
  }
  state.counters["armed_timers"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SendRoundTrip)->Arg(0)->Arg(1000)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Notes how late each timer fired against its own arming time plus its delay.
class Lateness : public ZTTimerListener {
 public:
  explicit Lateness(size_t n) : timers(n), due(n), lateUs(n, 0.0) { all.init(); }
  void onTimer(ZTTimer* timer) override {
    const size_t i = static_cast<size_t>(timer - timers.data());
    lateUs[i] = Micros(Clock::now() - due[i]);
    if (fired.fetch_add(1) + 1 == timers.size()) all.set();
  }
  std::vector<ZTTimer> timers;
  std::vector<Clock::time_point> due;
  std::vector<double> lateUs;
  std::atomic<size_t> fired{0};
  ZTEvent all;
};

// 1,000 timers armed from another thread, due over 250 ms (delays 1 to 250 ms, four each).
void BM_TimerAccuracy(benchmark::State& state) {
  const size_t kTimers = 1000;
  Rig rig(0);
  std::vector<double> late;
  double armUs = 0;
  for (auto _ : state) {
    Lateness probe(kTimers);
    const Clock::time_point armStart = Clock::now();
    for (size_t i = 0; i < kTimers; ++i) {
      const zt_u32 ms = static_cast<zt_u32>(i % 250 + 1);
      probe.due[i] = Clock::now() + std::chrono::milliseconds(ms);
      probe.timers[i].set(ms, &probe, &rig.driver);
    }
    armUs += Micros(Clock::now() - armStart);
    probe.all.wait(5000);
    late.insert(late.end(), probe.lateUs.begin(), probe.lateUs.end());
  }
  std::sort(late.begin(), late.end());
  double sum = 0;
  for (double v : late) sum += v;
  state.counters["mean_late_us"] = sum / static_cast<double>(late.size());
  state.counters["p50_late_us"] = late[late.size() / 2];
  state.counters["p99_late_us"] = late[late.size() * 99 / 100];
  state.counters["max_late_us"] = late.back();
  state.counters["min_late_us"] = late.front();
  state.counters["arm_1000_us"] = armUs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TimerAccuracy)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
