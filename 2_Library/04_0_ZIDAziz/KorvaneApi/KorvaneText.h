// Filling a string from a stretch of received or staged text.
#ifndef KORVANEAPI_KORVANETEXT_H
#define KORVANEAPI_KORVANETEXT_H

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <new>

#include "BaseApi/VString.h"
#include "KorvaneStage.h"

namespace korvane {

// The bytes a quoted string carries as a quoted pair: backslash, quote, DEL and the control
// bytes but the tab (CR and LF among them, which the writer drops instead).
struct QuotedPairTable {
  bool needs[256];
  constexpr QuotedPairTable() : needs() {
    for (int c = 0; c < 256; ++c) {
      needs[c] = c == '\\' || c == '"' || (c < 0x20 && c != '\t') || c == 0x7F;
    }
  }
};
inline constexpr QuotedPairTable kQuotedPair{};

// A display name is written on every message: one look-up per byte.
inline bool NeedsQuotedPair(unsigned char c) { return kQuotedPair.needs[c]; }

// s = VString(begin, end) in one buffer: assigning a temporary to an empty string copies it a
// second time. The stretch must not lie in s's own buffer.
inline void SetText(VString& s, const char* begin, const char* end) {
  if (s.GetStringData()->nRefs < 0) {  // empty (the static buffer): made as the constructor does
    s.~VString();
    new (&s) VString(begin, end);
    return;
  }
  s.Empty();
  int n = static_cast<int>(end - begin);
  if (n <= 0) return;
  char* room = s.GetBufferSetLength(n);
  if (room) memcpy(room, begin, static_cast<size_t>(n));
}

// SetText with the line ends left out: a folded line (RFC 3261 7.3.1) keeps the white space
// after its line end, so no value written again carries a CR or LF. Out of line: folds are
// rare.
__attribute__((noinline)) inline void SetUnfoldedText(VString& s, const char* begin,
                                                      const char* end) {
  s.Empty();
  int n = static_cast<int>(end - begin);
  if (n <= 0) return;
  char* room = s.GetBuffer(n);
  if (!room) return;
  int kept = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p != '\r' && *p != '\n') room[kept++] = *p;
  }
  s.ReleaseBuffer(kept);
}

// Whether [begin, end) holds a CR or LF: 16 bytes a step, none read outside the stretch.
inline bool HasLineEnd(const char* begin, const char* end) {
  size_t n = end > begin ? static_cast<size_t>(end - begin) : 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto any = [&](const char* p) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))) != 0;
    };
    for (size_t at = 0; at + 16 < n; at += 16) {
      if (any(begin + at)) return true;
    }
    return any(end - 16);  // the last 16, overlapping the step before
  }
#endif
  for (size_t i = 0; i < n; ++i) {
    if (begin[i] == '\r' || begin[i] == '\n') return true;
  }
  return false;
}

// SetText, unfolded when the stretch holds a line end.
inline void SetTextUnfolding(VString& s, const char* begin, const char* end) {
  if (HasLineEnd(begin, end)) return SetUnfoldedText(s, begin, end);
  SetText(s, begin, end);
}

// s takes a share of text's buffer, as a copy made by the constructor does (assigning to an
// empty string copies the characters). For text that stays on this thread.
inline void ShareText(VString& s, const VString& text) {
  if (s.GetStringData()->nRefs >= 0) {  // a buffer of its own: assignment shares
    s = text;
    return;
  }
  s.~VString();  // the static empty buffer: nothing to release
  new (&s) VString(text);
}

// Appends what an encoder (int encode(char* at), null at: only counting) writes, growing text
// once to the measured length; the characters appended. The writing pass runs even for an
// empty text, so a refused chunk logs its line once.
template <class Encode>
int AppendText(VString& text, const Encode& encode) {
  bool outer = t_measuring;
  t_measuring = true;
  int length = encode(static_cast<char*>(nullptr));
  t_measuring = outer;
  int before = text.GetLength();
  if (length <= 0 || length > 0x7FFFFFF0 - before) {
    // Counted again, not measuring: a refused chunk logs its line once, and nothing is
    // written (a text too long for the string would not fit any room here).
    encode(static_cast<char*>(nullptr));
    return 0;
  }
  char* room = text.GetBufferSetLength(before + length);
  if (!room) return 0;
  return encode(room + before);
}

template <class Encode>
VString BuildText(const Encode& encode) {
  VString out;
  AppendText(out, encode);
  return out;
}

}  // namespace korvane

#endif  // KORVANEAPI_KORVANETEXT_H
