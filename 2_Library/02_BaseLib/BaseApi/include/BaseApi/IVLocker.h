// Recursive lock of the base library: the owning thread may lock again and needs one Unlock per
// Lock. Made by IBaseApi::CreateLocker; usable from any thread.
#ifndef BASEAPI_IVLOCKER_H
#define BASEAPI_IVLOCKER_H

#include "BaseApi/IRef.h"

class IVLocker : public IRef {
 public:
  // Platform results: 0 on success.
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
};

#endif
