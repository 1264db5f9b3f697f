// Writing into the writer's scratch area without running past it: value encoders write at
// positions the caller gives, and a position inside the scratch area only ever takes what fits
// before its end (the rest is only counted), so a value of any length is written in one pass
// and a too-long one is refused by its count. Positions outside the area are the caller's own
// room, as before.
#ifndef KORVANEAPI_KORVANESTAGE_H
#define KORVANEAPI_KORVANESTAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace korvane {

// The scratch area's bytes once it is mapped (both null before).
extern char* g_stageBegin;
extern char* g_stageEnd;

// Set by a value part that could not be written whole (a URI past its chunk): the staged value
// it belongs to is refused rather than written without it. One writer per thread.
extern thread_local bool t_partFailed;
// Set while a text is only measured before it is written (korvane::BuildText): a refused part
// logs its line on the writing pass, once.
extern thread_local bool t_measuring;

// n bytes may be written at 'at' (false for null).
inline bool Writable(const char* at, size_t n) {
  if (!at) return false;
  uintptr_t p = reinterpret_cast<uintptr_t>(at);
  uintptr_t b = reinterpret_cast<uintptr_t>(g_stageBegin);
  uintptr_t e = reinterpret_cast<uintptr_t>(g_stageEnd);
  if (p < b || p >= e) return true;
  return n <= e - p;
}

// The position lies in the scratch area, where writing is bounded by the area itself.
inline bool InStage(const char* at) {
  uintptr_t p = reinterpret_cast<uintptr_t>(at);
  return p >= reinterpret_cast<uintptr_t>(g_stageBegin) && p < reinterpret_cast<uintptr_t>(g_stageEnd);
}

// The position n characters on, or null when only counting: at null, or once the position
// would reach the end of the scratch area.
inline char* Advance(char* buffer, int n) {
  if (!buffer) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(buffer);
  uintptr_t b = reinterpret_cast<uintptr_t>(g_stageBegin);
  uintptr_t e = reinterpret_cast<uintptr_t>(g_stageEnd);
  if (p >= b && p < e && static_cast<uintptr_t>(n) >= e - p) return nullptr;
  return buffer + n;
}

// Copies length bytes of text and a NUL to buffer when they may be written there.
inline void CopyText(char* buffer, const char* text, int length) {
  if (length >= 0 && Writable(buffer, static_cast<size_t>(length) + 1)) {
    memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
  }
}

}  // namespace korvane

#endif
