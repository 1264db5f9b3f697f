// Two agents on loopback checking each other with short-term credentials, the refusals of the
// server side, RFC 8445's role conflict, time-outs on the fake clock, the long-term challenge
// retried once and never in a loop, and the port scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentTestUtil.h"
#include "ZTClockSeam.h"
#include "ZTTimerManager.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Eventually;
using agenttest::Recorder;
using agenttest::Runner;
using agenttest::UdpPeer;

// One side of a check: driver, transceiver, agent, listener; ICE credentials "user:pass".
struct Side {
  ZTEventDriver driver;
  Runner runner;
  Recorder recorder;
  ZTStunDatagramTransceiver* transceiver = nullptr;
  ZTSturnAgent* agent = nullptr;
  zt_u16 port = 0;

  bool Start(const char* localPassword) {
    if (!driver.start(nullptr, ZTEventDriver::kNoWakeUp, true)) return false;
    transceiver = new ZTStunDatagramTransceiver();
    agent = new ZTSturnAgent(ZT_STURN_IMPL_STUN);
    if (!transceiver->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0) || !transceiver->start())
      return false;
    transceiver->addStunMessageListener(agent, &driver, ZT_STUN_LISTENER_STUN);
    transceiver->addStunRawDataListener(agent, ZT_STUN_LISTENER_STUN);
    ZTString ip;
    transceiver->getLocalAddressInfo(ip, &port);
    bool ok = false;
    runner.Run(&driver, [&] {
      agent->setEntirePeerShortTermCredInfo(localPassword);
      agent->checkFingerPrintOfRecvMsg(true);
      ok = agent->start(transceiver, &recorder, &recorder, nullptr) == ZT_STURN_OK;
    });
    return ok;
  }
  void Stop() {
    runner.Run(&driver, [&] { agent->stop(); });
    transceiver->stop();
    transceiver->removeStunMessageListener(agent);
    transceiver->removeStunRawDataListener(agent);
    driver.stop();
    agent->decrease();
    transceiver->decrease();
  }
  zt_sturn_agent_return Check(ZTRefPtr<ZTSturnMessage>& request, zt_u16 to, bool controlling, const char* user,
                              const char* password) {
    zt_sturn_agent_return rc = -99;
    runner.Run(&driver, [&] {
      rc = agent->sendICECheck(request, "127.0.0.1", to, 0x6e0001ff, controlling, controlling, user, password,
                               ZT_STUN_CRED_SHORT_TERM, 8000, 500, false);
    });
    return rc;
  }
};

zt_u64 TieBreakerOf(ZTSturnMessage* m, zt_u16 type) {
  ZTSturnAttribute* a = nullptr;
  const unsigned char* v = nullptr;
  zt_u32 n = 0;
  if (!m->getAttribute(type, &a, 0) || !a->getValue(&v, &n) || n != 8) return 0;
  zt_u64 x = 0;
  for (int i = 0; i < 8; ++i) x = (x << 8) | v[i];
  return x;
}

class ZTSturnAgentChecks : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(a.Start("pass-of-a"));
    ASSERT_TRUE(b.Start("pass-of-b"));
  }
  void TearDown() override {
    a.Stop();
    b.Stop();
  }
  Side a, b;
};

