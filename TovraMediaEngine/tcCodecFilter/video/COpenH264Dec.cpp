#include "COpenH264Dec.h"

#include <string.h>

#include "ZTCheck.h"

COpenH264Dec::COpenH264Dec()
    : m_decoder(nullptr), m_param(), m_bufInfo(), m_width(0), m_height(0), m_spsSeen(false), m_calls(0), m_wrote(false),
      m_held() {}

COpenH264Dec::~COpenH264Dec() { Close(); }

void COpenH264Dec::Close() {
  if (m_decoder) {
    m_decoder->Uninitialize();
    WelsDestroyDecoder(m_decoder);
    m_decoder = nullptr;
  }
}

bool COpenH264Dec::createDec(const TC_VideoCodecInfo* info) {
  if (ZT_IS_BAD_PTR(info)) {
    return false;
  }
  if (info->width <= 0 || info->height <= 0 || (info->width & 1) || (info->height & 1)) {
    ZT_LOGW("invalid size %dx%d", info->width, info->height);
    return false;
  }
  memset(&m_param, 0, sizeof m_param);
  m_param.uiTargetDqLayer = 255;
  m_param.sVideoProperty.size = 8;
  m_param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  m_width = info->width;
  m_height = info->height;
  ZT_LOGI("Decoder Create Size width = %d, height = %d", m_width, m_height);
  if (WelsCreateDecoder(&m_decoder) != 0 || !m_decoder) {
    m_decoder = nullptr;
    ZT_LOGW("Decoder Create fail");
    return false;
  }
  if (m_decoder->Initialize(&m_param) != 0) {
    ZT_LOGW("Decoder Initialize fail");
    Close();
    return false;
  }
  m_spsSeen = false;
  m_calls = 0;
  return true;
}

bool COpenH264Dec::decode(const void* data, unsigned length, void* frame, unsigned capacity) {
  if (!m_decoder || ZT_IS_BAD_PTR(data) || ZT_IS_BAD_PTR(frame)) {
    return false;
  }
  const unsigned char* in = static_cast<const unsigned char*>(data);
  m_wrote = false;
  m_held[0] = m_held[1] = m_held[2] = nullptr;
  if (!m_spsSeen) {
    // Nothing decodes before a sequence parameter set; units before it in its access unit do.
    if (!holdsSps(in, length)) {
      return false;
    }
    m_spsSeen = true;
  }
  ++m_calls;
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  memset(&m_bufInfo, 0, sizeof m_bufInfo);
  m_bufInfo.uiInBsTimeStamp = m_calls;
  const DECODING_STATE rc = m_decoder->DecodeFrameNoDelay(in, static_cast<int>(length), planes, &m_bufInfo);
  if (rc != dsErrorFree) {
    ZT_LOGW("iBufferStatus ret %d Status %d", static_cast<int>(rc), m_bufInfo.iBufferStatus);
    return true;
  }
  if (m_bufInfo.iBufferStatus != 1) {
    ZT_LOGD("iBufferStatus Status %d", m_bufInfo.iBufferStatus);
    return true;
  }
  const int w = m_bufInfo.UsrData.sSystemBuffer.iWidth;
  const int h = m_bufInfo.UsrData.sSystemBuffer.iHeight;
  if (w <= 0 || h <= 0 || (w & 1) || (h & 1)) {
    ZT_LOGW("Decoder Size %dx%d, %dx%d", w, h, m_width, m_height);
    return false;
  }
  if (w != m_width || h != m_height) {
    // A new SPS's size: the pictures follow it.
    ZT_LOGI("Decoder Size %dx%d, %dx%d", w, h, m_width, m_height);
    m_width = w;
    m_height = h;
  }
  m_wrote = Write2Buffer(planes, frame, capacity);
  if (!m_wrote) {
    // Kept for writeHeldPicture into a frame of the new size.
    for (int p = 0; p < 3; ++p) m_held[p] = planes[p];
  }
  return true;
}

bool COpenH264Dec::writeHeldPicture(void* frame, unsigned capacity) {
  if (!m_held[0] || ZT_IS_BAD_PTR(frame)) return false;
  m_wrote = Write2Buffer(m_held, frame, capacity);
  if (m_wrote) m_held[0] = m_held[1] = m_held[2] = nullptr;
  return m_wrote;
}

bool COpenH264Dec::holdsSps(const unsigned char* in, unsigned length) {
  // Each NAL unit follows a 00 00 01 start code (a four-byte one ends the same way).
  for (unsigned i = 0; i + 3 < length; ++i) {
    if (in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1) {
      if ((in[i + 3] & 0x1F) == 7) return true;
      i += 2;
    }
  }
  return false;
}

bool COpenH264Dec::Write2Buffer(unsigned char* const planes[3], void* frame, unsigned capacity) {
  const uint64_t need = static_cast<uint64_t>(m_width) * m_height * 3 / 2;
  if (need > capacity) {
    ZT_LOGW("picture of %u bytes does not fit %u", static_cast<unsigned>(need), capacity);
    return false;
  }
  const int lumaStride = m_bufInfo.UsrData.sSystemBuffer.iStride[0];
  const int chromaStride = m_bufInfo.UsrData.sSystemBuffer.iStride[1];
  unsigned char* out = static_cast<unsigned char*>(frame);
  for (int row = 0; row < m_height; ++row, out += m_width) {
    memcpy(out, planes[0] + static_cast<ptrdiff_t>(row) * lumaStride, m_width);
  }
  for (int p = 1; p <= 2; ++p) {
    for (int row = 0; row < m_height / 2; ++row, out += m_width / 2) {
      memcpy(out, planes[p] + static_cast<ptrdiff_t>(row) * chromaStride, m_width / 2);
    }
  }
  return true;
}
