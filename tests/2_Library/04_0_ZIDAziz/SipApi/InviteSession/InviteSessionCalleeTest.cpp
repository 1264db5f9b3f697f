// The answering side against a kernel UDP socket on loopback calling us: the manager's 420
// (RFC 3261 8.2.2.3) and 481 (12.2.2), listeners offered the session in turn, reliable
// provisional responses with RSeq 1, 2 (RFC 3262 3), the PRACK reported and answered, the
// 200 and the ACK that confirms the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "QH_TestClock.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApiTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "InviteSessionTestUtil.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using siptest::KernelPeer;
using invitetest::Value;
using siptest::Line;


class Events : public IInviteSessionStateListener {
 public:
  void OnReceivedInviteResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override {
    seen.push_back("reinvite");
  }
  void OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) override {
    seen.push_back("prack");
  }
  void OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedCancel(IInviteSession*, int isReInvite, ISipRequest*, void*) override {
    seen.push_back("cancel " + std::to_string(isReInvite));
  }
  void OnReceivedAck(IInviteSession*, int isReInvite, ISipRequest*, void*) override {
    seen.push_back("ack " + std::to_string(isReInvite));
  }
  void OnErrorAck(IInviteSession*, int, void*) override { seen.push_back("errorack"); }
  void OnReceivedBye(IInviteSession*, ISipRequest*, void*) override { seen.push_back("bye"); }
  void OnClosed(IInviteSession*, int reason, unsigned long code, ISipRequest*, ISipResponse*,
                void*) override {
    seen.push_back("closed " + std::to_string(reason) + " " + std::to_string(code));
  }
  std::vector<std::string> seen;
};

// Takes the session (answer 0) or declines it (1).
class Taker : public IInviteSessionListener {
 public:
  explicit Taker(int answer) : _answer(answer) {}
  int OnSessionIncoming(IInviteSession* session, ISipRequest*, void*) override {
    ++offers;
    if (_answer == 0) {
      taken = static_cast<InviteSession*>(session);
      taken->SetInviteSessionStateListener(events, nullptr);
    }
    return _answer;
  }
  int offers = 0;
  Events* events = nullptr;
  VRefPtr<InviteSession> taken;

 private:
  int _answer;
};

class InviteSessionCalleeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    ASSERT_TRUE(Manager()->Start(true));
    _declines.events = &_events;
    _takes.events = &_events;
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _takes.taken = nullptr;
    Manager()->Stop();
    Manager()->SetSupportedFeatures(nullptr);
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  static IInviteSessionManager* Manager() {
    return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  }
  std::string Request(const std::string& method, int cseq, const std::string& extra,
                      const std::string& toTag = "") {
    return method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
           method + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=bobtag\r\n"
           "To: <sip:alice@example.com>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: callee-1@127.0.0.1\r\nCSeq: " + std::to_string(cseq) + " " + method +
           "\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) + ">\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
  }
  VRefPtr<ISipHeaders> Empty() {
    VRefPtr<ISipHeaders> h;
    EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    return h;
  }
  // The INVITE sent and offered until the second listener took it.
  void Offer(const std::string& extra) {
    Manager()->AddListener(&_declines, nullptr);
    Manager()->AddListener(&_takes, nullptr);
    _bob.SendTo(_port, Request("INVITE", 1, extra));
    for (int i = 0; i < 300 && !_takes.taken; ++i) siptest::PumpOnce();
    ASSERT_TRUE(_takes.taken);
  }

  // The session accepts with our Contact; the 200 bob received ("" when none came).
  std::string Answered(InviteSession* s) {
    VRefPtr<ISipHeaders> headers = Empty();
    headers->AddHeader("Contact", ("<sip:alice@127.0.0.1:" + std::to_string(_port) + ">").c_str());
    EXPECT_TRUE(s->Accept(headers.Get(), nullptr));
    return _inbox.Next("SIP/2.0 200", "1 INVITE");
  }

  KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  Events _events;
  Taker _declines{1};
  Taker _takes{0};
};

