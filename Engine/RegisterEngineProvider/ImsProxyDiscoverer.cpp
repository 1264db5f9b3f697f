#include "ImsProxyDiscoverer.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/VLog.h"
#include "NetUtilApi/INetUtilFactory.h"

#define RE_LOG(call, ...) V_LOG(call, "REGISTER_ENGINE_Std", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

const int kNoSipServer = 15;
const int kEmptyAnswer = 20;

INetUtilFactory* Net() { return INetUtilFactory::GetNetUtilFactory(); }

// The NAPTR services this client knows (RFC 3263 4.1), and the transport each names.
const struct {
  const char* service;
  int transport;
} kServices[] = {{"SIP+D2U", kProxyUdp}, {"SIP+D2T", kProxyTcp}, {"SIPS+D2T", kProxyTls}};

// The transport of a NAPTR that leads to SRV records ("s", RFC 3403 4.1) of a service the
// stack can use, or -1: with TLS on every request goes over TLS, without it none can (RFC 3263
// 4.1: only services the client supports are taken). Flags and services compare without
// regard to case.
int TransportOf(IDnsResourceRecordNAPTR* n, bool tls) {
  if (n->GetFlags().CompareNoCase("s") != 0) return -1;
  for (const auto& s : kServices) {
    if (n->GetService().CompareNoCase(s.service) == 0) {
      return (s.transport == kProxyTls) == tls ? s.transport : -1;
    }
  }
  return -1;
}

void ReadInt(IVConfig* config, const char* name, int& out) {
  int value = 0;
  if (config->GetValue("SIP", name, value)) out = value;
}

void ReadText(IVConfig* config, const char* name, VString& out) {
  VString value;
  if (config->GetValue("SIP", name, value)) out = value;
}

VString WithoutBlanks(const char* token) {
  VString out;
  for (const char* p = token; p && *p; ++p) {
    if (*p != ' ') out += *p;
  }
  return out;
}

// DNS names compare without regard to ASCII case (RFC 4343).
bool SameName(VString a, VString b) { return a.CompareNoCase(b.GetConstData()) == 0; }

// The shared part of the three conversions; dns picks the DNS column.
int Convert(int error, bool dns) {
  switch (error) {
    case 3: return dns ? 17 : 13;
    case 4: return 8;
    case 5: return 9;
    case 6: return 10;
    case 7: return 11;
    case 8: return dns ? 21 : 16;
    case 9: return dns ? 18 : 14;
    case 10: return dns ? 19 : 14;
    case 11: return 5;
    default: return 22;
  }
}

}  // namespace

void ImsProxyDiscoverer::Start(IImsProxyDiscoverEventListner* listener) {
  if (listener) _listenerId = listener->GetID();
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (!config) {
    RE_LOG(ERR, "Fail to get VConfig instance!");
    return;
  }
  _dhcpClientPort = _dhcpServerPort = _dhcpTimeout = 0;
  _dhcp6ClientPort = _dhcp6ServerPort = _dhcp6Timeout = 0;
  _dnsTimeout = 0;
  _dhcpServerIp = "";
  _dhcp6ServerIp = "";
  _dnsServers.Clear();
  VString dnsServerIp;
  ReadInt(config, "DhcpClientPort", _dhcpClientPort);
  ReadInt(config, "DhcpServerPort", _dhcpServerPort);
  ReadInt(config, "DhcpTimeout", _dhcpTimeout);
  ReadInt(config, "Dhcp6ClientPort", _dhcp6ClientPort);
  ReadInt(config, "Dhcp6ServerPort", _dhcp6ServerPort);
  ReadInt(config, "Dhcp6Timeout", _dhcp6Timeout);
  ReadInt(config, "DnsTimeout", _dnsTimeout);
  ReadText(config, "DhcpServerIp", _dhcpServerIp);
  ReadText(config, "Dhcp6ServerIp", _dhcp6ServerIp);
  ReadText(config, "DnsServerIp", dnsServerIp);
  VString tls;
  ReadText(config, "UseTls", tls);
  _tls = tls.Equals("1");
  RE_LOG(INFO, "DHCP configurations:");
  RE_LOG(INFO, "Client Port: %d, Server IP: %s, Server Port: %d, Timeout: %d", _dhcpClientPort,
         _dhcpServerIp.GetConstData(), _dhcpServerPort, _dhcpTimeout);
  RE_LOG(INFO, "DHCPv6 configurations:");
  RE_LOG(INFO, "Client Port: %d, Server IP: %s, Server Port: %d, Timeout: %d", _dhcp6ClientPort,
         _dhcp6ServerIp.GetConstData(), _dhcp6ServerPort, _dhcp6Timeout);
  RE_LOG(INFO, "DNS configurations:");
  RE_LOG(INFO, "ServerList: %s, Timeout: %d", dnsServerIp.GetConstData(), _dnsTimeout);
  if (dnsServerIp.IsEmpty()) return;
  VRefPtr<IVStringToken> tokens;
  if (!IBaseApi::GetBaseFactory()->CreateStringToken(&tokens) || tokens.IsNull()) return;
  tokens->SetDelimiter(",");
  tokens->SetData(dnsServerIp.GetConstData());
  while (tokens->HasMoreTokens()) {
    VString server = WithoutBlanks(tokens->NextToken());
    if (server.IsEmpty()) continue;
    Net()->GetDnsClient()->AddDnsServer(server, 0);
    _dnsServers.PushBack(server);
  }
}

