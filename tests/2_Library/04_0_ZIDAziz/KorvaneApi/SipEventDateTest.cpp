// Single-value headers: Event with package and template, Date in RFC 1123 form whatever the
// local time zone, Call-Info kept as text, and Warning with its fixed texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipCallInfo.h"
#include "KorvaneApi/ISipDate.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipWarning.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "QH_TestClock.h"
#include "android/log_capture.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

template <class T>
std::string Written(T* value) {
  char buffer[512];
  int n = value->Encode(buffer);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer));
  return buffer;
}

// Parses text into a new value; the value, or null when the parse failed. rest receives what
// the parser left.
template <class T>
VRefPtr<T> Parsed(bool (IKorvaneFactory::*create)(T**), const std::string& text,
                  std::string* rest = nullptr) {
  VRefPtr<T> value;
  EXPECT_TRUE((Factory()->*create)(&value));
  korvanetest::Cursor cursor(text);
  bool ok = value->Parse(cursor.Get());
  if (rest) *rest = cursor.Rest();
  if (!ok) value = nullptr;
  return value;
}

// Sets the process time zone for the life of the object.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool m_had = false;
  std::string m_old;
};

class SipEventDateTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
  void TearDown() override { QH_TestClockRemove(); }
};

TEST_F(SipEventDateTest, EventReadsPackageOneTemplateAndParameters) {
  struct Case {
    const char* text;
    const char* written;
    const char* rest;
    int package;
  };
  const Case cases[] = {
      {"presence;id=abc", "presence;id=abc", "", ISipToken::PRESENCE},
      {"presence.winfo;id=7", "presence.winfo;id=7", "", ISipToken::PRESENCE},
      {"conference.a.b", "conference.a", ".b", -1},
      {"reg", "reg", "", -1},
      {"refer;id=93809824;x", "refer;id=93809824;x", "", ISipToken::REFER},
  };
  for (const Case& c : cases) {
    std::string rest;
    VRefPtr<ISipEvent> event = Parsed(&IKorvaneFactory::CreateSipEvent, c.text, &rest);
    ASSERT_FALSE(event.IsNull()) << c.text;
    EXPECT_EQ(Written(event.Get()), c.written);
    EXPECT_EQ(rest, c.rest) << c.text;
    VRefPtr<ISipToken> package;
    ASSERT_TRUE(event->get_Package(&package));
    EXPECT_EQ(package->c_enum(), c.package) << c.text;
  }
  const char* bad[] = {"", ";id=1", "presence."};
  for (const char* text : bad) {
    EXPECT_TRUE(Parsed(&IKorvaneFactory::CreateSipEvent, text).IsNull()) << text;
  }
}

TEST_F(SipEventDateTest, EventPackageCanBeSetByName) {
  VRefPtr<ISipEvent> event;
  ASSERT_TRUE(Factory()->CreateSipEvent(&event));
  VRefPtr<ISipToken> none;
  EXPECT_FALSE(event->get_Package(&none));
  EXPECT_EQ(Written(event.Get()), "");
  EXPECT_TRUE(korvanetest::AssertLogged("_pPackage")) << korvanetest::Dump();
  event->put_Package("dialog");
  EXPECT_EQ(Written(event.Get()), "dialog");
}

TEST_F(SipEventDateTest, DateRoundTripsWhateverTheLocalZone) {
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "<+14>-14", "<-12>12",
                         "CET-1CEST,M3.5.0,M10.5.0/3"};
  const char* dates[] = {"Sat, 13 Nov 2010 23:29:00 GMT", "Sun, 28 Mar 2021 02:30:00 GMT",
                         "Thu, 01 Jan 1970 00:00:00 GMT", "Tue, 29 Feb 2000 12:00:59 GMT",
                         "Mon, 01 Jul 2024 00:00:00 GMT"};
  for (const char* zone : zones) {
    ZoneScope scope(zone);
    for (const char* text : dates) {
      VRefPtr<ISipDate> date = Parsed(&IKorvaneFactory::CreateSipDate, text);
      ASSERT_FALSE(date.IsNull()) << text << " in " << zone;
      EXPECT_EQ(Written(date.Get()), text) << zone;
    }
  }
}

TEST_F(SipEventDateTest, DateNeedsCommaAndGmt) {
  const char* bad[] = {"Sat, 13 Nov 2010 23:29:00 UTC", "Sat 13 Nov 2010 23:29:00 GMT",
                       "Sat, 13 Nov 2010 23:29:00 gmt", "Sat, 13 Nov 2010 23:29 GMT",
                       "Sat, 13 Nvember 2010 23:29:00 GMT", "Sat, 13 Nov 2010 23:29:00"};
  for (const char* text : bad) {
    EXPECT_TRUE(Parsed(&IKorvaneFactory::CreateSipDate, text).IsNull()) << text;
  }
}

// The first day of each month of 2024: every month name and every weekday name.
TEST_F(SipEventDateTest, EveryMonthAndWeekdayNameIsReadAndOthersAreRefusedWithoutAssertion) {
  const char* dates[] = {
      "Mon, 01 Jan 2024 00:00:00 GMT", "Thu, 01 Feb 2024 00:00:00 GMT",
      "Fri, 01 Mar 2024 00:00:00 GMT", "Mon, 01 Apr 2024 00:00:00 GMT",
      "Wed, 01 May 2024 00:00:00 GMT", "Sat, 01 Jun 2024 00:00:00 GMT",
      "Mon, 01 Jul 2024 00:00:00 GMT", "Thu, 01 Aug 2024 00:00:00 GMT",
      "Sun, 01 Sep 2024 00:00:00 GMT", "Tue, 01 Oct 2024 00:00:00 GMT",
      "Fri, 01 Nov 2024 00:00:00 GMT", "Sun, 01 Dec 2024 00:00:00 GMT",
  };
  for (const char* text : dates) {
    VRefPtr<ISipDate> date = Parsed(&IKorvaneFactory::CreateSipDate, text);
    ASSERT_FALSE(date.IsNull()) << text;
    EXPECT_EQ(Written(date.Get()), text);
  }
  const char* bad[] = {"Xyz, 01 Jan 2024 00:00:00 GMT", "Mon, 01 Foo 2024 00:00:00 GMT",
                       "Mond, 01 Jan 2024 00:00:00 GMT", "Mo, 01 Jan 2024 00:00:00 GMT",
                       "Mon, 01 Janu 2024 00:00:00 GMT", "mon, 01 jan 2024 00:00:00 GMT"};
  for (const char* text : bad) {
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(Parsed(&IKorvaneFactory::CreateSipDate, text).IsNull()) << text;
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << text;
  }
}

