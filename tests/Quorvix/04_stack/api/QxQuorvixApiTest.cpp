// The exported peer-call functions over the process's one engine: each call's result and its
// entry and exit lines (the function field is the prototype), the refusals of an engine that
// is not started and of bad arguments, the configuration triples, and the whole road with
// kamailio on loopback as registrar: registration reported to the state callback, five call
// slots, a text that kamailio answers 404 reported to the result callback, deregistration.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdint.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ImsRegistrarPeer.h"
#include "TestPeers.h"
#include "ZTIceEngine.h"
#include "ZTLogger.h"
#include "ZTTscpTypes.h"
#include "android/log_capture.h"
#include "qxQuorvixApi.h"

namespace {

std::mutex g_mu;
std::vector<int> g_reg;
std::vector<std::tuple<std::string, std::string, int>> g_results;

void OnReg(int state) {
  std::lock_guard<std::mutex> g(g_mu);
  g_reg.push_back(state);
}
void OnIncoming(const char*, int, int) {}
void OnState(const char*, int, int, int) {}
void OnData(int, int, int, const void*, unsigned) {}
void OnResult(const char* to, const char* text, int result) {
  std::lock_guard<std::mutex> g(g_mu);
  g_results.emplace_back(to, text, result);
}
void OnText(const char*, const char*) {}

std::string Hex(const void* p) {
  char b[16];
  snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return b;
}
template <class F>
std::string HexFn(F f) {
  return Hex(reinterpret_cast<const void*>(f));
}

bool Eventually(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class QvApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxQuorvixStop();
    ZTLogger& l = ZTLogger::getSingleton();
    l.stop();
    l.setLogOutput(ZT_LOG_OUTPUT_SYSTEM);
    l.setLevel(ZT_LOG_VBS);
    // Level tag and function field only: the lines can be compared whole.
    l.structLog(ZT_LOGC_LEVEL | ZT_LOGC_FUNCTION);
    ASSERT_TRUE(l.start());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    qxQuorvixStop();
    ZTLogger::getSingleton().structLog(-33);
  }

  // The runtime's lines whose function field is the prototype, in order.
  static std::vector<std::string> LinesOf(const std::string& proto) {
    std::vector<std::string> out;
    const std::string tail = " @" + proto;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.tag == "ZTRT" && l.text.size() > tail.size() &&
          l.text.compare(l.text.size() - tail.size(), tail.size(), tail) == 0)
        out.push_back(l.text.substr(0, l.text.size() - tail.size()));
    }
    return out;
  }
  static bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("", text); }
  static std::string Dump() { return qxplatform::LogCaptureDump(); }
};

