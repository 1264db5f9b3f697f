// The media configuration per call type: the stored slash-separated form (worked by hand),
// the port ranges handed to the negotiator factory, records read back from the configuration,
// the SRTP switch, the packet time and the codec priority lists of "MEDIA_NEGO".
#include <gtest/gtest.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "VoipManager.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::Logged;
using voiptest::Text;

std::vector<int> Codecs(const _VoipMediaInfo* info) {
  return std::vector<int>(info->codec_index, info->codec_index + info->codec_size);
}

class VoipMediaInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _config = IBaseApi::GetBaseFactory()->GetConfig();
    ASSERT_NE(_config, nullptr);
    _config->SetAutoSave(false);
    for (const char* key : {"MediaInfoAudioNormal", "MediaInfoAudioConference",
                            "MediaInfoVideoNormal", "MediaInfoAVNormal", "UseSRTP"}) {
      _config->DeleteValue("VoIP", key);
    }
    qxplatform::LogCaptureClear();
  }
  _VoipMediaInfo Record(uint32_t type, std::vector<int32_t>& codecs, uint16_t lo, uint16_t hi) {
    _VoipMediaInfo info = {};
    info.type = type;
    info.codec_index = codecs.data();
    info.codec_size = static_cast<int32_t>(codecs.size());
    info.min_port = lo;
    info.max_port = hi;
    return info;
  }
  VString Stored(const char* key) {
    VString v;
    _config->GetValue("VoIP", key, v);
    return v;
  }
  IVConfig* _config = nullptr;
  VoipManager* _m = VoipManager::Get();
  ISDPNegoFactory* _nego = ISDPNegoFactory::GetSingleton();
};

TEST_F(VoipMediaInfoTest, AudioRecordIsStoredAsTextAndSetsTheAudioPorts) {
  std::vector<int32_t> codecs = {1, 2};
  _VoipMediaInfo info = Record(1, codecs, 50000, 60000);
  ASSERT_TRUE(_m->SetMediaInfo(&info));
  EXPECT_EQ(Text(Stored("MediaInfoAudioNormal")), "50000/60000/0/0/1/2");
  EXPECT_EQ(_nego->GetAudioMinPort(), 50000u);
  EXPECT_EQ(_nego->GetAudioMaxPort(), 60000u);
  info.type = 0x21;
  ASSERT_TRUE(_m->SetMediaInfo(&info));
  EXPECT_EQ(Text(Stored("MediaInfoAudioConference")), "50000/60000/0/0/1/2");
  codecs[0] = 99;  // the manager keeps its own copy
  EXPECT_EQ(Codecs(_m->GetMediaInfo(1)), (std::vector<int>{1, 2}));
}

TEST_F(VoipMediaInfoTest, AudioAndVideoRecordSplitsItsRangeAndType3StaysInMemory) {
  std::vector<int32_t> codecs = {1, 0x1000};
  _VoipMediaInfo both = Record(4, codecs, 50000, 60000);
  ASSERT_TRUE(_m->SetMediaInfo(&both));
  // The range is halved: audio below 55000, video from it, each up to two below the end.
  EXPECT_EQ(_nego->GetAudioMinPort(), 50000u);
  EXPECT_EQ(_nego->GetAudioMaxPort(), 54998u);
  EXPECT_EQ(_nego->GetVideoMinPort(), 55000u);
  EXPECT_EQ(_nego->GetVideoMaxPort(), 59998u);
  _VoipMediaInfo odd = Record(3, codecs, 20000, 30000);
  ASSERT_TRUE(_m->SetMediaInfo(&odd));
  EXPECT_EQ(_nego->GetAudioMinPort(), 50000u);
  EXPECT_NE(_m->GetMediaInfo(3), nullptr);
}

TEST_F(VoipMediaInfoTest, SecondRecordOfATypeReplacesTheFirst) {
  std::vector<int32_t> first = {1}, second = {2, 16};
  _VoipMediaInfo a = Record(0x41, first, 40000, 41000);
  _VoipMediaInfo b = Record(0x41, second, 42000, 43000);
  ASSERT_TRUE(_m->SetMediaInfo(&a));
  ASSERT_TRUE(_m->SetMediaInfo(&b));
  _VoipMediaInfo* got = _m->GetMediaInfo(0x41);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->min_port, 42000);
  EXPECT_EQ(Codecs(got), (std::vector<int>{2, 16}));
}

