// The STUN keep-alive from the SIP transport's UDP socket against coturn's turnserver started
// here on loopback as the outbound proxy: coturn's XOR-MAPPED-ADDRESS is our own address, so
// the expected mapping is kept interval after interval until coturn goes, which ends in a
// time-out; an expected port other than ours is reported as a changed binding.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "RefresherTestSupport.h"

using namespace reftest;

namespace {

// True once coturn answers an RFC 5389 Binding request on UDP 127.0.0.1:port within timeoutMs,
// asked again every 50 ms. Its TCP listener comes up before its UDP threads serve: requests
// sent in between are dropped.
bool WaitForStunAnswer(int port, int timeoutMs) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Binding request, no attributes, the magic cookie, then a transaction id of our own.
  const unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42,
                                     'q',  'x',  'r',  'e',  'a',  'd',  'y',  '-',
                                     'p',  'r',  'o',  'b'};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p = {fd, POLLIN, 0};
    while (!answered && poll(&p, 1, 50) == 1) {
      unsigned char answer[1500];
      ssize_t n = recv(fd, answer, sizeof answer, 0);
      // A Binding success response (0x0101) to our transaction.
      answered = n >= 20 && answer[0] == 0x01 && answer[1] == 0x01 &&
                 std::memcmp(answer + 4, request + 4, 16) == 0;
    }
  }
  close(fd);
  return answered;
}

class StunNatRefresherCoturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("turnserver")) << "coturn's turnserver is a test peer";
    _port = qxtest::FreeLoopbackPort(true);
    _dir = "refresher_coturn_" + std::to_string(getpid()) + "_" + std::to_string(_port);
    mkdir(_dir.c_str(), 0700);
    ASSERT_TRUE(_server.Start(
        {"turnserver", "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
         "--listening-port=" + std::to_string(_port), "--no-tls", "--no-dtls", "--no-cli",
         "--log-file=stdout", "--simple-log", "--pidfile=" + _dir + "/pid",
         "--userdb=" + _dir + "/turndb", "--min-port=49510", "--max-port=49600"},
        _dir + "/turnserver.log"));
    // The fake clock runs the retransmissions out in well under a real second: coturn must
    // already answer on UDP or a loaded machine loses them all.
    ASSERT_TRUE(WaitForStunAnswer(_port, 10000)) << "turnserver did not answer STUN on UDP";
    QH_TestClockInstall(kStart);
    ASSERT_TRUE(_flow.Start(_port));
  }
  void TearDown() override {
    _refresher.StopKeepAlive();
    _flow.Stop();
    QH_TestClockRemove();
    _server.Stop();
    for (const char* f : {"/pid", "/turndb", "/turnserver.log"}) unlink((_dir + f).c_str());
    rmdir(_dir.c_str());
  }
  // Fake time in 50 ms steps with a real millisecond for coturn at each, until ms have passed
  // or a result arrived.
  void Run(uint32_t ms, bool realWait) {
    for (uint32_t t = 0; t < ms && _results.heard.empty(); t += 50) {
      QH_TestClockAdvance(50);
      SipFlow::Pump();
      if (realWait) usleep(1000);
    }
  }

  qxtest::PeerProcess _server;
  int _port = 0;
  std::string _dir;
  SipFlow _flow;
  Results _results;
  StunNatRefresher _refresher;
};

TEST_F(StunNatRefresherCoturnTest, KeptMappingRunsUntilTheServerGoesThenTimesOut) {
  ASSERT_TRUE(_refresher.StartKeepAlive(1000, &_results, "127.0.0.1",
                                        static_cast<unsigned>(_flow.ourPort)));
  // Unanswered requests would time out after 71.5 s; answered ones go on every second.
  Run(80000, true);
  EXPECT_TRUE(_results.heard.empty()) << "coturn kept answering with our own address";
  _server.Stop();
  Run(100000, false);
  ASSERT_EQ(1u, _results.heard.size());
  EXPECT_EQ(SNR_TIMEOUT, _results.heard[0]);
}

TEST_F(StunNatRefresherCoturnTest, ExpectedPortOtherThanCoturnSeesIsAChangedBinding) {
  ASSERT_TRUE(_refresher.StartKeepAlive(1000, &_results, "127.0.0.1",
                                        static_cast<unsigned>(_flow.ourPort + 1)));
  Run(30000, true);
  ASSERT_EQ(1u, _results.heard.size());
  EXPECT_EQ(SNR_BINDING_CHANGED, _results.heard[0]);
  EXPECT_TRUE(Logged("NAT binding is Changed!"));
}

}  // namespace
