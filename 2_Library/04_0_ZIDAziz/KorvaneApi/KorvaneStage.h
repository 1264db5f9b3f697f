// Writing into a bounded window without running past it: value encoders write at positions
// the caller gives, and a position inside the window (the writer's scratch area, or the rest of
// a text writer's buffer) only ever takes what fits before its end (the rest is only counted),
// so a value of any length is written in one pass and a too-long one is refused by its count.
// Positions outside the window are the caller's own room, as before.
#ifndef KORVANEAPI_KORVANESTAGE_H
#define KORVANEAPI_KORVANESTAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The small steps every value writer takes, inline wherever they are used, however large the
// writer that uses them (a call costs more than most of them). Only when optimizing: forced
// into an unoptimized build, the copies' branches for other sizes stay and GCC reports reads
// past short literals on paths that never run.
#if defined(__GNUC__) && defined(__OPTIMIZE__)
#define KORVANE_ALWAYS_INLINE inline __attribute__((always_inline))
#define KORVANE_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KORVANE_ALWAYS_INLINE inline
#define KORVANE_ALWAYS_INLINE_LAMBDA
#endif

namespace korvane {

// Room of the scratch area (SipTextWriter::kStageSize).
constexpr uintptr_t kStageBytes = 256 * 1024;
// The last byte of the bounded window: the scratch area's, or while a text is written in the
// message area that text's room's (SipTextWriter). All ones while there is none.
extern uintptr_t g_stageLast;
// The window's size, for InStage.
extern uintptr_t g_stageRoom;

// The offset of the window's last byte from at. A position at or past the window's end (or with
// no window) wraps to a huge number: the caller's own room, never bounded. Any buffer other than
// the window's lies wholly below or wholly above its end, so this one subtraction bounds every
// step without a test for where the position lies.
KORVANE_ALWAYS_INLINE uintptr_t LastAt(const char* at) {
  return g_stageLast - reinterpret_cast<uintptr_t>(at);
}

// Set by a chunk of a value that could not be written whole (a URI past its bound): the
// staged value it belongs to is refused rather than written without it. One writer per thread.
// (Defined here with its constant start: each use is then a plain thread-local access, not a
// test for and call of an initializer another file might have.)
inline thread_local bool t_chunkFailed = false;
// Set while a text is only measured before it is written (korvane::BuildText): a refused chunk
// logs its line on the writing pass, once.
inline thread_local bool t_measuring = false;

// n bytes may be written at 'at' (false for null).
inline bool Writable(const char* at, size_t n) { return at && (n == 0 || n - 1 <= LastAt(at)); }

// The position lies in the window, where writing is bounded by the window itself.
inline bool InStage(const char* at) { return LastAt(at) < g_stageRoom; }

// The position n characters on, or null when only counting: at null, or once the position
// would reach the end of the window.
inline char* Advance(char* buffer, int n) {
  if (!buffer) return nullptr;
  if (static_cast<uintptr_t>(n) > LastAt(buffer)) return nullptr;
  return buffer + n;
}

// Advance(buffer, at) when n (at least 1) bytes may be written there, else null: the two
// checks in one (the writers' most frequent step).
inline char* WritableAt(char* buffer, int at, size_t n) {
  if (!buffer) return nullptr;
  if (static_cast<uintptr_t>(at) + n - 1 > LastAt(buffer)) return nullptr;
  return buffer + at;
}

// room bytes from at as the window (room at least 1: a window is known by its last byte); the
// window before it again when the scope ends. One writer at a time, as for the scratch area.
class WindowScope {
 public:
  WindowScope(char* at, uintptr_t room) : m_last(g_stageLast), m_room(g_stageRoom) {
    g_stageLast = reinterpret_cast<uintptr_t>(at) + room - 1;
    g_stageRoom = room;
  }
  ~WindowScope() {
    g_stageLast = m_last;
    g_stageRoom = m_room;
  }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  uintptr_t m_last;
  uintptr_t m_room;
};

// The first and last sizeof(Word) bytes of n (sizeof(Word) <= n <= 2 * sizeof(Word)), both
// read before either is written.
template <class Word>
KORVANE_ALWAYS_INLINE void CopyEnds(char* to, const char* from, size_t n) {
  Word head;
  Word tail;
  memcpy(&head, from, sizeof head);
  memcpy(&tail, from + n - sizeof tail, sizeof tail);
  memcpy(to, &head, sizeof head);
  memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// memcpy for the short stretches a header is made of (names, tokens, hosts, short values): a
// call into the C library costs more than the copy. Up to 32 bytes everything is read before
// anything is written, so those may overlap; longer stretches must not.
// Sixteen bytes as one word for CopyEnds (one vector load and store where the target has them).
struct Bytes16 {
  uint64_t low;
  uint64_t high;
};

KORVANE_ALWAYS_INLINE void CopyBytes(char* to, const char* from, size_t n) {
  // Sizes tested by halves: at most four comparisons to the copy.
  if (n <= 16) {
    if (n >= 8) {
      CopyEnds<uint64_t>(to, from, n);
    } else if (n >= 4) {
      CopyEnds<uint32_t>(to, from, n);
    } else if (n > 0) {
      char first = from[0];
      char middle = from[n >> 1];
      char last = from[n - 1];
      to[0] = first;
      to[n >> 1] = middle;
      to[n - 1] = last;
    }
  } else if (n <= 32) {
    CopyEnds<Bytes16>(to, from, n);
  } else {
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
