// The out-of-dialog manager on loopback with a kernel socket as the peer: what a request
// carries on the wire (From completed, outbound proxy, Call-ID written back), every response
// handed over with the exchange ending at the final one, challenges answered by the manager
// (RFC 3261 22.2: same Call-ID and From, CSeq + 1, To without tag), the made-up 408 after Timer F on
// the fake clock, the automatic answers to stray requests and the request listeners' turn.
#include <gtest/gtest.h>

#include <string>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "OutDialogTestUtil.h"
#include "QH_TestClock.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SipKernelPeer.h"
#include "ZIDAziz/ZIDAziz.h"

namespace {

using outtest::HeaderOf;
using outtest::ResponseTo;
using refertest::Logged;
using refertest::Text;

class OutDialogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_stack.Start());
    _peer.OnlyFrom(_stack.port);
    _manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
    ASSERT_TRUE(_manager->Start());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _manager->Stop();
    _stack.Stop();
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
  }
  VRefPtr<ISipRequest> Request(int method, const char* to) {
    VRefPtr<ISipRequest> r;
    EXPECT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(method, &r));
    if (to) r->AddHeader("To", to);
    return r;
  }
  std::string PeerUri() { return "sip:bob@127.0.0.1:" + std::to_string(_peer.port); }
  VRefPtr<ISipRequest> Message(const char* text, bool withUri = true) {
    VRefPtr<ISipRequest> r = Request(6, ("<" + PeerUri() + ">").c_str());
    if (withUri) r->SetRequestUri(PeerUri().c_str());
    VRefPtr<ISipContents> body;
    EXPECT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateSipContents(&body));
    body->SetContentType("text", "plain");
    body->SetContent(text);
    r->SetContents(body.Get());
    return r;
  }
  // A request from the peer outside any dialog.
  std::string FromPeer(const std::string& method, const std::string& extra = "",
                       const std::string& callId = "out-1") {
    std::string text = method + " sip:alice@127.0.0.1:" + std::to_string(_stack.port) +
                       " SIP/2.0\r\n" + "Via: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(_peer.port) + ";branch=z9hG4bK-" + callId + "\r\n" +
                       "From: <sip:bob@127.0.0.1>;tag=b1\r\n" +
                       "To: <sip:alice@127.0.0.1>\r\n" + "Call-ID: " + callId + "\r\n" +
                       "CSeq: 1 " + method + "\r\n" + "Max-Forwards: 70\r\n" + extra +
                       "Content-Length: 0\r\n\r\n";
    _peer.SendTo(_stack.port, text);
    return text;
  }

  refertest::LoopbackStack _stack;
  siptest::KernelPeer _peer{true};
  IOutDialogManager* _manager = nullptr;
  outtest::ResponseListener _responses;
};

TEST_F(OutDialogManagerTest, ManagerIsOneSingletonReachedFromSlot8AndStartsOnlyOverARunningStack) {
  IOutDialogFactory* factory = IOutDialogFactory::GetOutDialogFactory();
  EXPECT_EQ(g_zidAziz.getOutDialogFactory(), factory);
  EXPECT_EQ(factory->GetOutDialogManager(), _manager);
  EXPECT_TRUE(_manager->IsStarted());
  EXPECT_TRUE(_manager->Start());
  EXPECT_TRUE(Logged("OutDialog Manager is already started"));
  _manager->Stop();
  EXPECT_FALSE(_manager->IsStarted());
  _stack.Stop();
  EXPECT_FALSE(_manager->Start());
  EXPECT_TRUE(Logged("SIP Stack Manager is not yet started."));
  ASSERT_TRUE(_stack.Start());
}

