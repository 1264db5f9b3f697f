// The local IP addresses the IMS side works with, one of them the main address. It holds
// exactly what callers add (the stack's configured local IP); nothing is read from the system.
// The singleton is IBaseApi::GetLocalAddrManager(); it belongs to the pumping thread.
#ifndef BASEAPI_IVLOCALADDRMANAGER_H
#define BASEAPI_IVLOCALADDRMANAGER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

struct V_LocalIP {
  int version;                // 4 or 6
  VString ipString;           // the address as text
  unsigned char ipAddr[16];   // network byte order; IPv4 uses the first four bytes
};

class IVLocalAddrManager : public IRef {
 public:
  // The new entry's index, or -1. Either the text or the bytes may be given; the other is
  // filled from it. isMain takes the main mark from every earlier entry.
  virtual int AddLocalIP(const V_LocalIP* ip, bool isMain) = 0;
  virtual bool RemoveAllLocalIPs() = 0;
  // The pointers handed out stay valid until the next AddLocalIP or RemoveAllLocalIPs.
  // Null when no entry is the main one.
  virtual V_LocalIP* GetMainLocalIP() const = 0;
  virtual V_LocalIP* GetLocalIP(int index) const = 0;
  // Appends every entry in order; false when there is none.
  virtual bool GetLocalIPs(Vector<V_LocalIP*>& ips) const = 0;
};

#endif
