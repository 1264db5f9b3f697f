#include "tsRTPAudioRx.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "QXJitterBuffer.h"
#include "QXMixerRecorder.h"
#include "QXPcmReader.h"
#include "QXPcmRecorder.h"
#include "ZTBuffer.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "ZTPlatform.h"
#include "tcController.h"
#include "tdController.h"
#include "teController.h"
#include "trController.h"
#include "tsDTMFManager.h"
#include "tsMediaPath.h"
#include "tsRTCPSession.h"
#include "ttController.h"

tsRTPAudioRx::tsRTPAudioRx()
    : m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr), m_tjControl(nullptr), m_pRTCP(nullptr),
      m_DTMF(nullptr), m_buffer(nullptr), m_decodeBytes(0), m_channel(-1), m_Mutex(nullptr), m_frameSize(0), m_fill(0), m_status(0),
      m_files("rx_raw.wav", "rx_enh.wav"), m_mixer(nullptr), m_fileReplace(false), m_paused(false),
      m_firstPull(false), m_cnPayloadType(0), m_vadHangOver(0), m_silence(false), m_haveSsrc(false), m_ssrc(0), m_dataCB(nullptr),
      m_dataUser(nullptr), m_userReplace(false), m_userDataCB(nullptr), m_userDataUser(nullptr), m_fileCB(nullptr),
      m_fileUser(nullptr), m_srtp(nullptr) {
  memset(&m_codec, 0, sizeof(m_codec));
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  memset(m_deviceInfo, 0, sizeof(m_deviceInfo));
  memset(m_accumulation, 0, sizeof(m_accumulation));
}

tsRTPAudioRx::~tsRTPAudioRx() { Close(); }

