// The media API's settings: logging level and file, log compression, engine properties, the
// audio path and the tuning of the audio effect presets. Called from the controlling thread.
#include <stdint.h>

#include <atomic>

#include "QXAudioTune.h"
#include "ZTBuildInfo.h"
#include "ZTCheck.h"
#include "ZTFileLogger.h"
#include "ZTLogger.h"
#include "teController.h"
#include "tsMediaApi.h"
#include "tsStreamManager.h"

// The revision also as a symbol of its own, for the symbol table. Its value is fixed when the
// library is built: a copy an application's executable holds of it (a copy relocation) is
// made before any initializer runs, and reads the revision too.
const char* qx_version_16080814 = zt_revision;

namespace {

// Level of the last successful start of the logger; 0 while logging is off.
std::atomic<int> g_logLevel(0);

const unsigned kTx = 0x1000;
const unsigned kRx = 0x2000;

enum Check { kOnOff, kRange, kNotPositive, kAny };

struct TuneKey {
  unsigned low;         // key without its direction bits
  const char* name;     // AUDIO_... without the direction
  unsigned count;       // values the key takes
  Check check;
  unsigned lo, hi;      // for kRange
  // Stores the values into the preset of the direction (tx, rx, or none for echo control).
  void (*store)(QXSoftwareTuneParams* p, bool tx, const int* v);
};

const TuneKey kDirected[] = {
    {0x1, "EQUALIZER_ONOFF", 1, kOnOff, 0, 1,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txEqOn : p->rxEqOn) = v[0] == 1; }},
    {0x2, "EQUALIZER_BAND_GAIN", 6, kAny, 0, 0,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) {
       for (int i = 0; i < 6; ++i) (tx ? p->txEqGains : p->rxEqGains)[i] = v[i];
     }},
    {0x3, "VOLUME_CONTROL_ONOFF", 1, kOnOff, 0, 1,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txVolumeOn : p->rxVolumeOn) = v[0] == 1; }},
    {0x4, "VOLUME_CONTROL_LEVEL", 1, kRange, 0, 157,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txVolumeLevel : p->rxVolumeLevel) = v[0]; }},
    {0x5, "AGC_ONOFF", 1, kOnOff, 0, 1,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txAgcOn : p->rxAgcOn) = v[0]; }},
    {0x6, "AGC_LEVEL", 1, kRange, 1, 32768,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) {
       (tx ? p->txAgcLevel : p->rxAgcLevel) = static_cast<qx_u32>(v[0]);
     }},
    {0x7, "NOISE_SUPPRESSION_ONOFF", 1, kOnOff, 0, 1,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txNsOn : p->rxNsOn) = v[0] == 1; }},
    {0x8, "NOISE_SUPPRESSION_LEVEL", 1, kNotPositive, 0, 0,
     [](QXSoftwareTuneParams* p, bool tx, const int* v) { (tx ? p->txNsLevel : p->rxNsLevel) = v[0]; }},
};

const TuneKey kEcho[] = {
    {0x3001, "AEC_ONOFF", 1, kOnOff, 0, 1, [](QXSoftwareTuneParams* p, bool, const int* v) { p->echoOn = v[0] == 1; }},
    {0x3002, "AEC_MODE", 1, kRange, 0, 4, [](QXSoftwareTuneParams* p, bool, const int* v) { p->echoMode = v[0]; }},
    {0x3003, "AEC_CNG_ONOFF", 1, kOnOff, 0, 1,
     [](QXSoftwareTuneParams* p, bool, const int* v) { p->comfortNoise = v[0]; }},
};

// The key's entry and whether it addresses the send direction; null for an unknown key.
const TuneKey* FindKey(unsigned key, bool* tx, const char** direction) {
  *tx = false;
  *direction = "";
  if (key == 0x3001 || key == 0x3002 || key == 0x3003) return &kEcho[key - 0x3001];
  const unsigned dir = key & 0xF000;
  if (dir != kTx && dir != kRx) return nullptr;
  for (const TuneKey& k : kDirected) {
    if ((key & 0x0FFF) == k.low) {
      *tx = dir == kTx;
      *direction = *tx ? "TX_" : "RX_";
      return &k;
    }
  }
  return nullptr;
}

bool InRange(const TuneKey& k, int v) {
  switch (k.check) {
    case kOnOff:
    case kRange:
      return static_cast<unsigned>(v) >= k.lo && static_cast<unsigned>(v) <= k.hi;
    case kNotPositive:
      return v <= 0;
    case kAny:
      return true;
  }
  return false;
}

}  // namespace

