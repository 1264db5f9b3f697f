// Facts of the local network: the system's DNS servers and interface hardware addresses. The
// factory's one object (GetNetUtility); one thread at a time.
#ifndef NETUTILAPI_NETUTILITY_H
#define NETUTILAPI_NETUTILITY_H

#include "BaseApi/IVParam.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/INetUtility.h"

class NetUtility : public INetUtility {
 public:
  NetUtility() = default;
  ~NetUtility() override = default;
  NetUtility(const NetUtility&) = delete;
  NetUtility& operator=(const NetUtility&) = delete;

  void SetMacAddress(VString address, unsigned char* mac) override;
  unsigned char* GetMacAddress(VString address) override;
  void GetDnsServer(VString address, Vector<VString>& servers) override;

  // Index of the remembered pair holding the 6 bytes at mac, its address text in address; -1.
  int FindIpAddress(unsigned char* mac, VString& address);

 private:
  VRefPtr<IVParam> _remembered;  // address text -> 6 bytes
  VRefPtr<IVStream> _hardware;   // the bytes the last GetMacAddress returned
};

#endif
