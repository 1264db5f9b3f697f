// The TURN client against a server played by the test (a plain socket), with the agent on the
// test thread and the fake clock: what the Allocate, Send indications and ChannelData look like
// on the wire (RFC 5766), the refresher's schedule, and relayed data that is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>
#include <set>

#include "AgentTestUtil.h"
#include "StunVectors.h"
#include "android/log_capture.h"
#include "ZTClockSeam.h"
#include "ZTTimerManager.h"
#include "ZTTurnRefresher.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Recorder;
using agenttest::UdpPeer;

class TurnEvents : public ZTSturnTurnClientListener {
 public:
  int allocated = 0;
  void onAllocated(ZTSturnAgent*, ZTString, zt_u16, ZTString, zt_u16, ZTString, zt_u16, unsigned char*) override {
    ++allocated;
  }
};

class DataSink : public Recorder {
 public:
  std::vector<std::string> got;
  std::vector<zt_u16> ports;
  void onReceiveData(ZTSturnAgent*, const unsigned char* d, zt_u32 n, zt_s32, sockaddr* s) override {
    got.emplace_back(reinterpret_cast<const char*>(d), n);
    ports.push_back(ntohs(reinterpret_cast<sockaddr_in*>(s)->sin_port));
  }
};

ZTRefPtr<ZTSturnMessage> Decode(const std::vector<unsigned char>& b) {
  ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(), true);
  if (b.empty() || m->decode(b.data(), static_cast<zt_u32>(b.size())) < 0) return ZTRefPtr<ZTSturnMessage>();
  return m;
}

std::vector<unsigned char> Encode(ZTSturnMessage* m) {
  ZTBuffer out;
  zt_u32 len = 0;
  m->encode(&out, &len);
  return std::vector<unsigned char>(out.get(), out.get() + len);
}

class ZTSturnTurnClient : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTFakeClockInstall(9000000);
    ASSERT_TRUE(ZTTimerManager::getSingleton().start());
    ASSERT_TRUE(ZTTimerManager::getSingleton().registerEventDriver());
    t = new ZTStunDatagramTransceiver();
    ASSERT_TRUE(t->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
    ASSERT_TRUE(t->start());
    t->getLocalAddressInfo(localIp, &localPort);
    agent = new ZTSturnAgent(ZT_STURN_IMPL_TURN);
    ASSERT_EQ(agent->setServerAddr("127.0.0.1", server.Port()), ZT_STURN_OK);
    ASSERT_EQ(agent->setCredentialInfo("user", "pass", ZT_STUN_CRED_LONG_TERM), ZT_STURN_OK);
    ASSERT_EQ(agent->start(t, &sink, &sink, &events), ZT_STURN_OK);
  }
  void TearDown() override {
    agent->stop();
    agent->decrease();
    t->stop();
    t->decrease();
    ZTTimerManager::getSingleton().unregisterEventDriver();
    ZTFakeClockRemove();
  }
  // Answers the next request with a success response carrying the given attributes.
  ZTRefPtr<ZTSturnMessage> AnswerNext(const std::function<void(ZTSturnMessage*)>& fill) {
    ZTRefPtr<ZTSturnMessage> req = Decode(server.Receive(500));
    if (req.isNull()) return req;
    ZTRefPtr<ZTSturnMessage> resp;
    ZTSturnAgent::createSuccessResponse(req.get(), resp);
    fill(resp.get());
    Deliver(Encode(resp.get()));
    return req;
  }
  // Hands a datagram from the server straight to the agent, as the transceiver would.
  void Deliver(const std::vector<unsigned char>& bytes) {
    ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(), true);
    zt_s16 rc = m->decode(bytes.data(), static_cast<zt_u32>(bytes.size()));
    agent->FireOnRecvStunMessage(m.get(), rc, "127.0.0.1", server.Port(), localIp, localPort);
  }
  void Allocate() {
    ASSERT_EQ(agent->allocate(39500, nullptr, 600), ZT_STURN_OK);
    auto req = AnswerNext([](ZTSturnMessage* r) {
      r->addAttributeAddr(ZT_STUN_ATTR_XOR_RELAYED_ADDRESS, "127.0.0.1", 50000, true);
      r->addAttributeAddr(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, "127.0.0.1", 40000, true);
      const unsigned char life[4] = {0, 0, 0x02, 0x58};
      r->addAttributeValue(ZT_STUN_ATTR_LIFETIME, life, 4);
    });
    ASSERT_FALSE(req.isNull());
    ASSERT_EQ(events.allocated, 1);
  }
  // Runs the fake clock in 1 s steps, firing timers; the requests the server got, by second.
  std::vector<std::pair<zt_u64, zt_u16>> Run(zt_u64 seconds, bool answer) {
    std::vector<std::pair<zt_u64, zt_u16>> seen;
    for (zt_u64 s = 1; s <= seconds; ++s) {
      ZTFakeClockAdvance(1000);
      ZTTimerManager::getSingleton().fireTimers();
      for (;;) {
        auto bytes = server.Receive(0);
        if (bytes.empty()) break;
        auto req = Decode(bytes);
        if (req.isNull() || req->getClass() != ZT_STUN_CLASS_REQUEST) continue;
        seen.emplace_back(s, req->getMethod());
        if (!answer) continue;
        ZTRefPtr<ZTSturnMessage> resp;
        ZTSturnAgent::createSuccessResponse(req.get(), resp);
        if (req->getMethod() == ZT_STUN_METHOD_REFRESH) {
          const unsigned char life[4] = {0, 0, 0x02, 0x58};
          resp->addAttributeValue(ZT_STUN_ATTR_LIFETIME, life, 4);
        }
        Deliver(Encode(resp.get()));
      }
    }
    return seen;
  }

  UdpPeer server;
  ZTStunDatagramTransceiver* t = nullptr;
  ZTSturnAgent* agent = nullptr;
  DataSink sink;
  TurnEvents events;
  ZTString localIp;
  zt_u16 localPort = 0;
};

