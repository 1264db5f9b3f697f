/*
 * Computes MD5 digests of data fed in pieces and gives them out as 32 hex characters or one folded
 * 32-bit number. The Update overloads reach Md5Update through Feed, while CaseUpdate calls it
 * directly; both ways mark the object as updated. Encode goes through Finish, which closes the
 * message once, keeps its 16 bytes in m_digest and resets the context. Further Encodes reuse that
 * result until a feed starts a new message or Clear drops it.
 */
#include "VMD5.h"

#include <string.h>

#include "BaseApi/VString.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kEmptyDigestText[] = "d41d8cd98f00b204e9800998ecf8427e";

// floor(2^32 * |sin(i + 1)|), RFC 1321.
constexpr uint32_t kT[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u,
};

// Left rotations of each round, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither host byte order nor alignment matters: 01 02 03 04 gives
// 0x04030201. The casts come before the shifts because a promoted byte shifted by 24 could
// overflow a signed int.
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void Md5Init(VMD5Context* ctx) {
  ctx->state[0] = 0x67452301u;
  ctx->state[1] = 0xefcdab89u;
  ctx->state[2] = 0x98badcfeu;
  ctx->state[3] = 0x10325476u;
  ctx->byteCount[0] = ctx->byteCount[1] = 0;
  // IsEqual compares the whole context bytewise, so unused buffer bytes need a known value too.
  memset(ctx->buffer, 0, sizeof ctx->buffer);
}

// One step of a round: a = b + ((a + f + T[i] + x[g]) <<< s), then the words rotate.
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t add,
                 int s) {
  uint32_t t = d;
  d = c;
  c = b;
  b = b + Rotl(a + f + add, s);
  a = t;
}

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    Step(a, b, c, d, (b & c) | (~b & d), kT[i] + x[i], kShift[0][i & 3]);
  }
#pragma GCC unroll 16
  // The word order changes per round: here i = 16, 17 read x[1], x[6]; the third round starts with
  // x[5], x[8], the fourth with x[0], x[7].
  for (int i = 16; i < 32; ++i) {
    Step(a, b, c, d, (d & b) | (~d & c), kT[i] + x[(5 * i + 1) & 15], kShift[1][i & 3]);
  }
#pragma GCC unroll 16
  for (int i = 32; i < 48; ++i) {
    Step(a, b, c, d, b ^ c ^ d, kT[i] + x[(3 * i + 5) & 15], kShift[2][i & 3]);
  }
#pragma GCC unroll 16
  for (int i = 48; i < 64; ++i) {
    Step(a, b, c, d, c ^ (b | ~d), kT[i] + x[(7 * i) & 15], kShift[3][i & 3]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Every byte passes through the block buffer, so the context depends on the data only, not on
// how it was cut into calls.
void Md5Update(VMD5Context* ctx, const uint8_t* data, uint32_t length) {
  // Taken before the count moves on: it is the place in the buffer where the new data starts.
  uint32_t used = ctx->byteCount[0] & 63;
  uint32_t low = ctx->byteCount[0] + length;
  // A sum smaller than the old count means the low word wrapped: 0xFFFFFFF0 + 0x20 gives 0x10 and
  // carries one.
  if (low < ctx->byteCount[0]) ++ctx->byteCount[1];
  ctx->byteCount[0] = low;
  while (length > 0) {
    uint32_t n = 64 - used;
    if (n > length) n = length;
    memcpy(ctx->buffer + used, data, n);
    used += n;
    data += n;
    length -= n;
    if (used == 64) {
      Md5Transform(ctx->state, ctx->buffer);
      used = 0;
    }
  }
}

// Pads to 56 bytes modulo 64 and appends the length in bits, so the last block is exactly full and
// already transformed when the state is read.
void Md5Final(uint8_t digest[16], VMD5Context* ctx) {
  uint8_t lengthBytes[8];
  // The length must be saved before padding, because Md5Update counts the padding bytes as well.
  StoreLe32(lengthBytes, ctx->byteCount[0] << 3);
  StoreLe32(lengthBytes + 4, (ctx->byteCount[1] << 3) | (ctx->byteCount[0] >> 29));
  static const uint8_t kPadding[64] = {0x80};
  uint32_t used = ctx->byteCount[0] & 63;
  // With 3 bytes waiting, 53 are added (3 + 53 + 8 = 64); with 60 waiting, 60 are added (60 + 60 +
  // 8 = 128). The most is 64, at 56 waiting, which is all of kPadding.
  Md5Update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
  Md5Update(ctx, lengthBytes, 8);
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, ctx->state[i]);
}

}  // namespace

