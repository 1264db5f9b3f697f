// The P2P port: what create accepts, host gathering against the kernel's bound socket, a STUN
// server played by hand (error, silence on the fake clock), and two ports on loopback sending
// and answering RFC 8445 checks, the selection datagram, data and keep-alives.
#include <gtest/gtest.h>

#include "IcePortTestUtil.h"

namespace {

using namespace icetest;

class ZTIceP2pPortTest : public ZtLogTest {};

TEST_F(ZTIceP2pPortTest, CreateAcceptsOnlyValidArguments) {
  struct Case {
    const char* what;
    std::function<void(PortArgs&)> change;
    bool ok;
  } cases[] = {
      {"defaults", [](PortArgs&) {}, true},
      {"keep-alive interval 500", [](PortArgs& a) { a.interval = 500; }, false},
      {"keep-alive interval 501", [](PortArgs& a) { a.interval = 501; }, true},
      {"keep-alive time-out 500", [](PortArgs& a) { a.timeout = 500; }, false},
      {"keep-alive time-out 501", [](PortArgs& a) { a.timeout = 501; }, true},
      {"category 3", [](PortArgs& a) { a.category = 3; }, true},
      {"category 4", [](PortArgs& a) { a.category = 4; }, false},
      {"role 2", [](PortArgs& a) { a.role = 2; }, false},
      {"empty local address", [](PortArgs& a) { a.local = ""; }, false},
  };
  for (const Case& c : cases) {
    PortSide<ZTIceP2pPort> side;
    PortArgs a;
    c.change(a);
    EXPECT_EQ(side.Create(a), c.ok) << c.what;
  }
}

TEST_F(ZTIceP2pPortTest, CreateRefusesNullPartsAndASecondCreate) {
  ZTEventDriver driver;
  RecConnection connection;
  RecChecker checker;
  ZTIceP2pPort* port = new ZTIceP2pPort();
  EXPECT_FALSE(port->create(0, "127.0.0.1", 0, 0, 1, "", 0, "", "", nullptr, &connection, &checker, "u", "p", 600,
                            600, 0, 0));
  EXPECT_TRUE(Logged("<<BAD PTR>> ed_function")) << Dump();
  EXPECT_FALSE(
      port->create(0, "127.0.0.1", 0, 0, 1, "", 0, "", "", &driver, nullptr, &checker, "u", "p", 600, 600, 0, 0));
  EXPECT_TRUE(Logged("<<BAD PTR>> ice_connection")) << Dump();
  EXPECT_FALSE(
      port->create(0, "127.0.0.1", 0, 0, 1, "", 0, "", "", &driver, &connection, nullptr, "u", "p", 600, 600, 0, 0));
  EXPECT_TRUE(Logged("<<BAD PTR>> ice_checker")) << Dump();
  ASSERT_TRUE(
      port->create(1, "127.0.0.1", 0, 0, 1, "", 0, "", "", &driver, &connection, &checker, "u", "p", 600, 600, 0, 0));
  EXPECT_FALSE(
      port->create(0, "127.0.0.1", 0, 0, 3, "", 0, "", "", &driver, &connection, &checker, "u", "p", 600, 600, 0, 0));
  EXPECT_EQ(port->getRole(), 1);
  port->destroy();
  delete port;
}

TEST_F(ZTIceP2pPortTest, HostGatheringReportsTheBoundSocket) {
  PortSide<ZTIceP2pPort> side;
  PortArgs a;
  a.role = ZT_ROLE_CONTROLLED;
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  ASSERT_EQ(side.connection.GatherCount(), 1u);
  Gather g = side.connection.gathers[0];
  EXPECT_EQ(g.type, 1);
  EXPECT_EQ(g.state, 0);
  EXPECT_EQ(g.code, -1);
  EXPECT_EQ(g.base, "127.0.0.1");
  EXPECT_EQ(g.address, "127.0.0.1");
  ASSERT_NE(g.port, 0);
  EXPECT_EQ(side.LocalPort(), g.port);
  // The kernel's socket is bound there: a datagram to it arrives (dropped before checking).
  UdpPeer peer;
  peer.SendTo({'x'}, g.port);
  EXPECT_TRUE(Eventually([&] { return Logged("datagram of 1 bytes before connection dropped"); })) << Dump();
}

TEST_F(ZTIceP2pPortTest, ServerReflexiveOnlyMakesNoHostReportAndKeepsPortZero) {
  UdpPeer server;
  PortSide<ZTIceP2pPort> side;
  PortArgs a;
  a.category = ZT_CAND_SRFLX;
  a.server_port = server.Port();
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  zt_u16 from = 0;
  std::vector<unsigned char> binding = server.Receive(2000, &from);
  ASSERT_GE(binding.size(), 20u);
  EXPECT_EQ(binding[0], 0x00);
  EXPECT_EQ(binding[1], 0x01);  // Binding request
  EXPECT_EQ(side.LocalPort(), 0);
  EXPECT_EQ(side.connection.GatherCount(), 0u);
  // An answer from the server gives the server-reflexive candidate (RFC 5389 15.2).
  server.SendTo(StunMessage(0x0101, &binding[8], XorMapped(40001)), from);
  ASSERT_TRUE(Eventually([&] { return side.connection.GatherCount() == 1; })) << Dump();
  Gather g = side.connection.gathers[0];
  EXPECT_EQ(g.type, 2);
  EXPECT_EQ(g.state, 2);
  EXPECT_EQ(g.code, -1);
  EXPECT_EQ(g.address, "127.0.0.1");
  EXPECT_EQ(g.port, 40001);
}

TEST_F(ZTIceP2pPortTest, ServerErrorResponseReportsCode2) {
  UdpPeer server;
  PortSide<ZTIceP2pPort> side;
  PortArgs a;
  a.category = 3;
  a.server_port = server.Port();
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  zt_u16 from = 0;
  std::vector<unsigned char> binding = server.Receive(2000, &from);
  ASSERT_GE(binding.size(), 20u);
  // ERROR-CODE 400 "Bad" (RFC 5389 15.6).
  server.SendTo(StunMessage(0x0111, &binding[8], {0x00, 0x09, 0, 7, 0, 0, 4, 0, 'B', 'a', 'd', 0}), from);
  ASSERT_TRUE(Eventually([&] { return side.connection.GatherCount() == 2; })) << Dump();
  Gather g = side.connection.gathers[1];
  EXPECT_EQ(g.type, 2);
  EXPECT_EQ(g.state, 3);
  EXPECT_EQ(g.code, 2);
  EXPECT_EQ(g.address, "");
}

TEST_F(ZTIceP2pPortTest, SilentServerReportsTimeOutAfter8Seconds) {
  ZTFakeClockInstall(1000000);
  {
    UdpPeer server;
    PortSide<ZTIceP2pPort> side;
    PortArgs a;
    a.category = 3;
    a.server_port = server.Port();
    ASSERT_TRUE(side.Create(a));
    ASSERT_TRUE(side.Gather()) << Dump();
    EXPECT_FALSE(AdvanceUntil([&] { return side.connection.GatherCount() == 2; }, 7500));
    ASSERT_TRUE(AdvanceUntil([&] { return side.connection.GatherCount() == 2; }, 10000)) << Dump();
    Gather g = side.connection.gathers[1];
    EXPECT_EQ(g.state, 3);
    EXPECT_EQ(g.code, 3);
  }
  ZTFakeClockRemove();
}

// Two ports on loopback: A controlling (ufragA), B controlled (ufragB).
class ZTIceP2pPortPair : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    CreateControllingAndControlled(a, b);
    if (HasFatalFailure()) return;
    a.PairWith("127.0.0.1", b.LocalPort(), "ufragB", "password-of-b");
    b.PairWith("127.0.0.1", a.LocalPort(), "ufragA", "password-of-a");
  }
  PortSide<ZTIceP2pPort> a, b;
};

