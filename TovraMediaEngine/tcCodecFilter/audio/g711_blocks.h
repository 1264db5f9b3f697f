// G.711 a block of samples at a time, written once for any vector width: 8 samples with SSE2
// (g711.cpp), 16 with AVX2 (g711_avx2.cpp, built for that instruction set and chosen at run
// time). A segment is the position of a magnitude's leading one and its mantissa the four bits
// after it, which is what a float's exponent and mantissa fields hold: converting the
// magnitude to float finds both at once, and building a float from a code's fields gives back
// its reconstruction level. Internal to the two files; each has its own copy.
#ifndef QX_G711_BLOCKS_H
#define QX_G711_BLOCKS_H

#include <stdint.h>

#if defined(__SSE2__)
#include <immintrin.h>

namespace qxg711 {

// The wide entry points (g711_avx2.cpp): each converts the whole blocks of count samples and
// answers how many samples that was.
unsigned ulawEncodeAvx2(const uint8_t* pcm, uint8_t* out, unsigned count);
unsigned alawEncodeAvx2(const uint8_t* pcm, uint8_t* out, unsigned count);
unsigned ulawDecodeAvx2(const uint8_t* in, uint8_t* pcm, unsigned count);
unsigned alawDecodeAvx2(const uint8_t* in, uint8_t* pcm, unsigned count);

namespace {

// The widths, named by tags (a vector type as template argument would lose its attributes).
struct Sse2 {};
struct Avx2 {};

template <class Width>
struct Ops;

template <>
struct Ops<Sse2> {
  typedef __m128i V;
  static const unsigned kLanes = 8;
  static V set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V add(V a, V b) { return _mm_add_epi16(a, b); }
  static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
  static V bitAnd(V a, V b) { return _mm_and_si128(a, b); }
  static V select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
  static V min(V a, V b) { return _mm_min_epi16(a, b); }
  static V greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V sra(V a, int n) { return _mm_srai_epi16(a, n); }
  static V srl(V a, int n) { return _mm_srli_epi16(a, n); }
  static V sll(V a, int n) { return _mm_slli_epi16(a, n); }
  // Each 16-bit lane as a float, its bits >> 19.
  static V floatFields(V v) {
    const V z = _mm_setzero_si128();
    const V lo = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, z)));
    const V hi = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, z)));
    return _mm_packs_epi32(_mm_srli_epi32(lo, 19), _mm_srli_epi32(hi, 19));
  }
  // The float whose bits are (each lane << 19) + bias, as an integer.
  static V fromFloatFields(V v, int bias) {
    const V z = _mm_setzero_si128();
    const V b = _mm_set1_epi32(bias);
    const V lo = _mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(v, z), 19), b);
    const V hi = _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(v, z), 19), b);
    return _mm_packs_epi32(_mm_cvttps_epi32(_mm_castsi128_ps(lo)), _mm_cvttps_epi32(_mm_castsi128_ps(hi)));
  }
  static V loadSamples(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void storeSamples(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static V loadCodes(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(p)), _mm_setzero_si128());
  }
  static void storeCodes(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<V*>(p), _mm_packus_epi16(v, v)); }
};

