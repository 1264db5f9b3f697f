// The REFER usage against sipp on loopback, both ways (RFC 3515, RFC 4488): our REFER
// accepted with its progress by NOTIFY, accepted without a subscription, refused 481; a
// REFER sent to us answered 202 with our NOTIFYs, without a subscription, and a NOTIFY of
// ours answered 481.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "RefererTestUtil.h"
#include "SippRun.h"

namespace {

using refertest::Text;

class RefererSippInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_TRUE(_stack.Start());
    _factory = IRefererFactory::GetRefererFactory();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _factory->GetRefererManager()->RemoveRefererListener(&_referListener);
    _factory->GetRefererManager()->Stop();
    _referListener.taken.clear();
    _referer = nullptr;
    _stack.Stop();
  }

  // sipp with the scenario, towards us (toUs) or as a server; see siptest::RunSipp.
  int RunSipp(const std::string& scenario, bool toUs, const std::function<void()>& start,
              const std::function<void()>& tick = nullptr) {
    return siptest::RunSipp("Referer", scenario, _sippPort, toUs ? _stack.port : 0, start, tick);
  }

  VRefPtr<IReferer> NewReferer() {
    VRefPtr<IReferer> r;
    EXPECT_TRUE(_factory->CreateReferer(&r));
    return r;
  }
  VString SippUri() { return VString::Format("sip:bob@127.0.0.1:%d", _sippPort); }
  VRefPtr<INameAddress> Alice() {
    VRefPtr<INameAddress> a;
    EXPECT_TRUE(ISipFactory::GetSipFactory()->CreateNameAddress(&a));
    EXPECT_TRUE(a->Parse(INameAddress::CONTEXT_FROM, "<sip:alice@example.com>"));
    return a;
  }
  void TakeRefers() {
    IRefererManager* manager = _factory->GetRefererManager();
    ASSERT_TRUE(manager->Start());
    EXPECT_TRUE(manager->IsStarted());
    manager->AddRefererListener(&_referListener);
  }

  refertest::LoopbackStack _stack;
  IRefererFactory* _factory = nullptr;
  int _sippPort = qxtest::FreeLoopbackPort(true);
  refertest::EventListener _events;
  refertest::ReferListener _referListener;
  VRefPtr<IReferer> _referer;
};

