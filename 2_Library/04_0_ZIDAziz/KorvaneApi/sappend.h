// Writers of the library build their text by advancing a write position by what these
// return. Any thread; the caller provides the room.
#ifndef KORVANEAPI_SAPPEND_H
#define KORVANEAPI_SAPPEND_H

#include <stdint.h>
#include <string.h>

#include "KorvaneStage.h"

// Copies text and a NUL to at; the characters copied (0 for null, nothing written then). A
// null position only measures.
// Inline, so that a literal's length is known where it is written.
inline int sappend(char* at, const char* text) {
  if (!text) return 0;
  size_t length = strlen(text);
  if (korvane::Writable(at, length + 1)) korvane::CopyBytes(at, text, length + 1);
  return static_cast<int>(length);
}
// Writes the number in decimal with a NUL; the characters written (only counted at null).
int sappend(char* at, uint32_t number);
// The write position n characters into buffer, or null when only measuring.
inline char* sappend_at(char* buffer, int n) { return korvane::Advance(buffer, n); }

#endif
