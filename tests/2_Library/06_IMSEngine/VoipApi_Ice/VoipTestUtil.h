// Shared pieces of the call engine tests: the engine's log lines, a main local address for
// the SDP the calls build, and recorders of what a call reports.
#ifndef QX_TESTS_VOIPAPI_VOIPTESTUTIL_H
#define QX_TESTS_VOIPAPI_VOIPTESTUTIL_H

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/VRefPtr.h"
#include "VoipApi/IVoipFactory.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace voiptest {

// The first port of the calls' media range: a block of 32 ports that no other test process
// uses, claimed once for the process (offers name its first pair), 50000 without the claim.
inline int MediaPortBase() {
  static const int base = [] {
    const int b = qxtest::FreeLoopbackBlock(32);
    return b > 0 ? b : 50000;
  }();
  return base;
}
inline uint16_t MediaPortLast() { return static_cast<uint16_t>(MediaPortBase() + 30); }
inline std::string MediaPort() { return std::to_string(MediaPortBase()); }

inline std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// Lines of the call engine that begin with text.
inline int CountLogged(const std::string& text) {
  int n = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0 && l.text.find("[VoipApi, ") != std::string::npos) ++n;
  }
  return n;
}
inline bool Logged(const std::string& text) { return CountLogged(text) > 0; }

// 127.0.0.1 as the main local address (what the stack adds when it starts on loopback).
inline void UseLoopbackAddress() {
  IVLocalAddrManager* m = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  m->RemoveAllLocalIPs();
  V_LocalIP ip = {};
  ip.version = 4;
  ip.ipString = "127.0.0.1";
  m->AddLocalIP(&ip, true);
}

// An INVITE from a conference focus on 127.0.0.1:focusPort (Contact ;isfocus, RFC 4579 3) to
// the stack on ourPort, whose multipart body holds the offer and, when given, the recipient
// list (RFC 5366 4.1).
inline std::string FocusInvite(int ourPort, int focusPort, const std::string& callId,
                               const std::string& offer, const std::string& list) {
  std::string focus = "sip:conf233@127.0.0.1:" + std::to_string(focusPort);
  std::string body = "--b1\r\nContent-Type: application/sdp\r\n\r\n" + offer + "\r\n";
  if (!list.empty()) {
    body += "--b1\r\nContent-Type: application/resource-lists+xml\r\n"
            "Content-Disposition: recipient-list\r\n\r\n" + list + "\r\n";
  }
  body += "--b1--\r\n";
  return "INVITE sip:alice@127.0.0.1:" + std::to_string(ourPort) + " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(focusPort) + ";branch=z9hG4bK" +
         callId + "\r\nMax-Forwards: 70\r\n"
         "From: <sip:conf-factory@example.com>;tag=focustag\r\n"
         "To: <sip:alice@example.com>\r\nCall-ID: " + callId + "@127.0.0.1\r\n"
         "CSeq: 1 INVITE\r\nContact: <" + focus + ">;isfocus\r\n"
         "Content-Type: multipart/mixed;boundary=b1\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline VRefPtr<IVParam> NewParam() {
  VRefPtr<IVParam> p;
  IBaseApi::GetBaseFactory()->CreateParam(&p);
  return p;
}

// Every status callback as one text: "<name> <arguments>".
class StatusRecorder : public IVoipStatusListener {
 public:
  void OnInitialOfferCreated(int type, IVoipSession*, ISdp*) override {
    Add("offer " + std::to_string(type));
  }
  void OnProvisionalResponse(IVoipSession*, int code, void* d, VString body) override {
    Add("provisional " + std::to_string(code), d);
    earlyBody = Text(body);
  }
  void OnDeny(IVoipSession*, int code, void* d) override { Add("deny " + std::to_string(code), d); }
  void OnCanceled(IVoipSession*, void* d) override { Add("canceled", d); }
  void OnConnected(IVoipSession*, void* d) override { Add("connected", d); }
  void OnDisconnected(IVoipSession*, void* d) override { Add("disconnected", d); }
  void OnRefreshed(IVoipSession*, void* d) override { Add("refreshed", d); }
  void OnRefreshError(IVoipSession*, void* d) override { Add("refresh-error", d); }
  void OnHoldEvent(IVoipSession*, int kind, unsigned long code, void* d) override {
    Add("hold " + std::to_string(kind) + " " + std::to_string(code), d);
  }
  void OnCallTypeChangingIncoming(IVoipSession*, int t, void* d) override {
    Add("type-incoming " + std::to_string(t), d);
  }
  void OnCallTypeChangingCanceled(IVoipSession*, void* d) override { Add("type-canceled", d); }
  void OnCallTypeChangingError(IVoipSession*, unsigned long c, void* d) override {
    Add("type-error " + std::to_string(c), d);
  }
  void OnCallTypeChanged(IVoipSession*, int t, void* d) override {
    Add("type-changed " + std::to_string(t), d);
  }
  void OnError(IVoipSession*, int kind, unsigned long code, void* d) override {
    Add("error " + std::to_string(kind) + " " + std::to_string(code), d);
  }
  void OnClosed(IVoipSession*, void* d) override { Add("closed", d); }
  void OnInfoResponse(IVoipSession*, int r, int, void* d) override {
    Add("info " + std::to_string(r), d);
  }
  void OnSessionRedirected(IVoipSession*, unsigned long code, void* d) override {
    Add("redirected " + std::to_string(code), d);
  }
  void OnSessionReplaced(IVoipSession*, IVoipSession*, ISipHeaders*) override { Add("replaced"); }

  std::vector<std::string> events;
  std::vector<void*> data;
  std::string earlyBody;

 private:
  void Add(const std::string& e, void* d = nullptr) {
    events.push_back(e);
    data.push_back(d);
  }
};

// Every negotiation report: "<changed> <fromAnswer>" with the format.
class NegotiationRecorder : public IVoipNegotiationListener {
 public:
  void OnMediaNegotiated(IVoipSession*, SDP_MEDIA_FORMAT format, bool changed, bool fromAnswer,
                         void* d) override {
    reports.push_back(std::string(changed ? "1" : "0") + " " + (fromAnswer ? "1" : "0"));
    formats.push_back(format);
    data.push_back(d);
  }
  std::vector<std::string> reports;
  std::vector<SDP_MEDIA_FORMAT> formats;
  std::vector<void*> data;
};

}  // namespace voiptest

#endif
