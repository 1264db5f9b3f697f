#include "PsSubscriber.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "PresenceSubscriber.h"

PsSubscriber::PsSubscriber() : _notifyReceived(false), _userData(nullptr) {}

PsSubscriber::~PsSubscriber() {
  if (_notifyTimer) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_notifyTimer.Get());
}

int PsSubscriber::OnTimer(IVTimer* timer) {
  if (_notifyReceived) return 0;
  PresenceSubscriber::Get()->OnNotifyTimeout(this);
  return 0;
}
