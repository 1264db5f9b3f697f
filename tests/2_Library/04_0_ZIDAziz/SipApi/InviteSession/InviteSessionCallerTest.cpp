// The caller side of the initial INVITE against a kernel UDP socket on loopback: header
// completion, RFC 3262 PRACK for a reliable 180 (RAck = RSeq, CSeq number, INVITE), ACK of
// the 2xx, the end of a refused call, a challenge left open for a re-send, and Timer B
// (64 T1 = 32 s, RFC 3261 17.1.1.2) on the fake clock.
#include <gtest/gtest.h>

#include <stdlib.h>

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
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using siptest::KernelPeer;
using invitetest::Value;
using siptest::Line;

// A line counts when it begins with the text, since rfind from position 0 can match only there.
// SetUp clears the capture as its last step, so a hit comes from the test's own actions and not
// from starting the stack.
bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0) return true;
  }
  return false;
}

// The length is passed along, so the copy does not depend on a terminating zero.
std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }
// With no line end in the text, find gives npos and the whole text comes back.
std::string FirstLine(const std::string& t) { return t.substr(0, t.find("\r\n")); }

// Every report, in order: "response <code>" and "closed <reason> <code> <request> <response>".
class Recorder : public IInviteSessionStateListener {
 public:
  // The response is held in a counted reference so that a test can hand it to ReSendInvite after
  // the callback has returned. The status is read inside the callback because the session may move
  // on before the test looks at it: a 380 is seen as ISS_AlternativeService here and is followed
  // by a close.
  void OnReceivedInviteResponse(IInviteSession* s, int isReInvite, ISipResponse* r,
                                void*) override {
    last = r;
    // A 200 to the first INVITE gives "response 200", a 200 to a re-INVITE "response 200 re".
    events.push_back("response " + std::to_string(r->GetResponseCode()) +
                     (isReInvite ? " re" : ""));
    statusSeen.push_back(s->GetSessionStatus());
  }
  void OnReceivedReInvite(IInviteSession*, ISipRequest*, void*) override {}
  void OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) override {}
  void OnReceivedCancel(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnReceivedAck(IInviteSession*, int, ISipRequest*, void*) override {}
  void OnErrorAck(IInviteSession*, int, void*) override {}
  void OnReceivedBye(IInviteSession*, ISipRequest*, void*) override {}
  // Request and response may be null and then show as "-". A 486 gives "closed 5 486 5 486":
  // reason, code, the request's method number, the response's code. An INVITE that timed out gives
  // "closed 5 408 5 -", as there was no message from the peer to pass on.
  void OnClosed(IInviteSession*, int reason, unsigned long code, ISipRequest* request,
                ISipResponse* response, void*) override {
    events.push_back("closed " + std::to_string(reason) + " " + std::to_string(code) + " " +
                     (request ? std::to_string(request->GetMethod()) : "-") + " " +
                     (response ? std::to_string(response->GetResponseCode()) : "-"));
  }
  std::vector<std::string> events;
  std::vector<int> statusSeen;
  VRefPtr<ISipResponse> last;
};

