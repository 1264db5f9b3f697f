// The P-CSCF discoverer against dnsmasq on loopback: the home domain's NAPTR, SRV and A
// records as dnsmasq serves them give the proxy.
#include <unistd.h>

#include "DnsClient.h"
#include "DnsTestSupport.h"
#include "DnsmasqPeer.h"
#include "DiscoveryHeard.h"
#include "ImsProxyDiscoverer.h"

using namespace dnstest;

namespace {

using Heard = DiscoveryHeard;

TEST(ImsProxyDiscovererDnsmasqTest, HomeDomainGivesTheProxyOfItsRecords) {
  DnsmasqPeer dnsmasq;
  ASSERT_TRUE(dnsmasq.Start()) << "dnsmasq is a test peer";
  OpenNetwork("127.0.0.1");
  IDnsClient* client = INetUtilFactory::GetNetUtilFactory()->GetDnsClient();
  client->RemoveDnsServers();
  client->AddDnsServer("127.0.0.1", static_cast<unsigned short>(dnsmasq.port));
  ImsProxyDiscoverer discoverer;
  // Real time: dnsmasq may still be starting, so a time-out is tried again.
  Heard heard;
  for (int attempt = 0; attempt < 5 && heard.discovered == 0; ++attempt) {
    heard = Heard();
    discoverer.Start(&heard);
    ASSERT_TRUE(discoverer.DiscoverProxy("quorvix.test", -1));
    for (int i = 0; i < 1500 && heard.discovered == 0 && heard.errors.empty(); ++i) {
      WalkOnce();
      usleep(5000);
    }
  }
  EXPECT_EQ(1, heard.discovered);
  EXPECT_TRUE(heard.errors.empty());
  Vector<__OutbountProxyInfo> proxies;
  discoverer.GetOutboundProxyInfo(proxies);
  ASSERT_EQ(1u, proxies.Size());
  EXPECT_STREQ("192.0.2.10", proxies[0].host.GetConstData());
  EXPECT_EQ(5060, proxies[0].port);
  EXPECT_EQ(10u, proxies[0].priority);
  EXPECT_EQ(20u, proxies[0].weight);
  discoverer.Stop();
  client->RemoveDnsServers();
  client->RemoveDnsCaches();
  CloseNetwork();
}

}  // namespace
