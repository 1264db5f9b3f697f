// The client engine end to end: two engines of one process linked by the tests' own signalling
// service, in a network namespace of the test's own (10.77.0.1 on a veth pair; gathering skips
// loopback). Calls are dialled, offered with a checked TSCP CONNECT, accepted, connected over
// their ICE path, carry data and are hung up; texts travel as TSCP user messages.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "IcePortTestUtil.h"
#include "LinkedSignaler.h"
#include "StunResponder.h"
#include "ZTIceEngine.h"
#include "ZTQuorvixClientEngine.h"

namespace {

using namespace clienttest;
using icetest::EnterVethNamespace;
using icetest::Eventually;

// What one engine's callbacks heard (plain function pointers: one recorder per engine).
struct Heard {
  std::mutex mu;
  std::vector<int> reg;
  std::vector<std::tuple<std::string, int, int>> incoming;
  std::vector<std::tuple<std::string, int, int, int>> states;
  std::vector<std::tuple<int, int, int, std::string>> data;
  std::vector<std::tuple<std::string, std::string, int>> results;
  std::vector<std::pair<std::string, std::string>> texts;
  void clear() {
    std::lock_guard<std::mutex> g(mu);
    reg.clear();
    incoming.clear();
    states.clear();
    data.clear();
    results.clear();
    texts.clear();
  }
  // The call states heard for a call, in order.
  std::vector<std::pair<int, int>> StatesOf(int call) {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::pair<int, int>> out;
    for (auto& s : states)
      if (std::get<1>(s) == call) out.emplace_back(std::get<2>(s), std::get<3>(s));
    return out;
  }
  template <class V>
  size_t Count(V& v) {
    std::lock_guard<std::mutex> g(mu);
    return v.size();
  }
};

Heard g_heard[2];

template <int N>
void OnReg(int s) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].reg.push_back(s);
}
template <int N>
void OnIncoming(const char* id, int call, int type) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].incoming.emplace_back(id, call, type);
}
template <int N>
void OnState(const char* uri, int call, int state, int code) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].states.emplace_back(uri, call, state, code);
}
template <int N>
void OnData(int call, int dir, int ch, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].data.emplace_back(call, dir, ch, std::string(static_cast<const char*>(d), n));
}
template <int N>
void OnResult(const char* to, const char* text, int result) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].results.emplace_back(to, text, result);
}
template <int N>
void OnText(const char* from, const char* text) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].texts.emplace_back(from, text);
}

const char kAlice[] = "sip:alice@quorvix.test";
const char kBob[] = "sip:bob@quorvix.test";

class ZTQuorvixClientEngineTest : public ZtLogTest {
 protected:
  static void SetUpTestSuite() { namespaced = EnterVethNamespace(false); }
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(namespaced) << "no network namespace with a veth pair";
    ASSERT_TRUE(stun.Start());
    g_heard[0].clear();
    g_heard[1].clear();
    ZTTscpSetDefaultPassword("shared-tscp-secret-of-tests");
  }
  void TearDown() override {
    b.stop();
    b.destory();
    a.stop();
    a.destory();
    ZTTscpSetDefaultPassword("");
  }

  template <int N>
  void Bring(ZTQuorvixClientEngine& e, zt_u32 slots) {
    ASSERT_TRUE(e.setMaxConnection(slots));
    ASSERT_TRUE(e.setUserInfo(N == 0 ? "alice" : "bob", "pw"));
    ASSERT_TRUE(e.setTurnServerAddr("127.0.0.1", 3478));
    e.setIncomingCallCB(OnIncoming<N>);
    e.setCallStateCB(OnState<N>);
    e.setRecvMessageCB(OnText<N>);
    ASSERT_TRUE(e.start("10.77.0.1"));
    ASSERT_TRUE(e.doRegister(OnReg<N>));
    ASSERT_TRUE(Eventually([&] { return e.getRegistrationState() == 0; })) << Dump();
  }
  void BringBoth(zt_u32 slotsA = 5, zt_u32 slotsB = 5) {
    // The process's one ICE engine keeps the first table size: the larger one first.
    if (slotsB > slotsA) Bring<1>(b, slotsB);
    Bring<0>(a, slotsA);
    if (slotsB <= slotsA) Bring<1>(b, slotsB);
  }
  // A dials B, B accepts; both data paths up.
  void Connect(int* callA, int* callB) {
    *callA = a.CreateConnection(CONTROLLED, nullptr);
    ASSERT_GE(*callA, 0);
    ASSERT_TRUE(a.connect(*callA, kBob, 2));
    ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].incoming) == 1; }, 10000)) << Dump();
    {
      std::lock_guard<std::mutex> g(g_heard[1].mu);
      EXPECT_EQ(std::get<0>(g_heard[1].incoming[0]), kAlice);
      EXPECT_EQ(std::get<2>(g_heard[1].incoming[0]), 2);
      *callB = std::get<1>(g_heard[1].incoming[0]);
    }
    ASSERT_TRUE(b.acceptConection(*callB));
    ASSERT_TRUE(Eventually([&] { return g_heard[0].StatesOf(*callA).size() >= 2 && g_heard[1].StatesOf(*callB).size() >= 2; }, 15000))
        << Dump();
  }

  static bool namespaced;
  StunResponder stun;
  LinkedExchange exchange;
  LinkedSignaler sa{exchange, kAlice};
  LinkedSignaler sb{exchange, kBob};
  ZTQuorvixClientEngine a{sa};
  ZTQuorvixClientEngine b{sb};
};

