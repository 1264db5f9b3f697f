// The registration road against kamailio as registrar on loopback: the IMS engine merges the
// parameters and starts the stack through the register engine, which registers with digest
// (RFC 2617: user alice, password "secret") and deregisters, the state listener hearing each
// change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "ImsEngine.h"
#include "KamailioRun.h"
#include "TestPeers.h"

namespace {

class States : public IRegisterStateListener {
 public:
  void OnRegisterStateChanged(const char*, RegRequestEvent event, RegisterEngineState from,
                              RegisterEngineState to, const Vector<VString>& contacts,
                              ISipHeaders*, int status, RegError error) override {
    seen.push_back(std::to_string(event) + " " + std::to_string(from) + ">" + std::to_string(to) +
                   " " + std::to_string(status) + " " + std::to_string(error));
    bindings = contacts.Size();
  }
  void OnFetchBindings(const Vector<VString>&) override {}
  void OnFetchBindingsError(int) override {}
  bool OnSendRequest(const char*, RegType, ISipRequest*, ISipResponse*) override { return true; }
  bool OnReceiveResponse(RegType, ISipRequest*, ISipResponse*) override { return true; }
  bool OnSendRegInfoSubscribe(ISubscriber*) override { return false; }
  bool Has(const std::string& change) const {
    for (const auto& s : seen) {
      if (s == change) return true;
    }
    return false;
  }
  std::vector<std::string> seen;
  uint32_t bindings = 0;
};

TEST(ImsEngineKamailioInteropTest, RegistersWithDigestAndDeregisters) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  int kamPort = qxtest::FreeLoopbackPort(true);
  siptest::Kamailio kamailio;
  ASSERT_TRUE(kamailio.Start(
      kamPort,
      "loadmodule \"tm.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
      "modparam(\"usrloc\", \"db_mode\", 0)\n",
      "  if (method==\"REGISTER\") {\n"
      "    if (!($au==\"alice\" && pv_www_authenticate(\"example.com\", \"secret\", \"0\"))) {\n"
      "      www_challenge(\"example.com\", \"1\"); exit;\n"
      "    }\n"
      "    save(\"location\"); exit;\n"
      "  }\n"
      "  sl_send_reply(\"404\", \"Not here\");\n"));
  IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
  for (const char* s : {"SIP", "REGISTER"}) store->DeleteKey(s);
  store->SetValue("SIP", "LocalPort", std::to_string(qxtest::FreeLoopbackPort(true)).c_str());
  store->SetValue("REGISTER", "RegistrarUri", ("sip:127.0.0.1:" + std::to_string(kamPort)).c_str());
  store->SetValue("REGISTER", "Received", "1");
  std::string proxy = "sip:127.0.0.1:" + std::to_string(kamPort) + ";lr";
  ImsEngine* engine =
      static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
  ASSERT_EQ(engine->Start("example.com", proxy.c_str(), "sip:alice@example.com", "alice",
                          "secret", "127.0.0.1"),
            0);
  IRegisterEngine* reg = engine->GetRegisterEngine();
  States states;
  ASSERT_TRUE(reg->SetRegisterStateListener(&states));
  // kamailio may still be starting: the transaction's retransmissions cover that.
  ASSERT_EQ(reg->Register(false), 0);
  for (int i = 0; i < 3000 && reg->GetRegisterState(nullptr) != RES_REGISTERED &&
                  reg->GetRegisterState(nullptr) != RES_NOT_REGISTERED;
       ++i) {
    engine->Walk();
    usleep(2000);
  }
  ASSERT_EQ(reg->GetRegisterState(nullptr), RES_REGISTERED) << kamailio.Log();
  EXPECT_TRUE(states.Has("0 1>4 -1 0"));
  EXPECT_EQ(states.bindings, 1u);
  ASSERT_EQ(reg->Unregister(), 0);
  for (int i = 0; i < 3000 && reg->GetRegisterState(nullptr) != RES_NOT_REGISTERED; ++i) {
    engine->Walk();
    usleep(2000);
  }
  EXPECT_TRUE(states.Has("6 10>1 200 1")) << kamailio.Log();
  engine->Stop();
  for (const char* s : {"SIP", "REGISTER"}) store->DeleteKey(s);
}

}  // namespace
