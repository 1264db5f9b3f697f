// The device controller over the OpenSL ES stand-in: the test plays the audio hardware, filling
// recorder buffers and finishing player buffers, and checks the formats the controller asks
// for, the frames it delivers and plays, and the 48-kHz resampling on the phones that need it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "SLES/sles_test.h"
#include "TMEJavaEnv.h"
#include "ZtTestLog.h"
#include "tdController_Android.h"

namespace {

using qxplatform::SlesStream;

// Frames the microphone callback delivered, copied.
struct MicSink {
  std::mutex lock;
  std::vector<std::vector<int16_t>> frames;
  std::vector<int> sizes;
  int badArgs = 0;

  size_t Count() {
    std::lock_guard<std::mutex> l(lock);
    return frames.size();
  }
  bool WaitFor(size_t n) {
    for (int i = 0; i < 2000 && Count() < n; ++i) usleep(5000);
    return Count() >= n;
  }
  static int Callback(int event, int direction, void* data, int& size, void* context) {
    MicSink* self = static_cast<MicSink*>(context);
    std::lock_guard<std::mutex> l(self->lock);
    if (event != 1 || direction != 0) ++self->badArgs;
    const int16_t* s = static_cast<const int16_t*>(data);
    self->frames.emplace_back(s, s + size / 2);
    self->sizes.push_back(size);
    return 0;
  }
};

// Speaker callback writing the next frame of a generator; `extra` bytes more than asked.
struct SpkSource {
  std::vector<std::vector<int16_t>> frames;
  size_t next = 0;
  int extra = 0;
  int requested = 0;
  int badArgs = 0;
  static int Callback(int event, int direction, void* data, int& size, void* context) {
    SpkSource* self = static_cast<SpkSource*>(context);
    if (event != 1 || direction != 1) ++self->badArgs;
    self->requested = size;
    if (self->next < self->frames.size()) {
      memcpy(data, self->frames[self->next].data(), static_cast<size_t>(size));
      ++self->next;
    }
    return size + self->extra;
  }
};

std::vector<int16_t> Sine(double hz, int rate, size_t n, size_t offset, double amplitude = 8000.0) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(lrint(amplitude * sin(2.0 * M_PI * hz * static_cast<double>(i + offset) / rate)));
  }
  return s;
}

int ZeroCrossings(const std::vector<int16_t>& s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n;
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return sqrt(sum / static_cast<double>(s.size()));
}

TD_AudioInfo Mono(int rate) { return TD_AudioInfo{1, 20, rate, 16}; }

// Stops the speaker while a stand-in player thread keeps finishing buffers, as the platform
// does until the player is stopped.
void StopSpeaker(tdController_Android* c) {
  std::atomic<bool> done(false);
  std::thread player([&done] {
    while (!done) {
      qxplatform::SlesPlayerFinish(nullptr, 0);
      usleep(1000);
    }
  });
  EXPECT_TRUE(c->SPK_Stop(0));
  done = true;
  player.join();
}

class tdControllerTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    qxplatform::SlesReset();
    SetPhone("", "");
  }
  void TearDown() override {
    qxplatform::SlesReset();
    SetPhone("", "");
  }
  qxplatform::SlesByHand byHand_;
  static void SetPhone(const char* brand, const char* model) {
    snprintf(g_TMEAndroidbrand, sizeof(g_TMEAndroidbrand), "%s", brand);
    snprintf(g_TMEAndroidmodel, sizeof(g_TMEAndroidmodel), "%s", model);
  }
};

