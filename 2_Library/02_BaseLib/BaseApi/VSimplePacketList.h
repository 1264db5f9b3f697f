// The locked packet list behind IBaseApi::CreateSimplePacketList.
#ifndef BASEAPI_VSIMPLEPACKETLIST_H
#define BASEAPI_VSIMPLEPACKETLIST_H

#include "BaseApi/IVLocker.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSimplePacketList.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"

class VSimplePacketList : public IVSimplePacketList {
 public:
  VSimplePacketList();
  ~VSimplePacketList() override;
  VSimplePacketList(const VSimplePacketList&) = delete;
  VSimplePacketList& operator=(const VSimplePacketList&) = delete;

  bool RemoveTovraPacket(IVSimplePacket* packet) override;
  bool get_Count(unsigned int* count) override;
  bool put_TovraPacket(IVSimplePacket* packet) override;
  bool get_TovraPacket(IVSimplePacket** packet) override;

 private:
  int IndexOf(IVSimplePacket* packet) const;

  VRefPtr<IVLocker> _locker;
  Vector<VRefPtr<IVSimplePacket> > _packets;
};

#endif
