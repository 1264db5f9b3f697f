// Own-socket mode on loopback: the handshake and keep-alive against a raw UDP peer written
// byte by byte from the segment format, two of our sockets through a ZTRelUdpSocketSelector,
// blocking sockets, and the selector's and the timer thread's edge cases. Time runs on the fake
// clock; the timer thread reads it every 100 ms of real time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "RudpTestUtil.h"
#include "ZTRelUdpSocket.h"
#include "ZTRelUdpSocketSelector.h"
#include "ZTRelUdpTimerLooper.h"

namespace {

using namespace rudptest;

// SYN-ACK / SYN parameters: retransmission count 8, deltas 5 and 3, window 16, segment size
// 1024, time-outs 500, 200 and 10000 ms.
const Bytes kPeerParams = {0x08, 0x05, 0x03, 0x00, 0x00, 0x10, 0x04, 0x00, 0x01, 0xF4, 0x00, 0xC8, 0x27, 0x10};

// Binds s to 127.0.0.1 below the kernel's ephemeral range, where other programs' datagrams
// (RTP among them) sent to the host's ports do not land; a port of the system's choice if that
// fails.
bool BindLoopback(ZTRelUdpSocket& s, sockaddr_in* a) {
  *a = Loopback(static_cast<uint16_t>(qxtest::FreeLoopbackPort(true)));
  if (s.bind(Sa(*a), sizeof *a)) return true;
  *a = Loopback(0);
  return s.bind(Sa(*a), sizeof *a);
}

Bytes With(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class RelUdpOwnSocketTest : public RudpTest {
 protected:
  void TearDown() override { RudpTest::TearDown(); }

  // A non-blocking socket bound to 127.0.0.1, listed by the selector.
  sockaddr_in Open(ZTRelUdpSocket& s, RecordingListener& l) {
    EXPECT_TRUE(s.socket(AF_INET, true));
    sockaddr_in a;
    EXPECT_TRUE(BindLoopback(s, &a));
    socklen_t len = sizeof a;
    EXPECT_EQ(s.getSockName(Sa(a), &len), 0);
    s.setListener(&l, nullptr);
    // Room to write is reported by send results; the pass would never wait otherwise.
    s.setEventMask(RUSE_CONNECTED | RUSE_READ | RUSE_ACCEPT | RUSE_CLOSED);
    EXPECT_TRUE(selector.addSocket(&s));
    return a;
  }
  // Runs selector passes until cond holds or ms of real time pass.
  bool Pump(const std::function<bool()>& cond, int ms = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      zt_u32 t = 10;
      selector.select(&t);
    }
    return true;
  }
  void PumpFor(int ms) { Pump([] { return false; }, ms); }

  // Our socket connects to the raw peer, which answers the SYN: connected on return.
  void ConnectToRaw(ZTRelUdpSocket& s, RecordingListener& l, RawPeer& raw) {
    Open(s, l);
    ASSERT_EQ(s.connect(Sa(raw.addr), sizeof raw.addr), ZT_RET_WOULD_BLOCK);
    EXPECT_EQ(s.getState(), RUSS_CONNECTING);
    syn = raw.Recv();
    sockaddr_in ours;
    socklen_t len = sizeof ours;
    s.getSockName(Sa(ours), &len);
    raw.SendTo(ours, With({0xC1, 18, 0, 0}, kPeerParams));
    ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_CONNECTED) != 0; }));
    ack = raw.Recv();
    ourAddr = ours;
  }

  // a connects to b, which accepts from its listener: both connected on return.
  void ConnectPair(ZTRelUdpSocket& a, RecordingListener& la, ZTRelUdpSocket& b, RecordingListener& lb) {
    Open(a, la);
    const sockaddr_in bAddr = Open(b, lb);
    ASSERT_TRUE(b.listen());
    lb.action = [](ZTRelUdpSocket* s, int events) {
      if (events & RUSE_ACCEPT) {
        EXPECT_EQ(s->accept(), 0);
      }
    };
    ASSERT_EQ(a.connect(Sa(bAddr), sizeof bAddr), ZT_RET_WOULD_BLOCK);
    ASSERT_TRUE(Pump([&] { return (la.Seen() & RUSE_CONNECTED) && (lb.Seen() & RUSE_CONNECTED); }));
  }

  ZTRelUdpSocketSelector selector;
  Bytes syn, ack;
  sockaddr_in ourAddr;

 public:
  void SetUp() override {
    RudpTest::SetUp();
    ASSERT_TRUE(selector.init());
  }
};

