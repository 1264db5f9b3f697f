// Data path of an external-mode socket, driven segment by segment: the window, in-sequence
// delivery, cumulative, delayed and selective acknowledgements, retransmission with its
// back-off, the sequence wrap and the checks on received lengths. Expected bytes are worked
// out by hand from the segment format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RudpTestUtil.h"
#include "ZTRelUdpSocket.h"
#include "ZTRelUdpTimerLooper.h"

namespace {

using namespace rudptest;

const int kPeerPort = 40000;

Bytes Data(zt_u16 seq, const std::string& payload) {
  Bytes b = {0x11, 4, static_cast<zt_u8>(seq >> 8), static_cast<zt_u8>(seq)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
Bytes Ack(zt_u16 seq) { return {0x41, 4, static_cast<zt_u8>(seq >> 8), static_cast<zt_u8>(seq)}; }
zt_u16 SeqOf(const Bytes& b) { return static_cast<zt_u16>((b[2] << 8) | b[3]); }

class RelUdpDataPathTest : public RudpTest {
 protected:
  void SetUp() override {
    RudpTest::SetUp();
    peer = Loopback(kPeerPort);
  }
  // An external-mode socket whose segments land in tx.
  void Open(ZTRelUdpSocket& s, zt_u16 peerSegmentSize = 1500, zt_u16 peerWindow = 512) {
    s.setListener(&listener, nullptr);
    ASSERT_TRUE(s.setExtTransmitter(&tx, Params(kPeerPort, peerSegmentSize, peerWindow), nullptr));
    // The test drives the socket's timers itself; the process-wide timer thread would fire them
    // at moments of its own and make the order of segments depend on the machine's load.
    ZTRelUdpTimerLooper::getSingleton().removeSocket(&s);
  }
  void Feed(ZTRelUdpSocket& s, const Bytes& b) {
    // Exactly the datagram's bytes on the heap, as a receive path would hand them.
    std::vector<zt_u8> heap(b);
    s.rxData(heap.data(), static_cast<zt_u32>(heap.size()), Sa(peer), sizeof peer);
  }
  void SendNumbered(ZTRelUdpSocket& s, int n) {
    for (int i = 1; i <= n; ++i) {
      std::string p = "seg" + std::to_string(i);
      ASSERT_EQ(s.send(p.data(), static_cast<zt_u32>(p.size())), static_cast<zt_s32>(p.size())) << i;
    }
  }
  std::string Read(ZTRelUdpSocket& s) {
    char buf[4096];
    zt_s32 n = s.recv(buf, sizeof buf, false);
    return n > 0 ? std::string(buf, n) : "<" + std::to_string(n) + ">";
  }

  sockaddr_in peer;
  CaptureTx tx;
  RecordingListener listener;
};

TEST_F(RelUdpDataPathTest, ExternalModeIsConnectedAtOnceAndFirstSegmentCarriesSequenceOne) {
  ZTRelUdpSocket s;
  Open(s);
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  ASSERT_EQ(s.send("hello", 5), 5);
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "11 04 00 01 68 65 6C 6C 6F");
  EXPECT_EQ(tx.ports.back(), kPeerPort);
}

TEST_F(RelUdpDataPathTest, WindowOf512RefusesThe513thSendUntilAnAckArrives) {
  ZTRelUdpSocket s;
  Open(s);
  SendNumbered(s, 512);
  EXPECT_EQ(s.send("x", 1), ZT_RET_WOULD_BLOCK);
  EXPECT_TRUE(Logged("Send Buffer is FULL! m_last_sent_seq + 1 = 513, index = 1"));
  // The writable indication is down: a second try is refused without a second look.
  qxplatform::LogCaptureClear();
  EXPECT_EQ(s.send("x", 1), ZT_RET_WOULD_BLOCK);
  EXPECT_FALSE(Logged("Send Buffer is FULL!"));
  listener.events.clear();
  Feed(s, Ack(1));
  EXPECT_EQ(listener.Seen(), RUSE_WRITE);
  tx.Take();
  ASSERT_EQ(s.send("x", 1), 1);
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(SeqOf(out[0]), 513);
}

TEST_F(RelUdpDataPathTest, ArrivalsTwoThreeOneAreReadInOrderAndTheThirdIsAckedAtOnce) {
  ZTRelUdpSocket s;
  Open(s);
  Feed(s, Data(2, "two"));
  Feed(s, Data(3, "three"));
  // The first out-of-sequence arrival is reported: I = 0, R = 2, no bitmap.
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "61 06 00 00 00 02");
  char one[1];
  EXPECT_EQ(s.recv(one, 1, false), ZT_RET_WOULD_BLOCK);
  Feed(s, Data(1, "one"));
  out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "41 04 00 03");
  EXPECT_EQ(s.getLastInSeq(), 3);
  EXPECT_EQ(Read(s), "one");
  EXPECT_EQ(Read(s), "two");
  EXPECT_EQ(Read(s), "three");
  EXPECT_EQ(Read(s), "<-8>");
}

