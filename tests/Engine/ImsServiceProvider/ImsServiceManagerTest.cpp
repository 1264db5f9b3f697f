// The service manager: result and state translations worked by hand from the value sets of
// the engines below it, the checks of Start, the registration road against kamailio as
// registrar, where a registration starts the call and message engines and reports registered,
// and a stop that waits for its de-REGISTER's answer, against a registrar thread of the test's.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "ImsServiceManager.h"
#include "ImsRegistrarPeer.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

struct Pair {
  int in;
  int out;
};

TEST(ImsServiceManagerTest, EngineResultsBecomeServiceResults) {
  const Pair ims[] = {{0, 0},   {-1, -1},  {-4, -2},  {-12, -2}, {-27, -2}, {-3, -3},
                      {-13, -3}, {-26, -3}, {-2, -4},  {-28, -4}, {-29, -5}, {-30, -5},
                      {1, -5}};
  for (const Pair& p : ims) {
    EXPECT_EQ(ImsServiceManager::TranslateImsResult(p.in), p.out) << p.in;
  }
  const Pair reg[] = {{TS_REG_OK, 0},           {TS_REG_FAIL, -1},          {TS_REG_NOT_STARTED, -4},
                      {TS_REG_BAD_STATE, -4},   {TS_REG_BAD_REGISTRAR, -2}, {-5, -5}};
  for (const Pair& p : reg) {
    EXPECT_EQ(ImsServiceManager::TranslateRegResult(p.in), p.out) << p.in;
  }
  const Pair voip[] = {{VOIP_ENGINE_OK, 0},
                       {VOIP_ENGINE_FAIL, -1},
                       {VOIP_ENGINE_NOT_INIT, -4},
                       {VOIP_ENGINE_NOT_STARTED, -4},
                       {-4, -4},
                       {-5, -5},
                       {-9, -5},
                       {VOIP_ENGINE_NO_LISTENER, -2},
                       {VOIP_ENGINE_NOT_ALLOWED, -2},
                       {VOIP_ENGINE_BAD_SESSION, -4},
                       {VOIP_ENGINE_SEND_FAIL, -4},
                       {-18, -4},
                       {VOIP_ENGINE_BAD_CALL_TYPE, -2},
                       {-20, -5}};
  for (const Pair& p : voip) {
    EXPECT_EQ(ImsServiceManager::TranslateVoipResult(p.in), p.out) << p.in;
  }
}

TEST(ImsServiceManagerTest, RegisterStatesAndStackEventsBecomeServiceStates) {
  const Pair reg[] = {{TS_REG_STATE_REGISTERED, 1},   {TS_REG_STATE_ADD_REGISTERED, 1},
                      {TS_REG_STATE_REFRESHED, 1},    {TS_REG_STATE_DEREGISTERED, 2},
                      {TS_REG_STATE_REGISTER_SENT, 0}, {TS_REG_STATE_DEREGISTERING, 0},
                      {TS_REG_STATE_UNDEFINED, 0}};
  for (const Pair& p : reg) {
    EXPECT_EQ(ImsServiceManager::RegisterStateToImsState(p.in), p.out) << p.in;
  }
  const Pair events[] = {{0, 0}, {IMS_EVENT_TCP_CONNECTED, 0}, {3, 0}, {4, 0}, {5, 4}, {6, 3},
                         {7, 4}, {8, 3}, {IMS_EVENT_DNS_EMPTY_ANSWER, 3}, {21, 3}, {22, 5},
                         {23, 0}};
  for (const Pair& p : events) {
    EXPECT_EQ(ImsServiceManager::EventToImsState(p.in), p.out) << p.in;
  }
}

class Heard : public TsImsServiceListener {
 public:
  void OnImsServiceState(TS_IMS_STATE state, int code) override {
    seen.push_back(std::to_string(state) + " " + std::to_string(code));
  }
  std::vector<std::string> seen;
};

class Calls : public TsVoipServiceListener {
 public:
  void OnVoipEvent(int, int, int, int, int) override {}
  void OnMediaEvent(int, int, int, int, int) override {}
};

class Messages : public TsMessageServiceListener {
 public:
  void OnSendMessage(int, void*) override {}
  void OnReceiveMessage(const char*, const char*) override {}
};

