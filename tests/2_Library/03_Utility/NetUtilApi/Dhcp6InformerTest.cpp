// The DHCPv6 information client on the fake clock against a kernel UDP socket on ::1 playing
// the server: the Information-request on the wire with its Elapsed Time (RFC 8415 18.2.6,
// 21.9), the random first delay and the retransmission back-off of RFC 8415 15 under the
// time-out, which datagrams are taken (a readable Reply with the request's transaction id),
// and one request at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "Dhcp6Informer.h"
#include "DnsTestSupport.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "TestPeers.h"

using namespace dnstest;

namespace {

const uint64_t kStart = 40000000;

// A kernel UDP socket on ::1 playing the server.
class FakeDhcp6Server {
 public:
  explicit FakeDhcp6Server(unsigned short bindPort = 0) {
    _fd = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(bindPort);
    bound = bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin6_port);
  }
  ~FakeDhcp6Server() { close(_fd); }
  void Poll() {
    unsigned char b[2048];
    sockaddr_in6 from;
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(_fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      _client = from;
      fromPort = ntohs(from.sin6_port);
      at.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
      requests.push_back(Bytes(b, b + n));
    }
  }
  // A message of type to the last request's id (one byte flipped when other), then options.
  void Reply(unsigned type, const Bytes& options, bool otherId = false) {
    Bytes m = {static_cast<unsigned char>(type)};
    m.insert(m.end(), requests.back().begin() + 1, requests.back().begin() + 4);
    if (otherId) m[3] ^= 0x01;
    m.insert(m.end(), options.begin(), options.end());
    sendto(_fd, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&_client), sizeof _client);
  }
  bool bound = false;
  int port = 0;
  int fromPort = 0;
  std::vector<uint64_t> at;
  std::vector<Bytes> requests;

 private:
  int _fd = -1;
  sockaddr_in6 _client = {};
};

class Heard : public IDhcp6InformEventListener {
 public:
  void OnReceiveResult(Vector<VRefPtr<IDhcp6Option> >& options) override {
    std::vector<int> codes;
    for (uint32_t i = 0; i < options.Size(); ++i) {
      codes.push_back(options[i]->GetCode());
      Vector<VString> list;
      if (auto* d = dynamic_cast<IDhcp6OptionDns*>(options[i].Get())) d->GetDnsServerList(list);
      if (auto* s = dynamic_cast<IDhcp6OptionSip*>(options[i].Get())) s->GetSipServerList(list);
      for (uint32_t k = 0; k < list.Size(); ++k) servers.push_back(list[k].GetConstData());
    }
    results.push_back(codes);
    if (next) next();
  }
  void OnError(Dhcp6ErrorType error) override {
    errors.push_back(error);
    errorAt.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
    if (next) next();
  }
  std::vector<std::vector<int> > results;
  std::vector<std::string> servers;
  std::vector<int> errors;
  std::vector<uint64_t> errorAt;
  std::function<void()> next;
};

const Bytes kDns2 = {0, 23, 0, 32, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x35,
                     0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x36};

class Dhcp6InformerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    OpenNetwork("::1");
    _clientPort = static_cast<unsigned short>(qxtest::FreeLoopbackPort(true));
  }
  void TearDown() override {
    _informer.reset();
    CloseNetwork();
    QH_TestClockRemove();
  }
  int Start(int timeout) {
    return _informer->SendDhcpInformRequest(&_heard, -1, timeout, "::1", static_cast<unsigned short>(_server.port),
                                            _clientPort);
  }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      WalkOnce();
      _server.Poll();
    }
  }
  // Runs until the server holds count requests (the first waits up to INF_MAX_DELAY, 1 s, the
  // second IRT +- 10 % after it).
  void RunUntil(size_t count) {
    for (int i = 0; i < 250 && _server.requests.size() < count; ++i) Run(10);
  }
  // The Elapsed Time value of a request (its last option), or -1.
  static int Elapsed(const Bytes& r) {
    if (r.size() < 6 || r[r.size() - 6] != 0 || r[r.size() - 5] != 8 || r[r.size() - 3] != 2) return -1;
    return r[r.size() - 2] << 8 | r[r.size() - 1];
  }
  std::unique_ptr<Dhcp6Informer> _informer{new Dhcp6Informer()};
  FakeDhcp6Server _server;
  Heard _heard;
  unsigned short _clientPort = 0;
};

