// OpenSL ES stand-in: engine, output mix, buffer-queue recorder and player as plain objects.
// As on the platform, an audio thread of the stand-in's own finishes the head buffer of each
// recording recorder and playing player once per buffer period and runs its callback: the
// microphone reads silence or the WAV file named by QX_SLES_MICROPHONE_WAV (looped), the
// speaker writes to the WAV file named by QX_SLES_SPEAKER_WAV or nowhere. A test may take the
// queues in hand instead (sles_test.h); callbacks then run on the thread that drives them.
// Callbacks always run outside the stand-in's lock.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "SLES/OpenSLES.h"
#include "SLES/OpenSLES_Android.h"
#include "SLES/sles_test.h"

namespace {

const struct SLInterfaceID_ kIds[6] = {
    {1, 0, 0, 0, {0}}, {2, 0, 0, 0, {0}}, {3, 0, 0, 0, {0}}, {4, 0, 0, 0, {0}}, {5, 0, 0, 0, {0}}, {6, 0, 0, 0, {0}}};

enum Kind { kEngine, kMix, kRecorder, kPlayer };

struct Fake;
template <typename T>
struct Slot {
  const T* vtbl;
  Fake* owner;
};

struct Queued {
  void* data;
  SLuint32 size;
};

using Clock = std::chrono::steady_clock;

// The speaker's WAV file: a 44-byte header whose sizes are kept up to date, so the file is
// whole after every buffer.
struct WavWriter {
  FILE* file = nullptr;
  uint32_t bytes = 0;
};

struct Fake {
  Slot<SLObjectItf_> obj;
  Slot<SLEngineItf_> engine;
  Slot<SLRecordItf_> record;
  Slot<SLPlayItf_> play;
  Slot<SLAndroidSimpleBufferQueueItf_> bq;
  Slot<SLAndroidConfigurationItf_> cfg;
  Kind kind;
  bool realized;
  SLDataFormat_PCM format;
  SLuint32 buffers;
  SLuint32 state;
  SLint32 configured;
  std::deque<Queued> queue;
  slAndroidSimpleBufferQueueCallback callback;
  void* context;
  // The audio thread's schedule: when the head buffer is finished; none while nothing is
  // queued (the queue starved) or the stream does not run.
  bool scheduled;
  Clock::time_point due;
  // When the last buffer of a starved queue was finished, while the stream runs on: a buffer
  // queued soon after follows on from it, as the platform's own mixing buffer keeps the
  // device's clock going over a late callback.
  bool resumable;
  Clock::time_point finished;
  // Microphone samples (16-bit mono at the recorder's rate, empty: silence) and the place
  // reached in them; the speaker's file.
  std::vector<uint8_t> source;
  size_t sourceAt;
  WavWriter sink;
};

std::mutex g_lock;
// Wakes the audio thread (a stream started, a buffer queued, the thread to end) and whoever
// waits for a callback of the audio thread to return.
std::condition_variable g_wake;
Fake* g_recorder = nullptr;
Fake* g_player = nullptr;
int g_failRecorders = 0;
SLuint32 g_refusedPreset = 0;
int g_alive = 0;
bool g_byHand = false;
// The stream whose callback the audio thread is running, so Destroy waits for it.
const Fake* g_inCallback = nullptr;

// A stall longer than this (a stopped process, a stream left starved) starts the schedule again
// from now; shorter ones are made up.
constexpr Clock::duration kLongStall = std::chrono::milliseconds(200);

bool Runs(const Fake* f) {
  return f && f->state == (f->kind == kRecorder ? SL_RECORDSTATE_RECORDING : SL_PLAYSTATE_PLAYING);
}

// How long a buffer of n bytes lasts in the stream's format; zero for a format without rate.
Clock::duration Period(const Fake* f, SLuint32 n) {
  const uint64_t perSecond = static_cast<uint64_t>(f->format.samplesPerSec / 1000) * f->format.numChannels *
                             (f->format.containerSize / 8);
  if (perSecond == 0) return Clock::duration::zero();
  return std::chrono::microseconds(static_cast<uint64_t>(n) * 1000000u / perSecond);
}

// Under g_lock: the head buffer is due one period after the last one finished when that was a
// short while ago, else one period from now, when the stream runs on the audio thread and has
// one.
void Schedule(Fake* f) {
  f->scheduled = !g_byHand && Runs(f) && !f->queue.empty() && Period(f, f->queue.front().size) > Clock::duration::zero();
  if (!f->scheduled) return;
  const Clock::time_point now = Clock::now();
  const bool follows = f->resumable && now - f->finished <= kLongStall;
  f->resumable = false;
  f->due = (follows ? f->finished : now) + Period(f, f->queue.front().size);
}

void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WriteWavHeader(WavWriter* w, const SLDataFormat_PCM& pcm) {
  uint8_t h[44];
  const uint32_t rate = pcm.samplesPerSec / 1000;
  const uint32_t block = pcm.numChannels * (pcm.containerSize / 8);
  memcpy(h, "RIFF", 4);
  PutLe(h + 4, 36 + w->bytes, 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);
  PutLe(h + 22, pcm.numChannels, 2);
  PutLe(h + 24, rate, 4);
  PutLe(h + 28, rate * block, 4);
  PutLe(h + 32, block, 2);
  PutLe(h + 34, pcm.bitsPerSample, 2);
  memcpy(h + 36, "data", 4);
  PutLe(h + 40, w->bytes, 4);
  fseek(w->file, 0, SEEK_SET);
  fwrite(h, 1, sizeof h, w->file);
  fseek(w->file, 0, SEEK_END);
  fflush(w->file);
}

// The speaker's file named by the environment, or none.
void OpenSpeaker(Fake* f) {
  const char* path = getenv("QX_SLES_SPEAKER_WAV");
  if (!path || !*path) return;
  f->sink.file = fopen(path, "wb");
  if (!f->sink.file) {
    fprintf(stderr, "OpenSLES: speaker file %s cannot be written: nothing is kept\n", path);
    return;
  }
  WriteWavHeader(&f->sink, f->format);
}

// The PCM data of a WAV file of 16-bit mono samples at the given rate; empty (silence), with
// one line saying why, when the file is missing or has another format.
std::vector<uint8_t> ReadMicrophone(const char* path, uint32_t rate) {
  std::vector<uint8_t> file;
  if (FILE* in = fopen(path, "rb")) {
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) file.insert(file.end(), chunk, chunk + n);
    fclose(in);
  } else {
    fprintf(stderr, "OpenSLES: microphone file %s cannot be read: silence\n", path);
    return {};
  }
  if (file.size() < 12 || memcmp(file.data(), "RIFF", 4) != 0 || memcmp(file.data() + 8, "WAVE", 4) != 0) {
    fprintf(stderr, "OpenSLES: microphone file %s is not a WAV file: silence\n", path);
    return {};
  }
  bool format = false;
  // Chunks: a 4-byte name and a 4-byte length, then the body padded to an even length.
  for (size_t at = 12; file.size() - at >= 8;) {
    const uint8_t* c = file.data() + at;
    const size_t length = GetLe(c + 4, 4);
    const size_t body = file.size() - at - 8;
    if (memcmp(c, "fmt ", 4) == 0 && length >= 16 && body >= 16) {
      format = GetLe(c + 8, 2) == 1 && GetLe(c + 10, 2) == 1 && GetLe(c + 12, 4) == rate && GetLe(c + 22, 2) == 16;
      if (!format) {
        fprintf(stderr, "OpenSLES: microphone file %s is not 16-bit mono PCM at %u Hz: silence\n", path,
                static_cast<unsigned>(rate));
        return {};
      }
    } else if (memcmp(c, "data", 4) == 0 && format) {
      const size_t n = (length < body ? length : body) & ~static_cast<size_t>(1);
      return std::vector<uint8_t>(c + 8, c + 8 + n);
    }
    if (length > body) break;
    at += 8 + length + (length & 1);
  }
  fprintf(stderr, "OpenSLES: microphone file %s has no PCM data: silence\n", path);
  return {};
}

