// The relay port without a TURN server: what create accepts, a port without the relayed bit,
// and an Allocate nobody answers on the fake clock.
#include <gtest/gtest.h>

#include "IcePortTestUtil.h"

namespace {

using namespace icetest;

class ZTIceRelayPortTest : public ZtLogTest {};

TEST_F(ZTIceRelayPortTest, CreateNeedsATurnServerAbovePort1024AndCategoryUpTo5) {
  struct Case {
    const char* what;
    std::string server;
    zt_u16 port;
    zt_candidate_type category;
    bool ok;
  } cases[] = {
      {"port 1025", "127.0.0.1", 1025, 4, true},
      {"port 1024", "127.0.0.1", 1024, 4, false},
      {"no server address", "", 3478, 4, false},
      {"category 5", "127.0.0.1", 3478, 5, true},
      {"category 6", "127.0.0.1", 3478, 6, false},
  };
  for (const Case& c : cases) {
    PortSide<ZTIceRelayPort> side;
    PortArgs a;
    a.server = c.server;
    a.server_port = c.port;
    a.category = c.category;
    EXPECT_EQ(side.Create(a), c.ok) << c.what;
    if (c.what == std::string("port 1024")) {
      EXPECT_TRUE(Logged("( KICE)invalid server info 127.0.0.1:1024")) << Dump();
    }
  }
}

TEST_F(ZTIceRelayPortTest, WithoutTheRelayedBitGatherStartsTheSocketAndReportsNothing) {
  UdpPeer server;
  PortSide<ZTIceRelayPort> side;
  PortArgs a;
  a.category = ZT_CAND_HOST;
  a.server_port = server.Port();
  ASSERT_TRUE(side.Create(a));
  ASSERT_TRUE(side.Gather()) << Dump();
  EXPECT_TRUE(server.Receive(300).empty());
  EXPECT_EQ(side.connection.GatherCount(), 0u);
  EXPECT_GT(side.port->getRecvBufferSize(), 0u);  // the socket is open
}

TEST_F(ZTIceRelayPortTest, UnansweredAllocateReportsCode6OnceAfter39500Ms) {
  ZTFakeClockInstall(3000000);
  {
    UdpPeer server;
    PortSide<ZTIceRelayPort> side;
    PortArgs a;
    a.category = ZT_CAND_RELAY;
    a.server_port = server.Port();
    a.user = "u";
    a.password = "p";
    ASSERT_TRUE(side.Create(a));
    ASSERT_TRUE(side.Gather()) << Dump();
    std::vector<unsigned char> allocate = server.Receive(2000);
    ASSERT_GE(allocate.size(), 20u);
    EXPECT_EQ(allocate[0], 0x00);
    EXPECT_EQ(allocate[1], 0x03);  // Allocate request (RFC 5766 6.1)
    EXPECT_FALSE(AdvanceUntil([&] { return side.connection.GatherCount() > 0; }, 39000, 100));
    // A driver that lags behind the clock only makes it later.
    ASSERT_TRUE(AdvanceUntil([&] { return side.connection.GatherCount() > 0; }, 20000, 100)) << Dump();
    AdvanceUntil([] { return false; }, 1000, 100);
    ASSERT_EQ(side.connection.GatherCount(), 1u);
    Gather g = side.connection.gathers[0];
    EXPECT_EQ(g.type, 4);
    EXPECT_EQ(g.state, 5);
    EXPECT_EQ(g.code, 6);
  }
  ZTFakeClockRemove();
}

}  // namespace
