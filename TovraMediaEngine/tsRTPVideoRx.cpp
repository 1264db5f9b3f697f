#include "tsRTPVideoRx.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "ZTBuffer.h"
#include "ZTEvent.h"
#include "ZTLinkedList.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "ZTPlatform.h"
#include "ZTThread.h"
#include "tcController.h"
#include "tdController.h"
#include "trController.h"
#include "tsMediaPath.h"
#include "tsRTCPSession.h"
#include "ttController.h"

tsRTPVideoRx::tsRTPVideoRx()
    : m_trControl(nullptr), m_tcControl(nullptr), m_ttControl(nullptr), m_pRTCP(nullptr), m_buffer(nullptr),
      m_RBGbuffer(nullptr), m_shownWidth(0), m_shownHeight(0), m_channel(-1), m_renderHandler(nullptr), m_decodeThread(nullptr),
      m_decodeEvent(nullptr), m_decodeList(nullptr), m_decodeListLock(nullptr), m_paused(false), m_srtp(nullptr),
      m_sourceKnown(false), m_sourceSsrc(0), m_probationLength(0),
      m_paramSetsDue(false), m_started(false) {
  memset(&m_codec, 0, sizeof(m_codec));
  memset(&m_rtpInfo, 0, sizeof(m_rtpInfo));
  memset(&m_yuvHandle, 0, sizeof(m_yuvHandle));
}

tsRTPVideoRx::~tsRTPVideoRx() { Close(); }

int tsRTPVideoRx::Open(int channel, trController* rtp, tcController* codec, ttController* transport,
                       tsRTCPVideo* rtcp) {
  if (tsPathCheckParts(rtp, codec, transport, rtcp) != 0) return -1;
  m_channel = channel;
  m_trControl = rtp;
  m_tcControl = codec;
  m_ttControl = transport;
  m_pRTCP = rtcp;
  return 0;
}

bool tsRTPVideoRx::startDecodeThread() {
  const char* failure = nullptr;
  m_decodeListLock = new ZTMutex();
  if (!m_decodeListLock->init(true)) {
    failure = "m_decodeListLock init() fail";
  } else {
    m_decodeList = new ZTLinkedList(16, false);
    m_decodeEvent = new ZTEvent();
    if (!m_decodeEvent->init()) {
      failure = "m_decodeEvent init() fail";
    } else {
      m_decodeThread = new ZTThread();
      m_decodeThread->setArg(this);
      m_decodeThread->setThreadProc(DecodeProc);
      if (!m_decodeThread->start(1, false)) failure = "m_decodeThread start() fail";
    }
  }
  if (failure) {
    ZT_LOGE("%s", failure);
    delete m_decodeThread;
    m_decodeThread = nullptr;
    freeDecodeList();
    return false;
  }
  return true;
}

bool tsRTPVideoRx::SetParameterSets(const qx_u8* units, qx_u32 length) {
  if (m_started) {
    ZT_LOGW("parameter sets refused while receiving");
    return false;
  }
  if (!units || length == 0) {
    m_paramSets.setSize(0);
    return true;
  }
  qx_u8* copy = m_paramSets.alloc(length, false);
  if (!copy || !m_paramSets.setSize(length)) return false;
  memcpy(copy, units, length);
  return true;
}

