// The transaction rules of RFC 3261 as a peer sees them on a loopback socket: a branch of its
// own for every client transaction (the CANCEL and the ACK of an error share the INVITE's),
// the most recent provisional response to a repeated INVITE, an answer to every request no
// usage takes, 482 to a merged request, and retransmissions that end only by their own
// transaction's rules, each transaction keeping its own time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KorvaneApi/ISipMethod.h"
#include "TransactionTestUtil.h"

namespace {

using siptest::FirstLine;
using siptest::HeaderOf;
using siptest::RecordingUsage;
using siptest::ResponseTo;
using siptest::TransactionPeer;
using siptest::TransactionStack;

std::string BranchOf(const std::string& text) {
  std::string via = HeaderOf(text, "Via");
  size_t at = via.find("branch=");
  if (at == std::string::npos) return "";
  at += 7;
  return via.substr(at, via.find_first_of(";, ", at) - at);
}

bool Starts(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// The next message the peer gets that starts with head (others skipped), "" when none came.
std::string Next(TransactionPeer& peer, const std::string& head, int limitMs = 3000) {
  std::string text;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < until) {
    if (peer.Receive(&text, 50) && Starts(text, head)) return text;
  }
  return "";
}

int CountStarting(const std::vector<std::string>& texts, const std::string& head) {
  int n = 0;
  for (const auto& t : texts) n += Starts(t, head);
  return n;
}

class SipTransactionRulesTest : public ::testing::Test {
 protected:
  void Start(bool fakeClock) {
    TransactionStack::Options o;
    o.fakeClock = fakeClock;
    if (fakeClock) {
      o.t1 = 100;
      o.t2 = 400;
    }
    _stack.reset(new TransactionStack(o));
    ASSERT_TRUE(_stack->started);
  }
  void TearDown() override {
    if (_listening) SipStackManager::Get()->RemoveNewDialogListener(&_usage);
    _dialogs.clear();
    _stack.reset();
  }
  // The usage takes every new request.
  void Listen() {
    SipStackManager::Get()->AddNewDialogListener(&_usage);
    _listening = true;
  }
  // An INVITE of ours to the peer, sent.
  VRefPtr<InviteClientTransaction> Invite(VRefPtr<SipDialog>& dialog) {
    dialog = _stack->NewDialog(&_usage);
    _dialogs.push_back(dialog);
    VRefPtr<InviteClientTransaction> ict;
    VRefPtr<IKorvaneRequest> invite;
    if (dialog.IsNull() || !dialog->CreateTransaction(&ict) || !ict->CreateInvite(&invite) ||
        !TransactionStack::Address(invite.Get(), _peer.port) ||
        !invite->put_ClientContact(VString("alice"), _stack->Stack()->GetLocalAddress()) ||
        !ict->SendInvite(nullptr)) {
      return {};
    }
    return ict;
  }
  // A request of ours in the dialog through a client transaction of its own.
  VRefPtr<NonInviteClientTransaction> Send(SipDialog* dialog, int method, uint32_t cseq = 0) {
    VRefPtr<NonInviteClientTransaction> nict;
    VRefPtr<IKorvaneRequest> request;
    if (!dialog->CreateTransaction(&nict) || !nict->CreateRequest(method, &request)) return {};
    // Out of a dialog, and for a CANCEL (the INVITE's Request-URI): the peer's address.
    if (dialog->GetState() == SipDialog::DIALOG_INIT || method == ISipMethod::CANCEL) {
      TransactionStack::Address(request.Get(), _peer.port);
    }
    if (cseq) request->put_CSeqNumber(cseq);
    if (!nict->SendRequest(nullptr)) return {};
    return nict;
  }
  // A request of the peer's to us; toTag empty for none.
  std::string FromPeer(const std::string& method, int cseq, const std::string& branch,
                       const std::string& call, const std::string& toTag = "") {
    return method + " sip:alice@127.0.0.1:" + std::to_string(_stack->port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_peer.port) + ";branch=" + branch +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@127.0.0.1>;tag=bob-" + call + "\r\n"
           "To: <sip:alice@127.0.0.1>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + call + "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n"
           "Contact: <sip:bob@127.0.0.1:" + std::to_string(_peer.port) + ">\r\n"
           "Content-Length: 0\r\n\r\n";
  }
  void ToStack(const std::string& text) { ASSERT_TRUE(_peer.Send(text, _stack->port)); }

