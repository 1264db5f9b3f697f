#include "g711.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kAlawSegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kUlawSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

constexpr int segmentOf(int v, const int* ends) {
  for (int s = 0; s < 8; ++s) {
    if (v <= ends[s]) return s;
  }
  return 8;
}

// The segment form: builds the tables, and answers for values outside 16 bits.
constexpr uint8_t alawOf(int pcm) {
  int v = pcm >> 3;
  int mask = 0xD5;
  if (pcm < 0) {
    mask = 0x55;
    v = ~v;
  }
  const int s = segmentOf(v, kAlawSegmentEnds);
  if (s >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  const int mantissa = (s < 2 ? (v >> 1) : (v >> s)) & 0xF;
  return static_cast<uint8_t>(((s << 4) | mantissa) ^ mask);
}

constexpr uint8_t ulawOf(int pcm) {
  int v = pcm >> 2;
  int mask = 0xFF;
  if (pcm < 0) {
    v = -v;
    mask = 0x7F;
  }
  if (v > 8159) v = 8159;
  v += 33;
  const int s = segmentOf(v, kUlawSegmentEnds);
  if (s >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((s << 4) | ((v >> (s + 1)) & 0xF)) ^ mask);
}

constexpr int16_t alawLinearOf(uint8_t code) {
  const int a = code ^ 0x55;
  const int m = a & 0xF;
  const int s = (a >> 4) & 7;
  const int t = s == 0 ? (m << 4) + 8 : ((m << 4) + 0x108) << (s - 1);
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

constexpr int16_t ulawLinearOf(uint8_t code) {
  const int u = ~code & 0xFF;
  const int t = (((u & 0xF) << 3) + 0x84) << ((u >> 4) & 7);
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// A-law depends on the sample's top 13 bits only, µ-law on its top 14: one entry per value of
// those bits, indexed from the most negative.
struct EncodeTables {
  uint8_t alaw[1 << 13];
  uint8_t ulaw[1 << 14];
  constexpr EncodeTables() : alaw(), ulaw() {
    for (int i = 0; i < (1 << 13); ++i) alaw[i] = alawOf((i - (1 << 12)) * 8);
    for (int i = 0; i < (1 << 14); ++i) ulaw[i] = ulawOf((i - (1 << 13)) * 4);
  }
};

// Transcoding goes through the linear value: each code's reconstruction level is encoded in
// the other law.
struct DecodeTables {
  int16_t alaw[256];
  int16_t ulaw[256];
  uint8_t alawToUlaw[256];
  uint8_t ulawToAlaw[256];
  constexpr DecodeTables() : alaw(), ulaw(), alawToUlaw(), ulawToAlaw() {
    for (int c = 0; c < 256; ++c) {
      alaw[c] = alawLinearOf(static_cast<uint8_t>(c));
      ulaw[c] = ulawLinearOf(static_cast<uint8_t>(c));
      alawToUlaw[c] = ulawOf(alaw[c]);
      ulawToAlaw[c] = alawOf(ulaw[c]);
    }
  }
};

constexpr EncodeTables kEncode;
constexpr DecodeTables kDecode;

inline uint8_t alawOf16(int16_t s) { return kEncode.alaw[(s >> 3) + (1 << 12)]; }
inline uint8_t ulawOf16(int16_t s) { return kEncode.ulaw[(s >> 2) + (1 << 13)]; }

inline bool fits16(int pcm) { return pcm >= -32768 && pcm <= 32767; }

template <uint8_t (*Law)(int16_t)>
void encodeTail(const uint8_t* in, uint8_t* out, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    int16_t s;
    memcpy(&s, in + 2 * i, 2);
    out[i] = Law(s);
  }
}

void decodeTail(const int16_t* table, const uint8_t* in, uint8_t* o, unsigned count) {
  for (unsigned i = 0; i < count; ++i) memcpy(o + 2 * i, &table[in[i]], 2);
}

#if defined(__SSE2__)
// Eight samples at a time. A segment is the position of a magnitude's leading one and its
// mantissa the four bits after it, which is what a float's exponent and mantissa fields hold:
// converting the magnitude to float finds both at once, and building a float from the code's
// fields gives back its reconstruction level.
// Float bits >> 19 hold exponent and top mantissa bits; less the exponent of the first segment.
inline __m128i segmentAndMantissa(__m128i v, int firstExponent) {
  const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
  const __m128 hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128()));
  const __m128i c = _mm_packs_epi32(_mm_srli_epi32(_mm_castps_si128(lo), 19), _mm_srli_epi32(_mm_castps_si128(hi), 19));
  return _mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(firstExponent << 4)));
}

inline __m128i ulawOf8(__m128i x) {
  const __m128i neg = _mm_srai_epi16(x, 15);
  __m128i v = _mm_srai_epi16(x, 2);
  v = _mm_sub_epi16(_mm_xor_si128(v, neg), neg);
  v = _mm_add_epi16(_mm_min_epi16(v, _mm_set1_epi16(8159)), _mm_set1_epi16(33));
  // The clipped magnitude lands one segment past the last: the end code.
  const __m128i c = _mm_min_epi16(segmentAndMantissa(v, 127 + 5), _mm_set1_epi16(0x7F));
  const __m128i mask = _mm_xor_si128(_mm_set1_epi16(0xFF), _mm_and_si128(neg, _mm_set1_epi16(0x80)));
  return _mm_xor_si128(c, mask);
}

