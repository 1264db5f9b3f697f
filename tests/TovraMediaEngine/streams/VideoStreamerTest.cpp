// The video streamer with a stand-in camera and display: sent frames come back through
// PutExtRtpData and are shown, and travel between two channels on their own loopback sockets; the negotiated direction picks the
// sides; a receive-only channel sends the 20-byte keep-alive until media comes and a receiver
// report (RFC 3550 6.4.2) at the report interval; each SRTP algorithm protects RTP and RTCP as
// an independent libsrtp context of the RFC 3711 / RFC 4568 suite expects (80-bit SRTCP tag for
// video under the 32-bit suite); properties; a send side started after the receive side sends
// sender reports and keeps sending when the receive side stops.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "RtcpClock.h"
#include "RtpPeers.h"
#include "VideoRig.h"
#include "ZTBuffer.h"
#include "ZTClockSeam.h"
#include "ZtTestLog.h"
#include "tsRTCPSession.h"
#include "tsStreamerSetup.h"
#include "tsVideoStreamer.h"

namespace {

// Runs the video streamer through its public calls, with a fake device as camera and display. Open
// prepares a channel (create, negotiated record, callbacks) and must come before a start, because
// callbacks are refused once the channel is initialised. After that, a frame given to the device
// leaves as packets, which a test reads from Wire, feeds back in, or lets travel over real
// sockets. Tests that wait for RTCP reports hold a FakeClock, so report timing does not depend on
// real time. Where a test has a device, it is declared before the streamer and so outlives it.
class VideoStreamerTest : public ZtLogTest {};

using tmetest::FakeClock;

const int kW = 176;
const int kH = 144;

using vtest::Wire;

using tmetest::RtcpAfterAnInterval;

// Returns void because the ASSERT macros need it; a failure here ends only this function, not the
// calling test. Registering both callbacks is what puts the channel in external transport mode:
// the loopback test leaves them out and gets sockets.
void Open(tsVideoStreamer* s, Wire* w, uint32_t direction, int channel = 0) {
  ASSERT_EQ(s->ChannelCreate(channel), 0);
  const TS_Video_Info info = vtest::H264(kW, kH, direction);
  ASSERT_EQ(s->SetNegoInfo(&info), 0);
  ASSERT_EQ(s->SetExtCallback(Wire::Rtp, w, Wire::Rtcp, w), 0);
}

// A hand-built H.264 packet (RFC 3550 header, one non-IDR slice NAL unit).
std::string Packet(uint16_t seq, uint32_t ts) {
  // The explicit length 4 keeps the zero byte: built from the bare literal, the string would end
  // after two bytes. Payload type 96 is the one vtest::H264 negotiates. 0x41 & 0x1F is 1, a
  // non-IDR slice.
  return txtest::Rtp(96, seq, ts, std::string("\x41\x9a\x00\x10", 4), true);
}

// One channel is its own peer: the packets its send side hands to Wire go back in through
// PutExtRtpData. The properties are read at three stages, before the start, while running and
// after the stop, since the answers differ.
TEST_F(VideoStreamerTest, SentFramesComeBackThroughTheExternalTransportAndAreShown) {
  tmetest::FakeVideoDevice device;
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_SENDRECV, 2);
  long value = -1;
  ASSERT_EQ(s.GetProperty(TS_MEDIA_VIDEO_PROPERTY_PEER_RR_SEQ, value), 0);
  EXPECT_EQ(value, 0) << "no receiver report yet";
  EXPECT_EQ(s.SetProperty(TS_MEDIA_VIDEO_PROPERTY_KEY_FRAME, 0), -1) << "no encoder yet";
  EXPECT_TRUE(Logged("Fast Update Error")) << Dump();
  ASSERT_EQ(s.StreamStart(true, true), 0) << Dump();
  EXPECT_TRUE(Logged("This channel operates in external transport mode")) << Dump();
  EXPECT_EQ(s.GetState(), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  EXPECT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), -1) << "refused once initialised";
  const uint8_t lumas[] = {60, 180, 120};
  std::string last;
  for (uint8_t y : lumas) {
    ASSERT_TRUE(device.Deliver(vtest::FlatI420(kW, kH, y)));
    for (const std::string& p : w.TakeRtp()) {
      ASSERT_EQ(s.PutExtRtpData(p.data(), static_cast<unsigned>(p.size())), 0);
      // Keeps the final packet, whose sequence number and timestamp the receive properties must
      // report below.
      last = p;
    }
  }
  // Pictures are decoded on another thread, so the test has to wait for them before it reads what
  // was shown.
  ASSERT_TRUE(device.WaitShown(3));
  const std::vector<std::string> shown = device.Shown();
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
  ASSERT_EQ(s.GetProperty(TS_MEDIA_VIDEO_PROPERTY_LAST_RX_SEQ, value), 0);
  EXPECT_EQ(value, vtest::Seq(last));
  ASSERT_EQ(s.GetProperty(TS_MEDIA_VIDEO_PROPERTY_LAST_RX_TIMESTAMP, value), 0);
  EXPECT_EQ(value, static_cast<long>(vtest::Ts(last)));
  EXPECT_EQ(s.SetProperty(TS_MEDIA_VIDEO_PROPERTY_KEY_FRAME, 0), 0);
  // The value passes through the channel to the device: the fake records one pair, its own
  // property number 1002 and the 7 given here.
  EXPECT_EQ(s.SetProperty(TS_MEDIA_VIDEO_PROPERTY_DEVICE_2, 7), 0);
  ASSERT_EQ(device.properties.size(), 1u);
  EXPECT_EQ(device.properties[0].first, 1002);
  EXPECT_EQ(device.properties[0].second, 7L);
  EXPECT_EQ(s.SetProperty(1234, 0), -1);
  EXPECT_EQ(s.GetProperty(1234, value), -1);
  EXPECT_TRUE(Logged("Not Support ")) << Dump();
  EXPECT_EQ(s.TxPause(), 0);
  EXPECT_EQ(s.RxPause(), 0);
  // One bit per fact: 0x0011 for the two started sides, as in the direction test, plus 0x1100 for
  // the two pauses. Pausing adds to the started bits and does not replace them.
  EXPECT_EQ(s.GetState(), 0x1111);
  EXPECT_EQ(s.SetCamera(1), 0);
  EXPECT_EQ(device.cameraSet, 1);
  EXPECT_EQ(s.StreamStop(), 0);
  // Stopping clears the started bits but leaves the paused ones, so 0x1111 becomes 0x1100.
  EXPECT_EQ(s.GetState(), TS_MEDIA_STATE_TX_PAUSED | TS_MEDIA_STATE_RX_PAUSED);
  EXPECT_FALSE(s.IsInitialised());
  EXPECT_EQ(tsVideoStreamer::GetCodecCnt(), 1);
  EXPECT_STREQ(tsVideoStreamer::GetCodecName(0), "H.264");
}