// Each test plays both ends: _session is the caller under test, _bob a plain socket whose answers
// are written by hand. Nothing moves unless the test pumps the stack or reads through the inbox,
// so the waiting loops are bounded and the assertion after them decides.
class InviteSessionCallerTest : public ::testing::Test {
 protected:
  // The order matters: sockets are opened before the stack that uses them, and the stack's port
  // must be known before _bob can be limited to it.
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    // Set before the manager starts and before any INVITE is built. The first test expects both
    // values in From: the display name in quotes and user=phone inside the URI.
    QSipStackConfig* config = SipStackManager::Get()->GetConfig();
    config->displayName = "Alice A";
    config->publicUriParams = "user=phone";
    ASSERT_TRUE(Manager()->Start(false));
    _uri = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
    VRefPtr<IInviteSession> made;
    ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made));
    // The tests need members of the concrete class, such as GetICT and SetSessionStatus. The cast
    // is unchecked and relies on the factory making an InviteSession.
    _session = static_cast<InviteSession*>(made.Get());
    _session->SetInviteSessionStateListener(&_recorder, nullptr);
    qxplatform::LogCaptureClear();
  }
  // The reverse of SetUp: the session is released while the manager and the stack still run, and
  // the sockets close last. One test also calls this by hand between its rows, so it must leave
  // things ready for another SetUp.
  void TearDown() override {
    _session = nullptr;
    Manager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  static IInviteSessionManager* Manager() {
    return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  }
  // Makes a new list on each call; an empty initializer gives a list with no headers. The check is
  // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  VRefPtr<ISipHeaders> Headers(std::initializer_list<std::pair<const char*, const char*> > list) {
    VRefPtr<ISipHeaders> h;
    EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    for (const auto& each : list) h->AddHeader(each.first, each.second);
    return h;
  }
  // Sends the INVITE and reads it at the peer.
  void Call(ISipHeaders* headers) {
    // The INVITE read here stays in _invite, from which Answer and CSeqNumber take their values. A
    // test that sends another INVITE has to store that one there itself.
    ASSERT_TRUE(_session->Invite(_uri.c_str(), headers, nullptr));
    _invite = _inbox.Next("INVITE ");
    ASSERT_FALSE(_invite.empty());
  }
  // The peer's answer to the INVITE, its To tag "bt", its Contact the Request-URI unless given.
  void Answer(const std::string& status, const std::string& extra = "",
              const std::string& contact = "") {
    // Via, From, Call-ID and CSeq are copied from the request because the stack matches a response
    // to its transaction by them. The tag is appended without looking for one, so this suits an
    // INVITE whose To has none; the answer to a re-INVITE, whose To already carries "bt", is
    // written out in its test.
    std::string r = "SIP/2.0 " + status + "\r\n" + Line(_invite, "Via") + "\r\n" +
                    Line(_invite, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                    Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") + "\r\n" +
                    "Contact: <" + (contact.empty() ? _uri : contact) + ">\r\n" + extra +
                    "Content-Length: 0\r\n\r\n";
    _bob.SendTo(_port, r);
  }
  // For "12 INVITE" this gives "12". It follows _invite, so after a re-INVITE is stored there it
  // gives the new number.
  std::string CSeqNumber() {
    std::string cseq = Value(_invite, "CSeq");
    return cseq.substr(0, cseq.find(' '));
  }

  KernelPeer _bob{true};
  // Bound to _bob by reference, so _bob has to be declared first.
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  std::string _uri;
  std::string _invite;
  // Declared before _session, which was given its address, so that it is destroyed after it.
  Recorder _recorder;
  VRefPtr<InviteSession> _session;
};

TEST_F(InviteSessionCallerTest, InviteGetsFromOfTheConfigurationAndToOfTheRequestUri) {
  VRefPtr<ISipHeaders> headers = Headers({{"Privacy", "NONE"}});
  Call(headers.Get());
  EXPECT_EQ(FirstLine(_invite), "INVITE " + _uri + " SIP/2.0");
  // Compared as a prefix, because the From tag that follows differs from call to call. To is
  // compared whole, which also proves that it has no tag yet.
  EXPECT_EQ(Value(_invite, "From").find("\"Alice A\" <sip:alice@example.com;user=phone>"), 0u)
      << _invite;
  EXPECT_EQ(Value(_invite, "To"), "<" + _uri + ">");
  EXPECT_EQ(Value(_invite, "Privacy"), "NONE");
  EXPECT_NE(Text(headers->GetValue("From", 0)), "") << "the caller's list holds the additions";
  EXPECT_EQ(_session->GetSessionRole(), 1);
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Initial);
  EXPECT_EQ(std::to_string(_session->GetCurrentCSeq()), CSeqNumber());

  // The first INVITE is still unanswered, so its client transaction exists and a second one must
  // be refused.
  EXPECT_FALSE(_session->Invite(_uri.c_str(), nullptr, nullptr));
  EXPECT_TRUE(Logged("InviteClientTransaction is not NULL"));
}

