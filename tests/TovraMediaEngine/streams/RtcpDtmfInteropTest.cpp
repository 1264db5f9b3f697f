// RTCP and DTMF against tshark and ffmpeg: tshark's RTCP dissector reads our sender and
// receiver report compounds with the fields we wrote; the sender report ffmpeg sends beside
// its RTP stream is read by us into the fields tshark shows; a digit string sent through the
// DTMF manager is read by tshark as the same events with their durations and end packets.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CRtp1889.h"
#include "PcapWriter.h"
#include "RtcpClock.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "ZTClockSeam.h"
#include "ZTPlatform.h"
#include "ZtTestLog.h"
#include "tsDTMFManager.h"
#include "tsRTCPSession.h"

namespace {

using RtcpDtmfInterop = ZtLogTest;

struct Sent {
  std::vector<std::string> packets;
  std::vector<uint64_t> times;  // the session's clock's, when each went
  static void Cb(const void* p, unsigned n, void* user) {
    static_cast<Sent*>(user)->packets.emplace_back(static_cast<const char*>(p), n);
    static_cast<Sent*>(user)->times.push_back(ZTMonotonicTick());
  }
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// tshark's fields of each datagram, one row per packet, columns split on ';'.
std::vector<std::vector<std::string>> Tshark(const std::vector<std::string>& datagrams, uint16_t port,
                                             const std::string& decodeAs, const std::vector<std::string>& fields,
                                             const std::vector<std::string>& extra = {}) {
  tmetest::ScratchDir dir;
  const std::string pcap = dir.File("p.pcap");
  EXPECT_TRUE(tmetest::WritePcap(pcap, datagrams, port));
  std::vector<std::string> argv = {"tshark", "-r", pcap, "-d", "udp.port==" + std::to_string(port) + "," + decodeAs};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"-T", "fields", "-E", "separator=;"});
  for (const std::string& f : fields) {
    argv.push_back("-e");
    argv.push_back(f);
  }
  std::string out;
  EXPECT_EQ(tmetest::RunTool(argv, &out), 0) << out;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(out, '\n')) {
    // Field rows start with a number; tshark's own notices do not.
    if (!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) rows.push_back(Split(line, ';'));
  }
  return rows;
}

const std::vector<std::string> kRtcpFields = {"rtcp.pt",           "rtcp.senderssrc",        "rtcp.timestamp.ntp.msw",
                                              "rtcp.timestamp.rtp", "rtcp.sender.packetcount", "rtcp.sender.octetcount",
                                              "rtcp.ssrc.identifier", "rtcp.ssrc.fraction",   "rtcp.ssrc.cum_nr",
                                              "rtcp.ssrc.high_seq",   "rtcp.ssrc.high_cycles", "rtcp.ssrc.jitter",
                                              "rtcp.ssrc.lsr",        "rtcp.ssrc.dlsr",        "rtcp.sdes.text"};

TEST_F(RtcpDtmfInterop, TsharkReadsOurSenderAndReceiverReports) {
  tsRtcpPacket p;
  Sent sent;
  ASSERT_EQ(p.Create(&Sent::Cb, &sent), 0);
  const TRReport r = {0xCAFEBABE, 3, 64, 1234, 17, 0x11223344, 0x00055667};
  ASSERT_EQ(p.SendSR(0x01020304, 8000, 200, 32000, r), 1);
  TRReport rr = r;
  rr.highestSeq = 0x10005;  // one cycle on
  ASSERT_EQ(p.SendRR(rr), 0);
  const auto rows = Tshark(sent.packets, 5005, "rtcp", kRtcpFields);
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string>& sr = rows[0];
  EXPECT_EQ(sr[0], "200,202");
  EXPECT_EQ(sr[1], "0x01020304");
  EXPECT_EQ(sr[3], "8000");
  EXPECT_EQ(sr[4], "200");
  EXPECT_EQ(sr[5], "32000");
  EXPECT_EQ(sr[6], "0xcafebabe,0x01020304") << "report block and SDES chunk";
  EXPECT_EQ(sr[7], "64");
  EXPECT_EQ(sr[8], "3");
  EXPECT_EQ(sr[9], "1234");
  EXPECT_EQ(sr[10], "0");
  EXPECT_EQ(sr[11], "17");
  EXPECT_EQ(sr[12], "287454020") << "LSR 0x11223344";
  EXPECT_EQ(sr[13], "349799") << "DLSR 0x55667";
  EXPECT_EQ(sr[14], "PC CHANNEL #0");
  const std::vector<std::string>& r2 = rows[1];
  EXPECT_EQ(r2[0], "201,202");
  EXPECT_EQ(r2[9], "5");
  EXPECT_EQ(r2[10], "1") << "the cycle count";
  EXPECT_EQ(r2[7], "64") << "receiver reports carry the fraction lost too";
}

