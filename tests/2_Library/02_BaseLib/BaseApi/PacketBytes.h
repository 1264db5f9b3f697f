// Building and reading the raw bytes of packet items in the packet and parameter bag tests.
#ifndef QX_TESTS_BASEAPI_PACKETBYTES_H
#define QX_TESTS_BASEAPI_PACKETBYTES_H

#include <stdint.h>

#include <memory>
#include <string>

#include "BaseApi/IVPacket.h"
#include "BaseApi/IVStream.h"

namespace basetest {

// One item: the payload length, least significant byte first, then the payload.
inline std::string Item(const std::string& payload) {
  uint32_t n = static_cast<uint32_t>(payload.size());
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
  return out + payload;
}

// A raw length prefix, for crafted items.
inline std::string Prefix(int32_t length) {
  uint32_t n = static_cast<uint32_t>(length);
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
  return out;
}

// A 32-bit number item: the number most significant byte first.
inline std::string Num32(uint32_t v) {
  std::string p;
  for (int i = 3; i >= 0; --i) p += static_cast<char>(v >> (8 * i));
  return Item(p);
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string StreamBytes(IVStream* s) {
  if (!s->GetBasePtr()) return std::string();
  return std::string(reinterpret_cast<const char*>(s->GetBasePtr()), s->GetDataSize());
}

inline std::string PacketBytes(IVPacket* p) { return StreamBytes(p->GetStream()); }

// A heap block of exactly the bytes' size, so the sanitizer sees any read past its end.
inline std::unique_ptr<unsigned char[]> ExactCopy(const std::string& bytes) {
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size() ? bytes.size() : 1]);
  for (size_t i = 0; i < bytes.size(); ++i) block[i] = static_cast<unsigned char>(bytes[i]);
  return block;
}

}  // namespace basetest

#endif
