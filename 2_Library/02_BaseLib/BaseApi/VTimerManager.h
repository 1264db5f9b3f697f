// The timer manager behind IBaseApi::GetTimerManager: armed timers in a red-black tree by due
// time (equal due times in arming order), fired by Walk on the pumping thread. The lock is
// taken only around insertion and removal.
#ifndef BASEAPI_VTIMERMANAGER_H
#define BASEAPI_VTIMERMANAGER_H

#include <stdint.h>

#include "BaseApi/IVLocker.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRBTree.h"
#include "BaseApi/VRefPtr.h"

class VTimer;

class VTimerManager : public IVTimerManager {
 public:
  VTimerManager();
  ~VTimerManager() override;
  VTimerManager(const VTimerManager&) = delete;
  VTimerManager& operator=(const VTimerManager&) = delete;

  bool SetTimer(IVTimer* timer, int interval, IVTimerListener* listener, bool repeat) override;
  bool KillTimer(IVTimer* timer) override;
  int Walk(uint32_t* next) override;

  // Creates the locker; called once, right after construction.
  bool PreCreate();

 protected:
  void RBInsert(VRBRoot* root, VTimer* timer);
  // Inserts by due time (removing the timer first when it is armed) and marks it set.
  bool AddTimer(IVTimer* timer);
  // Erases it from the tree and marks it not set.
  bool RemoveTimer(IVTimer* timer);
  // Extension points for a platform timer; none is held on this platform.
  bool SetPALTimer(int interval);
  void UnsetPALTimer();
  // The firing pass.
  void VTimerCB(void* context, long manager);

 private:
  int32_t _tolerance;
  bool _enterOnTimer;
  VRBRoot _timers;
  VRefPtr<IVTimer> _currentTimer;
  VRefPtr<IVLocker> _locker;
  bool _destroyed;
};

#endif
