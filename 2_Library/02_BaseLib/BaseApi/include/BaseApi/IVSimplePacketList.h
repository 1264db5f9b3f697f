// Ordered list of simple packets, each held with a reference. Made by
// IBaseApi::CreateSimplePacketList; every operation takes the list's lock, so any thread.
#ifndef BASEAPI_IVSIMPLEPACKETLIST_H
#define BASEAPI_IVSIMPLEPACKETLIST_H

#include "BaseApi/IRef.h"

class IVSimplePacket;

class IVSimplePacketList : public IRef {
 public:
  // Drops the first entry holding this packet; false when there is none.
  virtual bool RemoveTovraPacket(IVSimplePacket* packet) = 0;
  virtual bool get_Count(unsigned int* count) = 0;
  // Appends the packet; false when it is null or already listed.
  virtual bool put_TovraPacket(IVSimplePacket* packet) = 0;
  // The first packet with a reference added (it stays listed); *packet must be null on entry.
  virtual bool get_TovraPacket(IVSimplePacket** packet) = 0;
};

#endif