using tmetest::ReportNow;

std::string Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, size_t size = 172) {
  std::string p(size, '\0');
  p[0] = '\x80';
  p[2] = static_cast<char>(seq >> 8);
  p[3] = static_cast<char>(seq);
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<char>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
  return p;
}

// Two sender reports of a session, read by tshark: the NTP time's fraction in units of 2^-32 s,
// and the fraction lost of each interval (300 of 500 lost before the first, none before the
// second).
TEST_F(RtcpDtmfInterop, TsharkReadsOurSenderReportTimeAndLossPerInterval) {
  ZTFakeClockInstall(1700000000005ull - tsRTCPSession::kMinIntervalMs * 3 / 2);
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  int sentSeq = 0;
  auto receive = [&](int from, int to) {
    for (int seq = from; seq <= to; ++seq) {
      const std::string p = Rtp(static_cast<uint16_t>(seq), 0, 9);
      session.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
    }
  };
  auto report = [&]() {
    const std::string p = Rtp(static_cast<uint16_t>(++sentSeq), 0, 7);
    session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
    ReportNow(session);
  };
  receive(1, 100);
  receive(401, 500);
  report();
  receive(501, 700);
  report();
  ZTFakeClockRemove();
  ASSERT_EQ(sent.packets.size(), 2u);
  const auto rows = Tshark(sent.packets, 5005, "rtcp",
                           {"rtcp.timestamp.ntp.msw", "rtcp.timestamp.ntp.lsw", "rtcp.ssrc.fraction", "rtcp.ssrc.cum_nr"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], std::to_string(1700000000u + 2208988800u));
  EXPECT_EQ(rows[0][1], std::to_string((5ull << 32) / 1000)) << "5 ms";
  EXPECT_EQ(rows[0][2], std::to_string(300 * 256 / 500));
  EXPECT_EQ(rows[0][3], "300");
  EXPECT_EQ(rows[1][0], std::to_string(1700000007u + 2208988800u));
  EXPECT_EQ(rows[1][2], "0") << "a clean interval";
  EXPECT_EQ(rows[1][3], "300");
}

// Our sender counts start again with a new SSRC (RFC 3550 6.4.1), as after the send path
// started again: 269 packets of 160 octets under one SSRC, a report, then 80 under another;
// tshark reads each report's SSRC with only the packets and octets sent under it.
TEST_F(RtcpDtmfInterop, TsharkReadsSenderCountsThatStartAgainWithANewSsrc) {
  tmetest::FakeClock clock;
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  struct Run {
    uint32_t ssrc;
    int packets;
  } runs[] = {{0x5EAD0001, 269}, {0x5EAD0002, 80}};
  for (const Run& r : runs) {
    for (int i = 0; i < r.packets; ++i) {
      const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, r.ssrc);
      session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
    }
    ReportNow(session);
  }
  ASSERT_EQ(sent.packets.size(), 2u);
  const auto rows = Tshark(sent.packets, 5005, "rtcp",
                           {"rtcp.pt", "rtcp.senderssrc", "rtcp.sender.packetcount", "rtcp.sender.octetcount"});
  ASSERT_EQ(rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    char ssrc[16];
    snprintf(ssrc, sizeof ssrc, "0x%08x", runs[i].ssrc);
    EXPECT_EQ(rows[i][0], "200,202");
    EXPECT_EQ(rows[i][1], ssrc);
    EXPECT_EQ(rows[i][2], std::to_string(runs[i].packets));
    EXPECT_EQ(rows[i][3], std::to_string(runs[i].packets * 160));
  }
}