// Open is not used here: without external callbacks the channels make their own sockets. A single
// fake device serves both, as camera for the sender and display for the receiver.
TEST_F(VideoStreamerTest, TwoChannelsOnTheirOwnLoopbackSocketsCarryTheCameraToTheDisplay) {
  tmetest::FakeVideoDevice device;
  const int sendPort = tmetest::FreeRtpPort();
  int receivePort = tmetest::FreeRtpPort();
  // Neither port is bound yet, so the second search may find the first one again. Twenty tries are
  // allowed, and the assertions below end the test if the two are still equal or none was found.
  for (int i = 0; i < 20 && receivePort == sendPort; ++i) receivePort = tmetest::FreeRtpPort();
  ASSERT_NE(sendPort, 0);
  ASSERT_NE(receivePort, 0);
  ASSERT_NE(sendPort, receivePort);
  auto record = [](uint32_t direction, int local, int remote) {
    TS_Video_Info info = vtest::H264(kW, kH, direction);
    info.addr.ipVersion = TS_MEDIA_IPV4;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    memcpy(info.addr.localAddr, loopback, 4);
    memcpy(info.addr.remoteAddr, loopback, 4);
    info.addr.localPort = static_cast<uint16_t>(local);
    info.addr.remotePort = static_cast<uint16_t>(remote);
    return info;
  };
  tsVideoStreamer sender, receiver;
  ASSERT_EQ(sender.ChannelCreate(0), 0);
  ASSERT_EQ(receiver.ChannelCreate(1), 0);
  // The two records mirror each other: the sender's remote port is the receiver's local one, and
  // the reverse.
  const TS_Video_Info out = record(TS_MEDIA_DIRECTION_SENDONLY, sendPort, receivePort);
  const TS_Video_Info in = record(TS_MEDIA_DIRECTION_RECVONLY, receivePort, sendPort);
  ASSERT_EQ(sender.SetNegoInfo(&out), 0);
  ASSERT_EQ(receiver.SetNegoInfo(&in), 0);
  const unsigned char tos = 0x88;
  // Set before the start, the option is kept and applied at initialisation; the call on the
  // receiver further down takes the other path, on a running channel.
  ASSERT_EQ(sender.SetSocketOption(0, 0, &tos, 1), 0);
  // The receiver starts first so that its sockets are bound when the first packet leaves. A
  // datagram sent to an unbound port is lost, and without the first key frame the pictures after
  // it could not be decoded.
  ASSERT_EQ(receiver.StreamStart(true, true), 0) << Dump();
  ASSERT_EQ(sender.StreamStart(true, true), 0) << Dump();
  EXPECT_FALSE(Logged("This channel operates in external transport mode")) << Dump();
  EXPECT_FALSE(Logged("Video streamer rcvbuf control fail")) << Dump();
  EXPECT_TRUE(tmetest::UdpPortBound(static_cast<uint16_t>(receivePort + 1))) << "RTCP beside RTP";
  const uint8_t lumas[] = {70, 210, 140};
  for (uint8_t y : lumas) ASSERT_TRUE(device.Deliver(vtest::FlatI420(kW, kH, y)));
  ASSERT_TRUE(device.WaitShown(3)) << Dump();
  const std::vector<std::string> shown = device.Shown();
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
  EXPECT_EQ(sender.SetSocketOption(1, 0, &tos, 1), 0) << "applied at once after the start";
  sender.StreamStop();
  receiver.StreamStop();
  // Stopping must release the port, or a later channel could not bind it.
  EXPECT_FALSE(tmetest::UdpPortBound(static_cast<uint16_t>(receivePort)));
}

