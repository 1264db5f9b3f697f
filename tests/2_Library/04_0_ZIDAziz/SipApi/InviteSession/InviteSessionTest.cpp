// The INVITE session's model and mechanics: what a new session reports, the role checks of
// the one-header forms, the requests it sends inside its dialog (read by a kernel UDP socket
// on loopback: RFC 3261 9.1 for CANCEL, 17.1.1.3 for ACK), its responses and the end report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "NonInviteClientTransaction.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApiTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipDialog.h"
#include "InviteSessionTestUtil.h"
#include "SipKernelPeer.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using siptest::KernelPeer;
using siptest::Line;

std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// A logger line that begins with text.
bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0) return true;
  }
  return false;
}

// A logger line that holds text (lines that begin with the session's address).
bool Contains(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

struct Closed {
  int reasonMethod;
  unsigned long code;
  int requestMethod;  // -2 for a null request
  unsigned long responseCode;  // 0 for a null response
  void* userData;
};

class StateListener : public IInviteSessionStateListener {
 public:
  void OnReceivedInviteResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override {}
  void OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedCancel(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedAck(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnErrorAck(IInviteSession*, int, void*) override {}
  void OnReceivedBye(IInviteSession*, ISipRequest*, void*) override {}
  void OnClosed(IInviteSession*, int reasonMethod, unsigned long code, ISipRequest* request,
                ISipResponse* response, void* userData) override {
    closed.push_back({reasonMethod, code, request ? request->GetMethod() : -2,
                      response ? response->GetResponseCode() : 0, userData});
  }
  std::vector<Closed> closed;
};

VRefPtr<InviteSession> NewSession() {
  VRefPtr<IInviteSession> made;
  EXPECT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made));
  return VRefPtr<InviteSession>(static_cast<InviteSession*>(made.Get()));
}

// Verbose lines for the length of one scope.
class VerboseLog {
 public:
  VerboseLog() : _logger(IBaseApi::GetBaseFactory()->GetLogger()), _level(_logger->GetLogLevel()) {
    _logger->SetLogLevel(LogLevel::VERBOSE);
  }
  ~VerboseLog() { _logger->SetLogLevel(_level); }

 private:
  IVLogger* _logger;
  LogLevel _level;
};

TEST(InviteSessionModelTest, NewSessionKnowsNothingYetAndSaysSoWithEmptyValues) {
  VerboseLog verbose;
  qxplatform::LogCaptureClear();
  {
    VRefPtr<InviteSession> s = NewSession();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetRefCnt(), 1);
    EXPECT_EQ(s->GetSessionRole(), 0);
    EXPECT_EQ(s->GetSessionStatus(), ISS_Initial);
    EXPECT_EQ(s->GetReInviteStatus(), RIS_Idle);
    EXPECT_FALSE(s->GetUse100rel());
    EXPECT_EQ(Text(s->GetCallID()), "");
    EXPECT_EQ(Text(s->GetLocalTag()), "");
    EXPECT_EQ(Text(s->GetRemoteTag()), "");
    EXPECT_EQ(Text(s->GetRemoteTargetUri()), "");
    EXPECT_EQ(s->GetRefresher(), nullptr);
    s->SetSessionStatus(ISS_Early);
    EXPECT_EQ(s->GetSessionStatus(), ISS_Early);
    EXPECT_TRUE(Logged("set invite status(old=0-->new=2"));
    s->setReInviteState(RIS_Received);
    EXPECT_TRUE(Logged("set re-invite status(old=1-->new=101"));
    s->SetRefresher(nullptr);
    EXPECT_TRUE(Logged("<Bad Param> (refresher)"));
  }
  EXPECT_TRUE(Contains("InviteSession::InviteSession()"));
  EXPECT_TRUE(Contains("InviteSession::~InviteSession()"));
  EXPECT_FALSE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(nullptr));
}

