#include "TovraApi/TsImsApiTypes.h"

namespace {

const char* const kReturnTexts[] = {"IMS_RET_SUCCESS",       "IMS_RET_FAIL",
                                    "IMS_RET_INVALID_PARAM", "IMS_RET_NETWORK_ERROR",
                                    "IMS_RET_INTERNAL_ERROR", "IMS_RET_ETC"};
const char* const kStateTexts[] = {"IMS_STATE_NONE",         "IMS_STATE_REGISTERED",
                                   "IMS_STATE_DEREGISTERED", "IMS_STATE_ERR_NETWORK",
                                   "IMS_STATE_ERR_INTERNAL", "IMS_STATE_ERR_ETC"};
const char* const kCallTypeTexts[] = {"CALL_TYPE_NONE", "CALL_TYPE_AUDIO", "CALL_TYPE_VIDEO", "",
                                      "CALL_TYPE_AUDIO_VIDEO"};
const char* const kCallStateTexts[] = {
    "CALL_STATE_NONE",      "CALL_STATE_INCOMING_CALL", "CALL_STATE_DIALING",
    "CALL_STATE_ALERTING",  "CALL_STATE_CONNECTED",     "CALL_STATE_DISCONNECTED",
    "CALL_STATE_CANCELED",  "CALL_STATE_CLOSED",        "CALL_STATE_REDIRECT"};

template <int N>
const char* At(const char* const (&table)[N], int index) {
  return index >= 0 && index < N ? table[index] : nullptr;
}

}  // namespace

TS_OUTGOING_CALL_INFO::TS_OUTGOING_CALL_INFO()
    : publicUri(nullptr),
      toUri(nullptr),
      displayName(nullptr),
      subject(nullptr),
      audioOfferType(4),
      videoOfferType(4),
      sdpType(0),
      recipients(nullptr),
      recipientCount(0) {}

// Indexed by the negation; bounds tested first so INT_MIN is never negated.
const char* GetImsReturnString(int value) {
  return value > 0 || value < -5 ? nullptr : kReturnTexts[-value];
}
const char* GetImsStateString(int value) { return At(kStateTexts, value); }
const char* GetCallTypeString(int value) { return At(kCallTypeTexts, value); }
const char* GetCallStateString(int value) { return At(kCallStateTexts, value); }
