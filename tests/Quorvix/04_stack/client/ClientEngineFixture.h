// Two client engines of one process linked by LinkedSignaler, in a network namespace of the
// test's own (10.77.0.1 on a veth pair; gathering skips loopback; a hand-played STUN server
// answers on 127.0.0.1), with recorders of every application callback.
#ifndef CLIENT_ENGINE_FIXTURE_H
#define CLIENT_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "IcePortTestUtil.h"
#include "LinkedSignaler.h"
#include "StunResponder.h"
#include "ZTIceEngine.h"
#include "ZTQuorvixClientEngine.h"

namespace clienttest {

using icetest::EnterVethNamespace;
using icetest::Eventually;

// What one engine's callbacks heard (plain function pointers: one recorder per engine).
struct Heard {
  std::mutex mu;
  std::vector<int> reg;
  std::vector<std::tuple<std::string, int, int>> incoming;
  std::vector<std::tuple<std::string, int, int, int>> states;
  std::vector<std::tuple<int, int, int, std::string>> data;
  std::vector<std::tuple<std::string, std::string, int>> results;
  std::vector<std::pair<std::string, std::string>> texts;
  void clear() {
    std::lock_guard<std::mutex> g(mu);
    reg.clear();
    incoming.clear();
    states.clear();
    data.clear();
    results.clear();
    texts.clear();
  }
  // The call states heard for a call, in order.
  std::vector<std::pair<int, int>> StatesOf(int call) {
    std::lock_guard<std::mutex> g(mu);
    std::vector<std::pair<int, int>> out;
    for (auto& s : states)
      if (std::get<1>(s) == call) out.emplace_back(std::get<2>(s), std::get<3>(s));
    return out;
  }
  template <class V>
  size_t Count(V& v) {
    std::lock_guard<std::mutex> g(mu);
    return v.size();
  }
};

inline Heard g_heard[2];

template <int N>
void OnReg(int s) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].reg.push_back(s);
}
template <int N>
void OnIncoming(const char* id, int call, int type) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].incoming.emplace_back(id, call, type);
}
template <int N>
void OnState(const char* uri, int call, int state, int code) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].states.emplace_back(uri, call, state, code);
}
template <int N>
void OnData(int call, int dir, int ch, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].data.emplace_back(call, dir, ch, std::string(static_cast<const char*>(d), n));
}
template <int N>
void OnResult(const char* to, const char* text, int result) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].results.emplace_back(to, text, result);
}
template <int N>
void OnText(const char* from, const char* text) {
  std::lock_guard<std::mutex> g(g_heard[N].mu);
  g_heard[N].texts.emplace_back(from, text);
}

inline const char kAlice[] = "sip:alice@quorvix.test";
inline const char kBob[] = "sip:bob@quorvix.test";

class ClientEngineTest : public ZtLogTest {
 protected:
  static void SetUpTestSuite() { namespaced = EnterVethNamespace(false); }
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(namespaced) << "no network namespace with a veth pair";
    ASSERT_TRUE(stun.Start());
    g_heard[0].clear();
    g_heard[1].clear();
    ZTTscpSetDefaultPassword("shared-tscp-secret-of-tests");
  }
  void TearDown() override {
    b.stop();
    b.destory();
    a.stop();
    a.destory();
    ZTTscpSetDefaultPassword("");
  }

  template <int N>
  void Bring(ZTQuorvixClientEngine& e, zt_u32 slots) {
    ASSERT_TRUE(e.setMaxConnection(slots));
    ASSERT_TRUE(e.setUserInfo(N == 0 ? "alice" : "bob", "pw"));
    ASSERT_TRUE(e.setTurnServerAddr("127.0.0.1", turnPort));
    ASSERT_TRUE(e.setTurnServerCredential(turnUser.c_str(), turnPassword.c_str()));
    e.setIncomingCallCB(OnIncoming<N>);
    e.setCallStateCB(OnState<N>);
    e.setRecvMessageCB(OnText<N>);
    ASSERT_TRUE(e.start("10.77.0.1"));
    ASSERT_TRUE(e.doRegister(OnReg<N>));
    ASSERT_TRUE(Eventually([&] { return e.getRegistrationState() == 0; })) << Dump();
  }
  void BringBoth(zt_u32 slotsA = 5, zt_u32 slotsB = 5) {
    // The process's one ICE engine keeps the first table size: the larger one first.
    if (slotsB > slotsA) Bring<1>(b, slotsB);
    Bring<0>(a, slotsA);
    if (slotsB <= slotsA) Bring<1>(b, slotsB);
  }
  // A dials B, B accepts; both data paths up.
  void Connect(int* callA, int* callB) {
    *callA = a.CreateConnection(CONTROLLED, nullptr);
    ASSERT_GE(*callA, 0);
    ASSERT_TRUE(a.connect(*callA, kBob, 2));
    ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].incoming) == 1; }, 10000)) << Dump();
    {
      std::lock_guard<std::mutex> g(g_heard[1].mu);
      EXPECT_EQ(std::get<0>(g_heard[1].incoming[0]), kAlice);
      EXPECT_EQ(std::get<2>(g_heard[1].incoming[0]), 2);
      *callB = std::get<1>(g_heard[1].incoming[0]);
    }
    ASSERT_TRUE(b.acceptConection(*callB));
    ASSERT_TRUE(Eventually([&] { return g_heard[0].StatesOf(*callA).size() >= 2 && g_heard[1].StatesOf(*callB).size() >= 2; }, 15000))
        << Dump();
  }

  // The connected calls carry one custom-data packet each way, reported once on each side.
  void CarryData(int callA, int callB, const std::string& toB, const std::string& toA) {
    ASSERT_TRUE(a.setDataCB(callA, OnData<0>));
    ASSERT_TRUE(b.setDataCB(callB, OnData<1>));
    a.putData(callA, 5, toB.data(), static_cast<unsigned>(toB.size()));
    b.putData(callB, 5, toA.data(), static_cast<unsigned>(toA.size()));
    ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 1 && g_heard[0].Count(g_heard[0].data) == 1; }))
        << Dump();
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[0], std::make_tuple(callB, 1, 5, toB));
    EXPECT_EQ(g_heard[0].data[0], std::make_tuple(callA, 1, 5, toA));
  }

  static inline bool namespaced = false;
  // The TURN (and STUN) server of Bring: the hand-played one unless a case runs its own.
  zt_u16 turnPort = 3478;
  std::string turnUser, turnPassword;
  StunResponder stun;
  LinkedExchange exchange;
  LinkedSignaler sa{exchange, kAlice};
  LinkedSignaler sb{exchange, kBob};
  ZTQuorvixClientEngine a{sa};
  ZTQuorvixClientEngine b{sb};
};

}  // namespace clienttest

#endif