bool ZTQuorvixClientEngineTest::namespaced = false;

TEST_F(ZTQuorvixClientEngineTest, SettingsRefuseBadValues) {
  EXPECT_FALSE(a.setUserInfo(nullptr, "pw"));
  EXPECT_FALSE(a.setUserInfo("alice", ""));
  EXPECT_FALSE(a.setMaxConnection(0));
  EXPECT_FALSE(a.setStunServerAddr("", 3478));
  EXPECT_FALSE(a.setStunServerAddr("127.0.0.1", 0));
  EXPECT_FALSE(a.setTurnServerAddr(nullptr, 3478));
  EXPECT_TRUE(Logged("addr is NULL"));
  EXPECT_FALSE(a.setICEConfig(2, 100));
  EXPECT_TRUE(a.setICEConfig(3, 0));
  EXPECT_FALSE(a.setLogger(5, nullptr));
  EXPECT_FALSE(a.setLogger(-1, nullptr));
  EXPECT_TRUE(Logged("Invalid log level"));
  // The placeholder makes the signaller check incoming CONNECTs.
  a.setIncomingCallCB(OnIncoming<0>);
  EXPECT_NE(sa.m_incoming_password.getLength(), 0u);
}

TEST_F(ZTQuorvixClientEngineTest, StartNeedsSlotsAndRegistrationNeedsTurn) {
  EXPECT_FALSE(a.start("10.77.0.1"));
  EXPECT_TRUE(Logged("m_max_conn_count is 0. call setMaxConnectionCount() first"));
  EXPECT_FALSE(a.isStarted());
  EXPECT_FALSE(a.doRegister(OnReg<0>));
  ASSERT_TRUE(a.setMaxConnection(3));
  ASSERT_TRUE(a.start("10.77.0.1"));
  EXPECT_TRUE(a.start("10.77.0.1"));
  EXPECT_TRUE(Logged("Already started"));
  EXPECT_FALSE(a.setMaxConnection(4));
  EXPECT_TRUE(a.setStunServerAddr("127.0.0.1", 3478));
  EXPECT_FALSE(a.doRegister(OnReg<0>));
  EXPECT_TRUE(Logged("TURN address is empty, first call setTurnServerAddr()"));
  ASSERT_TRUE(a.setTurnServerAddr("127.0.0.1", 3478));
  EXPECT_FALSE(a.doRegister(nullptr));
  EXPECT_TRUE(a.deRegister());  // not registered yet
  ASSERT_TRUE(a.doRegister(OnReg<0>));
  ASSERT_TRUE(Eventually([&] { return a.getRegistrationState() == 0; })) << Dump();
  EXPECT_TRUE(ZTIceEngine::getSingleton().isStarted());
  EXPECT_FALSE(a.doRegister(OnReg<0>));
  EXPECT_TRUE(Logged("already registered"));
  EXPECT_TRUE(a.deRegister());
  EXPECT_EQ(sa.logouts.load(), 1);
  EXPECT_EQ(a.getRegistrationState(), 1);
  ASSERT_TRUE(a.doRegister(OnReg<0>));
  ASSERT_TRUE(Eventually([&] { return a.getRegistrationState() == 0; }));
  std::lock_guard<std::mutex> g(g_heard[0].mu);
  EXPECT_EQ(g_heard[0].reg, (std::vector<int>{0, 0}));
}

