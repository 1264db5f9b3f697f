// The agent against real peers: coturn answers our Binding request with our socket's mapped
// address; tshark's STUN dissector reads the connectivity checks we send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentTestUtil.h"
#include "CoturnPeer.h"
#include "TsharkStun.h"
#include "ZTStunDatagramTransceiver.h"
#include "ZTSturnAgent.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Eventually;
using agenttest::Recorder;
using agenttest::Runner;
using agenttest::UdpPeer;

class ZTSturnAgentInterop : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(driver.start(nullptr, ZTEventDriver::kNoWakeUp, true));
    transceiver = new ZTStunDatagramTransceiver();
    agent = new ZTSturnAgent(ZT_STURN_IMPL_STUN);
    ASSERT_TRUE(transceiver->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
    ASSERT_TRUE(transceiver->start());
    ASSERT_TRUE(transceiver->addStunMessageListener(agent, &driver, ZT_STUN_LISTENER_STUN));
    ASSERT_TRUE(transceiver->addStunRawDataListener(agent, ZT_STUN_LISTENER_STUN));
  }
  void TearDown() override {
    runner.Run(&driver, [&] { agent->stop(); });
    transceiver->stop();
    transceiver->removeStunMessageListener(agent);
    transceiver->removeStunRawDataListener(agent);
    driver.stop();
    agent->decrease();
    transceiver->decrease();
  }
  ZTEventDriver driver;
  Runner runner;
  Recorder recorder;
  ZTStunDatagramTransceiver* transceiver = nullptr;
  ZTSturnAgent* agent = nullptr;
};

TEST_F(ZTSturnAgentInterop, CoturnAnswersTheBindingWithOurMappedAddress) {
  ASSERT_TRUE(qxtest::HaveProgram("turnserver"));
  coturn::Server server;
  ASSERT_TRUE(server.Start());
  zt_sturn_agent_return rc = -99;
  runner.Run(&driver, [&] {
    ASSERT_EQ(agent->setServerAddr("127.0.0.1", static_cast<zt_u16>(server.Port())), ZT_STURN_OK);
    ASSERT_EQ(agent->start(transceiver, &recorder, &recorder, nullptr), ZT_STURN_OK);
    rc = agent->sendBinding(8000, 500);
  });
  ASSERT_EQ(rc, ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return recorder.ResponseCount() == 1; })) << Dump();
  agenttest::Response r = recorder.responses[0];
  ASSERT_TRUE(r.success);
  ZTSturnAttribute* a = nullptr;
  ASSERT_TRUE(r.response->getAttribute(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, &a, 0));
  ZTString ip;
  zt_u16 port = 0;
  ASSERT_TRUE(a->getAddress(ip, &port, nullptr));
  ZTString localIp;
  zt_u16 localPort = 0;
  transceiver->getLocalAddressInfo(localIp, &localPort);
  EXPECT_EQ(std::string(ip.getString()), "127.0.0.1");
  EXPECT_EQ(port, localPort);
  EXPECT_EQ(r.port, server.Port());
  // The request carried nothing but the header.
  const unsigned char* raw = nullptr;
  zt_u32 len = 0;
  r.request->getRawPacket(&raw, &len);
  EXPECT_EQ(len, 20u);
}

TEST_F(ZTSturnAgentInterop, ChecksCarryTheirIceAttributesAsTsharkReadsThem) {
  ASSERT_TRUE(qxtest::HaveProgram("tshark"));
  UdpPeer peer;
  std::vector<std::vector<unsigned char>> sent;
  const struct {
    bool controlling, useCandidate;
    const char* types;
  } cases[] = {
      {true, true, "0x0006,0x802a,0x0025,0x0024,0x0008,0x8028"},
      {true, false, "0x0006,0x802a,0x0024,0x0008,0x8028"},
      {false, true, "0x0006,0x8029,0x0024,0x0008,0x8028"},  // never USE-CANDIDATE when controlled
  };
  runner.Run(&driver, [&] { ASSERT_EQ(agent->start(transceiver, &recorder, &recorder, nullptr), ZT_STURN_OK); });
  for (const auto& c : cases) {
    ZTRefPtr<ZTSturnMessage> request;
    zt_sturn_agent_return rc = -99;
    runner.Run(&driver, [&] {
      rc = agent->sendICECheck(request, "127.0.0.1", peer.Port(), 0x6e0001ff, c.controlling, c.useCandidate,
                               "remote:local", "the-remote-password", ZT_STUN_CRED_SHORT_TERM, 8000, 500, false);
    });
    ASSERT_EQ(rc, ZT_STURN_OK);
    auto bytes = peer.Receive();
    ASSERT_FALSE(bytes.empty());
    sent.push_back(bytes);
    // Our decoder: the short-term signature with the remote password, and the tie-breaker.
    ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(), true);
    ASSERT_EQ(m->decode(bytes.data(), static_cast<zt_u32>(bytes.size())), 0);
    m->setCredInfo(ZT_STUN_CRED_SHORT_TERM, "", "the-remote-password", "", "");
    EXPECT_EQ(m->checkMessageIntegrity(), 0);
    ZTSturnAttribute* tie = nullptr;
    ASSERT_TRUE(m->getAttribute(c.controlling ? ZT_STUN_ATTR_ICE_CONTROLLING : ZT_STUN_ATTR_ICE_CONTROLLED, &tie, 0));
    const unsigned char* v = nullptr;
    zt_u32 n = 0;
    ASSERT_TRUE(tie->getValue(&v, &n));
    ASSERT_EQ(n, 8u);
    zt_u64 value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | v[i];
    EXPECT_EQ(value, agent->getTieBreaker());
  }
  auto lines = tsharkstun::Fields(sent, {"stun.type", "stun.att.type", "stun.att.username", "stun.att.priority",
                                         "stun.att.tie-breaker"});
  ASSERT_EQ(lines.size(), 3u);
  char tie[32];
  snprintf(tie, sizeof tie, "%016llx", static_cast<unsigned long long>(agent->getTieBreaker()));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i], std::string("0x0001|") + cases[i].types + "|remote:local|1845494271|" + tie);
  }
}

}  // namespace
