#include "VTimer.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "QH_Time.h"

VTimer::VTimer()
    : VRBNode{0, nullptr, nullptr},
      _listenerId(0),
      _interval(0),
      _expireTime(0),
      _whenSetTime(0),
      _listener(nullptr),
      _repeat(false),
      _set(false),
      _removable(true) {}

VTimer::~VTimer() {
  // The tree holds plain pointers: an armed timer must leave it before it goes.
  if (_set) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(this);
}

void VTimer::SetTime(int interval, bool repeat, IVTimerListener* listener) {
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  _interval = interval;
  _whenSetTime = now;
  _expireTime = now + static_cast<uint64_t>(static_cast<int64_t>(interval));
  _listener = listener;
  _listenerId = listener ? listener->GetID() : 0;
  _repeat = repeat;
}