TEST_F(ZTQuorvixClientEngineTest, LogoutReasonsBecomeRegistrationStates) {
  Bring<0>(a, 2);
  struct {
    zt_signaler_logout_reason reason;
    int state;
  } const cases[] = {{TSLR_NONE, 1},          {TSLR_AUTH_FAILED, 2},    {TSLR_TIMEOUT, 3}, {TSLR_SOCK_ERROR, 4},
                     {TSLR_PROTOCOL_ERROR, 4}, {TSLR_INTERNAL_ERROR, 4}, {-9, -1}};
  for (auto& c : cases) {
    g_heard[0].clear();
    a.onLoggedOut(&sa, c.reason);
    std::lock_guard<std::mutex> g(g_heard[0].mu);
    EXPECT_EQ(g_heard[0].reg, std::vector<int>{c.state}) << c.reason;
    EXPECT_EQ(a.getRegistrationState(), 1);
  }
  EXPECT_TRUE(Logged("reason : NONE"));
}

TEST_F(ZTQuorvixClientEngineTest, CallConnectsCarriesDataAndHangsUp) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}}));
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}}));
  {
    std::lock_guard<std::mutex> g(g_heard[0].mu);
    EXPECT_EQ(std::get<0>(g_heard[0].states[0]), kBob);
  }
  char path[8] = "x";
  ASSERT_TRUE(a.getConnectionPath(ca, path));
  EXPECT_STREQ(path, "P2P");
  ASSERT_TRUE(a.setDataCB(ca, OnData<0>));
  ASSERT_TRUE(b.setDataCB(cb, OnData<1>));
  a.putData(ca, 5, "to bob", 6);
  b.putData(cb, 5, "to alice", 8);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 1 && g_heard[0].Count(g_heard[0].data) == 1; }))
      << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[0], std::make_tuple(cb, 1, 5, std::string("to bob")));
    EXPECT_EQ(g_heard[0].data[0], std::make_tuple(ca, 1, 5, std::string("to alice")));
  }
  ASSERT_TRUE(a.closeConnection(ca));
  ASSERT_TRUE(Eventually([&] { return a.findCallConnection(ca) == nullptr && b.findCallConnection(cb) == nullptr; })) << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}, {48, -1}, {80, -1}}));
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}, {48, -1}, {80, -1}}));
}

TEST_F(ZTQuorvixClientEngineTest, RefusedOfferReachesTheCallerWithItsCode) {
  BringBoth(5, 1);
  // B's one slot is taken by a call of its own: the offer is refused with 486.
  ASSERT_EQ(b.CreateConnection(CONTROLLED, nullptr), 0);
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_TRUE(a.connect(ca, kBob, 0));
  ASSERT_TRUE(Eventually([&] { return !g_heard[0].StatesOf(ca).empty(); }, 10000)) << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{48, 486}}));
  EXPECT_EQ(sb.refused.load(), 0);
  EXPECT_TRUE(Eventually([&] { return a.findCallConnection(ca) == nullptr; }));
  EXPECT_EQ(g_heard[1].Count(g_heard[1].incoming), 0u);
}

TEST_F(ZTQuorvixClientEngineTest, CallerWithoutTheTscpPasswordCannotDial) {
  BringBoth();
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ZTTscpSetDefaultPassword("");
  // Without the shared password no CONNECT can be written: the caller ends the call.
  ASSERT_TRUE(a.connect(ca, kBob, 0));
  ASSERT_TRUE(Eventually([&] { return !g_heard[0].StatesOf(ca).empty(); }, 10000)) << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{48, 480}}));
  EXPECT_TRUE(Logged("signaler connect(sip:bob@quorvix.test) fail"));
  EXPECT_EQ(g_heard[1].Count(g_heard[1].incoming), 0u);
}

TEST_F(ZTQuorvixClientEngineTest, CallIdsAreReusedAndTheTableFills) {
  BringBoth(3, 5);
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), 0);
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), 1);
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), 2);
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), -1);
  EXPECT_TRUE(Logged("Connection is full!"));
  // A bad call type ends the call and frees its id.
  EXPECT_FALSE(a.connect(0, kBob, 4));
  EXPECT_TRUE(Logged("Invalid call type"));
  EXPECT_EQ(a.findCallConnection(0), nullptr);
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), 0);
  // Hang-up of a call not yet dialled does nothing.
  EXPECT_TRUE(a.closeConnection(1));
  EXPECT_NE(a.findCallConnection(1), nullptr);
  ASSERT_TRUE(a.deRegister());
  EXPECT_FALSE(a.connect(1, kBob, 0));
  EXPECT_TRUE(Logged("not registered"));
  EXPECT_EQ(a.CreateConnection(CONTROLLED, nullptr), 1);
}

