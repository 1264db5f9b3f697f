// The stateless clock and calendar helper behind IVTime.
#ifndef BASEAPI_VTIME_H
#define BASEAPI_VTIME_H

#include <stdint.h>
#include <time.h>

#include "BaseApi/IVTime.h"

class VTime : public IVTime {
 public:
  VTime() = default;
  ~VTime() override = default;

  int64_t MakeTime(int second, int minute, int hour, int day, int month, int year) override;
  int64_t GetLocalTime() override;
  int64_t GetUTCTime() override;
  int64_t GetCurrentMS() override;
  V_SystemTime GetCurrentTime() override;
  int64_t SystimeToTime(V_SystemTime& time) override;
  V_SystemTime TimeToSystime(long long seconds) override;
  struct tm SystimeToTm(V_SystemTime& time) override;
  V_SystemTime TmToSystime(struct tm& time) override;
  const char* GetWeekDayStr(int dayOfWeek) override;
  int GetWeekDayByStr(const char* name) override;
  const char* GetMonthStr(int month) override;
  int GetMonthByStr(const char* name) override;
};

#endif