bool ImsProxyDiscoverer::DiscoverProxy(const char* domain, int localIpIndex) {
  _localIpIndex = localIpIndex;
  // Each run starts afresh: what an earlier run found is not this run's answer.
  _queriedDomain = "";
  _sipServers.Clear();
  _proxies.Clear();
  _pendingTransport = kProxyUdp;
  if (domain && *domain) {
    if (!DoDnsNaptrProcedure(domain)) {
      RE_LOG(ERR, "Fail to start DHCP procedure! err = %d", _lastError);
      return false;
    }
    _queriedDomain = domain;
    return true;
  }
  IVLocalAddrManager* locals = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  V_LocalIP* local = nullptr;
  if (locals) local = localIpIndex == -1 ? locals->GetMainLocalIP() : locals->GetLocalIP(localIpIndex);
  if (!local) {
    RE_LOG(ERR, "Local IP is not set");
    return false;
  }
  bool started = local->version == 4 ? DoDHCPProcedure() : DoDHCP6Procedure();
  if (!started) {
    RE_LOG(ERR, "Fail to start DHCP or DHCPv6 procedure! err = %d", _lastError);
    return false;
  }
  return true;
}

void ImsProxyDiscoverer::Stop() {
  _listenerId = 0;
  Net()->GetDhcpInformer()->Uninit();
  Net()->GetDhcp6Informer()->Uninit();
  Net()->GetDnsClient()->Uninit();
}

bool ImsProxyDiscoverer::DoDHCPProcedure() {
  DhcpOptionCode codes[2] = {DHCP_CODE_DOMAIN_SERVER, DHCP_CODE_SIP_SERVER};
  int result = Net()->GetDhcpInformer()->SendDhcpInformRequest(
      codes, 2, static_cast<IDhcpInformEventListener*>(this), _localIpIndex, _dhcpTimeout, 0, _dhcpServerIp,
      static_cast<unsigned short>(_dhcpServerPort), static_cast<unsigned short>(_dhcpClientPort));
  if (result != 0) {
    ConvertToImsEvent(static_cast<DhcpErrorType>(result));
    return false;
  }
  return true;
}

bool ImsProxyDiscoverer::DoDHCP6Procedure() {
  int result = Net()->GetDhcp6Informer()->SendDhcpInformRequest(
      static_cast<IDhcp6InformEventListener*>(this), _localIpIndex, _dhcp6Timeout, _dhcp6ServerIp,
      static_cast<unsigned short>(_dhcp6ServerPort), static_cast<unsigned short>(_dhcp6ClientPort));
  if (result != 0) {
    ConvertToImsEvent(static_cast<Dhcp6ErrorType>(result));
    return false;
  }
  return true;
}

bool ImsProxyDiscoverer::StartDns(const char* name, DnsType type) {
  int result = Net()->GetDnsClient()->Resolve(name, type, static_cast<IDnsEventListener*>(this), _localIpIndex,
                                              _dnsTimeout, 0);
  if (result != 0) {
    ConvertToImsEvent(static_cast<DnsErrorType>(result));
    return false;
  }
  return true;
}

bool ImsProxyDiscoverer::DoDnsNaptrProcedure(const char* name) { return StartDns(name, DNS_TYPE_NAPTR); }
bool ImsProxyDiscoverer::DoDnsSrvProcedure(const char* name) { return StartDns(name, DNS_TYPE_SRV); }

bool ImsProxyDiscoverer::DoDnsAProcedure(const char* name) {
  _pendingHost = name;
  return StartDns(name, DNS_TYPE_A);
}

bool ImsProxyDiscoverer::DoDnsAProcedure() {
  for (uint32_t i = 0; i < _proxies.Size(); ++i) {
    if (_proxies[i].resolved != 1) return DoDnsAProcedure(_proxies[i].host.GetConstData());
  }
  ReportDiscovered();
  return true;
}

int ImsProxyDiscoverer::ConvertToImsEvent(DhcpErrorType error) { return _lastError = Convert(error, false); }
int ImsProxyDiscoverer::ConvertToImsEvent(Dhcp6ErrorType error) { return _lastError = Convert(error, false); }
int ImsProxyDiscoverer::ConvertToImsEvent(DnsErrorType error) { return _lastError = Convert(error, true); }

