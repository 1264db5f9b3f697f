// Reliable UDP over a port's selected path: the socket's set-up rules, and a transfer between
// two P2P ports through a lossy relay of our own that drops every fifth datagram each way,
// repaired by the socket's retransmissions on the fake clock.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "IcePortTestUtil.h"

namespace {

using namespace icetest;

// Two loopback sockets: what A sends to the A side goes to B from the B side, and back; once
// lossy, every fifth datagram in each direction is dropped.
class LossyRelay {
 public:
  LossyRelay() : thread_([this] { Run(); }) {}
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
  }
  zt_u16 SideA() const { return sideA_.Port(); }
  zt_u16 SideB() const { return sideB_.Port(); }
  void Connect(zt_u16 a, zt_u16 b) {
    portA_ = a;
    portB_ = b;
  }
  std::atomic<bool> lossy{false};
  std::atomic<int> dropped{0};

 private:
  void Run() {
    int n[2] = {0, 0};
    while (!stop_) {
      zt_u16 from = 0;
      std::vector<unsigned char> d = sideA_.Receive(2, &from);
      if (!d.empty() && portB_ && Pass(n[0])) sideB_.SendTo(d, portB_);
      d = sideB_.Receive(2, &from);
      if (!d.empty() && portA_ && Pass(n[1])) sideA_.SendTo(d, portA_);
    }
  }
  bool Pass(int& count) {
    if (!lossy) return true;
    if (++count % 5 == 0) {
      ++dropped;
      return false;
    }
    return true;
  }
  UdpPeer sideA_, sideB_;
  std::atomic<zt_u16> portA_{0}, portB_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ZTIcePortReliable : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    CreateControllingAndControlled(a, b);
  }
  bool Enable(PortSide<ZTIceP2pPort>& s) {
    bool ok = false;
    s.Run([&] { ok = s.port->enableReliability(1500, 512, 0, 0, 0, 0, 0, 0); });
    return ok;
  }
  PortSide<ZTIceP2pPort> a, b;
};

TEST_F(ZTIcePortReliable, SetUpRules) {
  bool ok = true;
  a.Run([&] { ok = a.port->enableReliability(0, 512, 0, 0, 0, 0, 0, 0); });
  EXPECT_FALSE(ok);
  a.Run([&] { ok = a.port->enableReliability(1500, 0, 0, 0, 0, 0, 0, 0); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(a.port->getReliableSocket(), nullptr);
  // Peer not known yet: the socket waits for the connected state to start.
  a.Run([&] { ok = a.port->enableReliability(1500, 512, 1200, 64, 4, 2, 300, 100); });
  ASSERT_TRUE(ok);
  ZTRelUdpSocket* socket = a.port->getReliableSocket();
  ASSERT_NE(socket, nullptr);
  EXPECT_NE(socket->getState(), RUSS_CONNECTED);
  // The selection gives the peer; the connected state starts the socket with its options.
  a.PairWith("127.0.0.1", b.LocalPort(), "ufragB", "password-of-b");
  a.Run([&] { ok = a.port->sendDummy(&a.pair); });
  ASSERT_TRUE(ok);
  ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
  EXPECT_EQ(socket->getState(), RUSS_CONNECTED);
  zt_u16 outstanding = 0;
  zt_u32 size = sizeof outstanding;
  ASSERT_EQ(socket->getSockOpt(RUSO_MAX_OUTSTANDING_SEGS, &outstanding, &size), 0);
  EXPECT_EQ(outstanding, 64);
  zt_u8 count = 0;
  size = sizeof count;
  ASSERT_EQ(socket->getSockOpt(RUSO_RETRANSMISSION_COUNT, &count, &size), 0);
  EXPECT_EQ(count, 4);
  ASSERT_TRUE(Enable(a));
  EXPECT_EQ(a.port->getReliableSocket(), socket);  // kept, with its options
  a.Run([&] { ok = a.port->disableReliability(); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(a.port->getReliableSocket(), nullptr);
  a.Run([&] { ok = a.port->disableReliability(); });
  EXPECT_TRUE(ok);
}

TEST_F(ZTIcePortReliable, TransferSurvivesALossyPathInOrder) {
  ZTFakeClockInstall(4000000);
  {
    LossyRelay relay;
    relay.Connect(a.LocalPort(), b.LocalPort());
    a.PairWith("127.0.0.1", relay.SideA(), "ufragB", "password-of-b");
    bool ok = false;
    a.Run([&] { ok = a.port->sendDummy(&a.pair); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(Eventually([&] { return b.checker.DummyCount() == 1; })) << Dump();
    EXPECT_EQ(b.checker.dummies[0].sourcePort, relay.SideB());
    ASSERT_TRUE(Enable(a));
    EXPECT_EQ(a.port->getReliableSocket()->getState(), RUSS_CONNECTED);  // peer known from the dummy
    ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
    ASSERT_TRUE(Enable(b));
    ASSERT_TRUE(b.SetState(ZT_PORT_CONNECTED));
    relay.lossy = true;
    std::vector<std::string> sent;
    for (int i = 0; i < 60; ++i) {
      std::string m = "segment-" + std::to_string(i);
      sent.push_back(m);
      a.Run([&] {
        ok = a.port->sendData("ignored", 1,
                              reinterpret_cast<const unsigned char*>(m.data()), static_cast<zt_u32>(m.size()));
      });
      ASSERT_TRUE(ok) << i;
    }
    const unsigned char reply[] = "reply";
    b.Run([&] { ok = b.port->sendData("ignored", 1, reply, 5); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(AdvanceUntil([&] { return b.connection.DataCount() == sent.size() && a.connection.DataCount() == 1; },
                             30000, 20))
        << Dump();
    EXPECT_EQ(b.connection.Data(), sent);
    EXPECT_EQ(a.connection.Data()[0], "reply");
    EXPECT_EQ(b.connection.DataPorts()[0], relay.SideB());
    EXPECT_GT(relay.dropped.load(), 0);
    // A datagram without the reliable bit is not data on a reliable port.
    UdpPeer stray;
    stray.SendTo({'h', 'e', 'l', 'l', 'o'}, b.LocalPort());
    stray.SendTo({'h', 'e', 'l', 'l', 'o'}, b.LocalPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(b.connection.DataCount(), sent.size());
  }
  ZTFakeClockRemove();
}

TEST_F(ZTIcePortReliable, SilentPeerClosesTheSocketAndTheConnectionHearsIt) {
  ZTFakeClockInstall(5000000);
  {
    UdpPeer silent;
    a.PairWith("127.0.0.1", silent.Port(), "ufragB", "password-of-b");
    bool ok = false;
    a.Run([&] { ok = a.port->sendDummy(&a.pair); });
    ASSERT_TRUE(ok);
    // Two retransmissions 100 and 200 ms apart, then the socket gives up.
    a.Run([&] { ok = a.port->enableReliability(1500, 512, 0, 0, 2, 0, 100, 0); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(a.SetState(ZT_PORT_CONNECTED));
    const unsigned char m[] = "lost";
    a.Run([&] { ok = a.port->sendData("ignored", 1, m, 4); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(AdvanceUntil(
        [&] {
          std::lock_guard<std::mutex> g(a.connection.lock);
          return !a.connection.connectionErrors.empty();
        },
        5000, 20))
        << Dump();
    EXPECT_EQ(a.connection.connectionErrors[0], 0x300001);
  }
  ZTFakeClockRemove();
}

}  // namespace
