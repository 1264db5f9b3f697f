// teController: echo return loss enhancement on a synthetic echo path (40 to 120 ms), noise
// suppression raising a tone's SNR in white noise, voice activity on a labelled signal, the
// receive volume's path gain, AECM bypassed at 48000 Hz, presets by path, both directions and
// preset changes on three threads at once, and refusals.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "AudioSignals.h"
#include "ZtTestLog.h"
#include "teController.h"

namespace {

class teControllerTest : public ZtLogTest {
 protected:
  void TearDown() override {
    teController& t = teController::getSingleton();
    t.uninit();
    for (int path = 0; path < QX_TUNE_PATHS; ++path) *t.getProcessPreset(path) = *QX_tune_sw(path);
    t.changeProcessPreset(0);
  }
  static QXSoftwareTuneParams allOff() {
    QXSoftwareTuneParams p = *QX_tune_sw(0);
    memset(&p, 0, sizeof(p));
    p.txVolumeLevel = p.rxVolumeLevel = 79;
    return p;
  }
};

// Far-end speech through an echo path into the microphone (near end silent): the echo's
// energy over the echo-controlled output's, in dB, over the last four seconds of twelve.
double erleDb(int rate, int delayMs, int16_t echoMode, bool echoOn) {
  teController& t = teController::getSingleton();
  QXSoftwareTuneParams p = {};
  p.txVolumeLevel = p.rxVolumeLevel = 79;
  p.echoOn = echoOn;
  p.echoDelay = delayMs;
  p.echoMode = echoMode;
  p.comfortNoise = 0;
  const int spf = rate / 50;
  if (!t.init(rate, spf) || !t.changeProcessPreset(&p)) return -999;
  const size_t n = static_cast<size_t>(rate) * 12;
  tmeaudio::Pcm far = tmeaudio::speechLike(rate, n, 6000);
  // Room stand-in: the direct echo at the delay and a few weaker reflections.
  const int d = rate * delayMs / 1000;
  const struct { int at; double gain; } taps[] = {{0, 0.5}, {rate / 1000, 0.2}, {rate * 3 / 1000, -0.12}, {rate * 7 / 1000, 0.06}};
  tmeaudio::Pcm mic(n, 0);
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    for (const auto& tap : taps) {
      const long j = static_cast<long>(i) - d - tap.at;
      if (j >= 0) v += tap.gain * far[j];
    }
    mic[i] = tmeaudio::clip16(v);
  }
  tmeaudio::Pcm out = mic;
  for (size_t at = 0; at + spf <= n; at += spf) {
    tmeaudio::Pcm farFrame(far.begin() + at, far.begin() + at + spf);
    t.processRxData(farFrame.data(), spf);
    t.processTxData(out.data() + at, spf);
  }
  const size_t from = n - static_cast<size_t>(rate) * 4;
  const double e = tmeaudio::energy(mic.data() + from, n - from);
  const double r = tmeaudio::energy(out.data() + from, n - from);
  t.uninit();
  return 10 * log10(e / (r + 1));
}

TEST_F(teControllerTest, EchoControlCancelsASyntheticEchoPath) {
  for (int rate : {8000, 16000}) {
    for (int delay : {40, 80, 120}) {
      EXPECT_GE(erleDb(rate, delay, 3, true), 20.0) << rate << " Hz, " << delay << " ms";
    }
    // The same path with echo control off: the measure itself shows no loss.
    EXPECT_LT(erleDb(rate, 80, 3, false), 1.0) << rate;
  }
}

