// The register engine provider over the IMS engine on a loopback stack, a kernel socket as
// registrar (RFC 3261 s.10): its commands by state, the engine's states as the service API's
// values, P-Associated-URIs (RFC 3455), 305 Use Proxy followed through a Route, the
// configured Accept-Contact, and an AKA challenge handed to the application with the
// resynchronisation answer (RFC 3310 3.4: auts in the Authorization header).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "ImsEngine.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "RegisterEngineProvider.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"

namespace {

using outtest::HeaderOf;

class Heard : public TsRegisterEngineListener {
 public:
  void OnRegisterEvent(const char*, TS_REGISTER_STATE state, int code) override {
    states.push_back(state);
    codes.push_back(code);
  }
  void OnReceive401(unsigned char* data, int length) override {
    nonce.assign(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  }
  std::vector<int> states;
  std::vector<int> codes;
  std::string nonce;
};

IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }

ImsEngine* Engine() {
  return static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
}

RegisterEngineProvider* Provider() {
  return static_cast<RegisterEngineProvider*>(TsRegisterEngineFactory::GetRegisterEngineApi());
}

TEST(RegisterEngineProviderValues, StatesAndReasons) {
  const int states[][2] = {{1, 13}, {2, 1}, {3, 2}, {5, 6}, {6, 7}, {7, 9}, {8, 10}, {9, 11}, {10, 12}, {0, 0}, {11, 0}};
  for (const auto& s : states) {
    EXPECT_EQ(RegisterEngineProvider::ConvertState(static_cast<RegisterEngineState>(s[0])), s[1]) << s[0];
  }
  const int reasons[][2] = {{0, 0}, {1, 1}, {2, 2}, {8, 2}, {9, 2}, {3, 4}, {4, 4}, {5, 6}, {6, 3}, {7, 5}, {10, 7}, {11, 8}, {12, 9}, {13, 0}};
  for (const auto& r : reasons) {
    EXPECT_EQ(RegisterEngineProvider::ConvertError(static_cast<RegError>(r[0])), r[1]) << r[0];
  }
}

class RegisterEngineProviderFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* s : {"SIP", "REGISTER", "SERVICE"}) Store()->DeleteKey(s);
    _port = qxtest::FreeLoopbackPort(true);
    Store()->SetValue("SIP", "LocalPort", std::to_string(_port).c_str());
    Store()->SetValue("REGISTER", "Accept-Contact", "*;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
    Provider()->Init();
    ASSERT_EQ(Provider()->AddRegisterEngineListener(&heard), 0);
  }
  void TearDown() override {
    Provider()->RemoveRegisterEngineListener(&heard);
    Provider()->SetExternalAka(false);
    Engine()->Stop();
    for (const char* s : {"SIP", "REGISTER", "SERVICE"}) Store()->DeleteKey(s);
  }
  void StartEngine() {
    std::string proxy = "sip:127.0.0.1:" + std::to_string(peer.port) + ";lr";
    ASSERT_EQ(Engine()->Start("example.com", proxy.c_str(), "sip:alice@example.com", "alice@example.com",
                              "pw", "127.0.0.1"),
              0);
    Provider()->Init();
    ASSERT_EQ(Provider()->SetRegistrarUri(("sip:127.0.0.1:" + std::to_string(peer.port)).c_str()), 0);
  }
  std::string Next(const std::string& prefix) {
    for (int i = 0; i < 60; ++i) {
      _got += peer.Collect(40);
      size_t at = _got.find(prefix);
      while (at != std::string::npos) {
        size_t end = _got.find(prefix, at + 1);
        std::string one = _got.substr(at, end == std::string::npos ? std::string::npos : end - at);
        _got = end == std::string::npos ? "" : _got.substr(end);
        if (_seen.insert(HeaderOf(one, "CSeq") + HeaderOf(one, "Call-ID")).second) return one;
        at = _got.find(prefix);
      }
    }
    return "";
  }
  void Answer(const std::string& r, const std::string& status, const std::string& extra) {
    peer.SendTo(_port, outtest::ResponseTo(r, status, extra));
  }
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 800 && !done(); ++i) {
      Engine()->Walk();
      usleep(1000);
    }
    return done();
  }
  siptest::KernelPeer peer{true};
  int _port = 0;
  Heard heard;
  std::string _got;
  std::set<std::string> _seen;
};

