// A plain UDP socket on 127.0.0.1 that plays the other end of a connection byte by byte.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "RudpTestUtil.h"
#include "TestPeers.h"

namespace rudptest {

class RawPeer {
 public:
  RawPeer() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    addr = Loopback(static_cast<uint16_t>(qxtest::BindLoopbackUdp(fd)));
  }
  ~RawPeer() { ::close(fd); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  void SendTo(const sockaddr_in& to, const Bytes& b) {
    ASSERT_EQ(::sendto(fd, b.data(), b.size(), 0, Sa(to), sizeof to), static_cast<ssize_t>(b.size()));
  }
  // One datagram within ms of real time; empty when none came.
  Bytes Recv(int ms = 2000) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return Bytes();
    Bytes b(8192);
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, b.data(), b.size(), 0, Sa(from), &len);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }

  int fd;
  sockaddr_in addr;
};

}  // namespace rudptest
