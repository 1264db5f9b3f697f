// Arms, disarms and fires the timers of the IMS side. Nothing fires by itself: each Walk of the
// pump fires every timer due within 20 ms of the pass, earliest first. The singleton of
// IBaseApi::GetTimerManager; called on the pumping thread (OnTimer may re-enter it).
#ifndef BASEAPI_IVTIMERMANAGER_H
#define BASEAPI_IVTIMERMANAGER_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class IVTimer;
class IVTimerListener;

class IVTimerManager : public IRef {
 public:
  // Arms timer (a timer from IBaseApi::CreateTimer) interval ms from now; an armed timer is
  // restarted with the new interval. A repeating timer keeps the phase of its first due time.
  virtual bool SetTimer(IVTimer* timer, int interval, IVTimerListener* listener, bool repeat) = 0;
  // Harmless on a timer that is not armed; inside the timer's own OnTimer it stops repeating.
  virtual bool KillTimer(IVTimer* timer) = 0;
  // 0 when a firing pass ran, -1 otherwise. next (when not null) receives the milliseconds to
  // the earliest armed timer (0 when a pass left none); with no timer armed it is left alone.
  virtual int Walk(uint32_t* next) = 0;
};

#endif
