// The register engine over the register manager on a loopback stack, a kernel socket as the
// registrar: every change of an identity's state as the state listener hears it, through the
// RFC 3261 s.10 flows (REGISTER, 2xx, error answers, an added identity, de-REGISTER, a
// refresh), the hook that may stop a request, and the reg event's probation pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegisterEngine.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Manager;

const char kAlice[] = "sip:alice@example.com";

class StateListener : public IRegisterStateListener {
 public:
  void OnRegisterStateChanged(const char* identity, RegRequestEvent event,
                              RegisterEngineState oldState, RegisterEngineState newState,
                              const Vector<VString>& contacts, ISipHeaders*, int status,
                              RegError error) override {
    changes.push_back(std::string(identity ? identity : "-") + " " + std::to_string(event) + " " +
                      std::to_string(oldState) + ">" + std::to_string(newState) + " " +
                      std::to_string(status) + " " + std::to_string(error));
    lastContacts = contacts.Size();
  }
  void OnFetchBindings(const Vector<VString>&) override {}
  void OnFetchBindingsError(int) override {}
  bool OnSendRequest(const char* identity, RegType type, ISipRequest*, ISipResponse*) override {
    sent.push_back(std::string(identity ? identity : "-") + " " + std::to_string(type));
    return allowSend;
  }
  bool OnReceiveResponse(RegType, ISipRequest*, ISipResponse*) override { return true; }
  bool OnSendRegInfoSubscribe(ISubscriber*) override { return true; }

  std::vector<std::string> changes;
  std::vector<std::string> sent;
  uint32_t lastContacts = 0;
  bool allowSend = true;
};

class RegisterEngineTest : public regtest::RegisterFixture {
 protected:
  explicit RegisterEngineTest(bool clock = false) : RegisterFixture(clock) {}
  void SetUp() override {
    RegisterFixture::SetUp();
    Config()->publicUri = kAlice;
    IRegisterEngine* made = nullptr;
    ASSERT_TRUE(IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegisterEngine(&made));
    engine.Attach(made);
    // The rig runs the stack; the engine only restarts the register manager.
    ASSERT_TRUE(engine->Start(nullptr, &config, false));
    ASSERT_TRUE(Manager()->AddListener(&listener));
    ASSERT_TRUE(engine->SetRegisterStateListener(&state));
  }
  void TearDown() override {
    if (engine->GetRegisterEngineStartState() != 0) engine->Stop();
    engine = nullptr;
    RegisterFixture::TearDown();
  }
  // Registered through the engine; P-Associated-URIs as given.
  void EngineRegistered(const std::string& associated = "") {
    ASSERT_EQ(engine->Register(false), 0);
    std::string r = Next();
    ASSERT_FALSE(r.empty());
    Answer(r, "200 OK",
           "Contact: " + OurContact() + ";expires=3600\r\n" +
               (associated.empty() ? "" : "P-Associated-URI: " + associated + "\r\n"));
    ASSERT_TRUE(Await("register"));
  }
  std::string A(const std::string& rest) { return std::string(kAlice) + " " + rest; }

  VRefPtr<IRegisterEngine> engine;
  StateListener state;
};

TEST_F(RegisterEngineTest, BeforeAnyRegisterEveryIdentityIsUnregistered) {
  EXPECT_EQ(engine->GetRegisterState(nullptr), RES_NOT_REGISTERED);
  EXPECT_EQ(engine->GetRegisterState("sip:bob@example.com"), RES_NOT_REGISTERED);
  EXPECT_EQ(engine->GetRegisterError(nullptr), RE_NONE);
  EXPECT_EQ(engine->GetNextRefreshInterval(nullptr), 0);
  EXPECT_EQ(engine->GetRegisterEngineStartState(), 2);
  EXPECT_TRUE(engine->Start(nullptr, &config, false));  // already started: nothing done
  EXPECT_TRUE(engine->Stop());
  EXPECT_FALSE(engine->Stop());
  EXPECT_EQ(engine->GetRegisterEngineStartState(), 0);
}

TEST_F(RegisterEngineTest, FirstRegistrationGoesSentRegisteringRegistered) {
  EngineRegistered("<sip:alice@example.com>, <sip:alias@example.com>");
  std::vector<std::string> expected = {A("0 1>2 -1 0"), "- 0 2>3 -1 0", A("0 1>4 -1 0")};
  EXPECT_EQ(state.changes, expected);
  EXPECT_EQ(state.sent, std::vector<std::string>{A("1")});
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_REGISTERED);
  EXPECT_EQ(state.lastContacts, 1u);
  Vector<VRefPtr<INameAddress> > uris;
  ASSERT_TRUE(engine->GetAssociatedUris(kAlice, uris));
  EXPECT_EQ(uris.Size(), 2u);
  // Found through its associated URI too; the refresh interval is half of 3600 s less 600 s.
  EXPECT_EQ(engine->GetRegisterState("sip:alias@example.com"), RES_REGISTERED);
  EXPECT_EQ(engine->GetNextRefreshInterval(nullptr), 3000000);
  EXPECT_EQ(engine->Register(false), RE_ERR_REGISTER_BUSY);
  VString text("x");
  EXPECT_EQ(engine->GetContacts(text), 1u);
  EXPECT_EQ(regtest::S(text).find("x" + OurContact()), 0u) << regtest::S(text);
}

