#include "TestPeers.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

bool Bindable(int port, int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::set<int> ReadPorts(const std::string& path) {
  std::set<int> ports;
  std::ifstream in(path);
  int p = 0;
  while (in >> p) ports.insert(p);
  return ports;
}

// Enough ports to use up more than one block of a process.
constexpr int kMany = 40;

TEST(FreeLoopbackPortTest, EvenPortsBelowTheEphemeralRangeFreeWithTheirPairAndNeverRepeated) {
  int ephemeralLow = 0;
  int ephemeralHigh = 0;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  ASSERT_TRUE(range >> ephemeralLow >> ephemeralHigh);
  std::set<int> seen;
  for (int i = 0; i < kMany; ++i) {
    const int p = qxtest::FreeLoopbackPort(i % 2 == 0);
    ASSERT_GT(p, 1024);
    EXPECT_EQ(p % 2, 0) << p;
    EXPECT_TRUE(p < ephemeralLow || p > ephemeralHigh) << p << " is one the kernel may pick";
    for (int q : {p, p + 1}) {
      EXPECT_TRUE(Bindable(q, SOCK_STREAM)) << q;
      EXPECT_TRUE(Bindable(q, SOCK_DGRAM)) << q;
    }
    EXPECT_TRUE(seen.insert(p).second) << p << " handed out twice";
  }
}

// A block is the caller's whole: no port of it is handed out again, as a port or in a block.
TEST(FreeLoopbackPortTest, BlocksAreFreeAndNeverShared) {
  EXPECT_EQ(qxtest::FreeLoopbackBlock(33), -1);
  EXPECT_EQ(qxtest::FreeLoopbackBlock(0), -1);
  const int first = qxtest::FreeLoopbackPort(true);  // a block partly handed out already
  std::set<int> blockPorts;
  for (int ports : {16, 32, 4}) {
    const int base = qxtest::FreeLoopbackBlock(ports);
    ASSERT_GT(base, 1024);
    EXPECT_EQ(base % 2, 0) << base;
    for (int p = base; p < base + ports; ++p) {
      EXPECT_TRUE(Bindable(p, SOCK_DGRAM)) << p;
      EXPECT_TRUE(blockPorts.insert(p).second) << p << " in two blocks";
    }
  }
  EXPECT_EQ(blockPorts.count(first), 0u);
  for (int i = 0; i < kMany; ++i) {
    const int p = qxtest::FreeLoopbackPort(true);
    EXPECT_EQ(blockPorts.count(p) + blockPorts.count(p + 1), 0u) << p << " lies in a block handed out";
  }
}

TEST(FreeLoopbackPortTest, AnotherRunningProcessIsHandedOtherPorts) {
  const std::string out = "port-claimer-" + std::to_string(getpid()) + ".txt";
  qxtest::PeerProcess claimer;
  ASSERT_TRUE(claimer.Start({QX_PORT_CLAIMER, std::to_string(kMany)}, out));
  std::set<int> theirs;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((theirs = ReadPorts(out)).size() < static_cast<size_t>(kMany) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(theirs.size(), static_cast<size_t>(kMany));
  // The claimer binds none of its ports, so only its hold on them keeps ours apart.
  for (int i = 0; i < kMany; ++i) {
    const int p = qxtest::FreeLoopbackPort(true);
    EXPECT_EQ(theirs.count(p), 0u) << p << " handed to both processes";
  }
  claimer.Stop();
  unlink(out.c_str());
}

}  // namespace
