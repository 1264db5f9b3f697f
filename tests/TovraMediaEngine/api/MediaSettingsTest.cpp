// The media API's settings: the log level and file (the logger's level is the API level plus
// one), log compression, engine properties, the audio path and the tuning keys with their
// counts, ranges and preset fields, and a tuned volume heard when its path is selected.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "FileLoggerTestUtil.h"
#include "TmeTestUtil.h"
#include "ZTFileLogger.h"
#include "ZTLogger.h"
#include "tdController_Android.h"
#include "teController.h"

namespace {

using apitest::ApiTest;

const char kBanner[] = "TME for Android (Release) - rev. 16080814";

class MediaSettingsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    for (int p = 0; p < QX_TUNE_PATHS; ++p) saved_[p] = *teController::getSingleton().getProcessPreset(p);
    savedPath_ = static_cast<tdController_Android*>(tdController::GetSingleton())->GetAudioPath();
  }
  void TearDown() override {
    // Back to the logger every other test runs with.
    tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
    ZTLogger& l = ZTLogger::getSingleton();
    l.setLogOutput(0x1);
    l.setLevel(ZT_LOG_VBS);
    l.start();
    for (int p = 0; p < QX_TUNE_PATHS; ++p) *teController::getSingleton().getProcessPreset(p) = saved_[p];
    tdController::GetSingleton()->SetAudioPath(savedPath_);
    ApiTest::TearDown();
  }
  static QXSoftwareTuneParams& Preset(int path) { return *teController::getSingleton().getProcessPreset(path); }

  QXSoftwareTuneParams saved_[QX_TUNE_PATHS];
  int savedPath_ = 0;
};

TEST_F(MediaSettingsTest, LogLevelSetsTheLoggerOneHigherAndTheSameLevelChangesNothing) {
  tsMediaSetLog(TS_MEDIA_LOG_WARNING, nullptr);
  tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
  EXPECT_FALSE(ZTLogger::getSingleton().isStarted()) << "level 0 stops the logger";
  struct Case {
    int api, logger;
  } cases[] = {{1, 2}, {2, 3}, {3, 4}, {5, 6}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    tsMediaSetLog(c.api, nullptr);
    EXPECT_TRUE(ZTLogger::getSingleton().isStarted());
    EXPECT_EQ(ZTLogger::getSingleton().getLevel(), c.logger) << c.api;
    EXPECT_EQ(ZTLogger::getSingleton().getLogOutput(), 0x1);
    EXPECT_TRUE(Logged(kBanner)) << Dump();
  }
  tsMediaSetLog(1, nullptr);
  qxplatform::LogCaptureClear();
  tsMediaSetLog(1, nullptr);
  EXPECT_FALSE(Logged(kBanner)) << "not restarted";
  EXPECT_TRUE(Logged(">> tsMediaSetLog(1, (null))")) << Dump();
  // Level 1 lets information through, level 2 only warnings.
  tsMediaSetLog(2, nullptr);
  qxplatform::LogCaptureClear();
  ZT_LOGI("an information line");
  ZT_LOGW("a warning line");
  EXPECT_FALSE(Logged("an information line"));
  EXPECT_TRUE(Logged("a warning line"));
}

TEST_F(MediaSettingsTest, LogFileIsKeptUntilLoggingStopsAndRestartsEmpty) {
  tmetest::ScratchDir dir;
  const std::string a = dir.File("a.log"), b = dir.File("b.log");
  tsMediaSetLog(TS_MEDIA_LOG_INFO, nullptr);
  tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
  tsMediaSetLog(TS_MEDIA_LOG_WARNING, a.c_str());
  EXPECT_EQ(ZTLogger::getSingleton().getLogOutput(), 0x2);
  ZT_LOGW("first line");
  tsMediaSetLog(TS_MEDIA_LOG_WARNING, b.c_str());  // the same level: file A stays
  ZT_LOGW("second line");
  tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
  EXPECT_NE(access(b.c_str(), F_OK), 0) << "no file B";
  const std::string first = fltest::ReadAll(a);
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first.substr(0, 4), "@enc") << "bit-inverted";
  const std::string text = fltest::Uninvert(first);
  EXPECT_NE(text.find(kBanner), std::string::npos) << text;
  EXPECT_NE(text.find("first line"), std::string::npos) << text;
  EXPECT_NE(text.find("second line"), std::string::npos) << text;
  tsMediaSetLog(TS_MEDIA_LOG_INFO, a.c_str());
  ZT_LOGI("third line");
  tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
  const std::string again = fltest::Uninvert(fltest::ReadAll(a));
  EXPECT_NE(again.find("third line"), std::string::npos) << again;
  EXPECT_EQ(again.find("first line"), std::string::npos) << "truncated at the start";
}

