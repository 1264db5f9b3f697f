#include "VLocalAddrManager.h"

#include <string.h>

#include "BaseApi/VLog.h"
#include "QH_Net.h"
#include "BaseApi/VSockAddr.h"

namespace {

#define LOCAL_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1, __VA_ARGS__)

bool AllZero(const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

bool VLocalAddrManager::IsValidIPv6(unsigned char* addr) { return addr && !AllZero(addr, 16); }

int VLocalAddrManager::AddLocalIP(const V_LocalIP* ip, bool isMain) {
  if (!ip) {
    V_LOG_BAD_PARAM_RET("BaseApi", 1, 1u, "local_ip", -1);
    return -1;
  }
  if (ip->version == 4) {
    if (ip->ipString.IsEmpty() && AllZero(ip->ipAddr, 4)) {
      LOCAL_LOG(ERR, "invalid local IP");
      return -1;
    }
  } else if (ip->version == 6) {
    if (ip->ipString.IsEmpty() && AllZero(ip->ipAddr, 16)) {
      LOCAL_LOG(ERR, "invalid local IP");
      return -1;
    }
  } else {
    LOCAL_LOG(ERR, "invalid IP version. (%d)", ip->version);
    return -1;
  }

  _LocalIP entry;
  entry.isMain = isMain;
  entry.ip.version = ip->version;
  entry.ip.ipString = ip->ipString;
  memcpy(entry.ip.ipAddr, ip->ipAddr, sizeof entry.ip.ipAddr);

  if (ip->version == 4) {
    uint32_t address = 0;
    if (entry.ip.ipString.IsEmpty()) {
      memcpy(&address, entry.ip.ipAddr, sizeof address);
      entry.ip.ipString = QH_NetInet_ntoa(address);
    } else {
      // A text that is not a dotted quad is refused, not taken as 255.255.255.255.
      if (!VSockAddr::TextToIPv4(entry.ip.ipString, &address) || address == 0) {
        LOCAL_LOG(ERR, "invalid local IP");
        return -1;
      }
      memcpy(entry.ip.ipAddr, &address, sizeof address);
    }
  } else if (entry.ip.ipString.IsEmpty()) {
    char text[65] = {};
    if (QH_NetInet_ntop(AF_INET6, entry.ip.ipAddr, text, sizeof text)) entry.ip.ipString = text;
  } else {
    // The text must be an address: the bytes of another address would not match it.
    unsigned char address[16];
    if (QH_NetInet_pton(AF_INET6, entry.ip.ipString, address) != 1 || AllZero(address, 16)) {
      LOCAL_LOG(ERR, "invalid local IP");
      return -1;
    }
    memcpy(entry.ip.ipAddr, address, sizeof address);
  }

  if (isMain) {
    for (uint32_t i = 0; i < _localIPs.Size(); ++i) _localIPs[i].isMain = false;
  }
  if (!_localIPs.PushBack(entry)) return -1;
  return static_cast<int>(_localIPs.Size()) - 1;
}

bool VLocalAddrManager::RemoveAllLocalIPs() {
  _localIPs.Clear();
  return true;
}

V_LocalIP* VLocalAddrManager::GetMainLocalIP() const {
  for (uint32_t i = 0; i < _localIPs.Size(); ++i) {
    if (_localIPs[i].isMain) return const_cast<V_LocalIP*>(&_localIPs[i].ip);
  }
  return nullptr;
}

V_LocalIP* VLocalAddrManager::GetLocalIP(int index) const {
  V_CHECK_PARAM(index >= 0, "BaseApi", 1, index, nullptr);
  if (static_cast<uint32_t>(index) >= _localIPs.Size()) {
    LOCAL_LOG(ERR, "invalid index");
    return nullptr;
  }
  return const_cast<V_LocalIP*>(&_localIPs[static_cast<uint32_t>(index)].ip);
}

bool VLocalAddrManager::GetLocalIPs(Vector<V_LocalIP*>& ips) const {
  if (_localIPs.Empty()) {
    LOCAL_LOG(DBG, "There is no local IP");
    return false;
  }
  for (uint32_t i = 0; i < _localIPs.Size(); ++i) {
    ips.PushBack(const_cast<V_LocalIP*>(&_localIPs[i].ip));
  }
  return true;
}
