// One step of a header writer that also measures: with a buffer it writes the text and a NUL
// at the position, without one (null) it only counts, so Encode(nullptr) gives the length a
// caller must have room for. Any thread.
#ifndef KORVANEAPI_KORVANEPUT_H
#define KORVANEAPI_KORVANEPUT_H

#include <stdint.h>
#include <string.h>

#include "KorvaneStage.h"

namespace korvane {

// The characters of text (0 for null).
inline int Put(char* buffer, int at, const char* text) {
  if (!text) return 0;
  size_t length = strlen(text);
  if (char* w = WritableAt(buffer, at, length + 1)) CopyBytes(w, text, length + 1);
  return static_cast<int>(length);
}

// length characters of text (which may hold any byte).
inline int PutText(char* buffer, int at, const char* text, int length) {
  if (length <= 0) return 0;
  if (char* w = WritableAt(buffer, at, static_cast<size_t>(length) + 1)) {
    CopyBytes(w, text, static_cast<size_t>(length));
    w[length] = '\0';
  }
  return length;
}

// The two digits of 0 to 99, for PutNumber.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of number: the count by comparison, then two digits a step from the last
// one back.
inline int PutNumber(char* buffer, int at, uint32_t number) {
  int count = 1;
  for (uint32_t bound = 10; count < 10 && number >= bound; bound *= 10) ++count;
  if (char* w = WritableAt(buffer, at, static_cast<size_t>(count) + 1)) {
    w[count] = '\0';
    char* p = w + count;
    while (number >= 100) {
      uint32_t pair = number % 100;
      number /= 100;
      p -= 2;
      memcpy(p, kDigitPairs + 2 * pair, 2);
    }
    if (number >= 10) {
      memcpy(p - 2, kDigitPairs + 2 * number, 2);
    } else {
      p[-1] = static_cast<char>('0' + number);
    }
  }
  return count;
}

}  // namespace korvane

#endif
