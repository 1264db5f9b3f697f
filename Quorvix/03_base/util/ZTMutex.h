// Platform mutex that knows whether it was initialised, and its scope guard. Any thread;
// the runtime's queues, timer lists and managers use recursive ones.
#pragma once

#include "ZTObject.h"
#include "ZTPlatform.h"
#include "ZTTypes.h"

class ZTMutex : public ZTObject {
 public:
  ZTMutex();
  ~ZTMutex();
  ZTMutex(const ZTMutex&) = delete;
  ZTMutex& operator=(const ZTMutex&) = delete;

  bool init(bool recursive);
  bool lock();
  bool unlock();

 private:
  zt_bool m_initialized;
  zt_mutex m_mutex;
};

class ZTScopedMutex {
 public:
  explicit ZTScopedMutex(ZTMutex* mutex);
  ~ZTScopedMutex();
  ZTScopedMutex(const ZTScopedMutex&) = delete;
  ZTScopedMutex& operator=(const ZTScopedMutex&) = delete;

 private:
  ZTMutex* m_mutex;
};
