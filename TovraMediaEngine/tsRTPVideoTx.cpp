#include "tsRTPVideoTx.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "ZTBuffer.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "tcController.h"
#include "tdController.h"
#include "trController.h"
#include "tsMediaPath.h"
#include "tsRTCPSession.h"
#include "ttController.h"

namespace {

// The largest side a frame buffer is made for; keeps width x height x 3 within 32 bits.
const qx_u32 kMaxSide = 4096;

// The capture sizes that stand in for CIF and QCIF when the camera refuses them.
struct CaptureFallback {
  int width, height, captureWidth, captureHeight, mode;
};
const CaptureFallback kFallbacks[] = {{352, 288, 320, 240, 1}, {176, 144, 160, 120, 2}};

bool AllocZeroed(ZTBuffer** buffer, qx_u32 size, const char* failure) {
  *buffer = new ZTBuffer();
  if (!(*buffer)->alloc(size, true) || !(*buffer)->setSize(size)) {
    ZT_LOGE("%s", failure);
    delete *buffer;
    *buffer = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool tsVideoCodecInfoFrom(const TS_Video_Info& info, _vCodecInfo* codec) {
  if (info.width == 0 || info.height == 0 || (info.width & 1) || (info.height & 1) || info.width > kMaxSide ||
      info.height > kMaxSide) {
    return false;
  }
  memset(codec, 0, sizeof(*codec));
  codec->codecId = static_cast<int>(info.codecId);
  memcpy(codec->codecText1, info.codecText1, sizeof(codec->codecText1));
  memcpy(codec->codecText2, info.codecText2, sizeof(codec->codecText2));
  codec->codecText1[sizeof(codec->codecText1) - 1] = '\0';
  codec->codecText2[sizeof(codec->codecText2) - 1] = '\0';
  codec->width = static_cast<int>(info.width);
  codec->height = static_cast<int>(info.height);
  codec->frameRate = info.frameRate;
  codec->bitrate = static_cast<int>(info.bitRate);
  return true;
}

bool tsVideoRtpInfoFrom(const TS_Video_Info& info, TR_RTPInfo* rtp) {
  if (info.payloadType > 127) return false;
  memset(rtp, 0, sizeof(*rtp));
  rtp->payloadType = info.payloadType;
  rtp->codecId = info.codecId;
  rtp->width = info.width;
  rtp->height = info.height;
  rtp->frameRate = info.frameRate;
  return true;
}

bool tsVideoSettingsFrom(const TS_Video_Info& info, bool send, _vCodecInfo* codec, TR_RTPInfo* rtp) {
  if (!tsVideoCodecInfoFrom(info, codec)) {
    ZT_LOGE(send ? "VideoTxSetCodecInfo failed" : "VideoRxSetCodecInfo failed");
    return false;
  }
  if (!tsVideoRtpInfoFrom(info, rtp)) {
    ZT_LOGE(send ? "VideoTxSetRTPInfo failed" : "VideoRxSetRTPInfo failed");
    return false;
  }
  return true;
}

tsRTPVideoTx::tsRTPVideoTx()
    : m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr), m_pRTCP(nullptr), m_buffer(nullptr),
      m_YUVbuffer(nullptr), m_RBGbuffer(nullptr), m_sourceHandler(nullptr), m_cameraFormat(TS_VIDEO_FORMAT_I420),
      m_captureMode(0), m_camera(0), m_cameraStarted(false), m_channel(-1), m_Mutex(nullptr), m_paused(false),
      m_srtp(nullptr), m_frames(0), m_keyAgainAt(1) {
  memset(&m_codec, 0, sizeof(m_codec));
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  memset(&m_yuvHandle, 0, sizeof(m_yuvHandle));
}

tsRTPVideoTx::~tsRTPVideoTx() { Close(); }

int tsRTPVideoTx::Open(int channel, trController* rtp, tcController* codec, ttController* transport,
                       tsRTCPVideo* rtcp) {
  if (tsPathCheckParts(rtp, codec, transport, rtcp) != 0 || tsPathMakeMutex(&m_Mutex) != 0) return -1;
  m_channel = channel;
  m_trControl = rtp;
  m_tcControl = codec;
  m_ttControl = transport;
  m_pRTCP = rtcp;
  return 0;
}

bool tsRTPVideoTx::partsPresent() const {
  const char* missing = tsPathMissingPart(m_trControl, m_tcControl, m_ttControl, m_pRTCP);
  if (missing) ZT_LOGE("%s", missing);
  return missing == nullptr;
}

bool tsRTPVideoTx::setUpDevice() {
  tdController* device = tdController::GetSingleton();
  TD_VideoInfo video = {m_camera};
  if (!device->Open(m_channel, video)) {
    ZT_LOGE("tdController Open Fail %d", static_cast<int>(m_camera));
    return false;
  }
  const int formats[] = {TS_VIDEO_FORMAT_I420, TS_VIDEO_FORMAT_RGB24, TS_VIDEO_FORMAT_YUYV};
  bool accepted = false;
  for (int format : formats) {
    if (device->SetVideoFormat(m_channel, format)) {
      m_cameraFormat = format;
      accepted = true;
      break;
    }
  }
  if (!accepted) {
    ZT_LOGE("tdController SetVideoFormat Fail");
    return false;
  }
  if (!device->SetVideoFPS(m_channel, m_codec.frameRate)) {
    ZT_LOGE("tdController SetVideoFPS Fail");
    return false;
  }
  m_captureMode = 0;
  if (!device->SetVideoSize(m_channel, m_codec.width, m_codec.height)) {
    for (const CaptureFallback& f : kFallbacks) {
      if (f.width == m_codec.width && f.height == m_codec.height &&
          device->SetVideoSize(m_channel, f.captureWidth, f.captureHeight)) {
        m_captureMode = f.mode;
      }
    }
    if (m_captureMode == 0) {
      ZT_LOGE("tdController SetVideoSize Fail");
      return false;
    }
  }
  if (!device->SetVideoCallback(m_channel, TxDeviceDataCallBack, this)) {
    ZT_LOGE("tdController SetVideoCallback Fail");
    return false;
  }
  return true;
}

bool tsRTPVideoTx::createBuffers() {
  const qx_u32 pixels = static_cast<qx_u32>(m_codec.width) * static_cast<qx_u32>(m_codec.height);
  if ((!m_buffer && !AllocZeroed(&m_buffer, pixels * 3, "m_buffer alloc fail")) ||
      (!m_YUVbuffer && !AllocZeroed(&m_YUVbuffer, pixels * 3 / 2, "m_YUVbuffer alloc fail")) ||
      (!m_RBGbuffer && !AllocZeroed(&m_RBGbuffer, pixels * 3, "m_RBGbuffer alloc fail"))) {
    freeBuffers();
    return false;
  }
  return true;
}

void tsRTPVideoTx::freeBuffers() {
  delete m_buffer;
  m_buffer = nullptr;
  delete m_YUVbuffer;
  m_YUVbuffer = nullptr;
  delete m_RBGbuffer;
  m_RBGbuffer = nullptr;
}

int tsRTPVideoTx::Start(TS_Video_Info& info) {
  if (!partsPresent()) return -1;
  if (m_cameraStarted) Stop();
  if (m_sourceHandler && m_sourceHandler->onSize) {
    m_sourceHandler->onSize(static_cast<int>(info.width), static_cast<int>(info.height));
  }
  if (!tsVideoSettingsFrom(info, true, &m_codec, &m_rtpInfo)) return -1;
  if (!setUpDevice()) {
    ZT_LOGE("VideoTxSetDeviceInfo failed");
    return -1;
  }
  if (!createBuffers()) {
    ZT_LOGE("VideoTxCreateBuffer failed");
    return -1;
  }
  // From here a failure releases what the start made, so that the next start finds none of it.
  if (!m_tcControl->createVideoEncoder(&m_codec)) {
    ZT_LOGE("VideoEncodingCreate Failed!!");
    release();
    return -1;
  }
  const int r = m_trControl->TR_EncCreate(m_rtpInfo, m_buffer->get());
  if (r < 1) {
    ZT_LOGE("TR_EncCreate Failed!!");
    release();
    return r;
  }
  m_trControl->SetTREncodeControlCB(TXEncodedRTPCallBack, this);
  tsm_yuv_util_init();
  tsm_InitYuvHandle(&m_yuvHandle, m_codec.width, m_codec.height, 1);
  {
    // A third of a second into the stream (any frame rate within the codec's bounds).
    const double third = m_codec.frameRate / 3;
    ZTScopedMutex lock(m_Mutex);
    m_frames = 0;
    m_keyAgainAt = third >= 1 && third < 1000 ? static_cast<qx_u32>(third) : 1;
  }
  m_cameraStarted = tdController::GetSingleton()->CAM_Start(m_channel) != 0;
  if (!m_cameraStarted) {
    ZT_LOGE("CAM_Start fail");
    release();
    return -1;
  }
  return 0;
}

void tsRTPVideoTx::release() {
  ZTScopedMutex lock(m_Mutex);
  m_cameraStarted = false;
  m_tcControl->destroyVideoEncoder();
  m_trControl->TR_EncDestroy();
  freeBuffers();
  m_cameraFormat = TS_VIDEO_FORMAT_I420;
  m_captureMode = 0;
  m_paused = false;
}

void tsRTPVideoTx::Stop() {
  // The camera is stopped first; the mutex then waits for a frame still in progress.
  if (m_cameraStarted) tdController::GetSingleton()->CAM_Stop(m_channel);
  if (m_tcControl && m_trControl && m_Mutex) {
    release();
  } else {
    freeBuffers();
    m_cameraStarted = false;
  }
}

void tsRTPVideoTx::Close() {
  if (m_cameraStarted || m_buffer) Stop();
  delete m_Mutex;
  m_Mutex = nullptr;
  m_srtp = nullptr;
}

int tsRTPVideoTx::SetCamera(int index) {
  if (index < 0) return -1;
  m_camera = index;
  int result = 0;
  if (m_cameraStarted && !tdController::GetSingleton()->SetCamera(m_channel, static_cast<unsigned>(index))) {
    result = -1;
  }
  if (m_tcControl) m_tcControl->fastUpdateVideo();
  return result;
}

void tsRTPVideoTx::TxDeviceDataCallBack(int event, const void* frame, unsigned& length, void* user) {
  tsRTPVideoTx* self = static_cast<tsRTPVideoTx*>(user);
  if (!self || !self->m_Mutex) return;
  ZTScopedMutex lock(self->m_Mutex);
  self->TxDeviceCallBack(event, frame, length);
}

const qx_u8* tsRTPVideoTx::toI420(const void* frame, unsigned length, unsigned* i420Length) {
  const qx_u8* in = static_cast<const qx_u8*>(frame);
  qx_u8* yuv = m_YUVbuffer->get();
  const qx_u32 yuvSize = m_YUVbuffer->getSize();
  qx_u8* rgb = m_RBGbuffer->get();
  const qx_u32 rgbSize = m_RBGbuffer->getSize();
  const bool preview = m_sourceHandler && m_sourceHandler->onPicture;
  const qx_u8* out = yuv;
  int r = 0;
  if (m_captureMode != 0) {
    const int w = m_captureMode == 1 ? 320 : 160;
    const int h = m_captureMode == 1 ? 240 : 120;
    switch (m_cameraFormat) {
      case TS_VIDEO_FORMAT_YUYV: r = tsm_YUYV_to_YUV420_Diff(&m_yuvHandle, in, length, yuv, yuvSize, w, h); break;
      case TS_VIDEO_FORMAT_I420: r = tsm_YUV420_to_YUV420_Diff(&m_yuvHandle, in, length, yuv, yuvSize, w, h); break;
      default: r = tsm_RGB24_to_YUV420_Diff(&m_yuvHandle, in, length, yuv, yuvSize, w, h); break;
    }
  } else if (m_cameraFormat == TS_VIDEO_FORMAT_YUYV) {
    r = tsm_YUYV_to_YUV420(&m_yuvHandle, in, length, yuv, yuvSize);
  } else if (m_cameraFormat == TS_VIDEO_FORMAT_I420) {
    out = in;
  } else {
    r = tsm_RGB24_to_YUV420(&m_yuvHandle, in, length, yuv, yuvSize);
    if (r == 0 && preview) memcpy(rgb, in, rgbSize);
  }
  if (r != 0) {
    ZT_LOGW("camera frame of %u bytes refused", length);
    return nullptr;
  }
  *i420Length = out == in ? length : yuvSize;
  if (preview) {
    const bool rgbCamera = m_captureMode == 0 && m_cameraFormat == TS_VIDEO_FORMAT_RGB24;
    if (rgbCamera || tsm_YUV420_to_RGB24(&m_yuvHandle, out, *i420Length, rgb, rgbSize) == 0) {
      m_sourceHandler->onPicture(rgb, m_yuvHandle.width * m_yuvHandle.height * 3, 0, 3);
    }
  }
  return out;
}

void tsRTPVideoTx::TxDeviceCallBack(int, const void* frame, unsigned& length) {
  if (!partsPresent()) return;
  const char* missing = !m_buffer      ? "m_buffer alloc failed"
                        : !m_YUVbuffer ? "m_YUVbuffer alloc failed"
                        : !m_RBGbuffer ? "m_RBGbuffer alloc failed"
                                       : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return;
  }
  if (!frame || length == 0) return;
  // The encoder takes I420 at the negotiated size only, so other camera frames are converted
  // also when no preview is asked for.
  unsigned i420Length = 0;
  const qx_u8* i420 = toI420(frame, length, &i420Length);
  if (!i420) return;
  // Paused (on hold): the frame is not encoded; its time passes, no sequence number (RFC 3550
  // 5.1), so the peer counts nothing lost when we send again.
  if (m_paused) {
    m_trControl->TR_SkipFrame();
    return;
  }
  // The first key frame may pass a peer whose receive path is not running yet (it starts when
  // the answer is taken there), and without feedback nothing asks for another before the next
  // group: a key frame again a third of a second in, so the first picture is never seconds late.
  if (m_frames++ == m_keyAgainAt) m_tcControl->fastUpdateVideo();
  unsigned encoded = m_buffer->getSize();
  if (!m_tcControl->encodeVideoData(i420, i420Length, m_buffer->get(), encoded)) {
    ZT_LOGE("VideoEncodingData Error");
    return;
  }
  int ignored = 0;
  const int r = m_trControl->TR_Encoding(m_buffer->get(), static_cast<int>(encoded), nullptr, &ignored, 0);
  if (r < 1) ZT_LOGE("TR_Encoding Error!!! code : ret = %d", r);
}

void tsRTPVideoTx::TXEncodedRTPCallBack(int flag, void* packet, int length, void* user) {
  tsRTPVideoTx* self = static_cast<tsRTPVideoTx*>(user);
  if (self) self->TXRTPCallBack(flag, packet, length);
}

void tsRTPVideoTx::TXRTPCallBack(int flag, void* packet, int length) {
  if (flag != 0 || !m_ttControl || !packet || length <= 0) return;
  int len = length;
  // Counted before SRTP, which leaves the header and adds a tag the report does not count.
  if (m_pRTCP) m_pRTCP->SetLocalRTP(packet, static_cast<unsigned>(length));
  if (m_srtp) {
    // The packetiser's packet buffer has room for the tag after the packet.
    if (srtp_protect(m_srtp, packet, &len) != srtp_err_status_ok) {
      ZT_LOGE("Fail to encrypt an RTP packet");
      return;
    }
  }
  if (!m_ttControl->send(packet, static_cast<unsigned>(len), 1)) ZT_LOGW("Send Fail!!");
}