TEST_F(RelUdpDataPathTest, SackBitmapMatchesTheHandWorkedExample) {
  ZTRelUdpSocket s;
  Open(s);
  for (int i = 1; i <= 10; ++i) Feed(s, Data(static_cast<zt_u16>(i), "d"));
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 3u);  // ACKs 3, 6, 9 (delta 3)
  EXPECT_EQ(Hex(out[2]), "41 04 00 09");
  Feed(s, Data(12, "d"));  // first gap: reported at once
  Feed(s, Data(13, "d"));  // one beyond the last report: nothing
  Feed(s, Data(17, "d"));  // five beyond: reported
  Feed(s, Data(20, "d"));  // three beyond: nothing
  out = tx.Take();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Hex(out[0]), "61 06 00 0A 00 0C");
  EXPECT_EQ(Hex(out[1]), "61 07 00 0A 00 11 C0");
  // The delayed-ACK timer (200 ms, armed again by 20) reports the whole picture.
  Advance(199);
  s.checkTimer(Now());
  EXPECT_EQ(tx.Count(), 0u);
  Advance(1);
  s.checkTimer(Now());
  out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "61 07 00 0A 00 14 C4");
  EXPECT_TRUE(Logged("Cumulative ACK timer is expired"));
}

TEST_F(RelUdpDataPathTest, SenderRetransmitsAtOnceWhatTheSackReportsMissing) {
  ZTRelUdpSocket s;
  Open(s);
  SendNumbered(s, 20);
  tx.Take();
  Feed(s, {0x61, 0x07, 0x00, 0x0A, 0x00, 0x14, 0xC4});
  std::vector<Bytes> out = tx.Take();
  std::vector<int> seqs;
  for (const Bytes& b : out) seqs.push_back(SeqOf(b));
  EXPECT_EQ(seqs, (std::vector<int>{11, 14, 15, 16, 18, 19}));
  EXPECT_EQ(s.getLastAckSeq(), 10);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(Hex(out[0]), "11 04 00 0B 73 65 67 31 31");  // "seg11" again, byte for byte
  // Later reports within one retransmission time-out (500 ms) of that resend still show the
  // holes while the copies are on their way: nothing goes again. An older report still walks
  // its bitmap, and 20, not reported missing before, goes at once.
  const Bytes older = {0x61, 0x08, 0x00, 0x09, 0x00, 0x15, 0x62, 0x00};  // A=9 R=21: 12, 13, 17 received
  for (zt_u64 wait : {0, 250, 249}) {
    Advance(wait);
    Feed(s, {0x61, 0x07, 0x00, 0x0A, 0x00, 0x14, 0xC4});
    Feed(s, older);
  }
  out = tx.Take();
  seqs.clear();
  for (const Bytes& b : out) seqs.push_back(SeqOf(b));
  EXPECT_EQ(seqs, (std::vector<int>{20}));
  EXPECT_TRUE(Logged("Received SACK(9) is older than last ACK(10)"));
  // One time-out after the resends, a report that still shows the holes sends each once more.
  Advance(1);
  Feed(s, older);
  Feed(s, older);
  out = tx.Take();
  seqs.clear();
  for (const Bytes& b : out) seqs.push_back(SeqOf(b));
  EXPECT_EQ(seqs, (std::vector<int>{11, 14, 15, 16, 18, 19, 20}));
}

