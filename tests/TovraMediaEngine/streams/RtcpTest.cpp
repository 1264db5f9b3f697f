// RTCP compounds and sessions: the sender and receiver report layouts (RFC 3550 6.4), the wrap
// count, SRTCP's trailer, reports driven by packet counts, loss and jitter of a scripted trace
// against the RFC 3550 formulas, the round trip from a peer's report, and malformed compounds.
#include <gtest/gtest.h>

#include <srtp2/srtp.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ZTClockSeam.h"
#include "ZtTestLog.h"
#include "tsRTCPSession.h"

namespace {

struct Sent {
  std::vector<std::string> packets;
  static void Cb(const void* p, unsigned n, void* user) {
    static_cast<Sent*>(user)->packets.emplace_back(static_cast<const char*>(p), n);
  }
};

uint32_t Be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
         static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}
uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

std::string Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, size_t payload = 160) {
  std::string p(12 + payload, '\x55');
  p[0] = '\x80';
  p[1] = 0;
  p[2] = static_cast<char>(seq >> 8);
  p[3] = static_cast<char>(seq & 0xFF);
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<char>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
  return p;
}

class RtcpTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTFakeClockInstall(1700000000250ull);
  }
  void TearDown() override { ZTFakeClockRemove(); }
};

TEST_F(RtcpTest, SenderReportCarriesTheWallClockAndOneBlockAndTheCname) {
  tsRtcpPacket p;
  Sent sent;
  ASSERT_EQ(p.Create(&Sent::Cb, &sent), 0);
  const TRReport r = {0xCAFEBABE, 3, 64, 1234, 17, 0x11223344, 0x55667788};
  ASSERT_EQ(p.SendSR(0x01020304, 8000, 200, 32000, r), 1);
  ASSERT_EQ(sent.packets.size(), 1u);
  const std::string& s = sent.packets[0];
  ASSERT_EQ(s.size(), 76u);
  EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x81);
  EXPECT_EQ(static_cast<uint8_t>(s[1]), 200);
  EXPECT_EQ(Be16(s, 2), 12);
  EXPECT_EQ(Be32(s, 4), 0x01020304u);
  EXPECT_EQ(Be32(s, 8), 1700000000u + 2208988800u) << "NTP seconds";
  EXPECT_EQ(Be32(s, 12), 0x40000000u) << "250 ms: a quarter of a second in units of 2^-32 s";
  EXPECT_EQ(Be32(s, 16), 8000u);
  EXPECT_EQ(Be32(s, 20), 200u);
  EXPECT_EQ(Be32(s, 24), 32000u);
  EXPECT_EQ(Be32(s, 28), 0xCAFEBABEu);
  EXPECT_EQ(static_cast<uint8_t>(s[32]), 64);
  EXPECT_EQ(Be32(s, 32) & 0xFFFFFF, 3u);
  EXPECT_EQ(Be16(s, 38), 1234);
  EXPECT_EQ(Be32(s, 40), 17u);
  EXPECT_EQ(Be32(s, 44), 0x11223344u);
  EXPECT_EQ(Be32(s, 48), 0x55667788u);
  EXPECT_EQ(static_cast<uint8_t>(s[53]), 202);
  EXPECT_EQ(Be32(s, 56), 0x01020304u);
  EXPECT_EQ(s.substr(60, 16), std::string("\x01\x0D", 2) + "PC CHANNEL #0" + std::string(1, '\0'));
}

TEST_F(RtcpTest, ReceiverReportUsesTheOwnSsrcAndCountsSequenceWraps) {
  tsRtcpPacket p;
  Sent sent;
  ASSERT_EQ(p.Create(&Sent::Cb, &sent), 0);
  TRReport r = {7, 1, 99, 65530, 2, 0, 0};
  ASSERT_EQ(p.SendRR(r), 0);
  r.highestSeq = 5;
  ASSERT_EQ(p.SendRR(r), 0);
  ASSERT_EQ(sent.packets.size(), 2u);
  const std::string& a = sent.packets[0];
  ASSERT_EQ(a.size(), 56u);
  EXPECT_EQ(static_cast<uint8_t>(a[1]), 201);
  EXPECT_EQ(Be16(a, 2), 7);
  EXPECT_EQ(Be32(a, 4), p.GetOwnSSRC());
  EXPECT_EQ(static_cast<uint8_t>(a[12]), 99) << "the fraction lost, as in sender reports";
  EXPECT_EQ(Be16(a, 16), 0);
  EXPECT_EQ(Be16(a, 18), 65530);
  EXPECT_EQ(Be16(sent.packets[1], 16), 1) << "65530 -> 5 is one wrap";
  EXPECT_EQ(Be16(sent.packets[1], 18), 5);
  tsRtcpPacket none;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(none.SendRR(r), -1);
  EXPECT_TRUE(Logged("m_Transfer alloc fail")) << Dump();
  EXPECT_EQ(none.SendSR(1, 2, 3, 4, r), 0);
}

