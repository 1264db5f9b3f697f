#include "tsVideoStreamer.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "ZTBuffer.h"
#include "ZTCheck.h"
#include "ZTLogger.h"
#include "tcController.h"
#include "tdController.h"
#include "trController.h"
#include "tsRTCPSession.h"
#include "tsRTPVideoRx.h"
#include "tsRTPVideoTx.h"
#include "tsStreamerSetup.h"
#include "ttController.h"

namespace {

const qx_u8 kKeepAlive[tsVideoStreamer::kKeepAliveSize] = {0x80};
const int kReceiveBufferBytes = 65536;

}  // namespace

tsVideoStreamer::tsVideoStreamer()
    : m_extRtp(nullptr), m_extRtpUser(nullptr), m_extRtcp(nullptr), m_extRtcpUser(nullptr), m_Tx(nullptr),
      m_Rx(nullptr), m_RTCP(nullptr), m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr),
      m_txStarted(false), m_rxStarted(false), m_txPaused(false), m_rxPaused(false), m_keepAlive(false),
      m_keepAliveInterval(0), m_localView(), m_remoteView(), m_channel(-1), m_initialised(false), m_rtpTos(0),
      m_rtcpTos(0), m_srtpSend(nullptr), m_srtpRecv(nullptr), m_sendKey(nullptr), m_recvKey(nullptr) {
  memset(&m_info, 0, sizeof(m_info));
}

tsVideoStreamer::~tsVideoStreamer() { ChannelDestroy(); }

TS_Media_Error tsVideoStreamer::ChannelCreate(int channel) {
  if (!m_Tx) m_Tx = new tsRTPVideoTx();
  if (!m_Rx) m_Rx = new tsRTPVideoRx();
  if (!m_trControl) m_trControl = new trController();
  if (!m_tcControl) m_tcControl = new tcController();
  if (!m_ttControl) m_ttControl = new ttController();
  if (!m_RTCP) m_RTCP = new tsRTCPVideo();
  if (m_Tx->Open(channel, m_trControl, m_tcControl, m_ttControl, m_RTCP) != 0) {
    ZT_LOGE("Tx Open fail");
    ChannelDestroy();
    return -1;
  }
  if (m_Rx->Open(channel, m_trControl, m_tcControl, m_ttControl, m_RTCP) != 0) {
    ZT_LOGE("Rx Open fail");
    ChannelDestroy();
    return -1;
  }
  m_channel = channel;
  return 0;
}

