#include "tsRTPAudioTx.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "QXMixerRecorder.h"
#include "QXPcmReader.h"
#include "QXPcmRecorder.h"
#include "ZTBuffer.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "tcController.h"
#include "tdController.h"
#include "teController.h"
#include "trController.h"
#include "tsDTMFManager.h"
#include "tsRTCPSession.h"
#include "ttController.h"

tsRTPAudioTx::tsRTPAudioTx()
    : m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr), m_pRTCP(nullptr), m_DTMF(nullptr),
      m_buffer(nullptr), m_samplesPerFrame(0), m_channel(-1), m_Mutex(nullptr), m_files("tx_raw.wav", "tx_enh.wav"),
      m_mixer(nullptr), m_muted(false),
      m_started(false), m_fileReplace(false), m_paused(false), m_userReplace(false), m_packetCount(0),
      m_vadHangOver(0), m_silentFrames(0), m_cnPayloadType(0), m_cnSent(false), m_srtp(nullptr), m_dataCB(nullptr),
      m_dataUser(nullptr), m_userDataCB(nullptr), m_userDataUser(nullptr), m_fileCB(nullptr), m_fileUser(nullptr) {
  memset(&m_codec, 0, sizeof(m_codec));
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  memset(m_deviceInfo, 0, sizeof(m_deviceInfo));
}

tsRTPAudioTx::~tsRTPAudioTx() { Close(); }

int tsRTPAudioTx::Open(int channel, trController* rtp, tcController* codec, ttController* transport,
                       tsRTCPAudio* rtcp, QXMixerRecorder* mixer, tsDTMFManager* dtmf) {
  if (tsAudioPathCheckParts(rtp, codec, transport, rtcp, mixer, dtmf, &m_Mutex) != 0) return -1;
  m_channel = channel;
  m_trControl = rtp;
  m_tcControl = codec;
  m_ttControl = transport;
  m_pRTCP = rtcp;
  m_mixer = mixer;
  m_DTMF = dtmf;
  return 0;
}

bool tsRTPAudioTx::partsPresent(const char* ttMissing, const char* rtcpMissing, const char* mixerMissing,
                                const char* dtmfMissing) const {
  const char* missing = !m_trControl               ? "trControl is NULL"
                        : !m_tcControl             ? "tcControl is NULL"
                        : !m_ttControl             ? ttMissing
                        : !m_pRTCP                 ? rtcpMissing
                        : (mixerMissing && !m_mixer) ? mixerMissing
                        : !m_DTMF                  ? dtmfMissing
                                                   : nullptr;
  if (missing) ZT_LOGE("%s", missing);
  return missing == nullptr;
}

int tsRTPAudioTx::SendDtmf(int event) { return m_DTMF ? m_DTMF->DtmfStart(event) : -1; }

void tsRTPAudioTx::SetVAD(unsigned short cnPayloadType, unsigned hangOverMs) {
  m_cnPayloadType = cnPayloadType;
  m_vadHangOver = hangOverMs;
}

void tsRTPAudioTx::SetDataCallback(void* function, void* user) {
  m_dataUser = user;
  m_dataCB = reinterpret_cast<tsAudioDataCB>(function);
}

