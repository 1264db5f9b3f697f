#include "BaseApi/VSockAddr6.h"

#include <string.h>

#include "BaseApi/IVMD5.h"
#include "BaseApi/VLog.h"
#include "QH_Net.h"

namespace {

#define ADDR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1, __VA_ARGS__)

}  // namespace

VSockAddr6::VSockAddr6() : VSockAddr(6) {
  memset(&_addr, 0, sizeof _addr);
  _addr.sin6_family = AF_INET6;
}

unsigned short VSockAddr6::GetPort() const { return QH_NetNtohs(_addr.sin6_port); }

void VSockAddr6::SetPort(unsigned short port) { _addr.sin6_port = QH_NetHtons(port); }

VString VSockAddr6::GetAddressString() const {
  if (!_hostName.IsEmpty()) return HostNameOut();
  char buffer[65] = {};
  if (!QH_NetInet_ntop(AF_INET6, _addr.sin6_addr.s6_addr, buffer, sizeof buffer)) return VString();
  return VString(buffer);
}

bool VSockAddr6::StoreNumeric(const char* text) {
  unsigned char address[16];
  if (QH_NetInet_pton(AF_INET6, text, address) != 1) return false;
  memcpy(_addr.sin6_addr.s6_addr, address, sizeof address);
  return true;
}

bool VSockAddr6::SetAddress(VString text) {
  if (text.IsEmpty()) {
    V_LOG_ASSERT(false, "BaseApi", 1, 1);
    return false;
  }
  int portAt = -1;
  if (text[0] == '[') {
    int close = text.Find(']', 1);
    if (close < 0) {
      ADDR_LOG(ERR, "There is a begin delimiter but isn't end delimiter");
      return false;
    }
    VString inner = text.Mid(1, close - 1);
    if (!StoreNumeric(inner)) _hostName = inner;
    if (text[close + 1] == ':') portAt = close + 2;
  } else {
    int colons = 0;
    int run = ScanAddressRun(text, -1, &colons);
    if (colons == 0) {
      _hostName = text;
    } else if (colons == 1) {
      int colon = text.Find(':');
      _hostName = text.Left(colon);
      portAt = colon + 1;
    } else if (!StoreNumeric(text.Left(run))) {
      // A zone suffix ("%wlan0") or anything else after the run does not belong to the address.
      ADDR_LOG(ERR, "QH_NetInet_pton fail");
      return false;
    }
  }
  if (portAt >= 0) SetPort(PortFromText(text.GetConstData() + portAt));
  return true;
}

bool VSockAddr6::GetSockAddr(sockaddr** sa, int* len) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  V_CHECK_PARAM_NAMED(len != nullptr, len, "BaseApi", 1, false);
  *sa = reinterpret_cast<sockaddr*>(&_addr);
  *len = static_cast<int>(sizeof _addr);
  return true;
}

bool VSockAddr6::SetSockAddr(const sockaddr* sa, int len) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  if (len != static_cast<int>(sizeof _addr)) {
    V_LOG_BAD_PARAM_VALUE_RET("BaseApi", 1, 1u, "len == sizeof(_addr)", len, false);
    return false;
  }
  if (sa->sa_family != AF_INET6) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  memcpy(&_addr, sa, sizeof _addr);
  return true;
}

bool VSockAddr6::IsValidIP() const {
  for (unsigned char b : _addr.sin6_addr.s6_addr) {
    if (b != 0) return true;
  }
  return false;
}

bool VSockAddr6::Equals(IVSockAddr* other, bool withPort) const {
  V_CHECK_PARAM_NAMED(other != nullptr, addr, "BaseApi", 1, false);
  if (other->GetInetVersion() != _version) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  const IVSockAddr6* peer = static_cast<const IVSockAddr6*>(other);
  if (withPort && peer->GetPort() != GetPort()) return false;
  if (memcmp(peer->GetAddress(), _addr.sin6_addr.s6_addr, 16) != 0) return false;
  VString name = peer->GetHostName();
  if (name.IsEmpty() || _hostName.IsEmpty()) return name.IsEmpty() && _hostName.IsEmpty();
  return _hostName.CompareNoCase(name) == 0;
}

bool VSockAddr6::IsEqual(IVSockAddr* other) const { return Equals(other, true); }

bool VSockAddr6::IsEqualNoPort(IVSockAddr* other) const { return Equals(other, false); }

bool VSockAddr6::Copy(IVSockAddr* dest) const {
  V_CHECK_PARAM_NAMED(dest != nullptr, dest, "BaseApi", 1, false);
  if (dest->GetInetVersion() != _version) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  // Every version-6 object is one of ours.
  VSockAddr6* target = static_cast<VSockAddr6*>(static_cast<IVSockAddr6*>(dest));
  if (target == this) return true;
  memcpy(&target->_addr, &_addr, sizeof _addr);
  target->_version = _version;
  CopyNameTo(target);
  return true;
}

bool VSockAddr6::SetAddress(unsigned char* address) {
  V_CHECK_PARAM_NAMED(address != nullptr, addr, "BaseApi", 1, false);
  memcpy(_addr.sin6_addr.s6_addr, address, 16);
  return true;
}

bool VSockAddr6::GetSockAddr(sockaddr_in6* sa) const {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  memcpy(sa, &_addr, sizeof _addr);
  return true;
}

bool VSockAddr6::SetSockAddr(const sockaddr_in6* sa) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  memcpy(&_addr, sa, sizeof _addr);
  return true;
}

void VSockAddr6::MD5Update(IVMD5* md5) const {
  if (!md5) {
    V_LOG_BAD_PARAM("BaseApi", 1, 1u, "md5");
    return;
  }
  if (_hostName.IsEmpty()) {
    md5->Update(_addr.sin6_addr.s6_addr, 16);
  } else {
    md5->CaseUpdate(_hostName);
    md5->Update(':');
  }
  md5->Update(&_addr.sin6_port, 2);
}
