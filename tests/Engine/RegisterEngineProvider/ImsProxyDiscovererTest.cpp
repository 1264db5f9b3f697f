// The P-CSCF discoverer on the fake clock against kernel UDP sockets on loopback playing the
// DNS, DHCPv4 and DHCPv6 servers: the NAPTR choice (RFC 3403 4.1: lowest order, then lowest
// preference), SRV (RFC 2782) and address steps, the DHCP roads, the configuration, and the
// failures as TS_IMS_EVENT values.
#include <functional>
#include <memory>

#include "BaseApi/IVConfig.h"
#include "DnsClient.h"
#include "DnsTestSupport.h"
#include "DiscoveryHeard.h"
#include "ImsProxyDiscoverer.h"
#include "NetUtilApi/INetUtility.h"
#include "QH_TestClock.h"
#include "TestPeers.h"

using namespace dnstest;

namespace {

const uint64_t kStart = 150000000;

using Heard = DiscoveryHeard;

Bytes CharString(const std::string& s) {
  Bytes b = {static_cast<unsigned char>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes Naptr(unsigned order, unsigned preference, const std::string& replacement,
            const std::string& flags = "s", const std::string& service = "SIP+D2U") {
  Msg m;
  m.U16(order).U16(preference).Raw(CharString(flags)).Raw(CharString(service)).Raw(CharString("")).Name(replacement);
  return m.b;
}

Bytes Srv(unsigned priority, unsigned weight, unsigned port, const std::string& target) {
  Msg m;
  m.U16(priority).U16(weight).U16(port).Name(target);
  return m.b;
}

class ImsProxyDiscovererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    OpenNetwork("127.0.0.1");
    Config()->Clear();
    Client()->RemoveDnsServers();
    Client()->RemoveDnsCaches();
    Client()->AddDnsServer("127.0.0.1", static_cast<unsigned short>(_dns.port));
  }
  void TearDown() override {
    _discoverer.Stop();
    Client()->RemoveDnsServers();
    Client()->RemoveDnsCaches();
    Config()->Clear();
    CloseNetwork();
    QH_TestClockRemove();
  }
  static IVConfig* Config() { return IBaseApi::GetBaseFactory()->GetConfig(); }
  static DnsClient* Client() { return static_cast<DnsClient*>(INetUtilFactory::GetNetUtilFactory()->GetDnsClient()); }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      WalkOnce();
      _dns.Poll();
    }
  }
  // Answers the last query with records (type, owner, rdata).
  void Answer(std::vector<std::tuple<unsigned, std::string, Bytes> > records) {
    Msg m = _dns.Answer(static_cast<unsigned>(records.size()));
    for (auto& r : records) {
      m.Name(std::get<1>(r)).U16(std::get<0>(r)).U16(1).U32(0).U16(static_cast<unsigned>(std::get<2>(r).size())).Raw(std::get<2>(r));
    }
    _dns.Send(m.b);
    Run(20);
  }
  std::string LastQuestion(unsigned* type = nullptr) {
    const Bytes& q = _dns.queries.back().bytes;
    std::string name = FakeDnsServer::QuestionName(q);
    if (type) {
      size_t end = 12;
      while (end < q.size() && q[end] != 0) end += 1 + q[end];
      *type = end + 2 < q.size() ? static_cast<unsigned>(q[end + 1] << 8 | q[end + 2]) : 0;
    }
    return name;
  }

  FakeDnsServer _dns{kStart};
  ImsProxyDiscoverer _discoverer;
  Heard _heard;
};

TEST_F(ImsProxyDiscovererTest, ConfiguredDnsServersLoseTheirBlanksAndKeepTheirOrder) {
  Config()->SetValue("SIP", "DnsServerIp", " 127.0.0.2 , , 127.0.0.3");
  Config()->SetValue("SIP", "DnsTimeout", "1000");
  _discoverer.Start(&_heard);
  EXPECT_EQ(1, Client()->FindDnsServer("127.0.0.2", 53));
  EXPECT_EQ(2, Client()->FindDnsServer("127.0.0.3", 53));
}