TEST_F(ZTSturnTurnClient, AllocateCarriesTransportLifetimeAndEvenPort) {
  ZTTurnAllocateOptions both;
  unsigned char token[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  both.evenPort = true;
  both.reservationToken = token;
  EXPECT_EQ(agent->allocate(39500, &both, 600), ZT_STURN_FAIL);
  EXPECT_TRUE(server.Receive(100).empty());  // nothing sent
  ZTTurnAllocateOptions even;
  even.evenPort = true;
  even.dontFragment = true;
  ASSERT_EQ(agent->allocate(39500, &even, 600), ZT_STURN_OK);
  EXPECT_EQ(agent->allocate(39500, &even, 600), ZT_STURN_ALREADY);
  auto req = Decode(server.Receive());
  ASSERT_FALSE(req.isNull());
  auto value = [&](zt_u16 type) {
    ZTSturnAttribute* a = nullptr;
    const unsigned char* v = nullptr;
    zt_u32 n = 0;
    if (!req->getAttribute(type, &a, 0)) return std::string("<none>");
    a->getValue(&v, &n);
    return stunvec::ToHex(v, n);
  };
  EXPECT_EQ(value(ZT_STUN_ATTR_REQUESTED_TRANSPORT), "11000000");
  EXPECT_EQ(value(ZT_STUN_ATTR_LIFETIME), "00000258");
  EXPECT_EQ(value(ZT_STUN_ATTR_EVEN_PORT), "80");
  EXPECT_EQ(req->getAttributeCount(ZT_STUN_ATTR_DONT_FRAGMENT), 1u);
  EXPECT_EQ(req->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY), 0u);  // unsigned until challenged
}

