// Media over a connected call: the packets the media engine hands out go on the call's channels
// (a paused video sender sends the 16-byte keep-alive RTP packet instead), received packets reach
// the data callback, and media actions are checked.
#include "ClientEngineFixture.h"

namespace {

using namespace clienttest;
using ZTQuorvixClientMediaTest = ClientEngineTest;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

TEST_F(ZTQuorvixClientMediaTest, OutgoingMediaFollowsTheCurrentCallAndPausedVideoSendsKeepAlive) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  ASSERT_TRUE(a.setDataCB(ca, OnData<0>));
  ASSERT_TRUE(b.setDataCB(cb, OnData<1>));
  // No media session yet: the engine's channels are -1, as the media engine's callbacks name them.
  ASSERT_EQ(a.getAudioChannel(), -1);
  ASSERT_EQ(a.getVideoChannel(), -1);
  const std::string rtp = "video-frame-rtp";
  ASSERT_TRUE(a.mediaHandling(ca, 0, 0x10));
  ZTQuorvixClientEngine::fireOnVideoRtpCB(-1, rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 1; })) << Dump();
  // RTP v2, payload type 0x64, sequence 1, timestamp 0, SSRC 0x10101010, payload 12 34 56 78.
  const std::string keepAlive =
      Bytes({0x80, 0x64, 0x00, 0x01, 0, 0, 0, 0, 0x10, 0x10, 0x10, 0x10, 0x12, 0x34, 0x56, 0x78});
  ASSERT_TRUE(a.mediaHandling(ca, 0, 0x100));
  ZTQuorvixClientEngine::fireOnVideoRtpCB(-1, rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ZTQuorvixClientEngine::fireOnAudioRtpCB(-1, "audio", 5, &a);
  // A packet of another channel than the engine's is not sent, but the callback sees it.
  ZTQuorvixClientEngine::fireOnVideoRtcpCB(7, "rtcp", 4, &a);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 3; })) << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[0], std::make_tuple(cb, 1, 3, keepAlive));
    EXPECT_EQ(g_heard[1].data[1], std::make_tuple(cb, 1, 3, rtp));
    EXPECT_EQ(g_heard[1].data[2], std::make_tuple(cb, 1, 1, std::string("audio")));
    std::lock_guard<std::mutex> h(g_heard[0].mu);
    ASSERT_EQ(g_heard[0].data.size(), 4u);
    EXPECT_EQ(g_heard[0].data[0], std::make_tuple(ca, 0, 3, rtp));
    EXPECT_EQ(g_heard[0].data[2], std::make_tuple(ca, 0, 1, std::string("audio")));
    EXPECT_EQ(g_heard[0].data[3], std::make_tuple(ca, 0, 4, std::string("rtcp")));
  }
}

TEST_F(ZTQuorvixClientMediaTest, MediaActionsAreChecked) {
  EXPECT_FALSE(a.mediaHandling(0, 0x10, 0));
  EXPECT_TRUE(Logged("not started"));
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  struct {
    int audio, video;
    bool ok;
    const char* line;
  } const cases[] = {
      {0x110, 0, false, "Invalid Action!"},
      {0, 0x220, false, "Invalid Action!"},
      {0x10, 0, false, "Fail to pause audio Tx!"},  // no audio channel
      {0, 0x20, false, "Fail to pause video Rx!"},
      {0, 0, true, nullptr},
      {-5, 0x10, true, "Video Action Tx Pause..."},
  };
  for (auto& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(a.mediaHandling(ca, c.audio, c.video), c.ok) << c.audio << "/" << c.video;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.line;
    }
  }
  EXPECT_TRUE(a.findCallConnection(ca)->m_video_paused.load());
  EXPECT_FALSE(a.mediaHandling(4, 0, 0x10));
  EXPECT_TRUE(Logged("call is not exist"));
  EXPECT_TRUE(a.mediaStop(ca));
  // A packet on channel 1 without an audio channel still reaches the data callback.
  ASSERT_TRUE(b.setDataCB(cb, OnData<1>));
  a.putData(ca, 1, "rtp1", 4);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 1; })) << Dump();
}

