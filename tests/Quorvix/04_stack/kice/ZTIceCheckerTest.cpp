// The connectivity checker against recording ports and a recording connection on its own event
// driver: candidate rules, the order of the check list, pacing on the fake clock, answers to
// the peer's checks, nomination on both sides, and the check-list log line.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "IcePortTestUtil.h"
#include "ZTKiceDescFormatter.h"
#include "ZTKiceDescParser.h"

namespace {

using namespace icetest;

struct Sent {
  std::string what;  // "check", "ok", "error", "dummy", "state", "permission"
  std::string remote;
  zt_u16 port;
  bool flag;
};

// A port that records what the checker asks of it; each answer can be made to fail.
class FakePort : public ZTIcePort {
 public:
  std::mutex lock;  // the checker's tick records, the test reads
  std::vector<Sent> sent;
  bool checkOk = true, responseOk = true, dummyOk = true, stateOk = true, permissionOk = true;

  bool create(zt_connection_role, ZTString, zt_u16, zt_u32, zt_candidate_type, ZTString, zt_u16, ZTString, ZTString,
              ZTEventDriver*, ZTIceConnection*, ZTIceChecker*, ZTString, ZTString, zt_u32, zt_u32, zt_u32,
              zt_u32) override {
    return true;
  }
  void parking() override {}
  void destroy() override {}
  bool gather() override { return true; }
  bool setRole(zt_connection_role) override { return true; }
  bool setRemotefrag(ZTString, ZTString) override { return true; }
  bool setState(zt_port_state s) override {
    Record(Sent{"state", "", static_cast<zt_u16>(s), false});
    return stateOk;
  }
  bool sendCheck(ZTCandidatePair* pair, bool useCandidate) override {
    Record(Sent{"check", pair->m_remote_candidate->m_address.getString(),
                        pair->m_remote_candidate->m_port_number, useCandidate});
    return checkOk;
  }
  bool sendResponse(ZTIcePort*, ZTSturnMessage*, bool error) override {
    Record(Sent{error ? "error" : "ok", "", 0, error});
    return responseOk;
  }
  bool sendDummy(ZTCandidatePair* pair) override {
    Record(Sent{"dummy", pair->m_remote_candidate->m_address.getString(),
                        pair->m_remote_candidate->m_port_number, false});
    return dummyOk;
  }
  bool sendData(ZTString, zt_u16, const unsigned char*, zt_u32) override { return true; }
  bool sendKeepAlive(ZTString, zt_u16, bool) override { return true; }
  void getLocalAddress(ZTString&, zt_u16*) override {}
  zt_u32 getSendBufferSize() override { return 0; }
  zt_u32 getRecvBufferSize() override { return 0; }
  bool enableReliability(zt_u16, zt_u16, zt_u16, zt_u16, zt_u8, zt_u8, zt_u16, zt_u16) override { return true; }
  bool disableReliability() override { return true; }
  zt_s32 onTxData(ZTRelUdpSocket*, const zt_u8*, zt_u32, const sockaddr*, socklen_t, void*) override { return 0; }
  void onRelUdpSocketEvent(ZTRelUdpSocket*, int, void*) override {}
  void onRecvUnreliableData(ZTRelUdpSocket*, const zt_u8*, zt_u32, void*) override {}
  ZTCandidatePair* findResponsePair(ZTSturnMessage*) override { return nullptr; }
  bool createPermission(ZTString address, zt_u16 port) override {
    Record(Sent{"permission", address.getString(), port, false});
    return permissionOk;
  }
  void Record(const Sent& x) {
    std::lock_guard<std::mutex> g(lock);
    sent.push_back(x);
  }
  std::vector<Sent> All() {
    std::lock_guard<std::mutex> g(lock);
    return sent;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    sent.clear();
  }
  std::vector<Sent> Take(const std::string& what) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.what == what) out.push_back(s);
    return out;
  }
};

class OutcomeConnection : public ZTIceConnection {
 public:
  bool accept = true;
  ZTCandidatePair* connected = nullptr;
  int established = 0, failed = 0;
  bool setConnectedPair(ZTCandidatePair* pair) override {
    if (accept) connected = pair;
    return accept;
  }
  void handleConnectionEstablished() override { ++established; }
  void handleConnectionFailed() override { ++failed; }
};

