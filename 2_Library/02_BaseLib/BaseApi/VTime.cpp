#include "VTime.h"

#include <string.h>

#include "BaseApi/VLog.h"
#include "QH_Time.h"

namespace {

struct Name {
  const char* name;
  int value;
};

// Sorted by name for the binary search.
const Name kWeekDays[] = {{"Fri", 5}, {"Mon", 1}, {"Sat", 6}, {"Sun", 0},
                          {"Thu", 4}, {"Tue", 2}, {"Wed", 3}};
const Name kMonths[] = {{"Apr", 4}, {"Aug", 8},  {"Dec", 12}, {"Feb", 2}, {"Jan", 1},  {"Jul", 7},
                        {"Jun", 6}, {"Mar", 3},  {"May", 5},  {"Nov", 11}, {"Oct", 10}, {"Sep", 9}};

const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

const char* NameOf(const Name* table, int count, int value) {
  for (int i = 0; i < count; ++i) {
    if (table[i].value == value) return table[i].name;
  }
  return nullptr;
}

// -1 when name is not in the table.
int ValueOf(const Name* table, int count, const char* name) {
  if (name) {
    int low = 0;
    int high = count - 1;
    while (low <= high) {
      int probe = low + (high - low + 1) / 2;
      int cmp = strcmp(name, table[probe].name);
      if (cmp == 0) return table[probe].value;
      if (cmp < 0) {
        high = probe - 1;
      } else {
        low = probe + 1;
      }
    }
  }
  return -1;
}

bool MultipleOf4(int year) { return year % 4 == 0; }

}  // namespace

int64_t VTime::MakeTime(int second, int minute, int hour, int day, int month, int year) {
  V_CHECK_PARAM(year >= 1900, "BaseApi", 0x80000000u, year, -1);
  V_CHECK_PARAM(day >= 1 && day <= 31, "BaseApi", 0x80000000u, day, -1);
  V_CHECK_PARAM(month >= 1 && month <= 12, "BaseApi", 0x80000000u, month, -1);
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_sec = second;
  tm.tm_min = minute;
  tm.tm_hour = hour;
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  tm.tm_isdst = 0;
  return static_cast<int64_t>(mktime(&tm));
}

int64_t VTime::GetLocalTime() {
  V_SystemTime st;
  if (QH_TmGetLocal(&st) != 0) return 0;
  return SystimeToTime(st);
}

int64_t VTime::GetUTCTime() {
  V_SystemTime st;
  if (QH_TmGetUTC(&st) != 0) return 0;
  return SystimeToTime(st);
}

int64_t VTime::GetCurrentMS() { return QH_TmGetMilisec(); }

V_SystemTime VTime::GetCurrentTime() { return TimeToSystime(GetLocalTime()); }

int64_t VTime::SystimeToTime(V_SystemTime& time) {
  int year = time.wYear;
  if (year > 11900) return 0;
  // The month picks an entry of the table; one outside it has no meaning.
  if (time.wMonth < 1 || time.wMonth > 12) return 0;
  int64_t days = kDaysBeforeMonth[time.wMonth - 1] + static_cast<int64_t>(time.wDay) - 1;
  if (time.wMonth > 2 && MultipleOf4(year)) ++days;
  if (year > 1970) {
    for (int y = 1970; y < year; ++y) days += MultipleOf4(y) ? 366 : 365;
  } else {
    for (int y = 1969; y >= year; --y) days -= MultipleOf4(y) ? 366 : 365;
  }
  return days * 86400 + static_cast<int64_t>(time.wHour) * 3600 +
         static_cast<int64_t>(time.wMinute) * 60 + time.wSecond;
}

V_SystemTime VTime::TimeToSystime(long long seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  gmtime_r(&t, &tm);
  return TmToSystime(tm);
}

struct tm VTime::SystimeToTm(V_SystemTime& time) {
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  tm.tm_year = time.wYear - 1900;
  tm.tm_mon = time.wMonth - 1;
  tm.tm_mday = time.wDay;
  tm.tm_wday = time.wDayOfWeek;
  tm.tm_hour = time.wHour;
  tm.tm_min = time.wMinute;
  tm.tm_sec = time.wSecond;
  int year = time.wYear;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (time.wMonth >= 1 && time.wMonth <= 12) {
    tm.tm_yday = kDaysBeforeMonth[time.wMonth - 1] + time.wDay - 1;
    if (leap && time.wMonth > 2) ++tm.tm_yday;
  }
  tm.tm_isdst = 0;
  return tm;
}

V_SystemTime VTime::TmToSystime(struct tm& time) {
  V_SystemTime st;
  st.wYear = static_cast<uint16_t>(time.tm_year + 1900);
  st.wMonth = static_cast<uint16_t>(time.tm_mon + 1);
  st.wDayOfWeek = static_cast<uint16_t>(time.tm_wday);
  st.wDay = static_cast<uint16_t>(time.tm_mday);
  st.wHour = static_cast<uint16_t>(time.tm_hour);
  st.wMinute = static_cast<uint16_t>(time.tm_min);
  st.wSecond = static_cast<uint16_t>(time.tm_sec);
  st.wMilliseconds = 0;
  return st;
}

const char* VTime::GetWeekDayStr(int dayOfWeek) { return NameOf(kWeekDays, 7, dayOfWeek); }

int VTime::GetWeekDayByStr(const char* name) {
  int value = ValueOf(kWeekDays, 7, name);
  if (value < 0) V_LOG_ASSERT(false, "BaseApi", 1, 0xFFFFFFFFu);
  return value;
}

const char* VTime::GetMonthStr(int month) { return NameOf(kMonths, 12, month); }

int VTime::GetMonthByStr(const char* name) {
  int value = ValueOf(kMonths, 12, name);
  if (value < 0) V_LOG_ASSERT(false, "BaseApi", 1, 0xFFFFFFFFu);
  return value;
}