TEST_F(RelUdpOwnSocketTest, ConnectSendsTheEighteenByteSynAndAcksTheAnswer) {
  RawPeer raw;
  ZTRelUdpSocket s;
  RecordingListener l;
  ConnectToRaw(s, l, raw);
  EXPECT_EQ(Hex(syn), "81 12 00 00 08 05 03 00 02 00 05 DC 01 F4 00 C8 27 10");
  EXPECT_EQ(Hex(ack), "41 04 00 00");
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  EXPECT_TRUE(Logged("Try to connect.."));
  const sockaddr* peer = nullptr;
  socklen_t len = 0;
  ASSERT_EQ(s.getPeerName(&peer, &len), 0);
  EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(peer)->sin_port, raw.addr.sin_port);
  // The SYN-ACK again (our ACK was lost): the ACK again, nothing else.
  raw.SendTo(ourAddr, With({0xC1, 18, 0, 0}, kPeerParams));
  PumpFor(100);
  EXPECT_EQ(Hex(raw.Recv()), "41 04 00 00");
  // Our data and the peer's answer; the peer's window and segment size size our slots.
  ASSERT_EQ(s.send("hi", 2), 2);
  EXPECT_EQ(Hex(raw.Recv()), "11 04 00 01 68 69");
  raw.SendTo(ourAddr, {0x11, 4, 0, 1, 'y', 'o'});
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_READ) != 0; }));
  char buf[16];
  EXPECT_EQ(s.recv(buf, sizeof buf, false), 2);
  EXPECT_EQ(std::string(buf, 2), "yo");
  std::vector<char> big(1030, 'x');
  raw.SendTo(ourAddr, With({0x11, 4, 0, 2}, Bytes(1025, 'z')));  // peer said 1024
  PumpFor(100);
  EXPECT_TRUE(Logged("Received Segment(seq=2) is longer than the peer's segment size(1024)"));
  EXPECT_EQ(s.recvfrom(buf, sizeof buf), -6);
}

TEST_F(RelUdpOwnSocketTest, SilentPeerIsDroppedByTheKeepAliveAfterTheNullTimeout) {
  RawPeer raw;
  ZTRelUdpSocket s;
  RecordingListener l;
  ConnectToRaw(s, l, raw);
  // Connected at kStart on the fake clock; the first NUL is due 5 s later.
  Advance(4999);
  PumpFor(300);
  EXPECT_TRUE(raw.Recv(0).empty());
  Advance(1);
  EXPECT_EQ(Hex(raw.Recv()), "09 04 00 00");
  // Unanswered NULs go again (5.5 s, 6.5 s, 8.5 s) but the peer is only given up at 10 s.
  for (int step : {500, 1000, 2000}) {
    Advance(step);
    EXPECT_EQ(Hex(raw.Recv()), "09 04 00 00") << step;
  }
  Advance(1499);  // 9.999 s
  PumpFor(300);
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  EXPECT_EQ(l.Seen() & RUSE_CLOSED, 0);
  Advance(1);
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_CLOSED) != 0; }));
  EXPECT_TRUE(Logged("NULL Expire timer is expired"));
  EXPECT_EQ(s.getState(), RUSS_CLOSED);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(raw.Recv()), "05 04 00 00") << i;
}

