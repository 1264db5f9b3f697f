// The video send path with a stand-in camera: camera frames leave as H.264 RTP laid out as
// RFC 3550 and RFC 6184 require (one timestamp per frame on the 90-kHz clock, marker on the
// frame's last packet, parameter sets before the first picture, FU-A start and end bits); the
// camera format and capture size are negotiated with fallbacks; pause keeps RTCP counting;
// camera switches and refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RtcpClock.h"
#include "VideoRig.h"
#include "ZtTestLog.h"

namespace {

using vtest::Rig;

class VideoTxTest : public ZtLogTest {};

// The path opened and started on H.264 at QCIF, and the packets of the camera's first frame.
std::vector<std::string> FirstFrameSent(Rig& r, tmetest::FakeVideoDevice& camera) {
  EXPECT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(176, 144);
  EXPECT_EQ(r.tx.Start(info), 0);
  EXPECT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, 0)));
  return r.rtp.Take();
}

struct Preview {
  static int width, height, pictures, length;
  static std::string last;
  static void Size(int w, int h) {
    width = w;
    height = h;
  }
  static void Picture(void* p, int n, int unused, int bytesPerPixel) {
    ++pictures;
    length = n;
    EXPECT_EQ(unused, 0);
    EXPECT_EQ(bytesPerPixel, 3);
    last.assign(static_cast<const char*>(p), static_cast<size_t>(n));
  }
  static void Reset() {
    width = height = pictures = length = 0;
    last.clear();
  }
};
int Preview::width, Preview::height, Preview::pictures, Preview::length;
std::string Preview::last;

TEST_F(VideoTxTest, CameraFramesLeaveAsRfc6184PacketsWithOneTimestampPerFrame) {
  tmetest::FakeVideoDevice camera;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(320, 240);
  ASSERT_EQ(r.tx.Start(info), 0) << Dump();
  EXPECT_EQ(camera.format, TS_VIDEO_FORMAT_I420) << "I420 is asked for first";
  EXPECT_EQ(camera.width, 320);
  EXPECT_EQ(camera.fps, 30.0);
  EXPECT_EQ(camera.camStarts, 1);
  const int kFrames = 12;
  for (int f = 0; f < kFrames; ++f) ASSERT_TRUE(camera.Deliver(vtest::I420Frame(320, 240, f)));
  r.tx.Stop();
  EXPECT_EQ(camera.camStops, 1);
  const std::vector<std::string> pk = r.rtp.Take();
  ASSERT_GT(pk.size(), static_cast<size_t>(kFrames));

  std::vector<uint32_t> stamps;
  bool fuOpen = false;
  for (size_t i = 0; i < pk.size(); ++i) {
    const std::string& p = pk[i];
    SCOPED_TRACE(i);
    ASSERT_GT(p.size(), 13u);
    // RFC 3550 5.1: version 2, no padding, extension or CSRC; one SSRC; consecutive sequence.
    EXPECT_EQ(static_cast<uint8_t>(p[0]), 0x80);
    EXPECT_EQ(vtest::Pt(p), 96);
    EXPECT_EQ(vtest::Ssrc(p), vtest::Ssrc(pk[0]));
    if (i > 0) {
      EXPECT_EQ(static_cast<uint16_t>(vtest::Seq(pk[i - 1]) + 1), vtest::Seq(p));
    }
    // At most 1200 bytes of NAL data (and the FU indicator and header) per packet.
    EXPECT_LE(p.size(), 12u + 2u + 1200u);
    if (stamps.empty() || stamps.back() != vtest::Ts(p)) stamps.push_back(vtest::Ts(p));
    // RFC 6184 5.1: the marker is on the last packet of an access unit only.
    const bool last = i + 1 == pk.size() || vtest::Ts(pk[i + 1]) != vtest::Ts(p);
    EXPECT_EQ(vtest::Marker(p), last);
    const int type = vtest::NalType(p);
    ASSERT_TRUE((type >= 1 && type <= 8) || type == 28) << "single NAL unit or FU-A, got " << type;
    if (type == 28) {
      // RFC 6184 5.8: S on the first fragment, E on the last, never both; same NAL type inside.
      const uint8_t fu = static_cast<uint8_t>(p[13]);
      const bool start = (fu & 0x80) != 0, end = (fu & 0x40) != 0;
      EXPECT_FALSE(start && end);
      EXPECT_EQ(start, !fuOpen);
      fuOpen = !end;
      EXPECT_EQ(fu & 0x20, 0) << "reserved bit";
      EXPECT_TRUE((fu & 0x1F) == 5 || (fu & 0x1F) == 1);
      if (end) {
        EXPECT_TRUE(last) << "a picture's last fragment ends the frame";
      }
    } else {
      EXPECT_FALSE(fuOpen) << "no other packet inside a fragmented NAL unit";
    }
  }
  ASSERT_EQ(stamps.size(), static_cast<size_t>(kFrames));
  // RFC 6184 5.1 and RFC 3551: 90-kHz clock, 3000 ticks a frame at 30 frames per second.
  for (size_t f = 1; f < stamps.size(); ++f) EXPECT_EQ(stamps[f] - stamps[f - 1], 3000u) << f;
  // The first access unit opens with the sequence and picture parameter sets, then an IDR slice.
  EXPECT_EQ(vtest::NalType(pk[0]), 7);
  EXPECT_EQ(vtest::NalType(pk[1]), 8);
  const int third = vtest::NalType(pk[2]);
  EXPECT_TRUE(third == 5 || (third == 28 && (static_cast<uint8_t>(pk[2][13]) & 0x1F) == 5));
}

