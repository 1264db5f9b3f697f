#include "BaseApi/VSockAddr.h"

#include <stdlib.h>
#include <string.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/VLog.h"
#include "QH_Net.h"

namespace {

#define ADDR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1, __VA_ARGS__)

constexpr int kIPv6TextSize = 65;

bool IsAddressChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == ':';
}

bool CheckVersion(int version) {
  if (version == 4 || version == 6) return true;
  ADDR_LOG(ERR, "invalid version (%d)", version);
  return false;
}

// Address bytes to text; the version is already checked.
bool RawToText(int version, const void* ip, VString& text) {
  if (version == 4) {
    uint32_t address;
    memcpy(&address, ip, sizeof address);
    text = QH_NetInet_ntoa(address);
    return true;
  }
  char buffer[kIPv6TextSize] = {};
  if (!QH_NetInet_ntop(AF_INET6, ip, buffer, sizeof buffer)) {
    ADDR_LOG(ERR, "QH_NetInet_ntop fail");
    return false;
  }
  text = buffer;
  return true;
}

// Text to address bytes; the version is already checked. Nothing is written on failure.
bool TextToRaw(int version, const char* text, void* ip) {
  if (version == 4) {
    uint32_t address;
    if (!VSockAddr::TextToIPv4(text, &address)) {
      ADDR_LOG(ERR, "QH_NetInet_pton fail");
      return false;
    }
    memcpy(ip, &address, sizeof address);
    return true;
  }
  unsigned char address[16];
  if (QH_NetInet_pton(AF_INET6, text, address) != 1) {
    ADDR_LOG(ERR, "QH_NetInet_pton fail");
    return false;
  }
  memcpy(ip, address, sizeof address);
  return true;
}

}  // namespace

int VSockAddr::ScanAddressRun(const char* text, int limit, int* colons) {
  int n = 0;
  *colons = 0;
  for (; text[n] != 0 && (limit < 0 || n < limit) && IsAddressChar(text[n]); ++n) {
    if (text[n] == ':' && *colons < 2) ++*colons;
  }
  return n;
}

bool VSockAddr::TextToIPv4(const char* text, uint32_t* address) {
  // The all-ones result of QH_NetInet_addr is also its failure value, and it takes shorthand,
  // octal and hex forms and trailing blanks; a dotted quad alone is an IPv4 literal.
  if (!text) return false;
  return V_ReadDottedQuad(text, text + strlen(text), address);
}

unsigned short VSockAddr::PortFromText(const char* text) {
  return static_cast<unsigned short>(atoi(text) & 0xFFFF);
}

int IVSockAddr::CheckInetVersion(VString text) {
  if (text.IsEmpty()) return -1;
  if (text[0] == '[') return 6;
  int colons = 0;
  VSockAddr::ScanAddressRun(text, 65, &colons);
  if (colons >= 2) return 6;
  int colon = text.Find(':');
  VString host = colon < 0 ? text : text.Left(colon);
  uint32_t address;
  if (!VSockAddr::TextToIPv4(host, &address)) {
    ADDR_LOG(ERR, "%s. QH_NetInet_addr failed (%s)", "CheckInetVersion", host.GetConstData());
    return -1;
  }
  return 4;
}

bool IVSockAddr::CheckEqualIPs(int version, void* a, void* b) {
  V_CHECK_PARAM_NAMED(a != nullptr, a, "BaseApi", 1, false);
  V_CHECK_PARAM_NAMED(b != nullptr, b, "BaseApi", 1, false);
  if (version == 4) return memcmp(a, b, 4) == 0;
  if (version == 6) return memcmp(a, b, 16) == 0;
  return false;
}

bool IVSockAddr::inet_ntop(int version, void* ip, VString& text) {
  V_CHECK_PARAM_NAMED(ip != nullptr, pIP, "BaseApi", 1, false);
  if (!CheckVersion(version)) return false;
  return RawToText(version, ip, text);
}

bool IVSockAddr::inet_ntop(int version, const sockaddr* src, VString& text, unsigned short& port) {
  V_CHECK_PARAM_NAMED(src != nullptr, src, "BaseApi", 1, false);
  if (!CheckVersion(version)) return false;
  const unsigned char* record = reinterpret_cast<const unsigned char*>(src);
  uint16_t netPort;
  memcpy(&netPort, record + 2, sizeof netPort);
  port = QH_NetNtohs(netPort);
  return RawToText(version, record + (version == 4 ? 4 : 8), text);
}

bool IVSockAddr::inet_pton(int version, VString text, void* ip) {
  V_CHECK_PARAM_NAMED(ip != nullptr, pIP, "BaseApi", 1, false);
  if (!CheckVersion(version)) return false;
  return TextToRaw(version, text, ip);
}

bool IVSockAddr::inet_pton(int version, VString text, unsigned short port, sockaddr* dst) {
  V_CHECK_PARAM_NAMED(dst != nullptr, dst, "BaseApi", 1, false);
  if (!CheckVersion(version)) return false;
  unsigned char* record = reinterpret_cast<unsigned char*>(dst);
  uint16_t family = version == 4 ? AF_INET : AF_INET6;
  uint16_t netPort = QH_NetHtons(port);
  memset(record, 0, version == 4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  memcpy(record, &family, sizeof family);
  memcpy(record + 2, &netPort, sizeof netPort);
  return TextToRaw(version, text, record + (version == 4 ? 4 : 8));
}
