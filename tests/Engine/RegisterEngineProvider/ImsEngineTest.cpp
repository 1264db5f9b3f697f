// The IMS engine: registration parameter checks (hand-worked from RFC 3261 25.1 host and
// user rules as the engine narrows them), start rules for the outbound proxy and P-CSCF
// discovery, the walk, stack events, configuration values, subscription objects, capability
// hosting, the User-Agent hook, and flat copies of a received response, on a loopback stack
// with a kernel socket as the peer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "CdEngine/TsCdEngineApi.h"
#include "ImsEngine.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "QH_TestClock.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using outtest::HeaderOf;

class Events : public IImsEngineStateListener {
 public:
  void OnStackEvent(TS_IMS_EVENT e) override { seen.push_back(static_cast<int>(e)); }
  std::vector<int> seen;
};

ImsEngine* Engine() {
  return static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
}

IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }

class ImsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* s : {"SIP", "REGISTER"}) Store()->DeleteKey(s);
    Engine()->SetImsEngineStateListener(&events);
  }
  void TearDown() override {
    if (Engine()->IsStarted()) Engine()->Stop();
    Engine()->SetImsEngineStateListener(nullptr);
    Engine()->SetCapabilityListener(nullptr);
    Engine()->SetSipMessageWillSendListener(nullptr);
    for (const char* s : {"SIP", "REGISTER"}) Store()->DeleteKey(s);
  }
  // Stack keys for a loopback start on a free port.
  int LoopbackStack() {
    int port = qxtest::FreeLoopbackPort(true);
    Store()->SetValue("SIP", "LocalPort", std::to_string(port).c_str());
    return port;
  }
  Events events;
};

