// The service manager: result and state translations worked by hand from the value sets of
// the engines below it, the checks of Start, and the registration road against kamailio as
// registrar, where a registration starts the call and message engines and reports registered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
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
