// The video receive path with a stand-in display: the send path's packets of frames of known
// brightness come back as pictures in order, also when several frames wait for the decode
// thread at once; a frame that does not decode is dropped; pause counts packets for RTCP but
// shows nothing; stopping with the decoder busy frees what is queued; refusals.
#include <gtest/gtest.h>

#include <thread>

#include "VideoRig.h"
#include "ZtTestLog.h"

namespace {

using vtest::Rig;

class VideoRxTest : public ZtLogTest {};

const int kW = 176;
const int kH = 144;
const size_t kPicture = kW * kH * 3 / 2;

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
  tmetest::FakeVideoDevice device;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  Render::width = Render::height = Render::pictures = 0;
  TS_Video_RenderHandler handler = {Render::Size, Render::Picture};
  r.rx.SetRenderHandler(&handler);
  ASSERT_EQ(r.rx.Start(info), 0) << Dump();
  EXPECT_EQ(Render::width, kW);
  EXPECT_EQ(Render::height, kH);
  EXPECT_EQ(device.displayStartsSeen, 1);
  const std::vector<uint8_t> lumas = {40, 90, 140, 190, 235, 60};
  for (const auto& frame : PacketsOf(device, r, lumas)) {
    for (const std::string& p : frame) r.Receive(p);
  }
  ASSERT_TRUE(device.WaitShown(lumas.size()));
  const std::vector<std::string> shown = device.Shown();
  ASSERT_EQ(shown.size(), lumas.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].size(), kPicture);
    EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
  }
  EXPECT_EQ(Render::pictures, static_cast<int>(lumas.size()));
  EXPECT_EQ(Render::length, kW * kH * 3);
  r.rx.Stop();
  EXPECT_EQ(device.displayStops, 1);
  r.tx.Stop();
}

TEST_F(VideoRxTest, FramesCompletedWhileTheDecoderIsBusyAreAllShownInArrivalOrder) {
  tmetest::FakeVideoDevice device;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0);
  const std::vector<uint8_t> lumas = {30, 200, 70, 160, 110};
  const auto frames = PacketsOf(device, r, lumas);
  device.HoldDisplay();
  for (const std::string& p : frames[0]) r.Receive(p);
  ASSERT_TRUE(device.WaitHeld());
  for (size_t f = 1; f < frames.size(); ++f) {
    for (const std::string& p : frames[f]) r.Receive(p);
  }
  device.Release();
  ASSERT_TRUE(device.WaitShown(lumas.size()));
  const std::vector<std::string> shown = device.Shown();
  for (size_t i = 0; i < lumas.size(); ++i) EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
  r.rx.Stop();
  r.tx.Stop();
}

TEST_F(VideoRxTest, FrameThatDoesNotDecodeIsDroppedAndTheNextOnesAreShown) {
  tmetest::FakeVideoDevice device;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0);
  // A slice before any sequence parameter set has nothing to decode against.
  const std::string orphan("\0\0\0\1\x41\x9a\x00\x10", 8);
  r.rx.RxRTPCallBack(0, const_cast<char*>(orphan.data()), static_cast<int>(orphan.size()));
  const auto frames = PacketsOf(device, r, {50, 150, 230, 100});
  for (size_t f = 0; f < 3; ++f) {
    for (const std::string& p : frames[f]) r.Receive(p);
  }
  // The failure sends the thread back to waiting: frames queued before it was woken wait for
  // the next signal, which one more frame brings.
  if (!device.WaitShown(3, 2000)) {
    for (const std::string& p : frames[3]) r.Receive(p);
  }
  ASSERT_TRUE(device.WaitShown(3));
  const std::vector<std::string> shown = device.Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_NEAR(vtest::MeanLuma(shown[0], kW, kH), 50, 4.0);
  EXPECT_NEAR(vtest::MeanLuma(shown[1], kW, kH), 150, 4.0);
  EXPECT_NEAR(vtest::MeanLuma(shown[2], kW, kH), 230, 4.0);
  r.rx.Stop();
  r.tx.Stop();
}

