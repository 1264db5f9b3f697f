#include "VListenerMgr.h"

#include "BaseApi/IBaseApi.h"
#include "VScopedLock.h"

uint64_t VListenerMgr::_guid = 0;

VListenerMgr::VListenerMgr() {
  IBaseApi::GetBaseFactory()->CreateLocker(&m_locker);
  m_listeners.reserve(64);
}

VListenerMgr::~VListenerMgr() = default;

uint64_t VListenerMgr::Add(VListener* listener) {
  VScopedLock hold(m_locker.Get());
  uint64_t id = ++_guid;
  if (!m_listeners.emplace(id, listener).second) return 0;
  return id;
}

bool VListenerMgr::Remove(uint64_t id) {
  if (id == 0) return false;
  VScopedLock hold(m_locker.Get());
  return m_listeners.erase(id) != 0;
}

VListener* VListenerMgr::Get(uint64_t id) {
  if (id == 0) return nullptr;
  VScopedLock hold(m_locker.Get());
  auto it = m_listeners.find(id);
  return it == m_listeners.end() ? nullptr : it->second;
}
