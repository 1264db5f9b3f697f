#include "tcController.h"

#include "CG711Filter.h"
#include "COpenH264Dec.h"
#include "COpenH264Enc.h"
#include "ZTCheck.h"

namespace {

const char* const kAudioNames[] = {"G.711u", "G.711a"};
const char* const kVideoNames[] = {"H.264"};

bool audioWithoutFilter(int id) { return id >= TS_CODEC_G729 && id <= TS_CODEC_AUDIO_15; }
bool videoWithoutFilter(int id) {
  return id == TS_CODEC_H263 || id == TS_CODEC_H263_1998 || id == TS_CODEC_VP8 || id == 21;
}

template <typename T>
void destroy(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

tcController::tcController()
    : m_audioEnc(nullptr), m_audioDec(nullptr), m_videoEnc(nullptr), m_videoDec(nullptr), m_codecMode(-1) {}

tcController::~tcController() {
  destroyAudioEncoder();
  destroyAudioDecoder();
  destroyVideoEncoder();
  destroyVideoDecoder();
}

bool tcController::createAudioEncoder(const TC_AudioCodecInfo* enc) {
  if (ZT_IS_BAD_PTR(enc)) {
    return false;
  }
  if (m_audioEnc) {
    ZT_LOGW("encoder is already created");
    return false;
  }
  if (enc->codecId == TS_CODEC_PCMU) {
    m_audioEnc = new CG711UEnc();
  } else if (enc->codecId == TS_CODEC_PCMA) {
    m_audioEnc = new CG711AEnc();
  } else if (audioWithoutFilter(enc->codecId)) {
    ZT_LOGW("encoder alloc fail");
    return false;
  } else {
    ZT_LOGW("Unsupported codec type");
    return false;
  }
  if (!m_audioEnc) {
    ZT_LOGW("encoder alloc fail");
    return false;
  }
  if (m_codecMode != -1) {
    m_audioEnc->setCodecMode(m_codecMode);
  }
  return m_audioEnc->createEnc(enc);
}

bool tcController::createAudioDecoder(const TC_AudioCodecInfo* dec) {
  if (ZT_IS_BAD_PTR(dec)) {
    return false;
  }
  if (m_audioDec) {
    ZT_LOGW("decoder is already created");
    return false;
  }
  if (dec->codecId == TS_CODEC_PCMU) {
    m_audioDec = new CG711UDec();
  } else if (dec->codecId == TS_CODEC_PCMA) {
    m_audioDec = new CG711ADec();
  } else if (audioWithoutFilter(dec->codecId)) {
    ZT_LOGW("decoder alloc fail");
    return false;
  } else {
    ZT_LOGW("Unsupported codec type");
    return false;
  }
  if (!m_audioDec) {
    ZT_LOGW("decoder alloc fail");
    return false;
  }
  return m_audioDec->createDec(dec);
}

bool tcController::encodeAudioData(const void* pcm, unsigned length, void* out, unsigned& count) {
  if (!m_audioEnc) {
    ZT_LOGW("encoder is not created");
    return false;
  }
  return m_audioEnc->encode(pcm, length, out, count);
}

bool tcController::decodeAudioData(const void* data, unsigned length, void* pcm, unsigned capacity,
                                   unsigned* written) {
  if (written) *written = 0;
  if (!m_audioDec) {
    ZT_LOGW("decoder is not created");
    return false;
  }
  return m_audioDec->decode(data, length, pcm, capacity, written);
}

bool tcController::createVideoEncoder(const TC_VideoCodecInfo* enc) {
  if (ZT_IS_BAD_PTR(enc)) {
    return false;
  }
  if (m_videoEnc) {
    ZT_LOGW("encoder is already created");
    return false;
  }
  if (enc->codecId == TS_CODEC_H264) {
    m_videoEnc = new COpenH264Enc();
  } else if (videoWithoutFilter(enc->codecId)) {
    ZT_LOGW("encoder alloc fail");
    return false;
  } else {
    ZT_LOGW("Unsupported codec type");
    return false;
  }
  if (!m_videoEnc) {
    ZT_LOGW("encoder alloc fail");
    return false;
  }
  if (m_codecMode != -1) {
    m_videoEnc->setCodecMode(m_codecMode);
  }
  return m_videoEnc->createEnc(enc);
}

bool tcController::createVideoDecoder(const TC_VideoCodecInfo* dec) {
  if (ZT_IS_BAD_PTR(dec)) {
    return false;
  }
  if (m_videoDec) {
    ZT_LOGW("decoder is already created");
    return false;
  }
  if (dec->codecId == TS_CODEC_H264) {
    m_videoDec = new COpenH264Dec();
  } else if (videoWithoutFilter(dec->codecId)) {
    ZT_LOGW("decoder alloc fail");
    return false;
  } else {
    ZT_LOGW("Unsupported codec type");
    return false;
  }
  if (!m_videoDec) {
    ZT_LOGW("decoder alloc fail");
    return false;
  }
  return m_videoDec->createDec(dec);
}

bool tcController::encodeVideoData(const void* frame, unsigned length, void* out, unsigned& outLength) {
  if (!m_videoEnc) {
    ZT_LOGW("encoder is not created");
    return false;
  }
  return m_videoEnc->encode(frame, length, out, outLength);
}

bool tcController::decodeVideoData(const void* data, unsigned length, void* frame, unsigned capacity) {
  if (!m_videoDec) {
    ZT_LOGW("decoder is not created");
    return false;
  }
  return m_videoDec->decode(data, length, frame, capacity);
}

void tcController::videoPictureSize(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (m_videoDec) m_videoDec->pictureSize(width, height);
}

bool tcController::writeHeldVideoPicture(void* frame, unsigned capacity) {
  return m_videoDec && m_videoDec->writeHeldPicture(frame, capacity);
}

void tcController::destroyAudioEncoder() { destroy(m_audioEnc); }
void tcController::destroyAudioDecoder() { destroy(m_audioDec); }
void tcController::destroyVideoEncoder() { destroy(m_videoEnc); }
void tcController::destroyVideoDecoder() { destroy(m_videoDec); }

bool tcController::fastUpdateVideo() {
  if (!m_videoEnc) {
    ZT_LOGW("encoder is not created");
    return false;
  }
  return m_videoEnc->fastUpdateVideo();
}

void tcController::setCodecMode(int mode) {
  m_codecMode = mode;
  if (m_audioEnc) {
    m_audioEnc->setCodecMode(mode);
  }
  if (m_videoEnc) {
    m_videoEnc->setCodecMode(mode);
  }
}

int tcController::getAudioCodecCnt() { return 2; }

const char* tcController::getAudioCodecName(int index) {
  return index >= 0 && index < getAudioCodecCnt() ? kAudioNames[index] : nullptr;
}

int tcController::getVideoCodecCnt() { return 1; }

const char* tcController::getVideoCodecName(int index) {
  return index >= 0 && index < getVideoCodecCnt() ? kVideoNames[index] : nullptr;
}

int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) {
    ZT_LOGW("MulDiv by zero");
    return 0;
  }
  int64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) {
    return product / c;
  }
  // The product needs more than 64 bits: multiply the magnitudes into 128 bits (two 64-bit
  // halves) and divide bit by bit. Only reached when the fast path overflows.
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t uc = c < 0 ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  const uint64_t a0 = ua & 0xFFFFFFFFu, a1 = ua >> 32, b0 = ub & 0xFFFFFFFFu, b1 = ub >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  uint64_t quotient = 0;
  uint64_t rem = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1);
    if (carry || rem >= uc) {
      rem -= uc;
      if (bit >= 64) {
        ZT_LOGW("MulDiv overflow");
        return negative ? INT64_MIN : INT64_MAX;
      }
      quotient |= uint64_t(1) << bit;
    }
  }
  if (quotient > static_cast<uint64_t>(INT64_MAX)) {
    ZT_LOGW("MulDiv overflow");
    return negative ? INT64_MIN : INT64_MAX;
  }
  return negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}
