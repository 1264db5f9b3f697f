#include "NetUtility.h"

#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/system_properties.h>
#include <unistd.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "NetUtilCommon.h"

namespace {

const int kMacSize = 6;
const int kPropertySize = 92;

}  // namespace

void NetUtility::GetDnsServer(VString, Vector<VString>& servers) {
  const char* names[4] = {"net.dns1", "net.dns2", "net.dns3", "net.dns4"};
  for (const char* name : names) {
    char value[kPropertySize] = {};
    static_assert(kPropertySize >= PROP_VALUE_MAX, "a property value fits");
    __system_property_get(name, value);
    if (value[0] != 0) servers.PushBack(VString(value));
  }
}

int NetUtility::FindIpAddress(unsigned char* mac, VString& address) {
  if (_remembered.IsNull() || !mac) return -1;
  int count = _remembered->GetCount();
  for (int i = 0; i < count; ++i) {
    VString name;
    if (!_remembered->GetValueName(i, name)) continue;
    unsigned char* data = nullptr;
    int length = 0;
    if (_remembered->GetValue(name.GetConstData(), data, length) && length == kMacSize &&
        memcmp(data, mac, kMacSize) == 0) {
      address = name;
      return i;
    }
  }
  return -1;
}

void NetUtility::SetMacAddress(VString address, unsigned char* mac) {
  if (!mac) return;
  // The table is made by the first pair remembered.
  if (_remembered.IsNull() && (!IBaseApi::GetBaseFactory()->CreateParam(&_remembered) || _remembered.IsNull())) {
    _remembered = nullptr;
    return;
  }
  VString found;
  int index = FindIpAddress(mac, found);
  if (index >= 0 && found.Equals(address.GetConstData())) return;
  if (index >= 0) _remembered->RemoveAt(index);
  _remembered->SetValue(address.GetConstData(), mac, kMacSize);
}

unsigned char* NetUtility::GetMacAddress(VString address) {
  if (_hardware.IsNull()) {
    if (!IBaseApi::GetBaseFactory()->CreateStream(&_hardware) || _hardware.IsNull()) {
      _hardware = nullptr;
      return nullptr;
    }
  } else {
    _hardware->Reset();
  }
  if (!_remembered.IsNull()) {
    unsigned char* data = nullptr;
    int length = 0;
    if (_remembered->GetValue(address.GetConstData(), data, length) && length == kMacSize) {
      _hardware->Write(data, kMacSize);
      return _hardware->GetBasePtr();
    }
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    NET_LOG(ERR, "Could not obtain socket!");
    return nullptr;
  }
  unsigned char* result = nullptr;
  char* buffer = nullptr;
  ifconf conf = {};
  // A null buffer asks for the length the list needs.
  if (ioctl(fd, SIOCGIFCONF, &conf) < 0) {
    NET_LOG(ERR, "ioctl SIOCGIFCONF error!");
  } else if (conf.ifc_len <= 0 || !(buffer = static_cast<char*>(malloc(static_cast<size_t>(conf.ifc_len))))) {
    NET_LOG(ERR, "Could not malloc ifreq!");
  } else {
    conf.ifc_buf = buffer;
    if (ioctl(fd, SIOCGIFCONF, &conf) < 0) {
      NET_LOG(ERR, "ioctl SIOCGIFCONF error!");
    } else {
      // The records are the platform's ifreq: 32 bytes on the 32-bit target, 40 here.
      int records = conf.ifc_len / static_cast<int>(sizeof(ifreq));
      for (int i = 0; i < records; ++i) {
        ifreq* r = reinterpret_cast<ifreq*>(buffer) + i;
        if (strncmp(r->ifr_name, "lo", IFNAMSIZ) == 0) continue;
        VString text;
        unsigned short port = 0;
        if (r->ifr_addr.sa_family != AF_INET ||
            !IVSockAddr::inet_ntop(4, &r->ifr_addr, text, port) || !text.Equals(address.GetConstData())) {
          continue;
        }
        if (ioctl(fd, SIOCGIFHWADDR, r) < 0) {
          NET_LOG(ERR, "ioctl(SIOCGIFHWADDR) error!");
          break;
        }
        _hardware->Write(reinterpret_cast<unsigned char*>(r->ifr_hwaddr.sa_data), kMacSize);
        result = _hardware->GetBasePtr();
        break;
      }
    }
  }
  free(buffer);
  close(fd);
  return result;
}
