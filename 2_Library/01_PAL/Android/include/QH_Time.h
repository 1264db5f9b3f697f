// Platform clock and the process-wide interval timer. Every time read of the IMS side goes
// through these functions (tests replace the clock with QH_TestClock.h). Any thread; the
// interval timer's callback runs in signal context.
#ifndef QH_TIME_H
#define QH_TIME_H

#include <stdint.h>

#include "QH_Types.h"
#include "QxExport.h"

// Timer callback: timer identifier (always 0) and the user data given to QH_TmSetTimer.
typedef void (*QH_TimerCallback)(int timerId, void* userData);

// Wall-clock milliseconds since the epoch.
QX_C_API int64_t QH_TmGetMilisec(void);
// Offset of local standard time from UTC in seconds, positive east of Greenwich.
QX_C_API int QH_TmGetTimeZone(void);
QX_C_API int QH_TmGetLocal(V_SystemTime* time);
QX_C_API int QH_TmGetUTC(V_SystemTime* time);

// Arms the single repeating SIGALRM timer; an interval of 0 stops it.
QX_C_API int QH_TmSetTimer(int* timerId, uint32_t intervalMs, QH_TimerCallback callback,
                           void* userData, uint8_t flag);
// Ignores SIGALRM from now on; the interval timer itself keeps running.
QX_C_API int QH_TmKillTimer(int timerId);
// The SIGALRM handler of the interval timer.
QX_C_API void TimerCB(int signo);

#endif
