#include "tsAudioStreamer.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "QXMixerRecorder.h"
#include "ZTBuffer.h"
#include "ZTCheck.h"
#include "ZTLogger.h"
#include "tcController.h"
#include "tdController.h"
#include "teController.h"
#include "trController.h"
#include "tsDTMFManager.h"
#include "tsRTCPSession.h"
#include "tsRTPAudioRx.h"
#include "tsRTPAudioTx.h"
#include "tsStreamerSetup.h"
#include "ttController.h"

namespace {

const qx_u8 kKeepAlive[tsAudioStreamer::kKeepAliveSize] = {0x80};

}  // namespace

tsAudioStreamer::tsAudioStreamer()
    : m_extRtp(nullptr), m_extRtpUser(nullptr), m_extRtcp(nullptr), m_extRtcpUser(nullptr), m_Tx(nullptr),
      m_Rx(nullptr), m_RTCP(nullptr), m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr),
      m_MixerRecorder(nullptr), m_DTMF(nullptr), m_txStarted(false), m_rxStarted(false), m_txPaused(false),
      m_rxPaused(false), m_keepAlive(false), m_keepAliveInterval(0), m_channel(-1), m_initialised(false),
      m_rtpTos(0), m_rtcpTos(0), m_srtpSend(nullptr), m_srtpRecv(nullptr), m_sendKey(nullptr), m_recvKey(nullptr) {
  memset(&m_info, 0, sizeof(m_info));
}

tsAudioStreamer::~tsAudioStreamer() { ChannelDestroy(); }

TS_Media_Error tsAudioStreamer::ChannelCreate(int channel) {
  if (!m_Tx) m_Tx = new tsRTPAudioTx();
  if (!m_Rx) m_Rx = new tsRTPAudioRx();
  if (!m_trControl) m_trControl = new trController();
  if (!m_tcControl) m_tcControl = new tcController();
  if (!m_ttControl) m_ttControl = new ttController();
  if (!m_RTCP) m_RTCP = new tsRTCPAudio();
  if (!m_MixerRecorder) m_MixerRecorder = new QXMixerRecorder();
  if (!m_DTMF) m_DTMF = new tsDTMFManager();
  if (m_Tx->Open(channel, m_trControl, m_tcControl, m_ttControl, m_RTCP, m_MixerRecorder, m_DTMF) != 0) {
    ZT_LOGE("Tx Open fail");
    ChannelDestroy();
    return -1;
  }
  if (m_Rx->Open(channel, m_trControl, m_tcControl, m_ttControl, m_RTCP, m_MixerRecorder, m_DTMF) != 0) {
    ZT_LOGE("Rx Open fail");
    ChannelDestroy();
    return -1;
  }
  m_channel = channel;
  return 0;
}

void tsAudioStreamer::ChannelDestroy() {
  StreamStop();
  delete m_Tx;
  m_Tx = nullptr;
  delete m_Rx;
  m_Rx = nullptr;
  delete m_RTCP;
  m_RTCP = nullptr;
  delete m_trControl;
  m_trControl = nullptr;
  delete m_tcControl;
  m_tcControl = nullptr;
  delete m_ttControl;
  m_ttControl = nullptr;
  delete m_MixerRecorder;
  m_MixerRecorder = nullptr;
  delete m_DTMF;
  m_DTMF = nullptr;
  m_channel = -1;
  m_extRtp = nullptr;
  m_extRtpUser = nullptr;
  m_extRtcp = nullptr;
  m_extRtcpUser = nullptr;
  freeSrtp();
  delete m_sendKey;
  m_sendKey = nullptr;
  delete m_recvKey;
  m_recvKey = nullptr;
}

TS_Media_Error tsAudioStreamer::SetNegoInfo(const TS_Audio_Info* info) {
  if (!info) {
    ZT_LOGE("QX_Audio_Format is NULL");
    return -1;
  }
  m_info = *info;
  return 0;
}

TS_Media_Error tsAudioStreamer::SetExtCallback(tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser) {
  if (m_initialised) {
    ZT_LOGE("Cannot change external callback after channel initializing");
    return -1;
  }
  if (!rtp) {
    ZTBadPtr("cbRtp", nullptr, __FILE__, __LINE__, __func__);
    return -1;
  }
  if (!rtcp) {
    ZTBadPtr("cbRtcp", nullptr, __FILE__, __LINE__, __func__);
    return -1;
  }
  m_extRtp = rtp;
  m_extRtpUser = rtpUser;
  m_extRtcp = rtcp;
  m_extRtcpUser = rtcpUser;
  return 0;
}

