// The DNS resolver against dnsmasq on loopback: an alias comes back with its target's address,
// SRV and NAPTR records are read as dnsmasq writes them, an unknown name is an error answer,
// and queries run side by side; records of TTL 0 are not kept.
#include <unistd.h>

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "DnsmasqPeer.h"
#include "ResolverTestSupport.h"

using namespace dnstest;

namespace {

class ResolverDnsmasqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dnsmasq.Start()) << "dnsmasq is a test peer";
    OpenNetwork("127.0.0.1");
    _resolver->AddDnsServer("127.0.0.1", static_cast<unsigned short>(_dnsmasq.port));
  }
  void TearDown() override {
    _resolver->ClearResolverProcesses();
    _resolver->RemoveDnsServers();
    _resolver->ClearEntriesFromCache();
    CloseNetwork();
  }
  void WaitFor(ResolverHeard& heard, size_t count) {
    for (int i = 0; i < 3000 && heard.calls.size() < count; ++i) {
      WalkOnce();
      usleep(5000);
    }
  }
  // Real time: dnsmasq may still be starting, so a time-out is asked again.
  ResolverHeard::Call Ask(const char* name, DnsType type) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      ResolverHeard heard;
      EXPECT_EQ(0, _resolver->Resolve(name, type, &heard, -1, 1000, 500));
      WaitFor(heard, 1);
      if (heard.calls.size() == 1 && heard.calls[0].error != 8) return heard.calls[0];
    }
    ADD_FAILURE() << "no answer for " << name;
    return ResolverHeard::Call();
  }
  DnsmasqPeer _dnsmasq;
  IDnsResolver* _resolver = NetUtilFactory::Get()->GetDnsResolver();
};

TEST_F(ResolverDnsmasqTest, RecordsOfEachKindAsDnsmasqServesThem) {
  struct Case {
    const char* name;
    DnsType type;
    std::vector<std::string> records;
  } cases[] = {
      {"alias.quorvix.test", DNS_TYPE_A, {"alias.quorvix.test CNAME sip.quorvix.test", "sip.quorvix.test A 192.0.2.10"}},
      {"_sip._udp.quorvix.test", DNS_TYPE_SRV, {"_sip._udp.quorvix.test SRV 10 20 5060 sip.quorvix.test"}},
      {"quorvix.test", DNS_TYPE_NAPTR, {"quorvix.test NAPTR 10 50 SIP+D2U _sip._udp.quorvix.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolverHeard::Call call = Ask(c.name, c.type);
    EXPECT_EQ(-1, call.error);
    EXPECT_EQ(c.name, call.name);
    EXPECT_EQ(c.records, call.records);
  }
  ResolverHeard::Call unknown = Ask("nobody.quorvix.test", DNS_TYPE_A);
  EXPECT_EQ(10, unknown.error) << "dnsmasq answers an unknown local name with an error code";
}

TEST_F(ResolverDnsmasqTest, QueriesRunSideBySideAndTtlZeroIsNotKept) {
  Ask("sip.quorvix.test", DNS_TYPE_A);  // dnsmasq is up
  ResolverHeard a;
  ResolverHeard b;
  ASSERT_EQ(0, _resolver->Resolve("sip.quorvix.test", DNS_TYPE_AAAA, &a, -1, 0, 0));
  ASSERT_EQ(0, _resolver->Resolve("_sip._udp.quorvix.test", DNS_TYPE_SRV, &b, -1, 0, 0));
  WaitFor(a, 1);
  WaitFor(b, 1);
  ASSERT_EQ(1u, a.calls.size());
  ASSERT_EQ(1u, b.calls.size());
  EXPECT_EQ(std::vector<std::string>({"sip.quorvix.test AAAA 2001:db8::10"}), a.calls[0].records);
  EXPECT_EQ(1u, b.calls[0].records.size());
  // dnsmasq gives its local records TTL 0 (its local-ttl default): nothing is kept, so with
  // dnsmasq gone the repeat times out.
  _dnsmasq.Stop();
  ResolverHeard again;
  ASSERT_EQ(0, _resolver->Resolve("sip.quorvix.test", DNS_TYPE_A, &again, -1, 600, 300));
  WaitFor(again, 1);
  ASSERT_EQ(1u, again.calls.size());
  EXPECT_EQ(8, again.calls[0].error);
}

}  // namespace
