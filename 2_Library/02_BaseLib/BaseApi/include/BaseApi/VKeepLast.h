// Settles namesakes in a list read from the wire: of the elements that are equal, only the
// last stays, at its own place. That is what putting the elements in one by one with "remove
// an equal one, then append" leaves, in one pass instead of a search per element, so a peer's
// list of thousands costs what reading it costs. Header only; one thread at a time.
#ifndef QX_BASEAPI_VKEEPLAST_H
#define QX_BASEAPI_VKEEPLAST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string_view>
#include <unordered_set>
#include <vector>

#include "BaseApi/Vector.h"

namespace vkeep {

// Hash of a text as strcmp sees it (up to its first NUL); case folded to ASCII lower case
// when asked, for names compared without case.
inline size_t TextHash(const char* text, bool foldCase = false) {
  if (!text) return 0;
  size_t h = static_cast<size_t>(1469598103934665603ull);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char c = *p;
    if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    h = (h ^ c) * static_cast<size_t>(sizeof(size_t) == 8 ? 1099511628211ull : 16777619ull);
  }
  return h;
}

// Lists this short are settled by comparing every pair: no table for the common case.
const uint32_t kPairwiseLimit = 8;

}  // namespace vkeep

namespace vkeep {

// Removes the elements dropped(index) names, the others keeping their order.
template <class T, class Dropped>
void Compact(Vector<T>& items, Dropped dropped) {
  const uint32_t n = items.Size();
  // Slots before w are settled; a slot between w and r held an element dropped or moved.
  uint32_t w = 0;
  for (uint32_t r = 0; r < n; ++r) {
    if (dropped(r)) continue;
    if (w != r) items[w] = items[r];
    ++w;
  }
  while (items.Size() > w) items.PopBack();
}

}  // namespace vkeep

// hashOf(element) and same(a, b) must agree: equal elements have equal hashes.
template <class T, class Hash, class Same>
void KeepLastOfEach(Vector<T>& items, Hash hashOf, Same same) {
  const uint32_t n = items.Size();
  if (n < 2) return;
  if (n <= vkeep::kPairwiseLimit) {
    // The dropped ones as bits: no allocation for the lists every message carries.
    uint32_t drop = 0;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) {
        if (same(items[i], items[j])) {
          drop |= 1u << i;
          break;
        }
      }
    }
    if (drop != 0) vkeep::Compact(items, [drop](uint32_t i) { return (drop >> i & 1u) != 0; });
    return;
  }
  std::vector<bool> keep(n, true);
  uint32_t dropped = 0;
  auto hash = [&items, &hashOf](uint32_t i) { return static_cast<size_t>(hashOf(items[i])); };
  auto equal = [&items, &same](uint32_t a, uint32_t b) { return same(items[a], items[b]); };
  std::unordered_set<uint32_t, decltype(hash), decltype(equal)> seen(n, hash, equal);
  for (uint32_t i = n; i-- > 0;) {
    if (!seen.insert(i).second) {
      keep[i] = false;
      ++dropped;
    }
  }
  if (dropped != 0) vkeep::Compact(items, [&keep](uint32_t i) { return !keep[i]; });
}

#endif
