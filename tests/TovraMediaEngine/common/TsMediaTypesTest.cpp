// The media API's codec values and their internal ids and rates, and the record layouts the
// interface and the streamers share.
#include <gtest/gtest.h>

#include <stddef.h>

#include "TsMediaCodecMap.h"
#include "TsMediaTypes.h"

namespace {

TEST(TsMediaTypes, AudioCodecValuesGiveTheirInternalIdAndRate) {
  struct Case {
    TS_MEDIA_AUDIO_CODECTYPE type;
    uint32_t id;
    uint32_t rate;
  } cases[] = {{TS_MEDIA_AUDIO_PCMU, 1, 8000},       {TS_MEDIA_AUDIO_PCMA, 2, 8000},
               {TS_MEDIA_AUDIO_AMRWB_OA, 6, 16000},  {TS_MEDIA_AUDIO_AMR_BE, 7, 8000},
               {10, 11, 32000},                      {TS_MEDIA_AUDIO_OPUS_WB, 13, 16000},
               {14, 15, 16000}};
  for (const Case& c : cases) {
    uint32_t id = 0;
    uint32_t rate = 0;
    ASSERT_TRUE(TS_AudioCodecToInternal(c.type, &id, &rate)) << c.type;
    EXPECT_EQ(id, c.id) << c.type;
    EXPECT_EQ(rate, c.rate) << c.type;
  }
  uint32_t id = 99;
  EXPECT_FALSE(TS_AudioCodecToInternal(15, &id, nullptr));
  EXPECT_FALSE(TS_AudioCodecToInternal(-1, &id, nullptr));
  EXPECT_EQ(id, 99u) << "a refused value leaves the output alone";
}

TEST(TsMediaTypes, VideoCodecValuesGiveTheirInternalId) {
  const uint32_t expected[] = {17, 18, 19, 20};
  for (int type = 0; type < 4; ++type) {
    uint32_t id = 0;
    ASSERT_TRUE(TS_VideoCodecToInternal(type, &id));
    EXPECT_EQ(id, expected[type]);
  }
  EXPECT_FALSE(TS_VideoCodecToInternal(4, nullptr));
}

TEST(TsMediaTypes, RecordsKeepTheirFieldOrderAndTextSizes) {
  EXPECT_LT(offsetof(TS_Media_TransportAddr, localAddr), offsetof(TS_Media_TransportAddr, localPort));
  EXPECT_LT(offsetof(TS_Media_TransportAddr, localPort), offsetof(TS_Media_TransportAddr, remoteAddr));
  EXPECT_LT(offsetof(TS_Media_TransportAddr, remoteAddr), offsetof(TS_Media_TransportAddr, remotePort));
  EXPECT_EQ(sizeof(TS_Audio_Info{}.codecText1), 32u);
  EXPECT_EQ(offsetof(TS_Audio_Info, ptime), 7 * sizeof(uint32_t));
  EXPECT_LT(offsetof(TS_Audio_Info, codecText2), offsetof(TS_Audio_Info, addr));
  EXPECT_LT(offsetof(TS_Video_Info, height), offsetof(TS_Video_Info, frameRate));
  EXPECT_LT(offsetof(TS_Video_Info, frameRate), offsetof(TS_Video_Info, bitRate));
  EXPECT_EQ(TS_MEDIA_STATE_TX_STARTED | TS_MEDIA_STATE_RX_STARTED | TS_MEDIA_STATE_TX_PAUSED |
                TS_MEDIA_STATE_RX_PAUSED,
            0x1111);
}

}  // namespace
