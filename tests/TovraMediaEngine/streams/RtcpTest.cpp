// RTCP compounds and sessions: the sender and receiver report layouts (RFC 3550 6.4), the wrap
// count, SRTCP's trailer, reports driven by packet counts, loss and jitter of a scripted trace
// against the RFC 3550 formulas, the round trip from a peer's report, and malformed compounds.
#include <gtest/gtest.h>

#include <srtp2/srtp.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RtcpClock.h"
#include "ZTClockSeam.h"
#include "ZTPlatform.h"
#include "ZtTestLog.h"
#include "tsRTCPSession.h"

namespace {

// Every compound a session sent, with the clock's time it was sent at; the timer thread may
// send, so the lists are kept under a lock.
struct Sent {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> packets;
  std::vector<uint64_t> times;
  // What the test had handed to the session when each compound went (its own count).
  uint32_t handed = 0;
  std::vector<uint32_t> handedAt;
  static void Cb(const void* p, unsigned n, void* user) {
    Sent* s = static_cast<Sent*>(user);
    std::lock_guard<std::mutex> l(s->lock);
    s->packets.emplace_back(static_cast<const char*>(p), n);
    s->times.push_back(ZT_time_gettick());
    s->handedAt.push_back(s->handed);
    s->arrived.notify_all();
  }
  bool WaitFor(size_t n, int ms) {
    std::unique_lock<std::mutex> l(lock);
    return arrived.wait_for(l, std::chrono::milliseconds(ms), [&] { return packets.size() >= n; });
  }
};

using tmetest::ReportNow;

// The captured lines that contain the text.
int LineCount(const std::string& text) {
  int n = 0;
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) n += l.text.find(text) != std::string::npos;
  return n;
}

// An audio or a video session, opened on the external sender.
struct Channel {
  explicit Channel(bool video) : session(video ? static_cast<tsRTCPSession&>(v) : a) {
    opened = session.Open(&Sent::Cb, &sent) == 0;
  }
  tsRTCPAudio a;
  tsRTCPVideo v;
  tsRTCPSession& session;
  Sent sent;
  bool opened;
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

TEST_F(RtcpTest, ReceiverReportUsesTheOwnSsrcAndTheExtendedSequenceAndMayHaveNoBlock) {
  tsRtcpPacket p;
  Sent sent;
  ASSERT_EQ(p.Create(&Sent::Cb, &sent), 0);
  const TRReport r = {7, 1, 99, 0x10005, 2, 0, 0};
  ASSERT_EQ(p.SendRR(r), 0);
  ASSERT_EQ(p.SendRR(0x0A0B0C0D, nullptr), 0);
  ASSERT_EQ(p.SendSR(0x01020304, 1, 2, 3, nullptr), 1);
  ASSERT_EQ(sent.packets.size(), 3u);
  const std::string& a = sent.packets[0];
  ASSERT_EQ(a.size(), 56u);
  EXPECT_EQ(static_cast<uint8_t>(a[1]), 201);
  EXPECT_EQ(Be16(a, 2), 7);
  EXPECT_EQ(Be32(a, 4), p.GetOwnSSRC());
  EXPECT_EQ(static_cast<uint8_t>(a[12]), 99) << "the fraction lost, as in sender reports";
  EXPECT_EQ(Be16(a, 16), 1) << "the cycles";
  EXPECT_EQ(Be16(a, 18), 5);
  // RFC 3550 6.4: a report about no source has a count of 0 and no block.
  const std::string& none = sent.packets[1];
  ASSERT_EQ(none.size(), 8u + 24u);
  EXPECT_EQ(static_cast<uint8_t>(none[0]), 0x80);
  EXPECT_EQ(Be16(none, 2), 1);
  EXPECT_EQ(Be32(none, 4), 0x0A0B0C0Du);
  EXPECT_EQ(static_cast<uint8_t>(none[9]), 202);
  EXPECT_EQ(Be32(none, 12), 0x0A0B0C0Du) << "the CNAME chunk of the same SSRC";
  const std::string& sr = sent.packets[2];
  ASSERT_EQ(sr.size(), 28u + 24u);
  EXPECT_EQ(static_cast<uint8_t>(sr[0]), 0x80);
  EXPECT_EQ(Be16(sr, 2), 6);
  EXPECT_EQ(static_cast<uint8_t>(sr[29]), 202);
  tsRtcpPacket unopened;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(unopened.SendRR(r), -1);
  EXPECT_TRUE(Logged("m_Transfer alloc fail")) << Dump();
  EXPECT_EQ(unopened.SendSR(1, 2, 3, 4, r), 0);
}

// A libsrtp context of the default suite, its key made from seed; null if libsrtp refuses.
srtp_t Srtcp(srtp_ssrc_type_t direction, unsigned char seed) {
  // Initialised once per process: a second call fails and changes nothing.
  srtp_init();
  srtp_policy_t policy;
  memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_set_rtp_default(&policy.rtp);
  srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i * 7 + seed);
  policy.key = key;
  policy.ssrc.type = direction;
  policy.window_size = 128;
  srtp_t ctx = nullptr;
  return srtp_create(&ctx, &policy) == srtp_err_status_ok ? ctx : nullptr;
}

