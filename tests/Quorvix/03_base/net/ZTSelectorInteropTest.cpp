// UDP and TCP echo through ZTSocket and ZTSelector against socat on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestUtil.h"
#include "TestPeers.h"
#include "ZTPlatform.h"
#include "ZTSelector.h"
#include "ZTSocket.h"
#include "ZtTestLog.h"

namespace {

using namespace ztnet;

// What one selector callback saw, and what it read.
struct Echo {
  ZTSocket* socket;
  zt_selector_event_type events = 0;
  std::string received;
  int calls = 0;

  static void OnEvent(int, zt_selector_event_type events, void* arg) {
    Echo* self = static_cast<Echo*>(arg);
    ++self->calls;
    self->events = events;
  }
};

class ZTSelectorInteropTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(qxtest::HaveProgram("socat")) << "socat is a required test peer (tools/setup installs it)";
    ASSERT_TRUE(selector.init());
  }
  ZTSelector selector;
  qxtest::PeerProcess peer;
};

TEST_F(ZTSelectorInteropTest, UdpEchoRunsThroughTheSelector) {
  const int port = qxtest::FreeLoopbackPort(true);
  ASSERT_GT(port, 0);
  ASSERT_TRUE(peer.Start({"socat", "-T5", "UDP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                          "PIPE"}));
  ZTSocket s;
  ASSERT_NE(BindUdp(s, true).sin_port, 0);
  Echo echo;
  echo.socket = &s;
  ASSERT_TRUE(selector.addSocket(&s, ZT_SELECTOR_READ, &Echo::OnEvent, &echo));
  const sockaddr_in to = Loopback(port);

  const std::vector<std::string> kDatagrams = {"first", std::string(1200, 'm'), "third datagram"};
  bool peerUp = false;
  for (size_t i = 0; i < kDatagrams.size(); ++i) {
    const std::string& text = kDatagrams[i];
    // The first datagram is repeated until socat listens.
    for (int attempt = 0; attempt < (peerUp ? 1 : 100); ++attempt) {
      ASSERT_EQ(s.sendto(text.data(), static_cast<zt_u32>(text.size()), Sa(to), sizeof to),
                static_cast<zt_s32>(text.size()));
      zt_u32 ms = peerUp ? 3000 : 50;
      const zt_selector_ret r = selector.select(&ms);
      ASSERT_NE(r, -1) << Dump();
      if (r == 1) break;
    }
    peerUp = true;
    ASSERT_EQ(echo.events, ZT_SELECTOR_READ) << "no echo of datagram " << i;
    echo.events = 0;
    char buf[2048];
    sockaddr_in from;
    socklen_t len = sizeof from;
    const zt_s32 n = s.recvfrom(buf, sizeof buf, Sa(from), &len);
    ASSERT_EQ(n, static_cast<zt_s32>(text.size())) << i;
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), text);
    EXPECT_EQ(from.sin_port, to.sin_port);
    // Echoes of repeated first datagrams are read away.
    while (s.recvfrom(buf, sizeof buf, Sa(from), &len) >= 0) {
      len = sizeof from;
    }
  }
}

TEST_F(ZTSelectorInteropTest, TcpConnectSendAndReceiveRunThroughTheSelector) {
  const int port = qxtest::FreeLoopbackPort(false);
  ASSERT_GT(port, 0);
  ASSERT_TRUE(peer.Start({"socat", "-T5", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                          "PIPE"}));
  ASSERT_TRUE(qxtest::WaitForTcpListen(port, 5000));

  ZTSocket s;
  ASSERT_TRUE(s.socket(AF_INET, SOCK_STREAM, 0, true));
  const sockaddr_in to = Loopback(port);
  const zt_ret rc = s.connect(Sa(to), sizeof to);
  ASSERT_TRUE(rc == ZT_RET_OK || rc == ZT_RET_WOULD_BLOCK) << rc;

  // Connected once writable with no pending error.
  Echo echo;
  ASSERT_TRUE(selector.addSocket(&s, ZT_SELECTOR_WRITE, &Echo::OnEvent, &echo));
  zt_u32 ms = 3000;
  ASSERT_EQ(selector.select(&ms), 1);
  EXPECT_EQ(echo.events, ZT_SELECTOR_WRITE);
  int soError = -1;
  socklen_t errLen = sizeof soError;
  ASSERT_EQ(ZT_net_getsockopt(s.getFd(), SOL_SOCKET, SO_ERROR, &soError, &errLen), ZT_RET_OK);
  EXPECT_EQ(soError, 0);

  const std::string kText = "hello over tcp";
  EXPECT_EQ(s.send(kText.data(), static_cast<zt_u32>(kText.size())), static_cast<zt_s32>(kText.size()));
  ASSERT_TRUE(selector.modifySocketEventType(&s, ZT_SELECTOR_READ));
  std::string received;
  while (received.size() < kText.size()) {
    ms = 3000;
    echo.events = 0;
    ASSERT_EQ(selector.select(&ms), 1) << "no echo after " << received.size() << " bytes";
    ASSERT_EQ(echo.events, ZT_SELECTOR_READ);
    char buf[256];
    const zt_s32 n = s.recv(buf, sizeof buf, false);
    ASSERT_GT(n, 0);
    received.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(received, kText);

  // Our end of stream travels through socat and comes back as its own.
  EXPECT_TRUE(s.shutdown(SHUT_WR));
  ms = 3000;
  ASSERT_EQ(selector.select(&ms), 1);
  char buf[16];
  EXPECT_EQ(s.recv(buf, sizeof buf, false), 0);
  EXPECT_TRUE(selector.removeSocket(&s));
  EXPECT_TRUE(s.close());
}

}  // namespace
