// Receive path of one video channel: each received RTP packet (transport's receive thread, or
// the application's in external mode) is unprotected, counted by the RTCP session and
// depacketised; each reassembled frame is queued for the path's own decode thread, which
// decodes it, hands an RGB24 copy to the application's render handler and shows the I420
// picture on the display. Created, opened, started and stopped by the video streamer.
#ifndef TS_RTP_VIDEO_RX_H
#define TS_RTP_VIDEO_RX_H

#include <atomic>

#include "TRRtp.h"
#include "TsMediaTypes.h"
#include "ZTBuffer.h"
#include "ZTTypes.h"
#include "tsRTPVideoTx.h"
#include "tsm_yuv_util.h"

class ZTEvent;
class ZTLinkedList;
class ZTMutex;
class ZTThread;

class tsRTPVideoRx {
 public:
  // Frames waiting for the decoder beyond this are dropped: a peer sending faster than we
  // decode must not grow the queue without end.
  static const qx_u32 kMaxQueuedFrames = 100;

  tsRTPVideoRx();
  ~tsRTPVideoRx();
  tsRTPVideoRx(const tsRTPVideoRx&) = delete;
  tsRTPVideoRx& operator=(const tsRTPVideoRx&) = delete;

  int Open(int channel, trController* rtp, tcController* codec, ttController* transport, tsRTCPVideo* rtcp);
  int Start(TS_Video_Info info);
  void Stop();
  void Close();
  void Pause() { m_paused = true; }
  void Resume() { m_paused = false; }
  void SetRenderHandler(TS_Video_RenderHandler* handler) { m_renderHandler = handler; }
  void SetSrtpContext(srtp_ctx_t_* ctx) { m_srtp = ctx; }
  // H.264 parameter sets given out of band (Annex B units), decoded before the first frame of
  // each start (RFC 6184 8.1); set while the path is stopped.
  bool SetParameterSets(const qx_u8* units, qx_u32 length);

  void RxCallBack(const void* packet, unsigned length);
  static void RxStreamCallBack(const void* packet, unsigned length, void* user);
  void RxRTPCallBack(int flag, void* frame, int length);
  static void RxRTPStreamCallBack(int flag, void* frame, int length, void* user);
  static void* DecodeProc(ZTThread* thread);

  bool IsStarted() const { return m_started; }

 private:
  void DecodeSubProc(ZTThread* thread);
  // Whether a received packet is of the source being received, to be decoded; keeps the last
  // packet of a source on probation and gives it first when that source is taken.
  bool admit(const qx_u8* packet, int length, qx_u64 now);
  void decode(const void* packet, int length, qx_u64 now);
  bool startDecodeThread();
  void stopDecodeThread();
  void freeDecodeList();
  void release();
  ZTBuffer* takeFrame();
  // Buffers, colour conversion, display and render handler follow the decoder's picture size
  // (decode thread); false when that size cannot be had.
  bool followPictureSize();

  trController* m_trControl;
  tcController* m_tcControl;
  ttController* m_ttControl;
  tsRTCPVideo* m_pRTCP;
  _vCodecInfo m_codec;
  TR_RTPInfo m_rtpInfo;
  ZTBuffer* m_buffer;
  ZTBuffer* m_RBGbuffer;
  TSM_YuvHandle m_yuvHandle;
  int m_shownWidth;  // size of the pictures shown now (decode thread)
  int m_shownHeight;
  int m_channel;
  TS_Video_RenderHandler* m_renderHandler;
  ZTThread* m_decodeThread;
  ZTEvent* m_decodeEvent;
  ZTLinkedList* m_decodeList;
  ZTMutex* m_decodeListLock;
  std::atomic<bool> m_paused;
  srtp_ctx_t_* m_srtp;
  ZTBuffer m_srtpWork;  // a received SRTP packet, unprotected here (receive thread)
  // Receive thread: the source being decoded, and the last packet of another source, not
  // decoded (none while the length is 0).
  bool m_sourceKnown;
  qx_u32 m_sourceSsrc;
  ZTBuffer m_probation;
  qx_u32 m_probationLength;
  ZTBuffer m_paramSets;
  bool m_paramSetsDue;  // decode thread: the sets go to the decoder before the next frame
  std::atomic<bool> m_started;
};

#endif
