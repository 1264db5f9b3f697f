// The registration configuration record: filled with its defaults by
// IRegisterFactory::InitConfig, overwritten by the register engine and copied by the register
// manager when it accepts it. Plain value, copied field by field.
#ifndef REGISTERAPI_VREGCONFIG_H
#define REGISTERAPI_VREGCONFIG_H

#include <stdint.h>

#include "BaseApi/VString.h"

struct VRegConfig {
  VString registraUri;
  VString username;
  VString password;  // never logged in the clear, nor opc and k
  VString opc;
  VString k;
  int32_t expires = 0;  // seconds
  bool useExpiresHeader = false;
  int32_t refreshInterval = 0;  // seconds, 0 unused
  int32_t refreshRatio = 0;     // percent, 0 or less unused
  bool initialAuth = false;
  VString authAlgorithm;
  bool ignoreEarlyAuth = false;
  bool useRegInfo = false;
  int32_t regInfoExpires = 0;
  bool received = false;  // check Via received/rport for a NAT
  bool checkContactMatch = false;
  VString requireHeader;
  VString supportedHeader;
  VString proxyRequireHeader;
  bool useOutbound = false;
  bool useNatKeepAlive = false;
  int32_t natKeepAliveInterval = 0;  // ms
  VString routeHeader;
  VString securityClient;
};

#endif
