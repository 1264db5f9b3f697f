// The DHCPv4 INFORM client on the fake clock against a kernel UDP socket on loopback playing
// the server: the request on the wire, the doubling retransmissions and the time-out, which
// replies are taken (RFC 2131 3.4: a DHCPACK with the request's XID), and one request at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "DhcpInformer.h"
#include "DnsTestSupport.h"
#include "NetUtilApi/INetUtility.h"
#include "NetUtilFactory.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "TestPeers.h"

using namespace dnstest;

namespace {

const uint64_t kStart = 30000000;
const unsigned char kMac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};

class FakeDhcpServer : public LoopbackPeer {
 public:
  void Poll() {
    Receive([this](const Bytes& b) {
      at.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
      requests.push_back(b);
      fromPort = ClientPort();
    });
  }
  // A reply of message type to the last request's XID (xor flip when other), with options.
  Bytes Reply(unsigned type, const Bytes& options, bool otherXid = false) const {
    Bytes b(236, 0);
    b[0] = 2;
    b[1] = 1;
    b[2] = 6;
    const Bytes& q = requests.back();
    std::copy(q.begin() + 4, q.begin() + 8, b.begin() + 4);
    if (otherXid) b[7] ^= 0x01;
    Bytes tail = {0x63, 0x82, 0x53, 0x63, 0x35, 0x01, static_cast<unsigned char>(type)};
    b.insert(b.end(), tail.begin(), tail.end());
    b.insert(b.end(), options.begin(), options.end());
    b.push_back(0xFF);
    return b;
  }
  int fromPort = 0;
  std::vector<uint64_t> at;
  std::vector<Bytes> requests;
};

class Heard : public IDhcpInformEventListener {
 public:
  void OnReceiveResult(Vector<VRefPtr<IDhcpOption> >& options) override {
    std::vector<int> codes;
    for (uint32_t i = 0; i < options.Size(); ++i) codes.push_back(options[i]->GetCode());
    results.push_back(codes);
    for (uint32_t i = 0; i < options.Size(); ++i) {
      Vector<VString> list;
      if (auto* d = dynamic_cast<IDhcpOptionDns*>(options[i].Get())) d->GetDnsServerList(list);
      if (auto* s = dynamic_cast<IDhcpOptionSip*>(options[i].Get())) s->GetSipServerList(list);
      for (uint32_t k = 0; k < list.Size(); ++k) servers.push_back(list[k].GetConstData());
    }
    if (next) next();
  }
  void OnError(DhcpErrorType error) override {
    errors.push_back(error);
    errorAt.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
  }
  std::vector<std::vector<int> > results;
  std::vector<std::string> servers;
  std::vector<int> errors;
  std::vector<uint64_t> errorAt;
  std::function<void()> next;
};

class DhcpInformerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    OpenNetwork("127.0.0.1");
    NetUtilFactory::Get()->GetNetUtility()->SetMacAddress("127.0.0.1", const_cast<unsigned char*>(kMac));
    _clientPort = static_cast<unsigned short>(qxtest::FreeLoopbackPort(true));
  }
  void TearDown() override {
    _informer.reset();
    CloseNetwork();
    QH_TestClockRemove();
  }
  int Start(int timeout, int interval) {
    DhcpOptionCode codes[2] = {DHCP_CODE_DOMAIN_SERVER, DHCP_CODE_SIP_SERVER};
    return _informer->SendDhcpInformRequest(codes, 2, &_heard, -1, timeout, interval, "127.0.0.1",
                                            static_cast<unsigned short>(_server.port), _clientPort);
  }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      WalkOnce();
      _server.Poll();
    }
  }

  FakeDhcpServer _server;
  std::unique_ptr<DhcpInformer> _informer{new DhcpInformer()};
  Heard _heard;
  unsigned short _clientPort = 0;
};

TEST_F(DhcpInformerTest, RequestIsAnInformFromOurAddressAskingForTheCodes) {
  ASSERT_EQ(0, Start(0, 0));
  Run(10);
  ASSERT_EQ(1u, _server.requests.size());
  EXPECT_EQ(_clientPort, _server.fromPort);
  const Bytes& r = _server.requests[0];
  ASSERT_GE(r.size(), 300u - 64u);
  EXPECT_EQ(Bytes({0x01, 0x01, 0x06, 0x00}), Bytes(r.begin(), r.begin() + 4));
  EXPECT_EQ(Bytes({0x80, 0x00}), Bytes(r.begin() + 10, r.begin() + 12)) << "broadcast flag";
  EXPECT_EQ(Bytes({127, 0, 0, 1}), Bytes(r.begin() + 12, r.begin() + 16)) << "ciaddr";
  EXPECT_EQ(Bytes(kMac, kMac + 6), Bytes(r.begin() + 28, r.begin() + 34));
  EXPECT_EQ(Bytes({0x63, 0x82, 0x53, 0x63, 0x35, 0x01, 0x08}), Bytes(r.begin() + 236, r.begin() + 243));
  Bytes list = {0x37, 0x02, 0x06, 0x78, 0xFF};
  EXPECT_NE(r.end(), std::search(r.begin(), r.end(), list.begin(), list.end()));
  EXPECT_EQ(0u, r.size() % 4);
  _informer->Uninit();
}