TEST_F(RtcpTest, SrtcpAddsTheIndexAndTagOfTheSuite) {
  ASSERT_EQ(srtp_init(), srtp_err_status_ok);
  srtp_policy_t policy;
  memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_set_rtp_default(&policy.rtp);
  srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
  policy.key = key;
  policy.ssrc.type = ssrc_any_outbound;
  policy.window_size = 128;
  srtp_t session = nullptr;
  ASSERT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
  tsRtcpPacket p;
  Sent sent;
  ASSERT_EQ(p.Create(&Sent::Cb, &sent), 0);
  p.SetSrtpContext(session);
  const TRReport r = {1, 0, 0, 10, 0, 0, 0};
  ASSERT_EQ(p.SendSR(0x01020304, 1, 1, 1, r), 1);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0].size(), 76u + 4u + 10u) << "E flag and index, 80-bit tag";
  srtp_dealloc(session);
}

TEST_F(RtcpTest, AudioSendsASenderReportEveryTwoHundredPackets) {
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  for (int i = 1; i <= 400; ++i) {
    const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0xAAAA);
    session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
    if (i == 199) {
      EXPECT_TRUE(sent.packets.empty());
    }
    if (i == 200) {
      EXPECT_EQ(sent.packets.size(), 1u) << "the 200th packet";
    }
  }
  ASSERT_EQ(sent.packets.size(), 2u);
  EXPECT_EQ(Be32(sent.packets[1], 20), 400u) << "packet count";
  EXPECT_EQ(Be32(sent.packets[1], 24), 400u * 172u) << "octets as given per packet";
  // No packet received between the two reports: fraction 256, sent as 0.
  EXPECT_EQ(session.GetRTCPStatistics(2), 256);
  EXPECT_EQ(static_cast<uint8_t>(sent.packets[1][32]), 0);
  // Receiving alone never makes an audio session report.
  tsRTCPAudio receiveOnly;
  Sent none;
  ASSERT_EQ(receiveOnly.Open(&Sent::Cb, &none), 0);
  for (int i = 1; i <= 500; ++i) {
    const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0xBBBB);
    receiveOnly.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
  }
  EXPECT_TRUE(none.packets.empty());
}

TEST_F(RtcpTest, VideoReceiverReportsEveryFourHundredReceivedPackets) {
  tsRTCPVideo session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  session.SetReportMode(1);
  for (int i = 1; i <= 800; ++i) {
    const std::string p = Rtp(static_cast<uint16_t>(i), 3000u * (i / 3), 0xCCCC, 1000);
    session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
  }
  ASSERT_EQ(sent.packets.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(sent.packets[0][1]), 201);
  EXPECT_EQ(Be16(sent.packets[0], 18), 400);
  EXPECT_EQ(Be16(sent.packets[1], 18), 800);
}

TEST_F(RtcpTest, LossAndJitterOfAScriptedTraceFollowRfc3550) {
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  // Arrival times in ms and the packets' sequence numbers and 8 kHz timestamps.
  struct Arrival {
    int advanceMs;
    uint16_t seq;
    uint32_t ts;
  } trace[] = {{0, 10, 1600},  {20, 14, 2240},  {25, 15, 2400},  {18, 16, 2560}, {40, 12, 1920},
               {1, 17, 2720},  {30, 18, 2880},  {10, 19, 3040},  {20, 20, 3200}, {22, 21, 3360}};
  int jitter = 0;
  int highest = -1;
  int received = 0;
  uint32_t prevTs = 0;
  int sinceStart = 0;
  int prevArrival = -1;
  for (const Arrival& a : trace) {
    ZTFakeClockAdvance(static_cast<uint64_t>(a.advanceMs));
    sinceStart += a.advanceMs;
    const std::string p = Rtp(a.seq, a.ts, 0x1234);
    session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
    // Loss as RFC 3550 A.3: expected (highest - first + 1) less received; J += (|D| - J) / 16
    // (A.8) with arrival times converted to the 8 kHz clock.
    ++received;
    if (a.seq > highest) highest = a.seq;
    if (prevArrival >= 0 && sinceStart - prevArrival >= 1) {
      const long d = static_cast<long>(prevTs) + (sinceStart - prevArrival) * 8L - static_cast<long>(a.ts);
      jitter += static_cast<int>((labs(d) - jitter) / 16);
    }
    prevTs = a.ts;
    prevArrival = sinceStart;
  }
  const int lost = (highest - 10 + 1) - received;
  EXPECT_EQ(lost, 2) << "11 and 13 never came; 12 came late";
  EXPECT_EQ(session.GetRTCPStatistics(1), lost);
  EXPECT_EQ(session.GetRTCPStatistics(4), jitter);
  EXPECT_GT(jitter, 0);
  EXPECT_EQ(session.GetRTCPStatistics(3), 21);
  EXPECT_EQ(session.GetRTCPStatistics(99), 0);
}

