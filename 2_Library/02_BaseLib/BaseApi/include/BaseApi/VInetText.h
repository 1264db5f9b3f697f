// Reading IPv4 literals from text without the C library: for scanners that hold a stretch of a
// received buffer rather than a C string. Any thread.
#ifndef QX_BASEAPI_VINETTEXT_H
#define QX_BASEAPI_VINETTEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The strict dotted quad at the start of text (four decimal numbers 0..255 without leading
// zeros apart by single dots), of which 16 bytes can be read: each octet is then read without
// a bound test, as the next byte after its digits is always there. Its length, the address in
// network byte order into *address; 0, nothing written, when none starts there. What stands
// behind it is the caller's to judge.
inline size_t V_DottedQuadAt(const unsigned char* text, uint32_t* address) {
  // An octet at a time: one to three digits, a leading zero only alone, at most 255; a dot
  // behind each but the last.
  unsigned char octets[4];
  const unsigned char* p = text;
  for (int i = 0; i < 4; ++i) {
    unsigned value = static_cast<unsigned>(p[0]) - '0';
    if (value > 9) return 0;
    unsigned digit = static_cast<unsigned>(p[1]) - '0';
    if (digit > 9) {
      p += 1;
    } else {
      if (value == 0) return 0;  // a leading zero
      value = value * 10u + digit;
      digit = static_cast<unsigned>(p[2]) - '0';
      if (digit > 9) {
        p += 2;
      } else {
        value = value * 10u + digit;
        if (value > 255u) return 0;
        p += 3;
      }
    }
    octets[i] = static_cast<unsigned char>(value);
    if (i < 3) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  memcpy(address, octets, sizeof octets);
  return static_cast<size_t>(p - text);
}

// [begin, end) is a strict dotted quad and nothing else (what inet_pton takes for AF_INET).
// The address is written in network byte order, only on success. One shared copy out of line:
// inlined, each of the SIP reader's callers carried its own 300 bytes of it into the
// instruction cache.
__attribute__((noinline)) inline bool V_ReadDottedQuad(const char* begin, const char* end,
                                                       uint32_t* address) {
  // Seven to fifteen bytes, copied (two overlapping words) in front of NUL bytes, so that
  // nothing outside the range is read.
  if (!begin || !end || end - begin < 7 || end - begin > 15) return false;
  size_t n = static_cast<size_t>(end - begin);
  unsigned char text[16] = {};
  if (n >= 8) {
    memcpy(text, begin, 8);
    memcpy(text + n - 8, begin + n - 8, 8);
  } else {
    memcpy(text, begin, 4);
    memcpy(text + n - 4, begin + n - 4, 4);
  }
  // Nothing behind the last octet (a NUL inside the text is no end).
  uint32_t quad = 0;
  if (V_DottedQuadAt(text, &quad) != n) return false;
  *address = quad;
  return true;
}

#endif
