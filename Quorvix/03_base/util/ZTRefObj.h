// Intrusive reference count of the peer runtime. The count starts at 1 (the creator's
// reference); the release that brings it to 0 deletes the object, on whichever thread it
// happens. Holders never delete a ZTRefObj directly.
#ifndef ZT_REF_OBJ_H
#define ZT_REF_OBJ_H

#include "ZTObject.h"
#include "ZTTypes.h"

class ZTRefObj : public ZTObject {
 public:
  ZTRefObj() : m_refCount(1) {}
  ZTRefObj(const ZTRefObj&) = delete;
  ZTRefObj& operator=(const ZTRefObj&) = delete;

  // Take and release one reference (atomic; any thread).
  void increase();
  void decrease();

 protected:
  virtual ~ZTRefObj() {}

  zt_s32 m_refCount;
};

#endif