TEST_F(RegisterEngineTest, ARequestTheListenerStopsEndsTheRecordAndRegisterIsRefused) {
  state.allowSend = false;
  EXPECT_EQ(engine->Register(false), RE_ERR_REGISTER_REFUSED);
  std::vector<std::string> expected = {A("0 1>2 -1 0"), "- 1 1>1 -1 2"};
  EXPECT_EQ(state.changes, expected);
  EXPECT_EQ(engine->GetRegisterState(nullptr), RES_NOT_REGISTERED);
  EXPECT_TRUE(Quiet());
}

TEST_F(RegisterEngineTest, AnErrorAnswerEndsTheRegistrationWithNoIdentity) {
  ASSERT_EQ(engine->Register(false), 0);
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  Answer(r, "403 Forbidden");
  ASSERT_TRUE(Await("registererror"));
  ASSERT_EQ(state.changes.size(), 3u);
  EXPECT_EQ(state.changes[2], "- 1 3>1 403 " + std::to_string(listener.Last("registererror")->error));
  EXPECT_EQ(engine->GetRegisterState(nullptr), RES_NOT_REGISTERED);
}

TEST_F(RegisterEngineTest, AnAddedIdentityGoesThroughItsOwnStates) {
  EXPECT_EQ(engine->AddRegister("sip:work@example.com"), RE_ERR_BAD_STATE);  // not registered
  EngineRegistered();
  state.changes.clear();
  ASSERT_EQ(engine->AddRegister("sip:work@example.com"), 0);
  std::string added = Next();
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(HeaderOf(added, "To"), "<sip:work@example.com>");
  Answer(added, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("addregister"));
  std::vector<std::string> expected = {"sip:work@example.com 2 1>6 -1 0",
                                       "sip:work@example.com 2 6>5 -1 0",
                                       "sip:work@example.com 2 5>6 -1 0",
                                       "sip:work@example.com 2 6>4 -1 0"};
  EXPECT_EQ(state.changes, expected);
  EXPECT_EQ(engine->GetRegisterState("sip:work@example.com"), RES_REGISTERED);
}

TEST_F(RegisterEngineTest, DeRegisterIsSentThenDoneWithStatus200) {
  EngineRegistered();
  state.changes.clear();
  ASSERT_EQ(engine->Unregister(), 0);
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  EXPECT_NE(HeaderOf(r, "Contact").find("expires=0"), std::string::npos) << r;
  EXPECT_EQ(engine->Unregister(), RE_ERR_BAD_STATE);  // unregistering in progress
  Answer(r, "200 OK");
  ASSERT_TRUE(Await("unregister"));
  // Unregister() names no identity, and so does its record.
  std::vector<std::string> expected = {A("6 4>9 -1 0"), "- 6 9>10 -1 0", A("6 10>1 200 1")};
  EXPECT_EQ(state.changes, expected);
  EXPECT_EQ(engine->Unregister(), RE_ERR_BAD_STATE);  // already unregistered
}

TEST_F(RegisterEngineTest, DeRegisterDuringARefreshFollowsTheRefresh) {
  EngineRegistered();
  state.changes.clear();
  ASSERT_TRUE(engine->Refresh(kAlice));
  std::string refresh = Next();
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_REFRESHING);
  EXPECT_EQ(engine->Unregister(), 0);  // deferred
  EXPECT_TRUE(Quiet());
  Answer(refresh, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("refresh"));
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  EXPECT_NE(HeaderOf(r, "Contact").find("expires=0"), std::string::npos) << r;
  std::vector<std::string> expected = {A("4 4>7 -1 0"), A("4 7>8 -1 0"), A("4 8>4 -1 0"),
                                       A("6 4>9 -1 0"), A("6 9>10 -1 0")};
  EXPECT_EQ(state.changes, expected);
}

