// Requests inside an established call other than those the session takes itself, against a
// kernel UDP peer on loopback that called us: INFO (RFC 6086) and UPDATE (RFC 3311) received
// and answered by the application, sent with their responses routed back to the sender,
// re-sent after 422 with the Min-SE interval (RFC 4028 6), the stack's own 500 to a request
// with a lower CSeq (RFC 3261 12.2.2) reported, and the 5 s sweep (Timer F, fake clock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSession/InviteSession.h"
#include "InviteSessionTestUtil.h"
#include "QH_TestClock.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApiTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

using invitetest::Value;
using siptest::Line;

// rfind with position 0 matches only at the start of a line, so the text is a prefix: "Expire
// value is empty" also accepts a longer line that begins that way. The search covers whatever was
// captured since the last LogCaptureClear().
bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0) return true;
  }
  return false;
}

// Without a CRLF, find returns npos and the whole text comes back.
std::string FirstLine(const std::string& t) { return t.substr(0, t.find("\r\n")); }

// Holds a reference to the incoming session after the callback returns, which keeps it alive for
// the fixture's raw _session pointer. The downcast gives the tests the concrete class, whose
// GetHandler() counts they read.
class Taker : public IInviteSessionListener {
 public:
  int OnSessionIncoming(IInviteSession* session, ISipRequest*, void*) override {
    taken = static_cast<InviteSession*>(session);
    return 0;
  }
  VRefPtr<InviteSession> taken;
};

// Each test starts in a confirmed call that Bob opened with CSeq 5. His later requests therefore
// count up from 6, and a number below 5 is out of order.
class InviteSessionInDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    // Has to follow StartLoopbackStack, which fills in _port.
    _bob.OnlyFrom(_port);
    ASSERT_TRUE(Manager()->Start(false));
    Manager()->AddListener(&_taker, nullptr);
    // _toTag is still empty here, so the INVITE carries no To tag and opens a new dialog instead
    // of addressing an existing one.
    _bob.SendTo(_port, Request("INVITE", 5, ""));
    // The pump count is bounded, so a call that never arrives ends in the assertion below and not
    // in a hang.
    for (int i = 0; i < 300 && !_taker.taken; ++i) siptest::PumpOnce();
    ASSERT_TRUE(_taker.taken);
    _session = _taker.taken.Get();
    // The same pointer is passed as listener and as user data, which lets a test check that the
    // user data comes back unchanged.
    _session->SetInDialogRequestListener(&_requests, &_requests);
    VRefPtr<ISipHeaders> contact = Headers({{"Contact", Contact().c_str()}});
    ASSERT_TRUE(_session->Accept(contact.Get(), nullptr));
    std::string ok = _inbox.Next("SIP/2.0 200", "5 INVITE");
    ASSERT_FALSE(ok.empty());
    std::string to = Value(ok, "To");
    _toTag = to.substr(to.find("tag=") + 4);
    _bob.SendTo(_port, Request("ACK", 5, ""));
    for (int i = 0; i < 300 && _session->GetSessionStatus() != ISS_Confirmed; ++i) {
      siptest::PumpOnce();
    }
    ASSERT_EQ(_session->GetSessionStatus(), ISS_Confirmed);
    // Drops the lines logged while the call was set up, so Logged() sees only what the test itself
    // causes.
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    // The raw pointer is cleared first and then the reference behind it, so the session is let go
    // by the fixture before the manager and the stack stop. The rest is undone in the reverse
    // order of SetUp.
    _session = nullptr;
    _taker.taken = nullptr;
    Manager()->RemoveListener(&_taker);
    Manager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  static IInviteSessionManager* Manager() {
    return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  }
  std::string Contact() { return "<sip:alice@127.0.0.1:" + std::to_string(_port) + ">"; }
  static VRefPtr<ISipHeaders> Headers(
      std::initializer_list<std::pair<const char*, const char*> > list) {
    VRefPtr<ISipHeaders> h;
    EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    for (const auto& each : list) h->AddHeader(each.first, each.second);
    return h;
  }
  // Bob's request in the call (its To tag once the call is answered).
  std::string Request(const std::string& method, int cseq, const std::string& extra,
                      const std::string& body = "") {
    // The branch is built from method and CSeq, for example z9hG4bKINFO6, so each new pair is a
    // transaction of its own; sending the same pair twice would look like a retransmission. Header
    // lines in extra must each end in CRLF, because Content-Length follows directly.
    return method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
           method + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=bobtag\r\n"
           "To: <sip:alice@example.com>" + (_toTag.empty() ? "" : ";tag=" + _toTag) + "\r\n"
           "Call-ID: indialog-1@127.0.0.1\r\nCSeq: " + std::to_string(cseq) + " " + method +
           "\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) + ">\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // Bob's answer to a request the session sent.
  void Reply(const std::string& request, const std::string& status,
             const std::string& extra = "") {
    // Via, From, To, Call-ID and CSeq are copied from the request, since the stack matches a
    // response to its transaction by the Via branch and the CSeq method. The status argument holds
    // both code and reason, and lines in extra need their own CRLF.
    _bob.SendTo(_port, "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" +
                           Line(request, "From") + "\r\n" + Line(request, "To") + "\r\n" +
                           Line(request, "Call-ID") + "\r\n" + Line(request, "CSeq") + "\r\n" +
                           extra + "Content-Length: 0\r\n\r\n");
  }
  // Tests the condition before each pump and gives up silently after 300, so the caller has to
  // check the result afterwards. It stops as soon as the condition holds and so cannot show that
  // nothing more would arrive.
  template <class Condition>
  void PumpUntil(Condition done) {
    for (int i = 0; i < 300 && !done(); ++i) siptest::PumpOnce();
  }
  VRefPtr<ISipRequest> NewRequest(int method, const char* name = nullptr,
                                  const char* value = nullptr) {
    VRefPtr<ISipRequest> request;
    EXPECT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(
        method, &request));
    request->SetHeaders(Headers({}).Get());
    // The value is used only when a name is given; otherwise the request goes out without a header
    // of the test's own.
    if (name) request->AddHeader(name, value);
    return request;
  }

  siptest::KernelPeer _bob{true};
  // Bound to _bob, which must stay declared above it because members are initialised in
  // declaration order.
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  Taker _taker;
  // Borrowed from _taker.taken and valid only as long as that reference is held.
  InviteSession* _session = nullptr;
  std::string _toTag;
  invitetest::InDialogRequests _requests;
  invitetest::InDialogResponses _responses;
};