// Under g_lock: what the platform's hardware does with a buffer once its period is over.
void Transfer(Fake* f, const Queued& q) {
  uint8_t* p = static_cast<uint8_t*>(q.data);
  if (f->kind == kPlayer) {
    if (f->sink.file && fwrite(p, 1, q.size, f->sink.file) == q.size) {
      f->sink.bytes += q.size;
      WriteWavHeader(&f->sink, f->format);
    }
    return;
  }
  if (f->source.empty()) {
    memset(p, 0, q.size);
    return;
  }
  for (SLuint32 k = 0; k < q.size;) {
    if (f->sourceAt >= f->source.size()) f->sourceAt = 0;
    const size_t n = std::min<size_t>(q.size - k, f->source.size() - f->sourceAt);
    memcpy(p + k, f->source.data() + f->sourceAt, n);
    f->sourceAt += n;
    k += static_cast<SLuint32>(n);
  }
}

// The platform's audio thread: finishes the due buffers of the running streams, each at its
// own period from when it was queued or the last one finished, and runs their callbacks.
class AudioThread {
 public:
  // Under g_lock.
  void Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  bool IsCaller() const { return std::this_thread::get_id() == thread_.get_id(); }
  ~AudioThread() {
    {
      std::lock_guard<std::mutex> l(g_lock);
      stop_ = true;
    }
    g_wake.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> l(g_lock);
    while (!stop_) {
      Fake* next = nullptr;
      for (Fake* f : {g_recorder, g_player}) {
        if (f && f->scheduled && !g_byHand && (!next || f->due < next->due)) next = f;
      }
      if (!next) {
        g_wake.wait(l);
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (now < next->due) {
        // A copy: the stream may be destroyed while the lock is let go.
        const Clock::time_point due = next->due;
        g_wake.wait_until(l, due);
        continue;
      }
      Queued q = next->queue.front();
      next->queue.pop_front();
      Transfer(next, q);
      // The next buffer follows on from this one; after a long stall (a starved queue, a
      // stopped process) the schedule starts again from now.
      Clock::time_point due = next->due;
      if (now - due > kLongStall) due = now;
      next->scheduled = !next->queue.empty();
      next->resumable = !next->scheduled;
      next->finished = due;
      if (next->scheduled) next->due = due + Period(next, next->queue.front().size);
      slAndroidSimpleBufferQueueCallback cb = next->callback;
      void* ctx = next->context;
      const void* self = &next->bq.vtbl;
      g_inCallback = next;
      l.unlock();
      if (cb) cb(static_cast<SLAndroidSimpleBufferQueueItf>(self), ctx);
      l.lock();
      g_inCallback = nullptr;
      g_wake.notify_all();
    }
  }

  std::thread thread_;
  bool stop_ = false;
};

AudioThread g_audio;

// Under g_lock: the stream's state or queue changed.
void Rearm(Fake* f) {
  if (g_byHand || !Runs(f)) {
    f->scheduled = false;
    f->resumable = false;
    return;
  }
  if (!f->scheduled) Schedule(f);
  if (f->scheduled) {
    g_audio.Start();
    g_wake.notify_all();
  }
}

template <typename T>
Fake* Owner(const T* const* self) {
  return self ? reinterpret_cast<const Slot<T>*>(self)->owner : nullptr;
}

SLresult Realize(SLObjectItf self, SLboolean) {
  Fake* f = Owner(self);
  if (!f) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  f->realized = true;
  return SL_RESULT_SUCCESS;
}

SLresult GetInterface(SLObjectItf self, const SLInterfaceID iid, void* out) {
  Fake* f = Owner(self);
  if (!f || !out) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  // Only the configuration interface is reachable before Realize, as on the platform.
  if (!f->realized && iid != SL_IID_ANDROIDCONFIGURATION) return SL_RESULT_PRECONDITIONS_VIOLATED;
  const void* itf = nullptr;
  if (iid == SL_IID_ENGINE && f->kind == kEngine) itf = &f->engine.vtbl;
  if (iid == SL_IID_RECORD && f->kind == kRecorder) itf = &f->record.vtbl;
  if (iid == SL_IID_PLAY && f->kind == kPlayer) itf = &f->play.vtbl;
  if (iid == SL_IID_ANDROIDSIMPLEBUFFERQUEUE && (f->kind == kRecorder || f->kind == kPlayer)) itf = &f->bq.vtbl;
  if (iid == SL_IID_ANDROIDCONFIGURATION && (f->kind == kRecorder || f->kind == kPlayer)) itf = &f->cfg.vtbl;
  if (!itf) return SL_RESULT_FEATURE_UNSUPPORTED;
  memcpy(out, &itf, sizeof(itf));
  return SL_RESULT_SUCCESS;
}

void Destroy(SLObjectItf self) {
  Fake* f = Owner(self);
  if (!f) return;
  {
    std::unique_lock<std::mutex> l(g_lock);
    if (g_recorder == f) g_recorder = nullptr;
    if (g_player == f) g_player = nullptr;
    --g_alive;
    // As on the platform, the object goes only once its callback has returned.
    if (!g_audio.IsCaller()) g_wake.wait(l, [f] { return g_inCallback != f; });
  }
  if (f->sink.file) fclose(f->sink.file);
  delete f;
}

SLresult SetRecordState(SLRecordItf self, SLuint32 state) {
  Fake* f = Owner(self);
  if (!f || state < SL_RECORDSTATE_STOPPED || state > SL_RECORDSTATE_RECORDING) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  f->state = state;
  Rearm(f);
  return SL_RESULT_SUCCESS;
}

SLresult GetState(const Fake* f, SLuint32* state) {
  if (!f || !state) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  *state = f->state;
  return SL_RESULT_SUCCESS;
}

SLresult GetRecordState(SLRecordItf self, SLuint32* state) { return GetState(Owner(self), state); }

SLresult SetPlayState(SLPlayItf self, SLuint32 state) {
  Fake* f = Owner(self);
  if (!f || state < SL_PLAYSTATE_STOPPED || state > SL_PLAYSTATE_PLAYING) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  f->state = state;
  Rearm(f);
  return SL_RESULT_SUCCESS;
}

SLresult GetPlayState(SLPlayItf self, SLuint32* state) { return GetState(Owner(self), state); }

SLresult Enqueue(SLAndroidSimpleBufferQueueItf self, const void* buffer, SLuint32 size) {
  Fake* f = Owner(self);
  if (!f || !buffer || size == 0) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  if (f->queue.size() >= f->buffers) return SL_RESULT_BUFFER_INSUFFICIENT;
  f->queue.push_back(Queued{const_cast<void*>(buffer), size});
  Rearm(f);
  return SL_RESULT_SUCCESS;
}

SLresult Clear(SLAndroidSimpleBufferQueueItf self) {
  Fake* f = Owner(self);
  if (!f) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  f->queue.clear();
  f->scheduled = false;
  f->resumable = false;
  return SL_RESULT_SUCCESS;
}

SLresult RegisterCallback(SLAndroidSimpleBufferQueueItf self, slAndroidSimpleBufferQueueCallback cb, void* ctx) {
  Fake* f = Owner(self);
  if (!f) return SL_RESULT_PARAMETER_INVALID;
  std::lock_guard<std::mutex> l(g_lock);
  f->callback = cb;
  f->context = ctx;
  return SL_RESULT_SUCCESS;
}

SLresult SetConfiguration(SLAndroidConfigurationItf self, const SLchar* key, const void* value, SLuint32 size) {
  Fake* f = Owner(self);
  if (!f || !key || !value || size != sizeof(SLint32)) return SL_RESULT_PARAMETER_INVALID;
  SLint32 v;
  memcpy(&v, value, sizeof(v));
  const char* k = reinterpret_cast<const char*>(key);
  std::lock_guard<std::mutex> l(g_lock);
  if (f->kind == kRecorder && strcmp(k, "androidRecordingPreset") == 0) {
    if (g_refusedPreset != 0 && static_cast<SLuint32>(v) == g_refusedPreset) return SL_RESULT_PARAMETER_INVALID;
  } else if (!(f->kind == kPlayer && strcmp(k, "androidPlaybackStreamType") == 0)) {
    return SL_RESULT_PARAMETER_INVALID;
  }
  f->configured = v;
  return SL_RESULT_SUCCESS;
}

const SLObjectItf_ kObjectVtbl = {Realize, GetInterface, Destroy};
const SLRecordItf_ kRecordVtbl = {SetRecordState, GetRecordState};
const SLPlayItf_ kPlayVtbl = {SetPlayState, GetPlayState};
const SLAndroidSimpleBufferQueueItf_ kBqVtbl = {Enqueue, Clear, RegisterCallback};
const SLAndroidConfigurationItf_ kCfgVtbl = {SetConfiguration};
extern const SLEngineItf_ kEngineVtbl;

Fake* NewFake(Kind kind) {
  Fake* f = new Fake();
  f->obj = {&kObjectVtbl, f};
  f->engine = {&kEngineVtbl, f};
  f->record = {&kRecordVtbl, f};
  f->play = {&kPlayVtbl, f};
  f->bq = {&kBqVtbl, f};
  f->cfg = {&kCfgVtbl, f};
  f->kind = kind;
  f->realized = false;
  memset(&f->format, 0, sizeof(f->format));
  f->buffers = 0;
  f->state = 1;
  f->configured = -1;
  f->callback = nullptr;
  f->context = nullptr;
  f->scheduled = false;
  f->resumable = false;
  f->sourceAt = 0;
  std::lock_guard<std::mutex> l(g_lock);
  ++g_alive;
  return f;
}

// The buffer-queue side (source of a player, sink of a recorder) with its PCM format.
bool ReadQueueSide(const void* locator, const void* format, Fake* f) {
  if (!locator || !format) return false;
  const auto* q = static_cast<const SLDataLocator_AndroidSimpleBufferQueue*>(locator);
  const auto* pcm = static_cast<const SLDataFormat_PCM*>(format);
  if (q->locatorType != SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE || q->numBuffers == 0 ||
      pcm->formatType != SL_DATAFORMAT_PCM)
    return false;
  f->buffers = q->numBuffers;
  f->format = *pcm;
  return true;
}

SLresult CreateAudioRecorder(SLEngineItf self, SLObjectItf* out, SLDataSource* src, SLDataSink* snk, SLuint32,
                             const SLInterfaceID*, const SLboolean*) {
  if (!Owner(self) || !out || !src || !snk || !src->pLocator) return SL_RESULT_PARAMETER_INVALID;
  {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_failRecorders > 0) {
      --g_failRecorders;
      return SL_RESULT_RESOURCE_ERROR;
    }
    if (g_recorder) return SL_RESULT_RESOURCE_ERROR;
  }
  const auto* dev = static_cast<const SLDataLocator_IODevice*>(src->pLocator);
  if (dev->locatorType != SL_DATALOCATOR_IODEVICE || dev->deviceType != SL_IODEVICE_AUDIOINPUT)
    return SL_RESULT_PARAMETER_INVALID;
  Fake* f = NewFake(kRecorder);
  if (!ReadQueueSide(snk->pLocator, snk->pFormat, f)) {
    Destroy(&f->obj.vtbl);
    return SL_RESULT_PARAMETER_INVALID;
  }
  const char* microphone = getenv("QX_SLES_MICROPHONE_WAV");
  if (microphone && *microphone) f->source = ReadMicrophone(microphone, f->format.samplesPerSec / 1000);
  std::lock_guard<std::mutex> l(g_lock);
  g_recorder = f;
  *out = &f->obj.vtbl;
  return SL_RESULT_SUCCESS;
}