TEST_F(MediaSettingsTest, CompressLogRefusesMissingPathsAndExportsAFile) {
  tmetest::ScratchDir dir;
  const std::string src = dir.File("src.log"), dst = dir.File("dst.lzf");
  EXPECT_EQ(tsMediaCompressLog("", dst.c_str()), -1);
  EXPECT_EQ(tsMediaCompressLog(nullptr, dst.c_str()), -1);
  EXPECT_EQ(tsMediaCompressLog(src.c_str(), ""), -1);
  EXPECT_NE(access(dst.c_str(), F_OK), 0) << "nothing touched";
  EXPECT_EQ(tsMediaCompressLog(src.c_str(), dst.c_str()), -1) << "no source file";
  const std::string text = fltest::LogText(5000);
  fltest::WriteAll(src, text);
  ASSERT_EQ(tsMediaCompressLog(src.c_str(), dst.c_str()), 0);
  EXPECT_EQ(fltest::Decompress(fltest::ReadAll(dst), text.size()), text);
}

TEST_F(MediaSettingsTest, EnginePropertiesNeedTheEngineAndKeepNothing) {
  EXPECT_EQ(tsMediaGetProperty(7), 0);
  EXPECT_TRUE(Logged("tsMediaGetProperty(7) >>")) << Dump();
  EXPECT_TRUE(Logged(">> tsMediaGetProperty() = 0x0")) << Dump();
  EXPECT_EQ(tsMediaSetProperty(7, 0x55), 0);
  EXPECT_TRUE(Logged("tsMediaSetProperty(7, 0x55) >>")) << Dump();
  EXPECT_EQ(tsMediaGetProperty(7), 0);
  tsMediaDestroyEngine();
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsMediaGetProperty(7), -1);
  EXPECT_EQ(tsMediaSetProperty(7, 1), -1);
  EXPECT_TRUE(Logged("Media Engine is not created")) << Dump();
}

TEST_F(MediaSettingsTest, TuningKeysCheckTheirCountsAndRangesAndStoreTheValues) {
  struct Case {
    unsigned key;
    int path;
    std::vector<int> values;
    int result;
    const char* line;
  } cases[] = {
      {0x1002, 0, {1, 2, 3, 4, 5}, -1, "count for AUDIO_EQUALIZER_BAND_GAIN must be six"},
      {0x1002, 0, {1, -2, 3, -4, 5, -6}, 0, "AUDIO_TX_EQUALIZER_BAND_GAIN = {1, -2, 3, -4, 5, -6}"},
      {0x2002, 1, {9, 9, 9, 9, 9, 99}, 0, "AUDIO_RX_EQUALIZER_BAND_GAIN = {9, 9, 9, 9, 9, 99}"},
      {0x1006, 0, {0}, -1, "invalid value for AUDIO_AGC_LEVEL (0)"},
      {0x1006, 0, {32769}, -1, "invalid value for AUDIO_AGC_LEVEL (32769)"},
      {0x1006, 0, {1}, 0, "AUDIO_TX_AGC_LEVEL = 1"},
      {0x2006, 0, {32768}, 0, "AUDIO_RX_AGC_LEVEL = 32768"},
      {0x1008, 0, {5}, -1, "invalid value for AUDIO_NOISE_SUPPRESSION_LEVEL (5)"},
      {0x1008, 0, {0}, 0, "AUDIO_TX_NOISE_SUPPRESSION_LEVEL = 0"},
      {0x2008, 0, {-20}, 0, "AUDIO_RX_NOISE_SUPPRESSION_LEVEL = -20"},
      {0x1004, 0, {158}, -1, "invalid value for AUDIO_VOLUME_CONTROL_LEVEL (158)"},
      {0x1004, 0, {157}, 0, "AUDIO_TX_VOLUME_CONTROL_LEVEL = 157"},
      {0x2001, 0, {2}, -1, "invalid value for AUDIO_EQUALIZER_ONOFF (2)"},
      {0x2001, 0, {-1}, -1, "invalid value for AUDIO_EQUALIZER_ONOFF (-1)"},
      {0x2001, 0, {1}, 0, "AUDIO_RX_EQUALIZER_ONOFF = 1"},
      {0x1003, 0, {1, 1}, -1, "count for AUDIO_VOLUME_CONTROL_ONOFF must be one"},
      {0x3002, 0, {5}, -1, "invalid value for AUDIO_AEC_MODE (5)"},
      {0x3002, 0, {4}, 0, "AUDIO_AEC_MODE = 4"},
      {0x3001, 0, {1, 0}, -1, "count for AUDIO_AEC_ONOFF must be one"},
      {0x3003, 0, {1}, 0, "AUDIO_AEC_CNG_ONOFF = 1"},
      {0x1009, 0, {1}, -1, "invalid key (4105)"},
      {0x4001, 0, {1}, -1, "invalid key (16385)"},
      {0x1001, 4, {1}, -1, "preset is NULL"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(tsMediaTuneAudio(c.key, c.path, c.values.data(), static_cast<unsigned>(c.values.size())), c.result)
        << c.line;
    EXPECT_TRUE(Logged(c.line)) << Dump();
    EXPECT_EQ(Logged(">> tsMediaTuneAudio() = 0"), c.result == 0) << c.line;
  }
  const int gains[6] = {1, -2, 3, -4, 5, -6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Preset(0).txEqGains[i], gains[i]);
  EXPECT_EQ(Preset(1).rxEqGains[5], 99);
  EXPECT_EQ(Preset(0).txAgcLevel, 1u);
  EXPECT_EQ(Preset(0).rxAgcLevel, 32768u);
  EXPECT_EQ(Preset(0).txNsLevel, 0);
  EXPECT_EQ(Preset(0).rxNsLevel, -20);
  EXPECT_EQ(Preset(0).txVolumeLevel, 157);
  EXPECT_TRUE(Preset(0).rxEqOn);
  EXPECT_EQ(Preset(0).echoMode, 4);
  EXPECT_EQ(Preset(0).comfortNoise, 1);
  const int one = 1;
  EXPECT_EQ(tsMediaTuneAudio(0x1001, 0, &one, 0), -1);
  EXPECT_TRUE(Logged("count is zero")) << Dump();
}

TEST_F(MediaSettingsTest, AudioPathReachesTheDeviceOnlyThroughExistingChannels) {
  tdController_Android* device = static_cast<tdController_Android*>(tdController::GetSingleton());
  device->SetAudioPath(0);
  EXPECT_EQ(tsMediaSetAudioPath(2), 0);
  EXPECT_EQ(device->GetAudioPath(), 0) << "no audio channel: nothing changed";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tsMediaCreateAudio(), i);
  EXPECT_EQ(tsMediaSetAudioPath(2), 0);
  EXPECT_EQ(device->GetAudioPath(), 2);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tsMediaSetAudioPath(4), 0);
  EXPECT_TRUE(Logged("invalid audio path (4)")) << Dump();
  EXPECT_TRUE(Logged("Invalid path")) << Dump();
  EXPECT_EQ(device->GetAudioPath(), 2);
}

