// The media API's engine and audio channel operations: the channel table (lowest free id,
// eight at most), bad ids with the result each call gives, the negotiation calls' refusals,
// the flags read as 1-only, and the main road of the peer-call engine in external mode.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "tsMediaJni.h"
#include "tsStreamManager.h"

namespace {

using apitest::ApiTest;
using apitest::Wire;

TEST_F(ApiTest, NineCreatesGiveTheLowestFreeIdsThenOverflow) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tsMediaCreateAudio(), i);
  EXPECT_EQ(tsMediaCreateAudio(), -1);
  EXPECT_TRUE(Logged("m_AudioStream Channel Overflow")) << Dump();
  EXPECT_EQ(tsMediaDestroyAudio(3), 0);
  EXPECT_EQ(tsMediaDestroyAudio(3), -1);
  EXPECT_TRUE(Logged("audio channel is not created (3)")) << Dump();
  EXPECT_EQ(tsMediaCreateAudio(), 3);
  EXPECT_TRUE(Logged("tsMediaCreateAudio() >>")) << Dump();
  EXPECT_TRUE(Logged(">> tsMediaCreateAudio() = 3")) << Dump();
}

TEST_F(ApiTest, EngineCreatedTwiceKeepsItsChannelsAndDestroyedTwiceIsHarmless) {
  ASSERT_EQ(tsMediaCreateAudio(), 0);
  ASSERT_EQ(tsMediaCreateAudio(), 1);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsMediaCreateEngine(reinterpret_cast<void*>(0x1234)), 0);
  EXPECT_TRUE(Logged("tsMediaCreateEngine(0x1234) >>")) << Dump();
  EXPECT_FALSE(Logged(">> tsMediaCreateEngine()")) << "no exit line when it exists";
  EXPECT_EQ(tsMediaDestroyAudio(1), 0) << "channel kept";
  EXPECT_EQ(tsMediaDestroyEngine(), 0);
  EXPECT_EQ(tsMediaDestroyEngine(), 0);
  EXPECT_EQ(tsMediaCreateAudio(), -1);
  EXPECT_TRUE(Logged("media engine is not created")) << Dump();
  EXPECT_EQ(tsMediaDestroyAudio(0), -1) << "destroyed with the engine";
}

TEST_F(ApiTest, StreamManagerEngineCreateDropsLeftoverChannels) {
  tsStreamManager& sm = tsStreamManager::GetSingleton();
  ASSERT_EQ(sm.TS_Audio_ChannelCreate(), 0);
  ASSERT_EQ(sm.TS_Audio_ChannelCreate(), 1);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(sm.TS_Media_EngineCreate(nullptr), 0);
  EXPECT_TRUE(Logged("Device Name (")) << Dump();
  EXPECT_TRUE(sm.IsMediaEngineCreated());
  EXPECT_FALSE(sm.CheckAudioChannel(0));
  EXPECT_FALSE(sm.CheckAudioChannel(1));
  EXPECT_EQ(sm.TS_Audio_ChannelCreate(), 0) << "tables empty";
  EXPECT_FALSE(sm.CheckAudioChannel(-1));
  EXPECT_TRUE(Logged("invalid channel ID (-1)")) << Dump();
  EXPECT_FALSE(sm.CheckAudioChannel(8));
  EXPECT_TRUE(Logged("invalid channel ID (8)")) << Dump();
}