// Negotiated records as a connected call's signalling gives them: PCMU-like audio with its
// telephone-event type, H.264-like video on a dynamic payload type.
TS_CALL_AUDIO_NEGO_INFO AudioRecord() {
  TS_CALL_AUDIO_NEGO_INFO r{};
  r.payloadType = 0;
  r.codec = 0;
  r.telephoneEventPayloadType = 101;
  return r;
}
TS_CALL_VIDEO_NEGO_INFO VideoRecord(int payloadType) {
  TS_CALL_VIDEO_NEGO_INFO r{};
  r.payloadType = payloadType;
  r.codec = 2;  // H.264
  return r;
}

TEST_F(ZTQuorvixClientMediaTest, MediaStartRefusesWithoutEngineInfoOrCall) {
  zt_media_start_info both{true, true, 0, 0};
  EXPECT_FALSE(a.mediaStart(0, &both));
  EXPECT_TRUE(Logged("not started"));
  BringBoth();
  EXPECT_FALSE(a.mediaStart(0, nullptr));
  EXPECT_TRUE(Logged("Media handling info is NULL!"));
  qxplatform::LogCaptureClear();
  // Slot 0 holds no call yet.
  EXPECT_FALSE(a.mediaStart(0, &both));
  EXPECT_TRUE(Logged("call is not exist")) << Dump();
  EXPECT_EQ(a.getAudioChannel(), -1);
  EXPECT_EQ(a.getVideoChannel(), -1);
}

TEST_F(ZTQuorvixClientMediaTest, MediaStartWithBothFlagsFalseStopsTheRunningSessionAndCreatesNothing) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  const TS_CALL_AUDIO_NEGO_INFO audio = AudioRecord();
  const TS_CALL_VIDEO_NEGO_INFO video = VideoRecord(96);
  sa.setNegotiated(&audio, &video);
  zt_media_start_info both{true, true, 0, 0};
  ASSERT_TRUE(a.mediaStart(ca, &both)) << Dump();
  EXPECT_NE(a.getAudioChannel(), -1);
  EXPECT_NE(a.getVideoChannel(), -1);
  qxplatform::LogCaptureClear();
  zt_media_start_info none{false, false, 0, 0};
  EXPECT_TRUE(a.mediaStart(ca, &none));
  EXPECT_TRUE(Logged("Media already started"));
  EXPECT_TRUE(Logged("Audio Action Stop..."));
  EXPECT_TRUE(Logged("Video Action Stop..."));
  EXPECT_EQ(a.getAudioChannel(), -1);
  EXPECT_EQ(a.getVideoChannel(), -1);
  // Nothing running: nothing to stop, nothing made.
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(a.mediaStart(ca, &none));
  EXPECT_FALSE(Logged("Media already started"));
  EXPECT_EQ(a.getAudioChannel(), -1);
  EXPECT_EQ(a.getVideoChannel(), -1);
}