TEST(ImsEngineChecks, DomainsAddressesAndRegistrars) {
  struct Case {
    const char* text;
    bool domain;
    bool address;
  };
  const Case cases[] = {
      {"ims.example.com", true, false}, {"192.0.2.1", true, true}, {"-bad.example.com", false, false},
      {"a..b", false, false},           {"x_y.example", false, false}, {"::1", false, true},
      {"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImsEngine::CheckDomain(c.text), c.domain) << c.text;
    EXPECT_EQ(ImsEngine::CheckIP(c.text), c.address) << c.text;
  }
  EXPECT_EQ(Engine()->CheckRegistrarUri("sip:ims.example.com"), 0);
  EXPECT_EQ(Engine()->CheckRegistrarUri("sip:192.0.2.1:5060"), 0);
  EXPECT_EQ(Engine()->CheckRegistrarUri("not a uri"), -9);
}

TEST_F(ImsEngineTest, MergeBuildsTheRegistrarAndChecksEachParameter) {
  struct Case {
    const char* what;
    const char* domain;
    const char* proxy;
    const char* publicUri;
    const char* privateUri;
    int result;
  };
  const Case cases[] = {
      {"all good", "ims.example.com", "sip:192.0.2.10:5060;lr", "sip:alice@ims.example.com",
       "alice@ims.example.com", 0},
      {"domain with a leading dash", "-ims.example.com", "", "sip:a@b.c", "a@b.c", -8},
      {"proxy by name", "ims.example.com", "sip:pcscf.example.com;lr", "sip:a@b.c", "a@b.c", -10},
      {"proxy by IPv4 without port", "ims.example.com", "sip:192.0.2.10;lr", "sip:a@b.c", "a@b.c", 0},
      {"public and private empty", "ims.example.com", "", "", "", -11},
      {"private empty", "ims.example.com", "", "sip:a@b.c", "", -12},
      {"private without @", "ims.example.com", "", "sip:a@b.c", "alice", 0},
      {"private user begins with (", "ims.example.com", "", "sip:a@b.c", "(alice@b.c", -12},
      {"private user continues otherwise", "ims.example.com", "", "sip:a@b.c", "al(ice@b.c", 0},
      {"private domain bad", "ims.example.com", "", "sip:a@b.c", "alice@-b.c", -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QSipStackConfig stack;
    VRegConfig reg;
    EXPECT_EQ(Engine()->SetConfig(stack, reg, c.domain, c.proxy, c.publicUri, c.privateUri, "pw",
                                  "127.0.0.1"),
              c.result);
  }
  QSipStackConfig stack;
  VRegConfig reg;
  ASSERT_EQ(Engine()->SetConfig(stack, reg, "ims.example.com", "", "sip:a@b.c", "a@b.c", "pw", ""), 0);
  EXPECT_EQ(std::string(reg.registraUri), "sip:ims.example.com");
  EXPECT_EQ(std::string(reg.username), "a@b.c");
  EXPECT_EQ(std::string(reg.password), "pw");
  Store()->SetValue("SIP", "UseTls", "1");
  Store()->SetValue("SIP", "HomeDomain", "home.example.net");
  ASSERT_EQ(Engine()->SetConfig(stack, reg, "", "", "sip:a@b.c", "a@b.c", "", ""), 0);
  EXPECT_EQ(std::string(reg.registraUri), "sips:home.example.net");
  Store()->SetValue("REGISTER", "RegistrarUri", "sip:reg.example.org");
  ASSERT_EQ(Engine()->SetConfig(stack, reg, "-not-checked", "", "sip:a@b.c", "a@b.c", "", ""), 0);
  EXPECT_EQ(std::string(reg.registraUri), "sip:reg.example.org");
}

// Next hops are sent to as numeric addresses; a host name is never resolved.
TEST_F(ImsEngineTest, AProxyNamedByHostIsRefusedWithALineSayingWhy) {
  QSipStackConfig stack;
  VRegConfig reg;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(Engine()->SetConfig(stack, reg, "ims.example.com", "sip:localhost:5060;lr", "sip:a@b.c",
                                "a@b.c", "pw", "127.0.0.1"),
            -10);
  EXPECT_TRUE(qxplatform::LogCaptureContains(
      "", "OutboundProxy sip:localhost:5060;lr cannot be used: its host must be an IP address"))
      << qxplatform::LogCaptureDump();
}

TEST_F(ImsEngineTest, WithoutProxyADomainOrDiscoveryStartIsRefused) {
  EXPECT_EQ(Engine()->Start("", "", "sip:a@b.c", "a@b.c", "pw", "127.0.0.1"), -8);
  EXPECT_EQ(Engine()->Start("ims.example.com", "", "sip:a@b.c", "a@b.c", "pw", "127.0.0.1"), -10);
  EXPECT_FALSE(Engine()->IsStarted());
}

TEST(ImsEngineResults, StackStartErrorsAndProxyUris) {
  const int errors[][2] = {{-15, -19}, {-21, -13}, {-9, -25}, {-5, -26}, {-3, -2}, {-4, -30}, {0, -30}};
  for (const auto& e : errors) EXPECT_EQ(ImsEngine::StartErrorResult(e[0]), e[1]) << e[0];
  // The transport of the NAPTR service (RFC 3263 4.1): TLS is sips:, TCP is named.
  const struct {
    int transport;
    const char* uri;
  } uris[] = {{kProxyUdp, "sip:192.0.2.1:5060;lr"},
              {kProxyTcp, "sip:192.0.2.1:5060;transport=tcp;lr"},
              {kProxyTls, "sips:192.0.2.1:5060;lr"}};
  for (const auto& u : uris) {
    __OutbountProxyInfo p;
    p.host = "192.0.2.1";
    p.port = 5060;
    p.transport = u.transport;
    EXPECT_EQ(std::string(ImsEngine::ProxyUri(p)), u.uri);
  }
}

// RFC 2782: the lowest priority is taken, and among its entries one is drawn by weight: a
// number from 0 to the weights' sum W inclusive picks the first entry whose running sum reaches
// it (zero weights first), so the first weighing entry has (w + 1) / (W + 1), the others
// w / (W + 1), and a weight of 0 beside weighing ones 1 / (W + 1).
TEST(ImsEngineResults, ProxyOfTheLowestPriorityIsDrawnByWeight) {
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t> > entries;  // priority, weight
    std::vector<double> share;                              // expected share of each
  } cases[] = {
      {"weights 5 and 20", {{10, 5}, {10, 20}}, {6 / 26.0, 20 / 26.0}},
      {"equal weights", {{10, 30}, {10, 30}}, {31 / 61.0, 30 / 61.0}},
      {"a lower priority wins whatever its weight", {{10, 90}, {5, 1}, {20, 90}}, {0, 1, 0}},
      {"weight 0 beside 99", {{1, 0}, {1, 99}}, {1 / 100.0, 99 / 100.0}},
  };
  const int draws = 4000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vector<__OutbountProxyInfo> list;
    for (const auto& e : c.entries) {
      __OutbountProxyInfo p;
      p.priority = e.first;
      p.weight = e.second;
      list.PushBack(p);
    }
    std::vector<int> seen(c.entries.size(), 0);
    for (int i = 0; i < draws; ++i) {
      uint32_t chosen = ImsEngine::ChooseProxy(list);
      ASSERT_LT(chosen, list.Size());
      ++seen[chosen];
    }
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(seen[i]) / draws, c.share[i], 0.035) << "entry " << i;
    }
  }
}

