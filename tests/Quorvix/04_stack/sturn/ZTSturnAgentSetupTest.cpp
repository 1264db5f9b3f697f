// The agent's set-up rules, its credential tables and its refusals before anything is sent.
#include <gtest/gtest.h>

#include <string>

#include "AgentTestUtil.h"
#include "android/log_capture.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Recorder;

class ZTSturnAgentSetup : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    transceiver = new ZTStunDatagramTransceiver();
    ASSERT_TRUE(transceiver->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
  }
  void TearDown() override {
    transceiver->stop();
    transceiver->decrease();
  }
  ZTStunDatagramTransceiver* transceiver = nullptr;
  Recorder recorder;
  ZTSturnTurnClientListener turnListener;
};

TEST_F(ZTSturnAgentSetup, StartChecksInTheirOrder) {
  ZTRefPtr<ZTSturnAgent> turn(new ZTSturnAgent(ZT_STURN_IMPL_TURN), true);
  EXPECT_EQ(turn->start(transceiver, &recorder, &recorder, &turnListener), ZT_STURN_FAIL);
  EXPECT_TRUE(Logged("call setServerAddr() first!"));
  EXPECT_EQ(turn->setServerAddr("127.0.0.1", 1024), ZT_STURN_INVALID_ARG);
  EXPECT_EQ(turn->setServerAddr("", 3478), ZT_STURN_INVALID_ARG);
  EXPECT_EQ(turn->setServerAddr("127.0.0.1", 1025), ZT_STURN_OK);
  EXPECT_EQ(turn->start(transceiver, &recorder, &recorder, &turnListener), ZT_STURN_TRANSCEIVER_UNAVAILABLE);
  ASSERT_TRUE(transceiver->start());
  EXPECT_EQ(turn->start(nullptr, &recorder, &recorder, &turnListener), ZT_STURN_INVALID_ARG);
  EXPECT_EQ(turn->start(transceiver, &recorder, nullptr, &turnListener), ZT_STURN_INVALID_ARG);
  EXPECT_EQ(turn->start(transceiver, &recorder, &recorder, nullptr), ZT_STURN_INVALID_ARG);
  EXPECT_EQ(turn->start(transceiver, &recorder, &recorder, &turnListener), ZT_STURN_OK);
  EXPECT_EQ(turn->getStatus(), ZT_STURN_STATUS_STARTED);
  EXPECT_EQ(turn->start(transceiver, &recorder, &recorder, &turnListener), ZT_STURN_OK);
  EXPECT_TRUE(Logged("(STURN) Already started"));
  ZTRefPtr<ZTSturnAgent> stun(new ZTSturnAgent(ZT_STURN_IMPL_STUN), true);
  EXPECT_EQ(stun->start(transceiver, nullptr, &recorder, nullptr), ZT_STURN_INVALID_ARG);
  EXPECT_TRUE(Logged("(STURN) Fail to start ZTSturnAgent, stunClientListener is NULL!"));
  turn->stop();
  EXPECT_EQ(turn->getStatus(), ZT_STURN_STATUS_IDLE);
  EXPECT_FALSE(turn->isStarted());
}

