// Receive path of one audio channel: each received RTP packet (transport's receive thread, or
// the application's in external mode, under the path's mutex) is unprotected, counted by the
// RTCP session, depacketised, handed to DTMF detection or decoded into the jitter buffer; each
// speaker pull (device's playback thread, without that mutex) takes frames from the jitter
// buffer through the receive effects, the tap and the replacements. Created, opened, started
// and stopped by the audio streamer.
#ifndef TS_RTP_AUDIO_RX_H
#define TS_RTP_AUDIO_RX_H

#include <atomic>

#include "TRRtp.h"
#include "TsMediaTypes.h"
#include "ZTBuffer.h"
#include "ZTTypes.h"
#include "tsRTPAudioTx.h"

class QXJitterBuffer;

class tsRTPAudioRx {
 public:
  static const int kAccumulationBytes = 3840;

  tsRTPAudioRx();
  ~tsRTPAudioRx();
  tsRTPAudioRx(const tsRTPAudioRx&) = delete;
  tsRTPAudioRx& operator=(const tsRTPAudioRx&) = delete;

  int Open(int channel, trController* rtp, tcController* codec, ttController* transport, tsRTCPAudio* rtcp,
           QXMixerRecorder* mixer, tsDTMFManager* dtmf);
  int Start(TS_Audio_Info info);
  void Stop();
  void Close();
  int getStatus() const { return m_status; }
  void RxCallBack(const void* packet, unsigned length);
  static void RxStreamCallBack(const void* packet, unsigned length, void* user);
  int RxSpkCallBack(int event, int unused, void* buffer, int& length);
  static int RxSPKCallBack(int event, int unused, void* buffer, int& length, void* user);

  void Pause() { m_paused = true; }
  void Resume() { m_paused = false; }
  void SetSrtpContext(srtp_ctx_t_* ctx) { m_srtp = ctx; }
  void SetVAD(unsigned short cnPayloadType, unsigned hangOverMs);
  void SetDataCallback(void* function, void* user);
  int ReplaceDataStart(const char* path, bool loop, tsUserFileNotificationCB cb, void* user);
  int ReplaceDataStop();
  int ReplaceUserDataCallbackStart(tsUserDataCB cb, void* user);
  int ReplaceUserDataCallbackStop();
  int StartRecord(const char* prefix);
  int StopRecord();

 private:
  // Decodes one codec frame into the jitter buffer at the given timestamp; the sample instants
  // it held, or -1 when it did not decode.
  int decodeFrame(const qx_u8* payload, int length, qx_u32 timestamp);
  void gatherFrame();

  trController* m_trControl;
  tcController* m_tcControl;
  ttController* m_ttControl;
  QXJitterBuffer* m_tjControl;
  tsRTCPAudio* m_pRTCP;
  tsDTMFManager* m_DTMF;
  _aCodecInfo m_codec;
  TR_RTPInfo m_rtpInfo;
  qx_u32 m_deviceInfo[4];
  ZTBuffer* m_buffer;  // decoded PCM of one packet, up to 200 ms
  qx_u32 m_decodeBytes;
  ZTBuffer m_srtpWork;  // a received SRTP packet, unprotected here (receive thread)
  int m_channel;
  ZTMutex* m_Mutex;
  qx_u8 m_accumulation[kAccumulationBytes];
  int m_frameSize;
  int m_fill;
  std::atomic<int> m_status;
  // The raw and processed recorders, their file name and the user file.
  tsAudioPathFiles m_files;
  QXMixerRecorder* m_mixer;
  std::atomic<bool> m_fileReplace;
  std::atomic<bool> m_paused;
  bool m_firstPull;
  qx_u16 m_cnPayloadType;
  unsigned m_vadHangOver;
  bool m_silence;
  // The SSRC of the stream in the jitter buffer (receive thread); another one restarts it.
  bool m_haveSsrc;
  qx_u32 m_ssrc;
  tsAudioDataCB m_dataCB;
  void* m_dataUser;
  std::atomic<bool> m_userReplace;
  tsUserDataCB m_userDataCB;
  void* m_userDataUser;
  tsUserFileNotificationCB m_fileCB;
  void* m_fileUser;
  srtp_ctx_t_* m_srtp;
};

#endif