std::string Endpoint(const ZTCandidate* c) {
  return std::string(c->m_address.getString()) + ":" + std::to_string(c->m_port_number);
}

class ZTIceCheckerTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTFakeClockInstall(7000000);
    driver.start(nullptr, 5, true);
    Run([&] { ASSERT_TRUE(checker.create(&connection, &driver, "LocalUfrag000001", &formatter, &parser)); });
  }
  void TearDown() override {
    Run([&] { checker.destroy(); });
    driver.stop();
    ZTFakeClockRemove();
  }
  void Run(std::function<void()> fn) { runner.Run(&driver, fn); }
  std::vector<std::string> CheckList() {
    std::vector<std::string> out;
    Run([&] {
      ZTLinkedList* l = checker.getCheckList();
      zt_pos pos = l->getHeadPos();
      while (pos) {
        ZTCandidatePair* p = static_cast<ZTCandidatePair*>(l->getNext(pos));
        out.push_back(Endpoint(p->m_local_candidate) + "-" + Endpoint(p->m_remote_candidate));
      }
    });
    return out;
  }
  // A pair's state, read on the checker's thread (its tick may be running).
  zt_s32 StateAt(size_t index) {
    zt_s32 state = -99;
    ZTCandidatePair* p = PairAt(index);
    Run([&] { state = p ? p->m_state : -99; });
    return state;
  }
  ZTCandidatePair* PairAt(size_t index) {
    ZTCandidatePair* found = nullptr;
    Run([&] {
      ZTLinkedList* l = checker.getCheckList();
      zt_pos pos = l->getHeadPos();
      for (size_t i = 0; pos; ++i) {
        ZTCandidatePair* p = static_cast<ZTCandidatePair*>(l->getNext(pos));
        if (i == index) found = p;
      }
    });
    return found;
  }
  // Host H on port h, remote host X; controlling unless told.
  void OnePair(zt_connection_role role = ZT_ROLE_CONTROLLING) {
    Run([&] {
      ASSERT_TRUE(checker.setRole(role));
      ASSERT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_HOST, 0, "192.0.2.1", 5000));
      ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.9", 9000, true, false));
      ASSERT_TRUE(checker.createCandidatePairs());
    });
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ZTFakeClockAdvance(ZTIceChecker::kTickMs);
      Eventually([] { return false; }, 15);
    }
  }
  ZTEventDriver driver;
  Runner runner;
  OutcomeConnection connection;
  ZTKiceDescFormatter formatter;
  ZTKiceDescParser parser;
  ZTIceChecker checker;
  FakePort h, h2, r;
};

TEST_F(ZTIceCheckerTest, CandidateRules) {
  struct Case {
    zt_candidate_type type;
    zt_transport_type transport;
    const char* address;
    zt_u16 port;
    bool ok;
    const char* line;
  } cases[] = {
      {1, 0, "192.0.2.1", 1024, false, "( KICE)invalid connection port"},
      {1, 0, "192.0.2.1", 1025, true, nullptr},
      {1, 3, "192.0.2.1", 2000, false, "( KICE)invalid transport type"},
      {0, 0, "192.0.2.1", 2001, false, "( KICE)invalid candidate type"},
      {9, 0, "192.0.2.1", 2002, false, "( KICE)invalid candidate type"},
      {1, 0, "", 2003, false, "( KICE)connection ip is empty"},
  };
  for (const Case& c : cases) {
    for (bool local : {true, false}) {
      bool ok = false;
      qxplatform::LogCaptureClear();
      Run([&] {
        ok = local ? checker.addLocalCandidate(&h, c.type, c.transport, c.address, c.port)
                   : checker.addRemoteCandidate(c.type, c.transport, c.address, c.port, false, false);
      });
      EXPECT_EQ(ok, c.ok) << c.address << ":" << c.port << " local " << local;
      if (c.line) {
        EXPECT_TRUE(Logged(c.line)) << c.line << Dump();
      }
    }
  }
  bool ok = false;
  Run([&] { ok = checker.addLocalCandidate(nullptr, 1, 0, "192.0.2.7", 3000); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Logged("( KICE)local candidate port is NULL"));
  // The same address twice: one candidate, one description line; peer-reflexive: none.
  Run([&] {
    EXPECT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_RELAY, 0, "192.0.2.5", 5000));
    EXPECT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_RELAY, 0, "192.0.2.5", 5000));
    EXPECT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_PEER, 0, "192.0.2.6", 5000));
    EXPECT_EQ(checker.getLocalCandidates()->getCount(), 3u);
  });
  formatter.setUfrag("u");
  formatter.setPwd("p");
  formatter.addChannel(1, "audio_rtp");
  ZTString out;
  ASSERT_TRUE(formatter.format(out, false, false, false));
  EXPECT_STREQ(out.getString(),
               "a=kice-ufrag:u\r\na=kice-pwd:p\r\na=kice-chmap:1 audio_rtp\r\n"
               "a=kice-cand:UDP 192.0.2.1 1025 host\r\na=kice-cand:UDP 192.0.2.5 5000 relay\r\n");
  // A remote candidate seen again is retyped only when asked.
  Run([&] {
    EXPECT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.1", 1025, false, false));
    EXPECT_TRUE(checker.addRemoteCandidate(ZT_CAND_SRFLX, 0, "192.0.2.1", 1025, true, true));
    ZTCandidate* c = static_cast<ZTCandidate*>(checker.getRemoteCandidates()->getHead());
    EXPECT_EQ(c->m_type, ZT_CAND_SRFLX);
    EXPECT_FALSE(checker.isEndCandidate());
  });
}

