// IPv6 socket address behind IBaseApi::CreateSockAddr(version 6): a sockaddr_in6 in network
// byte order, or a host name with a port.
#ifndef BASEAPI_VSOCKADDR6_H
#define BASEAPI_VSOCKADDR6_H

#include <netinet/in.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VSockAddr.h"

class VSockAddr6 : public IVSockAddr6, public VSockAddr {
 public:
  VSockAddr6();
  // What Copy gives an object of this version, made at once.
  explicit VSockAddr6(const VSockAddr6* from) : VSockAddr(from), _addr(from->_addr) {}
  // The same with the host name in room (see VSockAddr).
  VSockAddr6(const VSockAddr6* from, VStringData* room)
      : VSockAddr(from, room), _addr(from->_addr) {}
  ~VSockAddr6() override = default;

  int GetInetVersion() const override { return _version; }
  unsigned short GetPort() const override;
  void SetPort(unsigned short port) override;
  VString GetAddressString() const override;
  bool SetAddress(VString text) override;
  bool GetSockAddr(sockaddr** sa, int* len) override;
  bool SetSockAddr(const sockaddr* sa, int len) override;
  bool IsValidIP() const override;
  bool IsEqual(IVSockAddr* other) const override;
  bool IsEqualNoPort(IVSockAddr* other) const override;
  bool Copy(IVSockAddr* dest) const override;
  VString GetHostName() const override { return HostNameOut(); }
  void MD5Update(IVMD5* md5) const override;

  const unsigned char* GetAddress() const override { return _addr.sin6_addr.s6_addr; }
  bool SetAddress(unsigned char* address) override;
  bool GetSockAddr(sockaddr_in6* sa) const override;
  bool SetSockAddr(const sockaddr_in6* sa) override;
  uint32_t GetFlowInfo() const override { return _addr.sin6_flowinfo; }
  void SetFlowInfo(uint32_t flowInfo) override { _addr.sin6_flowinfo = flowInfo; }
  uint32_t GetScopeId() const override { return _addr.sin6_scope_id; }
  void SetScopeId(uint32_t scopeId) override { _addr.sin6_scope_id = scopeId; }

 private:
  bool Equals(IVSockAddr* other, bool withPort) const;
  // The text's address into the record; nothing changes on failure.
  bool StoreNumeric(const char* text);

  sockaddr_in6 _addr;
};

#endif
