// The audio streamer in external transport mode: a call's frames go out as RTP through the
// application's sender and come back in through PutExtRtpData; the negotiated direction picks
// the sides; SRTP keys are checked and protect the packets (RFC 3711 80-bit tag); the
// keep-alive of a receive-only channel is the 20-byte RTP header until the first packet comes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "AudioTxRig.h"
#include "ExtWire.h"
#include "RtcpClock.h"
#include "RtpPeers.h"
#include "SLES/sles_test.h"
#include "ZtTestLog.h"
#include "tsAudioStreamer.h"

namespace {

// The by-hand guard is a fixture member, so it is in place before a test body starts and outlasts
// the streamers local to that body. Microphone frames therefore come only from the test's own
// SlesRecorderFill calls, which lets packet counts be exact.
class AudioStreamerTest : public ZtLogTest {
  qxplatform::SlesByHand byHand_;
};

using Wire = tmetest::ExtWire;

// Leaves the addresses as Pcmu gives them, which is enough when a sender callback carries the
// packets. Tests on real sockets add theirs with OnLoopback.
TS_Audio_Info Call(uint32_t direction) {
  TS_Audio_Info info = txtest::Pcmu(101);
  info.direction = direction;
  return info;
}

// Stops with a stand-in player finishing buffers, as the platform does.
void Stop(tsAudioStreamer* s) {
  // With the speaker driven by hand, no other thread finishes buffers while StreamStop runs on
  // this one, so the player has to keep going until it returns.
  std::atomic<bool> done(false);
  std::thread player([&done] {
    while (!done) {
      qxplatform::SlesPlayerFinish(nullptr, 0);
      usleep(1000);
    }
  });
  // EXPECT and not ASSERT: an early return here would destroy a joinable thread, which terminates
  // the process. The join also has to come before done goes out of scope, because the thread reads
  // it by reference.
  EXPECT_EQ(s->StreamStop(), 0);
  done = true;
  player.join();
}

// Both ends on 127.0.0.1, ours at the local port.
void OnLoopback(TS_Audio_Info* info, int local) {
  // Fills only the first four address bytes, in network order. The remote port is left to the
  // caller, since it belongs to whichever peer the test opened.
  info->addr.ipVersion = TS_MEDIA_IPV4;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(info->addr.localAddr, loopback, 4);
  memcpy(info->addr.remoteAddr, loopback, 4);
  info->addr.localPort = static_cast<uint16_t>(local);
}

TEST_F(AudioStreamerTest, CallFramesGoOutThroughTheSenderAndComeBackIn) {
  tsAudioStreamer s;
  Wire w;
  ASSERT_EQ(s.ChannelCreate(3), 0);
  const TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_SENDRECV);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  // The callbacks have to be set before StreamStart; the same call after it is expected to fail.
  ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  EXPECT_TRUE(Logged("This channel operates in external transport mode")) << Dump();
  EXPECT_EQ(s.GetState(), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  EXPECT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), -1) << "refused once initialised";
  for (int i = 0; i < 3; ++i) {
    // One frame is 160 samples, 20 ms at 8 kHz, handed over as 320 bytes. The offset of 160 * i
    // continues the sine where the previous frame ended.
    std::vector<int16_t> f = txtest::Sine(1000, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  }
  ASSERT_TRUE(w.WaitRtp(3));
  auto pk = w.TakeRtp();
  for (const std::string& p : pk) {
    // 12 bytes of RTP header and 160 of PCMU, one byte a sample.
    EXPECT_EQ(p.size(), 172u);
    EXPECT_EQ(txtest::Pt(p), 0);
    EXPECT_EQ(s.PutExtRtpData(p.data(), static_cast<unsigned>(p.size())), 0);
  }
  EXPECT_EQ(s.GetRTCPStatistics(3), txtest::Seq(pk.back())) << "highest sequence received";
  EXPECT_EQ(s.TxPause(), 0);
  EXPECT_EQ(s.RxPause(), 0);
  // The started bits 0x11 stay set while paused, with the paused bits added to them. Stopping then
  // clears the started bits and leaves the paused ones, as the check after Stop expects.
  EXPECT_EQ(s.GetState(), 0x1111);
  Stop(&s);
  EXPECT_EQ(s.GetState(), TS_MEDIA_STATE_TX_PAUSED | TS_MEDIA_STATE_RX_PAUSED);
  EXPECT_FALSE(s.IsInitialised());
  EXPECT_EQ(s.PutExtRtpData(pk[0].data(), static_cast<unsigned>(pk[0].size())), -1) << "not receiving";
}

