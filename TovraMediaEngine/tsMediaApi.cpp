#include "tsMediaApi.h"

#include <arpa/inet.h>
#include <stdint.h>
#include <string.h>

#include "TsMediaCodecMap.h"
#include "ZTLogger.h"
#include "tsStreamManager.h"

namespace {

tsStreamManager& SM() { return tsStreamManager::GetSingleton(); }

const int kSend = 0;
const int kPlay = 1;

// One call between its entry line, name(arguments) >>, and its exit line, >> name() = result.
#define TS_LOGGED(name, call, fmt, ...)        \
  do {                                         \
    ZT_LOGI(name "(" fmt ") >>", __VA_ARGS__); \
    const TS_RESULT r_ = (call);               \
    ZT_LOGI(">> " name "() = %d", r_);         \
    return r_;                                 \
  } while (0)
#define TS_CHANNEL_CALL(name, channel, call) TS_LOGGED(name, call, "%d", channel)

// Direction of a negotiated record from its two flags, each true when non-zero.
uint32_t Direction(TS_BOOLEAN send, TS_BOOLEAN receive) {
  if (send && receive) return TS_MEDIA_DIRECTION_SENDRECV;
  if (send) return TS_MEDIA_DIRECTION_SENDONLY;
  if (receive) return TS_MEDIA_DIRECTION_RECVONLY;
  return TS_MEDIA_DIRECTION_INACTIVE;
}

// Fills the address part of a record; false after the line when the version or an IPv6 text is
// refused. An IPv4 text that cannot be read gives 255.255.255.255.
bool FillAddress(TS_Media_TransportAddr* addr, TS_MEDIA_IP_VERSION version, const char* local, const char* remote,
                 unsigned short localPort, unsigned short remotePort) {
  addr->ipVersion = static_cast<uint32_t>(version);
  if (version == TS_MEDIA_IPV4) {
    const in_addr_t l = inet_addr(local ? local : "");
    const in_addr_t r = inet_addr(remote ? remote : "");
    memcpy(addr->localAddr, &l, 4);
    memcpy(addr->remoteAddr, &r, 4);
  } else if (version == TS_MEDIA_IPV6) {
    if (!local || inet_pton(AF_INET6, local, addr->localAddr) != 1) {
      ZT_LOGW("IP pton fail (Src. IP)");
      return false;
    }
    if (!remote || inet_pton(AF_INET6, remote, addr->remoteAddr) != 1) {
      ZT_LOGW("IP pton fail (Dst. IP)");
      return false;
    }
  } else {
    ZT_LOGW("invalid IP version (%d)", version);
    return false;
  }
  addr->localPort = localPort;
  addr->remotePort = remotePort;
  return true;
}

const char* Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

// ---- Engine ----

TS_RESULT tsMediaCreateEngine(void* arg) {
  ZT_LOGI("tsMediaCreateEngine(0x%x) >>", static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg)));
  if (SM().IsMediaEngineCreated()) return 0;
  const TS_RESULT r = SM().TS_Media_EngineCreate(arg);
  ZT_LOGI(">> tsMediaCreateEngine() = %d", r);
  return r;
}

TS_RESULT tsMediaDestroyEngine(void) {
  ZT_LOGI("tsMediaDestroyEngine() >>");
  if (SM().IsMediaEngineCreated()) SM().TS_Media_EngineDestroy();
  ZT_LOGI(">> tsMediaDestroyEngine() = %d", 0);
  return 0;
}

// ---- Audio channels ----

TS_CHANNEL_ID tsMediaCreateAudio(void) {
  ZT_LOGI("tsMediaCreateAudio() >>");
  const TS_CHANNEL_ID r = SM().TS_Audio_ChannelCreate();
  ZT_LOGI(">> tsMediaCreateAudio() = %d", r);
  return r;
}

TS_RESULT tsMediaDestroyAudio(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaDestroyAudio", channel, SM().TS_Audio_ChannelDestroy(channel));
}

TS_RESULT tsMediaSetAudioExtTransportCallback(TS_CHANNEL_ID channel, tsExtTransCB rtpSender, void* rtpUser,
                                              tsExtTransCB rtcpSender, void* rtcpUser) {
  TS_CHANNEL_CALL("tsMediaSetAudioExtTransportCallback", channel,
                  SM().TS_Audio_SetExtCallback(channel, rtpSender, rtpUser, rtcpSender, rtcpUser));
}