TEST_F(ZTSturnTurnClient, DataGoesAsSendIndicationThenAsUnpaddedChannelData) {
  Allocate();
  ASSERT_EQ(agent->createPermission(8000, "127.0.0.1", 6000), ZT_STURN_OK);
  auto perm = AnswerNext([](ZTSturnMessage*) {});
  ASSERT_FALSE(perm.isNull());
  EXPECT_EQ(perm->getMethod(), ZT_STUN_METHOD_CREATE_PERMISSION);
  EXPECT_EQ(perm->getAttributeCount(ZT_STUN_ATTR_LIFETIME), 0u);
  ASSERT_TRUE(agent->hasPermission("127.0.0.1"));
  const unsigned char payload[5] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(agent->sendData(payload, 5, "127.0.0.1", 6000), ZT_STURN_OK);
  auto send = Decode(server.Receive());
  ASSERT_FALSE(send.isNull());
  EXPECT_EQ(send->getMethod(), ZT_STUN_METHOD_SEND);
  EXPECT_EQ(send->getClass(), ZT_STUN_CLASS_INDICATION);
  ZTSturnAttribute* a = nullptr;
  ASSERT_TRUE(send->getAttribute(ZT_STUN_ATTR_XOR_PEER_ADDRESS, &a, 0));
  ZTString ip;
  zt_u16 port = 0;
  a->getAddress(ip, &port, nullptr);
  EXPECT_EQ(port, 6000);
  ASSERT_TRUE(send->getAttribute(ZT_STUN_ATTR_DATA, &a, 0));
  const unsigned char* v = nullptr;
  zt_u32 n = 0;
  a->getValue(&v, &n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), n), "hello");

  ASSERT_EQ(agent->createChannel(8000, "127.0.0.1", 6000), ZT_STURN_OK);
  auto bind = AnswerNext([](ZTSturnMessage*) {});
  ASSERT_FALSE(bind.isNull());
  ZTChannelInfo* c = agent->getChannel("127.0.0.1", 6000);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(agent->sendData(payload, 5, "127.0.0.1", 6000), ZT_STURN_OK);
  auto frame = server.Receive();
  ASSERT_EQ(frame.size(), 9u);  // 4-byte header and 5 bytes, no padding
  EXPECT_EQ((frame[0] << 8) | frame[1], c->channelNumber);
  EXPECT_EQ((frame[2] << 8) | frame[3], 5);
  EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), "hello");

  // ChannelData in: a good frame reaches the listener with the channel's peer; a length past
  // the datagram, an unbound number and a number outside 0x4000..0x7FFF are dropped.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(server.Port());
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto in = [&](std::vector<unsigned char> d) {
    agent->onReceiveRawData(t, d.data(), static_cast<zt_u32>(d.size()), AF_INET, reinterpret_cast<sockaddr*>(&from));
  };
  const unsigned char hi = static_cast<unsigned char>(c->channelNumber >> 8), lo = static_cast<unsigned char>(c->channelNumber);
  in({hi, lo, 0, 3, 'a', 'b', 'c', 0});  // padded on the wire: read 3 bytes
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.got[0], "abc");
  EXPECT_EQ(sink.ports[0], 6000);
  qxplatform::LogCaptureClear();
  in({hi, lo, 0, 9, 'a', 'b', 'c'});
  EXPECT_TRUE(Logged("ChannelData dropped"));
  in({0x80, 0x00, 0, 1, 'x'});
  in({static_cast<unsigned char>(hi ^ 0x01), lo, 0, 1, 'x'});
  in({hi, lo});
  EXPECT_EQ(sink.got.size(), 1u);

  // A channel whose ChannelBind is not answered yet (the address has its permission): the
  // server may already relay on it.
  ASSERT_EQ(agent->createChannel(8000, "127.0.0.1", 6001), ZT_STURN_OK);
  auto pending = Decode(server.Receive());
  ASSERT_FALSE(pending.isNull());
  ASSERT_TRUE(pending->getAttribute(ZT_STUN_ATTR_CHANNEL_NUMBER, &a, 0));
  a->getValue(&v, &n);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(agent->getChannel("127.0.0.1", 6001), nullptr) << "not bound until answered";
  in({v[0], v[1], 0, 2, 'o', 'k'});
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[1], "ok");
  EXPECT_EQ(sink.ports[1], 6001);
}

