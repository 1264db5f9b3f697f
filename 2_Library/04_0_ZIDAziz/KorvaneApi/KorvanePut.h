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
KORVANE_ALWAYS_INLINE int PutNumber(char* buffer, int at, uint32_t number) {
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

// A value writer's position: the characters counted so far and the room its buffer gives, found
// once (the window's bound, the caller's own room outside it, none when only counting). A step
// writes its text where it and a NUL behind it fit, and always counts; the NUL itself is
// written once, by Finish (a text cut short by its room is refused by its count, never read).
// Kept in registers: the window's end is not read again after every store, as each Put must.
class Cursor {
 public:
  KORVANE_ALWAYS_INLINE explicit Cursor(char* buffer) : m_buffer(buffer), m_room(RoomAt(buffer)) {}
  // A step written out of line: a cursor of its own at Here() with Left() room, its count
  // handed back to Add.
  KORVANE_ALWAYS_INLINE Cursor(char* at, size_t room) : m_buffer(at), m_room(at ? room : 0) {}

  KORVANE_ALWAYS_INLINE int Count() const { return static_cast<int>(m_n); }
  // The NUL behind the text where it fits (nothing written, nothing ended: the buffer stays
  // as it was); the characters counted.
  KORVANE_ALWAYS_INLINE int Finish() {
    if (m_n > 0 && m_n < m_room) m_buffer[m_n] = '\0';
    return static_cast<int>(m_n);
  }
  // Where an inner value's own encoder writes: null when only counting or out of room (Advance).
  KORVANE_ALWAYS_INLINE char* Here() const { return m_n < m_room ? m_buffer + m_n : nullptr; }
  // The room from Here() on (0 where Here() is null).
  KORVANE_ALWAYS_INLINE size_t Left() const { return m_n < m_room ? m_room - m_n : 0; }
  // What an inner value's own encoder counted at Here().
  KORVANE_ALWAYS_INLINE void Add(int n) { m_n += static_cast<size_t>(n); }
  // Only counting (no buffer at all).
  bool Counting() const { return m_buffer == nullptr; }
  // Back to count characters (a chunk dropped), the text ended there where it may be.
  void Back(int count) {
    m_n = static_cast<size_t>(count);
    if (m_n < m_room) m_buffer[m_n] = '\0';
  }

  KORVANE_ALWAYS_INLINE void Text(const char* text, size_t length) {
    if (m_n + length < m_room) CopyBytes(m_buffer + m_n, text, length);
    m_n += length;
  }
  // A literal with its NUL, its length known where it is copied.
  template <size_t N>
  KORVANE_ALWAYS_INLINE void Literal(const char (&text)[N]) {
    if (m_n + (N - 1) < m_room) CopyBytes(m_buffer + m_n, text, N);
    m_n += N - 1;
  }
  KORVANE_ALWAYS_INLINE void Char(char c) {
    if (m_n + 1 < m_room) m_buffer[m_n] = c;
    ++m_n;
  }
  // The characters of a NUL-ended text (none for null).
  KORVANE_ALWAYS_INLINE void CText(const char* text) {
    if (text) Text(text, strlen(text));
  }
  KORVANE_ALWAYS_INLINE void Number(uint32_t number) { m_n += static_cast<size_t>(PutNumber(Here(), 0, number)); }

 private:
  // One past the last offset a NUL may take: a window's bound, all of it outside the window.
  KORVANE_ALWAYS_INLINE static size_t RoomAt(const char* buffer) {
    if (!buffer) return 0;
    uintptr_t last = LastAt(buffer);
    return last == ~static_cast<uintptr_t>(0) ? last : last + 1;
  }

  char* m_buffer;
  size_t m_room;
  size_t m_n = 0;
};

}  // namespace korvane

#endif