TEST_F(RegisterEngineProviderFacadeTest, BeforeStartOnlyTheRetryTimesAreTaken) {
  EXPECT_EQ(Provider()->GetRegisterState(nullptr), TS_REG_STATE_UNDEFINED);
  Vector<int> times;
  Vector<int> codes;
  EXPECT_EQ(Provider()->SetRegisterRetryTimes(times, codes), TS_REG_FAIL);
  times.PushBack(30);
  codes.PushBack(403);
  EXPECT_EQ(Provider()->SetRegisterRetryTimes(times, codes), TS_REG_OK);
  EXPECT_EQ(Provider()->SetAdditionalContactParam("+sip.instance=\"<urn:uuid:1>\""), TS_REG_NOT_STARTED);
  EXPECT_EQ(Provider()->SetRegistrarUri("sip:ims.example.com"), TS_REG_NOT_STARTED);
  EXPECT_EQ(Provider()->InitialRegister(), TS_REG_NOT_STARTED);
  EXPECT_EQ(Provider()->InitialEmergencyRegister(), TS_REG_FAIL);
  EXPECT_EQ(Provider()->GetAssociatedUriSize(), -1);
  EXPECT_EQ(Provider()->AddRegisterEngineListener(nullptr), -1);
  EXPECT_EQ(Provider()->AddRegisterEngineListener(&heard), 0);  // kept once
}

TEST_F(RegisterEngineProviderFacadeTest, RegisterRefreshAndDeregisterAsServiceStates) {
  StartEngine();
  EXPECT_EQ(Provider()->SetRegistrarUri("sip:-bad.example.com"), TS_REG_BAD_REGISTRAR);
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(HeaderOf(r, "Accept-Contact"), "*;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  Answer(r, "200 OK", "Contact: " + HeaderOf(r, "Contact") + ";expires=3600\r\n"
                      "P-Associated-URI: <sip:alice@example.com>, \"Work\" <sip:work@example.com>\r\n");
  ASSERT_TRUE(Until([&] { return Provider()->GetRegisterState(nullptr) == TS_REG_STATE_REGISTERED; }));
  EXPECT_EQ(heard.states, (std::vector<int>{1, 2, 3}));  // each change heard once
  EXPECT_EQ(Provider()->GetAssociatedUriSize(), 2);
  EXPECT_STREQ(Provider()->GetAssociatedUri(1), "sip:work@example.com");
  EXPECT_EQ(Provider()->GetAssociatedUri(2), nullptr);
  EXPECT_EQ(Provider()->InitialRegister(), TS_REG_OK);  // already registered
  EXPECT_EQ(Provider()->SetRegistrarUri("sip:ims.example.com"), TS_REG_BAD_STATE);
  EXPECT_EQ(Provider()->GetNextRefreshInterval(nullptr), 3000000);

  ASSERT_EQ(Provider()->Refresh("sip:alice@example.com"), TS_REG_OK);
  r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  Answer(r, "200 OK", "Contact: " + HeaderOf(r, "Contact") + ";expires=3600\r\n");
  ASSERT_TRUE(Until([&] { return heard.states.back() == TS_REG_STATE_REFRESHED; }));
  EXPECT_EQ(heard.states, (std::vector<int>{1, 2, 3, 9, 10, 5}));

  ASSERT_EQ(Provider()->Deregister(nullptr), TS_REG_OK);
  r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(HeaderOf(r, "Accept-Contact").empty(), false);  // de-REGISTER too
  Answer(r, "200 OK", "");
  ASSERT_TRUE(Until([&] { return heard.states.back() == TS_REG_STATE_DEREGISTERED; }));
  EXPECT_EQ(heard.states, (std::vector<int>{1, 2, 3, 9, 10, 5, 11, 12, 13}));
  EXPECT_EQ(heard.codes.back(), 200);
  EXPECT_EQ(Provider()->GetAssociatedUriSize(), 0);
}

TEST_F(RegisterEngineProviderFacadeTest, AStopMidRegistrationIsForgottenByTheNextStart) {
  StartEngine();
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  ASSERT_FALSE(Next("REGISTER ").empty());
  ASSERT_NE(Provider()->GetRegisterState(nullptr), TS_REG_STATE_UNDEFINED);
  Engine()->Stop();  // the REGISTER is never answered

  StartEngine();  // takes a registrar again
  EXPECT_EQ(Provider()->GetRegisterState(nullptr), TS_REG_STATE_UNDEFINED);
  ASSERT_EQ(Provider()->SetRegistrarUri("sip:ims-b.example.com"), TS_REG_OK);
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "REGISTER sip:ims-b.example.com SIP/2.0");
}