TEST_F(RtcpTest, SrtcpAddsTheIndexAndTagOfTheSuite) {
  srtp_t session = Srtcp(ssrc_any_outbound, 1);
  ASSERT_NE(session, nullptr);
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

// RFC 3550 6.2, 6.3: every participant reports at the interval, 5 s deterministic (half of it
// before the first), randomised over [0.5, 1.5] of it; a sender report while RTP goes out (or
// went out since the report before the last), a receiver report otherwise (6.4). 60 s of
// packets every 20 ms, driven by the fake clock.
TEST_F(RtcpTest, ReportsComeAtTheIntervalWhetherSendingOrOnlyReceiving) {
  struct Case {
    const char* what;
    bool video;
    bool receive;
    int sendUntilMs;  // 0: never sends
  } cases[] = {
      {"audio sending only", false, false, 60000},
      {"audio both ways", false, true, 60000},
      {"audio receiving only", false, true, 0},
      {"audio on hold after 10 s", false, true, 10000},
      {"video receiving only", true, true, 0},
  };
  const uint64_t step = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch(c.video);
    ASSERT_TRUE(ch.opened);
    tsRTCPSession& session = ch.session;
    Sent& sent = ch.sent;
    const uint64_t start = ZT_time_gettick();
    for (uint32_t i = 0; i < 3000; ++i) {
      const uint64_t at = i * step;
      if (at < static_cast<uint64_t>(c.sendUntilMs)) {
        const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0xAAAA);
        session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
      }
      if (c.receive) {
        const std::string p = Rtp(static_cast<uint16_t>(1000 + i), (c.video ? 1800u : 160u) * i, 0xBBBB);
        sent.handed = i + 1;
        session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      }
      ZTFakeClockAdvance(step);
    }
    ASSERT_GE(sent.packets.size(), 60000u / 7500u);
    EXPECT_GE(sent.times[0] - start, 1250u) << "half the interval, randomised";
    EXPECT_LE(sent.times[0] - start, 3750u + step);
    for (size_t r = 0; r < sent.packets.size(); ++r) {
      const std::string& s = sent.packets[r];
      const uint64_t at = sent.times[r] - start;
      if (r > 0) {
        EXPECT_GE(sent.times[r] - sent.times[r - 1], 2500u) << r;
        EXPECT_LE(sent.times[r] - sent.times[r - 1], 7500u + step) << r;
      }
      const uint8_t type = static_cast<uint8_t>(s[1]);
      if (at <= static_cast<uint64_t>(c.sendUntilMs)) {
        EXPECT_EQ(type, 200) << "a sender report at " << at;
      } else if (at > static_cast<uint64_t>(c.sendUntilMs) + 2 * (7500 + step)) {
        EXPECT_EQ(type, 201) << "a receiver report at " << at;
      }
      if (type == 201 && c.sendUntilMs > 0) {
        EXPECT_EQ(Be32(s, 4), 0xAAAAu) << "the SSRC our RTP had";
      }
      if (!c.receive) {
        EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x80) << "no block: nothing received";
        continue;
      }
      ASSERT_EQ(static_cast<uint8_t>(s[0]), 0x81);
      const size_t block = type == 200 ? 28 : 8;
      EXPECT_EQ(Be32(s, block), 0xBBBBu);
      // The highest of the packets received by then, sequence 1000 on.
      EXPECT_EQ(Be32(s, block + 8), 1000u + sent.handedAt[r] - 1) << at;
    }
  }
}