// Runs in a process of its own: the call engine never got its listener.
TEST(ImsServiceManagerTest, RegisteredWithoutCallListenerIsReportedAsInternalError) {
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  // Before a service listener is set nothing is reported and nothing started.
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_REGISTERED, 200);
  EXPECT_FALSE(manager->EnginesStarted());
  Heard heard;
  manager->SetListener(&heard);
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_REGISTERED, 200);
  EXPECT_FALSE(manager->EnginesStarted());
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_DEREGISTERED, 0);
  EXPECT_EQ(heard.seen, (std::vector<std::string>{"4 200", "2 0"}));
  TsMessageEngineFactory::GetMessageEngineApi()->Stop();
}

TEST(ImsServiceManagerTest, InitRefusesAnEmptyTableAsInvalidParameter) {
  EXPECT_EQ(TsImsServiceManagerFactory::GetImsServiceApi()->Init(nullptr, 0),
            IMS_RET_INVALID_PARAM);
}

TEST(ImsServiceManagerTest, StartLackingARegistrationKeyNamesItAndStartsNothing) {
  const char* const keys[][2] = {{"HomeDomain", "example.com"},     {"OutboundProxy", "sip:127.0.0.1:5999;lr"},
                                 {"PublicUri", "sip:alice@example.com"}, {"PrivateUri", "alice"},
                                 {"Password", "secret"},            {"RegistrarUri", "sip:127.0.0.1:5999"}};
  IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  for (const auto& lacking : keys) {
    store->DeleteKey("SIP");
    for (const auto& k : keys) {
      if (&k != &lacking) store->SetValue("SIP", k[0], k[1]);
    }
    qxplatform::LogCaptureClear();
    EXPECT_EQ(manager->Start("127.0.0.1"), IMS_RET_INTERNAL_ERROR) << lacking[0];
    EXPECT_TRUE(qxplatform::LogCaptureContains("", std::string("[SIP] ") + lacking[0] + " is not set"))
        << lacking[0] << "\n" << qxplatform::LogCaptureDump();
    EXPECT_TRUE(qxplatform::LogCaptureContains("", "regi parameter is something wrong."));
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_FALSE(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine()->IsStarted());
    manager->Stop();
    EXPECT_FALSE(manager->IsStarted());
  }
  store->DeleteKey("SIP");
}

// The six keys of Start, with the proxy a kernel socket that reads the REGISTERs.
void StartKeys(int proxyPort, const char* registrar) {
  IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
  store->DeleteKey("SIP");
  std::string proxy = "sip:127.0.0.1:" + std::to_string(proxyPort) + ";lr";
  const char* const keys[][2] = {{"HomeDomain", "example.com"},     {"OutboundProxy", proxy.c_str()},
                                 {"PublicUri", "sip:alice@example.com"}, {"PrivateUri", "alice"},
                                 {"Password", "secret"},            {"RegistrarUri", registrar}};
  for (const auto& k : keys) store->SetValue("SIP", k[0], k[1]);
  store->SetValue("SIP", "LocalPort", std::to_string(qxtest::FreeLoopbackPort(true)).c_str());
}

std::string RequestLine(const std::string& message) { return message.substr(0, message.find("\r\n")); }

TEST(ImsServiceManagerTest, AStartAfterAStopMidRegistrationTakesTheNewRegistrarOrSaysWhyNot) {
  siptest::KernelPeer proxy(true);
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  StartKeys(proxy.port, "sip:ims-a.example.com");
  TsRegisterEngineFactory::GetRegisterEngineApi()->Init();
  ASSERT_EQ(manager->Start("127.0.0.1"), IMS_RET_SUCCESS);
  EXPECT_EQ(RequestLine(proxy.Next("REGISTER ")), "REGISTER sip:ims-a.example.com SIP/2.0");
  manager->Stop();  // the REGISTER is never answered

  StartKeys(proxy.port, "sip:ims-b.example.com");
  ASSERT_EQ(manager->Start("127.0.0.1"), IMS_RET_SUCCESS);
  EXPECT_EQ(RequestLine(proxy.Next("REGISTER ")), "REGISTER sip:ims-b.example.com SIP/2.0");
  manager->Stop();

  // A registrar the provider refuses is reported, and nothing is sent.
  StartKeys(proxy.port, "not a uri");
  EXPECT_EQ(manager->Start("127.0.0.1"), IMS_RET_INVALID_PARAM);
  EXPECT_EQ(proxy.Collect(300).find("REGISTER "), std::string::npos);
  manager->Stop();
  EXPECT_FALSE(manager->IsStarted());
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
}

