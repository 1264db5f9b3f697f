// Facts of the device's own network: the system's DNS servers and the hardware address of the
// interface holding an IPv4 address. The factory's one object; one thread at a time.
#ifndef NETUTILAPI_INETUTILITY_H
#define NETUTILAPI_INETUTILITY_H

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class INetUtility {
 public:
  // Remembers the 6 bytes at mac for address; a pair holding the same bytes under another
  // address goes first.
  virtual void SetMacAddress(VString address, unsigned char* mac) = 0;
  // The 6 bytes of the remembered pair, else of the interface (not "lo") whose IPv4 text is
  // address; valid until the next call; null when none.
  virtual unsigned char* GetMacAddress(VString address) = 0;
  // Appends the non-empty "net.dns1" to "net.dns4" system properties, in order.
  virtual void GetDnsServer(VString address, Vector<VString>& servers) = 0;
  virtual ~INetUtility() = default;
};

#endif
