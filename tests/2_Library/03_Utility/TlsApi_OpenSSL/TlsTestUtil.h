// What the TLS tests share: TLS sockets from the factory, a listener that records the
// events and can drop the write interest after the first write (as a channel with nothing
// queued does), a raw TCP peer, and pumping until a condition holds.
#ifndef QX_TESTS_TLSAPI_TLSTESTUTIL_H
#define QX_TESTS_TLSAPI_TLSTESTUTIL_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PumpTestUtil.h"
#include "QH_Types.h"
#include "TlsApi/ITlsFactory.h"
#include "TlsSocket.h"
#include "android/log_capture.h"

namespace tlstest {

using pumptest::Loopback4;
using pumptest::PortOf;
using pumptest::Recorder;
using pumptest::Sa;
using pumptest::Sockets;
using pumptest::WalkUntil;

inline bool Logged(const std::string& text) {
  return qxplatform::LogCaptureContains("TsZIDAZIZ", text);
}

inline ITlsFactory* Factory() { return ITlsFactory::GetTlsFactory(); }

inline TlsSocket* AsTls(IVSocket* s) { return static_cast<TlsSocket*>(s); }

// A TLS socket from the factory, with the expected peer name when one is given.
inline VRefPtr<IVSocket> NewTls(const char* peerName = nullptr) {
  VRefPtr<IVSocket> s;
  if (peerName) {
    Factory()->CreateTlsSocket(&s, peerName);
  } else {
    Factory()->CreateTlsSocket(&s);
  }
  return s;
}

// Opens s as a stream socket and starts its connect to 127.0.0.1:port.
inline bool StartConnect(IVSocket* s, int port) {
  if (s->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL) != 0) return false;
  sockaddr_in to = Loopback4(port);
  int ret = s->Connect(Sa(to), sizeof to);
  return ret == 0 || ret == V_E_WOULDBLOCK;
}

// A listening TLS socket on an ephemeral loopback port.
inline bool StartListen(IVSocket* s) {
  if (s->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL) != 0) return false;
  sockaddr_in at = Loopback4(0);
  return s->Bind(Sa(at), sizeof at) == 0 && s->Listen(5) == 0;
}

// Records events; on the first write event of a socket it keeps only read interest, so later
// walks give no further write events for it.
class TlsRecorder : public Recorder {
 public:
  int OnSocketEvent(IVSocket* socket, int event, int error) override {
    Recorder::OnSocketEvent(socket, event, error);
    if (event == V_SOCKET_EVENT_WRITE && dropWriteAfterFirst) {
      socket->SetEventMask(V_SOCKET_MASK_READ);
    }
    return 0;
  }
  int Count(const IVSocket* s, int event) const {
    int n = 0;
    for (int e : EventsOf(s)) n += e == event ? 1 : 0;
    return n;
  }
  bool dropWriteAfterFirst = true;
};

// Everything s has to give now, read until the socket would block or fails; false on failure.
inline bool ReadAvailable(IVSocket* s, std::string& out) {
  char buffer[4096];
  for (;;) {
    int got = 0;
    int ret = s->Receive(buffer, sizeof buffer, &got);
    if (ret == 0) {
      out.append(buffer, static_cast<size_t>(got));
      continue;
    }
    return ret == V_E_WOULDBLOCK;
  }
}

// Sends all of text, walking while the socket cannot take more; false on a failure.
inline bool SendAll(IVSocket* s, const std::string& text) {
  size_t done = 0;
  bool ok = WalkUntil([&] {
    if (done == text.size()) return true;
    int sent = 0;
    int ret = s->Send(text.data() + done, static_cast<int>(text.size() - done), &sent);
    if (ret == 0) done += static_cast<size_t>(sent);
    return done == text.size() || (ret != 0 && ret != V_E_WOULDBLOCK);
  });
  return ok && done == text.size();
}

// Walks, reading s, until the received text contains expected; false on time-out or failure.
inline bool ReceiveUntil(IVSocket* s, const std::string& expected, std::string& got) {
  bool failed = false;
  bool ok = WalkUntil([&] {
    if (!ReadAvailable(s, got)) failed = true;
    return failed || got.find(expected) != std::string::npos;
  });
  return ok && !failed && got.find(expected) != std::string::npos;
}

// A plain TCP peer on 127.0.0.1 that accepts one connection and writes raw bytes.
class RawPeer {
 public:
  RawPeer() = default;
  ~RawPeer() {
    if (conn_ >= 0) close(conn_);
    if (listen_ >= 0) close(listen_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Listens on an ephemeral port; its number, or -1.
  int Listen() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback4(0);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listen_, 1) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return -1;
    }
    return ntohs(a.sin_port);
  }
  // Takes the pending connection (waiting up to a second for it).
  bool Accept() {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return false;
    conn_ = accept(listen_, nullptr, nullptr);
    return conn_ >= 0;
  }
  // Connects to 127.0.0.1:port (blocking).
  bool Connect(int port) {
    conn_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback4(port);
    return conn_ >= 0 && connect(conn_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // Appends what arrives within a second until out holds at least want bytes; false when the
  // connection ends or nothing more comes first.
  bool ReadAtLeast(size_t want, std::vector<unsigned char>& out) {
    while (out.size() < want) {
      pollfd p{conn_, POLLIN, 0};
      unsigned char buffer[4096];
      if (poll(&p, 1, 1000) != 1) return false;
      ssize_t n = recv(conn_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      out.insert(out.end(), buffer, buffer + n);
    }
    return true;
  }
  bool Write(const std::vector<unsigned char>& bytes) {
    return send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
};

}  // namespace tlstest

#endif
