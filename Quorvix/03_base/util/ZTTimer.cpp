// Client SDK build only: the media engine's copy of the runtime has no event drivers.
#if !ZT_MEDIA_BUILD

#include "ZTTimer.h"

#include "ZTCheck.h"
#include "ZTEventDriver.h"
#include "ZTPlatform.h"
#include "ZTTimerManager.h"

ZTTimer::ZTTimer() : m_owner(0), m_expiry(0), m_listener(nullptr) {}

ZTTimer::~ZTTimer() { reset(); }

bool ZTTimer::set(zt_u32 ms, ZTTimerListener* listener, ZTEventDriver* driver) {
  if (ZT_IS_BAD_PTR(listener)) {
    return false;
  }
  if (m_listener.load()) {
    ZT_LOGW("this timer is already set");
    return false;
  }
  const zt_u32 self = ZT_thread_gettid();
  zt_u32 owner = self;
  bool remote = false;
  if (driver) {
    const zt_u32 driverThread = static_cast<zt_u32>(driver->getThreadId());
    if (driverThread != self) {
      owner = driverThread;
      remote = true;
    }
  }
  m_owner.store(owner);
  m_expiry.store(ZT_time_gettick() + ms);
  m_listener.store(listener);
  const zt_s32 added = ZTTimerManager::getSingleton().addTimer(this);
  if (added < 0) {
    m_listener.store(nullptr);
    m_expiry.store(0);
    ZT_LOGW("addTimer fail");
    return false;
  }
  if (added == 0 && remote) {
    // The new first timer may be due before the driver's current wait ends.
    driver->wakeUp();
  }
  return true;
}

void ZTTimer::reset() {
  if (m_owner.load() == 0 && !m_listener.load()) {
    return;  // never armed
  }
  ZTTimerManager::getSingleton().removeTimer(this);
}

#endif
