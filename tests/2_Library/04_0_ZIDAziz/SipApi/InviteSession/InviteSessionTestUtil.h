// What a kernel peer of the session tests received, kept until looked at, so that nothing is
// lost when several messages (retransmissions among them) arrive in one read.
#ifndef QX_TESTS_SIPAPI_INVITESESSIONTESTUTIL_H
#define QX_TESTS_SIPAPI_INVITESESSIONTESTUTIL_H

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "SipApi/IInviteSession.h"
#include "SipApi/ISipRequest.h"
#include "SipKernelPeer.h"
#include "SipStackTestUtil.h"

namespace invitetest {

// The value of a header line ("" when absent).
inline std::string Value(const std::string& text, const std::string& name) {
  std::string line = siptest::Line(text, name);
  return line.empty() ? "" : line.substr(name.size() + 2);
}

class Inbox {
 public:
  explicit Inbox(siptest::KernelPeer& peer) : _peer(peer) {}
  // The first message whose start line begins with prefix and whose CSeq value is cseq (any
  // when empty); those before it are passed over, those after it kept. Empty when none came.
  std::string Next(const std::string& prefix, const std::string& cseq = "") {
    for (int round = 0; round < 10; ++round) {
      _pending += _peer.Collect();
      std::string one = Take(prefix, cseq);
      if (!one.empty()) return one;
    }
    return "";
  }
  // As Next, among what the socket holds already: for what the stack would have sent by now
  // (the pump has run and the clock has moved on), without rounds of waiting for more.
  std::string Arrived(const std::string& prefix, const std::string& cseq = "") {
    _pending += _peer.Collect(kHeld);
    return Take(prefix, cseq);
  }
  // Every message the socket holds already whose start line begins with prefix, those between
  // them dropped: one read of the socket to its end, not a read for each message.
  std::vector<std::string> AllArrived(const std::string& prefix) {
    for (std::string more = _peer.Collect(kHeld); !more.empty(); more = _peer.Collect(kHeld)) {
      _pending += more;
    }
    std::vector<std::string> all;
    for (std::string one = Take(prefix, ""); !one.empty(); one = Take(prefix, "")) {
      all.push_back(one);
    }
    return all;
  }
  // Whatever arrives now, kept too.
  std::string Peek() {
    _pending += _peer.Collect();
    return _pending;
  }

 private:
  // Reads enough for every datagram a burst leaves queued; each empty one is a short time-out.
  static const int kHeld = 40;

  // The first whole message of _pending matching, those before it dropped.
  std::string Take(const std::string& prefix, const std::string& cseq) {
    for (;;) {
      size_t head = _pending.find("\r\n\r\n");
      if (head == std::string::npos) return "";
      size_t length = 0;
      size_t cl = _pending.find("\r\nContent-Length: ");
      if (cl != std::string::npos && cl < head) length = std::stoul(_pending.substr(cl + 18));
      size_t end = head + 4 + length;
      if (end > _pending.size()) return "";
      std::string one = _pending.substr(0, end);
      _pending.erase(0, end);
      if (one.rfind(prefix, 0) == 0 && (cseq.empty() || Value(one, "CSeq") == cseq)) return one;
    }
  }

  siptest::KernelPeer& _peer;
  std::string _pending;
};

// Requests of the dialog handed to the application, and the stack's own refusals.
class InDialogRequests : public IInDialogRequestListener {
 public:
  void OnReceiveRequest(IInviteSession*, ISipRequest* request, void* userData) override {
    requests.push_back(VRefPtr<ISipRequest>(request));
    lastUserData = userData;
  }
  void OnErrorRequest(IInviteSession*, int method, int kind, void*) override {
    errors.push_back(std::to_string(method) + " " + std::to_string(kind));
  }
  std::vector<VRefPtr<ISipRequest> > requests;
  std::vector<std::string> errors;
  void* lastUserData = nullptr;
};

// Responses to requests sent with IInviteSession::SendRequest: "<code> <method>".
class InDialogResponses : public IInDialogResponseListener {
 public:
  void OnReceiveResponse(IInviteSession*, ISipRequest* request, ISipResponse* response,
                         void* userData) override {
    seen.push_back(std::to_string(response->GetResponseCode()) + " " +
                   std::to_string(response->GetMethod()));
    requests.push_back(request);
    userDatas.push_back(userData);
    last = response;
  }
  std::vector<std::string> seen;
  std::vector<ISipRequest*> requests;
  std::vector<void*> userDatas;
  VRefPtr<ISipResponse> last;
};

}  // namespace invitetest

#endif