TEST_F(RelUdpOwnSocketTest, AnsweredNulKeepsTheConnectionAndTheNextNulFollowsHalfATimeoutLater) {
  RawPeer raw;
  ZTRelUdpSocket s;
  RecordingListener l;
  ConnectToRaw(s, l, raw);
  for (int round = 0; round < 3; ++round) {
    Advance(5000);
    ASSERT_EQ(Hex(raw.Recv()), "09 04 00 00") << round;
    raw.SendTo(ourAddr, {0x49, 4, 0, 0});
    PumpFor(150);
  }
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  // The peer's own NUL is answered with NUL-ACK.
  raw.SendTo(ourAddr, {0x09, 4, 0, 0});
  PumpFor(100);
  EXPECT_EQ(Hex(raw.Recv()), "49 04 00 00");
}

TEST_F(RelUdpOwnSocketTest, ClosePendingIsLeftAloneWhileClosedIsMaskedOut) {
  RawPeer raw;
  ZTRelUdpSocket s;
  RecordingListener l;
  ConnectToRaw(s, l, raw);
  s.setEventMask(RUSE_READ);
  Advance(10000);
  PumpFor(400);
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  EXPECT_EQ(l.Seen() & RUSE_CLOSED, 0);
  s.setEventMask(RUSE_READ | RUSE_CLOSED);
  selector.wakeUp();
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_CLOSED) != 0; }));
  EXPECT_EQ(s.getState(), RUSS_CLOSED);
}

TEST_F(RelUdpOwnSocketTest, ListenerAdoptsTheInitiatorsTimingAndAnswersWithIt) {
  RawPeer raw;
  ZTRelUdpSocket s;
  RecordingListener l;
  const sockaddr_in ours = Open(s, l);
  ASSERT_TRUE(s.listen());
  // Retransmission count 4, deltas 2 and 1, window 16, segment size 1024, time-outs 10, 100, 0.
  const Bytes params = {0x04, 0x02, 0x01, 0x00, 0x00, 0x10, 0x04, 0x00, 0x00, 0x0A, 0x00, 0x64, 0x00, 0x00};
  raw.SendTo(ours, With({0x81, 18, 0, 0}, params));
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_ACCEPT) != 0; }));
  EXPECT_EQ(s.getState(), RUSS_SYN_RECEIVED);
  ASSERT_EQ(s.accept(), 0);
  // Its own window and segment size, the initiator's timing.
  EXPECT_EQ(Hex(raw.Recv()), "C1 12 00 00 04 02 01 00 02 00 05 DC 00 0A 00 64 00 00");
  zt_u16 rto = 0;
  zt_u32 size = sizeof rto;
  ASSERT_EQ(s.getSockOpt(RUSO_RETRANSMISSION_TIMEOUT, &rto, &size), 0);
  EXPECT_EQ(rto, 10);
  EXPECT_EQ(size, 2u);
  // An ACK after accepting must carry 0.
  raw.SendTo(ours, {0x41, 4, 0, 7});
  PumpFor(100);
  EXPECT_TRUE(Logged("Received ACK's number after accepting is not 0!"));
  EXPECT_EQ(s.getState(), RUSS_ACCEPTING);
  raw.SendTo(ours, {0x41, 4, 0, 0});
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_CONNECTED) != 0; }));
  // Cumulative delta 1: every in-sequence segment is acknowledged at once.
  raw.SendTo(ours, {0x11, 4, 0, 1, 'h', 'i'});
  PumpFor(100);
  EXPECT_EQ(Hex(raw.Recv()), "41 04 00 01");
  // The peer resets: reported once, and the socket listens again by itself.
  raw.SendTo(ours, {0x05, 4, 0, 0});
  ASSERT_TRUE(Pump([&] { return (l.Seen() & RUSE_CLOSED) != 0; }));
  EXPECT_TRUE(Logged("Restart to listen"));
  EXPECT_EQ(s.getState(), RUSS_LISTENING);
  // A fresh SYN starts a new connection.
  raw.SendTo(ours, With({0x81, 18, 0, 0}, params));
  ASSERT_TRUE(Pump([&] { return s.getState() == RUSS_SYN_RECEIVED; }));
}

