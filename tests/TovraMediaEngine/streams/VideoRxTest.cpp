// The video receive path with a stand-in display: the send path's packets of frames of known
// brightness come back as pictures in order, also when several frames wait for the decode
// thread at once; a frame that does not decode is dropped and those behind it shown at once;
// a stream that turns to another size is shown at that size; pause counts packets for RTCP but
// shows nothing; stopping with the decoder busy frees what is queued; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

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

// A frame of about the given mean brightness with a fine texture, so that its key frame is cut
// into FU-A fragments.
std::string TexturedI420(uint8_t luma) {
  std::string s = vtest::FlatI420(kW, kH, luma);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint32_t noise = (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 7;
      s[static_cast<size_t>(y * kW + x)] = static_cast<char>(luma - 12 + static_cast<int>(noise % 25));
    }
  }
  return s;
}

std::vector<std::vector<std::string>> TexturedPacketsOf(tmetest::FakeVideoDevice& camera, Rig& r,
                                                        const std::vector<uint8_t>& lumas) {
  std::vector<std::vector<std::string>> frames;
  for (uint8_t y : lumas) {
    EXPECT_TRUE(camera.Deliver(TexturedI420(y)));
    frames.push_back(r.rtp.Take());
  }
  return frames;
}

// Packets of another SSRC among the stream's (a stranger's, copies of a replaced source's) are
// neither decoded nor restart the reassembly until their source has come in sequence (RFC 3550
// A.1): every picture sent is shown, once, in order. A sender that starts again (a new SSRC,
// sequence number and timestamp, RFC 3550 5.1, 8.1) is taken after probation, its key frame
// from its first packet on.
TEST_F(VideoRxTest, StrayPacketsOfAnotherSourceCostNoPicture) {
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(info), 0);
  const std::vector<uint8_t> lumas = {40, 90, 140, 190, 235, 60, 110, 170};
  // One sender's eight pictures, and the last four again from a sender started anew.
  const auto once = TexturedPacketsOf(device, r, lumas);
  r.tx.Stop();
  ASSERT_EQ(r.tx.Start(info), 0);
  const auto again = TexturedPacketsOf(device, r, {lumas.begin() + 4, lumas.end()});
  ASSERT_EQ(once.size(), 8u);
  ASSERT_EQ(again.size(), 4u);
  ASSERT_NE(vtest::Ssrc(again[0][0]), vtest::Ssrc(once[0][0]));
  // The key frames: parameter sets, then the slice in FU-A fragments.
  ASSERT_GE(once[0].size(), 5u);
  ASSERT_GE(again[0].size(), 5u);
  ASSERT_EQ(vtest::NalType(once[0][2]), 28);
  ASSERT_EQ(vtest::NalType(again[0][2]), 28);
  // The other pictures: two fragments each.
  for (size_t f = 1; f < 4; ++f) ASSERT_EQ(once[f].size(), 2u) << f;
  const size_t key = once[0].size();  // picture 1 is packets key and key + 1, picture 4 key + 6 on
  struct Case {
    const char* what;
    bool restart;                   // pictures 4 to 7 come from the sender started anew
    bool outOfBand;                 // whose parameter sets are not in its stream
    std::vector<size_t> strangers;  // the packets sent before which a stranger's packet comes
    size_t copies;                  // a copy of one of the first sender's last packets after
                                    // each of the new one's first packets
  };
  const Case cases[] = {
      {"no stray packet", false, false, {}, 0},
      {"a stranger's packet between the parameter sets", false, false, {1}, 0},
      {"a stranger's packet among the key frame's fragments", false, false, {3}, 0},
      {"a stranger's packet before the key frame's last fragment", false, false, {key - 1}, 0},
      {"a stranger's packet between two pictures", false, false, {key + 2}, 0},
      {"a stranger's packet between a picture's fragments", false, false, {key + 1}, 0},
      {"five strangers' packets over the stream", false, false, {1, 3, key, key + 1, key + 4}, 0},
      {"a restart of the sender", true, false, {}, 0},
      {"a restart with a stranger's packet just before it", true, false, {key + 6}, 0},
      {"a restart with five copies of the old source's packets among the new one's first", true, false, {}, 5},
      {"a restart whose parameter sets are out of band", true, true, {}, 0},
  };
  size_t stranger = 0;
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    for (size_t f = 0; f < 8; ++f) {
      if (c.restart && f >= 4) continue;
      sent.insert(sent.end(), once[f].begin(), once[f].end());
    }
    const size_t restartAt = sent.size();
    if (c.restart) {
      for (size_t f = 0; f < 4; ++f) {
        for (size_t i = 0; i < again[f].size(); ++i) {
          std::string p = again[f][i];
          if (c.outOfBand) {
            // The parameter sets left out, the sequence numbers closed up behind them.
            if (f == 0 && i < 2) continue;
            const uint16_t seq = static_cast<uint16_t>(vtest::Seq(p) - 2);
            p[2] = static_cast<char>(seq >> 8);
            p[3] = static_cast<char>(seq & 0xFF);
          }
          sent.push_back(p);
        }
      }
    }
    std::vector<std::string> arrived;
    for (size_t i = 0; i < sent.size(); ++i) {
      if (std::find(c.strangers.begin(), c.strangers.end(), i) != c.strangers.end()) {
        // A picture's slice of another SSRC; its sequence numbers are never in a row.
        std::string p = once[2][0];
        const uint16_t seq = static_cast<uint16_t>(7000 + 2 * stranger);
        const uint32_t ts = 50000u + 3000u * static_cast<uint32_t>(stranger);
        ++stranger;
        const uint32_t ssrc = 0x5A5A5A5Au;
        p[2] = static_cast<char>(seq >> 8);
        p[3] = static_cast<char>(seq & 0xFF);
        for (int k = 0; k < 4; ++k) {
          p[static_cast<size_t>(4 + k)] = static_cast<char>((ts >> (24 - 8 * k)) & 0xFF);
          p[static_cast<size_t>(8 + k)] = static_cast<char>((ssrc >> (24 - 8 * k)) & 0xFF);
        }
        arrived.push_back(p);
      }
      arrived.push_back(sent[i]);
      if (i >= restartAt && i < restartAt + c.copies) arrived.push_back(sent[restartAt - 1 - (i - restartAt)]);
    }
    const size_t base = device.Shown().size();
    {
      Rig receiver;
      ASSERT_TRUE(receiver.Open());
      ASSERT_EQ(receiver.rx.Start(info), 0) << Dump();
      for (const std::string& p : arrived) receiver.Receive(p);
      EXPECT_TRUE(device.WaitShown(base + lumas.size())) << c.what;
      receiver.rx.Stop();
    }
    const std::vector<std::string> shown = device.Shown();
    std::string seen;
    bool right = shown.size() == base + lumas.size();
    for (size_t i = base; i < shown.size(); ++i) {
      const double y = vtest::MeanLuma(shown[i], kW, kH);
      seen += " " + std::to_string(static_cast<int>(y + 0.5));
      if (i - base >= lumas.size() || fabs(y - lumas[i - base]) > 4.0) right = false;
    }
    EXPECT_TRUE(right) << c.what << ": shown" << seen;
  }
}