TEST_F(ZTSturnAgentChecks, EachAnswersTheOthersCheck) {
  ZTRefPtr<ZTSturnMessage> ab, ba;
  ASSERT_EQ(a.Check(ab, b.port, true, "ufragB:ufragA", "pass-of-b"), ZT_STURN_OK);
  ASSERT_EQ(b.Check(ba, a.port, false, "ufragA:ufragB", "pass-of-a"), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 1 && b.recorder.ResponseCount() == 1; })) << Dump();
  for (Side* s : {&a, &b}) {
    agenttest::Response r = s->recorder.responses[0];
    ASSERT_TRUE(r.success);
    // XOR-MAPPED-ADDRESS is our own socket as the peer saw it; signed, fingerprinted, no USERNAME.
    ZTSturnAttribute* x = nullptr;
    ASSERT_TRUE(r.response->getAttribute(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, &x, 0));
    ZTString ip;
    zt_u16 port = 0;
    x->getAddress(ip, &port, nullptr);
    EXPECT_EQ(port, s->port);
    EXPECT_EQ(r.response->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY), 1u);
    EXPECT_EQ(r.response->getAttributeCount(ZT_STUN_ATTR_FINGERPRINT), 1u);
    EXPECT_EQ(r.response->getAttributeCount(ZT_STUN_ATTR_USERNAME), 0u);
    EXPECT_EQ(s->recorder.RequestCount(), 1u);
  }
  EXPECT_EQ(a.recorder.requests[0]->getAttributeCount(ZT_STUN_ATTR_ICE_CONTROLLED), 1u);
  EXPECT_EQ(b.recorder.requests[0]->getAttributeCount(ZT_STUN_ATTR_USE_CANDIDATE), 1u);
}

TEST_F(ZTSturnAgentChecks, WrongPasswordIsRefusedWith401AndReported) {
  ZTRefPtr<ZTSturnMessage> check;
  ASSERT_EQ(a.Check(check, b.port, true, "ufragB:ufragA", "not-the-password"), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 1; })) << Dump();
  agenttest::Response r = a.recorder.responses[0];
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(r.reason, "Unauthorized");
  EXPECT_EQ(r.response->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY), 0u);
  EXPECT_EQ(b.recorder.RequestCount(), 0u);  // never reached b's listener
  EXPECT_EQ(r.request.get(), check.get());
}

TEST_F(ZTSturnAgentChecks, RoleConflictIsResolvedByTheTieBreakers) {
  // RFC 8445 7.3.1.1: both believe they are controlling; the agent whose tie-breaker is larger
  // or equal answers 487, the other switches to controlled. Subsystem 20's part, played here.
  a.agent->setTieBreaker(0x1000);
  b.agent->setTieBreaker(0x2000);
  bool aControlling = true, bControlling = true;
  auto serverSide = [](bool* controlling) {
    return [controlling](ZTSturnAgent* agent, ZTSturnMessage* request, const std::string&, zt_u16) {
      ZTRefPtr<ZTSturnMessage> response;
      const zt_u64 theirs = TieBreakerOf(request, ZT_STUN_ATTR_ICE_CONTROLLING);
      if (*controlling && request->getAttributeCount(ZT_STUN_ATTR_ICE_CONTROLLING)) {
        if (agent->getTieBreaker() >= theirs) {
          ZTSturnAgent::createErrorResponse(request, 487, "Role Conflict", response);
          agent->sendResponse(response.get(), true);
          return;
        }
        *controlling = false;
      }
      ZTSturnAgent::createSuccessResponse(request, response);
      agent->sendResponse(response.get(), true);
    };
  };
  a.recorder.onRequest = serverSide(&aControlling);
  b.recorder.onRequest = serverSide(&bControlling);
  ZTRefPtr<ZTSturnMessage> check;
  ASSERT_EQ(a.Check(check, b.port, true, "ufragB:ufragA", "pass-of-b"), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 1; })) << Dump();
  EXPECT_FALSE(a.recorder.responses[0].success);
  EXPECT_EQ(a.recorder.responses[0].code, 487);
  // a (smaller tie-breaker) switches to controlled and checks again; b stays controlling.
  aControlling = false;
  ZTRefPtr<ZTSturnMessage> again;
  ASSERT_EQ(a.Check(again, b.port, false, "ufragB:ufragA", "pass-of-b"), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 2; }));
  EXPECT_TRUE(a.recorder.responses[1].success);
  // b's check as controlling reaches a, now controlled: success, no conflict.
  ZTRefPtr<ZTSturnMessage> fromB;
  ASSERT_EQ(b.Check(fromB, a.port, true, "ufragA:ufragB", "pass-of-a"), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return b.recorder.ResponseCount() == 1; }));
  EXPECT_TRUE(b.recorder.responses[0].success);
  EXPECT_TRUE(bControlling);
  EXPECT_FALSE(aControlling);
}

