// A passive record of one timer of the IMS side, armed, disarmed and fired by the timer
// manager (IVTimerManager.h). Made by IBaseApi::CreateTimer and owned by its holder; used on
// the pumping thread, where every OnTimer runs inside the timer manager's Walk.
#ifndef BASEAPI_IVTIMER_H
#define BASEAPI_IVTIMER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"

class IVTimer;

// Looked up by identifier at each firing, so a destroyed listener is never called.
class IVTimerListener : public VListener {
 public:
  // timer is the very object that was armed. The result is ignored.
  virtual int OnTimer(IVTimer* timer) = 0;
};

class IVTimer : public IRef {
 public:
  // Absolute due time, milliseconds on the QH_TmGetMilisec clock.
  virtual uint64_t GetExpireTime() = 0;
  // The interval last given to SetTimer, milliseconds.
  virtual int32_t GetInterval() = 0;
  virtual IVTimerListener* GetListener() = 0;
  virtual bool IsRepeat() = 0;
  // Armed and waiting; false while its own OnTimer runs.
  virtual bool IsSet() = 0;
  virtual uint64_t GetWhenSetTime() = 0;
};

#endif