// Tone bursts (0.5 s on, 0.5 s off) of amplitude 3000 in white noise of RMS 1000: SNR (tone
// power in the bursts over the noise power between them), measured after three seconds.
void toneSnrs(int rate, bool nsOn, int nsLevel, double* before, double* after) {
  teController& t = teController::getSingleton();
  QXSoftwareTuneParams p = {};
  p.txVolumeLevel = p.rxVolumeLevel = 79;
  p.txNsOn = nsOn;
  p.txNsLevel = nsLevel;
  const int spf = rate / 50;
  ASSERT_TRUE(t.init(rate, spf));
  ASSERT_TRUE(t.changeProcessPreset(&p));
  const size_t n = rate * 6;
  tmeaudio::Pcm s = tmeaudio::tone(1000, 3000, rate, n);
  for (size_t i = 0; i < n; ++i)
    if ((i / (rate / 2)) % 2) s[i] = 0;
  tmeaudio::Noise noise(5);
  for (auto& x : s) x = tmeaudio::clip16(x + noise.next(1000));
  tmeaudio::Pcm out = s;
  for (size_t at = 0; at + spf <= n; at += spf) ASSERT_TRUE(t.processTxData(out.data() + at, spf));
  t.uninit();
  double tone[2] = {0, 0}, rest[2] = {0, 0};
  const size_t len = rate * 3 / 10;
  for (int k = 6; k < 12; k += 2) {
    const size_t on = k * rate / 2 + rate / 10, off = on + rate / 2;
    const tmeaudio::Pcm* both[2] = {&s, &out};
    for (int w = 0; w < 2; ++w) {
      const double a = tmeaudio::toneAmplitude(both[w]->data() + on, len, 1000, rate);
      tone[w] += a * a / 2;
      rest[w] += tmeaudio::energy(both[w]->data() + off, len) / len;
    }
  }
  *before = 10 * log10(tone[0] / rest[0]);
  *after = 10 * log10(tone[1] / rest[1]);
}

TEST_F(teControllerTest, NoiseSuppressionRaisesTheSnrOfATone) {
  for (int rate : {8000, 16000}) {
    double before = 0, after = 0;
    toneSnrs(rate, true, -30, &before, &after);
    EXPECT_NEAR(before, 6.5, 0.5);  // 3000^2 / 2 over 1000^2
    EXPECT_GE(after - before, 15.0) << rate << " Hz: " << before << " -> " << after << " dB";
    double mild = 0;
    toneSnrs(rate, true, -10, &before, &mild);
    EXPECT_LT(mild, after) << rate;
    EXPECT_GT(mild - before, 2.0) << rate;
    toneSnrs(rate, false, -30, &before, &after);
    EXPECT_NEAR(after, before, 0.1) << "suppression off leaves the frames";
  }
}

TEST_F(teControllerTest, VoiceActivityMarksSpeechAndSilence) {
  // 2 s of background noise (RMS 30), 2 s of speech (1.5 s talk spurt, 0.5 s pause), 2 s of
  // background; 20 ms frames. The detector learns the background in its first 1.3 s and
  // holds a decision for up to 300 ms.
  teController& t = teController::getSingleton();
  for (int rate : {8000, 16000}) {
    QXSoftwareTuneParams p = allOff();
    ASSERT_TRUE(t.changeProcessPreset(&p));
    t.setTxVADOn(true);
    const int spf = rate / 50;
    ASSERT_TRUE(t.init(rate, spf));
    const size_t seg = rate * 2;
    tmeaudio::Pcm s(seg * 3);
    tmeaudio::Noise noise(11);
    const tmeaudio::Pcm speech = tmeaudio::speechLike(rate, seg, 8000);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = tmeaudio::clip16(noise.next(30) + (i >= seg && i < 2 * seg ? speech[i - seg] : 0));
    std::string got, want;
    for (size_t at = 0, frame = 0; at + spf <= s.size(); at += spf, ++frame) {
      ASSERT_TRUE(t.processTxData(s.data() + at, spf));
      const bool voice = t.getTxVADState();
      if (frame >= 65 && frame < 100) got += voice ? 'V' : '-', want += '-';    // background, learnt
      if (frame >= 105 && frame < 175) got += voice ? 'V' : '-', want += 'V';   // talk spurt
      if (frame >= 215) got += voice ? 'V' : '-', want += '-';                  // background after
    }
    EXPECT_EQ(got, want) << rate;
    t.uninit();
    EXPECT_TRUE(t.getTxVADState()) << "uninit clears the switch: voice reported";
  }
}