TS_RESULT tsMediaPutAudioData(TS_CHANNEL_ID channel, int isRtcp, const void* packet, unsigned length) {
  return isRtcp ? SM().TS_Audio_PutExtRtcpData(channel, packet, length)
                : SM().TS_Audio_PutExtRtpData(channel, packet, length);
}

void tsMediaSetAudioNegoInfo(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_CODECTYPE codec, unsigned short payloadType,
                             unsigned ptime, unsigned dtmfPayloadType, TS_MEDIA_IP_VERSION ipVersion,
                             const char* localAddress, const char* remoteAddress, unsigned short localPort,
                             unsigned short remotePort, TS_BOOLEAN send, TS_BOOLEAN receive) {
  ZT_LOGI("===== Audio Negotiation Information =====");
  ZT_LOGI("Channel ID: %d", channel);
  ZT_LOGI("Codec: %d", codec);
  ZT_LOGI("pt: %d", payloadType);
  ZT_LOGI("ptime: %u", ptime);
  ZT_LOGI("DTMF: %u", dtmfPayloadType);
  ZT_LOGI("IP Ver.: %d", ipVersion);
  ZT_LOGI("Local IP: %s", Text(localAddress));
  ZT_LOGI("Remote IP: %s", Text(remoteAddress));
  ZT_LOGI("Local Port: %d", localPort);
  ZT_LOGI("Remote Port: %d", remotePort);
  ZT_LOGI("Tx: %d", send);
  ZT_LOGI("Rx: %d", receive);
  ZT_LOGI("=== Audio Negotiation Information End ===");
  TS_Audio_Info info;
  memset(&info, 0, sizeof info);
  info.payloadType = payloadType;
  info.dtmfPayloadType = dtmfPayloadType;
  info.channels = 1;
  info.bitsPerSample = 16;
  info.ptime = ptime;
  if (!FillAddress(&info.addr, ipVersion, localAddress, remoteAddress, localPort, remotePort)) return;
  if (!TS_AudioCodecToInternal(codec, &info.codecId, &info.sampleRate)) {
    ZT_LOGW("Not Supported Audio Type");
    return;
  }
  info.direction = Direction(send, receive);
  SM().TS_Audio_SetAudioNegoInfo(channel, &info);
  ZT_LOGI(">> tsMediaSetAudioNegoInfo() = void");
}

TS_RESULT tsMediaSetAudioSecurity(TS_CHANNEL_ID channel, TS_MEDIA_SRTP_ALGORITHM algorithm, TS_BOOLEAN protectSentRtcp,
                                  TS_BOOLEAN protectReceivedRtcp, const char* sendKey, const char* receiveKey) {
  TS_LOGGED("tsMediaSetAudioSecurity",
            SM().TS_Audio_SetSecurity(channel, algorithm, protectSentRtcp == 1, protectReceivedRtcp == 1, sendKey,
                                      receiveKey),
            "%d, %d, %d, %d", channel, algorithm, protectSentRtcp, protectReceivedRtcp);
}

TS_RESULT tsMediaStartAudio(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartAudio", channel, SM().TS_Audio_StreamStart(channel, true, true));
}
TS_RESULT tsMediaStartAudioTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartAudioTx", channel, SM().TS_Audio_StartTx(channel));
}
TS_RESULT tsMediaStartAudioRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartAudioRx", channel, SM().TS_Audio_StartRx(channel));
}
TS_RESULT tsMediaStopAudio(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudio", channel, SM().TS_Audio_StreamStop(channel));
}
TS_RESULT tsMediaStopAudioTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioTx", channel, SM().TS_Audio_StopTx(channel));
}
TS_RESULT tsMediaStopAudioRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioRx", channel, SM().TS_Audio_StopRx(channel));
}
TS_RESULT tsMediaPauseAudioTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaPauseAudioTx", channel, SM().TS_Audio_TxPause(channel));
}
TS_RESULT tsMediaPauseAudioRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaPauseAudioRx", channel, SM().TS_Audio_RxPause(channel));
}
TS_RESULT tsMediaResumeAudioTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaResumeAudioTx", channel, SM().TS_Audio_TxResume(channel));
}
TS_RESULT tsMediaResumeAudioRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaResumeAudioRx", channel, SM().TS_Audio_RxResume(channel));
}

