// The IMS signaller: refusals before start and login, the logout reasons and the received-text
// rules worked by hand from the IMS states and TSCP classes, and against kamailio (registrar)
// and sipp: registration, refused registrations, incoming calls whose TSCP CONNECT is refused,
// MESSAGE results and received texts.
#include "SignalerTestSupport.h"

namespace signalertest {
namespace {

TEST_F(SignalerTest, RefusesEverythingBeforeStart) {
  ZTRefPtr<ZTSignalerConnection> c;
  ZTString ip;
  zt_u16 port = 7;
  EXPECT_FALSE(Adapter().login("a", "b", 1));
  EXPECT_FALSE(Adapter().logout());
  EXPECT_FALSE(Adapter().sendMessage("sip:bob@example.com", "hi"));
  EXPECT_FALSE(Adapter().getBuddyList());
  EXPECT_FALSE(Adapter().addBuddy("x", "y"));
  EXPECT_FALSE(Adapter().startSubscription("x"));
  EXPECT_FALSE(Adapter().stopSubscription("x"));
  EXPECT_FALSE(Adapter().createConnection(c));
  EXPECT_TRUE(c.isNull());
  EXPECT_FALSE(Adapter().getLocalAddress(ip, &port));
  EXPECT_TRUE(Logged("Start first"));
  EXPECT_FALSE(Adapter().createAccount("a", "b"));
  EXPECT_FALSE(Adapter().deleteAccount("a", "b"));
  EXPECT_TRUE(Adapter().setAccountManagingServer("", 0, ""));
  EXPECT_FALSE(Adapter().setSignalServer("", 5060, ""));
  EXPECT_FALSE(Adapter().setSignalServer("10.0.0.1", 0, ""));
  EXPECT_TRUE(Adapter().setSignalServer("10.0.0.1", 5060, ""));

  EXPECT_FALSE(Adapter().start(nullptr, &driver));
  Adapter().setLocalIp("");
  EXPECT_FALSE(Adapter().start(&Heard(), &driver));
  EXPECT_TRUE(Logged("Local IP has not been set"));
  EXPECT_FALSE(Adapter().isStarted());
}

TEST_F(SignalerTest, StartedServiceAnswersWithoutLoggingIn) {
  StartAdapter();
  EXPECT_TRUE(Adapter().start(&Heard(), &driver));
  EXPECT_TRUE(Logged("Already started"));
  ZTString ip;
  zt_u16 port = 7;
  ASSERT_TRUE(Adapter().getLocalAddress(ip, &port));
  EXPECT_EQ(S(ip), "127.0.0.1");
  EXPECT_EQ(port, 0);
  EXPECT_FALSE(Adapter().sendMessage("sip:bob@example.com", "hi"));
  EXPECT_TRUE(Logged("Login first"));
  EXPECT_TRUE(Adapter().getBuddyList());
  EXPECT_TRUE(Adapter().removeBuddy("x"));
  EXPECT_TRUE(Adapter().stopSubscription("sip:bob@example.com"));
  EXPECT_TRUE(Adapter().startSubscription("sip:bob@example.com"));
  EXPECT_TRUE(Eventually([] { return Heard().Has("presence sip:bob@example.com 1"); })) << Heard().Dump();
  // Logging out of a stack that never ran is no failure.
  EXPECT_TRUE(Adapter().logout());
  EXPECT_TRUE(Logged("SIP Stack is not started"));
  Adapter().stop();
  EXPECT_FALSE(Adapter().isStarted());
  EXPECT_FALSE(Adapter().login("a", "b", 1));
  EXPECT_FALSE(Heard().HasPrefix("buddy"));
}

TEST_F(SignalerTest, ServiceStatesMapToLogoutReasons) {
  StartAdapter();
  struct Case {
    zt_s32 state, code;
    const char* heard;
  } cases[] = {
      {IMS_STATE_DEREGISTERED, 401, "logged out -1"}, {IMS_STATE_DEREGISTERED, 408, "logged out -2"},
      {IMS_STATE_DEREGISTERED, 503, "logged out -4"}, {IMS_STATE_ERR_NETWORK, 0, "logged out -3"},
      {IMS_STATE_ERR_INTERNAL, 0, "logged out -5"},   {IMS_STATE_ERR_ETC, 0, "logged out -5"},
      {IMS_STATE_NONE, 0, "logged out -5"},
  };
  for (const Case& c : cases) {
    Heard().clear();
    Adapter().onImsState(c.state, c.code);
    EXPECT_TRUE(Eventually([&] { return Heard().Has(c.heard); })) << c.state << " " << c.code << Heard().Dump();
  }
}

TEST_F(SignalerTest, ReceivedTextsAreDeliveredOrConsumedByTheirTscpClass) {
  StartAdapter();
  const std::string connect = std::string(kConnectHead) + "7|3";
  struct Case {
    std::string text;
    bool delivered;
  } cases[] = {
      {"plain words", true},
      {"1|AbCdEfGh12345678|200| |x", true},
      {connect, false},
      {"0|AbCdEfGh12345678|6| |bye", false},
      {"0|AbCdEfGh12345678|9|9ee4022e01474aff8a2b7cda5c93eec5|hi", true},
      {"7|odd", true},
      {"|no method", false},
  };
  for (const Case& c : cases) Adapter().onRecvMessage("sip:bob@example.com", c.text.c_str());
  Adapter().onRecvMessage("sip:bob@example.com", "last");
  ASSERT_TRUE(Eventually([] { return Heard().Has("received sip:bob@example.com last"); })) << Heard().Dump();
  for (const Case& c : cases) EXPECT_EQ(Heard().Has("received sip:bob@example.com " + c.text), c.delivered) << c.text;
  EXPECT_TRUE(Logged("INVALID TSCP MESSAGE!"));
  EXPECT_TRUE(Logged("Fail to get Method from TSCP Request"));
}

TEST_F(SignalerKamailioTest, RegistersThroughKamailioAndLogsOut) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  Registrar kamailio;
  Bring(kamailio, sippPort);
  EXPECT_TRUE(Adapter().isSipStackRunning());
  EXPECT_EQ(tsIMSGetServiceState(), IMS_STATE_REGISTERED);
  EXPECT_TRUE(Adapter().logout());
  EXPECT_FALSE(Adapter().isSipStackRunning());
}

TEST_F(SignalerKamailioTest, RefusedRegistrationIsReportedAsLogout) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  // 503 from the registrar is a protocol error (RFC 3261 21.5.4).
  Registrar kamailio;
  ASSERT_TRUE(kamailio.Start(qxtest::FreeLoopbackPort(true), "503"));
  StartAdapter();
  ASSERT_EQ(tsIMSInitConfigData(kamailio.table, Registrar::kRows), IMS_RET_SUCCESS);
  ASSERT_TRUE(Adapter().login("", "", 30000));
  EXPECT_TRUE(Eventually([] { return Heard().Has("logged out -4"); }, 15000)) << Heard().Dump() << kamailio.Log();
  EXPECT_FALSE(Heard().Has("logged in"));
}

