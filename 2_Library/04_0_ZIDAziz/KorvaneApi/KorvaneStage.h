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

// Room of the scratch area (SipTextWriter::kStageSize).
constexpr uintptr_t kStageBytes = 256 * 1024;
// The scratch area's first byte once it is mapped. Before that, the top kStageBytes of the
// address space, where no buffer of a process lies: one subtraction and one comparison then
// tell any position inside from one outside, with one shared word to read.
extern uintptr_t g_stageBase;
constexpr uintptr_t kNoStage = ~static_cast<uintptr_t>(0) - kStageBytes + 1;

// The offset of at into the scratch area; kStageBytes or more for a position outside it.
inline uintptr_t StageOffset(const char* at) {
  return reinterpret_cast<uintptr_t>(at) - g_stageBase;
}

// Set by a chunk of a value that could not be written whole (a URI past its bound): the
// staged value it belongs to is refused rather than written without it. One writer per thread.
extern thread_local bool t_chunkFailed;
// Set while a text is only measured before it is written (korvane::BuildText): a refused chunk
// logs its line on the writing pass, once.
extern thread_local bool t_measuring;

// n bytes may be written at 'at' (false for null).
inline bool Writable(const char* at, size_t n) {
  if (!at) return false;
  uintptr_t offset = StageOffset(at);
  return offset >= kStageBytes || n <= kStageBytes - offset;
}

// The position lies in the scratch area, where writing is bounded by the area itself.
inline bool InStage(const char* at) { return StageOffset(at) < kStageBytes; }

// The position n characters on, or null when only counting: at null, or once the position
// would reach the end of the scratch area.
inline char* Advance(char* buffer, int n) {
  if (!buffer) return nullptr;
  uintptr_t offset = StageOffset(buffer);
  if (offset < kStageBytes && static_cast<uintptr_t>(n) >= kStageBytes - offset) return nullptr;
  return buffer + n;
}

// Advance(buffer, at) when n bytes may be written there, else null: the two checks with one
// read of the scratch area's place (the writers' most frequent step).
inline char* WritableAt(char* buffer, int at, size_t n) {
  if (!buffer) return nullptr;
  uintptr_t offset = StageOffset(buffer);
  uintptr_t step = static_cast<uintptr_t>(at);
  if (offset < kStageBytes && step >= kStageBytes - offset) return nullptr;
  uintptr_t to = offset + step;  // the offset of buffer + at
  if (to < kStageBytes && n > kStageBytes - to) return nullptr;
  return buffer + at;
}

// The first and last sizeof(Word) bytes of n (sizeof(Word) <= n <= 2 * sizeof(Word)), both
// read before either is written.
template <class Word>
inline void CopyEnds(char* to, const char* from, size_t n) {
  Word head;
  Word tail;
  memcpy(&head, from, sizeof head);
  memcpy(&tail, from + n - sizeof tail, sizeof tail);
  memcpy(to, &head, sizeof head);
  memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// memcpy for the short stretches a header is made of (names, tokens, hosts): a call into the
// C library costs more than the copy. Up to 16 bytes everything is read before anything is
// written, so those may overlap; longer stretches must not.
inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4 && n < 8) {
    CopyEnds<uint32_t>(to, from, n);
  } else if (n > 0 && n < 4) {
    char first = from[0];
    char middle = from[n >> 1];
    char last = from[n - 1];
    to[0] = first;
    to[n >> 1] = middle;
    to[n - 1] = last;
  } else if (n > 16) {
    memcpy(to, from, n);
  }
}

// Copies length bytes of text and a NUL to buffer when they may be written there.
inline void CopyText(char* buffer, const char* text, int length) {
  if (length >= 0 && Writable(buffer, static_cast<size_t>(length) + 1)) {
    CopyBytes(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
  }
}

}  // namespace korvane

#endif
