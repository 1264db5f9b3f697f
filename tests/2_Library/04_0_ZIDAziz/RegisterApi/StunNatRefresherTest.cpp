// The STUN keep-alive through a started SIP transport to a kernel UDP socket playing the
// outbound proxy, which answers with STUN messages built by hand after RFC 5389 (header,
// XOR-MAPPED-ADDRESS 15.2, ERROR-CODE 15.6); timers on the fake clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string.h>

#include <memory>

#include "RefresherTestSupport.h"
#include "TestPeers.h"

using namespace reftest;

namespace {

using Bytes = std::vector<unsigned char>;

struct Request {
  uint64_t at;  // fake ms since the start
  Bytes bytes;
};

class FakeProxy {
 public:
  FakeProxy() {
    _fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    port = qxtest::BindLoopbackUdp(_fd);
  }
  ~FakeProxy() { close(_fd); }
  void Poll() {
    unsigned char buffer[1500];
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      requests.push_back({static_cast<uint64_t>(QH_TmGetMilisec()) - kStart, Bytes(buffer, buffer + n)});
      _clientPort = ntohs(from.sin_port);
    }
  }
  void Send(const Bytes& b) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(_clientPort));
    sendto(_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  int port = 0;
  std::vector<Request> requests;

 private:
  int _fd = -1;
  int _clientPort = 0;
};

// A STUN header of type for the request's transaction ID, followed by attrs.
Bytes Answer(uint16_t type, const Bytes& request, const Bytes& attrs) {
  Bytes b = {static_cast<unsigned char>(type >> 8), static_cast<unsigned char>(type),
             static_cast<unsigned char>(attrs.size() >> 8), static_cast<unsigned char>(attrs.size()),
             0x21, 0x12, 0xA4, 0x42};
  b.insert(b.end(), request.begin() + 8, request.begin() + 20);
  b.insert(b.end(), attrs.begin(), attrs.end());
  return b;
}

// XOR-MAPPED-ADDRESS of an IPv4 address a.b.c.d and port: both XORed with the magic cookie.
Bytes XorMapped(const unsigned char (&ip)[4], uint16_t port) {
  uint16_t xport = port ^ 0x2112;
  const unsigned char cookie[4] = {0x21, 0x12, 0xA4, 0x42};
  Bytes b = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01, static_cast<unsigned char>(xport >> 8),
             static_cast<unsigned char>(xport)};
  for (int i = 0; i < 4; ++i) b.push_back(ip[i] ^ cookie[i]);
  return b;
}

// ERROR-CODE 400 "Bad Request" (class 4, number 0, reason padded to 12).
const Bytes kErrorCode400 = {0x00, 0x09, 0x00, 0x0F, 0x00, 0x00, 0x04, 0x00, 'B', 'a', 'd', ' ',
                             'R',  'e',  'q',  'u',  'e',  's',  't',  0x00};

const unsigned char kLoopback[4] = {127, 0, 0, 1};

class StunNatRefresherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    ASSERT_TRUE(_flow.Start(_proxy.port));
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _refresher.reset();
    _flow.Stop();
    QH_TestClockRemove();
  }
  bool Start(int interval, IStunNatRefreshListener* listener, int port = -1) {
    return _refresher->StartKeepAlive(interval, listener, "127.0.0.1",
                                      static_cast<unsigned>(port < 0 ? _flow.ourPort : port));
  }
  // ms of fake time in 10 ms steps, sockets and timers walked at each step.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      SipFlow::Pump();
      _proxy.Poll();
    }
  }
  void Reply(const Bytes& answer) {
    _proxy.Send(answer);
    SipFlow::Pump();
    _proxy.Poll();
  }
  Bytes Kept(const Bytes& request) { return Answer(0x0101, request, XorMapped(kLoopback, static_cast<uint16_t>(_flow.ourPort))); }

  FakeProxy _proxy;
  SipFlow _flow;
  Results _results;
  std::unique_ptr<StunNatRefresher> _refresher{new StunNatRefresher()};
};

