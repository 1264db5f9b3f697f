#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "KorvaneApi/ISipMethod.h"
#include "SipTcpTestUtil.h"
#include "SipTestMessages.h"
#include "TransactionTestUtil.h"

namespace {

using siptest::FirstLine;
using siptest::HeaderOf;
using siptest::TransactionPeer;
using siptest::Logged;
using siptest::RecordingUsage;
using siptest::TransactionStack;

// An INVITE from the far end on peerPort to the stack on stackPort.
std::string InviteText(int peerPort, int stackPort, const std::string& callId,
                       const std::string& body = "") {
  std::string p = std::to_string(peerPort);
  return "INVITE sip:alice@127.0.0.1:" + std::to_string(stackPort) + " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 127.0.0.1:" + p + ";branch=z9hG4bK-" + callId + "\r\n"
         "Max-Forwards: 70\r\n"
         "From: <sip:far@127.0.0.1:" + p + ">;tag=ff" + callId + "\r\n"
         "To: <sip:alice@127.0.0.1>\r\n"
         "Call-ID: " + callId + "\r\n"
         "CSeq: 1 INVITE\r\n"
         "Contact: <sip:far@127.0.0.1:" + p + ">\r\n" +
         (body.empty() ? "" : "Content-Type: application/sdp\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// RFC 3261 17.1.1.3: the ACK of a non-2xx carries the INVITE's branch and the response's To.
std::string AckText(const std::string& invite, const std::string& response) {
  std::string text = invite.substr(0, invite.find("\r\n"));
  text.replace(0, 6, "ACK");
  std::string cseq = HeaderOf(invite, "CSeq");
  return text + "\r\nVia: " + HeaderOf(invite, "Via") + "\r\nMax-Forwards: 70\r\nFrom: " +
         HeaderOf(invite, "From") + "\r\nTo: " + HeaderOf(response, "To") + "\r\nCall-ID: " +
         HeaderOf(invite, "Call-ID") + "\r\nCSeq: " + cseq.substr(0, cseq.find(' ')) +
         " ACK\r\nContent-Length: 0\r\n\r\n";
}

class InviteServerTransactionTest : public ::testing::Test {
 protected:
  void Start(const TransactionStack::Options& options) {
    _stack.reset(new TransactionStack(options));
    ASSERT_TRUE(_stack->started);
    SipStackManager::Get()->AddNewDialogListener(&_usage);
    _usage.onInvite = [this](SipDialog*, InviteServerTransaction* t) { _ist = t; };
  }
  void TearDown() override {
    _ist = nullptr;
    if (_stack) SipStackManager::Get()->RemoveNewDialogListener(&_usage);
    _stack.reset();
  }
  // The INVITE from the peer, up to the usage.
  void Receive(TransactionPeer* peer, const std::string& invite) {
    ASSERT_TRUE(peer->Send(invite, _stack->port));
    ASSERT_TRUE(TransactionStack::PumpUntil([&] { return !_ist.IsNull(); }));
    EXPECT_EQ(_ist->GetState(), TS_INIT);
  }
  bool Respond(int status) {
    VRefPtr<IKorvaneResponse> r;
    return _ist->CreateResponse(status, &r) && _ist->SendResponse();
  }
  // The next response the peer got with this status (the transport's own 100 skipped).
  static bool NextResponse(TransactionPeer* peer, int status, std::string* text) {
    std::string want = "SIP/2.0 " + std::to_string(status);
    while (peer->Receive(text)) {
      if (FirstLine(*text).compare(0, want.size(), want) == 0) return true;
    }
    return false;
  }

  RecordingUsage _usage;
  std::unique_ptr<TransactionStack> _stack;
  VRefPtr<InviteServerTransaction> _ist;
};

TEST_F(InviteServerTransactionTest, RingingBusyAndTheAckConfirmIt) {
  TransactionPeer peer;
  Start({});
  std::string invite = InviteText(peer.port, _stack->port, "ist1");
  Receive(&peer, invite);
  ASSERT_TRUE(Respond(180));
  EXPECT_EQ(_ist->GetState(), TS_PROCEEDING);
  ASSERT_TRUE(Respond(486));
  EXPECT_EQ(_ist->GetState(), TS_COMPLETED);
  std::string busy;
  ASSERT_TRUE(NextResponse(&peer, 486, &busy));
  EXPECT_NE(HeaderOf(busy, "To").find("tag="), std::string::npos);
  ASSERT_TRUE(peer.Send(AckText(invite, busy), _stack->port));
  ASSERT_TRUE(TransactionStack::PumpUntil([&] { return _ist->GetState() == TS_CONFIRMED; }));
  ASSERT_EQ(_usage.reports.size(), 1u);
  EXPECT_EQ(_usage.reports[0].what, "invite");
  EXPECT_EQ(_usage.reports[0].state, TS_INIT);
}

TEST_F(InviteServerTransactionTest, WrongStatesAndRepeatedInvites) {
  TransactionPeer peer;
  Start({});
  std::string invite = InviteText(peer.port, _stack->port, "ist2");
  Receive(&peer, invite);
  VRefPtr<ISipMessage> copy = siptest::Parse(invite);
  VRefPtr<IKorvaneRequest> again, held;
  ASSERT_TRUE(copy->get_Request(&again));
  // Before any response a well-formed copy replaces the INVITE and is reported again.
  _ist->ReceiveInvite(again.Get());
  EXPECT_EQ(_usage.Count("invite"), 2);
  ASSERT_TRUE(_ist->GetInvite(&held));
  EXPECT_EQ(held.Get(), again.Get());
  ASSERT_TRUE(Respond(180));
  qxplatform::LogCaptureClear();
  _ist->ReceiveAck(again.Get());
  EXPECT_TRUE(Logged("_eState is not TS_COMPLETED"));
  EXPECT_EQ(_ist->GetState(), TS_PROCEEDING);
  _ist->SendErrReliableResponse();
  EXPECT_TRUE(Logged("_eState is not TS_COMPLETED"));
  _ist->ReceiveInvite(again.Get());
  EXPECT_EQ(_usage.Count("invite"), 2) << "after a response a copy is ignored";
  ASSERT_TRUE(Respond(603));
  qxplatform::LogCaptureClear();
  VRefPtr<IKorvaneResponse> r;
  EXPECT_FALSE(_ist->CreateResponse(200, &r));
  EXPECT_TRUE(Logged("Invalid _eState 5"));
  EXPECT_FALSE(_ist->SendResponse());
  _ist->ReceiveAck(nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (pAck != NULL)"));
}

// A body shorter or longer than a non-zero Content-Length: answered 400, reported as an error
// request (INVITE, reason 1), never delivered.
TEST_F(InviteServerTransactionTest, BodyLengthOtherThanContentLengthIsAnsweredBadRequest) {
  TransactionPeer peer;
  Start({});
  std::string body(90, 'v');
  VRefPtr<ISipMessage> m = siptest::Parse(InviteText(peer.port, _stack->port, "ist3", body));
  VRefPtr<IKorvaneRequest> invite;
  ASSERT_TRUE(m->get_Request(&invite));
  invite->put_Header("Content-Length", "100");
  VRefPtr<SipDialog> dialog;
  ASSERT_TRUE(_stack->Stack()->CreateSipDialog(&dialog, nullptr));
  SipStackManager::Get()->AddSipStackListener(dialog.Get(), &_usage);
  dialog->ReceiveRequest(invite.Get());
  std::string bad;
  ASSERT_TRUE(NextResponse(&peer, 400, &bad));
  EXPECT_EQ(_usage.Count("invite"), 0);
  ASSERT_EQ(_usage.Count("error request"), 1);
  EXPECT_EQ(_usage.reports.back().status, ISipMethod::INVITE * 10 + 1);
  VRefPtr<InviteServerTransaction> ist;
  ASSERT_TRUE(dialog->GetTransaction(2, &ist));
  EXPECT_EQ(ist->GetState(), TS_COMPLETED);
  EXPECT_EQ(siptest::StatusOf(ist.Get()), 400);
  SipStackManager::Get()->ReleaseSipDialog(dialog.Get());
}

// Timer H = 64 x T1 (T1 = 100, T2 = 400): a 200 without its ACK goes again at Timer G's
// moments (17 copies up to 6300) and the transaction ends at 6400 with the report.
TEST_F(InviteServerTransactionTest, TimerHEndsAnUnacknowledgedOkAtSixtyFourT1) {
  TransactionPeer peer;
  TransactionStack::Options o;
  o.t1 = 100;
  o.t2 = 400;
  o.fakeClock = true;
  Start(o);
  Receive(&peer, InviteText(peer.port, _stack->port, "ist4"));
  ASSERT_TRUE(Respond(200));
  EXPECT_EQ(_ist->GetState(), TS_COMPLETED);
  TransactionStack::Advance(6399);
  int copies = 0;
  for (const auto& text : peer.Drain()) copies += FirstLine(text) == "SIP/2.0 200 OK";
  EXPECT_EQ(_ist->GetState(), TS_COMPLETED);
  EXPECT_EQ(_usage.Count("ack timeout"), 0);
  TransactionStack::Advance(2);
  EXPECT_EQ(_ist->GetState(), TS_TERMINATED);
  ASSERT_EQ(_usage.Count("ack timeout"), 1);
  EXPECT_EQ(_usage.reports.back().state, TS_TERMINATED);
  for (const auto& text : peer.Drain()) copies += FirstLine(text) == "SIP/2.0 200 OK";
  EXPECT_EQ(copies, 18);
  // After the time-out a response can still be made and sent.
  EXPECT_TRUE(Respond(500));
  EXPECT_EQ(_ist->GetState(), TS_COMPLETED);
}

// No Timer I (T4 = 500 configured): a confirmed transaction stays confirmed, and the ACK ended
// the retransmission of the 486.
TEST_F(InviteServerTransactionTest, ConfirmedStaysWithoutTimerI) {
  TransactionPeer peer;
  TransactionStack::Options o;
  o.t1 = 100;
  o.t4 = 500;
  o.fakeClock = true;
  Start(o);
  EXPECT_EQ(SipFactory::Get()->GetSipTimeoutSetter()->GetTime(11), 500u) << "I = T4";
  std::string invite = InviteText(peer.port, _stack->port, "ist5");
  Receive(&peer, invite);
  ASSERT_TRUE(Respond(486));
  std::string busy;
  ASSERT_TRUE(NextResponse(&peer, 486, &busy));
  ASSERT_TRUE(peer.Send(AckText(invite, busy), _stack->port));
  ASSERT_TRUE(TransactionStack::PumpUntil([&] { return _ist->GetState() == TS_CONFIRMED; }));
  TransactionStack::Advance(10000);
  EXPECT_EQ(_ist->GetState(), TS_CONFIRMED);
  EXPECT_TRUE(peer.Drain().empty());
  EXPECT_EQ(_usage.Count("ack timeout"), 0);
}


// A far end of ours over TCP from a loopback address of its own, message by message.
class TcpFarEnd {
 public:
  TcpFarEnd(uint32_t host, int stackPort, int fromPort = 0) : _stackPort(stackPort) {
    _fd = siptest::ConnectFrom(stackPort, host, fromPort, &connected);
    fcntl(_fd, F_SETFL, O_NONBLOCK);
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&from), &length);
    port = ntohs(from.sin_port);
  }
  ~TcpFarEnd() { close(_fd); }
  TcpFarEnd(const TcpFarEnd&) = delete;
  TcpFarEnd& operator=(const TcpFarEnd&) = delete;

  // A request of method on this connection; cseq 1 with the INVITE's branch for its ACK.
  bool Send(const std::string& method, int cseq, const std::string& callId,
            const std::string& toTag = "") {
    std::string text = siptest::TcpRequest(method, cseq, callId, port, _stackPort, "TCP", toTag);
    return write(_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Pumps the stack until a whole answer starting with start came; false on a close or after
  // about five seconds.
  bool Answered(const std::string& start, std::string* text = nullptr) {
    std::string got;
    bool ok = TransactionStack::PumpUntil([&] {
      for (;;) {
        size_t end = _stream.find("\r\n\r\n");
        if (end == std::string::npos) break;
        std::string message = _stream.substr(0, end + 4);
        _stream.erase(0, end + 4);
        if (message.compare(0, start.size(), start) == 0) {
          got = message;
          return true;
        }
      }
      char buffer[4096];
      ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
      if (n > 0) _stream.append(buffer, static_cast<size_t>(n));
      return false;
    });
    if (text) *text = got;
    return ok;
  }
  // Whether the stack ended the connection: end of stream or a reset, the stack pumped a while.
  bool ClosedByStack(int limitMs = 5000) {
    return TransactionStack::PumpUntil([&] {
      char buffer[4096];
      ssize_t n = recv(_fd, buffer, sizeof buffer, MSG_PEEK);
      if (n > 0) recv(_fd, buffer, static_cast<size_t>(n), 0);
      return n == 0 || (n < 0 && errno == ECONNRESET);
    }, limitMs);
  }

  bool connected = false;
  int port = 0;

 private:
  int _fd = -1;
  int _stackPort;
  std::string _stream;
};

// The stack's far ends each on a loopback address of its own: 127.0.0.host.
uint32_t Loopback(uint32_t host) { return (127u << 24) | host; }

class TcpCallLimitTest : public InviteServerTransactionTest {
 protected:
  void SetUp() override {
    TransactionStack::Options o;
    o.transport = 2;
    o.fakeClock = true;
    Start(o);
    ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
    // As the call's usage does: OPTIONS and BYE answered 200, the dialog let go at the BYE.
    _usage.onRequest = [](SipDialog* d, NonInviteServerTransaction* t) {
      VRefPtr<IKorvaneResponse> r;
      VRefPtr<IKorvaneRequest> request;
      if (!t->CreateResponse(200, &r) || !t->SendResponse() || !t->GetRequest(&request)) return;
      ISipMethod* method = request->get_SipMethod();
      if (method && method->c_enum() == ISipMethod::BYE) {
        SipStackManager::Get()->ReleaseSipDialog(d);
      }
    };
  }
  // An INVITE on far answered 200 and acknowledged: the call connected (a re-INVITE with the
  // dialog's tag); its To tag.
  std::string Connect(TcpFarEnd* far, const std::string& callId, int cseq = 1,
                      const std::string& toTag = "") {
    _ist = nullptr;
    std::string ok;
    if (!far->Send("INVITE", cseq, callId, toTag) ||
        !TransactionStack::PumpUntil([&] { return !_ist.IsNull(); }) || !Respond(200) ||
        !far->Answered("SIP/2.0 200", &ok)) {
      return "";
    }
    std::string to = HeaderOf(ok, "To");
    std::string tag = to.substr(to.find(";tag=") + 5);
    return far->Send("ACK", cseq, callId, tag) ? tag : "";
  }
  // A stranger from 127.0.0.host whose OPTIONS was answered 200 on its connection.
  std::unique_ptr<TcpFarEnd> Stranger(uint32_t host) {
    std::unique_ptr<TcpFarEnd> far(new TcpFarEnd(Loopback(host), _stack->port));
    EXPECT_TRUE(far->Send("OPTIONS", 1, "stranger" + std::to_string(host)));
    EXPECT_TRUE(far->Answered("SIP/2.0 200")) << host;
    return far;
  }
  // The test clock moved on by seconds, the stack pumped at each.
  static void Wait(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      QH_TestClockAdvance(100);
      siptest::Pump();
    }
  }
};

// A call answered on a stranger's connection (127.0.0.3), its ACK long come (40 s, past Timer
// H): five strangers connect each with an OPTIONS, one beyond the limit, and the oldest of them
// goes, not the call's connection, on which the peer's BYE (behind a NAT it has no other way)
// still comes and is answered. The call ended, its connection stays open and is as any other:
// idle longest, it makes room for the next stranger.
TEST_F(TcpCallLimitTest, AConnectedCallsConnectionOutlivesFiveStrangersAndIsOrdinaryOnceItEnds) {
  TcpFarEnd caller(Loopback(3), _stack->port);
  ASSERT_TRUE(caller.connected);
  const std::string tag = Connect(&caller, "call1");
  ASSERT_FALSE(tag.empty());
  Wait(40);
  std::vector<std::unique_ptr<TcpFarEnd> > strangers;
  for (uint32_t i = 0; i < 5; ++i) strangers.push_back(Stranger(10 + i));
  EXPECT_TRUE(strangers[0]->ClosedByStack()) << "the oldest stranger makes room";
  EXPECT_FALSE(caller.ClosedByStack(100)) << "the call's connection was pushed out";
  ASSERT_TRUE(caller.Send("BYE", 2, "call1", tag));
  ASSERT_TRUE(caller.Answered("SIP/2.0 200")) << "the peer's BYE";
  EXPECT_FALSE(caller.ClosedByStack(100)) << "closed as the call ended";

  Wait(1);
  for (size_t i = 1; i < strangers.size(); ++i) {
    ASSERT_TRUE(strangers[i]->Send("OPTIONS", 2, "s" + std::to_string(i)));
    ASSERT_TRUE(strangers[i]->Answered("SIP/2.0 200"));
  }
  TcpFarEnd next(Loopback(20), _stack->port);
  ASSERT_TRUE(next.Send("OPTIONS", 1, "next"));
  EXPECT_TRUE(next.Answered("SIP/2.0 200"));
  EXPECT_TRUE(caller.ClosedByStack()) << "the ended call's connection, idle longest, makes room";
  for (size_t i = 1; i < strangers.size(); ++i) EXPECT_FALSE(strangers[i]->ClosedByStack(20)) << i;
}

// Five strangers' calls answered hold every slot: another stranger gets no room, none of the
// calls' connections going for it; a connection from the registration's flow, the user's own
// network, still gets in, one call's connection giving way.
TEST_F(TcpCallLimitTest, CallsHoldingEverySlotKeepStrangersOutButNotTheUsersOwnNetwork) {
  std::vector<std::unique_ptr<TcpFarEnd> > callers;
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    callers.emplace_back(new TcpFarEnd(Loopback(3 + i), _stack->port));
    ASSERT_FALSE(Connect(callers.back().get(), "call" + std::to_string(i)).empty());
  }
  Wait(40);
  TcpFarEnd stranger(Loopback(20), _stack->port);
  stranger.Send("OPTIONS", 1, "stranger");
  EXPECT_TRUE(stranger.ClosedByStack()) << "a stranger pushed a call out";
  for (const auto& c : callers) EXPECT_FALSE(c->ClosedByStack(20));

  const int flowPort = qxtest::FreeLoopbackPort(false);
  SipStackManager::Get()->SetRegistrationFlow("127.0.0.1", static_cast<unsigned>(flowPort));
  TcpFarEnd proxy(INADDR_LOOPBACK, _stack->port, flowPort);
  ASSERT_TRUE(proxy.Send("OPTIONS", 1, "proxy"));
  EXPECT_TRUE(proxy.Answered("SIP/2.0 200")) << "the user's own network is kept out";
  int gone = 0;
  for (const auto& c : callers) gone += c->ClosedByStack(20) ? 1 : 0;
  EXPECT_EQ(gone, 1);
  SipStackManager::Get()->SetRegistrationFlow("", 0);
}

// A peer in one call answers on five connections of its own, a re-INVITE answered 200 on
// each after the first: only the last keeps its slot against strangers, the others going as
// any idle connection, so one call cannot hold more than one.
TEST_F(TcpCallLimitTest, APeerInOneCallKeepsOnlyTheConnectionOfItsLastAnswer) {
  std::vector<std::unique_ptr<TcpFarEnd> > peer;
  std::string tag;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    peer.emplace_back(new TcpFarEnd(Loopback(3), _stack->port));
    std::string answered = Connect(peer.back().get(), "one-call", i + 1, tag);
    ASSERT_FALSE(answered.empty());
    tag = answered;
  }
  Wait(40);
  std::vector<std::unique_ptr<TcpFarEnd> > strangers;
  for (uint32_t i = 0; i < 4; ++i) strangers.push_back(Stranger(10 + i));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(peer[static_cast<size_t>(i)]->ClosedByStack()) << i;
  EXPECT_FALSE(peer[4]->ClosedByStack(100)) << "the call's last connection was pushed out";
  ASSERT_TRUE(peer[4]->Send("BYE", 6, "one-call", tag));
  EXPECT_TRUE(peer[4]->Answered("SIP/2.0 200"));
}

}  // namespace