// RFC 8415 18.2.6 and 15: the first request waits a random 0 to 1 s, times out after
// IRT +- 10 %, and the next doubles; each carries the hundredths of a second since the first.
TEST_F(Dhcp6InformerTest, RequestWaitsARandomDelayThenBacksOffWithItsElapsedTime) {
  ASSERT_EQ(0, Start(5000));
  Run(6000);
  ASSERT_EQ(3u, _server.requests.size());
  EXPECT_LE(_server.at[0], 1010u) << "INF_MAX_DELAY";
  double first = static_cast<double>(_server.at[1] - _server.at[0]);
  EXPECT_NEAR(1000, first, 110) << "INF_TIMEOUT +- 10 %";
  EXPECT_NEAR(2 * first, static_cast<double>(_server.at[2] - _server.at[1]), first / 10 + 20);
  for (size_t i = 0; i < 3; ++i) {
    const Bytes& r = _server.requests[i];
    ASSERT_EQ(20u, r.size());
    EXPECT_EQ(11, r[0]);
    EXPECT_EQ(Bytes(_server.requests[0].begin(), _server.requests[0].begin() + 14), Bytes(r.begin(), r.begin() + 14))
        << "the same transaction and options";
    EXPECT_EQ(Bytes({0x00, 0x06, 0x00, 0x06, 0x00, 0x15, 0x00, 0x16, 0x00, 0x17}), Bytes(r.begin() + 4, r.begin() + 14));
    EXPECT_NEAR(static_cast<double>(_server.at[i] - _server.at[0]) / 10, Elapsed(r), 2) << "request " << i;
  }
  EXPECT_EQ(0, Elapsed(_server.requests[0]));
  EXPECT_EQ(_clientPort, _server.fromPort);
  ASSERT_EQ(std::vector<int>({8}), _heard.errors);
  EXPECT_NEAR(5000, static_cast<double>(_heard.errorAt[0]), 10);
}

TEST_F(Dhcp6InformerTest, FirstDelayAndFirstTimeOutAreDrawnAfresh) {
  std::set<uint64_t> delays;
  std::set<uint64_t> timeouts;
  for (int i = 0; i < 12; ++i) {
    _informer.reset(new Dhcp6Informer());
    _server.requests.clear();
    _server.at.clear();
    uint64_t begin = static_cast<uint64_t>(QH_TmGetMilisec()) - kStart;
    ASSERT_EQ(0, Start(0));
    RunUntil(2);
    ASSERT_EQ(2u, _server.requests.size());
    delays.insert(_server.at[0] - begin);
    timeouts.insert(_server.at[1] - _server.at[0]);
    EXPECT_LE(_server.at[0] - begin, 1010u);
    EXPECT_NEAR(1000, static_cast<double>(_server.at[1] - _server.at[0]), 110);
  }
  EXPECT_GT(delays.size(), 3u) << "random, not one fixed delay";
  EXPECT_GT(timeouts.size(), 3u) << "RAND, not one fixed time-out";
}