// tshark reads the reports of channels that do not send: an audio channel on hold after 4 s of
// sending receives 1,500 packets in 30 s and sends receiver reports at the interval (RFC 3550
// 6.2: 5 s on average); the extended highest sequence is the highest received with its cycles
// after a wrap and a reordered pair, DLSR counts 1/65536 s since the peer's sender report, and
// the interarrival jitter of a regular 30 frames/s video stream is about 0 (RFC 3550 6.4.1).
TEST_F(RtcpDtmfInterop, TsharkReadsReceiverReportsOnHoldWithHighestSequenceDlsrAndVideoJitter) {
  ZTFakeClockInstall(1700000000000ull);
  tsRTCPAudio audio;
  Sent sent;
  ASSERT_EQ(audio.Open(&Sent::Cb, &sent), 0);
  // 4 s of both ways, then only receiving; sequence numbers from 65000 wrap, and the last two
  // arrive the wrong way round.
  const int total = 1500 + 200;
  std::vector<uint16_t> order;
  for (int i = 0; i < total; ++i) order.push_back(static_cast<uint16_t>(65000 + i));
  std::swap(order[total - 1], order[total - 2]);
  for (int i = 0; i < total; ++i) {
    if (i < 200) {
      const std::string p = Rtp(static_cast<uint16_t>(i), 160u * i, 0x5EAD);
      audio.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
    }
    const std::string p = Rtp(order[i], 160u * i, 0xFACE);
    audio.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
    if (i == total - 1) break;
    ZTFakeClockAdvance(20);
  }
  const size_t held = sent.packets.size();
  // The peer's sender report, and our report 2 s after it (due by then: 7.5 s since the last
  // packet).
  ZTFakeClockAdvance(5500);
  const std::string sr = std::string("\x80\xC8\x00\x06\x00\x00\xFA\xCE", 8) + std::string(20, '\x01');
  tsRTCPSession::RTCPRecv(sr.data(), static_cast<unsigned>(sr.size()), &audio);
  ZTFakeClockAdvance(2000);
  audio.Poll(static_cast<qx_u32>(ZT_time_gettick()));
  ASSERT_EQ(sent.packets.size(), held + 1) << "the one due by then";
  const auto rows = Tshark(sent.packets, 5005, "rtcp",
                           {"rtcp.pt", "rtcp.senderssrc", "rtcp.ssrc.identifier", "rtcp.ssrc.high_seq",
                            "rtcp.ssrc.high_cycles", "rtcp.ssrc.dlsr"});
  ASSERT_EQ(rows.size(), sent.packets.size());
  // Sender reports until two reports have passed since the last packet sent (RFC 3550 6.4),
  // receiver reports from then on, never more than 7.5 s apart.
  const uint64_t start = 1700000000000ull;
  const uint64_t lastSent = start + 199 * 20;
  int receiverReports = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (sent.times[r] > lastSent + 2 * 7500) {
      EXPECT_EQ(rows[r][0], "201,202") << "at " << sent.times[r] - start;
    }
    if (rows[r][0] == "201,202") ++receiverReports;
    if (r > 0 && r + 1 < rows.size()) {
      EXPECT_LE(sent.times[r] - sent.times[r - 1], 7500u + 20u);
    }
  }
  EXPECT_GE(sent.times.back() - lastSent, 30000u);
  EXPECT_GE(receiverReports, 2);
  const std::vector<std::string>& last = rows.back();
  EXPECT_EQ(last[0], "201,202") << "on hold: a receiver report";
  EXPECT_EQ(last[1], "0x00005ead") << "under the SSRC our RTP had";
  EXPECT_EQ(last[2], "0x0000face,0x00005ead");
  EXPECT_EQ(last[3], std::to_string((65000 + total - 1) & 0xFFFF)) << "the highest, not the last to arrive";
  EXPECT_EQ(last[4], "1");
  EXPECT_EQ(last[5], "131072") << "2 s in units of 1/65536 s";

  tsRTCPVideo video;
  Sent videoSent;
  ASSERT_EQ(video.Open(&Sent::Cb, &videoSent), 0);
  const int advance[] = {33, 33, 34};
  uint16_t seq = 0;
  for (uint32_t frame = 0; frame < 300; ++frame) {
    for (int k = 0; k < 4; ++k) {
      const std::string p = Rtp(seq++, 3000u * frame, 0xC0DE, 1200);
      video.SetRemoteRTP(p.data(), static_cast<unsigned>(p.size()));
    }
    ZTFakeClockAdvance(static_cast<uint64_t>(advance[frame % 3]));
  }
  ReportNow(video);
  ZTFakeClockRemove();
  ASSERT_GE(videoSent.packets.size(), 1u);
  const auto jitter = Tshark({videoSent.packets.back()}, 5005, "rtcp", {"rtcp.pt", "rtcp.ssrc.jitter"});
  ASSERT_EQ(jitter.size(), 1u);
  EXPECT_EQ(jitter[0][0], "201,202");
  EXPECT_LT(std::stoi(jitter[0][1]), 90) << "within the millisecond of the arrival clock, at 90 kHz";
}