TEST_F(RelUdpOwnSocketTest, StrangersDataIsAnsweredWithThreeResetsFiftyMsApartAndItsAckIgnored) {
  RawPeer raw, stranger;
  ZTRelUdpSocket s;
  RecordingListener l;
  ConnectToRaw(s, l, raw);
  // The resets leave from the selecting thread; their arrival is timed on another one.
  std::vector<std::chrono::steady_clock::time_point> at;
  std::vector<Bytes> resets;
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i) {
      resets.push_back(stranger.Recv());
      at.push_back(std::chrono::steady_clock::now());
    }
  });
  stranger.SendTo(ourAddr, {0x11, 4, 0, 1, 'x'});
  PumpFor(300);
  reader.join();
  for (const Bytes& r : resets) EXPECT_EQ(Hex(r), "05 04 00 00");
  EXPECT_TRUE(Logged("Received Segment's sender is not my peer"));
  for (int i = 1; i < 3; ++i) EXPECT_GE(at[i] - at[i - 1], std::chrono::milliseconds(40));
  stranger.SendTo(ourAddr, {0x41, 4, 0, 0});
  PumpFor(200);
  EXPECT_TRUE(stranger.Recv(100).empty());
  // A SYN from a stranger while connected.
  stranger.SendTo(ourAddr, With({0x81, 18, 0, 0}, kPeerParams));
  PumpFor(50);
  EXPECT_EQ(Hex(stranger.Recv()), "05 04 00 00");
  EXPECT_TRUE(Logged("Received SYN is not mine"));
  // A short SYN is dropped without an answer.
  stranger.SendTo(ourAddr, {0x81, 18, 0, 0, 8});
  PumpFor(200);
  EXPECT_TRUE(Logged("Received SYN's length(5) is too short"));
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
}

TEST_F(RelUdpOwnSocketTest, TwoSocketsConnectExchangeAndTheCloseReachesThePeer) {
  ZTRelUdpSocket a, b;
  RecordingListener la, lb;
  ConnectPair(a, la, b, lb);
  const int kMessages = 300;
  std::vector<std::string> gotA, gotB;
  auto drain = [](ZTRelUdpSocket& s, std::vector<std::string>& out) {
    char buf[4096];
    zt_s32 n;
    while ((n = s.recv(buf, sizeof buf, false)) > 0) out.emplace_back(buf, n);
  };
  for (int i = 0; i < kMessages; ++i) {
    std::string m = "message " + std::to_string(i) + std::string(static_cast<size_t>(i), '.');
    ASSERT_EQ(a.send(m.data(), static_cast<zt_u32>(m.size())), static_cast<zt_s32>(m.size()));
    ASSERT_EQ(b.send(m.data(), static_cast<zt_u32>(m.size())), static_cast<zt_s32>(m.size()));
  }
  // Part of the burst overflows the kernel's buffers: the timers repair it.
  ASSERT_TRUE(Pump([&] {
    Advance(20);
    drain(a, gotA);
    drain(b, gotB);
    return gotA.size() == kMessages && gotB.size() == kMessages && a.getLastAckSeq() == kMessages &&
           b.getLastAckSeq() == kMessages;
  }, 5000)) << gotA.size() << " " << gotB.size();
  for (int i = 0; i < kMessages; ++i) {
    std::string m = "message " + std::to_string(i) + std::string(static_cast<size_t>(i), '.');
    ASSERT_EQ(gotA[i], m);
    ASSERT_EQ(gotB[i], m);
  }
  // Unreliable datagrams travel beside the stream, header included.
  ASSERT_EQ(a.sendto("side", 4), 8);
  ASSERT_TRUE(Pump([&] {
    std::lock_guard<std::mutex> g(lb.lock);
    return !lb.unreliable.empty();
  }));
  EXPECT_EQ(Hex(lb.unreliable[0]), "00 04 00 00 73 69 64 65");
  ASSERT_TRUE(selector.removeSocket(&a));
  EXPECT_EQ(selector.getSocketCount(), 2u);  // b and the waker
  EXPECT_TRUE(a.close());
  EXPECT_EQ(a.getState(), RUSS_CLOSED);
  ASSERT_TRUE(Pump([&] { return (lb.Seen() & RUSE_CLOSED) != 0; }));
  EXPECT_EQ(b.getState(), RUSS_LISTENING);
}

