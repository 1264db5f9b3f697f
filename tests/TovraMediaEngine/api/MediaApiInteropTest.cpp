// The media API's main road against ffmpeg: a channel keyed through tsMediaSetAudioSecurity
// (libsrtp initialised once, by the engine) sends a tone that ffmpeg decrypts (the same key as
// an SDP crypto line, RFC 4568) and decodes; ffmpeg's tone put in through tsMediaPutAudioData is played by the speaker; a video
// channel's camera frames are decoded by ffmpeg close to what the camera gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "VideoRig.h"

namespace {

using apitest::ApiTest;
using apitest::Wire;

// The 30 key bytes as the API's 60 hexadecimal characters and as base64 for ffmpeg's SDP.
struct Key {
  unsigned char bytes[30];
  std::string hex, b64;
  explicit Key(int seed) {
    static const char kHex[] = "0123456789abcdef";
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 30; ++i) {
      bytes[i] = static_cast<unsigned char>(seed + i * 11);
      hex += kHex[bytes[i] >> 4];
      hex += kHex[bytes[i] & 15];
    }
    for (int i = 0; i < 30; i += 3) {
      const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
      for (int k = 18; k >= 0; k -= 6) b64 += kB64[(v >> k) & 63];
    }
  }
};

TEST_F(ApiTest, ToneSentWithTheApiKeysIsDecryptedAndDecodedByFfmpeg) {
  Wire w;
  const Key send(3), receive(90);
  const TS_CHANNEL_ID ch = tsMediaCreateAudio();
  apitest::NegotiatePcmu(ch, 1, 0);
  ASSERT_EQ(tsMediaSetAudioSecurity(ch, TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80, 1, 1, send.hex.c_str(),
                                    receive.hex.c_str()),
            0);
  EXPECT_TRUE(Logged("tsMediaSetAudioSecurity(0, 0, 1, 1) >>")) << Dump();
  EXPECT_FALSE(Logged(send.hex)) << "keys never logged";
  // The engine initialised libsrtp once; keying the first channel does not run it (and its
  // self-tests) again, which delayed the channel's start past the peer's first pictures.
  EXPECT_FALSE(Logged("srtp_init fail")) << Dump();
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaStartAudio(ch), 0);
  for (int i = 0; i < 50; ++i) {
    std::vector<int16_t> f = apitest::Sine(1000, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
    ASSERT_TRUE(w.WaitRtp(static_cast<size_t>(i) + 1));
  }
  apitest::WithPlayer([ch] { EXPECT_EQ(tsMediaStopAudio(ch), 0); });
  const std::vector<std::string> pk = w.TakeRtp();
  ASSERT_EQ(pk.size(), 50u);
  for (const std::string& p : pk) ASSERT_EQ(p.size(), 12u + 160u + 10u) << "80-bit tag";

  tmetest::ScratchDir dir;
  const int port = tmetest::FreeRtpPort();
  ASSERT_NE(port, 0);
  const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=api\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
                          std::to_string(port) +
                          " RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" +
                          send.b64 + "\r\n";
  ASSERT_TRUE(tmetest::WriteFile(dir.File("s.sdp"), sdp.data(), sdp.size()));
  std::string log;
  ASSERT_TRUE(tmetest::SendToFfmpeg(dir.File("s.sdp"), port, pk,
                                    {"-t", "0.98", "-c:a", "pcm_s16le", "-ar", "8000", dir.File("o.wav")}, &log, 2,
                                    {"-reorder_queue_size", "0"}))
      << log;
  const std::vector<int16_t> s = tmetest::WavSamples(tmetest::ReadFile(dir.File("o.wav")));
  ASSERT_GE(s.size(), 40u * 160u);
  // 1 kHz at the level sent (8000 peak), far above the neighbouring 700 Hz.
  int crossings = 0;
  double rms = 0;
  tmetest::ToneStats(s, 800, 3200, &crossings, &rms);
  EXPECT_NEAR(rms, 8000.0 / sqrt(2.0), 400.0);
  EXPECT_GT(tmetest::Power(s, 800, 3200, 1000.0), 1000.0 * tmetest::Power(s, 800, 3200, 700.0));
}

