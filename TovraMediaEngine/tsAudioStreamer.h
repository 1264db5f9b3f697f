// One audio channel of the media engine: owns its send and receive paths, RTCP session, RTP,
// codec and transport controllers, mixing recorder and DTMF manager; keeps the negotiated
// parameters, builds the SRTP contexts, picks own sockets or the external transport, runs the
// keep-alive and starts and stops the two directions. Driven by the stream manager on the
// application's thread; no lock of its own.
#ifndef TS_AUDIO_STREAMER_H
#define TS_AUDIO_STREAMER_H

#include "TsMediaTypes.h"
#include "ZTTypes.h"
#include "tsStreamerBase.h"

class QXMixerRecorder;
class tsDTMFManager;
class tsRTCPAudio;
class tsRTPAudioRx;
class tsRTPAudioTx;

typedef int TS_Media_TransType;  // 0 the sent audio, otherwise the played audio
typedef int TS_Audio_Path;

class tsAudioStreamer : public tsStreamerBase<tsRTPAudioTx, tsRTPAudioRx, tsRTCPAudio> {
 public:
  tsAudioStreamer();
  ~tsAudioStreamer();
  tsAudioStreamer(const tsAudioStreamer&) = delete;
  tsAudioStreamer& operator=(const tsAudioStreamer&) = delete;

  TS_Media_Error ChannelCreate(int channel);
  void ChannelDestroy();
  TS_Media_Error SetNegoInfo(const TS_Audio_Info* info);
  TS_Media_Error PutExtRtpData(const void* packet, unsigned length);
  TS_Media_Error PutExtRtcpData(const void* packet, unsigned length);
  TS_Media_Error SetKeepAlive(bool enable, unsigned interval);
  TS_Media_Error StreamStart(bool send, bool receive);
  TS_Media_Error StartTx();
  TS_Media_Error StartRx();
  TS_Media_Error StreamStop();
  TS_Media_Error StopTx();
  TS_Media_Error StopRx();
  TS_Media_Error SendDTMF(int event);
  TS_Media_Error SetVAD(unsigned short cnPayloadType, unsigned hangOverMs);
  TS_Media_Error SetMute(bool on);
  TS_Media_Error UserDataStart(const char* path, bool loop, TS_Media_TransType type, tsUserFileNotificationCB cb,
                               void* user);
  TS_Media_Error UserDataStop(TS_Media_TransType type);
  TS_Media_Error UserDataCallbackStart(tsUserDataCB cb, void* user, TS_Media_TransType type);
  TS_Media_Error UserDataCallbackStop(TS_Media_TransType type);
  TS_Media_Error Record(const char* prefix);
  TS_Media_Error RecordStart(const char* path);
  TS_Media_Error RecordStop();
  TS_Media_Error SetDTMFDetectCallback(int channel, tsDTMFDetectCB cb, void* user);
  TS_Media_Error SetPath(TS_Audio_Path path);
  TS_Media_Error SetProperty(unsigned key, long value);
  TS_Media_Error GetProperty(unsigned key, long& value);
  static int GetCodecCnt();
  static const char* GetCodecName(unsigned index);

  TS_Media_Error RecordingStart() { return 0; }
  TS_Media_Error RecordingStop() { return 0; }
  int GetMicCnt() { return 0; }
  int GetSpkCnt() { return 0; }
  int GetMic() { return 0; }
  int GetSpk() { return 0; }
  TS_Media_Error SetMic(int) { return 0; }
  TS_Media_Error SetSpk(int) { return 0; }
  TS_Media_Error SetMicVolume(int) { return 0; }
  TS_Media_Error SetSpkVolume(int) { return 0; }
  int GetMicVolume() { return 0; }
  int GetSpkVolume() { return 0; }

 private:
  TS_Media_Error ChannelInit();
  void ChannelDeinit();

  TS_Audio_Info m_info;
  QXMixerRecorder* m_MixerRecorder;
  tsDTMFManager* m_DTMF;
};

#endif
