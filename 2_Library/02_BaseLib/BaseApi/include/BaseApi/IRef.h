// Root of every reference-counted interface of the IMS side. Objects are made by factories as
// VRefObject<Impl> (VRefPtr.h) and counted without atomics: each object belongs to one thread.
#ifndef BASEAPI_IREF_H
#define BASEAPI_IREF_H

#include <stdint.h>

class IRef {
 public:
  IRef() = default;
  virtual int32_t AddRef() const = 0;
  // The new count; 0 when the object was deleted.
  virtual int32_t Release() const = 0;
  virtual int32_t GetRefCnt() const = 0;
  virtual ~IRef() = default;

 protected:
  IRef(const IRef&) = default;
  IRef& operator=(const IRef&) = default;
};

#endif