// With nothing flowing, the timer thread started with the session still reports: a receiver
// report without a block, under the builder's own SSRC.
TEST_F(RtcpTest, StartedSessionReportsFromItsTimerWithNothingFlowing) {
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  ASSERT_EQ(session.Start(), 0);
  for (int i = 0; i < 100 && !sent.WaitFor(1, 200); ++i) ZTFakeClockAdvance(500);
  ASSERT_TRUE(sent.WaitFor(1, 0));
  session.Close();
  std::lock_guard<std::mutex> l(sent.lock);
  const std::string& s = sent.packets[0];
  EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(s[1]), 201);
  EXPECT_EQ(s.size(), 32u);
}

// The sender's octet count is the payload octets sent (RFC 3550 6.4.1): without the fixed
// header, CSRCs, header extension and padding (5.1), for video as for audio. The report's RTP
// time is that of its NTP time: the last packet's, moved on by the 7.5 s since it went.
TEST_F(RtcpTest, SenderReportCountsThePayloadOctetsSent) {
  auto packet = [](uint8_t first, size_t size, uint32_t ts) {
    std::string p = Rtp(1, ts, 0xAAAA, size - 12);
    p[0] = static_cast<char>(first);
    return p;
  };
  std::string csrcs = packet(0x82, 12 + 8 + 500, 9000);
  std::string extended = packet(0x90, 12 + 4 + 8 + 300, 9000);
  extended[12 + 2] = 0;
  extended[12 + 3] = 2;  // two words of extension
  std::string padded = packet(0xA0, 12 + 200 + 4, 9000);
  padded.back() = 4;
  struct Case {
    const char* what;
    bool video;
    std::vector<std::string> packets;
    uint32_t octets;
    uint32_t rtpTime;
  } cases[] = {
      {"one video frame of five packets", true,
       {packet(0x80, 1012, 9000), packet(0x80, 1012, 9000), csrcs, extended, padded}, 3000, 9000 + 7500 * 90},
      {"two audio packets", false, {packet(0x80, 172, 160), packet(0x80, 172, 320)}, 320, 320 + 7500 * 8},
      {"a telephone event", false, {packet(0x80, 16, 480)}, 4, 480 + 7500 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch(c.video);
    ASSERT_TRUE(ch.opened);
    for (const std::string& p : c.packets) ch.session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
    ReportNow(ch.session);
    ASSERT_EQ(ch.sent.packets.size(), 1u);
    const std::string& sr = ch.sent.packets[0];
    EXPECT_EQ(static_cast<uint8_t>(sr[1]), 200);
    EXPECT_EQ(Be32(sr, 20), c.packets.size());
    EXPECT_EQ(Be32(sr, 24), c.octets);
    EXPECT_EQ(Be32(sr, 16), c.rtpTime);
  }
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
  int64_t jitter16 = 0;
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
    // Loss as RFC 3550 A.3: expected (highest - first + 1) less received; the jitter as A.8
    // keeps it, times 16: J += |D| - ((J + 8) >> 4), with arrival times converted to the 8 kHz
    // clock; reported rounded to whole units.
    ++received;
    if (a.seq > highest) highest = a.seq;
    if (prevArrival >= 0) {
      const long d = static_cast<long>(prevTs) + (sinceStart - prevArrival) * 8L - static_cast<long>(a.ts);
      jitter16 += labs(d) - ((jitter16 + 8) >> 4);
    }
    prevTs = a.ts;
    prevArrival = sinceStart;
  }
  const int lost = (highest - 10 + 1) - received;
  EXPECT_EQ(lost, 2) << "11 and 13 never came; 12 came late";
  EXPECT_EQ(session.GetRTCPStatistics(1), lost);
  const int jitter = static_cast<int>((jitter16 + 8) >> 4);
  EXPECT_EQ(session.GetRTCPStatistics(4), jitter);
  EXPECT_GT(jitter, 0);
  EXPECT_EQ(session.GetRTCPStatistics(3), 21);
  EXPECT_EQ(session.GetRTCPStatistics(99), 0);
}