TEST_F(ImsProxyDiscovererTest, HomeDomainRunsNaptrThenSrvThenOneAddressQueryPerTarget) {
  _discoverer.Start(&_heard);
  ASSERT_TRUE(_discoverer.DiscoverProxy("ims.test", -1));
  Run(10);
  unsigned type = 0;
  ASSERT_EQ(1u, _dns.queries.size());
  EXPECT_EQ("ims.test", LastQuestion(&type));
  EXPECT_EQ(35u, type);
  Answer({{35, "ims.test", Naptr(10, 50, "_a.ims.test")},
          {35, "ims.test", Naptr(10, 20, "_b.ims.test")},
          {35, "ims.test", Naptr(5, 90, "_sip._udp.ims.test")}});
  ASSERT_EQ(2u, _dns.queries.size());
  EXPECT_EQ("_sip._udp.ims.test", LastQuestion(&type)) << "order 5 wins over preference 20";
  EXPECT_EQ(33u, type);
  Answer({{33, "_sip._udp.ims.test", Srv(10, 60, 5060, "pcscf.ims.test")},
          {33, "_sip._udp.ims.test", Srv(20, 40, 5062, "pcscf.ims.test")}});
  ASSERT_EQ(3u, _dns.queries.size());
  EXPECT_EQ("pcscf.ims.test", LastQuestion(&type));
  EXPECT_EQ(1u, type);
  Answer({{1, "pcscf.ims.test", {192, 0, 2, 7}}});
  EXPECT_EQ(3u, _dns.queries.size()) << "one address answer resolves both";
  EXPECT_EQ(1, _heard.discovered);
  Vector<__OutbountProxyInfo> proxies;
  _discoverer.GetOutboundProxyInfo(proxies);
  ASSERT_EQ(2u, proxies.Size());
  struct {
    uint16_t port;
    uint32_t priority, weight;
  } const want[] = {{5060, 10, 60}, {5062, 20, 40}};
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_STREQ("192.0.2.7", proxies[i].host.GetConstData());
    EXPECT_EQ(1, proxies[i].resolved);
    EXPECT_EQ(0, proxies[i].transport);
    EXPECT_EQ(want[i].port, proxies[i].port);
    EXPECT_EQ(want[i].priority, proxies[i].priority);
    EXPECT_EQ(want[i].weight, proxies[i].weight);
  }
  EXPECT_TRUE(_heard.errors.empty());
}

TEST_F(ImsProxyDiscovererTest, TiesGoToTheFirstNaptrAndAnAliasedAddressStillResolves) {
  _discoverer.Start(&_heard);
  ASSERT_TRUE(_discoverer.DiscoverProxy("tie.test", -1));
  Run(10);
  Answer({{35, "tie.test", Naptr(10, 20, "_first.tie.test")}, {35, "tie.test", Naptr(10, 20, "_second.tie.test")}});
  EXPECT_EQ("_first.tie.test", LastQuestion());
  Answer({{33, "_first.tie.test", Srv(1, 1, 5060, "p.tie.test")}});
  Answer({{5, "p.tie.test", Labels("real.tie.test")}, {1, "real.tie.test", {192, 0, 2, 9}}});
  EXPECT_EQ(1, _heard.discovered);
  Vector<__OutbountProxyInfo> proxies;
  _discoverer.GetOutboundProxyInfo(proxies);
  ASSERT_EQ(1u, proxies.Size());
  EXPECT_STREQ("192.0.2.9", proxies[0].host.GetConstData());
}