TEST_F(VideoStreamerTest, NegotiatedDirectionPicksTheSidesThatStart) {
  struct Case {
    uint32_t direction;
    // The expected state is a mask: 0x1 for the started send side, 0x10 for the receive side, so
    // both together give 0x11. The other two columns count device starts.
    int state, cameras, displays;
  } cases[] = {
      {TS_MEDIA_DIRECTION_SENDRECV, 0x11, 1, 1},
      {TS_MEDIA_DIRECTION_SENDONLY, 0x1, 1, 0},
      {TS_MEDIA_DIRECTION_RECVONLY, 0x10, 0, 1},
      {TS_MEDIA_DIRECTION_INACTIVE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    // A new device for each direction, so its start counters begin at zero.
    tmetest::FakeVideoDevice device;
    tsVideoStreamer s;
    Wire w;
    Open(&s, &w, c.direction);
    // Both sides are asked for, so a side that stays off was held back by the negotiated direction
    // alone.
    ASSERT_EQ(s.StreamStart(true, true), 0) << Dump();
    EXPECT_EQ(s.GetState(), c.state);
    EXPECT_EQ(device.camStarts, c.cameras);
    EXPECT_EQ(device.displayStartsSeen, c.displays);
    // Holds for the inactive direction too: the channel is initialised although neither side runs.
    EXPECT_TRUE(s.IsInitialised());
    s.ChannelDestroy();
    EXPECT_EQ(s.GetChannel(), -1);
  }
  // A failed side leaves the channel stopped and de-initialised.
  tmetest::FakeVideoDevice device;
  // The camera refuses to start, so the send side fails. With both directions negotiated, the
  // state of 0 below shows that no receive side stays running either.
  device.cameraStarts = false;
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_SENDRECV);
  EXPECT_EQ(s.StreamStart(true, true), -1);
  EXPECT_TRUE(Logged("Tx->Start() is failed.")) << Dump();
  EXPECT_EQ(s.GetState(), 0);
  EXPECT_FALSE(s.IsInitialised());
  device.cameraStarts = true;
  EXPECT_EQ(s.StreamStart(true, true), 0) << "the next start finds nothing left over " << Dump();
}