VMD5::VMD5() : m_updated(false), m_finalised(false) {
  memset(m_digest, 0, sizeof m_digest);
  Md5Init(&m_context);
}

VMD5::VMD5(const VMD5& other)
    : IVMD5(other),
      m_context(other.m_context),
      m_updated(other.m_updated),
      m_finalised(other.m_finalised) {
  memcpy(m_digest, other.m_digest, sizeof m_digest);
}

// Null or another implementation of IVMD5 compares unequal, and so do a finished and an unfinished
// digest of the same data.
bool VMD5::IsEqual(IVMD5* other) {
  const VMD5* peer = dynamic_cast<const VMD5*>(other);
  if (!peer) return false;
  // Finishing resets the running state, so finished digests compare by their result.
  if (m_finalised != peer->m_finalised) return false;
  if (m_finalised) return memcmp(m_digest, peer->m_digest, sizeof m_digest) == 0;
  return memcmp(&m_context, &peer->m_context, sizeof m_context) == 0;
}

bool VMD5::IsUpdate() { return m_updated; }

void VMD5::Clear() {
  Md5Init(&m_context);
  memset(m_digest, 0, sizeof m_digest);
  m_updated = false;
  m_finalised = false;
}

// Null or empty data still counts as an update, so a following Encode succeeds. After a Finish the
// context is already reset, so the next feed begins a new message.
void VMD5::Feed(const uint8_t* data, uint32_t length) {
  if (data && length > 0) Md5Update(&m_context, data, length);
  m_updated = true;
  m_finalised = false;
}

void VMD5::Update() {
  // The terminating zero is left out, so 32 characters are fed.
  Feed(reinterpret_cast<const uint8_t*>(kEmptyDigestText), sizeof kEmptyDigestText - 1);
}

void VMD5::Update(const void* data, unsigned int length) {
  Feed(static_cast<const uint8_t*>(data), length);
}

void VMD5::Update(char c) {
  uint8_t byte = static_cast<uint8_t>(c);
  Feed(&byte, 1);
}

void VMD5::Update(const char* text) {
  Feed(reinterpret_cast<const uint8_t*>(text), text ? static_cast<uint32_t>(strlen(text)) : 0);
}

// Feeds the other digest's hex text, not its raw bytes, and finishes the other object on the way.
// Null, or an object that was never updated, counts as an empty feed.
void VMD5::Update(IVMD5* other) {
  VString text;
  if (other && other->Encode(text)) {
    uint32_t n = static_cast<uint32_t>(text.GetLength());
    Feed(reinterpret_cast<const uint8_t*>(text.GetConstData()), n < 32 ? n : 32);
  } else {
    Feed(nullptr, 0);
  }
}

void VMD5::CaseUpdate(const char* text) {
  if (!text) {
    Feed(nullptr, 0);
    return;
  }
  // Lower-cased through a small block of our own, so the caller's text stays as it is.
  uint8_t block[64];
  uint32_t n = 0;
  // Set here because this path bypasses Feed; done before the loop, so empty text counts as an
  // update too.
  m_updated = true;
  m_finalised = false;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    block[n++] = static_cast<uint8_t>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (n == sizeof block) {
      Md5Update(&m_context, block, n);
      n = 0;
    }
  }
  if (n > 0) Md5Update(&m_context, block, n);
}

// Fails only when nothing was fed since construction or Clear. The m_finalised test keeps a second
// Encode from padding the reset context and overwriting the digest.
bool VMD5::Finish() {
  if (!m_updated) return false;
  if (!m_finalised) {
    Md5Final(m_digest, &m_context);
    Md5Init(&m_context);
    m_finalised = true;
  }
  return true;
}

bool VMD5::Encode(VString& out) {
  if (!Finish()) return false;
  char hex[32];
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kHexDigits[m_digest[i] >> 4];
    hex[2 * i + 1] = kHexDigits[m_digest[i] & 0x0f];
  }
  out.AssignCopy(32, hex);
  return true;
}

// XORs the four bytes of each digest word into one byte of the result, the first word lowest: 01
// 02 04 08 gives 0x0f in the low byte. A null out still finishes the digest and returns true.
bool VMD5::Encode(uint32_t* out) {
  if (!Finish()) return false;
  if (out) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      uint8_t b = m_digest[4 * k] ^ m_digest[4 * k + 1] ^ m_digest[4 * k + 2] ^ m_digest[4 * k + 3];
      value |= uint32_t(b) << (8 * k);
    }
    *out = value;
  }
  return true;
}