// sipp's INVITE carries the given TSCP line; the call is refused with code before any listener hears it.
std::string RefusedCall(const std::string& tscpLine, int code) {
  return Scenario(InviteTo(IceWith(tscpLine)) +
                  "  <recv response=\"100\" optional=\"true\" response_txn=\"invite\"/>\n"
                  "  <recv response=\"" + std::to_string(code) + "\" response_txn=\"invite\"/>\n" +
                  InDialog("ACK", 1, " ack_txn=\"invite\""));
}

TEST_F(SignalerKamailioTest, IncomingCallsWithoutAcceptableConnectAreRefused) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  Registrar kamailio;
  Bring(kamailio, sippPort);
  const std::string valid = std::string("      a=kice-tscp:") + kConnectHead + "7|3\n";
  struct Case {
    std::string line;
    bool password;
    int code;
  } cases[] = {
      {"      a=kice-cand:1 1 UDP 1 127.0.0.1 4000 typ host\n", true, 400},
      {"      a=kice-tscp:0|AbCdEfGh12345678|5|9EE4022E01474AFF8A2B7CDA5C93EEC5|7|3\n", true, 403},
      {valid, false, 406},
      {std::string("      a=kice-tscp:") + kConnectHead + "7\n", true, 400},
  };
  for (const Case& c : cases) {
    Adapter().setIncomingAuthPassword(c.password ? "tscp" : "");
    Sipp sipp;
    ASSERT_TRUE(sipp.Start(RefusedCall(c.line, c.code), sippPort, kamailio.LocalPort()));
    EXPECT_EQ(sipp.Wait(), 0) << c.line << sipp.Errors();
  }
  EXPECT_FALSE(Heard().HasPrefix("state")) << Heard().Dump();
}

TEST_F(SignalerKamailioTest, MessagesReportTheirFinalAnswerAndTextsArrive) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  Registrar kamailio;
  Bring(kamailio, sippPort);
  // Through kamailio to sipp, which answers 202 and then 200: only 200 counts as sent.
  for (const auto& step : {std::make_pair("first", Answer("202 Accepted", true)),
                           std::make_pair("second", Answer("200 OK", true))}) {
    // One sipp per MESSAGE: each comes in a transaction (and Call-ID) of its own.
    Sipp uas;
    ASSERT_TRUE(uas.Start(Scenario("  <recv request=\"MESSAGE\"/>\n" + step.second), sippPort, 0));
    ASSERT_TRUE(siptest::WaitForUdpBound(sippPort, 10000));
    ASSERT_TRUE(Adapter().sendMessage("sip:bob@example.com", step.first));
    EXPECT_EQ(uas.Wait(), 0) << uas.Errors();
  }
  EXPECT_TRUE(Eventually([] { return Heard().Has("sent sip:bob@example.com second"); }, 15000)) << Heard().Dump();
  EXPECT_TRUE(Heard().Has("not sent sip:bob@example.com first 202")) << Heard().Dump();

  // A text from sipp straight to our port.
  int fromPort = qxtest::FreeLoopbackPort(true);
  Sipp uac;
  ASSERT_TRUE(uac.Start(Scenario("  <send retrans=\"500\">\n    <![CDATA[\n\n"
                                 "      MESSAGE sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
                                 "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
                                 "      From: <sip:bob@[local_ip]:[local_port]>;tag=[pid]b\n"
                                 "      To: <sip:alice@[remote_ip]:[remote_port]>\n"
                                 "      Call-ID: [call_id]\n      CSeq: 1 MESSAGE\n      Max-Forwards: 70\n"
                                 "      Content-Type: text/plain\n      Content-Length: [len]\n\n"
                                 "      hello alice\n    ]]>\n  </send>\n  <recv response=\"200\"/>\n"),
                        fromPort, kamailio.LocalPort()));
  EXPECT_EQ(uac.Wait(), 0) << uac.Errors();
  // sipp ends the body line with CR LF.
  EXPECT_TRUE(Eventually([&] {
    return Heard().Has("received sip:bob@127.0.0.1:" + std::to_string(fromPort) + " hello alice\r\n");
  })) << Heard().Dump();
}

}  // namespace
}  // namespace signalertest