int tsRTPVideoRx::Start(TS_Video_Info info) {
  const char* missing = tsPathMissingPart(m_trControl, m_tcControl, m_ttControl, m_pRTCP);
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  if (m_started) Stop();
  if (m_renderHandler && m_renderHandler->onSize) {
    m_renderHandler->onSize(static_cast<int>(info.width), static_cast<int>(info.height));
  }
  if (!tsVideoSettingsFrom(info, false, &m_codec, &m_rtpInfo)) return -1;
  m_rtpInfo.frameRate = 0;
  const qx_u32 pixels = info.width * info.height;
  m_buffer = new ZTBuffer();
  m_RBGbuffer = new ZTBuffer();
  const bool i420 = m_buffer->alloc(pixels * 3 / 2, true) && m_buffer->setSize(pixels * 3 / 2);
  if (!i420 || !m_RBGbuffer->alloc(pixels * 3, true) || !m_RBGbuffer->setSize(pixels * 3)) {
    ZT_LOGE("%s", i420 ? "m_RBGbuffer alloc fail" : "m_buffer alloc fail");
    ZT_LOGE("VideoRxCreateBuffer failed");
    release();
    return -1;
  }
  // From here a failure releases what the start made, so that the next start finds none of it.
  if (!m_tcControl->createVideoDecoder(&m_codec)) {
    ZT_LOGE("VideoDecodingCreate Failed");
    release();
    return -1;
  }
  const int r = m_trControl->TR_DecCreate(m_rtpInfo);
  if (r < 1) {
    ZT_LOGE("TR_DecCreate Failed!!");
    release();
    return r;
  }
  // Set before the decode thread can use them.
  tsm_yuv_util_init();
  tsm_InitYuvHandle(&m_yuvHandle, m_codec.width, m_codec.height, 1);
  m_shownWidth = m_codec.width;
  m_shownHeight = m_codec.height;
  m_paramSetsDue = m_paramSets.getSize() > 0;
  m_sourceKnown = false;
  m_probationLength = 0;
  if (!startDecodeThread()) {
    release();
    return -1;
  }
  m_started = true;
  m_trControl->SetTRDecodeControlCB(RxRTPStreamCallBack, this);
  m_ttControl->setRecvCallback(RxStreamCallBack, this);
  m_ttControl->startRecv();
  tdController* device = tdController::GetSingleton();
  device->SetVideoSize(m_channel, m_codec.width, m_codec.height);
  if (!device->Display_Start(m_channel)) {
    ZT_LOGE("Display_Start fail");
    // Nothing to stop on a display that did not start.
    m_started = false;
    Stop();
    return -1;
  }
  return 0;
}

void tsRTPVideoRx::stopDecodeThread() {
  if (m_decodeThread) {
    m_decodeThread->stop();
    if (m_decodeEvent) m_decodeEvent->set();
    m_decodeThread->join();
    delete m_decodeThread;
    m_decodeThread = nullptr;
  }
}

void tsRTPVideoRx::freeDecodeList() {
  if (m_decodeList) {
    while (!m_decodeList->isEmpty()) delete static_cast<ZTBuffer*>(m_decodeList->removeHead());
  }
  delete m_decodeList;
  m_decodeList = nullptr;
  delete m_decodeListLock;
  m_decodeListLock = nullptr;
  delete m_decodeEvent;
  m_decodeEvent = nullptr;
}

void tsRTPVideoRx::release() {
  stopDecodeThread();
  freeDecodeList();
  if (m_tcControl) m_tcControl->destroyVideoDecoder();
  if (m_trControl) m_trControl->TR_DecDestroy();
  delete m_buffer;
  m_buffer = nullptr;
  delete m_RBGbuffer;
  m_RBGbuffer = nullptr;
  m_paused = false;
}

void tsRTPVideoRx::Stop() {
  // Reception and frame delivery end first, then the decode thread, and only then what they use.
  if (m_ttControl) {
    m_ttControl->stopRecv();
    m_ttControl->setRecvCallback(nullptr, nullptr);
  }
  if (m_trControl) m_trControl->SetTRDecodeControlCB(nullptr, nullptr);
  const bool displayed = m_started;
  m_started = false;
  stopDecodeThread();
  freeDecodeList();
  if (displayed) tdController::GetSingleton()->Display_Stop(m_channel);
  release();
}

void tsRTPVideoRx::Close() {
  if (m_started || m_buffer) Stop();
  m_srtp = nullptr;
}

void tsRTPVideoRx::RxStreamCallBack(const void* packet, unsigned length, void* user) {
  tsRTPVideoRx* self = static_cast<tsRTPVideoRx*>(user);
  if (self) self->RxCallBack(packet, length);
}