TEST_F(ApiTest, FfmpegTonePutThroughTheApiIsPlayedBySpeaker) {
  Wire w;
  // One second of a 1-kHz tone at 1/32 full scale, 160 samples a packet.
  const std::vector<std::string> packets = tmetest::FfmpegRtp(
      {"-re", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000:duration=1", "-af",
       "volume=0.25,asetnsamples=n=160"},
      {"-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-payload_type", "0"});
  ASSERT_GE(packets.size(), 45u);
  const TS_CHANNEL_ID ch = tsMediaCreateAudio();
  apitest::NegotiatePcmu(ch, 0, 1);
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaStartAudio(ch), 0);
  std::vector<int16_t> played, buf(160);
  EXPECT_EQ(qxplatform::SlesPlayerFinish(buf.data(), 320), 320) << "the silent first buffer";
  for (const std::string& p : packets) {
    const uint8_t pt = static_cast<uint8_t>(p[1]);
    if (pt >= 200 && pt <= 204) {
      tsMediaPutAudioData(ch, 1, p.data(), static_cast<unsigned>(p.size()));  // ffmpeg's sender report
      continue;
    }
    tsMediaPutAudioData(ch, 0, p.data(), static_cast<unsigned>(p.size()));
    if (qxplatform::SlesPlayerFinish(buf.data(), 320) == 320) played.insert(played.end(), buf.begin(), buf.end());
  }
  apitest::WithPlayer([ch] { EXPECT_EQ(tsMediaStopAudio(ch), 0); });
  ASSERT_GE(played.size(), 40u * 160u);
  // Past the prefill: 40 zero crossings per 20 ms at 1/32 full scale.
  int crossings = 0;
  double rms = 0;
  tmetest::ToneStats(played, 20 * 160, 15 * 160, &crossings, &rms);
  EXPECT_NEAR(crossings, 15 * 40, 6);
  EXPECT_NEAR(rms, 32767.0 / 32 / sqrt(2.0), 60.0);
}

TEST_F(ApiTest, VideoSentThroughTheApiIsDecodedByFfmpegCloseToTheCameraFrames) {
  const int w = 320, h = 240, frames = 30;
  const size_t frame = static_cast<size_t>(w * h * 3 / 2);
  tmetest::FakeVideoDevice camera;
  Wire wire;
  const TS_CHANNEL_ID ch = tsMediaCreateVideo();
  tsMediaSetVideoNegoInfo(ch, TS_MEDIA_VIDEO_H264, 96, w, h, 30, 1000000, TS_MEDIA_IPV4, "", "", 0, 0, 1, 0);
  ASSERT_EQ(tsMediaSetVideoExtTransportCallback(ch, Wire::Rtp, &wire, Wire::Rtcp, &wire), 0);
  ASSERT_EQ(tsMediaStartVideo(ch), 0) << Dump();
  std::string src;
  for (int f = 0; f < frames; ++f) {
    src += vtest::I420Frame(w, h, f);
    ASSERT_TRUE(camera.Deliver(src.substr(f * frame, frame)));
  }
  ASSERT_EQ(tsMediaStopVideo(ch), 0);
  const std::vector<std::string> pk = wire.TakeRtp();
  ASSERT_GT(pk.size(), static_cast<size_t>(frames));

  tmetest::ScratchDir dir;
  const int port = tmetest::FreeRtpPort();
  ASSERT_NE(port, 0);
  const std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=v\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video " +
                          std::to_string(port) +
                          " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n";
  ASSERT_TRUE(tmetest::WriteFile(dir.File("v.sdp"), sdp.data(), sdp.size()));
  std::string log;
  // One decoding thread: ffmpeg's frame threads would hold back the last frames.
  ASSERT_TRUE(tmetest::SendToFfmpeg(dir.File("v.sdp"), port, pk,
                                    {"-frames:v", std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                     dir.File("out.yuv")},
                                    &log, 5, {"-analyzeduration", "200000", "-threads", "1"}))
      << log;
  const std::string decoded = tmetest::ReadFile(dir.File("out.yuv"));
  ASSERT_EQ(decoded.size(), src.size()) << "every frame decoded";
  for (int f = 0; f < frames; ++f) {
    EXPECT_GE(vtest::Psnr(decoded.substr(f * frame, frame), src.data() + f * frame, frame), 32.0) << f;
  }
}

}  // namespace
