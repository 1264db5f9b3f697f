// Holds a ZTMutex for one scope; the device controller and its Java bridges share state
// between Java threads, the camera and send threads and the controlling thread.
#ifndef TD_LOCK_H
#define TD_LOCK_H

#include "ZTMutex.h"

class TdLock {
 public:
  explicit TdLock(ZTMutex& m) : m_(m) { m_.lock(); }
  ~TdLock() { m_.unlock(); }
  TdLock(const TdLock&) = delete;
  TdLock& operator=(const TdLock&) = delete;

 private:
  ZTMutex& m_;
};

#endif
