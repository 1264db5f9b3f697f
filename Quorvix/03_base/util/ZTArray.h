// Bounds-checked array of the peer runtime. Not locked: one thread at a time, or under the
// owner's lock.
#ifndef ZT_ARRAY_H
#define ZT_ARRAY_H

#include <new>

#include "ZTCheck.h"

class ZTLinkedList;

template <class T>
class ZTArray {
 public:
  // Element duplicator kept with the array: (index, destination, source).
  typedef void (*ZT_ARRDUPLICATOR)(zt_u32 index, T& dst, T& src);

  ZTArray() : m_dup(nullptr), m_size(0), m_count(0), m_items(nullptr) {}
  ~ZTArray() { reset(); }
  ZTArray(const ZTArray&) = delete;
  ZTArray& operator=(const ZTArray&) = delete;

  // count 0 resets and succeeds; an array that holds items refuses ("already allocated").
  bool alloc(zt_u32 count, ZT_ARRDUPLICATOR duplicator) {
    if (count == 0) {
      reset();
      return true;
    }
    if (m_items) {
      ZT_LOGW("already allocated");
      return false;
    }
    T* items = new (std::nothrow) T[count]();
    if (!items) {
      ZTAllocFail();
      return false;
    }
    m_items = items;
    m_dup = duplicator;
    m_size = count;
    m_count = 0;
    return true;
  }

  // index must be below the size; otherwise the check is reported and a scratch element
  // (default value) is given, never memory outside the array.
  T& operator[](zt_u32 index) {
    if (!ZT_ASSERT(index < m_size)) return scratch();
    return m_items[index];
  }
  const T& operator[](zt_u32 index) const {
    if (!ZT_ASSERT(index < m_size)) return scratch();
    return m_items[index];
  }

  zt_u32 getSize() const { return m_size; }

  // Resets, then takes the list's element pointers in list order.
  template <class List = ZTLinkedList>
  bool copyFromList(List* list) {
    reset();
    if (ZT_IS_BAD_PTR(list)) return false;
    zt_u32 n = list->getCount();
    if (n == 0) return true;
    if (!alloc(n, m_dup)) return false;
    zt_pos pos = list->getHeadPos();
    for (zt_u32 i = 0; i < n && pos; ++i) m_items[i] = static_cast<T>(list->getNext(pos));
    return true;
  }

  // Destroys every element; size and counter become 0. The duplicator stays.
  void reset() {
    delete[] m_items;
    m_items = nullptr;
    m_size = 0;
    m_count = 0;
  }

 private:
  static T& scratch() {
    static T s_scratch{};
    s_scratch = T();
    return s_scratch;
  }

  ZT_ARRDUPLICATOR m_dup;
  zt_u32 m_size;
  zt_u32 m_count;
  T* m_items;
};

#endif
