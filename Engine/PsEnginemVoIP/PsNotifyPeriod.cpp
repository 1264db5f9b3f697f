#include "PsNotifyPeriod.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "PresenceSubscribermVoIP.h"

namespace {

int s_batchNumber = 0;

}  // namespace

int PsNotifyPeriod::OnTimer(IVTimer*) {
  // The last tick removes this batch from the list that owns it.
  VRefPtr<PsNotifyPeriod> self(this);
  _number = ++s_batchNumber;
  PresenceSubscribermVoIP* owner = PresenceSubscribermVoIP::GetPresenceSubscribermVoIP();
  TsPsEngineListener* listener = owner->GetListener();
  if (listener == nullptr) return 0;
  uint32_t size = _remaining.Size();
  uint32_t taken = static_cast<uint32_t>(_chunkSize) < size ? static_cast<uint32_t>(_chunkSize) : size;
  Vector<Buddy> chunk;
  Vector<Buddy> rest;
  for (uint32_t i = 0; i < size; ++i) (i < taken ? chunk : rest).PushBack(_remaining[i]);
  _remaining = rest;
  ++_delivered;
  listener->OnNotify(chunk, _delivered, _total, _code, _userData);
  if (_remaining.Size() == 0 && _delivered == _total) {
    if (_timer) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_timer.Get());
    owner->RemovePsNotifyPeriod(_number);
    _timer = nullptr;
  }
  return 0;
}
