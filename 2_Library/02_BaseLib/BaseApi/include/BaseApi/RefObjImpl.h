// Guards of accessors that hand objects out through an out-parameter (T** of an IRef
// interface): a null slot is refused; an object left in the slot is released first.
#ifndef BASEAPI_REFOBJIMPL_H
#define BASEAPI_REFOBJIMPL_H

#include "BaseApi/VAssert.h"

template <class T>
bool CheckOutArg(T** ppRef) {
  V_ASSERT_EXP(ppRef != nullptr, "ppRef != NULL");
  return ppRef != nullptr;
}

template <class T>
bool EnsureOutArgValid(T** ppRef) {
  if (!CheckOutArg(ppRef)) return false;
  if (*ppRef) {
    (*ppRef)->Release();
    *ppRef = nullptr;
  }
  return true;
}

#endif
