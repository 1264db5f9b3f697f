#include "tdController_Android.h"

#include <string.h>
#include <unistd.h>

#include "TMEJavaEnv.h"
#include "TdLock.h"
#include "TME_AudioController_jni.h"
#include "TME_VideoController_jni.h"
#include "ZTEvent.h"
#include "ZTLogger.h"
#include "ZTThread.h"

namespace {

// 10-ms blocks of the fixed-ratio resamplers.
const int kBlock48k = 480;
const int kBlock16k = 160;
const int kBlock8k = 80;
const int kMaxDownBytes = 12800;
// How long SPK_Stop waits for the player thread to see the stop.
const zt_u32 kPlayStopWaitMs = 2000;

int FrameBytes(const TD_AudioInfo& info) {
  return info.nChannels * info.nFrameMs * (info.nSampleRate / 1000) * (info.nBitsPerSample / 8);
}

bool StartsWith(const char* text, const char* prefix) {
  return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

SLDataFormat_PCM MonoPcm(uint32_t milliHz) {
  SLDataFormat_PCM pcm;
  pcm.formatType = SL_DATAFORMAT_PCM;
  pcm.numChannels = 1;
  pcm.samplesPerSec = milliHz;
  pcm.bitsPerSample = SL_PCMSAMPLEFORMAT_FIXED_16;
  pcm.containerSize = SL_PCMSAMPLEFORMAT_FIXED_16;
  pcm.channelMask = SL_SPEAKER_FRONT_CENTER;
  pcm.endianness = SL_BYTEORDER_LITTLEENDIAN;
  return pcm;
}

}  // namespace

namespace {
std::atomic<tdController_Android*> g_existing(nullptr);
std::atomic<tdController*> g_testDevice(nullptr);
}  // namespace

tdController* tdController::GetSingleton() {
  if (tdController* device = g_testDevice.load(std::memory_order_acquire)) return device;
  static tdController_Android controller;
  g_existing = &controller;
  return &controller;
}

tdController_Android* tdController_Android::Existing() { return g_existing.load(); }

void tdController::SetTestDevice(tdController* device) { g_testDevice.store(device, std::memory_order_release); }

tdController_Android::tdController_Android()
    : m_audioPath(0), m_bRecordStart(false), m_bPlaying(false), m_PlayStopEvent(nullptr), m_enqueued(0),
      m_filled(0), m_consumed(0), m_MICBufferSize(320), m_MICFrameSize(320), m_MICFrameMs(20),
      recorderBuffer(nullptr), m_MICRate(8000), m_MICDeviceRate(8000000), m_MIC48k(false), m_SendThread(nullptr),
      m_SendEvent(nullptr), m_SPKFrameSize(320), m_playBuffer(nullptr), m_upBuffer(nullptr), m_SPKRate(8000),
      m_SPKDeviceRate(8000000), m_SPK48k(false), m_MicCallBack(nullptr), m_MicContext(nullptr),
      m_SpkCallBack(nullptr), m_SpkContext(nullptr), m_GroupMicCallBack(nullptr), m_GroupMicContext(nullptr),
      m_engineObject(nullptr), m_engine(nullptr), m_outputMix(nullptr), m_playerObject(nullptr), m_play(nullptr),
      m_playerQueue(nullptr), m_playerConfig(nullptr), m_recorderObject(nullptr), m_record(nullptr),
      m_recorderQueue(nullptr), m_recorderConfig(nullptr), m_width(352), m_height(288), m_camera(0),
      m_videoCallback(nullptr), m_videoContext(nullptr), m_SendVideoThread(nullptr), m_SendVideoEvent(nullptr),
      m_cameraRunning(false) {
  memset(m_GroupSpkCallBack, 0, sizeof(m_GroupSpkCallBack));
  memset(m_GroupSpkContext, 0, sizeof(m_GroupSpkContext));
  for (int d = 0; d < kGroupDevices; ++d) {
    m_GroupPlayBuffer[d] = nullptr;
    m_GroupUpBuffer[d] = nullptr;
    m_GroupSpkFrameSize[d] = 0;
    m_GroupSpkStarted[d] = false;
  }
  m_MICFramesPerBuffer = 1;
  m_javaLock.init(true);
  memset(m_MICDown, 0, sizeof(m_MICDown));
  memset(&m_48To16, 0, sizeof(m_48To16));
  memset(&m_48To8, 0, sizeof(m_48To8));
  memset(&m_8To48, 0, sizeof(m_8To48));
  memset(&m_16To48, 0, sizeof(m_16To48));
  // The platform's results are not checked here: a missing engine shows as failed creations.
  if (slCreateEngine(&m_engineObject, 0, nullptr, 0, nullptr, nullptr) == SL_RESULT_SUCCESS) {
    (*m_engineObject)->Realize(m_engineObject, SL_BOOLEAN_FALSE);
    (*m_engineObject)->GetInterface(m_engineObject, SL_IID_ENGINE, &m_engine);
  }
  if (m_engine) {
    const SLInterfaceID ids[1] = {SL_IID_ENVIRONMENTALREVERB};
    const SLboolean req[1] = {SL_BOOLEAN_FALSE};
    if ((*m_engine)->CreateOutputMix(m_engine, &m_outputMix, 1, ids, req) == SL_RESULT_SUCCESS) {
      (*m_outputMix)->Realize(m_outputMix, SL_BOOLEAN_FALSE);
    }
  }
}

tdController_Android::~tdController_Android() {
  if (g_existing.load() == this) g_existing = nullptr;
  MIC_Stop(0);
  SPK_Stop(0);
  // Java may be gone at exit: only the camera thread is stopped, Java is not called.
  if (m_SendVideoThread) {
    m_SendVideoThread->stop();
    if (m_SendVideoEvent) m_SendVideoEvent->set();
    m_SendVideoThread->join();
  }
  if (m_cameraRunning) TV_SetTVControlCB(nullptr, nullptr);
  delete m_SendVideoThread;
  delete m_SendVideoEvent;
  for (int d = 0; d < kGroupDevices; ++d) freeGroupSpeaker(d);
  destroyRecorder();
  destroyPlayer();
  if (m_outputMix) (*m_outputMix)->Destroy(m_outputMix);
  if (m_engineObject) (*m_engineObject)->Destroy(m_engineObject);
  delete m_SendThread;
  delete m_SendEvent;
  delete m_PlayStopEvent;
  delete[] recorderBuffer;
  delete[] m_playBuffer;
  delete[] m_upBuffer;
}

uint32_t tdController_Android::chooseDeviceRate(int rate, bool microphone, bool* use48k) {
  uint32_t device;
  if (rate == 16000) {
    device = 16000000;
    if (microphone) {
      WebRtcSpl_ResetResample48khzTo16khz(&m_48To16);
    } else {
      WebRtcSpl_ResetResample16khzTo48khz(&m_16To48);
    }
  } else if (rate == 32000) {
    device = 32000000;
  } else if (rate == 48000) {
    device = 48000000;
  } else {
    device = 8000000;
    if (microphone) {
      WebRtcSpl_ResetResample48khzTo8khz(&m_48To8);
    } else {
      WebRtcSpl_ResetResample8khzTo48khz(&m_8To48);
    }
  }
  const char* brand = QX_uname_company();
  const char* model = QX_uname_model();
  ZT_LOGI("Brand Name : %s", brand);
  bool needs48k = StartsWith(brand, "vendora") || StartsWith(model, "DEV-C90") || StartsWith(model, "DEV-C00") ||
                  (microphone && StartsWith(model, "DEV-B50"));
  *use48k = needs48k && rate != 32000 && rate != 48000;
  if (*use48k) device = 48000000;
  return device;
}

void tdController_Android::SetTAMICControlCB(int, tdAudioCallback callback, void* context) {
  m_MicCallBack = callback;
  m_MicContext = context;
}

void tdController_Android::SetTASPKControlCB(int, tdAudioCallback callback, void* context) {
  m_SpkCallBack = callback;
  m_SpkContext = context;
}

void tdController_Android::SetTAMICGroupControlCB(int, tdAudioCallback callback, void* context) {
  m_GroupMicCallBack = callback;
  m_GroupMicContext = context;
}

void tdController_Android::SetTASPKGroupControlCB(int device, tdAudioCallback callback, void* context) {
  if (device < 0 || device >= kGroupDevices) {
    ZT_LOGW("invalid device (%d)", device);
    return;
  }
  m_GroupSpkCallBack[device] = callback;
  m_GroupSpkContext[device] = context;
}

void tdController_Android::SetAudioPath(qx_audio_path path) {
  if (path < 0 || path > 3) {
    ZT_LOGW("invalid audio path (%d)", path);
    return;
  }
  m_audioPath = path;
}

bool tdController_Android::MIC_Start(int, TD_AudioInfo info) {
  if (m_bRecordStart) return true;
  m_MICFrameSize = FrameBytes(info);
  // The ring and the resampler's output buffer bound a frame.
  if (m_MICFrameSize <= 0 || m_MICFrameSize > kMaxDownBytes || info.nFrameMs <= 0 || info.nChannels <= 0) {
    ZT_LOGE("MIC_Start FAIL");
    return false;
  }
  m_MICBufferSize = m_MICFrameSize;
  m_MICRate = info.nSampleRate;
  m_MICDeviceRate = chooseDeviceRate(info.nSampleRate, true, &m_MIC48k);
  if (m_MIC48k) {
    m_MICBufferSize = info.nFrameMs * info.nChannels * (info.nBitsPerSample / 8) * 48;
    m_MICDeviceRate = 48000000;
  }
  m_MICFrameMs = info.nFrameMs;
  ZT_LOGI("PCM_Capture_Start  g_FrameSize : %d m_MICBufferSize %d MIC SamplesPerSec : %d ***********", m_MICFrameSize,
          m_MICBufferSize, static_cast<int>(m_MICDeviceRate));
  if (!createRecorder()) {
    m_MICBufferSize = m_MICFrameSize;
    m_MIC48k = false;
    m_MICDeviceRate = static_cast<uint32_t>(m_MICRate) * 1000;
    if (!createRecorder()) {
      ZT_LOGE("MIC_Start FAIL");
      return false;
    }
  }
  startRecording();
  m_bRecordStart = true;
  return true;
}

bool tdController_Android::createRecorder() {
  destroyRecorder();
  if (!m_engine) {
    ZT_LOGE("createAudioRecorder FAIL");
    return false;
  }
  SLDataLocator_IODevice device = {SL_DATALOCATOR_IODEVICE, SL_IODEVICE_AUDIOINPUT, SL_DEFAULTDEVICEID_AUDIOINPUT,
                                   nullptr};
  SLDataSource source = {&device, nullptr};
  SLDataLocator_AndroidSimpleBufferQueue queue = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
  SLDataFormat_PCM pcm = MonoPcm(m_MICDeviceRate);
  SLDataSink sink = {&queue, &pcm};
  const SLInterfaceID ids[2] = {SL_IID_ANDROIDSIMPLEBUFFERQUEUE, SL_IID_ANDROIDCONFIGURATION};
  const SLboolean req[2] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
  if ((*m_engine)->CreateAudioRecorder(m_engine, &m_recorderObject, &source, &sink, 2, ids, req) !=
      SL_RESULT_SUCCESS) {
    m_recorderObject = nullptr;
    ZT_LOGE("createAudioRecorder FAIL");
    return false;
  }
  // The preset is a creation-time setting: it must be in place before Realize.
  if ((*m_recorderObject)->GetInterface(m_recorderObject, SL_IID_ANDROIDCONFIGURATION, &m_recorderConfig) ==
      SL_RESULT_SUCCESS) {
    SLint32 preset = SL_ANDROID_RECORDING_PRESET_VOICE_COMMUNICATION;
    ZT_LOGI("VOICE_COMMUNICATION try");
    if ((*m_recorderConfig)->SetConfiguration(m_recorderConfig, SL_ANDROID_KEY_RECORDING_PRESET, &preset,
                                              sizeof(preset)) != SL_RESULT_SUCCESS) {
      ZT_LOGW("VOICE_COMMUNICATION failed");
      preset = SL_ANDROID_RECORDING_PRESET_VOICE_RECOGNITION;
      (*m_recorderConfig)->SetConfiguration(m_recorderConfig, SL_ANDROID_KEY_RECORDING_PRESET, &preset,
                                            sizeof(preset));
    }
  }
  if ((*m_recorderObject)->Realize(m_recorderObject, SL_BOOLEAN_FALSE) != SL_RESULT_SUCCESS) {
    ZT_LOGE("Realize FAIL");
    destroyRecorder();
    return false;
  }
  if ((*m_recorderObject)->GetInterface(m_recorderObject, SL_IID_RECORD, &m_record) != SL_RESULT_SUCCESS ||
      (*m_recorderObject)->GetInterface(m_recorderObject, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &m_recorderQueue) !=
          SL_RESULT_SUCCESS) {
    ZT_LOGE("GetInterface FAIL");
    destroyRecorder();
    return false;
  }
  // The context names this controller, so that instances besides the singleton work too.
  if ((*m_recorderQueue)->RegisterCallback(m_recorderQueue, bqRecorderCallback, this) != SL_RESULT_SUCCESS) {
    ZT_LOGE("RegisterCallback FAIL");
    destroyRecorder();
    return false;
  }
  return true;
}

void tdController_Android::destroyRecorder() {
  if (m_recorderObject) (*m_recorderObject)->Destroy(m_recorderObject);
  m_recorderObject = nullptr;
  m_record = nullptr;
  m_recorderQueue = nullptr;
  m_recorderConfig = nullptr;
}

// Event, thread, counters and ring, then the send thread running proc: shared by the OpenSL ES
// and the Java capture.
bool tdController_Android::startSendThread(void* (*proc)(ZTThread*)) {
  if (!m_SendEvent) {
    m_SendEvent = new ZTEvent();
    if (!m_SendEvent->init()) {
      ZT_LOGE("m_SendEvent alloc fail");
      delete m_SendEvent;
      m_SendEvent = nullptr;
      return false;
    }
  }
  m_SendEvent->reset();
  if (!m_SendThread) m_SendThread = new ZTThread();
  m_enqueued = 0;
  m_filled = 0;
  m_consumed = 0;
  delete[] recorderBuffer;
  recorderBuffer = new uint8_t[static_cast<size_t>(m_MICBufferSize) * kRingBuffers]();
  m_SendThread->setThreadProc(proc);
  m_SendThread->setArg(this);
  if (!m_SendThread->start(1, false)) {
    ZT_LOGE("m_SendThread alloc fail");
    return false;
  }
  return true;
}

bool tdController_Android::startRecording() {
  ZT_LOGI("startRecording by OPENSL-ES");
  if (!startSendThread(lpStartSendAddress)) return false;
  if ((*m_record)->SetRecordState(m_record, SL_RECORDSTATE_STOPPED) != SL_RESULT_SUCCESS) {
    ZT_LOGE("SetRecordState FAIL");
  }
  ZT_LOGI("buffer Queue Clear");
  if ((*m_recorderQueue)->Clear(m_recorderQueue) != SL_RESULT_SUCCESS) ZT_LOGE("Clear FAIL");
  if ((*m_recorderQueue)->Enqueue(m_recorderQueue, recorderBuffer, m_MICBufferSize) != SL_RESULT_SUCCESS) {
    ZT_LOGE("Enqueue FAIL");
  }
  ++m_enqueued;
  if ((*m_recorderQueue)->Enqueue(m_recorderQueue, recorderBuffer + m_MICBufferSize, m_MICBufferSize) !=
      SL_RESULT_SUCCESS) {
    ZT_LOGE("Enqueue2 FAIL");
  }
  ++m_enqueued;
  ZT_LOGI("SetRecordState SL_RECORDSTATE_RECORDING Before");
  if ((*m_record)->SetRecordState(m_record, SL_RECORDSTATE_RECORDING) != SL_RESULT_SUCCESS) {
    ZT_LOGE("SetRecordState FAIL");
  }
  ZT_LOGI("SetRecordState SL_RECORDSTATE_RECORDING After");
  return true;
}

void tdController_Android::bqRecorderCallback(SLAndroidSimpleBufferQueueItf, void* context) {
  tdController_Android* self = static_cast<tdController_Android*>(context);
  if (self) self->onRecorded();
}

void tdController_Android::onRecorded() {
  if (!m_bRecordStart) {
    ZT_LOGW("m_bRecordStart false");
    if (!recorderBuffer) {
      ZT_LOGW("recorderBuffer is NULL");
      return;
    }
  }
  if (!recorderBuffer || !m_recorderQueue) return;
  ++m_filled;
  if (m_SendEvent) m_SendEvent->set();
  const uint32_t next = m_enqueued % kRingBuffers;
  SLresult r = (*m_recorderQueue)
                   ->Enqueue(m_recorderQueue, recorderBuffer + static_cast<size_t>(next) * m_MICBufferSize,
                             m_MICBufferSize);
  if (r != SL_RESULT_SUCCESS) ZT_LOGE("Enqueue Error %d", static_cast<int>(r));
  ++m_enqueued;
}

void* tdController_Android::lpStartSendAddress(ZTThread* thread) {
  static_cast<tdController_Android*>(thread->getArg())->sendLoop(thread);
  return nullptr;
}

void tdController_Android::sendLoop(ZTThread* thread) {
  while (!thread->isStopping()) {
    if (m_consumed.load() == m_filled.load()) {
      m_SendEvent->wait(ZTEvent::kInfinite);
      continue;
    }
    uint8_t* frame = recorderBuffer + static_cast<size_t>(m_consumed % kRingBuffers) * m_MICBufferSize;
    int size = m_MICFrameSize;
    if (m_MICBufferSize > m_MICFrameSize) {
      const int16_t* in = reinterpret_cast<const int16_t*>(frame);
      const int blocks = m_MICBufferSize / (kBlock48k * 2);
      const bool to16k = m_MICRate == 16000;
      const int outBlock = to16k ? kBlock16k : kBlock8k;
      for (int b = 0; b < blocks && (b + 1) * outBlock * 2 <= kMaxDownBytes; ++b) {
        if (to16k) {
          WebRtcSpl_Resample48khzTo16khz(in + b * kBlock48k, m_MICDown + b * outBlock, &m_48To16, m_resampleTmp);
        } else {
          WebRtcSpl_Resample48khzTo8khz(in + b * kBlock48k, m_MICDown + b * outBlock, &m_48To8, m_resampleTmp);
        }
      }
      frame = reinterpret_cast<uint8_t*>(m_MICDown);
    }
    if (m_MicCallBack && !thread->isStopping()) m_MicCallBack(1, 0, frame, size, m_MicContext);
    ++m_consumed;
  }
}

void tdController_Android::stopSendThread() {
  if (m_SendThread) {
    m_SendThread->stop();
    if (m_SendEvent) m_SendEvent->set();
    m_SendThread->join();
  }
}

bool tdController_Android::MIC_Stop(int) {
  if (!m_bRecordStart) return true;
  stopSendThread();
  if (m_record) {
    if ((*m_record)->SetRecordState(m_record, SL_RECORDSTATE_STOPPED) != SL_RESULT_SUCCESS) {
      ZT_LOGW("SetRecordState SL_RECORDSTATE_STOPPEDFAIL");
      (*m_record)->SetRecordState(m_record, SL_RECORDSTATE_STOPPED);
    }
    ZT_LOGI("SetRecordState SL_RECORDSTATE_STOPPED SUCCESS %d", 0);
  }
  if (m_recorderQueue) (*m_recorderQueue)->Clear(m_recorderQueue);
  // The recorder may still be running its last callback.
  usleep(100 * 1000);
  destroyRecorder();
  m_bRecordStart = false;
  delete[] recorderBuffer;
  recorderBuffer = nullptr;
  m_MIC48k = false;
  return true;
}

// Made on first use, cleared for each start.
bool tdController_Android::resetPlayStopEvent() {
  if (!m_PlayStopEvent) {
    m_PlayStopEvent = new ZTEvent();
    if (!m_PlayStopEvent->init()) {
      ZT_LOGE("m_PlayStopEvent alloc fail");
      delete m_PlayStopEvent;
      m_PlayStopEvent = nullptr;
      return false;
    }
  }
  m_PlayStopEvent->reset();
  return true;
}

bool tdController_Android::SPK_Start(int, TD_AudioInfo info) {
  if (m_bPlaying) return true;
  if (!resetPlayStopEvent()) return false;
  m_SPKFrameSize = FrameBytes(info);
  if (m_SPKFrameSize <= 0 || m_SPKFrameSize > kMaxDownBytes) {
    ZT_LOGE("SPK_Start FAIL");
    return false;
  }
  m_SPKRate = info.nSampleRate;
  m_SPKDeviceRate = chooseDeviceRate(info.nSampleRate, false, &m_SPK48k);
  ZT_LOGI("*********** [Media][API CALL] PCM_Render_Start  g_FrameSize : %d SPK SamplesPerSec : %d ***********",
          m_SPKFrameSize, static_cast<int>(m_SPKDeviceRate));
  delete[] m_playBuffer;
  delete[] m_upBuffer;
  m_playBuffer = new uint8_t[static_cast<size_t>(m_SPKFrameSize) * 10]();
  m_upBuffer = new uint8_t[static_cast<size_t>(m_SPKFrameSize) * 60]();

  destroyPlayer();
  if (!m_engine || !m_outputMix) {
    ZT_LOGE("CreateAudioPlayer FAIL");
    return false;
  }
  SLDataLocator_AndroidSimpleBufferQueue queue = {SL_DATALOCATOR_ANDROIDSIMPLEBUFFERQUEUE, 2};
  SLDataFormat_PCM pcm = MonoPcm(m_SPKDeviceRate);
  SLDataSource source = {&queue, &pcm};
  SLDataLocator_OutputMix mix = {SL_DATALOCATOR_OUTPUTMIX, m_outputMix};
  SLDataSink sink = {&mix, nullptr};
  const SLInterfaceID ids[2] = {SL_IID_ANDROIDCONFIGURATION, SL_IID_ANDROIDSIMPLEBUFFERQUEUE};
  const SLboolean req[2] = {SL_BOOLEAN_TRUE, SL_BOOLEAN_TRUE};
  if ((*m_engine)->CreateAudioPlayer(m_engine, &m_playerObject, &source, &sink, 2, ids, req) != SL_RESULT_SUCCESS) {
    m_playerObject = nullptr;
    ZT_LOGE("CreateAudioPlayer FAIL");
    return false;
  }
  if ((*m_playerObject)->GetInterface(m_playerObject, SL_IID_ANDROIDCONFIGURATION, &m_playerConfig) ==
      SL_RESULT_SUCCESS) {
    SLint32 stream = SL_ANDROID_STREAM_VOICE;
    (*m_playerConfig)->SetConfiguration(m_playerConfig, SL_ANDROID_KEY_STREAM_TYPE, &stream, sizeof(stream));
  }
  (*m_playerObject)->Realize(m_playerObject, SL_BOOLEAN_FALSE);
  if ((*m_playerObject)->GetInterface(m_playerObject, SL_IID_PLAY, &m_play) != SL_RESULT_SUCCESS ||
      (*m_playerObject)->GetInterface(m_playerObject, SL_IID_ANDROIDSIMPLEBUFFERQUEUE, &m_playerQueue) !=
          SL_RESULT_SUCCESS) {
    ZT_LOGE("GetInterface FAIL");
    destroyPlayer();
    return false;
  }
  (*m_playerQueue)->RegisterCallback(m_playerQueue, bqPlayerCallback, this);
  (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_STOPPED);
  if ((*m_playerQueue)->Clear(m_playerQueue) != SL_RESULT_SUCCESS) ZT_LOGE("Clear FAIL");
  if (StartsWith(QX_uname_model(), "DEV-E250")) usleep(100 * 1000);
  SLuint32 state = 0;
  (*m_play)->GetPlayState(m_play, &state);
  ZT_LOGI("GetInterface %d", static_cast<int>(state));
  if (state != SL_PLAYSTATE_STOPPED) {
    ZT_LOGI("GetInterface SL_PLAYSTATE_STOPPED before");
    if ((*m_play)->SetPlayState(m_play, SL_PLAYSTATE_STOPPED) != SL_RESULT_SUCCESS) ZT_LOGE("SetPlayState FAIL");
    ZT_LOGI("GetInterface SL_PLAYSTATE_STOPPED After");
  }
  ZT_LOGI("GetInterface SL_PLAYSTATE_PLAYING before");
  (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_PLAYING);
  ZT_LOGI("GetInterface SL_PLAYSTATE_PLAYING After");

  ZT_LOGI("GetInterface Enqueue before");
  m_bPlaying = true;
  int first = m_SPKFrameSize;
  if (m_SPK48k) first = m_SPKFrameSize * (m_SPKRate == 16000 ? 3 : 6);
  (*m_playerQueue)->Enqueue(m_playerQueue, m_SPK48k ? m_upBuffer : m_playBuffer, first);
  ZT_LOGI("GetInterface Enqueue after");
  return true;
}

void tdController_Android::bqPlayerCallback(SLAndroidSimpleBufferQueueItf, void* context) {
  tdController_Android* self = static_cast<tdController_Android*>(context);
  if (self) self->onPlayed();
}

void tdController_Android::onPlayed() {
  if (!m_SpkCallBack || !m_bPlaying) {
    if (m_PlayStopEvent) m_PlayStopEvent->set();
    return;
  }
  int length = m_SPKFrameSize;
  length = m_SpkCallBack(1, 1, m_playBuffer, length, m_SpkContext);
  if (length > m_SPKFrameSize) {
    ZT_LOGE("m_SpkCallBack size error MIC Buffer Size = %d, length = %d", m_SPKFrameSize, length);
    // The chain ends here; a waiting SPK_Stop must not wait for a callback that never comes.
    if (m_PlayStopEvent) m_PlayStopEvent->set();
    return;
  }
  if (!m_SPK48k) {
    (*m_playerQueue)->Enqueue(m_playerQueue, m_playBuffer, m_SPKFrameSize);
    return;
  }
  const bool from16k = m_SPKRate == 16000;
  const int inBlock = from16k ? kBlock16k : kBlock8k;
  const int blocks = m_SPKFrameSize / (inBlock * 2);
  const int16_t* in = reinterpret_cast<const int16_t*>(m_playBuffer);
  int16_t* out = reinterpret_cast<int16_t*>(m_upBuffer);
  for (int b = 0; b < blocks; ++b) {
    if (from16k) {
      WebRtcSpl_Resample16khzTo48khz(in + b * inBlock, out + b * kBlock48k, &m_16To48, m_resampleTmp);
    } else {
      WebRtcSpl_Resample8khzTo48khz(in + b * inBlock, out + b * kBlock48k, &m_8To48, m_resampleTmp);
    }
  }
  (*m_playerQueue)->Enqueue(m_playerQueue, m_upBuffer, m_SPKFrameSize * (from16k ? 3 : 6));
}

bool tdController_Android::SPK_Stop(int) {
  if (!m_bPlaying) return true;
  m_bPlaying = false;
  // Bounded: a player that has stopped calling back must not hold the caller for ever.
  if (m_PlayStopEvent && m_PlayStopEvent->wait(kPlayStopWaitMs) != 1) ZT_LOGW("SPK_Stop wait time-out");
  ZT_LOGI("SetRecordState SL_PLAYSTATE_STOPPED");
  if (m_play) {
    SLresult r = (*m_play)->SetPlayState(m_play, SL_PLAYSTATE_STOPPED);
    if (r == SL_RESULT_SUCCESS) {
      ZT_LOGI("SetRecordState SL_PLAYSTATE_STOPPED SUCCESS %d", static_cast<int>(r));
    } else {
      ZT_LOGE("SetRecordState SL_PLAYSTATE_STOPPED FAIL %d", static_cast<int>(r));
    }
  }
  if (m_playerQueue) (*m_playerQueue)->Clear(m_playerQueue);
  destroyPlayer();
  delete[] m_playBuffer;
  m_playBuffer = nullptr;
  delete[] m_upBuffer;
  m_upBuffer = nullptr;
  m_SPK48k = false;
  return true;
}

void tdController_Android::destroyPlayer() {
  if (m_playerObject) (*m_playerObject)->Destroy(m_playerObject);
  m_playerObject = nullptr;
  m_play = nullptr;
  m_playerQueue = nullptr;
  m_playerConfig = nullptr;
}

// Java audio path: the application's AudioController records and plays; the controller keeps
// the same ring and send thread as for OpenSL ES.
bool tdController_Android::MIC_Group_Start(int, TD_AudioInfo info) {
  if (m_bRecordStart) return true;
  const int frame = FrameBytes(info);
  if (frame <= 0 || frame > kMaxDownBytes) {
    ZT_LOGE("MIC_Start FAIL");
    return false;
  }
  m_MICFrameSize = frame;
  m_MICRate = info.nSampleRate;
  m_MICFrameMs = info.nFrameMs;
  const int buffer = TA_Get_MIC_Buffersize(info.nSampleRate);
  ZT_LOGI("PCM_Capture_Start  g_FrameSize : %d m_MICBufferSize %d ***********", frame, buffer);
  // The send loop cuts each Java buffer into whole frames.
  if (buffer <= 0 || buffer % frame != 0) {
    ZT_LOGE("MIC_Start FAIL");
    return false;
  }
  {
    TdLock hold(m_javaLock);
    m_MICBufferSize = buffer;
    m_MICFramesPerBuffer = buffer / frame;
  }
  if (!startRecording_Android()) {
    ZT_LOGE("startRecording_Android FAIL");
    return false;
  }
  if (!TA_MIC_Start(info.nSampleRate)) {
    ZT_LOGE("MIC_Start FAIL");
    stopSendThread();
    TdLock hold(m_javaLock);
    delete[] recorderBuffer;
    recorderBuffer = nullptr;
    return false;
  }
  m_bRecordStart = true;
  return true;
}

bool tdController_Android::startRecording_Android() {
  ZT_LOGI("startRecording by Audio JAVA API");
  TdLock hold(m_javaLock);
  return startSendThread(lpStartSendAddress_Android);
}

void tdController_Android::bqRecorderCallback_Android(const void* data, int size) {
  TdLock hold(m_javaLock);
  if (!recorderBuffer) return;
  if (size != m_MICBufferSize) {
    ZT_LOGW("bqRecorderCallback_Android size = %d, Buffersize = %d", size, m_MICBufferSize);
    return;
  }
  memcpy(recorderBuffer + static_cast<size_t>(m_filled % kRingBuffers) * m_MICBufferSize, data, size);
  ++m_filled;
  if (m_SendEvent) m_SendEvent->set();
}

void* tdController_Android::lpStartSendAddress_Android(ZTThread* thread) {
  static_cast<tdController_Android*>(thread->getArg())->sendLoopJava(thread);
  return nullptr;
}

void tdController_Android::sendLoopJava(ZTThread* thread) {
  const uint32_t perBuffer = static_cast<uint32_t>(m_MICFramesPerBuffer);
  const uint32_t ringFrames = kRingBuffers * perBuffer;
  while (!thread->isStopping()) {
    if (m_consumed.load() / perBuffer >= m_filled.load()) {
      m_SendEvent->wait(ZTEvent::kInfinite);
      continue;
    }
    uint8_t* frame = recorderBuffer + static_cast<size_t>(m_consumed % ringFrames) * m_MICFrameSize;
    int size = m_MICFrameSize;
    if (m_GroupMicCallBack && !thread->isStopping()) m_GroupMicCallBack(1, 0, frame, size, m_GroupMicContext);
    ++m_consumed;
  }
}

bool tdController_Android::MIC_Group_Stop(int) {
  if (!m_bRecordStart) return true;
  stopSendThread();
  TA_MIC_Stop();
  TdLock hold(m_javaLock);
  delete[] recorderBuffer;
  recorderBuffer = nullptr;
  m_bRecordStart = false;
  m_MIC48k = false;
  return true;
}

bool tdController_Android::SPK_Group_Start(int device, TD_AudioInfo info) {
  if (device < 0 || device >= kGroupDevices) {
    ZT_LOGW("invalid device (%d)", device);
    return false;
  }
  if (m_GroupSpkStarted[device]) return true;
  if (!resetPlayStopEvent()) return false;
  const int frame = FrameBytes(info);
  if (frame <= 0 || frame > kMaxDownBytes) {
    ZT_LOGE("TA_SPK_Start fail");
    return false;
  }
  m_SPKRate = info.nSampleRate;
  m_SPKDeviceRate = chooseDeviceRate(info.nSampleRate, false, &m_SPK48k);
  ZT_LOGI("*********** [Media][API CALL] PCM_Render_Start  g_FrameSize : %d SPK SamplesPerSec : %d ***********",
          frame, static_cast<int>(m_SPKDeviceRate));
  {
    TdLock hold(m_javaLock);
    freeGroupSpeaker(device);
    m_GroupSpkFrameSize[device] = frame;
    m_GroupPlayBuffer[device] = new uint8_t[static_cast<size_t>(frame) * 10]();
    m_GroupUpBuffer[device] = new uint8_t[static_cast<size_t>(frame) * 60]();
  }
  if (!TA_SPK_Start(device, info.nSampleRate)) {
    ZT_LOGE("TA_SPK_Start fail");
    TdLock hold(m_javaLock);
    freeGroupSpeaker(device);
    return false;
  }
  m_GroupSpkStarted[device] = true;
  return true;
}

int tdController_Android::GetSPKBuffer(int device, void* dest, int capacity) {
  if (device < 0 || device >= kGroupDevices || !dest) return 0;
  TdLock hold(m_javaLock);
  if (!m_GroupSpkCallBack[device] || !m_GroupSpkStarted[device] || !m_GroupPlayBuffer[device]) {
    if (m_PlayStopEvent) m_PlayStopEvent->set();
    return 0;
  }
  const int frame = m_GroupSpkFrameSize[device];
  int length = frame;
  length = m_GroupSpkCallBack[device](1, 1, m_GroupPlayBuffer[device], length, m_GroupSpkContext[device]);
  if (length > frame) {
    ZT_LOGE("m_SpkCallBack size error MIC Buffer Size = %d, length = %d", frame, length);
    return 0;
  }
  // Java's array must hold the frame.
  if (capacity < frame) {
    ZT_LOGW("GetSPKBuffer buffer %d below frame %d", capacity, frame);
    return 0;
  }
  memcpy(dest, m_GroupPlayBuffer[device], frame);
  return frame;
}

void tdController_Android::freeGroupSpeaker(int device) {
  delete[] m_GroupPlayBuffer[device];
  m_GroupPlayBuffer[device] = nullptr;
  delete[] m_GroupUpBuffer[device];
  m_GroupUpBuffer[device] = nullptr;
}

bool tdController_Android::SPK_Group_Stop(int device) {
  if (device < 0 || device >= kGroupDevices) {
    ZT_LOGW("invalid device (%d)", device);
    return false;
  }
  if (!m_GroupSpkStarted[device]) return true;
  {
    TdLock hold(m_javaLock);
    m_GroupSpkStarted[device] = false;
  }
  TA_SPK_Stop(device);
  TdLock hold(m_javaLock);
  freeGroupSpeaker(device);
  m_SPK48k = false;
  return true;
}

// Camera and display: forwards to the Java video bridge.
const char* tdController_Android::GetCameraName(unsigned index) const {
  return index == 0 ? "Rear Camera" : nullptr;
}

int tdController_Android::SetCamera(int, unsigned index) {
  m_camera = index;
  return TV_SetCamera(static_cast<int>(index));
}

int tdController_Android::SetVideoSize(int, int width, int height) {
  m_width = width;
  m_height = height;
  return 1;
}

int tdController_Android::SetVideoCallback(int, tdVideoCallback callback, void* context) {
  m_videoCallback = callback;
  m_videoContext = context;
  TV_SetTVControlCB(TVControlCallBack, this);
  return 1;
}

void tdController_Android::TVControlCallBack(const void* frame, unsigned& size, void* context) {
  tdController_Android* self = static_cast<tdController_Android*>(context);
  if (self && self->m_videoCallback) self->m_videoCallback(0, frame, size, self->m_videoContext);
}

int tdController_Android::CAM_Start(int) {
  if (m_cameraRunning) return 1;
  if (!m_SendVideoEvent) {
    m_SendVideoEvent = new ZTEvent();
    if (!m_SendVideoEvent->init()) {
      ZT_LOGE("m_SendVideoEvent alloc fail");
      delete m_SendVideoEvent;
      m_SendVideoEvent = nullptr;
      return 0;
    }
  }
  m_SendVideoEvent->reset();
  if (!m_SendVideoThread) m_SendVideoThread = new ZTThread();
  if (!TV_CAM_Capture_Start(m_width, m_height, m_SendVideoEvent)) return 0;
  m_SendVideoThread->setThreadProc(SendVideoThreadProc);
  m_SendVideoThread->setArg(m_SendVideoEvent);
  if (!m_SendVideoThread->start(1, false)) {
    ZT_LOGE("m_SendVideoThread alloc fail");
    TV_CAM_Capture_Stop();
    return 0;
  }
  m_cameraRunning = true;
  return 1;
}

int tdController_Android::CAM_Stop(int) {
  if (!m_cameraRunning) return 1;
  m_SendVideoThread->stop();
  m_SendVideoEvent->set();
  m_SendVideoThread->join();
  TV_CAM_Capture_Stop();
  m_cameraRunning = false;
  return 1;
}

int tdController_Android::Display_Start(int) { return TV_Display_Start(m_width, m_height); }

int tdController_Android::SetDisplayData(int, void* frame, int) {
  TV_CAM_Render_Input_Up_Layer(frame);
  return 0;
}

int tdController_Android::Display_Stop(int) {
  TV_Display_Stop();
  return 1;
}
