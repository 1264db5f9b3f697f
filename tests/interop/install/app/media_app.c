/* An application of the media API, in C: the engine, its codec list, and one PCMU channel on
 * the application's own transport, started and stopped. Prints what it saw; exits non-zero on
 * a surprise. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "tsMediaApi.h"

static int g_failures = 0;
static volatile unsigned g_rtp = 0;

static void Expect(int ok, const char* what) {
  printf("media_app: %s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++g_failures;
}

static void OnRtp(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user) {
  (void)channel; (void)packet; (void)length; (void)user;
  ++g_rtp;
}
static void OnRtcp(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user) {
  (void)channel; (void)packet; (void)length; (void)user;
}

static void Sleep(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

int main(void) {
  unsigned i, n;
  int pcmu = 0;
  TS_CHANNEL_ID ch;
  struct timespec before, after;
  Expect(tsMediaCreateEngine(NULL) == TS_MEDIA_SUCCESS, "engine created");
  n = tsMediaGetAudioCodecCnt();
  for (i = 0; i < n; ++i) {
    const char* name = tsMediaGetAudioCodecName(i);
    if (name && strcmp(name, "G.711u") == 0) pcmu = 1;
  }
  Expect(pcmu, "G.711u among the audio codecs");
  ch = tsMediaCreateAudio();
  Expect(ch >= 0, "audio channel created");
  Expect(tsMediaSetAudioExtTransportCallback(ch, OnRtp, NULL, OnRtcp, NULL) == TS_MEDIA_SUCCESS,
         "own transport set");
  tsMediaSetAudioNegoInfo(ch, TS_MEDIA_AUDIO_PCMU, 0, 20, 101, TS_MEDIA_IPV4, "", "", 0, 0, TS_TRUE, TS_TRUE);
  Expect(tsMediaStartAudio(ch) == TS_MEDIA_SUCCESS, "audio started");
  Expect((tsMediaGetAudioChannelState(ch) & TS_MEDIA_STATE_TX_STARTED) != 0, "sending");
  Sleep(1000);
  printf("media_app: %u RTP packets in 1 s\n", g_rtp);
  /* The host's microphone runs at its buffer period: 50 frames of 20 ms a second. */
  Expect(g_rtp >= 40 && g_rtp <= 60, "RTP sent at the microphone's pace");
  clock_gettime(CLOCK_MONOTONIC, &before);
  Expect(tsMediaStopAudio(ch) == TS_MEDIA_SUCCESS, "audio stopped");
  clock_gettime(CLOCK_MONOTONIC, &after);
  Expect((after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000 < 500,
         "the stop does not wait for a speaker that never plays");
  Expect(tsMediaDestroyAudio(ch) == TS_MEDIA_SUCCESS, "channel destroyed");
  Expect(tsMediaDestroyEngine() == TS_MEDIA_SUCCESS, "engine destroyed");
  printf("media_app: %s\n", g_failures == 0 ? "done" : "failed");
  return g_failures == 0 ? 0 : 1;
}