int tsRTPAudioRx::Open(int channel, trController* rtp, tcController* codec, ttController* transport,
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

void tsRTPAudioRx::SetVAD(unsigned short cnPayloadType, unsigned hangOverMs) {
  m_cnPayloadType = cnPayloadType;
  m_vadHangOver = hangOverMs;
}

void tsRTPAudioRx::SetDataCallback(void* function, void* user) {
  m_dataUser = user;
  m_dataCB = reinterpret_cast<tsAudioDataCB>(function);
}

int tsRTPAudioRx::Start(TS_Audio_Info info) {
  const char* missing = !m_trControl   ? "trControl is NULL"
                        : !m_tcControl ? "tcControl is NULL"
                        : !m_ttControl ? "ttControl is NULL"
                        : !m_pRTCP     ? "RTCP is NULL"
                        : !m_mixer     ? "Mixer is NULL"
                        : !m_DTMF      ? "DTMF is NULL"
                                       : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  if (info.codecId == 0) {
    ZT_LOGE("AudioRxSetCodecInfo failed");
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
    ZT_LOGE("AudioRxSetRTPInfo failed");
    return -1;
  }
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  m_rtpInfo.codecId = info.codecId;
  m_rtpInfo.payloadType = info.payloadType;
  m_rtpInfo.framesPerSecond = static_cast<qx_s32>(1000 / info.ptime);
  m_rtpInfo.ptime = info.ptime;
  m_rtpInfo.sampleRate = static_cast<qx_s32>(info.sampleRate);
  m_rtpInfo.eventPayloadType = info.dtmfPayloadType;
  const qx_u64 frameBytes = static_cast<qx_u64>(info.bitsPerSample / 8) * (info.sampleRate / 1000) * info.channels *
                            info.ptime;
  // A frame must leave room for a speaker request in the accumulation buffer.
  if (info.channels == 0 || info.bitsPerSample != 16 || info.sampleRate < 8000 || frameBytes == 0 ||
      frameBytes > static_cast<qx_u64>(kAccumulationBytes / 2)) {
    ZT_LOGE("AudioRxSetDeviceInfo failed");
    return -1;
  }
  m_deviceInfo[0] = info.channels;
  m_deviceInfo[1] = info.ptime;
  m_deviceInfo[2] = info.sampleRate;
  m_deviceInfo[3] = info.bitsPerSample;
  // A peer may send packets of any duration up to 200 ms (RFC 3551 4.2), whatever our ptime.
  const qx_u64 packetBytes = static_cast<qx_u64>(info.sampleRate) * info.channels * 2 / 5;
  m_decodeBytes = static_cast<qx_u32>(frameBytes > packetBytes ? frameBytes : packetBytes);
  if (!m_buffer) {
    m_buffer = new ZTBuffer();
    if (!m_buffer->alloc(m_decodeBytes, true)) {
      ZT_LOGE("AudioRxCreateBuffer failed");
      delete m_buffer;
      m_buffer = nullptr;
      return -1;
    }
  }
  m_frameSize = static_cast<int>(frameBytes);
  TC_AudioCodecInfo dec;
  dec.codecId = m_codec.codecId;
  if (!m_tcControl->createAudioDecoder(&dec)) {
    ZT_LOGE("AudioDecodingCreate Failed!!");
    return -1;
  }
  const int r = m_trControl->TR_DecCreate(m_rtpInfo);
  if (r < 1) {
    ZT_LOGE("TR_DecCreate Failed!!");
    m_tcControl->destroyAudioDecoder();
    return r;
  }
  m_trControl->SetVAD(m_cnPayloadType, m_vadHangOver);
  if (!m_tjControl) m_tjControl = new QXJitterBuffer();
  if (!m_tjControl->init(info.sampleRate, info.sampleRate * info.ptime / 1000, 1, 100)) {
    ZT_LOGE("_TSJitter init fail");
    Stop();
    return -1;
  }
  m_firstPull = false;
  m_mixer->init(info.channels, info.ptime, info.bitsPerSample, info.sampleRate);
  m_fill = 0;
  m_DTMF->DetectStart(static_cast<int>(info.dtmfPayloadType), static_cast<int>(info.sampleRate));
  m_ttControl->setRecvCallback(RxStreamCallBack, this);
  m_ttControl->startRecv();
  m_status = 1;
  tdController* device = tdController::GetSingleton();
  device->SetTASPKControlCB(m_channel, RxSPKCallBack, this);
  if (m_files.Armed()) m_files.Open(info.bitsPerSample, info.sampleRate);
  TD_AudioInfo audio = {static_cast<int>(info.channels), static_cast<int>(info.ptime),
                        static_cast<int>(info.sampleRate), static_cast<int>(info.bitsPerSample)};
  if (!device->SPK_Start(m_channel, audio)) return -1;
  m_status = 2;
  return 0;
}

void tsRTPAudioRx::Stop() {
  if (m_ttControl) m_ttControl->stopRecv();
  // After these two neither a packet nor a speaker pull runs any more.
  tdController::GetSingleton()->SPK_Stop(m_channel);
  if (m_Mutex) m_Mutex->lock();
  m_status = 0;
  delete m_buffer;
  m_buffer = nullptr;
  if (m_tcControl) m_tcControl->destroyAudioDecoder();
  if (m_trControl) m_trControl->TR_DecDestroy();
  delete m_tjControl;
  m_tjControl = nullptr;
  if (m_DTMF) m_DTMF->DetectStop();
  m_fill = 0;
  StopRecord();
  ReplaceDataStop();
  m_firstPull = false;
  m_paused = false;
  m_silence = false;
  m_haveSsrc = false;
  if (m_Mutex) m_Mutex->unlock();
}

void tsRTPAudioRx::Close() {
  if (m_status != 0) Stop();
  StopRecord();
  ReplaceDataStop();
  delete m_Mutex;
  m_Mutex = nullptr;
  m_files.FreeName();
  m_srtp = nullptr;
}

void tsRTPAudioRx::RxStreamCallBack(const void* packet, unsigned length, void* user) {
  tsRTPAudioRx* self = static_cast<tsRTPAudioRx*>(user);
  if (!self || !self->m_Mutex) return;
  ZTScopedMutex lock(self->m_Mutex);
  self->RxCallBack(packet, length);
}

int tsRTPAudioRx::decodeFrame(const qx_u8* payload, int length, qx_u32 timestamp) {
  qx_u8* pcm = m_buffer->get();
  unsigned written = 0;
  if (!m_tcControl->decodeAudioData(payload, static_cast<unsigned>(length), pcm, m_decodeBytes, &written)) {
    ZT_LOGW("AudioDecodingData Error");
    return -1;
  }
  // What the payload holds, placed by its timestamp: any packet duration plays whole.
  const qx_u32 samples = written / 2;
  const qx_u32 channels = m_codec.channels > 0 ? static_cast<qx_u32>(m_codec.channels) : 1;
  const qx_u32 whole = samples - samples % channels;
  if (whole > 0) m_tjControl->put(timestamp, reinterpret_cast<const qx_s16*>(pcm), whole);
  return static_cast<int>(whole / channels);
}

void tsRTPAudioRx::RxCallBack(const void* packet, unsigned length) {
  const char* missing = !m_trControl   ? "trControl is NULL"
                        : !m_tcControl ? "tcControl is NULL"
                        : !m_ttControl ? "ttControl is NULL"
                        : !m_tjControl ? "tjControl is NULL"
                        : !m_pRTCP     ? "RTCP is NULL"
                        : !m_buffer    ? "m_buffer is NULL"
                                       : nullptr;
  if (missing) {
    ZT_LOGW("%s", missing);
    return;
  }
  if (!packet || length == 0 || length > 0x7FFFFFFFu) return;
  int len = static_cast<int>(length);
  if (m_srtp) {
    packet = tsPathUnprotect(m_srtp, &m_srtpWork, packet, &len);
    if (!packet) return;
  }
  // One clock read serves the reception statistics and the depacketiser: the one nobody steps.
  const qx_u64 now = ZTMonotonicTick();
  // A packet of another source is neither played nor restarts the jitter buffer until that
  // source has come in sequence; a late one of the source it replaced never is (RFC 3550 A.1).
  if (!m_pRTCP->SetRemoteRTP(packet, static_cast<unsigned>(len), static_cast<qx_u32>(now))) return;
  qx_u8* payload = nullptr;
  int payloadLength = 0;
  int frames = 1;
  const int r = m_trControl->TR_Decoding(packet, len, &payload, &payloadLength, &frames, now);
  if (r < 1 || !payload) {
    ZT_LOGW("TR_Decoding Error!!! code : ret = %d", r);
    return;
  }
  if (r == 1) {
    m_silence = true;
    return;
  }
  if (r == 4) {
    m_DTMF->DetectDtmf(packet, len);
    return;
  }
  if (m_silence) {
    ZT_LOGI("Voice Active");
    m_tjControl->reset();
    m_silence = false;
  }
  // Another source took over the stream (a transfer, a switch of the media): its timestamps
  // start a new timeline. The decoder took the packet, so its header is whole.
  const qx_u8* header = static_cast<const qx_u8*>(packet);
  const qx_u32 ssrc = len >= 12 ? static_cast<qx_u32>(header[8]) << 24 | static_cast<qx_u32>(header[9]) << 16 |
                                      static_cast<qx_u32>(header[10]) << 8 | header[11]
                                : m_ssrc;
  if (m_haveSsrc && ssrc != m_ssrc) {
    ZT_LOGI("new source %08x after %08x, jitter buffer restarted", ssrc, m_ssrc);
    m_tjControl->reset();
  }
  m_haveSsrc = true;
  m_ssrc = ssrc;
  // The frames of a packet follow one another from the packet's timestamp.
  qx_u32 timestamp = static_cast<qx_u32>(m_trControl->TR_GetRecvTimeStamp());
  if (frames <= 1) {
    decodeFrame(payload, r, timestamp);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (m_trControl->TR_Decoding_Frame(&payload, &payloadLength) < 1 || !payload) {
      ZT_LOGI("Error Multi Frame");
      continue;
    }
    const int instants = decodeFrame(payload, payloadLength, timestamp);
    if (instants < 0) break;
    timestamp += static_cast<qx_u32>(instants);
  }
}

int tsRTPAudioRx::RxSPKCallBack(int event, int unused, void* buffer, int& length, void* user) {
  tsRTPAudioRx* self = static_cast<tsRTPAudioRx*>(user);
  return self ? self->RxSpkCallBack(event, unused, buffer, length) : -1;
}

void tsRTPAudioRx::gatherFrame() {
  qx_s16* frame = reinterpret_cast<qx_s16*>(m_accumulation + m_fill);
  const qx_u32 samples = static_cast<qx_u32>(m_frameSize / 2);
  qx_u32 got = 0;
  while (got < samples) {
    qx_u32 count = samples - got;
    m_tjControl->get(frame + got, count);
    if (count == 0) {
      // Nothing more to be had: the rest of the frame is silence.
      memset(frame + got, 0, (samples - got) * 2);
      break;
    }
    got += count;
  }
  m_fill += m_frameSize;
  if (m_files.Raw()) m_files.Raw()->record(frame, samples);
  teController::getSingleton().processRxData(frame, static_cast<int>(samples));
  if (m_files.Enh()) m_files.Enh()->record(frame, samples);
  if (m_mixer && m_mixer->isrecording()) m_mixer->recordrx(frame, samples);
}

int tsRTPAudioRx::RxSpkCallBack(int, int, void* buffer, int& length) {
  if (!m_tjControl) {
    ZT_LOGW("RxSpkCallBack _tjControl is NULL");
    return 0;
  }
  if (!buffer || length <= 0 || m_frameSize <= 0) return 0;
  if (length > kAccumulationBytes - m_frameSize) {
    ZT_LOGW("speaker request of %d bytes refused", length);
    memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  }
  if (!m_firstPull) {
    m_tjControl->reset();
    m_firstPull = true;
  }
  while (m_fill < length) gatherFrame();
  memcpy(buffer, m_accumulation, static_cast<size_t>(length));
  m_fill -= length;
  if (m_fill > 0) memmove(m_accumulation, m_accumulation + length, static_cast<size_t>(m_fill));
  if (m_fileReplace) {
    QXPcmReader* file = m_files.UserFile();
    if (file && file->isOpen()) {
      file->read(buffer, static_cast<qx_u32>(length));
      if (file->isEOF() && m_fileCB) m_fileCB(m_channel, 1, m_fileUser);
    } else {
      ReplaceDataStop();
    }
  }
  if (m_userReplace && m_userDataCB) m_userDataCB(m_channel, buffer, static_cast<unsigned>(length), m_userDataUser);
  if (m_paused) memset(buffer, 0xFF, static_cast<size_t>(length));
  if (m_dataCB) {
    m_dataCB(2, 0, buffer, length, m_dataUser);
    memset(buffer, 0xFF, static_cast<size_t>(length));
  }
  return length;
}

int tsRTPAudioRx::ReplaceDataStart(const char* path, bool loop, tsUserFileNotificationCB cb, void* user) {
  if (m_files.OpenUserFile(path, loop) != 0) return -1;
  m_fileCB = cb;
  m_fileUser = user;
  m_fileReplace = true;
  return 0;
}

int tsRTPAudioRx::ReplaceDataStop() {
  m_fileReplace = false;
  m_files.CloseUserFile();
  return 0;
}

int tsRTPAudioRx::ReplaceUserDataCallbackStart(tsUserDataCB cb, void* user) {
  if (m_userReplace) {
    ZT_LOGI("Replace UserData callback is Started!! ");
    return 0;
  }
  m_userDataCB = cb;
  m_userDataUser = user;
  m_userReplace = true;
  return 0;
}

int tsRTPAudioRx::ReplaceUserDataCallbackStop() {
  m_userReplace = false;
  return 0;
}

int tsRTPAudioRx::StartRecord(const char* prefix) {
  if (m_files.Arm(prefix) != 0) return -1;
  if (m_status != 0) {
    return m_files.Open(static_cast<qx_u32>(m_codec.bitsPerSample), static_cast<qx_u32>(m_codec.sampleRate));
  }
  return 0;
}

int tsRTPAudioRx::StopRecord() {
  m_files.Stop();
  return 0;
}
