// Registry of live listeners by 64-bit identifier (1, 2, 3, ... for the life of the process),
// so components hold identifiers, never listeners. The singleton of
// IBaseApi::GetListenerManager; any thread (it locks itself).
#ifndef BASEAPI_IVLISTENERMGR_H
#define BASEAPI_IVLISTENERMGR_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class IVLocker;
class VListener;

class IVListenerMgr : public IRef {
 public:
  virtual IVLocker* GetLocker() = 0;
  // The new identifier, or 0 when it were already registered.
  virtual uint64_t Add(VListener* listener) = 0;
  virtual bool Remove(uint64_t id) = 0;
  // The live listener, or null for 0 or an identifier not registered (any more).
  virtual VListener* Get(uint64_t id) = 0;
};

#endif