// Caller-side forms need role 1 (or a re-INVITE sent), callee-side forms role 2 (or one
// received); a refused form fails.
TEST(InviteSessionModelTest, OneHeaderFormsRefuseTheWrongSide) {
  struct Case {
    const char* refusal;
    bool callerSide;
    bool (*call)(InviteSession*);
  } const cases[] = {
      {"Only Caller or reINVITE sender can send CANCEL", true,
       [](InviteSession* s) { return s->Cancel("Reason", "SIP;cause=487"); }},
      {"Only Caller or reINVITE sender can send ACK", true,
       [](InviteSession* s) { return s->Ack("X-A", "1", nullptr); }},
      {"Only Caller or reINVITE sender can send PRACK", true,
       [](InviteSession* s) { return s->Prack("X-A", "1", nullptr); }},
      {"Only Callee or reINVITE receiver can send PRACK response", false,
       [](InviteSession* s) { return s->PrackResponse(200, "X-A", "1", nullptr); }},
      {"Only Callee or reINVITE receiver can send Provision response", false,
       [](InviteSession* s) { return s->Provision(180, "X-A", "1", nullptr); }},
      {"Only Callee or reINVITE receiver can send Accept response", false,
       [](InviteSession* s) { return s->Accept("X-A", "1", nullptr); }},
      {"Only Callee or reINVITE receiver can send Unavailable response", false,
       [](InviteSession* s) { return s->Unavailable(486, "X-A", "1", nullptr); }},
  };
  for (const Case& c : cases) {
    for (int role : {0, 1, 2}) {
      for (int reInviteRole : {0, 1, 2}) {
        VRefPtr<InviteSession> s = NewSession();
        s->SetSessionRole(role);
        s->SetReInviteRole(reInviteRole);
        qxplatform::LogCaptureClear();
        bool result = c.call(s.Get());
        bool allowed = c.callerSide ? (role == 1 || reInviteRole == 1)
                                    : (role == 2 || reInviteRole == 2);
        if (!allowed) {
          EXPECT_FALSE(result);
        }
        EXPECT_EQ(Logged(c.refusal), !allowed)
            << c.refusal << " role " << role << " re-INVITE role " << reInviteRole;
      }
    }
  }
}

TEST(InviteSessionModelTest, StateListenerIsFoundByIdentifierAndOneThatIsGoneIsSkipped) {
  VRefPtr<InviteSession> s = NewSession();
  int data = 0;
  {
    StateListener listener;
    s->SetInviteSessionStateListener(&listener, &data);
    s->FireSessionClosed(1);
    ASSERT_EQ(listener.closed.size(), 1u);
    EXPECT_EQ(listener.closed[0].reasonMethod, 1);
    EXPECT_EQ(listener.closed[0].code, 0u);
    EXPECT_EQ(listener.closed[0].requestMethod, -2);
    EXPECT_EQ(listener.closed[0].responseCode, 0u);
    EXPECT_EQ(listener.closed[0].userData, &data);
  }
  qxplatform::LogCaptureClear();
  s->FireSessionClosed(1);
  EXPECT_TRUE(Logged("IInviteSessionStateListener is NULL"));
  s->SetInviteSessionStateListener(nullptr, nullptr);
  qxplatform::LogCaptureClear();
  s->FireSessionClosed(5, 408, static_cast<InviteClientTransaction*>(nullptr));
  EXPECT_TRUE(Logged("IInviteSessionStateListener is NULL"));
}