TEST_F(QvApiTest, EachCallWritesItsEntryAndExitLinesAndGivesTheEnginesResult) {
  char path[8] = "unset";
  qx_qv_media_start_info info = {true, false, 0, 0};
  struct Case {
    std::function<int()> call;
    int result;
    const char* proto;
    std::string entry;
    std::string exit;
  } cases[] = {
      // Settings the engine checks whether started or not.
      {[] { return qxQuorvixSetICEConfig(7, 9); }, -1, "qx_return qxQuorvixSetICEConfig(qx_qv_ice_config_key, int)",
       "qxQuorvixSetICEConfig(7, 9) >>", ">> qxQuorvixSetICEConfig() = -1"},
      {[] { return qxQuorvixSetICEConfig(3, 250); }, 0, "qx_return qxQuorvixSetICEConfig(qx_qv_ice_config_key, int)",
       "qxQuorvixSetICEConfig(3, 250) >>", ">> qxQuorvixSetICEConfig() = 0"},
      {[] { return qxQuorvixSetStunServerAddr("127.0.0.1", 3478); }, 0,
       "qx_return qxQuorvixSetStunServerAddr(const char*, unsigned short)", "qxQuorvixSetStunServerAddr(127.0.0.1, 3478) >>",
       ">> qxQuorvixSetStunServerAddr() = 0"},
      {[] { return qxQuorvixSetStunServerAddr("127.0.0.1", 0); }, -1,
       "qx_return qxQuorvixSetStunServerAddr(const char*, unsigned short)", "qxQuorvixSetStunServerAddr(127.0.0.1, 0) >>",
       ">> qxQuorvixSetStunServerAddr() = -1"},
      {[] { return qxQuorvixSetTurnServerAddr(nullptr, 3478); }, -1,
       "qx_return qxQuorvixSetTurnServerAddr(const char*, unsigned short)", "qxQuorvixSetTurnServerAddr((null), 3478) >>",
       ">> qxQuorvixSetTurnServerAddr() = -1"},
      {[] { return qxQuorvixSetTurnServerAddr("::1", 65535); }, 0,
       "qx_return qxQuorvixSetTurnServerAddr(const char*, unsigned short)", "qxQuorvixSetTurnServerAddr(::1, 65535) >>",
       ">> qxQuorvixSetTurnServerAddr() = 0"},
      {[] { return qxQuorvixSetLogger(5, "x.log"); }, -1, "qx_return qxQuorvixSetLogger(qx_qv_log_level, const char*)",
       "qxQuorvixSetLogger(5, x.log) >>", ">> qxQuorvixSetLogger() = -1"},
      {[] { return qxQuorvixSetIMSConfiguration(nullptr, 3); }, -1,
       "qx_return qxQuorvixSetIMSConfiguration(const char* (*)[3], int)", "qxQuorvixSetIMSConfiguration(0x0, 3) >>",
       ">> qxQuorvixSetIMSConfiguration() = -1"},
      {[] { return qxQuorvixSetIncomingCallCB(OnIncoming); }, 0,
       "qx_return qxQuorvixSetIncomingCallCB(qxQuorvixCallIncomingCB)",
       "qxQuorvixSetIncomingCallCB(" + HexFn(OnIncoming) + ") >>", ">> qxQuorvixSetIncomingCallCB() = 0"},
      {[] { return qxQuorvixSetCallStateCB(OnState); }, 0, "qx_return qxQuorvixSetCallStateCB(qxQuorvixCallStateCB)",
       "qxQuorvixSetCallStateCB(" + HexFn(OnState) + ") >>", ">> qxQuorvixSetCallStateCB() = 0"},
      {[] { return qxQuorvixSetRecvMessageCB(OnText); }, 0, "qx_return qxQuorvixSetRecvMessageCB(qxQuorvixRecvMessageCB)",
       "qxQuorvixSetRecvMessageCB(" + HexFn(OnText) + ") >>", ">> qxQuorvixSetRecvMessageCB() = 0"},
      // Not started: refused, or nothing to do.
      {[] { return qxQuorvixRegister(OnReg); }, -1, "qx_return qxQuorvixRegister(qxQuorvixRegisterStateCB)",
       "qxQuorvixRegister(" + HexFn(OnReg) + ") >>", ">> qxQuorvixRegister() = -1"},
      {[] { return qxQuorvixDeregister(); }, 0, "qx_return qxQuorvixDeregister()", "qxQuorvixDeregister() >>",
       ">> qxQuorvixDeregister() = 0"},
      {[] { return qxQuorvixSetDataCB(1, OnData); }, -1, "qx_return qxQuorvixSetDataCB(qx_qv_call_id, qxQuorvixDataCB)",
       "qxQuorvixSetDataCB(1, " + HexFn(OnData) + ") >>", ">> qxQuorvixSetDataCB() = -1"},
      {[] { return qxQuorvixCreateCall(); }, -1, "qx_qv_call_id qxQuorvixCreateCall()", "qxQuorvixCreateCall() >>",
       ">> qxQuorvixCreateCall() = -1"},
      {[] { return qxQuorvixDialUp(2, "sip:bob@example.com", 1); }, -1,
       "qx_return qxQuorvixDialUp(qx_qv_call_id, const char*, qx_qv_call_type)",
       "qxQuorvixDialUp(2, sip:bob@example.com, 1) >>", ">> qxQuorvixDialUp() = -1"},
      {[] { return qxQuorvixAlerting(0, 183); }, -1, "qx_return qxQuorvixAlerting(qx_qv_call_id, qx_qv_alerting_code)",
       "qxQuorvixAlerting(0, 183) >>", ">> qxQuorvixAlerting() = -1"},
      {[] { return qxQuorvixAccept(4); }, -1, "qx_return qxQuorvixAccept(qx_qv_call_id)", "qxQuorvixAccept(4) >>",
       ">> qxQuorvixAccept() = -1"},
      {[] { return qxQuorvixHangup(-1); }, -1, "qx_return qxQuorvixHangup(qx_qv_call_id)", "qxQuorvixHangup(-1) >>",
       ">> qxQuorvixHangup() = -1"},
      {[&] { return qxQuorvixGetDataTransferPath(0, path); }, -1,
       "qx_return qxQuorvixGetDataTransferPath(qx_qv_call_id, char*)",
       "qxQuorvixGetDataTransferPath(0, " + Hex(path) + ") >>", ">> qxQuorvixGetDataTransferPath() = -1"},
      {[&] { return qxQuorvixMediaStart(3, &info); }, -1,
       "qx_return qxQuorvixMediaStart(qx_qv_call_id, qx_qv_media_start_info*)",
       "qxQuorvixMediaStart(3, " + Hex(&info) + ") >>", ">> qxQuorvixMediaStart() = -1"},
      {[] { return qxQuorvixMediaHandling(1, 0x10, 0x200); }, -1,
       "qx_return qxQuorvixMediaHandling(qx_qv_call_id, qx_qv_media_action, qx_qv_media_action)",
       "qxQuorvixMediaHandling(1, 16, 512) >>", ">> qxQuorvixMediaHandling() = -1"},
      // No media session: nothing to stop, whether started or not.
      {[] { return qxQuorvixMediaStop(1); }, 0, "qx_return qxQuorvixMediaStop(qx_qv_call_id)", "qxQuorvixMediaStop(1) >>",
       ">> qxQuorvixMediaStop() = 0"},
      {[] { return qxQuorvixSendMessage("sip:bob@example.com", "hi", OnResult); }, -1,
       "qx_return qxQuorvixSendMessage(const char*, const char*, qxQuorvixSendMessageResultCB)",
       "qxQuorvixSendMessage(sip:bob@example.com, hi, " + HexFn(OnResult) + ") >>", ">> qxQuorvixSendMessage() = -1"},
      // Stop has no result in its exit line and succeeds even when never started.
      {[] { return qxQuorvixStop(); }, 0, "qx_return qxQuorvixStop()", "qxQuorvixStop() >>", ">> qxQuorvixStop()"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(c.call(), c.result) << c.entry;
    const std::vector<std::string> lines = LinesOf(c.proto);
    ASSERT_EQ(lines.size(), 2u) << c.entry << "\n" << Dump();
    EXPECT_EQ(lines[0], "[INF]" + c.entry);
    EXPECT_EQ(lines[1], "[INF]" + c.exit);
  }
  // The engine wrote nothing into the path buffer.
  EXPECT_STREQ(path, "unset");
}

TEST_F(QvApiTest, PutDataWritesNoLineOfItsOwn) {
  const char bytes[] = "abc";
  qxQuorvvixPutData(0, 5, bytes, 3);
  for (const auto& l : qxplatform::LogCaptureLines()) EXPECT_EQ(l.text.find("qxQuorv"), std::string::npos) << l.text;
}

TEST_F(QvApiTest, ConfigurationTriplesGoToTheImsLayerAndGiveTheUserInformation) {
  // The engine refuses an empty user with "address is NULL": the line shows that the user
  // information was handed over, its absence that it was not.
  struct Case {
    std::vector<std::vector<const char*>> rows;
    bool handedOver;
  } cases[] = {
      {{{"SIP", "PrivateUri", ""}, {"SIP", "Password", "pw"}}, true},
      {{{"SIP", "PrivateUri", ""}}, false},
      {{{"SIP", "Password", ""}}, false},
      // Any section; keys exactly as written.
      {{{"X", "Password", "pw"}, {"Y", "PrivateUri", ""}}, true},
      {{{"SIP", "privateuri", ""}, {"SIP", "password", "pw"}}, false},
      // A later triple replaces an earlier one.
      {{{"SIP", "PrivateUri", ""}, {"SIP", "PrivateUri", "alice"}, {"SIP", "Password", "pw"}}, false},
      {{{"SIP", "PrivateUri", "alice"}, {"SIP", "Password", "pw"}, {"SIP", "PrivateUri", ""}}, true},
  };
  // These switch the IMS layer's log on (its logger reads them when it is first configured).
  const char* kLog[3][3] = {{"LOGGER", "Enable", "1"}, {"LOGGER", "Level", "INFO"}, {"LOGGER", "EnableDebugWindow", "1"}};
  for (const Case& c : cases) {
    const char* table[6][3];
    ASSERT_LE(c.rows.size(), 3u);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) table[i][k] = kLog[i][k];
    for (size_t i = 0; i < c.rows.size(); ++i)
      for (int k = 0; k < 3; ++k) table[3 + i][k] = c.rows[i][k];
    const int count = 3 + static_cast<int>(c.rows.size());
    qxplatform::LogCaptureClear();
    EXPECT_EQ(qxQuorvixSetIMSConfiguration(table, count), 0);
    EXPECT_EQ(Logged("address is NULL"), c.handedOver) << c.rows.size() << " rows\n" << Dump();
    EXPECT_TRUE(Logged("#@ IN tsIMSInitConfigData (configNum=" + std::to_string(count) + ")")) << Dump();
  }
  // No triples: refused before the IMS layer.
  const char* one[1][3] = {{"SIP", "PrivateUri", "alice"}};
  for (int count : {0, -2}) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(qxQuorvixSetIMSConfiguration(one, count), -1);
    EXPECT_FALSE(Logged("tsIMSInitConfigData")) << Dump();
  }
}

