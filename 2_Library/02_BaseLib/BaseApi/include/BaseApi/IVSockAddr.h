// Socket address of the IMS side: an IPv4 or IPv6 address, or a host name that is only kept
// (never resolved), with a port, plus the system record sockets take. Made by
// IBaseApi::CreateSockAddr; belongs to the pumping thread (the text conversions share buffers).
#ifndef BASEAPI_IVSOCKADDR_H
#define BASEAPI_IVSOCKADDR_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;

class IVSockAddr : public IRef {
 public:
  // 4 or 6.
  virtual int GetInetVersion() const = 0;
  // Host byte order.
  virtual unsigned short GetPort() const = 0;
  virtual void SetPort(unsigned short port) = 0;
  // The host name when one is held, else the numeric text; never brackets or a port.
  virtual VString GetAddressString() const = 0;
  // "host", "host:port", and for IPv6 also "[addr]:port" and a bare address with two colons.
  virtual bool SetAddress(VString text) = 0;
  // Points sa at the object's own record (valid while the object lives); length 16 or 28.
  virtual bool GetSockAddr(sockaddr** sa, int* len) = 0;
  // The length must be exactly the record's and the family must match; the host name stays.
  virtual bool SetSockAddr(const sockaddr* sa, int len) = 0;
  // A non-zero numeric address is held.
  virtual bool IsValidIP() const = 0;
  // Same version, port, numeric address and host name (names ignore letter case).
  virtual bool IsEqual(IVSockAddr* other) const = 0;
  virtual bool IsEqualNoPort(IVSockAddr* other) const = 0;
  // Record, version and host name into an object of the same version.
  virtual bool Copy(IVSockAddr* dest) const = 0;
  virtual VString GetHostName() const = 0;
  // Feeds the raw address (or the case-folded host name and ":") and the two port bytes in
  // network order, so addresses equal by IsEqual hash alike.
  virtual void MD5Update(IVMD5* md5) const = 0;

  // 4 or 6 for an address text (with or without brackets and port), -1 otherwise.
  static int CheckInetVersion(VString text);
  // Compares 4 (version 4) or 16 (version 6) raw address bytes; other versions give false.
  static bool CheckEqualIPs(int version, void* a, void* b);
  // Raw address to text.
  static bool inet_ntop(int version, void* ip, VString& text);
  // System record to address text and port (host byte order).
  static bool inet_ntop(int version, const sockaddr* src, VString& text, unsigned short& port);
  // Address text to raw bytes (4 or 16); a text that is not an address of the version fails.
  static bool inet_pton(int version, VString text, void* ip);
  // Address text and port (host byte order) to a complete, zeroed system record.
  static bool inet_pton(int version, VString text, unsigned short port, sockaddr* dst);
};

class IVSockAddr4 : public IVSockAddr {
 public:
  using IVSockAddr::GetSockAddr;
  using IVSockAddr::SetAddress;
  using IVSockAddr::SetSockAddr;

  // Network byte order, as stored.
  virtual uint32_t GetAddress() const = 0;
  virtual bool SetAddress(uint32_t address) = 0;
  virtual bool GetSockAddr(sockaddr_in* sa) const = 0;
  virtual bool SetSockAddr(const sockaddr_in* sa) = 0;
};

class IVSockAddr6 : public IVSockAddr {
 public:
  using IVSockAddr::GetSockAddr;
  using IVSockAddr::SetAddress;
  using IVSockAddr::SetSockAddr;

  // The 16 address bytes inside the object.
  virtual const unsigned char* GetAddress() const = 0;
  virtual bool SetAddress(unsigned char* address) = 0;
  virtual bool GetSockAddr(sockaddr_in6* sa) const = 0;
  virtual bool SetSockAddr(const sockaddr_in6* sa) = 0;
  // Both fields as stored in the record (no byte-order change).
  virtual uint32_t GetFlowInfo() const = 0;
  virtual void SetFlowInfo(uint32_t flowInfo) = 0;
  virtual uint32_t GetScopeId() const = 0;
  virtual void SetScopeId(uint32_t scopeId) = 0;
};

#endif
