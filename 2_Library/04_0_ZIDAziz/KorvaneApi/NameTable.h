// Look-up in the library's fixed name tables. A table keeps its own numbering; the index
// hashes its entries once (open addressing, at most half full) by their first and last eight
// bytes, which also decide the comparison for names of up to 16 bytes: a look-up loads the
// name in two words (letters folded eight at a time) and compares two words per slot. Indexes are built on first use (guarded) and read-only
// afterwards.
#ifndef KORVANEAPI_NAMETABLE_H
#define KORVANEAPI_NAMETABLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "SipChars.h"

namespace korvane {

// Each byte with the ASCII letters A-Z folded to a-z, the rest as they are.
struct FoldTable {
  unsigned char fold[256];
  constexpr FoldTable() : fold() {
    for (int i = 0; i < 256; ++i) {
      fold[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
  }
};
inline constexpr FoldTable kFold{};

// strcmp-like; with ignoreCase only the ASCII letters A-Z and a-z are folded.
inline int CompareName(const char* a, const char* b, bool ignoreCase) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  if (ignoreCase) {
    for (;; ++p, ++q) {
      int x = kFold.fold[*p];
      int y = kFold.fold[*q];
      if (x != y || x == 0) return x - y;
    }
  }
  for (;; ++p, ++q) {
    if (*p != *q || *p == 0) return *p - *q;
  }
}

// Number of slots of a table's index: a power of two at least twice the entries.
constexpr unsigned SlotsFor(int entries) {
  unsigned n = 1;
  while (n < 2u * static_cast<unsigned>(entries)) n <<= 1;
  return n;
}

constexpr unsigned BitsFor(unsigned slots) {
  unsigned bits = 0;
  while ((1u << bits) < slots) ++bits;
  return bits;
}

inline uint64_t LoadWord8(const char* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t LoadWord4(const char* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Eight bytes with the ASCII letters A-Z folded to a-z, the rest as they are (as kFold does
// byte by byte): the high bit of each byte marks 'A' <= byte <= 'Z', and moved down it is 0x20.
inline uint64_t FoldWord(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  uint64_t low = v & ~kHighs;  // below 0x80: the sums below carry into no other byte
  uint64_t fromA = low + kOnes * (0x80 - 'A');
  uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
  return v | ((fromA & ~pastZ & ~v & kHighs) >> 2);
}

// A name of length bytes (not 0) as two words: head holds its first bytes (up to eight) and
// tail its last ones (up to eight); with the length they tell apart any two names of up to 16
// bytes, and the middle of a longer one is compared on its own. No byte past the name is read.
inline void NameEnds(const char* name, size_t length, uint64_t* head, uint64_t* tail) {
  if (length >= 8) {
    *head = LoadWord8(name);
    *tail = LoadWord8(name + length - 8);
  } else if (length >= 4) {
    *head = LoadWord4(name);
    *tail = LoadWord4(name + length - 4);
  } else {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    *head = p[0] | static_cast<uint64_t>(p[length >> 1]) << 8 | static_cast<uint64_t>(p[length - 1]) << 16;
    *tail = 0;
  }
}

// How a table compares names. kTokenCase ignores case for names read as RFC 3261 tokens: it
// folds by setting bit 0x20 of each byte, which among token characters joins only the two
// cases of a letter (every other byte it joins to a token is no token), so it answers as
// kIgnoreCase for such names at a fraction of the cost. Its Find takes token text only; a
// table with a name that is no token compares as kIgnoreCase instead.
enum NameFold : uint8_t { kExactCase, kIgnoreCase, kTokenCase };

template <int N>
class NameTableIndex {
 public:
  // Built once, as a function's static: out of line and cold, so that the building loops stay
  // out of the look-ups' callers.
  __attribute__((noinline, cold)) NameTableIndex(const char* const (&names)[N], bool ignoreCase)
      : NameTableIndex(names, ignoreCase ? kIgnoreCase : kExactCase) {}
  __attribute__((noinline, cold)) NameTableIndex(const char* const (&names)[N], NameFold fold)
      : m_names(names), m_fold(fold) {
    if (m_fold == kTokenCase) {
      for (int i = 0; i < N; ++i) {
        const char* p = m_names[i];
        if (*SpanOf(p, p + strlen(p), SC_TOKEN) != '\0') m_fold = kIgnoreCase;
      }
    }
    for (int i = 0; i < N; ++i) {
      size_t length = strlen(m_names[i]);
      if (length == 0) continue;  // found by Find's own loop
      uint64_t head = 0;
      uint64_t tail = 0;
      Ends(m_names[i], length, &head, &tail);
      for (uint32_t s = Slot0(head, tail, length);; s = (s + 1) & (kSlots - 1)) {
        if (m_slots[s].entry == 0) {
          m_slots[s].head = head;
          m_slots[s].tail = tail;
          m_slots[s].entry = i + 1;
          m_slots[s].length = static_cast<uint32_t>(length);
          break;
        }
        // Two entries equal under the comparison: the first one answers.
        if (Same(m_slots[s], head, tail, m_names[i], length)) break;
      }
    }
  }

  // The table number of the whole name, or -1 (also for null).
  int Find(const char* name) const {
    if (!name) return -1;
    return Find(name, strlen(name));
  }

  // The same for the length characters at name (no NUL needed behind them).
  int Find(const char* name, size_t length) const {
    if (length == 0) {
      // Only an empty entry can match.
      for (int i = 0; i < N; ++i) {
        if (m_names[i][0] == '\0') return i;
      }
      return -1;
    }
    uint64_t head = 0;
    uint64_t tail = 0;
    Ends(name, length, &head, &tail);
    for (uint32_t s = Slot0(head, tail, length);; s = (s + 1) & (kSlots - 1)) {
      const Slot& slot = m_slots[s];
      if (slot.entry == 0) return -1;
      if (Same(slot, head, tail, name, length)) return slot.entry - 1;
    }
  }

  // As Find(name, length), with the folding known where it is called (F is the table's, else
  // Find answers): names of 1 to 16 bytes take a short path with no run-time choice.
  template <NameFold F>
  int FindFolded(const char* name, size_t length) const {
    if (F != m_fold || length == 0 || length > 16) return FindOutOfLine(name, length);
    uint64_t head = 0;
    uint64_t tail = 0;
    NameEnds(name, length, &head, &tail);
    head = FoldAs<F>(head);
    tail = FoldAs<F>(tail);
    for (uint32_t s = Slot0(head, tail, length);; s = (s + 1) & (kSlots - 1)) {
      const Slot& slot = m_slots[s];
      if (slot.entry == 0) return -1;
      if (slot.head == head && slot.tail == tail && slot.length == length) return slot.entry - 1;
    }
  }

 private:
  static constexpr uint32_t kSlots = SlotsFor(N);
  static constexpr unsigned kBits = BitsFor(kSlots);
  struct Slot {
    uint64_t head = 0;
    uint64_t tail = 0;
    int32_t entry = 0;  // table number + 1; 0 for an empty slot
    uint32_t length = 0;
  };

  // Find kept apart, so that the short path keeps its few registers.
  __attribute__((noinline)) int FindOutOfLine(const char* name, size_t length) const {
    return Find(name, length);
  }

  // The two words of a name, letters folded when the table ignores case.
  void Ends(const char* name, size_t length, uint64_t* head, uint64_t* tail) const {
    NameEnds(name, length, head, tail);
    if (m_fold == kTokenCase) {
      *head = FoldToken(*head);
      *tail = FoldToken(*tail);
    } else if (m_fold == kIgnoreCase) {
      *head = FoldWord(*head);
      *tail = FoldWord(*tail);
    }
  }
  uint64_t Fold(uint64_t word) const {
    if (m_fold == kTokenCase) return FoldToken(word);
    return m_fold == kIgnoreCase ? FoldWord(word) : word;
  }
  static uint64_t FoldToken(uint64_t word) { return word | 0x2020202020202020ull; }
  template <NameFold F>
  static uint64_t FoldAs(uint64_t word) {
    if (F == kTokenCase) return FoldToken(word);
    return F == kIgnoreCase ? FoldWord(word) : word;
  }

  // One multiplication: its top bits depend on every bit of the sum.
  static uint32_t Slot0(uint64_t head, uint64_t tail, size_t length) {
    uint64_t h = (head + tail * 3u + static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> (64 - kBits));
  }

  // The name in slot equal under the table's comparison to the one with these words.
  bool Same(const Slot& slot, uint64_t head, uint64_t tail, const char* name, size_t length) const {
    if (slot.head != head || slot.tail != tail || slot.length != length) return false;
    if (length <= 16) return true;
    // The bytes between the first and the last eight, eight at a time (the last step may
    // overlap the tail).
    const char* mine = m_names[slot.entry - 1];
    for (size_t i = 8; i < length - 8; i += 8) {
      size_t at = i + 8 <= length - 8 ? i : length - 16;
      uint64_t a = LoadWord8(name + at);
      uint64_t b = LoadWord8(mine + at);
      if (Fold(a) != Fold(b)) return false;
    }
    return true;
  }

  const char* const* m_names;
  NameFold m_fold;
  Slot m_slots[kSlots];
};

// The lengths of a table's names, measured once: a writer that holds the table's own text
// for a name takes its length from here instead of measuring it on every message.
template <int N>
class NameLengths {
 public:
  explicit NameLengths(const char* const (&names)[N]) : m_names(names) {
    for (int i = 0; i < N; ++i) m_lengths[i] = static_cast<uint32_t>(strlen(names[i]));
  }

  // The length of text (not null): the table's count when text is the table's own text of
  // number, else measured.
  // text is the table's own text of number.
  bool Is(const char* text, int number) const {
    return number >= 0 && number < N && text == m_names[number];
  }
  uint32_t Of(const char* text, int number) const {
    if (number >= 0 && number < N && text == m_names[number]) return m_lengths[number];
    return static_cast<uint32_t>(strlen(text));
  }

 private:
  const char* const* m_names;
  uint32_t m_lengths[N];
};

}  // namespace korvane

#endif
