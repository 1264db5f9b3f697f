// The simple packet behind IBaseApi::CreateSimplePacket: a debug-heap copy of the bytes, one
// zero byte behind them, and the destination address.
#ifndef BASEAPI_VSIMPLEPACKET_H
#define BASEAPI_VSIMPLEPACKET_H

#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"

class VSimplePacket : public IVSimplePacket {
 public:
  VSimplePacket() = default;
  ~VSimplePacket() override;
  VSimplePacket(const VSimplePacket&) = delete;
  VSimplePacket& operator=(const VSimplePacket&) = delete;

  unsigned int get_DataLength() const override { return _dataLength; }
  const unsigned char* get_Data() const override { return _data; }
  bool put_Data(unsigned char* data, unsigned int length) override;
  IVSockAddr* get_SockAddr() const override { return _sockAddr.Get(); }
  void put_SockAddr(IVSockAddr* addr) override { _sockAddr = addr; }
  void Dump() const override;

 private:
  void FreeData();

  unsigned char* _data = nullptr;
  unsigned int _dataLength = 0;
  VRefPtr<IVSockAddr> _sockAddr;
};

#endif