TEST_F(ZTIceCheckerTest, CheckListPutsDirectPairsFirstNewestFirstAndAsksRelayPermissions) {
  Run([&] {
    ASSERT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_HOST, 0, "192.0.2.1", 5001));
    ASSERT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_SRFLX, 0, "198.51.100.1", 5001));
    ASSERT_TRUE(checker.addLocalCandidate(&h2, ZT_CAND_HOST, 0, "192.0.2.2", 5002));
    ASSERT_TRUE(checker.addLocalCandidate(&r, ZT_CAND_RELAY, 0, "203.0.113.3", 5003));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.10", 6001, true, false));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.11", 6002, true, false));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "2001:db8::1", 6003, true, false));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "169.254.1.1", 6004, true, false));
    ASSERT_TRUE(checker.createCandidatePairs());
  });
  EXPECT_EQ(CheckList(), (std::vector<std::string>{"192.0.2.2:5002-192.0.2.11:6002", "192.0.2.2:5002-192.0.2.10:6001",
                                                   "192.0.2.1:5001-192.0.2.11:6002", "192.0.2.1:5001-192.0.2.10:6001",
                                                   "203.0.113.3:5003-192.0.2.10:6001",
                                                   "203.0.113.3:5003-192.0.2.11:6002"}));
  std::vector<Sent> perms = r.Take("permission");
  ASSERT_EQ(perms.size(), 2u);
  EXPECT_EQ(perms[0].remote, "192.0.2.10");
  EXPECT_EQ(perms[1].port, 6002);
  EXPECT_EQ(PairAt(4)->m_permission, 1);
  EXPECT_EQ(PairAt(0)->m_permission, 0);
  EXPECT_TRUE(Logged("IP Versions of local(192.0.2.1) and remote(2001:db8::1) are different")) << Dump();
  // A link-local local address pairs only with the link-local remote one.
  FakePort ll;
  Run([&] {
    ASSERT_TRUE(checker.addLocalCandidate(&ll, ZT_CAND_HOST, 0, "169.254.9.9", 5004));
    ASSERT_TRUE(checker.createCandidatePairs());
  });
  std::vector<std::string> list = CheckList();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0], "169.254.9.9:5004-169.254.1.1:6004");
}