TEST_F(InviteSessionCallerTest, InviteIsRefusedWithoutUriOrManagerAndLeavesNoDialog) {
  // Counted before the refused call, so that a dialog created and then left behind by the failure
  // would show.
  uint32_t dialogs = SipStackManager::Get()->GetSipStack()->GetDialogCount();
  EXPECT_FALSE(_session->Invite(nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (requestUri)"));
  EXPECT_EQ(SipStackManager::Get()->GetSipStack()->GetDialogCount(), dialogs);
  // The URI is good and the status still ISS_Initial, so the refusal that follows can come only
  // from the stopped manager.
  Manager()->Stop();
  EXPECT_FALSE(_session->Invite(_uri.c_str(), nullptr, nullptr));
  EXPECT_TRUE(Logged("InviteSessionManager is not yet started"));
  // The status is forced, with no call behind it. The manager is started again first, as otherwise
  // its own check could refuse the INVITE and the status would not be tested.
  _session->SetSessionStatus(ISS_Early);
  ASSERT_TRUE(Manager()->Start(false));
  EXPECT_FALSE(_session->Invite(_uri.c_str(), nullptr, nullptr));
  EXPECT_TRUE(Logged("Session Status is not INITIAL or CONFIREMED"));
}

// Both conditions for a PRACK are met here: the INVITE lists 100rel as supported and the 180
// requires it. RSeq 7 must come back as RAck "7 <INVITE's number> INVITE".
TEST_F(InviteSessionCallerTest, ReliableRingingIsAcknowledgedThenTheAnswerIsAcked) {
  Call(Headers({{"Supported", "100rel, timer"}}).Get());
  Answer("180 Ringing", "Require: 100rel\r\nRSeq: 7\r\n");
  std::string prack = _inbox.Next("PRACK ");
  ASSERT_FALSE(prack.empty());
  EXPECT_EQ(Value(prack, "RAck"), "7 " + CSeqNumber() + " INVITE");
  // The tag of the 180 is already in To, so the PRACK belongs to the early dialog.
  EXPECT_NE(Value(prack, "To").find("tag=bt"), std::string::npos) << prack;
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Early);
  EXPECT_EQ(_session->GetRSeq(), 7u);
  ASSERT_EQ(_recorder.events, std::vector<std::string>({"response 180"}));
  // RFC 3262 4: its retransmission is neither acknowledged again nor reported.
  Answer("180 Ringing", "Require: 100rel\r\nRSeq: 7\r\n");
  // Only the first PRACK's own retransmissions (its branch) may arrive.
  std::string more = _inbox.Peek();
  std::string branch = Value(prack, "Via");
  // The peer has left the PRACK unanswered, so over UDP it may well come again. A retransmission
  // repeats the Via with its branch, while a second PRACK would have a new one. The blank in
  // "PRACK " makes the search stop at request lines and not at the CSeq line, where the method
  // ends the line.
  for (size_t at = more.find("PRACK "); at != std::string::npos; at = more.find("PRACK ", at + 1)) {
    EXPECT_EQ(Value(more.substr(at), "Via"), branch) << more;
  }
  ASSERT_EQ(_recorder.events, std::vector<std::string>({"response 180"}));

  Answer("200 OK");
  for (int i = 0; i < 200 && _recorder.events.size() < 2; ++i) siptest::PumpOnce();
  ASSERT_EQ(_recorder.events, std::vector<std::string>({"response 180", "response 200"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Accepted);
  EXPECT_EQ(_session->GetICT(), nullptr);
  EXPECT_EQ(Text(_session->GetRemoteTag()), "bt");
  ASSERT_TRUE(_session->Ack(nullptr, nullptr, nullptr));
  std::string ack = _inbox.Next("ACK ");
  ASSERT_FALSE(ack.empty());
  EXPECT_EQ(FirstLine(ack), "ACK " + _uri + " SIP/2.0");
  EXPECT_EQ(Value(ack, "CSeq"), CSeqNumber() + " ACK");
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
  // The first ACK moved the session from ISS_Accepted to ISS_Confirmed, and with no re-INVITE
  // pending there is nothing left to acknowledge.
  EXPECT_FALSE(_session->Ack(nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("Can't send ACK request in this status"));
}

// Without Require: 100rel in the 180, or without 100rel in our INVITE, nothing is acknowledged:
// the next thing the peer sees is the ACK of the 486.
TEST_F(InviteSessionCallerTest, UnreliableRingingDrawsNoPrackAndARefusalEndsTheCall) {
  // The INVITE offers 100rel, so the missing Require in the 180 is the only thing that holds the
  // PRACK back, although an RSeq is present.
  Call(Headers({{"Supported", "100rel"}}).Get());
  Answer("180 Ringing", "RSeq: 3\r\n");
  Answer("486 Busy Here");
  std::string ack = _inbox.Next("ACK ");
  ASSERT_FALSE(ack.empty());
  for (int i = 0; i < 200 && _recorder.events.size() < 3; ++i) siptest::PumpOnce();
  // A refusal is reported twice, first as a response and then as the close, in that order.
  EXPECT_EQ(_recorder.events, std::vector<std::string>(
                                  {"response 180", "response 486", "closed 5 486 5 486"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
  EXPECT_EQ(_session->GetDialog(), nullptr);
  EXPECT_FALSE(Logged("PRACK"));
}

TEST_F(InviteSessionCallerTest, ChallengeIsReportedAndLeavesTheSessionOpen) {
  Call(nullptr);
  Answer("407 Proxy Authentication Required",
         "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n1\"\r\n");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  // There is no "closed" after the 407. The dialog stays and the status remains ISS_Initial, which
  // is what a re-send with credentials builds on.
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 407"}));
  EXPECT_TRUE(_session->IsResendable());
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Initial);
  EXPECT_NE(_session->GetDialog(), nullptr);
}

TEST_F(InviteSessionCallerTest, AlternativeServiceIsReportedThenClosed) {
  Call(nullptr);
  Answer("380 Alternative Service");
  for (int i = 0; i < 300 && _recorder.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 380", "closed 5 380 5 380"}));
  // One entry means one reported response, and its value is the status at that moment, before the
  // close.
  EXPECT_EQ(_recorder.statusSeen, std::vector<int>({ISS_AlternativeService}));
}

// RFC 3261 15.1.1: BYE ends the call; its 200 closes the session with reason 1 (BYE).
TEST_F(InviteSessionCallerTest, ByeAfterTheAckEndsTheCallWhenItIsAnswered) {
  Call(nullptr);
  Answer("200 OK");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  // The ACK comes first so that the BYE is sent from a confirmed call. The session then goes
  // through ISS_Closing and reaches ISS_Terminated only when the 200 to the BYE arrives.
  ASSERT_TRUE(_session->Ack(nullptr, nullptr, nullptr));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_TRUE(_session->Bye(nullptr, nullptr));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Closing);
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  // To is copied as it stands, since a BYE inside the dialog already carries both tags.
  std::string ok = "SIP/2.0 200 OK\r\n" + Line(bye, "Via") + "\r\n" + Line(bye, "From") +
                   "\r\n" + Line(bye, "To") + "\r\n" + Line(bye, "Call-ID") + "\r\n" +
                   Line(bye, "CSeq") + "\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, ok);
  for (int i = 0; i < 300 && _recorder.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 200", "closed 1 200 1 200"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
  EXPECT_FALSE(_session->Bye(nullptr, nullptr));
  // The number in the message is the status itself, ISS_Terminated at this point, so renumbering
  // the enumeration would break this line.
  EXPECT_TRUE(Logged("Can't send BYE in this status (7)"));
}

// RFC 3261 14.1: a re-INVITE goes to the remote target in the dialog with the next CSeq; its
// 200 is reported as a re-INVITE's and acknowledged with that number.
TEST_F(InviteSessionCallerTest, ReInviteOnTheConfirmedCallIsAnsweredAndAcknowledged) {
  Call(nullptr);
  Answer("200 OK");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_TRUE(_session->Ack(nullptr, nullptr, nullptr));
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  // A null URI is accepted here, while the initial INVITE is refused without one: the dialog
  // already knows the remote target from the Contact of the 200.
  ASSERT_TRUE(_session->Invite(nullptr, Headers({{"Subject", "hold"}}).Get(), nullptr));
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Send);
  // Stored over the first INVITE so that CSeqNumber now gives the re-INVITE's number.
  _invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(_invite.empty());
  EXPECT_EQ(FirstLine(_invite), "INVITE " + _uri + " SIP/2.0");
  EXPECT_NE(Value(_invite, "To").find("tag=bt"), std::string::npos) << _invite;
  EXPECT_EQ(Value(_invite, "Subject"), "hold");
  EXPECT_EQ(std::to_string(_session->GetCurrentCSeq()), CSeqNumber());
  std::string ok = "SIP/2.0 200 OK\r\n" + Line(_invite, "Via") + "\r\n" +
                   Line(_invite, "From") + "\r\n" + Line(_invite, "To") + "\r\n" +
                   Line(_invite, "Call-ID") + "\r\n" + Line(_invite, "CSeq") + "\r\n" +
                   "Contact: <" + _uri + ">\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, ok);
  for (int i = 0; i < 300 && _recorder.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 200", "response 200 re"}));
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Accepted);
  ASSERT_TRUE(_session->Ack(nullptr, nullptr, nullptr));
  // Asking for the number as well keeps the ACK of the first 200 from being taken for this one.
  std::string ack = _inbox.Next("ACK ", CSeqNumber() + " ACK");
  EXPECT_EQ(Value(ack, "CSeq"), CSeqNumber() + " ACK");
  // The re-INVITE has a status of its own that runs from RIS_Send through RIS_Accepted to
  // RIS_Idle, while the call itself ends up ISS_Confirmed as before.
  EXPECT_EQ(_session->GetReInviteStatus(), RIS_Idle);
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
}

// RFC 3261 9.1: a CANCEL asked for before any response waits for the first provisional one;
// its 200 and the INVITE's 487 then end the session.
TEST_F(InviteSessionCallerTest, EarlyCancelWaitsForTheFirstResponseThenThe487EndsTheCall) {
  Call(nullptr);
  // True means the request was taken, not that anything was sent: the status is still ISS_Initial
  // until the 180 arrives.
  ASSERT_TRUE(_session->Cancel(nullptr, nullptr));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Initial);
  Answer("180 Ringing");
  std::string cancel = _inbox.Next("CANCEL ");
  ASSERT_FALSE(cancel.empty());
  EXPECT_EQ(FirstLine(cancel), "CANCEL " + _uri + " SIP/2.0");
  EXPECT_EQ(Value(cancel, "CSeq"), CSeqNumber() + " CANCEL");
  EXPECT_EQ(Value(cancel, "Call-ID"), Value(_invite, "Call-ID"));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Canceling);
  EXPECT_TRUE(_recorder.events.empty()) << "the 180 is not reported";
  // RFC 3261 9.2: the 200 to the CANCEL carries the To tag of the 180.
  std::string ok = "SIP/2.0 200 OK\r\n" + Line(cancel, "Via") + "\r\n" +
                   Line(cancel, "From") + "\r\n" + Line(cancel, "To") + ";tag=bt\r\n" +
                   Line(cancel, "Call-ID") + "\r\n" + Line(cancel, "CSeq") +
                   "\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, ok);
  // The 200 to the CANCEL causes no report to the listener, so the loop watches the status instead
  // of the event list.
  for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Closing; ++i) {
    siptest::PumpOnce();
  }
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Closing);
  Answer("487 Request Terminated");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  // The 487 appears only in the close. Unlike a 486, it is not reported as a response first,
  // because the application itself ended the call.
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"closed 5 487 5 487"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
}

// RFC 3261 22.2: the challenged INVITE goes again with credentials, the same Call-ID and From
// tag and the next CSeq number.
TEST_F(InviteSessionCallerTest, ChallengedInviteIsSentAgainWithCredentials) {
  Call(nullptr);
  // Kept because _invite is overwritten by the second INVITE, and the two are compared below.
  std::string first = _invite;
  Answer("407 Proxy Authentication Required",
         "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", qop=\"auth\"\r\n");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_TRUE(_recorder.last);
  ASSERT_TRUE(_session->ReSendInvite(_recorder.last.Get(), "secret"));
  EXPECT_FALSE(_session->IsResendable());
  // atoi stops at the blank: a first CSeq of "1 INVITE" gives 1, so "2 INVITE" is awaited.
  _invite = _inbox.Next("INVITE ", std::to_string(atoi(Value(first, "CSeq").c_str()) + 1) +
                                       " INVITE");
  ASSERT_FALSE(_invite.empty());
  std::string auth = Value(_invite, "Proxy-Authorization");
  EXPECT_EQ(auth.find("Digest "), 0u) << _invite;
  EXPECT_NE(auth.find("realm=\"example.com\""), std::string::npos) << auth;
  EXPECT_NE(auth.find("nonce=\"n1\""), std::string::npos) << auth;
  EXPECT_EQ(Value(_invite, "Call-ID"), Value(first, "Call-ID"));
  EXPECT_EQ(Value(_invite, "From"), Value(first, "From"));
  // The 407 carried the tag "bt" in its To. Equality with the first INVITE proves that this tag
  // was not taken over into the new request.
  EXPECT_EQ(Value(_invite, "To"), Value(first, "To"));
  // A challenge can be answered once. The first re-send cleared the resendable state, so the same
  // response is refused now.
  EXPECT_FALSE(_session->ReSendInvite(_recorder.last.Get(), "secret"));
  EXPECT_TRUE(Logged("This session have not received 401, 407 or 420 or 422 response"));
}

// RFC 3261 8.1.3.4: a 302 sends the INVITE to its Contact.
TEST_F(InviteSessionCallerTest, RedirectedInviteGoesToTheContact) {
  // A second socket, so that the test proves where the INVITE was delivered and not just which URI
  // it names.
  KernelPeer carol(true);
  invitetest::Inbox carolInbox(carol);
  Call(nullptr);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(carol.port);
  Answer("302 Moved Temporarily", "", target);
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_TRUE(_recorder.last);
  // A refused call with no response must not use up the chance to re-send: the next line still
  // succeeds.
  EXPECT_FALSE(_session->ReSendInvite(nullptr, nullptr));
  ASSERT_TRUE(_session->ReSendInvite(_recorder.last.Get(), nullptr));
  std::string again = carolInbox.Next("INVITE ");
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(FirstLine(again), "INVITE " + target + " SIP/2.0");
}

// RFC 3261 12.1: only the INVITE's 2xx confirms a dialog. An UPDATE the callee sends while it
// rings (RFC 3311 5.1), answered 200, leaves the call early: the CANCEL is still the INVITE's
// (RFC 3261 9.1: its Request-URI, To without tag, CSeq number, branch), and the ACK of the
// final refusal too (17.1.1.3), not requests to the callee's Contact as in a confirmed call.
TEST_F(InviteSessionCallerTest, UpdateAnsweredWhileRingingLeavesTheCancelAndAckAsTheInvites) {
  // Each row runs a whole call up to its final response. The steps up to the answered UPDATE are
  // the same, and then either the caller cancels or the callee refuses.
  struct Row {
    const char* name;
    bool cancel;              // the caller cancels; otherwise the callee refuses
    const char* final;        // the INVITE's final response
    const char* closed;       // what the application hears last
  };
  const Row rows[] = {
      {"cancelled", true, "487 Request Terminated", "closed 5 487 5 487"},
      {"refused", false, "486 Busy Here", "closed 5 486 5 486"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A stored INVITE means an earlier row has run. gtest calls SetUp once per test, so the stack
    // and the session are renewed by hand. The recorder is a member and survives this, hence its
    // events are cleared too.
    if (!_invite.empty()) {
      TearDown();
      _recorder.events.clear();
      _invite.clear();
      SetUp();
    }
    invitetest::InDialogRequests requests;
    _session->SetInDialogRequestListener(&requests, nullptr);
    // Taken before the INVITE, so the equal count at the end of the row proves that the call's
    // dialog is gone from the stack as well as from the session.
    uint32_t dialogs = SipStackManager::Get()->GetSipStack()->GetDialogCount();
    Call(nullptr);
    // The callee's Contact is not the Request-URI, so a request sent to it is told apart.
    std::string target = "sip:bob-ua@127.0.0.1:" + std::to_string(_bob.port);
    Answer("180 Ringing", "", target);
    for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
    ASSERT_EQ(_session->GetSessionStatus(), ISS_Early);
    // Sent by the callee, so the INVITE's To, with the tag of the 180, becomes From and the
    // caller's From becomes To. CSeq starts at 1 because each side numbers its own requests.
    std::string update = "UPDATE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n" +
             "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
             ";branch=z9hG4bKearlyupdate\r\nMax-Forwards: 70\r\n" +
             "From: " + Value(_invite, "To") + ";tag=bt\r\nTo: " + Value(_invite, "From") +
             "\r\n" + Line(_invite, "Call-ID") + "\r\nCSeq: 1 UPDATE\r\n" +
             "Contact: <" + target + ">\r\nContent-Length: 0\r\n\r\n";
    _bob.SendTo(_port, update);
    for (int i = 0; i < 300 && requests.requests.empty(); ++i) siptest::PumpOnce();
    ASSERT_EQ(requests.requests.size(), 1u);
    ASSERT_TRUE(_session->SendResponse(requests.requests[0].Get(), 200, Headers({}).Get(),
                                       nullptr));
    ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "1 UPDATE").empty());

    if (row.cancel) {
      // The 180 has already arrived, so this CANCEL goes out at once and does not wait as an
      // earlier one would.
      ASSERT_TRUE(_session->Cancel(nullptr, nullptr));
      std::string cancel = _inbox.Next("CANCEL ");
      ASSERT_FALSE(cancel.empty());
      EXPECT_EQ(FirstLine(cancel), "CANCEL " + _uri + " SIP/2.0");
      EXPECT_EQ(Value(cancel, "To"), Value(_invite, "To")) << cancel;
      EXPECT_EQ(Value(cancel, "Via"), Value(_invite, "Via"));
      EXPECT_EQ(Value(cancel, "CSeq"), CSeqNumber() + " CANCEL");
      // To is built from the INVITE's plus "bt", the tag given in the 180.
      std::string ok = "SIP/2.0 200 OK\r\n" + Line(cancel, "Via") + "\r\n" +
                       Line(cancel, "From") + "\r\n" + Line(_invite, "To") + ";tag=bt\r\n" +
                       Line(cancel, "Call-ID") + "\r\n" + Line(cancel, "CSeq") +
                       "\r\nContent-Length: 0\r\n\r\n";
      _bob.SendTo(_port, ok);
      for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Closing; ++i) {
        siptest::PumpOnce();
      }
    }
    Answer(row.final);
    std::string ack = _inbox.Next("ACK ");
    ASSERT_FALSE(ack.empty());
    // The ACK of a refusal belongs to the INVITE transaction: same Request-URI, number and Via.
    // Had the UPDATE's 200 confirmed the dialog, it would go to the bob-ua target instead.
    EXPECT_EQ(FirstLine(ack), "ACK " + _uri + " SIP/2.0");
    EXPECT_EQ(Value(ack, "CSeq"), CSeqNumber() + " ACK");
    EXPECT_EQ(Value(ack, "Via"), Value(_invite, "Via"));
    // The status is awaited and not a number of events, because the rows differ: the refused call
    // reports its 486 before the close, the cancelled one goes straight to the close.
    for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Terminated; ++i) {
      siptest::PumpOnce();
    }
    ASSERT_FALSE(_recorder.events.empty());
    EXPECT_EQ(_recorder.events.back(), row.closed);
    EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
    EXPECT_EQ(_session->GetDialog(), nullptr);
    EXPECT_EQ(SipStackManager::Get()->GetSipStack()->GetDialogCount(), dialogs);
    EXPECT_TRUE(_inbox.Arrived("BYE ").empty()) << "no call was made";
  }
}

