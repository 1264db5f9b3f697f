// The call manager: hooking into the INVITE usage and the REFER receiver (once, however often
// it starts), the session listener and the listener list, the registry of live calls, and the
// callbacks it takes as listener of a replacing call.
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSessionTestUtil.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IRefererFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::CountLogged;
using voiptest::Logged;

IInviteSessionManager* Invites() {
  return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
}
IRefererManager* Referers() { return IRefererFactory::GetRefererFactory()->GetRefererManager(); }

class Incoming : public IVoipSessionListener {
 public:
  void OnVoipSessionIncoming(IVoipSession*, ISipRequest*, void*) override {}
  void OnVoipSessionAutoRejected(IVoipSession*, ISipRequest*, int) override {}
};

class VoipManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    VoipManager::Get()->Stop();
    Invites()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  VoipManager* _m = VoipManager::Get();
};

TEST_F(VoipManagerTest, StartWithoutStackFailsAndLeavesTheUsagesAlone) {
  ASSERT_FALSE(Invites()->IsStarted());
  Referers()->Stop();
  EXPECT_FALSE(_m->Start());
  EXPECT_TRUE(Logged("SipStack is not started"));
  EXPECT_FALSE(_m->IsStarted());
  EXPECT_FALSE(Invites()->IsStarted());
  EXPECT_FALSE(Referers()->IsStarted());
}

// RFC 3261 8.2.2: an INVITE nobody takes is refused (here 480 by the usage manager); the
// manager is asked exactly once although it was started twice.
TEST_F(VoipManagerTest, StartTwiceLeavesOneRegistrationWithTheInviteUsage) {
  int port = 0;
  ASSERT_EQ(siptest::StartLoopbackStack(&port), 0);
  ASSERT_TRUE(_m->Start());
  ASSERT_TRUE(_m->Start());
  EXPECT_TRUE(Invites()->IsStarted());
  EXPECT_TRUE(Referers()->IsStarted());
  EXPECT_TRUE(Logged("InviteSessionManager is not started"));
  siptest::KernelPeer bob(true);
  invitetest::Inbox inbox(bob);
  bob.SendTo(port, "INVITE sip:alice@127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\n"
             "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(bob.port) + ";branch=z9hG4bKmgr1\r\n"
             "Max-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=b1\r\n"
             "To: <sip:alice@example.com>\r\nCall-ID: mgr-1@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
             "Contact: <sip:bob@127.0.0.1:" + std::to_string(bob.port) + ">\r\n"
             "Content-Length: 0\r\n\r\n");
  std::string refused = inbox.Next("SIP/2.0 480");
  EXPECT_FALSE(refused.empty()) << inbox.Peek();
  EXPECT_EQ(CountLogged("IVoipSessionListener is NULL"), 1);
}

TEST_F(VoipManagerTest, StopThenStartRestartsTheReferReceiver) {
  int port = 0;
  ASSERT_EQ(siptest::StartLoopbackStack(&port), 0);
  ASSERT_TRUE(_m->Start());
  _m->Stop();
  EXPECT_FALSE(_m->IsStarted());
  EXPECT_FALSE(Referers()->IsStarted());
  ASSERT_TRUE(_m->Start());
  EXPECT_TRUE(Referers()->IsStarted());
  EXPECT_TRUE(_m->IsStarted());
}

TEST_F(VoipManagerTest, StopOfAManagerNeverStartedOnlyClearsTheSessionListener) {
  Incoming listener;
  int data = 0;
  _m->SetVoipSessionListener(&listener, &data);
  EXPECT_EQ(_m->GetVoipSessionListenerId(), listener.GetID());
  EXPECT_EQ(_m->GetVoipSessionListenerData(), &data);
  _m->Stop();
  EXPECT_EQ(_m->GetVoipSessionListenerId(), 0u);
  EXPECT_EQ(_m->GetVoipSessionListenerData(), nullptr);
  _m->SetVoipSessionListener(&listener, &data);
  _m->SetVoipSessionListener(nullptr, &data);
  EXPECT_EQ(_m->GetVoipSessionListenerId(), 0u);
  EXPECT_EQ(_m->GetVoipSessionListenerData(), nullptr);
}

