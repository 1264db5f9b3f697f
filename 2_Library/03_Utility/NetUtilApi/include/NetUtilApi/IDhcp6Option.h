// DHCPv6 option codes and results, and one option of a DHCPv6 message (RFC 8415 21) with the
// typed views of the SIP server (21, 22: RFC 3319) and DNS server (23: RFC 3646) options.
#ifndef NETUTILAPI_IDHCP6OPTION_H
#define NETUTILAPI_IDHCP6OPTION_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class IVStream;

enum Dhcp6OptionCode : int {
  DHCP6_CODE_OPTION_REQUEST = 6,
  DHCP6_CODE_SIP_SERVER_DOMAIN_NAME = 21,
  DHCP6_CODE_SIP_SERVER_ADDRESS = 22,
  DHCP6_CODE_DNS_SERVERS = 23,
};

enum Dhcp6ErrorType : int {
  DHCP6_ERR_NONE = 0,
  DHCP6_ERR_NO_LISTENER = 1,
  DHCP6_ERR_BUSY = 2,
  DHCP6_ERR_SOCKET = 4,  // not opened, or the local address is not IPv6
  DHCP6_ERR_BIND = 5,
  DHCP6_ERR_SEND = 6,  // also a server address that is not IPv6
  DHCP6_ERR_RECEIVE = 7,
  DHCP6_ERR_TIMEOUT = 8,
  DHCP6_ERR_MALFORMED = 9,
  DHCP6_ERR_MEMORY = 11,
  DHCP6_ERR_PARAM = 12,  // a timer, a null stream or an unexpected option code
};

class IDhcp6Option : public virtual IRef {
 public:
  virtual Dhcp6OptionCode GetCode() = 0;
  virtual IVStream* GetValue() = 0;  // the raw value, kept by the option
};

class IDhcp6OptionDns : public virtual IDhcp6Option {
 public:
  virtual void GetDnsServerList(Vector<VString>& out) = 0;
};

class IDhcp6OptionSip : public virtual IDhcp6Option {
 public:
  // Dotted names (21) or IPv6 address texts (22), in option order.
  virtual void GetSipServerList(Vector<VString>& out) = 0;
};

#endif