TEST_F(VideoStreamerTest, ReceiveOnlyChannelSendsKeepAliveUntilMediaAndReceiverReportsAtTheInterval) {
  FakeClock clock;
  tmetest::FakeVideoDevice device;
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_RECVONLY);
  EXPECT_EQ(s.SetKeepAlive(true, 0), -1);
  EXPECT_TRUE(Logged("KeepAlive interval value( 0 ) is invalid. KeepAlive will not be performed.")) << Dump();
  // The interval is far longer than the test, so the one keep-alive expected is the packet sent at
  // the start.
  ASSERT_EQ(s.SetKeepAlive(true, 60000), 0);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  ASSERT_TRUE(w.WaitRtp(1)) << "sent at once";
  // The same values again change nothing: no restart, so no second packet at once.
  ASSERT_EQ(s.SetKeepAlive(true, 60000), 0);
  // Gives a wrongly repeated keep-alive time to arrive before the packets are counted.
  usleep(100 * 1000);
  const std::vector<std::string> kept = w.TakeRtp();
  ASSERT_EQ(kept.size(), 1u);
  // 0x80 is an RTP first byte with version 2 and no flags; with 19 zero bytes it makes the 20-byte
  // packet.
  EXPECT_EQ(kept[0], std::string(1, '\x80') + std::string(19, '\0'));
  // Timestamps step by 3000, one frame at 30 frames/s on the 90 kHz video clock. The highest
  // sequence number, 400, is what the report must carry.
  for (uint16_t seq = 1; seq <= 400; ++seq) {
    const std::string p = Packet(seq, 3000u * seq);
    ASSERT_EQ(s.PutExtRtpData(p.data(), static_cast<unsigned>(p.size())), 0);
  }
  EXPECT_TRUE(vtest::TakeRtcp(w).empty()) << "no time has passed";
  std::vector<std::string> rr = RtcpAfterAnInterval(w);
  EXPECT_EQ(w.RtpCount(), 0u) << "the first received packet ended the keep-alive";
  // The report itself: RFC 3550 6.4.2, one block whose extended highest sequence is the highest.
  ASSERT_EQ(rr.size(), 1u);
  // 32 bytes are the 8-byte report header and one 24-byte block, enough for the fields read below.
  ASSERT_GE(rr[0].size(), 32u);
  EXPECT_EQ(static_cast<uint8_t>(rr[0][0]), 0x81) << "version 2, one report block";
  EXPECT_EQ(static_cast<uint8_t>(rr[0][1]), 201);
  // Offset 8 serves both packets: in the report it is the block's source, in an RTP header the
  // SSRC. The sequence number and timestamp given to Packet do not matter here.
  EXPECT_EQ(txtest::Be32(rr[0], 8), txtest::Be32(Packet(1, 0), 8)) << "the block is about the sender's SSRC";
  // The upper 16 bits of this field count sequence number wraps. There were none, so it equals the
  // plain number 400.
  EXPECT_EQ(txtest::Be32(rr[0], 16), 400u);
  // And the next one at the next interval.
  for (uint16_t seq = 401; seq <= 800; ++seq) {
    // The numbering goes on from 400, so a report that merely repeated the old block would fail
    // the check for 800.
    const std::string p = Packet(seq, 3000u * seq);
    ASSERT_EQ(s.PutExtRtpData(p.data(), static_cast<unsigned>(p.size())), 0);
  }
  rr = RtcpAfterAnInterval(w);
  ASSERT_EQ(rr.size(), 1u);
  EXPECT_EQ(txtest::Be32(rr[0], 16), 800u);
  s.StreamStop();
  // The same streamer is opened a second time after its stop, without another SetKeepAlive. The
  // wire's RTP was taken earlier, so its count starts from zero.
  Open(&s, &w, TS_MEDIA_DIRECTION_RECVONLY);
  ASSERT_EQ(s.StreamStart(true, true), 0);
  usleep(100 * 1000);
  EXPECT_EQ(w.RtpCount(), 0u) << "the interval a received packet cleared starts no keep-alive";
}

