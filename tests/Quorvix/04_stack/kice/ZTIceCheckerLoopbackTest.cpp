// Two P2P ports with two real checkers on 127.0.0.1: each gathers its host candidate, learns
// the other's, checks; the controlling side nominates with the selection datagram and both
// reach the connected state on the same path, then carry data over it. Through a relay that
// loses datagrams, the lost selection is sent again.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IcePortTestUtil.h"
#include "TestPeers.h"
#include "ZTKiceDescFormatter.h"
#include "ZTKiceDescParser.h"

namespace {

using namespace icetest;

struct Endpoint {
  ZTEventDriver driver;
  Runner runner;
  RecConnection connection;
  ZTKiceDescFormatter formatter;
  ZTKiceDescParser parser;
  ZTIceChecker checker;
  ZTIceP2pPort* port = new ZTIceP2pPort();
  std::string ufrag, pwd;

  Endpoint(zt_connection_role role, const char* u, const char* p) : ufrag(u), pwd(p) {
    driver.start(nullptr, 5, true);
    Run([&] {
      ASSERT_TRUE(checker.create(&connection, &driver, u, &formatter, &parser));
      ASSERT_TRUE(checker.setRole(role));
      ASSERT_TRUE(port->create(role, "127.0.0.1", 0, 0, ZT_CAND_HOST, "", 0, "", "", &driver, &connection, &checker,
                               u, p, 2500, 1000, 0, 0));
      ASSERT_TRUE(port->setState(ZT_PORT_GATHERING));
      ASSERT_TRUE(port->gather());
    });
  }
  ~Endpoint() {
    Run([&] {
      checker.stopCheck();
      port->destroy();
      delete port;
      checker.destroy();
    });
    driver.stop();
  }
  void Run(std::function<void()> fn) { runner.Run(&driver, fn); }
  zt_u16 Port() {
    ZTString ip;
    zt_u16 p = 0;
    port->getLocalAddress(ip, &p);
    return p;
  }
  // The host candidate gathered, the peer's credentials and candidate (at its own port unless
  // another is given), then checking.
  void Start(Endpoint& peer, zt_connection_role role, zt_u16 peerPort = 0) {
    if (peerPort == 0) peerPort = peer.Port();
    Run([&] {
      ASSERT_EQ(connection.gathers.size(), 1u);
      ASSERT_TRUE(checker.addLocalCandidate(port, ZT_CAND_HOST, 0, "127.0.0.1", Port()));
      ASSERT_TRUE(port->setRemotefrag(peer.ufrag.c_str(), peer.pwd.c_str()));
      ASSERT_TRUE(port->setState(ZT_PORT_CHECKING));
      ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "127.0.0.1", peerPort, true, false));
      ASSERT_TRUE(checker.createCandidatePairs());
      ASSERT_TRUE(checker.startCheck(role, 0));
    });
  }
};

// A relay between the two endpoints: what A sends to its front socket leaves its back socket
// for B, and what B sends to the back socket leaves the front socket for A (once A has sent).
// lose, asked for each datagram towards B, drops the ones a lossy link would.
class Relay {
 public:
  Relay(zt_u16 bPort, std::function<bool(const std::string&)> lose) : lose_(std::move(lose)) {
    b_ = Loopback(bPort);
    front_ = Bind(&frontPort_);
    back_ = Bind(&backPort_);
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    close(front_);
    close(back_);
  }
  zt_u16 FrontPort() const { return frontPort_; }
  zt_u16 BackPort() const { return backPort_; }
  int Lost() const { return lost_.load(); }

