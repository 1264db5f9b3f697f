// One video channel of the media engine: owns its send and receive paths, RTCP session and its
// RTP, codec and transport controllers; keeps the negotiated parameters, builds the SRTP
// contexts, picks own sockets or the external transport, runs the keep-alive of a receive-only
// channel and starts and stops the two directions. Driven by the stream manager on the
// application's thread; no lock of its own.
#ifndef TS_VIDEO_STREAMER_H
#define TS_VIDEO_STREAMER_H

#include "TsMediaTypes.h"
#include "ZTBuffer.h"
#include "ZTTypes.h"
#include "tsRTCPSession.h"
#include "tsRTPVideoRx.h"
#include "tsRTPVideoTx.h"
#include "tsStreamerBase.h"

class tsVideoStreamer : public tsStreamerBase<tsRTPVideoTx, tsRTPVideoRx, tsRTCPVideo> {
 public:
  tsVideoStreamer();
  ~tsVideoStreamer();
  tsVideoStreamer(const tsVideoStreamer&) = delete;
  tsVideoStreamer& operator=(const tsVideoStreamer&) = delete;

  TS_Media_Error ChannelCreate(int channel);
  void ChannelDestroy();
  TS_Media_Error SetNegoInfo(const TS_Video_Info* info);
  // The peer's sprop-parameter-sets (RFC 6184 8.1), used from the next receive start; null or
  // empty forgets them.
  TS_Media_Error SetParameterSets(const char* sprop);
  TS_Media_Error PutExtRtpData(const void* packet, unsigned length);
  TS_Media_Error PutExtRtcpData(const void* packet, unsigned length);
  TS_Media_Error SetKeepAlive(bool enable, unsigned interval);
  TS_Media_Error StreamStart(bool send, bool receive);
  TS_Media_Error StartTx();
  TS_Media_Error StartRx();
  TS_Media_Error StreamStop();
  TS_Media_Error StopTx();
  TS_Media_Error StopRx();
  TS_Media_Error SetTxCallBack(TS_Video_SourceHandler* handler);
  TS_Media_Error SetRxCallBack(TS_Video_RenderHandler* handler);
  TS_Media_Error SetDisplayPositionTx(unsigned a, unsigned b, unsigned c, unsigned d);
  TS_Media_Error SetDisplayPositionRx(unsigned a, unsigned b, unsigned c, unsigned d);
  TS_Media_Error SetCamera(unsigned camera);
  TS_Media_Error SetProperty(unsigned key, long value);
  TS_Media_Error GetProperty(unsigned key, long& value);
  static int GetCodecCnt();
  static const char* GetCodecName(unsigned index);

  int CameraCnt() { return 0; }
  int GetCamera() { return 0; }
  TS_Media_Error UserDataStart() { return 0; }
  TS_Media_Error UserDataStop() { return 0; }
  TS_Media_Error RecordingStart() { return 0; }
  TS_Media_Error RecordingStop() { return 0; }

 private:
  TS_Media_Error ChannelInit();
  void ChannelDeinit();
  bool sendMayStart() const;
  bool receiveMayStart() const;
  bool startReceive();

  TS_Video_Info m_info;
  ZTBuffer m_paramSets;
  unsigned m_localView[4];
  unsigned m_remoteView[4];
};

#endif