TEST_F(Dhcp6InformerTest, OnlyAReplyWithTheTransactionIdEndsTheRequest) {
  ASSERT_EQ(0, Start(0));
  RunUntil(1);
  _server.Reply(2, kDns2);  // Advertise
  Run(20);
  _server.Reply(7, kDns2, true);
  Run(20);
  _server.Reply(7, {0, 23, 0, 4, 1, 2, 3, 4}, true);  // bad, and not ours
  Run(1100);
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_EQ(2u, _server.requests.size()) << "still retransmitting";
  EXPECT_EQ(2, Start(0)) << "one request at a time";
  Bytes options = {0, 1, 0, 2, 0xAB, 0xCD};
  options.insert(options.end(), kDns2.begin(), kDns2.end());
  Bytes name = {0, 21, 0, 12, 5, 'p', 'c', 's', 'c', 'f', 4, 't', 'e', 's', 't', 0};
  options.insert(options.end(), name.begin(), name.end());
  _server.Reply(7, options);
  Run(20);
  ASSERT_EQ(1u, _heard.results.size());
  EXPECT_EQ(std::vector<int>({23, 21}), _heard.results[0]);
  EXPECT_EQ(std::vector<std::string>({"2001:db8::35", "2001:db8::36", "pcscf.test"}), _heard.servers);
  Run(5000);
  EXPECT_EQ(2u, _server.requests.size()) << "ended";
  EXPECT_TRUE(_heard.errors.empty());
}

// RFC 8415 16: a message that fails validation is discarded; it does not end the request,
// whatever its type, and the readable Reply that follows still counts.
TEST_F(Dhcp6InformerTest, UndecodableDatagramsAreDroppedAndTheReplyStillCounts) {
  ASSERT_EQ(0, Start(0));
  RunUntil(1);
  const Bytes bad = {0, 23, 0, 20, 0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9, 9};
  _server.Reply(7, bad);                    // a Reply of ours, its option 23 not whole addresses
  _server.Reply(2, {0, 23, 0, 40, 1, 2});   // an Advertise that runs past its end
  _server.Reply(7, {0, 23});                // a cut option header
  Run(50);
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_EQ(2, Start(0)) << "still running";
  // Reported before the request is let go: a new one from the callback is refused.
  int nested = -1;
  _heard.next = [&] { nested = Start(0); };
  _server.Reply(7, kDns2);
  Run(20);
  _heard.next = nullptr;
  ASSERT_EQ(1u, _heard.results.size());
  EXPECT_EQ(std::vector<std::string>({"2001:db8::35", "2001:db8::36"}), _heard.servers);
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_EQ(2, nested);
  EXPECT_EQ(0, Start(0)) << "idle afterwards";
  _informer->Uninit();
}

TEST_F(Dhcp6InformerTest, RefusalsLeaveTheClientIdle) {
  EXPECT_EQ(1, _informer->SendDhcpInformRequest(nullptr, -1, 0, "::1", 547, _clientPort));
  EXPECT_EQ(6, _informer->SendDhcpInformRequest(&_heard, -1, 0, "127.0.0.1", 547, _clientPort));
  EXPECT_EQ(6, _informer->SendDhcpInformRequest(&_heard, -1, 0, "dhcp.test", 547, _clientPort));
  EXPECT_EQ(4, _informer->SendDhcpInformRequest(&_heard, 3, 0, "::1", 547, _clientPort)) << "no such local address";
  SetLocal("127.0.0.1");
  EXPECT_EQ(4, _informer->SendDhcpInformRequest(&_heard, -1, 0, "::1", 547, _clientPort));
  SetLocal("::1");
  ASSERT_EQ(0, Start(0)) << "each refusal let everything go";
  RunUntil(1);
  EXPECT_EQ(1u, _server.requests.size());
  _informer->Uninit();
  Run(3000);
  EXPECT_EQ(1u, _server.requests.size());
  EXPECT_TRUE(_heard.errors.empty()) << "Uninit tells nobody";
}

TEST_F(Dhcp6InformerTest, PortsZeroAreTheClientAndServerPortsOfRfc8415) {
  FakeDhcp6Server server547(547);
  ASSERT_TRUE(server547.bound) << "port 547 on ::1";
  ASSERT_EQ(0, _informer->SendDhcpInformRequest(&_heard, -1, 0, "::1", 0, 0));
  for (int i = 0; i < 150 && server547.requests.empty(); ++i) Run(10), server547.Poll();
  ASSERT_EQ(1u, server547.requests.size());
  EXPECT_EQ(546, server547.fromPort);
  _informer->Uninit();
}

}  // namespace