TEST_F(DhcpInformerTest, RetransmissionsDoubleUntilTheTimeOut) {
  ASSERT_EQ(0, Start(10000, 1000));
  Run(12000);
  ASSERT_EQ(3u, _server.requests.size());
  EXPECT_NEAR(static_cast<double>(_server.at[0]), 0, 20);
  EXPECT_NEAR(static_cast<double>(_server.at[1]), 1000, 30);
  EXPECT_NEAR(static_cast<double>(_server.at[2]), 3000, 40);
  EXPECT_EQ(_server.requests[0], _server.requests[2]) << "same XID, same bytes";
  ASSERT_EQ(std::vector<int>({8}), _heard.errors);
  EXPECT_NEAR(static_cast<double>(_heard.errorAt[0]), 10000, 50);
}

TEST_F(DhcpInformerTest, OnlyAnAckWithTheXidIsTakenAndTheNextMayStartFromTheCallback) {
  ASSERT_EQ(0, Start(0, 0));
  Run(10);
  _server.Send(_server.Reply(6, {}));                 // DHCPNAK
  _server.Send(_server.Reply(2, {}));                 // DHCPOFFER
  _server.Send(_server.Reply(5, {}, true));           // DHCPACK, other XID
  Run(50);
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_EQ(2, Start(0, 0)) << "still running";
  int nested = -1;
  _heard.next = [&] { nested = Start(0, 0); };
  _server.Send(_server.Reply(5, {0x06, 0x04, 10, 0, 0, 53, 0x78, 0x05, 0x01, 10, 0, 0, 5}));
  Run(50);
  ASSERT_EQ(1u, _heard.results.size());
  EXPECT_EQ(std::vector<int>({53, 6, 120}), _heard.results[0]);
  EXPECT_EQ(std::vector<std::string>({"10.0.0.53", "10.0.0.5"}), _heard.servers);
  EXPECT_EQ(0, nested) << "idle before the listener hears";
  _heard.next = nullptr;
  _informer->Uninit();
}

// RFC 2131 4.4.3: what does not answer the request may not end it. A datagram that cannot be
// read, or the right ACK from another sender than the server asked, is dropped; the server's
// ACK still ends the request.
TEST_F(DhcpInformerTest, UnreadableAndForeignDatagramsAreDroppedAndTheAckStillCounts) {
  ASSERT_EQ(0, Start(0, 0));
  Run(10);
  ASSERT_EQ(1u, _server.requests.size());
  Bytes ack = _server.Reply(5, {0x06, 0x04, 10, 0, 0, 53});
  Bytes noCookie = ack;
  noCookie[236] ^= 0xFF;  // RFC 2131 3: no magic cookie, no options to read
  const Bytes strays[] = {Bytes(100, 0), Bytes(ack.begin(), ack.begin() + 230), noCookie};
  for (const Bytes& b : strays) _server.Send(b);
  // The ACK itself from 127.0.0.2, which is not the server.
  int other = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000002);
  ASSERT_EQ(0, bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a));
  sendto(other, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&_server.Client()), sizeof(sockaddr_in));
  close(other);
  Run(100);
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_EQ(2, Start(0, 0)) << "still running";
  _server.Send(ack);
  Run(50);
  ASSERT_EQ(1u, _heard.results.size());
  EXPECT_EQ(std::vector<std::string>({"10.0.0.53"}), _heard.servers);
  EXPECT_TRUE(_heard.errors.empty());
}

TEST_F(DhcpInformerTest, RefusalsAndSilentStop) {
  DhcpOptionCode codes[1] = {DHCP_CODE_DOMAIN_SERVER};
  EXPECT_EQ(1, _informer->SendDhcpInformRequest(codes, 1, nullptr, -1, 0, 0, "127.0.0.1",
                                                static_cast<unsigned short>(_server.port), _clientPort));
  IVLocalAddrManager* locals = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  locals->RemoveAllLocalIPs();
  V_LocalIP ip = {};
  ip.version = 4;
  ip.ipString = "127.0.0.9";
  locals->AddLocalIP(&ip, true);
  EXPECT_EQ(3, Start(0, 0)) << "no MAC address for that address";
  locals->RemoveAllLocalIPs();
  ip.ipString = "127.0.0.1";
  locals->AddLocalIP(&ip, true);
  ASSERT_EQ(0, Start(0, 0));
  Run(10);
  _informer->Uninit();
  _server.Send(_server.Reply(5, {}));
  Run(70000);
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_EQ(1u, _server.requests.size());
}

}  // namespace