TEST_F(ZTQuorvixClientMediaTest, VideoOnlyStartCreatesOnlyAReceivingVideoChannel) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  const TS_CALL_VIDEO_NEGO_INFO video = VideoRecord(97);
  sa.setNegotiated(nullptr, &video);
  qxplatform::LogCaptureClear();
  zt_media_start_info videoOnly{false, true, 0, 0};
  ASSERT_TRUE(a.mediaStart(ca, &videoOnly)) << Dump();
  EXPECT_EQ(a.getAudioChannel(), -1);
  ASSERT_NE(a.getVideoChannel(), -1);
  // The media engine's own view: receiving started, sending not.
  EXPECT_EQ(tsMediaGetVideoChannelState(a.getVideoChannel()), TS_MEDIA_STATE_RX_STARTED);

  // Without a data callback on the current call an outgoing video RTP packet is not sent.
  ASSERT_TRUE(b.setDataCB(cb, OnData<1>));
  const std::string rtp = "video-frame-rtp";
  ZTQuorvixClientEngine::fireOnVideoRtpCB(a.getVideoChannel(), rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ZTQuorvixClientEngine::fireOnVideoRtcpCB(a.getVideoChannel(), "rtcp", 4, &a);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 1; })) << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[0], std::make_tuple(cb, 1, 4, std::string("rtcp")));
  }
  // With one it is, and a paused sender's keep-alive carries the negotiated payload type (97).
  ASSERT_TRUE(a.setDataCB(ca, OnData<0>));
  ZTQuorvixClientEngine::fireOnVideoRtpCB(a.getVideoChannel(), rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ASSERT_TRUE(a.mediaHandling(ca, 0, 0x10));
  ZTQuorvixClientEngine::fireOnVideoRtpCB(a.getVideoChannel(), rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 3; })) << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[1], std::make_tuple(cb, 1, 3, rtp));
    EXPECT_EQ(g_heard[1].data[2], std::make_tuple(cb, 1, 3, Bytes({0x80, 97, 0x00, 0x01, 0, 0, 0, 0, 0x10, 0x10, 0x10,
                                                                    0x10, 0x12, 0x34, 0x56, 0x78})));
  }
  // Each video start writes the byte whole: only the low byte of 0x164 is kept.
  const TS_CALL_VIDEO_NEGO_INFO wide = VideoRecord(0x164);
  sa.setNegotiated(nullptr, &wide);
  ASSERT_TRUE(a.mediaStart(ca, &videoOnly)) << Dump();
  ZTQuorvixClientEngine::fireOnVideoRtpCB(a.getVideoChannel(), rtp.data(), static_cast<unsigned>(rtp.size()), &a);
  ASSERT_TRUE(Eventually([&] { return g_heard[1].Count(g_heard[1].data) == 4; })) << Dump();
  {
    std::lock_guard<std::mutex> g(g_heard[1].mu);
    EXPECT_EQ(g_heard[1].data[3], std::make_tuple(cb, 1, 3, Bytes({0x80, 0x64, 0x00, 0x01, 0, 0, 0, 0, 0x10, 0x10,
                                                                    0x10, 0x10, 0x12, 0x34, 0x56, 0x78})));
  }
  EXPECT_TRUE(a.mediaStop(ca));
}

TEST_F(ZTQuorvixClientMediaTest, FailedStartKeepsTheChannelRecordedAndTheNextStartStopsItFirst) {
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  // No negotiated audio: the channel is made, then the start fails.
  zt_media_start_info audioOnly{true, false, 0, 0};
  EXPECT_FALSE(a.mediaStart(ca, &audioOnly));
  EXPECT_TRUE(Logged("Fail to get AudioNegoInfo"));
  const TS_CHANNEL_ID failed = a.getAudioChannel();
  ASSERT_NE(failed, -1);
  // Made, never started.
  EXPECT_EQ(tsMediaGetAudioChannelState(failed), 0);

  const TS_CALL_AUDIO_NEGO_INFO audio = AudioRecord();
  sa.setNegotiated(&audio, nullptr);
  qxplatform::LogCaptureClear();
  ASSERT_TRUE(a.mediaStart(ca, &audioOnly)) << Dump();
  EXPECT_TRUE(Logged("Media already started"));
  EXPECT_TRUE(Logged("Audio Action Stop..."));
  // The media engine hands out its lowest free channel: the new one takes the number the
  // destroyed one freed.
  EXPECT_EQ(a.getAudioChannel(), failed);
  EXPECT_EQ(tsMediaGetAudioChannelState(a.getAudioChannel()), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  EXPECT_EQ(a.getVideoChannel(), -1);
  EXPECT_TRUE(a.mediaStop(ca));
  EXPECT_EQ(a.getAudioChannel(), -1);
}

TEST(ZTQuorvixCodecNumberTest, CodecMasksMapToMediaCodecNumbers) {
  const int cases[][2] = {{1, 0},         {1024, 0},     {2, 1},       {16, 2},          {32, 2},
                          {4096, 2},      {0x4000, 2},   {0x8000, 2},  {8192, 3},        {128, 4},
                          {256, 5},       {0x1000000, 8}, {0x2000000, 9}, {0x10000000, 11}, {0x20000000, 12},
                          {0, -1},        {3, -1},       {64, -1}};
  for (auto& c : cases) EXPECT_EQ(ZTQuorvixClientEngine::convertCodecNumber(c[0]), c[1]) << c[0];
}

}  // namespace