// The wall clock stepped back an hour and later on half an hour (an administrator, a time
// daemon) while a call runs both ways: reports go on at the interval on the clock nobody steps
// (RFC 3550 6.3), their NTP time follows the wall clock (RFC 3550 4), and the interarrival jitter
// of the regular stream stays 0 (6.4.1), as tshark reads them.
TEST_F(RtcpDtmfInterop, TsharkReadsReportsThatGoOnAtTheIntervalAcrossStepsOfTheWallClock) {
  const uint64_t start = 1700000000000ull;
  tmetest::FakeClock clock(start);
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  struct Step {
    uint32_t atMs;
    int64_t byMs;
  } steps[] = {{20000, -3600000}, {40000, 1800000}};
  const uint32_t step = 20;
  const uint32_t packets = 60000 / step;
  int64_t wallStep = 0;
  std::vector<int64_t> wallStepAt;  // the wall clock's step when each report went
  for (uint32_t i = 0; i < packets; ++i) {
    for (const Step& s : steps) {
      if (i * step == s.atMs) {
        ZTFakeClockStepWall(s.byMs);
        wallStep += s.byMs;
      }
    }
    const std::string out = Rtp(static_cast<uint16_t>(i), 160u * i, 0x5EAD);
    session.SetLocalRTP(out.data(), static_cast<unsigned>(out.size()));
    const std::string in = Rtp(static_cast<uint16_t>(500 + i), 160u * i, 0xFACE);
    session.SetRemoteRTP(in.data(), static_cast<unsigned>(in.size()));
    while (wallStepAt.size() < sent.packets.size()) wallStepAt.push_back(wallStep);
    ZTFakeClockAdvance(step);
  }
  ASSERT_GE(sent.packets.size(), 60000u / 7500u);
  const auto rows = Tshark(sent.packets, 5005, "rtcp", {"rtcp.pt", "rtcp.timestamp.ntp.msw", "rtcp.ssrc.jitter"});
  ASSERT_EQ(rows.size(), sent.packets.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const uint64_t at = sent.times[r] - start;
    SCOPED_TRACE("the report at " + std::to_string(at) + " ms");
    if (r > 0) {
      EXPECT_LE(sent.times[r] - sent.times[r - 1], 7500u + step);
    }
    EXPECT_EQ(rows[r][0], "200,202");
    const int64_t wall = static_cast<int64_t>(sent.times[r]) + wallStepAt[r];
    EXPECT_EQ(rows[r][1], std::to_string(static_cast<uint32_t>(wall / 1000 + 2208988800ll)));
    EXPECT_EQ(rows[r][2], "0") << "a regular stream";
  }
  EXPECT_LE(start + packets * step - sent.times.back(), 7500u + step) << "still reporting at the end";
}

