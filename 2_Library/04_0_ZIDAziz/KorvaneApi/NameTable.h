// Look-up in the library's fixed name tables. A table keeps its own numbering; the index
// hashes its entries once (open addressing, at most half full), so a look-up reads the name
// about twice without allocating. Indexes are built on first use (guarded) and read-only
// afterwards.
#ifndef KORVANEAPI_NAMETABLE_H
#define KORVANEAPI_NAMETABLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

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

template <int N>
class NameTableIndex {
 public:
  NameTableIndex(const char* const (&names)[N], bool ignoreCase)
      : m_names(names), m_ignoreCase(ignoreCase) {
    for (int i = 0; i < N; ++i) {
      size_t length = strlen(m_names[i]);
      uint32_t h = Hash(m_names[i], length);
      for (uint32_t s = h & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
        if (m_slots[s].entry == 0) {
          m_slots[s].hash = h;
          m_slots[s].entry = i + 1;
          m_slots[s].length = static_cast<uint32_t>(length);
          break;
        }
        // Two entries equal under the comparison: the first one answers.
        if (m_slots[s].hash == h && m_slots[s].length == length &&
            Same(m_names[m_slots[s].entry - 1], m_names[i], length)) {
          break;
        }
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
    uint32_t h = Hash(name, length);
    for (uint32_t s = h & (kSlots - 1);; s = (s + 1) & (kSlots - 1)) {
      const Slot& slot = m_slots[s];
      if (slot.entry == 0) return -1;
      if (slot.hash == h && slot.length == length &&
          Same(name, m_names[slot.entry - 1], length)) {
        return slot.entry - 1;
      }
    }
  }

 private:
  static constexpr uint32_t kSlots = SlotsFor(N);
  struct Slot {
    uint32_t hash = 0;
    int32_t entry = 0;  // table number + 1; 0 for an empty slot
    uint32_t length = 0;
  };

  unsigned Fold(unsigned char c) const { return m_ignoreCase ? kFold.fold[c] : c; }

  // The length and four of the characters (letters folded when the table ignores case): the
  // names of a table differ there often enough, and a look-up reads the name once more only
  // to compare it.
  uint32_t Hash(const char* name, size_t length) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
    if (length > 0) {
      h ^= Fold(p[0]) | Fold(p[length - 1]) << 8 | Fold(p[length >> 1]) << 16 |
           Fold(p[length > 1 ? 1 : 0]) << 24;
    }
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
  }

  // length characters equal under the table's comparison.
  bool Same(const char* a, const char* b, size_t length) const {
    // Names mostly come in the table's own spelling.
    if (Equal(a, b, length)) return true;
    if (!m_ignoreCase) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < length; ++i) {
      if (kFold.fold[p[i]] != kFold.fold[q[i]]) return false;
    }
    return true;
  }

  // memcmp(a, b, length) == 0; names are short, and two overlapping loads of 8 (or 4) bytes,
  // or three single bytes, compare most of them without a call.
  static bool Equal(const char* a, const char* b, size_t length) {
    if (length >= 8 && length <= 16) {
      return Load8(a) == Load8(b) && Load8(a + length - 8) == Load8(b + length - 8);
    }
    if (length >= 4 && length < 8) {
      return Load4(a) == Load4(b) && Load4(a + length - 4) == Load4(b + length - 4);
    }
    if (length < 4) {
      // "To", "Via", "tag", "SIP": first, middle and last byte cover all of them.
      return length == 0 ||
             (a[0] == b[0] && a[length / 2] == b[length / 2] && a[length - 1] == b[length - 1]);
    }
    return memcmp(a, b, length) == 0;
  }
  static uint64_t Load8(const char* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
  }
  static uint32_t Load4(const char* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
  }

  const char* const* m_names;
  bool m_ignoreCase;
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
