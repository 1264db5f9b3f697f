// Session timers (RFC 4028) with sipp: we refresh by UPDATE and sipp checks it; sipp refreshes
// by UPDATE and checks our answer.
// The caller side against sipp as the callee on loopback: a call rung and answered, our ACK
// and BYE checked by sipp on arrival; a reliable 180 (RFC 3262) whose PRACK sipp checks; and
// sipp calling us with 100rel required: our reliable 180 with RSeq 1, its PRACK, our 200, ACK.
// A re-INVITE cancelled on either side (200 and 487, the call stays up); a forked INVITE
// answered by two forks (both ACKed, the second ended by BYE) and rung reliably by two (each
// fork's RSeq 1 PRACKed in its own early dialog).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "InviteSession/InviteSessionRefresher.h"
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
  // Our call to sipp running the scenario: the ACK sent once it is answered, with bye our
  // BYE after it; sipp's exit status.
  int CallSipp(const char* scenario, ISipHeaders* headers, bool bye) {
    return siptest::RunSipp("InviteSession", scenario, _sippPort, 0,
                            [&] { EXPECT_TRUE(_session->Invite(SippUri().c_str(), headers,
                                                               nullptr)); },
                            [&] {
                              if (!_acked && _session->GetSessionStatus() == ISS_Accepted) {
                                _acked = _session->Ack(nullptr, nullptr, nullptr);
                              }
                              if (bye && _acked && !_byeSent) {
                                _byeSent = _session->Bye(nullptr, nullptr);
                              }
                            });
  }

  int _port = 0;
  int _sippPort = qxtest::FreeLoopbackPort(true);
  Reports _reports;
  VRefPtr<InviteSession> _session;
  bool _acked = false;
  bool _byeSent = false;
};

TEST_F(InviteSessionSippInteropTest, CallIsRungAnsweredAckedAndEndedByBye) {
  EXPECT_EQ(CallSipp("uas_ring_answer", nullptr, true), 0);
  EXPECT_TRUE(_acked);
  EXPECT_TRUE(_byeSent);
  EXPECT_EQ(_reports.codes, std::vector<uint32_t>({180, 200}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
  EXPECT_EQ(_reports.closed, 1) << "the 200 to our BYE ends the session";
}

TEST_F(InviteSessionSippInteropTest, ReliableRingingIsAcknowledgedWithItsRSeq) {
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers));
  headers->AddHeader("Supported", "100rel, timer");
  EXPECT_EQ(CallSipp("uas_reliable_ring", headers.Get(), false), 0);
  EXPECT_TRUE(_acked);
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

// Leaves every re-INVITE unanswered and records the CANCELs (1: of a re-INVITE).
class ReInviteHolder : public Reports {
 public:
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override { ++reInvites; }
  void OnReceivedCancel(IInviteSession*, int isReInvite, ISipRequest*, void*) override {
    cancels.push_back(isReInvite);
  }
  int reInvites = 0;
  std::vector<int> cancels;
};

// RFC 3261 9.2: a CANCEL of a pending re-INVITE gets 200 and the re-INVITE 487; the call
// stays up, so the peer's BYE still finds it. As callee of sipp's call, then as caller.
TEST_F(InviteSessionSippInteropTest, CancelledReInviteOfOurCalleeGets487AndTheCallStaysUp) {
  ReInviteHolder callee;
  Answerer answerer;
  answerer.reports = &callee;
  Manager()->AddListener(&answerer, nullptr);
  bool accepted = false;
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uac_cancel_reinvite", _sippPort, _port, nullptr,
                             [&] {
                               InviteSession* s = answerer.taken.Get();
                               if (!s || accepted) return;
                               VRefPtr<ISipHeaders> h;
                               SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h);
                               accepted = s->Accept(h.Get(), nullptr);
                             }),
            0);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(callee.reInvites, 1);
  EXPECT_EQ(callee.cancels, std::vector<int>({1})) << "the CANCEL is the re-INVITE's";
  EXPECT_EQ(callee.closed, 1) << "only sipp's BYE ends the session";
  Manager()->RemoveListener(&answerer);
  answerer.taken = nullptr;
}

TEST_F(InviteSessionSippInteropTest, CancelledReInviteOfOurCallerGets487AndTheCallStaysUp) {
  ReInviteHolder caller;
  _session->SetInviteSessionStateListener(&caller, nullptr);
  EXPECT_EQ(CallSipp("uas_cancel_reinvite", nullptr, false), 0);
  EXPECT_TRUE(_acked);
  EXPECT_EQ(caller.reInvites, 1);
  EXPECT_EQ(caller.cancels, std::vector<int>({1}));
  EXPECT_EQ(caller.closed, 1) << "only sipp's BYE ends the session";
}

// RFC 3261 13.2.2.4: a forked INVITE answered by two forks: the first 200's dialog is the
// session's (we ACK it); the second is acknowledged by the stack and ended with a BYE to
// its own Contact through its own route set, and the session never hears of it.
TEST_F(InviteSessionSippInteropTest, SecondForksAnswerIsAcknowledgedAndEndedTheFirstKept) {
  EXPECT_EQ(CallSipp("uas_fork_answer", nullptr, false), 0);
  EXPECT_TRUE(_acked);
  EXPECT_EQ(_reports.codes, std::vector<uint32_t>({200}));
  EXPECT_EQ(_reports.closed, 1) << "fork A's BYE ends the session";
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
  EXPECT_EQ(SipStackManager::Get()->GetSipStack()->GetDialogCount(), 0u);
}