TEST_F(tdControllerTest, MicrophoneAt8kDeliversEachRecordedBufferAsOneFrameInOrder) {
  tdController_Android c;
  MicSink sink;
  c.SetTAMICControlCB(0, MicSink::Callback, &sink);
  ASSERT_TRUE(c.MIC_Start(0, Mono(8000)));
  SlesStream rec;
  ASSERT_TRUE(qxplatform::SlesRecorder(&rec));
  EXPECT_EQ(rec.format.samplesPerSec, 8000000u);
  EXPECT_EQ(rec.format.numChannels, 1u);
  EXPECT_EQ(rec.format.bitsPerSample, 16u);
  EXPECT_EQ(rec.format.containerSize, 16u);
  EXPECT_EQ(rec.format.channelMask, 4u) << "front centre";
  EXPECT_EQ(rec.format.endianness, 2u) << "little-endian";
  EXPECT_EQ(rec.buffers, 2u);
  EXPECT_EQ(rec.state, 3u) << "recording";
  EXPECT_EQ(rec.configured, 4) << "voice-communication preset";

  // More buffers than the ring holds, so the ring wraps.
  const int kFrames = 130;
  std::vector<std::vector<int16_t>> sent;
  for (int i = 0; i < kFrames; ++i) {
    sent.push_back(Sine(300.0 + i, 8000, 160, 0));
    ASSERT_EQ(qxplatform::SlesRecorderFill(sent.back().data(), 320), 320) << i;
    // The callback runs while the next buffers wait; keep the consumer within the ring.
    if (i % 50 == 49) {
      ASSERT_TRUE(sink.WaitFor(static_cast<size_t>(i + 1)));
    }
  }
  ASSERT_TRUE(sink.WaitFor(kFrames)) << sink.Count();
  EXPECT_TRUE(c.MIC_Stop(0));
  std::lock_guard<std::mutex> l(sink.lock);
  ASSERT_EQ(sink.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(sink.badArgs, 0);
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(sink.sizes[i], 320);
    EXPECT_EQ(sink.frames[i], sent[i]) << "frame " << i;
  }
  EXPECT_FALSE(qxplatform::SlesRecorder(nullptr)) << "recorder destroyed at stop";
}

TEST_F(tdControllerTest, VendorPhoneAt16kCapturesAndPlaysAt48kThroughResamplers) {
  SetPhone("vendora-mobile", "");
  tdController_Android c;
  MicSink sink;
  c.SetTAMICControlCB(0, MicSink::Callback, &sink);
  ASSERT_TRUE(c.MIC_Start(0, Mono(16000)));
  SlesStream rec;
  ASSERT_TRUE(qxplatform::SlesRecorder(&rec));
  EXPECT_EQ(rec.format.samplesPerSec, 48000000u);
  EXPECT_TRUE(Logged("Brand Name : vendora-mobile")) << Dump();
  for (int i = 0; i < 10; ++i) {
    std::vector<int16_t> in = Sine(1000.0, 48000, 960, static_cast<size_t>(i) * 960);
    ASSERT_EQ(qxplatform::SlesRecorderFill(in.data(), 1920), 1920) << "20 ms at 48 kHz";
  }
  ASSERT_TRUE(sink.WaitFor(10));
  c.MIC_Stop(0);
  {
    std::lock_guard<std::mutex> l(sink.lock);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sink.sizes[i], 640) << "20 ms at 16 kHz";
    // Past the filter's start-up, a 1-kHz tone: 40 zero crossings in 20 ms, amplitude kept.
    for (int i = 2; i < 10; ++i) {
      EXPECT_NEAR(ZeroCrossings(sink.frames[i]), 40, 2) << i;
      EXPECT_NEAR(Rms(sink.frames[i]), 8000.0 / sqrt(2.0), 600.0) << i;
    }
  }

  SpkSource src;
  for (int i = 0; i < 10; ++i) src.frames.push_back(Sine(1000.0, 16000, 320, static_cast<size_t>(i) * 320));
  c.SetTASPKControlCB(0, SpkSource::Callback, &src);
  ASSERT_TRUE(c.SPK_Start(0, Mono(16000)));
  SlesStream play;
  ASSERT_TRUE(qxplatform::SlesPlayer(&play));
  EXPECT_EQ(play.format.samplesPerSec, 48000000u);
  EXPECT_EQ(play.configured, 0) << "voice stream";
  std::vector<int16_t> out(960);
  ASSERT_EQ(qxplatform::SlesPlayerFinish(out.data(), 1920), 1920) << "the silent first buffer";
  EXPECT_EQ(Rms(out), 0.0);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(qxplatform::SlesPlayerFinish(out.data(), 1920), 1920) << i;
    if (i >= 2) {
      EXPECT_NEAR(ZeroCrossings(out), 40, 2) << i;
      EXPECT_NEAR(Rms(out), 8000.0 / sqrt(2.0), 600.0) << i;
    }
  }
  EXPECT_EQ(src.requested, 640);
  EXPECT_EQ(src.badArgs, 0);
  StopSpeaker(&c);
  EXPECT_FALSE(qxplatform::SlesPlayer(nullptr));
}

