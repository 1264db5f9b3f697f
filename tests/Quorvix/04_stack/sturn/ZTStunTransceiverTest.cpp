// The datagram transceiver on loopback: each kind of datagram reaches the listener it belongs
// to (a table), TURN server traffic is told from a peer's by its address, binding falls back to
// the next ports, the listener and address rules, and sends on another thread beside a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AgentTestUtil.h"
#include "StunVectors.h"
#include "ZTStunDatagramTransceiver.h"
#include "ZtTestLog.h"

class ZTStunTransceiverProbe {
 public:
  static sockaddr_in WakeAddress(ZTStunDatagramTransceiver* t) { return t->m_selector->m_wakeAddr; }
};

namespace {

using agenttest::Eventually;
using agenttest::UdpPeer;
using stunvec::Hex;

struct Seen {
  std::string what;  // "msg" (0x5389), "turnmsg" (0x5766), "raw", "turnraw", "dataind"
  zt_s16 decode;
  zt_u32 length;
};

class Sink : public ZTEventDriverMsgListener, public ZTStunRawDataListener {
 public:
  std::mutex lock;
  std::vector<Seen> seen;
  void add(Seen s) {
    std::lock_guard<std::mutex> g(lock);
    seen.push_back(s);
  }
  size_t Size() {
    std::lock_guard<std::mutex> g(lock);
    return seen.size();
  }
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver*, zt_u32 id, ZTEventDriverArg* arg) override {
    ZTStunMessageData* d = static_cast<ZTStunMessageData*>(arg);
    add(Seen{id == ZT_STUN_MSG_RECEIVED ? "msg" : "turnmsg", d->getDecodeError(), 0});
  }
  void onReceiveRawData(ZTStunTransceiver*, const unsigned char*, zt_u32 n, int, sockaddr*) override {
    add(Seen{this == turnSide ? "turnraw" : "raw", 0, n});
  }
  void onReceiveDataIndication(ZTStunTransceiver*, ZTSturnMessage*, ZTString, zt_u16) override {
    add(Seen{"dataind", 0, 0});
  }
  Sink* turnSide = nullptr;
};

class ZTStunTransceiverTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(driver.start(nullptr, ZTEventDriver::kNoWakeUp, true));
    t = new ZTStunDatagramTransceiver();
    stun.turnSide = &turn;
    turn.turnSide = &turn;
  }
  void TearDown() override {
    t->stop();
    t->decrease();
    driver.stop();
  }
  ZTEventDriver driver;
  ZTStunDatagramTransceiver* t = nullptr;
  Sink stun, turn;
};

std::vector<unsigned char> Fingerprinted(zt_stun_method method, zt_stun_msg_class c, bool badFp = false) {
  ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(method, c), true);
  const unsigned char tid[12] = {1, 2, 3};
  m->setTransactionId(tid);
  m->addAttributeAddr(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, "127.0.0.1", 4000, true);
  m->setUseFingerPrint(true);
  ZTBuffer out;
  zt_u32 len = 0;
  m->encode(&out, &len);
  std::vector<unsigned char> v(out.get(), out.get() + len);
  if (badFp) v.back() ^= 0x55;
  return v;
}

std::vector<unsigned char> DataIndication(const std::vector<unsigned char>& payload) {
  ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(ZT_STUN_METHOD_DATA, ZT_STUN_CLASS_INDICATION), true);
  const unsigned char tid[12] = {4, 5, 6};
  m->setTransactionId(tid);
  m->addAttributeAddr(ZT_STUN_ATTR_XOR_PEER_ADDRESS, "127.0.0.1", 5000, true);
  m->addAttributeValue(ZT_STUN_ATTR_DATA, payload.data(), static_cast<zt_u32>(payload.size()));
  ZTBuffer out;
  zt_u32 len = 0;
  m->encode(&out, &len);
  return std::vector<unsigned char>(out.get(), out.get() + len);
}

