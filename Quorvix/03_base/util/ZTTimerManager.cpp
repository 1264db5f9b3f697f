// Client SDK build only: the media engine's copy of the runtime has no event drivers.
#if !ZT_MEDIA_BUILD

#include "ZTTimerManager.h"

#include "ZTCheck.h"
#include "ZTIntMap.h"
#include "ZTLinkedList.h"
#include "ZTMutex.h"
#include "ZTPlatform.h"
#include "ZTRefObj.h"
#include "ZTTimer.h"

// A driver thread's timers in ascending expiry. Counted, so that a remote set or reset that
// found the record can finish with it while the driver thread removes it from the map.
struct ZTTimerManager::DriverRecord : public ZTRefObj {
  DriverRecord() : lock(nullptr), timers(nullptr), removed(false) {}

  ZTMutex* lock;
  ZTLinkedList* timers;
  bool removed;  // under lock: taken out of the map, accepts no timer

 protected:
  ~DriverRecord() override {
    delete timers;
    delete lock;
  }
};

namespace {

const zt_u32 kMapBuckets = 5;

}  // namespace

ZTTimerManager& ZTTimerManager::getSingleton() {
  static ZTTimerManager instance;
  return instance;
}

ZTTimerManager::ZTTimerManager() : m_ed_map(nullptr), m_lock(nullptr) {
  // Made once here, not by start, so that concurrent starts and lookups always share one lock.
  ZTMutex* lock = new ZTMutex;
  if (lock && lock->init(true)) {
    m_lock = lock;
  } else {
    delete lock;
  }
}

ZTTimerManager::~ZTTimerManager() {
  stop();
  delete m_lock;
}

bool ZTTimerManager::start() {
  if (!m_lock) {
    ZT_LOGW("m_lock init fail");
    return false;
  }
  ZTScopedMutex guard(m_lock);
  if (m_ed_map) {
    return true;
  }
  ZTIntMap* map = new ZTIntMap;
  if (!map || !map->init(&ZTTimerManager::destroyRecord, kMapBuckets)) {
    delete map;
    ZT_LOGW("m_ed_map init fail");
    return false;
  }
  m_ed_map = map;
  return true;
}

void ZTTimerManager::stop() {
  if (!m_lock) {
    return;
  }
  ZTScopedMutex guard(m_lock);
  delete m_ed_map;  // its destroyer releases every record
  m_ed_map = nullptr;
}

void ZTTimerManager::destroyRecord(ZTIntMap*, zt_u32, void* value) {
  DriverRecord* record = static_cast<DriverRecord*>(value);
  if (!record) {
    return;
  }
  if (record->lock) {
    ZTScopedMutex guard(record->lock);
    record->removed = true;
    if (record->timers) {
      record->timers->clear();
    }
  }
  record->decrease();
}

bool ZTTimerManager::registerEventDriver() {
  if (!m_lock) {
    ZT_LOGW("ZTTimerManager is not started");
    return false;
  }
  const zt_u32 self = ZT_thread_gettid();
  ZTScopedMutex guard(m_lock);
  if (!m_ed_map) {
    ZT_LOGW("ZTTimerManager is not started");
    return false;
  }
  if (m_ed_map->getCount() > 0 && m_ed_map->find(self)) {
    ZT_LOGD("already registered");
    return true;
  }
  DriverRecord* record = new DriverRecord;
  if (!record) {
    ZTAllocFail();
    return false;
  }
  record->lock = new ZTMutex;
  if (!record->lock || !record->lock->init(true)) {
    ZT_LOGW("lock init fail");
    record->decrease();
    return false;
  }
  record->timers = new ZTLinkedList(16, false);
  if (!record->timers) {
    ZTAllocFail();
    record->decrease();
    return false;
  }
  if (m_ed_map->put(self, record) != 0) {
    record->decrease();
    return false;
  }
  return true;
}

void ZTTimerManager::unregisterEventDriver() {
  if (!m_lock) {
    return;
  }
  const zt_u32 self = ZT_thread_gettid();
  DriverRecord* record = nullptr;
  {
    ZTScopedMutex guard(m_lock);
    if (m_ed_map && m_ed_map->getCount() > 0) {
      record = static_cast<DriverRecord*>(m_ed_map->pop(self));
    }
  }
  destroyRecord(nullptr, self, record);
}

