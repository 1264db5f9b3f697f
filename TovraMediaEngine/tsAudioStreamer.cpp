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

tsAudioStreamer::tsAudioStreamer()
    : tsStreamerBase(false), m_MixerRecorder(nullptr), m_DTMF(nullptr) {
  memset(&m_info, 0, sizeof(m_info));
}

tsAudioStreamer::~tsAudioStreamer() { ChannelDestroy(); }

TS_Media_Error tsAudioStreamer::ChannelCreate(int channel) {
  createParts();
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
  destroyParts();
  delete m_MixerRecorder;
  m_MixerRecorder = nullptr;
  delete m_DTMF;
  m_DTMF = nullptr;
}

TS_Media_Error tsAudioStreamer::SetNegoInfo(const TS_Audio_Info* info) {
  if (!info) {
    ZT_LOGE("QX_Audio_Format is NULL");
    return -1;
  }
  m_info = *info;
  return 0;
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

TS_Media_Error tsAudioStreamer::ChannelInit() {
  if (m_initialised) return 0;
  const char* missing = missingPart();
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  if (m_info.ptime < 1) {
    ZT_LOGE("ptime is not valid : %d", static_cast<int>(m_info.ptime));
    return -1;
  }
  bool external = false;
  const char* failure = openTransport(&external);
  if (!failure && !external) {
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
    // The engine's audio timestamps count samples of the codec's rate.
    m_RTCP->SetClockRate(m_info.sampleRate);
    const int r = external ? m_RTCP->Open(ExtSendRTCP, self()) : m_RTCP->Open(&m_info.addr);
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
  // Each direction alone reports as both together do: the peer's reports read, ours at the
  // interval.
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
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
  if (m_RTCP->Start() != 0) {
    ZT_LOGE("m_Packet Start() fail");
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

int tsAudioStreamer::GetCodecCnt() { return tcController::getAudioCodecCnt(); }

const char* tsAudioStreamer::GetCodecName(unsigned index) {
  return tcController::getAudioCodecName(static_cast<int>(index));
}