TEST_F(SipEventDateTest, DateAgeComesFromTheClock) {
  // Sat, 13 Nov 2010 23:29:00 GMT is 1289690940 seconds.
  QH_TestClockInstall(1289690950ull * 1000u);
  {
    ZoneScope scope("IST-5:30");
    VRefPtr<ISipDate> date = Parsed(&IKorvaneFactory::CreateSipDate, "Sat, 13 Nov 2010 23:29:00 GMT");
    ASSERT_FALSE(date.IsNull());
    uint32_t seconds = 0;
    EXPECT_TRUE(date->get_Expires(&seconds));
    EXPECT_EQ(seconds, 10u);
    VRefPtr<ISipDate> future =
        Parsed(&IKorvaneFactory::CreateSipDate, "Sat, 13 Nov 2010 23:29:11 GMT");
    ASSERT_FALSE(future.IsNull());
    seconds = 77;
    EXPECT_FALSE(future->get_Expires(&seconds));
    EXPECT_EQ(seconds, 77u);
    EXPECT_FALSE(date->get_Expires(nullptr));
    EXPECT_EQ(korvanetest::LoggedBy(
                  "<Bad Param> (pnExpires != NULL), param:0(0x0), ret:0(0x0)", "get_Expires"),
              1)
        << korvanetest::Dump();
  }
}

TEST_F(SipEventDateTest, CallInfoKeepsTheValueAsReceived) {
  const std::string value =
      "<http://wwww.example.com/alice/photo.jpg> ;purpose=icon, <http://x/y>;purpose=info";
  std::string rest;
  VRefPtr<ISipCallInfo> info =
      Parsed(&IKorvaneFactory::CreateSipCallInfo, "  " + value + "\r\nNext: 1", &rest);
  ASSERT_FALSE(info.IsNull());
  EXPECT_EQ(Written(info.Get()), value);
  EXPECT_EQ(rest, "\r\nNext: 1");
  EXPECT_TRUE(Parsed(&IKorvaneFactory::CreateSipCallInfo, "").IsNull());
}

TEST_F(SipEventDateTest, WarningWritesItsFixedTextWhenItHasNone) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {300, "Incompatible network protocol"},
      {301, "Incompatible network address formats"},
      {302, "Incompatible transport protocol"},
      {303, "Incompatible bandwidth units"},
      {304, "Media type not available"},
      {305, "Incompatible media format"},
      {306, "Attribute not understood"},
      {307, "Session descrption parameter not understood"},
      {330, "Multicast not avilable"},
      {331, "Unicast not avilable"},
      {370, "Insufficient bandwidth"},
      {399, "Miscellaneous warning"},
      {123, ""},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipWarning> warning;
    ASSERT_TRUE(Factory()->CreateSipWarning(&warning));
    EXPECT_TRUE(warning->put_Warning(c.code));
    VRefPtr<IVSockAddr> agent;
    ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&agent, 4));
    agent->SetAddress(VString("192.0.2.1"));
    agent->SetPort(5060);
    EXPECT_TRUE(warning->put_Address(agent.Get()));
    EXPECT_EQ(Written(warning.Get()),
              std::to_string(c.code) + " 192.0.2.1 \"" + c.text + "\"");
  }
}

TEST_F(SipEventDateTest, WarningParsesAndWritesBack) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"301 192.0.2.1 \"Incompatible network address formats\"",
       "301 192.0.2.1 \"Incompatible network address formats\""},
      {"399 192.0.2.1:5060 \"Custom\"", "399 192.0.2.1 \"Custom\""},
      {"370 [2001:db8::1]:5060 \"x\"", "370 2001:db8::1 \"x\""},
      {"370 2001:db8::1 \"x\"", "370 2001:db8::1 \"x\""},
      {"304 pcscf.example.net \"\"", "304 pcscf.example.net \"Media type not available\""},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipWarning> warning = Parsed(&IKorvaneFactory::CreateSipWarning, c.text);
    ASSERT_FALSE(warning.IsNull()) << c.text;
    EXPECT_EQ(Written(warning.Get()), c.written);
  }
  const char* bad[] = {"abc 192.0.2.1 \"x\"", "399 192.0.2.1", "399 \"x\"", ""};
  for (const char* text : bad) {
    EXPECT_TRUE(Parsed(&IKorvaneFactory::CreateSipWarning, text).IsNull()) << text;
  }
}

TEST_F(SipEventDateTest, WarningRefusesANullAgent) {
  VRefPtr<ISipWarning> warning = Parsed(&IKorvaneFactory::CreateSipWarning, "399 agent \"t\"");
  ASSERT_FALSE(warning.IsNull());
  EXPECT_FALSE(warning->put_Address(nullptr));
  EXPECT_TRUE(korvanetest::AssertLogged("pAddress != NULL"));
  EXPECT_EQ(Written(warning.Get()), "399 agent \"t\"");
}

}  // namespace