TEST_F(VideoStreamerTest, SendSideStartedAfterTheReceiveSideSendsSenderReportsAndOutlivesItsStop) {
  FakeClock clock;
  tmetest::FakeVideoDevice device;
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_SENDRECV);
  // Receive first, then send: the channel is already initialised when the send side joins, and its
  // reports must still become sender reports.
  ASSERT_EQ(s.StartRx(), 0);
  ASSERT_EQ(s.StartTx(), 0);
  EXPECT_EQ(s.GetState(), 0x11);
  ASSERT_TRUE(device.Deliver(vtest::I420Frame(kW, kH, 0)));
  const size_t sent = w.TakeRtp().size();
  ASSERT_GE(sent, 1u);
  // A channel that sends reports as a sender (RFC 3550 6.4).
  const std::vector<std::string> sr = RtcpAfterAnInterval(w);
  ASSERT_EQ(sr.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(sr[0][1]), 200);
  // Offset 20 is the sender's packet count, after 4 bytes of header, 4 of SSRC, 8 of NTP time and
  // 4 of RTP timestamp.
  EXPECT_EQ(txtest::Be32(sr[0], 20), sent) << "the packets sent";
  ASSERT_EQ(s.StopRx(), 0);
  // The channel stays initialised while one side runs; only stopping the second side, below,
  // de-initialises it.
  EXPECT_TRUE(s.IsInitialised());
  ASSERT_TRUE(device.Deliver(vtest::I420Frame(kW, kH, 0)));
  EXPECT_GE(w.TakeRtp().size(), 1u) << "the packetiser still has its callback";
  ASSERT_EQ(s.StopTx(), 0);
  EXPECT_FALSE(s.IsInitialised());
}

// A send-only start reports from its own timer (RFC 3550 6.2) after the camera's packets have
// stopped: sender reports at the interval with the count of what went out, and a receiver
// report once two have passed since the last packet (6.4).
TEST_F(VideoStreamerTest, SendOnlyStartReportsAtTheIntervalFromItsTimer) {
  FakeClock clock;
  tmetest::FakeVideoDevice device;
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_SENDONLY);
  ASSERT_EQ(s.StartTx(), 0);
  ASSERT_TRUE(device.Deliver(vtest::I420Frame(kW, kH, 0)));
  const size_t sent = w.TakeRtp().size();
  ASSERT_GE(sent, 1u);
  // One frame goes out before the loop and none during it. The first two intervals still count the
  // channel as a sender; at the third it has been silent long enough to report as a receiver.
  for (uint8_t type : {200, 200, 201}) {
    const std::vector<std::string> report = RtcpAfterAnInterval(w);
    ASSERT_EQ(report.size(), 1u);
    ASSERT_GE(report[0].size(), 28u);
    EXPECT_EQ(static_cast<uint8_t>(report[0][1]), type);
    if (type == 200) {
      EXPECT_EQ(txtest::Be32(report[0], 20), sent) << "the packets sent";
    }
  }
  ASSERT_EQ(s.StopTx(), 0);
}

