// The audio receive path against ffmpeg: ffmpeg sends a tone as PCMU RTP in packets of 10 to 60
// ms, plain and with SRTP, to a loopback socket; the packets go into the path in external
// transport mode and the speaker, driven through the device controller's player, must play
// the tone whole. The path leaves the caller's packets as they were, SRTP included.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <string>
#include <vector>

#include "AudioTxRig.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "ZtTestLog.h"

namespace {

using txtest::RxRig;

class AudioRxInterop : public ZtLogTest {
  qxplatform::SlesByHand byHand_;
};

// ffmpeg sending one second of a 1-kHz tone to a collector on loopback: the sine source's
// amplitude of 1/8 full scale, times 0.25.
// Packets of `samples` samples (160: 20 ms), and pktSize room for one of them per datagram
// (ffmpeg's SRTP keeps 14 bytes of it for its tag).
std::vector<std::string> FromFfmpeg(const std::string& scheme, int pktSize, const std::vector<std::string>& extra,
                                    int samples = 160) {
  tmetest::Collector c;
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi",
                                   "-i", "sine=frequency=1000:sample_rate=8000:duration=1", "-af",
                                   "volume=0.25,asetnsamples=n=" + std::to_string(samples),
                                   "-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-payload_type", "0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("-f");
  argv.push_back("rtp");
  argv.push_back(c.Url(scheme, "pkt_size=" + std::to_string(pktSize)));
  qxtest::PeerProcess p;
  if (!p.Start(argv)) return {};
  return tmetest::BySequence(c.Collect(p));
}

// Plays the packets through the path and returns what the speaker played, pulled by the
// device controller's player callback.
std::vector<int16_t> PlayThrough(const std::vector<std::string>& packets, srtp_t ctx) {
  RxRig r;
  EXPECT_TRUE(r.Open());
  if (ctx) r.rx.SetSrtpContext(ctx);
  EXPECT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  std::vector<int16_t> played;
  std::vector<int16_t> buf(160);
  EXPECT_EQ(qxplatform::SlesPlayerFinish(buf.data(), 320), 320) << "the silent first buffer";
  // Each packet in when its audio is due by its timestamp, one 20-ms buffer out per period, as
  // a steady call runs.
  const uint32_t first = packets.empty() ? 0 : txtest::Ts(packets[0]);
  size_t next = 0;
  for (uint32_t period = 1; next < packets.size(); ++period) {
    for (; next < packets.size() && txtest::Ts(packets[next]) - first < period * 160u; ++next) {
      EXPECT_TRUE(r.Put(packets[next])) << "the caller's packet is left as it was";
    }
    if (qxplatform::SlesPlayerFinish(buf.data(), 320) == 320) played.insert(played.end(), buf.begin(), buf.end());
  }
  r.Stop();
  return played;
}

void ExpectTone(const std::vector<int16_t>& s) {
  ASSERT_GE(s.size(), 40u * 160u);
  // Past the prefill: a 1-kHz tone of amplitude 32767 / 32, 40 zero crossings per 20 ms.
  int crossings = 0;
  double rms = 0;
  tmetest::ToneStats(s, 20 * 160, 15 * 160, &crossings, &rms);
  EXPECT_NEAR(crossings, 15 * 40, 6);
  EXPECT_NEAR(rms, 32767.0 / 32 / sqrt(2.0), 60.0);
  // Every 10 ms of it carries the tone: no silent or concealed stretch.
  for (size_t at = 20 * 160; at + 80 <= 35 * 160; at += 80) {
    double e = 0;
    for (size_t i = at; i < at + 80; ++i) e += static_cast<double>(s[i]) * s[i];
    EXPECT_NEAR(sqrt(e / 80), 32767.0 / 32 / sqrt(2.0), 80.0) << "10 ms from sample " << at;
  }
}

TEST_F(AudioRxInterop, ToneFromFfmpegIsPlayedBySpeaker) {
  const std::vector<std::string> packets = FromFfmpeg("rtp", 172, {});
  ASSERT_GE(packets.size(), 45u) << "20-ms packets for one second";
  ExpectTone(PlayThrough(packets, nullptr));
}

// A receiver takes any packet duration (RFC 3551 4.2): 10, 30 and 60-ms packets on a 20-ms
// channel are heard whole.
TEST_F(AudioRxInterop, TonesInPacketsOfOtherDurationsFromFfmpegAreHeardWhole) {
  for (int samples : {80, 240, 480}) {
    SCOPED_TRACE(samples);
    const std::vector<std::string> packets = FromFfmpeg("rtp", 12 + samples, {}, samples);
    ASSERT_GE(packets.size(), 8000u / samples - 5);
    for (const std::string& p : packets) ASSERT_EQ(p.size(), 12u + samples);
    ExpectTone(PlayThrough(packets, nullptr));
  }
}

TEST_F(AudioRxInterop, SrtpToneFromFfmpegIsDecryptedAndPlayed) {
  ASSERT_EQ(srtp_init(), srtp_err_status_ok);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(200 - i * 3);
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (int i = 0; i < 30; i += 3) {
    const uint32_t v = static_cast<uint32_t>(key[i]) << 16 | static_cast<uint32_t>(key[i + 1]) << 8 | key[i + 2];
    for (int k = 18; k >= 0; k -= 6) b64 += kB64[(v >> k) & 63];
  }
  const std::vector<std::string> packets =
      FromFfmpeg("srtp", 186, {"-srtp_out_suite", "AES_CM_128_HMAC_SHA1_80", "-srtp_out_params", b64});
  ASSERT_GE(packets.size(), 45u);
  for (const std::string& p : packets) {
    if ((static_cast<uint8_t>(p[1]) & 0x7F) == 0) {
      ASSERT_EQ(p.size(), 12u + 160u + 10u) << "80-bit tag";
    }
  }
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_inbound;
  policy.key = key;
  srtp_t ctx = nullptr;
  ASSERT_EQ(srtp_create(&ctx, &policy), srtp_err_status_ok);
  std::vector<std::string> rtp;
  for (const std::string& p : packets) {
    // ffmpeg's sender reports share the port; the path takes RTP only.
    const uint8_t pt = static_cast<uint8_t>(p[1]);
    if (pt < 200 || pt > 204) rtp.push_back(p);
  }
  ExpectTone(PlayThrough(rtp, ctx));
  srtp_dealloc(ctx);
}

}  // namespace
