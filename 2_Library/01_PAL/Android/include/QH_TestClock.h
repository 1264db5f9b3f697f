// Test seam of the platform clock. While a fake clock is installed, QH_TmGetMilisec and the
// wall-clock functions (QH_TmGetLocal, QH_TmGetUTC, QH_TmGetTimeZone) read it instead of the
// system clock, so timers are tested by advancing it. Any thread; not exported.
#ifndef QH_TESTCLOCK_H
#define QH_TESTCLOCK_H

#include <stdint.h>

// Installs (or resets) the fake clock at startMs milliseconds since the epoch.
void QH_TestClockInstall(uint64_t startMs);
void QH_TestClockAdvance(uint32_t ms);
// Back to the system clock.
void QH_TestClockRemove();
bool QH_TestClockInstalled();

#endif
