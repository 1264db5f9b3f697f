#include "QH_Time.h"

#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

#include "QH_Log.h"
#include "QH_TestClock.h"

namespace {

std::atomic<bool> g_fakeClockOn{false};
std::atomic<int64_t> g_fakeClockMs{0};

// The single interval timer. The handler reads it in signal context, hence the atomics.
std::atomic<QH_TimerCallback> g_timerCallback{nullptr};
std::atomic<void*> g_timerUserData{nullptr};
uint8_t g_timerFlag = 0;
uint32_t g_timerInterval = 0;

int64_t SystemMilliseconds() {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    qhpal::Log(qhpal::kError, "gettimeofday() fail");
    return 0;
  }
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Seconds and the sub-second part of one clock reading, so both come from the same instant.
void ReadClock(time_t* seconds, uint16_t* millis) {
  int64_t ms = QH_TmGetMilisec();
  int64_t s = ms / 1000;
  int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --s;
  }
  *seconds = static_cast<time_t>(s);
  *millis = static_cast<uint16_t>(rest);
}

void Fill(V_SystemTime* out, const struct tm& tm, uint16_t millis) {
  out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out->wDay = static_cast<uint16_t>(tm.tm_mday);
  out->wHour = static_cast<uint16_t>(tm.tm_hour);
  out->wMinute = static_cast<uint16_t>(tm.tm_min);
  out->wSecond = static_cast<uint16_t>(tm.tm_sec);
  out->wMilliseconds = millis;
}

}  // namespace

void QH_TestClockInstall(uint64_t startMs) {
  g_fakeClockMs.store(static_cast<int64_t>(startMs));
  g_fakeClockOn.store(true);
}

void QH_TestClockAdvance(uint32_t ms) { g_fakeClockMs.fetch_add(ms); }

void QH_TestClockRemove() { g_fakeClockOn.store(false); }

bool QH_TestClockInstalled() { return g_fakeClockOn.load(); }

QX_C_API int64_t QH_TmGetMilisec(void) {
  if (g_fakeClockOn.load(std::memory_order_relaxed)) return g_fakeClockMs.load();
  return SystemMilliseconds();
}

QX_C_API int QH_TmGetTimeZone(void) {
  time_t t;
  uint16_t ms;
  ReadClock(&t, &ms);
  struct tm utc;
  gmtime_r(&t, &utc);
  utc.tm_isdst = 0;  // standard time: daylight saving is not counted
  time_t asLocal = mktime(&utc);
  return static_cast<int>(difftime(t, asLocal));
}

QX_C_API int QH_TmGetLocal(V_SystemTime* time) {
  if (time == nullptr) return qhpal::InvalidParam("time", 0, "time != NULL", V_E_BADPARAM);
  time_t t;
  uint16_t ms;
  ReadClock(&t, &ms);
  struct tm tm;
  localtime_r(&t, &tm);
  Fill(time, tm, ms);
  return V_E_SUCCESS;
}

QX_C_API int QH_TmGetUTC(V_SystemTime* time) {
  if (time == nullptr) return qhpal::InvalidParam("time", 0, "time != NULL", V_E_BADPARAM);
  time_t t;
  uint16_t ms;
  ReadClock(&t, &ms);
  struct tm tm;
  gmtime_r(&t, &tm);
  Fill(time, tm, ms);
  return V_E_SUCCESS;
}

QX_C_API void TimerCB(int signo) {
  if (signo != SIGALRM) return;
  QH_TimerCallback cb = g_timerCallback.load();
  if (cb != nullptr) cb(0, g_timerUserData.load());
}

QX_C_API int QH_TmSetTimer(int* timerId, uint32_t intervalMs, QH_TimerCallback callback,
                           void* userData, uint8_t flag) {
  if (timerId != nullptr) *timerId = 0;  // there is only one timer
  g_timerInterval = intervalMs;
  g_timerFlag = flag;
  g_timerUserData.store(userData);
  g_timerCallback.store(callback);

  struct itimerval value;
  value.it_value.tv_sec = intervalMs / 1000;
  value.it_value.tv_usec = (intervalMs % 1000) * 1000;
  value.it_interval = value.it_value;

  // BSD semantics: the handler stays installed and interrupted calls restart.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = TimerCB;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGALRM, &sa, nullptr) != 0) return V_E_FAIL;
  if (setitimer(ITIMER_REAL, &value, nullptr) != 0) return V_E_FAIL;
  return V_E_SUCCESS;
}

QX_C_API int QH_TmKillTimer(int timerId) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  return V_E_SUCCESS;
}
