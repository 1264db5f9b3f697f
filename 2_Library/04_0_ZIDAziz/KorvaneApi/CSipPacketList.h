// The locked packet queue of the TCP transport: packets in insertion order, each held once,
// told apart by object. Made by IKorvaneFactory::CreateSipPacketList; put, remove, get and
// count are safe from several threads (one recursive lock).
#ifndef KORVANEAPI_CSIPPACKETLIST_H
#define KORVANEAPI_CSIPPACKETLIST_H

#include "BaseApi/IVLocker.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipPacketList.h"

class CSipPacketList : public ISipPacketList {
 public:
  CSipPacketList();
  ~CSipPacketList() override;

  bool IsEmpty() override;
  bool RemoveSipPacket(ISipPacket* packet) override;
  bool get_Count(unsigned int* count) override;
  bool put_SipPacket(ISipPacket* packet) override;
  bool get_SipPacket(ISipPacket** packet) override;

 private:
  // A list whose locker could not be made refuses every locked operation.
  bool Lock();
  void Unlock();
  int IndexOf(ISipPacket* packet) const;

  Vector<ISipPacket*> m_packets;
  VRefPtr<IVLocker> m_locker;
};

#endif