TEST_F(teControllerTest, ReceiveVolumeAppliesThePathGainThenTheLevel) {
  teController& t = teController::getSingleton();
  struct Case {
    int path;
    int level;
    int16_t want;  // from 1000
  } cases[] = {{0, 79, 2014}, {2, 79, 2014}, {3, 79, 1209}, {0, 100, 3136}, {-1, 100, 1557}};
  for (const Case& c : cases) {
    QXSoftwareTuneParams own = allOff();
    QXSoftwareTuneParams* p = c.path >= 0 ? t.getProcessPreset(c.path) : &own;
    ASSERT_NE(p, nullptr);
    p->rxVolumeOn = true;
    p->rxVolumeLevel = c.level;
    ASSERT_TRUE(t.init(8000, 160));
    ASSERT_TRUE(c.path >= 0 ? t.changeProcessPreset(c.path) : t.changeProcessPreset(p));
    tmeaudio::Pcm f(160, 1000);
    ASSERT_TRUE(t.processRxData(f.data(), 160));
    EXPECT_EQ(f[0], c.want) << "path " << c.path << " level " << c.level;
    EXPECT_EQ(f[159], c.want);
    tmeaudio::Pcm tx(160, 1000);
    ASSERT_TRUE(t.processTxData(tx.data(), 160));
    EXPECT_EQ(tx[0], 1000) << "send side untouched";
    t.uninit();
  }
}

TEST_F(teControllerTest, EchoControlAt48kLeavesFrames) {
  teController& t = teController::getSingleton();
  QXSoftwareTuneParams p = allOff();
  p.echoOn = true;
  p.echoDelay = 60;
  p.echoMode = 3;
  ASSERT_TRUE(t.changeProcessPreset(&p));
  ASSERT_TRUE(t.init(48000, 960));
  const tmeaudio::Pcm far = tmeaudio::speechLike(48000, 960 * 50, 6000);
  for (size_t at = 0; at < far.size(); at += 960) {
    tmeaudio::Pcm rx(far.begin() + at, far.begin() + at + 960), tx = rx;
    ASSERT_TRUE(t.processRxData(rx.data(), 960));
    ASSERT_TRUE(t.processTxData(tx.data(), 960));
    ASSERT_TRUE(std::equal(tx.begin(), tx.end(), far.begin() + at)) << at;
  }
}

TEST_F(teControllerTest, SixtyMillisecondFramesGoThroughTheWholeChain) {
  // 480 samples at 8000 Hz: equaliser, volume and echo control take the whole frame.
  teController& t = teController::getSingleton();
  QXSoftwareTuneParams p = allOff();
  p.txEqOn = true;
  p.txEqGains[0] = 1;  // 0-1 kHz doubled
  p.txVolumeOn = true;
  p.echoOn = true;
  p.echoDelay = 60;
  p.echoMode = 3;
  ASSERT_TRUE(t.changeProcessPreset(&p));
  ASSERT_TRUE(t.init(8000, 480));
  const tmeaudio::Pcm in = tmeaudio::tone(500, 3000, 8000, 480 * 20);
  tmeaudio::Pcm out = in;
  for (size_t at = 0; at < out.size(); at += 480) {
    tmeaudio::Pcm silent(480, 0);
    ASSERT_TRUE(t.processRxData(silent.data(), 480));
    ASSERT_TRUE(t.processTxData(out.data() + at, 480));
  }
  // The last frame's final third (beyond a 160-sample array) carries the doubled tone.
  const size_t last = out.size() - 160;
  const double a = tmeaudio::toneAmplitude(out.data() + last, 160, 500, 8000);
  EXPECT_NEAR(20 * log10(a / 3000), 6.02, 1.0);
}

TEST_F(teControllerTest, PresetsByPath) {
  teController& t = teController::getSingleton();
  // No model in this process: every path starts from the default table.
  for (int path = 0; path < 4; ++path) {
    const QXSoftwareTuneParams* p = t.getProcessPreset(path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->echoDelay, 70);
    EXPECT_FALSE(p->echoOn);
    EXPECT_EQ(p->rxVolumeLevel, 79);
  }
  struct Bad {
    int path;
  } bad[] = {{4}, {-1}, {100}};
  for (const Bad& b : bad) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(t.getProcessPreset(b.path), nullptr);
    EXPECT_FALSE(t.changeProcessPreset(b.path));
    EXPECT_FALSE(t.updateProcessPreset(b.path));
    EXPECT_TRUE(Logged("Invalid path")) << b.path;
  }
  // Not initialised: a change only selects the preset.
  EXPECT_TRUE(t.changeProcessPreset(1));
  ASSERT_TRUE(t.init(8000, 160));
  // A changed preset of another path waits; the current one is applied again at once.
  t.getProcessPreset(2)->rxVolumeOn = true;
  EXPECT_TRUE(t.updateProcessPreset(2));
  tmeaudio::Pcm f(160, 1000);
  ASSERT_TRUE(t.processRxData(f.data(), 160));
  EXPECT_EQ(f[0], 1000);
  t.getProcessPreset(1)->rxVolumeOn = true;
  t.getProcessPreset(1)->rxVolumeLevel = 100;
  EXPECT_TRUE(t.updateProcessPreset(1));
  ASSERT_TRUE(t.processRxData(f.data(), 160));
  EXPECT_EQ(f[0], 3136);  // path 1: tan(1.11), then tan(1.00)
}