TEST_F(VideoTxTest, CameraFormatIsI420ThenRgbThenYuyvAndEachIsEncoded) {
  struct Case {
    std::set<int> accepted;
    int chosen;
    size_t frameBytes;
  } cases[] = {
      {{}, TS_VIDEO_FORMAT_I420, 176 * 144 * 3 / 2},
      {{TS_VIDEO_FORMAT_RGB24, TS_VIDEO_FORMAT_YUYV}, TS_VIDEO_FORMAT_RGB24, 176 * 144 * 3},
      {{TS_VIDEO_FORMAT_YUYV}, TS_VIDEO_FORMAT_YUYV, 176 * 144 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    tmetest::FakeVideoDevice camera;
    camera.formats = c.accepted;
    Rig r;
    ASSERT_TRUE(r.Open());
    TS_Video_Info info = vtest::H264(176, 144);
    ASSERT_EQ(r.tx.Start(info), 0) << Dump();
    EXPECT_EQ(r.tx.GetCameraFormat(), c.chosen);
    EXPECT_EQ(camera.format, c.chosen);
    // No preview asked for: the frame still reaches the encoder as I420.
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(camera.Deliver(std::string(c.frameBytes, static_cast<char>(90 + f))));
    EXPECT_GE(r.rtp.Size(), 3u) << Dump();
    EXPECT_FALSE(Logged("VideoEncodingData Error")) << Dump();
    r.tx.Stop();
  }
  tmetest::FakeVideoDevice camera;
  camera.formats = {7};
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(176, 144);
  EXPECT_EQ(r.tx.Start(info), -1);
  EXPECT_TRUE(Logged("tdController SetVideoFormat Fail")) << Dump();
  EXPECT_TRUE(Logged("VideoTxSetDeviceInfo failed")) << Dump();
}

TEST_F(VideoTxTest, RefusedCifOrQcifIsCapturedSmallerAndCentredInTheNegotiatedSize) {
  struct Case {
    int width, height, captureWidth, captureHeight, mode;
  } cases[] = {{352, 288, 320, 240, 1}, {176, 144, 160, 120, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    tmetest::FakeVideoDevice camera;
    camera.formats = {TS_VIDEO_FORMAT_YUYV};
    camera.sizes = {{c.captureWidth, c.captureHeight}};
    Rig r;
    ASSERT_TRUE(r.Open());
    Preview::Reset();
    TS_Video_SourceHandler handler = {Preview::Size, Preview::Picture};
    r.tx.SetSourceHandler(&handler);
    TS_Video_Info info = vtest::H264(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height));
    ASSERT_EQ(r.tx.Start(info), 0) << Dump();
    EXPECT_EQ(r.tx.GetCaptureMode(), c.mode);
    EXPECT_EQ(camera.width, c.captureWidth);
    EXPECT_EQ(Preview::width, c.width);
    EXPECT_EQ(Preview::height, c.height);
    // A grey YUYV capture (Y0 U Y1 V = 180 128 180 128).
    std::string yuyv;
    for (int i = 0; i < c.captureWidth * c.captureHeight / 2; ++i) yuyv += std::string("\xB4\x80\xB4\x80", 4);
    for (int f = 0; f < 2; ++f) ASSERT_TRUE(camera.Deliver(yuyv));
    EXPECT_GE(r.rtp.Size(), 2u) << "the encoder took the negotiated-size I420 frames " << Dump();
    ASSERT_EQ(Preview::pictures, 2);
    ASSERT_EQ(Preview::length, c.width * c.height * 3);
    // The capture sits in the middle: grey there, a darker border at the corner.
    const size_t centre = (static_cast<size_t>(c.height / 2) * c.width + c.width / 2) * 3;
    const uint8_t b = static_cast<uint8_t>(Preview::last[centre]), g = static_cast<uint8_t>(Preview::last[centre + 1]),
                  red = static_cast<uint8_t>(Preview::last[centre + 2]);
    EXPECT_NEAR(b, g, 2);
    EXPECT_NEAR(g, red, 2);
    EXPECT_GT(g, 150);
    EXPECT_LT(static_cast<uint8_t>(Preview::last[1]), 40) << "border";
    r.tx.Stop();
  }
  // Any other refused size, or a refused fallback, fails.
  for (uint32_t w : {640u, 352u}) {
    SCOPED_TRACE(w);
    tmetest::FakeVideoDevice camera;
    camera.sizes = {{1, 1}};
    Rig r;
    ASSERT_TRUE(r.Open());
    qxplatform::LogCaptureClear();
    TS_Video_Info info = vtest::H264(w, w == 640 ? 480 : 288);
    EXPECT_EQ(r.tx.Start(info), -1);
    EXPECT_TRUE(Logged("tdController SetVideoSize Fail")) << Dump();
  }
}

// The sender report counts the packets that went out and their payload octets (RFC 3550
// 6.4.1: packet count at byte 20, octet count at byte 24); a paused sender sends nothing and
// counts nothing, and two reports after its last packet it reports as a receiver (6.4).
TEST_F(VideoTxTest, PausedSenderCountsOnlyWhatWentOutAndReportsAsAReceiver) {
  tmetest::FakeVideoDevice camera;
  tmetest::FakeClock clock;
  Rig r;
  const std::vector<std::string> sent = FirstFrameSent(r, camera);
  ASSERT_GE(sent.size(), 1u);
  uint32_t payload = 0;
  for (const std::string& p : sent) payload += static_cast<uint32_t>(p.size()) - 12;
  r.tx.Pause();
  const uint8_t types[] = {200, 200, 201};
  for (uint8_t type : types) {
    for (int f = 1; f <= 5; ++f) ASSERT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, f)));
    EXPECT_EQ(r.rtp.Size(), 0u) << "paused";
    tmetest::ReportNow(r.rtcp);
    const std::vector<std::string> reports = r.reports.Take();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_GE(reports[0].size(), 28u);
    EXPECT_EQ(static_cast<uint8_t>(reports[0][1]), type);
    EXPECT_EQ(txtest::Be32(reports[0], 4), vtest::Ssrc(sent[0])) << "the SSRC our RTP had";
    if (type == 200) {
      EXPECT_EQ(txtest::Be32(reports[0], 20), sent.size()) << "only the packets that went out";
      EXPECT_EQ(txtest::Be32(reports[0], 24), payload) << "the payload octets of the frame's packets";
    }
  }
  r.tx.Resume();
  ASSERT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, 6)));
  EXPECT_GE(r.rtp.Size(), 1u);
  r.tx.Stop();
}