TEST_F(ImsEngineTest, StackErrorsBecomeEvents) {
  for (int code : {1, 4, 5, 0, 2, 3, 6, 9}) Engine()->OnStackError(code);
  EXPECT_EQ(events.seen, (std::vector<int>{6, 7, 5, 22, 22, 22, 22, 0}));
  Engine()->SetImsEngineStateListener(nullptr);
  Engine()->OnStackError(9);
  EXPECT_EQ(events.seen.size(), 8u);
}

TEST_F(ImsEngineTest, ConfigurationValuesGoInAndOut) {
  EXPECT_EQ(Engine()->SetConfig("SIP", "Empty", ""), 0);
  EXPECT_EQ(Engine()->SetConfig("SIP", "", "x"), -7);
  EXPECT_EQ(Engine()->SetConfig("", "K", "x"), -7);
  EXPECT_EQ(Engine()->SetConfig("SIP", "K", nullptr), -7);
  ASSERT_EQ(Engine()->SetConfig("SIP", "One", "1"), 0);
  ASSERT_EQ(Engine()->SetConfig("SIP", "Two", "2"), 0);
  const char* first = nullptr;
  ASSERT_EQ(Engine()->GetConfig("SIP", "One", &first), 0);
  EXPECT_STREQ(first, "1");
  const char* second = nullptr;
  ASSERT_EQ(Engine()->GetConfig("SIP", "Two", &second), 0);
  EXPECT_STREQ(second, "2");
  const char* none = "x";
  EXPECT_EQ(Engine()->GetConfig("SIP", "Absent", &none), -1);
  EXPECT_EQ(none, nullptr);
}

// A secret set through the engine reaches the store but never a log line.
TEST_F(ImsEngineTest, SecretConfigurationValuesAreLoggedMasked) {
  struct Case {
    const char* key;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"Password", "pw-never-logged-1", "********"},
      {"TurnPASSWORD", "pw-never-logged-2", "********"},
      {"@Key", "pw-never-logged-3", "********"},
      {"Realm", "ims.example.com", "ims.example.com"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    ASSERT_EQ(Engine()->SetConfig("SIP", c.key, c.value), 0) << c.key;
    const char* stored = nullptr;
    ASSERT_EQ(Engine()->GetConfig("SIP", c.key, &stored), 0) << c.key;
    EXPECT_STREQ(stored, c.value);
    const std::string line = std::string("SetConfig(SIP, ") + c.key + ", " + c.shown + ")";
    EXPECT_TRUE(qxplatform::LogCaptureContains("", line)) << line << qxplatform::LogCaptureDump();
    if (strcmp(c.value, c.shown) != 0) {
      EXPECT_FALSE(qxplatform::LogCaptureContains("", c.value)) << qxplatform::LogCaptureDump();
    }
  }
}