TEST_F(ZTSturnTurnClient, RefresherRenewsOneMinuteBeforeExpiry) {
  Allocate();
  ASSERT_EQ(agent->createPermission(8000, "127.0.0.1", 6000), ZT_STURN_OK);
  ASSERT_FALSE(AnswerNext([](ZTSturnMessage*) {}).isNull());
  ASSERT_EQ(agent->createChannel(8000, "127.0.0.1", 6000), ZT_STURN_OK);
  ASSERT_FALSE(AnswerNext([](ZTSturnMessage*) {}).isNull());
  // Permission (300 s) at 240 s and 480 s; channel and allocation (600 s) at 540 s; the
  // permission's renewals do not push the channel's back.
  auto seen = Run(560, true);
  std::vector<std::pair<zt_u64, zt_u16>> expected = {
      {240, ZT_STUN_METHOD_CREATE_PERMISSION}, {480, ZT_STUN_METHOD_CREATE_PERMISSION},
      {540, ZT_STUN_METHOD_REFRESH}, {540, ZT_STUN_METHOD_CHANNEL_BIND}};
  std::string got;
  for (auto& x : seen) got += std::to_string(x.first) + ":" + std::to_string(x.second) + " ";
  ASSERT_EQ(seen.size(), expected.size()) << got;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].first, expected[i].first) << i;
  }
  std::multiset<zt_u16> methods, want;
  for (auto& s : seen) methods.insert(s.second);
  for (auto& e : expected) want.insert(e.second);
  EXPECT_EQ(methods, want);
  // Stopped, nothing is renewed.
  agent->getTurnRefresher()->stop();
  EXPECT_TRUE(Run(700, true).empty());
}

TEST_F(ZTSturnTurnClient, RenewalAnsweredAfterStopArmsNothing) {
  Allocate();
  ASSERT_EQ(agent->createPermission(8000, "127.0.0.1", 6000), ZT_STURN_OK);
  ASSERT_FALSE(AnswerNext([](ZTSturnMessage*) {}).isNull());
  EXPECT_TRUE(Run(239, true).empty());
  // The permission's renewal goes out at 240 s; its answer comes once the refresher is stopped.
  ZTFakeClockAdvance(1000);
  ZTTimerManager::getSingleton().fireTimers();
  ZTRefPtr<ZTSturnMessage> renewal = Decode(server.Receive(500));
  ASSERT_FALSE(renewal.isNull());
  ASSERT_EQ(renewal->getMethod(), ZT_STUN_METHOD_CREATE_PERMISSION);
  agent->getTurnRefresher()->stop();
  ZTRefPtr<ZTSturnMessage> resp;
  ZTSturnAgent::createSuccessResponse(renewal.get(), resp);
  Deliver(Encode(resp.get()));
  EXPECT_TRUE(Run(700, true).empty());
}

TEST_F(ZTSturnTurnClient, RefreshDelayIsAMinuteBeforeExpiryOrHalfAShortLifetime) {
  EXPECT_EQ(ZTTurnRefresher::refreshDelay(600), 540000u);
  EXPECT_EQ(ZTTurnRefresher::refreshDelay(300), 240000u);
  EXPECT_EQ(ZTTurnRefresher::refreshDelay(30), 15000u);
  EXPECT_EQ(ZTTurnRefresher::refreshDelay(0), 0xFFFFFFFFu);
}

TEST_F(ZTSturnTurnClient, RelayedDataFromAPeerWithoutPermissionIsDropped) {
  Allocate();
  ZTRefPtr<ZTSturnMessage> ind(new ZTSturnMessage(ZT_STUN_METHOD_DATA, ZT_STUN_CLASS_INDICATION), true);
  const unsigned char tid[12] = {3};
  ind->setTransactionId(tid);
  ind->addAttributeAddr(ZT_STUN_ATTR_XOR_PEER_ADDRESS, "127.0.0.1", 7000, true);
  const unsigned char d[3] = {0xC1, 2, 3};
  ind->addAttributeValue(ZT_STUN_ATTR_DATA, d, 3);
  Encode(ind.get());
  agent->onReceiveDataIndication(t, ind.get(), "127.0.0.1", server.Port());
  EXPECT_TRUE(sink.got.empty());
  ASSERT_EQ(agent->createPermission(8000, "127.0.0.1", 7000), ZT_STURN_OK);
  ASSERT_FALSE(AnswerNext([](ZTSturnMessage*) {}).isNull());
  agent->onReceiveDataIndication(t, ind.get(), "127.0.0.1", server.Port());
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(sink.ports[0], 7000);
}

}  // namespace