TEST_F(RelUdpOwnSocketTest, Ipv6SocketsConnectOnTheLoopback) {
  ZTRelUdpSocket a, b;
  RecordingListener la, lb;
  for (ZTRelUdpSocket* s : {&a, &b}) {
    ASSERT_TRUE(s->socket(AF_INET6, true));
    sockaddr_in6 any = {};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_loopback;
    ASSERT_TRUE(s->bind(reinterpret_cast<sockaddr*>(&any), sizeof any));
    s->setEventMask(RUSE_CONNECTED | RUSE_READ | RUSE_ACCEPT | RUSE_CLOSED);
    ASSERT_TRUE(selector.addSocket(s));
  }
  a.setListener(&la, nullptr);
  b.setListener(&lb, nullptr);
  sockaddr_in6 bAddr = {};
  socklen_t len = sizeof bAddr;
  ASSERT_EQ(b.getSockName(reinterpret_cast<sockaddr*>(&bAddr), &len), 0);
  ASSERT_TRUE(b.listen());
  lb.action = [](ZTRelUdpSocket* s, int events) {
    if (events & RUSE_ACCEPT) {
      EXPECT_EQ(s->accept(), 0);
    }
  };
  ASSERT_EQ(a.connect(reinterpret_cast<sockaddr*>(&bAddr), sizeof bAddr), ZT_RET_WOULD_BLOCK);
  ASSERT_TRUE(Pump([&] { return (la.Seen() & RUSE_CONNECTED) && (lb.Seen() & RUSE_CONNECTED); }));
  ASSERT_EQ(a.send("six", 3), 3);
  char buf[8];
  zt_s32 n = -1;
  ASSERT_TRUE(Pump([&] { return (n = b.recv(buf, sizeof buf, false)) > 0; }));
  EXPECT_EQ(std::string(buf, n), "six");
}

TEST_F(RelUdpOwnSocketTest, SelectReturnsAtOnceWhileUnreadDataWaits) {
  ZTRelUdpSocket a, b;
  RecordingListener la, lb;
  ConnectPair(a, la, b, lb);
  ASSERT_EQ(a.send("x", 1), 1);
  ASSERT_TRUE(Pump([&] { return (lb.Seen() & RUSE_READ) != 0; }));
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    zt_u32 ms = 5000;
    EXPECT_EQ(selector.select(&ms), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  }
  char c;
  EXPECT_EQ(b.recv(&c, 1, false), 1);
  // Nothing pending any more: the pass waits for its time-out.
  zt_u32 ms = 50;
  PumpFor(100);
  EXPECT_EQ(selector.select(&ms), 0);
}

// The waker takes only its own datagrams: another program's sent to its port cannot end a wait
// (the kernel drops them at the connected socket), its own still do.
TEST_F(RelUdpOwnSocketTest, WakerTakesOnlyItsOwnDatagrams) {
  sockaddr_in addr;
  ZTSocket* waker = ZTRelUdpSocketSelector::openWaker(&addr);
  ASSERT_NE(waker, nullptr);
  const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(stranger, 0);
  const char rtp[12] = {'\x80', 0, 0x12, 0x34};
  ASSERT_EQ(sendto(stranger, rtp, sizeof rtp, 0, Sa(addr), sizeof addr), static_cast<ssize_t>(sizeof rtp));
  close(stranger);
  char buf[64];
  pollfd p = {waker->getFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0) << "the stranger's datagram is not read";
  const char one = 1;
  ASSERT_EQ(waker->sendto(&one, 1, Sa(addr), sizeof addr), 1);
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(recv(waker->getFd(), buf, sizeof buf, 0), 1);
  delete waker;
}