TEST_F(ImsEngineTest, SubscriptionObjectsAreNumberedFoundAndRemoved) {
  IImsEngineFactory* f = IImsEngineFactory::GetImsEngineFactory();
  ISubscriberObj* a = f->CreateSubscriber("sip:a@b.c", "sip:x@b.c", "presence", 600);
  ISubscriberObj* b = f->CreateSubscriber("sip:a@b.c", "sip:y@b.c", "dialog", 600);
  ISubscriberObj* c = f->CreateSubscriber("sip:a@b.c", "sip:z@b.c", "reg", 600);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->GetSubscriptionID(), 1);
  EXPECT_EQ(b->GetSubscriptionID(), 2);
  EXPECT_EQ(c->GetSubscriptionID(), 3);
  EXPECT_EQ(f->CreateSubscriber("sip:a@b.c", "sip:x@b.c", "", 600), nullptr);
  EXPECT_EQ(f->CreateSubscriber("", "sip:x@b.c", "presence", 600), nullptr);
  EXPECT_EQ(Engine()->GetSubscriberObj(0), nullptr);
  EXPECT_EQ(Engine()->GetSubscriberObj(-1), nullptr);
  EXPECT_EQ(Engine()->GetSubscriberObj(2), b);
  f->RemoveSubscriber(b);
  EXPECT_EQ(Engine()->GetSubscriberObj(2), nullptr);
  f->RemoveSubscriber(b);  // already gone: nothing happens
  f->RemoveSubscriber(nullptr);
  ISubscriberObj* d = f->CreateSubscriber("sip:a@b.c", "sip:w@b.c", "presence", 600);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->GetSubscriptionID(), 3);  // ids stay unique among the live objects
  for (ISubscriberObj* o : {a, c, d}) f->RemoveSubscriber(o);
}

class Capabilities : public IImsCapabilityListener {
 public:
  void OnCapabilityEvent(int event, const char*, const char*, const char* contact,
                         const char* caps, int status) override {
    seen.push_back(std::to_string(event) + "|" + contact + "|" + caps + "|" + std::to_string(status));
  }
  std::vector<std::string> seen;
};

TEST_F(ImsEngineTest, CapabilityCacheFollowsTheChangeReports) {
  Capabilities listener;
  // Without a running out-of-dialog manager only the listener is taken.
  TsCdEngineFactory::GetCdEngineApi()->Start(Engine());
  const char* list[] = {"+g.3gpp.icsi-ref=\"urn:urn-7:3gpp-service.ims.icsi.mmtel\"", ""};
  EXPECT_EQ(Engine()->AddCapabilities(list, 0), -27);
  EXPECT_EQ(Engine()->AddCapabilities(nullptr, 1), -27);
  ASSERT_EQ(Engine()->AddCapabilities(list, 2), 0);
  const char* out = "x";
  EXPECT_EQ(Engine()->GetCapability(&out, 0), -28);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Engine()->GetCapabilityCount(), 1);
  ASSERT_EQ(Engine()->GetCapability(&out, 0), 0);
  EXPECT_STREQ(out, list[0]);
  EXPECT_EQ(Engine()->GetCapability(&out, 1), -27);
  Engine()->SetCapabilityListener(&listener);
  Vector<VString> caps;
  caps.PushBack("a=\"1\"");
  caps.PushBack("video");
  Engine()->OnSendCapability("f", "t", "sip:c", caps, 200, nullptr);
  Engine()->OnSendCapability("f", "t", "sip:c", caps, 486, nullptr);
  Engine()->OnRequestCapability("f", "t", "sip:c", caps);
  std::vector<std::string> expected = {"1|sip:c|a=\"1\"video|200", "2|sip:c|a=\"1\"video|486",
                                       "3|sip:c|a=\"1\";video|-1"};
  EXPECT_EQ(listener.seen, expected);
  TsCdEngineFactory::GetCdEngineApi()->RemoveAllCapabilities();
}