TS_RESULT tsMediaDumpAudio(TS_CHANNEL_ID channel, const char* pathPrefix) {
  TS_LOGGED("tsMediaDumpAudio", SM().TS_Audio_Record(channel, pathPrefix), "%d, %s", channel, Text(pathPrefix));
}

TS_RESULT tsMediaStartAudioRecord(TS_CHANNEL_ID channel, const char* path, TS_MEDIA_AUDIO_USER_FILE_FORMAT format) {
  TS_LOGGED("tsMediaStartAudioRecord", SM().TS_Audio_StartRecord(channel, path, format), "%d, %s, %d", channel,
            Text(path), format);
}

TS_RESULT tsMediaStopAudioRecord(TS_CHANNEL_ID channel) {
  ZT_LOGI("tsMediaStopAudioRecord(%d) >>", channel);
  const TS_RESULT r = SM().TS_Audio_StopRecord(channel);
  ZT_LOGI(">> tsMediaRecordAudio() = %d", r);
  return r;
}

TS_RESULT tsMediaSendDTMF(TS_CHANNEL_ID channel, TS_MEDIA_DTMF_KEY key) {
  TS_LOGGED("tsMediaSendDTMF", SM().TS_Audio_SendDTMF(channel, key), "%d, %d", channel, key);
}

TS_RESULT tsMediaSetVADMode(TS_CHANNEL_ID channel, unsigned short cnPayloadType, unsigned hangOverMs) {
  TS_LOGGED("tsMediaSetVADMode", SM().TS_Audio_SetVADMode(channel, cnPayloadType, hangOverMs), "%d, %d, %u", channel,
            cnPayloadType, hangOverMs);
}

TS_RESULT tsMediaSetMute(TS_CHANNEL_ID channel, TS_BOOLEAN mute) {
  TS_LOGGED("tsMediaSetMute", SM().TS_Audio_SetMute(channel, mute == 1), "%d, %d", channel, mute);
}

unsigned tsMediaGetAudioRTCPStatistics(TS_CHANNEL_ID channel, TS_MEDIA_RTCP_STATISTICS selector) {
  ZT_LOGI("tsMediaGetAudioRTCPStatistics(%d, %d) >>", channel, selector);
  const unsigned r = static_cast<unsigned>(SM().TS_Audio_GetRTCPStatistics(channel, selector));
  ZT_LOGI(">> tsMediaGetAudioRTCPStatistics() = %u", r);
  return r;
}

namespace {

TS_RESULT StartUserFile(const char* name, TS_CHANNEL_ID channel, const char* path,
                        TS_MEDIA_AUDIO_USER_FILE_FORMAT format, TS_BOOLEAN loop, tsUserFileNotificationCB callback,
                        void* user, int type) {
  ZT_LOGI("%s(%d, %s, %d, %d) >>", name, channel, Text(path), format, loop);
  const TS_RESULT r = SM().TS_Audio_UserDataStart(channel, path, loop == 1, type, callback, user);
  ZT_LOGI(">> %s() = %d", name, r);
  return r;
}

TS_RESULT StartUserCallback(const char* name, TS_CHANNEL_ID channel, tsUserDataCB callback, void* user, int type) {
  ZT_LOGI("%s(%d) >>", name, channel);
  const TS_RESULT r = SM().TS_Audio_UserDataCallbackStart(channel, callback, user, type);
  ZT_LOGI(">> %s() = %d", name, r);
  return r;
}

}  // namespace

