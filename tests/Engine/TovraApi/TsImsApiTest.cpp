// The exported IMS service API: the refusals of the entry points, and the whole road against
// kamailio as registrar on loopback: registration reported through the state callback, a
// MESSAGE and a SUBSCRIBE that kamailio answers 404, reported through their callbacks, a
// MESSAGE from sipp handed to the receive callback, and calls both ways with sipp.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VString.h"
#include "ImsRegistrarPeer.h"
#include "SippRun.h"
#include "TestPeers.h"
#include "TlsTestCerts.h"
#include "android/log_capture.h"
#include "TovraApi/TsImsApi.h"

namespace {

std::vector<std::string> g_seen;
// Every call and media report with all its values, in the order they came.
std::vector<std::string> g_reports;

void OnState(TS_IMS_STATE s, int) { g_seen.push_back("state " + std::to_string(s)); }
// An incoming call is rung and answered from inside the callback, as the peer-call side does.
void OnCall(int id, int type, int state, int event, int code) {
  g_reports.push_back("call " + std::to_string(id) + " " + std::to_string(type) + " " +
                      std::to_string(state) + " " + std::to_string(event) + " " +
                      std::to_string(code));
  g_seen.push_back("call " + std::to_string(id) + " " + std::to_string(type) + " " +
                   std::to_string(state));
  if (state == CALL_STATE_INCOMING_CALL) {
    g_seen.push_back(std::string("remote ") + tsIMSGetRemoteContact(id));
    EXPECT_EQ(tsIMSRinging(id), IMS_RET_SUCCESS);
    EXPECT_EQ(tsIMSAnswer(id), IMS_RET_SUCCESS);
  }
}
void OnMedia(int id, int type, int audio, int video, int changed) {
  g_reports.push_back("media " + std::to_string(id) + " " + std::to_string(type) + " " +
                      std::to_string(audio) + " " + std::to_string(video) + " " +
                      std::to_string(changed));
}
void OnSent(int code, void* user) {
  if (code >= 200) {
    g_seen.push_back("sent " + std::to_string(code) + " " +
                     std::to_string(reinterpret_cast<intptr_t>(user)));
  }
}
void OnReceived(const char* from, const char* text) {
  g_seen.push_back(std::string("received ") + from + " " + text);
}
void OnSubscription(int, TS_IMS_SUBSCRIPTION_EVENT event, const char*, const char*, int code) {
  g_seen.push_back("subs " + std::to_string(event) + " " + std::to_string(code));
}

bool Seen(const std::string& what) {
  for (const auto& s : g_seen) {
    if (s == what) return true;
  }
  return false;
}

void WalkUntil(const std::string& what) {
  for (int i = 0; i < 3000 && !Seen(what); ++i) {
    tsIMSWalk();
    usleep(2000);
  }
}

// Each case starts with empty callback records: a report left by the case before (a "state 1"
// of its registration) would let this one go on before its own.
class TsImsApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_reports.clear();
  }
};
using TsImsApiKamailioTest = TsImsApiTest;

TEST_F(TsImsApiTest, RefusesWhatItCannotServe) {
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
  EXPECT_EQ(tsIMSInitConfigData(nullptr, 0), IMS_RET_INVALID_PARAM);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsIMSGetServiceState(), IMS_STATE_NONE);
  for (int i = 0; i < 3; ++i) tsIMSWalk();
  bool stateLine = false;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find("#@ RET tsIMSGetServiceState state=0(IMS_STATE_NONE)") != std::string::npos) {
      stateLine = true;
    }
    EXPECT_EQ(l.text.find("tsIMSWalk"), std::string::npos) << "the walk writes no line";
  }
  EXPECT_TRUE(stateLine);
  // Without configuration the registration parameters are missing.
  EXPECT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_INTERNAL_ERROR);
  EXPECT_EQ(tsIMSCreateSubscription("sip:a@example.com", "", "presence", 60, OnSubscription), -1);
  EXPECT_EQ(tsIMSAddSubscriptionHeader(4711, "Accept", "application/pidf+xml"), -1);
  EXPECT_EQ(tsIMSStartSubscription(4711), -1);
  EXPECT_EQ(tsIMSRemoveSubscription(4711), -1);
  tsIMSStop();
  EXPECT_TRUE(g_seen.empty());
}

