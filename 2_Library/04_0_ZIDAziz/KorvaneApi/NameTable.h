// Look-up in the library's fixed name tables. A table keeps its own numbering; the index
// orders its entries once, by the table's comparison, so a look-up halves the table without
// allocating. Indexes are built on first use (guarded) and read-only afterwards.
#ifndef KORVANEAPI_NAMETABLE_H
#define KORVANEAPI_NAMETABLE_H

namespace korvane {

// strcmp-like; with ignoreCase only the ASCII letters A-Z and a-z are folded.
inline int CompareName(const char* a, const char* b, bool ignoreCase) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int x = *p;
    int y = *q;
    if (ignoreCase) {
      if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
      if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    }
    if (x != y || x == 0) return x - y;
  }
}

template <int N>
class NameTableIndex {
 public:
  NameTableIndex(const char* const (&names)[N], bool ignoreCase)
      : m_names(names), m_ignoreCase(ignoreCase) {
    // Insertion sort: the tables are small and this runs once.
    for (int i = 0; i < N; ++i) {
      int j = i;
      while (j > 0 && CompareName(m_names[m_order[j - 1]], m_names[i], m_ignoreCase) > 0) {
        m_order[j] = m_order[j - 1];
        --j;
      }
      m_order[j] = i;
    }
  }

  // The table number of the whole name, or -1 (also for null).
  int Find(const char* name) const {
    if (!name) return -1;
    int low = 0;
    int high = N - 1;
    while (low <= high) {
      int mid = low + (high - low) / 2;
      int c = CompareName(name, m_names[m_order[mid]], m_ignoreCase);
      if (c == 0) return m_order[mid];
      if (c < 0) {
        high = mid - 1;
      } else {
        low = mid + 1;
      }
    }
    return -1;
  }

 private:
  const char* const* m_names;
  bool m_ignoreCase;
  int m_order[N] = {};
};

}  // namespace korvane

#endif