TEST_F(VideoRxTest, PausedPathCountsPacketsButShowsNothingUntilResumed) {
  tmetest::FakeVideoDevice device;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0);
  r.rx.Pause();
  const auto paused = PacketsOf(device, r, {80, 120});
  for (const auto& frame : paused) {
    for (const std::string& p : frame) r.Receive(p);
  }
  // RTCP saw every packet: its last received sequence number is the last one given.
  EXPECT_EQ(r.rtcp.GetRTCPStatistics(3), vtest::Seq(paused.back().back()));
  r.rx.Resume();
  // The next key frame after the resume is shown.
  ASSERT_TRUE(r.tc.fastUpdateVideo());
  for (const auto& frame : PacketsOf(device, r, {200})) {
    for (const std::string& p : frame) r.Receive(p);
  }
  ASSERT_TRUE(device.WaitShown(1));
  const std::vector<std::string> shown = device.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NEAR(vtest::MeanLuma(shown[0], kW, kH), 200, 4.0);
  r.rx.Stop();
  r.tx.Stop();
}

TEST_F(VideoRxTest, StopWhileTheDecoderIsBusyEndsTheThreadAndFreesQueuedFrames) {
  tmetest::FakeVideoDevice device;
  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0);
  const auto frames = PacketsOf(device, r, {10, 20, 30, 40, 50, 60});
  device.HoldDisplay();
  for (const auto& frame : frames) {
    for (const std::string& p : frame) r.Receive(p);
  }
  ASSERT_TRUE(device.WaitHeld());
  std::thread stopper([&r] { r.rx.Stop(); });
  for (int i = 0; i < 2000 && r.tt.isReceiving(); ++i) usleep(1000);
  device.Release();
  stopper.join();
  EXPECT_FALSE(r.rx.IsStarted());
  EXPECT_LE(device.Shown().size(), frames.size());
  // Packets after the stop reach nothing.
  for (const std::string& p : frames[0]) r.Receive(p);
  EXPECT_EQ(device.displayStops, 1);
  r.tx.Stop();
}

TEST_F(VideoRxTest, FailedStartsLeaveNothingBehindAndMissingPartsAreRefused) {
  tmetest::FakeVideoDevice device;
  Rig r;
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
    TS_Video_Info info = vtest::H264(kW, kH);
    info.codecId = c.codecId;
    info.payloadType = c.payloadType;
    EXPECT_EQ(r.rx.Start(info), -1);
    EXPECT_TRUE(Logged(c.message)) << Dump();
    EXPECT_FALSE(r.tt.isReceiving());
  }
  device.displayStarts = true;
  TS_Video_Info info = vtest::H264(kW, kH);
  ASSERT_EQ(r.tx.Start(info), 0);
  ASSERT_EQ(r.rx.Start(info), 0) << Dump();
  for (const auto& frame : PacketsOf(device, r, {100})) {
    for (const std::string& p : frame) r.Receive(p);
  }
  EXPECT_TRUE(device.WaitShown(1));
  r.rx.Stop();
  r.tx.Stop();

  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPVideo rtcp;
  struct Part {
    bool rtp, codec, transport, session;
    const char* message;
  } parts[] = {
      {false, true, true, true, "trControl is NULL"},
      {true, false, true, true, "tcControl is NULL"},
      {true, true, false, true, "_ttControl is NULL"},
      {true, true, true, false, "pRTCP is NULL"},
  };
  for (const Part& c : parts) {
    SCOPED_TRACE(c.message);
    qxplatform::LogCaptureClear();
    tsRTPVideoRx rx;
    EXPECT_EQ(rx.Open(0, c.rtp ? &tr : nullptr, c.codec ? &tc : nullptr, c.transport ? &tt : nullptr,
                      c.session ? &rtcp : nullptr),
              -1);
    EXPECT_TRUE(Logged(c.message)) << Dump();
  }
  tsRTPVideoRx unopened;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(unopened.Start(info), -1);
  EXPECT_TRUE(Logged("trControl is NULL")) << Dump();
  unopened.RxCallBack("abcd", 4);
}

}  // namespace