TEST_F(RegisterEngineProviderFacadeTest, A305IsFollowedThroughARoute) {
  StartEngine();
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(HeaderOf(r, "Route"), "");
  Answer(r, "305 Use Proxy", "Contact: <sip:127.0.0.1:" + std::to_string(peer.port) + ">\r\n");
  std::string again;
  for (int i = 0; i < 10 && again.empty(); ++i) {
    Engine()->Walk();
    again = Next("REGISTER ");
  }
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(HeaderOf(again, "Route"), "<sip:127.0.0.1:" + std::to_string(peer.port) + ";lr>");
}

TEST_F(RegisterEngineProviderFacadeTest, AnAkaChallengeGoesToTheApplicationAndAutsComesBack) {
  Store()->SetValue("SERVICE", "PROVIDER", "OPERATOR_A");
  StartEngine();
  Provider()->SetExternalAka(true);
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  // The nonce is Base64 of RAND || AUTN (RFC 3310 3.2); "RAND...AUTN..." stands in for them.
  Answer(r, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"UkFORDAxMjM0NTY3ODlBQkNERUZBVVROMDEyMzQ1Njc4OUFCQ0RFRg==\", "
         "algorithm=AKAv1-MD5, qop=\"auth\"\r\n");
  ASSERT_TRUE(Until([&] { return !heard.nonce.empty(); }));
  EXPECT_EQ(heard.nonce, "RAND0123456789ABCDEFAUTN0123456789ABCDEF");
  // The register manager left it to the application.
  EXPECT_EQ(peer.Collect(200).find("REGISTER "), std::string::npos);
  unsigned char auts[14] = {'A', 'U', 'T', 'S', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(Provider()->SendAuts(auts, sizeof auts), 1);
  std::string answer = Next("REGISTER ");
  ASSERT_FALSE(answer.empty());
  EXPECT_NE(HeaderOf(answer, "Authorization").find(",auts=\"QVVUUzAxMjM0NTY3ODk=\""), std::string::npos)
      << HeaderOf(answer, "Authorization");
}

TEST_F(RegisterEngineProviderFacadeTest, WithTheSwitchOffTheRegisterManagerAnswersTheChallenge) {
  Store()->SetValue("SERVICE", "PROVIDER", "OPERATOR_A");
  StartEngine();
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  Answer(r, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "algorithm=MD5, qop=\"auth\"\r\n");
  std::string again;
  for (int i = 0; i < 10 && again.empty(); ++i) {
    Engine()->Walk();
    again = Next("REGISTER ");
  }
  ASSERT_FALSE(again.empty());
  EXPECT_NE(HeaderOf(again, "Authorization").find("nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\""),
            std::string::npos);
  EXPECT_TRUE(heard.nonce.empty());
}

TEST_F(RegisterEngineProviderFacadeTest, ACapabilityChangeRefreshesWithTheNewFeatureTags) {
  Store()->SetValue("SIP", "UseCapaUpdateRegister", "1");
  StartEngine();
  ASSERT_EQ(Provider()->InitialRegister(), TS_REG_OK);
  std::string r = Next("REGISTER ");
  ASSERT_FALSE(r.empty());
  Answer(r, "200 OK", "Contact: " + HeaderOf(r, "Contact") + ";expires=3600\r\n");
  ASSERT_TRUE(Until([&] { return Provider()->GetRegisterState(nullptr) == TS_REG_STATE_REGISTERED; }));
  const char* tags[] = {"+g.3gpp.icsi-ref=\"urn:urn-7:3gpp-service.ims.icsi.mmtel\""};
  ASSERT_EQ(Engine()->AddCapabilities(tags, 1), 0);
  std::string refresh;
  for (int i = 0; i < 10 && refresh.empty(); ++i) {
    Engine()->Walk();
    refresh = Next("REGISTER ");
  }
  ASSERT_FALSE(refresh.empty());
  // RFC 3840 9: the tag as a Contact parameter with its URN escaped (TS 24.229 7.2A.8).
  EXPECT_NE(HeaderOf(refresh, "Contact").find("+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\""),
            std::string::npos)
      << HeaderOf(refresh, "Contact");
  TsCdEngineFactory::GetCdEngineApi()->RemoveAllCapabilities();
}

}  // namespace
