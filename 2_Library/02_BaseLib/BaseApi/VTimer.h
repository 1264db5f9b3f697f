// The timer record behind IVTimer. Its tree node links it into the timer manager's tree while
// it is armed, so arming allocates nothing; the manager sets it through the members below.
#ifndef BASEAPI_VTIMER_H
#define BASEAPI_VTIMER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRBTree.h"

class VTimer : public IVTimer, public VRBNode {
 public:
  VTimer();
  // A timer still armed is disarmed first.
  ~VTimer() override;
  VTimer(const VTimer&) = delete;
  VTimer& operator=(const VTimer&) = delete;

  uint64_t GetExpireTime() override { return _expireTime; }
  int32_t GetInterval() override { return _interval; }
  IVTimerListener* GetListener() override { return _listener; }
  bool IsRepeat() override { return _repeat; }
  bool IsSet() override { return _set; }
  uint64_t GetWhenSetTime() override { return _whenSetTime; }

  // Interval, listener (and its identifier) and repeat; when-set = now, due = now + interval.
  void SetTime(int interval, bool repeat, IVTimerListener* listener);
  void SetExpireTime(uint64_t expireTime) { _expireTime = expireTime; }
  void Set(bool set) { _set = set; }
  void SetRepeat(bool repeat) { _repeat = repeat; }
  void SetRemovable(bool removable) { _removable = removable; }
  bool IsRemovable() const { return _removable; }
  uint64_t GetListenerId() const { return _listenerId; }

  static VTimer* FromNode(VRBNode* node) { return static_cast<VTimer*>(node); }

 private:
  uint64_t _listenerId;
  int32_t _interval;
  uint64_t _expireTime;
  uint64_t _whenSetTime;
  IVTimerListener* _listener;
  bool _repeat;
  bool _set;
  bool _removable;
};

#endif