inline __m128i alawOf8(__m128i x) {
  const __m128i neg = _mm_srai_epi16(x, 15);
  const __m128i v = _mm_xor_si128(_mm_srai_epi16(x, 3), neg);
  // Segment 0 has no leading one to find: its code is the magnitude halved.
  const __m128i wide = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x1F));
  const __m128i c = _mm_or_si128(_mm_and_si128(wide, segmentAndMantissa(v, 127 + 4)),
                                 _mm_andnot_si128(wide, _mm_srli_epi16(v, 1)));
  const __m128i mask = _mm_xor_si128(_mm_set1_epi16(0xD5), _mm_and_si128(neg, _mm_set1_epi16(0x80)));
  return _mm_xor_si128(c, mask);
}

// Segment s, mantissa m as a float: 2^(s+7) * (1 + m/16 + 1/32), that is (132 + 8m) << s.
inline __m128i levelOf8(__m128i fields) {
  const __m128i bias = _mm_set1_epi32((134 << 23) | (1 << 18));
  const __m128i lo = _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(fields, _mm_setzero_si128()), 19), bias);
  const __m128i hi = _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(fields, _mm_setzero_si128()), 19), bias);
  return _mm_packs_epi32(_mm_cvttps_epi32(_mm_castsi128_ps(lo)), _mm_cvttps_epi32(_mm_castsi128_ps(hi)));
}

inline __m128i ulawLinearOf8(__m128i codes) {
  const __m128i u = _mm_unpacklo_epi8(_mm_xor_si128(codes, _mm_set1_epi8(-1)), _mm_setzero_si128());
  const __m128i neg = _mm_cmpgt_epi16(u, _mm_set1_epi16(0x7F));
  const __m128i t = _mm_sub_epi16(levelOf8(_mm_and_si128(u, _mm_set1_epi16(0x7F))), _mm_set1_epi16(0x84));
  return _mm_sub_epi16(_mm_xor_si128(t, neg), neg);
}

inline __m128i alawLinearOf8(__m128i codes) {
  const __m128i a = _mm_unpacklo_epi8(_mm_xor_si128(codes, _mm_set1_epi8(0x55)), _mm_setzero_si128());
  const __m128i neg = _mm_cmpgt_epi16(_mm_set1_epi16(0x80), a);
  const __m128i fields = _mm_and_si128(a, _mm_set1_epi16(0x7F));
  // (264 + 16m) << (s - 1) from segment 1 on; 16m + 8 in segment 0.
  const __m128i first = _mm_cmpgt_epi16(_mm_set1_epi16(0x10), fields);
  const __m128i small = _mm_add_epi16(_mm_slli_epi16(fields, 4), _mm_set1_epi16(8));
  const __m128i t = _mm_or_si128(_mm_and_si128(first, small), _mm_andnot_si128(first, levelOf8(fields)));
  return _mm_sub_epi16(_mm_xor_si128(t, neg), neg);
}

template <__m128i (*Law8)(__m128i), uint8_t (*Law)(int16_t)>
void encodeFrame(const void* pcm, uint8_t* out, unsigned count) {
  const uint8_t* in = static_cast<const uint8_t*>(pcm);
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i c = Law8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(c, c));
  }
  encodeTail<Law>(in + 2 * i, out + i, count - i);
}

template <__m128i (*Law8)(__m128i)>
void decodeFrame(const int16_t* table, const uint8_t* in, void* pcm, unsigned count) {
  uint8_t* o = static_cast<uint8_t*>(pcm);
  unsigned i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), Law8(codes));
  }
  decodeTail(table, in + i, o + 2 * i, count - i);
}

#define QX_ENCODE_FRAME(law8, law) encodeFrame<law8, law>
#define QX_DECODE_FRAME(law8) decodeFrame<law8>
#else
#define QX_ENCODE_FRAME(law8, law) encodeTail<law>
#define QX_DECODE_FRAME(law8) decodeTail
#endif

}  // namespace

uint8_t linear2alaw(int pcm) { return fits16(pcm) ? alawOf16(static_cast<int16_t>(pcm)) : alawOf(pcm); }

uint8_t linear2ulaw(int pcm) { return fits16(pcm) ? ulawOf16(static_cast<int16_t>(pcm)) : ulawOf(pcm); }

int16_t alaw2linear(uint8_t code) { return kDecode.alaw[code]; }

int16_t ulaw2linear(uint8_t code) { return kDecode.ulaw[code]; }

uint8_t alaw2ulaw(uint8_t a) { return kDecode.alawToUlaw[a]; }

uint8_t ulaw2alaw(uint8_t u) { return kDecode.ulawToAlaw[u]; }

void linear2alawFrame(const void* pcm, uint8_t* out, unsigned count) {
  QX_ENCODE_FRAME(alawOf8, alawOf16)(static_cast<const uint8_t*>(pcm), out, count);
}

void linear2ulawFrame(const void* pcm, uint8_t* out, unsigned count) {
  QX_ENCODE_FRAME(ulawOf8, ulawOf16)(static_cast<const uint8_t*>(pcm), out, count);
}

void alaw2linearFrame(const uint8_t* in, void* pcm, unsigned count) {
  QX_DECODE_FRAME(alawLinearOf8)(kDecode.alaw, in, static_cast<uint8_t*>(pcm), count);
}

void ulaw2linearFrame(const uint8_t* in, void* pcm, unsigned count) {
  QX_DECODE_FRAME(ulawLinearOf8)(kDecode.ulaw, in, static_cast<uint8_t*>(pcm), count);
}