// RFC 3263 4.1: of the NAPTR records, only those of services the client can use that lead to
// SRV records (flag "s") are taken, by order and preference, and the proxy gets the transport
// its service names: SIP+D2U and SIP+D2T without TLS, SIPS+D2T with it (the stack then speaks
// TLS only). Flags and services compare without case.
TEST_F(ImsProxyDiscovererTest, NaptrOfASupportedServiceIsChosenAndNamesTheTransport) {
  const struct {
    const char* what;
    std::vector<std::tuple<unsigned, std::string, Bytes> > naptr;
    const char* srv;  // the SRV query that follows, or null for error 20
    int transport;
    bool tls;  // UseTls
  } cases[] = {
      {"an unknown service of a lower order is passed over",
       {{35, "n.test", Naptr(1, 1, "_x.n.test", "s", "SIP+D2X")}, {35, "n.test", Naptr(10, 10, "_sip._tcp.n.test", "s", "SIP+D2T")}},
       "_sip._tcp.n.test", kProxyTcp, false},
      {"a record without the s flag is passed over",
       {{35, "n.test", Naptr(1, 1, "_x.n.test", "", "SIP+D2T")}, {35, "n.test", Naptr(10, 10, "_sip._udp.n.test")}},
       "_sip._udp.n.test", kProxyUdp, false},
      {"TLS in other letters' case, before UDP by preference",
       {{35, "n.test", Naptr(10, 60, "_sip._udp.n.test")}, {35, "n.test", Naptr(10, 50, "_sips._tcp.n.test", "S", "sips+d2t")}},
       "_sips._tcp.n.test", kProxyTls, true},
      {"with TLS off, the TLS service of the lower order is passed over",
       {{35, "n.test", Naptr(10, 50, "_sips._tcp.n.test", "s", "SIPS+D2T")}, {35, "n.test", Naptr(20, 50, "_sip._udp.n.test")}},
       "_sip._udp.n.test", kProxyUdp, false},
      {"with TLS on, UDP and TCP of lower orders are passed over",
       {{35, "n.test", Naptr(1, 50, "_sip._udp.n.test")}, {35, "n.test", Naptr(2, 50, "_sip._tcp.n.test", "s", "SIP+D2T")},
        {35, "n.test", Naptr(10, 50, "_sips._tcp.n.test", "s", "SIPS+D2T")}},
       "_sips._tcp.n.test", kProxyTls, true},
      {"with TLS off, only a TLS service", {{35, "n.test", Naptr(1, 1, "_sips._tcp.n.test", "s", "SIPS+D2T")}}, nullptr, 0, false},
      {"no supported service", {{35, "n.test", Naptr(1, 1, "_x.n.test", "s", "SIP+D2S")}}, nullptr, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    _heard = Heard();
    Client()->RemoveDnsCaches();
    Config()->SetValue("SIP", "UseTls", c.tls ? "1" : "0");
    _discoverer.Start(&_heard);
    ASSERT_TRUE(_discoverer.DiscoverProxy("n.test", -1));
    Run(10);
    size_t asked = _dns.queries.size();
    Answer(c.naptr);
    if (!c.srv) {
      EXPECT_EQ(asked, _dns.queries.size());
      EXPECT_EQ(std::vector<int>({20}), _heard.errors);
      continue;
    }
    unsigned type = 0;
    ASSERT_EQ(asked + 1, _dns.queries.size());
    EXPECT_EQ(c.srv, LastQuestion(&type));
    EXPECT_EQ(33u, type);
    Answer({{33, c.srv, Srv(1, 1, 5061, "p.n.test")}});
    Answer({{1, "p.n.test", {192, 0, 2, 8}}});
    ASSERT_EQ(1, _heard.discovered);
    Vector<__OutbountProxyInfo> proxies;
    _discoverer.GetOutboundProxyInfo(proxies);
    ASSERT_EQ(1u, proxies.Size());
    EXPECT_EQ(c.transport, proxies[0].transport);
    _discoverer.Stop();
  }
}

TEST_F(ImsProxyDiscovererTest, EmptyAnswersAndTimeOutsAreReportedAsImsEvents) {
  struct Case {
    const char* what;
    int step;  // answered empty at this step (1 NAPTR, 2 SRV, 3 A), 0: no answer at all
    int error;
  } cases[] = {{"empty NAPTR", 1, 20}, {"empty SRV", 2, 20}, {"empty A", 3, 20}, {"DNS time-out", 0, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _heard = Heard();
    Client()->RemoveDnsCaches();
    Config()->SetValue("SIP", "DnsTimeout", "1000");
    _discoverer.Start(&_heard);
    ASSERT_TRUE(_discoverer.DiscoverProxy("e.test", -1));
    Run(10);
    if (c.step == 0) {
      Run(3000);
    } else {
      if (c.step > 1) Answer({{35, "e.test", Naptr(1, 1, "_s.e.test")}});
      if (c.step > 2) Answer({{33, "_s.e.test", Srv(1, 1, 5060, "h.e.test")}});
      Answer({});
    }
    EXPECT_EQ(std::vector<int>({c.error}), _heard.errors);
    EXPECT_EQ(c.error, _discoverer.GetLastError());
    EXPECT_EQ(0, _heard.discovered);
  }
}

TEST_F(ImsProxyDiscovererTest, StopCancelsTheRunWithoutAReport) {
  _discoverer.Start(&_heard);
  ASSERT_TRUE(_discoverer.DiscoverProxy("stop.test", -1));
  Run(10);
  _discoverer.Stop();
  Answer({{35, "stop.test", Naptr(1, 1, "_s.stop.test")}});
  Run(8000);
  EXPECT_EQ(1u, _dns.queries.size());
  EXPECT_TRUE(_heard.errors.empty());
}

TEST_F(ImsProxyDiscovererTest, NoHomeDomainOnIpv4AsksDhcpv4ForOptions6And120) {
  unsigned char mac[6] = {0x02, 0x00, 0x5E, 0x00, 0x53, 0x10};
  INetUtilFactory::GetNetUtilFactory()->GetNetUtility()->SetMacAddress("127.0.0.1", mac);
  LoopbackPeer dhcp;
  Config()->SetValue("SIP", "DhcpServerIp", "127.0.0.1");
  Config()->SetValue("SIP", "DhcpServerPort", std::to_string(dhcp.port).c_str());
  Config()->SetValue("SIP", "DhcpClientPort", std::to_string(qxtest::FreeLoopbackPort(true)).c_str());
  Config()->SetValue("SIP", "DnsServerIp", "127.0.0.3");
  _discoverer.Start(&_heard);
  ASSERT_TRUE(_discoverer.DiscoverProxy("", -1));
  Run(20);
  Bytes request;
  dhcp.Receive([&](const Bytes& b) { request = b; });
  ASSERT_GT(request.size(), 240u);
  // Option 55 (RFC 2132 9.8) lists 6 and 120.
  bool listed = false;
  for (size_t i = 240; i + 1 < request.size() && request[i] != 255; i += 2 + request[i + 1]) {
    if (request[i] == 55) listed = Bytes(request.begin() + static_cast<long>(i) + 2, request.begin() + static_cast<long>(i) + 2 + request[i + 1]) == Bytes({6, 120});
  }
  EXPECT_TRUE(listed);
  // DHCPACK with DNS servers (RFC 2132 3.8), ignored beside the configured one, and the SIP
  // server domain (RFC 3361, encoding 0): NAPTR for it follows.
  Bytes ack(236, 0);
  ack[0] = 2;
  ack[1] = 1;
  ack[2] = 6;
  std::copy(request.begin() + 4, request.begin() + 8, ack.begin() + 4);
  Bytes tail = {0x63, 0x82, 0x53, 0x63, 53, 1, 5, 6, 4, 127, 0, 0, 4, 120, 11, 0};
  Bytes name = Labels("ims.test");
  tail.insert(tail.end(), name.begin(), name.end());
  tail.push_back(255);
  ack.insert(ack.end(), tail.begin(), tail.end());
  qxplatform::LogCaptureClear();
  dhcp.Send(ack);
  Run(20);
  EXPECT_TRUE(Logged("Dns Server list already has been set. Ignore this option!"));
  EXPECT_EQ(-1, Client()->FindDnsServer("127.0.0.4", 53));
  EXPECT_EQ(1, Client()->FindDnsServer("127.0.0.3", 53));
  ASSERT_EQ(1u, _dns.queries.size());
  EXPECT_EQ("ims.test", LastQuestion());
  EXPECT_STREQ("ims.test", _discoverer.GetHomeDomain().GetConstData());
}

TEST_F(ImsProxyDiscovererTest, Dhcpv6ReplyWithoutSipServerNamesFailsWithFifteenButGivesItsDnsServers) {
  SetLocal("::1");
  int server = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in6 a = {};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a));
  socklen_t len = sizeof a;
  getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  Config()->SetValue("SIP", "Dhcp6ServerIp", "::1");
  Config()->SetValue("SIP", "Dhcp6ServerPort", std::to_string(ntohs(a.sin6_port)).c_str());
  Config()->SetValue("SIP", "Dhcp6ClientPort", std::to_string(qxtest::FreeLoopbackPort(true)).c_str());
  _discoverer.Start(&_heard);
  ASSERT_TRUE(_discoverer.DiscoverProxy(nullptr, -1));
  unsigned char b[512];
  sockaddr_in6 from;
  socklen_t fromLen = sizeof from;
  ssize_t n = -1;
  // The first request waits a random delay of up to 1 s (RFC 8415 18.2.6).
  for (int i = 0; i < 110 && n < 0; ++i) {
    Run(10);
    fromLen = sizeof from;
    n = recvfrom(server, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
  }
  ASSERT_EQ(20, n) << "with its Elapsed Time";
  EXPECT_EQ(11, b[0]);
  Bytes addr = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53};
  Bytes reply = {7, b[1], b[2], b[3], 0, 22, 0, 16};
  reply.insert(reply.end(), addr.begin(), addr.end());
  reply.insert(reply.end(), {0, 23, 0, 16});
  reply.insert(reply.end(), addr.begin(), addr.end());
  sendto(server, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  Run(20);
  close(server);
  EXPECT_EQ(std::vector<int>({15}), _heard.errors);
  EXPECT_EQ(1, Client()->FindDnsServer("2001:db8::53", 53)) << "after the test's own";
  EXPECT_STREQ("", _discoverer.GetHomeDomain().GetConstData());
}

TEST_F(ImsProxyDiscovererTest, ClientErrorsBecomeImsEvents) {
  struct Case {
    int error, fromDhcp, fromDns;
  } cases[] = {{3, 13, 17}, {4, 8, 8}, {5, 9, 9}, {6, 10, 10}, {7, 11, 11}, {8, 16, 21},
               {9, 14, 18}, {10, 14, 19}, {11, 5, 5}, {1, 22, 22}, {2, 22, 22}, {12, 22, 22}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.fromDhcp, _discoverer.ConvertToImsEvent(static_cast<DhcpErrorType>(c.error))) << c.error;
    EXPECT_EQ(c.fromDhcp, _discoverer.ConvertToImsEvent(static_cast<Dhcp6ErrorType>(c.error))) << c.error;
    EXPECT_EQ(c.fromDns, _discoverer.ConvertToImsEvent(static_cast<DnsErrorType>(c.error))) << c.error;
    EXPECT_EQ(c.fromDns, _discoverer.GetLastError());
  }
}

}  // namespace
