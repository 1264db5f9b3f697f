// Finds the P-CSCF: NAPTR, SRV and A queries on the home domain, or first a DHCPv4 INFORM or
// DHCPv6 Information-request on the local address for the DNS servers and the SIP server
// domain. A member of the IMS engine, which starts each run and hears the outcome through
// IImsProxyDiscoverEventListner. Stack thread only; the clients may call back from inside a
// query (DNS cache answers).
#ifndef REGISTERENGINEPROVIDER_IMSPROXYDISCOVERER_H
#define REGISTERENGINEPROVIDER_IMSPROXYDISCOVERER_H

#include <stdint.h>

#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/IDhcp6Informer.h"
#include "NetUtilApi/IDhcpInformer.h"
#include "NetUtilApi/IDnsClient.h"
#include "RegisterEngineProvider/TsImsEvent.h"

// Transports of a discovered proxy, as the chosen NAPTR service names them (RFC 3263 4.1).
enum : int { kProxyUdp = 0, kProxyTcp = 1, kProxyTls = 2 };

// One discovered outbound proxy.
struct __OutbountProxyInfo {
  VString host;       // SRV target, then its address text once resolved
  int transport = kProxyUdp;  // 2 (TLS): secure
  uint16_t port = 0;
  uint32_t priority = 0;
  uint32_t weight = 0;
  uint8_t resolved = 0;
};

class IImsProxyDiscoverEventListner : public VListener {
 public:
  virtual void OnProxyDiscovered() = 0;
  virtual void OnError(TS_IMS_EVENT error) = 0;
};

class ImsProxyDiscoverer : public IDhcpInformEventListener,
                           public IDhcp6InformEventListener,
                           public IDnsEventListener {
 public:
  ImsProxyDiscoverer() = default;
  ~ImsProxyDiscoverer() override = default;
  ImsProxyDiscoverer(const ImsProxyDiscoverer&) = delete;
  ImsProxyDiscoverer& operator=(const ImsProxyDiscoverer&) = delete;

  // Keeps the listener, reads section "SIP" (the DNS servers, DHCP and DNS settings, UseTls)
  // and gives the DNS client the configured servers.
  void Start(IImsProxyDiscoverEventListner* listener);
  // A run on domain, or on what DHCP tells when it is empty; true when its first request left.
  bool DiscoverProxy(const char* domain, int localIpIndex);
  void GetOutboundProxyInfo(Vector<__OutbountProxyInfo>& out) { out = _proxies; }
  VString GetHomeDomain() { return _sipServers.Size() ? _sipServers[0] : VString(); }
  int GetLastError() { return _lastError; }
  // Forgets the listener and cancels the clients' requests, silently.
  void Stop();

  void OnReceiveResult(Vector<VRefPtr<IDhcpOption> >& options) override;
  void OnError(DhcpErrorType error) override;
  void OnReceiveResult(Vector<VRefPtr<IDhcp6Option> >& options) override;
  void OnError(Dhcp6ErrorType error) override;
  void OnReceiveResult(DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override;
  void OnError(DnsErrorType error) override;

  bool DoDHCPProcedure();
  bool DoDHCP6Procedure();
  bool DoDnsNaptrProcedure(const char* name);
  bool DoDnsSrvProcedure(const char* name);
  bool DoDnsAProcedure(const char* name);
  bool DoDnsAProcedure();
  bool ExtractNAPTRResult(Vector<VRefPtr<IDnsResourceRecord> >& records);
  bool ExtractSRVResult(Vector<VRefPtr<IDnsResourceRecord> >& records);
  int ConvertToImsEvent(DhcpErrorType error);
  int ConvertToImsEvent(Dhcp6ErrorType error);
  int ConvertToImsEvent(DnsErrorType error);

 private:
  // The DNS and SIP server options of a DHCP reply (either family), in their order.
  struct ServerOption {
    bool dns;
    Vector<VString> list;
  };
  void HandleDhcpReply(const Vector<ServerOption>& options, bool v6);
  bool ResolveAddress(Vector<VRefPtr<IDnsResourceRecord> >& records);
  bool StartDns(const char* name, DnsType type);
  void ReportError();
  void ReportDiscovered();
  IImsProxyDiscoverEventListner* Listener();

  int _dhcpClientPort = 0;
  int _dhcpServerPort = 0;
  VString _dhcpServerIp;
  int _dhcpTimeout = 0;
  int _dnsTimeout = 0;
  int _dhcp6ClientPort = 0;
  int _dhcp6ServerPort = 0;
  VString _dhcp6ServerIp;
  int _dhcp6Timeout = 0;
  VString _queriedDomain;
  uint64_t _listenerId = 0;
  Vector<VString> _dnsServers;
  Vector<VString> _sipServers;
  Vector<__OutbountProxyInfo> _proxies;
  int _lastError = 0;
  int _localIpIndex = -1;
  VString _pendingHost;  // the host the running A query asks for
  int _pendingTransport = kProxyUdp;  // the transport of the NAPTR whose SRV query runs
  bool _tls = false;  // "UseTls": the stack then speaks TLS only
};

#endif
