// The media API's video channels: their own table beside the audio one, the negotiation
// call's refusals, and a call whose camera frames go out through the application's video
// senders and, put back in, are shown on the display (a stand-in device controller).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "VideoRig.h"

namespace {

using apitest::ApiTest;
using apitest::Wire;

const int kW = 320;
const int kH = 240;

void NegotiateH264(TS_CHANNEL_ID ch, TS_MEDIA_VIDEO_CODECTYPE codec, TS_BOOLEAN send, TS_BOOLEAN receive) {
  tsMediaSetVideoNegoInfo(ch, codec, 96, kW, kH, 15, 768000, TS_MEDIA_IPV4, "", "", 0, 0, send, receive);
}

TEST_F(ApiTest, VideoChannelsAreNumberedApartFromAudioOnes) {
  ASSERT_EQ(tsMediaCreateAudio(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tsMediaCreateVideo(), i);
  EXPECT_EQ(tsMediaCreateVideo(), -1);
  EXPECT_TRUE(Logged("m_VideoStream Channel Overflow")) << Dump();
  EXPECT_EQ(tsMediaDestroyVideo(0), 0);
  EXPECT_EQ(tsMediaDestroyVideo(0), -1);
  EXPECT_TRUE(Logged("video channel is not created (0)")) << Dump();
  EXPECT_EQ(tsMediaDestroyAudio(0), 0) << "audio channel 0 untouched";
  EXPECT_EQ(tsMediaCreateVideo(), 0);
  tsMediaDestroyEngine();
  EXPECT_EQ(tsMediaCreateVideo(), -1);
  EXPECT_EQ(tsMediaDestroyVideo(1), -1) << "destroyed with the engine";
}

TEST_F(ApiTest, VideoNegotiationRefusalsAndCodecsWithoutEncoder) {
  tmetest::FakeVideoDevice device;
  Wire w;
  const TS_CHANNEL_ID ch = tsMediaCreateVideo();
  qxplatform::LogCaptureClear();
  NegotiateH264(ch, 4, 1, 1);
  EXPECT_TRUE(Logged("Not Supported Video Type")) << Dump();
  EXPECT_FALSE(Logged(">> tsMediaSetVideoNegoInfo() = void"));
  tsMediaSetVideoNegoInfo(ch, 4, 96, kW, kH, 15, 768000, 5, "", "", 0, 0, 1, 1);
  EXPECT_TRUE(Logged("invalid IP version (5)")) << Dump();
  // H.263 is accepted, but the channel cannot start: the codec has no encoder.
  NegotiateH264(ch, TS_MEDIA_VIDEO_H263, 1, 0);
  EXPECT_TRUE(Logged("===== Video Negotiation Information =====")) << Dump();
  EXPECT_TRUE(Logged("frame_rate: 15")) << Dump();
  EXPECT_TRUE(Logged(">> tsMediaSetVideoNegoInfo() = void")) << Dump();
  ASSERT_EQ(tsMediaSetVideoExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  EXPECT_EQ(tsMediaStartVideo(ch), -1);
  EXPECT_EQ(tsMediaGetVideoChannelState(ch), 0);
}

TEST_F(ApiTest, CameraFramesGoOutThroughTheVideoSendersAndComeBackToTheDisplay) {
  tmetest::FakeVideoDevice device;
  Wire audioWire, videoWire;
  ASSERT_EQ(tsMediaCreateAudio(), 0);
  apitest::NegotiatePcmu(0);
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(0, Wire::Rtp, &audioWire, Wire::Rtcp, &audioWire), 0);
  const TS_CHANNEL_ID ch = tsMediaCreateVideo();
  ASSERT_EQ(ch, 0);
  NegotiateH264(ch, TS_MEDIA_VIDEO_H264, 1, 1);
  ASSERT_EQ(tsMediaSetVideoExtTransportCallback(ch, Wire::Rtp, &videoWire, Wire::Rtcp, &videoWire), 0);
  ASSERT_EQ(tsMediaSetVideoHandle(ch, nullptr, nullptr), 0);
  ASSERT_EQ(tsMediaSetRemoteDisplayPosition(ch, 0, 0, kW, kH), 0);
  ASSERT_EQ(tsMediaStartVideo(ch), 0) << Dump();
  EXPECT_EQ(tsMediaGetVideoChannelState(ch), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  const uint8_t lumas[] = {50, 200, 110};
  for (uint8_t y : lumas) {
    ASSERT_TRUE(device.Deliver(vtest::FlatI420(kW, kH, y)));
    std::vector<int> channels;
    {
      std::lock_guard<std::mutex> l(videoWire.lock);
      channels = videoWire.rtpChannels;
    }
    for (int c : channels) EXPECT_EQ(c, 0);
    for (const std::string& p : videoWire.TakeRtp()) {
      EXPECT_EQ(apitest::Pt(p), 96);
      tsMediaPutVideoData(ch, 0, p.data(), static_cast<unsigned>(p.size()));
    }
  }
  ASSERT_TRUE(device.WaitShown(3));
  const std::vector<std::string> shown = device.Shown();
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(vtest::MeanLuma(shown[i], kW, kH), lumas[i], 4.0) << i;
  EXPECT_EQ(audioWire.RtpCount(), 0u) << "the audio channel sent nothing";
  EXPECT_NE(tsMediaGetVideoProperty(ch, TS_MEDIA_VIDEO_PROPERTY_LAST_RX_SEQ), 0);
  EXPECT_EQ(tsMediaPauseVideoRx(ch), 0);
  EXPECT_EQ(tsMediaGetVideoChannelState(ch) & TS_MEDIA_STATE_RX_PAUSED, TS_MEDIA_STATE_RX_PAUSED);
  EXPECT_EQ(tsMediaResumeVideoRx(ch), 0);
  EXPECT_EQ(tsMediaStopVideo(ch), 0);
  EXPECT_EQ(tsMediaDestroyVideo(ch), 0);
  EXPECT_EQ(tsMediaDestroyAudio(0), 0);
}

}  // namespace
