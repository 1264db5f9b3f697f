// The video channel against ffmpeg: camera frames a send-only channel sent (plain RTP, and
// SRTP keyed by the SDP's a=crypto line, RFC 4568) are decoded by ffmpeg close to the source;
// a libx264 stream ffmpeg sends as RTP (and as SRTP) to a receive-only channel, through the
// external transport or straight to the channel's own socket, is shown picture for picture as
// ffmpeg itself decodes it, also when it starts with access unit delimiters and has another
// size than negotiated, and when its parameter sets come only in the SDP's sprop-parameter-sets.
// Packets handed in are left as they were, SRTP included.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "VideoRig.h"
#include "ZtTestLog.h"
#include "tsVideoStreamer.h"

namespace {

class VideoInterop : public ZtLogTest {};

const int kW = 320;
const int kH = 240;
const size_t kFrame = kW * kH * 3 / 2;
const int kFrames = 30;

using vtest::Wire;

// 30 bytes of master key and salt: hex for our channel, base64 for ffmpeg (RFC 4568 inline key).
struct Key {
  unsigned char bytes[30];
  std::string hex, base64;
  Key() {
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 30; ++i) {
      bytes[i] = static_cast<unsigned char>(i * 13 + 5);
      char b[3];
      snprintf(b, sizeof b, "%02x", bytes[i]);
      hex += b;
    }
    for (int i = 0; i < 30; i += 3) {
      const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
      for (int k = 18; k >= 0; k -= 6) base64 += kB64[(v >> k) & 63];
    }
  }
};

std::string TestPattern(const tmetest::ScratchDir& dir) {
  const std::string path = dir.File("src.yuv");
  std::string log;
  EXPECT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", std::to_string(kFrames),
                             "-pix_fmt", "yuv420p", "-f", "rawvideo", path},
                            &log),
            0)
      << log;
  return tmetest::ReadFile(path);
}

// Hands ffmpeg's packets to the started receive-only channel and checks that the display showed
// every one of the frames as ffmpeg's own decode (frame: bytes of one I420 picture).
void ExpectShownAsFfmpegDecodes(tsVideoStreamer& s, tmetest::FakeVideoDevice& display,
                                const std::vector<std::string>& packets, const std::string& reference, size_t frame) {
  for (const std::string& p : packets) {
    std::vector<char> heap(p.begin(), p.end());
    ASSERT_EQ(s.PutExtRtpData(heap.data(), static_cast<unsigned>(heap.size())), 0);
  }
  ASSERT_TRUE(display.WaitShown(kFrames)) << display.Shown().size() << " shown";
  s.StreamStop();
  const std::vector<std::string> shown = display.Shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(shown[f].size(), frame) << f;
    EXPECT_GE(vtest::Psnr(shown[f], reference.data() + f * frame, frame), 40.0) << f;
  }
}

TEST_F(VideoInterop, FfmpegDecodesWhatTheChannelSentCloseToTheCameraFrames) {
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "SRTP" : "RTP");
    tmetest::ScratchDir dir;
    const std::string src = TestPattern(dir);
    ASSERT_EQ(src.size(), kFrame * kFrames);
    tmetest::FakeVideoDevice camera;
    tsVideoStreamer s;
    Wire w;
    ASSERT_EQ(s.ChannelCreate(0), 0);
    TS_Video_Info info = vtest::H264(kW, kH, TS_MEDIA_DIRECTION_SENDONLY);
    info.bitRate = 1000000;
    ASSERT_EQ(s.SetNegoInfo(&info), 0);
    ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
    const Key key;
    if (secure) {
      ASSERT_EQ(s.SetSecurity(0, true, true, key.hex.c_str(), key.hex.c_str()), 0);
    }
    ASSERT_EQ(s.StreamStart(true, true), 0);
    for (int f = 0; f < kFrames; ++f) ASSERT_TRUE(camera.Deliver(src.substr(f * kFrame, kFrame)));
    // One frame more: ffmpeg gives a frame out when the next one begins.
    ASSERT_TRUE(camera.Deliver(src.substr((kFrames - 1) * kFrame, kFrame)));
    s.StreamStop();
    ASSERT_GT(w.rtp.size(), static_cast<size_t>(kFrames));

    const int port = tmetest::FreeRtpPort();
    ASSERT_NE(port, 0);
    const std::string sdp = dir.File("v.sdp");
    const std::string text = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=v\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video " +
                             std::to_string(port) + (secure ? " RTP/SAVP" : " RTP/AVP") +
                             " 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n" +
                             (secure ? "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key.base64 + "\r\n" : "");
    ASSERT_TRUE(tmetest::WriteFile(sdp, text.data(), text.size()));
    const std::string out = dir.File("out.yuv");
    std::string log;
    // One decoding thread: ffmpeg's frame threads would hold back the last frames.
    ASSERT_TRUE(tmetest::SendToFfmpeg(sdp, port, w.rtp,
                                      {"-frames:v", std::to_string(kFrames), "-f", "rawvideo", "-pix_fmt", "yuv420p", out},
                                      &log, 5, {"-analyzeduration", "200000", "-threads", "1"}))
        << log;
    const std::string decoded = tmetest::ReadFile(out);
    ASSERT_EQ(decoded.size(), src.size()) << "every frame decoded";
    for (int f = 0; f < kFrames; ++f) {
      EXPECT_GE(vtest::Psnr(decoded.substr(f * kFrame, kFrame), src.data() + f * kFrame, kFrame), 32.0) << f;
    }
  }
}

