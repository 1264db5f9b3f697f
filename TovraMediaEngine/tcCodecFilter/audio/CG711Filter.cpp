#include "CG711Filter.h"

#include <stdint.h>
#include "ZTCheck.h"
#include "g711.h"

namespace {

typedef void (*Encoder)(const void*, uint8_t*, unsigned);
typedef void (*Decoder)(const uint8_t*, void*, unsigned);

bool encodeWith(Encoder law, const void* pcm, unsigned length, void* out, unsigned count) {
  if (ZT_IS_BAD_PTR(pcm) || ZT_IS_BAD_PTR(out)) {
    return false;
  }
  // Never read past the frame handed in.
  if (static_cast<uint64_t>(count) * 2 > length) {
    ZT_LOGW("pcm length %u is short of %u samples", length, count);
    return false;
  }
  law(pcm, static_cast<uint8_t*>(out), count);
  return true;
}

bool decodeWith(Decoder law, const char* overLine, const void* data, unsigned length, void* pcm,
                unsigned capacity, unsigned* written) {
  if (written) *written = 0;
  if (ZT_IS_BAD_PTR(data) || ZT_IS_BAD_PTR(pcm)) {
    return false;
  }
  const unsigned room = capacity / 2;
  unsigned n = length;
  if (n > room) {
    ZT_LOGW("%s", overLine);
    n = room;
  }
  law(static_cast<const uint8_t*>(data), pcm, n);
  if (written) *written = 2 * n;
  return true;
}

}  // namespace

bool CG711UEnc::encode(const void* pcm, unsigned length, void* out, unsigned& count) {
  return encodeWith(linear2ulawFrame, pcm, length, out, count);
}

bool CG711AEnc::encode(const void* pcm, unsigned length, void* out, unsigned& count) {
  return encodeWith(linear2alawFrame, pcm, length, out, count);
}

bool CG711UDec::decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) {
  return decodeWith(ulaw2linearFrame, "G711u pTime is Over", data, length, pcm, capacity, written);
}

bool CG711ADec::decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) {
  return decodeWith(alaw2linearFrame, "G711a pTime is Over", data, length, pcm, capacity, written);
}