TEST_F(ApiTest, BadChannelIdsGiveEachCallsOwnResult) {
  const char pkt[12] = {char(0x80)};
  struct Case {
    const char* what;
    int64_t got;
    int64_t want;
  };
  for (int id : {-1, 5, 8}) {
    qxplatform::LogCaptureClear();
    const Case cases[] = {
        {"put RTP", tsMediaPutAudioData(id, 0, pkt, sizeof pkt), 0},
        {"put RTCP", tsMediaPutAudioData(id, 1, pkt, sizeof pkt), 0},
        {"state", tsMediaGetAudioChannelState(id), 0},
        {"statistics", static_cast<int64_t>(tsMediaGetAudioRTCPStatistics(id, 0)), INT64_C(0xFFFFFFFF)},
        {"property read", tsMediaGetAudioProperty(id, TS_MEDIA_AUDIO_PROPERTY_CODEC_MODE), 0},
        {"start", tsMediaStartAudio(id), -1},
        {"stop", tsMediaStopAudio(id), -1},
        {"mute", tsMediaSetMute(id, 1), -1},
        {"pause rx", tsMediaPauseAudioRx(id), -1},
        {"resume rx", tsMediaResumeAudioRx(id), -1},
        {"transport", tsMediaSetAudioExtTransportCallback(id, Wire::Rtp, nullptr, Wire::Rtcp, nullptr), -1},
        {"dtmf", tsMediaSendDTMF(id, 5), -1},
        {"vad", tsMediaSetVADMode(id, 13, 200), -1},
        {"keep-alive", tsMediaSetAudioKeepAlive(id, 1, 20), -1},
        {"property", tsMediaSetAudioProperty(id, 1, 2), -1},
        {"destroy", tsMediaDestroyAudio(id), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what << " on channel " << id;
    const std::string line = id == 5 ? "audio channel is not created (5)" : "invalid channel ID (" + std::to_string(id) + ")";
    EXPECT_TRUE(Logged(line)) << Dump();
  }
}

TEST_F(ApiTest, VideoCallsOnAMissingChannelGiveEachCallsOwnResult) {
  const char pkt[12] = {char(0x80)};
  EXPECT_EQ(tsMediaPutVideoData(2, 0, pkt, sizeof pkt), 0);
  EXPECT_TRUE(Logged("video channel is not created (2)")) << Dump();
  EXPECT_EQ(tsMediaGetVideoChannelState(2), 0);
  EXPECT_EQ(tsMediaGetVideoRTCPStatistics(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(tsMediaGetVideoProperty(2, TS_MEDIA_VIDEO_PROPERTY_LAST_RX_SEQ), 0);
  EXPECT_EQ(tsMediaStartVideo(2), -1);
  EXPECT_EQ(tsMediaDestroyVideo(9), -1);
  EXPECT_TRUE(Logged("invalid channel ID (9)")) << Dump();
  EXPECT_EQ(tsMediaSetVideoHandle(2, nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("TS_Video_SetTxCallBack Fail")) << Dump();
  EXPECT_EQ(tsMediaSetLocalDisplayPosition(2, 1, 2, 3, 4), -1);
  EXPECT_TRUE(Logged("tsMediaSetLocalDisplayPosition(2: 1, 2, 3, 4) >>")) << Dump();
  // No Java camera on this host: the device controller refuses the switch.
  EXPECT_EQ(tsMediaSetCamera(1), -1);
}

TEST_F(ApiTest, MainRoadSendsAndReceivesThroughTheApplicationsSenders) {
  Wire w;
  const TS_CHANNEL_ID other = tsMediaCreateAudio();
  const TS_CHANNEL_ID ch = tsMediaCreateAudio();
  ASSERT_EQ(ch, 1);
  apitest::NegotiatePcmu(ch);
  EXPECT_TRUE(Logged("===== Audio Negotiation Information =====")) << Dump();
  EXPECT_TRUE(Logged(">> tsMediaSetAudioNegoInfo() = void")) << Dump();
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, nullptr, &w, Wire::Rtcp, &w), -1) << "both senders needed";
  tsMediaPutAudioData(ch, 0, "\x80\x00", 2);  // before the start: dropped (its result is not read)
  ASSERT_EQ(tsMediaStartAudio(ch), 0);
  EXPECT_TRUE(Logged("tsMediaStartAudio(1) >>")) << Dump();
  EXPECT_TRUE(Logged(">> tsMediaStartAudio() = 0")) << Dump();
  EXPECT_EQ(tsMediaGetAudioChannelState(ch), TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED);
  EXPECT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), -1) << "started";
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> f = apitest::Sine(1000, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  }
  ASSERT_TRUE(w.WaitRtp(3));
  {
    std::lock_guard<std::mutex> l(w.lock);
    for (int c : w.rtpChannels) EXPECT_EQ(c, ch) << "the sender is told the channel";
  }
  auto pk = w.TakeRtp();
  for (const std::string& p : pk) {
    EXPECT_EQ(p.size(), 12u + 160u);
    EXPECT_EQ(apitest::Pt(p), 0);
    EXPECT_EQ(tsMediaPutAudioData(ch, 0, p.data(), static_cast<unsigned>(p.size())), 0);
  }
  // Statistic 3: the highest sequence number received; a packet of length 0 or a null one is
  // dropped and counts nothing.
  std::string later = pk.back();
  later[3] = static_cast<char>(later[3] + 5);
  tsMediaPutAudioData(ch, 0, later.data(), 0);
  tsMediaPutAudioData(ch, 0, nullptr, 12);
  EXPECT_EQ(tsMediaGetAudioRTCPStatistics(ch, 3), apitest::Seq(pk.back()));
  EXPECT_EQ(tsMediaPauseAudioRx(ch), 0);
  EXPECT_EQ(tsMediaGetAudioChannelState(ch) & TS_MEDIA_STATE_RX_PAUSED, TS_MEDIA_STATE_RX_PAUSED);
  EXPECT_EQ(tsMediaResumeAudioRx(ch), 0);
  EXPECT_EQ(tsMediaSetAudioSecurity(ch, 0, 1, 1, std::string(60, 'a').c_str(), std::string(60, 'b').c_str()), -1)
      << "security refused once started";
  EXPECT_FALSE(Logged(std::string(60, 'a'))) << "keys never logged";
  apitest::WithPlayer([ch] { EXPECT_EQ(tsMediaStopAudio(ch), 0); });
  EXPECT_EQ(tsMediaGetAudioChannelState(ch), 0);
  EXPECT_EQ(tsMediaDestroyAudio(ch), 0);
  EXPECT_EQ(tsMediaDestroyAudio(other), 0);
}

TEST_F(ApiTest, RefusedNegotiationsLeaveTheChannelsRecordAsItWas) {
  Wire w;
  const TS_CHANNEL_ID ch = tsMediaCreateAudio();
  apitest::NegotiatePcmu(ch, 1, 0);
  struct Case {
    TS_MEDIA_AUDIO_CODECTYPE codec;
    TS_MEDIA_IP_VERSION version;
    const char* local;
    const char* remote;
    const char* line;
  } cases[] = {
      {TS_MEDIA_AUDIO_PCMA, 5, "", "", "invalid IP version (5)"},
      {15, TS_MEDIA_IPV4, "", "", "Not Supported Audio Type"},
      {TS_MEDIA_AUDIO_PCMA, TS_MEDIA_IPV6, "fe80::1::2", "::1", "IP pton fail (Src. IP)"},
      {TS_MEDIA_AUDIO_PCMA, TS_MEDIA_IPV6, "::1", "not an address", "IP pton fail (Dst. IP)"},
      {15, 5, "", "", "invalid IP version (5)"},  // the address comes first
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    tsMediaSetAudioNegoInfo(ch, c.codec, 8, 20, 101, c.version, c.local, c.remote, 0, 0, 1, 1);
    EXPECT_TRUE(Logged(c.line)) << Dump();
    EXPECT_FALSE(Logged(">> tsMediaSetAudioNegoInfo() = void")) << c.line;
    if (c.codec == 15 && c.version == 5) {
      EXPECT_FALSE(Logged("Not Supported Audio Type"));
    }
  }
  // Still the first record: PCMU (payload type 0), send only.
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaStartAudio(ch), 0);
  EXPECT_EQ(tsMediaGetAudioChannelState(ch), TS_MEDIA_STATE_TX_STARTED);
  std::vector<int16_t> f = apitest::Sine(1000, 160, 0);
  ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  ASSERT_TRUE(w.WaitRtp(1));
  EXPECT_EQ(apitest::Pt(w.TakeRtp()[0]), 0);
}