TEST_F(AudioStreamerTest, OwnSocketsSendToTheRemoteAndReceiveFromIt) {
  tmetest::Collector peer;
  tsAudioStreamer s;
  ASSERT_EQ(s.ChannelCreate(1), 0);
  TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_SENDRECV);
  const int local = tmetest::FreeRtpPort();
  ASSERT_NE(local, 0);
  OnLoopback(&info, local);
  info.addr.remotePort = peer.port;
  peer.source = static_cast<uint16_t>(local);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  EXPECT_TRUE(Logged("local IP 127.0.0.1, Remote IP 127.0.0.1")) << Dump();
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> f = txtest::Sine(1000, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  }
  std::vector<std::string> got;
  char buf[2048];
  // The number of tries is bounded, so a lost frame ends in the size check below and not in an
  // endless wait.
  for (int tries = 0; tries < 20 && got.size() < 3; ++tries) {
    const ssize_t n = peer.Receive(buf, sizeof buf);
    if (n > 0) got.emplace_back(buf, static_cast<size_t>(n));
  }
  ASSERT_EQ(got.size(), 3u) << "three frames on the wire";
  for (const std::string& p : got) {
    EXPECT_EQ(p.size(), 172u);
    EXPECT_EQ(txtest::Pt(p), 0);
  }
  // From the remote address, a packet reaches the receive path on the transport's thread.
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(local));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string in = txtest::Rtp(0, 4242, 0, std::string(160, '\xFF'));
  // Polls for up to about a second (500 times 2 ms) and sends the packet again every 50 polls,
  // about 100 ms, as a datagram may be lost or come too early. Repeats do no harm: the highest
  // sequence stays 4242.
  for (int i = 0; i < 500 && s.GetRTCPStatistics(3) != 4242; ++i) {
    if (i % 50 == 0) sendto(peer.fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    usleep(2000);
  }
  EXPECT_EQ(s.GetRTCPStatistics(3), 4242) << "highest sequence received";
  Stop(&s);
}

