#include "g711.h"

#include <string.h>

#include "g711_blocks.h"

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

typedef unsigned (*BlockLaw)(const uint8_t*, uint8_t*, unsigned);

// A law's whole-block conversions, widest first; none where only the tables serve.
struct LawBlocks {
  BlockLaw wideEncode, encode, wideDecode, decode;
};

#if defined(__SSE2__)
typedef qxg711::Blocks<qxg711::Sse2> Sse2;
const LawBlocks kUlawBlocks = {qxg711::ulawEncodeAvx2, Sse2::encode<Sse2::ulawOf>, qxg711::ulawDecodeAvx2,
                               Sse2::decode<Sse2::ulawLinearOf>};
const LawBlocks kAlawBlocks = {qxg711::alawEncodeAvx2, Sse2::encode<Sse2::alawOf>, qxg711::alawDecodeAvx2,
                               Sse2::decode<Sse2::alawLinearOf>};

// Checked here, in code built for the base instruction set.
bool haveAvx2() {
  static const bool on = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return on;
}
#else
const LawBlocks kUlawBlocks = {};
const LawBlocks kAlawBlocks = {};
bool haveAvx2() { return false; }
#endif

template <uint8_t (*Law)(int16_t)>
void encodeFrame(const LawBlocks& blocks, const void* pcm, uint8_t* out, unsigned count) {
  const uint8_t* in = static_cast<const uint8_t*>(pcm);
  unsigned done = 0;
  if (blocks.encode) {
    if (haveAvx2()) done = blocks.wideEncode(in, out, count);
    done += blocks.encode(in + 2 * done, out + done, count - done);
  }
  encodeTail<Law>(in + 2 * done, out + done, count - done);
}

void decodeFrame(const LawBlocks& blocks, const int16_t* table, const uint8_t* in, void* pcm, unsigned count) {
  uint8_t* o = static_cast<uint8_t*>(pcm);
  unsigned done = 0;
  if (blocks.decode) {
    if (haveAvx2()) done = blocks.wideDecode(in, o, count);
    done += blocks.decode(in + done, o + 2 * done, count - done);
  }
  decodeTail(table, in + done, o + 2 * done, count - done);
}

}  // namespace

uint8_t linear2alaw(int pcm) { return fits16(pcm) ? alawOf16(static_cast<int16_t>(pcm)) : alawOf(pcm); }

uint8_t linear2ulaw(int pcm) { return fits16(pcm) ? ulawOf16(static_cast<int16_t>(pcm)) : ulawOf(pcm); }

int16_t alaw2linear(uint8_t code) { return kDecode.alaw[code]; }

int16_t ulaw2linear(uint8_t code) { return kDecode.ulaw[code]; }

uint8_t alaw2ulaw(uint8_t a) { return kDecode.alawToUlaw[a]; }

uint8_t ulaw2alaw(uint8_t u) { return kDecode.ulawToAlaw[u]; }

void linear2alawFrame(const void* pcm, uint8_t* out, unsigned count) {
  encodeFrame<alawOf16>(kAlawBlocks, pcm, out, count);
}

void linear2ulawFrame(const void* pcm, uint8_t* out, unsigned count) {
  encodeFrame<ulawOf16>(kUlawBlocks, pcm, out, count);
}

void alaw2linearFrame(const uint8_t* in, void* pcm, unsigned count) { decodeFrame(kAlawBlocks, kDecode.alaw, in, pcm, count); }

void ulaw2linearFrame(const uint8_t* in, void* pcm, unsigned count) { decodeFrame(kUlawBlocks, kDecode.ulaw, in, pcm, count); }
