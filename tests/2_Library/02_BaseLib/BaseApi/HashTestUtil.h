// Shared helpers of the hash and encoder tests: hex text of bytes, and the same digest
// computed independently through OpenSSL's EVP interface.
#ifndef QX_TESTS_BASEAPI_HASHTESTUTIL_H
#define QX_TESTS_BASEAPI_HASHTESTUTIL_H

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace hashtest {

inline std::string Hex(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0f];
  }
  return out;
}

inline std::string Hex(const std::vector<unsigned char>& bytes) {
  return Hex(bytes.data(), bytes.size());
}

// EVP digest by name ("MD5", "SHA1", "SHA256", "SHA384", "SHA512") as hex; empty on failure.
inline std::string EvpHex(const char* name, const unsigned char* data, size_t n) {
  const EVP_MD* md = EVP_get_digestbyname(name);
  if (!md) return "";
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data, n, out, &len, md, nullptr) != 1) return "";
  return Hex(out, len);
}

// Bytes 0, 1, 2, ... wrapping at 251 (a prime, so blocks never repeat in step).
inline std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i % 251);
  return v;
}

}  // namespace hashtest

#endif