struct RateCase {
  const char* brand;
  const char* model;
  int rate;
  uint32_t micMilliHz;
  uint32_t micBufferBytes;
  uint32_t spkMilliHz;
  uint32_t spkFirstBytes;
};

TEST_F(tdControllerTest, DeviceRateFollowsRequestedRateAndPhone) {
  const RateCase cases[] = {
      {"", "", 8000, 8000000, 320, 8000000, 320},
      {"", "", 16000, 16000000, 640, 16000000, 640},
      {"", "", 32000, 32000000, 1280, 32000000, 1280},
      {"", "", 48000, 48000000, 1920, 48000000, 1920},
      {"vendora", "", 16000, 48000000, 1920, 48000000, 1920},
      {"vendora", "", 8000, 48000000, 1920, 48000000, 1920},
      {"vendora", "", 32000, 32000000, 1280, 32000000, 1280},
      {"vendor", "", 16000, 16000000, 640, 16000000, 640},
      {"", "DEV-C90 plus", 8000, 48000000, 1920, 48000000, 1920},
      {"", "DEV-C00", 16000, 48000000, 1920, 48000000, 1920},
      {"", "DEV-B50", 8000, 48000000, 1920, 8000000, 320},
      {"", "", 11025, 8000000, 440, 8000000, 440},
  };
  for (const RateCase& k : cases) {
    SCOPED_TRACE(std::string(k.brand) + "/" + k.model + " " + std::to_string(k.rate));
    SetPhone(k.brand, k.model);
    tdController_Android c;
    ASSERT_TRUE(c.MIC_Start(0, Mono(k.rate)));
    ASSERT_TRUE(c.SPK_Start(0, Mono(k.rate)));
    SlesStream rec, play;
    ASSERT_TRUE(qxplatform::SlesRecorder(&rec));
    ASSERT_TRUE(qxplatform::SlesPlayer(&play));
    EXPECT_EQ(rec.format.samplesPerSec, k.micMilliHz);
    EXPECT_EQ(play.format.samplesPerSec, k.spkMilliHz);
    std::vector<uint8_t> buf(4096, 1);
    EXPECT_EQ(qxplatform::SlesRecorderFill(buf.data(), 4096), static_cast<int>(k.micBufferBytes));
    EXPECT_EQ(qxplatform::SlesPlayerFinish(buf.data(), 4096), static_cast<int>(k.spkFirstBytes));
    EXPECT_TRUE(c.MIC_Stop(0));
    StopSpeaker(&c);
  }
}

TEST_F(tdControllerTest, RecorderFallsBackToRequestedRateAndPresetToVoiceRecognition) {
  SetPhone("vendora", "");
  {
    tdController_Android c;
    qxplatform::SlesFailRecorderCreates(1);
    qxplatform::SlesRefuseRecordingPreset(4);
    ASSERT_TRUE(c.MIC_Start(0, Mono(16000)));
    SlesStream rec;
    ASSERT_TRUE(qxplatform::SlesRecorder(&rec));
    EXPECT_EQ(rec.format.samplesPerSec, 16000000u) << "48 kHz refused: the call's rate";
    EXPECT_EQ(rec.configured, 3) << "voice-recognition preset";
    EXPECT_TRUE(Logged("createAudioRecorder FAIL")) << Dump();
    EXPECT_TRUE(Logged("VOICE_COMMUNICATION failed")) << Dump();
    std::vector<uint8_t> buf(4096, 1);
    EXPECT_EQ(qxplatform::SlesRecorderFill(buf.data(), 4096), 640) << "no resampling after the fallback";
    c.MIC_Stop(0);
  }
  tdController_Android c;
  qxplatform::SlesFailRecorderCreates(2);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(c.MIC_Start(0, Mono(16000)));
  EXPECT_TRUE(Logged("MIC_Start FAIL")) << Dump();
  EXPECT_FALSE(qxplatform::SlesRecorder(nullptr));
}

