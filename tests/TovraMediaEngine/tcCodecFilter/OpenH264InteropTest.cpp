// H.264 filters against ffmpeg: frames we encode decode in ffmpeg close to the source, and a
// libx264 baseline stream decodes through our filter to ffmpeg's own pictures. Also the
// decoder's wait for a sequence parameter set (units before it in its access unit taken), its
// following another size, and the encoder's frame check.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "TmeTestUtil.h"
#include "ZtTestLog.h"
#include "tcController.h"

namespace {

const int kW = 640;
const int kH = 480;
const size_t kFrame = kW * kH * 3 / 2;
const int kFrames = 30;
// Bit rate of the test: 1 Mbit/s at 30 frames per second.
const int kBitrate = 1000000;

using OpenH264Interop = ZtLogTest;

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * log10(255.0 * 255.0 / (sum / n));
}

std::string TestPattern(const tmetest::ScratchDir& dir) {
  const std::string src = dir.File("src.yuv");
  std::string log;
  EXPECT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=640x480:rate=30", "-frames:v", std::to_string(kFrames), "-pix_fmt",
                              "yuv420p", "-f", "rawvideo", src},
                             &log),
            0)
      << log;
  return tmetest::ReadFile(src);
}

TC_VideoCodecInfo H264Info(int w, int h) {
  TC_VideoCodecInfo info = {};
  info.codecId = 19;
  info.width = w;
  info.height = h;
  info.frameRate = 30;
  info.bitrate = kBitrate;
  return info;
}

// NAL units of an Annex B stream, each given back with a four-byte start code.
std::vector<std::string> SplitNals(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<std::string> nals;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
    while (end > starts[k] && s[end - 1] == 0) --end;  // a four-byte start code's leading zero
    nals.push_back(std::string("\0\0\0\1", 4) + s.substr(starts[k], end - starts[k]));
  }
  return nals;
}

TEST_F(OpenH264Interop, OurFramesDecodeInFfmpegCloseToTheSource) {
  tmetest::ScratchDir dir;
  const std::string src = TestPattern(dir);
  ASSERT_EQ(src.size(), kFrame * kFrames);
  tcController t;
  TC_VideoCodecInfo info = H264Info(kW, kH);
  ASSERT_TRUE(t.createVideoEncoder(&info));
  std::string stream;
  std::vector<uint8_t> out(kW * kH * 3);
  for (int f = 0; f < kFrames; ++f) {
    unsigned n = static_cast<unsigned>(out.size());
    ASSERT_TRUE(t.encodeVideoData(src.data() + f * kFrame, kFrame, out.data(), n)) << f;
    ASSERT_GT(n, 4u);
    EXPECT_EQ(memcmp(out.data(), "\0\0\0\1", 4), 0) << "Annex B with four-byte start codes";
    stream.append(reinterpret_cast<char*>(out.data()), n);
  }
  const std::string h264 = dir.File("ours.h264");
  const std::string dec = dir.File("ours.yuv");
  tmetest::WriteFile(h264, stream.data(), stream.size());
  std::string log;
  ASSERT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "h264", "-i", h264, "-f",
                              "rawvideo", "-pix_fmt", "yuv420p", dec},
                             &log),
            0)
      << log;
  EXPECT_EQ(log, "") << "ffmpeg reports no error";
  const std::string decoded = tmetest::ReadFile(dec);
  ASSERT_EQ(decoded.size(), src.size()) << "every frame decodes";
  for (int f = 0; f < kFrames; ++f) {
    const double p = Psnr(reinterpret_cast<const uint8_t*>(src.data()) + f * kFrame,
                          reinterpret_cast<const uint8_t*>(decoded.data()) + f * kFrame, kFrame);
    EXPECT_GE(p, 35.0) << "frame " << f;
  }
}

TEST_F(OpenH264Interop, Libx264BaselineStreamDecodesToFfmpegsPictures) {
  tmetest::ScratchDir dir;
  const std::string x264 = dir.File("x264.h264");
  const std::string ref = dir.File("ref.yuv");
  std::string log;
  ASSERT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=640x480:rate=30", "-frames:v", std::to_string(kFrames), "-pix_fmt",
                              "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-f", "h264", x264},
                             &log),
            0)
      << log;
  ASSERT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", x264, "-f", "rawvideo",
                              "-pix_fmt", "yuv420p", ref},
                             &log),
            0)
      << log;
  const std::string reference = tmetest::ReadFile(ref);
  ASSERT_EQ(reference.size(), kFrame * kFrames);

  tcController t;
  TC_VideoCodecInfo info = H264Info(kW, kH);
  ASSERT_TRUE(t.createVideoDecoder(&info));
  std::vector<uint8_t> pic(kFrame);
  int frames = 0;
  for (const std::string& nal : SplitNals(tmetest::ReadFile(x264))) {
    memset(pic.data(), 0xEE, 16);
    if (!t.decodeVideoData(nal.data(), static_cast<unsigned>(nal.size()), pic.data(), kFrame)) continue;
    if (pic[0] == 0xEE && pic[15] == 0xEE) continue;  // nothing written yet
    ASSERT_LT(frames, kFrames);
    EXPECT_GE(Psnr(pic.data(), reinterpret_cast<const uint8_t*>(reference.data()) + frames * kFrame, kFrame), 40.0)
        << "frame " << frames;
    ++frames;
  }
  EXPECT_EQ(frames, kFrames);
}