TEST_F(OutDialogManagerTest, RequestsItMayNotSendAreRefusedBeforeAnythingGoesOut) {
  struct Case {
    int method;
    const char* to;
    const char* uri;
    const char* publicUri;
    bool untypedBody;
    const char* line;
  } const cases[] = {
      {-1, "<sip:bob@127.0.0.1>", "sip:bob@127.0.0.1", "sip:alice@example.com", false,
       "Unknown request method"},
      {5, "<sip:bob@127.0.0.1>", "sip:bob@127.0.0.1", "sip:alice@example.com", false,
       "Can't send INVITE or SUBSCRIBE using OutDialogManager"},
      {14, "<sip:bob@127.0.0.1>", "sip:bob@127.0.0.1", "sip:alice@example.com", false,
       "Can't send INVITE or SUBSCRIBE using OutDialogManager"},
      {6, nullptr, "sip:bob@127.0.0.1", "sip:alice@example.com", false, "To header is empty"},
      {6, "<sip:bob@127.0.0.1>", "", "sip:alice@example.com", false, "No Request URI"},
      {6, "<sip:bob@127.0.0.1>", "sip:bob@127.0.0.1", "", false, "MakeFromToValue Error"},
      {6, "<sip:bob@127.0.0.1>", "sip:bob@127.0.0.1", "sip:alice@example.com", true,
       "type or subtype is not set"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    SipStackManager::Get()->GetConfig()->publicUri = c.publicUri;
    VRefPtr<ISipRequest> r = Request(c.method, c.to);
    r->SetRequestUri(c.uri);
    if (c.untypedBody) {
      VRefPtr<ISipContents> body;
      ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateSipContents(&body));
      body->SetContent("hello");
      r->SetContents(body.Get());
    }
    EXPECT_FALSE(_manager->SendRequest(r.Get(), &_responses, nullptr)) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_TRUE(Logged("CheckRequest Fail")) << c.line;
    EXPECT_EQ(_stack.Dialogs(), 0u) << c.line;
  }
  EXPECT_EQ(_peer.Collect(100), "");
  VRefPtr<ISipRequest> r = Message("hi");
  EXPECT_FALSE(_manager->SendRequest(r.Get(), nullptr, nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (listener != NULL)"));
}

TEST_F(OutDialogManagerTest, MessageGoesOutCompletedAndItsResponsesReachTheListenerUntilTheFinalOne) {
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  config->displayName = "Alice";
  config->publicUriParams = "user=phone";
  VRefPtr<ISipRequest> r = Message("hello bob");
  int context = 7;
  ASSERT_TRUE(_manager->SendRequest(r.Get(), &_responses, &context));
  EXPECT_EQ(_stack.Dialogs(), 1u);
  std::string sent = _peer.Next("MESSAGE ");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("MESSAGE " + PeerUri() + " SIP/2.0\r\n", 0), 0u);
  std::string from = HeaderOf(sent, "From");
  EXPECT_EQ(from.rfind("\"Alice\" <sip:alice@example.com;user=phone>;tag=", 0), 0u) << from;
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "text/plain");
  EXPECT_NE(sent.find("\r\n\r\nhello bob"), std::string::npos);
  // The Call-ID that went out is written back into the caller's request.
  EXPECT_EQ(Text(r->GetValue("Call-ID")), HeaderOf(sent, "Call-ID"));

  _peer.SendTo(_stack.port, ResponseTo(sent, "100 Trying"));
  _peer.Collect(100);
  ASSERT_EQ(_responses.heard.size(), 1u);
  EXPECT_EQ(_responses.heard[0].code, 100u);
  EXPECT_EQ(_stack.Dialogs(), 1u);
  _peer.SendTo(_stack.port, ResponseTo(sent, "200 OK"));
  _peer.Collect(100);
  ASSERT_EQ(_responses.heard.size(), 2u);
  EXPECT_EQ(_responses.heard[1].code, 200u);
  EXPECT_EQ(_responses.heard[1].method, 6);
  EXPECT_EQ(_responses.heard[1].callId, HeaderOf(sent, "Call-ID"));
  EXPECT_EQ(_responses.lastContext, &context);
  EXPECT_EQ(_stack.Dialogs(), 0u);
  // A second final response finds nobody.
  _peer.SendTo(_stack.port, ResponseTo(sent, "200 OK"));
  _peer.Collect(100);
  EXPECT_EQ(_responses.heard.size(), 2u);
}