class InviteSessionTimeoutTest : public InviteSessionCallerTest {
 protected:
  // The fake clock is in place before the stack starts, so that its timers run on it from the
  // beginning, and is removed only after the stack has stopped.
  void SetUp() override {
    QH_TestClockInstall(7000000);
    InviteSessionCallerTest::SetUp();
  }
  void TearDown() override {
    InviteSessionCallerTest::TearDown();
    QH_TestClockRemove();
  }
  // Small steps with a pump after each let timers that depend on one another fire in turn; one big
  // jump would skip that. The time is rounded up to full steps, so 250 would advance 300 ms.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
};

TEST_F(InviteSessionTimeoutTest, UnansweredInviteIsReported408AndClosed) {
  // Nobody answers on this port. The INVITE is sent directly because Call would wait for it at
  // _bob.
  int silent = qxtest::FreeLoopbackPort(true);
  ASSERT_TRUE(_session->Invite(("sip:bob@127.0.0.1:" + std::to_string(silent)).c_str(), nullptr,
                               nullptr));
  // The two runs enclose the limit of 32 s: at 31 s nothing may be reported, at 33 s the call must
  // be closed.
  Run(31000);
  EXPECT_TRUE(_recorder.events.empty());
  Run(2000);
  // The listener does get a 408 response object although none came over the network, but the close
  // that follows has no response.
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 408", "closed 5 408 5 -"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Terminated);
}

TEST_F(InviteSessionTimeoutTest, TimeOutAfterAProvisionalResponseIsIgnored) {
  Call(nullptr);
  Answer("183 Session Progress");
  for (int i = 0; i < 300 && _recorder.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(_session->GetSessionStatus(), ISS_Early);
  // The timeout is delivered by hand, with the call's own dialog and transaction, as if it had
  // been raised just before the 183 came in. The call is ringing by then, so it must neither be
  // reported nor close the session.
  _session->OnTimeoutResponse(_session->GetDialog(), _session->GetICT());
  EXPECT_EQ(_recorder.events, std::vector<std::string>({"response 183"}));
  EXPECT_EQ(_session->GetSessionStatus(), ISS_Early);
}

}  // namespace
