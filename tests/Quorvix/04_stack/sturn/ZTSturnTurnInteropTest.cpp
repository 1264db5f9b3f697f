// The TURN client against coturn on loopback: two clients allocate relays, permit each other,
// exchange 10,000 datagrams of random sizes through Send/Data indications and then through
// bound channels; the refresher renews short permission and channel lifetimes until it is
// stopped; a wrong password fails once, without a loop of requests.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "AgentTestUtil.h"
#include "CoturnPeer.h"
#include "ZTTurnRefresher.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Eventually;
using agenttest::Recorder;
using agenttest::Runner;

zt_u64 Fnv(const unsigned char* p, size_t n) {
  zt_u64 h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class TurnRecorder : public ZTSturnTurnClientListener {
 public:
  std::atomic<int> allocated{0}, allocateErrors{0}, refreshErrors{0}, refreshTimeouts{0}, createErrors{0};
  std::atomic<zt_u16> lastError{0};
  std::string relayIp;
  std::atomic<zt_u16> relayPort{0};
  void onAllocated(ZTSturnAgent*, ZTString, zt_u16, ZTString, zt_u16, ZTString ip, zt_u16 port,
                   unsigned char*) override {
    relayIp = ip.getString();
    relayPort = port;
    ++allocated;
  }
  void onAllocateError(ZTSturnAgent*, zt_u16 code, ZTString) override {
    lastError = code;
    ++allocateErrors;
  }
  void onPermissionCreateError(ZTSturnAgent*, zt_u16, ZTString, ZTString, zt_u16) override { ++createErrors; }
  void onChannelCreateError(ZTSturnAgent*, zt_u16, ZTString, ZTString, zt_u16) override { ++createErrors; }
  void onRefreshError(ZTSturnAgent*, zt_u16, zt_u16 code, ZTString, ZTString, zt_u16) override {
    lastError = code;
    ++refreshErrors;
  }
  void onRefreshTimeout(ZTSturnAgent*, zt_u16, ZTString, zt_u16) override { ++refreshTimeouts; }
};

// Counts and hashes what arrives as relayed data.
class DataSink : public Recorder {
 public:
  std::atomic<int> count{0};
  std::atomic<zt_u64> hash{0};
  std::atomic<int> lastPort{0};
  void onReceiveData(ZTSturnAgent*, const unsigned char* d, zt_u32 n, zt_s32 family, sockaddr* source) override {
    hash += Fnv(d, n);
    ++count;
    if (family == AF_INET && source) lastPort = ntohs(reinterpret_cast<sockaddr_in*>(source)->sin_port);
  }
};

struct TurnSide {
  ZTEventDriver driver;
  Runner runner;
  DataSink sink;
  TurnRecorder turn;
  ZTStunDatagramTransceiver* transceiver = nullptr;
  ZTSturnAgent* agent = nullptr;

  bool Start(const coturn::Server& server, const std::string& password) {
    if (!driver.start(nullptr, ZTEventDriver::kNoWakeUp, true)) return false;
    transceiver = new ZTStunDatagramTransceiver();
    agent = new ZTSturnAgent(ZT_STURN_IMPL_TURN);
    if (!transceiver->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0) || !transceiver->start())
      return false;
    transceiver->addStunMessageListener(agent, &driver, ZT_STUN_LISTENER_TURN);
    transceiver->addStunRawDataListener(agent, ZT_STUN_LISTENER_TURN);
    bool ok = false;
    runner.Run(&driver, [&] {
      ok = agent->setServerAddr("127.0.0.1", static_cast<zt_u16>(server.Port())) == ZT_STURN_OK &&
           agent->setCredentialInfo(server.user.c_str(), password.c_str(), ZT_STUN_CRED_LONG_TERM) == ZT_STURN_OK &&
           agent->start(transceiver, &sink, &sink, &turn) == ZT_STURN_OK;
    });
    return ok;
  }
  zt_sturn_agent_return Allocate() {
    zt_sturn_agent_return rc = -99;
    runner.Run(&driver, [&] { rc = agent->allocate(39500, nullptr, 600); });
    return rc;
  }
  void Stop() {
    if (!agent) return;
    runner.Run(&driver, [&] {
      agent->deAllocate();
      agent->stop();
    });
    transceiver->stop();
    transceiver->removeStunMessageListener(agent);
    transceiver->removeStunRawDataListener(agent);
    driver.stop();
    agent->decrease();
    transceiver->decrease();
    agent = nullptr;
  }
  ~TurnSide() { Stop(); }
};