SLresult CreateAudioPlayer(SLEngineItf self, SLObjectItf* out, SLDataSource* src, SLDataSink* snk, SLuint32,
                           const SLInterfaceID*, const SLboolean*) {
  if (!Owner(self) || !out || !src || !snk || !snk->pLocator) return SL_RESULT_PARAMETER_INVALID;
  {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_player) return SL_RESULT_RESOURCE_ERROR;
  }
  const auto* mix = static_cast<const SLDataLocator_OutputMix*>(snk->pLocator);
  if (mix->locatorType != SL_DATALOCATOR_OUTPUTMIX || !mix->outputMix) return SL_RESULT_PARAMETER_INVALID;
  Fake* f = NewFake(kPlayer);
  if (!ReadQueueSide(src->pLocator, src->pFormat, f)) {
    Destroy(&f->obj.vtbl);
    return SL_RESULT_PARAMETER_INVALID;
  }
  OpenSpeaker(f);
  std::lock_guard<std::mutex> l(g_lock);
  g_player = f;
  *out = &f->obj.vtbl;
  return SL_RESULT_SUCCESS;
}

SLresult CreateOutputMix(SLEngineItf self, SLObjectItf* out, SLuint32, const SLInterfaceID*, const SLboolean*) {
  if (!Owner(self) || !out) return SL_RESULT_PARAMETER_INVALID;
  *out = &NewFake(kMix)->obj.vtbl;
  return SL_RESULT_SUCCESS;
}

