// Clock and calendar helper of the IMS side: the millisecond clock every timer reads, local
// and UTC seconds, conversions between seconds, V_SystemTime and tm, and the English names of
// week days and months. Shared by IBaseApi::GetTime (or made by CreateTime); no state.
#ifndef BASEAPI_IVTIME_H
#define BASEAPI_IVTIME_H

#include <stdint.h>
#include <time.h>

#include "BaseApi/IRef.h"
#include "QH_Types.h"

class IVTime : public IRef {
 public:
  // Seconds of the given local calendar time (read as standard time), or -1 for a year below
  // 1900, a day outside 1 to 31 or a month outside 1 to 12.
  virtual int64_t MakeTime(int second, int minute, int hour, int day, int month, int year) = 0;
  // The local wall-clock time counted like UTC seconds (TimeToSystime gives the local date);
  // 0 when the platform has no time.
  virtual int64_t GetLocalTime() = 0;
  virtual int64_t GetUTCTime() = 0;
  // Wall-clock milliseconds: the clock of timers and time-outs.
  virtual int64_t GetCurrentMS() = 0;
  // The local date and time (sub-seconds 0).
  virtual V_SystemTime GetCurrentTime() = 0;
  // Calendar fields read as UTC (every fourth year a leap year).
  virtual int64_t SystimeToTime(V_SystemTime& time) = 0;
  virtual V_SystemTime TimeToSystime(long long seconds) = 0;
  virtual struct tm SystimeToTm(V_SystemTime& time) = 0;
  virtual V_SystemTime TmToSystime(struct tm& time) = 0;
  // "Sun" .. "Sat", or null.
  virtual const char* GetWeekDayStr(int dayOfWeek) = 0;
  // 0 .. 6, or -1 (with an assertion line).
  virtual int GetWeekDayByStr(const char* name) = 0;
  // "Jan" .. "Dec" for 1 .. 12, or null.
  virtual const char* GetMonthStr(int month) = 0;
  // 1 .. 12, or -1 (with an assertion line).
  virtual int GetMonthByStr(const char* name) = 0;
};

#endif