TEST_F(ZTIceCheckerTest, FirstTickChecksEveryWaitingPairAndRelayedOnesWaitForTheDelay) {
  Run([&] {
    ASSERT_TRUE(checker.setRole(ZT_ROLE_CONTROLLED));
    ASSERT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_HOST, 0, "192.0.2.1", 5001));
    ASSERT_TRUE(checker.addLocalCandidate(&r, ZT_CAND_RELAY, 0, "203.0.113.3", 5003));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.10", 6001, true, false));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_RELAY, 0, "192.0.2.11", 6002, true, false));
    ASSERT_TRUE(checker.createCandidatePairs());
    ASSERT_TRUE(checker.startCheck(ZT_ROLE_CONTROLLED, 3000));
    EXPECT_FALSE(checker.startCheck(ZT_ROLE_CONTROLLED, 3000));
  });
  EXPECT_TRUE(Logged("( KICE)check timer set fail"));
  Tick();
  ASSERT_TRUE(Eventually([&] { return h.Take("check").size() == 1; })) << Dump();
  std::vector<Sent> checks = h.Take("check");
  EXPECT_EQ(checks[0].port, 6001);
  EXPECT_FALSE(checks[0].flag);  // controlled: no USE-CANDIDATE
  EXPECT_EQ(StateAt(0), ZT_PAIR_IN_PROGRESS);
  Tick(25);
  EXPECT_EQ(r.Take("check").size(), 0u);
  Tick(6);
  ASSERT_TRUE(Eventually([&] { return r.Take("check").size() == 2; })) << Dump();
  EXPECT_EQ(h.Take("check").size(), 2u);  // H with the relayed remote, then R with both
  EXPECT_TRUE(Logged("( KICE)SENDCHECKING PROC AFTER >>>>")) << Dump();
}

TEST_F(ZTIceCheckerTest, FailedSendStopsTheTickAndTheFailureIsFinal) {
  Run([&] {
    ASSERT_TRUE(checker.addLocalCandidate(&h, ZT_CAND_HOST, 0, "192.0.2.1", 5001));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.10", 6001, true, false));
    ASSERT_TRUE(checker.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.11", 6002, true, false));
    ASSERT_TRUE(checker.createCandidatePairs());
  });
  h.checkOk = false;
  Run([&] { ASSERT_TRUE(checker.startCheck(ZT_ROLE_CONTROLLING, 0)); });
  Tick();
  ASSERT_TRUE(Eventually([&] { return Logged("( KICE)send check fail"); })) << Dump();
  EXPECT_EQ(h.Take("check").size(), 1u);
  EXPECT_TRUE(h.Take("check")[0].flag);  // controlling nominates with every check
  h.checkOk = true;
  Tick(2);
  ASSERT_TRUE(Eventually([&] { return h.Take("check").size() == 2; }));
  Tick(2);
  EXPECT_EQ(h.Take("check").size(), 2u);
  EXPECT_EQ(StateAt(0), ZT_PAIR_FAILED);
  EXPECT_EQ(StateAt(1), ZT_PAIR_IN_PROGRESS);
}

TEST_F(ZTIceCheckerTest, PeerChecksAreAnsweredOncePerPairAndUnknownSourcesBecomePeerReflexive) {
  OnePair();
  ZTRefPtr<ZTSturnMessage> request;
  ZTSturnAgent::createRequest(ZT_STUN_METHOD_BINDING, request);
  Run([&] { checker.handleCheckingReqeust(&h, request.get(), "192.0.2.9", 9000); });
  Run([&] { checker.handleCheckingReqeust(&h, request.get(), "192.0.2.9", 9000); });
  EXPECT_EQ(h.Take("ok").size(), 1u);
  EXPECT_TRUE(Logged("( KICE)already receive reqeust pair"));
  EXPECT_EQ(PairAt(0)->m_request_received, 1);
  Run([&] { checker.handleCheckingReqeust(&h, request.get(), "192.0.2.77", 7700); });
  EXPECT_EQ(h.Take("ok").size(), 2u);
  ASSERT_EQ(CheckList().size(), 2u);
  EXPECT_EQ(CheckList()[0], "192.0.2.1:5000-192.0.2.77:7700");
  ZTCandidatePair* added = PairAt(0);
  EXPECT_EQ(added->m_remote_candidate->m_type, ZT_CAND_PEER);
  EXPECT_EQ(added->m_state, ZT_PAIR_WAITING);
  EXPECT_EQ(added->m_request_received, 1);
  Run([&] { ASSERT_TRUE(checker.startCheck(ZT_ROLE_CONTROLLING, 0)); });
  Tick();
  ASSERT_TRUE(Eventually([&] { return h.Take("check").size() == 2; })) << Dump();
  EXPECT_EQ(h.Take("check")[0].remote, "192.0.2.77");
}

TEST_F(ZTIceCheckerTest, WhenEveryPairFailedAPeerCheckGetsTheErrorAndRevivesItsPair) {
  OnePair();
  Run([&] { checker.handleCheckingResponse(PairAt(0), "", 0, "", 0, false); });
  EXPECT_EQ(PairAt(0)->m_state, ZT_PAIR_FAILED);
  EXPECT_EQ(connection.failed, 0);  // the controlling side waits for its set-up time
  ZTRefPtr<ZTSturnMessage> request;
  ZTSturnAgent::createRequest(ZT_STUN_METHOD_BINDING, request);
  Run([&] { checker.handleCheckingReqeust(&h, request.get(), "192.0.2.9", 9000); });
  std::vector<Sent> sent = h.All();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].what, "error");
  EXPECT_EQ(sent[1].what, "ok");
  EXPECT_EQ(PairAt(0)->m_state, ZT_PAIR_WAITING);
}

