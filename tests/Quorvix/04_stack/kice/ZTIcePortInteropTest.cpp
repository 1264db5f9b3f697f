// Ports against coturn on loopback: the server-reflexive candidate from its Binding answer, a
// TURN allocation (RFC 5766), refusals, and a relay port checking, nominating and carrying data
// to a P2P port through the relay, by Send indication and by channel.
#include <gtest/gtest.h>

#include "CoturnPeer.h"
#include "IcePortTestUtil.h"

namespace {

using namespace icetest;

class ZTIcePortCoturn : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(turn.Start()) << "turnserver did not start";
  }
  PortArgs RelayArgs() {
    PortArgs a;
    a.category = ZT_CAND_RELAY;
    a.server_port = static_cast<zt_u16>(turn.Port());
    a.user = turn.user;
    a.password = turn.password;
    return a;
  }
  coturn::Server turn;
};

// The relay port's agent holds a permission for 127.0.0.1 (within a few seconds).
bool HasPermission(PortSide<ZTIceRelayPort>& r) {
  return Eventually([&] {
    bool has = false;
    r.Run([&] { has = r.port->getAgent()->hasPermission("127.0.0.1"); });
    return has;
  });
}

TEST_F(ZTIcePortCoturn, ServerReflexiveCandidateIsTheHostSocketSeenByTheServer) {
  PortSide<ZTIceP2pPort> side;
  PortArgs a;
  a.category = 3;
  a.server_port = static_cast<zt_u16>(turn.Port());
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  ASSERT_TRUE(Eventually([&] { return side.connection.GatherCount() == 2; })) << Dump();
  Gather host = side.connection.gathers[0], srflx = side.connection.gathers[1];
  EXPECT_EQ(host.type, 1);
  EXPECT_EQ(srflx.type, 2);
  EXPECT_EQ(srflx.state, 2);
  EXPECT_EQ(srflx.address, "127.0.0.1");
  EXPECT_EQ(srflx.port, host.port);
  EXPECT_EQ(srflx.base, "127.0.0.1");
}

TEST_F(ZTIcePortCoturn, AllocationReportsTheRelayedAddress) {
  PortSide<ZTIceRelayPort> side;
  ASSERT_TRUE(side.Create(RelayArgs()));
  ASSERT_TRUE(side.Gather()) << Dump();
  ASSERT_TRUE(Eventually([&] { return side.connection.GatherCount() == 1; })) << Dump();
  Gather g = side.connection.gathers[0];
  EXPECT_EQ(g.type, 4);
  EXPECT_EQ(g.state, 4);
  EXPECT_EQ(g.code, -1);
  EXPECT_EQ(g.address, "127.0.0.1");
  EXPECT_GE(g.port, turn.RelayFirst());
  EXPECT_LE(g.port, turn.RelayLast());
  ZTString relayed;
  zt_u16 relayedPort = 0;
  side.port->getAgent()->getRelayedAddress(relayed, &relayedPort);
  EXPECT_EQ(relayedPort, g.port);
}

TEST_F(ZTIcePortCoturn, WrongPasswordIsRefusedWith401Code4) {
  PortSide<ZTIceRelayPort> side;
  PortArgs a = RelayArgs();
  a.password = "not-it";
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  ASSERT_TRUE(Eventually([&] { return side.connection.GatherCount() == 1; })) << Dump();
  EXPECT_EQ(side.connection.gathers[0].state, 5);
  EXPECT_EQ(side.connection.gathers[0].code, 4);
}