TS_RESULT tsMediaStartAudioSendUserFile(TS_CHANNEL_ID channel, const char* path, TS_MEDIA_AUDIO_USER_FILE_FORMAT format,
                                        TS_BOOLEAN loop, tsUserFileNotificationCB callback, void* user) {
  return StartUserFile("tsMediaStartAudioSendUserFile", channel, path, format, loop, callback, user, kSend);
}
TS_RESULT tsMediaStopAudioSendUserFile(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioSendUserFile", channel, SM().TS_Audio_UserDataStop(channel, kSend));
}
TS_RESULT tsMediaStartAudioSendUserCallback(TS_CHANNEL_ID channel, tsUserDataCB callback, void* user) {
  return StartUserCallback("tsMediaStartAudioSendUserCallback", channel, callback, user, kSend);
}
TS_RESULT tsMediaStopAudioSendUserCallback(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioSendUserCallback", channel, SM().TS_Audio_UserDataCallbackStop(channel, kSend));
}
TS_RESULT tsMediaStartAudioPlayUserFile(TS_CHANNEL_ID channel, const char* path, TS_MEDIA_AUDIO_USER_FILE_FORMAT format,
                                        TS_BOOLEAN loop, tsUserFileNotificationCB callback, void* user) {
  return StartUserFile("tsMediaStartAudioPlayUserFile", channel, path, format, loop, callback, user, kPlay);
}
TS_RESULT tsMediaStopAudioPlayUserFile(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioPlayUserFile", channel, SM().TS_Audio_UserDataStop(channel, kPlay));
}
TS_RESULT tsMediaStartAudioPlayUserCallback(TS_CHANNEL_ID channel, tsUserDataCB callback, void* user) {
  return StartUserCallback("tsMediaStartAudioPlayUserCallback", channel, callback, user, kPlay);
}
TS_RESULT tsMediaStopAudioPlayUserCallback(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopAudioPlayUserCallback", channel, SM().TS_Audio_UserDataCallbackStop(channel, kPlay));
}

TS_RESULT tsMediaSetAudioKeepAlive(TS_CHANNEL_ID channel, TS_BOOLEAN enable, unsigned intervalMs) {
  TS_LOGGED("tsMediaSetAudioKeepAlive", SM().TS_Audio_SetKeepAlive(channel, enable == 1, intervalMs), "%d, %d, %u",
            channel, enable, intervalMs);
}

TS_RESULT tsMediaSetAudioRTCPSend(TS_CHANNEL_ID channel, TS_BOOLEAN on) {
  TS_LOGGED("tsMediaSetAudioRTCPSend", SM().TS_Audio_SetRTCPSend(channel, on == 1), "%d, %d", channel, on);
}

TS_RESULT tsMediaSetAudioSocketOption(TS_CHANNEL_ID channel, TS_MEDIA_PROTOCOL protocol, TS_MEDIA_SOCKET_OPTION option,
                                      const void* value, unsigned length) {
  TS_LOGGED("tsMediaSetAudioSocketOption", SM().TS_Audio_SetSocketOption(channel, protocol, option, value, length),
            "%d, %d, %d, %u", channel, protocol, option, length);
}

TS_RESULT tsMediaSetAudioProperty(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_PROPERTY key, long value) {
  TS_LOGGED("tsMediaSetAudioProperty", SM().TS_Audio_SetProperty(channel, static_cast<unsigned>(key), value),
            "%d, %d, 0x%x", channel, key, static_cast<unsigned>(value));
}

long tsMediaGetAudioProperty(TS_CHANNEL_ID channel, TS_MEDIA_AUDIO_PROPERTY key) {
  ZT_LOGI("tsMediaGetAudioProperty(%d, %d) >>", channel, key);
  long value = 0;
  const TS_RESULT r = SM().TS_Audio_GetProperty(channel, static_cast<unsigned>(key), value);
  ZT_LOGI(">> tsMediaGetAudioProperty() = %d, %d", r, static_cast<int>(value));
  return value;
}

int tsMediaGetAudioChannelState(TS_CHANNEL_ID channel) {
  ZT_LOGI("tsMediaGetAudioChannelState(%d) >>", channel);
  const int r = SM().TS_Audio_GetChannelState(channel);
  ZT_LOGI(">> tsMediaGetAudioChannelState() = %d", r);
  return r;
}

TS_RESULT tsMediaSetAudioDTMFDetectCallback(TS_CHANNEL_ID channel, tsDTMFDetectCB callback, void* user) {
  TS_CHANNEL_CALL("tsMediaSetAudioDTMFDetectCallback", channel,
                  SM().TS_Audio_SetDTMFDetectCallback(channel, callback, user));
}

