/* An application of the peer-call API, in C: settings, and the calls an engine that is not
 * started refuses. Prints what it saw; exits non-zero on a surprise. */
#include <stdio.h>
#include <string.h>

#include "qxQuorvixApi.h"

static int g_failures = 0;

static void Expect(int ok, const char* what) {
  printf("peer_app: %s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++g_failures;
}

static void OnData(int call, int direction, int channel, const void* data, unsigned int length) {
  (void)call; (void)direction; (void)channel; (void)data; (void)length;
}

int main(void) {
  char path[8];
  Expect(qxQuorvixSetLogger(4, NULL) == 0, "logger set");
  Expect(qxQuorvixSetICEConfig(QX_QV_ICE_CONFIG_RELAY_CHECK_DELAY, 500) == 0, "relay check delay set");
  Expect(qxQuorvixSetICEConfig(QX_QV_ICE_CONFIG_RELAY_CHECK_DELAY + 1, 500) != 0, "another ICE key refused");
  Expect(qxQuorvixCreateCall() == -1, "no call before start");
  Expect(qxQuorvixSetDataCB(0, OnData) != 0, "no data callback for a call that does not exist");
  Expect(qxQuorvixGetDataTransferPath(0, path) != 0, "no data path for a call that does not exist");
  Expect(QX_QV_CHANNEL_CUSTOM_DATA == 5 && QX_QV_CALL_STATE_CONNECTED == 64, "the header's values");
  printf("peer_app: %s\n", g_failures == 0 ? "done" : "failed");
  return g_failures == 0 ? 0 : 1;
}
