// One-shot timer of the peer runtime (client SDK build only). Armed from any thread for an
// event driver, it fires on that driver's thread; the owner keeps the object and its listener
// alive while it is armed. The destructor disarms it.
#ifndef ZT_TIMER_H
#define ZT_TIMER_H

#include <atomic>

#include "ZTObject.h"
#include "ZTTimerListener.h"
#include "ZTTypes.h"

class ZTEventDriver;

class ZTTimer : public ZTObject {
 public:
  ZTTimer();
  ~ZTTimer();
  ZTTimer(const ZTTimer&) = delete;
  ZTTimer& operator=(const ZTTimer&) = delete;

  // Fires ms milliseconds from now on the thread of driver (null: the calling thread, which
  // must be a driver thread). Fails on an armed timer.
  bool set(zt_u32 ms, ZTTimerListener* listener, ZTEventDriver* driver);
  // Disarms; when the timer's driver is firing on another thread, waits for that to end.
  void reset();

 private:
  friend class ZTTimerManager;

  // Written under the owner's record lock once armed; atomic because set and reset may read
  // them on another thread. The owner stays after firing so that reset finds the record.
  std::atomic<zt_u32> m_owner;
  std::atomic<zt_u64> m_expiry;
  std::atomic<ZTTimerListener*> m_listener;
};

#endif