// The ICE lines an application hands over are logged without the password's value; a
// description for no call is refused.
TEST_F(TsImsApiTest, IceDescriptionsAreLoggedWithoutTheirPassword) {
  const char lines[] = "a=kice-ufrag:Uf7\r\na=kice-pwd:never-in-a-log\r\n";
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsIMSSetIceLocalDescriptions(4711, lines), IMS_RET_INVALID_PARAM);
  EXPECT_NE(tsIMSSessionProgress(4711, lines), IMS_RET_SUCCESS);
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "desc: a=kice-ufrag:Uf7\\r\\na=kice-pwd:\\r\\n"))
      << qxplatform::LogCaptureDump();
  EXPECT_TRUE(qxplatform::LogCaptureContains(
      "", "candidate=a=kice-ufrag:Uf7\\r\\na=kice-pwd:\\r\\n)"))
      << qxplatform::LogCaptureDump();
  EXPECT_FALSE(qxplatform::LogCaptureContains("", "never-in-a-log")) << qxplatform::LogCaptureDump();
}

// An audio and video range too small for an RTP pair of each is refused, and the application
// hears of it instead of calls that offer video on the default port; one of 49 pairs is split
// into halves that both start even.
TEST_F(TsImsApiTest, MediaRangeTheNegotiatorRefusesIsReportedFailed) {
  tsIMSSetVoipListener(OnCall, OnMedia);
  int32_t codecs[] = {1, 4096};
  TS_CALL_MEDIA_INFO small = {CALL_TYPE_AUDIO_VIDEO, codecs, 2, 37200, 37203, 101, 0};
  EXPECT_EQ(tsIMSSetMediaInfo(&small), IMS_RET_FAIL);
  TS_CALL_MEDIA_INFO oddHalf = {CALL_TYPE_AUDIO_VIDEO, codecs, 2, 37200, 37298, 101, 0};
  EXPECT_EQ(tsIMSSetMediaInfo(&oddHalf), IMS_RET_SUCCESS);
}

// A missing record is refused by the components behind; the entry lines do not read it.
TEST_F(TsImsApiTest, MissingRecordsAreRefusedNotRead) {
  tsIMSSetVoipListener(OnCall, OnMedia);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsIMSSetMediaInfo(nullptr), IMS_RET_FAIL);
  EXPECT_TRUE(qxplatform::LogCaptureContains(
      "", "#@ IN tsIMSSetMediaInfo (type=0, codecIndex=0, codecSize=0, minPort=0, maxPort=0"))
      << qxplatform::LogCaptureDump();
  EXPECT_NE(tsIMSDialUp(1, nullptr), IMS_RET_SUCCESS);
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "#@ IN tsIMSDialUp (callID=1, publicUri=(null)"))
      << qxplatform::LogCaptureDump();
}

// A service started towards a registrar that never answers, then stopped: the walks after the
// stop find nothing to do and say nothing.
TEST_F(TsImsApiTest, WalkAfterStopWritesNoLine) {
  const std::string local = std::to_string(qxtest::FreeLoopbackPort(true));
  const std::string registrar = "sip:127.0.0.1:" + std::to_string(qxtest::FreeLoopbackPort(true));
  const std::string proxy = registrar + ";lr";
  const char* config[][3] = {{"SIP", "LocalPort", local.c_str()},      {"SIP", "HomeDomain", "example.com"},
                             {"SIP", "OutboundProxy", proxy.c_str()},   {"SIP", "PublicUri", "sip:alice@example.com"},
                             {"SIP", "PrivateUri", "alice"},            {"SIP", "Password", "secret"},
                             {"SIP", "RegistrarUri", registrar.c_str()}, {"LOGGER", "Enable", "1"},
                             {"LOGGER", "Level", "DEBUG"}, {"LOGGER", "EnableStdOut", "1"}};
  ASSERT_EQ(tsIMSInitConfigData(config, 10), IMS_RET_SUCCESS);
  ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  for (int i = 0; i < 3; ++i) tsIMSWalk();
  tsIMSStop();
  qxplatform::LogCaptureClear();
  for (int i = 0; i < 5; ++i) tsIMSWalk();
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
  g_seen.clear();
}

