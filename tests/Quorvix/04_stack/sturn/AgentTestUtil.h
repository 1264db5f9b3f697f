// Shared by the transceiver, agent and TURN tests: an event driver to run agents on, a call
// run synchronously on that driver, recording listeners, a plain UDP peer socket, and waits
// that give up after a few seconds.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPeers.h"
#include "ZTEventDriver.h"
#include "ZTStunDatagramTransceiver.h"
#include "ZTSturnAgent.h"

namespace agenttest {

// A port on 127.0.0.1 for the transceiver under test, below the kernel's ephemeral range, where
// other programs' datagrams (RTP among them) sent to the host's ports do not land.
inline zt_u16 LoopbackTestPort() { return static_cast<zt_u16>(qxtest::FreeLoopbackPort(true)); }

template <class Pred>
bool Eventually(Pred pred, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs a function on an event driver's thread and waits for it.
class Runner : public ZTEventDriverMsgListener {
 public:
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void* data) override {
    (*static_cast<std::function<void()>*>(data))();
  }
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*) override {}
  void Run(ZTEventDriver* driver, std::function<void()> fn) { driver->sendMessage(this, 1, nullptr, &fn); }
};

struct Response {
  bool success;
  zt_u16 code;
  std::string reason;
  ZTRefPtr<ZTSturnMessage> response;
  ZTRefPtr<ZTSturnMessage> request;
  std::string ip;
  zt_u16 port;
};

// Records what an agent reports; the server side may answer by itself.
class Recorder : public ZTSturnStunClientListener, public ZTSturnServerListener {
 public:
  std::mutex lock;
  std::vector<Response> responses;
  std::vector<ZTRefPtr<ZTSturnMessage>> timeouts;
  std::vector<ZTRefPtr<ZTSturnMessage>> requests;
  std::vector<std::string> data;
  // What the server side does with a request (default: answer with success).
  std::function<void(ZTSturnAgent*, ZTSturnMessage*, const std::string&, zt_u16)> onRequest;
  bool answer = true;

  void onReceiveSuccessResponse(ZTSturnAgent*, ZTSturnMessage* response, ZTSturnMessage* request, ZTString ip,
                                zt_u16 port) override {
    std::lock_guard<std::mutex> g(lock);
    responses.push_back(Response{true, 0, "", ZTRefPtr<ZTSturnMessage>(response), ZTRefPtr<ZTSturnMessage>(request),
                                 ip.getString(), port});
  }
  void onReceiveErrorResponse(ZTSturnAgent*, zt_u16 code, ZTString reason, ZTSturnMessage* response,
                              ZTSturnMessage* request, ZTString ip, zt_u16 port) override {
    std::lock_guard<std::mutex> g(lock);
    responses.push_back(Response{false, code, reason.getString(), ZTRefPtr<ZTSturnMessage>(response),
                                 ZTRefPtr<ZTSturnMessage>(request), ip.getString(), port});
  }
  void onTimeoutRequest(ZTSturnAgent*, ZTSturnMessage* request, ZTString, zt_u16) override {
    std::lock_guard<std::mutex> g(lock);
    timeouts.push_back(ZTRefPtr<ZTSturnMessage>(request));
  }
  void onReceiveRequest(ZTSturnAgent* agent, ZTSturnMessage* request, ZTString ip, zt_u16 port) override {
    {
      std::lock_guard<std::mutex> g(lock);
      requests.push_back(ZTRefPtr<ZTSturnMessage>(request));
    }
    if (onRequest) {
      onRequest(agent, request, ip.getString(), port);
    } else if (answer) {
      ZTRefPtr<ZTSturnMessage> response;
      if (ZTSturnAgent::createSuccessResponse(request, response)) agent->sendResponse(response.get(), true);
    }
  }
  void onReceiveData(ZTSturnAgent*, const unsigned char* d, zt_u32 n, zt_s32, sockaddr*) override {
    std::lock_guard<std::mutex> g(lock);
    data.emplace_back(reinterpret_cast<const char*>(d), n);
  }
  size_t Count(const std::vector<Response>& v) {
    std::lock_guard<std::mutex> g(lock);
    return v.size();
  }
  size_t ResponseCount() {
    std::lock_guard<std::mutex> g(lock);
    return responses.size();
  }
  size_t RequestCount() {
    std::lock_guard<std::mutex> g(lock);
    return requests.size();
  }
};

// A plain UDP socket on loopback for a test to play a peer or a server with.
class UdpPeer {
 public:
  explicit UdpPeer(const char* ip = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (strcmp(ip, "127.0.0.1") == 0) {
      port_ = static_cast<zt_u16>(qxtest::BindLoopbackUdp(fd_));
      return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(fd_); }
  zt_u16 Port() const { return port_; }
  void SendTo(const std::vector<unsigned char>& d, zt_u16 port, const char* ip = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram within ms, or empty; from receives the sender's port.
  std::vector<unsigned char> Receive(int ms = 2000, zt_u16* from = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return {};
    std::vector<unsigned char> buf(4096);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return {};
    if (from) *from = ntohs(a.sin_port);
    buf.resize(static_cast<size_t>(n));
    return buf;
  }

 private:
  int fd_;
  zt_u16 port_ = 0;
};

}  // namespace agenttest
