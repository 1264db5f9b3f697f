#include "tsStreamManager.h"

#include <srtp2/srtp.h>

#include <new>

#include "TMEJavaEnv.h"
#include "ZTLogger.h"
#include "tdController.h"
#include "teController.h"
#include "tsStreamerSetup.h"
#include "tsVideoStreamer.h"

// One audio operation: the channel's streamer, or the bad-id result after the check's line.
#define TS_AUDIO_FORWARD(id, call, bad)   \
  do {                                    \
    tsAudioStreamer* s = audio(id);       \
    return s ? s->call : (bad);           \
  } while (0)

tsStreamManager& tsStreamManager::GetSingleton() {
  static tsStreamManager manager;
  return manager;
}

tsStreamManager::tsStreamManager() : m_engineCreated(false) {
  // Channels still open at exit are destroyed by this object's destructor, and they stop their
  // devices, effects and logging on the way: those singletons are made first so that they are
  // destroyed after it.
  ZTLogger::getSingleton();
  tdController::GetSingleton();
  teController::getSingleton();
  for (int i = 0; i < kChannels; ++i) {
    m_audio[i] = nullptr;
    m_video[i] = nullptr;
  }
  if (!tsSrtpInit()) ZT_LOGW("SRTP init fail");
}

tsStreamManager::~tsStreamManager() {
  TS_Media_EngineDestroy();
  if (srtp_shutdown() != srtp_err_status_ok) ZT_LOGW("SRTP de-init fail");
}

TS_Media_Error tsStreamManager::TS_Media_EngineCreate(void*) {
  TS_Media_EngineDestroy();
  ZT_LOGI("Device Name (%s)", QX_uname_model());
  m_engineCreated = true;
  return 0;
}

TS_Media_Error tsStreamManager::TS_Media_EngineDestroy() {
  for (int i = 0; i < kChannels; ++i) {
    if (m_audio[i]) {
      m_audio[i]->ChannelDestroy();
      delete m_audio[i];
      m_audio[i] = nullptr;
    }
    destroyVideo(i);
  }
  m_engineCreated = false;
  return 0;
}

TS_Media_Error tsStreamManager::TS_Media_SetProperty(unsigned, long) { return 0; }
TS_Media_Error tsStreamManager::TS_Media_GetProperty(unsigned, long&) { return 0; }

namespace {
// An id in 0..7 whose slot holds a channel; false after the line that says which it is not.
template <class S>
bool CheckSlot(int id, S* const* slots, int count, const char* kind) {
  if (static_cast<unsigned>(id) >= static_cast<unsigned>(count)) {
    ZT_LOGW("invalid channel ID (%d)", id);
    return false;
  }
  if (!slots[id]) {
    ZT_LOGW("%s channel is not created (%d)", kind, id);
    return false;
  }
  return true;
}

// A new channel in the lowest free slot: its id, or -1 after the line naming the streamer
// table (m_AudioStream or m_VideoStream).
template <class S>
int CreateIn(bool engineCreated, S** slots, int count, const char* table) {
  if (!engineCreated) {
    ZT_LOGW("media engine is not created");
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    if (slots[i]) continue;
    S* s = new (std::nothrow) S();
    if (!s) {
      ZT_LOGW("%s alloc fail", table);
      return -1;
    }
    if (s->ChannelCreate(i) != 0) {
      ZT_LOGW("%s Created Failed", table);
      delete s;
      return -1;
    }
    slots[i] = s;
    return i;
  }
  ZT_LOGW("%s Channel Overflow", table);
  return -1;
}
}  // namespace

bool tsStreamManager::CheckAudioChannel(int id) const { return CheckSlot(id, m_audio, kChannels, "audio"); }
bool tsStreamManager::CheckVideoChannel(int id) const { return CheckSlot(id, m_video, kChannels, "video"); }

int tsStreamManager::TS_Audio_ChannelCreate() {
  return CreateIn(m_engineCreated, m_audio, kChannels, "m_AudioStream");
}

