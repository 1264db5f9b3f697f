#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "NetTestUtil.h"
#include "ZTPlatform.h"
#include "ZTSocket.h"
#include "ZtTestLog.h"

namespace {

using namespace ztnet;

using ZTSocketTest = ZtLogTest;

TEST_F(ZTSocketTest, OperationsBeforeSocketFailWithTheSameLine) {
  ZTSocket s;
  sockaddr_in a = Loopback(9);
  socklen_t len = sizeof a;
  char buf[8] = {0};
  ZTSocket other;
  struct Case {
    const char* name;
    std::function<bool()> failed;
  };
  const Case kCases[] = {
      {"bind", [&] { return !s.bind(Sa(a), sizeof a); }},
      {"sendto", [&] { return s.sendto(buf, 1, Sa(a), sizeof a) == -1; }},
      {"recvfrom", [&] { return s.recvfrom(buf, sizeof buf, Sa(a), &len) == -1; }},
      {"connect", [&] { return s.connect(Sa(a), sizeof a) == ZT_RET_NO_OBJECT; }},
      {"listen", [&] { return !s.listen(1); }},
      {"accept", [&] { return !s.accept(&other, Sa(a), &len, false); }},
      {"send", [&] { return s.send(buf, 1) == -1; }},
      {"recv", [&] { return s.recv(buf, sizeof buf, false) == -1; }},
      {"shutdown", [&] { return !s.shutdown(SHUT_RDWR); }},
  };
  for (const Case& c : kCases) {
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(c.failed()) << c.name;
    EXPECT_TRUE(Logged("you must call socket() first")) << c.name << Dump();
  }
  EXPECT_EQ(s.getFd(), -1);
  EXPECT_TRUE(s.close()) << "closing a closed socket is fine";
}

TEST_F(ZTSocketTest, NullArgumentsAreRefusedByName) {
  ZTSocket s;
  ASSERT_TRUE(s.socket(AF_INET, SOCK_DGRAM, 0, true));
  sockaddr_in a = Loopback(9);
  socklen_t len = sizeof a;
  char buf[8] = {0};
  ZTSocket other;
  struct Case {
    const char* name;
    std::function<bool()> refused;
  };
  const Case kCases[] = {
      {"addr", [&] { return !s.bind(nullptr, sizeof a); }},
      {"data", [&] { return s.sendto(nullptr, 1, Sa(a), sizeof a) == -1; }},
      {"dest", [&] { return s.sendto(buf, 1, nullptr, sizeof a) == -1; }},
      {"buf", [&] { return s.recvfrom(nullptr, sizeof buf, Sa(a), &len) == -1; }},
      {"src", [&] { return s.recvfrom(buf, sizeof buf, nullptr, &len) == -1; }},
      {"srclen", [&] { return s.recvfrom(buf, sizeof buf, Sa(a), nullptr) == -1; }},
      {"addr", [&] { return s.connect(nullptr, sizeof a) == ZT_RET_INVALID_ARG; }},
      {"new_sock", [&] { return !s.accept(nullptr, Sa(a), &len, false); }},
      {"peer", [&] { return !s.accept(&other, nullptr, &len, false); }},
      {"len", [&] { return !s.accept(&other, Sa(a), nullptr, false); }},
      {"data", [&] { return s.send(nullptr, 1) == -1; }},
      {"buf", [&] { return s.recv(nullptr, 1, false) == -1; }},
  };
  for (const Case& c : kCases) {
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_TRUE(Logged(std::string("<<BAD PTR>> ") + c.name + "(0x0)")) << c.name << Dump();
  }
}

TEST_F(ZTSocketTest, SecondSocketCallIsRefusedUntilClosed) {
  ZTSocket s;
  ASSERT_TRUE(s.socket(AF_INET, SOCK_DGRAM, 0, false));
  const int fd = s.getFd();
  EXPECT_GE(fd, 0);
  EXPECT_FALSE(s.socket(AF_INET, SOCK_DGRAM, 0, false));
  EXPECT_TRUE(Logged("socket() already called"));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(s.socket(0, false));
  EXPECT_TRUE(Logged("socket() already called"));
  EXPECT_EQ(s.getFd(), fd);
  EXPECT_TRUE(s.close());
  EXPECT_EQ(s.getFd(), -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
  EXPECT_TRUE(s.socket(AF_INET, SOCK_DGRAM, 0, false)) << "a closed socket opens again";
}

TEST_F(ZTSocketTest, FailedCreationIsLogged) {
  ZTSocket s;
  EXPECT_FALSE(s.socket(12345, SOCK_DGRAM, 0, false));
  EXPECT_TRUE(Logged("ZT_net_socket fail")) << Dump();
  EXPECT_EQ(s.getFd(), -1);
}

TEST_F(ZTSocketTest, UdpDatagramsGoBothWaysOnLoopback) {
  ZTSocket a;
  ZTSocket b;
  sockaddr_in aa = BindUdp(a, false);
  sockaddr_in ba = BindUdp(b, false);
  ASSERT_NE(aa.sin_port, 0);
  ASSERT_NE(ba.sin_port, 0);
  const char kText[] = "ping";
  EXPECT_EQ(a.sendto(kText, 4, Sa(ba), sizeof ba), 4);
  char buf[16] = {0};
  sockaddr_in from;
  socklen_t len = sizeof from;
  ASSERT_EQ(b.recvfrom(buf, sizeof buf, Sa(from), &len), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  EXPECT_EQ(from.sin_port, aa.sin_port);
  EXPECT_EQ(b.sendto("", 0, Sa(from), len), 0) << "an empty datagram";
  len = sizeof from;
  EXPECT_EQ(a.recvfrom(buf, sizeof buf, Sa(from), &len), 0);
}

TEST_F(ZTSocketTest, EmptyNonBlockingReceiveFailsWithoutALogLine) {
  ZTSocket s;
  ASSERT_NE(BindUdp(s, true).sin_port, 0);
  char buf[16];
  sockaddr_in from;
  socklen_t len = sizeof from;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(s.recvfrom(buf, sizeof buf, Sa(from), &len), -1);
  EXPECT_EQ(s.getlasterror(), ZT_RET_WOULD_BLOCK);
  EXPECT_FALSE(Logged("recvfrom fail")) << Dump();
}

TEST_F(ZTSocketTest, BindToAPortInUseFailsWithItsCode) {
  ZTSocket first;
  sockaddr_in a = BindUdp(first, false);
  ASSERT_NE(a.sin_port, 0);
  ZTSocket second;
  ASSERT_TRUE(second.socket(AF_INET, SOCK_DGRAM, 0, false));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(second.bind(Sa(a), sizeof a));
  EXPECT_TRUE(Logged("ZT_net_bind fail (-5)")) << Dump();
  EXPECT_EQ(second.getlasterror(), ZT_RET_ADDR_IN_USE) << "the error survives our own log lines";
  EXPECT_TRUE(Logged("Socket last error = 98")) << Dump();
}

TEST_F(ZTSocketTest, TakesOverADescriptorWithTheAskedBlockingMode) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  ZTSocket s;
  ASSERT_TRUE(s.socket(fd, true));
  EXPECT_EQ(s.getFd(), fd);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ZTSocket t;
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(t.socket(-1, false)) << "no descriptor to take over";
  EXPECT_EQ(t.getFd(), -1);
  EXPECT_TRUE(s.close());
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(ZTSocketTest, FailingCloseKeepsTheSocketOpen) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  ZTSocket s;
  ASSERT_TRUE(s.socket(fd, false));
  ASSERT_EQ(::close(fd), 0);  // gone underneath
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(s.close());
  EXPECT_TRUE(Logged("ZT_net_close fail")) << Dump();
  EXPECT_EQ(s.getFd(), fd);
  // Put a socket of ours back under that number for the destructor to close.
  const int spare = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(spare, 0);
  if (spare != fd) {
    ASSERT_EQ(dup2(spare, fd), fd);
    ::close(spare);
  }
  EXPECT_TRUE(s.close());
}

TEST_F(ZTSocketTest, TcpConnectAcceptSendAndReceiveOnLoopback) {
  ZTSocket server;
  ASSERT_TRUE(server.socket(AF_INET, SOCK_STREAM, 0, false));
  sockaddr_in sa = Loopback(0);
  ASSERT_TRUE(server.bind(Sa(sa), sizeof sa));
  socklen_t len = sizeof sa;
  ASSERT_EQ(getsockname(server.getFd(), Sa(sa), &len), 0);
  ASSERT_TRUE(server.listen(4));

  ZTSocket client;
  ASSERT_TRUE(client.socket(AF_INET, SOCK_STREAM, 0, false));
  EXPECT_EQ(client.connect(Sa(sa), sizeof sa), ZT_RET_OK);

  // Accepting into a socket that is open closes its old descriptor first.
  ZTSocket accepted;
  ASSERT_TRUE(accepted.socket(AF_INET, SOCK_DGRAM, 0, false));
  const int oldFd = accepted.getFd();
  sockaddr_in peer;
  len = sizeof peer;
  ASSERT_TRUE(server.accept(&accepted, Sa(peer), &len, false)) << Dump();
  EXPECT_TRUE(accepted.getFd() == oldFd || fcntl(oldFd, F_GETFD) == -1);
  int type = 0;
  socklen_t typeLen = sizeof type;
  ASSERT_EQ(getsockopt(accepted.getFd(), SOL_SOCKET, SO_TYPE, &type, &typeLen), 0);
  EXPECT_EQ(type, SOCK_STREAM);

  EXPECT_EQ(client.send("hello", 5), 5);
  char buf[16] = {0};
  EXPECT_EQ(accepted.recv(buf, 2, true), 2) << "peek";
  EXPECT_EQ(accepted.recv(buf, sizeof buf, false), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_TRUE(client.shutdown(SHUT_WR));
  EXPECT_EQ(accepted.recv(buf, sizeof buf, false), 0) << "the peer's end of stream";

  qxplatform::LogCaptureClear();
  ZTSocket udp;
  ASSERT_TRUE(udp.socket(AF_INET, SOCK_DGRAM, 0, false));
  EXPECT_FALSE(udp.listen(1));
  EXPECT_TRUE(Logged("ZT_net_listen fail (")) << Dump();
  EXPECT_FALSE(udp.accept(&accepted, Sa(peer), &len, false));
  EXPECT_TRUE(Logged("ZT_net_accept fail (")) << Dump();
  EXPECT_EQ(accepted.getFd(), -1) << "closed before the failing accept";
  EXPECT_FALSE(udp.shutdown(SHUT_RDWR));
  EXPECT_TRUE(Logged("ZT_net_shutdown fail (")) << Dump();
}

TEST_F(ZTSocketTest, NonBlockingConnectReportsInProgressOrSuccess) {
  ZTSocket server;
  ASSERT_TRUE(server.socket(AF_INET, SOCK_STREAM, 0, false));
  sockaddr_in sa = Loopback(0);
  ASSERT_TRUE(server.bind(Sa(sa), sizeof sa));
  socklen_t len = sizeof sa;
  ASSERT_EQ(getsockname(server.getFd(), Sa(sa), &len), 0);
  ASSERT_TRUE(server.listen(4));
  ZTSocket client;
  ASSERT_TRUE(client.socket(AF_INET, SOCK_STREAM, 0, true));
  const zt_ret rc = client.connect(Sa(sa), sizeof sa);
  EXPECT_TRUE(rc == ZT_RET_OK || rc == ZT_RET_WOULD_BLOCK) << rc;
}

}  // namespace
