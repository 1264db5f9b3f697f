// Host and port of a SIP URI as read by CSipParseUtil::ParseHostport: a plain record in a
// debug-heap block, owned by whoever received it (free it with V_DELETE). Any thread.
#ifndef KORVANEAPI_CHOSTPORT_H
#define KORVANEAPI_CHOSTPORT_H

#include "BaseApi/VString.h"

class CHostPort {
 public:
  CHostPort(const VString& hostText, const VString& portText, int version)
      : host(hostText), port(portText), ipVersion(version) {}

  // Without brackets.
  VString host;
  // The digits as written; empty when there is no port.
  VString port;
  // 6 for an IPv6 host, 4 for an IPv4 literal; for a domain name the version of the main
  // local IP address (4 when there is none).
  int ipVersion;
};

#endif
