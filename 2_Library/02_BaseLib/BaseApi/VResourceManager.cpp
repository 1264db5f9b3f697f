#include "VResourceManager.h"

#include <stdio.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "QH_Memory.h"

namespace {

#define RES_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x100000u, __VA_ARGS__)
#define RES_ASSERT(cond) V_LOG_ASSERT(cond, "BaseApi", 1, 0xFFFFFFFFu)

VString MemoryText() {
  return VString::Format("MEM: %dkB/%dkB (free/total)",
                         static_cast<int>(QH_MemGetTotalFreeSize() >> 10),
                         static_cast<int>(QH_MemGetTotalSize() >> 10));
}

}  // namespace

VResourceManager::VResourceManager() : _map(1009) {
  // Made first, so they are still there when this registry goes at unload.
  IBaseApi::GetBaseFactory()->GetLogger();
  IBaseApi::GetBaseFactory()->GetTimerManager();
  IBaseApi::GetBaseFactory()->CreateTimer(&_timer);
  RES_ASSERT(_timer);
}

void VResourceManager::Register(const VString& name) {
  if (name.IsEmpty()) {
    RES_LOG(ERR, "Resource name is empty");
    RES_ASSERT(false);
    return;
  }
  int count = 0;
  if (!_map.Get(name, count)) count = 0;
  if (!_map.Set(name, count + 1)) {
    RES_LOG(ERR, "_map.Set() fail");
    RES_ASSERT(false);
  }
}

void VResourceManager::Deregister(const VString& name) {
  if (name.IsEmpty()) {
    RES_LOG(ERR, "Resource name is empty");
    RES_ASSERT(false);
    return;
  }
  int count = 0;
  if (!_map.Get(name, count)) return;
  if (count <= 1) {
    if (!_map.Remove(name)) {
      RES_LOG(ERR, "_map.Remove fail");
      RES_ASSERT(false);
    }
  } else if (!_map.Set(name, count - 1)) {
    RES_LOG(ERR, "_map.Set() fail");
    RES_ASSERT(false);
  }
}

int VResourceManager::GetCount(const VString& name) {
  if (name.IsEmpty()) {
    RES_LOG(WARN, "Resource name is empty");
    return -1;
  }
  int count = 0;
  if (!_map.Get(name, count)) return 0;
  return count;
}

void VResourceManager::Enumeration() {
  RES_LOG(DBG, "%s", MemoryText().GetConstData());
  Vector<VString>& names = _map.Keys();
  if (names.Empty()) {
    RES_LOG(DBG, "No registered resource");
    return;
  }
  for (uint32_t i = 0; i < names.Size(); ++i) {
    int count = 0;
    _map.Get(names[i], count);
    VString line = VString::Format("%15s = %5d", names[i].GetConstData(), count);
    RES_LOG(DBG, "%s", line.GetConstData());
  }
}

void VResourceManager::Enumeration(VString& text) {
  text = MemoryText();
  Vector<VString>& names = _map.Keys();
  if (names.Empty()) {
    RES_LOG(DBG, "No registered resource");
    return;
  }
  for (uint32_t i = 0; i < names.Size(); ++i) {
    int count = 0;
    _map.Get(names[i], count);
    text += VString::Format(";%s=%d", names[i].GetConstData(), count);
  }
}

bool VResourceManager::StartAutoEnumeration(uint32_t interval) {
  if (interval <= 1000) {
    RES_LOG(ERR, "Too short time gap");
    return false;
  }
  _interval = interval;
  Enumeration();
  // The timer takes a signed count of milliseconds.
  int delay = interval > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(interval);
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_timer.Get(), delay, this,
                                                               false)) {
    RES_LOG(ERR, "SetDelayedTimer fail");
    return false;
  }
  return true;
}

bool VResourceManager::StopAutoEnumeration() {
  bool killed = IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_timer.Get());
  _interval = 0;
  return killed;
}

int VResourceManager::OnTimer(IVTimer*) {
  StartAutoEnumeration(_interval);
  return 0;
}
