// Media configuration of the service layer, the negotiated media of a call and the media
// events.
#include <string.h>

#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"
#include "TovraApi/TsImsApiTypes.h"

namespace {

IVoipManager* Manager() {
  IVoipFactory* factory = IVoipFactory::GetVoipFactory();
  return factory ? factory->GetVoipManager() : nullptr;
}

void Direction(int32_t transportType, int32_t& send, int32_t& receive) {
  send = transportType == TRANSPORT_SENDRECV || transportType == TRANSPORT_SENDONLY ? 1 : 0;
  receive = transportType == TRANSPORT_SENDRECV || transportType == TRANSPORT_RECVONLY ? 1 : 0;
}

// IPv4 writes the first 4 bytes only; the rest of the caller's field stays.
void CopyAddress(const tsmTransportAddr& address, uint8_t* local, uint8_t* remote,
                 int32_t& ipVersion) {
  bool v4 = address.ipVersion == 4;
  ipVersion = v4 ? 4 : 6;
  size_t n = v4 ? 4 : 16;
  memcpy(local, address.localAddr, n);
  memcpy(remote, address.remoteAddr, n);
}

// The crypto setting of one stream into the fields of a negotiated-media record.
template <typename Info>
void CopySrtp(const tsmSRTPInfo& srtp, Info* info) {
  info->cryptoTag = srtp.tag;
  memcpy(info->srtpKey1, srtp.key, sizeof(info->srtpKey1));
  memcpy(info->srtpKey2, srtp.remoteKey, sizeof(info->srtpKey2));
  info->cryptoSuite = srtp.suite;
}

}  // namespace

bool VoipEngineProvider::isInvalidIp(tsmTransportAddr address, int which) {
  const uint8_t* bytes = which == 0 ? address.remoteAddr : address.localAddr;
  int n = address.ipVersion == 4 ? 4 : 16;
  for (int i = 0; i < n; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

void VoipEngineProvider::FireOnMediaEvent(int callId, int callType, int audio, int video,
                                          int changed) {
  VE_LOG(INFO, "FireOnMediaEvent() id: %d, type: %d, audio: %d, video: %d, isChanged: %d",
         callId, callType, audio, video, changed);
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "m_pVoipListener");
    return;
  }
  // Cleared before the listener runs: it may change the table.
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId) m_sessions[i].SetPendingCallType(0);
  }
  m_pVoipListener->OnMediaEvent(callId, callType, audio, video, changed);
}

void VoipEngineProvider::OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format,
                                           bool changed, bool fromAnswer, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetMediaFormat(&format);
  record->m_audioUsable = 1;
  record->m_videoUsable = 1;
  const SDP_MEDIA_FORMAT_AUDIO& audio = format.audio;
  if (isInvalidIp(audio.transportAddr, 0) || audio.transportAddr.localPort == 0 ||
      isInvalidIp(audio.transportAddr, 1) || audio.transportAddr.remotePort == 0 ||
      audio.transportType == TRANSPORT_INACTIVE) {
    record->m_audioUsable = 0;
  }
  const SDP_MEDIA_FORMAT_VIDEO& video = format.video;
  if (isInvalidIp(video.transportAddr, 0) || video.transportAddr.localPort == 0 ||
      isInvalidIp(video.transportAddr, 1) || video.transportAddr.remotePort == 0 ||
      video.transportType == TRANSPORT_INACTIVE) {
    record->m_videoUsable = 0;
  }
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "m_pVoipListener");
    return;
  }
  // An answer to our offer gives the call type (the session has read it); a change the peer
  // offers is reported with its type while it is answered.
  int callType = record->GetPendingCallType();
  if (callType == 0 || fromAnswer) {
    callType = record->GetCallType();
    IVParam* param = session->GetParam();
    int negotiated = 0;
    if (param != nullptr && param->GetValue("VP_CallType", negotiated)) {
      if (negotiated != record->GetCallType()) {
        VE_LOG(INFO, "CallType is changed! initial call type: %d, negotiated call type: %d",
               record->GetCallType(), negotiated);
        record->SetCallType(negotiated);
      }
      callType = negotiated;
    }
  }
  record->SetPendingCallType(0);
  m_pVoipListener->OnMediaEvent(record->GetCallID(), callType, record->m_audioUsable,
                                record->m_videoUsable, changed ? 1 : 0);
}