TEST_F(ZTSturnAgentSetup, RequestsAreRefusedBeforeAnythingIsEncoded) {
  ASSERT_TRUE(transceiver->start());
  ZTRefPtr<ZTSturnAgent> agent(new ZTSturnAgent(ZT_STURN_IMPL_STUN), true);
  ASSERT_EQ(agent->setServerAddr("127.0.0.1", 3478), ZT_STURN_OK);
  ASSERT_EQ(agent->start(transceiver, &recorder, &recorder, nullptr), ZT_STURN_OK);
  EXPECT_EQ(agent->sendBinding(400, 500), ZT_STURN_NOT_SENT);
  EXPECT_TRUE(Logged("(STURN) Fail to calculate STUN retransmit factors"));
  ZTRefPtr<ZTSturnMessage> check;
  EXPECT_EQ(agent->sendICECheck(check, "1.2.3", 5000, 1, true, false, "a:b", "pw", ZT_STUN_CRED_SHORT_TERM, 8000, 500,
                                false),
            ZT_STURN_NOT_SENT);
  EXPECT_TRUE(Logged("(STURN) Inputed IP is Invalid!"));
  EXPECT_EQ(agent->sendICECheck(check, "127.0.0.1", 0, 1, true, false, "a:b", "pw", ZT_STUN_CRED_SHORT_TERM, 8000, 500,
                                false),
            ZT_STURN_NOT_SENT);
  EXPECT_TRUE(Logged("(STURN) Inputed Port is Invalid!"));
  EXPECT_EQ(agent->getTransactionManager()->getCount(true), 0u);
  // A send that fails (IPv6 destination on an IPv4 socket) leaves no transaction behind.
  EXPECT_EQ(agent->sendICECheck(check, "::1", 5000, 1, true, false, "a:b", "pw", ZT_STUN_CRED_SHORT_TERM, 8000, 500,
                                false),
            ZT_STURN_NOT_SENT);
  EXPECT_EQ(agent->getTransactionManager()->getCount(true), 0u);
  agent->stop();
}

TEST_F(ZTSturnAgentSetup, PeerCredentialModesExcludeEachOther) {
  ZTRefPtr<ZTSturnAgent> agent(new ZTSturnAgent(ZT_STURN_IMPL_STUN), true);
  EXPECT_TRUE(agent->setPeerLongTermCredRealm("quorvix.test"));
  EXPECT_TRUE(agent->addPeerLongTermCredInfo("alice", "alice-secret"));
  EXPECT_EQ(agent->getPeerCredMode(), 1);
  EXPECT_FALSE(agent->addPeerShortTermCredInfo("bob", "bob-secret"));
  EXPECT_TRUE(Logged("(STURN) Long-Term credential infos exist. Remove Long-Term infos fisrt!"));
  agent->removePeerLongTermCredInfo("alice");
  EXPECT_EQ(agent->getPeerCredMode(), 0);
  EXPECT_TRUE(agent->setEntirePeerShortTermCredInfo("entire-secret"));
  EXPECT_TRUE(agent->addPeerShortTermCredInfo("bob", "bob-secret"));
  EXPECT_FALSE(agent->addPeerShortTermCredInfo("bob", "again"));
  EXPECT_TRUE(Logged("(STURN) Username(bob) is already added. Remove it first."));
  EXPECT_NE(agent->getPeerShortTermCredInfo("bob"), nullptr);
  EXPECT_EQ(agent->getPeerShortTermCredInfo("Bob"), nullptr);  // exact, case-sensitive
  agent->removePeerShortTermCredInfo("bob");
  EXPECT_EQ(agent->getPeerCredMode(), 0);  // although the entire password was set
  // No password appears in any log line.
  for (const char* secret : {"alice-secret", "bob-secret", "entire-secret"}) EXPECT_FALSE(Logged(secret)) << secret;
}

TEST_F(ZTSturnAgentSetup, LocalLongTermRecordsAreFoundByUserAndByServer) {
  ZTRefPtr<ZTSturnAgent> agent(new ZTSturnAgent(ZT_STURN_IMPL_STUN), true);
  auto* r = agent->addLocalLongTermCredInfo("carol", "pw1");
  ASSERT_NE(r, nullptr);
  r->serverIp = "127.0.0.1";
  r->serverPort = 3478;
  EXPECT_EQ(agent->getLocalLongTermCredInfo("carol"), r);
  EXPECT_EQ(agent->getLocalLongTermCredInfo(ZTString("127.0.0.1"), 3478), r);
  auto* again = agent->addLocalLongTermCredInfo("carol", "pw2");  // replaces the first
  EXPECT_EQ(agent->getLocalLongTermCredInfo("carol"), again);
  EXPECT_EQ(agent->getLocalLongTermCredInfo(ZTString("127.0.0.1"), 3478), nullptr);
  agent->removeLocalLongTermCredInfo(again);
  EXPECT_EQ(agent->getLocalLongTermCredInfo("carol"), nullptr);
}

}  // namespace
