// The local-address list behind IBaseApi::GetLocalAddrManager.
#ifndef BASEAPI_VLOCALADDRMANAGER_H
#define BASEAPI_VLOCALADDRMANAGER_H

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/Vector.h"

// Keeps local addresses in one private list, each entry holding the address by value beside a flag
// that marks it as main, and cannot be copied.
class VLocalAddrManager : public IVLocalAddrManager {
 public:
  VLocalAddrManager() = default;
  ~VLocalAddrManager() override = default;
  VLocalAddrManager(const VLocalAddrManager&) = delete;
  VLocalAddrManager& operator=(const VLocalAddrManager&) = delete;

  int AddLocalIP(const V_LocalIP* ip, bool isMain) override;
  bool RemoveAllLocalIPs() override;
  V_LocalIP* GetMainLocalIP() const override;
  V_LocalIP* GetLocalIP(int index) const override;
  bool GetLocalIPs(Vector<V_LocalIP*>& ips) const override;

  // Some of the 16 bytes is not zero.
  static bool IsValidIPv6(unsigned char* addr);

  struct _LocalIP {
    bool isMain;
    V_LocalIP ip;
  };

 private:
  // A pointer to an entry's ip is good only while that entry stays in place in this list.
  Vector<_LocalIP> _localIPs;
};

#endif