class Agent : public ISipMessageWillSendListener {
 public:
  void OnMessageWillSend(const char* method, int code, const char*, const char*, const char*,
                         char** userAgent) override {
    seen.push_back(std::string(method) + " " + std::to_string(code));
    if (answer) *userAgent = const_cast<char*>(answer);
  }
  const char* answer = nullptr;
  std::vector<std::string> seen;
};

TEST_F(ImsEngineTest, TheHookAsksForTheUserAgentByMethodName) {
  VString ua("stack's");
  SipMessageInfo info;
  Engine()->OnSipMessageWillSend(&info, ua);  // no listener: unchanged
  EXPECT_EQ(std::string(ua), "stack's");
  Agent agent;
  Engine()->SetSipMessageWillSendListener(&agent);
  info.method = 5;
  agent.answer = "Agent/1.0";
  Engine()->OnSipMessageWillSend(&info, ua);
  EXPECT_EQ(std::string(ua), "Agent/1.0");
  info.method = 13;
  info.code = 200;
  agent.answer = nullptr;
  Engine()->OnSipMessageWillSend(&info, ua);
  EXPECT_EQ(std::string(ua), "");
  info.method = 16;
  Engine()->OnSipMessageWillSend(&info, ua);
  EXPECT_EQ(agent.seen, (std::vector<std::string>{"INVITE 0", "REGISTER 200", " 200"}));
  Engine()->OnSipMessageWillSend(nullptr, ua);
  EXPECT_EQ(std::string(ua), "");
}

class ImsEngineClockTest : public ImsEngineTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(50000000);
    ImsEngineTest::SetUp();
  }
  void TearDown() override {
    ImsEngineTest::TearDown();
    QH_TestClockRemove();
  }
};

TEST_F(ImsEngineClockTest, DiscoveryStartsFromAWalkAfterStart) {
  LoopbackStack();
  Store()->SetValue("SIP", "UseProxyDiscovery", "1");
  ASSERT_EQ(Engine()->Start("", "", "sip:alice@example.com", "alice@example.com", "pw", "127.0.0.1"),
            -29);
  EXPECT_TRUE(Engine()->IsStarted());
  EXPECT_TRUE(events.seen.empty());
  for (int t = 0; t < 100 && events.seen.empty(); t += 10) {
    QH_TestClockAdvance(10);
    Engine()->Walk();
  }
  ASSERT_FALSE(events.seen.empty());
  EXPECT_EQ(events.seen[0], IMS_EVENT_PROXY_DISCOVERY_START);
  Engine()->Stop();
  EXPECT_FALSE(Engine()->IsStarted());
}

