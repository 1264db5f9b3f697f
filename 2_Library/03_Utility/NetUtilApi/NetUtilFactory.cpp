#include "NetUtilFactory.h"

#include "BaseApi/VNew.h"
#include "Dhcp6Informer.h"
#include "Dhcp6Option.h"
#include "DhcpInformer.h"
#include "DhcpOption.h"
#include "DnsClient.h"
#include "DnsResolver.h"
#include "DnsResourceRecord.h"
#include "NetUtilCommon.h"
#include "NetUtility.h"

namespace {

template <class T>
int Make(IDnsResourceRecord** out, IDnsResourceRecord* source, bool decode) {
  VRefObject<T>* record = V_NEW(VRefObject<T>);
  if (!record) return DNS_ERR_MEMORY;
  int result = DNS_ERR_NONE;
  if (source) {
    record->Copy(source);
    if (decode) result = record->DecodeByType();
  }
  *out = record;
  return result;
}

// The classes without a typed decoding step.
struct Plain : DnsResourceRecord {
  int DecodeByType() { return DNS_ERR_NONE; }
};
struct Cname : DnsResourceRecordCNAME {
  int DecodeByType() { return DNS_ERR_NONE; }
};

}  // namespace

INetUtilFactory* INetUtilFactory::GetNetUtilFactory() { return NetUtilFactory::Get(); }

NetUtilFactory* NetUtilFactory::Get() {
  static NetUtilFactory factory;
  return &factory;
}

// Each service is made on the first call of its getter (thread-safe) and lives to the end.
INetUtility* NetUtilFactory::GetNetUtility() {
  static NetUtility utility;
  return &utility;
}

IDhcpInformer* NetUtilFactory::GetDhcpInformer() {
  static DhcpInformer informer;
  return &informer;
}

IDhcp6Informer* NetUtilFactory::GetDhcp6Informer() {
  static Dhcp6Informer informer;
  return &informer;
}

IDnsClient* NetUtilFactory::GetDnsClient() {
  static DnsClient client;
  return &client;
}

IDnsResolver* NetUtilFactory::GetDnsResolver() {
  static DnsResolver resolver;
  return &resolver;
}

int NetUtilFactory::CreateDnsPacket(DnsPacket** out) {
  if (!out) return DNS_ERR_INTERNAL;
  *out = V_NEW(VRefObject<DnsPacket>);
  return *out ? DNS_ERR_NONE : DNS_ERR_MEMORY;
}

int NetUtilFactory::CreateDnsResourceRecord(IDnsResourceRecord** out, DnsType type,
                                            IDnsResourceRecord* source) {
  if (!out) return DNS_ERR_INTERNAL;
  switch (type) {
    case DNS_TYPE_NONE:
      return Make<Plain>(out, source, false);
    case DNS_TYPE_A:
      return Make<DnsResourceRecordA>(out, source, true);
    case DNS_TYPE_CNAME:
      return Make<Cname>(out, source, false);
    case DNS_TYPE_AAAA:
      return Make<DnsResourceRecordAAAA>(out, source, true);
    case DNS_TYPE_SRV:
      return Make<DnsResourceRecordSRV>(out, source, true);
    case DNS_TYPE_NAPTR:
      return Make<DnsResourceRecordNAPTR>(out, source, true);
    default:
      return Make<DnsResourceRecordOthers>(out, source, true);
  }
}

namespace {

// One option of either DHCP family: code, a copy of the value, then its list decoded. 11
// (the memory code of both families) when it cannot be made.
template <class T, class I, class C>
int MakeOption(I** out, C code, unsigned char* value, unsigned int length) {
  VRefObject<T>* option = V_NEW(VRefObject<T>);
  if (!option) return DHCP_ERR_MEMORY;
  if (!option->GetValue()) {
    option->Release();
    return DHCP_ERR_MEMORY;
  }
  option->SetCode(code);
  option->SetValue(value, length);
  int result = option->DecodeServerList();
  *out = option;
  return result;
}

struct PlainOption : DhcpOption {
  int DecodeServerList() { return DHCP_ERR_NONE; }
};
struct PlainOption6 : Dhcp6Option {
  int DecodeServerList() { return DHCP6_ERR_NONE; }
};

}  // namespace

int NetUtilFactory::CreateDhcpPacket(DhcpPacket** out) {
  if (!out) return DHCP_ERR_PARAM;
  *out = V_NEW(VRefObject<DhcpPacket>);
  return *out ? DHCP_ERR_NONE : DHCP_ERR_MEMORY;
}

int NetUtilFactory::CreateDhcpOption(IDhcpOption** out, DhcpOptionCode code, unsigned char* value,
                                     unsigned int length) {
  if (!out) return DHCP_ERR_PARAM;
  if (code == DHCP_CODE_DOMAIN_SERVER) return MakeOption<DhcpOptionDns>(out, code, value, length);
  if (code == DHCP_CODE_SIP_SERVER) return MakeOption<DhcpOptionSip>(out, code, value, length);
  return MakeOption<PlainOption>(out, code, value, length);
}

int NetUtilFactory::CreateDhcp6Packet(Dhcp6Packet** out) {
  if (!out) return DHCP6_ERR_PARAM;
  *out = V_NEW(VRefObject<Dhcp6Packet>);
  return *out ? DHCP6_ERR_NONE : DHCP6_ERR_MEMORY;
}

int NetUtilFactory::CreateDhcp6Option(IDhcp6Option** out, Dhcp6OptionCode code, unsigned char* value,
                                      unsigned int length) {
  if (!out) return DHCP6_ERR_PARAM;
  switch (code) {
    case DHCP6_CODE_OPTION_REQUEST:
      return MakeOption<PlainOption6>(out, code, value, length);
    case DHCP6_CODE_SIP_SERVER_DOMAIN_NAME:
    case DHCP6_CODE_SIP_SERVER_ADDRESS:
      return MakeOption<Dhcp6OptionSip>(out, code, value, length);
    case DHCP6_CODE_DNS_SERVERS:
      return MakeOption<Dhcp6OptionDns>(out, code, value, length);
    default:
      NET_LOG(ERR, "Unknown option code (%d)", static_cast<int>(code));
      return DHCP6_ERR_MEMORY;
  }
}