// A receive-only start on its own sockets reports as a whole start does (RFC 3550 6.2, 6.4.2):
// the sender's report is read, so each receiver report echoes it (LSR, its NTP time's middle
// 32 bits; DLSR, 1/65536 s since it came), and receiver reports go on at the interval after
// the sender's RTP has stopped.
TEST_F(AudioStreamerTest, ReceiveOnlyStartReadsTheSendersReportAndReportsAtTheInterval) {
  // Declared before the streamer so that it is destroyed after it; the session's timing depends on
  // this clock throughout.
  tmetest::FakeClock clock;
  const int peerPort = tmetest::FreeRtpPort();
  ASSERT_NE(peerPort, 0);
  tmetest::Collector peerRtp(static_cast<uint16_t>(peerPort));
  // RTCP uses the port above RTP's on both ends, so the peer needs two neighbouring ports. The
  // check below confirms that the second one was really obtained.
  tmetest::Collector peerRtcp(static_cast<uint16_t>(peerPort + 1));
  ASSERT_EQ(peerRtcp.port, peerPort + 1);
  tsAudioStreamer s;
  ASSERT_EQ(s.ChannelCreate(1), 0);
  TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_RECVONLY);
  const int local = tmetest::FreeRtpPort();
  ASSERT_NE(local, 0);
  OnLoopback(&info, local);
  info.addr.remotePort = static_cast<uint16_t>(peerPort);
  peerRtcp.source = static_cast<uint16_t>(local);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.StartRx(), 0);
  auto to = [](int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  };
  const sockaddr_in rtpTo = to(local);
  const sockaddr_in rtcpTo = to(local + 1);
  for (uint16_t seq = 1; seq <= 10; ++seq) {
    const std::string in = txtest::Rtp(0, seq, 160u * seq, std::string(160, '\xFF'));
    sendto(peerRtp.fd, in.data(), in.size(), 0, reinterpret_cast<const sockaddr*>(&rtpTo), sizeof rtpTo);
  }
  // All ten packets must be counted before the clock moves, otherwise a report could carry a
  // highest sequence below 10.
  for (int i = 0; i < 2500 && s.GetRTCPStatistics(3) != 10; ++i) usleep(2000);
  ASSERT_EQ(s.GetRTCPStatistics(3), 10);
  // The sender's report: NTP time 0x11223344.55667788.
  std::string sr("\x80\xC8\x00\x06\x00\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88", 16);
  // Completes the report to 28 bytes, matching its length field of 6: (6 + 1) * 4. The zeros are
  // the RTP timestamp and the packet and octet counts. The first byte, 0x80, announces no report
  // blocks.
  sr += std::string(12, '\0');
  sendto(peerRtcp.fd, sr.data(), sr.size(), 0, reinterpret_cast<const sockaddr*>(&rtcpTo), sizeof rtcpTo);
  // Each interval's report: the first that echoes the sender's, then three more.
  std::vector<std::string> echoing;
  char buf[2048];
  for (int interval = 0; interval < 8 && echoing.size() < 4; ++interval) {
    // RFC 3550 6.3.1 draws each interval at random from 0.5 to 1.5 times the nominal one, so a
    // step of 1.5 times reaches the next report whatever was drawn.
    ZTFakeClockAdvance(tsRTCPSession::kMinIntervalMs * 3 / 2);
    // The interval's report, however late a loaded machine lets the timer send it.
    ssize_t n = -1;
    for (int wait = 0; wait < 10 && n <= 0; ++wait) n = peerRtcp.Receive(buf, sizeof buf);
    // An interval without a report is passed over; eight intervals are allowed for the four
    // reports wanted.
    if (n <= 0) continue;
    const std::string rr(buf, static_cast<size_t>(n));
    // 8 bytes of header and sender SSRC plus one 24-byte block, so the reads at offsets 24 and 28
    // stay inside the packet.
    ASSERT_GE(rr.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(rr[1]), 201) << "a receiver report";
    // Reports made before the sender's was read have LSR 0 and are skipped. After the first echo
    // every report is kept, even with LSR 0, so an echo that vanishes later fails the LSR check
    // below.
    if (!echoing.empty() || txtest::Be32(rr, 24) != 0) echoing.push_back(rr);
  }
  ASSERT_EQ(echoing.size(), 4u) << "receiver reports that echo the sender's, one an interval";
  for (size_t r = 0; r < echoing.size(); ++r) {
    const std::string& rr = echoing[r];
    ASSERT_EQ(static_cast<uint8_t>(rr[0]), 0x81) << "one block";
    // The SSRC happens to sit at offset 8 in both layouts: the first report block of an RR and the
    // RTP header.
    EXPECT_EQ(txtest::Be32(rr, 8), txtest::Be32(txtest::Rtp(0, 1, 0, ""), 8)) << "about the sender";
    EXPECT_EQ(txtest::Be32(rr, 16), 10u) << "its highest sequence";
    EXPECT_EQ(txtest::Be32(rr, 24), 0x33445566u) << "LSR";
    // The first may come at the instant the sender's report was read (DLSR 0).
    if (r > 0) {
      // The interval on the session's clock, which only the test moves: 7.5 s a report.
      EXPECT_EQ(txtest::Be32(rr, 28) - txtest::Be32(echoing[r - 1], 28), 7500u * 65536u / 1000u);
    }
  }
  Stop(&s);
}

// A send-only start reports from its own timer (RFC 3550 6.2) after its packets have stopped:
// sender reports at the interval with the count of what went out, and a receiver report once
// two have passed since the last packet (6.4).
TEST_F(AudioStreamerTest, SendOnlyStartReportsAtTheIntervalFromItsTimer) {
  tmetest::FakeClock clock;
  tsAudioStreamer s;
  Wire w;
  ASSERT_EQ(s.ChannelCreate(2), 0);
  const TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_SENDONLY);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(s.StartTx(), 0);
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> f = txtest::Sine(1000, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  }
  ASSERT_TRUE(w.WaitRtp(3));
  // Empties the wire and keeps the count, which the sender reports have to repeat.
  const size_t sent = w.TakeRtp().size();
  // The order matters: each pass moves the session one interval on, and the switch to a receiver
  // report is due only at the third.
  for (uint8_t type : {200, 200, 201}) {
    const std::vector<std::string> report = tmetest::RtcpAfterAnInterval(w);
    ASSERT_EQ(report.size(), 1u);
    ASSERT_GE(report[0].size(), 28u);
    EXPECT_EQ(static_cast<uint8_t>(report[0][1]), type);
    if (type == 200) {
      // Offset 20 follows the header, SSRC, NTP time and RTP timestamp (4 + 4 + 8 + 4 bytes).
      EXPECT_EQ(txtest::Be32(report[0], 20), sent) << "the packets sent";
    }
  }
  Stop(&s);
}

