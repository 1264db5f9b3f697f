// The video receive path with a stand-in display: the send path's packets of frames of known
// brightness come back as pictures in order, also when several frames wait for the decode
// thread at once; a frame that does not decode is dropped and those behind it shown at once;
// a stream that turns to another size is shown at that size; pause counts packets for RTCP but
// shows nothing; stopping with the decoder busy frees what is queued; refusals.
#include <gtest/gtest.h>

#include <thread>

#include "VideoRig.h"
#include "ZtTestLog.h"

namespace {

using vtest::Rig;

const int kW = 176;
const int kH = 144;
const size_t kPicture = kW * kH * 3 / 2;

class VideoRxTest : public ZtLogTest {
 protected:
  // Both paths of the rig started on the stand-in device.
  void Start() {
    ASSERT_TRUE(r.Open());
    ASSERT_EQ(r.tx.Start(info), 0);
    ASSERT_EQ(r.rx.Start(info), 0) << Dump();
  }
  void TearDown() override {
    r.rx.Stop();
    r.tx.Stop();
  }
  void Feed(const std::vector<std::vector<std::string>>& frames) {
    for (const auto& frame : frames) {
      for (const std::string& p : frame) r.Receive(p);
    }
  }
  // The first pictures shown have the given brightness, in order.
  void ExpectShown(const std::vector<uint8_t>& lumas) {
    ASSERT_TRUE(device.WaitShown(lumas.size()));
    const std::vector<std::string> shown = device.Shown();
    ASSERT_GE(shown.size(), lumas.size());
    for (size_t i = 0; i < lumas.size(); ++i) {
      ASSERT_EQ(shown[i].size(), kPicture);
      EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
    }
  }

