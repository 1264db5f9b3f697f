// The register manager on a loopback SIP stack with a kernel socket as registrar: the
// REGISTERs as they leave on the wire, hand-written answers, the events the manager reports,
// and a hook. Everything the tests expect is written out by hand from RFC 3261 s.10, not
// taken from the manager.
#ifndef QX_TESTS_REGISTERAPI_REGISTERTESTSUPPORT_H
#define QX_TESTS_REGISTERAPI_REGISTERTESTSUPPORT_H

#include <chrono>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "QH_TestClock.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterManager.h"
#include "SipKernelPeer.h"
#include "SipApi/IGruu.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/ISipHeaders.h"
#include "android/log_capture.h"

namespace regtest {

using outtest::HeaderOf;
using refertest::Text;

inline std::string S(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }

// A line the registration library logged that begins with text.
inline bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0 && l.text.find("[RegisterApi, ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

inline int CountLogged(const std::string& text) {
  int n = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    n += l.text.rfind(text, 0) == 0 && l.text.find("[RegisterApi, ") != std::string::npos;
  }
  return n;
}

// Every header line of that name in a message's text, in order.
inline std::vector<std::string> HeadersOf(const std::string& message, const std::string& name) {
  std::vector<std::string> out;
  std::string key = "\r\n" + name + ":";
  for (size_t at = message.find(key); at != std::string::npos; at = message.find(key, at + 1)) {
    size_t start = at + key.size();
    while (start < message.size() && message[start] == ' ') ++start;
    out.push_back(message.substr(start, message.find("\r\n", start) - start));
  }
  return out;
}

struct Event {
  std::string what;
  std::string puid;
  int code;
  int error;
  std::vector<std::string> bindings;
  int interval;
};

class Listener : public IRegisterListener {
 public:
  void OnRegister(VString puid, const Vector<VString>& b, ISipHeaders*, int i) override {
    Add("register", puid, 0, 0, &b, i);
  }
  void OnRegisterError(VString puid, int code, RegError e, ISipHeaders* h) override {
    Add("registererror", puid, code, e, nullptr, 0);
    lastHeaders = h;
  }
  void OnAddRegistering(VString puid) override { Add("addregistering", puid, 0, 0, nullptr, 0); }
  void OnAddRegister(VString puid, const Vector<VString>& b, ISipHeaders*, int i) override {
    Add("addregister", puid, 0, 0, &b, i);
  }
  void OnAddRegisterError(VString puid, int code, RegError e, ISipHeaders*) override {
    Add("addregistererror", puid, code, e, nullptr, 0);
  }
  void OnUnregister(VString puid, RegError e) override { Add("unregister", puid, 0, e, nullptr, 0); }
  void OnUnregisterError(VString puid, int code, RegError e, ISipHeaders*) override {
    Add("unregistererror", puid, code, e, nullptr, 0);
  }
  void OnRefreshing(VString puid) override { Add("refreshing", puid, 0, 0, nullptr, 0); }
  void OnRefresh(VString puid, const Vector<VString>& b, ISipHeaders*, int i) override {
    Add("refresh", puid, 0, 0, &b, i);
  }
  void OnRefreshError(VString puid, int code, RegError e, ISipHeaders*) override {
    Add("refresherror", puid, code, e, nullptr, 0);
  }
  void OnFetchBindings(const Vector<VString>& b) override { Add("fetch", VString(), 0, 0, &b, 0); }
  void OnFetchBindingsError(int e) override { Add("fetcherror", VString(), 0, e, nullptr, 0); }

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& e : events) n += e.what == what;
    return n;
  }
  const Event* Last(const std::string& what) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->what == what) return &*it;
    }
    return nullptr;
  }

  std::vector<Event> events;
  VRefPtr<ISipHeaders> lastHeaders;
  std::function<void(const Event&)> then;

 private:
  void Add(const char* what, VString puid, int code, int error, const Vector<VString>* b,
           int interval) {
    Event e{what, S(puid), code, error, {}, interval};
    if (b) {
      for (uint32_t i = 0; i < b->Size(); ++i) e.bindings.push_back(S((*b)[i]));
    }
    events.push_back(e);
    if (then) then(e);
  }
};

