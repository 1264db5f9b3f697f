// A call through the exported functions over the real IMS side: sipp offers a call with its
// TSCP CONNECT (the TSCP tests' vector) straight to us, kamailio is the registrar; the call is
// answered, and once its signalling is connected the media session starts from the record the
// IMS side negotiated. ICE gathers only off loopback, so the case runs in a network namespace
// of its own (10.77.0.1) with a hand-played STUN server on 127.0.0.1.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "SignalerTestSupport.h"
#include "StunResponder.h"
#include "ZTQuorvixClientEngine.h"
#include "android/log_capture.h"
#include "qxQuorvixApi.h"
#include "tsMediaApi.h"

namespace {

using signalertest::Eventually;

std::mutex g_mu;
std::vector<int> g_reg;
std::vector<int> g_incoming;

void OnReg(int state) {
  std::lock_guard<std::mutex> g(g_mu);
  g_reg.push_back(state);
}
void OnIncoming(const char*, int call, int) {
  std::lock_guard<std::mutex> g(g_mu);
  g_incoming.push_back(call);
}
void OnState(const char*, int, int, int) {}

// sipp's offer: PCMU only, the audio channels, one host candidate where nothing answers (the
// data path never comes up, the signalling does), the CONNECT for profile 3; then our 200, its
// ACK, a pause and its BYE.
std::string Offer() {
  using namespace signalertest;
  return Scenario(InviteTo(IceWith(std::string("      a=kice-chmap:1 audio_rtp\n      a=kice-chmap:2 audio_rtcp\n"
                                               "      a=kice-cand:UDP 10.77.0.1 40999 host\n      a=kice-tscp:") +
                                   kConnectHead + "7|3\n")) +
                  "  <recv response=\"100\" optional=\"true\" response_txn=\"invite\"/>\n"
                  "  <recv response=\"180\" optional=\"true\" response_txn=\"invite\"/>\n"
                  "  <recv response=\"183\" optional=\"true\" response_txn=\"invite\"/>\n"
                  "  <recv response=\"200\" response_txn=\"invite\"/>\n" +
                  InDialog("ACK", 1, " ack_txn=\"invite\"") + "  <pause milliseconds=\"3000\"/>\n" +
                  InDialog("BYE", 2, " retrans=\"500\" start_txn=\"bye\"") +
                  "  <recv response=\"200\" response_txn=\"bye\"/>\n");
}

TEST(QvApiCallTest, AnsweredCallStartsAudioFromTheNegotiatedRecord) {
  ASSERT_TRUE(icetest::EnterVethNamespace(false)) << "no network namespace with a veth pair";
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
  clienttest::StunResponder stun;
  ASSERT_TRUE(stun.Start());
  const int sippPort = qxtest::FreeLoopbackPort(true);
  signalertest::Registrar kamailio;
  ASSERT_TRUE(kamailio.Start(sippPort));
  const int n = enginetest::ImsRegistrarPeer::kRows;
  const char* rows[n + 4][3];
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < 3; ++k) rows[r][k] = kamailio.table[r][k];
  rows[n][0] = "PEER";
  rows[n][1] = "TscpPassword";
  rows[n][2] = signalertest::kTscpPassword;
  // The IMS side's own log, for a failure's dump.
  const char* logRows[3][3] = {{"LOGGER", "Enable", "1"}, {"LOGGER", "Level", "DEBUG"}, {"LOGGER", "EnableDebugWindow", "1"}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) rows[n + 1 + r][k] = logRows[r][k];
  ASSERT_EQ(qxQuorvixSetLogger(0, ""), 0);
  ASSERT_EQ(qxQuorvixSetIMSConfiguration(rows, n + 4), 0);
  ASSERT_EQ(qxQuorvixSetTurnServerAddr("127.0.0.1", 3478), 0);
  ASSERT_EQ(qxQuorvixStart("10.77.0.1"), 0);
  ASSERT_EQ(qxQuorvixSetCallStateCB(OnState), 0);
  ASSERT_EQ(qxQuorvixSetIncomingCallCB(OnIncoming), 0);
  ASSERT_EQ(qxQuorvixRegister(OnReg), 0);
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> g(g_mu);
    return !g_reg.empty();
  }, 15000)) << kamailio.Log();
  ASSERT_EQ(g_reg, std::vector<int>{0});

  signalertest::Sipp sipp;
  // The IMS side listens on the namespace's address.
  ASSERT_TRUE(sipp.Start(Offer(), sippPort, kamailio.LocalPort(), "10.77.0.1"));
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> g(g_mu);
    return !g_incoming.empty();
  })) << sipp.Errors() << qxplatform::LogCaptureDump();
  const int call = g_incoming[0];
  // Nothing negotiated yet: the offer is not answered.
  qx_qv_media_start_info audio = {true, false, 0, 0};
  EXPECT_EQ(qxQuorvixMediaStart(call, &audio), -1);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "Fail to get AudioNegoInfo"));
  ZTQuorvixClientEngine& engine = ZTQuorvixClientEngine::getSingleton();
  EXPECT_NE(engine.getAudioChannel(), -1) << "the channel made before the failure stays recorded";
  ASSERT_EQ(qxQuorvixAccept(call), 0) << qxplatform::LogCaptureDump();
  ASSERT_TRUE(Eventually([&] {
    ZTQuorvixCallConnection* r = engine.findCallConnection(call);
    return r && r->signalState() == TSCS_CONNECTED;
  })) << sipp.Errors() << qxplatform::LogCaptureDump();

  // The failed start left its channel; this start stops it and makes the session anew.
  qxplatform::LogCaptureClear();
  ASSERT_EQ(qxQuorvixMediaStart(call, &audio), 0) << qxplatform::LogCaptureDump();
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "Media already started"));
  const TS_CHANNEL_ID ch = engine.getAudioChannel();
  ASSERT_NE(ch, -1);
  EXPECT_EQ(engine.getVideoChannel(), -1);
  EXPECT_EQ(tsMediaGetAudioChannelState(ch), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  EXPECT_EQ(qxQuorvixMediaStop(call), 0);
  EXPECT_EQ(engine.getAudioChannel(), -1);

  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
  EXPECT_EQ(qxQuorvixDeregister(), 0);
  EXPECT_EQ(qxQuorvixStop(), 0);
}

}  // namespace
