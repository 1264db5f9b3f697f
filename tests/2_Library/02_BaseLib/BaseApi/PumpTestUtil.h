// Shared pieces of the socket and pump tests: loopback addresses, a listener that records
// every event with the socket's state at delivery, and a pump loop with a real-time bound.
#ifndef QX_TESTS_BASEAPI_PUMPTESTUTIL_H
#define QX_TESTS_BASEAPI_PUMPTESTUTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <string.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/VRefPtr.h"
#include "TestPeers.h"

namespace pumptest {

inline sockaddr_in Loopback4(int port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

inline const sockaddr* Sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// Binds the UDP socket s to 127.0.0.1 below the kernel's ephemeral range, where other
// programs' datagrams (RTP among them) sent to the host's ports do not land; a port of the
// system's choice when that fails. Gives Bind's result.
inline int BindUdpLoopback(IVSocket* s) {
  sockaddr_in a = Loopback4(qxtest::FreeLoopbackPort(true));
  if (s->Bind(Sa(a), sizeof a) == 0) return 0;
  a = Loopback4(0);
  return s->Bind(Sa(a), sizeof a);
}

inline IVSocketManager* Sockets() { return IBaseApi::GetBaseFactory()->GetSocketManager(); }

inline VRefPtr<IVSocket> NewSocket() {
  VRefPtr<IVSocket> s;
  IBaseApi::GetBaseFactory()->CreateSocket(&s);
  return s;
}

// The port the socket is bound to, or -1.
inline int PortOf(IVSocket* s) {
  sockaddr_in a;
  int len = sizeof a;
  if (s->GetSockName(reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

struct Event {
  IVSocket* socket;
  int event;
  int error;
  int state;  // the socket's state when the listener was called
};

class Recorder : public IVSocketListener {
 public:
  int OnSocketEvent(IVSocket* socket, int event, int error) override {
    events.push_back({socket, event, error, socket->GetState()});
    if (action) action(socket, event);
    return 0;
  }
  std::vector<int> EventsOf(const IVSocket* s) const {
    std::vector<int> out;
    for (const Event& e : events) {
      if (e.socket == s) out.push_back(e.event);
    }
    return out;
  }
  bool Has(const IVSocket* s, int event) const {
    for (const Event& e : events) {
      if (e.socket == s && e.event == event) return true;
    }
    return false;
  }
  // No event ever reached a socket that was already closed.
  bool NoneDeliveredClosed() const {
    for (const Event& e : events) {
      if (e.state == V_SOCKET_CLOSED) return false;
    }
    return true;
  }
  std::vector<Event> events;
  std::function<void(IVSocket*, int)> action;
};

// Runs pass() until done() holds or timeoutMs of real time went by; true when done.
inline bool PumpUntil(const std::function<void()>& pass, const std::function<bool()>& done,
                      int timeoutMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pass();
    sched_yield();
  }
  return true;
}

inline bool WalkUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  return PumpUntil([] { Sockets()->Walk(nullptr); }, done, timeoutMs);
}

}  // namespace pumptest

#endif
