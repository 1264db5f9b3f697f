// The transaction tests' surroundings: the stack started on loopback (optionally on the fake
// clock with configured T1, T2, T4), a usage that records what reached it with the state the
// transaction was in, and a kernel socket standing in for the far end.
#ifndef QX_TESTS_SIPAPI_TRANSACTIONTESTUTIL_H
#define QX_TESTS_SIPAPI_TRANSACTIONTESTUTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "ISipStackListener.h"
#include "InviteClientTransaction.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipUri.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "QH_TestClock.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipApiTestUtil.h"
#include "SipDialog.h"
#include "SipFactory.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"

namespace siptest {

inline void Pump() {
  IBaseApi::GetBaseFactory()->GetSocketManager()->Walk(nullptr);
  IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
}

// One report that reached the usage: what, the status of the transaction's response (0 for
// none) and the transaction's state at that moment.
struct Report {
  std::string what;
  int status;
  int state;
};

template <class T>
int StatusOf(T* transaction) {
  VRefPtr<IKorvaneResponse> r;
  return transaction && transaction->GetResponse(&r) && !r.IsNull() ? r->get_StatusCode() : 0;
}

// A usage: records every event; new requests are taken (the dialog bound to it) and handed to
// the callbacks.
class RecordingUsage : public ISipStackListener {
 public:
  void OnReceiveResponse(SipDialog*, InviteClientTransaction* t) override {
    Add("response", StatusOf(t), t->GetState());
  }
  void OnTimeoutResponse(SipDialog*, InviteClientTransaction* t) override {
    Add("timeout", 0, t->GetState());
  }
  void OnReceiveResponse(SipDialog*, NonInviteClientTransaction* t) override {
    Add("response", StatusOf(t), t->GetState());
  }
  void OnTimeoutResponse(SipDialog*, NonInviteClientTransaction* t) override {
    Add("timeout", 0, t->GetState());
  }
  bool OnReceiveInvite(SipDialog* d, InviteServerTransaction* t) override {
    Add("invite", 0, t->GetState());
    SipStackManager::Get()->AddSipStackListener(d, this);
    if (onInvite) onInvite(d, t);
    return true;
  }
  void OnTimeoutAck(SipDialog*, InviteServerTransaction* t) override {
    Add("ack timeout", StatusOf(t), t->GetState());
  }
  bool OnReceiveRequest(SipDialog* d, NonInviteServerTransaction* t) override {
    Add("request", 0, t->GetState());
    SipStackManager::Get()->AddSipStackListener(d, this);
    if (onRequest) onRequest(d, t);
    return true;
  }
  void OnReceiveErrRequest(SipDialog*, int method, int reason) override {
    Add("error request", method * 10 + reason, 0);
  }
  void OnSendErrRequest(SipDialog*, InviteClientTransaction* t) override {
    Add("send error", 0, t->GetState());
  }
  void OnSendErrRequest(SipDialog*, NonInviteClientTransaction* t) override {
    Add("send error", 0, t->GetState());
  }
  void OnSendErrReliableResponse(SipDialog*, InviteServerTransaction* t) override {
    Add("response send error", 0, t->GetState());
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& r : reports) n += r.what == what;
    return n;
  }

  std::vector<Report> reports;
  std::function<void(SipDialog*, InviteServerTransaction*)> onInvite;
  std::function<void(SipDialog*, NonInviteServerTransaction*)> onRequest;

 private:
  void Add(const char* what, int status, int state) { reports.push_back({what, status, state}); }
};

class NoStackErrors : public ISipStackStateListener {
 public:
  void OnStackError(int code) override { last = code; }
  int last = 0;
};

// A kernel socket on 127.0.0.1 for the far end, read message by message: UDP, or TCP accepting
// one connection.
class TransactionPeer {
 public:
  explicit TransactionPeer(bool tcp = false) : _tcp(tcp) {
    _fd = OpenLoopbackSocket(!tcp, &port);
  }
  ~TransactionPeer() {
    if (_conn >= 0) close(_conn);
    close(_fd);
  }
  TransactionPeer(const TransactionPeer&) = delete;
  TransactionPeer& operator=(const TransactionPeer&) = delete;