// 30 bytes of key and salt, their hex text.
std::string KeyText(uint8_t seed, std::vector<unsigned char>* key) {
  // 16 bytes of AES-128 key and 14 of salt, so the text has 60 digits. Seed 3 gives 3, 14, 25,
  // written "030e19". The cast wraps larger values: seed 77 ends at 396, stored as 140.
  key->resize(30);
  std::string hex;
  for (int i = 0; i < 30; ++i) {
    (*key)[static_cast<size_t>(i)] = static_cast<unsigned char>(seed + i * 11);
    char b[3];
    snprintf(b, sizeof b, "%02x", (*key)[static_cast<size_t>(i)]);
    hex += b;
  }
  return hex;
}

TEST_F(VideoStreamerTest, EachSrtpAlgorithmIsReadByTheMatchingRfc3711Suite) {
  // libsrtp is initialised by the streamer's first SetSecurity, before the peer's context.
  struct Case {
    int algorithm;
    void (*rtp)(srtp_crypto_policy_t*);
    void (*rtcp)(srtp_crypto_policy_t*);
    srtp_sec_serv_t services;
    // Bytes that protection adds to a packet. An SRTCP trailer of 14 is 4 bytes of E flag and
    // index plus a 10-byte tag; -1 leaves the trailer unchecked.
    int rtpTag, srtcpTrailer;
  } cases[] = {
      // libsrtp's defaults are AES_CM_128_HMAC_SHA1_80 (RFC 3711 5).
      {0, srtp_crypto_policy_set_rtp_default, srtp_crypto_policy_set_rtcp_default,
       sec_serv_conf_and_auth, 10, 14},
      // The 32-bit suite for RTP, but SRTCP keeps the 80-bit tag (RFC 3711 7.5).
      {1, srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32, srtp_crypto_policy_set_rtcp_default,
       sec_serv_conf_and_auth, 4, 14},
      {2, srtp_crypto_policy_set_aes_cm_128_null_auth, srtp_crypto_policy_set_rtcp_default, sec_serv_conf,
       0, -1},
      {3, srtp_crypto_policy_set_null_cipher_hmac_sha1_80, srtp_crypto_policy_set_null_cipher_hmac_sha1_80,
       sec_serv_auth, 10, 14},
  };
  FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    tmetest::FakeVideoDevice device;
    tsVideoStreamer s;
    Wire w;
    Open(&s, &w, TS_MEDIA_DIRECTION_SENDONLY);
    std::vector<unsigned char> sendKey, recvKey;
    const std::string sendText = KeyText(3, &sendKey), recvText = KeyText(77, &recvKey);
    // The keys go in before the start. The two differ, so a channel that protected its packets
    // with the receive key would not match the peer, which holds the send key.
    ASSERT_EQ(s.SetSecurity(c.algorithm, true, true, sendText.c_str(), recvText.c_str()), 0) << Dump();
    if (c.algorithm == 1) {
      EXPECT_TRUE(Logged("SRTCP algorithm is set to AES_CM_128_HMAC_SHA1_80")) << Dump();
      EXPECT_TRUE(Logged("See Section 7.5 of RFC 3711")) << Dump();
    }
    ASSERT_EQ(s.StreamStart(true, true), 0);
    // The peer's view: a receive context made from the same key with the suite's policies.
    srtp_policy_t policy;
    // Zeroing also clears the policy's next pointer, which ends libsrtp's list after this one
    // entry.
    memset(&policy, 0, sizeof(policy));
    c.rtp(&policy.rtp);
    c.rtcp(&policy.rtcp);
    // Overrides the service the policy functions chose, for RTP and RTCP alike. For algorithm 2
    // this turns authentication off in the default RTCP policy.
    policy.rtp.sec_serv = c.services;
    policy.rtcp.sec_serv = c.services;
    // The streamer picks its own SSRC, so the peer accepts whichever one arrives.
    policy.ssrc.type = ssrc_any_inbound;
    policy.key = sendKey.data();
    srtp_t peer = nullptr;
    ASSERT_EQ(srtp_create(&peer, &policy), srtp_err_status_ok);
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(device.Deliver(vtest::I420Frame(kW, kH, f)));
      // Taken by value because libsrtp deciphers in place. n shrinks to the plain length while p
      // keeps the protected size, so their difference is the tag: 10, 4, 0 and 10 bytes for the
      // four algorithms.
      for (std::string p : w.TakeRtp()) {
        int n = static_cast<int>(p.size());
        ASSERT_EQ(srtp_unprotect(peer, &p[0], &n), srtp_err_status_ok);
        const std::string plain = p.substr(0, static_cast<size_t>(n));
        EXPECT_EQ(static_cast<int>(p.size()) - n, c.rtpTag);
        // With algorithm 2 nothing authenticates the packet, so unprotecting succeeds even with a
        // wrong key; the NAL unit type is then the sign that the payload was really deciphered.
        ASSERT_TRUE(vtest::NalType(plain) == 28 || vtest::NalType(plain) <= 8) << "payload readable";
      }
    }
    const std::vector<std::string> rtcp = RtcpAfterAnInterval(w);
    ASSERT_EQ(rtcp.size(), 1u) << "the sender report";
    // Works on a copy, since the protected size of rtcp[0] is still needed for the trailer check.
    std::string report = rtcp[0];
    int n = static_cast<int>(report.size());
    ASSERT_EQ(srtp_unprotect_rtcp(peer, &report[0], &n), srtp_err_status_ok);
    if (c.srtcpTrailer >= 0) {
      EXPECT_EQ(static_cast<int>(rtcp[0].size()) - n, c.srtcpTrailer) << "E flag and index, and the tag";
    }
    EXPECT_EQ(static_cast<uint8_t>(report[1]), 200);
    srtp_dealloc(peer);
    s.StreamStop();
    EXPECT_EQ(s.SetSecurity(c.algorithm, true, true, sendText.c_str(), recvText.c_str()), 0) << "again after stop";
  }
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_SENDONLY);
  std::vector<unsigned char> key;
  const std::string text = KeyText(1, &key);
  EXPECT_EQ(s.SetSecurity(5, true, true, text.c_str(), text.c_str()), -1);
  EXPECT_TRUE(Logged("invalid algorithm")) << Dump();
  // Dropping one digit leaves 59, one short of the 60 required.
  EXPECT_EQ(s.SetSecurity(0, true, true, text.substr(1).c_str(), text.c_str()), -1);
  EXPECT_TRUE(Logged("tx_hex_maxter_salt must be 60bytes hex string")) << Dump();
  // With no algorithm the keys are not needed, so null texts are accepted.
  EXPECT_EQ(s.SetSecurity(TS_MEDIA_SRTP_NONE, true, true, nullptr, nullptr), 0);
}

