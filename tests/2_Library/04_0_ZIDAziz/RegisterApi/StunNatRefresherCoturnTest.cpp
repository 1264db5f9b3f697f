// The STUN keep-alive from the SIP transport's UDP socket against coturn's turnserver started
// here on loopback as the outbound proxy: coturn's XOR-MAPPED-ADDRESS is our own address, so
// the expected mapping is kept interval after interval until coturn goes, which ends in a
// time-out; an expected port other than ours is reported as a changed binding.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "RefresherTestSupport.h"

using namespace reftest;

namespace {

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
    // already listen (on TCP too, once its UDP listener is up) or a loaded machine loses them.
    ASSERT_TRUE(qxtest::WaitForTcpListen(_port, 10000)) << "turnserver did not start listening";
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