  // Pumps the stack until a message came (then true) or the wall-clock limit passed.
  bool Receive(std::string* text, int limitMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      if (TakeOne(text)) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // Everything that came while the stack was pumped a few times.
  std::vector<std::string> Drain(int rounds = 20) {
    std::vector<std::string> out;
    std::string text;
    for (int i = 0; i < rounds; ++i) {
      Pump();
      while (TakeOne(&text)) out.push_back(text);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return out;
  }
  bool Send(const std::string& text, int toPort) {
    if (_tcp) return _conn >= 0 && write(_conn, text.data(), text.size()) == (ssize_t)text.size();
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(toPort));
    return sendto(_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(text.size());
  }
  bool Connected() const { return _conn >= 0; }
  // Pumps the stack until it closed the accepted connection (true) or the limit passed.
  bool ClosedByStack(int limitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      char c;
      if (_conn >= 0 && recv(_conn, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // The far end closes its connection.
  void CloseConnection() {
    if (_conn >= 0) close(_conn);
    _conn = -1;
  }

  int port = 0;

 private:
  bool TakeOne(std::string* text) {
    if (!_tcp) {
      char buffer[65536];
      for (;;) {
        sockaddr_storage from = {};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) return false;
        if (qxtest::FromThisProcess(reinterpret_cast<sockaddr*>(&from), length, true)) {
          text->assign(buffer, static_cast<size_t>(n));
          return true;
        }
        std::fprintf(stderr, "TransactionPeer %d: %zd bytes from another process left out\n", port, n);
      }
    }
    if (_conn < 0) {
      _conn = Accept(_fd, SOCK_NONBLOCK);
      if (_conn < 0) return false;
    }
    char buffer[65536];
    ssize_t n = recv(_conn, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) _stream.append(buffer, static_cast<size_t>(n));
    // One message: headers, then Content-Length bytes (our stack always writes one).
    size_t end = _stream.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    size_t at = _stream.find("Content-Length:");
    if (at != std::string::npos && at < end) length = std::stoul(_stream.substr(at + 15));
    if (_stream.size() < end + 4 + length) return false;
    *text = _stream.substr(0, end + 4 + length);
    _stream.erase(0, end + 4 + length);
    return true;
  }

  bool _tcp;
  int _fd = -1;
  int _conn = -1;
  std::string _stream;
};

// The value of a header line of a message text ("" when absent).
inline std::string HeaderOf(const std::string& text, const std::string& name) {
  size_t at = text.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  while (at < text.size() && text[at] == ' ') ++at;
  return text.substr(at, text.find("\r\n", at) - at);
}

inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// A response text to a request text received from the stack: Via, From, To (with a tag when
// given), Call-ID and CSeq copied.
inline std::string ResponseTo(const std::string& request, int status, const std::string& reason,
                              const std::string& toTag = "", int contactPort = 0) {
  std::string to = HeaderOf(request, "To");
  if (!toTag.empty() && to.find(";tag=") == std::string::npos) to += ";tag=" + toTag;
  std::string text = "SIP/2.0 " + std::to_string(status) + " " + reason + "\r\n";
  // Every Via line, in order.
  size_t at = 0;
  while ((at = request.find("\r\nVia:", at)) != std::string::npos) {
    size_t end = request.find("\r\n", at + 2);
    text += request.substr(at + 2, end - at - 2) + "\r\n";
    at = end;
  }
  text += "From: " + HeaderOf(request, "From") + "\r\n" + "To: " + to + "\r\n" +
          "Call-ID: " + HeaderOf(request, "Call-ID") + "\r\n" + "CSeq: " +
          HeaderOf(request, "CSeq") + "\r\n";
  if (contactPort) text += "Contact: <sip:far@127.0.0.1:" + std::to_string(contactPort) + ">\r\n";
  return text + "Content-Length: 0\r\n\r\n";
}

// The stack on 127.0.0.1 for one test: transport "udp" or "tcp" for requests, the timers
// configured (0 keeps the built-in value), optionally on the fake clock.
class TransactionStack {
 public:
  struct Options {
    uint32_t t1 = 0, t2 = 0, t4 = 0;
    int transport = 1;  // 1 UDP, 2 TCP
    bool fakeClock = false;
  };
  explicit TransactionStack(const Options& options) {
    if (options.fakeClock) {
      QH_TestClockInstall(1000000);
      _fakeClock = true;
    }
    IBaseApi::GetBaseFactory()->GetSocketManager()->Open();
    QSipStackConfig c;
    ISipFactory::GetSipFactory()->InitSipStackConfig(&c);
    c.localIp = "127.0.0.1";
    c.publicUri = "sip:alice@127.0.0.1";
    c.timerT1 = options.t1;
    c.timerT2 = options.t2;
    c.timerT4 = options.t4;
    c.transportProtocol = options.transport;
    // A port found free may be taken again (UDP and TCP are both bound) before the start.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      port = qxtest::FreeLoopbackPort(attempt % 2 == 0);
      c.localPort = static_cast<uint16_t>(port);
      started = SipStackManager::Get()->Start(c, &_errors) == 0;
    }
    qxplatform::LogCaptureClear();
  }
  ~TransactionStack() {
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    if (_fakeClock) QH_TestClockRemove();
  }
  TransactionStack(const TransactionStack&) = delete;
  TransactionStack& operator=(const TransactionStack&) = delete;

  SipStack* Stack() { return SipStackManager::Get()->GetSipStack(); }

  // A new dialog of the stack bound to the usage.
  VRefPtr<SipDialog> NewDialog(ISipStackListener* usage) {
    VRefPtr<SipDialog> d;
    if (!Stack() || !Stack()->CreateSipDialog(&d, nullptr)) return {};
    SipStackManager::Get()->AddSipStackListener(d.Get(), usage);
    return d;
  }

  // Fills a request a client transaction made: From us, To (and Request-URI) the far end on
  // peerPort, and a Contact for INVITE.
  static bool Address(IKorvaneRequest* request, int peerPort, const char* transport = nullptr) {
    VRefPtr<ISipFromTo> fromTo;
    if (!request->get_FromTo(&fromTo) || fromTo.IsNull()) return false;
    VString from("<sip:alice@127.0.0.1>");
    std::string to = "<sip:bob@127.0.0.1:" + std::to_string(peerPort) +
                     (transport ? std::string(";transport=") + transport : std::string()) + ">";
    VString toText(to.c_str());
    if (!fromTo->ParseFrom(from) || !fromTo->ParseTo(toText)) return false;
    VRefPtr<ISipUri> uri;
    if (!fromTo->CreateRequestURI(&uri) || uri.IsNull()) return false;
    return request->put_RequestURI(uri.Get());
  }

  // Wall-clock bounded pumping until the condition holds.
  static bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }

  // The fake clock moved on in 1 ms steps, the stack pumped at each.
  static void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      QH_TestClockAdvance(1);
      Pump();
    }
  }

  static void SetMaintenance(const char* unit) {
    IBaseApi::GetBaseFactory()->GetConfig()->SetValue("SIP", "TcpConnectionMaintenance", unit);
  }

  bool started = false;
  int port = 0;

 private:
  NoStackErrors _errors;
  bool _fakeClock = false;
};

}  // namespace siptest

#endif