void tsMediaSetLog(TS_MEDIA_LOG_LEVEL level, const char* path) {
  if (level != g_logLevel.load()) {
    ZTLogger& logger = ZTLogger::getSingleton();
    ZTFileLogger& file = ZTFileLogger::getSingleton();
    logger.stop();
    file.stop();
    if (level == TS_MEDIA_LOG_NONE) {
      g_logLevel = 0;
      return;
    }
    logger.setLevel(level + 1);
    if (path && path[0]) {
      logger.setLogOutput(0x2);
      file.setLogFileName(path);
      file.start(1, true);
    } else {
      logger.setLogOutput(0x1);
    }
    // A failed start leaves the level as it was, so the same call can be made again.
    if (logger.start()) g_logLevel = level;
  }
  ZT_LOGI(">> tsMediaSetLog(%d, %s)", level, path ? path : "(null)");
}

TS_RESULT tsMediaCompressLog(const char* source, const char* target) {
  if (!source || !source[0] || !target || !target[0]) return -1;
  return ZTFileLogger::getSingleton().compressLog(source, target) ? 0 : -1;
}

TS_RESULT tsMediaSetProperty(TS_MEDIA_ENGINE_PROPERTY key, long value) {
  ZT_LOGI("tsMediaSetProperty(%d, 0x%x) >>", static_cast<int>(key), static_cast<unsigned>(value));
  tsStreamManager& sm = tsStreamManager::GetSingleton();
  if (!sm.IsMediaEngineCreated()) {
    ZT_LOGW("Media Engine is not created");
    return -1;
  }
  const TS_RESULT r = sm.TS_Media_SetProperty(key, value);
  ZT_LOGI(">> tsMediaSetProperty() = %d", r);
  return r;
}

long tsMediaGetProperty(TS_MEDIA_ENGINE_PROPERTY key) {
  ZT_LOGI("tsMediaGetProperty(%d) >>", static_cast<int>(key));
  tsStreamManager& sm = tsStreamManager::GetSingleton();
  if (!sm.IsMediaEngineCreated()) {
    ZT_LOGW("Media Engine is not created");
    return -1;
  }
  long value = 0;
  sm.TS_Media_GetProperty(key, value);
  ZT_LOGI(">> tsMediaGetProperty() = 0x%x", static_cast<unsigned>(value));
  return value;
}

TS_RESULT tsMediaSetAudioPath(TS_MEDIA_AUDIO_PATH path) {
  ZT_LOGI("tsMediaSetAudioPath(%d) >>", path);
  tsStreamManager::GetSingleton().TS_Audio_SetPath(path);
  ZT_LOGI(">> tsMediaSetAudioPath() = %d", 0);
  return 0;
}

TS_RESULT tsMediaTuneAudio(unsigned key, TS_MEDIA_AUDIO_PATH path, const int* values, unsigned count) {
  ZT_LOGI("tsMediaTuneAudio(%d, %d, 0x%x, %d) >>", static_cast<int>(key), path,
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(values)), static_cast<int>(count));
  if (count == 0) {
    ZT_LOGW("count is zero");
    return -1;
  }
  if (ZT_IS_BAD_PTR(values)) return -1;
  QXSoftwareTuneParams* preset = teController::getSingleton().getProcessPreset(path);
  if (!preset) {
    ZT_LOGW("preset is NULL");
    return -1;
  }
  bool tx = false;
  const char* direction = "";
  const TuneKey* k = FindKey(key, &tx, &direction);
  if (!k) {
    ZT_LOGW("invalid key (%d)", static_cast<int>(key));
    ZT_LOGI(">> tsMediaTuneAudio() = %d", -1);
    return -1;
  }
  if (count != k->count) {
    ZT_LOGW("count for AUDIO_%s must be %s", k->name, k->count == 6 ? "six" : "one");
    return -1;
  }
  for (unsigned i = 0; i < count; ++i) {
    if (!InRange(*k, values[i])) {
      ZT_LOGW("invalid value for AUDIO_%s (%d)", k->name, values[i]);
      return -1;
    }
  }
  k->store(preset, tx, values);
  if (k->count == 6) {
    ZT_LOGI("AUDIO_%s%s = {%d, %d, %d, %d, %d, %d}", direction, k->name, values[0], values[1], values[2], values[3],
            values[4], values[5]);
  } else {
    ZT_LOGI("AUDIO_%s%s = %d", direction, k->name, values[0]);
  }
  const TS_RESULT r = teController::getSingleton().updateProcessPreset(path) ? 0 : -1;
  ZT_LOGI(">> tsMediaTuneAudio() = %d", r);
  return r;
}
