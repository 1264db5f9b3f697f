#include "ZTObject.h"

#include <stdlib.h>

#include "ZTPlatform.h"

void* ZTObject::operator new(size_t size) noexcept {
  void* p = malloc(size ? size : 1);
  if (!p) ZT_log_out("ZTRT Error: operator new fail", 0);
  return p;
}

void* ZTObject::operator new[](size_t size) noexcept {
  void* p = malloc(size ? size : 1);
  if (!p) ZT_log_out("ZTRT Error: operator new [] fail", 0);
  return p;
}

void ZTObject::operator delete(void* p) noexcept { free(p); }

void ZTObject::operator delete[](void* p) noexcept { free(p); }