TEST_F(StunNatRefresherTest, KeptMappingSendsTheNextRequestOneIntervalAfterTheAnswer) {
  ASSERT_TRUE(Start(5000, &_results));
  Run(10);
  ASSERT_EQ(1u, _proxy.requests.size());
  const Bytes first = _proxy.requests[0].bytes;
  // A Binding request without attributes: type 0x0001, length 0, the magic cookie.
  ASSERT_EQ(20u, first.size());
  EXPECT_EQ(Bytes({0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}), Bytes(first.begin(), first.begin() + 8));
  Run(300);
  Reply(Kept(first));
  uint64_t answered = static_cast<uint64_t>(QH_TmGetMilisec()) - kStart;
  Run(4950);
  EXPECT_EQ(1u, _proxy.requests.size()) << "no request before the interval";
  Run(100);
  ASSERT_EQ(2u, _proxy.requests.size());
  EXPECT_NEAR(static_cast<double>(_proxy.requests[1].at), static_cast<double>(answered + 5000), 20);
  EXPECT_NE(Bytes(first.begin() + 8, first.end()),
            Bytes(_proxy.requests[1].bytes.begin() + 8, _proxy.requests[1].bytes.end()))
      << "each request has its own transaction ID";
  EXPECT_TRUE(_results.heard.empty()) << "a kept binding is not reported";

  // The answer to the first request comes again: nothing is in flight for it any more.
  Bytes late = Kept(first);
  VRefPtr<IVSockAddr> from;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&from, 4);
  from->SetAddress(VString::Format("127.0.0.1:%d", _proxy.port));
  EXPECT_FALSE(_refresher->OnReceiveRawPacket(2, late.data(), static_cast<unsigned>(late.size()), from.Get()));
}

