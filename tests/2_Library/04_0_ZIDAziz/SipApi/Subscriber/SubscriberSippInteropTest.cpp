// The subscriber against sipp as the notifier on loopback (RFC 6665): SUBSCRIBE accepted 200,
// a NOTIFY "active" answered 200, the removal in the dialog answered 200, and the closing
// NOTIFY, which comes after the removal let the dialog go, answered 200 by the out-of-dialog
// manager.
#include <gtest/gtest.h>

#include "SippRun.h"
#include "SipApi/IOutDialogFactory.h"
#include "SubscriberTestUtil.h"

namespace {

TEST(SubscriberSippInteropTest, SubscriptionIsAcceptedNotifiedAndRemoved) {
  ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
  refertest::LoopbackStack stack;
  ASSERT_TRUE(stack.Start());
  IOutDialogManager* outDialog = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  ASSERT_TRUE(outDialog->Start());
  int sippPort = qxtest::FreeLoopbackPort(true);
  subtest::Listener listener;
  listener.then = [](ISubscriber* s) {
    if (s->GetSubscriberStatus() == 112) {
      EXPECT_TRUE(s->RemoveSubscription());
    }
  };
  VRefPtr<ISubscriber> s = subtest::NewSubscriber("presence");
  s->SetRequestUri(("sip:bob@127.0.0.1:" + std::to_string(sippPort)).c_str());
  s->SetSubscriberListener(&listener);
  s->SetExpires(600);
  s->AddHeader("Accept", "application/pidf+xml");
  EXPECT_EQ(siptest::RunSipp("Subscriber", "subscribe_notify", sippPort, 0,
                             [&] { EXPECT_TRUE(s->ExecuteSubscription()); }),
            0);
  ASSERT_GE(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0].what, "subscribed");
  EXPECT_EQ(listener.events[1].what, "notify");
  EXPECT_EQ(listener.events[1].body.rfind("<presence entity=\"sip:bob@example.com\"/>", 0), 0u);
  EXPECT_EQ(s->GetSubscriberStatus(), 132);
  EXPECT_EQ(stack.Dialogs(), 0u);
  // The removal's 2xx is reported last.
  ASSERT_EQ(listener.events.size(), 3u);
  EXPECT_EQ(listener.events[2].what, "subscribed");
  s = nullptr;
  outDialog->Stop();
  stack.Stop();
}

}  // namespace
