// The base library's recursive lock over one platform mutex; made by IBaseApi::CreateLocker.
#ifndef BASEAPI_VLOCKER_H
#define BASEAPI_VLOCKER_H

#include <pthread.h>

#include "BaseApi/IVLocker.h"

class VLocker : public IVLocker {
 public:
  VLocker();
  ~VLocker() override;
  VLocker(const VLocker&) = delete;
  VLocker& operator=(const VLocker&) = delete;

  int Lock() override;
  int Unlock() override;

 private:
  pthread_mutex_t m_mutex;
};

#endif
