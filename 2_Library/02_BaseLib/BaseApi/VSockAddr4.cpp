#include "BaseApi/VSockAddr4.h"

#include <string.h>

#include <new>

#include "BaseApi/IVMD5.h"
#include "BaseApi/VLog.h"
#include "QH_Net.h"

namespace {

#define ADDR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1, __VA_ARGS__)

}  // namespace

VSockAddr4::VSockAddr4() : VSockAddr(4) {
  memset(&_addr, 0, sizeof _addr);
  _addr.sin_family = AF_INET;
}

// Asked for every URI written: the byte swap in place, not a call into the platform layer.
unsigned short VSockAddr4::GetPort() const { return ntohs(_addr.sin_port); }

void VSockAddr4::SetPort(unsigned short port) { _addr.sin_port = QH_NetHtons(port); }

VString VSockAddr4::GetAddressString() const {
  if (!_hostName.IsEmpty()) return HostNameOut();
  return VString(QH_NetInet_ntoa(_addr.sin_addr.s_addr));
}

bool VSockAddr4::SetAddress(VString text) {
  if (text.IsEmpty()) {
    V_LOG_ASSERT(false, "BaseApi", 1, 1);
    return false;
  }
  VString host = text;
  const char* colon = strchr(text.GetConstData(), ':');
  if (colon) {
    host = text.Left(static_cast<int>(colon - text.GetConstData()));
    SetPort(PortFromText(colon + 1));
  }
  // A dotted quad starts with a digit: a host name (most texts here) needs no second look.
  uint32_t address;
  char first = host.GetConstData()[0];
  if (first >= '0' && first <= '9' && TextToIPv4(host, &address)) {
    _addr.sin_addr.s_addr = address;
  } else if (_hostName.GetStringData()->nRefs < 0 &&
             host.GetStringData()->nRefs == (host.GetConstData() == text.GetConstData() ? 2 : 1)) {
    // A buffer no one else holds (a temporary handed in, or the text before the colon) is
    // taken over rather than copied: nothing outside can share it with another thread.
    _hostName.~VString();
    new (&_hostName) VString(host);
  } else {
    _hostName = host;
  }
  return true;
}

bool VSockAddr4::GetSockAddr(sockaddr** sa, int* len) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  V_CHECK_PARAM_NAMED(len != nullptr, len, "BaseApi", 1, false);
  *sa = reinterpret_cast<sockaddr*>(&_addr);
  *len = static_cast<int>(sizeof _addr);
  return true;
}

bool VSockAddr4::SetSockAddr(const sockaddr* sa, int len) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  if (len != static_cast<int>(sizeof _addr)) {
    V_LOG_BAD_PARAM_VALUE_RET("BaseApi", 1, 1u, "len == sizeof(_addr)", len, false);
    return false;
  }
  if (sa->sa_family != AF_INET) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  memcpy(&_addr, sa, sizeof _addr);
  return true;
}

bool VSockAddr4::Equals(IVSockAddr* other, bool withPort) const {
  V_CHECK_PARAM_NAMED(other != nullptr, addr, "BaseApi", 1, false);
  if (other->GetInetVersion() != _version) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  const IVSockAddr4* peer = static_cast<const IVSockAddr4*>(other);
  if (withPort && peer->GetPort() != GetPort()) return false;
  if (peer->GetAddress() != _addr.sin_addr.s_addr) return false;
  VString name = peer->GetHostName();
  if (name.IsEmpty() || _hostName.IsEmpty()) return name.IsEmpty() && _hostName.IsEmpty();
  return _hostName.CompareNoCase(name) == 0;
}

bool VSockAddr4::IsEqual(IVSockAddr* other) const { return Equals(other, true); }

bool VSockAddr4::IsEqualNoPort(IVSockAddr* other) const { return Equals(other, false); }

bool VSockAddr4::Copy(IVSockAddr* dest) const {
  V_CHECK_PARAM_NAMED(dest != nullptr, dest, "BaseApi", 1, false);
  if (dest->GetInetVersion() != _version) {
    ADDR_LOG(ERR, "Version is not match");
    return false;
  }
  // Every version-4 object is one of ours.
  VSockAddr4* target = static_cast<VSockAddr4*>(static_cast<IVSockAddr4*>(dest));
  if (target == this) return true;
  memcpy(&target->_addr, &_addr, sizeof _addr);
  target->_version = _version;
  CopyNameTo(target);
  return true;
}

bool VSockAddr4::SetAddress(uint32_t address) {
  _addr.sin_addr.s_addr = address;
  return true;
}

bool VSockAddr4::GetSockAddr(sockaddr_in* sa) const {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  memcpy(sa, &_addr, sizeof _addr);
  return true;
}

bool VSockAddr4::SetSockAddr(const sockaddr_in* sa) {
  V_CHECK_PARAM_NAMED(sa != nullptr, addr, "BaseApi", 1, false);
  memcpy(&_addr, sa, sizeof _addr);
  return true;
}

void VSockAddr4::MD5Update(IVMD5* md5) const {
  if (!md5) {
    V_LOG_BAD_PARAM("BaseApi", 1, 1u, "md5");
    return;
  }
  if (_hostName.IsEmpty()) {
    md5->Update(&_addr.sin_addr.s_addr, 4);
  } else {
    md5->CaseUpdate(_hostName);
    md5->Update(':');
  }
  md5->Update(&_addr.sin_port, 2);
}