TEST_F(InviteSessionCalleeTest, ReliableRingingThenAnswerConfirmedByTheAck) {
  Offer("Require: 100rel\r\nSupported: timer\r\n");
  EXPECT_EQ(_declines.offers, 1);
  InviteSession* s = _takes.taken.Get();
  EXPECT_EQ(s->GetSessionRole(), 2);
  EXPECT_TRUE(s->GetUse100rel());
  EXPECT_EQ(s->GetCurrentCSeq(), 1u);

  ASSERT_TRUE(s->Provision(180, Empty().Get(), nullptr));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(Value(ringing, "Require"), "100rel");
  EXPECT_EQ(Value(ringing, "RSeq"), "1");
  std::string toTag = Value(ringing, "To").substr(Value(ringing, "To").find("tag=") + 4);
  ASSERT_TRUE(s->Provision(183, Empty().Get(), nullptr));
  std::string progress = _inbox.Next("SIP/2.0 183");
  EXPECT_EQ(Value(progress, "RSeq"), "2") << progress;
  EXPECT_EQ(s->GetSessionStatus(), ISS_Early);
  ASSERT_TRUE(s->Provision(100, Empty().Get(), nullptr));
  std::string trying = _inbox.Next("SIP/2.0 100");
  EXPECT_EQ(Value(trying, "RSeq"), "") << trying;
  EXPECT_EQ(s->GetSessionStatus(), ISS_Proceeding);

  invitetest::InDialogRequests inDialog;
  s->SetInDialogRequestListener(&inDialog, nullptr);
  _bob.SendTo(_port, Request("PRACK", 2, "RAck: 1 1 INVITE\r\n", toTag));
  for (int i = 0; i < 300 && inDialog.requests.empty(); ++i) siptest::PumpOnce();
  // RFC 3262 4: the early PRACK is the user's to answer.
  ASSERT_EQ(inDialog.requests.size(), 1u);
  EXPECT_EQ(inDialog.requests[0]->GetMethod(), 10);
  ASSERT_TRUE(s->SendResponse(inDialog.requests[0].Get(), 200, Empty().Get(), nullptr));
  std::string prackOk = _inbox.Next("SIP/2.0 200", "2 PRACK");
  ASSERT_FALSE(prackOk.empty());
  EXPECT_EQ(Value(prackOk, "CSeq"), "2 PRACK");
  EXPECT_EQ(_events.seen, std::vector<std::string>({"prack"}));

  VRefPtr<ISipHeaders> headers = Empty();
  headers->AddHeader("Contact", ("<sip:alice@127.0.0.1:" + std::to_string(_port) + ">").c_str());
  ASSERT_TRUE(s->Accept(headers.Get(), nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
  EXPECT_EQ(Value(ok, "CSeq"), "1 INVITE");
  EXPECT_EQ(s->GetSessionStatus(), ISS_Accepted);
  EXPECT_FALSE(s->Accept(Empty().Get(), nullptr));
  EXPECT_FALSE(s->PrackResponse(200, Empty().Get(), nullptr));

  _bob.SendTo(_port, Request("ACK", 1, "", toTag));
  for (int i = 0; i < 300 && _events.seen.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_events.seen, std::vector<std::string>({"prack", "ack 0"}));
  EXPECT_EQ(s->GetSessionStatus(), ISS_Confirmed);

  // RFC 3261 14.2: the peer's re-INVITE is reported, answered 200 and its ACK reported as a
  // re-INVITE's.
  _bob.SendTo(_port, Request("INVITE", 3, "", toTag));
  for (int i = 0; i < 300 && _events.seen.size() < 3; ++i) siptest::PumpOnce();
  ASSERT_EQ(_events.seen, std::vector<std::string>({"prack", "ack 0", "reinvite"}));
  EXPECT_EQ(s->GetReInviteStatus(), RIS_Received);
  ASSERT_TRUE(s->Accept(Empty().Get(), nullptr));
  std::string reOk = _inbox.Next("SIP/2.0 200", "3 INVITE");
  EXPECT_EQ(Value(reOk, "CSeq"), "3 INVITE");
  _bob.SendTo(_port, Request("ACK", 3, "", toTag));
  for (int i = 0; i < 300 && _events.seen.size() < 4; ++i) siptest::PumpOnce();
  EXPECT_EQ(_events.seen.back(), "ack 1");
  EXPECT_EQ(s->GetReInviteStatus(), RIS_Idle);
  _events.seen.resize(2);

  // RFC 3261 15.1.2: the peer's BYE is answered 200 and ends the session with reason 1.
  _bob.SendTo(_port, Request("BYE", 4, "", toTag));
  std::string byeOk = _inbox.Next("SIP/2.0 200", "4 BYE");
  EXPECT_EQ(Value(byeOk, "CSeq"), "4 BYE");
  EXPECT_EQ(_events.seen, std::vector<std::string>({"prack", "ack 0", "bye", "closed 1 0"}));
  EXPECT_EQ(s->GetSessionStatus(), ISS_Terminated);
  EXPECT_EQ(s->GetDialog(), nullptr);
}

// RFC 3261 15: the callee does not send BYE before the ACK of its 2xx; the BYE goes when the
// ACK comes, and its 200 ends the session (reason 1) without the ACK being reported.
TEST_F(InviteSessionCalleeTest, ByeBeforeTheAckOfOurAnswerWaitsForTheAck) {
  Offer("");
  InviteSession* s = _takes.taken.Get();
  std::string ok = Answered(s);
  ASSERT_FALSE(ok.empty());
  std::string toTag = Value(ok, "To").substr(Value(ok, "To").find("tag=") + 4);
  ASSERT_TRUE(s->Bye(Empty().Get()));
  EXPECT_EQ(s->GetSessionStatus(), ISS_Closing);
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  EXPECT_EQ(_inbox.Peek().find("BYE sip:"), std::string::npos) << _inbox.Peek();

  _bob.SendTo(_port, Request("ACK", 1, "", toTag));
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  // In the dialog (RFC 3261 12.2.1.1): its Call-ID, our tag in From, the peer's in To.
  EXPECT_EQ(Value(bye, "Call-ID"), "callee-1@127.0.0.1");
  EXPECT_NE(Value(bye, "From").find("tag=" + toTag), std::string::npos) << bye;
  EXPECT_NE(Value(bye, "To").find("tag=bobtag"), std::string::npos) << bye;
  EXPECT_EQ(s->GetSessionStatus(), ISS_Closing);
  _bob.SendTo(_port, "SIP/2.0 200 OK\r\n" + Line(bye, "Via") + "\r\n" + Line(bye, "From") + "\r\n" +
                         Line(bye, "To") + "\r\n" + Line(bye, "Call-ID") + "\r\n" + Line(bye, "CSeq") +
                         "\r\nContent-Length: 0\r\n\r\n");
  for (int i = 0; i < 300 && _events.seen.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(_events.seen, std::vector<std::string>({"closed 1 200"}));
  EXPECT_EQ(s->GetSessionStatus(), ISS_Terminated);
}

// RFC 3261 9.2: the CANCEL is answered 200 and the INVITE 487.
TEST_F(InviteSessionCalleeTest, CancelWhileRingingIsAnsweredAndTheInvite487) {
  Offer("");
  InviteSession* s = _takes.taken.Get();
  ASSERT_TRUE(s->Provision(180, Empty().Get(), nullptr));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  // RFC 3261 9.1: the CANCEL carries the INVITE's top Via, its branch included.
  std::string cancel = Request("CANCEL", 1, "");
  cancel.replace(cancel.find("branch=z9hG4bKCANCEL1"), 21, "branch=z9hG4bKINVITE1");
  _bob.SendTo(_port, cancel);
  std::string terminated = _inbox.Next("SIP/2.0 487");
  ASSERT_FALSE(terminated.empty());
  EXPECT_EQ(Value(terminated, "CSeq"), "1 INVITE");
  EXPECT_EQ(_events.seen, std::vector<std::string>({"cancel 0"}));
  EXPECT_EQ(s->GetSessionStatus(), ISS_Closing);
}

TEST_F(InviteSessionCalleeTest, OnlySupportedReliabilityStaysUnreliable) {
  Offer("Supported: 100rel\r\n");
  InviteSession* s = _takes.taken.Get();
  ASSERT_TRUE(s->Provision(180, Empty().Get(), nullptr));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(Value(ringing, "RSeq"), "");
  EXPECT_EQ(Value(ringing, "Require"), "");
  ASSERT_TRUE(s->Unavailable(486, Empty().Get(), nullptr));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 486").empty());
  EXPECT_EQ(s->GetSessionStatus(), ISS_Closing);
  EXPECT_FALSE(s->Accept(Empty().Get(), nullptr));
}

TEST_F(InviteSessionCalleeTest, UnknownRequiredTagIsRefused420AndNobodyIsOffered) {
  Manager()->AddListener(&_takes, nullptr);
  _bob.SendTo(_port, Request("INVITE", 1, "Require: 100rel, foo,Timer\r\n"));
  std::string refused = _inbox.Next("SIP/2.0 420");
  ASSERT_FALSE(refused.empty());
  // Only the unknown tags, case counted (Line shows a list with ", ").
  EXPECT_EQ(Value(refused, "Unsupported"), "foo, Timer");
  EXPECT_EQ(_takes.offers, 0);
}

TEST_F(InviteSessionCalleeTest, InviteWithAToTagOfNoSessionIsAnswered481) {
  Manager()->AddListener(&_takes, nullptr);
  _bob.SendTo(_port, Request("INVITE", 5, "", "gone"));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 481").empty());
  EXPECT_EQ(_takes.offers, 0);
}

TEST_F(InviteSessionCalleeTest, InviteNobodyTakesIsAnswered480) {
  Manager()->AddListener(&_declines, nullptr);
  _bob.SendTo(_port, Request("INVITE", 1, ""));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 480").empty());
  EXPECT_EQ(_declines.offers, 1);
}

class InviteSessionCalleeTimeoutTest : public InviteSessionCalleeTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(7000000);
    InviteSessionCalleeTest::SetUp();
  }
  void TearDown() override {
    InviteSessionCalleeTest::TearDown();
    QH_TestClockRemove();
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
  // The clock walked in steps of 100 ms, for at most ms, until a message beginning with
  // prefix arrives: that message ("" when none came).
  std::string RunUntilReceived(const std::string& prefix, int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      for (const std::string& one : siptest::Messages(_bob.Collect(3))) {
        if (one.rfind(prefix, 0) == 0) return one;
      }
    }
    return "";
  }
};

// RFC 3262 3, 7.2: a PRACK acknowledges the reliable provisional response its RAck names (its
// RSeq, the INVITE's CSeq number and method). One that names no response of ours is answered
// 481, is not reported, and the 180 goes on being re-sent (T1, doubling up to T2); the one
// that names it is reported, and the re-sending stops.
TEST_F(InviteSessionCalleeTimeoutTest, PrackNamingNoProvisionalResponseIs481AndTheRingingGoesOn) {
  Offer("Require: 100rel\r\n");
  InviteSession* s = _takes.taken.Get();
  ASSERT_TRUE(s->Provision(180, Empty().Get(), nullptr));
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_EQ(Value(ringing, "RSeq"), "1");
  std::string toTag = Value(ringing, "To").substr(Value(ringing, "To").find("tag=") + 4);
  invitetest::InDialogRequests inDialog;
  s->SetInDialogRequestListener(&inDialog, nullptr);
  const char* strangers[] = {
      "8 1 INVITE",   // the RAck: an RSeq we never sent
      "1 2 INVITE",   // another INVITE
      "1 1 UPDATE",   // another method
      "1 1 invite",   // method names have case (RFC 3261 7.1)
      "1 1",          // no method
      "x 1 INVITE",   // not a number
      "4294967297 1 INVITE",  // above 2^32
  };
  int cseq = 2;
  for (const char* rack : strangers) {
    _bob.SendTo(_port, Request("PRACK", cseq, std::string("RAck: ") + rack + "\r\n", toTag));
    std::string refused = _inbox.Next("SIP/2.0 481", std::to_string(cseq) + " PRACK");
    EXPECT_FALSE(refused.empty()) << rack;
    ++cseq;
    EXPECT_NE(RunUntilReceived("SIP/2.0 180", 4100), "") << "the 180 re-sent after " << rack;
  }
  EXPECT_TRUE(inDialog.requests.empty());
  EXPECT_TRUE(_events.seen.empty()) << _events.seen[0];
  _bob.SendTo(_port, Request("PRACK", cseq, "RAck: 1 1 INVITE\r\n", toTag));
  for (int i = 0; i < 300 && inDialog.requests.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(inDialog.requests.size(), 1u);
  EXPECT_EQ(_events.seen, std::vector<std::string>({"prack"}));
  ASSERT_TRUE(s->SendResponse(inDialog.requests[0].Get(), 200, Empty().Get(), nullptr));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", std::to_string(cseq) + " PRACK").empty());
  EXPECT_EQ(RunUntilReceived("SIP/2.0 180", 8200), "") << "acknowledged: no more re-sends";
  // The same RAck again names a response already acknowledged.
  _bob.SendTo(_port, Request("PRACK", cseq + 1, "RAck: 1 1 INVITE\r\n", toTag));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 481", std::to_string(cseq + 1) + " PRACK").empty());
}

// RFC 3261 13.3.1.4: no ACK within 64*T1 (32 s) for our 2xx; the held BYE then ends the call.
TEST_F(InviteSessionCalleeTimeoutTest, HeldByeGoesWhenTheAckNeverComes) {
  Offer("");
  InviteSession* s = _takes.taken.Get();
  ASSERT_FALSE(Answered(s).empty());
  ASSERT_TRUE(s->Bye(Empty().Get()));
  Run(30000);
  EXPECT_EQ(_inbox.Peek().find("BYE sip:"), std::string::npos);
  Run(3000);
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  EXPECT_EQ(Value(bye, "Call-ID"), "callee-1@127.0.0.1");
}

}  // namespace
