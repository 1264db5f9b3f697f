// Character classes of the SIP grammar as the parser cursor and the URI readers use them:
// one table of class bits per byte, so every scan is one look-up per byte. ASCII only: bytes
// 0x80 and above, control bytes and NUL belong to no class. Read-only; any thread.
#ifndef KORVANEAPI_SIPCHARS_H
#define KORVANEAPI_SIPCHARS_H

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

enum SipCharClass : uint32_t {
  SC_ALPHA = 1u << 0,
  SC_DIGIT = 1u << 1,
  SC_HEX = 1u << 2,               // 0-9 A-F a-f
  SC_TOKEN_EXTRA = 1u << 3,       // -.!%*_+`'~
  SC_WORD_EXTRA = 1u << 4,        // ()<>:\/[]?{}"
  SC_MARK = 1u << 5,              // -_.!~*'()
  SC_PARAM_UNRESERVED = 1u << 6,  // []/:&+$
  SC_HNV_UNRESERVED = 1u << 7,    // []/?:+$
  SC_RESERVED = 1u << 8,          // ;?:@&=+$,/
  SC_PCHAR_EXTRA = 1u << 9,       // :@&=+$,
  SC_BOUNDARY_EXTRA = 1u << 10,   // space '()+_,-./:=?
  SC_SCHEME_EXTRA = 1u << 11,     // +-.
  SC_IPV6_EXTRA = 1u << 12,       // :.
  SC_TEL_GLOBAL_EXTRA = 1u << 13, // -.()
  SC_TEL_LOCAL_EXTRA = 1u << 14,  // -.()*#
  SC_USER_EXTRA = 1u << 15,       // &=+$,;?/
  SC_PASSWORD_EXTRA = 1u << 16,   // &=+$,
  SC_DOMAIN_EXTRA = 1u << 17,     // .-
  SC_PERCENT = 1u << 18,          // %
  SC_WSP = 1u << 19,              // SP HT
  SC_HOST = 1u << 20,             // letters, digits and .-:[] (what a stored host may hold)
  SC_HASH = 1u << 21,             // #
};

constexpr uint32_t SC_ALNUM = SC_ALPHA | SC_DIGIT;

struct SipCharTable {
  uint32_t bits[256];
};

constexpr void SipCharsMark(SipCharTable& t, const char* set, uint32_t bit) {
  for (const char* p = set; *p; ++p) t.bits[static_cast<unsigned char>(*p)] |= bit;
}

constexpr SipCharTable MakeSipCharTable() {
  SipCharTable t{};
  for (int c = 'A'; c <= 'Z'; ++c) t.bits[c] |= SC_ALPHA;
  for (int c = 'a'; c <= 'z'; ++c) t.bits[c] |= SC_ALPHA;
  for (int c = '0'; c <= '9'; ++c) t.bits[c] |= SC_DIGIT | SC_HEX;
  for (int c = 'A'; c <= 'F'; ++c) t.bits[c] |= SC_HEX;
  for (int c = 'a'; c <= 'f'; ++c) t.bits[c] |= SC_HEX;
  SipCharsMark(t, "-.!%*_+`'~", SC_TOKEN_EXTRA);
  SipCharsMark(t, "()<>:\\/[]?{}\"", SC_WORD_EXTRA);
  SipCharsMark(t, "-_.!~*'()", SC_MARK);
  SipCharsMark(t, "[]/:&+$", SC_PARAM_UNRESERVED);
  SipCharsMark(t, "[]/?:+$", SC_HNV_UNRESERVED);
  SipCharsMark(t, ";?:@&=+$,/", SC_RESERVED);
  SipCharsMark(t, ":@&=+$,", SC_PCHAR_EXTRA);
  SipCharsMark(t, " '()+_,-./:=?", SC_BOUNDARY_EXTRA);
  SipCharsMark(t, "+-.", SC_SCHEME_EXTRA);
  SipCharsMark(t, ":.", SC_IPV6_EXTRA);
  SipCharsMark(t, "-.()", SC_TEL_GLOBAL_EXTRA);
  SipCharsMark(t, "-.()*#", SC_TEL_LOCAL_EXTRA);
  SipCharsMark(t, "&=+$,;?/", SC_USER_EXTRA);
  SipCharsMark(t, "&=+$,", SC_PASSWORD_EXTRA);
  SipCharsMark(t, ".-", SC_DOMAIN_EXTRA);
  SipCharsMark(t, "%", SC_PERCENT);
  SipCharsMark(t, " \t", SC_WSP);
  SipCharsMark(t, "#", SC_HASH);
  for (int c = 0; c < 256; ++c) {
    if (t.bits[c] & SC_ALNUM) t.bits[c] |= SC_HOST;
  }
  SipCharsMark(t, ".-:[]", SC_HOST);
  return t;
}