TEST_F(InviteSessionInDialogTest, ReceivedInfoIsAnsweredOnceByTheApplication) {
  _bob.SendTo(_port, Request("INFO", 6, "Content-Type: application/dtmf-relay\r\n",
                             "Signal=5\r\nDuration=160\r\n"));
  PumpUntil([&] { return !_requests.requests.empty(); });
  ASSERT_EQ(_requests.requests.size(), 1u);
  ISipRequest* info = _requests.requests[0].Get();
  // The interface identifies methods by number: 4 is INFO here, and the other tests use 5 for
  // INVITE, 6 for MESSAGE and 15 for UPDATE.
  EXPECT_EQ(info->GetMethod(), 4);
  EXPECT_EQ(_requests.lastUserData, &_requests);
  ASSERT_NE(info->GetContents(), nullptr);
  EXPECT_EQ(std::string(info->GetContents()->GetContent().GetConstData()),
            "Signal=5\r\nDuration=160\r\n");
  // The request stays counted until a final answer is sent, and this entry is what SendResponse
  // checks its argument against.
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 1u);

  // The same content in another object is not the request received.
  VRefPtr<ISipRequest> lookalike = NewRequest(4);
  EXPECT_FALSE(_session->SendResponse(lookalike.Get(), 200, Headers({}).Get(), nullptr));
  EXPECT_TRUE(Logged("This request cannot be handled in this session"));

  ASSERT_TRUE(_session->SendResponse(info, 200, "X-Note", "seen", nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200", "6 INFO");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "X-Note"), "seen");
  EXPECT_EQ(Value(ok, "Call-ID"), "indialog-1@127.0.0.1");
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 0u);
  // The lookalike already logged the same message, so without this clear the last check would pass
  // on the old line.
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_session->SendResponse(info, 200, Headers({}).Get(), nullptr));
  EXPECT_TRUE(Logged("This request cannot be handled in this session"));
}

