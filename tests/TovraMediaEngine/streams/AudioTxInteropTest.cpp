// The audio send path against ffmpeg: the packets it sent for a tone, a muted stretch, an
// in-band key press and an SRTP-protected call are replayed on loopback to ffmpeg reading an
// SDP session, and ffmpeg's decoding is checked: frequency and level, silence, the key's two
// ITU-T Q.23 frequencies.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <sstream>
#include <string>
#include <vector>

#include "AudioTxRig.h"
#include "PcapWriter.h"
#include "RtpPeers.h"
#include "SLES/sles_test.h"
#include "TmeTestUtil.h"
#include "ZtTestLog.h"

namespace {

using txtest::Rig;

class AudioTxInterop : public ZtLogTest {};

using tmetest::Power;
using tmetest::WavSamples;

std::string Sdp(int port, const std::string& extra) {
  return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=tx\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
         std::to_string(port) + " RTP/" + (extra.empty() ? "AVP" : "SAVP") + " 0\r\na=rtpmap:0 PCMU/8000\r\n" + extra;
}

// ffmpeg's decoding of the packets, as samples.
// ffmpeg stops after the duration of the packets (20 ms each), so it need not wait for more.
std::vector<int16_t> Decode(const std::vector<std::string>& packets, const std::string& crypto = "") {
  tmetest::ScratchDir dir;
  const int port = tmetest::FreeRtpPort();
  EXPECT_NE(port, 0);
  const std::string sdp = Sdp(port, crypto);
  EXPECT_TRUE(tmetest::WriteFile(dir.File("s.sdp"), sdp.data(), sdp.size()));
  std::string log;
  const bool ok = tmetest::SendToFfmpeg(dir.File("s.sdp"), port, packets,
                                        {"-t", std::to_string(packets.size() * 0.02 - 0.02), "-c:a", "pcm_s16le", "-ar", "8000", dir.File("o.wav")}, &log, 2,
                                        {"-reorder_queue_size", "0"});
  EXPECT_TRUE(ok) << log;
  return WavSamples(tmetest::ReadFile(dir.File("o.wav")));
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t n) {
  double sum = 0;
  for (size_t i = from; i < from + n; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sqrt(sum / static_cast<double>(n));
}

TEST_F(AudioTxInterop, FfmpegHearsTheToneThenSilenceWhenMuted) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 50; ++i) {
    if (i == 25) r.tx.SetMute(true);
    ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  }
  r.tx.Stop();
  const std::vector<int16_t> s = Decode(r.rtp.Take());
  ASSERT_GE(s.size(), 49u * 160u) << "one second decoded";
  // The tone: 1 kHz dominates 700 Hz by far, at its level (8000 peak, 5657 RMS).
  EXPECT_NEAR(Rms(s, 800, 3200), 8000.0 / sqrt(2.0), 400.0);
  EXPECT_GT(Power(s, 800, 3200, 1000.0), 1000.0 * Power(s, 800, 3200, 700.0));
  // Muted: samples of -1 sent, silence decoded.
  for (size_t i = 25 * 160 + 160; i < 50 * 160; ++i) ASSERT_LE(abs(s[i]), 8) << i;
}

TEST_F(AudioTxInterop, KeyPressWithoutTelephoneEventsIsHeardAsItsTwoTones) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(0)), 0);
  ASSERT_EQ(r.dtmf.DtmfStart(5), 0);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(r.Frame(std::vector<int16_t>(160, 0)), 0);
  auto pk = r.rtp.Take();
  for (const std::string& p : pk) ASSERT_EQ(txtest::Pt(p), 0) << "in band: audio packets only";
  const std::vector<int16_t> s = Decode(pk);
  ASSERT_GE(s.size(), 8u * 160u);
  // Key 5: 770 Hz and 1336 Hz; the other row and column tones far below.
  const size_t from = 160, n = 800;
  const double low = Power(s, from, n, 770.0), high = Power(s, from, n, 1336.0);
  for (double other : {697.0, 852.0, 941.0, 1209.0, 1477.0}) {
    EXPECT_GT(low, 20.0 * Power(s, from, n, other)) << other;
    EXPECT_GT(high, 20.0 * Power(s, from, n, other)) << other;
  }
}

