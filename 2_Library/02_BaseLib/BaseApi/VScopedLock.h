// VScopedLock: holds a base-library lock from construction to the end of the scope; a null
// locker (none could be made) locks nothing. Same thread throughout.
#ifndef BASEAPI_VSCOPEDLOCK_H
#define BASEAPI_VSCOPEDLOCK_H

#include "BaseApi/IVLocker.h"

class VScopedLock {
 public:
  explicit VScopedLock(IVLocker* locker) : m_locker(locker) {
    if (m_locker) m_locker->Lock();
  }
  ~VScopedLock() {
    if (m_locker) m_locker->Unlock();
  }
  VScopedLock(const VScopedLock&) = delete;
  VScopedLock& operator=(const VScopedLock&) = delete;

 private:
  IVLocker* m_locker;
};

#endif