IImsProxyDiscoverEventListner* ImsProxyDiscoverer::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IImsProxyDiscoverEventListner*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void ImsProxyDiscoverer::ReportError() {
  IImsProxyDiscoverEventListner* l = Listener();
  if (l) l->OnError(static_cast<TS_IMS_EVENT>(_lastError));
}

void ImsProxyDiscoverer::ReportDiscovered() {
  IImsProxyDiscoverEventListner* l = Listener();
  if (l) l->OnProxyDiscovered();
}

void ImsProxyDiscoverer::OnReceiveResult(Vector<VRefPtr<IDhcpOption> >& options) {
  Vector<ServerOption> found;
  for (uint32_t i = 0; i < options.Size(); ++i) {
    IDhcpOption* o = options[i].Get();
    ServerOption s;
    if (auto* d = dynamic_cast<IDhcpOptionDns*>(o)) {
      RE_LOG(DBG, "[%d] DNS_SERVER", static_cast<int>(i));
      s.dns = true;
      d->GetDnsServerList(s.list);
    } else if (auto* p = dynamic_cast<IDhcpOptionSip*>(o)) {
      RE_LOG(DBG, "[%d] SIP_SERVER", static_cast<int>(i));
      s.dns = false;
      p->GetSipServerList(s.list);
    } else {
      continue;
    }
    found.PushBack(s);
  }
  HandleDhcpReply(found, false);
}

void ImsProxyDiscoverer::OnReceiveResult(Vector<VRefPtr<IDhcp6Option> >& options) {
  Vector<ServerOption> found;
  for (uint32_t i = 0; i < options.Size(); ++i) {
    IDhcp6Option* o = options[i].Get();
    ServerOption s;
    if (o->GetCode() == DHCP6_CODE_DNS_SERVERS && dynamic_cast<IDhcp6OptionDns*>(o)) {
      RE_LOG(DBG, "[%d] DNS_SERVER", static_cast<int>(i));
      s.dns = true;
      dynamic_cast<IDhcp6OptionDns*>(o)->GetDnsServerList(s.list);
    } else if (o->GetCode() == DHCP6_CODE_SIP_SERVER_DOMAIN_NAME && dynamic_cast<IDhcp6OptionSip*>(o)) {
      RE_LOG(DBG, "[%d] SIP_SERVER_D", static_cast<int>(i));
      s.dns = false;
      dynamic_cast<IDhcp6OptionSip*>(o)->GetSipServerList(s.list);
    } else {
      continue;  // 22 among them
    }
    found.PushBack(s);
  }
  HandleDhcpReply(found, true);
}

void ImsProxyDiscoverer::HandleDhcpReply(const Vector<ServerOption>& options, bool v6) {
  _sipServers.Clear();
  for (uint32_t i = 0; i < options.Size(); ++i) {
    const ServerOption& o = options[i];
    if (o.dns) {
      if (_dnsServers.Size() > 0) {
        RE_LOG(INFO, "Dns Server list already has been set. Ignore this option!");
        continue;
      }
      for (uint32_t k = 0; k < o.list.Size(); ++k) {
        RE_LOG(DBG, "  - %s", o.list[k].GetConstData());
        Net()->GetDnsClient()->AddDnsServer(o.list[k], 0);
      }
      _dnsServers = o.list;
      continue;
    }
    for (uint32_t k = 0; k < o.list.Size(); ++k) RE_LOG(DBG, "  - %s", o.list[k].GetConstData());
    _sipServers = o.list;
    if (_sipServers.Size() == 0) continue;
    RE_LOG(INFO, "Find informations with %s", _sipServers[0].GetConstData());
    if (!DoDnsNaptrProcedure(_sipServers[0].GetConstData())) {
      RE_LOG(ERR, "NAPTR procedure failed.");
      ReportError();
      return;
    }
  }
  if (_dnsServers.Size() == 0) {
    RE_LOG(INFO, v6 ? "Received DHCPv6 Reply has NO OPTION for DNS Server!" : "Received DHCP Reply has NO OPTION for DNS Server!");
  }
  if (!_queriedDomain.IsEmpty()) {
    if (!DoDnsNaptrProcedure(_queriedDomain.GetConstData())) {
      RE_LOG(ERR, "NAPTR procedure failed.");
      ReportError();
    }
    return;
  }
  if (_sipServers.Size() == 0) {
    RE_LOG(ERR, v6 ? "Received DHCPv6 Reply has NO OPTION for SIP Server!" : "Received DHCP Reply has NO OPTION for SIP Server!");
    _lastError = kNoSipServer;
    ReportError();
  }
}

