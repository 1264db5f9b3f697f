// One video channel of the media engine: owns its send and receive paths, RTCP session and its
// RTP, codec and transport controllers; keeps the negotiated parameters, builds the SRTP
// contexts, picks own sockets or the external transport, runs the keep-alive of a receive-only
// channel and starts and stops the two directions. Driven by the stream manager on the
// application's thread; no lock of its own.
#ifndef TS_VIDEO_STREAMER_H
#define TS_VIDEO_STREAMER_H

#include "TsMediaTypes.h"
#include "ZTTypes.h"
#include "tsAudioStreamer.h"

class ZTBuffer;
class tcController;
class trController;
class tsRTCPVideo;
class tsRTPVideoRx;
class tsRTPVideoTx;
class ttController;
struct srtp_ctx_t_;

class tsVideoStreamer {
 public:
  static const qx_u32 kKeepAliveSize = 20;

  tsVideoStreamer();
  ~tsVideoStreamer();
  tsVideoStreamer(const tsVideoStreamer&) = delete;
  tsVideoStreamer& operator=(const tsVideoStreamer&) = delete;

  TS_Media_Error ChannelCreate(int channel);
  void ChannelDestroy();
  TS_Media_Error SetNegoInfo(const TS_Video_Info* info);
  TS_Media_Error SetExtCallback(tsExtTransCB rtp, void* rtpUser, tsExtTransCB rtcp, void* rtcpUser);
  TS_Media_Error PutExtRtpData(const void* packet, unsigned length);
  TS_Media_Error PutExtRtcpData(const void* packet, unsigned length);
  TS_Media_Error SetSecurity(TS_Media_SRTPAlgorithm algorithm, bool sendRtcp, bool receiveRtcp, const char* sendKey,
                             const char* receiveKey);
  TS_Media_Error SetKeepAlive(bool enable, unsigned interval);
  TS_Media_Error SetSocketOption(TS_Media_Protocol protocol, TS_Media_Socket_Option option, const void* value,
                                 unsigned length);
  TS_Media_Error StreamStart(bool send, bool receive);
  TS_Media_Error StartTx();
  TS_Media_Error StartRx();
  TS_Media_Error StreamStop();
  TS_Media_Error StopTx();
  TS_Media_Error StopRx();
  TS_Media_Error TxPause();
  TS_Media_Error TxResume();
  TS_Media_Error RxPause();
  TS_Media_Error RxResume();
  TS_Media_Error SetTxCallBack(TS_Video_SourceHandler* handler);
  TS_Media_Error SetRxCallBack(TS_Video_RenderHandler* handler);
  TS_Media_Error SetDisplayPositionTx(unsigned a, unsigned b, unsigned c, unsigned d);
  TS_Media_Error SetDisplayPositionRx(unsigned a, unsigned b, unsigned c, unsigned d);
  TS_Media_Error SetCamera(unsigned camera);
  int GetRTCPStatistics(int selector);
  TS_Media_Error SetRTCPSend(bool on);
  TS_Media_Error SetProperty(unsigned key, long value);
  TS_Media_Error GetProperty(unsigned key, long& value);
  int GetState() const;
  static int GetCodecCnt();
  static const char* GetCodecName(unsigned index);

  int CameraCnt() { return 0; }
  int GetCamera() { return 0; }
  TS_Media_Error UserDataStart() { return 0; }
  TS_Media_Error UserDataStop() { return 0; }
  TS_Media_Error RecordingStart() { return 0; }
  TS_Media_Error RecordingStop() { return 0; }

  static void ExtSendRTP(const void* packet, unsigned length, void* streamer);
  static void ExtSendRTCP(const void* packet, unsigned length, void* streamer);

  int GetChannel() const { return m_channel; }
  bool IsInitialised() const { return m_initialised; }

 private:
  TS_Media_Error ChannelInit();
  void ChannelDeinit();
  void freeSrtp();
  bool startKeepAlive(const char* failure);
  bool sendMayStart() const;
  bool receiveMayStart() const;

  tsExtTransCB m_extRtp;
  void* m_extRtpUser;
  tsExtTransCB m_extRtcp;
  void* m_extRtcpUser;
  tsRTPVideoTx* m_Tx;
  tsRTPVideoRx* m_Rx;
  tsRTCPVideo* m_RTCP;
  TS_Video_Info m_info;
  trController* m_trControl;
  tcController* m_tcControl;
  ttController* m_ttControl;
  bool m_txStarted;
  bool m_rxStarted;
  bool m_txPaused;
  bool m_rxPaused;
  bool m_keepAlive;
  qx_u32 m_keepAliveInterval;
  unsigned m_localView[4];
  unsigned m_remoteView[4];
  int m_channel;
  bool m_initialised;
  qx_u8 m_rtpTos;
  qx_u8 m_rtcpTos;
  srtp_ctx_t_* m_srtpSend;
  srtp_ctx_t_* m_srtpRecv;
  ZTBuffer* m_sendKey;
  ZTBuffer* m_recvKey;
};

#endif