TEST_F(ZTQuorvixClientEngineTest, HangUpOfAnOfferedCallDoesNothing) {
  BringBoth();
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_TRUE(a.connect(ca, kBob, 1));
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].incoming) == 1; }, 10000)) << Dump();
  int cb = std::get<1>(g_heard[1].incoming[0]);
  EXPECT_TRUE(b.closeConnection(cb));
  EXPECT_NE(b.findCallConnection(cb), nullptr);
  // Ringing leaves the offer open; the caller's hang-up ends both sides.
  EXPECT_TRUE(b.alertingConnection(cb, 180));
  ASSERT_TRUE(a.closeConnection(ca));
  ASSERT_TRUE(Eventually([&] { return b.findCallConnection(cb) == nullptr; })) << Dump();
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{48, -1}}));
}

TEST_F(ZTQuorvixClientEngineTest, TextsTravelAsTscpUserMessages) {
  BringBoth();
  ASSERT_TRUE(a.sendMessage(kBob, "hello", OnResult<0>));
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].texts) == 1 && g_heard[0].Count(g_heard[0].results) == 1; }))
      << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].texts[0], (std::pair<std::string, std::string>(kAlice, "hello")));
    EXPECT_EQ(g_heard[0].results[0], std::make_tuple(std::string(kBob), std::string("hello"), -1));
  }
  // The text went as a USERMESSAGE request "0|<id>|9|<digest>|hello"; B answered 200.
  auto sentA = sa.Sent();
  ASSERT_EQ(sentA.size(), 1u);
  EXPECT_EQ(sentA[0].second.substr(0, 2), "0|");
  EXPECT_NE(sentA[0].second.find("|9|"), std::string::npos);
  ASSERT_TRUE(Eventually([&] { return sb.Sent().size() == 1; }));
  EXPECT_EQ(sb.Sent()[0].second.substr(0, 2), "1|");
  EXPECT_NE(sb.Sent()[0].second.find("|200"), std::string::npos);

  // A text with "|" is delivered but its result is not reported; a failed send reports its code.
  g_heard[0].clear();
  ASSERT_TRUE(a.sendMessage(kBob, "a|b", OnResult<0>));
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].texts) == 2; }));
  sa.messageCode = 202;
  ASSERT_TRUE(a.sendMessage(kBob, "again", OnResult<0>));
  ASSERT_TRUE(Eventually([&] { return g_heard[0].Count(g_heard[0].results) == 1; }));
  {
    std::lock_guard<std::mutex> g(g_heard[0].mu);
    EXPECT_EQ(g_heard[0].results[0], std::make_tuple(std::string(kBob), std::string("again"), 202));
  }
  EXPECT_FALSE(a.sendMessage(kBob, "", OnResult<0>));
  EXPECT_TRUE(Logged("Message is NULL!"));
}

TEST_F(ZTQuorvixClientEngineTest, ReceivedTextsThatAreNotUserMessagesAreDropped) {
  BringBoth();
  ZTTscpMessageReqFormatter f;
  f.reset();
  f.setMethod(ZT_TSCP_GETDEVICEINFO);
  ZTString info;
  ASSERT_TRUE(f.format(info));
  f.reset();
  f.setMethod(ZT_TSCP_USERMESSAGE);
  f.setData("KICE#QRVX*|v=desc");
  ZTString ice;
  ASSERT_TRUE(f.format(ice));
  for (const ZTString& t : {info, ice, ZTString("just words")}) b.onRecvMessage(&sb, kAlice, t);
  EXPECT_TRUE(Logged("Ignored method... (1)"));
  // Only the user message is answered; none reaches the application.
  ASSERT_TRUE(Eventually([&] { return sb.Sent().size() == 1; }));
  EXPECT_EQ(g_heard[1].Count(g_heard[1].texts), 0u);
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("sip:carol@example.org"), ZTString("carol"));
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("tel:+15551234"), ZTString("+15551234"));
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("dave"), ZTString("dave"));
}

}  // namespace