TEST_F(StunNatRefresherTest, AnswersOtherThanTheKeptMappingAreReportedAndStopTheKeepAlive) {
  const unsigned char other[4] = {127, 0, 0, 2};
  struct Case {
    const char* what;
    uint16_t type;
    int attrs;  // 0 same address other port, 1 other address, 2 ERROR-CODE, 3 none
    StunNatRefreshResult expected;
    const char* log;
  } cases[] = {
      {"another port", 0x0101, 0, SNR_BINDING_CHANGED, "NAT binding is Changed!"},
      {"another address", 0x0101, 1, SNR_BINDING_CHANGED, "NAT binding is Changed!"},
      {"error response", 0x0111, 2, SNR_ERROR_RESPONSE, nullptr},
      {"success without XOR-MAPPED-ADDRESS", 0x0101, 3, SNR_ERROR_RESPONSE,
       "STUN Binding response has not attribute!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _results.heard.clear();
    _proxy.requests.clear();
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(Start(2000, &_results));
    Run(10);
    ASSERT_EQ(1u, _proxy.requests.size());
    const Bytes request = _proxy.requests[0].bytes;
    Bytes attrs;
    if (c.attrs == 0) attrs = XorMapped(kLoopback, static_cast<uint16_t>(_flow.ourPort + 1));
    if (c.attrs == 1) attrs = XorMapped(other, static_cast<uint16_t>(_flow.ourPort));
    if (c.attrs == 2) attrs = kErrorCode400;
    Reply(Answer(c.type, request, attrs));
    ASSERT_EQ(1u, _results.heard.size());
    EXPECT_EQ(c.expected, _results.heard[0]);
    if (c.log) {
      EXPECT_TRUE(Logged(c.log));
    }
    Run(5000);
    EXPECT_EQ(1u, _proxy.requests.size()) << "no keep-alive is armed after a report";
    EXPECT_EQ(1u, _results.heard.size());
  }
}

TEST_F(StunNatRefresherTest, UnansweredRequestIsSentEightTimesThenTimesOut) {
  ASSERT_TRUE(Start(2000, &_results));
  Run(90000);
  ASSERT_EQ(8u, _proxy.requests.size());
  // RFC 5389 7.2.1: RTO 500 ms, doubling.
  EXPECT_NEAR(static_cast<double>(_proxy.requests[1].at), 500, 20);
  EXPECT_NEAR(static_cast<double>(_proxy.requests[2].at), 1500, 30);
  EXPECT_NEAR(static_cast<double>(_proxy.requests[3].at), 3500, 40);
  for (const Request& r : _proxy.requests) EXPECT_EQ(_proxy.requests[0].bytes, r.bytes);
  ASSERT_EQ(1u, _results.heard.size());
  EXPECT_EQ(SNR_TIMEOUT, _results.heard[0]);
}

TEST_F(StunNatRefresherTest, StartFailsWithoutAUsableOutboundProxy) {
  struct Case {
    const char* uri;
    const char* log;
  } cases[] = {
      {"", "Outbound Proxy address is EMPTY!"},
      {"<<not a uri", "Fail to parse outboundProxy string!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    qxplatform::LogCaptureClear();
    _flow.SetProxy(c.uri);
    EXPECT_FALSE(Start(2000, &_results));
    EXPECT_TRUE(Logged(c.log));
  }
  Run(1000);
  EXPECT_TRUE(_proxy.requests.empty());
}

TEST_F(StunNatRefresherTest, RawPacketsThatAnswerNothingInFlightAreDeclined) {
  ASSERT_TRUE(Start(2000, &_results));
  Run(10);
  ASSERT_EQ(1u, _proxy.requests.size());
  Bytes good = Kept(_proxy.requests[0].bytes);
  Bytes stranger = good;
  stranger[19] ^= 0xFF;
  VRefPtr<IVSockAddr> from;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&from, 4);
  from->SetAddress(VString::Format("127.0.0.1:%d", _proxy.port));
  Bytes shortOne(good.begin(), good.begin() + 19);
  EXPECT_FALSE(_refresher->OnReceiveRawPacket(1, good.data(), static_cast<unsigned>(good.size()), from.Get()))
      << "not UDP";
  EXPECT_FALSE(_refresher->OnReceiveRawPacket(2, shortOne.data(), 19, from.Get())) << "shorter than a header";
  EXPECT_FALSE(_refresher->OnReceiveRawPacket(2, stranger.data(), static_cast<unsigned>(stranger.size()), from.Get()))
      << "another transaction ID";
  EXPECT_TRUE(_refresher->OnReceiveRawPacket(2, good.data(), static_cast<unsigned>(good.size()), from.Get()));
  EXPECT_TRUE(_results.heard.empty());
}

TEST_F(StunNatRefresherTest, StopKeepsThePendingRequestFromGoingOut) {
  ASSERT_TRUE(Start(2000, &_results));
  Run(10);
  Reply(Kept(_proxy.requests[0].bytes));
  EXPECT_TRUE(_refresher->StopKeepAlive());
  Run(10000);
  EXPECT_EQ(1u, _proxy.requests.size());
  EXPECT_TRUE(_results.heard.empty());
}

TEST_F(StunNatRefresherTest, StopForgetsTheRequestInFlightSoItsLateAnswerIsDeclined) {
  ASSERT_TRUE(Start(2000, &_results));
  Run(10);
  EXPECT_TRUE(_refresher->StopKeepAlive());
  Reply(Answer(0x0111, _proxy.requests[0].bytes, kErrorCode400));
  Run(90000);
  EXPECT_EQ(1u, _proxy.requests.size()) << "no retransmission after the stop";
  EXPECT_TRUE(_results.heard.empty());
}

TEST_F(StunNatRefresherTest, ResultForAListenerThatHasGoneIsDropped) {
  std::unique_ptr<Results> gone(new Results());
  ASSERT_TRUE(Start(2000, gone.get()));
  gone.reset();
  Run(10);
  Reply(Answer(0x0111, _proxy.requests[0].bytes, kErrorCode400));
  Run(100);
  EXPECT_EQ(1u, _proxy.requests.size());
}

}  // namespace