TEST_F(RelUdpDataPathTest, DuplicateOfAnAcknowledgedSegmentIsAnsweredByTheDelayedAckOnly) {
  ZTRelUdpSocket s;
  Open(s);
  for (int i = 1; i <= 3; ++i) Feed(s, Data(static_cast<zt_u16>(i), "d"));
  EXPECT_EQ(Hex(tx.Take().at(0)), "41 04 00 03");
  // Nothing more arrives: the delayed-ACK timer finds nothing unacknowledged and stays quiet.
  Advance(200);
  s.checkTimer(Now());
  EXPECT_EQ(tx.Count(), 0u);
  // The sender repeats 3: our ACK was lost. Nothing at once, the ACK again when the timer fires
  // (otherwise the sender would repeat it until it gave the connection up).
  Feed(s, Data(3, "d"));
  EXPECT_EQ(tx.Count(), 0u);
  EXPECT_EQ(s.getRetransmittedRecvCount(), 1u);
  EXPECT_TRUE(Logged("Received Segment(seq=3) is a retramsmitted one. recv_elem_seq = 3, total = 1"));
  Advance(199);
  s.checkTimer(Now());
  EXPECT_EQ(tx.Count(), 0u);
  Advance(1);
  s.checkTimer(Now());
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "41 04 00 03");
  // Answered once; the timer is disarmed.
  qxplatform::LogCaptureClear();
  Advance(1000);
  s.checkTimer(Now());
  EXPECT_EQ(tx.Count(), 0u);
  EXPECT_FALSE(Logged("Cumulative ACK timer is expired"));
}

TEST_F(RelUdpDataPathTest, RecvIntoABufferOneByteShortRefusesAndKeepsThePayload) {
  ZTRelUdpSocket s;
  Open(s);
  Feed(s, Data(1, "abcdef"));
  std::vector<char> small(5), big(6);
  EXPECT_EQ(s.recv(small.data(), 5, false), -4);
  EXPECT_TRUE(Logged("buf len is too small"));
  EXPECT_EQ(s.recv(big.data(), 6, true), 6);  // peek leaves it
  EXPECT_EQ(s.recv(big.data(), 6, false), 6);
  EXPECT_EQ(std::string(big.begin(), big.end()), "abcdef");
  EXPECT_EQ(s.recv(big.data(), 6, false), ZT_RET_WOULD_BLOCK);
}

TEST_F(RelUdpDataPathTest, UnacknowledgedSegmentIsResentOnTheBackOffScheduleThenGivenUp) {
  ZTRelUdpSocket s;
  Open(s);
  ASSERT_EQ(s.send("x", 1), 1);
  tx.Take();
  const zt_u64 t0 = Now();
  // 0.5, 1.5, 3.5, 7.5, 15.5, 31.5, 63.5 and 127.5 s after the first transmission.
  const zt_u64 due[] = {500, 1500, 3500, 7500, 15500, 31500, 63500, 127500};
  for (zt_u64 d : due) {
    Advance(t0 + d - 1 - Now());
    s.checkTimer(Now());
    EXPECT_EQ(tx.Count(), 0u) << "early at " << d;
    Advance(1);
    s.checkTimer(Now());
    std::vector<Bytes> out = tx.Take();
    ASSERT_EQ(out.size(), 1u) << "at " << d;
    EXPECT_EQ(Hex(out[0]), "11 04 00 01 78");
  }
  Advance(t0 + 191500 - 1 - Now());
  s.checkTimer(Now());
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
  Advance(1);
  s.checkTimer(Now());
  // The timer thread may have got there first: wait for the three resets and the report.
  ASSERT_TRUE(WaitFor([&] { return listener.Seen() == RUSE_CLOSED; }));
  EXPECT_EQ(s.getState(), RUSS_CLOSED);
  EXPECT_TRUE(Logged("Sent Segment(seq=1) is timed out"));
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 3u);
  for (const Bytes& b : out) EXPECT_EQ(Hex(b), "05 04 00 00");
  // Once closed, nothing reports it again.
  listener.events.clear();
  Advance(1000000);
  s.checkTimer(Now());
  Feed(s, {0x05, 4, 0, 0});
  EXPECT_TRUE(listener.events.empty());
}

