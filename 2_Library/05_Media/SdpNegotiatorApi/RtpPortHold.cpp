#include "RtpPortHold.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A UDP socket bound to port on every address, IPv6 and IPv4 where the host has both; -1 when
// the port is in use or no socket can be had.
int BindAny(uint32_t port) {
  int one = 1;
  int zero = 0;
  int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in6 a;
    memset(&a, 0, sizeof a);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) == 0 &&
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      return fd;
    }
    bool inUse = errno == EADDRINUSE;
    close(fd);
    if (inUse) return -1;
  }
  // No IPv6 on this host: the IPv4 addresses alone.
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool RtpPortHold::Take(uint32_t port) {
  Release();
  if (port == 0 || port + 1 > 65535) return false;
  fd_[0] = BindAny(port);
  fd_[1] = fd_[0] < 0 ? -1 : BindAny(port + 1);
  if (fd_[1] < 0) {
    Release();
    return false;
  }
  return true;
}

void RtpPortHold::Release() {
  for (int& fd : fd_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