TEST_F(ZTIceP2pPortPair, ChecksCarryRfc8445AttributesAndAreAnswered) {
  ASSERT_TRUE(a.Check(true));
  ASSERT_TRUE(Eventually([&] { return a.checker.ResultCount() == 1; })) << Dump();
  ASSERT_EQ(b.checker.RequestCount(), 1u);
  Received r = b.checker.requests[0];
  EXPECT_EQ(r.port, b.port);
  EXPECT_EQ(r.source, "127.0.0.1");
  EXPECT_EQ(r.sourcePort, a.LocalPort());
  ZTSturnAttribute* attr = nullptr;
  const unsigned char* v = nullptr;
  zt_u32 n = 0;
  // RFC 8445 7.2.2: USERNAME is remote:local, PRIORITY 4 bytes, ICE-CONTROLLING, USE-CANDIDATE.
  ASSERT_TRUE(r.request->getAttribute(ZT_STUN_ATTR_USERNAME, &attr, 0));
  ZTString user;
  ASSERT_TRUE(attr->getString(user));
  EXPECT_STREQ(user.getString(), "ufragB:ufragA");
  ASSERT_TRUE(r.request->getAttribute(ZT_STUN_ATTR_PRIORITY, &attr, 0));
  ASSERT_TRUE(attr->getValue(&v, &n));
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0);
  EXPECT_EQ(r.request->getAttributeCount(ZT_STUN_ATTR_ICE_CONTROLLING), 1u);
  EXPECT_EQ(r.request->getAttributeCount(ZT_STUN_ATTR_USE_CANDIDATE), 1u);
  EXPECT_EQ(r.request->getAttributeCount(ZT_STUN_ATTR_FINGERPRINT), 1u);
  CheckResult c = a.checker.results[0];
  EXPECT_TRUE(c.success);
  EXPECT_EQ(c.pair, &a.pair);
  EXPECT_EQ(c.mapped, "127.0.0.1");
  EXPECT_EQ(c.mappedPort, a.LocalPort());
  EXPECT_EQ(c.sourcePort, b.LocalPort());
  // The controlled side checks back with ICE-CONTROLLED and no USE-CANDIDATE.
  ASSERT_TRUE(b.Check(false));
  ASSERT_TRUE(Eventually([&] { return b.checker.ResultCount() == 1; })) << Dump();
  EXPECT_EQ(a.checker.requests[0].request->getAttributeCount(ZT_STUN_ATTR_ICE_CONTROLLED), 1u);
  EXPECT_EQ(a.checker.requests[0].request->getAttributeCount(ZT_STUN_ATTR_USE_CANDIDATE), 0u);
}