// Access units before the first SPS are dropped; NAL units before the SPS in its own access
// unit (a delimiter, SEI) are taken (RFC 6184); a picture of another size than negotiated is
// given at its own size, held until a frame of that size is given when it does not fit.
TEST_F(OpenH264Interop, DecoderWaitsForASequenceParameterSetAndFollowsItsSize) {
  tmetest::ScratchDir dir;
  const std::string src = TestPattern(dir);
  tcController enc;
  TC_VideoCodecInfo info = H264Info(kW, kH);
  ASSERT_TRUE(enc.createVideoEncoder(&info));
  std::vector<uint8_t> out(kW * kH * 3);
  unsigned n = static_cast<unsigned>(out.size());
  ASSERT_TRUE(enc.encodeVideoData(src.data(), kFrame, out.data(), n));
  const std::vector<std::string> nals = SplitNals(std::string(reinterpret_cast<char*>(out.data()), n));
  ASSERT_GE(nals.size(), 3u);
  ASSERT_EQ(nals[0][4] & 0x1F, 7) << "our key frame starts with its SPS";
  const std::string whole(reinterpret_cast<char*>(out.data()), n);

  // An access unit delimiter (type 9) and an SEI (type 6, user data unregistered), each before
  // the SPS, with four- and three-byte start codes.
  const std::string aud("\0\0\0\1\x09\xF0", 6);
  const std::string sei = std::string("\0\0\1\x06\x05\x11", 6) + std::string(16, '\x42') + "z\x80";
  struct Case {
    const char* what;
    std::string unit;
  } cases[] = {{"SPS first", whole}, {"delimiter first", aud + whole}, {"SEI first", sei + whole},
               {"both", aud + sei + whole}};
  for (const Case& c : cases) {
    tcController dec;
    ASSERT_TRUE(dec.createVideoDecoder(&info));
    std::vector<uint8_t> pic(kFrame);
    EXPECT_FALSE(dec.decodeVideoData(nals.back().data(), static_cast<unsigned>(nals.back().size()), pic.data(), kFrame))
        << "a slice before any SPS is dropped";
    EXPECT_TRUE(dec.decodeVideoData(c.unit.data(), static_cast<unsigned>(c.unit.size()), pic.data(), kFrame)) << c.what;
    EXPECT_TRUE(dec.videoPictureWritten()) << c.what;
    EXPECT_GE(Psnr(pic.data(), reinterpret_cast<const uint8_t*>(src.data()), kFrame), 35.0) << c.what;
  }

  tcController small;
  TC_VideoCodecInfo qvga = H264Info(320, 240);
  ASSERT_TRUE(small.createVideoDecoder(&qvga));
  std::vector<uint8_t> smallPic(320 * 240 * 3 / 2, 0xAB);
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(small.decodeVideoData(whole.data(), static_cast<unsigned>(whole.size()), smallPic.data(),
                                    static_cast<unsigned>(smallPic.size())));
  EXPECT_TRUE(Logged("Decoder Size 640x480, 320x240")) << Dump();
  EXPECT_FALSE(small.videoPictureWritten()) << "640x480 does not fit a 320x240 frame";
  EXPECT_EQ(smallPic[0], 0xAB) << "nothing written";
  int w = 0;
  int h = 0;
  small.videoPictureSize(&w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  std::vector<uint8_t> pic(kFrame);
  EXPECT_FALSE(small.writeHeldVideoPicture(pic.data(), 1000)) << "still too small";
  ASSERT_TRUE(small.writeHeldVideoPicture(pic.data(), kFrame));
  EXPECT_GE(Psnr(pic.data(), reinterpret_cast<const uint8_t*>(src.data()), kFrame), 35.0);
  EXPECT_FALSE(small.writeHeldVideoPicture(pic.data(), kFrame)) << "written once";
}

TEST_F(OpenH264Interop, EncoderRefusesAFrameThatIsNotI420OfItsSize) {
  tcController t;
  TC_VideoCodecInfo info = H264Info(kW, kH);
  ASSERT_TRUE(t.createVideoEncoder(&info));
  std::vector<uint8_t> frame(kFrame - 1, 0x80);
  std::vector<uint8_t> out(kW * kH * 3);
  unsigned n = static_cast<unsigned>(out.size());
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(t.encodeVideoData(frame.data(), static_cast<unsigned>(frame.size()), out.data(), n));
  EXPECT_TRUE(Logged("is not I420 640x480")) << Dump();
  TC_VideoCodecInfo odd = H264Info(641, 480);
  tcController o;
  EXPECT_FALSE(o.createVideoEncoder(&odd));
  EXPECT_TRUE(t.fastUpdateVideo());
}

}  // namespace