unsigned tsMediaGetAudioCodecCnt(void) {
  ZT_LOGI("tsMediaGetAudioCodecCnt() >>");
  const unsigned r = static_cast<unsigned>(tsStreamManager::TS_Audio_GetCodecCnt());
  ZT_LOGI(">> tsMediaGetAudioCodecCnt() = %u", r);
  return r;
}

const char* tsMediaGetAudioCodecName(unsigned index) {
  ZT_LOGI("tsMediaGetAudioCodecName(%u) >>", index);
  const char* r = tsStreamManager::TS_Audio_GetCodecName(index);
  ZT_LOGI(">> tsMediaGetAudioCodecName() = %s", Text(r));
  return r;
}

unsigned tsMediaGetMicCnt(void) { return 0; }
const char* tsMediaGetMicName(unsigned) { return nullptr; }
TS_RESULT tsMediaSetMic(unsigned) { return 0; }
int tsMediaGetMic(void) { return 0; }
unsigned tsMediaGetSpkCnt(void) { return 0; }
const char* tsMediaGetSpkName(unsigned) { return nullptr; }
TS_RESULT tsMediaSetSpk(unsigned) { return 0; }
int tsMediaGetSpk(void) { return 0; }

// ---- Video channels ----

TS_CHANNEL_ID tsMediaCreateVideo(void) {
  ZT_LOGI("tsMediaCreateVideo() >>");
  const TS_CHANNEL_ID r = SM().TS_Video_ChannelCreate();
  ZT_LOGI(">> tsMediaCreateVideo() = %d", r);
  return r;
}

TS_RESULT tsMediaDestroyVideo(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaDestroyVideo", channel, SM().TS_Video_ChannelDestroy(channel));
}

TS_RESULT tsMediaSetVideoExtTransportCallback(TS_CHANNEL_ID channel, tsExtTransCB rtpSender, void* rtpUser,
                                              tsExtTransCB rtcpSender, void* rtcpUser) {
  TS_CHANNEL_CALL("tsMediaSetVideoExtTransportCallback", channel,
                  SM().TS_Video_SetExtCallback(channel, rtpSender, rtpUser, rtcpSender, rtcpUser));
}

TS_RESULT tsMediaPutVideoData(TS_CHANNEL_ID channel, int isRtcp, const void* packet, unsigned length) {
  return isRtcp ? SM().TS_Video_PutExtRtcpData(channel, packet, length)
                : SM().TS_Video_PutExtRtpData(channel, packet, length);
}

void tsMediaSetVideoNegoInfo(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_CODECTYPE codec, unsigned short payloadType,
                             unsigned width, unsigned height, unsigned frameRate, unsigned bitRate,
                             TS_MEDIA_IP_VERSION ipVersion, const char* localAddress, const char* remoteAddress,
                             unsigned short localPort, unsigned short remotePort, TS_BOOLEAN send, TS_BOOLEAN receive) {
  ZT_LOGI("===== Video Negotiation Information =====");
  ZT_LOGI("Channel ID: %d", channel);
  ZT_LOGI("Codec: %d", codec);
  ZT_LOGI("pt: %d", payloadType);
  ZT_LOGI("width: %d", static_cast<int>(width));
  ZT_LOGI("height: %d", static_cast<int>(height));
  ZT_LOGI("frame_rate: %u", frameRate);
  ZT_LOGI("bit_rate: %u", bitRate);
  ZT_LOGI("IP Ver.: %d", ipVersion);
  ZT_LOGI("Local IP: %s", Text(localAddress));
  ZT_LOGI("Remote IP: %s", Text(remoteAddress));
  ZT_LOGI("Local Port: %d", localPort);
  ZT_LOGI("Remote Port: %d", remotePort);
  ZT_LOGI("Tx: %d", send);
  ZT_LOGI("Rx: %d", receive);
  ZT_LOGI("=== Video Negotiation Information End ===");
  TS_Video_Info info;
  memset(&info, 0, sizeof info);
  info.payloadType = payloadType;
  info.width = width;
  info.height = height;
  info.frameRate = static_cast<double>(frameRate);
  info.bitRate = bitRate;
  if (!FillAddress(&info.addr, ipVersion, localAddress, remoteAddress, localPort, remotePort)) return;
  if (!TS_VideoCodecToInternal(codec, &info.codecId)) {
    ZT_LOGW("Not Supported Video Type");
    return;
  }
  info.direction = Direction(send, receive);
  SM().TS_Video_SetVideoNegoInfo(channel, &info);
  ZT_LOGI(">> tsMediaSetVideoNegoInfo() = void");
}