// A TLS row that cannot work fails the start, with a line naming the row.
TEST_F(TsImsApiTest, StartWithAKeyPasswordThatDoesNotOpenTheKeyFails) {
  tlstest::TestCerts certs;
  ASSERT_TRUE(certs.Ok()) << "the openssl command made no test certificates";
  const std::string local = std::to_string(qxtest::FreeLoopbackPort(false));
  const std::string registrar = "sip:127.0.0.1:" + std::to_string(qxtest::FreeLoopbackPort(false));
  const std::string proxy = registrar + ";lr;transport=tls";
  const std::string cert = certs.Cert("localhost");
  const std::string key = certs.EncryptedKey();
  const char* config[][3] = {{"SIP", "LocalPort", local.c_str()},      {"SIP", "HomeDomain", "example.com"},
                             {"SIP", "OutboundProxy", proxy.c_str()},   {"SIP", "PublicUri", "sip:alice@example.com"},
                             {"SIP", "PrivateUri", "alice"},            {"SIP", "Password", "secret"},
                             {"SIP", "RegistrarUri", registrar.c_str()}, {"SIP", "UseTls", "1"},
                             {"SIP", "TlsCertFile", cert.c_str()},      {"SIP", "TlsKeyFile", key.c_str()},
                             {"SIP", "TlsKeyPassword", "not-the-password"},
                             {"LOGGER", "Enable", "1"},                 {"LOGGER", "Level", "ERROR"},
                             {"LOGGER", "EnableStdOut", "1"}};
  ASSERT_EQ(tsIMSInitConfigData(config, 14), IMS_RET_SUCCESS);
  qxplatform::LogCaptureClear();
  EXPECT_NE(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  EXPECT_TRUE(qxplatform::LogCaptureContains(
      "TsZIDAZIZ", "[SIP] TlsKeyFile " + key + " cannot be used (with TlsKeyPassword"))
      << qxplatform::LogCaptureDump();
  tsIMSStop();
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
  g_seen.clear();
}

// A proxy reached only over TLS with TLS left off fails the start with a line that says which
// setting is wrong.
TEST_F(TsImsApiTest, StartWithATlsProxyAndUseTlsOffSaysWhichSettingIsWrong) {
  const std::string local = std::to_string(qxtest::FreeLoopbackPort(false));
  const std::string port = std::to_string(qxtest::FreeLoopbackPort(false));
  const std::string proxies[] = {"sip:127.0.0.1:" + port + ";lr;transport=tls",
                                 "sip:127.0.0.1:" + port + ";transport=TLS;lr",
                                 "sips:127.0.0.1:" + port + ";lr"};
  for (const std::string& proxy : proxies) {
    SCOPED_TRACE(proxy);
    const char* config[][3] = {{"SIP", "LocalPort", local.c_str()},    {"SIP", "HomeDomain", "example.com"},
                               {"SIP", "OutboundProxy", proxy.c_str()}, {"SIP", "PublicUri", "sip:alice@example.com"},
                               {"SIP", "PrivateUri", "alice"},          {"SIP", "Password", "secret"},
                               {"SIP", "RegistrarUri", "sip:example.com"}, {"SIP", "UseTls", "0"},
                               {"LOGGER", "Enable", "1"},               {"LOGGER", "Level", "ERROR"},
                               {"LOGGER", "EnableStdOut", "1"}};
    ASSERT_EQ(tsIMSInitConfigData(config, 11), IMS_RET_SUCCESS);
    qxplatform::LogCaptureClear();
    EXPECT_NE(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
    EXPECT_TRUE(qxplatform::LogCaptureContains(
        "TsZIDAZIZ", "[SIP] OutboundProxy " + proxy + " is reached over TLS, which [SIP] UseTls 0 leaves off"))
        << qxplatform::LogCaptureDump();
    tsIMSStop();
  }
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
  g_seen.clear();
}

// The level the rows ask for holds from the first line their loading writes: none of the
// entry's own debug and information lines comes before it.
TEST_F(TsImsApiTest, TheConfiguredLevelHoldsFromTheFirstLine) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  LogLevel saved = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::DEBUG);
  const char* rows[][3] = {{"SIP", "HomeDomain", "example.com"}, {"LOGGER", "Enable", "1"},
                           {"LOGGER", "Level", "WARN"}, {"LOGGER", "EnableStdOut", "1"}};
  qxplatform::LogCaptureClear();
  ASSERT_EQ(tsIMSInitConfigData(rows, 4), IMS_RET_SUCCESS);
  for (const auto& l : qxplatform::LogCaptureLines()) EXPECT_GE(l.prio, 5) << l.text;
  logger->SetLogLevel(saved);
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
}

// A second configuration accepted with success is the one in force: its rows are set over the
// store the first one loaded (rows it does not name stay).
TEST_F(TsImsApiTest, ALaterConfigurationIsTheOneInForce) {
  IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
  const char* first[][3] = {{"SIP", "HomeDomain", "first.example.com"},
                            {"SIP", "PublicUri", "sip:alice@first.example.com"}};
  const char* second[][3] = {{"SIP", "HomeDomain", "second.example.com"}};
  ASSERT_EQ(tsIMSInitConfigData(first, 2), IMS_RET_SUCCESS);
  ASSERT_EQ(tsIMSInitConfigData(second, 1), IMS_RET_SUCCESS);
  VString domain, publicUri;
  EXPECT_TRUE(store->GetValue("SIP", "HomeDomain", domain));
  EXPECT_STREQ(domain.GetConstData(), "second.example.com");
  EXPECT_TRUE(store->GetValue("SIP", "PublicUri", publicUri));
  EXPECT_STREQ(publicUri.GetConstData(), "sip:alice@first.example.com");
  store->DeleteKey("SIP");
}