// A registrar on a UDP socket of its own thread: every REGISTER gets its 200 (Contact echoed
// with expires=600, or 0 for a de-REGISTER), except the de-REGISTERs it is told to let go
// unanswered, as a lossy path would. It notes when each de-REGISTER came and whether each 200
// reached an open port (a connected socket hears of a closed one: ECONNREFUSED, RFC 1122
// 4.1.3.3).
class RegistrarThread {
 public:
  explicit RegistrarThread(int unansweredDeregisters) : unanswered_(unansweredDeregisters) {
    fd_ = siptest::OpenLoopbackSocket(true, &port);
    thread_ = std::thread([this] { Run(); });
  }
  ~RegistrarThread() {
    stop_ = true;
    thread_.join();
    close(fd_);
    if (answerFd_ >= 0) close(answerFd_);
  }
  int port = 0;
  std::atomic<int> registers{0};
  std::atomic<int> refusedAnswers{0};
  std::vector<std::chrono::steady_clock::time_point> Deregisters() {
    std::lock_guard<std::mutex> g(lock_);
    return deregisters_;
  }
  std::chrono::steady_clock::time_point LastAnswer() {
    std::lock_guard<std::mutex> g(lock_);
    return lastAnswer_;
  }

 private:
  static std::string Header(const std::string& m, const std::string& name) {
    size_t at = m.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    at += 2;
    return m.substr(at, m.find("\r\n", at) - at);
  }
  void Run() {
    char buf[8192];
    while (!stop_) {
      pollfd p = {fd_, POLLIN, 0};
      if (answerFd_ >= 0) CheckRefused();
      if (poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      const std::string m(buf, static_cast<size_t>(n));
      if (m.compare(0, 9, "REGISTER ") != 0) continue;
      ++registers;
      const bool deregister = m.find("\r\nExpires: 0\r\n") != std::string::npos || m.find("expires=0") != std::string::npos;
      if (deregister) {
        std::lock_guard<std::mutex> g(lock_);
        deregisters_.push_back(std::chrono::steady_clock::now());
        if (static_cast<int>(deregisters_.size()) <= unanswered_) continue;
      }
      std::string to = Header(m, "To");
      if (to.find(";tag=") == std::string::npos) to += ";tag=reg-1";
      std::string answer = "SIP/2.0 200 OK\r\n";
      for (size_t at = 0; (at = m.find("\r\nVia:", at)) != std::string::npos; at += 2) {
        answer += m.substr(at + 2, m.find("\r\n", at + 2) - at - 2) + "\r\n";
      }
      std::string contact = Header(m, "Contact");
      const size_t semi = contact.find(';', contact.find('>'));
      if (semi != std::string::npos) contact = contact.substr(0, semi);
      answer += Header(m, "From") + "\r\n" + to + "\r\n" + Header(m, "Call-ID") + "\r\n" + Header(m, "CSeq") +
                "\r\n" + contact + (deregister ? ";expires=0" : ";expires=600") + "\r\nContent-Length: 0\r\n\r\n";
      // From a socket connected to the sender, which hears an ICMP port unreachable.
      if (answerFd_ >= 0) close(answerFd_);
      int unused = 0;
      answerFd_ = siptest::OpenLoopbackSocket(true, &unused);
      connect(answerFd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
      send(answerFd_, answer.data(), answer.size(), 0);
      std::lock_guard<std::mutex> g(lock_);
      lastAnswer_ = std::chrono::steady_clock::now();
    }
  }
  void CheckRefused() {
    char b[1];
    if (recv(answerFd_, b, sizeof b, MSG_DONTWAIT) < 0 && errno == ECONNREFUSED) ++refusedAnswers;
  }

  int unanswered_;
  int fd_ = -1, answerFd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::chrono::steady_clock::time_point> deregisters_;
  std::chrono::steady_clock::time_point lastAnswer_;
  std::thread thread_;
};

// The service started with the registrar thread as proxy and registrar, and walked until it
// reports registered.
struct Listeners {
  Heard heard;
  Calls calls;
  Messages messages;
};
void StartRegistered(const RegistrarThread& registrar, Listeners* l) {
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  StartKeys(registrar.port, "sip:127.0.0.1");
  TsRegisterEngineFactory::GetRegisterEngineApi()->Init();
  manager->SetListener(&l->heard);
  manager->SetVoipListener(&l->calls);
  manager->SetMessageListener(&l->messages);
  ASSERT_EQ(manager->Start("127.0.0.1"), IMS_RET_SUCCESS);
  IImsEngine* engine = IImsEngineFactory::GetImsEngineFactory()->GetImsEngine();
  for (int i = 0; i < 2500 && l->heard.seen.empty(); ++i) {
    engine->Walk();
    usleep(2000);
  }
  ASSERT_FALSE(l->heard.seen.empty()) << qxplatform::LogCaptureDump();
  ASSERT_EQ(l->heard.seen[0].substr(0, 2), "1 ");
}

// Registered through the registrar thread, then stopped: the stop sends the de-REGISTER and
// returns once its 200 is in, the registrar having let the first `lost` copies go unanswered
// (each sent again after 500 ms, 1 s, 2 s: RFC 3261 17.1.2.2, T1 500 ms).
TEST(ImsServiceStopTest, StopReadsTheDeregisterAnswerAndSendsALostOneAgain) {
  struct Case {
    int lost;
  } cases[] = {{0}, {1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lost);
    RegistrarThread registrar(c.lost);
    auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
    IImsEngine* engine = IImsEngineFactory::GetImsEngineFactory()->GetImsEngine();
    Listeners l;
    StartRegistered(registrar, &l);
    if (HasFatalFailure()) return;
    const auto before = std::chrono::steady_clock::now();
    manager->Stop();
    const auto after = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> deregisters = registrar.Deregisters();
    ASSERT_EQ(deregisters.size(), static_cast<size_t>(c.lost + 1)) << qxplatform::LogCaptureDump();
    if (c.lost) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(deregisters[1] - deregisters[0]).count();
      EXPECT_GE(gap, 400);
      EXPECT_LE(gap, 1500);
    }
    // The stop returned after the answer, heard it, and the answer found the port open.
    EXPECT_GE(after, registrar.LastAnswer());
    EXPECT_EQ(l.heard.seen.back(), "2 200") << l.heard.seen.size();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(after - before).count(), 3000);
    EXPECT_EQ(registrar.refusedAnswers.load(), 0);
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_FALSE(engine->IsStarted());
    manager->SetListener(nullptr);
  }
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
}