void tsRTPVideoRx::RxCallBack(const void* packet, unsigned length) {
  if (!m_trControl) {
    ZT_LOGW("trControl is NULL");
    return;
  }
  if (!m_pRTCP) {
    ZT_LOGW("RTCP is NULL");
    return;
  }
  if (!packet || length == 0 || length > 0x7FFFFFFFu) return;
  int len = static_cast<int>(length);
  if (m_srtp) {
    packet = tsPathUnprotect(m_srtp, &m_srtpWork, packet, &len);
    if (!packet) return;
  }
  const qx_u64 now = ZTMonotonicTick();
  if (!admit(static_cast<const qx_u8*>(packet), len, now)) return;
  if (m_paused) return;
  decode(packet, len, now);
}

void tsRTPVideoRx::decode(const void* packet, int length, qx_u64 now) {
  const int r = m_trControl->TR_Decoding(packet, length, nullptr, nullptr, nullptr, now);
  if (r < 0) ZT_LOGW("TR_Decoding Error!!! ret = %d", r);
}

bool tsRTPVideoRx::admit(const qx_u8* packet, int length, qx_u64 now) {
  // One packet kept is all a source on probation has sent before the one that takes it.
  static_assert(tsRTCPSession::kProbation == 2, "the packets kept must cover the probation");
  if (!m_pRTCP->SetRemoteRTP(packet, static_cast<unsigned>(length), static_cast<qx_u32>(now))) {
    // Another source, not (yet) taken, or a late packet of the one replaced (RFC 3550 A.1):
    // neither decoded nor a restart of the reassembly. Kept for when its source is taken.
    qx_u8* copy = m_probation.alloc(static_cast<qx_u32>(length), false);
    m_probationLength = copy ? static_cast<qx_u32>(length) : 0;
    if (copy) memcpy(copy, packet, static_cast<size_t>(length));
    return false;
  }
  qx_u16 seq;
  qx_u32 ts;
  qx_u32 ssrc;
  if (!tsRTCPSession::ReadRtpHeader(packet, static_cast<unsigned>(length), &seq, &ts, &ssrc)) return true;
  if (m_sourceKnown && ssrc == m_sourceSsrc) return true;
  // A source taken: its packet before this one goes first, so that its first picture starts
  // at its first packet.
  m_sourceKnown = true;
  m_sourceSsrc = ssrc;
  const qx_u8* kept = m_probation.get();
  qx_u16 keptSeq;
  qx_u32 keptSsrc;
  if (m_probationLength > 0 && !m_paused &&
      tsRTCPSession::ReadRtpHeader(kept, m_probationLength, &keptSeq, &ts, &keptSsrc) && keptSsrc == ssrc &&
      static_cast<qx_u16>(keptSeq + 1) == seq) {
    decode(kept, static_cast<int>(m_probationLength), now);
  }
  m_probationLength = 0;
  return true;
}

void tsRTPVideoRx::RxRTPStreamCallBack(int flag, void* frame, int length, void* user) {
  tsRTPVideoRx* self = static_cast<tsRTPVideoRx*>(user);
  if (self) self->RxRTPCallBack(flag, frame, length);
}

void tsRTPVideoRx::RxRTPCallBack(int flag, void* frame, int length) {
  if (flag != 0 || !frame || length <= 0 || !m_decodeList || !m_decodeListLock || !m_decodeEvent) return;
  ZTBuffer* copy = new ZTBuffer();
  if (!copy->alloc(static_cast<qx_u32>(length), false) || !copy->setSize(static_cast<qx_u32>(length))) {
    delete copy;
    return;
  }
  memcpy(copy->get(), frame, static_cast<size_t>(length));
  bool queued = false;
  {
    ZTScopedMutex lock(m_decodeListLock);
    if (m_decodeList->getCount() < kMaxQueuedFrames) {
      m_decodeList->addTail(copy);
      queued = true;
    }
  }
  if (!queued) {
    ZT_LOGW("decode list full, frame of %d bytes dropped", length);
    delete copy;
  }
  m_decodeEvent->set();
}

void* tsRTPVideoRx::DecodeProc(ZTThread* thread) {
  tsRTPVideoRx* self = static_cast<tsRTPVideoRx*>(thread->getArg());
  if (self) self->DecodeSubProc(thread);
  return nullptr;
}

