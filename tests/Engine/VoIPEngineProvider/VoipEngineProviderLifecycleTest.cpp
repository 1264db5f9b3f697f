// The provider's life cycle and call table over a loopback SIP stack: readiness codes, the
// MMTel feature tag handed to the call manager (TS 24.229 7.9.2, ":" of the URN written "%3A"
// as RFC 3840 9 allows in a quoted feature value), call identifiers from 1, the table index
// lookups, the clean-up of all calls, and the 10 s validity timer on the fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "ProviderTestUtil.h"
#include "QH_TestClock.h"
#include "VoipManager.h"
#include "android/log_capture.h"

namespace {

using provtest::Logged;

using provtest::Text;

using provtest::NewCall;
using VoipEngineProviderLifecycleTest = provtest::ProviderFixture;

TEST_F(VoipEngineProviderLifecycleTest, NeverInitialisedAnswersNotInitAndStartNeedsAListener) {
  int id = 0;
  EXPECT_EQ(_p->GetEngineState(), 0);
  EXPECT_EQ(_p->CreateSession(1, &id), -2);
  EXPECT_TRUE(Logged("Voip is not ready (not init or already started"));
  EXPECT_EQ(_p->GetSessionCallID(0), -2);
  EXPECT_TRUE(Logged("Not init."));
  EXPECT_EQ(_p->Stop(), -2);
  EXPECT_EQ(_p->HangUp(1, false), -2);
  EXPECT_EQ(_p->GetCaller(1), nullptr);
  EXPECT_EQ(_p->Start(), -10);
  EXPECT_TRUE(Logged("<Bad Param> (m_pVoipListener), ret:-10(0xfffffff6)"));
  EXPECT_EQ(_p->GetEngineState(), 0);
  EXPECT_EQ(_p->AddVoipEngineListener(nullptr), -1);
  EXPECT_TRUE(Logged("<Bad Param> (listener), ret:-1(0xffffffff)"));
}

TEST_F(VoipEngineProviderLifecycleTest, StartBeforeInitAndInitAfterStartLeaveCommandsRefused) {
  int id = 0;
  ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
  ASSERT_EQ(_p->Start(), 0);
  EXPECT_EQ(_p->GetEngineState(), 1);
  EXPECT_EQ(_p->CreateSession(1, &id), -2);
  ASSERT_EQ(_p->Init(), 0);
  EXPECT_EQ(_p->GetEngineState(), 0);
  EXPECT_EQ(_p->CreateSession(1, &id), -3);
  EXPECT_EQ(_p->GetSessionCallID(0), -3);
  EXPECT_TRUE(Logged("Not Started!"));
  EXPECT_EQ(_p->Stop(), -3);
  ASSERT_EQ(_p->Start(), 0);
  EXPECT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(_p->Stop(), 0);
  EXPECT_EQ(_p->GetEngineState(), 2);
  EXPECT_EQ(_p->CreateSession(1, &id), -3);
}

TEST_F(VoipEngineProviderLifecycleTest, StartGivesTheManagerTheMmtelTagAndBecomesItsListener) {
  Started();
  EXPECT_EQ(Text(VoipManager::Get()->GetVoipMediaFeatureParam()),
            "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  EXPECT_TRUE(VoipManager::Get()->IsStarted());
  // A second Start registers the same tag again and gives the same text.
  ASSERT_EQ(_p->Start(), 0);
  EXPECT_EQ(Text(VoipManager::Get()->GetVoipMediaFeatureParam()),
            "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
}

TEST_F(VoipEngineProviderLifecycleTest, CallIdsCountFromOneAndSkipNothingOnRefusal) {
  Started();
  int id = 0;
  EXPECT_EQ(_p->CreateSession(3, &id), -19);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(id, 1);
  VRefPtr<IVoipSession> incoming = NewCall();
  EXPECT_EQ(_p->CreateIncomingSession(incoming.Get()), 1);
  EXPECT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(id, 3) << "the incoming call took 2";
  EXPECT_EQ(_p->GetValidSessionCount(), 3);
  EXPECT_EQ(_p->GetSessionCallID(1), 2);
  EXPECT_EQ(_p->GetSessionCallID(-1), -1);
  EXPECT_EQ(_p->GetSessionCallID(3), -1);
  EXPECT_TRUE(Logged("Out of index! Session count: 3, input index: 3"));
  int type = -5, state = -5;
  EXPECT_EQ(_p->GetCallType(1, &type), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(_p->GetCallState(1, &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(_p->GetCallType(9, &type), -11);
  // A query with nowhere to write its answer is refused, not answered 0.
  EXPECT_EQ(_p->GetCallType(1, nullptr), -1);
  EXPECT_TRUE(Logged("<Bad Param> (callType), ret:-1(0xffffffff)"));
  EXPECT_EQ(_p->GetCallState(1, nullptr), -1);
  EXPECT_TRUE(Logged("<Bad Param> (callState), ret:-1(0xffffffff)"));
  EXPECT_EQ(_p->CheckSessionValidity(9), -11);
  EXPECT_EQ(_p->CheckSessionValidity(1), 0);
  EXPECT_EQ(_p->GetCaller(9), std::string(""));
  EXPECT_TRUE(Logged("Invalid call_id(9)"));
  EXPECT_EQ(_p->GetRemoteContact(1), std::string("")) << "created, never dialled";
}

TEST_F(VoipEngineProviderLifecycleTest, MediaInfoOfTheTypeMustExist) {
  Started();
  int id = 0;
  ASSERT_EQ(VoipManager::Get()->GetMediaInfo(2), nullptr) << "no video configuration here";
  EXPECT_EQ(_p->CreateSession(2, &id), -19);
  EXPECT_TRUE(Logged("Not Defined media info of type 2"));
  EXPECT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(id, 1);
}

TEST_F(VoipEngineProviderLifecycleTest, RemovingAnyListenerClearsTheRegistration) {
  provtest::Reports other;
  ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
  _p->RemoveVoipEngineListener(&other);
  ASSERT_EQ(_p->Init(), 0);
  EXPECT_EQ(_p->Start(), -10);
}

TEST_F(VoipEngineProviderLifecycleTest, TerminateAllDeniesIncomingHangsUpLiveAndKeepsFinished) {
  Started();
  VRefPtr<IVoipSession> a = NewCall(), b = NewCall(), c = NewCall(), d = NewCall();
  _p->CreateIncomingSession(a.Get());
  _p->CreateIncomingSession(b.Get());
  _p->CreateIncomingSession(c.Get());
  _p->CreateIncomingSession(d.Get());
  _p->SessionAt(0)->SetCallState(1);
  _p->SessionAt(1)->SetCallState(1);
  _p->SessionAt(2)->SetCallState(4);
  _p->SessionAt(3)->SetCallState(5);
  EXPECT_EQ(_p->TerminateAllSession(), 0);
  ASSERT_EQ(_p->GetValidSessionCount(), 1);
  EXPECT_EQ(_p->GetSessionCallID(0), 4);
  EXPECT_TRUE(Logged("call_id: 4, Invalid state : 5"));
  // A finished call left in the table after a normal hang-up is no warning: a debug line.
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find("Invalid state : 5") != std::string::npos) {
      EXPECT_EQ(l.prio, 3) << l.text;
    }
  }
  EXPECT_TRUE(_reports.all.empty());
  // Stop runs the same walk, then leaves the finished call in the table.
  EXPECT_EQ(_p->Stop(), 0);
  EXPECT_EQ(_p->GetEngineState(), 2);
  ASSERT_EQ(_p->Start(), 0);
  EXPECT_EQ(_p->GetValidSessionCount(), 1);
}

TEST_F(VoipEngineProviderLifecycleTest, ClosedCallWithoutListenerLeavesTenSecondsAfterLastClose) {
  Started();
  QH_TestClockInstall(1000000);
  VRefPtr<IVoipSession> call = NewCall();
  _p->CreateIncomingSession(call.Get());
  _p->RemoveVoipEngineListener(nullptr);
  _p->OnClosed(call.Get(), nullptr);
  EXPECT_EQ(_p->GetValidSessionCount(), 1);
  EXPECT_EQ(_p->CheckSessionValidity(1), -11) << "closed";
  QH_TestClockAdvance(5000);
  WalkTimers();
  _p->OnClosed(call.Get(), nullptr);  // restarts the 10 s
  QH_TestClockAdvance(9000);
  WalkTimers();
  EXPECT_EQ(_p->GetValidSessionCount(), 1);
  QH_TestClockAdvance(1000);
  WalkTimers();
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
  EXPECT_TRUE(Logged("VoipEngineSession(1) is removed"));
}

TEST_F(VoipEngineProviderLifecycleTest, ClosedCallWithListenerLeavesAtOnce) {
  Started();
  VRefPtr<IVoipSession> call = NewCall();
  _p->CreateIncomingSession(call.Get());
  _p->OnClosed(call.Get(), nullptr);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"voip 1 0 7 0 -1"}));
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
  EXPECT_EQ(_p->CheckSessionValidity(1), -11);
}

}  // namespace