TS_RESULT tsMediaSetVideoSecurity(TS_CHANNEL_ID channel, TS_MEDIA_SRTP_ALGORITHM algorithm, TS_BOOLEAN protectSentRtcp,
                                  TS_BOOLEAN protectReceivedRtcp, const char* sendKey, const char* receiveKey) {
  TS_LOGGED("tsMediaSetVideoSecurity",
            SM().TS_Video_SetSecurity(channel, algorithm, protectSentRtcp == 1, protectReceivedRtcp == 1, sendKey,
                                      receiveKey),
            "%d, %d, %d, %d", channel, algorithm, protectSentRtcp, protectReceivedRtcp);
}

TS_RESULT tsMediaSetLocalDisplayPosition(TS_CHANNEL_ID channel, unsigned a, unsigned b, unsigned c, unsigned d) {
  TS_LOGGED("tsMediaSetLocalDisplayPosition", SM().TS_Video_SetDisplayPositionTx(channel, a, b, c, d),
            "%d: %d, %d, %d, %d", channel, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
            static_cast<int>(d));
}

TS_RESULT tsMediaSetRemoteDisplayPosition(TS_CHANNEL_ID channel, unsigned a, unsigned b, unsigned c, unsigned d) {
  TS_LOGGED("tsMediaSetRemoteDisplayPosition", SM().TS_Video_SetDisplayPositionRx(channel, a, b, c, d),
            "%d: %d, %d, %d, %d", channel, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
            static_cast<int>(d));
}

TS_RESULT tsMediaSetVideoHandle(TS_CHANNEL_ID channel, void* source, void* render) {
  ZT_LOGI("tsMediaSetVideoHandle(%d) >>", channel);
  if (SM().TS_Video_SetTxCallBack(channel, static_cast<TS_Video_SourceHandler*>(source)) != 0) {
    ZT_LOGW("TS_Video_SetTxCallBack Fail");
    ZT_LOGI(">> tsMediaSetVideoHandle() = %d", -1);
    return -1;
  }
  const TS_RESULT r = SM().TS_Video_SetRxCallBack(channel, static_cast<TS_Video_RenderHandler*>(render));
  ZT_LOGI(">> tsMediaSetVideoHandle() = %d", r);
  return r;
}

TS_RESULT tsMediaStartVideo(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartVideo", channel, SM().TS_Video_StreamStart(channel, true, true));
}
TS_RESULT tsMediaStartVideoTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartVideoTx", channel, SM().TS_Video_StartTx(channel));
}
TS_RESULT tsMediaStartVideoRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStartVideoRx", channel, SM().TS_Video_StartRx(channel));
}
TS_RESULT tsMediaStopVideo(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopVideo", channel, SM().TS_Video_StreamStop(channel));
}
TS_RESULT tsMediaStopVideoTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopVideoTx", channel, SM().TS_Video_StopTx(channel));
}
TS_RESULT tsMediaStopVideoRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaStopVideoRx", channel, SM().TS_Video_StopRx(channel));
}
TS_RESULT tsMediaPauseVideoTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaPauseVideoTx", channel, SM().TS_Video_TxPause(channel));
}
TS_RESULT tsMediaPauseVideoRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaPauseVideoRx", channel, SM().TS_Video_RxPause(channel));
}
TS_RESULT tsMediaResumeVideoTx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaResumeVideoTx", channel, SM().TS_Video_TxResume(channel));
}
TS_RESULT tsMediaResumeVideoRx(TS_CHANNEL_ID channel) {
  TS_CHANNEL_CALL("tsMediaResumeVideoRx", channel, SM().TS_Video_RxResume(channel));
}

unsigned tsMediaGetVideoRTCPStatistics(TS_CHANNEL_ID channel, TS_MEDIA_RTCP_STATISTICS selector) {
  ZT_LOGI("tsMediaGetVideoRTCPStatistics(%d, %d) >>", channel, selector);
  const unsigned r = static_cast<unsigned>(SM().TS_Video_GetRTCPStatistics(channel, selector));
  ZT_LOGI(">> tsMediaGetVideoRTCPStatistics() = %u", r);
  return r;
}