// A new remote source (RFC 3550 A.1, 6.4.1): after source A, across a sequence wrap with one
// packet in ten lost and jittery arrivals, a lossless regular source B starting at 20,000 is
// reported from its first packet: no loss, its own highest sequence without A's cycles, jitter
// 0, the LSR of B's sender report; five late packets of A among B's change nothing. tshark
// reads the receiver report.
TEST_F(RtcpDtmfInterop, TsharkReadsTheStatisticsOfANewSourceFromItsFirstPacket) {
  tmetest::FakeClock clock;
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  for (uint32_t i = 0; i < 3000; ++i) {
    if (i % 10 != 9) {
      const std::string a = Rtp(static_cast<uint16_t>(64000 + i), 160u * i, 0xAAAA);
      session.SetRemoteRTP(a.data(), static_cast<unsigned>(a.size()));
    }
    ZTFakeClockAdvance(i % 2 ? 5 : 35);
  }
  ASSERT_GT(session.GetRTCPStatistics(1), 0) << "A lost packets";
  const uint32_t b0 = 900000;
  for (uint32_t i = 0; i < 400; ++i) {
    const std::string b = Rtp(static_cast<uint16_t>(20000 + i), b0 + 160u * i, 0xBBBB);
    session.SetRemoteRTP(b.data(), static_cast<unsigned>(b.size()));
    if (i == 0) {
      // B's sender report, come before its RTP has passed probation: its LSR is B's own.
      std::string sr = std::string("\x80\xC8\x00\x06\x00\x00\xBB\xBB\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 16);
      sr += std::string(12, '\0');
      tsRTCPSession::RTCPRecv(sr.data(), static_cast<unsigned>(sr.size()), &session);
    }
    if (i >= 3 && i < 8) {
      const uint32_t late = 2990 + i;
      const std::string a = Rtp(static_cast<uint16_t>(64000 + late), 160u * late, 0xAAAA);
      session.SetRemoteRTP(a.data(), static_cast<unsigned>(a.size()));
    }
    ZTFakeClockAdvance(20);
  }
  EXPECT_EQ(session.GetRTCPStatistics(1), 0) << "cumulative lost";
  EXPECT_EQ(session.GetRTCPStatistics(4), 0) << "jitter";
  EXPECT_EQ(session.GetRTCPStatistics(3), 20399) << "the last sequence received";
  sent.packets.clear();
  ReportNow(session);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(session.GetRTCPStatistics(2), 0) << "fraction lost";
  const auto rows = Tshark(sent.packets, 5005, "rtcp",
                           {"rtcp.pt", "rtcp.ssrc.identifier", "rtcp.ssrc.fraction", "rtcp.ssrc.cum_nr",
                            "rtcp.ssrc.high_seq", "rtcp.ssrc.high_cycles", "rtcp.ssrc.jitter", "rtcp.ssrc.lsr"});
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<std::string>& rr = rows[0];
  EXPECT_EQ(rr[0], "201,202");
  EXPECT_EQ(rr[1].substr(0, 10), "0x0000bbbb");
  EXPECT_EQ(rr[2], "0");
  EXPECT_EQ(rr[3], "0");
  EXPECT_EQ(rr[4], "20399");
  EXPECT_EQ(rr[5], "0");
  EXPECT_EQ(rr[6], "0");
  EXPECT_EQ(rr[7], std::to_string(0x56789ABCu)) << "the middle 32 bits of B's NTP time";
}

// The round trip from a peer that only receives (RFC 3550 6.4.1): its receiver report's block
// about us echoes, as LSR, the middle 32 bits of the NTP time tshark reads in our sender report,
// held DLSR = 250 ms; arriving 400 ms after our report, the round trip is 150 ms.
TEST_F(RtcpDtmfInterop, RoundTripFromTheReceiverReportOfAPeerEchoingTheSenderReportTsharkReads) {
  tmetest::FakeClock clock(1700000000123ull);
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  const std::string p = Rtp(1, 160, 0x5EAD);
  session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
  ReportNow(session);
  ASSERT_EQ(sent.packets.size(), 1u);
  const auto rows =
      Tshark(sent.packets, 5005, "rtcp", {"rtcp.senderssrc", "rtcp.timestamp.ntp.msw", "rtcp.timestamp.ntp.lsw"});
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0][0], "0x00005ead");
  const uint32_t seconds = static_cast<uint32_t>(std::stoul(rows[0][1]));
  const uint32_t fraction = static_cast<uint32_t>(std::stoul(rows[0][2]));
  const uint32_t lsr = seconds << 16 | fraction >> 16;
  ZTFakeClockAdvance(400);
  std::string rr("\x81\xC9\x00\x07\x0B\x0B\x0B\x0B", 8);
  for (uint32_t v : {0x5EADu, 0u, 100u, 0u, lsr, 250u * 65536u / 1000u}) {
    for (int i = 0; i < 4; ++i) rr += static_cast<char>(v >> (24 - 8 * i));
  }
  tsRTCPSession::RTCPRecv(rr.data(), static_cast<unsigned>(rr.size()), &session);
  EXPECT_EQ(session.GetRTCPStatistics(0), 150);
}