TEST_F(RelUdpOwnSocketTest, BlockingSocketsConnectAcceptExchangeAndSeeTheClose) {
  ZTRelUdpSocket a, b;
  ASSERT_TRUE(a.socket(AF_INET, false));
  ASSERT_TRUE(b.socket(AF_INET, false));
  sockaddr_in bAddr, any;
  ASSERT_TRUE(BindLoopback(b, &bAddr));
  ASSERT_TRUE(BindLoopback(a, &any));
  socklen_t len = sizeof bAddr;
  b.getSockName(Sa(bAddr), &len);
  ASSERT_TRUE(b.listen());
  std::atomic<int> served(0);
  std::atomic<zt_s32> lastRecv(-100);
  std::thread server([&] {
    ASSERT_EQ(b.accept(), 0);
    char buf[64];
    for (;;) {
      zt_s32 n = b.recv(buf, sizeof buf, false);
      lastRecv = n;
      if (n <= 0) break;
      ASSERT_EQ(b.send(buf, static_cast<zt_u32>(n)), n);
      ++served;
    }
  });
  ASSERT_EQ(a.connect(Sa(bAddr), sizeof bAddr), 0);
  EXPECT_EQ(a.getState(), RUSS_CONNECTED);
  for (int i = 0; i < 10; ++i) {
    std::string m = "ping " + std::to_string(i);
    ASSERT_EQ(a.send(m.data(), static_cast<zt_u32>(m.size())), static_cast<zt_s32>(m.size()));
    char buf[64];
    zt_s32 n = a.recv(buf, sizeof buf, false);
    ASSERT_EQ(std::string(buf, n > 0 ? n : 0), m);
  }
  EXPECT_TRUE(a.close());
  server.join();
  EXPECT_EQ(served.load(), 10);
  EXPECT_EQ(lastRecv.load(), 0);
  EXPECT_EQ(b.getState(), RUSS_LISTENING);
}

