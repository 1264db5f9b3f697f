// Client SDK build only: the media engine's copy of the runtime waits on its sockets itself.
#if !ZT_MEDIA_BUILD

#include "ZTSelector.h"

#include <sys/select.h>

#include <atomic>

#include "ZTCheck.h"
#include "ZTLinkedList.h"
#include "ZTMutex.h"
#include "ZTPlatform.h"
#include "ZTSocket.h"

// A watched descriptor, a pending addition, or (fd only) a pending removal.
struct ZTSelector::Entry : public ZTObject {
  Entry(int d, zt_selector_event_type e, ZT_SOCKEVENTCB c, void* a) : fd(d), events(e), cb(c), arg(a), enabled(true) {}

  int fd;
  zt_selector_event_type events;
  ZT_SOCKEVENTCB cb;
  void* arg;
  // Cleared by a removal during a pass, possibly on another thread than the one visiting.
  std::atomic<bool> enabled;
};

namespace {

const zt_u32 kListBlock = 16;

// The bad-pointer line for a null callback (a function pointer is not a data pointer).
#define ZT_IS_BAD_CB(cb) ((cb) == nullptr ? (ZTBadPtr(#cb, nullptr, __FILE__, __LINE__, __func__), true) : false)

}  // namespace

ZTSelector::ZTSelector()
    : m_entries(nullptr), m_pendingAdd(nullptr), m_pendingRemove(nullptr), m_selecting(false), m_lock(nullptr) {}

ZTSelector::~ZTSelector() {
  clearList(m_entries);
  clearList(m_pendingAdd);
  clearList(m_pendingRemove);
  delete m_entries;
  delete m_pendingAdd;
  delete m_pendingRemove;
  delete m_lock;
}

void ZTSelector::clearList(ZTLinkedList* list) {
  if (!list) {
    return;
  }
  while (!list->isEmpty()) {
    delete static_cast<Entry*>(list->removeHead());
  }
}

bool ZTSelector::init() {
  if (m_entries) {
    ZT_LOGD("already initialized");
    return true;
  }
  ZTMutex* lock = new ZTMutex;
  ZTLinkedList* entries = new ZTLinkedList(kListBlock, false);
  ZTLinkedList* pendingAdd = new ZTLinkedList(kListBlock, false);
  ZTLinkedList* pendingRemove = new ZTLinkedList(kListBlock, false);
  if (!lock || !entries || !pendingAdd || !pendingRemove) {
    ZTAllocFail();
  } else if (!lock->init(true)) {
    ZT_LOGW("lock init fail");
  } else {
    m_lock = lock;
    m_pendingAdd = pendingAdd;
    m_pendingRemove = pendingRemove;
    m_entries = entries;
    return true;
  }
  delete lock;
  delete entries;
  delete pendingAdd;
  delete pendingRemove;
  return false;
}

ZTSelector::Entry* ZTSelector::findEntry(ZTLinkedList* list, int fd, bool enabledOnly) {
  zt_pos pos = list->getHeadPos();
  while (pos) {
    Entry* entry = static_cast<Entry*>(list->getNext(pos));
    if (entry && entry->fd == fd && (!enabledOnly || entry->enabled.load())) {
      return entry;
    }
  }
  return nullptr;
}

bool ZTSelector::removeEntry(ZTLinkedList* list, Entry* entry) {
  zt_pos pos = list->find(entry);
  if (!pos) {
    return false;
  }
  void* old = nullptr;
  list->removeAt(pos, old);
  delete entry;
  return true;
}

bool ZTSelector::addSocket(ZTSocket* socket, zt_selector_event_type events, ZT_SOCKEVENTCB cb, void* arg) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  if (ZT_IS_BAD_PTR(socket) || ZT_IS_BAD_CB(cb)) {
    return false;
  }
  return addFd(socket->getFd(), events, cb, arg);
}

bool ZTSelector::addFd(int fd, zt_selector_event_type events, ZT_SOCKEVENTCB cb, void* arg) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  if (ZT_IS_BAD_CB(cb)) {
    return false;
  }
  if (fd < 0 || fd >= kMaxFd) {
    // FD_SET beyond the set size would write past the descriptor sets.
    ZT_LOGW("fd %d is out of the select range (0 to %d)", fd, kMaxFd - 1);
    return false;
  }
  ZTScopedMutex guard(m_lock);
  ZTLinkedList* list = m_selecting ? m_pendingAdd : m_entries;
  Entry* entry = findEntry(list, fd, false);
  if (entry) {
    entry->events = events;
    entry->cb = cb;
    entry->arg = arg;
    entry->enabled.store(true);
    return true;
  }
  entry = new Entry(fd, events, cb, arg);
  if (!entry) {
    ZTAllocFail();
    return false;
  }
  if (!list->addTail(entry)) {
    delete entry;
    ZTAllocFail();
    return false;
  }
  return true;
}

bool ZTSelector::removeSocket(ZTSocket* socket) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  if (ZT_IS_BAD_PTR(socket)) {
    return false;
  }
  return removeFd(socket->getFd());
}

bool ZTSelector::removeFd(int fd) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  ZTScopedMutex guard(m_lock);
  if (!m_selecting) {
    Entry* entry = findEntry(m_entries, fd, false);
    return entry && removeEntry(m_entries, entry);
  }
  // During a pass: the entry gets no further callback and goes when the pass ends. A pending
  // addition of the same descriptor is dropped, so the last call wins.
  bool found = false;
  Entry* added = findEntry(m_pendingAdd, fd, false);
  if (added) {
    removeEntry(m_pendingAdd, added);
    found = true;
  }
  Entry* entry = findEntry(m_entries, fd, false);
  if (entry) {
    found = true;
    if (!findEntry(m_pendingRemove, fd, false)) {
      Entry* removal = new Entry(fd, 0, nullptr, nullptr);
      if (!removal || !m_pendingRemove->addTail(removal)) {
        delete removal;
        ZTAllocFail();
        return false;
      }
      entry->enabled.store(false);
    }
  }
  return found;
}