// RFC 3311 5.2: an UPDATE outside a session timer is the application's, like any other.
TEST_F(InviteSessionInDialogTest, ReceivedUpdateWithoutRefresherGoesToTheApplication) {
  _bob.SendTo(_port, Request("UPDATE", 6, ""));
  PumpUntil([&] { return !_requests.requests.empty(); });
  ASSERT_EQ(_requests.requests.size(), 1u);
  EXPECT_EQ(_requests.requests[0]->GetMethod(), 15);
  ASSERT_TRUE(_session->SendResponse(_requests.requests[0].Get(), 200, Headers({}).Get(),
                                     nullptr));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "6 UPDATE").empty());
}

TEST_F(InviteSessionInDialogTest, SentInfoReportsEachResponseWithItsOwnRequest) {
  VRefPtr<ISipRequest> info = NewRequest(4, "X-Key", "1");
  int tag = 0;
  // Only the address of tag matters: it has to come back with each response.
  ASSERT_TRUE(_session->SendRequest(info.Get(), &_responses, &tag));
  std::string sent = _inbox.Next("INFO ");
  ASSERT_FALSE(sent.empty());
  // Inside the dialog (RFC 3261 12.2.1.1): the remote target, both tags, the next CSeq.
  EXPECT_EQ(FirstLine(sent), "INFO sip:bob@127.0.0.1:" + std::to_string(_bob.port) + " SIP/2.0");
  EXPECT_EQ(Value(sent, "Call-ID"), "indialog-1@127.0.0.1");
  EXPECT_NE(Value(sent, "To").find("tag=bobtag"), std::string::npos) << sent;
  EXPECT_NE(Value(sent, "From").find("tag=" + _toTag), std::string::npos) << sent;
  EXPECT_EQ(Value(sent, "X-Key"), "1");
  // Cuts the value at the space, so "6 INFO" leaves " INFO" and the number itself stays unchecked.
  EXPECT_EQ(Value(sent, "CSeq").substr(Value(sent, "CSeq").find(' ')), " INFO");
  EXPECT_EQ(_session->GetHandler().SentCount(), 1u);

  Reply(sent, "180 Ringing");
  // Waiting for the 180 before sending the 200 fixes the order of the reports. The provisional
  // response must not end the entry, or the 200 would have no sender to reach.
  PumpUntil([&] { return _responses.seen.size() == 1; });
  Reply(sent, "200 OK");
  PumpUntil([&] { return _responses.seen.size() == 2; });
  // Each entry is the status code followed by the method number of the request.
  EXPECT_EQ(_responses.seen, std::vector<std::string>({"180 4", "200 4"}));
  EXPECT_EQ(_responses.requests, std::vector<ISipRequest*>({info.Get(), info.Get()}));
  EXPECT_EQ(_responses.userDatas, std::vector<void*>({&tag, &tag}));
  EXPECT_EQ(_session->GetHandler().SentCount(), 0u);
  // A repeated final response finds nothing to report to.
  Reply(sent, "200 OK");
  // A fixed number of pumps gives the duplicate time to arrive, as there is no condition to wait
  // for when nothing should happen.
  for (int i = 0; i < 50; ++i) siptest::PumpOnce();
  EXPECT_EQ(_responses.seen.size(), 2u);
}

TEST_F(InviteSessionInDialogTest, SendRequestRefusesInviteAndMissingArguments) {
  VRefPtr<ISipRequest> invite;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(&invite));
  invite->SetMethod(5);
  EXPECT_FALSE(_session->SendRequest(invite.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("INVITE must be sent using Invite()"));
  VRefPtr<ISipRequest> info = NewRequest(4);
  EXPECT_FALSE(_session->SendRequest(info.Get(), nullptr, nullptr));
  EXPECT_FALSE(_session->SendRequest(nullptr, &_responses, nullptr));
  // The INVITE was never received in this session, yet the refusal logged is the one about its
  // method and not the one about an unknown request.
  EXPECT_FALSE(_session->SendResponse(invite.Get(), 200, Headers({}).Get(), nullptr));
  EXPECT_TRUE(Logged("INVITE response must be sent using Provision(), Accept(), Unavailable()..."));
  EXPECT_EQ(_session->GetHandler().SentCount(), 0u);
}

