// The bodies of the factory's create operations, as macros so that each log line names the
// operation it comes from. Each ends the calling function with its result. Used by
// KorvaneFactory on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_KORVANECREATE_H
#define KORVANEAPI_KORVANECREATE_H

#include <stdint.h>

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneLog.h"

// A new VRefObject<Class> (count 1), the kind the factory makes, without the factory's look-up
// and virtual call (the parser's own paths); null after "Out of Memory" when the heap has no
// block. The block is recorded at the caller's file and line.
#define KORVANE_NEW(Class) (korvane::NewObject<Class>(__FILE__, __LINE__))

namespace korvane {
template <class Class>
VRefObject<Class>* NewObject(const char* file, int line) {
  VRefObject<Class>* made = ::VNewDbg<VRefObject<Class>>(file, line);
  if (!made) K_LOG(ERR, "Out of Memory");
  return made;
}
}  // namespace korvane

// A null out-parameter: the bad-parameter line, result false.
#define KORVANE_CHECK_INSTANCE(instance)                                               \
  do {                                                                                 \
    if ((instance) == nullptr) {                                                       \
      K_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "instance != NULL", \
            static_cast<int>(reinterpret_cast<intptr_t>(instance)),                    \
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(instance)), 0, 0u);      \
      return false;                                                                    \
    }                                                                                  \
  } while (0)

// One new VRefObject<Class> (count 1) into *instance; null and "Out of Memory" when the heap
// has no block.
#define KORVANE_CREATE(Class, instance)     \
  do {                                      \
    KORVANE_CHECK_INSTANCE(instance);       \
    *(instance) = V_NEW(VRefObject<Class>); \
    if (*(instance) == nullptr) {           \
      K_LOG(ERR, "Out of Memory");          \
      return false;                         \
    }                                       \
    return true;                            \
  } while (0)

// The same for a class made in two steps: after construction its PreCreate() makes the inner
// objects; when that fails the object is destroyed at once (its count is not consulted).
#define KORVANE_CREATE_TWO_STEP(Class, instance)             \
  do {                                                       \
    KORVANE_CHECK_INSTANCE(instance);                        \
    VRefObject<Class>* object_ = V_NEW(VRefObject<Class>);   \
    if (object_ == nullptr) {                                \
      K_LOG_MASK(ERR, KORVANE_MASK_ALL, "Alloc Fail");       \
    } else if (!object_->PreCreate()) {                      \
      V_DELETE(object_);                                     \
      object_ = nullptr;                                     \
      K_LOG_MASK(ERR, KORVANE_MASK_ALL, "PreCreate() Fail"); \
    }                                                        \
    *(instance) = object_;                                   \
    return object_ != nullptr;                               \
  } while (0)

// A kind whose class this build does not have yet: nothing is made.
#define KORVANE_CREATE_MISSING(instance) \
  do {                                   \
    KORVANE_CHECK_INSTANCE(instance);    \
    *(instance) = nullptr;               \
    K_LOG(ERR, "Not Implemented!\n");    \
    return false;                        \
  } while (0)

#endif
