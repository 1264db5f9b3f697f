// Buddy lists handed out in timed batches ("NotifyCBPeriodInfo" = period ms|chunk size) on the
// fake clock: a list larger than the chunk size comes one chunk per period, the first one
// period after the NOTIFY; smaller lists, or no setting, come at once; a setting that cannot
// be used loses the list with a log line.
#include <gtest/gtest.h>

#include "PresenceSubscribermVoIP.h"
#include "PsEngineTestUtil.h"

namespace {

using enginetest::Contains;
using pstest::Records;

class PsNotifyPeriodTest : public pstest::EngineFixture {
 protected:
  // A list subscription and one NOTIFY carrying n buddies.
  void Notified(int n) {
    std::string sent = Subscribed({"sip:b@x.com", "sip:c@x.com"}, 11);
    std::string answer = sip.Notify(sent, 1, "presence", "active;expires=600",
                                    "application/xpidf+xml", Records(n));
    EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  }
  uint32_t Running() {
    return PresenceSubscribermVoIP::GetPresenceSubscribermVoIP()->GetPsNotifyPeriodCount();
  }
};

TEST_F(PsNotifyPeriodTest, FortyFiveBuddiesInChunksOfTwentyComeOneSecondApart) {
  config.Set("PS_SUBSCRIBE", "NotifyCBPeriodInfo", "1000|20");
  Notified(45);
  EXPECT_TRUE(listener.deliveries.empty()) << "not at once";
  EXPECT_EQ(Running(), 1u);
  struct Want {
    size_t size;
    int index;
    const char* first;
  } const want[] = {{20, 1, "sip:b0@x.com"}, {20, 2, "sip:b20@x.com"}, {5, 3, "sip:b40@x.com"}};
  for (const Want& w : want) {
    Run(850);
    EXPECT_EQ(listener.deliveries.size(), static_cast<size_t>(w.index - 1));
    Run(150);
    ASSERT_EQ(listener.deliveries.size(), static_cast<size_t>(w.index));
    const pstest::Delivery& d = listener.deliveries.back();
    EXPECT_EQ(d.buddies.size(), w.size);
    EXPECT_EQ(d.buddies[0].first, w.first);
    EXPECT_EQ(d.index, w.index);
    EXPECT_EQ(d.count, 3);
    EXPECT_EQ(d.code, 200);
    EXPECT_EQ(d.userData, 11);
  }
  EXPECT_EQ(Running(), 0u) << "ended with its last chunk";
  Run(3000);
  EXPECT_EQ(listener.deliveries.size(), 3u);
}

TEST_F(PsNotifyPeriodTest, ListsNoLargerThanTheChunkOrWithoutUsableSettingComeAtOnce) {
  struct Case {
    const char* setting;  // nullptr: absent
    int buddies;
  } const cases[] = {{nullptr, 30}, {"|5", 30}, {"500|4", 4}, {"500|0", 0}};
  for (const Case& c : cases) {
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("PS_SUBSCRIBE", "NotifyCBPeriodInfo");
    if (c.setting) config.Set("PS_SUBSCRIBE", "NotifyCBPeriodInfo", c.setting);
    listener.deliveries.clear();
    Notified(c.buddies);
    ASSERT_EQ(listener.deliveries.size(), 1u) << (c.setting ? c.setting : "-");
    EXPECT_EQ(listener.deliveries[0].buddies.size(), static_cast<size_t>(c.buddies));
    EXPECT_EQ(listener.deliveries[0].index, 1);
    EXPECT_EQ(listener.deliveries[0].count, 1);
    EXPECT_EQ(engine->Unsubscribe("sip:b@x.com", 11), 1);
    sip.peer.Collect(60);
  }
  EXPECT_EQ(Running(), 0u);
}

TEST_F(PsNotifyPeriodTest, OneBuddyMoreThanTheChunkMakesTwoChunks) {
  config.Set("PS_SUBSCRIBE", "NotifyCBPeriodInfo", "500|4");
  Notified(5);
  Run(1100);
  ASSERT_EQ(listener.deliveries.size(), 2u);
  EXPECT_EQ(listener.deliveries[0].buddies.size(), 4u);
  EXPECT_EQ(listener.deliveries[1].buddies.size(), 1u);
  EXPECT_EQ(listener.deliveries[1].index, 2);
  EXPECT_EQ(listener.deliveries[1].count, 2);
  EXPECT_EQ(Running(), 0u);
}

TEST_F(PsNotifyPeriodTest, UnusableSettingLosesTheListWithALogLine) {
  struct Case {
    const char* setting;
    const char* logged;
  } const cases[] = {
      {"1000|0", "Period info value is error, due to value [periodTime : 1000, periodDataUpToSize : 0]"},
      {"1000|x", "Period info value is error, due to value [periodTime : 1000, periodDataUpToSize : 0]"},
      {"0|1", "Period info value is error, due to value [periodTime : 0, periodDataUpToSize : 1]"},
  };
  for (const Case& c : cases) {
    config.Set("PS_SUBSCRIBE", "NotifyCBPeriodInfo", c.setting);
    listener.deliveries.clear();
    qxplatform::LogCaptureClear();
    Notified(3);
    Run(2000);
    EXPECT_TRUE(listener.deliveries.empty()) << c.setting;
    EXPECT_TRUE(Contains(c.logged)) << c.setting;
    EXPECT_TRUE(Contains("CreatePsNotifyPeriod() func call is fail!"));
    EXPECT_EQ(engine->Unsubscribe("sip:b@x.com", 11), 1);
    sip.peer.Collect(60);
  }
  EXPECT_EQ(Running(), 0u);
}

TEST_F(PsNotifyPeriodTest, BatchesOfTwoNotifiesRunSideBySideWithTheirOwnCodes) {
  config.Set("PS_SUBSCRIBE", "NotifyCBPeriodInfo", "1000|1");
  Notified(2);
  std::string second = Subscribed({"sip:d@x.com", "sip:e@x.com"}, 12);
  sip.Notify(second, 1, "presence", "active;expires=600", "application/xpidf+xml", Records(3));
  EXPECT_EQ(Running(), 2u);
  Run(3100);
  int first = 0, other = 0;
  for (const pstest::Delivery& d : listener.deliveries) (d.userData == 11 ? first : other)++;
  EXPECT_EQ(first, 2);
  EXPECT_EQ(other, 3);
  EXPECT_EQ(Running(), 0u);
}

}  // namespace