const SLEngineItf_ kEngineVtbl = {CreateAudioPlayer, CreateAudioRecorder, CreateOutputMix};

bool Describe(const Fake* f, qxplatform::SlesStream* out) {
  if (!f) return false;
  if (out) {
    out->format = f->format;
    out->buffers = f->buffers;
    out->state = f->state;
    out->configured = f->configured;
  }
  return true;
}

// Dequeues the head buffer of the live recorder or player when it runs; fills or reads it
// under the lock, then runs the callback outside it.
int Finish(Fake** which, SLuint32 running, void* data, uint32_t n, bool fill) {
  slAndroidSimpleBufferQueueCallback cb;
  void* ctx;
  const void* self;
  int size;
  {
    std::lock_guard<std::mutex> l(g_lock);
    Fake* f = *which;
    if (!f || f->state != running || f->queue.empty()) return -1;
    Queued q = f->queue.front();
    f->queue.pop_front();
    const uint32_t k = n < q.size ? n : q.size;
    if (data && k) {
      if (fill) {
        memcpy(q.data, data, k);
      } else {
        memcpy(data, q.data, k);
      }
    }
    cb = f->callback;
    ctx = f->context;
    self = &f->bq.vtbl;
    size = static_cast<int>(q.size);
  }
  if (cb) cb(static_cast<SLAndroidSimpleBufferQueueItf>(self), ctx);
  return size;
}

}  // namespace