TEST_F(ZTStunTransceiverTest, EachDatagramReachesItsListener) {
  ASSERT_TRUE(t->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
  ASSERT_TRUE(t->start());
  ASSERT_TRUE(t->addStunMessageListener(&stun, &driver, ZT_STUN_LISTENER_STUN));
  ASSERT_TRUE(t->addStunMessageListener(&turn, &driver, ZT_STUN_LISTENER_TURN));
  ASSERT_TRUE(t->addStunRawDataListener(&stun, ZT_STUN_LISTENER_STUN));
  ASSERT_TRUE(t->addStunRawDataListener(&turn, ZT_STUN_LISTENER_TURN));
  UdpPeer peer("127.0.0.1");
  UdpPeer server("127.0.0.2");  // the TURN server: told apart by its address
  ASSERT_EQ(t->setTurnServerAddr("127.0.0.2", 3478), 1);
  ZTString ip;
  zt_u16 port = 0;
  ASSERT_TRUE(t->getLocalAddressInfo(ip, &port));
  ASSERT_NE(port, 0);

  auto rtp = Hex("80 00 00 01 00 00 00 00 00 00 00 01 aa bb cc dd");
  auto channelData = Hex("40 00 00 04 01 02 03 04");
  auto unknown = Hex("010100082112a442b7e7a701bc34d686fa87dfae" "00260004" "00000000");
  auto badCookie = Hex("01010000deadbeefb7e7a701bc34d686fa87dfae");
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    bool fromServer;
    const char* expect;
    zt_s16 decode;
  } cases[] = {
      {"binding response from a peer", Fingerprinted(1, ZT_STUN_CLASS_SUCCESS), false, "msg", 0},
      {"binding response from the TURN server", Fingerprinted(1, ZT_STUN_CLASS_SUCCESS), true, "turnmsg", 0},
      {"wrong fingerprint from a peer", Fingerprinted(1, ZT_STUN_CLASS_SUCCESS, true), false, "raw", 0},
      {"RTP from a peer", rtp, false, "raw", 0},
      {"ChannelData from the TURN server", channelData, true, "turnraw", 0},
      {"ChannelData from a peer", channelData, false, "raw", 0},
      {"unknown required attribute", unknown, false, "msg", 420},
      {"bad magic cookie", badCookie, false, "raw", 0},
      {"Data indication of RTP", DataIndication(rtp), true, "dataind", 0},
      {"Data indication of a Binding request", DataIndication(Fingerprinted(1, ZT_STUN_CLASS_REQUEST)), true,
       "turnmsg", 0},
  };
  for (const auto& c : cases) {
    size_t before = stun.Size() + turn.Size();
    (c.fromServer ? server : peer).SendTo(c.bytes, port);
    ASSERT_TRUE(Eventually([&] { return stun.Size() + turn.Size() > before; })) << c.name;
    std::vector<Seen> all;
    {
      std::lock_guard<std::mutex> g(stun.lock);
      all.insert(all.end(), stun.seen.begin(), stun.seen.end());
      stun.seen.clear();
    }
    {
      std::lock_guard<std::mutex> g(turn.lock);
      all.insert(all.end(), turn.seen.begin(), turn.seen.end());
      turn.seen.clear();
    }
    ASSERT_EQ(all.size(), 1u) << c.name;
    EXPECT_EQ(all[0].what, c.expect) << c.name;
    EXPECT_EQ(all[0].decode, c.decode) << c.name;
  }
}