TEST_F(QvApiTest, TscpPasswordTripleSetsTheSharedTscpPassword) {
  ZTTscpSetDefaultPassword("");
  const char* rows[2][3] = {{"SIP", "HomeDomain", "example.com"}, {"PEER", "TscpPassword", "shared-tscp-secret"}};
  EXPECT_EQ(qxQuorvixSetIMSConfiguration(rows, 2), 0);
  EXPECT_STREQ(ZTTscpGetDefaultPassword().getString(), "shared-tscp-secret");
  ZTTscpSetDefaultPassword("");
}

TEST_F(QvApiTest, TurnCredentialTriplesReachTheIceEngineAtRegistration) {
  struct Case {
    std::vector<std::vector<const char*>> rows;
    const char *user, *password;
  } const cases[] = {
      // One of the two alone is refused.
      {{{"PEER", "TurnUser", "turn-user"}}, "", ""},
      {{{"PEER", "TurnUser", "turn-user"}, {"SIP", "TurnPassword", "turn-secret"}}, "turn-user", "turn-secret"},
      // Empty values clear it.
      {{{"PEER", "TurnUser", ""}, {"PEER", "TurnPassword", ""}}, "", ""},
  };
  ASSERT_EQ(qxQuorvixSetTurnServerAddr("127.0.0.1", 3478), 0);
  for (const Case& c : cases) {
    const char* table[2][3];
    for (size_t i = 0; i < c.rows.size(); ++i)
      for (int k = 0; k < 3; ++k) table[i][k] = c.rows[i][k];
    qxplatform::LogCaptureClear();
    ASSERT_EQ(qxQuorvixSetIMSConfiguration(table, static_cast<int>(c.rows.size())), 0);
    EXPECT_EQ(Logged("TURN user name and password go together"), c.rows.size() == 1) << Dump();
    ASSERT_EQ(qxQuorvixStart("127.0.0.1"), 0) << Dump();
    // The servers reach the ICE engine before the login, whatever the login does.
    qxQuorvixRegister(OnReg);
    ZTIceEngine& ice = ZTIceEngine::getSingleton();
    EXPECT_STREQ(ice.getTurnUser().getString() ? ice.getTurnUser().getString() : "", c.user) << Dump();
    EXPECT_STREQ(ice.getTurnPassword().getString() ? ice.getTurnPassword().getString() : "", c.password);
    EXPECT_EQ(qxQuorvixStop(), 0);
  }
}