 private:
  static sockaddr_in Loopback(zt_u16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int Bind(zt_u16* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(static_cast<zt_u16>(qxtest::FreeLoopbackPort(true)));
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
  }
  void Run() {
    sockaddr_in a{};
    bool haveA = false;
    std::vector<unsigned char> buf(4096);
    while (!stop_) {
      pollfd p[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(p[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        if (i == 0) {
          a = from;
          haveA = true;
          if (lose_(std::string(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n)))) {
            ++lost_;
            continue;
          }
          sendto(back_, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&b_), sizeof b_);
        } else if (haveA) {
          sendto(front_, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
      }
    }
  }

  std::function<bool(const std::string&)> lose_;
  sockaddr_in b_;
  int front_, back_;
  zt_u16 frontPort_ = 0, backPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> lost_{0};
  std::thread thread_;
};

class ZTIceCheckerLoopback : public ZtLogTest {};

TEST_F(ZTIceCheckerLoopback, ControllingNominatesAndBothSidesConnectOnOnePath) {
  Endpoint a(ZT_ROLE_CONTROLLING, "UfragOfA00000001", "password-of-a-0123456");
  Endpoint b(ZT_ROLE_CONTROLLED, "UfragOfB00000001", "password-of-b-0123456");
  a.Start(b, ZT_ROLE_CONTROLLING);
  b.Start(a, ZT_ROLE_CONTROLLED);
  ASSERT_TRUE(Eventually([&] { return a.connection.established == 1 && b.connection.established == 1; })) << Dump();
  EXPECT_EQ(a.connection.failed + b.connection.failed, 0);
  ZTCandidatePair* pa = a.connection.connected;
  ZTCandidatePair* pb = b.connection.connected;
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->m_remote_candidate->m_port_number, b.Port());
  EXPECT_EQ(pb->m_remote_candidate->m_port_number, a.Port());
  EXPECT_EQ(pa->m_dummy_sent, 1);
  EXPECT_EQ(pb->m_dummy_received, 1);
  EXPECT_EQ(a.port->getState(), ZT_PORT_CONNECTED);
  EXPECT_EQ(b.port->getState(), ZT_PORT_CONNECTED);
  a.Run([&] { a.checker.stopCheck(); });
  b.Run([&] { b.checker.stopCheck(); });
  bool ok = false;
  const unsigned char media[] = {0x80, 0x00, 0x12, 0x34};
  a.Run([&] { ok = a.port->sendData("127.0.0.1", b.Port(), media, sizeof media); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == 1; })) << Dump();
  EXPECT_EQ(b.connection.Data()[0], std::string(reinterpret_cast<const char*>(media), sizeof media));
}

TEST_F(ZTIceCheckerLoopback, LostSelectionIsSentAgainUntilTheControlledSideAnswers) {
  Endpoint a(ZT_ROLE_CONTROLLING, "UfragOfA00000002", "password-of-a-0123456");
  Endpoint b(ZT_ROLE_CONTROLLED, "UfragOfB00000002", "password-of-b-0123456");
  // The two reach each other only through the relay, which loses the first selection datagram.
  std::atomic<int> selections{0};
  Relay relay(b.Port(), [&](const std::string& d) { return d == b.ufrag && ++selections == 1; });
  a.Start(b, ZT_ROLE_CONTROLLING, relay.FrontPort());
  b.Start(a, ZT_ROLE_CONTROLLED, relay.BackPort());
  ASSERT_TRUE(Eventually([&] { return a.connection.established == 1 && b.connection.established == 1; }, 4000))
      << Dump();
  EXPECT_EQ(relay.Lost(), 1);
  EXPECT_TRUE(Logged("selection sent again to 127.0.0.1:" + std::to_string(relay.FrontPort()))) << Dump();
  EXPECT_EQ(a.connection.failed + b.connection.failed, 0);
  ZTCandidatePair* pa = a.connection.connected;
  ZTCandidatePair* pb = b.connection.connected;
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->m_remote_candidate->m_port_number, relay.FrontPort());
  EXPECT_EQ(pb->m_remote_candidate->m_port_number, relay.BackPort());
  // B's answer stops the re-sending.
  ASSERT_TRUE(Eventually([&] { return a.port->isSelectionConfirmed(); })) << Dump();
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(Eventually([&] { return Logged("selection sent again"); }, 1000)) << Dump();
  EXPECT_GE(selections.load(), 2);
  // Data both ways over the selected pairs.
  bool ok = false;
  const unsigned char media[] = {0x80, 0x00, 0x12, 0x34};
  a.Run([&] { ok = a.port->sendData("127.0.0.1", relay.FrontPort(), media, sizeof media); });
  ASSERT_TRUE(ok);
  b.Run([&] { ok = b.port->sendData("127.0.0.1", relay.BackPort(), media, sizeof media); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return a.connection.DataCount() == 1 && b.connection.DataCount() == 1; })) << Dump();
  // None of the relay's datagrams is dropped as a stranger's. The ports' own sockets take a port
  // of the system's choice, which other programs' datagrams may reach: those are strangers.
  for (zt_u16 relayPort : {relay.FrontPort(), relay.BackPort()}) {
    EXPECT_FALSE(Logged("datagram from 127.0.0.1:" + std::to_string(relayPort) + ", not the selected peer"))
        << Dump();
  }
}

// A reports connected once its selection is sent and sends at once; B has not taken the
// selection (lost, and held back by the relay until A's first data has passed), yet it gets
// that data, once, when the selection comes again.
TEST_F(ZTIceCheckerLoopback, DataSentRightAfterALostSelectionReachesTheControlledSide) {
  Endpoint a(ZT_ROLE_CONTROLLING, "UfragOfA00000003", "password-of-a-0123456");
  Endpoint b(ZT_ROLE_CONTROLLED, "UfragOfB00000003", "password-of-b-0123456");
  const std::string first = "first message", second = "second message";
  std::atomic<bool> dataPassed{false};
  Relay relay(b.Port(), [&](const std::string& d) {
    if (d == first) dataPassed = true;
    return d == b.ufrag && !dataPassed.load();
  });
  a.Start(b, ZT_ROLE_CONTROLLING, relay.FrontPort());
  b.Start(a, ZT_ROLE_CONTROLLED, relay.BackPort());
  ASSERT_TRUE(Eventually([&] { return a.connection.established == 1; }, 4000)) << Dump();
  EXPECT_EQ(b.connection.established, 0);
  bool ok = false;
  for (const std::string* m : {&first, &second}) {
    a.Run([&] {
      ok = a.port->sendData("127.0.0.1", relay.FrontPort(), reinterpret_cast<const unsigned char*>(m->data()),
                            static_cast<zt_u32>(m->size()));
    });
    ASSERT_TRUE(ok);
  }
  ASSERT_TRUE(Eventually([&] { return b.connection.established == 1; }, 4000)) << Dump();
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == 2; })) << Dump();
  EXPECT_GE(relay.Lost(), 1);
  EXPECT_EQ(b.connection.Data()[0], first);
  EXPECT_EQ(b.connection.Data()[1], second);
  EXPECT_EQ(a.connection.failed + b.connection.failed, 0);
  // Neither message was dropped (other programs' datagrams reaching the port may be).
  for (const std::string* m : {&first, &second}) {
    EXPECT_FALSE(Logged("datagram of " + std::to_string(m->size()) + " bytes before connection dropped")) << Dump();
  }
  ASSERT_TRUE(Eventually([&] { return a.port->isSelectionConfirmed(); })) << Dump();
  EXPECT_FALSE(Eventually([&] { return b.connection.DataCount() > 2; }, 300)) << Dump();
}

}  // namespace