// RMS of a 1-kHz frame after the send-side effect chain.
double TxRms() {
  std::vector<int16_t> f = apitest::Sine(1000, 160, 0);
  teController::getSingleton().processTxData(f.data(), 160);
  double sum = 0;
  for (int16_t v : f) sum += static_cast<double>(v) * v;
  return sqrt(sum / 160.0);
}

void VolumeOnly(int path, int level) {
  const int on = 1, off = 0;
  ASSERT_EQ(tsMediaTuneAudio(0x1001, path, &off, 1), 0);
  ASSERT_EQ(tsMediaTuneAudio(0x1005, path, &off, 1), 0);
  ASSERT_EQ(tsMediaTuneAudio(0x1007, path, &off, 1), 0);
  ASSERT_EQ(tsMediaTuneAudio(0x3001, path, &off, 1), 0);
  ASSERT_EQ(tsMediaTuneAudio(0x1003, path, &on, 1), 0);
  ASSERT_EQ(tsMediaTuneAudio(0x1004, path, &level, 1), 0);
}

TEST_F(MediaSettingsTest, TunedVolumeOfAnotherPathIsHeardWhenThatPathIsSelected) {
  teController& fx = teController::getSingleton();
  ASSERT_TRUE(fx.init(8000, 160));
  ASSERT_EQ(tsMediaCreateAudio(), 0);
  VolumeOnly(1, 79);
  ASSERT_EQ(tsMediaSetAudioPath(1), 0);
  const double unity = TxRms();
  EXPECT_NEAR(unity, 8000.0 / sqrt(2.0), 60.0);
  VolumeOnly(2, 40);  // not the current path: kept for later
  EXPECT_NEAR(TxRms(), unity, 1.0);
  ASSERT_EQ(tsMediaSetAudioPath(2), 0);
  // Gain tan(level / 100): tan(0.40) = 0.4228.
  EXPECT_NEAR(TxRms() / unity, 0.4228, 0.01);
  const int level = 20;
  ASSERT_EQ(tsMediaTuneAudio(0x1004, 2, &level, 1), 0);  // the current path: at once
  EXPECT_NEAR(TxRms() / unity, 0.2027, 0.01);
  fx.uninit();
}

}  // namespace