TEST_F(ZTSturnAgentChecks, MalformedChecksGet400Or420AndNeverReachTheListener) {
  UdpPeer peer;
  auto send = [&](ZTSturnMessage* m) {
    ZTBuffer out;
    zt_u32 len = 0;
    m->encode(&out, &len);
    peer.SendTo(std::vector<unsigned char>(out.get(), out.get() + len), b.port);
    auto reply = peer.Receive();
    ZTRefPtr<ZTSturnMessage> r(new ZTSturnMessage(), true);
    if (reply.empty() || r->decode(reply.data(), static_cast<zt_u32>(reply.size())) != 0) return ZTRefPtr<ZTSturnMessage>();
    return r;
  };
  const unsigned char tid[12] = {1, 2, 3, 4};
  // Without USERNAME and MESSAGE-INTEGRITY: 400.
  ZTRefPtr<ZTSturnMessage> bare(new ZTSturnMessage(ZT_STUN_METHOD_BINDING, ZT_STUN_CLASS_REQUEST), true);
  bare->setTransactionId(tid);
  bare->setUseFingerPrint(true);
  auto r400 = send(bare.get());
  ASSERT_FALSE(r400.isNull());
  zt_u16 code = 0;
  ZTString reason;
  ZTSturnAttribute* e = nullptr;
  ASSERT_TRUE(r400->getAttribute(ZT_STUN_ATTR_ERROR_CODE, &e, 0));
  e->getErrorCode(&code, reason);
  EXPECT_EQ(code, 400);
  // Signed correctly but with an unknown required attribute: 420 listing it, signed.
  ZTRefPtr<ZTSturnMessage> odd(new ZTSturnMessage(ZT_STUN_METHOD_BINDING, ZT_STUN_CLASS_REQUEST), true);
  odd->setTransactionId(tid);
  const unsigned char pad[4] = {0, 0, 0, 0};
  ZTSturnAttribute* unknown = new ZTSturnAttribute(0x0026);
  unknown->setValue(pad, 4);
  odd->addAttribute(unknown, false);
  odd->setCredInfo(ZT_STUN_CRED_SHORT_TERM, "ufragB:peer", "pass-of-b", "", "");
  odd->setUseFingerPrint(true);
  auto r420 = send(odd.get());
  ASSERT_FALSE(r420.isNull());
  ASSERT_TRUE(r420->getAttribute(ZT_STUN_ATTR_ERROR_CODE, &e, 0));
  e->getErrorCode(&code, reason);
  EXPECT_EQ(code, 420);
  ZTSturnAttribute* list = nullptr;
  ASSERT_TRUE(r420->getAttribute(ZT_STUN_ATTR_UNKNOWN_ATTRIBUTES, &list, 0));
  zt_u16* types = nullptr;
  zt_u32 n = 0;
  list->getUnknownAttr(&types, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(types[0], 0x0026);
  r420->setCredInfo(ZT_STUN_CRED_SHORT_TERM, "", "pass-of-b", "", "");
  EXPECT_EQ(r420->checkMessageIntegrity(), 0);
  EXPECT_EQ(b.recorder.RequestCount(), 0u);
}

TEST_F(ZTSturnAgentChecks, UnsignedOrForgedSuccessToASignedCheckIsNotTakenAsSuccess) {
  UdpPeer fake;
  ZTRefPtr<ZTSturnMessage> check;
  ASSERT_EQ(a.Check(check, fake.Port(), true, "x:y", "right-password"), ZT_STURN_OK);
  auto request = fake.Receive();
  ASSERT_FALSE(request.empty());
  ZTRefPtr<ZTSturnMessage> req(new ZTSturnMessage(), true);
  ASSERT_EQ(req->decode(request.data(), static_cast<zt_u32>(request.size())), 0);
  auto answer = [&](const char* password) {
    ZTRefPtr<ZTSturnMessage> resp;
    ZTSturnAgent::createSuccessResponse(req.get(), resp);
    resp->addAttributeAddr(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, "127.0.0.1", a.port, true);
    if (password) resp->setCredInfo(ZT_STUN_CRED_SHORT_TERM, "", password, "", "");
    ZTBuffer out;
    zt_u32 len = 0;
    resp->encode(&out, &len);
    fake.SendTo(std::vector<unsigned char>(out.get(), out.get() + len), a.port);
  };
  answer(nullptr);          // no MESSAGE-INTEGRITY
  answer("wrong-password");  // a forged one
  // Both refused (one line each) before anything else is looked at: a loaded machine may take
  // a while to read them.
  const std::string refused = "(STURN) Response's MESSAGE-INTEGIRTY value is wrong!";
  ASSERT_TRUE(Eventually([&] {
    const std::string log = Dump();
    size_t n = 0;
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++n;
    return n == 2;
  })) << Dump();
  EXPECT_EQ(a.recorder.ResponseCount(), 0u);
  answer("right-password");
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 1; }));
  EXPECT_TRUE(a.recorder.responses[0].success);
  answer("right-password");  // a second copy matches no transaction any more
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a.recorder.ResponseCount(), 1u);
}