// RFC 3262 4: RSeq numbers the reliable responses of one early dialog; fork B's RSeq 1 is
// not a retransmission of fork A's, and each is PRACKed in its own early dialog.
TEST_F(InviteSessionSippInteropTest, ReliableProvisionalOfASecondForkIsAcknowledgedToo) {
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers));
  headers->AddHeader("Supported", "100rel");
  EXPECT_EQ(CallSipp("uas_fork_reliable", headers.Get(), true), 0);
  EXPECT_TRUE(_acked);
  EXPECT_TRUE(_byeSent);
  EXPECT_EQ(_reports.codes, std::vector<uint32_t>({183, 183, 200}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
}

class TimerReports : public IInviteSessionRefresherListener {
 public:
  void OnRefreshed(IInviteSession*, int result, ISipRequest*, ISipResponse*, void*) override {
    results.push_back(result);
  }
  void OnRefreshError(IInviteSession*, int error, void*) override { errors.push_back(error); }
  std::vector<int> results;
  std::vector<int> errors;
};

VRefPtr<InviteSessionRefresher> NewTimer(TimerReports* reports) {
  VRefPtr<IInviteSessionRefresher> made;
  EXPECT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSessionRefresher(
      &made));
  VRefPtr<ISipContents> sdp;
  EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipContents(&sdp));
  sdp->SetContentType("application", "sdp");
  sdp->SetContent("v=0\r\no=alice 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
                  "t=0 0\r\nm=audio 40000 RTP/AVP 0\r\n");
  made->SetInviteSessionRefresherListener(reports, nullptr);
  made->SetLocalSdp(sdp.Get());
  made->SetRemoteSdp(sdp.Get());
  made->SetRefreshMethod(2);
  return VRefPtr<InviteSessionRefresher>(static_cast<InviteSessionRefresher*>(made.Get()));
}

TEST_F(InviteSessionSippInteropTest, OurUpdateRefreshIsCheckedAndGrantedBySipp) {
  TimerReports timer;
  VRefPtr<InviteSessionRefresher> refresher = NewTimer(&timer);
  bool acked = false;
  bool byeSent = false;
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers));
  headers->AddHeader("Supported", "timer");
  headers->AddHeader("Session-Expires", "90;refresher=uac");
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uas_update_refresh", _sippPort, 0,
                             [&] { EXPECT_TRUE(_session->Invite(SippUri().c_str(),
                                                                headers.Get(),
                                                                refresher->GetLocalSdp())); },
                             [&] {
                               if (!acked && _session->GetSessionStatus() == ISS_Accepted) {
                                 acked = _session->Ack(nullptr, nullptr, nullptr);
                                 _session->SetRefresher(refresher.Get());
                                 EXPECT_TRUE(refresher->StartRefresh(1, 90, 0.5f));
                                 EXPECT_TRUE(refresher->Refresh(nullptr, nullptr, nullptr));
                               }
                               if (!byeSent && !timer.results.empty()) {
                                 refresher->StopRefresh();
                                 byeSent = _session->Bye(nullptr, nullptr);
                               }
                             }),
            0);
  EXPECT_TRUE(acked);
  EXPECT_EQ(timer.results, std::vector<int>({1}));
  EXPECT_TRUE(timer.errors.empty());
  EXPECT_TRUE(byeSent);
  EXPECT_EQ(_reports.codes, std::vector<uint32_t>({200})) << "the refresh is not the session's";
}

// Starts the session timer the moment the call is confirmed, before anything else arrives.
class TimerStarter : public Reports {
 public:
  void OnReceivedAck(IInviteSession* session, int isReInvite, ISipRequest* ack,
                     void* userData) override {
    Reports::OnReceivedAck(session, isReInvite, ack, userData);
    session->SetRefresher(refresher.Get());
    started = refresher->StartRefresh(2, 90, 0.5f);
  }
  VRefPtr<InviteSessionRefresher> refresher;
  bool started = false;
};

TEST_F(InviteSessionSippInteropTest, SippsUpdateRefreshIsAnsweredByOurTimer) {
  TimerReports timer;
  TimerStarter callee;
  callee.refresher = NewTimer(&timer);
  Answerer answerer;
  answerer.reports = &callee;
  Manager()->AddListener(&answerer, nullptr);
  bool accepted = false;
  EXPECT_EQ(siptest::RunSipp("InviteSession", "uac_update_refresh", _sippPort, _port, nullptr, [&] {
              InviteSession* s = answerer.taken.Get();
              if (!s || accepted) return;
              VRefPtr<ISipHeaders> h;
              SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h);
              h->AddHeader("Session-Expires", "90;refresher=uac");
              h->AddHeader("Require", "timer");
              accepted = s->Accept(h.Get(), callee.refresher->GetLocalSdp());
            }),
            0);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(callee.started);
  EXPECT_EQ(timer.results, std::vector<int>({1}));
  EXPECT_TRUE(answerer.inDialog.requests.empty()) << "the refresh is the timer's";
  EXPECT_EQ(callee.closed, 1) << "sipp's BYE ends the session";
  Manager()->RemoveListener(&answerer);
  answerer.taken = nullptr;
}

}  // namespace