TEST_F(AudioStreamerTest, NegotiatedDirectionPicksTheSides) {
  // The low hex digit of the state is the sending side, the next one the receiving side.
  // StreamStart asks for both in each case, so only the negotiated direction can switch a side
  // off.
  struct Case {
    uint32_t direction;
    int state;
  } cases[] = {{TS_MEDIA_DIRECTION_SENDRECV, 0x11},
               {TS_MEDIA_DIRECTION_SENDONLY, 0x1},
               {TS_MEDIA_DIRECTION_RECVONLY, 0x10},
               {TS_MEDIA_DIRECTION_INACTIVE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    tsAudioStreamer s;
    Wire w;
    ASSERT_EQ(s.ChannelCreate(0), 0);
    TS_Audio_Info info = Call(c.direction);
    ASSERT_EQ(s.SetNegoInfo(&info), 0);
    ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
    ASSERT_EQ(s.StreamStart(true, true), 0);
    EXPECT_EQ(s.GetState(), c.state);
    EXPECT_TRUE(s.IsInitialised()) << "initialised even when inactive";
    Stop(&s);
  }
}

TEST_F(AudioStreamerTest, SecurityKeysAreCheckedAndProtectThePackets) {
  // 60 hex digits are 30 bytes: 16 of master key and 14 of salt.
  const std::string key(60, 'a');
  // The refused rows each spoil one thing: a length one off 60, a non-hex character at the last or
  // first place, or the algorithm number. Algorithm 4 is accepted with keys of the wrong length,
  // so they are not checked for it.
  struct Case {
    int algorithm;
    std::string tx, rx;
    int result;
    const char* log;
  } cases[] = {
      {0, std::string(59, 'a'), key, -1, "tx_hex_maxter_salt must be 60bytes hex string"},
      {0, key, std::string(61, 'a'), -1, "rx_hex_maxter_salt must be 60bytes hex string"},
      {0, std::string(59, 'a') + "g", key, -1, "Invalid hex character in the tx_hex_master_salt"},
      {0, key, "x" + std::string(59, '0'), -1, "Invalid hex character in the rx_hex_master_salt"},
      {7, key, key, -1, "invalid algorithm"},
      {4, "short", "", 0, nullptr},
      {3, key, key, 0, "This policy is NOT RECOMMENDED"},
      {1, key, key, 0, "See Section 7.5 of RFC 3711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    tsAudioStreamer s;
    ASSERT_EQ(s.ChannelCreate(0), 0);
    // Cleared for each case, so a line logged by an earlier row cannot satisfy this one.
    qxplatform::LogCaptureClear();
    EXPECT_EQ(s.SetSecurity(c.algorithm, true, true, c.tx.c_str(), c.rx.c_str()), c.result);
    if (c.log) {
      EXPECT_TRUE(Logged(c.log)) << Dump();
    }
  }
  tsAudioStreamer s;
  Wire w;
  ASSERT_EQ(s.ChannelCreate(0), 0);
  TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_SENDONLY);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  // The two directions get different keys, the second being the bytes of the first in reverse
  // order.
  ASSERT_EQ(s.SetSecurity(0, true, true, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d",
                          "1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100"),
            0);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  // Even algorithm 4 with empty keys, accepted before the start, is refused now.
  EXPECT_EQ(s.SetSecurity(4, false, false, "", ""), -1);
  EXPECT_TRUE(Logged("Cannot change security setting after channel initializing")) << Dump();
  std::vector<int16_t> f = txtest::Sine(1000, 160, 0);
  ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  ASSERT_TRUE(w.WaitRtp(1));
  auto pk = w.TakeRtp();
  EXPECT_EQ(pk[0].size(), 12u + 160u + 10u) << "AES-CM with an 80-bit HMAC-SHA1 tag";
  Stop(&s);
}

TEST_F(AudioStreamerTest, ReceiveOnlyKeepAliveIsTheBareHeaderUntilTheFirstPacket) {
  tsAudioStreamer s;
  Wire w;
  ASSERT_EQ(s.ChannelCreate(0), 0);
  EXPECT_EQ(s.SetKeepAlive(true, 0), -1);
  EXPECT_TRUE(Logged("KeepAlive interval value( 0 ) is invalid. KeepAlive will not be performed.")) << Dump();
  TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_RECVONLY);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(s.SetKeepAlive(true, 20), 0);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  ASSERT_TRUE(w.WaitRtp(2)) << "sent at once and again after the interval";
  // Version 2 and nothing else set. Each keep-alive must equal this string, so the sequence number
  // and timestamp do not advance between them.
  const std::string expected = std::string(1, '\x80') + std::string(19, '\0');
  for (const std::string& p : w.TakeRtp()) EXPECT_EQ(p, expected);
  const std::string in = txtest::Rtp(0, 1, 0, std::string(160, '\xFF'));
  ASSERT_EQ(s.PutExtRtpData(in.data(), static_cast<unsigned>(in.size())), 0);
  // Discards keep-alives sent before the packet arrived; left in place, they would be counted
  // after the sleep.
  w.TakeRtp();
  usleep(100 * 1000);
  EXPECT_EQ(w.RtpCount(), 0u) << "the first received packet ends the keep-alive";
  Stop(&s);
}