// Fraction lost per report interval (RFC 3550 A.3): 300 packets lost before the first report
// do not count again in the next one, and the statistic stays within 0..256.
TEST_F(RtcpTest, FractionLostIsCountedPerReportInterval) {
  for (bool video : {false, true}) {
    SCOPED_TRACE(video ? "video receiver reports" : "audio sender reports");
    tsRTCPAudio audio;
    tsRTCPVideo vid;
    tsRTCPSession& session = video ? static_cast<tsRTCPSession&>(vid) : audio;
    Sent sent;
    ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
    if (video) session.SetReportMode(1);
    // Audio reports every 200 packets sent, video every 400 received.
    const int interval = video ? 400 : 200;
    int sentCount = 0;
    auto receive = [&](int from, int to) {
      for (int seq = from; seq <= to; ++seq) {
        const std::string p = Rtp(static_cast<uint16_t>(seq), 160u * seq, 0x5151);
        session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      }
    };
    auto report = [&]() {
      for (int i = 0; i < interval && !video; ++i, ++sentCount) {
        const std::string p = Rtp(static_cast<uint16_t>(sentCount), 160u * sentCount, 0xAAAA);
        session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
      }
    };
    // 1..100, then 101..400 lost, then 401..(400 + interval - 100): one report of 300 lost of
    // 300 + interval expected; then a clean interval.
    receive(1, 100);
    receive(401, 300 + interval);
    report();
    ASSERT_EQ(sent.packets.size(), 1u);
    const int first = 300 * 256 / (300 + interval);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[0][video ? 12 : 32]), first);
    EXPECT_EQ(session.GetRTCPStatistics(2), first);
    receive(301 + interval, 300 + 2 * interval);
    report();
    ASSERT_EQ(sent.packets.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[1][video ? 12 : 32]), 0) << "a clean interval";
    EXPECT_EQ(session.GetRTCPStatistics(2), 0);
    EXPECT_EQ(session.GetRTCPStatistics(1), 300) << "the cumulative count keeps them";
  }
}

std::string PeerSr(uint32_t dlsr, bool withBlock = true) {
  std::string s("\x80\xC8\x00\x06", 4);
  if (withBlock) s = std::string("\x81\xC8\x00\x0C", 4);
  auto be = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
  };
  be(0x99999999);
  be(3908988800u);
  be(0x40000000u);
  be(1000);
  be(50);
  be(8000);
  if (withBlock) {
    be(0xAAAA);
    be(0x05000007);  // fraction 5, 7 lost
    be(0x00010010);
    be(33);
    be(0);
    be(dlsr);
  }
  return s;
}

TEST_F(RtcpTest, RoundTripFromThePeersSenderReport) {
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  for (int i = 1; i <= 200; ++i) {
    const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0xAAAA);
    session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
  }
  ASSERT_EQ(sent.packets.size(), 1u);
  ZTFakeClockAdvance(300);
  // The peer held our report 100 ms: DLSR 100 x 65536 / 1000 = 6553.6 -> 6554.
  const std::string sr = PeerSr(6554);
  tsRTCPSession::RTCPRecv(sr.data(), static_cast<unsigned>(sr.size()), &session);
  EXPECT_EQ(session.GetRTCPStatistics(0), 200) << "300 ms since our report less the peer's 100";
  EXPECT_EQ(session.GetRTCPStatistics(5), 7);
  EXPECT_EQ(session.GetRTCPStatistics(6), 5);
  EXPECT_EQ(session.GetRTCPStatistics(7), 0x10010);
  EXPECT_EQ(session.GetRTCPStatistics(8), 33);
  const std::string zero = PeerSr(0);
  tsRTCPSession::RTCPRecv(zero.data(), static_cast<unsigned>(zero.size()), &session);
  EXPECT_EQ(session.GetRTCPStatistics(0), 0) << "DLSR 0 gives 0";
  // The next report carries LSR, the middle 32 bits of the peer's NTP time.
  for (int i = 201; i <= 400; ++i) {
    const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0xAAAA);
    session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
  }
  ASSERT_EQ(sent.packets.size(), 2u);
  EXPECT_EQ(Be32(sent.packets[1], 44), ((3908988800u & 0xFFFF) << 16) | 0x4000u);
}

TEST_F(RtcpTest, CompoundsLongerThanWhatArrivedAreRefused) {
  struct Case {
    const char* what;
    std::string packet;
  } cases[] = {
      {"length field past the end", std::string("\x81\xC9\x00\x09", 4) + std::string(28, '\0')},
      {"report count past the sub-packet", std::string("\x82\xC9\x00\x07", 4) + std::string(28, '\0')},
      {"sender report without sender info", std::string("\x80\xC8\x00\x01", 4) + std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> heap(c.packet.begin(), c.packet.end());
    TsRtcpInfo info;
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(TsRtcpRead(heap.data(), static_cast<qx_u32>(heap.size()), &info)) << c.what;
    EXPECT_TRUE(Logged("Fail to RTCP parsing")) << c.what << Dump();
  }
}

}  // namespace