// RFC 4028 6 and 7.4: after 422 the request goes again with the Min-SE interval and a Min-SE
// header of that value.
TEST_F(InviteSessionInDialogTest, UpdateRefused422GoesAgainWithTheMinSeInterval) {
  VRefPtr<ISipRequest> update = NewRequest(15, "Session-Expires", "90;refresher=uac");
  ASSERT_TRUE(_session->SendRequest(update.Get(), &_responses, nullptr));
  std::string first = _inbox.Next("UPDATE ");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Value(first, "Session-Expires"), "90;refresher=uac");
  Reply(first, "422 Session Interval Too Small", "Min-SE: 1800\r\n");
  PumpUntil([&] { return !_responses.seen.empty(); });
  ASSERT_EQ(_responses.seen, std::vector<std::string>({"422 15"}));

  ASSERT_TRUE(_session->ResendRequest(update.Get(), _responses.last.Get(), &_responses, nullptr));
  std::string again = _inbox.Next("UPDATE ");
  ASSERT_FALSE(again.empty());
  // Only the interval is replaced, 90 by 1800; the refresher parameter is carried over.
  EXPECT_EQ(Value(again, "Session-Expires"), "1800;refresher=uac");
  EXPECT_EQ(Value(again, "Min-SE"), "1800");
  // The second attempt is a new transaction in the dialog. Comparing whole values is enough
  // because the method part is the same in both.
  EXPECT_NE(Value(again, "CSeq"), Value(first, "CSeq"));
  Reply(again, "200 OK", "Session-Expires: 1800;refresher=uac\r\nRequire: timer\r\n");
  PumpUntil([&] { return _responses.seen.size() == 2; });
  EXPECT_EQ(_responses.seen.back(), "200 15");

  // Only a refusal that can be mended is re-sent.
  VRefPtr<ISipRequest> info = NewRequest(4);
  // The last response is now the 200. The INFO would be refused for its method too, but the log
  // line shows that the status is what gets reported.
  EXPECT_FALSE(_session->ResendRequest(info.Get(), _responses.last.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("Can not resend with this response (200)"));
}

TEST_F(InviteSessionInDialogTest, ResendRequestRefusesWhatItCannotMend) {
  VRefPtr<ISipRequest> update = NewRequest(15, "Session-Expires", "90");
  ASSERT_TRUE(_session->SendRequest(update.Get(), &_responses, nullptr));
  std::string first = _inbox.Next("UPDATE ");
  // This 422 has no Min-SE header, so there is no interval to retry with.
  Reply(first, "422 Session Interval Too Small");
  PumpUntil([&] { return !_responses.seen.empty(); });
  ASSERT_TRUE(_responses.last);
  EXPECT_FALSE(_session->ResendRequest(update.Get(), _responses.last.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("Expire value is empty"));
  VRefPtr<ISipRequest> info = NewRequest(4);
  // The status is 422 this time, so the refusal comes from the method.
  EXPECT_FALSE(_session->ResendRequest(info.Get(), _responses.last.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("Only UPDATE request can be applied"));

  VRefPtr<ISipRequest> message = NewRequest(6);
  ASSERT_TRUE(_session->SendRequest(message.Get(), &_responses, nullptr));
  std::string sent = _inbox.Next("MESSAGE ");
  Reply(sent, "403 Forbidden");
  // The 422 from above is still in the list, so the 403 is the second entry.
  PumpUntil([&] { return _responses.seen.size() == 2; });
  EXPECT_FALSE(_session->ResendRequest(message.Get(), _responses.last.Get(), &_responses,
                                       nullptr));
  EXPECT_TRUE(Logged("Can not resend with this response (403)"));
}

// RFC 3261 12.2.2: a CSeq below the last one is answered 500 by the stack, and the
// application is told.
TEST_F(InviteSessionInDialogTest, RequestWithALowerCSeqIsReportedAsRefused) {
  // 2 is below the 5 of the INVITE that opened the dialog.
  _bob.SendTo(_port, Request("INFO", 2, ""));
  std::string refused = _inbox.Next("SIP/2.0 500", "2 INFO");
  ASSERT_FALSE(refused.empty());
  PumpUntil([&] { return !_requests.errors.empty(); });
  // The entry reads method number, then CSeq: INFO with 2.
  EXPECT_EQ(_requests.errors, std::vector<std::string>({"4 2"}));
  EXPECT_TRUE(_requests.requests.empty());
  // Called directly with no dialog: the call is logged and the listener hears nothing, so the
  // error count stays at 1.
  _session->OnReceiveErrRequest(nullptr, 4, 1);
  EXPECT_TRUE(Logged("<Bad Param> (dialog != NULL)"));
  EXPECT_EQ(_requests.errors.size(), 1u);
}

class InviteSessionInDialogSweepTest : public InviteSessionInDialogTest {
 protected:
  void SetUp() override {
    // The fake clock goes in before the stack starts, so that timers are set on it from the
    // beginning, and comes out only after the stack has stopped.
    QH_TestClockInstall(9000000);
    InviteSessionInDialogTest::SetUp();
  }
  void TearDown() override {
    InviteSessionInDialogTest::TearDown();
    QH_TestClockRemove();
  }
  // Advances in 250 ms steps and pumps after each, so timers fire near their due time and not all
  // at once after one big jump. Run(1500) makes six steps.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 250) {
      QH_TestClockAdvance(250);
      siptest::PumpOnce();
    }
  }
};

