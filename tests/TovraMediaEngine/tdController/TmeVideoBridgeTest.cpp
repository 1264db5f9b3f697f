// The video bridge's pixel helpers against hand-worked values, and the bridges and the
// controller's Java paths in a process without a Java VM: every Java step is missing.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "TME_AudioController_jni.h"
#include "TME_VideoController_jni.h"
#include "ZtTestLog.h"
#include "tdController_Android.h"

namespace {

class TmeVideoBridgeTest : public ZtLogTest {};

TEST_F(TmeVideoBridgeTest, Rgb565FromI420MatchesHandWorkedPixels) {
  // 4 x 2 frame: left pair Y = U = V = 255, right pair grey 128; the second row shares chroma.
  std::vector<uint8_t> f = {255, 255, 128, 128, 255, 255, 128, 128, /*U*/ 255, 128, /*V*/ 255, 128};
  std::vector<uint8_t> out(6 * 2 * 2, 0xEE);  // stride 6 pixels
  yuv420_to_rgb565(f.data(), 4, 2, out.data(), 6);
  // 255/255/255: R 255, G 255 - ((88*127 + 183*127) >> 8) = 121, B 255 -> 0xFBDF, low byte first.
  // 128/128/128: 0x8410.
  const uint8_t row[8] = {0xDF, 0xFB, 0xDF, 0xFB, 0x10, 0x84, 0x10, 0x84};
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[r * 12 + i], row[i]) << "row " << r << " byte " << i;
    // Past the width, within the stride: untouched.
    EXPECT_EQ(out[r * 12 + 8], 0xEE);
  }
}

TEST_F(TmeVideoBridgeTest, Rgb565ClampsDarkPixelsAtZero) {
  // Y 0, U 0, V 0: B = 0 + ((454 * -128) >> 8) < 0 -> 0; G = 0 - ((88*-128 + 183*-128) >> 8) = 136;
  // R = (0 - 45952) >> 8 < 0 -> 0. Pixel (136 & 0xFC) << 3 = 0x440.
  std::vector<uint8_t> f = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> out(2 * 2 * 2);
  yuv420_to_rgb565(f.data(), 2, 2, out.data(), 2);
  EXPECT_EQ(out[0], 0x40);
  EXPECT_EQ(out[1], 0x04);
}

TEST_F(TmeVideoBridgeTest, ArgbFromNv21ReadsVBeforeU) {
  // NV21 2 x 2: Y 128, then the pair V 255, U 128: B 128, G 128 - (183*127 >> 8) = 38, R 255.
  std::vector<uint8_t> f = {128, 128, 128, 128, 255, 128};
  uint32_t out[4] = {};
  toRGB565int(f.data(), 2, 2, out);
  for (uint32_t px : out) EXPECT_EQ(px, 0x00FF2680u);
}

TEST_F(TmeVideoBridgeTest, TilePositionsFollowTheTileOrder) {
  struct Case {
    int x, y, w, h, want;
  } cases[] = {
      {0, 0, 4, 4, 0},   // even row: + (0 + 2) & ~3 = 0
      {1, 1, 4, 4, 3},   // odd row: 1 + (1 & ~3) + 2
      {3, 2, 4, 4, 15},  // 3 + 2*4 + (5 & ~3)
      {3, 2, 4, 3, 11},  // last row of an odd height: nothing added
      {6, 3, 4, 4, 20},  // 6 + 2*4 + (6 & ~3) + 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tile_pos(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " of " << c.w << "x" << c.h;
  }
}

TEST_F(TmeVideoBridgeTest, WithoutJavaEveryBridgeCallFailsWithItsLine) {
  EXPECT_EQ(TA_Get_MIC_Buffersize(8000), 0);
  EXPECT_TRUE(Logged("TA_Get_MIC_Buffersize 8000")) << Dump();
  EXPECT_TRUE(Logged("Get env Error")) << Dump();
  EXPECT_TRUE(Logged("env is null")) << Dump();
  EXPECT_EQ(TA_SPK_Start(2, 16000), 0);
  EXPECT_TRUE(Logged("TA_SPK_Start 2 16000")) << Dump();
  EXPECT_EQ(TV_GetRxView(), 0);

  tdController_Android c;
  EXPECT_FALSE(c.MIC_Group_Start(0, TD_AudioInfo{1, 20, 8000, 16}));
  EXPECT_TRUE(Logged("MIC_Start FAIL")) << Dump();
  EXPECT_FALSE(c.SPK_Group_Start(1, TD_AudioInfo{1, 20, 8000, 16}));
  EXPECT_TRUE(Logged("TA_SPK_Start fail")) << Dump();
  EXPECT_FALSE(c.SPK_Group_Start(20, TD_AudioInfo{1, 20, 8000, 16}));
  c.SetVideoSize(0, 320, 240);
  EXPECT_EQ(c.CAM_Start(0), 0);
  EXPECT_EQ(c.CAM_Stop(0), 1);
  EXPECT_EQ(c.SetCamera(0, 0), 0);
  EXPECT_EQ(c.GetCamera(0), 0);
  EXPECT_EQ(c.Display_Start(0), 1);
  EXPECT_TRUE(Logged("TV_RenderMode is QX_PLATFORM_ANDROID_RX_RENDER_MODE_JAVA")) << Dump();
  uint8_t frame[320 * 240 * 3 / 2] = {};
  EXPECT_EQ(c.SetDisplayData(0, frame, sizeof frame), 0);
  EXPECT_EQ(TV_CAM_Render_Input_Up_Layer(frame), 0);  // no remote view
  EXPECT_EQ(c.Display_Stop(0), 1);
  // No buffer is handed to the Java paths that never started.
  uint8_t spk[640];
  EXPECT_EQ(c.GetSPKBuffer(1, spk, sizeof spk), 0);
  c.bqRecorderCallback_Android(spk, 640);
}

TEST_F(TmeVideoBridgeTest, CameraStartRefusesSizesBeyondTheFrameBuffers) {
  EXPECT_EQ(TV_CAM_Capture_Start(1922, 1080, nullptr), 0);
  EXPECT_EQ(TV_CAM_Capture_Start(321, 240, nullptr), 0);
  EXPECT_TRUE(Logged("TV_CAM_Capture_Start invalid size 321, 240")) << Dump();
}

}  // namespace