// Interarrival jitter counts in the stream's own timestamp units (RFC 3550 6.4.1, A.8): a
// regular stream reads about 0 whatever its clock (within the millisecond the arrival clock
// resolves, 90 units at 90 kHz), and a stream arriving 10 ms early and late in turn reads about
// 10 ms in its units.
TEST_F(RtcpTest, JitterCountsInTheStreamsOwnClock) {
  struct Case {
    const char* what;
    bool video;
    uint32_t clockRate;  // 0: the session's own
    uint32_t tsStep;
    std::vector<int> advanceMs;  // repeated, one entry per frame
    int packetsPerFrame;
    int low, high;
  } cases[] = {
      {"30 frames/s video, three packets a frame", true, 0, 3000, {33, 33, 34}, 3, 0, 89},
      {"8 kHz audio every 20 ms", false, 0, 160, {20}, 1, 0, 0},
      {"16 kHz audio every 20 ms", false, 16000, 320, {20}, 1, 0, 0},
      {"video 10 ms early and late in turn", true, 0, 3000, {23, 43}, 1, 850, 950},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch(c.video);
    ASSERT_TRUE(ch.opened);
    tsRTCPSession& session = ch.session;
    if (c.clockRate) session.SetClockRate(c.clockRate);
    uint16_t seq = 0;
    for (uint32_t frame = 0; frame < 300; ++frame) {
      for (int k = 0; k < c.packetsPerFrame; ++k) {
        const std::string p = Rtp(seq++, c.tsStep * frame, 0x77);
        session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      }
      ZTFakeClockAdvance(static_cast<uint64_t>(c.advanceMs[frame % c.advanceMs.size()]));
    }
    EXPECT_GE(session.GetRTCPStatistics(4), c.low);
    EXPECT_LE(session.GetRTCPStatistics(4), c.high);
  }
}

// A constant change of transit reads as itself (RFC 3550 6.4.1, A.8): 8 kHz packets every 20 ms
// (160 units) whose timestamps step by 160 + c have |D| = c at each packet. A.8 keeps the
// estimate times 16, J += c - ((J + 8) >> 4), reported here rounded, (J + 8) >> 4. Worked by
// hand for c = 4: J = 4, 8, 11 reads 0, 1, 1; c = 10: J = 10, 19, 28 reads 1, 1, 2; c = 20:
// J = 20, 39, 57 reads 1, 2, 4; c = 160: J = 160, 310, 451 reads 10, 19, 28. J only rises
// while (J + 8) >> 4 < c and stops within 16c - 8 .. 16c + 7, which reads c, and the report
// block carries it.
TEST_F(RtcpTest, AConstantChangeOfTransitReadsAsItself) {
  struct Case {
    uint32_t change;
    int first[3];
  } cases[] = {{4, {0, 1, 1}}, {10, {1, 1, 2}}, {20, {1, 2, 4}}, {160, {10, 19, 28}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("transit change " + std::to_string(c.change));
    Channel ch(false);
    ASSERT_TRUE(ch.opened);
    uint32_t ts = 1000;
    for (int i = 0; i < 400; ++i) {
      const std::string p = Rtp(static_cast<uint16_t>(100 + i), ts, 0x4D4D);
      ch.session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      if (i >= 1 && i <= 3) {
        EXPECT_EQ(ch.session.GetRTCPStatistics(4), c.first[i - 1]) << "after change " << i;
      }
      ts += 160 + c.change;
      ZTFakeClockAdvance(20);
    }
    EXPECT_EQ(ch.session.GetRTCPStatistics(4), static_cast<int>(c.change));
    ch.sent.packets.clear();
    ReportNow(ch.session);
    ASSERT_FALSE(ch.sent.packets.empty());
    // Nothing sent: a receiver report, its block's jitter 20 bytes in (RFC 3550 6.4.2).
    const std::string& rr = ch.sent.packets.back();
    ASSERT_EQ(static_cast<uint8_t>(rr[1]), 201);
    EXPECT_EQ(Be32(rr, 20), c.change) << "the report block's jitter";
  }
}

// Fraction lost per report interval (RFC 3550 A.3): 300 packets lost before the first report
// do not count again in the next one, and the statistic stays within 0..256.
TEST_F(RtcpTest, FractionLostIsCountedPerReportInterval) {
  for (bool video : {false, true}) {
    SCOPED_TRACE(video ? "video receiver reports" : "audio sender reports");
    Channel ch(video);
    ASSERT_TRUE(ch.opened);
    tsRTCPSession& session = ch.session;
    Sent& sent = ch.sent;
    const int interval = 400;
    int sentCount = 0;
    auto receive = [&](int from, int to) {
      for (int seq = from; seq <= to; ++seq) {
        const std::string p = Rtp(static_cast<uint16_t>(seq), 160u * seq, 0x5151);
        session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      }
    };
    // Audio sends meanwhile (sender reports), video only receives (receiver reports).
    auto report = [&]() {
      if (!video) {
        ++sentCount;
        const std::string p = Rtp(static_cast<uint16_t>(sentCount), 160u * sentCount, 0xAAAA);
        session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
      }
      ReportNow(session);
    };
    // 1..100, then 101..400 lost, then 401..(400 + interval - 100): one report of 300 lost of
    // 300 + interval expected; then a clean interval.
    receive(1, 100);
    receive(401, 300 + interval);
    report();
    ASSERT_EQ(sent.packets.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[0][1]), video ? 201 : 200);
    const int first = 300 * 256 / (300 + interval);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[0][video ? 12 : 32]), first);
    EXPECT_EQ(session.GetRTCPStatistics(2), first);
    receive(301 + interval, 300 + 2 * interval);
    report();
    ASSERT_EQ(sent.packets.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[1][video ? 12 : 32]), 0) << "a clean interval";
    EXPECT_EQ(session.GetRTCPStatistics(2), 0);
    EXPECT_EQ(session.GetRTCPStatistics(1), 300) << "the cumulative count keeps them";
    // No packet received between two reports: fraction 256, sent as 0.
    report();
    ASSERT_EQ(sent.packets.size(), 3u);
    EXPECT_EQ(session.GetRTCPStatistics(2), 256);
    EXPECT_EQ(static_cast<uint8_t>(sent.packets[2][video ? 12 : 32]), 0);
  }
}

