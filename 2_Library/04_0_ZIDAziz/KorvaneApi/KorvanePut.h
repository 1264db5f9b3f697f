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

// The decimal digits of number.
inline int PutNumber(char* buffer, int at, uint32_t number) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  if (char* w = WritableAt(buffer, at, static_cast<size_t>(count) + 1)) {
    for (int i = 0; i < count; ++i) w[i] = digits[count - 1 - i];
    w[count] = '\0';
  }
  return count;
}

}  // namespace korvane

#endif