TEST_F(ZTStunTransceiverTest, BusyPortsMoveTheBindUpward) {
  UdpPeer holder;
  const zt_u16 busy = holder.Port();
  ASSERT_TRUE(t->setLocalAddress("127.0.0.1", busy, 0));
  ASSERT_TRUE(t->start());
  ZTString ip;
  zt_u16 port = 0;
  t->getLocalAddressInfo(ip, &port);
  EXPECT_GT(port, busy);
  EXPECT_LT(port, busy + 100);
  EXPECT_FALSE(t->setLocalAddress("127.0.0.1", 0, 0));
  EXPECT_TRUE(Logged("(STUN) Stop First!"));
  EXPECT_FALSE(t->sendTo(reinterpret_cast<const unsigned char*>("x"), 1, "::1", 9));
  EXPECT_TRUE(Logged("Destination address's family is different with local's"));
  // Stop, then start again on a new socket and a new receiving thread.
  t->stop();
  ASSERT_TRUE(t->setLocalAddress("::1", 0, 0));
  ASSERT_TRUE(t->start());
  ASSERT_TRUE(t->addStunRawDataListener(&stun, ZT_STUN_LISTENER_STUN));
  t->getLocalAddressInfo(ip, &port);
  int s = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  a.sin6_addr = in6addr_loopback;
  ASSERT_EQ(sendto(s, "hello", 5, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 5);
  close(s);
  EXPECT_TRUE(Eventually([&] { return stun.Size() == 1; }));
}

TEST_F(ZTStunTransceiverTest, WakeUpSocketTakesNoDatagramFromAnotherSocket) {
  ASSERT_TRUE(t->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0));
  ASSERT_TRUE(t->start());
  ASSERT_TRUE(t->addStunRawDataListener(&stun, ZT_STUN_LISTENER_STUN));
  sockaddr_in wake = ZTStunTransceiverProbe::WakeAddress(t);
  ASSERT_EQ(wake.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  // A stop command from any other local socket is not taken: the receiving thread goes on.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  const unsigned char stop[4] = {0xAD, 0xDE, 0xAD, 0xDE};
  ASSERT_EQ(sendto(s, stop, 4, 0, reinterpret_cast<sockaddr*>(&wake), sizeof wake), 4);
  close(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ZTString ip;
  zt_u16 port = 0;
  t->getLocalAddressInfo(ip, &port);
  UdpPeer peer;
  peer.SendTo(Hex("c0 01 02 03"), port);
  EXPECT_TRUE(Eventually([&] { return stun.Size() == 1; }));
}

// The application's thread sends while the transceiver stops and starts again, straight or
// through a STUN agent stopped after it as the ports stop theirs. A send must never meet the
// close: the closed descriptor goes to the next socket opened, and a send that still held it
// would leave from a stranger's port.
TEST_F(ZTStunTransceiverTest, SendsBesideAStopNeverLeaveFromAnotherSocket) {
  for (bool viaAgent : {false, true}) {
    SCOPED_TRACE(viaAgent ? "through a STUN agent" : "straight");
    UdpPeer peer;
    agenttest::Recorder recorder;
    ZTRefPtr<ZTSturnAgent> agent(new ZTSturnAgent(ZT_STURN_IMPL_STUN), true);
    auto startBoth = [&] {
      return t->setLocalAddress("127.0.0.1", agenttest::LoopbackTestPort(), 0) && t->start() &&
             (!viaAgent || agent->start(t, &recorder, &recorder, nullptr) == ZT_STURN_OK);
    };
    ASSERT_TRUE(startBoth());
    std::atomic<bool> done{false};
    std::atomic<int> sends{0};
    std::thread sender([&] {
      const unsigned char x = 'x';
      while (!done) {
        if (viaAgent)
          agent->sendData(&x, 1, "127.0.0.1", peer.Port());
        else
          t->sendTo(&x, 1, "127.0.0.1", peer.Port());
        ++sends;
      }
    });
    std::set<zt_u16> ours;
    for (int round = 0; round < 20 && !HasFatalFailure(); ++round) {
      ZTString ip;
      zt_u16 port = 0;
      ASSERT_TRUE(t->getLocalAddressInfo(ip, &port));
      ours.insert(port);
      int before = sends;
      EXPECT_TRUE(Eventually([&] { return sends > before + 20; }));
      t->stop();
      agent->stop();
      UdpPeer stranger;  // likely given the descriptor just closed
      before = sends;
      EXPECT_TRUE(Eventually([&] { return sends > before + 20; }));
      zt_u16 from = 0;
      while (!peer.Receive(0, &from).empty()) EXPECT_EQ(ours.count(from), 1u) << "round " << round << " from " << from;
      EXPECT_TRUE(startBoth());
    }
    done = true;
    sender.join();
    agent->stop();
    t->stop();
  }
}

TEST_F(ZTStunTransceiverTest, ListenerSlotsTakeOneOfEachKind) {
  EXPECT_TRUE(t->addStunMessageListener(&stun, &driver, ZT_STUN_LISTENER_TURN));
  EXPECT_FALSE(t->addStunMessageListener(&turn, &driver, ZT_STUN_LISTENER_TURN));
  EXPECT_TRUE(Logged("TURN type message listener is already registered. Remove it first"));
  t->removeStunMessageListener(&stun);
  EXPECT_TRUE(t->addStunMessageListener(&turn, &driver, ZT_STUN_LISTENER_TURN));
  EXPECT_FALSE(t->addStunRawDataListener(&stun, 2));
  EXPECT_TRUE(Logged("Invalid listener type"));
  t->removeStunRawDataListener(&stun);
  EXPECT_TRUE(Logged("has not been registered"));
  EXPECT_FALSE(t->setLocalAddress("1.2.3", 0, 0));
  EXPECT_TRUE(Logged("(STUN) Local Address is Invalid!"));
  EXPECT_FALSE(t->start());
  EXPECT_TRUE(Logged("(STUN) Set Local address info or socket First!"));
  ZTString ip;
  zt_u16 port = 0;
  EXPECT_FALSE(t->getTurnServerAddr(ip, &port));
  EXPECT_TRUE(Logged("turn server is not set"));
  EXPECT_FALSE(t->setSocketRecvBufferSize(0));
}

}  // namespace