// Sends n datagrams of random sizes from a to b's relay, a few at a time, waiting for them.
bool Exchange(TurnSide& from, TurnSide& to, int n, std::mt19937& rng, int* lost) {
  zt_u64 expected = to.sink.hash.load();
  const int start = to.sink.count.load();
  int sent = 0;
  std::vector<unsigned char> buf(1200);
  while (sent < n) {
    const int batch = std::min(25, n - sent);
    for (int i = 0; i < batch; ++i) {
      const size_t size = 1 + rng() % 1200;
      for (size_t k = 0; k < size; ++k) buf[k] = static_cast<unsigned char>(rng());
      buf[0] |= 0xC0;  // never mistaken for STUN or ChannelData
      expected += Fnv(buf.data(), size);
      if (from.agent->sendData(buf.data(), static_cast<zt_u32>(size), to.turn.relayIp.c_str(), to.turn.relayPort) != 0) {
        return false;
      }
    }
    sent += batch;
    if (!Eventually([&] { return to.sink.count.load() - start >= sent; }, 3000)) break;
  }
  *lost = n - (to.sink.count.load() - start);
  return *lost == 0 && to.sink.hash.load() == expected;
}

class ZTSturnTurnInterop : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTLogger::getSingleton().setLevel(ZT_LOG_INF);  // no packet dump per datagram
    ASSERT_TRUE(qxtest::HaveProgram("turnserver"));
  }
};

TEST_F(ZTSturnTurnInterop, TwoClientsExchangeDataThroughIndicationsThenChannels) {
  coturn::Server server;
  ASSERT_TRUE(server.Start());
  TurnSide a, b;
  ASSERT_TRUE(a.Start(server, server.password));
  ASSERT_TRUE(b.Start(server, server.password));
  ASSERT_EQ(a.Allocate(), ZT_STURN_OK);
  ASSERT_EQ(b.Allocate(), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.turn.allocated == 1 && b.turn.allocated == 1; })) << Dump();
  EXPECT_EQ(a.agent->getStatus(), ZT_STURN_STATUS_ALLOCATED);
  EXPECT_EQ(a.turn.relayIp, "127.0.0.1");
  EXPECT_NE(a.turn.relayPort.load(), b.turn.relayPort.load());
  zt_sturn_agent_return rc = -99;
  a.runner.Run(&a.driver, [&] { rc = a.agent->createPermission(8000, b.turn.relayIp.c_str(), b.turn.relayPort); });
  ASSERT_EQ(rc, ZT_STURN_OK);
  b.runner.Run(&b.driver, [&] { rc = b.agent->createPermission(8000, a.turn.relayIp.c_str(), a.turn.relayPort); });
  ASSERT_EQ(rc, ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] {
    return a.agent->hasPermission(b.turn.relayIp.c_str()) && b.agent->hasPermission(a.turn.relayIp.c_str());
  })) << Dump();
  // A permission exists for the address whatever the port.
  a.runner.Run(&a.driver, [&] { rc = a.agent->createPermission(8000, b.turn.relayIp.c_str(), 9); });
  EXPECT_EQ(rc, ZT_STURN_ALREADY);

  std::mt19937 rng(4242);
  int lost = 0;
  ASSERT_TRUE(Exchange(a, b, 2500, rng, &lost)) << "lost " << lost;
  ASSERT_TRUE(Exchange(b, a, 2500, rng, &lost)) << "lost " << lost;
  EXPECT_EQ(b.sink.lastPort.load(), a.turn.relayPort.load());  // the peer's relayed address

  a.runner.Run(&a.driver, [&] { rc = a.agent->createChannel(8000, b.turn.relayIp.c_str(), b.turn.relayPort); });
  ASSERT_EQ(rc, ZT_STURN_OK);
  b.runner.Run(&b.driver, [&] { rc = b.agent->createChannel(8000, a.turn.relayIp.c_str(), a.turn.relayPort); });
  ASSERT_EQ(rc, ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] {
    return a.agent->getChannel(b.turn.relayIp.c_str(), b.turn.relayPort) &&
           b.agent->getChannel(a.turn.relayIp.c_str(), a.turn.relayPort);
  }));
  ZTChannelInfo* ca = a.agent->getChannel(b.turn.relayIp.c_str(), b.turn.relayPort);
  EXPECT_GE(ca->channelNumber, 0x4000);
  EXPECT_LE(ca->channelNumber, 0x7FFF);
  ASSERT_TRUE(Exchange(a, b, 2500, rng, &lost)) << "lost " << lost;
  ASSERT_TRUE(Exchange(b, a, 2500, rng, &lost)) << "lost " << lost;
  EXPECT_EQ(a.sink.count.load() + b.sink.count.load(), 10000);
  EXPECT_EQ(a.turn.createErrors.load() + b.turn.createErrors.load(), 0);
  // Closing: the deallocation's success sets the status to idle.
  a.runner.Run(&a.driver, [&] { rc = a.agent->deAllocate(); });
  EXPECT_EQ(rc, ZT_STURN_OK);
  EXPECT_TRUE(Eventually([&] { return a.agent->getStatus() == ZT_STURN_STATUS_IDLE; }));
}

