// The OpenSL ES stand-in as the platform: its own audio thread finishes each running stream's
// buffers at their period, the microphone reads silence or a WAV file named by the
// environment, the speaker writes a WAV file or nothing; a test may take the queues in hand.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SLES/OpenSLES.h"
#include "SLES/OpenSLES_Android.h"
#include "SLES/sles_test.h"

namespace {

using Clock = std::chrono::steady_clock;

void Le(std::vector<uint8_t>* out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A WAV file in the RIFF layout: "fmt " then "data", with a chunk of
// another kind between them that a reader skips.
std::vector<uint8_t> Wav(uint32_t rate, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> w;
  const char* riff = "RIFF";
  w.insert(w.end(), riff, riff + 4);
  Le(&w, static_cast<uint32_t>(4 + 24 + 10 + 8 + pcm.size()), 4);
  const char* head = "WAVEfmt ";
  w.insert(w.end(), head, head + 8);
  Le(&w, 16, 4);
  Le(&w, 1, 2);
  Le(&w, channels, 2);
  Le(&w, rate, 4);
  Le(&w, rate * channels * bits / 8, 4);
  Le(&w, channels * bits / 8, 2);
  Le(&w, bits, 2);
  const char* list = "LIST";
  w.insert(w.end(), list, list + 4);
  Le(&w, 1, 4);
  w.push_back('x');
  w.push_back(0);  // the pad byte of an odd chunk
  const char* data = "data";
  w.insert(w.end(), data, data + 4);
  Le(&w, static_cast<uint32_t>(pcm.size()), 4);
  w.insert(w.end(), pcm.begin(), pcm.end());
  return w;
}

std::string TempPath(const char* name) {
  return "/tmp/qx-sles-" + std::to_string(getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) out.insert(out.end(), b, b + n);
  fclose(f);
  return out;
}

uint32_t GetLe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// One recorder or player as the device controller makes it: two buffers in the queue, each
// queued again from the callback; records each callback's time, thread and buffer content.
class Stream {
 public:
  Stream(bool recorder, uint32_t rate, uint32_t bufferBytes) : recorder_(recorder), bytes_(bufferBytes) {
    EXPECT_EQ(slCreateEngine(&engineObject_, 0, nullptr, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
    (*engineObject_)->Realize(engineObject_, SL_BOOLEAN_FALSE);
    (*engineObject_)->GetInterface(engineObject_, SL_IID_ENGINE, &engine_);
    EXPECT_EQ((*engine_)->CreateOutputMix(engine_, &mix_, 0, nullptr, nullptr), SL_RESULT_SUCCESS);
    (*mix_)->Realize(mix_, SL_BOOLEAN_FALSE);
    SLDataLocator_AndroidSimpleBufferQueue queue = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
    SLDataFormat_PCM pcm = {SL_DATAFORMAT_PCM, 1, rate * 1000, SL_PCMSAMPLEFORMAT_FIXED_16,
                            SL_PCMSAMPLEFORMAT_FIXED_16, SL_SPEAKER_FRONT_CENTER, SL_BYTEORDER_LITTLEENDIAN};
    if (recorder) {
      SLDataLocator_IODevice device = {SL_DATALOCATOR_IODEVICE, SL_IODEVICE_AUDIOINPUT, SL_DEFAULTDEVICEID_AUDIOINPUT,
                                       nullptr};
      SLDataSource src = {&device, nullptr};
      SLDataSink snk = {&queue, &pcm};
      EXPECT_EQ((*engine_)->CreateAudioRecorder(engine_, &object_, &src, &snk, 0, nullptr, nullptr),
                SL_RESULT_SUCCESS);
    } else {
      SLDataLocator_OutputMix out = {SL_DATALOCATOR_OUTPUTMIX, mix_};
      SLDataSource src = {&queue, &pcm};
      SLDataSink snk = {&out, nullptr};
      EXPECT_EQ((*engine_)->CreateAudioPlayer(engine_, &object_, &src, &snk, 0, nullptr, nullptr),
                SL_RESULT_SUCCESS);
    }
    (*object_)->Realize(object_, SL_BOOLEAN_FALSE);
    (*object_)->GetInterface(object_, recorder ? SL_IID_RECORD : SL_IID_PLAY, recorder ? (void*)&record_ : (void*)&play_);
    (*object_)->GetInterface(object_, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &queue_);
    (*queue_)->RegisterCallback(queue_, Done, this);
    for (auto& b : buffers_) b.assign(bytes_, 0x55);
  }
  ~Stream() {
    if (object_) (*object_)->Destroy(object_);
    (*mix_)->Destroy(mix_);
    (*engineObject_)->Destroy(engineObject_);
  }

  // Queues both buffers, or only the first (a player's with the given bytes), and starts.
  void Start(uint8_t fill = 0, size_t queued = 2) {
    for (size_t i = 0; i < queued; ++i) {
      std::vector<uint8_t>& b = buffers_[i];
      if (!recorder_) memset(b.data(), fill, b.size());
      (*queue_)->Enqueue(queue_, b.data(), bytes_);
    }
    SetState(recorder_ ? SL_RECORDSTATE_RECORDING : SL_PLAYSTATE_PLAYING);
  }
  void SetState(SLuint32 s) {
    if (recorder_) {
      (*record_)->SetRecordState(record_, s);
    } else {
      (*play_)->SetPlayState(play_, s);
    }
  }
  void Destroy() {
    (*object_)->Destroy(object_);
    object_ = nullptr;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(lock_);
    return times_.size();
  }
  bool WaitFor(size_t n, int ms) {
    for (int i = 0; i < ms && Count() < n; ++i) usleep(1000);
    return Count() >= n;
  }

  std::mutex lock_;
  std::vector<Clock::time_point> times_;
  std::vector<std::thread::id> threads_;
  std::vector<uint8_t> recorded_;  // what the recorder's buffers held, in callback order
  std::atomic<int> sleepMs_{0};
  std::atomic<bool> inCallback_{false};

 private:
  static void Done(SLAndroidSimpleBufferQueueItf q, void* ctx) {
    Stream* s = static_cast<Stream*>(ctx);
    s->inCallback_ = true;
    std::vector<uint8_t>& b = s->buffers_[s->next_ % 2];
    {
      std::lock_guard<std::mutex> l(s->lock_);
      s->times_.push_back(Clock::now());
      s->threads_.push_back(std::this_thread::get_id());
      if (s->recorder_) s->recorded_.insert(s->recorded_.end(), b.begin(), b.end());
    }
    if (s->sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(s->sleepMs_));
    ++s->next_;
    (*q)->Enqueue(q, b.data(), s->bytes_);
    s->inCallback_ = false;
  }

  bool recorder_;
  uint32_t bytes_;
  unsigned next_ = 0;
  std::vector<uint8_t> buffers_[2];
  SLObjectItf engineObject_ = nullptr;
  SLEngineItf engine_ = nullptr;
  SLObjectItf mix_ = nullptr;
  SLObjectItf object_ = nullptr;
  SLRecordItf record_ = nullptr;
  SLPlayItf play_ = nullptr;
  SLAndroidSimpleBufferQueueItf queue_ = nullptr;
};

class OpenSlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::SlesReset();
    unsetenv("QX_SLES_MICROPHONE_WAV");
    unsetenv("QX_SLES_SPEAKER_WAV");
  }
  void TearDown() override {
    unsetenv("QX_SLES_MICROPHONE_WAV");
    unsetenv("QX_SLES_SPEAKER_WAV");
    for (const char* n : {"mic.wav", "spk.wav"}) unlink(TempPath(n).c_str());
  }
};

struct PeriodCase {
  bool recorder;
  uint32_t rate;
  uint32_t bytes;
  int periodMs;
};

TEST_F(OpenSlesTest, RunningStreamsAreFinishedOnTheAudioThreadAtTheirBufferPeriod) {
  const PeriodCase cases[] = {{true, 8000, 320, 20}, {false, 16000, 640, 20}, {true, 48000, 960, 10},
                              {false, 8000, 160, 10}};
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(std::string(c.recorder ? "recorder " : "player ") + std::to_string(c.rate));
    Stream s(c.recorder, c.rate, c.bytes);
    const Clock::time_point start = Clock::now();
    s.Start();
    ASSERT_TRUE(s.WaitFor(26, 2000));
    s.SetState(SL_RECORDSTATE_STOPPED);
    std::lock_guard<std::mutex> l(s.lock_);
    // The 25th buffer is finished 25 periods after the start, not sooner, and not much later.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(s.times_[24] - start).count();
    EXPECT_GE(at, 25 * c.periodMs - 2);
    EXPECT_LE(at, 25 * c.periodMs + 60);
    for (const auto& t : s.threads_) EXPECT_NE(t, std::this_thread::get_id()) << "on the audio thread";
  }
}

// A player fed one buffer at a time whose callback refills it late (a loaded machine) keeps its
// period, as the platform's mixing buffer keeps the device's clock: the late refills do not add
// up, and a whole call's audio is played in the call's time.
TEST_F(OpenSlesTest, OneBufferRefilledLateByItsCallbackKeepsThePeriod) {
  Stream s(false, 8000, 320);
  s.sleepMs_ = 8;
  const Clock::time_point start = Clock::now();
  s.Start(0, 1);
  ASSERT_TRUE(s.WaitFor(26, 3000));
  s.SetState(SL_PLAYSTATE_STOPPED);
  std::lock_guard<std::mutex> l(s.lock_);
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(s.times_[24] - start).count();
  EXPECT_GE(at, 25 * 20 - 2);
  EXPECT_LE(at, 25 * 20 + 60);
}

TEST_F(OpenSlesTest, StoppedPausedOrDestroyedStreamGetsNoMoreCallbacks) {
  for (SLuint32 halt : {SL_RECORDSTATE_STOPPED, SL_RECORDSTATE_PAUSED}) {
    Stream s(true, 8000, 320);
    s.Start();
    ASSERT_TRUE(s.WaitFor(3, 1000));
    s.SetState(halt);
    usleep(30000);  // a callback under way when the state changed may still end
    const size_t n = s.Count();
    usleep(100000);
    EXPECT_EQ(s.Count(), n) << "state " << halt;
    // Recording again resumes at the period.
    s.SetState(SL_RECORDSTATE_RECORDING);
    EXPECT_TRUE(s.WaitFor(n + 3, 1000));
  }
  // Destroy waits for a callback that is under way, as the platform's does.
  Stream s(false, 8000, 320);
  s.sleepMs_ = 50;
  s.Start();
  while (!s.inCallback_) usleep(500);
  s.Destroy();
  EXPECT_FALSE(s.inCallback_) << "destroyed while its callback ran";
}

TEST_F(OpenSlesTest, MicrophoneReadsSilenceOrTheNamedWavFileLooped) {
  {
    Stream s(true, 8000, 320);
    s.Start();
    ASSERT_TRUE(s.WaitFor(2, 1000));
    s.SetState(SL_RECORDSTATE_STOPPED);
    std::lock_guard<std::mutex> l(s.lock_);
    EXPECT_EQ(s.recorded_, std::vector<uint8_t>(640, 0)) << "silence without a file";
  }
  // 300 bytes of a ramp: a buffer of 320 bytes wraps round to the file's start.
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 300; ++i) pcm.push_back(static_cast<uint8_t>(i * 7));
  const std::string mic = TempPath("mic.wav");
  WriteFile(mic, Wav(8000, 1, 16, pcm));
  setenv("QX_SLES_MICROPHONE_WAV", mic.c_str(), 1);
  {
    Stream s(true, 8000, 320);
    s.Start();
    ASSERT_TRUE(s.WaitFor(3, 1000));
    s.SetState(SL_RECORDSTATE_STOPPED);
    std::lock_guard<std::mutex> l(s.lock_);
    ASSERT_GE(s.recorded_.size(), 960u);
    for (size_t i = 0; i < 960; ++i) ASSERT_EQ(s.recorded_[i], pcm[i % 300]) << i;
  }
  // A file the recorder cannot take (another rate, stereo, 8-bit, not a WAV, missing) is silence.
  const std::vector<uint8_t> bad[] = {Wav(16000, 1, 16, pcm), Wav(8000, 2, 16, pcm), Wav(8000, 1, 8, pcm),
                                      std::vector<uint8_t>(64, 'x'), {}};
  for (size_t k = 0; k < sizeof bad / sizeof bad[0]; ++k) {
    if (bad[k].empty()) {
      unlink(mic.c_str());
    } else {
      WriteFile(mic, bad[k]);
    }
    Stream s(true, 8000, 320);
    s.Start();
    ASSERT_TRUE(s.WaitFor(1, 1000));
    s.SetState(SL_RECORDSTATE_STOPPED);
    std::lock_guard<std::mutex> l(s.lock_);
    EXPECT_EQ(std::vector<uint8_t>(s.recorded_.begin(), s.recorded_.begin() + 320), std::vector<uint8_t>(320, 0))
        << "case " << k;
  }
}

