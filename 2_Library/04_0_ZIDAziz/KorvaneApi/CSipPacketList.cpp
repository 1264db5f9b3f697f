#include "CSipPacketList.h"

#include "BaseApi/IBaseApi.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneLog.h"

CSipPacketList::CSipPacketList() {
  if (!IBaseApi::GetBaseFactory()->CreateLocker(&m_locker)) K_LOG(ERR, "CreateLocker() fail");
}

CSipPacketList::~CSipPacketList() {
  bool locked = Lock();
  for (uint32_t i = 0; i < m_packets.Size(); ++i) m_packets[i]->Release();
  m_packets.Clear();
  if (locked) Unlock();
}

bool CSipPacketList::Lock() {
  if (m_locker.IsNull()) return false;
  m_locker->Lock();
  return true;
}

void CSipPacketList::Unlock() { m_locker->Unlock(); }

int CSipPacketList::IndexOf(ISipPacket* packet) const {
  for (uint32_t i = 0; i < m_packets.Size(); ++i) {
    if (m_packets[i] == packet) return static_cast<int>(i);
  }
  return -1;
}

bool CSipPacketList::IsEmpty() { return m_packets.Empty(); }

bool CSipPacketList::RemoveSipPacket(ISipPacket* packet) {
  if (!Lock()) return false;
  int index = IndexOf(packet);
  if (index >= 0) {
    ISipPacket* held = m_packets[static_cast<uint32_t>(index)];
    m_packets.RemoveAt(static_cast<uint32_t>(index));
    held->Release();
  }
  Unlock();
  return index >= 0;
}

bool CSipPacketList::get_Count(unsigned int* count) {
  if (!Lock()) {
    if (count) *count = 0;
    return false;
  }
  if (count) *count = m_packets.Size();
  Unlock();
  return true;
}

bool CSipPacketList::put_SipPacket(ISipPacket* packet) {
  if (!packet || !Lock()) return false;
  bool added = IndexOf(packet) < 0 && m_packets.PushBack(packet);
  if (added) packet->AddRef();
  Unlock();
  return added;
}

bool CSipPacketList::get_SipPacket(ISipPacket** packet) {
  if (!packet || !Lock()) return false;
  bool found = !m_packets.Empty();
  if (found) {
    *packet = m_packets[0];
    (*packet)->AddRef();
  }
  Unlock();
  return found;
}