// Frames the camera gives while paused are not sent: the first packet after has the next
// sequence number, the last sent plus one (RFC 3550 5.1), and the timestamp of its frame, six
// frame times on (at 30 frames/s, 3000 units of the 90 kHz clock each).
TEST_F(VideoTxTest, AfterAPauseTheSequenceGoesOnByOneAndTheTimestampByTheFramesThatPassed) {
  tmetest::FakeVideoDevice camera;
  Rig r;
  const std::vector<std::string> before = FirstFrameSent(r, camera);
  ASSERT_GE(before.size(), 1u);
  r.tx.Pause();
  for (int f = 1; f <= 5; ++f) ASSERT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, f)));
  EXPECT_EQ(r.rtp.Size(), 0u) << "paused";
  r.tx.Resume();
  ASSERT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, 6)));
  const std::vector<std::string> after = r.rtp.Take();
  ASSERT_GE(after.size(), 1u);
  EXPECT_EQ(static_cast<uint16_t>(txtest::Seq(after[0]) - txtest::Seq(before.back())), 1);
  EXPECT_EQ(txtest::Ts(after[0]) - txtest::Ts(before.back()), 6u * 3000u);
  r.tx.Stop();
}

TEST_F(VideoTxTest, CameraSwitchIsStoredBeforeStartAndForwardedWhileRunning) {
  tmetest::FakeVideoDevice camera;
  Rig r;
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.tx.SetCamera(-1), -1);
  EXPECT_EQ(r.tx.SetCamera(1), 0);
  EXPECT_EQ(camera.cameraSet, -1) << "not forwarded before the camera runs";
  TS_Video_Info info = vtest::H264(176, 144);
  ASSERT_EQ(r.tx.Start(info), 0);
  EXPECT_EQ(camera.openedCamera, 1);
  EXPECT_EQ(r.tx.SetCamera(0), 0);
  EXPECT_EQ(camera.cameraSet, 0);
  camera.cameraSwitches = false;
  EXPECT_EQ(r.tx.SetCamera(1), -1);
  r.tx.Stop();
  // The index survives a stop.
  ASSERT_EQ(r.tx.Start(info), 0);
  EXPECT_EQ(camera.openedCamera, 1);
  r.tx.Stop();
}

