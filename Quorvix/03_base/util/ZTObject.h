// Allocation base of every class of the peer runtime: heap objects come from the process heap
// and a failed allocation gives null (with a line in the system log) instead of throwing.
#ifndef ZT_OBJECT_H
#define ZT_OBJECT_H

#include <stddef.h>

class ZTObject {
 public:
  static void* operator new(size_t size) noexcept;
  static void* operator new[](size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};

#endif
