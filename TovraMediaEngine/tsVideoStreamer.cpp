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

const int kReceiveBufferBytes = 65536;

}  // namespace

tsVideoStreamer::tsVideoStreamer() : tsStreamerBase(true), m_localView(), m_remoteView() {
  memset(&m_info, 0, sizeof(m_info));
}

tsVideoStreamer::~tsVideoStreamer() { ChannelDestroy(); }

TS_Media_Error tsVideoStreamer::ChannelCreate(int channel) {
  createParts();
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
  destroyParts();
}

TS_Media_Error tsVideoStreamer::SetNegoInfo(const TS_Video_Info* info) {
  if (!info) {
    ZT_LOGE("TS_Video_Info is NULL");
    return -1;
  }
  m_info = *info;
  return 0;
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

TS_Media_Error tsVideoStreamer::ChannelInit() {
  if (m_initialised) return 0;
  const char* missing = missingPart();
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  bool external = false;
  const char* failure = openTransport(&external);
  if (!failure && external) {
    if (m_RTCP->Open(ExtSendRTCP, self()) != 0) failure = "m_RTCP Open() fail";
  } else if (!failure) {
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

TS_Media_Error tsVideoStreamer::SetParameterSets(const char* sprop) {
  if (!sprop || !*sprop) {
    m_paramSets.setSize(0);
    return 0;
  }
  return tsParameterSetsFromSprop(sprop, &m_paramSets) ? 0 : -1;
}

bool tsVideoStreamer::startReceive() {
  return m_Rx->SetParameterSets(m_paramSets.get(), m_paramSets.getSize()) && m_Rx->Start(m_info) == 0;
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
    m_rxStarted = startReceive();
    if (!m_rxStarted) {
      ZT_LOGE("Rx->Start() is failed.");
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
  // As the receive start does: the peer's reports read, ours at the interval.
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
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
  m_rxStarted = startReceive();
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

int tsVideoStreamer::GetCodecCnt() { return tcController::getVideoCodecCnt(); }

const char* tsVideoStreamer::GetCodecName(unsigned index) {
  return tcController::getVideoCodecName(static_cast<int>(index));
}
