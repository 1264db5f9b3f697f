// IPv4 socket address behind IBaseApi::CreateSockAddr (any version but 6): a sockaddr_in in
// network byte order, or a host name with a port.
#ifndef BASEAPI_VSOCKADDR4_H
#define BASEAPI_VSOCKADDR4_H

#include <netinet/in.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VSockAddr.h"

class VSockAddr4 : public IVSockAddr4, public VSockAddr {
 public:
  VSockAddr4();
  // What Copy gives an object of this version, made at once.
  explicit VSockAddr4(const VSockAddr4* from) : VSockAddr(from), _addr(from->_addr) {}
  // The same with the host name in room (see VSockAddr).
  VSockAddr4(const VSockAddr4* from, VStringData* room)
      : VSockAddr(from, room), _addr(from->_addr) {}
  ~VSockAddr4() override = default;

  int GetInetVersion() const override { return _version; }
  unsigned short GetPort() const override;
  void SetPort(unsigned short port) override;
  VString GetAddressString() const override;
  bool SetAddress(VString text) override;
  bool GetSockAddr(sockaddr** sa, int* len) override;
  bool SetSockAddr(const sockaddr* sa, int len) override;
  bool IsValidIP() const override { return _addr.sin_addr.s_addr != 0; }
  bool IsEqual(IVSockAddr* other) const override;
  bool IsEqualNoPort(IVSockAddr* other) const override;
  bool Copy(IVSockAddr* dest) const override;
  VString GetHostName() const override { return HostNameOut(); }
  void MD5Update(IVMD5* md5) const override;

  uint32_t GetAddress() const override { return _addr.sin_addr.s_addr; }
  bool SetAddress(uint32_t address) override;
  bool GetSockAddr(sockaddr_in* sa) const override;
  bool SetSockAddr(const sockaddr_in* sa) override;

  // What GetPort gives, for readers that know the class (no virtual call).
  unsigned short HeldPort() const { return ntohs(_addr.sin_port); }
  // What GetSockAddr hands out, read in place.
  const sockaddr_in& HeldSockAddr() const { return _addr; }

 private:
  bool Equals(IVSockAddr* other, bool withPort) const;

  sockaddr_in _addr;
};

#endif
