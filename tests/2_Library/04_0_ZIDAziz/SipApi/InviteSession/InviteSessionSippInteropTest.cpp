// The caller side against sipp as the callee on loopback: a call rung and answered, our ACK
// and BYE checked by sipp on arrival; a reliable 180 (RFC 3262) whose PRACK sipp checks; and
// sipp calling us with 100rel required: our reliable 180 with RSeq 1, its PRACK, our 200, ACK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "NonInviteClientTransaction.h"
#include "InviteSessionTestUtil.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApiTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "SippRun.h"
#include "TestPeers.h"

namespace {

class Reports : public IInviteSessionStateListener {
 public:
  void OnReceivedInviteResponse(IInviteSession*, int, ISipResponse* r, void*) override {
    codes.push_back(r->GetResponseCode());
  }
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override {}
  void OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) override { ++pracks; }
  void OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedCancel(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedAck(IInviteSession*, int, ISipRequest*, void*) override { ++acks; }
  void OnErrorAck(IInviteSession*, int, void*) override {}
  void OnReceivedBye(IInviteSession*, ISipRequest*, void*) override {}
  void OnClosed(IInviteSession*, int, unsigned long, ISipRequest*, ISipResponse*,
                void*) override {
    ++closed;
  }
  std::vector<uint32_t> codes;
  int closed = 0;
  int pracks = 0;
  int acks = 0;
};

class Answerer : public IInviteSessionListener {
 public:
  int OnSessionIncoming(IInviteSession* session, ISipRequest*, void*) override {
    taken = static_cast<InviteSession*>(session);
    taken->SetInviteSessionStateListener(reports, nullptr);
    taken->SetInDialogRequestListener(&inDialog, nullptr);
    return 0;
  }
  invitetest::InDialogRequests inDialog;
  Reports* reports = nullptr;
  VRefPtr<InviteSession> taken;
};

class InviteSessionSippInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    ASSERT_TRUE(Manager()->Start(false));
    VRefPtr<IInviteSession> made;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made));
    _session = static_cast<InviteSession*>(made.Get());
    _session->SetInviteSessionStateListener(&_reports, nullptr);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _session = nullptr;
    Manager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  static IInviteSessionManager* Manager() {
    return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  }
  std::string SippUri() { return "sip:bob@127.0.0.1:" + std::to_string(_sippPort); }

  int _port = 0;
  int _sippPort = qxtest::FreeLoopbackPort(true);
  Reports _reports;
  VRefPtr<InviteSession> _session;
};

TEST_F(InviteSessionSippInteropTest, CallIsRungAnsweredAckedAndEndedByBye) {
  bool acked = false;
  bool byeSent = false;
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uas_ring_answer", _sippPort, 0,
                             [&] { EXPECT_TRUE(_session->Invite(SippUri().c_str(), nullptr,
                                                                nullptr)); },
                             [&] {
                               if (!acked && _session->GetSessionStatus() == ISS_Accepted) {
                                 acked = _session->Ack(nullptr, nullptr, nullptr);
                               }
                               if (acked && !byeSent) {
                                 byeSent = _session->Bye(nullptr, nullptr);
                               }
                             }),
            0);
  EXPECT_TRUE(acked);
  EXPECT_TRUE(byeSent);
  EXPECT_EQ(_reports.codes, std::vector<uint32_t>({180, 200}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
  EXPECT_EQ(_reports.closed, 1) << "the 200 to our BYE ends the session";
}

TEST_F(InviteSessionSippInteropTest, ReliableRingingIsAcknowledgedWithItsRSeq) {
  bool acked = false;
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers));
  headers->AddHeader("Supported", "100rel, timer");
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uas_reliable_ring", _sippPort, 0,
                             [&] { EXPECT_TRUE(_session->Invite(SippUri().c_str(),
                                                                headers.Get(), nullptr)); },
                             [&] {
                               if (!acked && _session->GetSessionStatus() == ISS_Accepted) {
                                 acked = _session->Ack(nullptr, nullptr, nullptr);
                               }
                             }),
            0);
  EXPECT_TRUE(acked);
  EXPECT_EQ(_session->GetRSeq(), 5u);
  ASSERT_FALSE(_reports.codes.empty());
  EXPECT_EQ(_reports.codes.front(), 180u);
  EXPECT_EQ(_reports.codes.back(), 200u);
}

TEST_F(InviteSessionSippInteropTest, CallFromSippIsRungReliablyAnsweredAndAcknowledged) {
  Reports callee;
  Answerer answerer;
  answerer.reports = &callee;
  Manager()->AddListener(&answerer, nullptr);
  bool rung = false;
  bool prackAnswered = false;
  bool accepted = false;
  auto headers = [] {
    VRefPtr<ISipHeaders> h;
    SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h);
    return h;
  };
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uac_call", _sippPort, _port, nullptr, [&] {
              InviteSession* s = answerer.taken.Get();
              if (!s) return;
              if (!rung) rung = s->Provision(180, headers().Get(), nullptr);
              if (!prackAnswered && !answerer.inDialog.requests.empty()) {
                prackAnswered = s->SendResponse(answerer.inDialog.requests[0].Get(), 200,
                                                headers().Get(), nullptr);
              }
              if (rung && !accepted && callee.pracks > 0) {
                accepted = s->Accept(headers().Get(), nullptr);
              }
            }),
            0);
  EXPECT_TRUE(rung);
  EXPECT_TRUE(prackAnswered);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(callee.pracks, 1);
  EXPECT_EQ(callee.acks, 1);
  EXPECT_EQ(callee.closed, 1) << "sipp's BYE ends the session";
  ASSERT_TRUE(answerer.taken);
  EXPECT_EQ(answerer.taken->GetSessionStatus(), ISS_Terminated);
  answerer.taken = nullptr;
}

}  // namespace