class Hook : public IRegModule {
 public:
  bool OnSendRequest(const char* puid, RegType type, ISipRequest* r, ISipResponse*) override {
    sent.push_back(std::string(puid ? puid : "") + " " + std::to_string(type));
    if (onSend) onSend(r);
    return allowSend;
  }
  bool OnReceiveResponse(RegType, ISipRequest*, ISipResponse* r) override {
    received.push_back(static_cast<int>(r->GetResponseCode()));
    return allowReceive;
  }
  bool OnSendRegInfoSubscribe(ISubscriber*) override { return allowSubscribe; }
  bool allowSend = true;
  bool allowReceive = true;
  bool allowSubscribe = true;
  std::vector<std::string> sent;
  std::vector<int> received;
  std::function<void(ISipRequest*)> onSend;
};

inline RegisterManager* Manager() {
  return static_cast<RegisterManager*>(
      IRegisterFactory::GetRegisterFactory()->GetRegisterManager());
}

// The stack on loopback, the out-of-dialog layer, the manager started and a kernel socket as
// the registrar at sip:127.0.0.1:<port>. useClock installs the fake clock first.
class RegisterFixture : public ::testing::Test {
 protected:
  explicit RegisterFixture(bool useClock = false) : _useClock(useClock) {}
  void SetUp() override {
    if (_useClock) QH_TestClockInstall(70000000);
    ASSERT_TRUE(_stack.Start());
    Config()->privateUri = "sip:alice.private@example.com";
    ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Start());
    IGruuFactory::GetGruuFactory()->GetGruuManager()->SetEnableGruu(false);
    RegisterManager* m = Manager();
    m->SetRegModule(nullptr);
    m->SetAkaModule(nullptr);
    m->SetContent("", "", "");
    m->SetMediaFeatures("");
    m->SetAdditionalContactParam("");
    Vector<int> intervals;
    intervals.PushBack(60);
    Vector<int> codes;
    codes.PushBack(403);
    m->SetRegisterRetryTimes(intervals, codes);
    ASSERT_TRUE(m->Stop());
    ASSERT_TRUE(m->Start());
    ASSERT_TRUE(m->AddListener(&listener));
    IRegisterFactory::GetRegisterFactory()->InitConfig(&config);
    config.registraUri = Registrar().c_str();
    config.useRegInfo = false;
    config.received = false;
    Auth()->Clear();
    IAuthFactory::GetAuthFactory()->GetAuthManager()->SetCNonce("0a4f113b");
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    // What the library said, to read a failure by.
    if (HasFailure()) {
      for (const auto& l : qxplatform::LogCaptureLines()) {
        if (l.text.find("[RegisterApi, ") != std::string::npos) printf("%s\n", l.text.c_str());
      }
    }
    RegisterManager* m = Manager();
    m->RemoveListener(&listener);
    m->SetRegModule(nullptr);
    m->SetAkaModule(nullptr);
    m->Stop();
    m->Cancel();
    m->Watcher()->Stop(true);
    IAuthFactory::GetAuthFactory()->GetAuthManager()->SetCNonce("");
    IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Stop();
    _stack.Stop();
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
    if (_useClock) QH_TestClockRemove();
  }
  static IAuthInfo* Auth() {
    return IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  }
  static QSipStackConfig* Config() { return SipStackManager::Get()->GetConfig(); }
  std::string Registrar() { return "sip:127.0.0.1:" + std::to_string(peer.port); }
  std::string OurContact() { return "<sip:127.0.0.1:" + std::to_string(_stack.port) + ">"; }

  // The next new message on the wire whose start line begins with prefix; repeats of one
  // already seen (same Call-ID and CSeq) are passed over. Empty when none came. With the
  // fake clock it moves on 20 ms per round, so that short timers can end meanwhile.
  std::string Next(const std::string& prefix = "REGISTER ") {
    for (int round = 0; round < 60; ++round) {
      std::string one = FromInbox(prefix);
      if (!one.empty()) return one;
      if (_useClock) QH_TestClockAdvance(20);
      Take(peer.Collect(40));
    }
    return "";
  }
  // The first new message with that prefix among those already taken; "" for none.
  std::string FromInbox(const std::string& prefix) {
    for (size_t i = 0; i < _inbox.size(); ++i) {
      if (_inbox[i].rfind(prefix, 0) != 0) continue;
      std::string one = _inbox[i];
      _inbox.erase(_inbox.begin() + static_cast<long>(i));
      if (_seen.insert(KeyOf(one)).second) return one;
      --i;
    }
    return "";
  }
  // Nothing new with that prefix arrives within a short wait.
  bool Quiet(const std::string& prefix = "REGISTER ") {
    Take(peer.Collect(150));
    for (const std::string& one : _inbox) {
      if (one.rfind(prefix, 0) == 0 && !_seen.count(KeyOf(one))) return false;
    }
    return true;
  }
  static std::string KeyOf(const std::string& message) {
    return HeaderOf(message, "Call-ID") + "|" + HeaderOf(message, "CSeq");
  }
  // Splits what arrived into SIP messages by their Content-Length; other datagrams (STUN)
  // are kept in _raw only.
  void Take(const std::string& got) {
    _raw += got;
    const char* starts[] = {"REGISTER ", "SUBSCRIBE ", "NOTIFY ", "MESSAGE ", "SIP/2.0 "};
    for (size_t at = 0; at < got.size();) {
      size_t begin = std::string::npos;
      for (const char* s : starts) begin = std::min(begin, got.find(s, at));
      if (begin == std::string::npos) break;
      size_t head = got.find("\r\n\r\n", begin);
      if (head == std::string::npos) break;
      size_t length = 0;
      std::string headers = got.substr(begin, head - begin);
      size_t cl = headers.find("\r\nContent-Length: ");
      if (cl != std::string::npos) length = std::stoul(headers.substr(cl + 18));
      size_t end = std::min(got.size(), head + 4 + length);
      _inbox.push_back(got.substr(begin, end - begin));
      at = end;
    }
  }
  // STUN Binding requests seen so far (RFC 5389 6: type 0x0001, magic cookie).
  int BindingRequests() {
    Take(peer.Collect(100));
    int n = 0;
    const std::string cookie("\x21\x12\xA4\x42", 4);
    for (size_t at = _raw.find(cookie); at != std::string::npos; at = _raw.find(cookie, at + 1)) {
      n += at >= 4 && _raw[at - 4] == 0x00 && _raw[at - 3] == 0x01;
    }
    return n;
  }
  // An answer to request with a To tag; extra holds further header lines.
  void Answer(const std::string& request, const std::string& status, const std::string& extra = "",
              const std::string& via = "") {
    peer.SendTo(_stack.port, AnswerText(request, status, extra, via));
  }
  static std::string AnswerText(const std::string& request, const std::string& status,
                                const std::string& extra = "", const std::string& via = "") {
    std::string to = HeaderOf(request, "To");
    if (to.find("tag=") == std::string::npos) to += ";tag=reg1";
    return "SIP/2.0 " + status + "\r\nVia: " + (via.empty() ? HeaderOf(request, "Via") : via) +
           "\r\nFrom: " + HeaderOf(request, "From") + "\r\nTo: " + to + "\r\nCall-ID: " +
           HeaderOf(request, "Call-ID") + "\r\nCSeq: " + HeaderOf(request, "CSeq") + "\r\n" +
           extra + "Content-Length: 0\r\n\r\n";
  }
  // Pumps until the listener has heard `what` (or a generous time has passed: 20 s on the
  // fake clock, 10 s of real time on a loaded machine otherwise).
  bool Await(const std::string& what, int count = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; listener.Count(what) < count; ++i) {
      if (_useClock) {
        if (i == 20000) break;
        QH_TestClockAdvance(1);
      } else if (std::chrono::steady_clock::now() > end) {
        break;
      }
      siptest::PumpOnce();
      if (i % 10 == 9) usleep(1000);
    }
    return listener.Count(what) >= count;
  }
  // The fake clock moved on in steps of 100 ms, pumping after each.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
  // Register, and answer the REGISTER 200 with our contact granted expires seconds.
  std::string Registered(int expires = 3600, const std::string& extra = "") {
    int before = listener.Count("register");
    EXPECT_TRUE(Manager()->Register(&config, false, false));
    std::string r = Next();
    EXPECT_FALSE(r.empty());
    Answer(r, "200 OK",
           "Contact: " + OurContact() + ";expires=" + std::to_string(expires) + "\r\n" + extra);
    EXPECT_TRUE(Await("register", before + 1));
    return r;
  }

  refertest::LoopbackStack _stack;
  siptest::KernelPeer peer{true};
  Listener listener;
  VRegConfig config;
  bool _useClock;
  std::set<std::string> _seen;
  std::vector<std::string> _inbox;
  std::string _raw;
};

}  // namespace regtest

#endif