TEST_F(ZTIceP2pPortPair, CheckWithWrongPasswordIsReportedAsFailed) {
  a.Run([&] { a.port->setRemotefrag("ufragB", "not-the-password"); });
  ASSERT_TRUE(a.Check(true));
  ASSERT_TRUE(Eventually([&] { return a.checker.ResultCount() == 1; })) << Dump();
  EXPECT_FALSE(a.checker.results[0].success);
  EXPECT_EQ(a.checker.results[0].pair, &a.pair);
  EXPECT_EQ(b.checker.RequestCount(), 0u);
}

TEST_F(ZTIceP2pPortPair, BindingWithoutIntegrityNeverReachesTheChecker) {
  UdpPeer peer;
  unsigned char tid[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  peer.SendTo(StunMessage(0x0001, tid, {}), b.LocalPort());
  std::vector<unsigned char> answer = peer.Receive(500);
  // No success response (0x0101) comes back, and the checker hears nothing.
  if (answer.size() >= 2) {
    EXPECT_NE(answer[1], 0x01) << Dump();
  }
  EXPECT_EQ(b.checker.RequestCount(), 0u);
}

TEST_F(ZTIceP2pPortPair, DummyCarriesTheRemoteUfragToTheControlledChecker) {
  bool ok = false;
  a.Run([&] { ok = a.port->sendDummy(&a.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.checker.DummyCount() == 1; })) << Dump();
  Dummy d = b.checker.dummies[0];
  EXPECT_EQ(d.port, b.port);
  EXPECT_EQ(d.text, "ufragB");
  EXPECT_EQ(d.source, "127.0.0.1");
  EXPECT_EQ(d.sourcePort, a.LocalPort());
  // The controlled side never sends the dummy.
  b.Run([&] { ok = b.port->sendDummy(&b.pair); });
  EXPECT_FALSE(ok);
}

TEST_F(ZTIceP2pPortPair, OnlyTheExactUfragOnAControlledPortBeforeConnectionIsADummy) {
  UdpPeer peer;
  peer.SendTo({'u', 'f', 'r', 'a', 'g'}, b.LocalPort());     // a prefix
  peer.SendTo({'u', 'f', 'r', 'a', 'g', 'A'}, a.LocalPort());  // A is controlling
  peer.SendTo({'x', 'f', 'r', 'a', 'g', 'B'}, b.LocalPort());
  ASSERT_TRUE(Eventually([&] { return Logged("datagram of 6 bytes before connection dropped"); })) << Dump();
  EXPECT_EQ(b.checker.DummyCount(), 0u);
  EXPECT_EQ(a.checker.DummyCount(), 0u);
  EXPECT_EQ(a.connection.DataCount() + b.connection.DataCount(), 0u);
  // Once connected, the ufrag from anyone but the selected peer is a stranger's datagram.
  ASSERT_TRUE(b.SetState(ZT_PORT_CONNECTED));
  peer.SendTo({'u', 'f', 'r', 'a', 'g', 'B'}, b.LocalPort());
  // Other programs' datagrams reaching the port count too: the peer's is the one named.
  const std::string strangerLine = "datagram from 127.0.0.1:" + std::to_string(peer.Port()) + ", not the selected peer";
  ASSERT_TRUE(Eventually([&] { return b.port->getStrangerCount() >= 1 && Logged(strangerLine); })) << Dump();
  EXPECT_EQ(b.checker.DummyCount(), 0u);
  EXPECT_EQ(b.connection.DataCount(), 0u);
}

TEST_F(ZTIceP2pPortPair, ConnectedControlledPortAnswersEachSelectionAndTakesNoneAsData) {
  // The repeat of the selection waits for the fake clock: here A is connected only after B has
  // seen the first one, and a repeat due before that would find A unconnected and stop.
  FakeClock clock(3000000);
  bool ok = false;
  a.Run([&] { ok = a.port->sendDummy(&a.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.checker.DummyCount() == 1; })) << Dump();
  // B's receiving thread still looks at B's state after the checker had the selection: once it
  // has dropped a datagram sent after it, B connected now will not answer that first one.
  UdpPeer later;
  later.SendTo({'x'}, b.LocalPort());
  ASSERT_TRUE(Eventually([&] { return Logged("datagram of 1 bytes before connection dropped"); })) << Dump();
  // The recording checker leaves the state to the test: B accepts the selection now, so the
  // repeat of it that A sends is answered; the answer confirms A's selection.
  ASSERT_TRUE(b.SetState(ZT_PORT_CONNECTED));
  ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
  ASSERT_TRUE(AdvanceUntil([&] { return a.port->isSelectionConfirmed(); }, 3000)) << Dump();
  EXPECT_TRUE(Logged("selection sent again to 127.0.0.1:" + std::to_string(b.LocalPort()))) << Dump();
  EXPECT_EQ(a.connection.DataCount() + b.connection.DataCount(), 0u);
  EXPECT_EQ(b.checker.DummyCount(), 1u);
  // Neither side took the other's datagrams for a stranger's (other programs' may be).
  for (zt_u16 own : {a.LocalPort(), b.LocalPort(), later.Port()}) {
    EXPECT_FALSE(Logged("datagram from 127.0.0.1:" + std::to_string(own) + ", not the selected peer")) << Dump();
  }
}

// The controlling side may send data before its (lost, re-sent) selection reaches B: B keeps
// what the peer that passed its check sends, within its bound, and hands it on in order once
// that peer's selection is taken; a stranger's datagrams are never kept.
TEST_F(ZTIceP2pPortPair, ControlledPortKeepsACheckedPeersDataUntilTheSelectionAndThenDeliversIt) {
  const zt_u32 kept = ZTIcePortBase::kEarlyDatagrams;
  b.checker.acceptDummy = true;
  UdpPeer stranger;
  stranger.SendTo({'s', 't', 'r'}, b.LocalPort());
  ASSERT_TRUE(Eventually([&] { return Logged("datagram of 3 bytes before connection dropped"); })) << Dump();
  // Before any check, A is a stranger too.
  qxplatform::LogCaptureClear();
  bool ok = false;
  const unsigned char early[] = {0x80, 0x00, 0xEE};
  a.Run([&] { ok = a.port->sendData("127.0.0.1", b.LocalPort(), early, sizeof early); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return Logged("datagram of 3 bytes before connection dropped"); })) << Dump();
  EXPECT_EQ(b.port->getEarlyCount(), 0u);
  ASSERT_TRUE(a.Check(true));
  ASSERT_TRUE(Eventually([&] { return a.checker.ResultCount() == 1; })) << Dump();
  ASSERT_TRUE(a.checker.results[0].success);
  // One datagram more than B keeps, numbered, then the stranger once more.
  const zt_u32 sent = kept + 1;
  for (zt_u32 i = 0; i < sent; ++i) {
    const unsigned char d[] = {0x80, 0x00, static_cast<unsigned char>(i)};
    a.Run([&] { ok = a.port->sendData("127.0.0.1", b.LocalPort(), d, sizeof d); });
    ASSERT_TRUE(ok);
  }
  ASSERT_TRUE(Eventually([&] { return b.port->getEarlyDroppedCount() == 1; })) << Dump();
  qxplatform::LogCaptureClear();
  stranger.SendTo({'s', 't', 'r'}, b.LocalPort());
  ASSERT_TRUE(Eventually([&] { return Logged("datagram of 3 bytes before connection dropped"); })) << Dump();
  EXPECT_EQ(b.port->getEarlyCount(), kept);
  EXPECT_EQ(b.connection.DataCount(), 0u);
  // A's selection: B goes connected and gets what it kept, in the order sent, once.
  a.Run([&] { ok = a.port->sendDummy(&a.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == kept; })) << Dump();
  EXPECT_EQ(b.port->getState(), ZT_PORT_CONNECTED);
  EXPECT_EQ(b.port->getEarlyCount(), 0u);
  const std::vector<std::string> data = b.connection.Data();
  const std::vector<zt_u16> ports = b.connection.DataPorts();
  for (zt_u32 i = 0; i < kept; ++i) {
    EXPECT_EQ(data[i], std::string("\x80\x00", 2) + static_cast<char>(i)) << i;
    EXPECT_EQ(ports[i], a.LocalPort());
  }
  // What comes after the selection goes straight through.
  const unsigned char late[] = {0x80, 0x00, 0x77};
  a.Run([&] { ok = a.port->sendData("127.0.0.1", b.LocalPort(), late, sizeof late); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == kept + 1; })) << Dump();
  EXPECT_EQ(b.connection.Data().back(), std::string("\x80\x00\x77", 3));
}