TEST_F(ApiTest, NegotiatedFlagsCountAnyNonZeroButMuteAndKeepAliveOnlyOne) {
  Wire w;
  const TS_CHANNEL_ID ch = tsMediaCreateAudio();
  apitest::NegotiatePcmu(ch, 2, 0);
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaStartAudio(ch), 0);
  EXPECT_EQ(tsMediaGetAudioChannelState(ch), TS_MEDIA_STATE_TX_STARTED) << "send flag 2 is true";
  // Mute 2 unmutes: the tone still goes out (muted PCMU is 0xFF / 0x7F throughout).
  EXPECT_EQ(tsMediaSetMute(ch, 1), 0);
  EXPECT_EQ(tsMediaSetMute(ch, 2), 0);
  std::vector<int16_t> f = apitest::Sine(1000, 160, 0);
  ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  ASSERT_TRUE(w.WaitRtp(1));
  const std::string p = w.TakeRtp()[0];
  int loud = 0;
  for (size_t i = 12; i < p.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(p[i]) & 0x7F;
    loud += b < 0x60;
  }
  EXPECT_GT(loud, 40) << "not silence";
  // Keep-alive 2 is "off": with interval 0 it does not fail as enabling would.
  EXPECT_EQ(tsMediaSetAudioKeepAlive(ch, 1, 0), -1);
  EXPECT_EQ(tsMediaSetAudioKeepAlive(ch, 2, 0), 0);
}