TEST_F(VideoInterop, Libx264StreamFromFfmpegIsShownAsFfmpegDecodesIt) {
  tmetest::ScratchDir dir;
  const std::string x264 = dir.File("x.h264");
  const std::string ref = dir.File("ref.yuv");
  std::string log;
  ASSERT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", std::to_string(kFrames),
                             "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "10", "-f", "h264",
                             x264},
                            &log),
            0)
      << log;
  ASSERT_EQ(tmetest::Ffmpeg({"-i", x264, "-f", "rawvideo", "-pix_fmt", "yuv420p", ref}, &log), 0) << log;
  const std::string reference = tmetest::ReadFile(ref);
  ASSERT_EQ(reference.size(), kFrame * kFrames);
  const Key key;
  enum Mode { kExternal, kExternalSrtp, kOwnSocket };
  for (Mode mode : {kExternal, kExternalSrtp, kOwnSocket}) {
    SCOPED_TRACE(mode);
    const bool secure = mode == kExternalSrtp;
    tmetest::FakeVideoDevice display;
    tsVideoStreamer s;
    Wire w;
    ASSERT_EQ(s.ChannelCreate(1), 0);
    TS_Video_Info info = vtest::H264(kW, kH, TS_MEDIA_DIRECTION_RECVONLY);
    // Own socket: our channel on one loopback port, ffmpeg sending from the one it names.
    const int ours = tmetest::FreeRtpPort();
    int theirs = tmetest::FreeRtpPort();
    for (int i = 0; i < 20 && theirs == ours; ++i) theirs = tmetest::FreeRtpPort();
    ASSERT_NE(ours, theirs);
    info.addr.ipVersion = TS_MEDIA_IPV4;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    memcpy(info.addr.localAddr, loopback, 4);
    memcpy(info.addr.remoteAddr, loopback, 4);
    info.addr.localPort = static_cast<uint16_t>(ours);
    info.addr.remotePort = static_cast<uint16_t>(theirs);
    ASSERT_EQ(s.SetNegoInfo(&info), 0);
    if (mode != kOwnSocket) {
      ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
    }
    if (secure) {
      ASSERT_EQ(s.SetSecurity(0, true, true, key.hex.c_str(), key.hex.c_str()), 0);
    }
    ASSERT_EQ(s.StreamStart(true, true), 0) << Dump();

    // ffmpeg's RTP (or SRTP, RFC 3711 AES_CM_128_HMAC_SHA1_80) packets of the stream.
    tmetest::Collector c;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    // In real time to our socket, whose receive buffer need not hold the whole stream.
    if (mode == kOwnSocket) argv.push_back("-re");
    for (const char* a : {"-f", "h264", "-i", x264.c_str(), "-c:v", "copy", "-payload_type", "96", "-f", "rtp"}) {
      argv.push_back(a);
    }
    if (secure) {
      for (const char* a : {"-srtp_out_suite", "AES_CM_128_HMAC_SHA1_80", "-srtp_out_params"}) argv.push_back(a);
      argv.push_back(key.base64);
    }
    if (mode == kOwnSocket) {
      argv.push_back("rtp://127.0.0.1:" + std::to_string(ours) + "?localrtpport=" + std::to_string(theirs) +
                     "&localrtcpport=" + std::to_string(theirs + 1));
      ASSERT_EQ(tmetest::RunTool(argv, &log), 0) << log;
    } else {
      argv.push_back(c.Url(secure ? "srtp" : "rtp"));
      qxtest::PeerProcess sender;
      ASSERT_TRUE(sender.Start(argv));
      const std::vector<std::string> packets = tmetest::BySequence(c.Collect(sender));
      ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
      for (const std::string& p : packets) {
        std::vector<char> heap(p.begin(), p.end());
        ASSERT_EQ(s.PutExtRtpData(heap.data(), static_cast<unsigned>(heap.size())), 0);
        ASSERT_EQ(std::string(heap.begin(), heap.end()), p) << "the caller's packet is left as it was";
      }
    }
    ASSERT_TRUE(display.WaitShown(kFrames)) << display.Shown().size() << " shown " << Dump();
    s.StreamStop();
    EXPECT_FALSE(Logged("Fail to decrypt an RTP packet")) << Dump();
    const std::vector<std::string> shown = display.Shown();
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_EQ(shown[f].size(), kFrame);
      EXPECT_GE(vtest::Psnr(shown[f], reference.data() + f * kFrame, kFrame), 40.0) << f;
    }
  }
}