TEST_F(TsImsApiKamailioTest, RegistersSendsAndSubscribesThroughTheCallbacks) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  ASSERT_EQ(tsIMSInitConfigData(kamailio.table, enginetest::ImsRegistrarPeer::kRows), IMS_RET_SUCCESS);
  ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  tsIMSSetVoipListener(OnCall, OnMedia);
  tsIMSSetMessageListener(OnSent, OnReceived);
  // kamailio may still be starting: the transaction's retransmissions cover that.
  WalkUntil("state 1");
  ASSERT_TRUE(Seen("state 1")) << kamailio.Log();
  EXPECT_EQ(tsIMSGetServiceState(), IMS_STATE_REGISTERED);

  ASSERT_EQ(tsIMSSendMessage("sip:bob@example.com", "hello", reinterpret_cast<void*>(7)),
            IMS_RET_SUCCESS);
  WalkUntil("sent 404 7");
  EXPECT_TRUE(Seen("sent 404 7")) << kamailio.Log();

  // sipp sends one MESSAGE straight to our port and expects our 200.
  int sippPort = qxtest::FreeLoopbackPort(true);
  EXPECT_EQ(siptest::RunSipp("../../../Engine/MessageEngine", "message_uac", sippPort,
                             kamailio.LocalPort(), nullptr, [] { tsIMSWalk(); }),
            0);
  // sipp ends each line of its message with CRLF.
  EXPECT_TRUE(Seen("received sip:sipp@127.0.0.1:" + std::to_string(sippPort) + " pong\r\n"));

  int id = tsIMSCreateSubscription("sip:alice@example.com", "sip:bob@example.com", "presence",
                                   600, OnSubscription);
  ASSERT_GE(id, 0);
  EXPECT_EQ(tsIMSAddSubscriptionHeader(id, "", "ignored"), 0);
  EXPECT_EQ(tsIMSAddSubscriptionHeader(id, "Accept", "application/pidf+xml"), 0);
  EXPECT_EQ(tsIMSStartSubscription(id), 0);
  WalkUntil("subs 1 404");
  EXPECT_TRUE(Seen("subs 1 404")) << kamailio.Log();
  tsIMSRemoveSubscription(id);
  EXPECT_EQ(tsIMSStartSubscription(id), -1);
  tsIMSStop();
}

// The kernel's table of TCP connections holds an established one from 127.0.0.1:local to
// 127.0.0.1:remote (addresses and ports in /proc/net/tcp's hexadecimal form, state 01).
bool EstablishedOnLoopback(int local, int remote) {
  char wanted[64];
  snprintf(wanted, sizeof wanted, "0100007F:%04X 0100007F:%04X 01", local, remote);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// UseSamePort: the REGISTER goes over TCP from our own SIP port, as the kernel shows, and the
// registration succeeds.
TEST_F(TsImsApiKamailioTest, RegistersOverTcpFromItsSipPortWithUseSamePort) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  // Over TCP a refused connect ends the REGISTER at once: no retransmission waits for kamailio.
  ASSERT_TRUE(qxtest::WaitForTcpListen(kamailio.Port(), 10000)) << kamailio.Log();
  ASSERT_EQ(tsIMSInitConfigData(kamailio.table, enginetest::ImsRegistrarPeer::kRows), IMS_RET_SUCCESS);
  const char* tcp[][3] = {{"SIP", "TransportProtocol", "Tcp"}, {"SIP", "UseSamePort", "1"}};
  ASSERT_EQ(tsIMSInitConfigData(tcp, 2), IMS_RET_SUCCESS);
  tsIMSSetVoipListener(OnCall, OnMedia);
  ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  WalkUntil("state 1");
  EXPECT_TRUE(Seen("state 1")) << kamailio.Log();
  EXPECT_TRUE(EstablishedOnLoopback(kamailio.LocalPort(), kamailio.Port()))
      << "no connection from 127.0.0.1:" << kamailio.LocalPort();
  tsIMSStop();
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
}

