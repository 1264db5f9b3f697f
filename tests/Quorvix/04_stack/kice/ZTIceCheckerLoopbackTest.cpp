// Two P2P ports with two real checkers on 127.0.0.1: each gathers its host candidate, learns
// the other's, checks; the controlling side nominates with the selection datagram and both
// reach the connected state on the same path, then carry data over it.
#include <gtest/gtest.h>

#include "IcePortTestUtil.h"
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
  // The host candidate gathered, the peer's credentials and candidate, then checking.
  void Start(Endpoint& peer, zt_connection_role role) {
    zt_u16 peerPort = peer.Port();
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
  EXPECT_EQ(b.connection.data[0], std::string(reinterpret_cast<const char*>(media), sizeof media));
}

}  // namespace