// A libx264 stream whose parameter sets travel only in the SDP (ffmpeg with global headers: its
// RTP carries no SPS or PPS, its SDP file the sprop-parameter-sets, RFC 6184 8.1) is shown
// picture for picture once the channel has the SDP's sets.
TEST_F(VideoInterop, Libx264StreamWithParameterSetsOnlyInTheSdpIsShown) {
  tmetest::ScratchDir dir;
  const std::string mp4 = dir.File("x.mp4");
  const std::string ref = dir.File("ref.yuv");
  const std::string sdp = dir.File("s.sdp");
  std::string log;
  ASSERT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", std::to_string(kFrames),
                             "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "10", "-flags",
                             "+global_header", "-f", "mp4", mp4},
                            &log),
            0)
      << log;
  ASSERT_EQ(tmetest::Ffmpeg({"-i", mp4, "-f", "rawvideo", "-pix_fmt", "yuv420p", ref}, &log), 0) << log;
  const std::string reference = tmetest::ReadFile(ref);
  ASSERT_EQ(reference.size(), kFrame * kFrames);
  tmetest::Collector c;
  qxtest::PeerProcess sender;
  ASSERT_TRUE(sender.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", mp4, "-c:v", "copy",
                            "-payload_type", "96", "-f", "rtp", "-sdp_file", sdp,
                            c.Url("rtp")}));
  const std::vector<std::string> packets = tmetest::BySequence(c.Collect(sender));
  ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
  for (const std::string& p : packets) {
    ASSERT_FALSE(tmetest::MayCarryParameterSets(p)) << "no parameter set in band: NAL type " << vtest::NalType(p);
  }
  const std::string sprop = tmetest::SpropOf(tmetest::ReadFile(sdp));
  ASSERT_FALSE(sprop.empty()) << tmetest::ReadFile(sdp);
  tmetest::FakeVideoDevice display;
  tsVideoStreamer s;
  Wire w;
  ASSERT_EQ(s.ChannelCreate(1), 0);
  const TS_Video_Info info = vtest::H264(kW, kH, TS_MEDIA_DIRECTION_RECVONLY);
  ASSERT_EQ(s.SetNegoInfo(&info), 0);
  ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(s.SetParameterSets(sprop.c_str()), 0) << sprop << Dump();
  ASSERT_EQ(s.StreamStart(true, true), 0) << Dump();
  ExpectShownAsFfmpegDecodes(s, display, packets, reference, kFrame);
}

// libx264 streams that begin each access unit with a delimiter (AUD, then SPS) and whose size is
// not the negotiated 320x240 (portrait, larger, smaller): every picture is shown at the stream's
// own size (RFC 6184: the negotiated size bounds what we send, not what we show).
TEST_F(VideoInterop, Libx264StreamsWithDelimitersAndOtherSizesAreShownAtTheirSize) {
  struct Size {
    int w, h;
  } sizes[] = {{240, 320}, {640, 480}, {176, 144}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    tmetest::ScratchDir dir;
    const std::string x264 = dir.File("x.h264");
    const std::string ref = dir.File("ref.yuv");
    const std::string size = std::to_string(z.w) + "x" + std::to_string(z.h);
    std::string log;
    ASSERT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30", "-frames:v",
                               std::to_string(kFrames), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v",
                               "baseline", "-g", "10", "-x264-params", "aud=1", "-f", "h264", x264},
                              &log),
              0)
        << log;
    const std::string stream = tmetest::ReadFile(x264);
    ASSERT_GE(stream.size(), 6u);
    ASSERT_EQ(stream[4] & 0x1F, 9) << "the stream starts with an access unit delimiter";
    ASSERT_EQ(tmetest::Ffmpeg({"-i", x264, "-f", "rawvideo", "-pix_fmt", "yuv420p", ref}, &log), 0) << log;
    const std::string reference = tmetest::ReadFile(ref);
    const size_t frame = static_cast<size_t>(z.w) * z.h * 3 / 2;
    ASSERT_EQ(reference.size(), frame * kFrames);
    tmetest::FakeVideoDevice display;
    tsVideoStreamer s;
    Wire w;
    ASSERT_EQ(s.ChannelCreate(1), 0);
    TS_Video_Info info = vtest::H264(kW, kH, TS_MEDIA_DIRECTION_RECVONLY);
    ASSERT_EQ(s.SetNegoInfo(&info), 0);
    ASSERT_EQ(s.SetExtCallback(Wire::Rtp, &w, Wire::Rtcp, &w), 0);
    ASSERT_EQ(s.StreamStart(true, true), 0) << Dump();
    tmetest::Collector c;
    qxtest::PeerProcess sender;
    ASSERT_TRUE(sender.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "h264", "-i", x264, "-c:v",
                              "copy", "-payload_type", "96", "-f", "rtp", c.Url("rtp")}));
    const std::vector<std::string> packets = tmetest::BySequence(c.Collect(sender));
    ASSERT_GT(packets.size(), static_cast<size_t>(kFrames));
    ExpectShownAsFfmpegDecodes(s, display, packets, reference, frame);
  }
}

}  // namespace