TEST_F(ApiTest, CodecNamesAndCountsNeedNoEngine) {
  tsMediaDestroyEngine();
  EXPECT_EQ(tsMediaGetAudioCodecCnt(), 2u);
  EXPECT_STREQ(tsMediaGetAudioCodecName(0), "G.711u");
  EXPECT_STREQ(tsMediaGetAudioCodecName(1), "G.711a");
  EXPECT_EQ(tsMediaGetAudioCodecName(2), nullptr);
  EXPECT_TRUE(Logged(">> tsMediaGetAudioCodecName() = (null)")) << Dump();
  EXPECT_EQ(tsMediaGetVideoCodecCnt(), 1u);
  EXPECT_STREQ(tsMediaGetVideoCodecName(0), "H.264");
  EXPECT_EQ(tsMediaGetVideoCodecName(1), nullptr);
  EXPECT_EQ(tsMediaGetMicCnt(), 0u);
  EXPECT_EQ(tsMediaGetSpkName(0), nullptr);
  EXPECT_EQ(tsMediaGetCameraCnt(), 0u);
  EXPECT_EQ(tsMediaStartVideoSendUserData(0, nullptr, nullptr), 0);
}

// A DTMF callback learns the channel of the received event (RFC 4733 packets).
struct Keys {
  std::vector<std::pair<int, int>> got;
  static void Cb(TS_CHANNEL_ID ch, TS_MEDIA_DTMF_KEY key, void* user) {
    static_cast<Keys*>(user)->got.emplace_back(ch, key);
  }
};

std::string EventPacket(uint16_t seq, uint32_t ts, uint8_t event, bool end, uint16_t duration) {
  std::string p(16, '\0');
  p[0] = char(0x80);
  p[1] = char(101);
  p[2] = char(seq >> 8);
  p[3] = char(seq & 0xFF);
  for (int i = 0; i < 4; ++i) p[4 + i] = char(ts >> (24 - 8 * i));
  p[8] = 0x11;
  p[12] = char(event);
  p[13] = char((end ? 0x80 : 0) | 10);
  p[14] = char(duration >> 8);
  p[15] = char(duration & 0xFF);
  return p;
}

TEST_F(ApiTest, ReceivedTelephoneEventReachesTheDetectCallbackWithItsChannel) {
  Wire w;
  Keys keys;
  ASSERT_EQ(tsMediaCreateAudio(), 0);
  ASSERT_EQ(tsMediaCreateAudio(), 1);
  apitest::NegotiatePcmu(1, 0, 1);
  ASSERT_EQ(tsMediaSetAudioDTMFDetectCallback(1, Keys::Cb, &keys), 0);
  ASSERT_EQ(tsMediaSetAudioExtTransportCallback(1, Wire::Rtp, &w, Wire::Rtcp, &w), 0);
  ASSERT_EQ(tsMediaStartAudio(1), 0);
  EXPECT_EQ(tsMediaGetAudioChannelState(1), TS_MEDIA_STATE_RX_STARTED);
  for (uint16_t i = 0; i < 3; ++i) {
    const std::string p = EventPacket(100 + i, 8000, 9, i == 2, static_cast<uint16_t>(160 * (i + 1)));
    tsMediaPutAudioData(1, 0, p.data(), static_cast<unsigned>(p.size()));
  }
  ASSERT_EQ(keys.got.size(), 1u) << Dump();
  EXPECT_EQ(keys.got[0], std::make_pair(1, 9));
  apitest::WithPlayer([] { tsMediaStopAudio(1); });
}

TEST_F(ApiTest, BridgeCallbacksWithoutAJavaVmAreDroppedWithOneErrorLine) {
  const char pkt[12] = {char(0x80)};
  TMEJni_AudioRTP(0, pkt, sizeof pkt, nullptr);
  TMEJni_GroupAudioVAD(1, nullptr);
  TMEJni_UserEndOfFile(1, 1, nullptr);
  int lines = 0;
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
    if (l.tag == TME_JNI_LOG_TAG && l.text == "JVM is NULL") {
      EXPECT_EQ(l.prio, 6);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 3) << Dump();
}

}  // namespace