TEST_F(ZTIceCheckerTest, ControllingSideNominatesTheFirstSuccess) {
  OnePair();
  Run([&] { checker.handleCheckingResponse(PairAt(0), "192.0.2.1", 5000, "192.0.2.9", 9000, true); });
  EXPECT_EQ(h.Take("dummy").size(), 1u);
  EXPECT_EQ(connection.connected, PairAt(0));
  ASSERT_EQ(h.Take("state").size(), 1u);
  EXPECT_EQ(h.Take("state")[0].port, ZT_PORT_CONNECTED);
  EXPECT_EQ(connection.established, 1);
  EXPECT_TRUE(checker.isCompleted());
  EXPECT_EQ(PairAt(0)->m_dummy_sent, 1);
  EXPECT_EQ(PairAt(0)->m_state, ZT_PAIR_SUCCEEDED);
  // Decided: later results and checks change nothing.
  Run([&] { checker.handleCheckingResponse(PairAt(0), "", 0, "", 0, false); });
  EXPECT_EQ(PairAt(0)->m_state, ZT_PAIR_SUCCEEDED);
  EXPECT_TRUE(Logged("( KICE) check already completed"));
}

// RFC 8445 6.1.2.3 with the 5.1.2.2 type preferences (host 126, peer-reflexive 110,
// server-reflexive 100, relayed 0), local preference 65535 and component 1: a host candidate
// is 2130706431, a server-reflexive one 1694498815, a relayed one 16777215.
TEST_F(ZTIceCheckerTest, PairPriorityFollowsTheRfcFormula) {
  struct Case {
    zt_candidate_type g, d;
    zt_u64 priority;
  } cases[] = {
      {ZT_CAND_HOST, ZT_CAND_HOST, 9151314442783293438ull},
      {ZT_CAND_HOST, ZT_CAND_SRFLX, 7277816997797167103ull},
      {ZT_CAND_SRFLX, ZT_CAND_HOST, 7277816997797167102ull},
      {ZT_CAND_HOST, ZT_CAND_RELAY, 72057594004373503ull},
      {ZT_CAND_RELAY, ZT_CAND_HOST, 72057594004373502ull},
      {ZT_CAND_RELAY, ZT_CAND_RELAY, 72057589776515070ull},
  };
  for (const Case& c : cases) EXPECT_EQ(ZTIceChecker::pairPriority(c.g, c.d), c.priority) << c.g << " " << c.d;
}

