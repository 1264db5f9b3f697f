// Loopback helpers of the transport controller tests: TT_Address values, plain sockets of the
// test, and a thread-safe record of what a callback received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPeers.h"
#include "ttController.h"

namespace tttest {

inline TT_Address V4(const char* ip, uint16_t port) {
  TT_Address a;
  memset(&a, 0, sizeof a);
  a.ipVersion = 4;
  inet_pton(AF_INET, ip, a.addr);
  a.port = htons(port);
  return a;
}

inline TT_Address V6(const char* ip, uint16_t port) {
  TT_Address a;
  memset(&a, 0, sizeof a);
  a.ipVersion = 6;
  inet_pton(AF_INET6, ip, a.addr);
  a.port = htons(port);
  return a;
}

// A plain UDP socket of the test bound to ip; port 0 takes a port below the kernel's ephemeral
// range, where other programs' datagrams (RTP among them) sent to the host's ports do not land.
struct PlainUdp {
  int fd = -1;
  uint16_t port = 0;
  int family = AF_INET;
  explicit PlainUdp(const char* ip = "127.0.0.1", uint16_t p = 0) {
    family = strchr(ip, ':') ? AF_INET6 : AF_INET;
    fd = socket(family, SOCK_DGRAM, 0);
    if (p == 0 && Bind(ip, static_cast<uint16_t>(qxtest::FreeLoopbackPort(true)))) return;
    Bind(ip, p);
  }
  bool Bind(const char* ip, uint16_t p) {
    sockaddr_storage ss;
    memset(&ss, 0, sizeof ss);
    socklen_t len;
    if (family == AF_INET) {
      sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(p);
      inet_pton(AF_INET, ip, &a->sin_addr);
      len = sizeof *a;
    } else {
      sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(p);
      inet_pton(AF_INET6, ip, &a->sin6_addr);
      len = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return false;
    len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    timeval tv = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return true;
  }
  ~PlainUdp() {
    if (fd >= 0) close(fd);
  }
  bool SendTo(const std::string& data, const char* ip, uint16_t p) const {
    sockaddr_storage ss;
    memset(&ss, 0, sizeof ss);
    socklen_t len;
    if (family == AF_INET) {
      sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(p);
      inet_pton(AF_INET, ip, &a->sin_addr);
      len = sizeof *a;
    } else {
      sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(p);
      inet_pton(AF_INET6, ip, &a->sin6_addr);
      len = sizeof *a;
    }
    return sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&ss), len) ==
           static_cast<ssize_t>(data.size());
  }
  // One datagram, or "" after the 2 s receive time-out.
  std::string Recv() const {
    char buf[2048];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }
};

// What a TT_RECVCB / TT_SENDCB was given, with arrival times and threads.
struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> packets;
  std::vector<std::chrono::steady_clock::time_point> times;
  std::vector<std::thread::id> threads;

  static void Callback(const void* p, unsigned n, void* user) {
    Received* r = static_cast<Received*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->packets.emplace_back(static_cast<const char*>(p), n);
    r->times.push_back(std::chrono::steady_clock::now());
    r->threads.push_back(std::this_thread::get_id());
    r->cv.notify_all();
  }
  bool WaitFor(size_t count, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return packets.size() >= count; });
  }
  std::vector<std::string> Packets() {
    std::lock_guard<std::mutex> lock(m);
    return packets;
  }
};

}  // namespace tttest