TEST(InviteSessionModelTest, NothingIsSentWithoutDialogOrServerTransaction) {
  VRefPtr<InviteSession> s = NewSession();
  qxplatform::LogCaptureClear();
  NonInviteClientTransaction* out = reinterpret_cast<NonInviteClientTransaction*>(0x1);
  EXPECT_FALSE(s->SendSipRequest(2, nullptr, nullptr, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(Logged("SipDialog was not created!"));
  EXPECT_FALSE(s->SendSipResponse(200, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("InviteServerTransaction is NULL"));
  s->ReleaseTransaction(static_cast<NonInviteClientTransaction*>(nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (nict)"));
  s->ReleaseTransaction(static_cast<InviteServerTransaction*>(nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (ist)"));
}

// A session given a dialog the peer's 200 confirmed, the peer a kernel UDP socket.
class InviteSessionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    _stack = SipStackManager::Get()->GetSipStack();
    _uri = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
    ASSERT_TRUE(_stack->CreateSipDialog(&_dialog, nullptr));
    std::string invite = "INVITE " + _uri + " SIP/2.0\r\n"
                         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_port) +
                         ";branch=z9hG4bKinv1\r\n"
                         "Max-Forwards: 70\r\nFrom: <sip:alice@example.com>\r\n"
                         "To: <sip:bob@example.com>\r\nCall-ID: call-7@127.0.0.1\r\n"
                         "CSeq: 0 INVITE\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(_dialog->SendRequest(siptest::RequestOf(invite).Get(), nullptr));
    ASSERT_EQ(FirstLine(_inbox.Next("INVITE ")), "INVITE " + _uri + " SIP/2.0");
    _session = NewSession();
    _session->SetDialog(_dialog.Get());
    _session->SetRequestUri(_uri.c_str());
    _session->SetCurrentCSeq(1);
    qxplatform::LogCaptureClear();
  }
  // The peer's 200 (or 180) to that INVITE.
  void Confirm(const std::string& status = "200 OK") {
    std::string ok = "SIP/2.0 " + status + "\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_port) +
                     ";branch=z9hG4bKinv1\r\n"
                     "From: <sip:alice@example.com>;tag=" +
                     Text(_dialog->GetLocalTag()->GetTag()) +
                     "\r\nTo: <sip:bob@example.com>;tag=bobtag\r\n"
                     "Call-ID: call-7@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
                     "Contact: <" + _uri + ">\r\nContent-Length: 0\r\n\r\n";
    _dialog->ReceiveResponse(siptest::ResponseOf(ok).Get());
    ASSERT_EQ(_dialog->GetState(), status[0] == '2' ? SipDialog::DIALOG_CONFIRMED
                                                    : SipDialog::DIALOG_EARLY);
  }
  void TearDown() override {
    _session = nullptr;
    _dialog = nullptr;
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  VRefPtr<ISipHeaders> Headers(const char* name, const char* value) {
    VRefPtr<ISipHeaders> h;
    EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    h->AddHeader(name, value);
    return h;
  }

  KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  SipStack* _stack = nullptr;
  std::string _uri;
  VRefPtr<SipDialog> _dialog;
  VRefPtr<InviteSession> _session;
};

TEST_F(InviteSessionDialogTest, SessionReadsCallIdTagsAndTargetFromItsDialog) {
  EXPECT_EQ(Text(_session->GetRemoteTag()), "");
  Confirm();
  EXPECT_EQ(Text(_session->GetCallID()), "call-7@127.0.0.1");
  EXPECT_EQ(Text(_session->GetLocalTag()), Text(_dialog->GetLocalTag()->GetTag()));
  EXPECT_EQ(Text(_session->GetLocalTag()).size(), 8u);
  EXPECT_EQ(Text(_session->GetRemoteTag()), "bobtag");
  EXPECT_EQ(Text(_session->GetRemoteTargetUri()), _uri);
}

// RFC 3261 13.2.2.4: the ACK of a 2xx is its own transaction with the INVITE's CSeq number;
// nothing stays behind of it.
TEST_F(InviteSessionDialogTest, AckCarriesTheInviteNumberAndLeavesNoTransaction) {
  Confirm();
  uint32_t before = _dialog->GetTransactionCount();
  NonInviteClientTransaction* out = reinterpret_cast<NonInviteClientTransaction*>(0x1);
  ASSERT_TRUE(_session->SendSipRequest(0, nullptr, nullptr, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(_dialog->GetTransactionCount(), before);
  std::string got = _inbox.Next("ACK ");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(FirstLine(got), "ACK " + _uri + " SIP/2.0");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 1 ACK");
  EXPECT_NE(Line(got, "To").find("tag=bobtag"), std::string::npos) << got;
}

// BYE carries no Contact (the message library leaves it out); a request that may refresh the
// target takes the session's own Contact unless the caller gave one.
TEST_F(InviteSessionDialogTest, RequestsStayWithTheDialogAndTakeTheLocalContactWhenNoneIsGiven) {
  Confirm();
  _session->SetLocalContact("<sip:alice@127.0.0.1:5999>");
  uint32_t before = _dialog->GetTransactionCount();
  NonInviteClientTransaction* out = nullptr;
  ASSERT_TRUE(_session->SendSipRequest(1, Headers("Reason", "SIP;cause=200").Get(), nullptr,
                                       &out));
  VRefPtr<NonInviteClientTransaction> bye(out, true);
  ASSERT_TRUE(bye);
  EXPECT_EQ(_dialog->GetTransactionCount(), before + 1);
  std::string got = _inbox.Next("BYE ", "2 BYE");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(Line(got, "Reason"), "Reason: SIP;cause=200");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 2 BYE");

  out = nullptr;
  ASSERT_TRUE(_session->SendSipRequest(15, nullptr, nullptr, &out));
  VRefPtr<NonInviteClientTransaction> update(out, true);
  got = _inbox.Next("UPDATE ", "3 UPDATE");
  EXPECT_EQ(Line(got, "Contact"), "Contact: <sip:alice@127.0.0.1:5999>") << got;
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 3 UPDATE");

  out = nullptr;
  ASSERT_TRUE(_session->SendSipRequest(15, Headers("Contact", "<sip:other@127.0.0.1>").Get(),
                                       nullptr, &out));
  VRefPtr<NonInviteClientTransaction> second(out, true);
  got = _inbox.Next("UPDATE ", "4 UPDATE");
  EXPECT_EQ(Line(got, "Contact"), "Contact: <sip:other@127.0.0.1>") << got;

  // Its end reported with the BYE and no response yet.
  StateListener listener;
  _session->SetInviteSessionStateListener(&listener, nullptr);
  _session->FireSessionClosed(1, 408, bye.Get());
  ASSERT_EQ(listener.closed.size(), 1u);
  EXPECT_EQ(listener.closed[0].reasonMethod, 1);
  EXPECT_EQ(listener.closed[0].code, 408u);
  EXPECT_EQ(listener.closed[0].requestMethod, 1);
  EXPECT_EQ(listener.closed[0].responseCode, 0u);
  EXPECT_TRUE(Logged("GetResponse Fail"));
}

// RFC 3261 9.1: after a provisional response, the CANCEL's Request-URI, Call-ID, From, To
// (without the tag the response added) and CSeq number are those of the INVITE.
TEST_F(InviteSessionDialogTest, CancelMatchesTheInviteItCancels) {
  Confirm("180 Ringing");
  // Read as a name-address, as the INVITE's own: URI parameters inside the brackets.
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(_bob.port) + ";user=phone";
  _session->SetRequestUri(("<" + target + ">").c_str());
  NonInviteClientTransaction* out = nullptr;
  ASSERT_TRUE(_session->SendSipRequest(2, nullptr, nullptr, &out));
  VRefPtr<NonInviteClientTransaction> cancel(out, true);
  std::string got = _inbox.Next("CANCEL ");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(FirstLine(got), "CANCEL " + target + " SIP/2.0");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 1 CANCEL");
  EXPECT_EQ(Line(got, "Call-ID"), "Call-ID: call-7@127.0.0.1");
  EXPECT_NE(Line(got, "From").find("tag=" + Text(_dialog->GetLocalTag()->GetTag())),
            std::string::npos) << got;
  EXPECT_EQ(Line(got, "To").find("tag="), std::string::npos) << got;
}

TEST_F(InviteSessionDialogTest, ReleasedDialogLeavesTheStackAndTheSession) {
  VerboseLog verbose;
  uint32_t before = _stack->GetDialogCount();
  _dialog = nullptr;
  _session->ReleaseDialog();
  EXPECT_TRUE(Contains(", ReleaseDialog"));
  EXPECT_EQ(_stack->GetDialogCount(), before - 1);
  EXPECT_EQ(_session->GetDialog(), nullptr);
  EXPECT_EQ(Text(_session->GetCallID()), "");
  EXPECT_FALSE(_session->SendSipRequest(1, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("SipDialog was not created!"));
}

}  // namespace