inline constexpr SipCharTable kSipChars = MakeSipCharTable();

// True when the byte is in any of the classes of mask.
constexpr bool IsSipChar(char c, uint32_t mask) {
  return (kSipChars.bits[static_cast<unsigned char>(c)] & mask) != 0;
}

// The class masks the scanners use.
constexpr uint32_t SC_TOKEN = SC_ALNUM | SC_TOKEN_EXTRA;
constexpr uint32_t SC_WORD = SC_TOKEN | SC_WORD_EXTRA;
constexpr uint32_t SC_BOUNDARY = SC_ALNUM | SC_BOUNDARY_EXTRA;
constexpr uint32_t SC_IPV6 = SC_ALNUM | SC_IPV6_EXTRA;
constexpr uint32_t SC_TEL_GLOBAL = SC_DIGIT | SC_TEL_GLOBAL_EXTRA;
constexpr uint32_t SC_TEL_LOCAL = SC_HEX | SC_TEL_LOCAL_EXTRA;
// Header and URI parameter text: param-unreserved, alphanumeric, mark and "%".
constexpr uint32_t SC_PARAM = SC_PARAM_UNRESERVED | SC_ALNUM | SC_MARK | SC_PERCENT;
// URI header text: hnv-unreserved, alphanumeric, mark and "%".
constexpr uint32_t SC_HEADER = SC_HNV_UNRESERVED | SC_ALNUM | SC_MARK | SC_PERCENT;
constexpr uint32_t SC_USER = SC_ALNUM | SC_MARK | SC_PERCENT | SC_USER_EXTRA;
constexpr uint32_t SC_PASSWORD = SC_ALNUM | SC_MARK | SC_PERCENT | SC_PASSWORD_EXTRA;
constexpr uint32_t SC_DOMAIN = SC_ALNUM | SC_DOMAIN_EXTRA;
// Opaque part of a URI of another scheme (no "%").
constexpr uint32_t SC_OPAQUE = SC_ALNUM | SC_MARK | SC_RESERVED | SC_HASH;

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The end of the run of bytes of the classes in mask that starts at p (p itself at or past
// end): four bytes a step while four remain, one bound check for each four.
inline const char* SpanOf(const char* p, const char* end, uint32_t mask) {
  while (end - p >= 4) {
    if (!IsSipChar(p[0], mask)) return p;
    if (!IsSipChar(p[1], mask)) return p + 1;
    if (!IsSipChar(p[2], mask)) return p + 2;
    if (!IsSipChar(p[3], mask)) return p + 3;
    p += 4;
  }
  while (p < end && IsSipChar(*p, mask)) ++p;
  return p;
}

// One flag per byte: a class mask (or any other set) made a table of bools, so that a test of
// a whole text (AllBytesIn) combines its look-ups without a branch per byte.
struct ByteSet {
  bool in[256];
  constexpr explicit ByteSet(uint32_t mask) : in() {
    for (int c = 0; c < 256; ++c) in[c] = (kSipChars.bits[c] & mask) != 0;
  }
};

// Whether every one of the length bytes at p is in set: four looked up and combined a step,
// the answer tested once at the end (the texts written are short, and most pass).
inline bool AllBytesIn(const bool (&set)[256], const char* p, int length) {
  auto in = [&set, p](int i) {
    return static_cast<unsigned>(set[static_cast<unsigned char>(p[i])]);
  };
  unsigned all = 1;
  int i = 0;
  for (; i + 4 <= length; i += 4) all &= in(i) & in(i + 1) & in(i + 2) & in(i + 3);
  for (; i < length; ++i) all &= in(i);
  return all != 0;
}

// The first CR, LF or NUL in [p, end), or end: sixteen (or eight) bytes a step where they all
// lie inside (a header value is read whole before it is parsed further).
inline const char* LineStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                               _mm_cmpeq_epi8(v, nul));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    uint64_t cr = v ^ (kOnes * '\r');
    uint64_t lf = v ^ (kOnes * '\n');
    // A byte of zero in any of the three words marks a stop somewhere in these eight.
    uint64_t hit = (((v - kOnes) & ~v) | ((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
    if (hit) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // The lowest marked byte of each word is its first stop (a borrow marks only bytes above
      // a true one): the lowest of the three is the first stop of the eight.
      return p + (__builtin_ctzll(hit) >> 3);
#else
      break;
#endif
    }
    p += 8;
  }
  while (p < end && *p != '\0' && !IsLineEnd(*p)) ++p;
  return p;
}

// Value of a hexadecimal digit (the caller has checked SC_HEX).
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace korvane

#endif