// A source that comes back (RFC 3550 A.1): a source whose sequence jumps is taken again once two
// of its packets came in sequence, whether it is the one replaced (a relay switching back, a
// sender started anew under its SSRC) or the current one (whose loss counts then start again);
// only a late packet of the replaced source, a little below its highest and soon after the
// switch, is passed over. A plays 100 packets from 1000 (20 ms apart), then B from 5000, then A
// again; each packet of A's return is taken or not.
TEST_F(RtcpTest, ASourceThatComesBackIsTakenAgainAfterTwoPacketsInSequence) {
  const uint32_t a = 0xAAAA0001;
  const uint32_t b = 0xBBBB0002;
  struct Case {
    const char* what;
    int aPackets;   // A's first run, from 1000
    int bPackets;   // then B's, from 5000 (0: none)
    uint16_t from;  // A's return, in sequence from here
    int back;       // its packets
    std::vector<bool> taken;
    int lost;       // cumulative lost after A's return
    int lastSeq;    // the last sequence received, of the source being received
  } cases[] = {
      {"A comes back after 40,000 of B's, its sequence moved on by as many", 100, 40000,
       static_cast<uint16_t>(1100 + 40000), 6, {false, true, true, true, true, true}, 0, 41105},
      {"A starts again under its SSRC with a lower sequence after B", 4000, 1000, 10, 6,
       {false, true, true, true, true, true}, 0, 15},
      {"A comes back a little below its highest 3 s after the switch", 100, 150, 1050, 4, {false, true, true, true},
       0, 1053},
      {"A starts again under its SSRC with a lower sequence, nobody between", 1000, 0, 10, 50,
       std::vector<bool>(50, true), 0, 59},
      {"late packets of A just after the switch", 100, 10, 1095, 5, std::vector<bool>(5, false), 0, 5009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tsRTCPAudio session;
    uint32_t ts = 0;
    auto put = [&](uint32_t ssrc, uint16_t seq) {
      const std::string p = Rtp(seq, ts += 160, ssrc);
      const bool taken = session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      ZTFakeClockAdvance(20);
      return taken;
    };
    for (int i = 0; i < c.aPackets; ++i) ASSERT_TRUE(put(a, static_cast<uint16_t>(1000 + i)));
    for (int i = 0; i < c.bPackets; ++i) put(b, static_cast<uint16_t>(5000 + i));
    std::vector<bool> taken;
    for (int i = 0; i < c.back; ++i) taken.push_back(put(a, static_cast<uint16_t>(c.from + i)));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(session.GetRTCPStatistics(1), c.lost);
    EXPECT_EQ(session.GetRTCPStatistics(3), c.lastSeq);
  }
}

// RFC 3550 A.1's update_seq and A.3's loss, as the RFC writes them, for a source taken at its
// first packet.
struct Rfc3550Seq {
  static const uint16_t kMaxDropout = 3000, kMaxMisorder = 100;
  uint16_t maxSeq = 0;
  uint32_t cycles = 0, baseSeq = 0, badSeq = 0x10001, received = 0;
  bool started = false;
  void Init(uint16_t seq) {
    baseSeq = seq;
    maxSeq = seq;
    badSeq = 0x10001;
    cycles = 0;
    received = 0;
  }
  void Update(uint16_t seq) {
    if (!started) {
      Init(seq);
      started = true;
    } else {
      const uint16_t udelta = static_cast<uint16_t>(seq - maxSeq);
      if (udelta < kMaxDropout) {
        if (seq < maxSeq) cycles += 65536;
        maxSeq = seq;
      } else if (udelta <= 65536 - kMaxMisorder) {
        if (seq == badSeq) {
          Init(seq);
        } else {
          badSeq = (seq + 1u) & 0xFFFFu;
          return;
        }
      }
    }
    ++received;
  }
  uint32_t ExtendedMax() const { return cycles + maxSeq; }
  int32_t Lost() const {
    const int64_t lost = static_cast<int64_t>(static_cast<uint32_t>(ExtendedMax() - baseSeq + 1)) - received;
    return static_cast<int32_t>(lost > 0x7FFFFF ? 0x7FFFFF : lost < -0x800000 ? -0x800000 : lost);
  }
};

// Statistics a peer's RTP drives stay in range (RFC 3550 A.1, A.3, A.8 compute them modulo 2^32):
// a video source whose timestamps alternate 0 and 0x80000000 1 ms apart has |D| = 2^31 - 90 at
// each packet (90 units of arrival less a transit step of -2^31, modulo 2^32), which the jitter
// approaches from below; the same steps in one millisecond give |D| = 2^31, past the largest int
// the statistic reads, which it reads at most; a source whose sequence steps by 0x7FFF (jumps,
// late packets, runs in order across many wraps) has the extended highest sequence and cumulative
// loss the RFC's own code gives. Each report block says the same.
TEST_F(RtcpTest, StatisticsOfAHostileSourceStayInRange) {
  const int64_t d = 2147483648ll - 90;
  struct Case {
    const char* what;
    bool video;
    int packets;
    uint16_t seqStep;
    uint32_t tsStep;
    uint32_t ms;  // between packets
    int64_t jitterLow, jitterHigh;
  } cases[] = {
      {"timestamps alternating 0 and 0x80000000", true, 1000, 1, 0x80000000u, 1, d - 15, d},
      {"timestamps alternating 0 and 0x80000000 in one millisecond", true, 1000, 1, 0x80000000u, 0,
       2147483647ll - 16, 2147483647ll},
      {"sequence numbers stepping by 0x7FFF", false, 200000, 0x7FFF, 160, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch(c.video);
    ASSERT_TRUE(ch.opened);
    Rfc3550Seq rfc;
    for (int i = 0; i < c.packets; ++i) {
      const uint16_t seq = static_cast<uint16_t>(c.seqStep * static_cast<uint32_t>(i));
      const std::string p = Rtp(seq, c.tsStep * static_cast<uint32_t>(i), 0x0BAD);
      ch.session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
      rfc.Update(seq);
      ZTFakeClockAdvance(c.ms);
    }
    const int jitter = ch.session.GetRTCPStatistics(4);
    EXPECT_GE(jitter, c.jitterLow);
    EXPECT_LE(jitter, c.jitterHigh);
    EXPECT_EQ(ch.session.GetRTCPStatistics(1), rfc.Lost()) << "cumulative lost";
    ch.sent.packets.clear();
    ReportNow(ch.session);
    ASSERT_FALSE(ch.sent.packets.empty());
    const std::string& rr = ch.sent.packets.back();
    ASSERT_EQ(static_cast<uint8_t>(rr[1]), 201);
    EXPECT_EQ(Be32(rr, 12) & 0xFFFFFF, static_cast<uint32_t>(rfc.Lost()) & 0xFFFFFF) << "cumulative lost";
    EXPECT_EQ(Be32(rr, 16), rfc.ExtendedMax()) << "extended highest sequence";
    EXPECT_EQ(Be32(rr, 20), static_cast<uint32_t>(jitter)) << "jitter";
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

// A report block about us (RFC 3550 6.4.1), from the peer's SR or RR: LSR, the middle 32 bits of
// the NTP time of the sender report of ours it echoes, and DLSR, 1/65536 s the peer held it.
std::string PeerBlock(uint32_t about, uint32_t lsr, uint32_t dlsr) {
  std::string s;
  for (uint32_t v : {about, 0x05000007u, 0x00010010u, 33u, lsr, dlsr}) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
  }
  return s;
}
std::string PeerRr(const std::vector<std::string>& blocks) {
  std::string s;
  s += static_cast<char>(0x80 | blocks.size());
  s += '\xC9';
  s += '\0';
  s += static_cast<char>(1 + 6 * blocks.size());
  s += std::string("\x99\x99\x99\x99", 4);
  for (const std::string& b : blocks) s += b;
  return s;
}

// The round trip (RFC 3550 6.4.1): arrival less the LSR and DLSR of the peer's block about our
// SSRC, whether in a sender or a receiver report, whichever of our recent sender reports it
// echoes; a block about another source, or with LSR 0 (no report of ours seen yet), says nothing.
TEST_F(RtcpTest, RoundTripFromTheBlockAboutUsInTheLastSenderReportItEchoes) {
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  const std::string p = Rtp(1, 160, 0xAAAA);
  session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
  ReportNow(session);
  ReportNow(session);
  ASSERT_EQ(sent.packets.size(), 2u);
  // The LSR each of our two reports gives, read from the reports as the peer reads them.
  auto lsrOf = [](const std::string& sr) { return Be32(sr, 8) << 16 | Be32(sr, 12) >> 16; };
  const uint32_t first = lsrOf(sent.packets[0]);
  const uint32_t second = lsrOf(sent.packets[1]);
  ASSERT_NE(first, second);
  ZTFakeClockAdvance(300);
  // The peer held each 100 ms: DLSR 100 x 65536 / 1000 = 6553.6 -> 6554.
  struct Case {
    const char* what;
    std::string compound;
    int rtt;
  } cases[] = {
      {"an RR echoing our last report", PeerRr({PeerBlock(0xAAAA, second, 6554)}), 200},
      {"an RR echoing the report before", PeerRr({PeerBlock(0xAAAA, first, 6554)}), 7500 + 200},
      {"an RR whose block about us comes second", PeerRr({PeerBlock(0x1234, 0, 0), PeerBlock(0xAAAA, second, 0)}),
       300},
      {"an SR echoing our last report", PeerSr(6554).substr(0, 28) + PeerBlock(0xAAAA, second, 6554), 200},
      {"LSR 0: nothing of ours seen", PeerRr({PeerBlock(0xAAAA, 0, 6554)}), -1},
      {"a block about another source", PeerRr({PeerBlock(0x1234, second, 0)}), -1},
  };
  int last = -1;
  for (const Case& c : cases) {
    tsRTCPSession::RTCPRecv(c.compound.data(), static_cast<unsigned>(c.compound.size()), &session);
    const int expected = c.rtt < 0 ? last : c.rtt;
    EXPECT_EQ(session.GetRTCPStatistics(0), expected) << c.what;
    last = session.GetRTCPStatistics(0);
  }
  EXPECT_EQ(session.GetRTCPStatistics(5), 7);
  EXPECT_EQ(session.GetRTCPStatistics(6), 5);
  EXPECT_EQ(session.GetRTCPStatistics(7), 0x10010);
  EXPECT_EQ(session.GetRTCPStatistics(8), 33);
}

// The report block (RFC 3550 6.4.1): the extended highest sequence is the highest received with
// its cycles, not the last one to arrive; DLSR counts the time since the peer's sender report
// in units of 1/65536 s, LSR is the middle 32 bits of that report's NTP time.
TEST_F(RtcpTest, ReportBlockHoldsTheHighestSequenceWithCyclesAndDlsrIn65536ths) {
  struct Case {
    const char* what;
    std::vector<uint16_t> arrivals;
    uint32_t highest;
    uint64_t sinceSrMs;
    uint32_t dlsr;
  } cases[] = {
      {"a reordered pair", {198, 199, 201, 200}, 201, 2000, 131072},
      {"a wrap, then a late packet of the old cycle", {65533, 65534, 0, 1, 65535, 2}, 0x10002, 1500, 98304},
      {"a repeated packet", {7, 8, 8}, 8, 250, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tsRTCPAudio session;
    Sent sent;
    ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
    for (uint16_t seq : c.arrivals) {
      const std::string p = Rtp(seq, 160u * seq, 0x1234);
      session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
    }
    ZTFakeClockAdvance(tsRTCPSession::kMinIntervalMs * 3 / 2 - c.sinceSrMs);
    const std::string sr = PeerSr(0);
    tsRTCPSession::RTCPRecv(sr.data(), static_cast<unsigned>(sr.size()), &session);
    ZTFakeClockAdvance(c.sinceSrMs);
    session.Poll(static_cast<qx_u32>(ZT_time_gettick()));
    ASSERT_EQ(sent.packets.size(), 1u);
    const std::string& rr = sent.packets[0];
    ASSERT_EQ(rr.size(), 56u);
    EXPECT_EQ(Be32(rr, 16), c.highest);
    EXPECT_EQ(Be32(rr, 24), ((3908988800u & 0xFFFF) << 16) | 0x4000u) << "LSR";
    EXPECT_EQ(Be32(rr, 28), c.dlsr);
    EXPECT_EQ(session.GetRTCPStatistics(3), c.arrivals.back()) << "the last sequence received";
  }
}

// The peer's reported sequence is written by the RTCP thread and read by the API thread (the
// ThreadSanitizer build checks the two meet on an atomic).
TEST_F(RtcpTest, PeerReportedSequenceIsReadWhileReportsArrive) {
  tsRTCPVideo session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  std::thread peer([&] {
    for (uint32_t seq = 1; seq <= 2000; ++seq) {
      std::string rr("\x81\xC9\x00\x07\x00\x00\x00\x09", 8);
      for (uint32_t v : {0xAAAAu, 0u, 0x30000u | seq, 0u, 0u, 0u}) {
        for (int i = 0; i < 4; ++i) rr += static_cast<char>(v >> (24 - 8 * i));
      }
      tsRTCPSession::RTCPRecv(rr.data(), static_cast<unsigned>(rr.size()), &session);
    }
  });
  int last = 0;
  for (int i = 0; i < 5000000 && last != 2000; ++i) {
    const int seen = session.GetPeerReportedSeq();
    EXPECT_GE(seen, last) << "reports arrive in order";
    last = seen;
  }
  peer.join();
  EXPECT_EQ(session.GetPeerReportedSeq(), 2000) << "the low 16 bits of the last";
}

// A stranger can send any number of bad compounds: each is refused, and the session writes one
// line a while about them, the next saying how many went unsaid.
TEST_F(RtcpTest, CompoundsLongerThanWhatArrivedAreRefusedWithOneLineAWhile) {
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
    EXPECT_FALSE(TsRtcpRead(heap.data(), static_cast<qx_u32>(heap.size()), &info)) << c.what;
  }
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  qxplatform::LogCaptureClear();
  for (int i = 0; i < 1000; ++i) {
    const std::string& p = cases[i % 3].packet;
    tsRTCPSession::RTCPRecv(p.data(), static_cast<unsigned>(p.size()), &session);
  }
  EXPECT_EQ(LineCount("Fail to RTCP parsing"), 1) << Dump();
  ZTFakeClockAdvance(10000);
  tsRTCPSession::RTCPRecv(cases[0].packet.data(), static_cast<unsigned>(cases[0].packet.size()), &session);
  EXPECT_EQ(LineCount("Fail to RTCP parsing"), 2) << Dump();
  EXPECT_TRUE(Logged("Fail to RTCP parsing (999 more like it in the last 10 s)")) << Dump();
  EXPECT_EQ(LineCount("Fail to decrypt an RTCP packet"), 0) << Dump();

  // The same for compounds SRTCP refuses.
  srtp_t ctx = Srtcp(ssrc_any_inbound, 3);
  ASSERT_NE(ctx, nullptr);
  tsRTCPAudio secure;
  Sent secureSent;
  secure.SetSrtpContext(nullptr, ctx);
  ASSERT_EQ(secure.Open(&Sent::Cb, &secureSent), 0);
  qxplatform::LogCaptureClear();
  std::string junk(60, '\x5A');
  junk[0] = '\x80';
  junk[1] = '\xC9';
  for (int i = 0; i < 1000; ++i) {
    junk[8] = static_cast<char>(i);
    tsRTCPSession::RTCPRecv(junk.data(), static_cast<unsigned>(junk.size()), &secure);
  }
  EXPECT_EQ(LineCount("Fail to decrypt an RTCP packet"), 1) << Dump();
  secure.Close();
  srtp_dealloc(ctx);
}

}  // namespace