// Local host H and relayed R, remote host X: both pairs checked in the first tick, their
// results in the order given. The valid pair of highest priority is nominated (RFC 8445
// 8.1.1), the relayed one only when the host pair failed or did not answer within the wait.
TEST_F(ZTIceCheckerTest, ControllingSideNominatesTheValidPairOfHighestPriority) {
  enum Step { kHostOk, kHostFails, kRelayOk, kWaitAlmost, kWaitRest };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<const char*> nominated;  // after each step: "", "host" or "relay"
  } cases[] = {
      {"host first", {kHostOk, kRelayOk}, {"host", "host"}},
      {"relay first, then host", {kRelayOk, kHostOk}, {"", "host"}},
      {"relay first, host fails", {kRelayOk, kHostFails}, {"", "relay"}},
      {"relay first, host silent", {kRelayOk, kWaitAlmost, kWaitRest}, {"", "", "relay"}},
      {"host too late", {kRelayOk, kWaitAlmost, kWaitRest, kHostOk}, {"", "", "relay", "relay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZTIceChecker ice;
    OutcomeConnection outcome;
    FakePort host, relay;
    Run([&] {
      ASSERT_TRUE(ice.create(&outcome, &driver, "LocalUfrag000001", &formatter, &parser));
      ASSERT_TRUE(ice.setRole(ZT_ROLE_CONTROLLING));
      ASSERT_TRUE(ice.addLocalCandidate(&host, ZT_CAND_HOST, 0, "192.0.2.1", 5000));
      ASSERT_TRUE(ice.addLocalCandidate(&relay, ZT_CAND_RELAY, 0, "203.0.113.5", 6000));
      ASSERT_TRUE(ice.addRemoteCandidate(ZT_CAND_HOST, 0, "192.0.2.9", 9000, true, false));
      ASSERT_TRUE(ice.createCandidatePairs());
      ASSERT_TRUE(ice.startCheck(ZT_ROLE_CONTROLLING, 0));
    });
    Tick();
    ASSERT_TRUE(Eventually([&] { return host.Take("check").size() == 1 && relay.Take("check").size() == 1; })) << Dump();
    ZTCandidatePair *hostPair = nullptr, *relayPair = nullptr;
    Run([&] {
      hostPair = static_cast<ZTCandidatePair*>(ice.getCheckList()->getHead());
      relayPair = static_cast<ZTCandidatePair*>(ice.getCheckList()->getTail());
    });
    ASSERT_EQ(hostPair->m_local_candidate->m_type, ZT_CAND_HOST);
    ASSERT_EQ(relayPair->m_local_candidate->m_type, ZT_CAND_RELAY);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      switch (c.steps[i]) {
        case kHostOk:
        case kHostFails:
          Run([&] {
            ice.handleCheckingResponse(hostPair, "192.0.2.1", 5000, "192.0.2.9", 9000, c.steps[i] == kHostOk);
          });
          break;
        case kRelayOk:
          Run([&] { ice.handleCheckingResponse(relayPair, "203.0.113.5", 6000, "192.0.2.9", 9000, true); });
          break;
        case kWaitAlmost:
          ZTFakeClockAdvance(ZTIceChecker::kNominationWaitMs - 10);
          Eventually([] { return false; }, 30);
          break;
        case kWaitRest:
          ZTFakeClockAdvance(10);
          Eventually(
              [&] {
                int established = 0;
                Run([&] { established = outcome.established; });
                return established == 1;
              },
              500);
          break;
      }
      const std::string want = c.nominated[i];
      std::string got;
      int established = 0;
      Run([&] {
        got = !outcome.connected ? "" : outcome.connected == hostPair ? "host" : "relay";
        established = outcome.established;
      });
      EXPECT_EQ(got, want) << "after step " << i;
      EXPECT_EQ(established, want.empty() ? 0 : 1) << "after step " << i;
    }
    // One selection, on the nominated pair's port only.
    const bool onHost = std::string(c.nominated.back()) == "host";
    EXPECT_EQ(host.Take("dummy").size(), onHost ? 1u : 0u);
    EXPECT_EQ(relay.Take("dummy").size(), onHost ? 0u : 1u);
    Run([&] { ice.destroy(); });
  }
}

TEST_F(ZTIceCheckerTest, ControllingSideFailsWhenTheConnectionRefusesThePair) {
  OnePair();
  connection.accept = false;
  Run([&] { checker.handleCheckingResponse(PairAt(0), "192.0.2.1", 5000, "192.0.2.9", 9000, true); });
  EXPECT_TRUE(Logged("( KICE)set connected pair fail"));
  EXPECT_EQ(connection.failed, 1);
  EXPECT_FALSE(checker.isCompleted());
  EXPECT_EQ(h.Take("state").size(), 0u);
}