TEST_F(RelUdpDataPathTest, NulIsAnsweredAndAConnectionWithoutNullTimeoutNeverSendsOne) {
  ZTRelUdpSocket s;
  Open(s);
  Feed(s, {0x09, 4, 0, 0});
  EXPECT_EQ(Hex(tx.Take().at(0)), "49 04 00 00");
  for (int i = 0; i < 20; ++i) {
    Advance(3600 * 1000);
    s.checkTimer(Now());
  }
  EXPECT_EQ(tx.Count(), 0u);
  EXPECT_EQ(s.getState(), RUSS_CONNECTED);
}

TEST_F(RelUdpDataPathTest, RstFromThePeerClosesOnceAndReportsOnce) {
  ZTRelUdpSocket s;
  Open(s);
  Feed(s, {0x05, 4, 0, 0});
  EXPECT_EQ(s.getState(), RUSS_CLOSED);
  EXPECT_TRUE(Logged("Receive RST from peer"));
  EXPECT_EQ(listener.events, std::vector<int>{RUSE_CLOSED});
  EXPECT_EQ(tx.Count(), 0u);
  EXPECT_EQ(s.send("x", 1), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("Socket is NOT Connected"));
}

TEST_F(RelUdpDataPathTest, SequenceNumbersRunFrom65535To0WithLossAroundTheWrap) {
  // Two sockets joined back to back; segments 65535 and 1 (after the wrap) are lost once.
  struct Link : ZTRelUdpExtTransmitter {
    ZTRelUdpSocket* to = nullptr;
    sockaddr_in from;
    std::vector<int> dropOnce;
    zt_s32 onTxData(ZTRelUdpSocket*, const zt_u8* seg, zt_u32 len, const sockaddr*, socklen_t, void*) override {
      if (seg[0] == 0x11) {
        int seq = (seg[2] << 8) | seg[3];
        for (int& d : dropOnce) {
          if (d == seq) {
            d = -1;
            return static_cast<zt_s32>(len);
          }
        }
      }
      std::vector<zt_u8> copy(seg, seg + len);
      to->rxData(copy.data(), len, Sa(from), sizeof from);
      return static_cast<zt_s32>(len);
    }
  };
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  ZTRelUdpSocket a, b;
  Link ab, ba;
  ab.to = &b;
  ab.from = Loopback(40001);
  ba.to = &a;
  ba.from = Loopback(40002);
  ab.dropOnce = {65535, 1};
  ASSERT_TRUE(a.setExtTransmitter(&ab, Params(40002), nullptr));
  ASSERT_TRUE(b.setExtTransmitter(&ba, Params(40001), nullptr));
  const int total = 66000;
  int next = 1, got = 0;
  char buf[16];
  while (got < total) {
    bool progress = false;
    while (next <= total) {
      zt_u32 v = static_cast<zt_u32>(next);
      zt_s32 r = a.send(&v, sizeof v);
      if (r != static_cast<zt_s32>(sizeof v)) break;
      ++next;
      progress = true;
    }
    zt_s32 n;
    while ((n = b.recv(buf, sizeof buf, false)) > 0) {
      zt_u32 v;
      memcpy(&v, buf, sizeof v);
      ASSERT_EQ(v, static_cast<zt_u32>(got + 1));
      ++got;
      progress = true;
    }
    if (!progress) {
      Advance(100);
      a.checkTimer(Now());
      b.checkTimer(Now());
    }
  }
  for (int i = 0; i < 10 && a.getLastAckSeq() != a.getLastSentSeq(); ++i) {
    Advance(1000);
    a.checkTimer(Now());
    b.checkTimer(Now());
  }
  EXPECT_EQ(a.getLastAckSeq(), a.getLastSentSeq());
  EXPECT_EQ(a.getLastSentSeq(), static_cast<zt_u16>(total));
  EXPECT_EQ(b.getLastInSeq(), static_cast<zt_u16>(total));
  EXPECT_EQ(a.getState(), RUSS_CONNECTED);
  EXPECT_EQ(b.getState(), RUSS_CONNECTED);
}

