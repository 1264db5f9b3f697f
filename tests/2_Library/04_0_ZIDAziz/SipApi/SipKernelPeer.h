// A kernel socket on loopback for the stack tests, pumping the stack while it waits.
#ifndef QX_TESTS_SIPAPI_SIPKERNELPEER_H
#define QX_TESTS_SIPAPI_SIPKERNELPEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SipTcpTestUtil.h"
#include "TestPeers.h"

namespace siptest {

// A kernel socket bound on 127.0.0.1 (a free port, written to *port): UDP, or a listening TCP
// socket. No SO_REUSEADDR on UDP: there a port-0 bind may then hand out a port another such
// socket (of any test process) holds, and the newer socket takes every datagram sent to it.
inline int OpenLoopbackSocket(bool udp, int* port) {
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (!udp) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  if (!udp) listen(fd, 4);
  return fd;
}

// The next connection to a listening socket from this process (the stack under test); others'
// are closed. -1 when none is waiting.
inline int Accept(int listener, int flags = 0) {
  for (;;) {
    sockaddr_storage from = {};
    socklen_t length = sizeof from;
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, flags);
    if (fd < 0 || qxtest::FromThisProcess(reinterpret_cast<sockaddr*>(&from), length, false)) return fd;
    std::fprintf(stderr, "peer: a connection from another process left out\n");
    close(fd);
  }
}

// The whole messages of a stretch of received bytes, in order; each ends where its
// Content-Length says (0 without one).
inline std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t head = text.find("\r\n\r\n", at);
    if (head == std::string::npos) break;
    size_t length = 0;
    size_t cl = text.find("\r\nContent-Length: ", at);
    if (cl != std::string::npos && cl < head) length = std::stoul(text.substr(cl + 18));
    out.push_back(text.substr(at, head + 4 + length - at));
    at = head + 4 + length;
  }
  return out;
}

// A kernel socket on loopback: UDP, or a TCP listener with its first accepted connection.
class KernelPeer {
 public:
  explicit KernelPeer(bool udp) : _udp(udp) {
    _fd = OpenLoopbackSocket(udp, &port);
    timeval tv = {0, 2000};
    setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~KernelPeer() {
    if (_conn >= 0) close(_conn);
    close(_fd);
  }
  // Whatever arrived so far (pumping the stack meanwhile).
  std::string Collect(int ms = 300) {
    std::string got;
    int idle = 0;
    for (int i = 0; i < ms && idle < 30; ++i) {
      if (!got.empty()) ++idle;
      siptest::PumpOnce();
      if (!_udp && _conn < 0) {
        _conn = Accept(_fd);
        if (_conn >= 0) {
          timeval tv = {0, 1000};
          setsockopt(_conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
        continue;
      }
      char buffer[70000];
      sockaddr_in from = {};
      socklen_t fromLength = sizeof from;
      ssize_t n = recvfrom(_udp ? _fd : _conn, buffer, sizeof buffer, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n > 0 && _udp &&
          (_only != 0 ? from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(from.sin_port) != _only
                      : !qxtest::FromThisProcess(reinterpret_cast<sockaddr*>(&from), fromLength, true))) {
        std::fprintf(stderr, "KernelPeer %d: %zd bytes from port %d left out\n", port, n,
                     ntohs(from.sin_port));
        continue;
      }
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // The first message to arrive whose start line begins with prefix; retransmissions of
  // earlier messages are passed over. Empty when none came.
  std::string Next(const std::string& prefix) {
    for (int round = 0; round < 10; ++round) {
      for (const std::string& one : Messages(Collect())) {
        if (one.rfind(prefix, 0) == 0) return one;
      }
    }
    return "";
  }
  void SendTo(int to, const std::string& bytes) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(to));
    sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // From now on only datagrams from 127.0.0.1:stackPort count (the stack under test), not
  // those of the test's other sockets either; until then those of this process count.
  void OnlyFrom(int stackPort) { _only = stackPort; }
  int port = 0;

 private:
  bool _udp;
  int _only = 0;
  int _fd = -1;
  int _conn = -1;
};

}  // namespace siptest

#endif