// The speaker thread buffers the far end while the microphone thread cancels the echo against
// it, and the API thread switches presets meanwhile: the shared echo canceller and the chains
// are guarded (run under ThreadSanitizer, which reports any unguarded access).
TEST_F(teControllerTest, BothDirectionsAndPresetChangesRunOnTheirOwnThreads) {
  teController& t = teController::getSingleton();
  for (int path = 0; path < 2; ++path) {
    QXSoftwareTuneParams* p = t.getProcessPreset(path);
    p->echoOn = true;
    p->rxVolumeOn = path == 1;
    p->txNsOn = path == 0;
  }
  ASSERT_TRUE(t.changeProcessPreset(0));
  ASSERT_TRUE(t.init(8000, 160));
  const tmeaudio::Pcm far = tmeaudio::speechLike(8000, 8000, 6000);
  std::atomic<bool> ok(true);
  auto direction = [&](bool send) {
    for (int k = 0; k < 300; ++k) {
      tmeaudio::Pcm f(far.begin() + (k % 50) * 160, far.begin() + (k % 50 + 1) * 160);
      if (!(send ? t.processTxData(f.data(), 160) : t.processRxData(f.data(), 160))) ok = false;
    }
  };
  std::thread speaker(direction, false);
  std::thread mic(direction, true);
  for (int k = 0; k < 40; ++k) {
    if (!t.changeProcessPreset(k % 2)) ok = false;
    std::this_thread::yield();
  }
  speaker.join();
  mic.join();
  EXPECT_TRUE(ok);
}

TEST_F(teControllerTest, RefusalsWithTheirLines) {
  teController& t = teController::getSingleton();
  tmeaudio::Pcm f(480, 1000);
  EXPECT_FALSE(t.processTxData(f.data(), 160));
  EXPECT_FALSE(t.processRxData(f.data(), 160));
  EXPECT_TRUE(Logged("teController is not initialized"));
  EXPECT_FALSE(t.init(8000, 100));
  EXPECT_TRUE(Logged("<<ASSERT>> exp: m_samplesPerFrame % samplesPer10ms == 0")) << Dump();
  EXPECT_FALSE(t.init(8000, QX_EFFECT_MAX_FRAME + 80));
  EXPECT_TRUE(Logged("invalid rate"));

  QXSoftwareTuneParams p = allOff();
  p.txVolumeOn = true;
  p.txVolumeLevel = 100;
  ASSERT_TRUE(t.changeProcessPreset(&p));
  ASSERT_TRUE(t.init(8000, 160));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(t.processTxData(f.data(), 80));
  EXPECT_TRUE(Logged("count = 80, m_samplesPerFrame = 160"));
  EXPECT_EQ(f[0], 1000) << "a short frame is left as it was";
  EXPECT_TRUE(t.processTxData(f.data(), 200));
  EXPECT_EQ(f[159], 1557);
  EXPECT_EQ(f[160], 1000) << "only one frame is processed";
  EXPECT_FALSE(t.processTxData(nullptr, 160));
  EXPECT_TRUE(Logged("<<BAD PTR>> samples"));

  // A preset AECM refuses fails to apply; the previous one stays.
  QXSoftwareTuneParams bad = allOff();
  bad.echoMode = 9;
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(t.changeProcessPreset(&bad));
  EXPECT_TRUE(Logged("AEC config fail"));
  f.assign(160, 1000);
  ASSERT_TRUE(t.processTxData(f.data(), 160));
  EXPECT_EQ(f[0], 1557);
  t.uninit();
  ASSERT_TRUE(t.changeProcessPreset(&bad));  // not initialised: only selected
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(t.init(8000, 160));
  EXPECT_TRUE(Logged("apply preset fail"));
  EXPECT_FALSE(t.processTxData(f.data(), 160));
}

}  // namespace
