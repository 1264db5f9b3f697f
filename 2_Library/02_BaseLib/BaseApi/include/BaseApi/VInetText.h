// Reading IPv4 literals from text without the C library: for scanners that hold a stretch of a
// received buffer rather than a C string. Any thread.
#ifndef QX_BASEAPI_VINETTEXT_H
#define QX_BASEAPI_VINETTEXT_H

#include <stdint.h>
#include <string.h>

// [begin, end) is a strict dotted quad: four decimal numbers 0..255 without leading zeros
// apart by single dots, nothing else (what inet_pton takes for AF_INET). The address is
// written in network byte order, only on success. One shared copy out of line: inlined, each of
// the SIP reader's callers carried its own 300 bytes of it into the instruction cache.
__attribute__((noinline)) inline bool V_ReadDottedQuad(const char* begin, const char* end,
                                                       uint32_t* address) {
  // An octet at a time: one to three digits, a leading zero only alone, at most 255.
  auto digit = [end](const char* p) { return p < end && *p >= '0' && *p <= '9'; };
  unsigned char octets[4];
  const char* p = begin;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p >= end || *p != '.') return false;
      ++p;
    }
    if (!digit(p)) return false;
    unsigned value = static_cast<unsigned>(*p++ - '0');
    if (digit(p)) {
      if (value == 0) return false;  // a leading zero
      value = value * 10u + static_cast<unsigned>(*p++ - '0');
      if (digit(p)) {
        value = value * 10u + static_cast<unsigned>(*p++ - '0');
        if (value > 255u || digit(p)) return false;
      }
    }
    octets[i] = static_cast<unsigned char>(value);
  }
  if (p != end) return false;
  memcpy(address, octets, sizeof octets);
  return true;
}

#endif