// A registrar that never answers the de-REGISTER: the stop sends it again on the RFC 3261
// schedule (0, 0.5, 1.5, 3.5 s) and gives up after its bound of 4 s, naming what is left and
// reporting the registration's end with 408 (RFC 3261 8.1.3.1: no answer is a Request Timeout).
TEST(ImsServiceStopTest, StopGivesUpOnAnUnansweredDeregisterAfterItsBound) {
  RegistrarThread registrar(100);
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  Listeners l;
  StartRegistered(registrar, &l);
  if (HasFatalFailure()) return;
  qxplatform::LogCaptureClear();
  const auto before = std::chrono::steady_clock::now();
  manager->Stop();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
  EXPECT_GE(ms, 3900);
  EXPECT_LE(ms, 6000);
  // The copy due at 3.5 s may come late on a loaded machine, never a fifth before 7.5 s.
  EXPECT_GE(registrar.Deregisters().size(), 3u);
  EXPECT_LE(registrar.Deregisters().size(), 4u);
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "Stop: 1 request(s) without a final answer after 4000 ms"))
      << qxplatform::LogCaptureDump();
  // The application hears the registration end, with the code of a request that timed out.
  ASSERT_FALSE(l.heard.seen.empty());
  EXPECT_EQ(l.heard.seen.back(), "2 408");
  EXPECT_EQ(std::count(l.heard.seen.begin(), l.heard.seen.end(), "2 408"), 1);
  EXPECT_FALSE(manager->IsStarted());
  manager->SetListener(nullptr);
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
}