  tmetest::FakeVideoDevice device;
  Rig r;
  TS_Video_Info info = vtest::H264(kW, kH);
};

struct Render {
  static int width, height, pictures, length;
  static void Size(int w, int h) {
    width = w;
    height = h;
  }
  static void Picture(void*, int n, int, int) {
    ++pictures;
    length = n;
  }
};
int Render::width, Render::height, Render::pictures, Render::length;

// The packets our send path makes of frames of the given brightness, one list per frame.
std::vector<std::vector<std::string>> PacketsOf(tmetest::FakeVideoDevice& camera, Rig& r,
                                                const std::vector<uint8_t>& lumas) {
  std::vector<std::vector<std::string>> frames;
  for (uint8_t y : lumas) {
    EXPECT_TRUE(camera.Deliver(vtest::FlatI420(kW, kH, y)));
    frames.push_back(r.rtp.Take());
  }
  return frames;
}

TEST_F(VideoRxTest, FramesComeBackAsPicturesInOrderThroughRendererAndDisplay) {
  Render::width = Render::height = Render::pictures = 0;
  TS_Video_RenderHandler handler = {Render::Size, Render::Picture};
  r.rx.SetRenderHandler(&handler);
  Start();
  EXPECT_EQ(Render::width, kW);
  EXPECT_EQ(Render::height, kH);
  EXPECT_EQ(device.displayStartsSeen, 1);
  const std::vector<uint8_t> lumas = {40, 90, 140, 190, 235, 60};
  Feed(PacketsOf(device, r, lumas));
  ExpectShown(lumas);
  EXPECT_EQ(device.Shown().size(), lumas.size());
  EXPECT_EQ(Render::pictures, static_cast<int>(lumas.size()));
  EXPECT_EQ(Render::length, kW * kH * 3);
  r.rx.Stop();
  EXPECT_EQ(device.displayStops, 1);
}

TEST_F(VideoRxTest, FramesCompletedWhileTheDecoderIsBusyAreAllShownInArrivalOrder) {
  Start();
  const std::vector<uint8_t> lumas = {30, 200, 70, 160, 110};
  auto frames = PacketsOf(device, r, lumas);
  device.HoldDisplay();
  Feed({frames[0]});
  ASSERT_TRUE(device.WaitHeld());
  frames.erase(frames.begin());
  Feed(frames);
  device.Release();
  ExpectShown(lumas);
}

TEST_F(VideoRxTest, FramesBeyondTheQueueBoundAreDroppedWhileTheDecoderIsBusy) {
  Start();
  const auto frames = PacketsOf(device, r, {100});
  device.HoldDisplay();
  Feed(frames);
  ASSERT_TRUE(device.WaitHeld());
  // Copies of one frame fill the queue; those beyond its bound are dropped with a line.
  std::string unit = "\0\0\0\1" + frames[0].back().substr(12);
  for (qx_u32 i = 0; i < tsRTPVideoRx::kMaxQueuedFrames + 5; ++i) {
    r.rx.RxRTPCallBack(0, &unit[0], static_cast<int>(unit.size()));
  }
  EXPECT_TRUE(Logged("decode list full")) << Dump();
  qxplatform::LogCaptureClear();
  r.rx.RxRTPCallBack(0, &unit[0], static_cast<int>(unit.size()));
  EXPECT_TRUE(Logged("decode list full")) << "still full while the decoder is held " << Dump();
  device.Release();
}

TEST_F(VideoRxTest, FrameThatDoesNotDecodeIsDroppedAndTheNextOnesAreShown) {
  Start();
  // A slice before any sequence parameter set has nothing to decode against.
  const std::string orphan("\0\0\0\1\x41\x9a\x00\x10", 8);
  r.rx.RxRTPCallBack(0, const_cast<char*>(orphan.data()), static_cast<int>(orphan.size()));
  const auto frames = PacketsOf(device, r, {50, 150, 230});
  Feed(frames);
  // The frames queued behind the failure are decoded at once, without waiting for another.
  ExpectShown({50, 150, 230});
}

// A peer that sends another size than negotiated (larger here, which the buffers must grow
// for) is shown at its size; the renderer and the display are told the new size first.
TEST_F(VideoRxTest, StreamOfAnotherSizeIsShownAtItsOwnSize) {
  Render::width = Render::height = Render::pictures = Render::length = 0;
  TS_Video_RenderHandler handler = {Render::Size, Render::Picture};
  r.rx.SetRenderHandler(&handler);
  Start();
  const int w = 352;
  const int h = 288;
  std::vector<std::string> units = vtest::Encode({vtest::FlatI420(w, h, 60), vtest::FlatI420(w, h, 180)}, w, h);
  ASSERT_EQ(units.size(), 2u);
  for (std::string& u : units) r.rx.RxRTPCallBack(0, &u[0], static_cast<int>(u.size()));
  ASSERT_TRUE(device.WaitShown(2)) << Dump();
  const std::vector<std::string> shown = device.Shown();
  ASSERT_EQ(shown.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(shown[i].size(), static_cast<size_t>(w * h * 3 / 2));
    EXPECT_NEAR(vtest::MeanLuma(shown[i], w, h), i == 0 ? 60 : 180, 4.0);
  }
  EXPECT_EQ(Render::width, w);
  EXPECT_EQ(Render::height, h);
  EXPECT_EQ(Render::length, w * h * 3);
  r.rx.Stop();
  EXPECT_EQ(device.width, w);
  EXPECT_EQ(device.height, h);
}

TEST_F(VideoRxTest, PausedPathCountsPacketsButShowsNothingUntilResumed) {
  Start();
  r.rx.Pause();
  const auto paused = PacketsOf(device, r, {80, 120});
  Feed(paused);
  // RTCP saw every packet: its last received sequence number is the last one given.
  EXPECT_EQ(r.rtcp.GetRTCPStatistics(3), vtest::Seq(paused.back().back()));
  r.rx.Resume();
  // The next key frame after the resume is shown.
  ASSERT_TRUE(r.tc.fastUpdateVideo());
  Feed(PacketsOf(device, r, {200}));
  ExpectShown({200});
  EXPECT_EQ(device.Shown().size(), 1u);
}

TEST_F(VideoRxTest, StopWhileTheDecoderIsBusyEndsTheThreadAndFreesQueuedFrames) {
  Start();
  const auto frames = PacketsOf(device, r, {10, 20, 30, 40, 50, 60});
  device.HoldDisplay();
  Feed(frames);
  ASSERT_TRUE(device.WaitHeld());
  std::thread stopper([this] { r.rx.Stop(); });
  for (int i = 0; i < 2000 && r.tt.isReceiving(); ++i) usleep(1000);
  device.Release();
  stopper.join();
  EXPECT_FALSE(r.rx.IsStarted());
  EXPECT_LE(device.Shown().size(), frames.size());
  // Packets after the stop reach nothing.
  Feed({frames[0]});
  EXPECT_EQ(device.displayStops, 1);
}

TEST_F(VideoRxTest, FailedStartsLeaveNothingBehindAndMissingPartsAreRefused) {
  ASSERT_TRUE(r.Open());
  struct Case {
    uint32_t codecId, payloadType;
    bool display;
    const char* message;
  } cases[] = {
      {TS_CODEC_H264, 200, true, "VideoRxSetRTPInfo failed"},
      {TS_CODEC_VP8, 96, true, "VideoDecodingCreate Failed"},
      {TS_CODEC_H264, 96, false, "Display_Start fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    qxplatform::LogCaptureClear();
    device.displayStarts = c.display;
    TS_Video_Info bad = info;
    bad.codecId = c.codecId;
    bad.payloadType = c.payloadType;
    EXPECT_EQ(r.rx.Start(bad), -1);
    EXPECT_TRUE(Logged(c.message)) << Dump();
    EXPECT_FALSE(r.tt.isReceiving());
  }
  device.displayStarts = true;
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0) << Dump();
  Feed(PacketsOf(device, r, {100}));
  ExpectShown({100});

  vtest::ExpectOpenRefusesMissingParts<tsRTPVideoRx>();
  tsRTPVideoRx unopened;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(unopened.Start(info), -1);
  EXPECT_TRUE(Logged("trControl is NULL")) << Dump();
  unopened.RxCallBack("abcd", 4);
}

}  // namespace