// An outbound SRTP context (AES_CM_128_HMAC_SHA1_80) on a fixed master key and salt, and the
// crypto line's base64 of them (RFC 4568).
srtp_t SrtpSender(std::string* b64) {
  // Once a process: libsrtp refuses a second initialisation.
  static const srtp_err_status_t initialised = srtp_init();
  EXPECT_EQ(initialised, srtp_err_status_ok);
  // 16 bytes of master key, 14 of salt.
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  b64->clear();
  for (int i = 0; i < 30; i += 3) {
    const uint32_t v = static_cast<uint32_t>(key[i]) << 16 | static_cast<uint32_t>(key[i + 1]) << 8 | key[i + 2];
    for (int k = 18; k >= 0; k -= 6) *b64 += kB64[(v >> k) & 63];
  }
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  srtp_t ctx = nullptr;
  EXPECT_EQ(srtp_create(&ctx, &policy), srtp_err_status_ok);
  return ctx;
}

TEST_F(AudioTxInterop, SrtpProtectedPacketsAreDecryptedByFfmpeg) {
  std::string b64;
  srtp_t ctx = SrtpSender(&b64);
  ASSERT_NE(ctx, nullptr);

  Rig r;
  ASSERT_TRUE(r.Open());
  r.tx.SetSrtpContext(ctx);
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  r.tx.Stop();
  auto pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 50u);
  for (const std::string& p : pk) ASSERT_EQ(p.size(), 12u + 160u + 10u) << "80-bit tag";
  const std::vector<int16_t> s = Decode(pk, "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + b64 + "\r\n");
  srtp_dealloc(ctx);
  ASSERT_GE(s.size(), 40u * 160u);
  EXPECT_NEAR(Rms(s, 800, 3200), 8000.0 / sqrt(2.0), 400.0);
  EXPECT_GT(Power(s, 800, 3200, 1000.0), 1000.0 * Power(s, 800, 3200, 700.0));
}

// A 12 s hold between two seconds of sending, in RTP and in SRTP (whose header stays clear):
// tshark's analysis of the stream (sequence numbers against RFC 3550 A.1) counts every packet
// expected as received, none lost.
TEST_F(AudioTxInterop, TsharkCountsNoPacketLostAcrossAHold) {
  // Only the frames handed over here: the fake microphone's own thread hands none.
  qxplatform::SlesByHand byHand;
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "SRTP" : "RTP");
    std::string b64;
    srtp_t ctx = secure ? SrtpSender(&b64) : nullptr;
    Rig r;
    ASSERT_TRUE(r.Open());
    if (ctx) r.tx.SetSrtpContext(ctx);
    ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
    for (int i = 0; i < 650 + 50; ++i) {
      if (i == 50) r.tx.Pause();
      if (i == 650) r.tx.Resume();
      ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
    }
    r.tx.Stop();
    if (ctx) srtp_dealloc(ctx);
    const std::vector<std::string> pk = r.rtp.Take();
    ASSERT_EQ(pk.size(), 100u);
    tmetest::ScratchDir dir;
    ASSERT_TRUE(tmetest::WritePcap(dir.File("hold.pcap"), pk, 5004));
    std::string out;
    ASSERT_EQ(tmetest::RunTool({"tshark", "-r", dir.File("hold.pcap"), "-d", "udp.port==5004,rtp", "-q", "-z",
                                "rtp,streams"},
                               &out),
              0)
        << out;
    // One stream row: ... SSRC, payload (g711U), packets, lost (with its share), ...
    std::istringstream rows(out);
    std::string row;
    int streams = 0;
    while (std::getline(rows, row)) {
      const size_t at = row.find(" g711U ");
      if (at == std::string::npos) continue;
      ++streams;
      std::istringstream fields(row.substr(at));
      std::string payload, packets, lost;
      fields >> payload >> packets >> lost;
      EXPECT_EQ(packets, "100") << row;
      EXPECT_EQ(lost, "0") << row;
    }
    EXPECT_EQ(streams, 1) << out;
  }
}

}  // namespace