void tsVideoStreamer::ChannelDestroy() {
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

TS_Media_Error tsVideoStreamer::SetNegoInfo(const TS_Video_Info* info) {
  if (!info) {
    ZT_LOGE("TS_Video_Info is NULL");
    return -1;
  }
  m_info = *info;
  return 0;
}

TS_Media_Error tsVideoStreamer::SetExtCallback(tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser) {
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

void tsVideoStreamer::ExtSendRTP(const void* packet, unsigned length, void* streamer) {
  tsVideoStreamer* self = static_cast<tsVideoStreamer*>(streamer);
  if (!self || !self->m_extRtp) {
    ZT_LOGW("external send callback for RTP is NULL");
    return;
  }
  self->m_extRtp(self->m_channel, packet, length, self->m_extRtpUser);
}

void tsVideoStreamer::ExtSendRTCP(const void* packet, unsigned length, void* streamer) {
  tsVideoStreamer* self = static_cast<tsVideoStreamer*>(streamer);
  if (!self || !self->m_extRtcp) {
    ZT_LOGW("external send callback for RTCP is NULL");
    return;
  }
  self->m_extRtcp(self->m_channel, packet, length, self->m_extRtcpUser);
}

TS_Media_Error tsVideoStreamer::PutExtRtpData(const void* packet, unsigned length) {
  if (!packet || length == 0 || !m_initialised || !m_rxStarted) return -1;
  m_ttControl->recv(packet, length);
  if (m_keepAlive) {
    m_ttControl->stopKeepAlive();
    m_keepAliveInterval = 0;
  }
  return 0;
}

TS_Media_Error tsVideoStreamer::PutExtRtcpData(const void* packet, unsigned length) {
  if (!packet || length == 0 || !m_initialised || !m_rxStarted) return -1;
  m_RTCP->PutData(packet, length);
  return 0;
}

void tsVideoStreamer::freeSrtp() {
  if (m_Tx) m_Tx->SetSrtpContext(nullptr);
  if (m_Rx) m_Rx->SetSrtpContext(nullptr);
  if (m_RTCP) m_RTCP->SetSrtpContext(nullptr, nullptr);
  if (m_srtpSend) srtp_dealloc(m_srtpSend);
  if (m_srtpRecv) srtp_dealloc(m_srtpRecv);
  m_srtpSend = nullptr;
  m_srtpRecv = nullptr;
}

TS_Media_Error tsVideoStreamer::SetSecurity(TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp,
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
  if (tsSrtpMakeContexts(algorithm, true, sendRtcp, receiveRtcp, sendKey, receiveKey, &m_sendKey, &m_recvKey,
                         &m_srtpSend, &m_srtpRecv) != 0) {
    return -1;
  }
  m_Tx->SetSrtpContext(m_srtpSend);
  m_Rx->SetSrtpContext(m_srtpRecv);
  m_RTCP->SetSrtpContext(m_srtpSend, m_srtpRecv);
  return 0;
}

bool tsVideoStreamer::startKeepAlive(const char* failure) {
  // A received packet set the interval to 0; a keep-alive at interval 0 would never pause.
  if (m_keepAliveInterval == 0) return false;
  if (!m_ttControl->startKeepAlive(kKeepAlive, kKeepAliveSize, m_keepAliveInterval)) {
    ZT_LOGW("%s", failure);
    return false;
  }
  return true;
}

TS_Media_Error tsVideoStreamer::SetKeepAlive(bool enable, unsigned interval) {
  if (enable && interval == 0) {
    ZT_LOGW("KeepAlive interval value( %d ) is invalid. KeepAlive will not be performed.", 0);
    return -1;
  }
  const bool changed = enable != m_keepAlive || (enable && interval != m_keepAliveInterval);
  m_keepAlive = enable;
  if (enable) m_keepAliveInterval = interval;
  if (!changed) return 0;
  if (m_ttControl && !m_txStarted && m_rxStarted) {
    m_ttControl->stopKeepAlive();
    if (enable) startKeepAlive("Fail to RE-start KeepAlive");
  }
  return 0;
}

TS_Media_Error tsVideoStreamer::SetSocketOption(TS_Media_Protocol protocol, TS_Media_Socket_Option option,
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

TS_Media_Error tsVideoStreamer::ChannelInit() {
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
  const bool external = m_extRtp && m_extRtcp;
  if (external) ZT_LOGI("This channel operates in external transport mode");
  const char* failure = nullptr;
  if (!m_ttControl->open(external ? TT_MODE_EXTERNAL : TT_MODE_SOCKET)) {
    failure = "ttController open fail";
  } else if (external) {
    m_ttControl->setSendCallback(ExtSendRTP, this);
    if (m_RTCP->Open(ExtSendRTCP, this) != 0) failure = "m_RTCP Open() fail";
  } else {
    TT_Address local;
    TT_Address remote;
    tsTransportAddresses(m_info.addr, &local, &remote);
    if (!m_ttControl->bind(&local, 1500)) {
      failure = "RTP socket bind fail";
    } else {
      int rcvbuf = kReceiveBufferBytes;
      if (!m_ttControl->setSocketOption(TT_SOCKOPT_RCVBUF, &rcvbuf, sizeof(rcvbuf))) {
        ZT_LOGW("Video streamer rcvbuf control fail");
      }
      int tos = m_rtpTos;
      if (m_rtpTos != 0) m_ttControl->setSocketOption(TT_SOCKOPT_TOS, &tos, sizeof(tos));
      if (!m_ttControl->setRemote(&remote)) {
        failure = "ttController SetRemote fail";
      } else if (m_RTCP->Open(&m_info.addr) != 0) {
        failure = "m_RTCP Open() fail";
      } else if (m_rtcpTos != 0) {
        int rtcpTos = m_rtcpTos;
        m_RTCP->SetSocketOption(TT_SOCKOPT_TOS, &rtcpTos, sizeof(rtcpTos));
      }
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

void tsVideoStreamer::ChannelDeinit() {
  if (!m_initialised) return;
  if (m_ttControl) m_ttControl->close();
  if (m_RTCP) m_RTCP->Close();
  m_initialised = false;
}

bool tsVideoStreamer::sendMayStart() const {
  return m_info.direction == TS_MEDIA_DIRECTION_SENDRECV || m_info.direction == TS_MEDIA_DIRECTION_SENDONLY;
}

bool tsVideoStreamer::receiveMayStart() const {
  return m_info.direction == TS_MEDIA_DIRECTION_SENDRECV || m_info.direction == TS_MEDIA_DIRECTION_RECVONLY;
}

TS_Media_Error tsVideoStreamer::StreamStart(bool send, bool receive) {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  if (send && sendMayStart()) {
    m_txStarted = m_Tx->Start(m_info) == 0;
    if (!m_txStarted) {
      ZT_LOGE("Tx->Start() is failed.");
      StreamStop();
      return -1;
    }
  }
  if (receive && receiveMayStart()) {
    m_rxStarted = m_Rx->Start(m_info) == 0;
    if (!m_rxStarted) {
      ZT_LOGE("Rx->Start() is failed.");
      StreamStop();
      return -1;
    }
  }
  if (m_txStarted || !m_rxStarted) {
    m_RTCP->SetReportMode(0);
  } else {
    m_RTCP->SetReportMode(1);
    if (m_keepAlive) startKeepAlive("Fail to Start KeepAlive");
  }
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
    return -1;
  }
  return 0;
}

TS_Media_Error tsVideoStreamer::StartTx() {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  if (!sendMayStart()) return 0;
  m_txStarted = m_Tx->Start(m_info) == 0;
  if (!m_txStarted) {
    ZT_LOGE("Tx->Start() is failed.");
    StopTx();
    return -1;
  }
  return 0;
}

TS_Media_Error tsVideoStreamer::StartRx() {
  if (ChannelInit() != 0) {
    ZT_LOGE("Channelinit is failed.");
    ChannelDeinit();
    return -1;
  }
  if (!receiveMayStart()) return 0;
  if (!m_txStarted) m_RTCP->SetReportMode(1);
  m_rxStarted = m_Rx->Start(m_info) == 0;
  if (!m_rxStarted) {
    ZT_LOGE("Rx->Start() is failed.");
    StopRx();
    return -1;
  }
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
    return -1;
  }
  return 0;
}

TS_Media_Error tsVideoStreamer::StopTx() {
  if (m_txStarted && m_Tx) m_Tx->Stop();
  m_txStarted = false;
  if (!m_rxStarted) ChannelDeinit();
  return 0;
}

TS_Media_Error tsVideoStreamer::StopRx() {
  if (m_rxStarted && m_Rx) m_Rx->Stop();
  m_rxStarted = false;
  if (!m_txStarted) ChannelDeinit();
  return 0;
}

TS_Media_Error tsVideoStreamer::StreamStop() {
  if (m_txStarted && m_Tx) m_Tx->Stop();
  if (m_rxStarted && m_Rx) m_Rx->Stop();
  m_txStarted = false;
  m_rxStarted = false;
  ChannelDeinit();
  return 0;
}

TS_Media_Error tsVideoStreamer::TxPause() {
  if (!m_Tx) return -1;
  m_Tx->Pause();
  m_txPaused = true;
  return 0;
}

TS_Media_Error tsVideoStreamer::TxResume() {
  if (!m_Tx) return -1;
  m_Tx->Resume();
  m_txPaused = false;
  return 0;
}

TS_Media_Error tsVideoStreamer::RxPause() {
  if (!m_Rx) return -1;
  m_Rx->Pause();
  m_rxPaused = true;
  return 0;
}

TS_Media_Error tsVideoStreamer::RxResume() {
  if (!m_Rx) return -1;
  m_Rx->Resume();
  m_rxPaused = false;
  return 0;
}

TS_Media_Error tsVideoStreamer::SetTxCallBack(TS_Video_SourceHandler* handler) {
  if (m_Tx) m_Tx->SetSourceHandler(handler);
  return 0;
}

TS_Media_Error tsVideoStreamer::SetRxCallBack(TS_Video_RenderHandler* handler) {
  if (m_Rx) m_Rx->SetRenderHandler(handler);
  return 0;
}

TS_Media_Error tsVideoStreamer::SetDisplayPositionTx(unsigned a, unsigned b, unsigned c, unsigned d) {
  const unsigned v[4] = {a, b, c, d};
  memcpy(m_localView, v, sizeof(v));
  return 0;
}

TS_Media_Error tsVideoStreamer::SetDisplayPositionRx(unsigned a, unsigned b, unsigned c, unsigned d) {
  const unsigned v[4] = {a, b, c, d};
  memcpy(m_remoteView, v, sizeof(v));
  return 0;
}

TS_Media_Error tsVideoStreamer::SetCamera(unsigned camera) {
  if (!m_Tx) return -1;
  // Indices that do not fit an int are refused as a negative one would be.
  return m_Tx->SetCamera(camera > 0x7FFFFFFFu ? -1 : static_cast<int>(camera));
}

int tsVideoStreamer::GetRTCPStatistics(int selector) {
  if (!m_RTCP) {
    ZT_LOGW("m_RTCP is NULL.");
    return 0;
  }
  return m_RTCP->GetRTCPStatistics(selector);
}

TS_Media_Error tsVideoStreamer::SetRTCPSend(bool on) {
  if (!m_RTCP) return -1;
  m_RTCP->SetRTCPSend(on);
  return 0;
}

TS_Media_Error tsVideoStreamer::SetProperty(unsigned key, long value) {
  if (key == TS_MEDIA_VIDEO_PROPERTY_DEVICE_1 || key == TS_MEDIA_VIDEO_PROPERTY_DEVICE_2) {
    tdController::GetSingleton()->SetVideoProperty(m_channel, static_cast<TVControlProperty>(key), value);
    return 0;
  }
  if (key == TS_MEDIA_VIDEO_PROPERTY_KEY_FRAME) {
    if (m_tcControl && m_tcControl->fastUpdateVideo()) return 0;
    ZT_LOGE("Fast Update Error");
    return -1;
  }
  return -1;
}

TS_Media_Error tsVideoStreamer::GetProperty(unsigned key, long& value) {
  switch (key) {
    case TS_MEDIA_VIDEO_PROPERTY_LAST_RX_SEQ:
      if (!m_trControl) return -1;
      value = static_cast<long>(m_trControl->TR_GetRecvSeq());
      return 0;
    case TS_MEDIA_VIDEO_PROPERTY_LAST_RX_TIMESTAMP:
      if (!m_trControl) return -1;
      value = static_cast<long>(m_trControl->TR_GetRecvTimeStamp());
      return 0;
    case TS_MEDIA_VIDEO_PROPERTY_PEER_RR_SEQ:
      if (!m_RTCP) return -1;
      value = m_RTCP->GetPeerReportedSeq();
      return 0;
    default:
      ZT_LOGW("Not Support ");
      return -1;
  }
}

int tsVideoStreamer::GetState() const {
  return (m_txStarted ? TS_MEDIA_STATE_TX_STARTED : 0) | (m_rxStarted ? TS_MEDIA_STATE_RX_STARTED : 0) |
         (m_txPaused ? TS_MEDIA_STATE_TX_PAUSED : 0) | (m_rxPaused ? TS_MEDIA_STATE_RX_PAUSED : 0);
}

int tsVideoStreamer::GetCodecCnt() { return tcController::getVideoCodecCnt(); }

const char* tsVideoStreamer::GetCodecName(unsigned index) {
  return tcController::getVideoCodecName(static_cast<int>(index));
}
