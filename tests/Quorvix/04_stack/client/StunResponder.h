// A hand-played STUN server on 127.0.0.1:3478 inside the test's namespace: Binding requests get
// a success with XOR-MAPPED-ADDRESS (RFC 5389 15.2), Allocate requests a 403 error (RFC 5766
// 6.2), so gathering ends at once with host and server-reflexive candidates.
#ifndef CLIENT_STUN_RESPONDER_H
#define CLIENT_STUN_RESPONDER_H

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "IcePortTestUtil.h"

namespace clienttest {

class StunResponder {
 public:
  bool Start() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3478);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  // While held, answers wait; releasing sends them in order.
  void Hold(bool on) {
    std::lock_guard<std::mutex> g(m_mu);
    m_hold = on;
  }
  ~StunResponder() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }

 private:
  void Run() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      Flush();
      if (poll(&p, 1, 20) <= 0) continue;
      unsigned char buf[1500];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n < 20 || buf[4] != 0x21 || buf[5] != 0x12 || buf[6] != 0xA4 || buf[7] != 0x42) continue;
      zt_u16 type = static_cast<zt_u16>(buf[0] << 8 | buf[1]);
      std::vector<unsigned char> reply;
      if (type == 0x0001)
        reply = icetest::StunMessage(0x0101, buf + 8, icetest::XorMapped(ntohs(from.sin_port)));
      else if (type == 0x0003)
        reply = icetest::StunMessage(0x0113, buf + 8, {0x00, 0x09, 0, 4, 0, 0, 4, 3});
      else
        continue;
      {
        std::lock_guard<std::mutex> g(m_mu);
        m_waiting.emplace_back(from, reply);
      }
      Flush();
    }
  }
  void Flush() {
    std::lock_guard<std::mutex> g(m_mu);
    if (m_hold) return;
    for (auto& w : m_waiting)
      sendto(m_fd, w.second.data(), w.second.size(), 0, reinterpret_cast<const sockaddr*>(&w.first), sizeof w.first);
    m_waiting.clear();
  }

  int m_fd = -1;
  std::mutex m_mu;
  bool m_hold = false;
  std::vector<std::pair<sockaddr_in, std::vector<unsigned char>>> m_waiting;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace clienttest

#endif
