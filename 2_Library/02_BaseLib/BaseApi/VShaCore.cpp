#include "VShaCore.h"

#include <string.h>

namespace {

// Initial values and round constants of FIPS 180: fractional parts of the square and cube
// roots of the first primes.
constexpr uint32_t kSha1Init[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u,
                                   0xc3d2e1f0u};
constexpr uint32_t kSha1K[4] = {0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xca62c1d6u};

constexpr uint32_t kSha256Init[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

constexpr uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u,
};

constexpr uint64_t kSha384Init[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};

constexpr uint64_t kSha512Init[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

constexpr uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t Rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t LoadBe64(const uint8_t* p) {
  return (uint64_t(LoadBe32(p)) << 32) | LoadBe32(p + 4);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void StoreBe64(uint8_t* p, uint64_t v) {
  StoreBe32(p, uint32_t(v >> 32));
  StoreBe32(p + 4, uint32_t(v));
}

inline uint32_t Ch32(uint32_t x, uint32_t y, uint32_t z) { return (x & y) ^ (~x & z); }
inline uint32_t Maj32(uint32_t x, uint32_t y, uint32_t z) { return (x & y) ^ (x & z) ^ (y & z); }
inline uint64_t Ch64(uint64_t x, uint64_t y, uint64_t z) { return (x & y) ^ (~x & z); }
inline uint64_t Maj64(uint64_t x, uint64_t y, uint64_t z) { return (x & y) ^ (x & z) ^ (y & z); }

// Gathers bytes into blockSize-byte blocks: fills the pending block first, then transforms
// whole blocks straight from the input, then keeps the tail. used is the pending byte count.
template <size_t blockSize, class Ctx, class Transform>
void Feed(Ctx* ctx, size_t used, const uint8_t* data, size_t length, Transform transform) {
  if (used > 0) {
    size_t room = blockSize - used;
    if (length < room) {
      memcpy(ctx->buffer + used, data, length);
      return;
    }
    memcpy(ctx->buffer + used, data, room);
    transform(ctx, ctx->buffer);
    data += room;
    length -= room;
  }
  for (; length >= blockSize; data += blockSize, length -= blockSize) transform(ctx, data);
  if (length > 0) memcpy(ctx->buffer, data, length);
}

}  // namespace

// ---- SHA-1 ----

void SHA1_Init(_SHA_CTX* ctx) {
  memcpy(ctx->state, kSha1Init, sizeof ctx->state);
  ctx->bitCount[0] = ctx->bitCount[1] = 0;
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void SHA1_Transform(_SHA_CTX* ctx, const uint8_t* block) {
  // The schedule lives in a ring of 16 words, each computed as the round needs it.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3],
           e = ctx->state[4];
#define SHA1_W(i) \
  (w[(i)&15] = Rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_STEP(f, k, wi)                        \
  do {                                             \
    uint32_t t = Rotl32(a, 5) + (f) + e + (k) + (wi); \
    e = d;                                         \
    d = c;                                         \
    c = Rotl32(b, 30);                             \
    b = a;                                         \
    a = t;                                         \
  } while (0)
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) SHA1_STEP(Ch32(b, c, d), kSha1K[0], w[i]);
#pragma GCC unroll 4
  for (int i = 16; i < 20; ++i) SHA1_STEP(Ch32(b, c, d), kSha1K[0], SHA1_W(i));
#pragma GCC unroll 20
  for (int i = 20; i < 40; ++i) SHA1_STEP(b ^ c ^ d, kSha1K[1], SHA1_W(i));
#pragma GCC unroll 20
  for (int i = 40; i < 60; ++i) SHA1_STEP(Maj32(b, c, d), kSha1K[2], SHA1_W(i));
#pragma GCC unroll 20
  for (int i = 60; i < 80; ++i) SHA1_STEP(b ^ c ^ d, kSha1K[3], SHA1_W(i));
#undef SHA1_STEP
#undef SHA1_W
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
}

void SHA1_Update(_SHA_CTX* ctx, const uint8_t* data, size_t length) {
  if (length == 0) return;
  size_t used = (ctx->bitCount[0] >> 3) & 63;
  uint64_t bits = (uint64_t(ctx->bitCount[1]) << 32) | ctx->bitCount[0];
  bits += uint64_t(length) << 3;
  ctx->bitCount[0] = uint32_t(bits);
  ctx->bitCount[1] = uint32_t(bits >> 32);
  Feed<64>(ctx, used, data, length, SHA1_Transform);
}

void SHA1_Final(uint8_t digest[kSha1DigestLength], _SHA_CTX* ctx) {
  size_t used = (ctx->bitCount[0] >> 3) & 63;
  ctx->buffer[used++] = 0x80;
  if (used > 56) {
    memset(ctx->buffer + used, 0, 64 - used);
    SHA1_Transform(ctx, ctx->buffer);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 56 - used);
  StoreBe32(ctx->buffer + 56, ctx->bitCount[1]);
  StoreBe32(ctx->buffer + 60, ctx->bitCount[0]);
  SHA1_Transform(ctx, ctx->buffer);
  for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, ctx->state[i]);
  memset(ctx, 0, sizeof *ctx);
}

// ---- SHA-256 ----

void SHA256_Init(_SHA256_CTX* ctx) {
  memcpy(ctx->state, kSha256Init, sizeof ctx->state);
  ctx->bitCount = 0;
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void SHA256_Transform(_SHA256_CTX* ctx, const uint8_t* block) {
  // The schedule lives in a ring of 16 words, each computed as the round needs it.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  auto round = [&](uint32_t k, uint32_t wi) {
    uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + Ch32(e, f, g) + k + wi;
    uint32_t t2 = (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + Maj32(a, b, c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  };
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) round(kSha256K[i], w[i]);
#pragma GCC unroll 48
  for (int i = 16; i < 64; ++i) {
    uint32_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
    uint32_t s0 = Rotr32(w15, 7) ^ Rotr32(w15, 18) ^ (w15 >> 3);
    uint32_t s1 = Rotr32(w2, 17) ^ Rotr32(w2, 19) ^ (w2 >> 10);
    round(kSha256K[i], w[i & 15] += s0 + w[(i + 9) & 15] + s1);
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

void SHA256_Update(_SHA256_CTX* ctx, const uint8_t* data, size_t length) {
  if (length == 0) return;
  size_t used = (ctx->bitCount >> 3) & 63;
  ctx->bitCount += uint64_t(length) << 3;
  Feed<64>(ctx, used, data, length, SHA256_Transform);
}

void SHA256_Final(uint8_t digest[kSha256DigestLength], _SHA256_CTX* ctx) {
  size_t used = (ctx->bitCount >> 3) & 63;
  ctx->buffer[used++] = 0x80;
  if (used > 56) {
    memset(ctx->buffer + used, 0, 64 - used);
    SHA256_Transform(ctx, ctx->buffer);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 56 - used);
  StoreBe64(ctx->buffer + 56, ctx->bitCount);
  SHA256_Transform(ctx, ctx->buffer);
  for (int i = 0; i < 8; ++i) StoreBe32(digest + 4 * i, ctx->state[i]);
  memset(ctx, 0, sizeof *ctx);
}

// ---- SHA-512 and SHA-384 ----

void SHA512_Init(_SHA512_CTX* ctx) {
  memcpy(ctx->state, kSha512Init, sizeof ctx->state);
  ctx->bitCount[0] = ctx->bitCount[1] = 0;
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void SHA384_Init(_SHA512_CTX* ctx) {
  memcpy(ctx->state, kSha384Init, sizeof ctx->state);
  ctx->bitCount[0] = ctx->bitCount[1] = 0;
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void SHA512_Transform(_SHA512_CTX* ctx, const uint8_t* block) {
  uint64_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe64(block + 8 * i);
  uint64_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint64_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  auto round = [&](uint64_t k, uint64_t wi) {
    uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + Ch64(e, f, g) + k + wi;
    uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + Maj64(a, b, c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  };
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) round(kSha512K[i], w[i]);
#pragma GCC unroll 64
  for (int i = 16; i < 80; ++i) {
    uint64_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
    uint64_t s0 = Rotr64(w15, 1) ^ Rotr64(w15, 8) ^ (w15 >> 7);
    uint64_t s1 = Rotr64(w2, 19) ^ Rotr64(w2, 61) ^ (w2 >> 6);
    round(kSha512K[i], w[i & 15] += s0 + w[(i + 9) & 15] + s1);
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

void SHA512_Update(_SHA512_CTX* ctx, const uint8_t* data, size_t length) {
  if (length == 0) return;
  size_t used = (ctx->bitCount[0] >> 3) & 127;
  uint64_t add = uint64_t(length) << 3;
  ctx->bitCount[0] += add;
  if (ctx->bitCount[0] < add) ++ctx->bitCount[1];
  ctx->bitCount[1] += uint64_t(length) >> 61;
  Feed<128>(ctx, used, data, length, SHA512_Transform);
}

void SHA512_Last(_SHA512_CTX* ctx) {
  size_t used = (ctx->bitCount[0] >> 3) & 127;
  ctx->buffer[used++] = 0x80;
  if (used > 112) {
    memset(ctx->buffer + used, 0, 128 - used);
    SHA512_Transform(ctx, ctx->buffer);
    used = 0;
  }
  memset(ctx->buffer + used, 0, 112 - used);
  StoreBe64(ctx->buffer + 112, ctx->bitCount[1]);
  StoreBe64(ctx->buffer + 120, ctx->bitCount[0]);
  SHA512_Transform(ctx, ctx->buffer);
}

void SHA512_Final(uint8_t digest[kSha512DigestLength], _SHA512_CTX* ctx) {
  SHA512_Last(ctx);
  for (int i = 0; i < 8; ++i) StoreBe64(digest + 8 * i, ctx->state[i]);
  memset(ctx, 0, sizeof *ctx);
}

void SHA384_Final(uint8_t digest[kSha384DigestLength], _SHA512_CTX* ctx) {
  SHA512_Last(ctx);
  for (int i = 0; i < 6; ++i) StoreBe64(digest + 8 * i, ctx->state[i]);
  memset(ctx, 0, sizeof *ctx);
}
