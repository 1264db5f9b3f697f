// Per-thread timer lists of the event drivers (client SDK build only). A process-wide
// singleton: each driver thread registers itself, ZTTimer adds and removes its timers from
// any thread, and the driver thread fires its due timers.
#ifndef ZT_TIMER_MANAGER_H
#define ZT_TIMER_MANAGER_H

#include "ZTSingletonFinalizer.h"
#include "ZTTypes.h"

class ZTIntMap;
class ZTMutex;
class ZTTimer;

class ZTTimerManager : public ZTSingletonFinalizer {
 public:
  static constexpr zt_u32 kNoTimer = 0xFFFFFFFFu;

  static ZTTimerManager& getSingleton();

  bool start();
  // Drops every driver record with the timers still in it.
  void stop();

  // On the driver thread.
  bool registerEventDriver();
  void unregisterEventDriver();

  // 0: the timer is now the first of its list; 1: it went elsewhere; -1: refused.
  zt_s32 addTimer(ZTTimer* timer);
  // Unlinks the timer if listed and disarms it.
  void removeTimer(ZTTimer* timer);
  // On the driver thread: fires every due timer; milliseconds to the next one, or kNoTimer.
  zt_u32 fireTimers();

 private:
  struct DriverRecord;

  ZTTimerManager();
  ~ZTTimerManager();
  ZTTimerManager(const ZTTimerManager&) = delete;
  ZTTimerManager& operator=(const ZTTimerManager&) = delete;

  // The record of a thread with one reference for the caller, or null (logs why when asked).
  DriverRecord* acquireRecord(zt_u32 threadId, bool logMissing);
  static void destroyRecord(ZTIntMap* map, zt_u32 key, void* value);

  ZTIntMap* m_ed_map;
  ZTMutex* m_lock;
};

#endif
