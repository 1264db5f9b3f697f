// What the service engines' tests share: the stack on loopback with the out-of-dialog manager
// started, a kernel peer, log lines, configuration values set for one test.
#ifndef QX_TESTS_ENGINE_ENGINETESTUTIL_H
#define QX_TESTS_ENGINE_ENGINETESTUTIL_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "Referer/RefererTestUtil.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipKernelPeer.h"
#include "android/log_capture.h"

namespace enginetest {

using outtest::HeaderOf;
using outtest::ResponseTo;
using refertest::Logged;
using refertest::Text;

// A captured log line holds text anywhere (the engines' lines begin with the object's address).
inline bool Contains(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every header line "Name: value" of a message's head, in order.
inline std::vector<std::pair<std::string, std::string> > Headers(const std::string& message) {
  std::vector<std::pair<std::string, std::string> > out;
  size_t head = message.find("\r\n\r\n");
  size_t at = message.find("\r\n");
  while (at != std::string::npos && at < head) {
    size_t end = message.find("\r\n", at + 2);
    std::string line = message.substr(at + 2, end - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      out.emplace_back(line.substr(0, colon), line.substr(v));
    }
    at = end;
  }
  return out;
}

inline std::string Body(const std::string& message) {
  size_t head = message.find("\r\n\r\n");
  return head == std::string::npos ? "" : message.substr(head + 4);
}

// Values set in the program configuration for one test, removed again at its end.
class ConfigValues {
 public:
  ~ConfigValues() { Clear(); }
  void Set(const char* section, const char* key, const char* value) {
    IBaseApi::GetBaseFactory()->GetConfig()->SetValue(section, key, value);
    _set.emplace_back(section, key);
  }
  void Clear() {
    for (const auto& k : _set) {
      IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue(k.first.c_str(), k.second.c_str());
    }
    _set.clear();
  }

 private:
  std::vector<std::pair<std::string, std::string> > _set;
};

// The stack on 127.0.0.1 with the out-of-dialog manager running, and a kernel UDP peer.
class StackFixture {
 public:
  bool Start() {
    if (!stack.Start()) return false;
    peer.OnlyFrom(stack.port);
    manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
    if (!manager->Start()) return false;
    qxplatform::LogCaptureClear();
    return true;
  }
  void Stop() {
    manager->Stop();
    stack.Stop();
  }
  std::string PeerUri(const char* user = "bob") {
    return std::string("sip:") + user + "@127.0.0.1:" + std::to_string(peer.port);
  }
  std::string OurUri() { return "sip:alice@127.0.0.1:" + std::to_string(stack.port); }
  // A request from the peer to us, outside any dialog.
  std::string FromPeer(const std::string& method, const std::string& callId,
                       const std::string& from, const std::string& extra,
                       const std::string& body = "") {
    std::string text = method + " " + OurUri() + " SIP/2.0\r\n" +
                       "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) +
                       ";branch=z9hG4bK-" + callId + "\r\n" + "From: " + from + "\r\n" +
                       "To: <sip:alice@127.0.0.1>\r\n" + "Call-ID: " + callId + "\r\n" +
                       "CSeq: 1 " + method + "\r\n" + "Max-Forwards: 70\r\n" + extra +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    peer.SendTo(stack.port, text);
    return text;
  }

  static std::string ToWithTag(const std::string& request) {
    std::string to = HeaderOf(request, "To");
    return to.find("tag=") == std::string::npos ? to + ";tag=peer1" : to;
  }
  // The peer's response to a request it received, its To tagged, with a Contact.
  std::string Answer(const std::string& request, const std::string& status,
                     const std::string& extra = "") {
    std::string text = "SIP/2.0 " + status + "\r\n" + "Via: " + HeaderOf(request, "Via") +
                       "\r\n" + "From: " + HeaderOf(request, "From") + "\r\n" + "To: " +
                       ToWithTag(request) + "\r\n" + "Call-ID: " + HeaderOf(request, "Call-ID") +
                       "\r\n" + "CSeq: " + HeaderOf(request, "CSeq") + "\r\n" +
                       "Contact: <" + PeerUri() + ">\r\n" + extra + "Content-Length: 0\r\n\r\n";
    peer.SendTo(stack.port, text);
    return text;
  }
  // A NOTIFY of the peer in the dialog of subscribe (a SUBSCRIBE it received); the answer.
  std::string Notify(const std::string& subscribe, int cseq, const std::string& event,
                     const std::string& state, const std::string& contentType = "",
                     const std::string& body = "") {
    std::string contact = HeaderOf(subscribe, "Contact");
    std::string target = contact.substr(1, contact.find('>') - 1);
    std::string text = "NOTIFY " + target + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(peer.port) + ";branch=z9hG4bK-n" + std::to_string(cseq) +
                       std::to_string(std::hash<std::string>()(HeaderOf(subscribe, "Call-ID"))) +
                       "\r\n" + "From: " + ToWithTag(subscribe) +
                       "\r\n" + "To: " + HeaderOf(subscribe, "From") + "\r\n" +
                       "Call-ID: " + HeaderOf(subscribe, "Call-ID") + "\r\n" +
                       "CSeq: " + std::to_string(cseq) + " NOTIFY\r\n" + "Contact: <" +
                       PeerUri() + ">\r\n" + "Max-Forwards: 70\r\n" + "Event: " + event +
                       "\r\n" + "Subscription-State: " + state + "\r\n" +
                       (contentType.empty() ? "" : "Content-Type: " + contentType + "\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    peer.SendTo(stack.port, text);
    return peer.Next("SIP/2.0 ");
  }

  refertest::LoopbackStack stack;
  siptest::KernelPeer peer{true};
  IOutDialogManager* manager = nullptr;
};

}  // namespace enginetest

#endif
