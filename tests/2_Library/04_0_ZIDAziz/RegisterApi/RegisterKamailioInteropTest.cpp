// The register manager against kamailio as registrar on loopback: kamailio challenges every
// REGISTER it cannot verify for user alice with password "secret" (RFC 2617 digest, nonce
// counts checked), keeps the bindings in memory, and asks for at least 60 s. Registration,
// refresh with the same credentials, an added identity, fetching the bindings, 423 with
// Min-Expires, removal, a wrong password ending in RegError 7, and over TCP a refresh on a
// new connection when kamailio closes the old one.
#include <gtest/gtest.h>

#include <string>

#include "KamailioRun.h"
#include "RegisterTestSupport.h"
#include "TestPeers.h"

namespace {

using regtest::HeaderOf;
using regtest::Manager;

class RegisterKamailioInteropTest : public regtest::RegisterFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
    RegisterFixture::SetUp();
    _kamPort = qxtest::FreeLoopbackPort(true);
    // TCP too, whose connections kamailio closes once idle for a second (at its next check).
    ASSERT_TRUE(_kamailio.Start(
        _kamPort,
        "listen=tcp:127.0.0.1:" + std::to_string(_kamPort) + "\ntcp_connection_lifetime=1\n"
        "loadmodule \"tm.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
        "modparam(\"usrloc\", \"db_mode\", 0)\n"
        "modparam(\"registrar\", \"min_expires\", 60)\n"
        "modparam(\"registrar\", \"max_expires\", 3600)\n"
        "modparam(\"registrar\", \"min_expires_mode\", 1)\n",
        "  if (method==\"REGISTER\") {\n"
        "    if (!($au==\"alice\" && pv_www_authenticate(\"example.com\", \"secret\", \"0\"))) {\n"
        "      www_challenge(\"example.com\", \"1\"); exit;\n"
        "    }\n"
        "    save(\"location\"); exit;\n"
        "  }\n"
        "  sl_send_reply(\"404\", \"Not here\");\n"));
    config.registraUri = ("sip:127.0.0.1:" + std::to_string(_kamPort)).c_str();
    config.username = "alice";
    config.password = "secret";
    config.received = true;
  }
  // Pumps until `what` has been heard count times, giving kamailio time to start.
  bool Heard(const std::string& what, int count = 1) {
    for (int i = 0; i < 10000 && listener.Count(what) < count &&
                    listener.Count("registererror") == 0;
         ++i) {
      siptest::PumpOnce();
      usleep(2000);
    }
    return listener.Count(what) >= count;
  }
  siptest::Kamailio _kamailio;
  int _kamPort = 0;
};

TEST_F(RegisterKamailioInteropTest, DigestRegistrationRefreshAddFetchAndRemoval) {
  // kamailio may still be starting: the transaction's retransmissions cover that.
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  ASSERT_TRUE(Heard("register")) << _kamailio.Log();
  const regtest::Event* registered = listener.Last("register");
  EXPECT_EQ(registered->puid, "sip:alice@example.com");
  ASSERT_EQ(registered->bindings.size(), 1u);
  EXPECT_EQ(registered->bindings[0].find(OurContact()), 0u) << registered->bindings[0];
  EXPECT_EQ(registered->interval, 3000000);
  EXPECT_EQ(listener.Count("refreshing"), 1);  // the answer to the challenge

  ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
  ASSERT_TRUE(Heard("refresh")) << _kamailio.Log();
  EXPECT_EQ(listener.Count("registererror"), 0);

  ASSERT_EQ(Manager()->AddRegister("sip:bob@example.com"), 0);
  ASSERT_TRUE(Heard("addregister")) << _kamailio.Log();

  ASSERT_TRUE(Manager()->FetchAllBindings());
  ASSERT_TRUE(Heard("fetch")) << _kamailio.Log();
  ASSERT_EQ(listener.Last("fetch")->bindings.size(), 1u);
  EXPECT_EQ(listener.Last("fetch")->bindings[0].find(OurContact()), 0u);

  ASSERT_TRUE(Manager()->Unregister("sip:alice@example.com"));
  ASSERT_TRUE(Heard("unregister")) << _kamailio.Log();
  EXPECT_EQ(listener.Last("unregister")->puid, "sip:alice@example.com");
  EXPECT_EQ(listener.Last("unregister")->error, RE_UNREGISTERED);
  EXPECT_EQ(Manager()->RecordCount(), 1u);  // bob's
}

// RFC 5626 4.5: the registration outlives its flow; kamailio closing the idle connection
// makes us refresh over a new one, with the same credentials.
TEST_F(RegisterKamailioInteropTest, AClosedTcpConnectionIsFollowedByARefreshOnANewOne) {
  config.registraUri = ("sip:127.0.0.1:" + std::to_string(_kamPort) + ";transport=tcp").c_str();
  // A connection kamailio cannot take yet is refused at once; UDP has retransmissions instead.
  ASSERT_TRUE(qxtest::WaitForTcpListen(_kamPort, 10000)) << _kamailio.Log();
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  ASSERT_TRUE(Heard("register")) << _kamailio.Log();
  ASSERT_TRUE(Heard("refresh")) << "no refresh after kamailio closed the connection\n"
                                << _kamailio.Log();
  EXPECT_EQ(listener.Count("unregister"), 0);
  EXPECT_EQ(listener.Count("refresherror"), 0);
  EXPECT_EQ(listener.Last("refresh")->interval, 3000000);
}

TEST_F(RegisterKamailioInteropTest, TooBriefAnExpiryIsRaisedToTheRegistrarsMinimum) {
  config.expires = 30;
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  ASSERT_TRUE(Heard("register")) << _kamailio.Log();
  EXPECT_EQ(listener.Last("register")->interval, 30000);
  EXPECT_EQ(Manager()->RecordAt(0)->expires, 60u);
}

TEST_F(RegisterKamailioInteropTest, AWrongPasswordIsChallengedAgainAndEndsInError7) {
  config.password = "not-the-secret";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  for (int i = 0; i < 10000 && listener.Count("registererror") == 0; ++i) {
    siptest::PumpOnce();
    usleep(2000);
  }
  ASSERT_EQ(listener.Count("registererror"), 1) << _kamailio.Log();
  EXPECT_EQ(listener.Last("registererror")->code, 401);
  EXPECT_EQ(listener.Last("registererror")->error, RE_AUTH_REPEATED);
}

}  // namespace
