// An application of the IMS service API: the plain records and texts of TsImsApiTypes.h, and a
// start that the configuration cannot carry. Prints what it saw; exits non-zero on a surprise.
#include <stdio.h>
#include <string.h>

#include "TovraApi/TsImsApi.h"

static int g_failures = 0;

static void Expect(bool ok, const char* what) {
  printf("ims_app: %s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++g_failures;
}

static bool Same(const char* a, const char* b) { return a != nullptr && strcmp(a, b) == 0; }

static void OnState(TS_IMS_STATE state, int code) { printf("ims_app: state %d code %d\n", state, code); }

int main() {
  // The way the API is meant to be used: a record made by its constructor, then filled in.
  TS_OUTGOING_CALL_INFO info;
  Expect(info.publicUri == nullptr && info.toUri == nullptr && info.recipients == nullptr &&
             info.recipientCount == 0 && info.sdpType == 0,
         "an outgoing call record starts empty");
  Expect(info.audioOfferType == 4 && info.videoOfferType == 4, "its offer types start at 4 (not offered)");
  Expect(Same(GetImsReturnString(IMS_RET_INTERNAL_ERROR), "IMS_RET_INTERNAL_ERROR"), "result text");
  Expect(Same(GetImsStateString(IMS_STATE_REGISTERED), "IMS_STATE_REGISTERED"), "state text");
  Expect(Same(GetCallTypeString(CALL_TYPE_AUDIO_VIDEO), "CALL_TYPE_AUDIO_VIDEO"), "call type text");
  Expect(Same(GetCallStateString(CALL_STATE_CONNECTED), "CALL_STATE_CONNECTED"), "call state text");

  const char* config[][3] = {{"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", "1"}};
  Expect(tsIMSInitConfigData(config, 2) == IMS_RET_SUCCESS, "configuration taken");
  Expect(tsIMSGetServiceState() == IMS_STATE_NONE, "not registered");
  // No [SIP] keys: the start is refused.
  Expect(tsIMSStart("127.0.0.1", OnState) == IMS_RET_INTERNAL_ERROR, "a start without the SIP keys is refused");
  tsIMSStop();
  tsIMSWalk();
  printf("ims_app: %s\n", g_failures == 0 ? "done" : "failed");
  return g_failures == 0 ? 0 : 1;
}
