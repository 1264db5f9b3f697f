#include "tsStreamerBase.h"

#include <srtp2/srtp.h>

#include <initializer_list>

#include "ZTBuffer.h"
#include "ZTCheck.h"
#include "ZTLogger.h"
#include "tcController.h"
#include "trController.h"
#include "tsRTCPSession.h"
#include "tsRTPAudioRx.h"
#include "tsRTPAudioTx.h"
#include "tsRTPVideoRx.h"
#include "tsRTPVideoTx.h"
#include "tsStreamerSetup.h"
#include "ttController.h"

namespace {

const qx_u8 kKeepAlive[20] = {0x80};

}  // namespace

template <class Tx, class Rx, class Session>
tsStreamerBase<Tx, Rx, Session>::tsStreamerBase(bool video)
    : m_video(video), m_extRtp(nullptr), m_extRtpUser(nullptr), m_extRtcp(nullptr), m_extRtcpUser(nullptr),
      m_Tx(nullptr), m_Rx(nullptr), m_RTCP(nullptr), m_trControl(nullptr), m_tcControl(nullptr),
      m_ttControl(nullptr), m_txStarted(false), m_rxStarted(false), m_txPaused(false), m_rxPaused(false),
      m_keepAlive(false), m_keepAliveInterval(0), m_channel(-1), m_initialised(false), m_rtpTos(0), m_rtcpTos(0),
      m_srtpSend(nullptr), m_srtpRecv(nullptr), m_srtcpSend(nullptr), m_srtcpRecv(nullptr), m_sendKey(nullptr),
      m_recvKey(nullptr) {}

template <class Tx, class Rx, class Session>
tsStreamerBase<Tx, Rx, Session>::~tsStreamerBase() {
  destroyParts();
}

template <class Tx, class Rx, class Session>
void tsStreamerBase<Tx, Rx, Session>::createParts() {
  if (!m_Tx) m_Tx = new Tx();
  if (!m_Rx) m_Rx = new Rx();
  if (!m_trControl) m_trControl = new trController();
  if (!m_tcControl) m_tcControl = new tcController();
  if (!m_ttControl) m_ttControl = new ttController();
  if (!m_RTCP) m_RTCP = new Session();
}

