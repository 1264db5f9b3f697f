// The AVX2 blocks of g711_blocks.h. Built with AVX2 enabled where the compiler targets x86-64;
// g711.cpp calls these only when the processor has AVX2. Built without it, they convert nothing.
#include "g711_blocks.h"

#if defined(__SSE2__)
namespace qxg711 {

#if defined(__AVX2__)
typedef Blocks<qxg711::Avx2> Wide;

unsigned ulawEncodeAvx2(const uint8_t* pcm, uint8_t* out, unsigned count) {
  return Wide::encode<Wide::ulawOf>(pcm, out, count);
}

unsigned alawEncodeAvx2(const uint8_t* pcm, uint8_t* out, unsigned count) {
  return Wide::encode<Wide::alawOf>(pcm, out, count);
}

unsigned ulawDecodeAvx2(const uint8_t* in, uint8_t* pcm, unsigned count) {
  return Wide::decode<Wide::ulawLinearOf>(in, pcm, count);
}

unsigned alawDecodeAvx2(const uint8_t* in, uint8_t* pcm, unsigned count) {
  return Wide::decode<Wide::alawLinearOf>(in, pcm, count);
}
#else
unsigned ulawEncodeAvx2(const uint8_t*, uint8_t*, unsigned) { return 0; }
unsigned alawEncodeAvx2(const uint8_t*, uint8_t*, unsigned) { return 0; }
unsigned ulawDecodeAvx2(const uint8_t*, uint8_t*, unsigned) { return 0; }
unsigned alawDecodeAvx2(const uint8_t*, uint8_t*, unsigned) { return 0; }
#endif

}  // namespace qxg711
#endif