TEST_F(TsImsApiKamailioTest, CallFromSippIsRungAnsweredAndEndedThroughTheCallbacks) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  ASSERT_EQ(tsIMSInitConfigData(kamailio.table, enginetest::ImsRegistrarPeer::kRows), IMS_RET_SUCCESS);
  ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  tsIMSSetVoipListener(OnCall, OnMedia);
  tsIMSSetMessageListener(OnSent, OnReceived);
  WalkUntil("state 1");
  ASSERT_TRUE(Seen("state 1")) << kamailio.Log();
  int32_t codecs[] = {1, 2};
  TS_CALL_MEDIA_INFO media = {CALL_TYPE_AUDIO, codecs, 2, 50000, 60000, 101, 0};
  ASSERT_EQ(tsIMSSetMediaInfo(&media), IMS_RET_SUCCESS);
  int sippPort = qxtest::FreeLoopbackPort(true);
  EXPECT_EQ(siptest::RunSipp("../../../Engine/VoIPEngineProvider", "uac_call_bye", sippPort,
                             kamailio.LocalPort(), nullptr, [] { tsIMSWalk(); }),
            0);
  EXPECT_TRUE(Seen("call 1 1 1"));
  EXPECT_TRUE(Seen("call 1 1 7"));
  // Of a received call the remote text is the caller's, the display name of sipp's From.
  EXPECT_TRUE(Seen("remote Dave"));
  tsIMSStop();
}

// The registered user calls bob; kamailio, the outbound proxy, record-routes the INVITE to
// sipp, which rings and answers; the user hangs up once connected. The call reports follow the
// provider's translation of the call engine's callbacks: 180 alerting (state 3, event 1, code
// 180), 200 connected (4, 0, -1), the hang-up disconnected (5, 0, -1) right after the media stop
// report, and the 200 to the BYE closed (7, 0, -1).
TEST_F(TsImsApiKamailioTest, CallToSippThroughKamailioIsRungAnsweredAndHungUp) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  int sippPort = qxtest::FreeLoopbackPort(true);
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start(sippPort));
  ASSERT_EQ(tsIMSInitConfigData(kamailio.table, enginetest::ImsRegistrarPeer::kRows), IMS_RET_SUCCESS);
  ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
  tsIMSSetVoipListener(OnCall, OnMedia);
  tsIMSSetMessageListener(OnSent, OnReceived);
  g_seen.clear();
  WalkUntil("state 1");
  ASSERT_TRUE(Seen("state 1")) << kamailio.Log();
  int32_t codecs[] = {1, 2};
  TS_CALL_MEDIA_INFO media = {CALL_TYPE_AUDIO, codecs, 2, 50000, 60000, 101, 0};
  ASSERT_EQ(tsIMSSetMediaInfo(&media), IMS_RET_SUCCESS);
  int id = -1;
  ASSERT_EQ(tsIMSCreateSession(CALL_TYPE_AUDIO, &id), IMS_RET_SUCCESS);
  ASSERT_GT(id, 0);
  g_reports.clear();
  TS_OUTGOING_CALL_INFO info;
  info.toUri = "sip:bob@example.com";
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  const std::string call = "call " + std::to_string(id) + " 1 ";
  bool hungUp = false;
  EXPECT_EQ(siptest::RunSipp("../../../Engine/TovraApi", "uas_relayed_ring_answer", sippPort, 0,
                             [&] { EXPECT_EQ(tsIMSDialUp(id, &info), IMS_RET_SUCCESS); },
                             [&] {
                               tsIMSWalk();
                               if (!hungUp && !g_reports.empty() &&
                                   g_reports.back() == call + "4 0 -1") {
                                 hungUp = tsIMSHangUp(id) == IMS_RET_SUCCESS;
                               }
                             }),
            0)
      << kamailio.Log();
  EXPECT_TRUE(hungUp);
  std::vector<std::string> calls;
  for (const auto& r : g_reports) {
    if (r.rfind("call ", 0) == 0) calls.push_back(r);
  }
  EXPECT_EQ(calls, std::vector<std::string>({call + "3 1 180", call + "4 0 -1", call + "5 0 -1",
                                             call + "7 0 -1"}));
  // sipp's answer gives usable audio before the call is connected; the hang-up stops it first.
  const std::string mediaOf = "media " + std::to_string(id) + " 1 ";
  for (size_t i = 0; i < g_reports.size(); ++i) {
    if (g_reports[i] == call + "4 0 -1") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(g_reports[i - 1], mediaOf + "1 0 1");
    }
    if (g_reports[i] == call + "5 0 -1") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(g_reports[i - 1], mediaOf + "0 0 1");
    }
  }
  tsIMSStop();
}

}  // namespace