void tsAudioStreamer::ExtSendRTP(const void* packet, unsigned length, void* streamer) {
  tsAudioStreamer* self = static_cast<tsAudioStreamer*>(streamer);
  if (!self || !self->m_extRtp) {
    ZT_LOGW("external send callback for RTP is NULL");
    return;
  }
  self->m_extRtp(self->m_channel, packet, length, self->m_extRtpUser);
}

void tsAudioStreamer::ExtSendRTCP(const void* packet, unsigned length, void* streamer) {
  tsAudioStreamer* self = static_cast<tsAudioStreamer*>(streamer);
  if (!self || !self->m_extRtcp) {
    ZT_LOGW("external send callback for RTCP is NULL");
    return;
  }
  self->m_extRtcp(self->m_channel, packet, length, self->m_extRtcpUser);
}

TS_Media_Error tsAudioStreamer::PutExtRtpData(const void* packet, unsigned length) {
  if (!packet || length == 0 || !m_initialised || !m_Rx || m_Rx->getStatus() == 0) return -1;
  m_ttControl->recv(packet, length);
  if (m_keepAlive) {
    m_ttControl->stopKeepAlive();
    m_keepAliveInterval = 0;
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::PutExtRtcpData(const void* packet, unsigned length) {
  if (!packet || length == 0 || !m_initialised || !m_Rx || m_Rx->getStatus() == 0) return -1;
  m_RTCP->PutData(packet, length);
  return 0;
}

void tsAudioStreamer::freeSrtp() {
  if (m_Tx) m_Tx->SetSrtpContext(nullptr);
  if (m_Rx) m_Rx->SetSrtpContext(nullptr);
  if (m_RTCP) m_RTCP->SetSrtpContext(nullptr, nullptr);
  if (m_srtpSend) srtp_dealloc(m_srtpSend);
  if (m_srtpRecv) srtp_dealloc(m_srtpRecv);
  m_srtpSend = nullptr;
  m_srtpRecv = nullptr;
}

TS_Media_Error tsAudioStreamer::SetSecurity(TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp,
                                            const char* sendKey, const char* receiveKey) {
  if (m_initialised) {
    ZT_LOGE("Cannot change security setting after channel initializing");
    return -1;
  }
  const char* missing = !m_Tx ? "Tx is not Created" : !m_Rx ? "Rx is not Created" : !m_RTCP ? "m_RTCP is not Created"
                                                                                            : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  freeSrtp();
  if (algorithm == TS_MEDIA_SRTP_NONE) return 0;
  if (tsSrtpMakeContexts(algorithm, false, sendRtcp, receiveRtcp, sendKey, receiveKey, &m_sendKey, &m_recvKey,
                         &m_srtpSend, &m_srtpRecv) != 0) {
    return -1;
  }
  m_Tx->SetSrtpContext(m_srtpSend);
  m_Rx->SetSrtpContext(m_srtpRecv);
  m_RTCP->SetSrtpContext(m_srtpSend, m_srtpRecv);
  return 0;
}

bool tsAudioStreamer::startKeepAlive(const char* failure) {
  // A received packet set the interval to 0; a keep-alive at interval 0 would never pause.
  if (m_keepAliveInterval == 0) return false;
  if (!m_ttControl->startKeepAlive(kKeepAlive, kKeepAliveSize, m_keepAliveInterval)) {
    ZT_LOGW("%s", failure);
    return false;
  }
  return true;
}

TS_Media_Error tsAudioStreamer::SetKeepAlive(bool enable, unsigned interval) {
  if (enable && interval == 0) {
    ZT_LOGW("KeepAlive interval value( %d ) is invalid. KeepAlive will not be performed.", 0);
    return -1;
  }
  m_keepAlive = enable;
  if (enable) m_keepAliveInterval = interval;
  if (m_ttControl && ((!m_txStarted && m_rxStarted) || m_txPaused)) {
    m_ttControl->stopKeepAlive();
    if (enable) startKeepAlive("Fail to RE-start KeepAlive");
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::SetSocketOption(TS_Media_Protocol protocol, TS_Media_Socket_Option option,
                                                const void* value, unsigned length) {
  if (option != TS_MEDIA_SOCKET_OPTION_TOS) {
    ZT_LOGW("Not defined Socket Option");
    return -1;
  }
  if ((protocol != TS_MEDIA_PROTOCOL_RTP && protocol != TS_MEDIA_PROTOCOL_RTCP) || !m_ttControl || !m_RTCP ||
      !value || length < 1) {
    return -1;
  }
  const qx_u8 tos = *static_cast<const qx_u8*>(value);
  if (protocol == TS_MEDIA_PROTOCOL_RTP) {
    m_rtpTos = tos;
  } else {
    m_rtcpTos = tos;
  }
  if (!m_initialised) return 0;
  int one = tos;
  if (protocol == TS_MEDIA_PROTOCOL_RTP) return m_ttControl->setSocketOption(TT_SOCKOPT_TOS, &one, sizeof(one)) ? 0 : -1;
  return m_RTCP->SetSocketOption(TT_SOCKOPT_TOS, &one, sizeof(one)) == 0 ? 0 : -1;
}

TS_Media_Error tsAudioStreamer::ChannelInit() {
  if (m_initialised) return 0;
  const char* missing = !m_Tx          ? "Tx is not Created"
                        : !m_Rx        ? "Rx is not Created"
                        : !m_trControl ? "_trControl is not Created"
                        : !m_tcControl ? "_tcControl is not Created"
                        : !m_ttControl ? "_ttControl is not Created"
                        : !m_RTCP      ? "m_RTCP is not Created"
                                       : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  if (m_info.ptime < 1) {
    ZT_LOGE("ptime is not valid : %d", static_cast<int>(m_info.ptime));
    return -1;
  }
  const bool external = m_extRtp && m_extRtcp;
  if (external) ZT_LOGI("This channel operates in external transport mode");
  const char* failure = nullptr;
  if (!m_ttControl->open(external ? TT_MODE_EXTERNAL : TT_MODE_SOCKET)) {
    failure = "ttController open fail";
  } else if (external) {
    m_ttControl->setSendCallback(ExtSendRTP, this);
  } else {
    TT_Address local;
    TT_Address remote;
    tsTransportAddresses(m_info.addr, &local, &remote);
    int tos = m_rtpTos;
    if (!m_ttControl->bind(&local, 1024)) {
      failure = "RTP socket bind fail";
    } else {
      if (m_rtpTos != 0) m_ttControl->setSocketOption(TT_SOCKOPT_TOS, &tos, sizeof(tos));
      if (!m_ttControl->setRemote(&remote)) failure = "ttController SetRemote fail";
    }
  }
  if (!failure && !teController::getSingleton().init(static_cast<int>(m_info.sampleRate),
                                                     static_cast<int>(m_info.ptime * m_info.sampleRate / 1000))) {
    failure = "teController init() failed";
  }
  if (!failure) {
    const int r = external ? m_RTCP->Open(ExtSendRTCP, this) : m_RTCP->Open(&m_info.addr);
    if (r != 0) {
      failure = "m_RTCP Open() fail";
    } else if (!external) {
      int tos = m_rtcpTos;
      m_RTCP->SetSocketOption(TT_SOCKOPT_TOS, &tos, sizeof(tos));
    }
  }
  if (failure) {
    ZT_LOGE("%s", failure);
    // Marked so that the stop below releases what was opened.
    m_initialised = true;
    StreamStop();
    return -1;
  }
  m_initialised = true;
  return 0;
}

void tsAudioStreamer::ChannelDeinit() {
  if (!m_initialised) return;
  if (m_ttControl) m_ttControl->close();
  if (m_RTCP) m_RTCP->Close();
  if (m_DTMF) m_DTMF->Destroy();
  teController::getSingleton().uninit();
  m_initialised = false;
}

TS_Media_Error tsAudioStreamer::StreamStart(bool send, bool receive) {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  const uint32_t dir = m_info.direction;
  if (receive && dir != TS_MEDIA_DIRECTION_SENDONLY && dir != TS_MEDIA_DIRECTION_INACTIVE) {
    m_rxStarted = m_Rx->Start(m_info) == 0;
    if (!m_rxStarted) {
      ZT_LOGE("Rx->Start() is failed.");
      StreamStop();
      return -1;
    }
  }
  if (send && dir != TS_MEDIA_DIRECTION_RECVONLY && dir != TS_MEDIA_DIRECTION_INACTIVE) {
    m_txStarted = m_Tx->Start(m_info) == 0;
    if (!m_txStarted) {
      ZT_LOGE("Tx->Start() is failed.");
      StreamStop();
      return -1;
    }
  }
  if (!m_txStarted && m_rxStarted && m_keepAlive) startKeepAlive("Fail to Start KeepAlive");
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
    return -1;
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::StartTx() {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  const uint32_t dir = m_info.direction;
  if (dir == TS_MEDIA_DIRECTION_RECVONLY || dir == TS_MEDIA_DIRECTION_INACTIVE) return 0;
  m_txStarted = m_Tx->Start(m_info) == 0;
  if (!m_txStarted) {
    ZT_LOGE("Tx->Start() is failed.");
    StopTx();
    return -1;
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::StartRx() {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  const uint32_t dir = m_info.direction;
  if (dir == TS_MEDIA_DIRECTION_SENDONLY || dir == TS_MEDIA_DIRECTION_INACTIVE) return 0;
  m_rxStarted = m_Rx->Start(m_info) == 0;
  if (!m_rxStarted) {
    ZT_LOGE("Rx->Start() is failed.");
    StopRx();
    return -1;
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::StopTx() {
  if (m_txStarted && m_Tx) m_Tx->Stop();
  m_txStarted = false;
  if (!m_rxStarted) ChannelDeinit();
  return 0;
}

TS_Media_Error tsAudioStreamer::StopRx() {
  // A receive start whose speaker failed keeps receiving (status 1) until stopped here.
  if (m_Rx && (m_rxStarted || m_Rx->getStatus() != 0)) m_Rx->Stop();
  m_rxStarted = false;
  if (!m_txStarted) ChannelDeinit();
  return 0;
}

TS_Media_Error tsAudioStreamer::StreamStop() {
  if (m_MixerRecorder) m_MixerRecorder->stop();
  if (m_txStarted && m_Tx) m_Tx->Stop();
  if (m_Rx && (m_rxStarted || m_Rx->getStatus() != 0)) m_Rx->Stop();
  m_txStarted = false;
  m_rxStarted = false;
  ChannelDeinit();
  return 0;
}

TS_Media_Error tsAudioStreamer::TxPause() {
  if (!m_Tx) return -1;
  m_Tx->Pause();
  m_txPaused = true;
  return 0;
}

TS_Media_Error tsAudioStreamer::TxResume() {
  if (!m_Tx) return -1;
  m_Tx->Resume();
  m_txPaused = false;
  return 0;
}

TS_Media_Error tsAudioStreamer::RxPause() {
  if (!m_Rx) return -1;
  m_Rx->Pause();
  m_rxPaused = true;
  return 0;
}

TS_Media_Error tsAudioStreamer::RxResume() {
  if (!m_Rx) return -1;
  m_Rx->Resume();
  m_rxPaused = false;
  return 0;
}

TS_Media_Error tsAudioStreamer::SendDTMF(int event) { return m_Tx ? m_Tx->SendDtmf(event) : -1; }

TS_Media_Error tsAudioStreamer::SetVAD(unsigned short cnPayloadType, unsigned hangOverMs) {
  const bool on = cnPayloadType != 0;
  teController::getSingleton().setTxVADOn(on);
  if (!on) hangOverMs = 0;
  if (m_trControl) m_trControl->SetVAD(cnPayloadType, hangOverMs);
  if (m_Tx) m_Tx->SetVAD(cnPayloadType, hangOverMs);
  if (m_Rx) m_Rx->SetVAD(cnPayloadType, hangOverMs);
  return 0;
}

TS_Media_Error tsAudioStreamer::SetMute(bool on) {
  if (!m_Tx) return -1;
  m_Tx->SetMute(on);
  return 0;
}

TS_Media_Error tsAudioStreamer::UserDataStart(const char* path, bool loop, TS_Media_TransType type,
                                              tsUserFileNotificationCB cb, void* user) {
  if (type == 0) return m_Tx ? m_Tx->ReplaceDataStart(path, loop, cb, user) : -1;
  return m_Rx ? m_Rx->ReplaceDataStart(path, loop, cb, user) : -1;
}

TS_Media_Error tsAudioStreamer::UserDataStop(TS_Media_TransType type) {
  if (type == 0) return m_Tx ? m_Tx->ReplaceDataStop() : -1;
  return m_Rx ? m_Rx->ReplaceDataStop() : -1;
}

TS_Media_Error tsAudioStreamer::UserDataCallbackStart(tsUserDataCB cb, void* user, TS_Media_TransType type) {
  if (type == 0) return m_Tx ? m_Tx->ReplaceUserDataCallbackStart(cb, user) : -1;
  return m_Rx ? m_Rx->ReplaceUserDataCallbackStart(cb, user) : -1;
}

TS_Media_Error tsAudioStreamer::UserDataCallbackStop(TS_Media_TransType type) {
  if (type == 0) return m_Tx ? m_Tx->ReplaceUserDataCallbackStop() : -1;
  return m_Rx ? m_Rx->ReplaceUserDataCallbackStop() : -1;
}

TS_Media_Error tsAudioStreamer::Record(const char* prefix) {
  if (!m_Tx || !m_Rx) return -1;
  if (m_Tx->StartRecord(prefix) != 0 || m_Rx->StartRecord(prefix) != 0) {
    m_Tx->StopRecord();
    m_Rx->StopRecord();
    return -1;
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::RecordStart(const char* path) {
  return m_MixerRecorder && m_MixerRecorder->start(path, 1) ? 0 : -1;
}

TS_Media_Error tsAudioStreamer::RecordStop() { return m_MixerRecorder && m_MixerRecorder->stop() ? 0 : -1; }

TS_Media_Error tsAudioStreamer::SetDTMFDetectCallback(int channel, tsDTMFDetectCB cb, void* user) {
  return m_DTMF ? m_DTMF->SetDTMFDetectCallback(channel, cb, user) : -1;
}

TS_Media_Error tsAudioStreamer::SetPath(TS_Audio_Path path) {
  tdController::GetSingleton()->SetAudioPath(path);
  teController::getSingleton().changeProcessPreset(path);
  return 0;
}

int tsAudioStreamer::GetRTCPStatistics(int selector) {
  if (!m_RTCP) {
    ZT_LOGW("m_RTCP is NULL.");
    return 0;
  }
  return m_RTCP->GetRTCPStatistics(selector);
}

TS_Media_Error tsAudioStreamer::SetRTCPSend(bool on) {
  if (!m_RTCP) return -1;
  m_RTCP->SetRTCPSend(on);
  return 0;
}

TS_Media_Error tsAudioStreamer::SetProperty(unsigned key, long value) {
  if (key <= 14 || key == 100) return 0;
  if (key == TS_MEDIA_AUDIO_PROPERTY_TX_DATA_CB) {
    if (m_Tx) m_Tx->SetDataCallback(reinterpret_cast<void*>(value), nullptr);
  } else if (key == TS_MEDIA_AUDIO_PROPERTY_RX_DATA_CB) {
    if (m_Rx) m_Rx->SetDataCallback(reinterpret_cast<void*>(value), nullptr);
  } else if (key == TS_MEDIA_AUDIO_PROPERTY_CODEC_MODE) {
    if ((m_info.codecId == 9 || m_info.codecId == 10) && m_tcControl) m_tcControl->setCodecMode(static_cast<int>(value));
  } else {
    ZT_LOGW("Not defined property");
  }
  return 0;
}

TS_Media_Error tsAudioStreamer::GetProperty(unsigned key, long&) {
  if (key > 14 && key != 100) ZT_LOGW("Not defined property");
  return 0;
}

int tsAudioStreamer::GetState() const {
  return (m_txStarted ? TS_MEDIA_STATE_TX_STARTED : 0) | (m_rxStarted ? TS_MEDIA_STATE_RX_STARTED : 0) |
         (m_txPaused ? TS_MEDIA_STATE_TX_PAUSED : 0) | (m_rxPaused ? TS_MEDIA_STATE_RX_PAUSED : 0);
}

int tsAudioStreamer::GetCodecCnt() { return tcController::getAudioCodecCnt(); }

const char* tsAudioStreamer::GetCodecName(unsigned index) {
  return tcController::getAudioCodecName(static_cast<int>(index));
}