TEST_F(AudioStreamerTest, BadArgumentsAreRefusedWithTheirLines) {
  tsAudioStreamer s;
  Wire w;
  EXPECT_EQ(s.TxPause(), -1) << "no send path before creation";
  // 0 is also a possible real value, so the log line is what shows that there was no session to
  // ask.
  EXPECT_EQ(s.GetRTCPStatistics(0), 0);
  EXPECT_TRUE(Logged("m_RTCP is NULL.")) << Dump();
  ASSERT_EQ(s.ChannelCreate(0), 0);
  EXPECT_EQ(s.SetNegoInfo(nullptr), -1);
  EXPECT_TRUE(Logged("QX_Audio_Format is NULL")) << Dump();
  // Each call spoils one function pointer and leaves the other valid, so the logged name shows
  // which check refused it.
  EXPECT_EQ(s.SetExtCallback(nullptr, &w, Wire::Rtcp, &w), -1);
  EXPECT_TRUE(Logged("<<BAD PTR>> cbRtp(0x0)")) << Dump();
  EXPECT_EQ(s.SetExtCallback(Wire::Rtp, &w, nullptr, &w), -1);
  EXPECT_TRUE(Logged("<<BAD PTR>> cbRtcp(0x0)")) << Dump();
  const unsigned char tos = 0xB8;
  EXPECT_EQ(s.SetSocketOption(0, 1, &tos, 1), -1);
  EXPECT_TRUE(Logged("Not defined Socket Option")) << Dump();
  EXPECT_EQ(s.SetSocketOption(2, 0, &tos, 1), -1);
  EXPECT_EQ(s.SetSocketOption(0, 0, &tos, 1), 0) << "kept for the initialisation";
  EXPECT_EQ(s.SetProperty(30001, 3), 0) << "no effect on PCMU, still 0";
  // An unknown property also returns 0; only the log tells it from a known one.
  EXPECT_EQ(s.SetProperty(12345, 0), 0);
  EXPECT_TRUE(Logged("Not defined property")) << Dump();
  TS_Audio_Info info = Call(TS_MEDIA_DIRECTION_SENDRECV);
  // SetNegoInfo accepts a ptime of 0, and the error appears only when StreamStart initialises the
  // channel. The failed start leaves the streamer uninitialised, so this test ends without Stop.
  info.ptime = 0;
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  EXPECT_EQ(s.StreamStart(true, true), -1);
  EXPECT_TRUE(Logged("ptime is not valid : 0")) << Dump();
  EXPECT_TRUE(Logged("Channelinit is failed.")) << Dump();
  EXPECT_FALSE(s.IsInitialised());
  EXPECT_EQ(s.GetCodecCnt(), tcController::getAudioCodecCnt());
}

}  // namespace