int tsRTPAudioTx::Start(TS_Audio_Info info) {
  if (!partsPresent("ttControl is NULL", "RTCP is NULL", "Mixer is NULL", "DTMF is NULL")) return -1;
  if (info.codecId == 0) {
    ZT_LOGE("AudioTxSetCodecInfo failed");
    return -1;
  }
  m_codec.codecId = static_cast<int>(info.codecId);
  memcpy(m_codec.codecText1, info.codecText1, sizeof(m_codec.codecText1));
  memcpy(m_codec.codecText2, info.codecText2, sizeof(m_codec.codecText2));
  m_codec.codecText1[sizeof(m_codec.codecText1) - 1] = '\0';
  m_codec.codecText2[sizeof(m_codec.codecText2) - 1] = '\0';
  m_codec.channels = static_cast<int>(info.channels);
  m_codec.sampleRate = static_cast<int>(info.sampleRate);
  m_codec.bitsPerSample = static_cast<int>(info.bitsPerSample);
  m_codec.ptime = static_cast<int>(info.ptime);
  if (info.payloadType > 127 || info.ptime == 0 || info.ptime > 1000) {
    ZT_LOGE("AudioTxSetRTPInfo failed");
    return -1;
  }
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  m_rtpInfo.codecId = info.codecId;
  m_rtpInfo.payloadType = info.payloadType;
  m_rtpInfo.framesPerSecond = static_cast<qx_s32>(1000 / info.ptime);
  m_rtpInfo.ptime = info.ptime;
  m_rtpInfo.sampleRate = static_cast<qx_s32>(info.sampleRate);
  m_rtpInfo.eventPayloadType = info.dtmfPayloadType;
  // A frame must fit the fixed frame buffers of the effects and recorders.
  const qx_u64 frameBytes = static_cast<qx_u64>(info.bitsPerSample / 8) * (info.sampleRate / 1000) * info.channels *
                            info.ptime;
  if (info.channels == 0 || info.bitsPerSample != 16 || info.sampleRate < 8000 || frameBytes == 0 ||
      frameBytes > QXMixerRecorder::kMaxFrameBytes) {
    ZT_LOGE("AudioTxSetDeviceInfo failed");
    return -1;
  }
  m_deviceInfo[0] = info.channels;
  m_deviceInfo[1] = info.ptime;
  m_deviceInfo[2] = info.sampleRate;
  m_deviceInfo[3] = info.bitsPerSample;
  m_samplesPerFrame = static_cast<int>(frameBytes / 2);
  if (!m_buffer) {
    m_buffer = new ZTBuffer();
    if (!m_buffer->alloc(kPacketBufferSize, true)) {
      ZT_LOGE("m_buffer alloc fail");
      ZT_LOGE("AudioTxCreateBuffer failed");
      delete m_buffer;
      m_buffer = nullptr;
      return -1;
    }
  }
  TC_AudioCodecInfo enc;
  enc.codecId = m_codec.codecId;
  if (!m_tcControl->createAudioEncoder(&enc)) {
    ZT_LOGE("TC_AudioEncCreate Failed!!");
    return -1;
  }
  const int r = m_trControl->TR_EncCreate(m_rtpInfo, m_buffer->get());
  if (r < 1) {
    ZT_LOGE("TR_EncCreate Failed!!");
    m_tcControl->destroyAudioEncoder();
    return r;
  }
  m_trControl->SetVAD(m_cnPayloadType, m_vadHangOver);
  m_mixer->init(info.channels, info.ptime, info.bitsPerSample, info.sampleRate);
  m_DTMF->Create(static_cast<int>(info.dtmfPayloadType), static_cast<int>(info.sampleRate),
                 static_cast<int>(info.ptime), 10, 9);
  m_packetCount = 0;
  m_silentFrames = 0;
  m_cnSent = false;
  tdController* device = tdController::GetSingleton();
  device->SetTAMICControlCB(m_channel, TxStreamCallBack, this);
  if (m_files.Armed()) {
    m_files.Open(info.bitsPerSample, info.sampleRate);
  }
  TD_AudioInfo audio = {static_cast<int>(info.channels), static_cast<int>(info.ptime),
                        static_cast<int>(info.sampleRate), static_cast<int>(info.bitsPerSample)};
  // Marked started first: the first frame may come before MIC_Start returns.
  m_started = true;
  if (!device->MIC_Start(m_channel, audio)) {
    ZT_LOGE("MIC Start Failed");
    // Released here, so that the next start finds no encoder or packetiser left over.
    Stop();
    return -1;
  }
  return 0;
}

