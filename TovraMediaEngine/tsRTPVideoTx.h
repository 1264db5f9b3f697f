// Send path of one video channel: each camera frame (device controller's camera thread, under
// the path's mutex) is brought to I420 at the negotiated size, previewed through the
// application's source handler, encoded, packetised, protected, sent and counted by the RTCP
// session. Created, opened, started and stopped by the video streamer on the application's
// thread.
#ifndef TS_RTP_VIDEO_TX_H
#define TS_RTP_VIDEO_TX_H

#include <atomic>

#include "TRRtp.h"
#include "TsMediaTypes.h"
#include "ZTTypes.h"
#include "tcCodecFilter.h"
#include "tsm_yuv_util.h"

class ZTBuffer;
class ZTMutex;
class tcController;
class trController;
class tsRTCPVideo;
class ttController;
struct srtp_ctx_t_;

// The negotiated codec of one video direction, as the codec controller takes it.
typedef TC_VideoCodecInfo _vCodecInfo;

// Camera formats of the device controller.
enum { TS_VIDEO_FORMAT_RGB24 = 0, TS_VIDEO_FORMAT_I420 = 1, TS_VIDEO_FORMAT_YUYV = 2 };

// Copies the codec and RTP settings of a negotiated record; false when the size cannot be
// framed (not even, empty, or beyond 4096 on a side) or the payload type is not 7 bits.
bool tsVideoCodecInfoFrom(const TS_Video_Info& info, _vCodecInfo* codec);
bool tsVideoRtpInfoFrom(const TS_Video_Info& info, TR_RTPInfo* rtp);
// Both copies, each failure with its direction's message ("VideoTxSetCodecInfo failed", ...).
bool tsVideoSettingsFrom(const TS_Video_Info& info, bool send, _vCodecInfo* codec, TR_RTPInfo* rtp);

class tsRTPVideoTx {
 public:
  tsRTPVideoTx();
  ~tsRTPVideoTx();
  tsRTPVideoTx(const tsRTPVideoTx&) = delete;
  tsRTPVideoTx& operator=(const tsRTPVideoTx&) = delete;

  int Open(int channel, trController* rtp, tcController* codec, ttController* transport, tsRTCPVideo* rtcp);
  int Start(TS_Video_Info& info);
  void Stop();
  void Close();
  void Pause() { m_paused = true; }
  void Resume() { m_paused = false; }
  void SetSourceHandler(TS_Video_SourceHandler* handler) { m_sourceHandler = handler; }
  void SetSrtpContext(srtp_ctx_t_* ctx) { m_srtp = ctx; }
  int SetCamera(int index);

  void TxDeviceCallBack(int event, const void* frame, unsigned& length);
  static void TxDeviceDataCallBack(int event, const void* frame, unsigned& length, void* user);
  void TXRTPCallBack(int flag, void* packet, int length);
  static void TXEncodedRTPCallBack(int flag, void* packet, int length, void* user);

  bool IsCameraStarted() const { return m_cameraStarted; }
  int GetCameraFormat() const { return m_cameraFormat; }
  int GetCaptureMode() const { return m_captureMode; }

 private:
  bool partsPresent() const;
  bool setUpDevice();
  bool createBuffers();
  void freeBuffers();
  void release();
  // The camera frame as I420 at the negotiated size, the preview made when a handler is set;
  // null (one log line) when the frame does not fit its format.
  const qx_u8* toI420(const void* frame, unsigned length, unsigned* i420Length);

  trController* m_trControl;
  tcController* m_tcControl;
  ttController* m_ttControl;
  tsRTCPVideo* m_pRTCP;
  _vCodecInfo m_codec;
  TR_RTPInfo m_rtpInfo;
  ZTBuffer* m_buffer;
  ZTBuffer* m_YUVbuffer;
  ZTBuffer* m_RBGbuffer;
  TS_Video_SourceHandler* m_sourceHandler;
  TSM_YuvHandle m_yuvHandle;
  int m_cameraFormat;
  int m_captureMode;
  std::atomic<int> m_camera;
  std::atomic<bool> m_cameraStarted;
  int m_channel;
  ZTMutex* m_Mutex;
  std::atomic<bool> m_paused;
  srtp_ctx_t_* m_srtp;
  // Camera frames taken since the start (under m_Mutex), and the one made a key frame again.
  qx_u32 m_frames;
  qx_u32 m_keyAgainAt;
};

#endif
