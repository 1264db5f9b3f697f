// The client engine end to end: two engines of one process linked by the tests' own signalling
// service, in a network namespace of the test's own (10.77.0.1 on a veth pair; gathering skips
// loopback). Calls are dialled, offered with a checked TSCP CONNECT, accepted, connected over
// their ICE path, carry data and are hung up; texts travel as TSCP user messages.
#include <atomic>
#include <thread>

#include "ClientEngineFixture.h"

namespace {

using namespace clienttest;
using ZTQuorvixClientEngineTest = ClientEngineTest;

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
  EXPECT_TRUE(Logged("register refused: no TURN server, call qxQuorvixSetTurnServerAddr() first"));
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
  CarryData(ca, cb, "to bob", "to alice");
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

  // Texts holding "|" (empty fields too) are delivered and their results reported whole; a
  // failed send reports its code.
  g_heard[0].clear();
  ASSERT_TRUE(a.sendMessage(kBob, "a|b", OnResult<0>));
  ASSERT_TRUE(a.sendMessage(kBob, "|x||", OnResult<0>));
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].texts) == 3 && g_heard[0].Count(g_heard[0].results) == 2; }))
      << Dump();
  sa.messageCode = 202;
  ASSERT_TRUE(a.sendMessage(kBob, "again", OnResult<0>));
  ASSERT_TRUE(Eventually([&] { return g_heard[0].Count(g_heard[0].results) == 3; }));
  {
    std::lock_guard<std::mutex> g(g_heard[0].mu);
    EXPECT_EQ(g_heard[0].results, (std::vector<std::tuple<std::string, std::string, int>>{
                                      {kBob, "a|b", -1}, {kBob, "|x||", -1}, {kBob, "again", 202}}));
  }
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].texts[1].second, "a|b");
    EXPECT_EQ(g_heard[1].texts[2].second, "|x||");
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
  // Delivered on B's driver, as the signaller does.
  for (const ZTString& t : {info, ice, ZTString("just words")}) sb.post([this, t] { b.onRecvMessage(&sb, kAlice, t); });
  // Only the user message is answered; none reaches the application.
  ASSERT_TRUE(Eventually([&] { return sb.Sent().size() == 1 && Logged("Ignored method... (1)"); })) << Dump();
  EXPECT_EQ(g_heard[1].Count(g_heard[1].texts), 0u);
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("sip:carol@example.org"), ZTString("carol"));
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("tel:+15551234"), ZTString("+15551234"));
  EXPECT_EQ(ZTQuorvixClientEngine::parseUriToId("dave"), ZTString("dave"));
}

TEST_F(ZTQuorvixClientEngineTest, PathErrorAndPeerCodesEndAConnectedCall) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  // A keep-alive time-out (0x200002) on the path: 48 with 600, then the posted removal's 80.
  // Reported on B's driver, as the ICE engine does.
  zt_connection_id ice = b.findCallConnection(cb)->m_ice_connection;
  sb.post([this, ice] { ZTQuorvixClientEngine::handleConnectionState(ice, CONNECTION_STATE_ERROR, 0x200002, &b); });
  ASSERT_TRUE(Eventually([&] { return b.findCallConnection(cb) == nullptr; })) << Dump();
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}, {48, 600}, {80, -1}}));
  // The peer ends A's call with 487: given unchanged, logged as the peer's own code.
  auto* conn = static_cast<LinkedConnection*>(a.findCallConnection(ca)->m_connection.get());
  sa.fireConnectionState(conn, TSCS_DISCONNECTED, 487);
  ASSERT_TRUE(Eventually([&] { return a.findCallConnection(ca) == nullptr; })) << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}, {48, 487}, {80, 487}}));
  EXPECT_TRUE(Logged("User-Defined Error : 487"));
}

TEST_F(ZTQuorvixClientEngineTest, IncomingCallWithoutCallbackKeepsItsSlotUntilTheCallerGivesUp) {
  BringBoth();
  b.setIncomingCallCB(nullptr);
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_TRUE(a.connect(ca, kBob, 3));
  // The call is in B's table just before the line is written, on B's driver.
  ASSERT_TRUE(Eventually([&] {
    return b.findCallConnection(0) != nullptr && Logged("incomming connection, but not registered incoming callback");
  }, 10000)) << Dump();
  EXPECT_EQ(b.findCallConnection(0)->m_call_type, 3);
  ASSERT_TRUE(a.closeConnection(ca));
  ASSERT_TRUE(Eventually([&] { return b.findCallConnection(0) == nullptr; })) << Dump();
  EXPECT_EQ(g_heard[1].StatesOf(0), (std::vector<std::pair<int, int>>{{48, -1}}));
}

TEST_F(ZTQuorvixClientEngineTest, UserMessageWithAWrongDigestIsAnsweredWith403) {
  BringBoth();
  ZTTscpSetDefaultPassword("a-password-bob-does-not-hold");
  ZTTscpMessageReqFormatter f;
  f.reset();
  f.setMethod(ZT_TSCP_USERMESSAGE);
  f.setPwd(ZTString());
  f.setData("forged");
  ZTString forged;
  ASSERT_TRUE(f.format(forged));
  ZTTscpSetDefaultPassword("shared-tscp-secret-of-tests");
  sb.post([this, forged] { b.onRecvMessage(&sb, kAlice, forged); });
  ASSERT_TRUE(Eventually([&] { return sb.Sent().size() == 1; }));
  EXPECT_EQ(sb.Sent()[0].first, kAlice);
  EXPECT_EQ(sb.Sent()[0].second.substr(0, 2), "1|");
  EXPECT_NE(sb.Sent()[0].second.find("|403"), std::string::npos) << sb.Sent()[0].second;
  EXPECT_EQ(g_heard[1].Count(g_heard[1].texts), 0u);
}