// An fmtp sprop-parameter-sets value (RFC 6184 8.1) becomes the Annex B units the decoder reads:
// base64 (RFC 4648, padding optional) of a sequence and a picture parameter set, each behind a
// four-byte start code; what is not parameter sets in base64 is refused with its line.
TEST_F(VideoStreamerTest, SpropParameterSetsBecomeAnnexBUnitsOrAreRefused) {
  const std::string sps = "6742c00dd90141fb0110000003001000000303c0f142a480";
  const std::string units = "00000001" + sps + "00000001" + "68cb83cb20";
  struct Case {
    const char* what;
    std::string text;
    std::string hex;  // empty: refused
    // Null for accepted texts. The over-long text has 1028 characters but its line says 1025, one
    // past the limit, not the full length.
    const char* line;
  } cases[] = {
      {"SPS and PPS", "Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,aMuDyyA=", units, nullptr},
      {"without padding", "Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,aMuDyyA", units, nullptr},
      {"a character outside base64", "Z0LA!dkB", "", "sprop-parameter-sets refused: bad base64"},
      {"an empty unit", "Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,", "", "sprop-parameter-sets refused: bad base64"},
      {"a slice, not a parameter set", "QUJD", "", "sprop-parameter-sets refused: NAL unit type 1"},
      {"the forbidden bit", "gA==", "", "sprop-parameter-sets refused: NAL unit type 0"},
      {"longer than 1024 characters", std::string(1028, 'A'), "", "sprop-parameter-sets of 1025 characters refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qxplatform::LogCaptureClear();
    ZTBuffer out;
    const bool taken = tsParameterSetsFromSprop(c.text.c_str(), &out);
    EXPECT_EQ(taken, !c.hex.empty()) << Dump();
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << Dump();
    }
    // After a refusal the buffer's content is not looked at.
    if (!taken) continue;
    std::string hex;
    for (qx_u32 i = 0; i < out.getSize(); ++i) {
      char b[3];
      snprintf(b, sizeof b, "%02x", out.get()[i]);
      hex += b;
    }
    EXPECT_EQ(hex, c.hex);
  }
  // Through the channel: refused texts leave -1, an empty one forgets the sets.
  tsVideoStreamer s;
  Wire w;
  Open(&s, &w, TS_MEDIA_DIRECTION_RECVONLY);
  EXPECT_EQ(s.SetParameterSets("QUJD"), -1);
  EXPECT_EQ(s.SetParameterSets("Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,aMuDyyA="), 0);
  EXPECT_EQ(s.SetParameterSets(""), 0);
  EXPECT_EQ(s.SetParameterSets(nullptr), 0);
}