TEST_F(ZTSturnAgentChecks, LongTermChallengeIsAnsweredOnceAndAStaleNonceWhileItIsFresh) {
  // What a server answers to each request it gets, the requests it should see, and the code the
  // listener hears at the end.
  struct Answer {
    zt_u16 code;
    const char* nonce;
  };
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    size_t requests;
    zt_u16 heard;
  };
  const std::vector<Case> cases = {
      {"wrong password", {{401, "n1"}, {401, "n1"}}, 2, 401},
      {"second nonce, then wrong password", {{401, "n1"}, {438, "n2"}, {401, "n2"}}, 3, 401},
      {"stale with the nonce just used", {{401, "n1"}, {438, "n1"}}, 2, 438},
      {"second nonce repeated", {{401, "n1"}, {438, "n2"}, {438, "n2"}}, 3, 438},
      {"a fresh nonce every time", {{401, "n1"}, {438, "n2"}, {438, "n3"}, {438, "n4"}, {438, "n5"}}, 4, 438},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Side& side = a;
    const size_t heardBefore = side.recorder.ResponseCount();
    const std::string user = std::string("lt-user-") + std::to_string(&c - cases.data());
    UdpPeer server;
    ZTRefPtr<ZTSturnMessage> request;
    bool sent = false;
    side.runner.Run(&side.driver, [&] {
      ZTSturnAgent::createRequest(ZT_STUN_METHOD_BINDING, request);
      sent = side.agent->sendRequest(request.get(), "127.0.0.1", server.Port(), user.c_str(), "lt-password",
                                     ZT_STUN_CRED_LONG_TERM, true, 500, 4, 1, false, &side.recorder);
    });
    ASSERT_TRUE(sent);
    std::vector<std::vector<unsigned char>> seen;
    while (seen.size() <= c.answers.size()) {
      auto bytes = server.Receive(seen.size() < c.requests ? 2000 : 300);
      if (bytes.empty()) break;
      ZTRefPtr<ZTSturnMessage> got(new ZTSturnMessage(), true);
      ASSERT_EQ(got->decode(bytes.data(), static_cast<zt_u32>(bytes.size())), 0);
      // A retransmission on a slow machine is not a new request.
      if (!seen.empty() && memcmp(seen.back().data() + 8, bytes.data() + 8, 12) == 0) continue;
      seen.push_back(bytes);
      const size_t i = seen.size() - 1;
      if (i >= c.answers.size()) break;
      ZTRefPtr<ZTSturnMessage> challenge;
      const Answer& a = c.answers[i];
      ZTSturnAgent::createErrorResponse(got.get(), a.code, a.code == 401 ? "Unauthorized" : "Stale Nonce",
                                        challenge);
      challenge->addAttributeString(ZT_STUN_ATTR_REALM, "quorvix.test");
      challenge->addAttributeString(ZT_STUN_ATTR_NONCE, a.nonce);
      ZTBuffer out;
      zt_u32 len = 0;
      challenge->encode(&out, &len);
      server.SendTo(std::vector<unsigned char>(out.get(), out.get() + len), side.port);
    }
    ASSERT_EQ(seen.size(), c.requests);
    // The first request unsigned; each retry signed with USERNAME, REALM and the nonce of the
    // answer before it, under a new id.
    ZTRefPtr<ZTSturnMessage> first(new ZTSturnMessage(), true);
    first->decode(seen[0].data(), static_cast<zt_u32>(seen[0].size()));
    EXPECT_EQ(first->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY), 0u);
    for (size_t i = 1; i < seen.size(); ++i) {
      ZTRefPtr<ZTSturnMessage> retry(new ZTSturnMessage(), true);
      retry->decode(seen[i].data(), static_cast<zt_u32>(seen[i].size()));
      EXPECT_EQ(retry->getAttributeCount(ZT_STUN_ATTR_USERNAME), 1u);
      EXPECT_EQ(retry->getAttributeCount(ZT_STUN_ATTR_REALM), 1u);
      EXPECT_NE(memcmp(first->getTransactionId(), retry->getTransactionId(), 12), 0);
      retry->setCredInfo(ZT_STUN_CRED_LONG_TERM, user.c_str(), "lt-password", "quorvix.test", c.answers[i - 1].nonce);
      EXPECT_EQ(retry->checkMessageIntegrity(), 0) << "retry " << i;
    }
    // The listener hears only the last answer, as the failure.
    ASSERT_TRUE(Eventually([&] { return side.recorder.ResponseCount() == heardBefore + 1; }));
    EXPECT_EQ(side.recorder.responses[heardBefore].code, c.heard);
  }
}