bool ZTSelector::removeAllSockets() {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  ZTScopedMutex guard(m_lock);
  if (m_selecting) {
    ZT_LOGW("now selecting...");
    return false;
  }
  clearList(m_entries);
  return true;
}

bool ZTSelector::modifySocketEventType(ZTSocket* socket, zt_selector_event_type events) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  if (ZT_IS_BAD_PTR(socket)) {
    return false;
  }
  ZTScopedMutex guard(m_lock);
  // A running pass reads only the sets it built, never an entry's events.
  bool found = false;
  Entry* entry = findEntry(m_entries, socket->getFd(), true);
  if (entry) {
    entry->events = events;
    found = true;
  }
  if (m_selecting) {
    Entry* added = findEntry(m_pendingAdd, socket->getFd(), false);
    if (added) {
      added->events = events;
      found = true;
    }
  }
  return found;
}

zt_u32 ZTSelector::getSocketCount() {
  if (!m_entries) {
    return 0;
  }
  ZTScopedMutex guard(m_lock);
  return m_entries->getCount();
}

void ZTSelector::applyPending() {
  // Additions in the order they were made; a descriptor that is still watched is updated in
  // place, so there stays one entry per descriptor.
  while (!m_pendingAdd->isEmpty()) {
    Entry* added = static_cast<Entry*>(m_pendingAdd->removeHead());
    Entry* watched = findEntry(m_entries, added->fd, true);
    if (watched) {
      watched->events = added->events;
      watched->cb = added->cb;
      watched->arg = added->arg;
      delete added;
    } else if (!m_entries->addTail(added)) {
      delete added;
      ZTAllocFail();
    }
  }
  // Each removal takes the first entry of its descriptor: the one disabled during the pass.
  while (!m_pendingRemove->isEmpty()) {
    Entry* removal = static_cast<Entry*>(m_pendingRemove->removeHead());
    Entry* entry = findEntry(m_entries, removal->fd, false);
    if (entry) {
      removeEntry(m_entries, entry);
    }
    delete removal;
  }
}

zt_selector_ret ZTSelector::select(zt_u32* timeoutMs) {
  if (!m_entries) {
    ZT_LOGW("not yet initialized");
    return -1;
  }
  struct timeval timeout = {0, 0};
  fd_set readSet;
  fd_set writeSet;
  fd_set exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  int highest = -1;
  bool watching = false;
  {
    ZTScopedMutex guard(m_lock);
    if (m_selecting) {
      ZT_LOGW("now selecting...");
      return -1;
    }
    if (timeoutMs) {
      timeout.tv_sec = static_cast<time_t>(*timeoutMs / 1000);
      timeout.tv_usec = static_cast<suseconds_t>((*timeoutMs % 1000) * 1000);
    }
    watching = !m_entries->isEmpty();
    if (!timeoutMs && !watching) {
      ZT_LOGW("cannot select in this condition");
      return -1;
    }
    zt_pos pos = m_entries->getHeadPos();
    while (pos) {
      const Entry* entry = static_cast<Entry*>(m_entries->getNext(pos));
      if (entry->events & ZT_SELECTOR_READ) FD_SET(entry->fd, &readSet);
      if (entry->events & ZT_SELECTOR_WRITE) FD_SET(entry->fd, &writeSet);
      if (entry->events & ZT_SELECTOR_EXCEPTION) FD_SET(entry->fd, &exceptSet);
      if (entry->fd > highest) highest = entry->fd;
    }
    // From here to the end of the pass every change goes through the pending lists, so the
    // entry list stays as the sets were built while it is visited without the lock.
    m_selecting = true;
  }

  const zt_s32 ready = ZT_net_select(highest + 1, watching ? &readSet : nullptr, watching ? &writeSet : nullptr,
                                     watching ? &exceptSet : nullptr, timeoutMs ? &timeout : nullptr);
  if (ready <= 0) {
    if (ready < 0) {
      ZT_LOGW("select fail");
    }
    ZTScopedMutex guard(m_lock);
    m_selecting = false;
    applyPending();  // changes made by other threads while waiting
    return ready < 0 ? -1 : 0;
  }

  zt_s32 counted = 0;
  zt_pos pos = m_entries->getHeadPos();
  while (pos && counted < ready) {
    Entry* entry = static_cast<Entry*>(m_entries->getNext(pos));
    zt_selector_event_type events = 0;
    if (FD_ISSET(entry->fd, &exceptSet)) {
      ++counted;
      if (entry->enabled.load()) events |= ZT_SELECTOR_EXCEPTION;
    }
    if (FD_ISSET(entry->fd, &readSet)) {
      ++counted;
      if (entry->enabled.load()) events |= ZT_SELECTOR_READ;
    }
    if (FD_ISSET(entry->fd, &writeSet)) {
      ++counted;
      if (entry->enabled.load()) events |= ZT_SELECTOR_WRITE;
    }
    if (events != 0) {
      entry->cb(entry->fd, events, entry->arg);
    }
  }

  ZTScopedMutex guard(m_lock);
  m_selecting = false;
  applyPending();
  return 1;
}

#endif