TEST_F(tdControllerTest, SpeakerPlaysWhatTheCallbackWritesOneFrameAtATime) {
  tdController_Android c;
  SpkSource src;
  for (int i = 0; i < 5; ++i) src.frames.push_back(std::vector<int16_t>(160, static_cast<int16_t>(100 * (i + 1))));
  c.SetTASPKControlCB(0, SpkSource::Callback, &src);
  ASSERT_TRUE(c.SPK_Start(0, Mono(8000)));
  EXPECT_TRUE(c.SPK_Start(0, Mono(8000))) << "a second start changes nothing";
  EXPECT_EQ(qxplatform::SlesPlayerQueued(), 1u);
  std::vector<int16_t> out(160);
  ASSERT_EQ(qxplatform::SlesPlayerFinish(out.data(), 320), 320);
  EXPECT_EQ(out, std::vector<int16_t>(160, 0)) << "playout starts with silence";
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(qxplatform::SlesPlayerFinish(out.data(), 320), 320);
    EXPECT_EQ(out, src.frames[i]) << i;
  }
  EXPECT_EQ(src.requested, 320);
  StopSpeaker(&c);
}

TEST_F(tdControllerTest, SpeakerCallbackOverrunningTheFrameEndsPlayoutWithOneError) {
  tdController_Android c;
  SpkSource src;
  src.extra = 2;
  c.SetTASPKControlCB(0, SpkSource::Callback, &src);
  ASSERT_TRUE(c.SPK_Start(0, Mono(8000)));
  ASSERT_EQ(qxplatform::SlesPlayerFinish(nullptr, 0), 320);
  EXPECT_TRUE(Logged("m_SpkCallBack size error MIC Buffer Size = 320, length = 322")) << Dump();
  EXPECT_EQ(qxplatform::SlesPlayerQueued(), 0u) << "nothing queued after the error";
  EXPECT_EQ(qxplatform::SlesPlayerFinish(nullptr, 0), -1);
  // Nothing calls back any more; the stop must still return at once.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.SPK_Stop(0));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
}

TEST_F(tdControllerTest, MicrophoneRestartsAndSecondStartChangesNothing) {
  tdController_Android c;
  MicSink sink;
  c.SetTAMICControlCB(0, MicSink::Callback, &sink);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(c.MIC_Start(0, Mono(8000)));
    EXPECT_TRUE(c.MIC_Start(0, Mono(16000))) << "already recording";
    SlesStream rec;
    ASSERT_TRUE(qxplatform::SlesRecorder(&rec));
    EXPECT_EQ(rec.format.samplesPerSec, 8000000u);
    std::vector<int16_t> f(160, static_cast<int16_t>(round + 1));
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
    ASSERT_TRUE(sink.WaitFor(static_cast<size_t>(round + 1)));
    EXPECT_TRUE(c.MIC_Stop(0));
  }
  std::lock_guard<std::mutex> l(sink.lock);
  EXPECT_EQ(sink.frames[1], std::vector<int16_t>(160, 2));
}

TEST_F(tdControllerTest, CameraNamesAudioPathAndSingleton) {
  const int before = qxplatform::SlesObjectsAlive();
  {
    tdController_Android c;
    EXPECT_EQ(c.GetCameraCount(), 2);
    EXPECT_STREQ(c.GetCameraName(0), "Rear Camera");
    EXPECT_EQ(c.GetCameraName(1), nullptr);
    EXPECT_EQ(c.GetMICCount(), 0);
    EXPECT_EQ(c.GetSPKName(0), nullptr);
    c.SetAudioPath(2);
    c.SetAudioPath(4);
    EXPECT_TRUE(Logged("invalid audio path (4)")) << Dump();
    EXPECT_EQ(c.GetAudioPath(), 2);
    EXPECT_EQ(qxplatform::SlesObjectsAlive(), before + 2) << "engine and output mix";
  }
  EXPECT_EQ(qxplatform::SlesObjectsAlive(), before) << "destroyed with the controller";
  EXPECT_EQ(tdController::GetSingleton(), tdController::GetSingleton());
}

}  // namespace