TEST_F(RtcpDtmfInterop, FfmpegSenderReportReadsAsTsharkShowsIt) {
  tmetest::ScratchDir dir;
  const std::string wav = dir.File("s.wav");
  std::string log;
  ASSERT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=1", "-ac", "1", wav},
                            &log),
            0)
      << log;
  const int port = tmetest::FreeRtpPort();
  ASSERT_NE(port, 0);
  tmetest::Collector rtp(static_cast<uint16_t>(port));
  tmetest::Collector rtcp(static_cast<uint16_t>(port + 1));
  ASSERT_EQ(rtcp.port, port + 1);
  rtcp.source = static_cast<uint16_t>(qxtest::FreeLoopbackPort(true));
  rtp.source = rtcp.source;
  qxtest::PeerProcess ff;
  ASSERT_TRUE(ff.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", wav, "-c:a", "pcm_mulaw",
                        "-f", "rtp", rtp.Url("rtp")}));
  const std::vector<std::string> reports = rtcp.Collect(ff);
  ASSERT_GE(reports.size(), 1u) << "ffmpeg sends a sender report with its first packet";
  std::vector<uint8_t> heap(reports[0].begin(), reports[0].end());
  TsRtcpInfo info;
  ASSERT_TRUE(TsRtcpRead(heap.data(), static_cast<qx_u32>(heap.size()), &info));
  ASSERT_TRUE(info.haveSR);
  const auto rows = Tshark({reports[0]}, 5005, "rtcp",
                           {"rtcp.senderssrc", "rtcp.timestamp.ntp.msw", "rtcp.timestamp.ntp.lsw", "rtcp.timestamp.rtp",
                            "rtcp.sender.packetcount", "rtcp.sender.octetcount"});
  ASSERT_EQ(rows.size(), 1u);
  char ssrc[16];
  snprintf(ssrc, sizeof ssrc, "0x%08x", info.srSsrc);
  EXPECT_EQ(rows[0][0], ssrc);
  EXPECT_EQ(rows[0][1], std::to_string(info.ntpSeconds));
  EXPECT_EQ(rows[0][2], std::to_string(info.ntpFraction));
  EXPECT_EQ(rows[0][3], std::to_string(info.rtpTimestamp));
  EXPECT_EQ(rows[0][4], std::to_string(info.packetCount));
  EXPECT_EQ(rows[0][5], std::to_string(info.octetCount));
  // A session takes the middle 32 bits of that NTP time as LSR for its next report.
  ZTFakeClockInstall(1700000000000ull);
  tsRTCPAudio session;
  Sent sent;
  ASSERT_EQ(session.Open(&Sent::Cb, &sent), 0);
  tsRTCPSession::RTCPRecv(heap.data(), static_cast<unsigned>(heap.size()), &session);
  const std::string theirs = Rtp(1, info.rtpTimestamp, info.srSsrc);
  session.SetRemoteRTP(theirs.data(), static_cast<unsigned>(theirs.size()));
  const std::string p = Rtp(1, 0, 3);
  session.SetLocalRTP(p.data(), static_cast<unsigned>(p.size()));
  ReportNow(session);
  ZTFakeClockRemove();
  ASSERT_EQ(sent.packets.size(), 1u) << Dump();
  const auto ours = Tshark(sent.packets, 5005, "rtcp", {"rtcp.ssrc.lsr"});
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0][0], std::to_string((info.ntpSeconds << 16) | (info.ntpFraction >> 16)));
}