TEST_F(ZTIcePortCoturn, RelayPortChecksNominatesAndCarriesDataThroughTheServer) {
  PortSide<ZTIceRelayPort> r;
  PortSide<ZTIceP2pPort> b;
  ASSERT_TRUE(r.Create(RelayArgs()));
  PortArgs pb;
  pb.role = ZT_ROLE_CONTROLLED;
  pb.ufrag = "ufragB";
  pb.pwd = "password-of-b";
  ASSERT_TRUE(b.Create(pb));
  ASSERT_TRUE(r.Gather()) << Dump();
  ASSERT_TRUE(b.Gather()) << Dump();
  ASSERT_TRUE(Eventually([&] { return r.connection.GatherCount() == 1; })) << Dump();
  Gather relayed = r.connection.gathers[0];
  ASSERT_EQ(relayed.state, 4);
  r.PairWith("127.0.0.1", b.LocalPort(), "ufragB", "password-of-b");
  b.PairWith("127.0.0.1", relayed.port, "ufragA", "password-of-a");

  bool ok = false;
  r.Run([&] { ok = r.port->createPermission("127.0.0.1", b.LocalPort()); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(HasPermission(r)) << Dump();
  // The address has its permission, which covers every port of it (RFC 8656 9): asking again,
  // for this port or another candidate's, is no failure of the connection.
  for (zt_u16 port : {b.LocalPort(), static_cast<zt_u16>(b.LocalPort() + 1)}) {
    r.Run([&] { ok = r.port->createPermission("127.0.0.1", port); });
    EXPECT_TRUE(ok) << port;
  }
  EXPECT_EQ(r.connection.permissionFails, 0);

  ASSERT_TRUE(r.Check(true));
  ASSERT_TRUE(Eventually([&] { return r.checker.ResultCount() == 1; })) << Dump();
  ASSERT_EQ(b.checker.RequestCount(), 1u);
  EXPECT_EQ(b.checker.requests[0].sourcePort, relayed.port);  // the check came from the relay
  CheckResult c = r.checker.results[0];
  EXPECT_TRUE(c.success);
  EXPECT_EQ(c.mappedPort, relayed.port);  // B saw the relayed address
  EXPECT_EQ(c.sourcePort, b.LocalPort());

  r.Run([&] { ok = r.port->sendDummy(&r.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.checker.DummyCount() == 1; })) << Dump();
  EXPECT_EQ(b.checker.dummies[0].text, "ufragB");
  EXPECT_EQ(b.checker.dummies[0].sourcePort, relayed.port);

  ASSERT_TRUE(r.SetState(ZT_PORT_CONNECTED));
  ASSERT_TRUE(b.SetState(ZT_PORT_CONNECTED));
  const unsigned char hello[] = "by send indication";
  r.Run([&] { ok = r.port->sendData("127.0.0.1", b.LocalPort(), hello, sizeof hello - 1); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == 1; })) << Dump();
  EXPECT_EQ(b.connection.Data()[0], "by send indication");
  EXPECT_EQ(b.connection.DataPorts()[0], relayed.port);
  const unsigned char back[] = "back by data indication";
  b.Run([&] { ok = b.port->sendData("127.0.0.1", relayed.port, back, sizeof back - 1); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return r.connection.DataCount() == 1; })) << Dump();
  EXPECT_EQ(r.connection.Data()[0], "back by data indication");
  EXPECT_EQ(r.connection.DataPorts()[0], b.LocalPort());

  r.Run([&] { r.port->createChannel("127.0.0.1", b.LocalPort()); });
  ASSERT_TRUE(Eventually([&] {
    bool bound = false;
    r.Run([&] { bound = r.port->getAgent()->getChannel("127.0.0.1", b.LocalPort()) != nullptr; });
    return bound;
  })) << Dump();
  const unsigned char chan[] = "by channel";
  r.Run([&] { ok = r.port->sendData("127.0.0.1", b.LocalPort(), chan, sizeof chan - 1); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == 2; })) << Dump();
  EXPECT_EQ(b.connection.Data()[1], "by channel");
  // Keep-alive through the server in connected state.
  r.Run([&] { ok = r.port->sendKeepAlive("127.0.0.1", b.LocalPort(), true); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return Logged("keep-alive succeeded"); })) << Dump();
  EXPECT_EQ(r.connection.KeepaliveCount(), 0u);
  // A keep-alive B refuses (wrong password): the answer comes back in ChannelData and is
  // handled on the port's driver thread like every STUN message.
  r.Run([&] { r.port->setRemotefrag("ufragB", "wrong"); });
  r.Run([&] { ok = r.port->sendKeepAlive("127.0.0.1", b.LocalPort(), true); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return r.connection.KeepaliveCount() == 1; })) << Dump();
  EXPECT_EQ(r.connection.keepaliveErrors[0], 0x200003);
  EXPECT_EQ(r.connection.keepaliveThreads[0], r.driver.getThreadId());
  r.Run([&] { r.port->parking(); });
}

TEST_F(ZTIcePortCoturn, ControlledRelayPortTakesTheDummyFromADataIndication) {
  PortSide<ZTIceRelayPort> r;
  PortSide<ZTIceP2pPort> b;
  PortArgs pr = RelayArgs();
  pr.role = ZT_ROLE_CONTROLLED;
  pr.ufrag = "ufragR";
  ASSERT_TRUE(r.Create(pr));
  ASSERT_TRUE(b.Create(PortArgs()));
  ASSERT_TRUE(r.Gather()) << Dump();
  ASSERT_TRUE(b.Gather()) << Dump();
  ASSERT_TRUE(Eventually([&] { return r.connection.GatherCount() == 1; })) << Dump();
  const zt_u16 relayed = r.connection.gathers[0].port;
  bool ok = false;
  r.Run([&] { ok = r.port->createPermission("127.0.0.1", b.LocalPort()); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(HasPermission(r)) << Dump();
  r.PairWith("127.0.0.1", b.LocalPort(), "ufragA", "password-of-a");
  b.PairWith("127.0.0.1", relayed, "ufragR", "password-of-a");
  b.Run([&] { ok = b.port->sendDummy(&b.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return r.checker.DummyCount() == 1; })) << Dump();
  EXPECT_EQ(r.checker.dummies[0].text, "ufragR");
  EXPECT_EQ(r.checker.dummies[0].sourcePort, b.LocalPort());
  r.Run([&] { r.port->parking(); });
}

}  // namespace
