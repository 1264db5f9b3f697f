// The media engine's copy of ZTSocket: the operations it keeps, and a receive failure that it
// reports without a line of its own.
#include <gtest/gtest.h>

#include <string>

#include "../NetTestUtil.h"
#include "ZTSocket.h"
#include "ZtTestLog.h"

namespace {

using namespace ztnet;

using ZTSocketMediaTest = ZtLogTest;

TEST_F(ZTSocketMediaTest, UdpDatagramsGoBothWaysOnLoopback) {
  ZTSocket a;
  ZTSocket b;
  sockaddr_in aa = BindUdp(a, false);
  sockaddr_in ba = BindUdp(b, false);
  ASSERT_NE(aa.sin_port, 0);
  ASSERT_NE(ba.sin_port, 0);
  EXPECT_EQ(a.sendto("rtp", 3, Sa(ba), sizeof ba), 3);
  char buf[16] = {0};
  sockaddr_in from;
  socklen_t len = sizeof from;
  ASSERT_EQ(b.recvfrom(buf, sizeof buf, Sa(from), &len), 3);
  EXPECT_EQ(std::string(buf, 3), "rtp");
  EXPECT_EQ(from.sin_port, aa.sin_port);
  EXPECT_TRUE(a.close());
  EXPECT_EQ(a.getFd(), -1);
  EXPECT_TRUE(a.socket(AF_INET, SOCK_DGRAM, 0, false)) << "opens again after close";
}

TEST_F(ZTSocketMediaTest, EmptyNonBlockingReceiveFailsWithoutALineOfItsOwn) {
  ZTSocket s;
  ASSERT_NE(BindUdp(s, true).sin_port, 0);
  char buf[16];
  sockaddr_in from;
  socklen_t len = sizeof from;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(s.recvfrom(buf, sizeof buf, Sa(from), &len), -1);
  EXPECT_FALSE(Logged("ZT_net_recvfrom fail")) << Dump();
  EXPECT_TRUE(Logged("<PAL> recvfrom fail: ")) << "the platform's own two lines" << Dump();
}

TEST_F(ZTSocketMediaTest, ChecksAndFailuresAreLogged) {
  ZTSocket s;
  sockaddr_in a = Loopback(0);
  EXPECT_FALSE(s.bind(Sa(a), sizeof a));
  EXPECT_TRUE(Logged("you must call socket() first"));
  ASSERT_TRUE(s.socket(AF_INET, SOCK_DGRAM, 0, false));
  EXPECT_FALSE(s.socket(AF_INET, SOCK_DGRAM, 0, false));
  EXPECT_TRUE(Logged("socket() already called"));
  EXPECT_EQ(s.sendto(nullptr, 1, Sa(a), sizeof a), -1);
  EXPECT_TRUE(Logged("<<BAD PTR>> data(0x0)")) << Dump();
  ZTSocket first;
  sockaddr_in taken = BindUdp(first, false);
  ASSERT_NE(taken.sin_port, 0);
  EXPECT_FALSE(s.bind(Sa(taken), sizeof taken));
  EXPECT_TRUE(Logged("ZT_net_bind fail (-5)")) << Dump();
}

}  // namespace
