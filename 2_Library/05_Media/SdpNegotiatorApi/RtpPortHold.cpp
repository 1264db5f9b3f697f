#include "RtpPortHold.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex& Lock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
RtpPortHold* g_holds = nullptr;  // under Lock()

// A UDP socket bound to port on every address, IPv6 and IPv4 where the host has both; -1 with
// errno set when the port is in use or no socket can be had. No SO_REUSEADDR: a port that
// another socket has, whether it shares or not, is refused.
int BindAny(uint32_t port) {
  int zero = 0;
  int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in6 a;
    memset(&a, 0, sizeof a);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      return fd;
    }
    int error = errno;
    close(fd);
    if (error == EADDRINUSE) {
      errno = error;
      return -1;
    }
  } else if (errno != EAFNOSUPPORT) {
    return -1;  // out of descriptors or memory: an IPv4 socket would fail alike
  }
  // No IPv6 on this host: the IPv4 addresses alone.
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

int RtpPortHold::Take(uint32_t port) {
  std::lock_guard<std::mutex> guard(Lock());
  ReleaseLocked();
  if (port == 0 || port + 1 > 65535) return EINVAL;
  fd_[0] = BindAny(port);
  int error = fd_[0] < 0 ? errno : 0;
  if (error == 0) {
    fd_[1] = BindAny(port + 1);
    error = fd_[1] < 0 ? errno : 0;
  }
  if (error != 0) {
    ReleaseLocked();
    return error;
  }
  port_ = port;
  next_ = g_holds;
  g_holds = this;
  return 0;
}

void RtpPortHold::Release() {
  std::lock_guard<std::mutex> guard(Lock());
  ReleaseLocked();
}

void RtpPortHold::ReleaseLocked() {
  for (RtpPortHold** at = &g_holds; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  next_ = nullptr;
  port_ = 0;
  for (int& fd : fd_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool RtpPortHold::Held() const {
  std::lock_guard<std::mutex> guard(Lock());
  return fd_[0] >= 0;
}

uint32_t RtpPortHold::Port() const {
  std::lock_guard<std::mutex> guard(Lock());
  return port_;
}

void RtpPortHold::HandOver(uint32_t port) {
  std::lock_guard<std::mutex> guard(Lock());
  for (RtpPortHold* hold = g_holds; hold != nullptr; hold = hold->next_) {
    if (hold->port_ == port) {
      hold->ReleaseLocked();
      return;
    }
  }
}