extern "C" {
const SLInterfaceID SL_IID_ENGINE = &kIds[0];
const SLInterfaceID SL_IID_ENVIRONMENTALREVERB = &kIds[1];
const SLInterfaceID SL_IID_RECORD = &kIds[2];
const SLInterfaceID SL_IID_PLAY = &kIds[3];
const SLInterfaceID SL_IID_ANDROIDSIMPLEBUFFERQUEUE = &kIds[4];
const SLInterfaceID SL_IID_ANDROIDCONFIGURATION = &kIds[5];

SLresult slCreateEngine(SLObjectItf* out, SLuint32, const SLEngineOption*, SLuint32, const SLInterfaceID*,
                        const SLboolean*) {
  if (!out) return SL_RESULT_PARAMETER_INVALID;
  *out = &NewFake(kEngine)->obj.vtbl;
  return SL_RESULT_SUCCESS;
}
}

namespace qxplatform {

void SlesDriveByHand(bool byHand) {
  std::lock_guard<std::mutex> l(g_lock);
  g_byHand = byHand;
  for (Fake* f : {g_recorder, g_player}) {
    if (f) Rearm(f);
  }
}

void SlesReset() {
  std::lock_guard<std::mutex> l(g_lock);
  g_failRecorders = 0;
  g_refusedPreset = 0;
}

void SlesFailRecorderCreates(int n) {
  std::lock_guard<std::mutex> l(g_lock);
  g_failRecorders = n;
}

void SlesRefuseRecordingPreset(SLuint32 preset) {
  std::lock_guard<std::mutex> l(g_lock);
  g_refusedPreset = preset;
}

bool SlesRecorder(SlesStream* out) {
  std::lock_guard<std::mutex> l(g_lock);
  return Describe(g_recorder, out);
}

bool SlesPlayer(SlesStream* out) {
  std::lock_guard<std::mutex> l(g_lock);
  return Describe(g_player, out);
}

int SlesObjectsAlive() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_alive;
}

int SlesRecorderFill(const void* data, uint32_t n) {
  return Finish(&g_recorder, SL_RECORDSTATE_RECORDING, const_cast<void*>(data), n, true);
}

int SlesPlayerFinish(void* out, uint32_t cap) { return Finish(&g_player, SL_PLAYSTATE_PLAYING, out, cap, false); }

uint32_t SlesPlayerQueued() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_player ? static_cast<uint32_t>(g_player->queue.size()) : 0;
}

}  // namespace qxplatform