TEST_F(RelUdpOwnSocketTest, RefusedCallsLogTheirLine) {
  ZTRelUdpSocket s;
  EXPECT_FALSE(s.socket(7, true));
  EXPECT_TRUE(Logged("Invalid Address Family 7"));
  EXPECT_FALSE(s.close());
  EXPECT_TRUE(Logged("Socket has not been initialized"));
  zt_u32 size = 2;
  zt_u16 v = 0;
  EXPECT_EQ(s.getSockOpt(RUSO_MAX_SEGMENT_SIZE, &v, &size), -1);
  EXPECT_TRUE(Logged("Socket has not been created yet"));
  EXPECT_EQ(s.getSockName(nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("socket has not been created"));
  EXPECT_EQ(s.getFd(), -1);
  ASSERT_TRUE(s.socket(AF_INET, true));
  EXPECT_GE(s.getFd(), 0);
  EXPECT_FALSE(s.socket(AF_INET, true));
  EXPECT_TRUE(Logged("Socket is already created"));
  const sockaddr_in6 v6 = {};
  EXPECT_EQ(s.connect(reinterpret_cast<const sockaddr*>(&v6), sizeof v6), ZT_RET_INVALID_ARG);
  EXPECT_TRUE(Logged("Peer address family is invalid"));
  EXPECT_EQ(s.accept(), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("Invalid state 0"));
  const sockaddr* peer = nullptr;
  socklen_t len = 0;
  EXPECT_EQ(s.getPeerName(&peer, &len), -1);
  EXPECT_TRUE(Logged("Socket has not been connected yet"));
  // Kernel buffer options reach the socket.
  zt_s32 buf = 65536;
  EXPECT_EQ(s.setSockOpt(RUSO_RCVBUF_SIZE, &buf, 4), 0);
  EXPECT_TRUE(Logged("Set Recv Buffer size to 65536"));
  zt_s32 got = 0;
  size = 4;
  EXPECT_EQ(s.getSockOpt(RUSO_RCVBUF_SIZE, &got, &size), 0);
  EXPECT_GE(got, 65536);  // the kernel doubles what it is given
}

TEST_F(RelUdpOwnSocketTest, OptionsCheckTheirSizeAndAreFixedOnceConnecting) {
  ZTRelUdpSocket s;
  const struct {
    zt_rel_udp_socket_option option;
    zt_u32 size;
    const char* line;
  } wrong[] = {
      {RUSO_MAX_OUTSTANDING_SEGS, 1, "Wrong value size of RUSO_MAX_OUTSTANDING_SEGS"},
      {RUSO_MAX_SEGMENT_SIZE, 4, "Wrong value size of RUSO_MAX_SEGMENT_SIZE"},
      {RUSO_RETRANSMISSION_COUNT, 2, "Wrong value size of RUSO_RETRANSMISSION_COUNT option"},
      {RUSO_OUTOFSEQ_DELTA, 2, "Wrong value size of RUSO_OUTOFSEQ_DELTA option"},
      {RUSO_CUMULATIVE_ACK_SEQ_DELTA, 2, "Wrong value size of RUSO_CUMULATIVE_ACK_SEQ_DELTA option"},
      {RUSO_RETRANSMISSION_TIMEOUT, 1, "Wrong value size of RUSO_RETRANSMISSION_TIMEOUT option"},
      {RUSO_CUMULATIVE_ACK_TIMEOUT, 1, "Wrong value size of RUSO_CUMULATIVE_ACK_TIMEOUT option"},
      {RUSO_NULL_TIMEOUT, 4, "Wrong value size of RUSO_NULL_TIMEOUT option"},
      {RUSO_SNDBUF_SIZE, 2, "Wrong value size of RUSO_SNDBUF_SIZE option"},
      {RUSO_RCVBUF_SIZE, 2, "Wrong value size of RUSO_RCVBUF_SIZE option"},
      {10, 2, "Unknown Option"},
  };
  zt_u8 value[4] = {1, 0, 0, 0};
  for (const auto& w : wrong) {
    EXPECT_EQ(s.setSockOpt(w.option, value, w.size), ZT_RET_INVALID_ARG) << w.line;
    EXPECT_TRUE(Logged(w.line)) << w.line;
  }
  const zt_u16 zero = 0;
  EXPECT_EQ(s.setSockOpt(RUSO_MAX_OUTSTANDING_SEGS, &zero, 2), ZT_RET_INVALID_ARG);
  EXPECT_EQ(s.setSockOpt(RUSO_MAX_SEGMENT_SIZE, nullptr, 2), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("<<BAD PTR>> value(0x0)"));
  const zt_u8 delta = 7;
  ASSERT_EQ(s.setSockOpt(RUSO_CUMULATIVE_ACK_SEQ_DELTA, &delta, 1), 0);
  const zt_u16 window = 64;
  ASSERT_EQ(s.setSockOpt(RUSO_MAX_OUTSTANDING_SEGS, &window, 2), 0);
  // Without a socket the kernel buffer cannot be set.
  const zt_s32 kb = 4096;
  EXPECT_EQ(s.setSockOpt(RUSO_SNDBUF_SIZE, &kb, 4), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("Fail to setsockopt(SO_SNDBUF)!"));

  RawPeer raw;
  RecordingListener l;
  Open(s, l);
  ASSERT_EQ(s.connect(Sa(raw.addr), sizeof raw.addr), ZT_RET_WOULD_BLOCK);
  // The SYN carries them.
  EXPECT_EQ(Hex(raw.Recv()), "81 12 00 00 08 05 07 00 00 40 05 DC 01 F4 00 C8 27 10");
  zt_u8 got[4] = {0, 0, 0, 0};
  zt_u32 size = 4;
  ASSERT_EQ(s.getSockOpt(RUSO_CUMULATIVE_ACK_SEQ_DELTA, got, &size), 0);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(size, 1u);
  size = 1;
  EXPECT_EQ(s.getSockOpt(RUSO_NULL_TIMEOUT, got, &size), -4);
  EXPECT_EQ(s.setSockOpt(RUSO_CUMULATIVE_ACK_SEQ_DELTA, &delta, 1), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("Can't set socket option after listening or connecting"));
}

TEST_F(RelUdpOwnSocketTest, SelectorRefusesBadSocketsAndEmptiesItself) {
  ZTRelUdpSocketSelector fresh;
  ZTRelUdpSocket s;
  EXPECT_FALSE(fresh.addSocket(&s));
  EXPECT_TRUE(Logged("<<BAD PTR>> m_selector(0x0)"));
  EXPECT_EQ(fresh.getSocketCount(), 0u);
  EXPECT_FALSE(selector.addSocket(nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> rus(0x0)"));
  // A socket without its own UDP socket cannot be watched.
  EXPECT_FALSE(selector.addSocket(&s));
  EXPECT_TRUE(Logged("Fail to add RUDP socket to selector"));
  ZTRelUdpSocket a, b;
  RecordingListener la, lb;
  Open(a, la);
  Open(b, lb);
  EXPECT_EQ(selector.getSocketCount(), 3u);
  EXPECT_TRUE(selector.removeAllSockets());
  // The waker stays, so the selector can still be woken.
  EXPECT_EQ(selector.getSocketCount(), 1u);
  EXPECT_FALSE(selector.removeSocket(&a));
  EXPECT_TRUE(Logged("Fail to remove RUDP socket from selector"));
}

// ---- the timer thread ----

TEST_F(RelUdpOwnSocketTest, TimerThreadRunsANewSocketsTimersWithinItsPeriod) {
  CaptureTx tx;
  ZTRelUdpSocket s;
  ASSERT_TRUE(s.setExtTransmitter(&tx, Params(40000), nullptr));
  ASSERT_EQ(s.send("x", 1), 1);
  tx.Take();
  Advance(500);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return tx.Count() == 1; }, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
}

TEST_F(RelUdpOwnSocketTest, SocketDestroyedFromItsOwnClosedReportOnTheTimerThread) {
  struct Deleter : ZTRelUdpListener {
    std::atomic<bool> gone{false};
    void onRelUdpSocketEvent(ZTRelUdpSocket* s, int events, void*) override {
      if (events & RUSE_CLOSED) {
        delete s;
        gone = true;
      }
    }
    void onRecvUnreliableData(ZTRelUdpSocket*, const zt_u8*, zt_u32, void*) override {}
  } deleter;
  CaptureTx tx;
  ZTRelUdpSocket* s = new ZTRelUdpSocket();
  const zt_u8 once = 1;
  ASSERT_EQ(s->setSockOpt(RUSO_RETRANSMISSION_COUNT, &once, 1), 0);
  s->setListener(&deleter, nullptr);
  ASSERT_TRUE(s->setExtTransmitter(&tx, Params(40000), nullptr));
  const zt_u32 before = ZTRelUdpTimerLooper::getSingleton().getSocketCount();
  ASSERT_EQ(s->send("x", 1), 1);
  // Resent after 500 ms, given up 500 ms later: all on the timer thread.
  Advance(500);
  ASSERT_TRUE(WaitFor([&] { return tx.Count() >= 2; }));
  Advance(500);
  ASSERT_TRUE(WaitFor([&] { return deleter.gone.load(); }, 3000));
  EXPECT_EQ(ZTRelUdpTimerLooper::getSingleton().getSocketCount(), before - 1);
}

}  // namespace
