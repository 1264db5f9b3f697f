// The process-wide owner of the media engine's state: whether the engine exists, and eight
// audio and eight video channels (streamers) indexed by channel id. Every channel operation of
// the media API arrives here, has its id checked and is forwarded to the channel's streamer.
// Brackets the SRTP library's life. Called from the application's controlling thread (the
// put operations also from its receiving thread); takes no lock.
#ifndef TS_STREAM_MANAGER_H
#define TS_STREAM_MANAGER_H

#include "TsMediaTypes.h"
#include "ZTTypes.h"
#include "tsAudioStreamer.h"

class tsVideoStreamer;
struct TS_Video_SourceHandler;
struct TS_Video_RenderHandler;

class tsStreamManager {
 public:
  static const int kChannels = 8;

  static tsStreamManager& GetSingleton();

  bool IsMediaEngineCreated() const { return m_engineCreated; }
  TS_Media_Error TS_Media_EngineCreate(void* arg);
  TS_Media_Error TS_Media_EngineDestroy();
  TS_Media_Error TS_Media_SetProperty(unsigned key, long value);
  TS_Media_Error TS_Media_GetProperty(unsigned key, long& value);
  bool CheckAudioChannel(int id) const;
  bool CheckVideoChannel(int id) const;

  int TS_Audio_ChannelCreate();
  TS_Media_Error TS_Audio_ChannelDestroy(int id);
  TS_Media_Error TS_Audio_SetExtCallback(int id, tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser);
  TS_Media_Error TS_Audio_PutExtRtpData(int id, const void* packet, unsigned length);
  TS_Media_Error TS_Audio_PutExtRtcpData(int id, const void* packet, unsigned length);
  TS_Media_Error TS_Audio_SetSecurity(int id, TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp,
                                      const char* sendKey, const char* receiveKey);
  TS_Media_Error TS_Audio_StreamStart(int id, bool send, bool receive);
  TS_Media_Error TS_Audio_StartTx(int id);
  TS_Media_Error TS_Audio_StartRx(int id);
  TS_Media_Error TS_Audio_StreamStop(int id);
  TS_Media_Error TS_Audio_StopTx(int id);
  TS_Media_Error TS_Audio_StopRx(int id);
  TS_Media_Error TS_Audio_TxPause(int id);
  TS_Media_Error TS_Audio_TxResume(int id);
  TS_Media_Error TS_Audio_RxPause(int id);
  TS_Media_Error TS_Audio_RxResume(int id);
  TS_Media_Error TS_Audio_Record(int id, const char* path);
  TS_Media_Error TS_Audio_StartRecord(int id, const char* path, int fileType);
  TS_Media_Error TS_Audio_StopRecord(int id);
  TS_Media_Error TS_Audio_SendDTMF(int id, int event);
  TS_Media_Error TS_Audio_SetVADMode(int id, unsigned short type, unsigned hangover);
  TS_Media_Error TS_Audio_SetMute(int id, bool mute);
  TS_Media_Error TS_Audio_UserDataStart(int id, const char* path, bool loop, TS_Media_TransType type,
                                        tsUserFileNotificationCB callback, void* user);
  TS_Media_Error TS_Audio_UserDataStop(int id, TS_Media_TransType type);
  TS_Media_Error TS_Audio_UserDataCallbackStart(int id, tsUserDataCB callback, void* user, TS_Media_TransType type);
  TS_Media_Error TS_Audio_UserDataCallbackStop(int id, TS_Media_TransType type);
  TS_Media_Error TS_Audio_SetDTMFDetectCallback(int id, tsDTMFDetectCB callback, void* user);
  int TS_Audio_GetRTCPStatistics(int id, int selector);
  TS_Media_Error TS_Audio_SetRTCPSend(int id, bool on);
  TS_Media_Error TS_Audio_SetSocketOption(int id, TS_Media_Protocol protocol, TS_Media_Socket_Option option,
                                          const void* value, unsigned length);
  TS_Media_Error TS_Audio_SetProperty(int id, unsigned key, long value);
  TS_Media_Error TS_Audio_GetProperty(int id, unsigned key, long& value);
  int TS_Audio_GetChannelState(int id);
  TS_Media_Error TS_Audio_SetAudioNegoInfo(int id, const TS_Audio_Info* record);
  TS_Media_Error TS_Audio_SetKeepAlive(int id, bool on, unsigned interval);
  TS_Media_Error TS_Audio_SetPath(TS_Audio_Path path);
  static int TS_Audio_GetCodecCnt();
  static const char* TS_Audio_GetCodecName(unsigned index);

