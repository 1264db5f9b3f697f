// The operator-B mode of the presence engine (provider "OPERATOR_B", any case, and a project
// other than "OPERATOR_B_PROJ1"): a refused NOTIFY of a single subscription hands on one empty
// buddy instead of none, and a no-resource end is logged. Its own program: the provider is
// read once per process.
#include <gtest/gtest.h>

#include "PsEngine/IPsFactory.h"
#include "PsEngineTestUtil.h"

namespace {

using enginetest::Contains;

class PsEngineOperatorModeTest : public pstest::EngineFixture {
 protected:
  void SetUp() override {
    pstest::EngineFixture::SetUp();
    config.Set("SERVICE", "PROVIDER", "operator_b");
  }
  // A refused NOTIFY on a subscription whose To is to; the buddies handed on with the 400.
  size_t RefusedBuddies(const std::string& to) {
    IPresenceSubscriber* core = IPsFactory::GetPsFactory()->GetPresenceSubscriber();
    EXPECT_EQ(core->Subscribe("PS_SUBSCRIBE", publicUri.c_str(), to.c_str(), "", nullptr, ""), 0);
    std::string sent = sip.peer.Next("SUBSCRIBE ");
    sip.Answer(sent, "200 OK", "Expires: 600\r\n");
    sip.peer.Collect(60);
    listener.deliveries.clear();
    std::string answer =
        sip.Notify(sent, 1, "presence", "active;expires=600", "application/pidf+xml", "<x/>");
    EXPECT_EQ(answer.rfind("SIP/2.0 400 ", 0), 0u) << answer;
    EXPECT_EQ(listener.deliveries.size(), 1u);
    if (listener.deliveries.empty()) return 99;
    EXPECT_EQ(listener.deliveries[0].code, 400);
    for (const auto& b : listener.deliveries[0].buddies) {
      EXPECT_EQ(b, (std::pair<std::string, std::string>{"", ""}));
    }
    return listener.deliveries[0].buddies.size();
  }
};

TEST_F(PsEngineOperatorModeTest, RefusedNotifyOfASingleSubscriptionHandsOnOneEmptyBuddy) {
  struct Case {
    const char* project;  // nullptr: absent
    bool list;
    size_t buddies;
  } const cases[] = {
      {nullptr, false, 1}, {"OPERATOR_B_PROJ2", false, 1}, {"OPERATOR_B_PROJ1", false, 0},
      {"operator_b_proj1", false, 1}, {nullptr, true, 0},
  };
  for (const Case& c : cases) {
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("SERVICE", "PROJECT");
    if (c.project) config.Set("SERVICE", "PROJECT", c.project);
    std::string to = "<" + publicUri + (c.list ? ";pres-list=rcs>" : ">");
    EXPECT_EQ(RefusedBuddies(to), c.buddies) << (c.project ? c.project : "-") << c.list;
  }
}

TEST_F(PsEngineOperatorModeTest, NoResourceEndOfASingleSubscriptionIsLogged) {
  std::string sent = Subscribed({"sip:b@x.com", "sip:c@x.com"}, 1);
  std::string answer = sip.Notify(sent, 1, "presence", "terminated;reason=noresource",
                                  "text/plain", "gone");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_TRUE(Contains("Operator-B mVoIP, SingleSubscribe-Type that Subscription-State has "
                       "included 'reason=noresource' is noresource at operator-B mVoIP!"));
  EXPECT_TRUE(Contains("OnNotice notice=gone, userData=1"));
}

}  // namespace