class Presence : public TsPresenceServiceListener {
 public:
  void OnPresenceNotify(Vector<Buddy> buddies, int a, int, int, int) override {
    seen.push_back("notify " + std::to_string(buddies.Size()) + " " +
                   std::string(buddies[0].uri) + " " + std::to_string(a));
  }
  void OnPresenceSubscribeEvent(int event, const char* a, const char*, int c) override {
    seen.push_back("event " + std::to_string(event) + " " + a + " " + std::to_string(c));
  }
  void OnPresencePublished(int code, int userData) override {
    seen.push_back("published " + std::to_string(code) + " " + std::to_string(userData));
  }
  std::vector<std::string> seen;
};

TEST(ImsServiceManagerTest, PresenceEventsReachOnlyASetPresenceListener) {
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  Messages messages;
  manager->SetMessageListener(&messages);
  manager->OnPublished(200, 5);
  Presence presence;
  manager->SetPresenceListener(&presence);
  Vector<Buddy> buddies;
  buddies.PushBack(Buddy("sip:bob@example.com", "open"));
  manager->OnNotify(buddies, 1, 0, 0, 0);
  manager->OnSubscribeEvent(2, "sip:alice@example.com", "", 404);
  manager->OnPublished(412, 9);
  EXPECT_EQ(presence.seen,
            (std::vector<std::string>{"notify 1 sip:bob@example.com 1",
                                      "event 2 sip:alice@example.com 404", "published 412 9"}));
}

TEST(ImsServiceManagerKamailioTest, RegistrationStartsTheEnginesAndReportsRegistered) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  auto* manager = static_cast<ImsServiceManager*>(TsImsServiceManagerFactory::GetImsServiceApi());
  ASSERT_EQ(manager->Init(kamailio.table, enginetest::ImsRegistrarPeer::kRows), IMS_RET_SUCCESS);
  Heard heard;
  Calls calls;
  Messages messages;
  manager->SetListener(&heard);
  manager->SetVoipListener(&calls);
  manager->SetMessageListener(&messages);
  EXPECT_EQ(manager->GetServiceState(), IMS_STATE_NONE);
  ASSERT_EQ(manager->Start("127.0.0.1"), IMS_RET_SUCCESS);
  EXPECT_TRUE(manager->IsStarted());
  IImsEngine* engine = IImsEngineFactory::GetImsEngineFactory()->GetImsEngine();
  // kamailio may still be starting: the transaction's retransmissions cover that.
  for (int i = 0; i < 3000 && heard.seen.empty(); ++i) {
    engine->Walk();
    usleep(2000);
  }
  // The code is the register engine's for the change, which gives -1 for a registration.
  ASSERT_EQ(heard.seen.size(), 1u) << kamailio.Log();
  EXPECT_EQ(heard.seen[0].substr(0, 2), "1 ");
  EXPECT_TRUE(manager->EnginesStarted());
  EXPECT_TRUE(TsMessageEngineFactory::GetMessageEngineApi()->IsStarted());
  EXPECT_EQ(manager->GetServiceState(), IMS_STATE_REGISTERED);
  // A refresh while the engines run starts nothing new; a deregistration stops them.
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_REFRESHED, 200);
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_REFRESH_SENT, 0);
  EXPECT_TRUE(manager->EnginesStarted());
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_DEREGISTERED, 403);
  EXPECT_FALSE(manager->EnginesStarted());
  EXPECT_FALSE(TsMessageEngineFactory::GetMessageEngineApi()->IsStarted());
  EXPECT_EQ(heard.seen, (std::vector<std::string>{heard.seen[0], "1 200", "2 403"}));
  manager->OnStackEvent(IMS_EVENT_TCP_CONNECTED);
  manager->OnStackEvent(IMS_EVENT_STACK_ERROR_6);
  EXPECT_EQ(heard.seen.back(), "3 0");
  EXPECT_EQ(heard.seen.size(), 4u);
  // Registered again, so that Stop has engines to stop.
  manager->OnRegisterEvent("sip:alice@example.com", TS_REG_STATE_ADD_REGISTERED, 200);
  EXPECT_TRUE(manager->EnginesStarted());
  manager->Stop();
  EXPECT_FALSE(manager->IsStarted());
  EXPECT_FALSE(manager->EnginesStarted());
  EXPECT_FALSE(TsMessageEngineFactory::GetMessageEngineApi()->IsStarted());
  EXPECT_FALSE(engine->IsStarted());
}

}  // namespace