TEST_F(OutDialogManagerTest, EmptyRequestUriSendsToTheOutboundProxy) {
  SipStackManager::Get()->GetConfig()->outboundProxy = PeerUri().c_str();
  VRefPtr<ISipRequest> r = Message("via proxy", false);
  EXPECT_EQ(Text(r->GetRequestUri()), "");
  ASSERT_TRUE(_manager->SendRequest(r.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("Outbound Proxy is set to Request URI"));
  std::string sent = _peer.Next("MESSAGE ");
  EXPECT_EQ(sent.rfind("MESSAGE " + PeerUri() + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(Text(r->GetRequestUri()), PeerUri());
}

// RFC 3261 22.2: a challenged request goes out again with credentials (same Call-ID and From,
// CSeq + 1, To without tag), answered by the manager itself, once per kind of challenge: a
// proxy's 407 and then the server's 401 are both answered, a second 401 is the listener's.
TEST_F(OutDialogManagerTest, ChallengesAreAnsweredByTheManagerOncePerKind) {
  IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
  auth->SetUsername("alice");
  auth->SetPassword("secret");
  VRefPtr<ISipRequest> r = Message("knock");
  ASSERT_TRUE(_manager->SendRequest(r.Get(), &_responses, nullptr));
  std::string first = _peer.Next("MESSAGE ");
  ASSERT_FALSE(first.empty());
  struct Step {
    const char* status;
    const char* challenge;
    const char* credentials;  // the header of the re-send; null: none comes
  } const steps[] = {
      {"407 Proxy Authentication Required",
       "Proxy-Authenticate: Digest realm=\"proxy.example.com\", nonce=\"p1\", algorithm=MD5\r\n",
       "Proxy-Authorization"},
      {"401 Unauthorized",
       "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"abc123\", algorithm=MD5\r\n",
       "Authorization"},
      {"401 Unauthorized",
       "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"abc124\", algorithm=MD5\r\n",
       nullptr},
  };
  std::string sent = first;
  int cseq = std::stoi(HeaderOf(first, "CSeq"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    _peer.SendTo(_stack.port, ResponseTo(sent, step.status, step.challenge));
    if (!step.credentials) {
      EXPECT_EQ(_peer.Collect(100).find("MESSAGE "), std::string::npos) << "not again";
      break;
    }
    std::string again = _peer.Next("MESSAGE ");
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(HeaderOf(again, "Call-ID"), HeaderOf(first, "Call-ID"));
    EXPECT_EQ(HeaderOf(again, "From"), HeaderOf(first, "From"));
    EXPECT_EQ(HeaderOf(again, "To"), HeaderOf(first, "To"));
    EXPECT_EQ(HeaderOf(again, "CSeq"), std::to_string(++cseq) + " MESSAGE");
    std::string credentials = HeaderOf(again, step.credentials);
    EXPECT_EQ(credentials.rfind("Digest ", 0), 0u) << credentials;
    EXPECT_NE(credentials.find("username=\"alice\""), std::string::npos);
    EXPECT_TRUE(_responses.heard.empty()) << "an answered challenge is not the listener's";
    sent = again;
  }
  auth->SetUsername("");
  auth->SetPassword("");
  ASSERT_EQ(_responses.heard.size(), 1u);
  EXPECT_EQ(_responses.heard[0].code, 401u);
  EXPECT_EQ(static_cast<OutDialogManager*>(_manager)->SentCount(), 0u);
  // Only a challenge can be answered so.
  qxplatform::LogCaptureClear();
  SipResponse* made = nullptr;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipResponse(&made));
  VRefPtr<ISipResponse> forbidden(made, true);
  made->SetResponseCode(403);
  EXPECT_FALSE(_manager->ReSendRequest(r.Get(), forbidden.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("Can not resend with this response (403)"));
  made->SetResponseCode(401);
  EXPECT_FALSE(_manager->ReSendRequest(r.Get(), forbidden.Get(), &_responses, nullptr));
  EXPECT_TRUE(Logged("One or more header of mandatories are empty"));
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

// A REGISTER answers its own challenges (its credentials are the registration's), and a
// CANCEL is never sent again (RFC 3261 22.1): the listener has the challenge, nothing goes out.
TEST_F(OutDialogManagerTest, ChallengedRegisterOrCancelIsLeftToTheListener) {
  IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
  auth->SetUsername("alice");
  auth->SetPassword("secret");
  struct Case {
    int method;
    const char* name;
  } const cases[] = {{13, "REGISTER "}, {2, "CANCEL "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _responses.heard.clear();
    VRefPtr<ISipRequest> r = Request(c.method, ("<" + PeerUri() + ">").c_str());
    r->SetRequestUri(PeerUri().c_str());
    ASSERT_TRUE(_manager->SendRequest(r.Get(), &_responses, nullptr));
    std::string first = _peer.Next(c.name);
    ASSERT_FALSE(first.empty());
    _peer.SendTo(_stack.port,
                 ResponseTo(first, "401 Unauthorized",
                            "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"r1\", "
                            "algorithm=MD5\r\n"));
    EXPECT_EQ(_peer.Collect(100).find(c.name), std::string::npos) << "not sent again";
    ASSERT_EQ(_responses.heard.size(), 1u);
    EXPECT_EQ(_responses.heard[0].code, 401u);
    EXPECT_EQ(_stack.Dialogs(), 0u);
  }
  auth->SetUsername("");
  auth->SetPassword("");
}

TEST_F(OutDialogManagerTest, IncomingRequestIsOfferedInTurnUntilAListenerTakesIt) {
  outtest::RequestListener declines(1);
  outtest::RequestListener takes(0);
  int contextA = 1;
  int contextB = 2;
  _manager->AddRequestListener(&declines, &contextA);
  _manager->AddRequestListener(&takes, nullptr);
  // A second registration only replaces the context.
  _manager->AddRequestListener(&takes, &contextB);
  EXPECT_TRUE(Logged("Listener is already exist"));
  OutDialogManager* impl = static_cast<OutDialogManager*>(_manager);
  FromPeer("OPTIONS", "Accept: application/sdp\r\n");
  _peer.Collect(100);
  ASSERT_EQ(declines.offered.size(), 1u);
  ASSERT_EQ(takes.offered.size(), 1u);
  EXPECT_EQ(declines.lastContext, &contextA);
  EXPECT_EQ(takes.lastContext, &contextB);
  EXPECT_EQ(takes.offered[0].Get(), declines.offered[0].Get());
  EXPECT_EQ(takes.offered[0]->GetMethod(), 8);
  EXPECT_EQ(Text(takes.offered[0]->GetValue("Accept")), "application/sdp");
  EXPECT_TRUE(Logged("StopProcessing returned"));
  EXPECT_EQ(impl->ReceivedCount(), 1u) << "one entry however many listeners saw it";
  ASSERT_TRUE(_manager->SendResponse(takes.offered[0].Get(), 200, "Allow", "MESSAGE, OPTIONS",
                                     nullptr));
  std::string answer = _peer.Next("SIP/2.0 ");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_EQ(HeaderOf(answer, "Allow"), "MESSAGE, OPTIONS");
  EXPECT_EQ(HeaderOf(answer, "Call-ID"), "out-1");
  EXPECT_EQ(impl->ReceivedCount(), 0u) << "answered: nothing of it is kept";
  // A request object that was never offered has nothing to answer.
  VRefPtr<ISipRequest> stranger = Request(8, "<sip:alice@127.0.0.1>");
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_manager->SendResponse(stranger.Get(), 200, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("No saved data"));
  EXPECT_TRUE(Logged("DetachReceivedRequest Fail"));

  // A listener may answer from inside the call; without extra header nothing is added.
  _manager->RemoveRequestListener(&declines);
  takes.respond = [&](ISipRequest* request) {
    EXPECT_TRUE(_manager->SendResponse(request, 202, nullptr, nullptr, nullptr));
  };
  FromPeer("MESSAGE", "", "out-2");
  answer = _peer.Next("SIP/2.0 ");
  EXPECT_EQ(answer.rfind("SIP/2.0 202 ", 0), 0u) << answer;
  EXPECT_EQ(HeaderOf(answer, "Call-ID"), "out-2");
  EXPECT_EQ(declines.offered.size(), 1u);
  EXPECT_EQ(impl->ReceivedCount(), 0u);

  // A request every listener declines is the stack's: nothing of it is kept here either.
  takes.respond = nullptr;
  takes.answer = 1;
  FromPeer("OPTIONS", "", "out-3");
  _peer.Collect(100);
  EXPECT_EQ(takes.offered.size(), 3u);
  EXPECT_EQ(impl->ReceivedCount(), 0u);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(OutDialogManagerTest, StrayRequestsAreAnsweredByTheManagerItself) {
  struct Case {
    const char* method;
    const char* extra;
    const char* status;  // null: no answer
  } const cases[] = {
      {"BYE", "", "481"},
      {"CANCEL", "", "481"},
      {"UPDATE", "", "481"},
      {"NOTIFY", "Event: presence\r\nSubscription-State: terminated;reason=timeout\r\n", "200"},
      {"NOTIFY", "Event: presence\r\nSubscription-State: active;expires=60\r\n", "481"},
      {"ACK", "", nullptr},
  };
  outtest::RequestListener takes(0);
  _manager->AddRequestListener(&takes, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    FromPeer(c.method, c.extra, "stray-" + std::to_string(++n));
    if (c.status) {
      std::string answer = _peer.Next("SIP/2.0 ");
      EXPECT_EQ(answer.rfind(std::string("SIP/2.0 ") + c.status + " ", 0), 0u)
          << c.method << "\n" << answer;
    } else {
      EXPECT_EQ(_peer.Collect(100), "") << c.method;
    }
    EXPECT_EQ(_stack.Dialogs(), 0u) << c.method;
  }
  EXPECT_TRUE(takes.offered.empty());
}

TEST_F(OutDialogManagerTest, ListenersMustRegisterAgainAfterARestart) {
  outtest::RequestListener takes(0);
  _manager->AddRequestListener(&takes, nullptr);
  _manager->Stop();
  _manager->AddRequestListener(&takes, nullptr);
  EXPECT_TRUE(Logged("OutDialogManager is not yet started"));
  ASSERT_TRUE(_manager->Start());
  FromPeer("OPTIONS");
  _peer.Collect(100);
  EXPECT_TRUE(takes.offered.empty());
  _manager->AddRequestListener(&takes, nullptr);
  FromPeer("OPTIONS", "", "out-3");
  _peer.Collect(100);
  EXPECT_EQ(takes.offered.size(), 1u);
}

TEST_F(OutDialogManagerTest, AListenerThatIsGoneIsDroppedAndTheNextOneAsked) {
  outtest::RequestListener takes(0);
  {
    outtest::RequestListener gone(0);
    _manager->AddRequestListener(&gone, nullptr);
  }
  _manager->AddRequestListener(&takes, nullptr);
  FromPeer("OPTIONS");
  _peer.Collect(100);
  EXPECT_TRUE(Logged("IOutDialogRequestListener is removed"));
  EXPECT_EQ(takes.offered.size(), 1u);
}

// The stack with the fake clock, the request sent to a port where nobody answers.
class OutDialogTimeoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    ASSERT_TRUE(_stack.Start());
    _manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
    ASSERT_TRUE(_manager->Start());
    _silent = qxtest::FreeLoopbackPort(true);
  }
  void TearDown() override {
    _manager->Stop();
    _stack.Stop();
    QH_TestClockRemove();
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      refertest::PumpOnce();
    }
  }
  refertest::LoopbackStack _stack;
  IOutDialogManager* _manager = nullptr;
  int _silent = 0;
  outtest::ResponseListener _responses;
};

// Timer F: 64 T1 = 32 s (RFC 3261 17.1.2.2).
TEST_F(OutDialogTimeoutTest, UnansweredOptionsIsReported408WithoutHeadersAndItsDialogGoes) {
  VRefPtr<ISipRequest> r;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(8, &r));
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(_silent);
  r->SetRequestUri(uri.c_str());
  r->AddHeader("To", ("<" + uri + ">").c_str());
  ASSERT_TRUE(_manager->SendRequest(r.Get(), &_responses, nullptr));
  Run(31000);
  EXPECT_TRUE(_responses.heard.empty());
  Run(2000);
  ASSERT_EQ(_responses.heard.size(), 1u);
  EXPECT_EQ(_responses.heard[0].code, 408u);
  EXPECT_EQ(_responses.heard[0].method, 8);
  EXPECT_FALSE(_responses.heard[0].headers);
  EXPECT_FALSE(_responses.heard[0].body);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

}  // namespace