int VoipEngineProvider::SetMediaInfo(const TS_CALL_MEDIA_INFO* info) {
  VE_LOG(INFO, "%s", __func__);
  if (!m_initialised) {
    VE_LOG(ERR, "Not init.");
    return VOIP_ENGINE_NOT_INIT;
  }
  if (info == nullptr || info->codecCount <= 0 || info->codecList == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "mediaInfo", VOIP_ENGINE_FAIL);
    return VOIP_ENGINE_FAIL;
  }
  IVoipManager* manager = Manager();
  if (manager == nullptr) {
    VE_LOG(ERR, "pManager == NULL");
    return VOIP_ENGINE_FAIL;
  }
  Vector<int32_t> codecs;
  for (int32_t i = 0; i < info->codecCount; ++i) {
    if (!codecs.PushBack(info->codecList[i])) return VOIP_ENGINE_FAIL;
  }
  _VoipMediaInfo media = {static_cast<uint32_t>(info->callType), codecs.Begin(),
                          info->codecCount,  info->minPort,
                          info->maxPort,     info->dtmf,
                          info->srtp != 0};
  return manager->SetMediaInfo(&media) ? 0 : VOIP_ENGINE_FAIL;
}

int VoipEngineProvider::GetMediaInfo(int callType, TS_CALL_MEDIA_INFO* info) {
  VE_LOG(INFO, "%s, call type: %d", __func__, callType);
  if (info == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "mediaInfo", VOIP_ENGINE_FAIL);
    return VOIP_ENGINE_FAIL;
  }
  if (!m_initialised) {
    VE_LOG(ERR, "Not init.");
    return VOIP_ENGINE_NOT_INIT;
  }
  IVoipManager* manager = Manager();
  if (manager == nullptr) {
    VE_LOG(ERR, "pManager == NULL");
    return VOIP_ENGINE_FAIL;
  }
  _VoipMediaInfo* media = manager->GetMediaInfo(callType);
  if (media == nullptr) {
    VE_LOG(ERR, "pMediaInfo == NULL");
    return VOIP_ENGINE_FAIL;
  }
  info->callType = static_cast<int32_t>(media->type);
  info->codecList = media->codec_index;
  info->codecCount = media->codec_size;
  info->minPort = media->min_port;
  info->maxPort = media->max_port;
  info->dtmf = media->dtmf;
  info->srtp = media->srtp ? 1 : 0;
  return 0;
}

VoipEngineProviderSession* VoipEngineProvider::NegoRecord(int callId, const void* out,
                                                          int* code) {
  *code = CheckVoipStarted();
  if (*code != 0) {
    VE_LOG(ERR, "Voip is not ready (not init or already started");
    return nullptr;
  }
  VoipEngineProviderSession* record = Lookup(callId, code);
  if (*code != 0) return nullptr;
  if (record == nullptr || out == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "mediaInfo", VOIP_ENGINE_FAIL);
    *code = VOIP_ENGINE_FAIL;
    return nullptr;
  }
  return record;
}

int VoipEngineProvider::GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) {
  VE_LOG(INFO, "%s, callID: %d", __func__, callId);
  int code = 0;
  VoipEngineProviderSession* record = NegoRecord(callId, info, &code);
  if (record == nullptr) return code;
  const SDP_MEDIA_FORMAT_AUDIO& a = record->GetMediaFormat()->audio;
  info->payloadType = a.payloadType;
  info->codec = a.codecId;
  info->ptime = a.payloadTime;
  info->localPort = a.transportAddr.localPort;
  // The application binds its media to the port next: the call's hold on it ends here.
  ISDPNegoFactory::MediaTakePort(a.transportAddr.localPort);
  info->remotePort = a.transportAddr.remotePort;
  CopyAddress(a.transportAddr, info->localAddr, info->remoteAddr, info->ipVersion);
  info->telephoneEventPayloadType = a.dtmfPayloadType;
  Direction(a.transportType, info->send, info->receive);
  CopySrtp(a.srtpInfo, info);
  info->amrModeSet = a.amrModeSet;
  return 0;
}

int VoipEngineProvider::GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) {
  VE_LOG(INFO, "%s, callID: %d", __func__, callId);
  int code = 0;
  VoipEngineProviderSession* record = NegoRecord(callId, info, &code);
  if (record == nullptr) return code;
  const SDP_MEDIA_FORMAT_VIDEO& v = record->GetMediaFormat()->video;
  info->payloadType = v.payloadType;
  info->codec = v.codecId;
  info->width = v.width;
  info->height = v.height;
  info->frameRate = static_cast<int32_t>(v.frameRate);
  info->bitRate = v.bitRate;
  info->localPort = v.transportAddr.localPort;
  ISDPNegoFactory::MediaTakePort(v.transportAddr.localPort);
  info->remotePort = v.transportAddr.remotePort;
  CopyAddress(v.transportAddr, info->localAddr, info->remoteAddr, info->ipVersion);
  Direction(v.transportType, info->send, info->receive);
  // Without them no application could key a secure video stream.
  CopySrtp(v.srtpInfo, info);
  memcpy(info->spropParameterSets, v.spropParameterSets, sizeof info->spropParameterSets);
  return 0;
}