TEST_F(ZTIceCheckerTest, ControlledSideAcceptsOnlyTheRightDummyOnAKnownPair) {
  struct Case {
    zt_connection_role role;
    const char* source;
    const char* text;
    bool established;
    const char* line;
  } cases[] = {
      {ZT_ROLE_CONTROLLED, "192.0.2.9", "LocalUfrag000001", true, "( KICE)RECV DUMMY PROC AFTER ++++"},
      {ZT_ROLE_CONTROLLED, "192.0.2.9", "localufrag000001", false,
       "( KICE)dummy auth fail LocalUfrag000001 : localufrag000001"},
      {ZT_ROLE_CONTROLLED, "192.0.2.8", "LocalUfrag000001", false, "( KICE)not found matching pair"},
      {ZT_ROLE_CONTROLLING, "192.0.2.9", "LocalUfrag000001", false, "( KICE)role conflict! my Role = 0"},
  };
  for (const Case& c : cases) {
    Run([&] {
      checker.destroy();
      ASSERT_TRUE(checker.create(&connection, &driver, "LocalUfrag000001", &formatter, &parser));
    });
    connection.connected = nullptr;
    connection.established = connection.failed = 0;
    h.Clear();
    OnePair(c.role);
    qxplatform::LogCaptureClear();
    Run([&] { checker.handleDummyData(&h, c.source, 9000, c.text); });
    EXPECT_EQ(connection.established, c.established ? 1 : 0) << c.line;
    EXPECT_EQ(connection.failed, c.established ? 0 : 1) << c.line;
    EXPECT_EQ(h.Take("state").size(), c.established ? 1u : 0u) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line << Dump();
  }
}

TEST_F(ZTIceCheckerTest, ControlledSideLearnsPeerReflexiveAndFailsWhenEveryPairFailed) {
  OnePair(ZT_ROLE_CONTROLLED);
  Run([&] { checker.handleCheckingResponse(PairAt(0), "198.51.100.4", 40000, "192.0.2.9", 9000, true); });
  ASSERT_EQ(CheckList().size(), 2u);
  EXPECT_EQ(CheckList()[1], "198.51.100.4:40000-192.0.2.9:9000");
  EXPECT_EQ(PairAt(1)->m_state, ZT_PAIR_SUCCEEDED);
  EXPECT_EQ(PairAt(1)->m_local_candidate->m_type, ZT_CAND_PEER);
  EXPECT_EQ(PairAt(1)->m_local_candidate->m_port, &h);
  EXPECT_EQ(connection.established, 0);  // waits for the dummy
  Run([&] { checker.handleCheckingResponse(PairAt(0), "", 0, "", 0, false); });
  EXPECT_EQ(connection.failed, 0);
  Run([&] { checker.handleCheckingResponse(PairAt(1), "", 0, "", 0, false); });
  EXPECT_EQ(connection.failed, 1);
  EXPECT_TRUE(checker.isCompleted());
}

TEST_F(ZTIceCheckerTest, CheckListLineShowsFlagsStateAndBothEnds) {
  OnePair();
  Run([&] {
    ZTCandidatePair* p = PairAt(0);
    p->m_dummy_sent = p->m_dummy_received = p->m_request_received = p->m_permission = 1;
    p->m_state = ZT_PAIR_SUCCEEDED;
    checker.printCheckListState();
  });
  EXPECT_TRUE(Logged("( KICE) SD  RD\t recv REQ Perm\t SUCCEEDED      \t HOST      \t 192.0.2.1:5000\t  <======>   "
                     "HOST      \t 192.0.2.9:9000\t"))
      << Dump();
  EXPECT_TRUE(Logged("( KICE)============================= CHECK LIST ===================================="));
}

TEST_F(ZTIceCheckerTest, CreateNamesTheMissingPart) {
  ZTIceChecker other;
  EXPECT_FALSE(other.create(&connection, nullptr, "u", &formatter, &parser));
  EXPECT_TRUE(Logged("<<BAD PTR>> ed(0x0)")) << Dump();
  EXPECT_FALSE(other.create(&connection, &driver, "u", &formatter, nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> parser(0x0)")) << Dump();
  Run([&] { EXPECT_FALSE(checker.create(&connection, &driver, "u", &formatter, &parser)); });
  EXPECT_TRUE(Logged("( KICE)already init"));
  EXPECT_FALSE(other.startCheck(0, 0));
  EXPECT_TRUE(Logged("( KICE)not init"));
}

}  // namespace