TEST_F(OpenSlesTest, SpeakerWritesWhatItPlayedToTheNamedWavFile) {
  const std::string spk = TempPath("spk.wav");
  setenv("QX_SLES_SPEAKER_WAV", spk.c_str(), 1);
  Stream s(false, 16000, 640);
  s.Start(0x21);
  ASSERT_TRUE(s.WaitFor(5, 1000));
  s.SetState(SL_PLAYSTATE_STOPPED);
  usleep(30000);
  const size_t played = s.Count();
  // Whole after every buffer: the header's sizes match what was written so far.
  const std::vector<uint8_t> w = ReadFile(spk);
  ASSERT_GE(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(GetLe(&w[20], 2), 1u) << "PCM";
  EXPECT_EQ(GetLe(&w[22], 2), 1u) << "mono";
  EXPECT_EQ(GetLe(&w[24], 4), 16000u);
  EXPECT_EQ(GetLe(&w[34], 2), 16u);
  EXPECT_EQ(GetLe(&w[40], 4), played * 640);
  EXPECT_EQ(GetLe(&w[4], 4), 36 + played * 640);
  ASSERT_EQ(w.size(), 44 + played * 640);
  for (size_t i = 44; i < w.size(); ++i) ASSERT_EQ(w[i], 0x21) << i;
}

TEST_F(OpenSlesTest, StreamTakenInHandMovesOnlyThroughTheHooks) {
  qxplatform::SlesByHand byHand;
  Stream s(true, 8000, 320);
  s.Start();
  usleep(100000);
  EXPECT_EQ(s.Count(), 0u) << "the audio thread leaves it alone";
  std::vector<uint8_t> f(320, 9);
  EXPECT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  ASSERT_EQ(s.Count(), 1u);
  EXPECT_EQ(s.threads_[0], std::this_thread::get_id()) << "run on the thread that drives it";
}

}  // namespace
