// Replay harness: packet traces (arrival time, RTP timestamp, frame) generated here with
// fixed seeds are fed to the jitter buffer while a simulated speaker reads one 20 ms frame per
// period. Each played frame is recognised by its last 32 samples (the audio carries low noise,
// so no two frames end alike). Reported per trace: frames played, concealed, dropped and
// compressed, the mean and maximum delay the buffer added, and the largest sample step.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "QXJitterBuffer.h"
#include "SpeechSignal.h"
#include "ZtTestLog.h"

namespace {

const int kF = 160;
const int kFrames = 1500;  // 30 s

struct Trace {
  const char* name;
  double loss;         // random loss probability
  int burstEvery;      // frames between loss bursts (0: none)
  double jitterMs;     // extra network delay, uniform in [0, jitterMs]
  double reorder;      // probability that a packet is held back behind its successor
  qx_u32 firstTs;
  double drift;        // sender clock rate error (+0.005: 0.5 % fast)
  unsigned seed;
};

struct Packet {
  double arrival;
  qx_u32 ts;
  int frame;
};

struct Report {
  int reads = 0, gaps = 0, lost = 0, bursts = 0;
  int recognised = 0, maxPlays = 0, outOfOrder = 0;
  int maxHeld = 0, maxHeldOverTarget = -100;
  int maxStep = 0, inputMaxStep = 0, skips = 0;
  double meanDelay = 0, maxDelay = 0;
  std::vector<int> burstEnds;
  QXJitterStats stats{};
};

std::vector<Packet> MakeTrace(const Trace& t, int* lost, std::vector<int>* burstEnds) {
  std::mt19937 rng(t.seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<bool> drop(kFrames, false);
  for (int k = 0; k < kFrames; ++k) drop[k] = u(rng) < t.loss;
  if (t.burstEvery) {
    for (int k = 100; k + 10 < kFrames - 100; k += t.burstEvery) {
      const int len = 3 + static_cast<int>(u(rng) * 8);  // 3..10
      for (int i = 0; i < len; ++i) drop[k + i] = true;
      burstEnds->push_back(k + len);
    }
  }
  std::vector<Packet> trace;
  for (int k = 0; k < kFrames; ++k) {
    if (drop[k]) {
      ++*lost;
      continue;
    }
    double arrival = k * 20.0 / (1.0 + t.drift) + 5.0 + u(rng) * t.jitterMs;
    if (u(rng) < t.reorder) arrival += 25.0;  // lands behind the next one
    trace.push_back({arrival, t.firstTs + static_cast<qx_u32>(k) * kF, k});
  }
  std::stable_sort(trace.begin(), trace.end(), [](const Packet& a, const Packet& b) { return a.arrival < b.arrival; });
  return trace;
}

Report Replay(const Trace& t) {
  Report rep;
  const std::vector<int16_t> audio = jbtest::Speech(static_cast<size_t>(kF) * kFrames, 8000, 110, 190, 40, t.seed);
  std::map<std::vector<int16_t>, int> byTail;
  for (int k = 0; k < kFrames; ++k) {
    byTail[std::vector<int16_t>(audio.begin() + (k + 1) * kF - 32, audio.begin() + (k + 1) * kF)] = k;
  }
  const std::vector<Packet> trace = MakeTrace(t, &rep.lost, &rep.burstEnds);
  std::vector<double> arrivalOf(kFrames, -1);
  for (const Packet& p : trace) arrivalOf[p.frame] = p.arrival;
  QXJitterBuffer jb;
  EXPECT_TRUE(jb.init(8000, kF, 1, 100));
  std::vector<int> plays(kFrames, 0);
  std::vector<int16_t> out(kF);
  size_t next = 0;
  bool started = false;
  int lastFrame = -1;
  double delaySum = 0;
  size_t burst = 0;
  int prevSample = 0;
  int prevFrame = -1;
  rep.inputMaxStep = jbtest::MaxStep(audio);
  bool first = true;
  for (int read = 0;; ++read) {
    const double now = read * 20.0 + 10.0;
    QXJitterStats before;
    jb.getStats(&before);
    if (next == trace.size() && before.held == 0) break;  // the trace is played out
    for (; next < trace.size() && trace[next].arrival <= now; ++next) {
      const Packet& p = trace[next];
      jb.put(p.ts, audio.data() + static_cast<size_t>(p.frame) * kF, kF);
    }
    qx_u32 len = kF;
    const qx_get_return r = jb.get(out.data(), len);
    ++rep.reads;
    if (r == QX_GET_PREFILLING && !started) continue;
    started = true;
    if (first) {
      prevSample = out[0];
      first = false;
    }
    if (r == QX_GET_PREFILLING || r == QX_GET_NO_RECORD || len == 0) ++rep.gaps;
    int k = -1;
    if (len >= 32) {
      auto it = byTail.find(std::vector<int16_t>(out.begin() + len - 32, out.begin() + len));
      if (it != byTail.end()) k = it->second;
    }
    // A frame that finds the buffer empty while numbers before it are missing is played
    // straight after the last one (those numbers are skipped, not concealed): that splice
    // joins two real frames and is counted apart. (A frame merged with the one before it
    // also follows a jump in numbers, but it is no longer the frame as sent.)
    const bool skip = k >= 0 && prevFrame >= 0 && k > prevFrame + 1 && len == static_cast<qx_u32>(kF) &&
                      std::equal(out.begin(), out.end(), audio.begin() + static_cast<size_t>(k) * kF);
    rep.skips += skip;
    if (len > 0) {
      if (!skip) rep.maxStep = std::max(rep.maxStep, abs(out[0] - prevSample));
      rep.maxStep = std::max(rep.maxStep, jbtest::MaxStep(out.data(), len));
      prevSample = out[len - 1];
    }
    prevFrame = k;
    if (k >= 0) {
      ++rep.recognised;
      rep.maxPlays = std::max(rep.maxPlays, ++plays[k]);
      if (k <= lastFrame) ++rep.outOfOrder;
      lastFrame = k;
      const double delay = now - arrivalOf[k];
      delaySum += delay;
      rep.maxDelay = std::max(rep.maxDelay, delay);
    }
    QXJitterStats s;
    jb.getStats(&s);
    rep.maxHeld = std::max(rep.maxHeld, static_cast<int>(s.held));
    // Depth two seconds after each burst, against the buffer's own target.
    if (burst < rep.burstEnds.size() && now >= rep.burstEnds[burst] * 20.0 + 2000.0) {
      rep.maxHeldOverTarget = std::max(rep.maxHeldOverTarget, static_cast<int>(s.held) - static_cast<int>(s.target));
      ++rep.bursts;
      ++burst;
    }
  }
  jb.getStats(&rep.stats);
  rep.meanDelay = rep.recognised ? delaySum / rep.recognised : 0;
  printf("[ replay   ] %-14s played %4u concealed %3u (inserted %2u) dropped %3u compressed %3u | lost %3d "
         "recognised %4d | delay mean %5.1f ms max %5.1f ms | max held %d | step %d of %d, %d skips\n",
         t.name, rep.stats.played, rep.stats.concealed, rep.stats.inserted, rep.stats.dropped, rep.stats.merged,
         rep.lost, rep.recognised, rep.meanDelay, rep.maxDelay, rep.maxHeld, rep.maxStep, rep.inputMaxStep, rep.skips);
  return rep;
}

using JitterReplayTest = ZtLogTest;

// Every trace: no gap once playing, no frame played twice, frames in number order, and every
// frame that arrived is played (alone or merged) or counted as dropped.
void ExpectSoundPlayback(const Trace& t, const Report& r) {
  EXPECT_EQ(r.gaps, 0) << t.name;
  EXPECT_LE(r.maxStep, r.inputMaxStep) << t.name << ": a splice steps further than the audio does";
  EXPECT_LE(r.maxPlays, 1) << t.name;
  EXPECT_EQ(r.outOfOrder, 0) << t.name;
  EXPECT_EQ(static_cast<int>(r.stats.played + r.stats.dropped), kFrames - r.lost) << t.name;
  EXPECT_EQ(r.stats.restarts, 0u) << t.name;
  EXPECT_LE(r.maxHeld, 12) << t.name;
}

TEST_F(JitterReplayTest, CleanAndLossyTraces) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  const Trace clean = {"no loss", 0, 0, 0, 0, 1000, 0, 11};
  const Trace lossy = {"5% loss", 0.05, 0, 0, 0, 2000, 0, 12};
  const Trace bursts = {"bursts 3-10", 0, 150, 0, 0, 3000, 0, 13};
  {
    const Report r = Replay(clean);
    ExpectSoundPlayback(clean, r);
    EXPECT_EQ(r.stats.concealed, 0u);
    EXPECT_EQ(r.stats.dropped, 0u);
    // Prefill 3 against a target of 2: one merge at the end of the first period, then depth 2.
    EXPECT_EQ(r.stats.merged, 1u);
    EXPECT_LE(r.maxDelay, 3 * 20.0 + 5);
  }
  {
    const Report r = Replay(lossy);
    ExpectSoundPlayback(lossy, r);
    // Every period is filled: a lost frame is either concealed in its place or skipped where
    // an inserted concealment frame had deepened the buffer, so concealed frames (of all
    // kinds) match the lost ones.
    EXPECT_NEAR(static_cast<int>(r.stats.concealed), r.lost, 3);
    EXPECT_EQ(r.stats.dropped, 0u);
    EXPECT_GT(r.lost, 40);
  }
  {
    const Report r = Replay(bursts);
    ExpectSoundPlayback(bursts, r);
    EXPECT_GE(r.bursts, 8);
    EXPECT_LE(r.maxHeldOverTarget, 5) << "depth back within the decay hysteresis of the target";
    EXPECT_NEAR(static_cast<int>(r.stats.concealed), r.lost, 3);
  }
}

TEST_F(JitterReplayTest, JitterReorderingAndWrap) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  const Trace j30 = {"jitter 30 ms", 0, 0, 30, 0, 4000, 0, 21};
  const Trace j80 = {"jitter 80 ms", 0, 0, 80, 0, 5000, 0, 22};
  const Trace reorder = {"reordering", 0, 0, 5, 0.05, 6000, 0, 23};
  const Trace wrap = {"wrap 2^32", 0.02, 0, 10, 0.02, 0u - 750u * kF, 0, 24};
  for (const Trace* t : {&j30, &j80}) {
    const Report r = Replay(*t);
    ExpectSoundPlayback(*t, r);
    // The buffer deepens until it covers the jitter, so the delay it adds is bounded by the
    // jitter plus a few frames of depth.
    EXPECT_LE(r.meanDelay, t->jitterMs + 100) << t->name;
    EXPECT_LE(r.maxDelay, t->jitterMs + 240) << t->name;
    EXPECT_LE(static_cast<int>(r.stats.dropped), kFrames / 100) << t->name;
  }
  {
    const Report r = Replay(reorder);
    ExpectSoundPlayback(reorder, r);
    // About 75 frames are held back; one is dropped as late only where the buffer was under
    // two frames deep and its number had been concealed already.
    EXPECT_LE(static_cast<int>(r.stats.dropped), 20);
  }
  {
    const Report r = Replay(wrap);
    ExpectSoundPlayback(wrap, r);
    EXPECT_LE(static_cast<int>(r.stats.dropped), 10) << "the wrap of the timestamp drops nothing by itself";
  }
}

TEST_F(JitterReplayTest, ClockDriftBothWays) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  const Trace fast = {"drift +0.5%", 0, 0, 5, 0, 7000, 0.005, 31};
  const Trace slow = {"drift -0.5%", 0, 0, 5, 0, 8000, -0.005, 32};
  {
    // 0.5 % fast: 7.5 frames too many over 30 s, taken out by merges.
    const Report r = Replay(fast);
    ExpectSoundPlayback(fast, r);
    EXPECT_GE(r.stats.merged, 6u);
    EXPECT_EQ(r.stats.inserted, 0u);
    EXPECT_LE(r.maxHeld, 5);
  }
  {
    // 0.5 % slow: 7.5 frames too few, made up by concealment.
    const Report r = Replay(slow);
    ExpectSoundPlayback(slow, r);
    EXPECT_GE(r.stats.concealed, 6u);
    EXPECT_LE(r.stats.merged, 2u);
  }
}

}  // namespace
