// Test seam of the runtime clock: a test installs a fake clock that ZT_time_gettick and
// ZT_time_getNtp (QX_ in the media build) read instead of the wall clock, and ZTMonotonicTick
// instead of the monotonic one, advances it, steps the wall clock alone, and removes it again.
// Not exported; thread-safe. Only tests call these.
#ifndef ZT_CLOCK_SEAM_H
#define ZT_CLOCK_SEAM_H

#include "ZTTypes.h"

// From now on the clock reads startMs until advanced or removed.
void ZTFakeClockInstall(zt_u64 startMs);
// Moves the fake clock forward (no effect without a fake clock).
void ZTFakeClockAdvance(zt_u64 ms);
// Sets the fake wall clock ms on or back (negative), as an administrator or a time daemon sets
// the system's: ZTMonotonicTick goes on unmoved.
void ZTFakeClockStepWall(int64_t ms);
// Back to the wall clock.
void ZTFakeClockRemove();
bool ZTFakeClockInstalled();

#endif