TEST_F(ZTSturnTurnInterop, RefresherRenewsShortLifetimesUntilStopped) {
  // coturn set up with 2 s permissions and channels; our refresher told the same, so it renews
  // every second; each renewal is a success response to the client listener.
  coturn::Server server;
  const int kLife = 2;
  ASSERT_TRUE(server.Start({"--permission-lifetime", std::to_string(kLife), "--channel-lifetime",
                            std::to_string(kLife)}));
  TurnSide a, b;
  ASSERT_TRUE(a.Start(server, server.password));
  ASSERT_TRUE(b.Start(server, server.password));
  a.agent->getTurnRefresher()->setLifetimes(600, kLife, kLife);
  b.agent->getTurnRefresher()->setLifetimes(600, kLife, kLife);
  ASSERT_EQ(a.Allocate(), ZT_STURN_OK);
  ASSERT_EQ(b.Allocate(), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.turn.allocated == 1 && b.turn.allocated == 1; })) << Dump();
  zt_sturn_agent_return rc = -99;
  for (TurnSide* s : {&a, &b}) {
    TurnSide* other = s == &a ? &b : &a;
    s->runner.Run(&s->driver, [&] { rc = s->agent->createPermission(8000, other->turn.relayIp.c_str(), other->turn.relayPort); });
    ASSERT_EQ(rc, ZT_STURN_OK);
  }
  ASSERT_TRUE(Eventually([&] {
    return a.agent->hasPermission(b.turn.relayIp.c_str()) && b.agent->hasPermission(a.turn.relayIp.c_str());
  }));
  for (TurnSide* s : {&a, &b}) {
    TurnSide* other = s == &a ? &b : &a;
    s->runner.Run(&s->driver, [&] { rc = s->agent->createChannel(8000, other->turn.relayIp.c_str(), other->turn.relayPort); });
    ASSERT_EQ(rc, ZT_STURN_OK);
  }
  ASSERT_TRUE(Eventually([&] { return a.agent->getChannel(b.turn.relayIp.c_str(), b.turn.relayPort) != nullptr; }));
  const size_t start = a.sink.ResponseCount();
  // Three lifetimes: each second a permission and a channel renewal, every one accepted.
  std::this_thread::sleep_for(std::chrono::seconds(3 * kLife + 1));
  const size_t renewed = a.sink.ResponseCount() - start;
  EXPECT_GE(renewed, static_cast<size_t>(2 * 3 * kLife - 2));
  {
    std::lock_guard<std::mutex> g(a.sink.lock);
    for (size_t i = start; i < a.sink.responses.size(); ++i) {
      EXPECT_TRUE(a.sink.responses[i].success);
      const zt_u16 m = a.sink.responses[i].request->getMethod();
      EXPECT_TRUE(m == ZT_STUN_METHOD_CREATE_PERMISSION || m == ZT_STUN_METHOD_CHANNEL_BIND) << m;
    }
  }
  EXPECT_EQ(a.turn.refreshErrors.load() + a.turn.refreshTimeouts.load(), 0);
  std::mt19937 rng(7);
  int lost = 0;
  EXPECT_TRUE(Exchange(a, b, 50, rng, &lost)) << "lost " << lost;
  // Stopped: nothing is renewed any more.
  a.runner.Run(&a.driver, [&] { a.agent->getTurnRefresher()->stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t stopped = a.sink.ResponseCount();
  std::this_thread::sleep_for(std::chrono::seconds(2 * kLife));
  EXPECT_EQ(a.sink.ResponseCount(), stopped);
}

TEST_F(ZTSturnTurnInterop, WrongPasswordFailsOnceWithoutALoop) {
  coturn::Server server;
  ASSERT_TRUE(server.Start());
  TurnSide a;
  ASSERT_TRUE(a.Start(server, "not-the-password"));
  ASSERT_EQ(a.Allocate(), ZT_STURN_OK);
  ASSERT_TRUE(Eventually([&] { return a.turn.allocateErrors == 1; })) << Dump();
  EXPECT_EQ(a.turn.lastError.load(), 401);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(a.turn.allocateErrors.load(), 1);
  EXPECT_EQ(a.agent->getTransactionManager()->getCount(true), 0u);
  EXPECT_EQ(a.agent->getStatus(), ZT_STURN_STATUS_STARTED);
  EXPECT_FALSE(Logged("not-the-password"));
  // After the error a new allocate is accepted again.
  EXPECT_EQ(a.Allocate(), ZT_STURN_OK);
}

}  // namespace