bool tsRTPVideoRx::followPictureSize() {
  int w = 0;
  int h = 0;
  m_tcControl->videoPictureSize(&w, &h);
  if (w <= 0 || h <= 0 || (w == m_shownWidth && h == m_shownHeight)) return true;
  // The decoder bounds the size by its level; the conversion takes up to 16384 on a side.
  const qx_u64 pixels = static_cast<qx_u64>(w) * static_cast<qx_u64>(h);
  if (w > 16384 || h > 16384 || pixels * 3 > 0xFFFFFFFFu) {
    ZT_LOGW("picture of %dx%d not shown", w, h);
    return false;
  }
  const qx_u32 i420 = static_cast<qx_u32>(pixels * 3 / 2);
  const qx_u32 rgb = static_cast<qx_u32>(pixels * 3);
  if (!m_buffer->alloc(i420, false) || !m_buffer->setSize(i420) || !m_RBGbuffer->alloc(rgb, false) ||
      !m_RBGbuffer->setSize(rgb)) {
    ZT_LOGW("picture of %dx%d not shown: no buffer", w, h);
    return false;
  }
  ZT_LOGI("received pictures now %dx%d (were %dx%d)", w, h, m_shownWidth, m_shownHeight);
  m_shownWidth = w;
  m_shownHeight = h;
  tsm_InitYuvHandle(&m_yuvHandle, w, h, 1);
  tdController::GetSingleton()->SetVideoSize(m_channel, w, h);
  if (m_renderHandler && m_renderHandler->onSize) m_renderHandler->onSize(w, h);
  return true;
}

ZTBuffer* tsRTPVideoRx::takeFrame() {
  ZTScopedMutex lock(m_decodeListLock);
  return m_decodeList->isEmpty() ? nullptr : static_cast<ZTBuffer*>(m_decodeList->removeHead());
}

void tsRTPVideoRx::DecodeSubProc(ZTThread* thread) {
  const char* missing = !m_tcControl        ? "tcControl is NULL"
                        : !m_decodeEvent    ? "decode event is NULL"
                        : !m_buffer         ? "m_buffer is NULL"
                        : !m_RBGbuffer      ? "m_RBGbuffer is NULL"
                        : !m_decodeListLock ? "m_decodeListLock is NULL"
                                            : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return;
  }
  tdController* device = tdController::GetSingleton();
  for (;;) {
    if (m_decodeEvent->wait(ZTEvent::kInfinite) < 0) {
      ZT_LOGE("decode event wait fail");
      return;
    }
    for (;;) {
      if (thread->isStopping()) return;
      ZTBuffer* frame = takeFrame();
      if (!frame) break;
      if (m_paramSetsDue) {
        // The sets given out of band come first: frames without their own can then decode.
        m_paramSetsDue = false;
        m_tcControl->decodeVideoData(m_paramSets.get(), m_paramSets.getSize(), m_buffer->get(), m_buffer->getSize());
      }
      const bool decoded =
          m_tcControl->decodeVideoData(frame->get(), frame->getSize(), m_buffer->get(), m_buffer->getSize());
      delete frame;
      // A frame that does not decode is dropped; the frames queued behind it go on at once.
      if (!decoded || !followPictureSize()) continue;
      // Parameter sets alone decode to no picture: nothing new to show. A picture larger than
      // the buffers were is written once they have grown.
      if (!m_tcControl->videoPictureWritten() &&
          !m_tcControl->writeHeldVideoPicture(m_buffer->get(), m_buffer->getSize())) {
        continue;
      }
      const qx_u32 i420Size = m_buffer->getSize();
      const qx_u32 rgbSize = m_RBGbuffer->getSize();
      if (m_renderHandler && m_renderHandler->onPicture &&
          tsm_YUV420_to_RGB24(&m_yuvHandle, m_buffer->get(), i420Size, m_RBGbuffer->get(), rgbSize) == 0) {
        m_renderHandler->onPicture(m_RBGbuffer->get(), static_cast<int>(rgbSize), 0, 3);
      }
      device->SetDisplayData(0, m_buffer->get(), static_cast<int>(i420Size));
    }
  }
}
