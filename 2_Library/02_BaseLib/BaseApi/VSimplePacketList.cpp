#include "VSimplePacketList.h"

#include <stddef.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "VScopedLock.h"

VSimplePacketList::VSimplePacketList() { IBaseApi::GetBaseFactory()->CreateLocker(&_locker); }

VSimplePacketList::~VSimplePacketList() {
  VScopedLock lock(_locker.Get());
  _packets.Clear();
}

int VSimplePacketList::IndexOf(IVSimplePacket* packet) const {
  for (uint32_t i = 0; i < _packets.Size(); ++i) {
    if (_packets[i].Get() == packet) return static_cast<int>(i);
  }
  return -1;
}

bool VSimplePacketList::RemoveTovraPacket(IVSimplePacket* packet) {
  VScopedLock lock(_locker.Get());
  int at = IndexOf(packet);
  if (at < 0 || !packet) return false;
  return _packets.RemoveAt(static_cast<uint32_t>(at));
}

bool VSimplePacketList::get_Count(unsigned int* count) {
  if (!count) return false;
  VScopedLock lock(_locker.Get());
  *count = _packets.Size();
  return true;
}

bool VSimplePacketList::put_TovraPacket(IVSimplePacket* packet) {
  if (!packet) return false;
  VScopedLock lock(_locker.Get());
  if (IndexOf(packet) >= 0) return false;
  return _packets.PushBack(VRefPtr<IVSimplePacket>(packet));
}

bool VSimplePacketList::get_TovraPacket(IVSimplePacket** ppTovraPacket) {
  V_LOG_ASSERT(ppTovraPacket != NULL && *ppTovraPacket == NULL, "BaseApi", 1, 0x80000000u);
  if (!ppTovraPacket) return false;
  VScopedLock lock(_locker.Get());
  if (_packets.Empty()) return false;
  *ppTovraPacket = _packets[0].Get();
  (*ppTovraPacket)->AddRef();
  return true;
}