TEST_F(QvApiTest, StartTwiceSucceedsAndTheSecondKeepsTheSlotCount) {
  ASSERT_EQ(qxQuorvixSetTurnServerAddr("127.0.0.1", 3478), 0);
  ASSERT_EQ(qxQuorvixStart("127.0.0.1"), 0) << Dump();
  qxplatform::LogCaptureClear();
  EXPECT_EQ(qxQuorvixStart("127.0.0.1"), 0);
  EXPECT_TRUE(Logged("call this function before start()")) << Dump();
  EXPECT_TRUE(Logged("Already started")) << Dump();
  // Started but not registered: the ICE engine is not running, so no call can be made yet.
  EXPECT_EQ(qxQuorvixCreateCall(), -1);
  EXPECT_EQ(qxQuorvixRegister(nullptr), -1);
  EXPECT_TRUE(Logged("register state cb is NULL")) << Dump();
  EXPECT_EQ(qxQuorvixDeregister(), 0);
  EXPECT_TRUE(Logged("not registered")) << Dump();
  EXPECT_EQ(qxQuorvixSendMessage("sip:bob@example.com", nullptr, OnResult), -1);
  EXPECT_TRUE(Logged("Message is NULL!")) << Dump();
  // The start record reaches the engine as it is: none, nothing asked, a medium of no call.
  EXPECT_EQ(qxQuorvixMediaStart(0, nullptr), -1);
  EXPECT_TRUE(Logged("Media handling info is NULL!")) << Dump();
  qx_qv_media_start_info nothing = {false, false, 0, 0};
  EXPECT_EQ(qxQuorvixMediaStart(0, &nothing), 0);
  qx_qv_media_start_info video = {false, true, 0, 0};
  qxplatform::LogCaptureClear();
  EXPECT_EQ(qxQuorvixMediaStart(0, &video), -1);
  EXPECT_TRUE(Logged("call is not exist")) << Dump();
  EXPECT_EQ(qxQuorvixStop(), 0);
  EXPECT_EQ(qxQuorvixCreateCall(), -1);
}