ZTTimerManager::DriverRecord* ZTTimerManager::acquireRecord(zt_u32 threadId, bool logMissing) {
  if (!m_lock) {
    if (logMissing) ZT_LOGW("ZTTimerManager is not started");
    return nullptr;
  }
  ZTScopedMutex guard(m_lock);
  if (!m_ed_map) {
    if (logMissing) ZT_LOGW("ZTTimerManager is not started");
    return nullptr;
  }
  // The map logs a miss; a thread without a record is reported here instead.
  DriverRecord* record =
      m_ed_map->getCount() > 0 ? static_cast<DriverRecord*>(m_ed_map->find(threadId)) : nullptr;
  if (!record) {
    if (logMissing) ZT_LOGW("timer is set from unknown event driver");
    return nullptr;
  }
  record->increase();
  return record;
}

zt_s32 ZTTimerManager::addTimer(ZTTimer* timer) {
  if (ZT_IS_BAD_PTR(timer)) {
    return -1;
  }
  DriverRecord* record = acquireRecord(timer->m_owner.load(), true);
  if (!record) {
    return -1;
  }
  zt_s32 result = -1;
  {
    ZTScopedMutex guard(record->lock);
    if (record->removed) {
      ZT_LOGW("timer is set from unknown event driver");
    } else {
      // Before the first timer that expires at or after this one: equal expiries fire in
      // reverse order of arming.
      const zt_u64 expiry = timer->m_expiry.load();
      ZTLinkedList* list = record->timers;
      zt_pos pos = list->getHeadPos();
      zt_pos before = nullptr;
      while (pos) {
        zt_pos at = pos;
        const ZTTimer* listed = static_cast<ZTTimer*>(list->getNext(pos));
        if (listed && listed->m_expiry.load() >= expiry) {
          before = at;
          break;
        }
      }
      zt_pos added = before ? list->insertBefore(before, timer) : list->addTail(timer);
      if (added) {
        result = added == list->getHeadPos() ? 0 : 1;
      } else {
        ZTAllocFail();
      }
    }
  }
  record->decrease();
  return result;
}

void ZTTimerManager::removeTimer(ZTTimer* timer) {
  if (ZT_IS_BAD_PTR(timer)) {
    return;
  }
  DriverRecord* record = acquireRecord(timer->m_owner.load(), false);
  if (!record) {
    timer->m_listener.store(nullptr);
    timer->m_expiry.store(0);
    return;
  }
  {
    // Taken even for a timer that is not listed: a firing in progress ends first.
    ZTScopedMutex guard(record->lock);
    zt_pos pos = record->timers->find(timer);
    if (pos) {
      void* old = nullptr;
      record->timers->removeAt(pos, old);
    }
    timer->m_listener.store(nullptr);
    timer->m_expiry.store(0);
  }
  record->decrease();
}

zt_u32 ZTTimerManager::fireTimers() {
  DriverRecord* record = acquireRecord(ZT_thread_gettid(), false);
  if (!record) {
    return kNoTimer;
  }
  zt_u32 next = kNoTimer;
  {
    // Held while listeners run: it is recursive, so they may arm and disarm timers here.
    ZTScopedMutex guard(record->lock);
    const zt_u64 now = ZT_time_gettick();
    ZTLinkedList* list = record->timers;
    while (!record->removed) {
      ZTTimer* timer = static_cast<ZTTimer*>(list->getHead());
      if (!timer) {
        break;
      }
      const zt_u64 expiry = timer->m_expiry.load();
      if (expiry > now) {
        // The low 32 bits, kept below kNoTimer so that a listed timer never means "no limit".
        const zt_u32 delay = static_cast<zt_u32>(expiry - now);
        next = delay == kNoTimer ? kNoTimer - 1 : delay;
        break;
      }
      list->removeHead();
      // Cleared before the call, so the listener may arm it again at once.
      ZTTimerListener* listener = timer->m_listener.exchange(nullptr);
      timer->m_expiry.store(0);
      if (listener) {
        listener->onTimer(timer);
      }
    }
  }
  record->decrease();
  return next;
}

#endif
