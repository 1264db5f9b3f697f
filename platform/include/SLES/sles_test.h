// Test access to the OpenSL ES stand-in. By default the stand-in's own audio thread plays the
// hardware, as the platform does. A test that takes it in hand (SlesDriveByHand) plays the
// hardware itself: it fills the recorder's head queued buffer (its callback runs on the calling
// thread) and finishes the player's head queued buffer, reading what was queued. One recorder
// and one player at a time.
#ifndef QX_PLATFORM_SLES_TEST_H
#define QX_PLATFORM_SLES_TEST_H

#include <stdint.h>

#include <string>

#include "SLES/OpenSLES.h"

namespace qxplatform {

// true: buffers move only through SlesRecorderFill and SlesPlayerFinish; false: the audio
// thread finishes them at their period. Holds for the process until changed.
void SlesDriveByHand(bool byHand);
// Takes the stand-in in hand for its own life (a test fixture's member), then gives it back to
// the audio thread.
class SlesByHand {
 public:
  SlesByHand() { SlesDriveByHand(true); }
  ~SlesByHand() { SlesDriveByHand(false); }
  SlesByHand(const SlesByHand&) = delete;
  SlesByHand& operator=(const SlesByHand&) = delete;
};
// Clears the failure settings below.
void SlesReset();
// The next n audio recorder creations fail with SL_RESULT_RESOURCE_ERROR.
void SlesFailRecorderCreates(int n);
// The recording preset that SetConfiguration refuses (0: none).
void SlesRefuseRecordingPreset(SLuint32 preset);

// Format, buffer count and last configured preset / stream type of the live recorder or
// player; false when there is none.
struct SlesStream {
  SLDataFormat_PCM format;
  SLuint32 buffers;
  SLuint32 state;
  SLint32 configured;  // preset or stream type set through the configuration interface, -1 none
};
bool SlesRecorder(SlesStream* out);
bool SlesPlayer(SlesStream* out);
int SlesObjectsAlive();

// Fills the head queued recorder buffer with up to n bytes of data (the rest of the buffer is
// left as it was), dequeues it and runs the callback. The buffer's size, or -1 when the
// recorder is missing, not recording or has nothing queued.
int SlesRecorderFill(const void* data, uint32_t n);
// Finishes the head queued player buffer: copies it to out (at most cap bytes), dequeues it
// and runs the callback. The buffer's size, or -1 when the player is missing, not playing or
// has nothing queued.
int SlesPlayerFinish(void* out, uint32_t cap);
uint32_t SlesPlayerQueued();

}  // namespace qxplatform

#endif