TEST_F(ZTQuorvixClientEngineTest, LoggerSettingsGoToTheLoggerAndTheMediaEngine) {
  ZTLogger& logger = ZTLogger::getSingleton();
  ASSERT_TRUE(a.setLogger(3, nullptr));
  EXPECT_EQ(logger.getLevel(), 3);
  EXPECT_EQ(logger.getLogOutput(), ZT_LOG_OUTPUT_SYSTEM);
  EXPECT_TRUE(logger.isStarted());
  EXPECT_FALSE(a.setLogger(5, ""));
  EXPECT_EQ(logger.getLevel(), 3);
  logger.setLevel(ZT_LOG_VBS);
}

TEST_F(ZTQuorvixClientEngineTest, AlertingWhileTheAnswerGathersSendsProgressAndConnectsEarly) {
  BringBoth();
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_TRUE(a.connect(ca, kBob, 0));
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].incoming) == 1; }, 10000)) << Dump();
  int cb = std::get<1>(g_heard[1].incoming[0]);
  // B's gathering waits on the STUN answers while B accepts and then rings.
  stun.Hold(true);
  ASSERT_TRUE(b.acceptConection(cb));
  ASSERT_TRUE(b.alertingConnection(cb, 180));
  stun.Hold(false);
  // Gathering ends while alerting: a 183 with B's description; both check, neither answered.
  ASSERT_TRUE(Eventually([&] { return !g_heard[0].StatesOf(ca).empty() && !g_heard[1].StatesOf(cb).empty(); }, 15000))
      << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{64, -1}}));
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{64, -1}}));
  EXPECT_EQ(a.findCallConnection(ca)->signalState(), TSCS_ALERTING);
}

TEST_F(ZTQuorvixClientEngineTest, HangUpWhileDataFlowsEndsBothSidesCleanly) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  ASSERT_TRUE(a.setDataCB(ca, OnData<0>));
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) b.putData(cb, 5, "x", 1);
  });
  ASSERT_TRUE(Eventually([&] { return g_heard[0].Count(g_heard[0].data) > 10; })) << Dump();
  // A removes its call while its receiving thread delivers B's data.
  ASSERT_TRUE(a.closeConnection(ca));
  bool ended = Eventually([&] { return a.findCallConnection(ca) == nullptr && b.findCallConnection(cb) == nullptr; }, 10000);
  stop = true;
  sender.join();
  ASSERT_TRUE(ended) << Dump();
}

TEST_F(ZTQuorvixClientEngineTest, NewCallsCarryTheEngineIceSettingsAndFiveChannels) {
  ASSERT_TRUE(a.setICEConfig(3, 250));
  Bring<0>(a, 2);
  int call = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_EQ(call, 0);
  ZTIceEngine& ice = ZTIceEngine::getSingleton();
  zt_connection_id id = a.findCallConnection(call)->m_ice_connection;
  struct {
    zt_connection_config_key key;
    zt_s32 value;
  } const settings[] = {{CONNECTION_CONFIG_GATHERING_CATEGORY, 7}, {CONNECTION_CONFIG_RELAY_CHECK_DELAY, 250},
                        {CONNECTION_CONFIG_USE_KEEPALIVE, 0},      {CONNECTION_CONFIG_TURN_DONT_FRAGMENT, 0},
                        {CONNECTION_CONFIG_TURN_EVEN_PORT, 0}};  // socket buffer sizes are not read back
  for (auto& c : settings) {
    zt_s32 v = -7;
    ASSERT_TRUE(ice.getConnectionConfig(id, c.key, &v)) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  zt_u32 count = 0;
  ZTChannel* channels = ice.getChannelInfo(id, true, &count);
  ASSERT_EQ(count, 5u);
  const char* const names[] = {"audio_rtp", "audio_rtcp", "video_rtp", "video_rtcp", "custom_data"};
  for (zt_u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(channels[i].m_id, i + 1);
    EXPECT_STREQ(channels[i].m_name, names[i]);
  }
  // A fresh signaller without an address refuses a start without one.
  LinkedSignaler bare(exchange, "sip:carol@quorvix.test");
  ZTQuorvixClientEngine c(bare);
  ASSERT_TRUE(c.setMaxConnection(1));
  EXPECT_FALSE(c.start(nullptr));
  EXPECT_TRUE(Logged("signaler start fail"));
  EXPECT_FALSE(c.isStarted());
}

TEST_F(ZTQuorvixClientEngineTest, StopClosesACallWhoseDataPathIsUpAndCanStartAgain) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  a.stop();
  EXPECT_FALSE(a.isStarted());
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}, {80, -1}}));
  EXPECT_EQ(sa.logouts.load(), 1);
  // Settings stay: the engine starts again with them.
  ASSERT_TRUE(a.start("10.77.0.1"));
  EXPECT_EQ(a.getMaxConnection(), 5u);
}

}  // namespace