TEST_F(VoipManagerTest, EmptyAcceptContactFilterChangesNothing) {
  bool before = _m->IsFilterActive();
  _m->SetAcceptContactFilter("");
  EXPECT_EQ(_m->IsFilterActive(), before);
  _m->SetAcceptContactFilter("+g.3gpp.icsi-ref");
  EXPECT_TRUE(_m->IsFilterActive());
  _m->SetAcceptContactFilter("");
  EXPECT_EQ(voiptest::Text(_m->GetAcceptContactFilter()), "+g.3gpp.icsi-ref");
}

TEST_F(VoipManagerTest, SessionListenerListKeepsOneEntryPerListener) {
  Incoming a, b;
  int first = 1, second = 2;
  uint32_t base = _m->GetSessionListenerCount();
  _m->AddVoipSessionListener(&a, &first);
  _m->AddVoipSessionListener(&a, &second);
  EXPECT_TRUE(Logged("Listener already exist"));
  ASSERT_EQ(_m->GetSessionListenerCount(), base + 1);
  EXPECT_EQ(_m->GetSessionListenerAt(base)->userData, &second);
  _m->RemoveVoipSessionListener(&b);
  EXPECT_EQ(_m->GetSessionListenerCount(), base + 1);
  _m->RemoveVoipSessionListener(&a);
  EXPECT_EQ(_m->GetSessionListenerCount(), base);
  _m->AddVoipSessionListener(nullptr, nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (listener != NULL), param:0(0x0)"));
}

TEST_F(VoipManagerTest, RegistryHoldsOneReferencePerCall) {
  VRefPtr<IVoipSession> call;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&call));
  EXPECT_EQ(call->GetRefCnt(), 1);
  uint32_t before = _m->GetSessionCount();
  _m->RegisterSession(call.Get());
  _m->RegisterSession(call.Get());
  EXPECT_EQ(_m->GetSessionCount(), before + 1);
  EXPECT_EQ(call->GetRefCnt(), 2);
  EXPECT_EQ(CountLogged("Register Session: "), 1);
  VRefPtr<IVoipSession> other;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&other));
  qxplatform::LogCaptureClear();
  _m->DeregisterSession(other.Get());
  EXPECT_EQ(qxplatform::LogCaptureLines().size(), 0u);
  _m->DeregisterSession(call.Get());
  EXPECT_EQ(call->GetRefCnt(), 1);
  EXPECT_EQ(_m->GetSessionCount(), before);
  EXPECT_TRUE(Logged("Deregister Session: "));
}

TEST_F(VoipManagerTest, StatusCallbacksWithoutCallLogOneErrorEach) {
  IVoipStatusListener* l = _m;
  SDP_MEDIA_FORMAT f;
  l->OnDeny(nullptr, 486, nullptr);
  l->OnConnected(nullptr, nullptr);
  l->OnError(nullptr, 2, 0, nullptr);
  l->OnClosed(nullptr, nullptr);
  static_cast<IVoipNegotiationListener*>(_m)->OnMediaNegotiated(nullptr, f, true, true, nullptr);
  EXPECT_EQ(CountLogged("<Bad Param> (session)"), 5);
  l->OnSessionReplaced(nullptr, nullptr, nullptr);
  EXPECT_EQ(CountLogged("<Bad Param> (oldSession)"), 1);
  EXPECT_TRUE(Logged("OnDeny"));
}

// Not taken: the stack answers it (VoipIncomingCallTest has it on the wire).
TEST_F(VoipManagerTest, OutOfDialogReferIsLeftForTheStackToAnswer) {
  EXPECT_FALSE(static_cast<IRefererListener*>(_m)->OnReceiveRefer(nullptr, nullptr, nullptr));
}

}  // namespace