TEST_F(ZTIceP2pPortPair, ConnectedPortAnswersChecksItselfAndCarriesData) {
  // A's selection makes A B's selected peer.
  bool sent = false;
  a.Run([&] { sent = a.port->sendDummy(&a.pair); });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(Eventually([&] { return b.checker.DummyCount() == 1; })) << Dump();
  ASSERT_TRUE(b.SetState(ZT_PORT_CONNECTED));
  ASSERT_TRUE(a.Check(true));
  ASSERT_TRUE(Eventually([&] { return a.checker.ResultCount() == 1; })) << Dump();
  EXPECT_TRUE(a.checker.results[0].success);
  EXPECT_EQ(b.checker.RequestCount(), 0u);
  bool ok = false;
  const unsigned char payload[] = {0x80, 0x00, 1, 2, 3};
  a.Run([&] { ok = a.port->sendData("127.0.0.1", b.LocalPort(), payload, sizeof payload); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return b.connection.DataCount() == 1; })) << Dump();
  EXPECT_EQ(b.connection.Data()[0], std::string(reinterpret_cast<const char*>(payload), sizeof payload));
  EXPECT_EQ(b.connection.DataPorts()[0], a.LocalPort());
}

TEST_F(ZTIceP2pPortPair, KeepAliveNeedsConnectedStateAndReportsAnErrorResponse) {
  bool ok = true;
  a.Run([&] { ok = a.port->sendKeepAlive("127.0.0.1", b.LocalPort(), true); });
  EXPECT_FALSE(ok);
  ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
  a.Run([&] { ok = a.port->sendKeepAlive("127.0.0.1", b.LocalPort(), true); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return Logged("keep-alive succeeded"); })) << Dump();
  EXPECT_EQ(a.connection.KeepaliveCount(), 0u);
  // B refuses a check signed with the wrong password (401): keep-alive error 0x200003.
  a.Run([&] { a.port->setRemotefrag("ufragB", "wrong"); });
  a.Run([&] { ok = a.port->sendKeepAlive("127.0.0.1", b.LocalPort(), false); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Eventually([&] { return a.connection.KeepaliveCount() == 1; })) << Dump();
  EXPECT_EQ(a.connection.keepaliveErrors[0], 0x200003);
}