// An unanswered request stays while nothing is sent; once a response goes out the sweep runs
// every 5 s and lets it go at the eighth pass (Timer F 32 s counted down by 5 s).
TEST_F(InviteSessionInDialogSweepTest, UnansweredRequestIsLetGoEightSweepsAfterTheTimerStarts) {
  _bob.SendTo(_port, Request("INFO", 6, ""));
  PumpUntil([&] { return !_requests.requests.empty(); });
  ASSERT_EQ(_requests.requests.size(), 1u);
  // 45 s is longer than eight sweeps of 5 s, so the request still being held shows that no sweep
  // is running yet.
  Run(45000);
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 1u);

  _bob.SendTo(_port, Request("INFO", 7, ""));
  PumpUntil([&] { return _requests.requests.size() == 2; });
  // Answering the second request starts the sweep, while the first one stays unanswered and is
  // what the sweep acts on.
  ASSERT_TRUE(_session->SendResponse(_requests.requests[1].Get(), 200, Headers({}).Get(),
                                     nullptr));
  // At 39 s seven sweeps have run, the last at 35 s. The 1.5 s that follow pass the eighth at 40
  // s.
  Run(39000);
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 1u);
  Run(1500);
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 0u);
  EXPECT_TRUE(Logged("Received NIST released due to timeout"));
  // Once released, the request can no longer be answered.
  EXPECT_FALSE(_session->SendResponse(_requests.requests[0].Get(), 200, Headers({}).Get(),
                                      nullptr));
}

TEST_F(InviteSessionInDialogSweepTest, AnswerWhileTheSweepRunsDoesNotPutItOff) {
  for (int cseq = 6; cseq <= 7; ++cseq) _bob.SendTo(_port, Request("INFO", cseq, ""));
  PumpUntil([&] { return _requests.requests.size() == 2; });
  ASSERT_EQ(_requests.requests.size(), 2u);
  // Starts the sweep; the request with CSeq 6 is left waiting for it.
  ASSERT_TRUE(_session->SendResponse(_requests.requests[1].Get(), 200, Headers({}).Get(),
                                     nullptr));
  Run(3000);
  _bob.SendTo(_port, Request("INFO", 8, ""));
  PumpUntil([&] { return _requests.requests.size() == 3; });
  ASSERT_TRUE(_session->SendResponse(_requests.requests[2].Get(), 200, Headers({}).Get(),
                                     nullptr));
  // 3 s and 36 s make 39 s since the first answer but only 36 s since the second. After 1.5 s more
  // the first count passes 40 s while the second stands at 37.5 s, so a restarted timer would
  // still hold the request.
  Run(36000);
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 1u);
  Run(1500);
  EXPECT_EQ(_session->GetHandler().ReceivedCount(), 0u) << "the first arming's eighth sweep";
}

// RFC 3261 17.1.2.2: Timer F ends an unanswered request; its sender hears 408.
TEST_F(InviteSessionInDialogSweepTest, UnansweredSentRequestIsReported408) {
  VRefPtr<ISipRequest> info = NewRequest(4);
  ASSERT_TRUE(_session->SendRequest(info.Get(), &_responses, nullptr));
  // 31 s is just short of the 32 s of Timer F, and the next 2 s pass it. Bob never replies, so the
  // 408 comes from the sending side.
  Run(31000);
  EXPECT_TRUE(_responses.seen.empty());
  Run(2000);
  EXPECT_EQ(_responses.seen, std::vector<std::string>({"408 4"}));
  EXPECT_EQ(_responses.requests, std::vector<ISipRequest*>({info.Get()}));
  EXPECT_EQ(_session->GetHandler().SentCount(), 0u);
}

}  // namespace