void tsRTPAudioTx::Stop() {
  // The microphone thread is joined first, so no frame runs while the rest is released.
  tdController::GetSingleton()->MIC_Stop(m_channel);
  if (m_Mutex) m_Mutex->lock();
  delete m_buffer;
  m_buffer = nullptr;
  if (m_tcControl) m_tcControl->destroyAudioEncoder();
  if (m_trControl) m_trControl->TR_EncDestroy();
  if (m_DTMF) m_DTMF->Destroy();
  StopRecord();
  ReplaceDataStop();
  ReplaceUserDataCallbackStop();
  m_started = false;
  m_packetCount = 0;
  m_paused = false;
  m_cnSent = false;
  if (m_Mutex) m_Mutex->unlock();
}

void tsRTPAudioTx::Close() {
  if (m_started) Stop();
  StopRecord();
  ReplaceDataStop();
  delete m_Mutex;
  m_Mutex = nullptr;
  m_files.FreeName();
  m_srtp = nullptr;
}

int tsRTPAudioTx::TxStreamCallBack(int event, int unused, void* frame, int& length, void* user) {
  tsRTPAudioTx* self = static_cast<tsRTPAudioTx*>(user);
  if (!self || !self->m_Mutex) return -1;
  ZTScopedMutex lock(self->m_Mutex);
  return self->TxCallBack(event, unused, frame, length);
}

bool tsRTPAudioTx::protectAndSend(qx_u8* packet, int length, bool* sent) {
  *sent = false;
  // The report counts what goes out (a paused sender sends nothing), before SRTP adds its tag.
  m_pRTCP->SetLocalRTP(packet, static_cast<unsigned>(length));
  if (m_srtp) {
    // The packet sits in the 2048-byte packet buffer, with room for the tag after it.
    if (srtp_protect(m_srtp, packet, &length) != srtp_err_status_ok) {
      ZT_LOGE("Fail to encrypt an RTP packet");
      return false;
    }
  }
  *sent = m_ttControl->send(packet, static_cast<unsigned>(length), 1);
  return true;
}

int tsRTPAudioTx::encodeAndSend(void* frame, int length, int state) {
  // Paused (on hold): nothing goes out, and the sequence numbers stay with the packets sent; only
  // the timestamp follows the time that passes (RFC 3550 5.1), so the peer counts nothing lost.
  if (m_paused) {
    m_trControl->TR_SkipFrame();
    return 0;
  }
  qx_u8* payload = m_trControl->TR_GetEncBuffer();
  int payloadLength;
  if (state == TS_DTMF_CONTINUE || state == TS_DTMF_FIRST || state == TS_DTMF_END) {
    payloadLength = 4;
  } else {
    const int mode = m_trControl->GetCodecModeRequest();
    if (mode >= 0 && mode <= 8) m_tcControl->setCodecMode(mode);
    unsigned count = static_cast<unsigned>(m_samplesPerFrame);
    if (!m_tcControl->encodeAudioData(frame, static_cast<unsigned>(length), payload, count)) {
      ZT_LOGE("AudioEncodingData Error");
      return -1;
    }
    m_trControl->SetComfortNoise(false);
    payloadLength = static_cast<int>(count);
  }
  qx_u8* packet = nullptr;
  int packetLength = 0;
  const int r = m_trControl->TR_Encoding(payload, payloadLength, &packet, &packetLength, state);
  if (r < 1 || !packet) {
    ZT_LOGE("TR_Encoding Error!!! code : ret = %d", r);
    return -1;
  }
  bool sent;
  if (!protectAndSend(packet, packetLength, &sent)) return -1;
  if (!sent) ZT_LOGW("TT_Send Fail!!");
  m_packetCount = (m_packetCount + 1) % 500;
  m_cnSent = false;
  return 0;
}