TEST_F(ZTIceP2pPortPair, LateErrorOfACheckAfterConnectionIsAKeepAliveError) {
  b.Run([&] { b.port->parking(); });
  a.Run([&] { a.port->setRemotefrag("ufragB", "wrong"); });
  UdpPeer server;
  a.pair.m_remote_candidate->m_port_number = server.Port();
  ASSERT_TRUE(a.Check(true));
  zt_u16 from = 0;
  std::vector<unsigned char> check = server.Receive(2000, &from);
  ASSERT_GE(check.size(), 20u);
  ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
  server.SendTo(StunMessage(0x0111, &check[8], {0x00, 0x09, 0, 8, 0, 0, 4, 1, 'N', 'o', 'p', 'e'}), from);
  ASSERT_TRUE(Eventually([&] { return a.connection.KeepaliveCount() == 1; })) << Dump();
  EXPECT_EQ(a.connection.keepaliveErrors[0], 0x200003);
  EXPECT_EQ(a.checker.ResultCount(), 0u);
}

class ZTIceP2pPortClock : public ZtLogTest {};

TEST_F(ZTIceP2pPortClock, UnansweredKeepAliveTimesOutWithItsOwnTimeout) {
  ZTFakeClockInstall(2000000);
  {
    UdpPeer silent;
    PortSide<ZTIceP2pPort> side;
    PortArgs a;
    a.timeout = 3000;
    ASSERT_TRUE(side.Create(a));
    ASSERT_TRUE(side.Gather()) << Dump();
    side.PairWith("127.0.0.1", silent.Port(), "ufragB", "pw");
    ASSERT_TRUE(side.SetState(ZT_PORT_CONNECTED));
    bool ok = false;
    side.Run([&] { ok = side.port->sendKeepAlive("127.0.0.1", silent.Port(), true); });
    ASSERT_TRUE(ok);
    EXPECT_FALSE(AdvanceUntil([&] { return side.connection.KeepaliveCount() == 1; }, 2500));
    ASSERT_TRUE(AdvanceUntil([&] { return side.connection.KeepaliveCount() == 1; }, 10000));
    EXPECT_EQ(side.connection.keepaliveErrors[0], 0x200002);
  }
  ZTFakeClockRemove();
}

}  // namespace
