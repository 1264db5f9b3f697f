// Reading IPv4 literals from text without the C library: for scanners that hold a stretch of a
// received buffer rather than a C string. Any thread.
#ifndef QX_BASEAPI_VINETTEXT_H
#define QX_BASEAPI_VINETTEXT_H

#include <stdint.h>
#include <string.h>

// [begin, end) is a strict dotted quad: four decimal numbers 0..255 without leading zeros
// apart by single dots, nothing else (what inet_pton takes for AF_INET). The address is
// written in network byte order, only on success.
inline bool V_ReadDottedQuad(const char* begin, const char* end, uint32_t* address) {
  unsigned char octets[4];
  int count = 0;
  unsigned value = 0;
  bool digit = false;
  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9') {
      if (digit && value == 0) return false;  // a leading zero
      value = value * 10u + static_cast<unsigned>(c - '0');
      if (value > 255u) return false;
      if (!digit) {
        if (++count > 4) return false;
        digit = true;
      }
    } else if (c == '.' && digit) {
      if (count == 4) return false;
      octets[count - 1] = static_cast<unsigned char>(value);
      value = 0;
      digit = false;
    } else {
      return false;
    }
  }
  if (count < 4 || !digit) return false;
  octets[3] = static_cast<unsigned char>(value);
  memcpy(address, octets, sizeof octets);
  return true;
}

#endif