  std::unique_ptr<TransactionStack> _stack;
  TransactionPeer _peer;
  RecordingUsage _usage;
  std::vector<VRefPtr<SipDialog> > _dialogs;
  bool _listening = false;
};

// RFC 3261 8.1.1.7, 9.1, 17.1.1.3, 13.2.2.4.
TEST_F(SipTransactionRulesTest, EveryClientTransactionHasABranchOfItsOwn) {
  Start(false);
  // A refused call: the CANCEL and the ACK of the 487 go with the INVITE's branch.
  VRefPtr<SipDialog> refused;
  VRefPtr<InviteClientTransaction> ict = Invite(refused);
  ASSERT_FALSE(ict.IsNull());
  std::string invite = Next(_peer, "INVITE ");
  ASSERT_FALSE(invite.empty());
  ToStack(ResponseTo(invite, 180, "Ringing", "t1"));
  ASSERT_TRUE(TransactionStack::PumpUntil([&] { return _usage.Count("response") == 1; }));
  VRefPtr<IKorvaneRequest> sentInvite;
  ASSERT_TRUE(ict->GetInvite(&sentInvite));
  ASSERT_FALSE(Send(refused.Get(), ISipMethod::CANCEL, sentInvite->get_CSeqNumber()).IsNull());
  std::string cancel = Next(_peer, "CANCEL ");
  ASSERT_FALSE(cancel.empty());
  EXPECT_EQ(HeaderOf(cancel, "Via"), HeaderOf(invite, "Via"));
  ToStack(ResponseTo(cancel, 200, "OK", "t1"));
  ToStack(ResponseTo(invite, 487, "Request Terminated", "t1"));
  std::string errorAck = Next(_peer, "ACK ");
  ASSERT_FALSE(errorAck.empty());
  EXPECT_EQ(HeaderOf(errorAck, "Via"), HeaderOf(invite, "Via"));

  // An answered call: the ACK of the 2xx and the BYE each have a branch of their own.
  VRefPtr<SipDialog> answered;
  ASSERT_FALSE(Invite(answered).IsNull());
  std::string invite2 = Next(_peer, "INVITE ");
  ASSERT_FALSE(invite2.empty());
  int before = _usage.Count("response");
  ToStack(ResponseTo(invite2, 200, "OK", "t2", _peer.port));
  ASSERT_TRUE(TransactionStack::PumpUntil([&] { return _usage.Count("response") > before; }));
  uint32_t cseq = static_cast<uint32_t>(std::stoul(HeaderOf(invite2, "CSeq")));
  ASSERT_FALSE(Send(answered.Get(), ISipMethod::ACK, cseq).IsNull());
  std::string ack = Next(_peer, "ACK ");
  ASSERT_FALSE(ack.empty());
  ASSERT_FALSE(Send(answered.Get(), ISipMethod::BYE).IsNull());
  std::string bye = Next(_peer, "BYE ");
  ASSERT_FALSE(bye.empty());
  std::vector<std::string> branches = {BranchOf(invite), BranchOf(invite2), BranchOf(ack),
                                       BranchOf(bye)};
  for (size_t i = 0; i < branches.size(); ++i) {
    EXPECT_EQ(branches[i].rfind("z9hG4bK", 0), 0u) << branches[i];
    for (size_t j = i + 1; j < branches.size(); ++j) {
      EXPECT_NE(branches[i], branches[j]) << i << " and " << j;
    }
  }
}

// A request sent again with the same Call-ID and CSeq is a new client transaction: its answer
// is its own, not a retransmission of the first one's.
TEST_F(SipTransactionRulesTest, ReTryWithTheSameCSeqGetsItsOwnAnswer) {
  Start(false);
  VRefPtr<SipDialog> dialog = _stack->NewDialog(&_usage);
  _dialogs.push_back(dialog);
  VRefPtr<NonInviteClientTransaction> first = Send(dialog.Get(), ISipMethod::MESSAGE, 7);
  ASSERT_FALSE(first.IsNull());
  std::string one = Next(_peer, "MESSAGE ");
  ASSERT_FALSE(one.empty());
  ToStack(ResponseTo(one, 503, "Service Unavailable", "far"));
  ASSERT_TRUE(TransactionStack::PumpUntil([&] { return siptest::StatusOf(first.Get()) == 503; }));
  // The re-try: a new request with the first one's Call-ID and CSeq.
  VRefPtr<SipDialog> retry = _stack->NewDialog(&_usage);
  _dialogs.push_back(retry);
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(dialog->GetCallID(&callId));
  retry->SetCallID(callId.Get());
  VRefPtr<NonInviteClientTransaction> again = Send(retry.Get(), ISipMethod::MESSAGE, 7);
  ASSERT_FALSE(again.IsNull());
  std::string two = Next(_peer, "MESSAGE ");
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(HeaderOf(two, "CSeq"), HeaderOf(one, "CSeq"));
  EXPECT_NE(BranchOf(two), BranchOf(one));
  ToStack(ResponseTo(two, 200, "OK", "far"));
  EXPECT_TRUE(TransactionStack::PumpUntil([&] { return siptest::StatusOf(again.Get()) == 200; }))
      << "the re-try's 200 was taken for a retransmission";
}

// RFC 3261 17.2.1: a repeated INVITE gets the most recent provisional response.
TEST_F(SipTransactionRulesTest, RepeatedInviteGetsTheMostRecentProvisionalResponse) {
  Start(false);
  Listen();
  _usage.onInvite = [](SipDialog*, InviteServerTransaction* ist) {
    for (int status : {100, 180}) {
      VRefPtr<IKorvaneResponse> response;
      ist->CreateResponse(status, &response) && ist->SendResponse();
    }
  };
  std::string invite = FromPeer("INVITE", 1, "z9hG4bKrepeat", "repeat-1");
  ToStack(invite);
  ASSERT_FALSE(Next(_peer, "SIP/2.0 100").empty());
  ASSERT_FALSE(Next(_peer, "SIP/2.0 180").empty());
  ToStack(invite);
  std::string text;
  ASSERT_TRUE(_peer.Receive(&text));
  EXPECT_EQ(FirstLine(text).substr(0, 11), "SIP/2.0 180") << text;
  EXPECT_EQ(_usage.Count("invite"), 1);
}

// RFC 3261 8.2.1, 9.2, 11.2, 12.2.2: no request goes unanswered but ACK, also when no usage
// takes it; an OPTIONS gets what an INVITE gets here (480, no usage takes calls), with what the
// stack can do.
TEST_F(SipTransactionRulesTest, RequestsThatNoUsageTakesAreAnswered) {
  Start(false);
  const struct {
    std::string request;
    int status;  // 0: no answer
  } cases[] = {
      {FromPeer("OPTIONS", 1, "z9hG4bKo1", "none-1"), 480},
      {FromPeer("FOO", 1, "z9hG4bKf1", "none-2"), 405},
      {FromPeer("PUBLISH", 1, "z9hG4bKp1", "none-3"), 405},
      {FromPeer("BYE", 2, "z9hG4bKb1", "none-4", "gone"), 481},
      {FromPeer("INFO", 3, "z9hG4bKi1", "none-5", "gone"), 481},
      {FromPeer("CANCEL", 1, "z9hG4bKc1", "none-6"), 481},
      {FromPeer("MESSAGE", 1, "z9hG4bKm1", "none-7"), 480},
      {FromPeer("ACK", 1, "z9hG4bKa1", "none-8", "gone"), 0},
      {FromPeer("INVITE", 1, "z9hG4bKv1", "none-9"), 480},
  };
  for (const auto& c : cases) {
    ToStack(c.request);
    std::vector<std::string> got = _peer.Drain(200);
    if (c.status == 0) {
      EXPECT_TRUE(got.empty()) << FirstLine(c.request) << ": " << (got.empty() ? "" : got[0]);
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << FirstLine(c.request);
    const std::string& answer = got[0];
    EXPECT_EQ(FirstLine(answer).substr(0, 11), "SIP/2.0 " + std::to_string(c.status))
        << FirstLine(c.request) << "\n" << answer;
    EXPECT_EQ(BranchOf(answer), BranchOf(c.request));
    EXPECT_NE(HeaderOf(answer, "To").find(";tag="), std::string::npos) << answer;
    bool options = c.request.rfind("OPTIONS ", 0) == 0;
    if (options || c.status == 405) {
      EXPECT_NE(HeaderOf(answer, "Allow").find("INVITE"), std::string::npos) << answer;
      EXPECT_NE(HeaderOf(answer, "Allow").find("OPTIONS"), std::string::npos) << answer;
    }
    if (options) {
      EXPECT_EQ(HeaderOf(answer, "Accept"), "application/sdp") << answer;
      EXPECT_FALSE(HeaderOf(answer, "Supported").empty()) << answer;
    }
  }
}

// RFC 3261 8.2.2.2: a request with the From tag, Call-ID and CSeq of one in progress but
// another branch is merged (forked back to us by a proxy): 482, and the usage sees one.
TEST_F(SipTransactionRulesTest, MergedRequestIsAnswered482) {
  Start(false);
  Listen();
  for (const char* method : {"INVITE", "OPTIONS"}) {
    std::string call = std::string("merged-") + method;
    ToStack(FromPeer(method, 1, "z9hG4bKfirst", call));
    ASSERT_TRUE(TransactionStack::PumpUntil([&] {
      return _usage.Count("invite") + _usage.Count("request") >= (method[0] == 'I' ? 1 : 2);
    })) << method;
    std::string merged = FromPeer(method, 1, "z9hG4bKsecond", call);
    ToStack(merged);
    std::string answer = Next(_peer, "SIP/2.0");
    EXPECT_EQ(FirstLine(answer).substr(0, 11), "SIP/2.0 482") << method << "\n" << answer;
    EXPECT_EQ(BranchOf(answer), "z9hG4bKsecond") << answer;
    EXPECT_EQ(_usage.Count("invite") + _usage.Count("request"), method[0] == 'I' ? 1 : 2)
        << method;
  }
}

// RFC 3261 9.1, 17.1.1.2: a CANCEL sent leaves its INVITE to a silent peer retransmitted and
// timed out by Timer B (64 * T1 = 6400 ms here).
TEST_F(SipTransactionRulesTest, CancelSentLeavesTheInviteToItsTimerB) {
  Start(true);
  VRefPtr<SipDialog> dialog;
  VRefPtr<InviteClientTransaction> ict = Invite(dialog);
  ASSERT_FALSE(ict.IsNull());
  TransactionStack::Advance(150);
  VRefPtr<IKorvaneRequest> invite;
  ASSERT_TRUE(ict->GetInvite(&invite));
  ASSERT_FALSE(Send(dialog.Get(), ISipMethod::CANCEL, invite->get_CSeqNumber()).IsNull());
  _peer.Drain(5);
  TransactionStack::Advance(1000);
  EXPECT_GT(CountStarting(_peer.Drain(5), "INVITE "), 0) << "the INVITE went on after the CANCEL";
  TransactionStack::Advance(5400);
  EXPECT_GE(_usage.Count("timeout"), 1) << "Timer B of the INVITE";
}

// RFC 3261 17.1.2.2: a BYE sent leaves an INFO sent before it to its own Timer F.
TEST_F(SipTransactionRulesTest, InfoSentBeforeAByeTimesOutOnItsOwn) {
  Start(true);
  VRefPtr<SipDialog> dialog;
  ASSERT_FALSE(Invite(dialog).IsNull());
  std::string invite = Next(_peer, "INVITE ");
  ASSERT_FALSE(invite.empty());
  ToStack(ResponseTo(invite, 200, "OK", "t3", _peer.port));
  ASSERT_TRUE(TransactionStack::PumpUntil(
      [&] { return dialog->GetState() == SipDialog::DIALOG_CONFIRMED; }));
  uint32_t cseq = static_cast<uint32_t>(std::stoul(HeaderOf(invite, "CSeq")));
  ASSERT_FALSE(Send(dialog.Get(), ISipMethod::ACK, cseq).IsNull());
  VRefPtr<NonInviteClientTransaction> info = Send(dialog.Get(), ISipMethod::INFO);
  ASSERT_FALSE(info.IsNull());
  ASSERT_FALSE(Send(dialog.Get(), ISipMethod::BYE).IsNull());
  std::string bye = Next(_peer, "BYE ");
  ASSERT_FALSE(bye.empty());
  ToStack(ResponseTo(bye, 200, "OK"));
  TransactionStack::Advance(1000);
  EXPECT_GT(CountStarting(_peer.Drain(5), "INFO "), 0) << "the INFO went on after the BYE";
  TransactionStack::Advance(5500);
  EXPECT_EQ(_usage.Count("timeout"), 1) << "Timer F of the INFO";
}

// RFC 3261 9.2, 13.3.1.4: a CANCEL that crosses our 2xx leaves the 2xx re-sent until its ACK.
TEST_F(SipTransactionRulesTest, CancelThatCrossesOur2xxLeavesItResentUntilItsAck) {
  Start(true);
  Listen();
  _usage.onInvite = [](SipDialog*, InviteServerTransaction* ist) {
    VRefPtr<IKorvaneResponse> response;
    ist->CreateResponse(200, &response) && ist->SendResponse();
  };
  std::string invite = FromPeer("INVITE", 1, "z9hG4bKcross", "cross-1");
  ToStack(invite);
  std::string ok = Next(_peer, "SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  ToStack(FromPeer("CANCEL", 1, "z9hG4bKcross", "cross-1"));
  TransactionStack::Advance(50);
  _peer.Drain(5);
  TransactionStack::Advance(400);
  std::vector<std::string> later = _peer.Drain(5);
  int resent = 0;
  for (const auto& t : later) resent += Starts(t, "SIP/2.0 200") && HeaderOf(t, "CSeq") == "1 INVITE";
  EXPECT_GT(resent, 0) << "the 200 was not re-sent after the CANCEL";
  std::string toTag = HeaderOf(ok, "To").substr(HeaderOf(ok, "To").find(";tag=") + 5);
  ToStack(FromPeer("ACK", 1, "z9hG4bKcrossack", "cross-1", toTag));
  TransactionStack::Advance(50);
  _peer.Drain(5);
  TransactionStack::Advance(7000);
  EXPECT_EQ(CountStarting(_peer.Drain(5), "SIP/2.0 200"), 0) << "the ACK ends it";
  EXPECT_EQ(_usage.Count("ack timeout"), 0);
}

}  // namespace