TS_RESULT tsMediaSetVideoParameterSets(TS_CHANNEL_ID channel, const char* spropParameterSets) {
  TS_CHANNEL_CALL("tsMediaSetVideoParameterSets", channel, SM().TS_Video_SetParameterSets(channel, spropParameterSets));
}

TS_RESULT tsMediaSetVideoKeepAlive(TS_CHANNEL_ID channel, TS_BOOLEAN enable, unsigned intervalMs) {
  TS_LOGGED("tsMediaSetVideoKeepAlive", SM().TS_Video_SetKeepAlive(channel, enable == 1, intervalMs), "%d, %d, %u",
            channel, enable, intervalMs);
}

TS_RESULT tsMediaSetVideoRTCPSend(TS_CHANNEL_ID channel, TS_BOOLEAN on) {
  TS_LOGGED("tsMediaSetVideoRTCPSend", SM().TS_Video_SetRTCPSend(channel, on == 1), "%d, %d", channel, on);
}

TS_RESULT tsMediaSetVideoSocketOption(TS_CHANNEL_ID channel, TS_MEDIA_PROTOCOL protocol, TS_MEDIA_SOCKET_OPTION option,
                                      const void* value, unsigned length) {
  TS_LOGGED("tsMediaSetVideoSocketOption", SM().TS_Video_SetSocketOption(channel, protocol, option, value, length),
            "%d, %d, %d, %u", channel, protocol, option, length);
}

TS_RESULT tsMediaSetVideoProperty(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_PROPERTY key, long value) {
  TS_LOGGED("tsMediaSetVideoProperty", SM().TS_Video_SetProperty(channel, static_cast<unsigned>(key), value),
            "%d, %d, 0x%x", channel, key, static_cast<unsigned>(value));
}

long tsMediaGetVideoProperty(TS_CHANNEL_ID channel, TS_MEDIA_VIDEO_PROPERTY key) {
  ZT_LOGI("tsMediaGetVideoProperty(%d, %d) >>", channel, key);
  long value = 0;
  const TS_RESULT r = SM().TS_Video_GetProperty(channel, static_cast<unsigned>(key), value);
  ZT_LOGI(">> tsMediaGetVideoProperty() = %d, %d", r, static_cast<int>(value));
  return value;
}

int tsMediaGetVideoChannelState(TS_CHANNEL_ID channel) {
  ZT_LOGI("tsMediaGetVideoChannelState(%d) >>", channel);
  const int r = SM().TS_Video_GetChannelState(channel);
  ZT_LOGI(">> tsMediaGetVideoChannelState() = %d", r);
  return r;
}

TS_RESULT tsMediaSetCamera(unsigned camera) {
  TS_LOGGED("tsMediaSetCamera", tsStreamManager::TS_Video_SetCamera(camera), "%u", camera);
}

unsigned tsMediaGetVideoCodecCnt(void) {
  ZT_LOGI("tsMediaGetVideoCodecCnt() >>");
  const unsigned r = static_cast<unsigned>(tsStreamManager::TS_Video_GetCodecCnt());
  ZT_LOGI(">> tsMediaGetVideoCodecCnt() = %u", r);
  return r;
}

const char* tsMediaGetVideoCodecName(unsigned index) {
  ZT_LOGI("tsMediaGetVideoCodecName(%u) >>", index);
  const char* r = tsStreamManager::TS_Video_GetCodecName(index);
  ZT_LOGI(">> tsMediaGetVideoCodecName() = %s", Text(r));
  return r;
}

unsigned tsMediaGetCameraCnt(void) { return 0; }
const char* tsMediaGetCameraName(unsigned) { return nullptr; }
int tsMediaGetCamera(void) { return 0; }
TS_RESULT tsMediaStartVideoSendUserFile(TS_CHANNEL_ID, const char*) { return 0; }
TS_RESULT tsMediaStopVideoSendUserFile(TS_CHANNEL_ID) { return 0; }
TS_RESULT tsMediaStartVideoSendUserData(TS_CHANNEL_ID, void*, void*) { return 0; }
TS_RESULT tsMediaStopVideoSendUserData(TS_CHANNEL_ID) { return 0; }