// A receive path that starts after the sender's first key frame went by (the answer taken just
// after the peer's media started, no RTCP feedback to ask for another) shows a picture within
// half a second of the media start, counted in frames of the 30 frames/s stream, and every
// picture from that one on.
TEST_F(VideoRxTest, AReceivePathStartedAfterTheFirstKeyFrameShowsAPictureWithinHalfASecond) {
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(info), 0);
  const int fps = static_cast<int>(info.frameRate);
  std::vector<uint8_t> lumas;
  // Brightness a little higher each frame, a change no encoder takes for a new scene.
  for (int f = 0; f < fps; ++f) lumas.push_back(static_cast<uint8_t>(40 + 5 * f));
  const auto frames = TexturedPacketsOf(device, r, lumas);
  struct Case {
    const char* what;
    size_t startsAt;  // the first frame the receive path gets
  } cases[] = {
      {"just after the first key frame", 1},
      {"a fifth of a second in", static_cast<size_t>(fps / 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t base = device.Shown().size();
    Rig receiver;
    ASSERT_TRUE(receiver.Open());
    ASSERT_EQ(receiver.rx.Start(info), 0) << Dump();
    for (size_t f = c.startsAt; f < frames.size(); ++f) {
      for (const std::string& p : frames[f]) receiver.Receive(p);
    }
    ASSERT_TRUE(device.WaitShown(base + 1, 5000)) << "no picture in the stream's first second";
    const double first = vtest::MeanLuma(device.Shown()[base], kW, kH);
    const size_t from = static_cast<size_t>((first - 40) / 5 + 0.5);
    EXPECT_LT(from * 1000 / static_cast<size_t>(fps), 500u) << "the first picture shown is of frame " << from;
    EXPECT_TRUE(device.WaitShown(base + frames.size() - from, 5000));
    receiver.rx.Stop();
    const std::vector<std::string> shown = device.Shown();
    ASSERT_EQ(shown.size(), base + frames.size() - from);
    for (size_t i = base; i < shown.size(); ++i) {
      const size_t f = from + i - base;
      EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[f], 2.0) << "picture of frame " << f;
    }
  }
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