TEST_F(RefererSippInteropTest, OurReferIsAcceptedAndEachNotifyOfItsProgressIsReportedAndAnswered) {
  _referer = NewReferer();
  EXPECT_EQ(RunSipp("refer_accept_notify", false, [&] {
              EXPECT_TRUE(_referer->SendRefer(SippUri(), "sip:carol@example.com", "INVITE",
                                              Alice().Get(), true, &_events));
              EXPECT_EQ(_referer->GetRefererStatus(), RS_ReferSent);
            }),
            0);
  ASSERT_EQ(_events.reports.size(), 3u);
  EXPECT_EQ(_events.reports[0].what, "accepted");
  EXPECT_EQ(_events.reports[0].code, 202u);
  EXPECT_EQ(_events.reports[1].what, "notify");
  EXPECT_EQ(_events.reports[1].body.rfind("SIP/2.0 100 Trying", 0), 0u) << _events.reports[1].body;
  EXPECT_EQ(_events.reports[2].what, "notify");
  EXPECT_EQ(_events.reports[2].body.rfind("SIP/2.0 200 OK", 0), 0u) << _events.reports[2].body;
  EXPECT_EQ(_events.answered, std::vector<bool>({true, true}));
  // The last NOTIFY said "terminated".
  EXPECT_EQ(_referer->GetRefererStatus(), RS_Terminated);
  EXPECT_FALSE(_referer->SendRefer(SippUri(), "sip:carol@example.com", "", nullptr, true, &_events));
  EXPECT_TRUE(refertest::Logged("Status is not RS_Initial"));
  // The dialog goes with the usage.
  EXPECT_EQ(_stack.Dialogs(), 1u);
  _referer = nullptr;
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(RefererSippInteropTest, OurReferWithoutSubscriptionIsAcceptedAndItsDialogEnds) {
  _referer = NewReferer();
  _referer->AddHeader("Supported", "timer");
  EXPECT_EQ(RunSipp("refer_no_sub", false, [&] {
              EXPECT_TRUE(_referer->SendRefer(SippUri(), "sip:carol@example.com", "", nullptr,
                                              false, &_events));
            }),
            0);
  ASSERT_EQ(_events.reports.size(), 1u);
  EXPECT_EQ(_events.reports[0].what, "accepted");
  EXPECT_EQ(_events.reports[0].code, 202u);
  EXPECT_EQ(_referer->GetRefererStatus(), RS_Created);
  EXPECT_TRUE(refertest::Logged("Peer doesn't wish to use Refer Subscription! Release Dialog.."));
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(RefererSippInteropTest, OurReferRefused481EndsItsDialogWhileTheListenerDropsTheUsage) {
  IReferer* referer = nullptr;
  ASSERT_TRUE(_factory->CreateReferer(&referer));
  // The listener holds the only reference and gives it up inside OnReferError.
  _events.dropOnError = referer;
  EXPECT_EQ(RunSipp("refer_reject", false, [&] {
              EXPECT_TRUE(referer->SendRefer(SippUri(), "sip:carol@example.com", "", nullptr,
                                             true, &_events));
            }),
            0);
  ASSERT_EQ(_events.reports.size(), 1u);
  EXPECT_EQ(_events.reports[0].what, "error");
  EXPECT_EQ(_events.reports[0].code, 481u);
  EXPECT_EQ(_events.dropOnError, nullptr);
  if (_events.dropOnError) _events.dropOnError->Release();
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

// The Replaces of a Refer-To keeps the escapes it was given on the wire (RFC 3261 19.1.4): the
// Call-ID a%41b, typed a%2541b, reaches the transfer target as a%2541b, never a%41b (aAb).
TEST_F(RefererSippInteropTest, OurReferToKeepsTheEscapesOfItsReplacesOnTheWire) {
  _referer = NewReferer();
  EXPECT_EQ(RunSipp("refer_replaces_escapes", false, [&] {
              EXPECT_TRUE(_referer->SendRefer(
                  SippUri(),
                  "sip:carol@example.com?Replaces=a%2541b%40h%3Bto-tag%3D1%3Bfrom-tag%3D2"
                  "&Require=replaces",
                  "", nullptr, true, &_events));
            }),
            0);
  ASSERT_EQ(_events.reports.size(), 1u);
  EXPECT_EQ(_events.reports[0].what, "error");
  EXPECT_EQ(_events.reports[0].code, 481u);
}

// The NOTIFY waits for the listener's answer when the REFER is refused: ending the dialog lets
// that server transaction go first, so no transaction is left pointing at a dialog that is gone.
TEST_F(RefererSippInteropTest, Our481ReferEndsItsDialogAndTheNotifyStillWaitingForAnAnswer) {
  _referer = NewReferer();
  _events.answerNotify = false;
  EXPECT_EQ(RunSipp("refer_notify_then_481", false, [&] {
              EXPECT_TRUE(_referer->SendRefer(SippUri(), "sip:carol@example.com", "", nullptr,
                                              true, &_events));
            }),
            0);
  ASSERT_EQ(_events.reports.size(), 2u);
  EXPECT_EQ(_events.reports[0].what, "notify");
  EXPECT_EQ(_events.reports[1].what, "error");
  EXPECT_EQ(_events.reports[1].code, 481u);
  EXPECT_EQ(_referer->GetRefererStatus(), RS_ReferFailed);
  EXPECT_EQ(_stack.Dialogs(), 0u);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_referer->SendResponseToNotify(200, nullptr, nullptr, nullptr));
  EXPECT_TRUE(refertest::Logged("_notifyTransaction is NULL"));
  _referer = nullptr;
}

TEST_F(RefererSippInteropTest, OurReferChallenged401IsSentAgainWithCredentialsInItsDialog) {
  IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
  auth->SetUsername("alice");
  auth->SetPassword("secret");
  _referer = NewReferer();
  // Nothing was challenged yet.
  VRefPtr<ISipHeaders> none;
  ASSERT_TRUE(_factory->CreateSipHeaders(&none));
  EXPECT_FALSE(_referer->ResendRefer(401, none.Get()));
  bool resent = false;
  EXPECT_EQ(RunSipp("refer_challenge", false,
                    [&] {
                      EXPECT_TRUE(_referer->SendRefer(SippUri(), "sip:carol@example.com", "",
                                                      nullptr, true, &_events));
                    },
                    [&] {
                      if (resent || _events.reports.empty()) return;
                      ASSERT_EQ(_events.reports[0].code, 401u);
                      EXPECT_EQ(_referer->GetRefererStatus(), RS_ReferFailed);
                      // A 403 is no challenge.
                      EXPECT_FALSE(_referer->ResendRefer(403, _events.lastHeaders.Get()));
                      EXPECT_TRUE(_referer->ResendRefer(401, _events.lastHeaders.Get()));
                      EXPECT_EQ(_referer->GetRefererStatus(), RS_ReferSent);
                      resent = true;
                    }),
            0);
  auth->SetUsername("");
  auth->SetPassword("");
  ASSERT_EQ(_events.reports.size(), 2u);
  EXPECT_EQ(_events.reports[0].what, "error");
  EXPECT_EQ(_events.reports[1].what, "accepted");
  EXPECT_EQ(_events.reports[1].code, 202u);
  EXPECT_EQ(_referer->GetRefererStatus(), RS_Created);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(RefererSippInteropTest, AReferToUsIsAnswered202AndOurNotifiesTellItsProgress) {
  TakeRefers();
  int stage = 0;
  EXPECT_EQ(RunSipp("refer_send_notify", true, nullptr, [&] {
              if (_referListener.taken.empty()) return;
              IReferer* r = _referListener.taken[0].Get();
              if (stage == 0) {
                ASSERT_NE(r->GetReferToUri(), nullptr);
                VString to;
                EXPECT_TRUE(r->GetReferToUri()->EncodeSipUri(to));
                EXPECT_EQ(Text(to).rfind("sip:carol@example.com", 0), 0u) << Text(to);
                EXPECT_EQ(Text(r->GetReferMethod()), "INVITE");
                // The listener was given Refer-To whole, the URI header that says which call
                // the new one replaces included.
                EXPECT_EQ(_referListener.referTo,
                          "<sip:carol@example.com;method=INVITE"
                          "?Replaces=12345%40192.0.2.1%3Bto-tag%3D1%3Bfrom-tag%3D2>");
                ASSERT_NE(r->GetReferredBy(), nullptr);
                EXPECT_EQ(Text(r->GetReferredBy()->GetUser()), "sipp");
                EXPECT_TRUE(r->SendResponseToRefer(202, nullptr, nullptr, nullptr));
                EXPECT_EQ(r->GetRefererStatus(), RS_Created);
                // The standard phrase of 100 when none is given.
                EXPECT_TRUE(r->SendNotify(RS_Active, 100, "", 60));
                stage = 1;
              } else if (stage == 1 && refertest::Logged("Listener is Removed")) {
                // The answer to the first NOTIFY came back (the usage has no event listener).
                EXPECT_TRUE(r->SendNotify(RS_Terminated, 200, "OK", -1));
                stage = 2;
              }
            }),
            0);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(_referListener.offers, 1);
  // Answered once.
  ASSERT_EQ(_referListener.taken.size(), 1u);
  EXPECT_FALSE(_referListener.taken[0]->SendResponseToRefer(202, nullptr, nullptr));
  EXPECT_TRUE(refertest::Logged("_notifyTransaction is NULL"));
  _referListener.taken.clear();
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(RefererSippInteropTest, AReferToUsWithoutSubscriptionIsAcceptedWithoutOneAndMakesNoNotify) {
  TakeRefers();
  // A listener registered twice is offered the REFER twice; it declines, the other takes it.
  refertest::ReferListener declines;
  declines.takes = false;
  _factory->GetRefererManager()->AddRefererListener(&declines);
  _factory->GetRefererManager()->AddRefererListener(&declines);
  EXPECT_EQ(RunSipp("refer_send_no_sub", true, nullptr, [&] {
              if (_referListener.taken.empty() || _referer) return;
              _referer = _referListener.taken[0];
              EXPECT_TRUE(_referer->SendResponseToRefer(202, nullptr, nullptr, nullptr));
            }),
            0);
  _factory->GetRefererManager()->RemoveRefererListener(&declines);
  _factory->GetRefererManager()->RemoveRefererListener(&declines);
  EXPECT_EQ(declines.offers, 2);
  EXPECT_EQ(_referListener.offers, 1);
  ASSERT_TRUE(_referer);
  EXPECT_EQ(_referer->GetRefererStatus(), RS_Initial);
  EXPECT_EQ(_stack.Dialogs(), 0u);
  EXPECT_FALSE(_referer->SendNotify(RS_Active, 200, "OK", 60));
  EXPECT_TRUE(refertest::Logged("SipDialog is NULL!"));
}

TEST_F(RefererSippInteropTest, OurNotifyAnswered481EndsTheSubscriptionAndItsDialog) {
  TakeRefers();
  EXPECT_EQ(RunSipp("refer_send_notify_481", true, nullptr, [&] {
              if (_referListener.taken.empty() || _referer) return;
              _referer = _referListener.taken[0];
              EXPECT_TRUE(_referer->SendResponseToRefer(202, nullptr, nullptr, nullptr));
              EXPECT_TRUE(_referer->SendNotify(RS_Active, 100, "Trying", 60));
            }),
            0);
  ASSERT_TRUE(_referer);
  EXPECT_EQ(_referer->GetRefererStatus(), RS_Terminated);
  EXPECT_EQ(_stack.Dialogs(), 0u);
  EXPECT_FALSE(_referer->SendNotify(RS_Active, 200, "OK", 60));
  _referListener.taken.clear();
  _referer = nullptr;
}

TEST_F(RefererSippInteropTest, AReferToUsWithoutReferToIsRefused400AndOfferedToNoListener) {
  TakeRefers();
  EXPECT_EQ(RunSipp("refer_send_no_refer_to", true, nullptr), 0);
  EXPECT_EQ(_referListener.offers, 0);
  EXPECT_TRUE(refertest::Logged("Received REFER doesn't have Refer-To Header!"));
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

}  // namespace