template <class Tx, class Rx, class Session>
void tsStreamerBase<Tx, Rx, Session>::destroyParts() {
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

template <class Tx, class Rx, class Session>
const char* tsStreamerBase<Tx, Rx, Session>::missingPart() const {
  return !m_Tx          ? "Tx is not Created"
         : !m_Rx        ? "Rx is not Created"
         : !m_trControl ? "_trControl is not Created"
         : !m_tcControl ? "_tcControl is not Created"
         : !m_ttControl ? "_ttControl is not Created"
         : !m_RTCP      ? "m_RTCP is not Created"
                        : nullptr;
}

template <class Tx, class Rx, class Session>
const char* tsStreamerBase<Tx, Rx, Session>::openTransport(bool* external) {
  *external = m_extRtp && m_extRtcp;
  if (*external) ZT_LOGI("This channel operates in external transport mode");
  if (!m_ttControl->open(*external ? TT_MODE_EXTERNAL : TT_MODE_SOCKET)) return "ttController open fail";
  if (*external) m_ttControl->setSendCallback(ExtSendRTP, self());
  return nullptr;
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::SetExtCallback(tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp,
                                                               void* rtcpUser) {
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

template <class Tx, class Rx, class Session>
void tsStreamerBase<Tx, Rx, Session>::ExtSendRTP(const void* packet, unsigned length, void* streamer) {
  tsStreamerBase* s = static_cast<tsStreamerBase*>(streamer);
  if (!s || !s->m_extRtp) {
    ZT_LOGW("external send callback for RTP is NULL");
    return;
  }
  s->m_extRtp(s->m_channel, packet, length, s->m_extRtpUser);
}

template <class Tx, class Rx, class Session>
void tsStreamerBase<Tx, Rx, Session>::ExtSendRTCP(const void* packet, unsigned length, void* streamer) {
  tsStreamerBase* s = static_cast<tsStreamerBase*>(streamer);
  if (!s || !s->m_extRtcp) {
    ZT_LOGW("external send callback for RTCP is NULL");
    return;
  }
  s->m_extRtcp(s->m_channel, packet, length, s->m_extRtcpUser);
}

template <class Tx, class Rx, class Session>
void tsStreamerBase<Tx, Rx, Session>::freeSrtp() {
  if (m_Tx) m_Tx->SetSrtpContext(nullptr);
  if (m_Rx) m_Rx->SetSrtpContext(nullptr);
  if (m_RTCP) m_RTCP->SetSrtpContext(nullptr, nullptr);
  for (srtp_ctx_t_** c : {&m_srtpSend, &m_srtpRecv, &m_srtcpSend, &m_srtcpRecv}) {
    if (*c) srtp_dealloc(*c);
    *c = nullptr;
  }
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::SetSecurity(TS_Media_SRTPAlgorithm algorithm, bool sendRtcp,
                                                            bool receiveRtcp, const char* sendKey,
                                                            const char* receiveKey) {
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
  if (tsSrtpMakeContexts(algorithm, m_video, sendRtcp, receiveRtcp, sendKey, receiveKey, &m_sendKey, &m_recvKey,
                         &m_srtpSend, &m_srtpRecv, &m_srtcpSend, &m_srtcpRecv) != 0) {
    return -1;
  }
  m_Tx->SetSrtpContext(m_srtpSend);
  m_Rx->SetSrtpContext(m_srtpRecv);
  m_RTCP->SetSrtpContext(m_srtcpSend, m_srtcpRecv);
  return 0;
}

template <class Tx, class Rx, class Session>
bool tsStreamerBase<Tx, Rx, Session>::startKeepAlive(const char* failure) {
  // A received packet set the interval to 0; a keep-alive at interval 0 would never pause.
  if (m_keepAliveInterval == 0) return false;
  if (!m_ttControl->startKeepAlive(kKeepAlive, kKeepAliveSize, m_keepAliveInterval)) {
    ZT_LOGW("%s", failure);
    return false;
  }
  return true;
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::SetSocketOption(TS_Media_Protocol protocol,
                                                                TS_Media_Socket_Option option, const void* value,
                                                                unsigned length) {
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

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::TxPause() {
  if (!m_Tx) return -1;
  m_Tx->Pause();
  m_txPaused = true;
  return 0;
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::TxResume() {
  if (!m_Tx) return -1;
  m_Tx->Resume();
  m_txPaused = false;
  return 0;
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::RxPause() {
  if (!m_Rx) return -1;
  m_Rx->Pause();
  m_rxPaused = true;
  return 0;
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::RxResume() {
  if (!m_Rx) return -1;
  m_Rx->Resume();
  m_rxPaused = false;
  return 0;
}

template <class Tx, class Rx, class Session>
int tsStreamerBase<Tx, Rx, Session>::GetRTCPStatistics(int selector) {
  if (!m_RTCP) {
    ZT_LOGW("m_RTCP is NULL.");
    return 0;
  }
  return m_RTCP->GetRTCPStatistics(selector);
}

template <class Tx, class Rx, class Session>
TS_Media_Error tsStreamerBase<Tx, Rx, Session>::SetRTCPSend(bool on) {
  if (!m_RTCP) return -1;
  m_RTCP->SetRTCPSend(on);
  return 0;
}

template <class Tx, class Rx, class Session>
int tsStreamerBase<Tx, Rx, Session>::GetState() const {
  return (m_txStarted ? TS_MEDIA_STATE_TX_STARTED : 0) | (m_rxStarted ? TS_MEDIA_STATE_RX_STARTED : 0) |
         (m_txPaused ? TS_MEDIA_STATE_TX_PAUSED : 0) | (m_rxPaused ? TS_MEDIA_STATE_RX_PAUSED : 0);
}

template class tsStreamerBase<tsRTPAudioTx, tsRTPAudioRx, tsRTCPAudio>;
template class tsStreamerBase<tsRTPVideoTx, tsRTPVideoRx, tsRTCPVideo>;