TEST_F(VideoStreamerTest, BadArgumentsAreRefusedWithTheirLines) {
  tsVideoStreamer s;
  Wire w;
  // First the calls on a streamer without a channel. The statistics call differs from the others:
  // it answers 0 and logs a line, so its result alone does not show the failure.
  EXPECT_EQ(s.TxPause(), -1) << "no send path before creation";
  EXPECT_EQ(s.SetCamera(0), -1);
  EXPECT_EQ(s.GetRTCPStatistics(0), 0);
  EXPECT_TRUE(Logged("m_RTCP is NULL.")) << Dump();
  ASSERT_EQ(s.ChannelCreate(0), 0);
  EXPECT_EQ(s.SetNegoInfo(nullptr), -1);
  EXPECT_TRUE(Logged("TS_Video_Info is NULL")) << Dump();
  EXPECT_EQ(s.SetExtCallback(nullptr, &w, Wire::Rtcp, &w), -1);
  EXPECT_TRUE(Logged("<<BAD PTR>> cbRtp(0x0)")) << Dump();
  const unsigned char tos = 0xB8;
  // The second argument names the option: 1 is refused, while 0, with the same value, is accepted
  // just below.
  EXPECT_EQ(s.SetSocketOption(0, 1, &tos, 1), -1);
  EXPECT_TRUE(Logged("Not defined Socket Option")) << Dump();
  EXPECT_EQ(s.SetSocketOption(0, 0, &tos, 1), 0) << "kept for the initialisation";
  // The channel exists but is not initialised, so received packets are turned away for RTP and
  // RTCP alike.
  EXPECT_EQ(s.PutExtRtpData("abcd", 4), -1) << "not started";
  EXPECT_EQ(s.PutExtRtcpData("abcd", 4), -1);
  EXPECT_EQ(s.SetDisplayPositionTx(1, 2, 3, 4), 0);
  EXPECT_EQ(s.SetDisplayPositionRx(1, 2, 3, 4), 0);
  // The value does not fit a signed 32-bit integer.
  EXPECT_EQ(s.SetCamera(0x80000000u), -1);
  EXPECT_EQ(s.CameraCnt(), 0);
  EXPECT_EQ(s.RecordingStart(), 0);
}

}  // namespace