TEST_F(RelUdpDataPathTest, Ipv6PeerIsMatchedByAddressPortFlowAndScope) {
  ZTRelUdpSocket s;
  s.setListener(&listener, nullptr);
  ZTRelUdpConnectionParameters p = Params(0);
  p.af = AF_INET6;
  p.addr6.sin6_family = AF_INET6;
  p.addr6.sin6_addr = in6addr_loopback;
  p.addr6.sin6_port = htons(40006);
  p.addr6.sin6_scope_id = 0;
  ASSERT_TRUE(s.setExtTransmitter(&tx, p, nullptr));
  std::vector<zt_u8> seg = Data(1, "v6");
  sockaddr_in6 from = p.addr6;
  from.sin6_scope_id = 3;  // another scope: not the peer
  s.rxData(seg.data(), static_cast<zt_u32>(seg.size()), reinterpret_cast<const sockaddr*>(&from), sizeof from);
  EXPECT_EQ(s.getLastInSeq(), 0);
  from = p.addr6;
  // A source length too short for an IPv6 address is not the peer either.
  s.rxData(seg.data(), static_cast<zt_u32>(seg.size()), reinterpret_cast<const sockaddr*>(&from), 16);
  EXPECT_EQ(s.getLastInSeq(), 0);
  s.rxData(seg.data(), static_cast<zt_u32>(seg.size()), reinterpret_cast<const sockaddr*>(&from), sizeof from);
  EXPECT_EQ(s.getLastInSeq(), 1);
  EXPECT_EQ(Read(s), "v6");
  ZTRelUdpSocket bad;
  p.af = 7;
  EXPECT_FALSE(bad.setExtTransmitter(&tx, p, nullptr));
  EXPECT_TRUE(Logged("Parameter's af is invalid"));
}