TS_Media_Error tsStreamManager::TS_Audio_ChannelDestroy(int id) {
  tsAudioStreamer* s = audio(id);
  if (!s) return -1;
  s->ChannelDestroy();
  delete s;
  m_audio[id] = nullptr;
  return 0;
}

TS_Media_Error tsStreamManager::TS_Audio_SetExtCallback(int id, tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp,
                                                        void* rtcpUser) {
  TS_AUDIO_FORWARD(id, SetExtCallback(rtp, rtpUser, rtcp, rtcpUser), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_PutExtRtpData(int id, const void* packet, unsigned length) {
  TS_AUDIO_FORWARD(id, PutExtRtpData(packet, length), 0);
}

TS_Media_Error tsStreamManager::TS_Audio_PutExtRtcpData(int id, const void* packet, unsigned length) {
  TS_AUDIO_FORWARD(id, PutExtRtcpData(packet, length), 0);
}

TS_Media_Error tsStreamManager::TS_Audio_SetSecurity(int id, TS_Media_SRTPAlgorithm algorithm, bool sendRtcp,
                                                     bool receiveRtcp, const char* sendKey, const char* receiveKey) {
  TS_AUDIO_FORWARD(id, SetSecurity(algorithm, sendRtcp, receiveRtcp, sendKey, receiveKey), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_StreamStart(int id, bool send, bool receive) {
  tsAudioStreamer* s = audio(id);
  if (!s) return -1;
  s->StreamStop();
  return s->StreamStart(send, receive);
}

TS_Media_Error tsStreamManager::TS_Audio_StartTx(int id) { TS_AUDIO_FORWARD(id, StartTx(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_StartRx(int id) { TS_AUDIO_FORWARD(id, StartRx(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_StreamStop(int id) { TS_AUDIO_FORWARD(id, StreamStop(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_StopTx(int id) { TS_AUDIO_FORWARD(id, StopTx(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_StopRx(int id) { TS_AUDIO_FORWARD(id, StopRx(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_TxPause(int id) { TS_AUDIO_FORWARD(id, TxPause(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_TxResume(int id) { TS_AUDIO_FORWARD(id, TxResume(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_RxPause(int id) { TS_AUDIO_FORWARD(id, RxPause(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_RxResume(int id) { TS_AUDIO_FORWARD(id, RxResume(), -1); }

TS_Media_Error tsStreamManager::TS_Audio_Record(int id, const char* path) { TS_AUDIO_FORWARD(id, Record(path), -1); }

TS_Media_Error tsStreamManager::TS_Audio_StartRecord(int id, const char* path, int) {
  TS_AUDIO_FORWARD(id, RecordStart(path), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_StopRecord(int id) { TS_AUDIO_FORWARD(id, RecordStop(), -1); }
TS_Media_Error tsStreamManager::TS_Audio_SendDTMF(int id, int event) { TS_AUDIO_FORWARD(id, SendDTMF(event), -1); }

TS_Media_Error tsStreamManager::TS_Audio_SetVADMode(int id, unsigned short type, unsigned hangover) {
  TS_AUDIO_FORWARD(id, SetVAD(type, hangover), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetMute(int id, bool mute) { TS_AUDIO_FORWARD(id, SetMute(mute), -1); }

TS_Media_Error tsStreamManager::TS_Audio_UserDataStart(int id, const char* path, bool loop, TS_Media_TransType type,
                                                       tsUserFileNotificationCB callback, void* user) {
  TS_AUDIO_FORWARD(id, UserDataStart(path, loop, type, callback, user), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_UserDataStop(int id, TS_Media_TransType type) {
  TS_AUDIO_FORWARD(id, UserDataStop(type), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_UserDataCallbackStart(int id, tsUserDataCB callback, void* user,
                                                               TS_Media_TransType type) {
  TS_AUDIO_FORWARD(id, UserDataCallbackStart(callback, user, type), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_UserDataCallbackStop(int id, TS_Media_TransType type) {
  TS_AUDIO_FORWARD(id, UserDataCallbackStop(type), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetDTMFDetectCallback(int id, tsDTMFDetectCB callback, void* user) {
  TS_AUDIO_FORWARD(id, SetDTMFDetectCallback(id, callback, user), -1);
}

int tsStreamManager::TS_Audio_GetRTCPStatistics(int id, int selector) {
  TS_AUDIO_FORWARD(id, GetRTCPStatistics(selector), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetRTCPSend(int id, bool on) { TS_AUDIO_FORWARD(id, SetRTCPSend(on), -1); }

TS_Media_Error tsStreamManager::TS_Audio_SetSocketOption(int id, TS_Media_Protocol protocol,
                                                         TS_Media_Socket_Option option, const void* value,
                                                         unsigned length) {
  TS_AUDIO_FORWARD(id, SetSocketOption(protocol, option, value, length), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetProperty(int id, unsigned key, long value) {
  TS_AUDIO_FORWARD(id, SetProperty(key, value), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_GetProperty(int id, unsigned key, long& value) {
  TS_AUDIO_FORWARD(id, GetProperty(key, value), -1);
}

int tsStreamManager::TS_Audio_GetChannelState(int id) { TS_AUDIO_FORWARD(id, GetState(), 0); }

TS_Media_Error tsStreamManager::TS_Audio_SetAudioNegoInfo(int id, const TS_Audio_Info* record) {
  TS_AUDIO_FORWARD(id, SetNegoInfo(record), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetKeepAlive(int id, bool on, unsigned interval) {
  TS_AUDIO_FORWARD(id, SetKeepAlive(on, interval), -1);
}

TS_Media_Error tsStreamManager::TS_Audio_SetPath(TS_Audio_Path path) {
  for (int i = 0; i < kChannels; ++i) {
    if (m_audio[i]) m_audio[i]->SetPath(path);
  }
  return 0;
}

int tsStreamManager::TS_Audio_GetCodecCnt() { return tsAudioStreamer::GetCodecCnt(); }
const char* tsStreamManager::TS_Audio_GetCodecName(unsigned index) { return tsAudioStreamer::GetCodecName(index); }

// ---- Video channels ----

#define TS_VIDEO_FORWARD(id, call, bad) \
  do {                                  \
    tsVideoStreamer* s = video(id);     \
    return s ? s->call : (bad);         \
  } while (0)

void tsStreamManager::destroyVideo(int i) {
  if (!m_video[i]) return;
  m_video[i]->ChannelDestroy();
  delete m_video[i];
  m_video[i] = nullptr;
}

int tsStreamManager::TS_Video_ChannelCreate() {
  return CreateIn(m_engineCreated, m_video, kChannels, "m_VideoStream");
}

TS_Media_Error tsStreamManager::TS_Video_ChannelDestroy(int id) {
  if (!video(id)) return -1;
  destroyVideo(id);
  return 0;
}

TS_Media_Error tsStreamManager::TS_Video_SetExtCallback(int id, tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp,
                                                        void* rtcpUser) {
  TS_VIDEO_FORWARD(id, SetExtCallback(rtp, rtpUser, rtcp, rtcpUser), -1);
}

TS_Media_Error tsStreamManager::TS_Video_PutExtRtpData(int id, const void* packet, unsigned length) {
  TS_VIDEO_FORWARD(id, PutExtRtpData(packet, length), 0);
}

TS_Media_Error tsStreamManager::TS_Video_PutExtRtcpData(int id, const void* packet, unsigned length) {
  TS_VIDEO_FORWARD(id, PutExtRtcpData(packet, length), 0);
}

TS_Media_Error tsStreamManager::TS_Video_SetSecurity(int id, TS_Media_SRTPAlgorithm algorithm, bool sendRtcp,
                                                     bool receiveRtcp, const char* sendKey, const char* receiveKey) {
  TS_VIDEO_FORWARD(id, SetSecurity(algorithm, sendRtcp, receiveRtcp, sendKey, receiveKey), -1);
}

TS_Media_Error tsStreamManager::TS_Video_StreamStart(int id, bool send, bool receive) {
  tsVideoStreamer* s = video(id);
  if (!s) return -1;
  s->StreamStop();
  return s->StreamStart(send, receive);
}

TS_Media_Error tsStreamManager::TS_Video_StartTx(int id) { TS_VIDEO_FORWARD(id, StartTx(), -1); }
TS_Media_Error tsStreamManager::TS_Video_StartRx(int id) { TS_VIDEO_FORWARD(id, StartRx(), -1); }
TS_Media_Error tsStreamManager::TS_Video_StreamStop(int id) { TS_VIDEO_FORWARD(id, StreamStop(), -1); }
TS_Media_Error tsStreamManager::TS_Video_StopTx(int id) { TS_VIDEO_FORWARD(id, StopTx(), -1); }
TS_Media_Error tsStreamManager::TS_Video_StopRx(int id) { TS_VIDEO_FORWARD(id, StopRx(), -1); }
TS_Media_Error tsStreamManager::TS_Video_TxPause(int id) { TS_VIDEO_FORWARD(id, TxPause(), -1); }
TS_Media_Error tsStreamManager::TS_Video_TxResume(int id) { TS_VIDEO_FORWARD(id, TxResume(), -1); }
TS_Media_Error tsStreamManager::TS_Video_RxPause(int id) { TS_VIDEO_FORWARD(id, RxPause(), -1); }
TS_Media_Error tsStreamManager::TS_Video_RxResume(int id) { TS_VIDEO_FORWARD(id, RxResume(), -1); }

int tsStreamManager::TS_Video_GetRTCPStatistics(int id, int selector) {
  TS_VIDEO_FORWARD(id, GetRTCPStatistics(selector), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetRTCPSend(int id, bool on) { TS_VIDEO_FORWARD(id, SetRTCPSend(on), -1); }

TS_Media_Error tsStreamManager::TS_Video_SetSocketOption(int id, TS_Media_Protocol protocol,
                                                         TS_Media_Socket_Option option, const void* value,
                                                         unsigned length) {
  TS_VIDEO_FORWARD(id, SetSocketOption(protocol, option, value, length), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetProperty(int id, unsigned key, long value) {
  TS_VIDEO_FORWARD(id, SetProperty(key, value), -1);
}

TS_Media_Error tsStreamManager::TS_Video_GetProperty(int id, unsigned key, long& value) {
  TS_VIDEO_FORWARD(id, GetProperty(key, value), -1);
}

int tsStreamManager::TS_Video_GetChannelState(int id) { TS_VIDEO_FORWARD(id, GetState(), 0); }

TS_Media_Error tsStreamManager::TS_Video_SetVideoNegoInfo(int id, const TS_Video_Info* record) {
  TS_VIDEO_FORWARD(id, SetNegoInfo(record), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetKeepAlive(int id, bool on, unsigned interval) {
  TS_VIDEO_FORWARD(id, SetKeepAlive(on, interval), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetParameterSets(int id, const char* sprop) {
  TS_VIDEO_FORWARD(id, SetParameterSets(sprop), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetTxCallBack(int id, TS_Video_SourceHandler* handler) {
  TS_VIDEO_FORWARD(id, SetTxCallBack(handler), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetRxCallBack(int id, TS_Video_RenderHandler* handler) {
  TS_VIDEO_FORWARD(id, SetRxCallBack(handler), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetDisplayPositionTx(int id, unsigned a, unsigned b, unsigned c, unsigned d) {
  TS_VIDEO_FORWARD(id, SetDisplayPositionTx(a, b, c, d), -1);
}

TS_Media_Error tsStreamManager::TS_Video_SetDisplayPositionRx(int id, unsigned a, unsigned b, unsigned c, unsigned d) {
  TS_VIDEO_FORWARD(id, SetDisplayPositionRx(a, b, c, d), -1);
}

int tsStreamManager::TS_Video_GetCodecCnt() { return tsVideoStreamer::GetCodecCnt(); }
const char* tsStreamManager::TS_Video_GetCodecName(unsigned index) { return tsVideoStreamer::GetCodecName(index); }

TS_Media_Error tsStreamManager::TS_Video_SetCamera(unsigned camera) {
  return tdController::GetSingleton()->SetCamera(0, camera) ? 0 : -1;
}
