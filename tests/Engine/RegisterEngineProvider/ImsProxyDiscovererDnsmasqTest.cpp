// The P-CSCF discoverer against dnsmasq on loopback: the home domain's NAPTR, SRV and A
// records as dnsmasq serves them give the proxy; of NAPTR records of several services and
// flags the supported one names the transport, and the SRV weights share the choice.
#include <unistd.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "DnsClient.h"
#include "DnsTestSupport.h"
#include "DnsmasqPeer.h"
#include "DiscoveryHeard.h"
#include "ImsEngine.h"
#include "ImsProxyDiscoverer.h"

using namespace dnstest;

namespace {

using Heard = DiscoveryHeard;

// Runs the discovery of domain against dnsmasq (real time: dnsmasq may still be starting, so a
// time-out is tried again); the proxies found.
Vector<__OutbountProxyInfo> Discover(DnsmasqPeer& dnsmasq, const char* domain, Heard& heard) {
  IDnsClient* client = INetUtilFactory::GetNetUtilFactory()->GetDnsClient();
  client->RemoveDnsServers();
  client->AddDnsServer("127.0.0.1", static_cast<unsigned short>(dnsmasq.port));
  ImsProxyDiscoverer discoverer;
  for (int attempt = 0; attempt < 5 && heard.discovered == 0; ++attempt) {
    heard = Heard();
    discoverer.Start(&heard);
    EXPECT_TRUE(discoverer.DiscoverProxy(domain, -1));
    for (int i = 0; i < 1500 && heard.discovered == 0 && heard.errors.empty(); ++i) {
      WalkOnce();
      usleep(5000);
    }
  }
  Vector<__OutbountProxyInfo> proxies;
  discoverer.GetOutboundProxyInfo(proxies);
  discoverer.Stop();
  client->RemoveDnsServers();
  client->RemoveDnsCaches();
  return proxies;
}

TEST(ImsProxyDiscovererDnsmasqTest, HomeDomainGivesTheProxyOfItsRecords) {
  DnsmasqPeer dnsmasq;
  ASSERT_TRUE(dnsmasq.Start()) << "dnsmasq is a test peer";
  OpenNetwork("127.0.0.1");
  Heard heard;
  Vector<__OutbountProxyInfo> proxies = Discover(dnsmasq, "quorvix.test", heard);
  EXPECT_EQ(1, heard.discovered);
  EXPECT_TRUE(heard.errors.empty());
  ASSERT_EQ(1u, proxies.Size());
  EXPECT_STREQ("192.0.2.10", proxies[0].host.GetConstData());
  EXPECT_EQ(5060, proxies[0].port);
  EXPECT_EQ(10u, proxies[0].priority);
  EXPECT_EQ(20u, proxies[0].weight);
  EXPECT_EQ(kProxyUdp, proxies[0].transport);
  CloseNetwork();
}

// RFC 3263 4.1 and RFC 2782: an unknown service of the lowest order and a record without the
// "s" flag are passed over, and with TLS on the SIPS+D2T record gives TLS (SIP+D2U, which the
// stack would reach over TLS too, is passed over); its two SRV records of one priority are
// drawn by their weights 10 and 90.
TEST(ImsProxyDiscovererDnsmasqTest, SupportedServiceGivesTheTransportAndWeightsShareTheChoice) {
  DnsmasqPeer dnsmasq;
  ASSERT_TRUE(dnsmasq.Start("naptr-record=svc.quorvix.test,5,10,\"s\",\"SIP+D2X\",\"\",_x._udp.svc.quorvix.test\n"
                            "naptr-record=svc.quorvix.test,7,10,\"\",\"SIP+D2T\",\"\",_y._tcp.svc.quorvix.test\n"
                            "naptr-record=svc.quorvix.test,10,10,\"s\",\"SIPS+D2T\",\"\",_sips._tcp.svc.quorvix.test\n"
                            "naptr-record=svc.quorvix.test,20,10,\"s\",\"SIP+D2U\",\"\",_sip._udp.svc.quorvix.test\n"
                            "srv-host=_sips._tcp.svc.quorvix.test,p1.svc.quorvix.test,5061,10,10\n"
                            "srv-host=_sips._tcp.svc.quorvix.test,p2.svc.quorvix.test,5061,10,90\n"
                            "host-record=p1.svc.quorvix.test,192.0.2.21\n"
                            "host-record=p2.svc.quorvix.test,192.0.2.22\n"))
      << "dnsmasq is a test peer";
  OpenNetwork("127.0.0.1");
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  config->SetValue("SIP", "UseTls", "1");
  Heard heard;
  Vector<__OutbountProxyInfo> proxies = Discover(dnsmasq, "svc.quorvix.test", heard);
  config->DeleteKey("SIP");
  EXPECT_EQ(1, heard.discovered);
  EXPECT_TRUE(heard.errors.empty());
  ASSERT_EQ(2u, proxies.Size());
  int heavy = -1;
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(kProxyTls, proxies[i].transport);
    EXPECT_EQ(5061, proxies[i].port);
    if (proxies[i].weight == 90) heavy = static_cast<int>(i);
  }
  ASSERT_GE(heavy, 0);
  EXPECT_STREQ("192.0.2.22", proxies[static_cast<uint32_t>(heavy)].host.GetConstData());
  int heavyChosen = 0;
  for (int i = 0; i < 2000; ++i) heavyChosen += ImsEngine::ChooseProxy(proxies) == static_cast<uint32_t>(heavy);
  EXPECT_NEAR(heavyChosen / 2000.0, 90 / 101.0, 0.05) << "RFC 2782: 90 of 0..100";
  EXPECT_EQ("sips:192.0.2.22:5061;lr", std::string(ImsEngine::ProxyUri(proxies[static_cast<uint32_t>(heavy)])));
  CloseNetwork();
}

}  // namespace