TEST_F(ZTSturnAgentChecks, PortScanFindsTheAnsweringPortAndStops) {
  // A peer answers on the third port of a run of five; the two before it are silent sockets.
  UdpPeer silent1, silent2;
  std::vector<UdpPeer*> keep;
  zt_u16 base = 0;
  // Find three consecutive free ports.
  for (int attempt = 0; attempt < 50 && !base; ++attempt) {
    UdpPeer probe;
    zt_u16 p = probe.Port();
    if (p > 65000) continue;
    int fds[3];
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      fds[i] = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in s{};
      s.sin_family = AF_INET;
      s.sin_port = htons(static_cast<zt_u16>(p + 1 + i));
      s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ok = ok && bind(fds[i], reinterpret_cast<sockaddr*>(&s), sizeof s) == 0;
    }
    for (int i = 0; i < 3; ++i) close(fds[i]);
    if (ok) base = static_cast<zt_u16>(p + 1);
  }
  ASSERT_NE(base, 0);
  // b listens on base + 2.
  b.Stop();
  b.transceiver = nullptr;
  ASSERT_TRUE(b.driver.start(nullptr, ZTEventDriver::kNoWakeUp, true));
  b.transceiver = new ZTStunDatagramTransceiver();
  b.agent = new ZTSturnAgent(ZT_STURN_IMPL_STUN);
  ASSERT_TRUE(b.transceiver->setLocalAddress("127.0.0.1", static_cast<zt_u16>(base + 2), 0));
  ASSERT_TRUE(b.transceiver->start());
  b.transceiver->addStunMessageListener(b.agent, &b.driver, ZT_STUN_LISTENER_STUN);
  b.runner.Run(&b.driver, [&] {
    b.agent->setEntirePeerShortTermCredInfo("pass-of-b");
    ASSERT_EQ(b.agent->start(b.transceiver, &b.recorder, &b.recorder, nullptr), ZT_STURN_OK);
  });
  ZTRefPtr<ZTSturnMessage> scan;
  zt_sturn_agent_return rc = -99;
  a.runner.Run(&a.driver, [&] { rc = a.agent->sendPortScanRequests(scan, "127.0.0.1", base, 5, "b:a", "pass-of-b", 8000, 500); });
  ASSERT_EQ(rc, ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.recorder.ResponseCount() == 1; })) << Dump();
  EXPECT_TRUE(a.recorder.responses[0].success);
  EXPECT_EQ(a.recorder.responses[0].port, base + 2);
  EXPECT_EQ(a.recorder.responses[0].request.get(), scan.get());
  // The scan has stopped: nothing more arrives at b after a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t requests = b.recorder.RequestCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_EQ(b.recorder.RequestCount(), requests);
  ZTRefPtr<ZTSturnMessage> none;
  a.runner.Run(&a.driver, [&] { rc = a.agent->sendPortScanRequests(none, "127.0.0.1", base, 5, "b:a", "x", 400, 500); });
  EXPECT_EQ(rc, ZT_STURN_NOT_SENT);
}

