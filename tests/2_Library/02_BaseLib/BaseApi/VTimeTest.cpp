/*
 * Checks the time helper of the base factory: conversions between epoch seconds, V_SystemTime and
 * struct tm, clock reads, and day and month names. The fixture sets the zone to UTC, empties the
 * log capture and fetches the shared instance before each test. Zone and clock live outside the
 * helper, so a test that changes the zone puts UTC back at its end and TearDown removes the test
 * clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTime.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "LogTestUtil.h"

namespace {

// wDayOfWeek and wMilliseconds stay 0, so a date built here carries no true weekday.
V_SystemTime Sys(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  V_SystemTime st = {};
  st.wYear = static_cast<uint16_t>(year);
  st.wMonth = static_cast<uint16_t>(month);
  st.wDay = static_cast<uint16_t>(day);
  st.wHour = static_cast<uint16_t>(hour);
  st.wMinute = static_cast<uint16_t>(minute);
  st.wSecond = static_cast<uint16_t>(second);
  return st;
}

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logtest::SetTimeZone("UTC0");
    qxplatform::LogCaptureClear();
    m_time = IBaseApi::GetBaseFactory()->GetTime();
  }
  void TearDown() override { QH_TestClockRemove(); }

  IVTime* m_time = nullptr;
};

TEST_F(TimeTest, SharedAndCreatedInstancesAreTheSameHelper) {
  EXPECT_EQ(IBaseApi::GetBaseFactory()->GetTime(), m_time);
  VRefPtr<IVTime> own;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateTime(&own));
  EXPECT_NE(own.Get(), m_time);
  V_SystemTime st = Sys(2000, 3, 1);
  EXPECT_EQ(own->SystimeToTime(st), m_time->SystimeToTime(st));
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateTime(nullptr));
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "CreateTime, time is NULL\n").size(), 1u);
}

TEST_F(TimeTest, CalendarFieldsCountAsUtcSeconds) {
  struct Case {
    V_SystemTime st;
    int64_t seconds;
  };
  // 1 March 2000 is day 10957 + 60 = 11017 after the epoch, and 11017 * 86400 = 951868800. Year
  // 11901 and months 0 and 13 give 0, which is also the value of 1 January 1970, so the result
  // alone doesn't tell them apart.
  const Case cases[] = {
      {Sys(1970, 1, 1), 0},
      {Sys(1969, 12, 31, 23, 59, 59), -1},
      {Sys(2000, 3, 1), 951868800},
      {Sys(2040, 1, 1), 2208988800LL},
      {Sys(2024, 2, 29, 12, 0, 0), 1709208000},
      {Sys(1901, 1, 1), -2177452800LL},
      {Sys(11901, 1, 1), 0},
      {Sys(2024, 13, 1), 0},  // a month outside the table
      {Sys(2024, 0, 1), 0},
  };
  for (Case c : cases) {
    EXPECT_EQ(m_time->SystimeToTime(c.st), c.seconds)
        << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay;
  }
}

TEST_F(TimeTest, SecondsBreakDownAsUtc) {
  V_SystemTime st = m_time->TimeToSystime(0);
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wMinute, 0);
  EXPECT_EQ(st.wSecond, 0);
  EXPECT_EQ(st.wMilliseconds, 0);
  // 3723 s is 3600 + 2 * 60 + 3, so 01:02:03. Weekdays count from Sunday as 0, which makes this
  // Wednesday a 3.
  st = m_time->TimeToSystime(951868800 + 3723);
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 3);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 2);
  EXPECT_EQ(st.wSecond, 3);
  EXPECT_EQ(m_time->SystimeToTime(st), 951868800 + 3723);
}

TEST_F(TimeTest, DayOfYearFollowsGregorianLeapYears) {
  struct Case {
    int year, month, day;
    int yday;
  };
  // tm_yday counts from 0: 1 March is 31 + 29 = 60 in a leap year and 59 otherwise. 2100 divides
  // by 100 but not by 400, so it has no 29 February; 2000 has one.
  const Case cases[] = {{2024, 3, 1, 60}, {2023, 3, 1, 59}, {2100, 3, 1, 59}, {2000, 3, 1, 60},
                        {2024, 2, 29, 59}, {2024, 1, 1, 0}, {2023, 12, 31, 364}};
  for (const Case& c : cases) {
    V_SystemTime st = Sys(c.year, c.month, c.day, 4, 5, 6);
    // The same weekday is expected back for dates that fall on different days, so both conversions
    // copy it and do not work it out from the date.
    st.wDayOfWeek = 5;
    struct tm tm = m_time->SystimeToTm(st);
    EXPECT_EQ(tm.tm_yday, c.yday) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(tm.tm_year, c.year - 1900);
    EXPECT_EQ(tm.tm_mon, c.month - 1);
    EXPECT_EQ(tm.tm_mday, c.day);
    EXPECT_EQ(tm.tm_wday, 5);
    EXPECT_EQ(tm.tm_hour, 4);
    EXPECT_EQ(tm.tm_min, 5);
    EXPECT_EQ(tm.tm_sec, 6);
    EXPECT_EQ(tm.tm_isdst, 0);
    V_SystemTime back = m_time->TmToSystime(tm);
    EXPECT_EQ(back.wYear, c.year);
    EXPECT_EQ(back.wMonth, c.month);
    EXPECT_EQ(back.wDay, c.day);
    EXPECT_EQ(back.wDayOfWeek, 5);
    EXPECT_EQ(back.wMilliseconds, 0);
  }
}

TEST_F(TimeTest, MakeTimeRefusesOutOfRangeCalendarFields) {
  struct Case {
    int day, month, year;
    const char* check;  // null: accepted
    int value;
  };
  const Case cases[] = {{1, 1, 1899, "year >= 1900", 1899},
                        {0, 1, 2024, "day >= 1 && day <= 31", 0},
                        {32, 1, 2024, "day >= 1 && day <= 31", 32},
                        {1, 0, 2024, "month >= 1 && month <= 12", 0},
                        {1, 13, 2024, "month >= 1 && month <= 12", 13},
                        {1, 1, 1970, nullptr, 0}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    int64_t r = m_time->MakeTime(0, 0, 0, c.day, c.month, c.year);
    if (!c.check) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
      continue;
    }
    EXPECT_EQ(r, -1);
    auto lines = basetest::LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(lines.size(), 1u) << qxplatform::LogCaptureDump();
    // Compared as a prefix, which leaves what follows the open parenthesis unchecked. The value
    // appears in decimal and hex, day 32 as 32(0x20).
    std::string expected = basetest::Format(
        "<Bad Param> (%s), param:%d(0x%x), ret:-1(0xffffffff)        [BaseApi, MakeTime(), "
        "VTime.cpp(",
        c.check, c.value, static_cast<unsigned>(c.value));
    EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
    EXPECT_EQ(qxplatform::LogCaptureLines()[0].prio, 6);
  }
}

TEST_F(TimeTest, MakeTimeReadsLocalStandardTimeAndNormalises) {
  // Hour 25 isn't refused as a bad day or month would be; it carries into the next day as 86400 +
  // 3600 s.
  EXPECT_EQ(m_time->MakeTime(0, 0, 25, 1, 3, 2000), 951868800 + 86400 + 3600);  // 2 March, 01:00
  // A POSIX zone string counts hours west of UTC, so -10 lies ten hours ahead and local 10:00 on 1
  // January 1970 is second 0.
  logtest::SetTimeZone("XYZ-10");
  EXPECT_EQ(m_time->MakeTime(0, 0, 10, 1, 1, 1970), 0);
  logtest::SetTimeZone("UTC0");
}

TEST_F(TimeTest, ClockReadsComeFromThePlatformClock) {
  QH_TestClockInstall(logtest::UtcMs(2024, 3, 1, 20, 15, 30, 789));
  EXPECT_EQ(m_time->GetCurrentMS(), static_cast<int64_t>(logtest::UtcMs(2024, 3, 1, 20, 15, 30, 789)));
  EXPECT_EQ(m_time->GetUTCTime(), 1709324130);
  EXPECT_EQ(m_time->GetLocalTime(), 1709324130);
  logtest::SetTimeZone("XYZ-10");  // local wall clock ten hours ahead
  EXPECT_EQ(m_time->GetUTCTime(), 1709324130);
  // GetLocalTime returns UTC seconds shifted by the zone offset, here 10 * 3600, so it is a
  // wall-clock reading and not an epoch time.
  EXPECT_EQ(m_time->GetLocalTime(), 1709324130 + 36000);
  // 20:15:30 on 1 March plus ten hours is 06:15:30 on Saturday, 2 March; the clock's 789 ms are
  // not passed on.
  V_SystemTime now = m_time->GetCurrentTime();
  EXPECT_EQ(now.wYear, 2024);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDay, 2);
  EXPECT_EQ(now.wHour, 6);
  EXPECT_EQ(now.wMinute, 15);
  EXPECT_EQ(now.wSecond, 30);
  EXPECT_EQ(now.wMilliseconds, 0);
  EXPECT_EQ(now.wDayOfWeek, 6);
  logtest::SetTimeZone("UTC0");
}

TEST_F(TimeTest, WeekDayAndMonthNames) {
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int d = 0; d < 7; ++d) {
    EXPECT_STREQ(m_time->GetWeekDayStr(d), days[d]);
    EXPECT_EQ(m_time->GetWeekDayByStr(days[d]), d);
  }
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_STREQ(m_time->GetMonthStr(m), months[m - 1]);
    EXPECT_EQ(m_time->GetMonthByStr(months[m - 1]), m);
  }
  // Weekdays take 0 to 6 and months 1 to 12. Outside that range the result is null with no log
  // line, whereas the reverse lookup logs an unknown name.
  EXPECT_EQ(m_time->GetWeekDayStr(7), nullptr);
  EXPECT_EQ(m_time->GetWeekDayStr(-1), nullptr);
  EXPECT_EQ(m_time->GetMonthStr(0), nullptr);
  EXPECT_EQ(m_time->GetMonthStr(13), nullptr);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
}

TEST_F(TimeTest, UnknownNameFailsTheCheck) {
  struct Case {
    bool month;
    const char* name;
    const char* function;
  };
  // Names match by case and in full: "dec" and "Decem" both miss "Dec". Null and an empty name end
  // like an unknown one, with -1 and a logged check.
  const Case cases[] = {{true, "dec", "GetMonthByStr"},
                        {true, "Decem", "GetMonthByStr"},
                        {false, "Sunday", "GetWeekDayByStr"},
                        {false, nullptr, "GetWeekDayByStr"},
                        {true, "", "GetMonthByStr"}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    int r = c.month ? m_time->GetMonthByStr(c.name) : m_time->GetWeekDayByStr(c.name);
    EXPECT_EQ(r, -1);
    auto logged = basetest::LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(logged.size(), 1u) << qxplatform::LogCaptureDump();
    EXPECT_EQ(logged[0].rfind(std::string("<ASSERT> exp:false        [BaseApi, ") + c.function + "(), VTime.cpp(", 0),
              0u)
        << logged[0];
    EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:false, ").size(), 1u);
  }
}

}  // namespace