void ImsProxyDiscoverer::OnError(DhcpErrorType error) {
  RE_LOG(ERR, "DHCP error: %d", static_cast<int>(error));
  ConvertToImsEvent(error);
  ReportError();
}

void ImsProxyDiscoverer::OnError(Dhcp6ErrorType error) {
  RE_LOG(ERR, "DHCPv6 error: %d", static_cast<int>(error));
  ConvertToImsEvent(error);
  ReportError();
}

void ImsProxyDiscoverer::OnError(DnsErrorType error) {
  RE_LOG(ERR, "DNS error: %d", static_cast<int>(error));
  ConvertToImsEvent(error);
  ReportError();
}

void ImsProxyDiscoverer::OnReceiveResult(DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) {
  bool ok = true;
  if (type == DNS_TYPE_NAPTR) {
    ok = ExtractNAPTRResult(records);
  } else if (type == DNS_TYPE_SRV) {
    ok = ExtractSRVResult(records);
  } else if (type == DNS_TYPE_A || type == DNS_TYPE_AAAA) {
    ok = ResolveAddress(records);
  } else {
    return;
  }
  if (!ok) ReportError();
}

bool ImsProxyDiscoverer::ExtractNAPTRResult(Vector<VRefPtr<IDnsResourceRecord> >& records) {
  // Among the records of services this client supports, the lowest order and then the lowest
  // preference; on a tie the first in the answer.
  IDnsResourceRecordNAPTR* chosen = nullptr;
  int transport = kProxyUdp;
  for (uint32_t i = 0; i < records.Size(); ++i) {
    auto* n = dynamic_cast<IDnsResourceRecordNAPTR*>(records[i].Get());
    if (!n || n->GetType() != DNS_TYPE_NAPTR) continue;
    int t = TransportOf(n, _tls);
    if (t < 0) continue;
    if (!chosen || n->GetOrder() < chosen->GetOrder() ||
        (n->GetOrder() == chosen->GetOrder() && n->GetPreference() < chosen->GetPreference())) {
      chosen = n;
      transport = t;
    }
  }
  if (!chosen) {
    _lastError = kEmptyAnswer;
    return false;
  }
  _pendingTransport = transport;
  return DoDnsSrvProcedure(chosen->GetReplacement().GetConstData());
}

bool ImsProxyDiscoverer::ExtractSRVResult(Vector<VRefPtr<IDnsResourceRecord> >& records) {
  if (records.Size() == 0) {
    _lastError = kEmptyAnswer;
    return false;
  }
  for (uint32_t i = 0; i < records.Size(); ++i) {
    auto* s = dynamic_cast<IDnsResourceRecordSRV*>(records[i].Get());
    if (!s) continue;
    __OutbountProxyInfo p;
    p.host = s->GetTarget();
    p.transport = _pendingTransport;
    p.port = s->GetPort();
    p.priority = s->GetPriority();
    p.weight = s->GetWeight();
    _proxies.PushBack(p);
  }
  return DoDnsAProcedure();
}

// The first address of the host the query asked for, or of the name its aliases lead to
// (RFC 1034 3.6.2), resolves every proxy of that name and of the host; a record of any other
// owner answers nothing. An answer that resolves nothing is an empty answer, so that the same
// host is not asked for without end.
bool ImsProxyDiscoverer::ResolveAddress(Vector<VRefPtr<IDnsResourceRecord> >& records) {
  VString owner = _pendingHost;
  VString address;
  // Each step follows one alias: more steps than records would be a loop.
  for (uint32_t step = 0; step <= records.Size() && address.IsEmpty(); ++step) {
    VString alias;
    for (uint32_t i = 0; i < records.Size() && address.IsEmpty(); ++i) {
      IDnsResourceRecord* r = records[i].Get();
      if (!r || !SameName(r->GetName(), owner)) continue;
      if (auto* a = dynamic_cast<IDnsResourceRecordA*>(r)) {
        address = a->GetAddressString();
      } else if (auto* a6 = dynamic_cast<IDnsResourceRecordAAAA*>(r)) {
        address = a6->GetAddressString();
      } else if (auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(r)) {
        if (alias.IsEmpty()) alias = c->GetCname();
      }
    }
    if (!address.IsEmpty() || alias.IsEmpty()) break;
    owner = alias;
  }
  bool any = false;
  if (!address.IsEmpty()) {
    for (uint32_t i = 0; i < _proxies.Size(); ++i) {
      __OutbountProxyInfo& p = _proxies[i];
      if (p.resolved == 1) continue;
      if (SameName(p.host, owner) || SameName(p.host, _pendingHost)) {
        p.host = address;
        p.resolved = 1;
        any = true;
      }
    }
  }
  if (!any) {
    _lastError = kEmptyAnswer;
    return false;
  }
  return DoDnsAProcedure();
}
