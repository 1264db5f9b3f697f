#include "BaseApi/VRijndael.h"

#include <stdint.h>

#include <array>

namespace {

constexpr uint8_t GfMul2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = GfMul2(a);
    b >>= 1;
  }
  return r;
}

// x^254 is the multiplicative inverse in GF(2^8) (and 0 for 0).
constexpr uint8_t GfInverse(uint8_t x) {
  uint8_t r = 1;
  uint8_t p = x;
  for (int e = 254; e; e >>= 1) {
    if (e & 1) r = GfMul(r, p);
    p = GfMul(p, p);
  }
  return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// The S-box of FIPS 197 section 5.1.1: inverse, then the affine map.
constexpr std::array<uint8_t, 256> MakeSbox() {
  std::array<uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) {
    uint8_t b = GfInverse(uint8_t(i));
    s[i] = uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSbox = MakeSbox();

constexpr uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// SubBytes and MixColumns of one byte in one word (column bytes 2s, s, s, 3s); the three
// other tables are byte rotations of it, for the row shift.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t s = kSbox[i];
    uint32_t w = (uint32_t(GfMul2(s)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) |
                 uint32_t(GfMul(s, 3));
    t[0][i] = w;
    t[1][i] = Rotr32(w, 8);
    t[2][i] = Rotr32(w, 16);
    t[3][i] = Rotr32(w, 24);
  }
  return t;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kTe = MakeTables();

constexpr uint32_t kRcon[10] = {0x01000000u, 0x02000000u, 0x04000000u, 0x08000000u,
                                0x10000000u, 0x20000000u, 0x40000000u, 0x80000000u,
                                0x1b000000u, 0x36000000u};

constexpr int kRounds = 10;
uint32_t g_roundKeys[4 * (kRounds + 1)];

inline uint32_t LoadBe32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBe32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w) {
  return (uint32_t(kSbox[w >> 24]) << 24) | (uint32_t(kSbox[(w >> 16) & 0xff]) << 16) |
         (uint32_t(kSbox[(w >> 8) & 0xff]) << 8) | uint32_t(kSbox[w & 0xff]);
}

// One full round for output column c from the input columns c, c+1, c+2, c+3.
inline uint32_t Round(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
  return kTe[0][a >> 24] ^ kTe[1][(b >> 16) & 0xff] ^ kTe[2][(c >> 8) & 0xff] ^ kTe[3][d & 0xff] ^
         key;
}

// The last round: SubBytes and ShiftRows without MixColumns.
inline uint32_t LastRound(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
  return ((uint32_t(kSbox[a >> 24]) << 24) | (uint32_t(kSbox[(b >> 16) & 0xff]) << 16) |
          (uint32_t(kSbox[(c >> 8) & 0xff]) << 8) | uint32_t(kSbox[d & 0xff])) ^
         key;
}

}  // namespace

void RijndaelKeySchedule(const unsigned char* key) {
  uint32_t* w = g_roundKeys;
  for (int i = 0; i < 4; ++i) w[i] = LoadBe32(key + 4 * i);
  for (int i = 4; i < 4 * (kRounds + 1); ++i) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) t = SubWord((t << 8) | (t >> 24)) ^ kRcon[i / 4 - 1];
    w[i] = w[i - 4] ^ t;
  }
}

void RijndaelEncrypt(const unsigned char* input, unsigned char* output) {
  const uint32_t* rk = g_roundKeys;
  uint32_t s0 = LoadBe32(input) ^ rk[0];
  uint32_t s1 = LoadBe32(input + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(input + 8) ^ rk[2];
  uint32_t s3 = LoadBe32(input + 12) ^ rk[3];
  for (int r = 1; r < kRounds; ++r) {
    rk += 4;
    uint32_t t0 = Round(s0, s1, s2, s3, rk[0]);
    uint32_t t1 = Round(s1, s2, s3, s0, rk[1]);
    uint32_t t2 = Round(s2, s3, s0, s1, rk[2]);
    uint32_t t3 = Round(s3, s0, s1, s2, rk[3]);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  StoreBe32(output, LastRound(s0, s1, s2, s3, rk[0]));
  StoreBe32(output + 4, LastRound(s1, s2, s3, s0, rk[1]));
  StoreBe32(output + 8, LastRound(s2, s3, s0, s1, rk[2]));
  StoreBe32(output + 12, LastRound(s3, s0, s1, s2, rk[3]));
}