// Time-outs on the fake clock: the test thread is the agent's driver thread and pumps its timers.
class ZTSturnAgentTimeout : public ZtLogTest {};

TEST_F(ZTSturnAgentTimeout, UnansweredCheckTimesOutAtTheScheduledTime) {
  ZTFakeClockInstall(5000000);
  ASSERT_TRUE(ZTTimerManager::getSingleton().start());
  ASSERT_TRUE(ZTTimerManager::getSingleton().registerEventDriver());
  ZTStunDatagramTransceiver* t = new ZTStunDatagramTransceiver();
  ASSERT_TRUE(t->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
  ASSERT_TRUE(t->start());
  ZTSturnAgent* agent = new ZTSturnAgent(ZT_STURN_IMPL_STUN);
  Recorder recorder;
  ASSERT_EQ(agent->start(t, &recorder, &recorder, nullptr), ZT_STURN_OK);
  UdpPeer silent;
  ZTRefPtr<ZTSturnMessage> check;
  ASSERT_EQ(agent->sendICECheck(check, "127.0.0.1", silent.Port(), 1, true, false, "x:y", "pw",
                                ZT_STUN_CRED_SHORT_TERM, 8000, 500, false),
            ZT_STURN_OK);
  std::vector<zt_u64> sends;
  if (!silent.Receive(1000).empty()) sends.push_back(0);  // the first send is the caller's
  zt_u64 timedOutAt = 0;
  for (zt_u64 ms = 1; ms <= 9000 && !timedOutAt; ++ms) {
    ZTFakeClockAdvance(1);
    ZTTimerManager::getSingleton().fireTimers();
    if (!silent.Receive(0).empty()) sends.push_back(ms);
    if (recorder.timeouts.size()) timedOutAt = ms;
  }
  while (!silent.Receive(50).empty()) {
  }
  EXPECT_EQ(timedOutAt, 8000u);
  EXPECT_EQ(sends, (std::vector<zt_u64>{0, 500, 1500, 3500, 7500}));
  ASSERT_EQ(recorder.timeouts.size(), 1u);
  EXPECT_EQ(recorder.timeouts[0].get(), check.get());
  EXPECT_EQ(agent->getTransactionManager()->getCount(true), 0u);
  // With fixed intervals: 16 resends 500 ms apart, time-out 500 ms after the last.
  ZTRefPtr<ZTSturnMessage> keepAlive;
  ASSERT_EQ(agent->sendICECheck(keepAlive, "127.0.0.1", silent.Port(), 1, true, false, "x:y", "pw",
                                ZT_STUN_CRED_SHORT_TERM, 8000, 500, true),
            ZT_STURN_OK);
  int resends = 0;
  for (zt_u64 ms = 1; ms <= 9000 && recorder.timeouts.size() == 1; ++ms) {
    ZTFakeClockAdvance(1);
    ZTTimerManager::getSingleton().fireTimers();
    if (recorder.timeouts.size() == 2) {
      EXPECT_EQ(ms, 8500u);
    }
  }
  while (!silent.Receive(50).empty()) ++resends;
  EXPECT_EQ(resends, 1 + 16);
  agent->stop();
  agent->decrease();
  t->stop();
  t->decrease();
  ZTTimerManager::getSingleton().unregisterEventDriver();
  ZTFakeClockRemove();
}

}  // namespace