TEST_F(VoipMediaInfoTest, RecordIsReadFromTheConfigurationOnce) {
  _config->SetValue("VoIP", "MediaInfoVideoNormal", "10000/20000/1/1/4096");
  _VoipMediaInfo* got = _m->GetMediaInfo(2);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->min_port, 10000);
  EXPECT_EQ(got->max_port, 20000);
  EXPECT_EQ(got->dtmf, 1);
  EXPECT_TRUE(got->srtp);
  EXPECT_EQ(Codecs(got), (std::vector<int>{4096}));
  _config->DeleteValue("VoIP", "MediaInfoVideoNormal");
  EXPECT_EQ(_m->GetMediaInfo(2), got);
  EXPECT_EQ(_m->GetExtraMediaInfo(2), nullptr);
}

TEST_F(VoipMediaInfoTest, StoredTextsThatLackAPartAreRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* line;
    std::vector<int> codecs;
  } cases[] = {
      {"10000/20000/1/0", false, "Can't find srtp", {}},
      {"10000/20000/1/0/", false, "Can't find codec", {}},
      {"10000/20000/1/0/1//2", true, "", {1, 2}},
      {"10000", false, "Can't find min port", {}},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    _VoipMediaInfo info = {};
    EXPECT_EQ(_m->DecodeMediaInfo(c.text, &info), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Codecs(&info), c.codecs) << c.text;
      _m->DeleteMediaInfoCodec(&info);
    } else {
      EXPECT_TRUE(Logged(c.line)) << c.text;
    }
  }
}

TEST_F(VoipMediaInfoTest, SrtpSwitchOfTheConfigurationWinsOverTheRecord) {
  std::vector<int32_t> codecs = {1};
  _VoipMediaInfo info = Record(1, codecs, 50000, 60000);
  info.srtp = true;
  ASSERT_TRUE(_m->SetMediaInfo(&info));
  ASSERT_TRUE(_m->ApplyMediaInfo(1));
  EXPECT_TRUE(_nego->GetSRtp());
  _config->SetValue("VoIP", "UseSRTP", "0");
  ASSERT_TRUE(_m->ApplyMediaInfo(1));
  EXPECT_FALSE(_nego->GetSRtp());
  _config->DeleteValue("VoIP", "UseSRTP");
  _nego->SetSRtp(false);
  EXPECT_FALSE(_m->ApplyMediaInfo(0x13)) << "no record and no key";
}

TEST_F(VoipMediaInfoTest, PacketTimeMustBeAPositiveMultipleOfTen) {
  _nego->SetPayloadTime(30);
  _m->SetAudioPTime(25);
  EXPECT_TRUE(Logged("pTime must 10ms unit"));
  _m->SetAudioPTime(0);
  EXPECT_TRUE(Logged("pTime must greater then 0"));
  EXPECT_EQ(_nego->GetPayloadTime(), 30u);
  _m->SetAudioPTime(20);
  EXPECT_EQ(_nego->GetPayloadTime(), 20u);
}

TEST_F(VoipMediaInfoTest, CodecPriorityNamesBecomeTheAudioAndAudioVideoRecords) {
  struct Case {
    const char* text;
    std::vector<int> audio;
    bool both;
  } cases[] = {
      {"AUDIO_AMR_WB,audio_g711u,VIDEO_H264_VGA", {0x100, 0x1, 0x1000}, true},
      {"AUDIO_G711u, AUDIO_G729", {0x1}, false},
      {"AUDIO_G711a,NOT_A_CODEC,AUDIO_G729", {0x2, 0x10}, false},
  };
  for (const Case& c : cases) {
    _config->SetValue("MEDIA_NEGO", "codec_priority", c.text);
    ASSERT_TRUE(_m->SetMediaInfoFromConfigCodec(_config)) << c.text;
    _VoipMediaInfo* audio = _m->GetMediaInfo(1);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Codecs(audio), c.audio) << c.text;
    EXPECT_EQ(audio->min_port, 50000);
    EXPECT_EQ(audio->max_port, 60000);
    if (c.both) {
      ASSERT_NE(_m->GetMediaInfo(4), nullptr);
      EXPECT_EQ(Codecs(_m->GetMediaInfo(4)), c.audio);
    }
  }
  // A trailing comma leaves the list empty: the last record stays.
  _config->SetValue("MEDIA_NEGO", "codec_priority", "AUDIO_G711u,");
  ASSERT_TRUE(_m->SetMediaInfoFromConfigCodec(_config));
  EXPECT_EQ(Codecs(_m->GetMediaInfo(1)), (std::vector<int>{0x2, 0x10}));
  _config->DeleteValue("MEDIA_NEGO", "codec_priority");
  EXPECT_FALSE(_m->SetMediaInfoFromConfigCodec(_config));
  EXPECT_TRUE(Logged("Can't find ini codec_priority"));
}

}  // namespace