TEST_F(VideoTxTest, FailedStartsLeaveNothingBehindForTheNextStart) {
  tmetest::FakeVideoDevice camera;
  Rig r;
  ASSERT_TRUE(r.Open());
  struct Case {
    uint32_t width, payloadType, codecId;
    bool cameraStarts;
    const char* message;
  } cases[] = {
      {175, 96, TS_CODEC_H264, true, "VideoTxSetCodecInfo failed"},
      {176, 128, TS_CODEC_H264, true, "VideoTxSetRTPInfo failed"},
      {176, 96, TS_CODEC_H263, true, "VideoEncodingCreate Failed!!"},
      {176, 96, TS_CODEC_H264, false, "CAM_Start fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    qxplatform::LogCaptureClear();
    camera.cameraStarts = c.cameraStarts;
    TS_Video_Info info = vtest::H264(c.width, 144);
    info.payloadType = c.payloadType;
    info.codecId = c.codecId;
    EXPECT_EQ(r.tx.Start(info), -1);
    EXPECT_TRUE(Logged(c.message)) << Dump();
  }
  camera.cameraStarts = true;
  TS_Video_Info info = vtest::H264(176, 144);
  ASSERT_EQ(r.tx.Start(info), 0) << Dump();
  ASSERT_TRUE(camera.Deliver(vtest::I420Frame(176, 144, 0)));
  EXPECT_GE(r.rtp.Size(), 1u);
  r.tx.Stop();
  // A frame of the wrong size is dropped with a line, the path goes on.
  ASSERT_EQ(r.tx.Start(info), 0);
  qxplatform::LogCaptureClear();
  ASSERT_TRUE(camera.Deliver(std::string(100, '\0')));
  EXPECT_TRUE(Logged("VideoEncodingData Error")) << Dump();
  r.tx.Stop();
}

TEST_F(VideoTxTest, MissingPartsAreRefusedWithTheirMessages) {
  vtest::ExpectOpenRefusesMissingParts<tsRTPVideoTx>();
  tsRTPVideoTx tx;
  qxplatform::LogCaptureClear();
  TS_Video_Info info = vtest::H264(176, 144);
  EXPECT_EQ(tx.Start(info), -1);
  EXPECT_TRUE(Logged("trControl is NULL")) << Dump();
  unsigned n = 4;
  tsRTPVideoTx::TxDeviceDataCallBack(0, "abcd", n, nullptr);
}

}  // namespace