TEST_F(RtcpDtmfInterop, DigitsSentThroughTheManagerReadAsTheSameEvents) {
  tsDTMFManager m;
  ASSERT_EQ(m.Create(101, 8000, 20, 10, 9), 0);
  const int digits[] = {1, 11, 9};
  for (int d : digits) ASSERT_EQ(m.DtmfStart(d), 0);
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = {};
  info.payloadType = 0;
  info.framesPerSecond = 50;
  info.sampleRate = 8000;
  info.eventPayloadType = 101;
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  std::vector<std::string> packets;
  int16_t frame[160] = {0};
  for (int f = 0; f < 3 * 17; ++f) {
    uint8_t payload[4];
    const int kind = m.GetDTMFData(frame, sizeof frame, payload, 0);
    uint8_t* pkt = nullptr;
    int len = 0;
    if (kind == TS_DTMF_NONE) {
      uint8_t voice[160];
      memset(voice, 0xFF, sizeof voice);
      ASSERT_GT(enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE), 0);
    } else {
      const int frameKind = kind == TS_DTMF_FIRST ? TR_FRAME_EVENT_START : (kind == TS_DTMF_END ? TR_FRAME_EVENT_END : TR_FRAME_EVENT);
      ASSERT_GT(enc.Encode(payload, 4, &pkt, &len, frameKind), 0);
    }
    packets.emplace_back(reinterpret_cast<char*>(pkt), static_cast<size_t>(len));
  }
  const auto rows = Tshark(packets, 5004, "rtp",
                           {"rtp.p_type", "rtp.marker", "rtp.timestamp", "rtpevent.event_id", "rtpevent.end_of_event",
                            "rtpevent.volume", "rtpevent.duration"},
                           {"-o", "rtpevent.event_payload_type_value:101"});
  ASSERT_EQ(rows.size(), packets.size());
  auto flag = [](const std::string& v) { return v == "1" || v == "True"; };
  for (int k = 0; k < 3; ++k) {
    const std::string firstTs = rows[k * 17][2];
    for (int i = 0; i < 12; ++i) {
      const std::vector<std::string>& r = rows[k * 17 + i];
      EXPECT_EQ(r[0], "101");
      EXPECT_EQ(flag(r[1]), i == 0) << "marker on the first packet";
      EXPECT_EQ(r[2], firstTs) << "one timestamp per event";
      EXPECT_EQ(r[3], std::to_string(digits[k]));
      EXPECT_EQ(flag(r[4]), i >= 9) << "three end packets";
      EXPECT_EQ(r[5], "10");
      EXPECT_EQ(r[6], std::to_string(160 * (i < 9 ? i + 1 : 9)));
    }
    for (int i = 12; i < 17; ++i) EXPECT_EQ(rows[k * 17 + i][0], "0") << "five frames of audio";
  }
}

}  // namespace