TEST(QvApiKamailioTest, RegistersThroughKamailioAndReportsTheStatesAndATextsResult) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  const char* rows[enginetest::ImsRegistrarPeer::kRows + 1][3];
  for (int r = 0; r < enginetest::ImsRegistrarPeer::kRows; ++r)
    for (int k = 0; k < 3; ++k) rows[r][k] = kamailio.table[r][k];
  rows[enginetest::ImsRegistrarPeer::kRows][0] = "PEER";
  rows[enginetest::ImsRegistrarPeer::kRows][1] = "TscpPassword";
  rows[enginetest::ImsRegistrarPeer::kRows][2] = "shared-tscp-secret";
  ASSERT_EQ(qxQuorvixSetLogger(0, ""), 0);
  ASSERT_EQ(qxQuorvixSetIMSConfiguration(rows, enginetest::ImsRegistrarPeer::kRows + 1), 0);
  // No TURN server runs: the address is only handed to the ICE engine.
  ASSERT_EQ(qxQuorvixSetTurnServerAddr("127.0.0.1", 3478), 0);
  ASSERT_EQ(qxQuorvixStart("127.0.0.1"), 0);
  ASSERT_EQ(qxQuorvixSetCallStateCB(OnState), 0);
  ASSERT_EQ(qxQuorvixSetIncomingCallCB(OnIncoming), 0);
  ASSERT_EQ(qxQuorvixRegister(OnReg), 0);
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> g(g_mu);
    return !g_reg.empty();
  })) << kamailio.Log() << qxplatform::LogCaptureDump();
  {
    std::lock_guard<std::mutex> g(g_mu);
    EXPECT_EQ(g_reg, std::vector<int>{0});
  }
  EXPECT_EQ(qxQuorvixRegister(OnReg), -1) << "already registered";

  // The API starts the engine with five slots, lowest free first.
  for (int id = 0; id < 5; ++id) EXPECT_EQ(qxQuorvixCreateCall(), id) << qxplatform::LogCaptureDump();
  EXPECT_EQ(qxQuorvixCreateCall(), -1);
  // A call whose path is not up has no path to tell; a slot without a call says "NONE".
  char path[8] = {0};
  EXPECT_EQ(qxQuorvixGetDataTransferPath(2, path), -1);
  EXPECT_STREQ(path, "");
  // Hang-up of a call that was never dialled has nothing to end; the call keeps its slot.
  EXPECT_EQ(qxQuorvixHangup(1), 0);
  EXPECT_EQ(qxQuorvixCreateCall(), -1);
  // A call type outside 0 to 3 is refused and removes the call: its slot is the next one taken.
  EXPECT_EQ(qxQuorvixDialUp(3, "sip:bob@example.com", 4), -1);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "Invalid call type"));
  EXPECT_EQ(qxQuorvixCreateCall(), 3);

  ASSERT_EQ(qxQuorvixSendMessage("sip:bob@example.com", "hello bob", OnResult), 0);
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> g(g_mu);
    return !g_results.empty();
  })) << kamailio.Log();
  {
    std::lock_guard<std::mutex> g(g_mu);
    EXPECT_EQ(g_results[0], std::make_tuple(std::string("sip:bob@example.com"), std::string("hello bob"), 404));
  }

  EXPECT_EQ(qxQuorvixDeregister(), 0);
  EXPECT_EQ(qxQuorvixStop(), 0);
  EXPECT_EQ(qxQuorvixCreateCall(), -1);
}

}  // namespace
