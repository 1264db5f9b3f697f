// The kernel peers of the SIP tests read only what this process (the stack under test, the
// test's other sockets) sends them: what another program sends to their port, such as RTP
// sent to the host's ports, is left out, and the message after it is read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "SipKernelPeer.h"
#include "TransactionTestUtil.h"

namespace {

// An RTP packet (RFC 3550 fixed header, PCMU) as another program sends it.
const std::string kRtp = std::string("\x80\x00\x12\x34\x00\x00\x00\xa0\xde\xad\xbe\xef", 12) + std::string(160, '\xff');
const std::string kSip =
    "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";

sockaddr_in Loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// A socket that sent bytes to 127.0.0.1:port, over UDP or a TCP connection; -1 on failure.
int Send(int port, const std::string& bytes, bool udp) {
  const int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  const sockaddr_in a = Loopback(port);
  const sockaddr* to = reinterpret_cast<const sockaddr*>(&a);
  if (fd >= 0 && (udp || connect(fd, to, sizeof a) == 0) &&
      sendto(fd, bytes.data(), bytes.size(), 0, udp ? to : nullptr, udp ? sizeof a : 0) ==
          static_cast<ssize_t>(bytes.size())) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// The same from a child process (only system calls there), which then ends.
bool SendFromAnotherProcess(int port, const std::string& bytes, bool udp) {
  const pid_t pid = fork();
  if (pid == 0) _exit(Send(port, bytes, udp) >= 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SipKernelPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0); }
  void TearDown() override { IBaseApi::GetBaseFactory()->GetSocketManager()->Close(); }
};

TEST_F(SipKernelPeerTest, KernelPeerReadsOnlyWhatThisProcessSends) {
  for (bool udp : {true, false}) {
    SCOPED_TRACE(udp ? "UDP" : "TCP");
    siptest::KernelPeer peer(udp);
    ASSERT_TRUE(SendFromAnotherProcess(peer.port, kRtp, udp));
    if (!udp) {
      EXPECT_EQ(peer.Collect(50), "") << "the other program's connection is not taken";
    }
    const int ours = Send(peer.port, kSip, udp);
    ASSERT_GE(ours, 0);
    EXPECT_EQ(peer.Collect(), kSip);
    close(ours);
  }
}

TEST_F(SipKernelPeerTest, TransactionPeerReadsOnlyWhatThisProcessSends) {
  siptest::TransactionPeer peer;
  ASSERT_TRUE(SendFromAnotherProcess(peer.port, kRtp, true));
  const int ours = Send(peer.port, kSip, true);
  ASSERT_GE(ours, 0);
  std::string got;
  ASSERT_TRUE(peer.Receive(&got));
  EXPECT_EQ(got, kSip);
  close(ours);
}

}  // namespace
