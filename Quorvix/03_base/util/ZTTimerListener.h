// Receiver of a ZTTimer's expiry. Implemented by whoever arms a timer; onTimer runs on the
// thread of the event driver the timer was set for, with the timer already disarmed.
#ifndef ZT_TIMER_LISTENER_H
#define ZT_TIMER_LISTENER_H

class ZTTimer;

class ZTTimerListener {
 public:
  virtual void onTimer(ZTTimer* timer) = 0;
  virtual ~ZTTimerListener() {}
};

#endif
