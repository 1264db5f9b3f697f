#include "CG711Filter.h"

#include <stdint.h>
#include <string.h>

#include "ZTCheck.h"
#include "g711.h"

namespace {

typedef uint8_t (*Encoder)(int);
typedef int16_t (*Decoder)(uint8_t);

bool encodeWith(Encoder law, const void* pcm, unsigned length, void* out, unsigned count) {
  if (ZT_IS_BAD_PTR(pcm) || ZT_IS_BAD_PTR(out)) {
    return false;
  }
  // Never read past the frame handed in.
  if (static_cast<uint64_t>(count) * 2 > length) {
    ZT_LOGW("pcm length %u is short of %u samples", length, count);
    return false;
  }
  const uint8_t* in = static_cast<const uint8_t*>(pcm);
  uint8_t* o = static_cast<uint8_t*>(out);
  for (unsigned i = 0; i < count; ++i) {
    int16_t s;
    memcpy(&s, in + 2 * i, 2);
    o[i] = law(s);
  }
  return true;
}

bool decodeWith(Decoder law, const char* overLine, const void* data, unsigned length, void* pcm,
                unsigned capacity, unsigned* written) {
  if (written) *written = 0;
  if (ZT_IS_BAD_PTR(data) || ZT_IS_BAD_PTR(pcm)) {
    return false;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  const unsigned room = capacity / 2;
  unsigned i = 0;
  for (; i < length; ++i) {
    if (i >= room) {
      ZT_LOGW("%s", overLine);
      break;
    }
    const int16_t s = law(in[i]);
    // The frame buffer need not be aligned for 16-bit samples.
    memcpy(static_cast<uint8_t*>(pcm) + 2 * i, &s, 2);
  }
  if (written) *written = 2 * i;
  return true;
}

}  // namespace

bool CG711UEnc::encode(const void* pcm, unsigned length, void* out, unsigned& count) {
  return encodeWith(linear2ulaw, pcm, length, out, count);
}

bool CG711AEnc::encode(const void* pcm, unsigned length, void* out, unsigned& count) {
  return encodeWith(linear2alaw, pcm, length, out, count);
}

bool CG711UDec::decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) {
  return decodeWith(ulaw2linear, "G711u pTime is Over", data, length, pcm, capacity, written);
}

bool CG711ADec::decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) {
  return decodeWith(alaw2linear, "G711a pTime is Over", data, length, pcm, capacity, written);
}