TEST_F(RelUdpDataPathTest, SecondTransmitterIsAcceptedAsAlreadySet) {
  ZTRelUdpSocket s;
  Open(s);
  EXPECT_TRUE(s.setExtTransmitter(&tx, Params(kPeerPort), nullptr));
  EXPECT_TRUE(Logged("External Transmitter alread has been set"));
  EXPECT_FALSE(s.setExtTransmitter(nullptr, Params(kPeerPort), nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> tx(0x0)"));
  // Closing an external-mode socket sends nothing: the peer finds out by time-out.
  EXPECT_TRUE(s.close());
  EXPECT_TRUE(Logged("This socket is working as En/Decoder now. just change state to CLOSED and return"));
  EXPECT_EQ(tx.Count(), 0u);
  EXPECT_TRUE(listener.events.empty());
}

// ---- received bytes are checked before use ----

TEST_F(RelUdpDataPathTest, MalformedAcknowledgementsAreDroppedWithALine) {
  ZTRelUdpSocket s;
  Open(s);
  SendNumbered(s, 20);
  tx.Take();
  const struct {
    Bytes segment;
    const char* line;
  } cases[] = {
      {{0x41, 4, 0}, "Received ACK's length(3) is too short"},
      {{0x61, 6, 0, 5, 0}, "Received SACK's length(5) is too short"},
      {{0x61, 9, 0, 5, 0, 20, 0}, "Recevied SACK's length(7) is shorter than the length in header"},
      {{0x61, 5, 0, 5, 0, 20, 0}, "Received SACK's length(5) is too short"},
      {{0x41, 4, 0, 30}, "Received ACK(30) is newer than the last sent segment(20)"},
      {{0x11, 4, 0}, "Recevied Segment is too short"},
      {{0x09, 4}, "Recevied Segment is too short"},
  };
  for (const auto& c : cases) {
    qxplatform::LogCaptureClear();
    Feed(s, c.segment);
    EXPECT_TRUE(Logged(c.line)) << c.line << "\n" << Dump();
    EXPECT_EQ(s.getLastAckSeq(), 0) << c.line;
  }
  EXPECT_EQ(tx.Count(), 0u);
  // A bitmap shorter than its range: only what it covers counts. A=5, R=20, one byte for 7..14:
  // all received except 9; 6 is missing by definition; 15..19 are beyond the bitmap.
  Feed(s, {0x61, 7, 0, 5, 0, 20, 0xDF});
  std::vector<int> seqs;
  for (const Bytes& b : tx.Take()) seqs.push_back(SeqOf(b));
  EXPECT_EQ(seqs, (std::vector<int>{6, 9}));
}

TEST_F(RelUdpDataPathTest, ReceiveSlotsAreCappedAndOverlongSegmentsDropped) {
  // The peer announces the largest window and segment size the fields can carry.
  ZTRelUdpSocket s;
  Open(s, 65535, 65535);
  Feed(s, Data(1, std::string(ZTRelUdpSocket::kMaxPeerSegmentSize, 'a')));
  EXPECT_EQ(s.getLastInSeq(), 1);
  Feed(s, Data(2, std::string(ZTRelUdpSocket::kMaxPeerSegmentSize + 1, 'b')));
  EXPECT_TRUE(Logged("Received Segment(seq=2) is longer than the peer's segment size(65535)"));
  EXPECT_EQ(s.getLastInSeq(), 1);
  ZTRelUdpSocket none;
  none.setListener(&listener, nullptr);
  EXPECT_FALSE(none.setExtTransmitter(&tx, Params(kPeerPort, 1500, 0), nullptr));
  EXPECT_TRUE(Logged("Peer's window(0) or segment size(1500) is invalid"));
}

TEST_F(RelUdpDataPathTest, SegmentBeyondTheReceiveSlotsIsDroppedSoItCannotHideAnEarlierOne) {
  ZTRelUdpSocket s;
  Open(s, 1500, 8);
  // Sequence 9 maps to the slot of 1, which has not arrived yet.
  Feed(s, Data(9, "nine"));
  EXPECT_TRUE(Logged("Received Segment(seq=9) is beyond the receive window(last read 0)"));
  Feed(s, Data(1, "one"));
  EXPECT_EQ(s.getLastInSeq(), 1);
  EXPECT_EQ(Read(s), "one");
}

TEST_F(RelUdpDataPathTest, SendLongerThanTheSegmentSizeIsRefused) {
  ZTRelUdpSocket s;
  Open(s);
  std::string big(1501, 'x');
  EXPECT_EQ(s.send(big.data(), 1501), ZT_RET_INVALID_ARG);
  EXPECT_EQ(s.send(big.data(), 1500), 1500);
  EXPECT_EQ(s.send(big.data(), 0), ZT_RET_FAIL);
  EXPECT_TRUE(Logged("data is empty!"));
}

TEST_F(RelUdpDataPathTest, TransmitterFailureIsReportedAndTheSegmentStaysForTheTimer) {
  ZTRelUdpSocket s;
  Open(s);
  tx.result = -1;
  EXPECT_EQ(s.send("x", 1), -1);
  tx.result = 0;
  Advance(500);
  s.checkTimer(Now());
  std::vector<Bytes> out = tx.Take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Hex(out[0]), "11 04 00 01 78");
}

}  // namespace
