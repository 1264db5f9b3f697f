// The SHA-1 and SHA-2 routines under VSha, as plain functions over their contexts. Each Final
// writes the digest big-endian and wipes its context to zero.
#ifndef BASEAPI_VSHACORE_H
#define BASEAPI_VSHACORE_H

#include <stddef.h>
#include <stdint.h>

constexpr int kSha1DigestLength = 20;
constexpr int kSha256DigestLength = 32;
constexpr int kSha384DigestLength = 48;
constexpr int kSha512DigestLength = 64;

struct _SHA_CTX {
  uint32_t state[5];
  uint32_t bitCount[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

struct _SHA256_CTX {
  uint32_t state[8];
  uint64_t bitCount;
  uint8_t buffer[64];
};

// SHA-384 and SHA-512 share this layout.
struct _SHA512_CTX {
  uint64_t state[8];
  uint64_t bitCount[2];  // low word first
  uint8_t buffer[128];
};

void SHA1_Init(_SHA_CTX* ctx);
void SHA1_Update(_SHA_CTX* ctx, const uint8_t* data, size_t length);
void SHA1_Final(uint8_t digest[kSha1DigestLength], _SHA_CTX* ctx);
void SHA1_Transform(_SHA_CTX* ctx, const uint8_t* block);

void SHA256_Init(_SHA256_CTX* ctx);
void SHA256_Update(_SHA256_CTX* ctx, const uint8_t* data, size_t length);
void SHA256_Final(uint8_t digest[kSha256DigestLength], _SHA256_CTX* ctx);
void SHA256_Transform(_SHA256_CTX* ctx, const uint8_t* block);

void SHA512_Init(_SHA512_CTX* ctx);
void SHA512_Update(_SHA512_CTX* ctx, const uint8_t* data, size_t length);
// The padding common to SHA-384 and SHA-512: the last block(s) with the length.
void SHA512_Last(_SHA512_CTX* ctx);
void SHA512_Final(uint8_t digest[kSha512DigestLength], _SHA512_CTX* ctx);
void SHA512_Transform(_SHA512_CTX* ctx, const uint8_t* block);

void SHA384_Init(_SHA512_CTX* ctx);
inline void SHA384_Update(_SHA512_CTX* ctx, const uint8_t* data, size_t length) {
  SHA512_Update(ctx, data, length);
}
void SHA384_Final(uint8_t digest[kSha384DigestLength], _SHA512_CTX* ctx);

#endif
