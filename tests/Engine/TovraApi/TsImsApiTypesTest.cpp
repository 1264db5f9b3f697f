// The texts of the service API's value sets, written out by hand, and the defaults of a
// constructed outgoing call.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "TovraApi/TsImsApiTypes.h"

namespace {

struct TextCase {
  const char* (*function)(int);
  int value;
  const char* text;  // nullptr: no text
};

TEST(TsImsApiTypesTest, EveryValueHasItsTextAndValuesOutsideTheSetHaveNone) {
  const TextCase cases[] = {
      {GetImsReturnString, 0, "IMS_RET_SUCCESS"},
      {GetImsReturnString, -1, "IMS_RET_FAIL"},
      {GetImsReturnString, -2, "IMS_RET_INVALID_PARAM"},
      {GetImsReturnString, -3, "IMS_RET_NETWORK_ERROR"},
      {GetImsReturnString, -4, "IMS_RET_INTERNAL_ERROR"},
      {GetImsReturnString, -5, "IMS_RET_ETC"},
      {GetImsReturnString, 1, nullptr},
      {GetImsReturnString, -6, nullptr},
      {GetImsReturnString, INT_MIN, nullptr},
      {GetImsReturnString, INT_MAX, nullptr},
      {GetImsStateString, 0, "IMS_STATE_NONE"},
      {GetImsStateString, 1, "IMS_STATE_REGISTERED"},
      {GetImsStateString, 2, "IMS_STATE_DEREGISTERED"},
      {GetImsStateString, 3, "IMS_STATE_ERR_NETWORK"},
      {GetImsStateString, 4, "IMS_STATE_ERR_INTERNAL"},
      {GetImsStateString, 5, "IMS_STATE_ERR_ETC"},
      {GetImsStateString, 6, nullptr},
      {GetImsStateString, -1, nullptr},
      {GetImsStateString, INT_MIN, nullptr},
      {GetCallTypeString, 0, "CALL_TYPE_NONE"},
      {GetCallTypeString, 1, "CALL_TYPE_AUDIO"},
      {GetCallTypeString, 2, "CALL_TYPE_VIDEO"},
      {GetCallTypeString, 3, ""},
      {GetCallTypeString, 4, "CALL_TYPE_AUDIO_VIDEO"},
      {GetCallTypeString, 5, nullptr},
      {GetCallTypeString, -1, nullptr},
      {GetCallStateString, 0, "CALL_STATE_NONE"},
      {GetCallStateString, 1, "CALL_STATE_INCOMING_CALL"},
      {GetCallStateString, 2, "CALL_STATE_DIALING"},
      {GetCallStateString, 3, "CALL_STATE_ALERTING"},
      {GetCallStateString, 4, "CALL_STATE_CONNECTED"},
      {GetCallStateString, 5, "CALL_STATE_DISCONNECTED"},
      {GetCallStateString, 6, "CALL_STATE_CANCELED"},
      {GetCallStateString, 7, "CALL_STATE_CLOSED"},
      {GetCallStateString, 8, "CALL_STATE_REDIRECT"},
      {GetCallStateString, 9, nullptr},
      {GetCallStateString, -1, nullptr},
  };
  for (const TextCase& c : cases) {
    const char* got = c.function(c.value);
    if (c.text == nullptr) {
      EXPECT_EQ(got, nullptr) << "value " << c.value << " gave " << (got ? got : "");
    } else {
      ASSERT_NE(got, nullptr) << "value " << c.value;
      EXPECT_STREQ(got, c.text) << "value " << c.value;
    }
  }
}

TEST(TsImsApiTypesTest, EnumValuesAreTheWireNumbers) {
  EXPECT_EQ(IMS_RET_ETC, -5);
  EXPECT_EQ(IMS_STATE_ERR_ETC, 5);
  EXPECT_EQ(CALL_TYPE_AUDIO_VIDEO, 4);
  EXPECT_EQ(CALL_STATE_REDIRECT, 8);
  EXPECT_EQ(SUBS_EVENT_STARTED, 0);
  EXPECT_EQ(SUBS_EVENT_REMOVED, 3);
}

TEST(TsImsApiTypesTest, ConstructedOutgoingCallOffersNothingUntilTheCallerSetsTheTypes) {
  TS_OUTGOING_CALL_INFO info;
  EXPECT_EQ(info.publicUri, nullptr);
  EXPECT_EQ(info.toUri, nullptr);
  EXPECT_EQ(info.displayName, nullptr);
  EXPECT_EQ(info.subject, nullptr);
  EXPECT_EQ(info.audioOfferType, 4);
  EXPECT_EQ(info.videoOfferType, 4);
  EXPECT_EQ(info.sdpType, 0);
  EXPECT_EQ(info.recipients, nullptr);
  EXPECT_EQ(info.recipientCount, 0);
}

// Field order and widths as the API's callers lay them out (ints 32 bits, 16-byte addresses,
// 128-byte key texts).
TEST(TsImsApiTypesTest, StructuresKeepTheirFieldOrderAndWidths) {
  EXPECT_EQ(sizeof(TS_RECIPIENT_INFO::kind), 4u);
  EXPECT_LT(offsetof(TS_CALL_MEDIA_INFO, codecCount), offsetof(TS_CALL_MEDIA_INFO, minPort));
  EXPECT_EQ(offsetof(TS_CALL_MEDIA_INFO, maxPort), offsetof(TS_CALL_MEDIA_INFO, minPort) + 2);
  EXPECT_EQ(offsetof(TS_CALL_AUDIO_NEGO_INFO, remoteAddr),
            offsetof(TS_CALL_AUDIO_NEGO_INFO, localAddr) + 16);
  EXPECT_EQ(offsetof(TS_CALL_AUDIO_NEGO_INFO, localAddr),
            offsetof(TS_CALL_AUDIO_NEGO_INFO, ipVersion) + 4);
  EXPECT_EQ(sizeof(TS_CALL_AUDIO_NEGO_INFO::srtpKey1), 128u);
  EXPECT_EQ(offsetof(TS_CALL_AUDIO_NEGO_INFO, srtpKey2),
            offsetof(TS_CALL_AUDIO_NEGO_INFO, srtpKey1) + 128);
  EXPECT_EQ(offsetof(TS_CALL_AUDIO_NEGO_INFO, amrModeSet),
            offsetof(TS_CALL_AUDIO_NEGO_INFO, cryptoSuite) + 4);
  EXPECT_EQ(offsetof(TS_CALL_VIDEO_NEGO_INFO, remoteAddr),
            offsetof(TS_CALL_VIDEO_NEGO_INFO, localAddr) + 16);
  EXPECT_EQ(offsetof(TS_CALL_VIDEO_NEGO_INFO, send),
            offsetof(TS_CALL_VIDEO_NEGO_INFO, remoteAddr) + 16);
  // The video keys follow receive, so the fields before them keep their places.
  EXPECT_EQ(offsetof(TS_CALL_VIDEO_NEGO_INFO, cryptoTag),
            offsetof(TS_CALL_VIDEO_NEGO_INFO, receive) + 4);
  EXPECT_EQ(offsetof(TS_CALL_VIDEO_NEGO_INFO, srtpKey2),
            offsetof(TS_CALL_VIDEO_NEGO_INFO, srtpKey1) + 128);
  EXPECT_EQ(offsetof(TS_CALL_VIDEO_NEGO_INFO, cryptoSuite),
            offsetof(TS_CALL_VIDEO_NEGO_INFO, srtpKey2) + 128);
}

}  // namespace