TEST_F(RegisterEngineTest, ADeregisteredAssociatedUriLeavesOnlyItsRecordEntry) {
  EngineRegistered("<sip:alice@example.com>, <sip:alias@example.com>");
  state.changes.clear();
  RegisterEngine* impl = static_cast<RegisterEngine*>(engine.Get());
  impl->OnUnregister("sip:alias@example.com", RE_UNREGISTERED);
  EXPECT_TRUE(state.changes.empty());
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_REGISTERED);
  EXPECT_EQ(engine->GetRegisterState("sip:alias@example.com"), RES_NOT_REGISTERED);
  qxplatform::LogCaptureClear();
  impl->OnUnregister("sip:alias@example.com", RE_UNREGISTERED);
  EXPECT_TRUE(state.changes.empty());
  bool warned = false;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    warned |= l.text.find("Can't find RegisterStateSet for sip:alias@example.com") !=
              std::string::npos;
  }
  EXPECT_TRUE(warned);
}

TEST_F(RegisterEngineTest, WithoutAStateListenerNothingIsSent) {
  engine->Stop();
  ASSERT_TRUE(engine->Start(nullptr, &config, false));  // the listener is forgotten by Stop
  EXPECT_EQ(engine->Register(false), RE_ERR_REGISTER_REFUSED);
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(state.changes.empty());
}

TEST_F(RegisterEngineTest, ListenerSettersRefuseNull) {
  EXPECT_FALSE(engine->SetRegisterStateListener(nullptr));
  EXPECT_FALSE(engine->SetRegisterEngineStartListener(nullptr));
  EXPECT_FALSE(engine->SetRegInfoListener(nullptr));
}

class RegisterEngineClockTest : public RegisterEngineTest {
 protected:
  RegisterEngineClockTest() : RegisterEngineTest(true) {}
};

TEST_F(RegisterEngineClockTest, AProbationPausesTheRefreshForTheRetryTime) {
  EngineRegistered();
  RegisterEngine* impl = static_cast<RegisterEngine*>(engine.Get());
  impl->OnProbationEvent(30);
  EXPECT_TRUE(Manager()->IsRefreshPaused(nullptr));
  Run(29800);
  EXPECT_TRUE(Manager()->IsRefreshPaused(nullptr));
  Run(400);
  EXPECT_FALSE(Manager()->IsRefreshPaused(nullptr));
}

TEST_F(RegisterEngineClockTest, AShortenedRegistrationRefreshesSooner) {
  EngineRegistered();
  state.changes.clear();
  RegisterEngine* impl = static_cast<RegisterEngine*>(engine.Get());
  impl->OnRefreshEvent(600);  // half of 600 s: a refresh 300 s on
  Run(299000);
  EXPECT_TRUE(Quiet());
  Run(1500);
  std::string refresh = Next();
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(state.changes.front(), A("4 4>7 -1 0"));
}

// The registrar silent for longer than Timer F during a refresh: the identity is reported
// not registered, and when the register manager's retry succeeds, registered again.
TEST_F(RegisterEngineClockTest, ARetryAfterAFailedRefreshIsReportedRegistered) {
  EngineRegistered();
  RegisterEngine* impl = static_cast<RegisterEngine*>(engine.Get());
  impl->OnRefreshEvent(2);  // a refresh a second on
  Run(1500);
  ASSERT_FALSE(Next().empty());
  Run(33000);
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_NOT_REGISTERED);
  state.changes.clear();
  Run(60000);
  std::string retry = Next();
  ASSERT_FALSE(retry.empty());
  Answer(retry, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("register", 2));
  EXPECT_EQ(state.changes, (std::vector<std::string>{A("0 1>2 -1 0"), A("0 1>4 -1 0")}));
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_REGISTERED);
}

// The same for an added identity: its own retry brings it back, the default identity stays
// registered throughout.
TEST_F(RegisterEngineClockTest, TheRetryOfAnAddedIdentitysFailedRefreshIsReportedRegistered) {
  const char work[] = "sip:work@example.com";
  EngineRegistered();
  ASSERT_EQ(engine->AddRegister(work), 0);
  Answer(Next(), "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("addregister"));
  ASSERT_TRUE(Manager()->Refresh(work));
  ASSERT_FALSE(Next().empty());
  Run(33000);
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_EQ(engine->GetRegisterState(work), RES_NOT_REGISTERED);
  state.changes.clear();
  Run(60000);
  std::string retry = Next();
  ASSERT_FALSE(retry.empty()) << "the added identity was not retried";
  EXPECT_EQ(HeaderOf(retry, "To"), "<sip:work@example.com>");
  Answer(retry, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("addregister", 2));
  EXPECT_EQ(engine->GetRegisterState(work), RES_REGISTERED);
  EXPECT_EQ(engine->GetRegisterState(kAlice), RES_REGISTERED);
  for (const std::string& change : state.changes) {
    EXPECT_EQ(change.find(kAlice), std::string::npos) << change;
  }
}

}  // namespace