  int TS_Video_ChannelCreate();
  TS_Media_Error TS_Video_ChannelDestroy(int id);
  TS_Media_Error TS_Video_SetExtCallback(int id, tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser);
  TS_Media_Error TS_Video_PutExtRtpData(int id, const void* packet, unsigned length);
  TS_Media_Error TS_Video_PutExtRtcpData(int id, const void* packet, unsigned length);
  TS_Media_Error TS_Video_SetSecurity(int id, TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp,
                                      const char* sendKey, const char* receiveKey);
  TS_Media_Error TS_Video_StreamStart(int id, bool send, bool receive);
  TS_Media_Error TS_Video_StartTx(int id);
  TS_Media_Error TS_Video_StartRx(int id);
  TS_Media_Error TS_Video_StreamStop(int id);
  TS_Media_Error TS_Video_StopTx(int id);
  TS_Media_Error TS_Video_StopRx(int id);
  TS_Media_Error TS_Video_TxPause(int id);
  TS_Media_Error TS_Video_TxResume(int id);
  TS_Media_Error TS_Video_RxPause(int id);
  TS_Media_Error TS_Video_RxResume(int id);
  int TS_Video_GetRTCPStatistics(int id, int selector);
  TS_Media_Error TS_Video_SetRTCPSend(int id, bool on);
  TS_Media_Error TS_Video_SetSocketOption(int id, TS_Media_Protocol protocol, TS_Media_Socket_Option option,
                                          const void* value, unsigned length);
  TS_Media_Error TS_Video_SetProperty(int id, unsigned key, long value);
  TS_Media_Error TS_Video_GetProperty(int id, unsigned key, long& value);
  int TS_Video_GetChannelState(int id);
  TS_Media_Error TS_Video_SetVideoNegoInfo(int id, const TS_Video_Info* record);
  TS_Media_Error TS_Video_SetKeepAlive(int id, bool on, unsigned interval);
  TS_Media_Error TS_Video_SetParameterSets(int id, const char* sprop);
  TS_Media_Error TS_Video_SetTxCallBack(int id, TS_Video_SourceHandler* handler);
  TS_Media_Error TS_Video_SetRxCallBack(int id, TS_Video_RenderHandler* handler);
  TS_Media_Error TS_Video_SetDisplayPositionTx(int id, unsigned a, unsigned b, unsigned c, unsigned d);
  TS_Media_Error TS_Video_SetDisplayPositionRx(int id, unsigned a, unsigned b, unsigned c, unsigned d);
  static TS_Media_Error TS_Video_SetCamera(unsigned camera);
  static int TS_Video_GetCodecCnt();
  static const char* TS_Video_GetCodecName(unsigned index);

  // Nothing calls these; they do nothing.
  TS_Media_Error TS_Audio_RecordingStart() { return 0; }
  TS_Media_Error TS_Audio_RecordingStop() { return 0; }
  int TS_Audio_GetMic() { return 0; }
  int TS_Audio_GetSpk() { return 0; }
  TS_Media_Error TS_Audio_SetMic() { return 0; }
  TS_Media_Error TS_Audio_SetSpk() { return 0; }
  TS_Media_Error TS_Audio_SetMicVolume() { return 0; }
  TS_Media_Error TS_Audio_SetSpkVolume() { return 0; }
  int TS_Audio_GetMicVolume() { return 0; }
  int TS_Audio_GetSpkVolume() { return 0; }
  int TS_Audio_GetMicCnt() { return 1; }
  int TS_Audio_GetSpkCnt() { return 1; }
  TS_Media_Error TS_Video_UserDataStart() { return 0; }
  TS_Media_Error TS_Video_UserDataStop() { return 0; }
  TS_Media_Error TS_Video_RecordingStart() { return 0; }
  TS_Media_Error TS_Video_RecordingStop() { return 0; }
  int TS_Video_CameraCnt() { return 0; }
  int TS_Video_GetCamera() { return 0; }
  TS_Media_Error TS_Setting_SetProperty() { return 0; }
  TS_Media_Error TS_Setting_GetProperty() { return 0; }

 private:
  tsStreamManager();
  ~tsStreamManager();
  tsStreamManager(const tsStreamManager&) = delete;
  tsStreamManager& operator=(const tsStreamManager&) = delete;

  // Destroys and frees video slot i when it holds a channel.
  void destroyVideo(int i);
  tsAudioStreamer* audio(int id) const { return CheckAudioChannel(id) ? m_audio[id] : nullptr; }
  tsVideoStreamer* video(int id) const { return CheckVideoChannel(id) ? m_video[id] : nullptr; }

  tsAudioStreamer* m_audio[kChannels];
  tsVideoStreamer* m_video[kChannels];
  bool m_engineCreated;
};

#endif
