// The factory of network discovery: the five services of INetUtilFactory, and the wire
// objects by type code (DHCPv4 and DHCPv6 messages and options, DNS messages and records) that
// the readers and clients of the subsystem make through it.
#ifndef NETUTILAPI_NETUTILFACTORY_H
#define NETUTILAPI_NETUTILFACTORY_H

#include "NetUtilApi/Dhcp6Packet.h"
#include "NetUtilApi/DhcpPacket.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilApi/IDhcp6Option.h"
#include "NetUtilApi/IDhcpOption.h"
#include "NetUtilApi/IDnsResourceRecord.h"
#include "NetUtilApi/INetUtilFactory.h"

class NetUtilFactory : public INetUtilFactory {
 public:
  // The object GetNetUtilFactory() returns.
  static NetUtilFactory* Get();

  INetUtility* GetNetUtility() override;
  IDhcpInformer* GetDhcpInformer() override;
  IDhcp6Informer* GetDhcp6Informer() override;
  IDnsClient* GetDnsClient() override;
  IDnsResolver* GetDnsResolver() override;

  // An empty message; 0, or 11 with out null.
  int CreateDnsPacket(DnsPacket** out);
  // A record of the class type selects, with source's common fields and shared RDATA when
  // source is given, then its typed fields decoded (not for CNAME). 11 leaves out untouched;
  // a decoding's 9 comes back with the record in out, for the caller to release.
  int CreateDnsResourceRecord(IDnsResourceRecord** out, DnsType type, IDnsResourceRecord* source);
  // An empty DHCPv4 message; 0, or 11 with out null.
  int CreateDhcpPacket(DhcpPacket** out);
  // An option chosen by code (6 and 120 typed, their server list decoded) holding a copy of
  // the value. A decoding's code comes back with the option in out; 11 leaves out untouched.
  int CreateDhcpOption(IDhcpOption** out, DhcpOptionCode code, unsigned char* value,
                       unsigned int length);
  // An empty DHCPv6 message; 0, or 11 with out null.
  int CreateDhcp6Packet(Dhcp6Packet** out);
  // 6 plain, 21 and 22 SIP, 23 DNS (their list decoded), holding a copy of the value. A
  // decoding's code comes back with the option in out; another code logs and gives 11.
  int CreateDhcp6Option(IDhcp6Option** out, Dhcp6OptionCode code, unsigned char* value,
                        unsigned int length);
};

#endif