#if defined(__AVX2__)
template <>
struct Ops<Avx2> {
  typedef __m256i V;
  static const unsigned kLanes = 16;
  static V set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V bitXor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V bitAnd(V a, V b) { return _mm256_and_si256(a, b); }
  static V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
  static V min(V a, V b) { return _mm256_min_epi16(a, b); }
  static V greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static V sra(V a, int n) { return _mm256_srai_epi16(a, n); }
  static V srl(V a, int n) { return _mm256_srli_epi16(a, n); }
  static V sll(V a, int n) { return _mm256_slli_epi16(a, n); }
  // Unpacking and packing work within each 128-bit half, so the lanes come back in order.
  static V floatFields(V v) {
    const V z = _mm256_setzero_si256();
    const V lo = _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(v, z)));
    const V hi = _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(v, z)));
    return _mm256_packs_epi32(_mm256_srli_epi32(lo, 19), _mm256_srli_epi32(hi, 19));
  }
  static V fromFloatFields(V v, int bias) {
    const V z = _mm256_setzero_si256();
    const V b = _mm256_set1_epi32(bias);
    const V lo = _mm256_add_epi32(_mm256_slli_epi32(_mm256_unpacklo_epi16(v, z), 19), b);
    const V hi = _mm256_add_epi32(_mm256_slli_epi32(_mm256_unpackhi_epi16(v, z), 19), b);
    return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_castsi256_ps(lo)), _mm256_cvttps_epi32(_mm256_castsi256_ps(hi)));
  }
  static V loadSamples(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void storeSamples(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V loadCodes(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void storeCodes(uint8_t* p, V v) {
    const __m128i codes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), codes);
  }
};
#endif

template <class Width>
struct Blocks {
  typedef Ops<Width> O;
  typedef typename O::V V;

  static V ulawOf(V x) {
    const V neg = O::sra(x, 15);
    V v = O::sra(x, 2);
    v = O::sub(O::bitXor(v, neg), neg);
    v = O::add(O::min(v, O::set1(8159)), O::set1(33));
    // Less the first segment's exponent; the clipped magnitude lands one segment past the
    // last, which is the end code.
    const V c = O::min(O::sub(O::floatFields(v), O::set1((127 + 5) << 4)), O::set1(0x7F));
    return O::bitXor(c, O::bitXor(O::set1(0xFF), O::bitAnd(neg, O::set1(0x80))));
  }

  static V alawOf(V x) {
    const V neg = O::sra(x, 15);
    const V v = O::bitXor(O::sra(x, 3), neg);
    // Segment 0 has no leading one to find: its code is the magnitude halved.
    const V c = O::select(O::greater(v, O::set1(0x1F)), O::sub(O::floatFields(v), O::set1((127 + 4) << 4)),
                          O::srl(v, 1));
    return O::bitXor(c, O::bitXor(O::set1(0xD5), O::bitAnd(neg, O::set1(0x80))));
  }

  // Segment s, mantissa m as the float 2^(s+7) * (1 + m/16 + 1/32), that is (132 + 8m) << s.
  static V levelOf(V fields) { return O::fromFloatFields(fields, (134 << 23) | (1 << 18)); }

  static V ulawLinearOf(V codes) {
    const V u = O::bitXor(codes, O::set1(0xFF));
    const V neg = O::greater(u, O::set1(0x7F));
    const V t = O::sub(levelOf(O::bitAnd(u, O::set1(0x7F))), O::set1(0x84));
    return O::sub(O::bitXor(t, neg), neg);
  }

  static V alawLinearOf(V codes) {
    const V a = O::bitXor(codes, O::set1(0x55));
    const V neg = O::greater(O::set1(0x80), a);
    const V fields = O::bitAnd(a, O::set1(0x7F));
    // (264 + 16m) << (s - 1) from segment 1 on, the level above; 16m + 8 in segment 0.
    const V t = O::select(O::greater(O::set1(0x10), fields), O::add(O::sll(fields, 4), O::set1(8)), levelOf(fields));
    return O::sub(O::bitXor(t, neg), neg);
  }

  template <V (*Law)(V)>
  static unsigned encode(const uint8_t* pcm, uint8_t* out, unsigned count) {
    unsigned i = 0;
    for (; i + O::kLanes <= count; i += O::kLanes) O::storeCodes(out + i, Law(O::loadSamples(pcm + 2 * i)));
    return i;
  }

  template <V (*Law)(V)>
  static unsigned decode(const uint8_t* in, uint8_t* pcm, unsigned count) {
    unsigned i = 0;
    for (; i + O::kLanes <= count; i += O::kLanes) O::storeSamples(pcm + 2 * i, Law(O::loadCodes(in + i)));
    return i;
  }
};

}  // namespace
}  // namespace qxg711

#endif
#endif