TEST_F(ImsEngineTest, AStartedEngineCarriesAccessNetworkInfoAndCopiesAResponse) {
  EXPECT_EQ(Engine()->SetAccessNetworkInfo("3GPP-E-UTRAN-FDD"), -28);
  siptest::KernelPeer peer(true);
  int port = LoopbackStack();
  std::string proxy = "sip:127.0.0.1:" + std::to_string(peer.port) + ";lr";
  ASSERT_EQ(Engine()->Start("example.com", proxy.c_str(), "sip:alice@example.com",
                            "alice@example.com", "pw", "127.0.0.1"),
            0);
  ASSERT_TRUE(Engine()->IsStarted());
  EXPECT_EQ(Engine()->SetAccessNetworkInfo(""), -27);
  EXPECT_EQ(Engine()->SetAccessNetworkInfo("3GPP-E-UTRAN-FDD; utran-cell-id-3gpp=2344512340001"), 0);
  const char* target = "sip:bob@example.com";
  ASSERT_EQ(Engine()->QueryCapability(&target, 1, "", nullptr), 0);
  std::string got;
  for (int i = 0; i < 40 && got.find("OPTIONS ") == std::string::npos; ++i) got += peer.Collect(40);
  std::string request = got.substr(got.find("OPTIONS "));
  EXPECT_EQ(HeaderOf(request, "P-Access-Network-Info"), "3GPP-E-UTRAN-FDD; utran-cell-id-3gpp=2344512340001");
  EXPECT_NE(HeaderOf(request, "From").find("<sip:alice@example.com>"), std::string::npos);
  // RFC 3326 Reason headers: the first one's text is the reason.
  peer.SendTo(port, outtest::ResponseTo(request, "200 OK",
                                        "Reason: SIP ;cause=200 ;text=\"Call completed elsewhere\"\r\n"
                                        "Reason: Q.850 ;cause=16 ;text=\"Terminated\"\r\n"));
  ISipResponseObj* response = nullptr;
  for (int i = 0; i < 500 && !response; ++i) {
    Engine()->Walk();
    usleep(1000);
    response = Engine()->GetLastReceivedResponse("OPTIONS");
  }
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->GetResponseCode(), 200);
  EXPECT_STREQ(response->GetMethod(), "OPTIONS");
  EXPECT_EQ(response->GetHeaderCount("Reason"), 2);
  EXPECT_EQ(response->GetHeaderCount("reason"), 0);
  EXPECT_STREQ(response->GetHeaderValue("Reason", 1), "Q.850 ;cause=16 ;text=\"Terminated\"");
  EXPECT_EQ(response->GetHeaderValue("Reason", 2), nullptr);
  EXPECT_STREQ(response->GetReasonText(), "Call completed elsewhere");
  EXPECT_STREQ(response->GetContent(), "");
  Engine()->Stop();
  EXPECT_FALSE(Engine()->IsStarted());
}

TEST_F(ImsEngineTest, TheLastAlternativeServiceBodyIsReadFromTheStack) {
  siptest::KernelPeer peer(true);
  int port = LoopbackStack();
  std::string proxy = "sip:127.0.0.1:" + std::to_string(peer.port) + ";lr";
  ASSERT_EQ(Engine()->Start("example.com", proxy.c_str(), "sip:alice@example.com",
                            "alice@example.com", "pw", "127.0.0.1"),
            0);
  const char* target = "sip:bob@example.com";
  ASSERT_EQ(Engine()->QueryCapability(&target, 1, "", nullptr), 0);
  std::string got;
  for (int i = 0; i < 40 && got.find("OPTIONS ") == std::string::npos; ++i) got += peer.Collect(40);
  std::string request = got.substr(got.find("OPTIONS "));
  // TS 24.229 7.6: the IM CN subsystem XML body of a 380 Alternative Service.
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ims-3gpp version=\"1\"><alternative-service>"
      "<type>emergency</type><reason>call via emergency registration</reason>"
      "<action>emergency-registration</action></alternative-service></ims-3gpp>";
  std::string answer = outtest::ResponseTo(request, "380 Alternative Service",
                                           "Content-Type: application/3gpp-ims+xml\r\n");
  answer.replace(answer.find("Content-Length: 0"), 17, "Content-Length: " + std::to_string(body.size()));
  peer.SendTo(port, answer + body);
  IAlternativeServiceDocument* doc = nullptr;
  for (int i = 0; i < 500 && !doc; ++i) {
    Engine()->Walk();
    usleep(1000);
    doc = Engine()->GetAlternativeServiceDocument();
  }
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->GetType(), "emergency");
  EXPECT_STREQ(doc->GetAction(), "emergency-registration");
  EXPECT_STREQ(doc->GetReason(), "call via emergency registration");
  Engine()->Stop();
}

}  // namespace