int tsRTPAudioTx::TxCallBack(int event, int, void* frame, int& length) {
  if (!partsPresent("ttControl is NULL", "RTCP is NULL", nullptr, "m_DTMF is NULL")) return -1;
  if (event != 1) return 0;
  if (!frame || length <= 0 || length != m_samplesPerFrame * 2 || !m_buffer) {
    ZT_LOGW("frame of %d bytes refused", length);
    return -1;
  }
  qx_s16* samples = static_cast<qx_s16*>(frame);
  const int count = length / 2;
  const bool muted = m_muted;
  if (muted) memset(frame, 0xFF, static_cast<size_t>(length));
  const int state = m_DTMF->GetDTMFData(frame, length, m_trControl->TR_GetEncBuffer(), 0);
  const bool voiceFrame = state == TS_DTMF_NONE || state == TS_DTMF_INBAND;
  if (voiceFrame && m_files.Raw()) m_files.Raw()->record(samples, static_cast<qx_u32>(count));
  int result = 0;
  if (!voiceFrame) {
    result = encodeAndSend(frame, length, state);
    return result;
  }
  bool encode = true;
  if (state == TS_DTMF_NONE && !muted) {
    if (!teController::getSingleton().processTxData(samples, count)) ZT_LOGD("teController processTxData fail");
    if (m_dataCB) m_dataCB(1, 0, frame, length, m_dataUser);
    if (m_fileReplace) {
      QXPcmReader* file = m_files.UserFile();
      if (file && file->isOpen()) {
        file->read(frame, static_cast<qx_u32>(length));
        if (file->isEOF() && m_fileCB) m_fileCB(m_channel, 0, m_fileUser);
      } else {
        ReplaceDataStop();
      }
    }
    if (m_userReplace && m_userDataCB) m_userDataCB(m_channel, frame, static_cast<unsigned>(length), m_userDataUser);
    if (teController::getSingleton().getTxVADState()) {
      m_silentFrames = 0;
    } else {
      ++m_silentFrames;
      const int threshold = static_cast<int>(m_vadHangOver / static_cast<unsigned>(m_codec.ptime));
      if (m_silentFrames >= threshold) {
        m_trControl->SetComfortNoise(true);
        m_silentFrames = 0;
        if (!m_paused) {
          qx_u8* payload = m_trControl->TR_GetEncBuffer();
          payload[0] = kComfortNoiseLevel;
          qx_u8* packet = nullptr;
          int packetLength = 0;
          const int r = m_trControl->TR_Encoding(payload, 1, &packet, &packetLength, 1);
          bool sent = false;
          if (r >= 1 && packet && protectAndSend(packet, packetLength, &sent) && sent) {
            m_cnSent = true;
            encode = false;
          } else {
            ZT_LOGW("TT_Send CN Fail!!");
          }
        }
      } else if (m_cnSent) {
        // Discontinuous transmission: nothing until the next comfort-noise packet or speech.
        encode = false;
      }
    }
  }
  if (encode) {
    result = encodeAndSend(frame, length, state);
    if (result != 0) return result;
  }
  if (m_files.Enh()) m_files.Enh()->record(samples, static_cast<qx_u32>(count));
  if (m_mixer && m_mixer->isrecording()) m_mixer->recordtx(samples, static_cast<qx_u32>(count));
  return 0;
}

int tsRTPAudioTx::ReplaceDataStart(const char* path, bool loop, tsUserFileNotificationCB cb, void* user) {
  if (m_files.OpenUserFile(path, loop) != 0) return -1;
  m_fileCB = cb;
  m_fileUser = user;
  m_fileReplace = true;
  return 0;
}

int tsRTPAudioTx::ReplaceDataStop() {
  m_fileReplace = false;
  m_files.CloseUserFile();
  return 0;
}

int tsRTPAudioTx::ReplaceUserDataCallbackStart(tsUserDataCB cb, void* user) {
  if (m_userReplace) {
    ZT_LOGI("Replace UserData callback is Started!! ");
    return 0;
  }
  m_userDataCB = cb;
  m_userDataUser = user;
  m_userReplace = true;
  return 0;
}

int tsRTPAudioTx::ReplaceUserDataCallbackStop() {
  m_userReplace = false;
  return 0;
}

int tsRTPAudioTx::StartRecord(const char* prefix) {
  if (m_files.Arm(prefix) != 0) return -1;
  if (m_started) {
    return m_files.Open(static_cast<qx_u32>(m_codec.bitsPerSample), static_cast<qx_u32>(m_codec.sampleRate));
  }
  return 0;
}

int tsRTPAudioTx::StopRecord() {
  m_files.Stop();
  return 0;
}
