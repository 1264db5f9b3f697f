// The messaging engine (RFC 3428 pager mode) on loopback with a kernel socket as the peer: the
// MESSAGE as it goes out (headers in order, text/plain body), every response handed to the
// listener with the sender's cookie, the 408 of an unanswered MESSAGE on the fake clock (RFC
// 3261 Timer F, 64*T1), received MESSAGEs answered 200 and their sender read from From or
// Reply-To, and the same against sipp as the sending and the answering peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "MessageEngine/TsMessageEngineApi.h"
#include "MessageManager.h"
#include "QH_TestClock.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SippRun.h"

namespace {

using enginetest::Body;
using enginetest::Contains;
using enginetest::HeaderOf;
using enginetest::Logged;
using enginetest::ResponseTo;

struct Received {
  std::string from;
  std::string text;
};

class RecordingListener : public TsMessageListener {
 public:
  void OnSendMessage(int code, void* userData) override {
    codes.push_back(code);
    cookies.push_back(userData);
  }
  void OnReceiveMessage(const char* from, const char* text) override {
    received.push_back({from ? from : "(null)", text ? text : "(null)"});
  }
  std::vector<int> codes;
  std::vector<void*> cookies;
  std::vector<Received> received;
};

class MessageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_sip.Start());
    _engine = TsMessageEngineFactory::GetMessageEngineApi();
    _engine->SetMessageListener(&_listener);
    ASSERT_TRUE(_engine->Start());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _engine->Stop();
    _config.Clear();
    _sip.Stop();
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
  }
  void Pump(int n = 30) {
    for (int i = 0; i < n; ++i) siptest::PumpOnce();
  }

  enginetest::StackFixture _sip;
  enginetest::ConfigValues _config;
  TsMessageEngineApi* _engine = nullptr;
  RecordingListener _listener;
};

TEST_F(MessageManagerTest, FactoryGivesOneEngineAndStartingTwiceRegistersOnce) {
  EXPECT_EQ(TsMessageEngineFactory::GetMessageEngineApi(), _engine);
  EXPECT_TRUE(_engine->IsStarted());
  EXPECT_TRUE(_engine->Start());
  EXPECT_TRUE(Contains("Message engine already started"));
  EXPECT_TRUE(_engine->Stop());
  EXPECT_FALSE(_engine->IsStarted());
  // One Stop removes the single registration: a MESSAGE now finds no taker in us.
  _sip.FromPeer("MESSAGE", "after-stop", "<sip:bob@127.0.0.1>;tag=b1",
                "Content-Type: text/plain\r\n", "hi");
  EXPECT_EQ(_sip.peer.Collect(300).find("SIP/2.0 200"), std::string::npos);
  EXPECT_TRUE(_listener.received.empty());
  EXPECT_TRUE(_engine->Stop());
  EXPECT_TRUE(_engine->Start());
}

TEST_F(MessageManagerTest, MessageCarriesItsHeadersInOrderAndResponsesReachTheListener) {
  SipStackManager::Get()->GetConfig()->userAgent = "Quorvix-Test/1.0";
  std::string to = _sip.PeerUri();
  int cookie = 7;
  ASSERT_EQ(_engine->SendMessageIce(to.c_str(), "Watson, come here.", &cookie), 0);
  std::string wire = _sip.peer.Next("MESSAGE ");
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.rfind("MESSAGE " + to + " SIP/2.0\r\n", 0), 0u) << wire;
  EXPECT_EQ(HeaderOf(wire, "To"), "<" + to + ">");
  EXPECT_EQ(HeaderOf(wire, "P-Preferred-Identity"), "<sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(wire, "User-Agent"), "Quorvix-Test/1.0");
  EXPECT_EQ(HeaderOf(wire, "Content-Type"), "text/plain");
  EXPECT_EQ(HeaderOf(wire, "Reply-To"), "");
  EXPECT_EQ(Body(wire), "Watson, come here.");
  // The stack leaves Contact off a MESSAGE, which starts no dialog (RFC 3428 4).
  EXPECT_EQ(HeaderOf(wire, "Contact"), "");

  _sip.peer.SendTo(_sip.stack.port, ResponseTo(wire, "100 Trying"));
  _sip.peer.SendTo(_sip.stack.port, ResponseTo(wire, "202 Accepted"));
  Pump();
  EXPECT_EQ(_listener.codes, (std::vector<int>{100, 202}));
  ASSERT_EQ(_listener.cookies.size(), 2u);
  EXPECT_EQ(_listener.cookies[1], &cookie);
}

TEST_F(MessageManagerTest, ConfiguredPreferredIdentityIsSentAsItStands) {
  _config.Set("IM", "P_Preferred_Identity", "sip:+15551234@example.com");
  SipStackManager::Get()->GetConfig()->userAgent = "";
  std::string to = _sip.PeerUri();
  ASSERT_EQ(_engine->SendMessageIce(to.c_str(), "x", nullptr), 0);
  std::string wire = _sip.peer.Next("MESSAGE ");
  EXPECT_EQ(HeaderOf(wire, "P-Preferred-Identity"), "sip:+15551234@example.com");
  EXPECT_EQ(HeaderOf(wire, "User-Agent"), "");
}

// The header list as the engine fills it: To, Reply-To, P-Preferred-Identity, User-Agent and
// the stack's Contact with its parameters, in that order.
TEST_F(MessageManagerTest, HeaderListHoldsTheContactWithItsParametersLast) {
  SipStackManager::Get()->GetConfig()->userAgent = "UA/2";
  ASSERT_TRUE(ISipFactory::GetSipFactory()->GetSipStackManager()->SetContact(
      "\"Alice\" <sip:alice@192.0.2.1:5062>;+sip.instance=\"<urn:uuid:1>\";reg-id=1"));
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateSipHeaders(&headers));
  MessageManager* manager = static_cast<MessageManager*>(_engine);
  ASSERT_TRUE(manager->CreateMessageHeader(headers.Get(), "sip:bob@b.example", "<sip:r@b.example>"));
  std::vector<std::pair<std::string, std::string> > got;
  for (int i = 0; i < headers->GetHeaderCount(); ++i) {
    got.emplace_back(enginetest::Text(headers->GetHeader(i)), enginetest::Text(headers->GetValue(i)));
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string> >{
                     {"To", "sip:bob@b.example"},
                     {"Reply-To", "<sip:r@b.example>"},
                     {"P-Preferred-Identity", "<sip:alice@example.com>"},
                     {"User-Agent", "UA/2"},
                     {"Contact", "\"Alice\" <sip:alice@192.0.2.1:5062>;+sip.instance=\"<urn:uuid:1>\";reg-id=1"}}));
}

TEST_F(MessageManagerTest, EmptyRecipientOrTextIsRefusedAndNothingIsSent) {
  struct Case {
    const char* to;
    const char* text;
    const char* line;
  } const cases[] = {
      {nullptr, "x", "<Bad Param> (receipientList != NULL && receipientList[0] != '\\0')"},
      {"", "x", "<Bad Param> (receipientList != NULL && receipientList[0] != '\\0')"},
      {"sip:bob@127.0.0.1", nullptr, "<Bad Param> (msg != NULL && msg[0] != '\\0')"},
      {"sip:bob@127.0.0.1", "", "<Bad Param> (msg != NULL && msg[0] != '\\0')"},
  };
  for (const auto& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(_engine->SendMessageIce(c.to, c.text, nullptr), -2);
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

TEST_F(MessageManagerTest, WithoutIdentityOrPublicUriTheMessageIsNotBuilt) {
  SipStackManager::Get()->GetConfig()->publicUri = "";
  EXPECT_EQ(_engine->SendMessageIce(_sip.PeerUri().c_str(), "x", nullptr), -1);
  EXPECT_TRUE(Contains("Public uri is not found."));
  SipStackManager::Get()->GetConfig()->publicUri = "sip:alice@example.com";
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

TEST_F(MessageManagerTest, ReceivedMessageIsAnswered200AndItsSenderIsTheBareAddress) {
  struct Case {
    const char* from;
    const char* replyTo;  // nullptr: none
    const char* sender;
  } const cases[] = {
      {"\"Bob\" <sip:bob@biloxi.example.com>;tag=49583", nullptr, "sip:bob@biloxi.example.com"},
      {"\"Bob\" <sip:bob@biloxi.example.com>;tag=49583", "\"Carol\" <sip:carol@chicago.example.com>",
       "sip:carol@chicago.example.com"},
      // RFC 3261 20.10: without angle brackets the tag belongs to the header, not the URI.
      {"sip:bob@biloxi.example.com;tag=49583", nullptr, "sip:bob@biloxi.example.com"},
  };
  int n = 0;
  for (const auto& c : cases) {
    _listener.received.clear();
    std::string extra = "Content-Type: text/plain\r\n";
    if (c.replyTo) extra += std::string("Reply-To: ") + c.replyTo + "\r\n";
    _sip.FromPeer("MESSAGE", "in-" + std::to_string(++n), c.from, extra, "Hello");
    std::string answer = _sip.peer.Next("SIP/2.0 ");
    EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
    ASSERT_EQ(_listener.received.size(), 1u) << c.from;
    EXPECT_EQ(_listener.received[0].from, c.sender);
    EXPECT_EQ(_listener.received[0].text, "Hello");
  }
}

TEST_F(MessageManagerTest, ReceivedMessageIsAnsweredEvenWithoutAListener) {
  RecordingListener* gone = new RecordingListener;
  _engine->SetMessageListener(gone);
  delete gone;
  _engine->SetMessageListener(nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (listener)"));
  _sip.FromPeer("MESSAGE", "nolistener", "<sip:bob@127.0.0.1>;tag=b1",
                "Content-Type: text/plain\r\n", "Hello");
  std::string answer = _sip.peer.Next("SIP/2.0 ");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_TRUE(Contains("TsMessageListener is NULL"));
  _engine->SetMessageListener(&_listener);
}

// A From value that reaches the engine without angle brackets is passed on whole.
TEST_F(MessageManagerTest, SenderWithoutAngleBracketsIsPassedOnWhole) {
  VRefPtr<ISipRequest> message;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(6, &message));
  message->AddHeader("From", "sip:bob@biloxi.example.com;tag=49583");
  EXPECT_EQ(static_cast<MessageManager*>(_engine)->OnReceiveRequest(message.Get(), nullptr), 0);
  ASSERT_EQ(_listener.received.size(), 1u);
  EXPECT_EQ(_listener.received[0].from, "sip:bob@biloxi.example.com;tag=49583");
  EXPECT_EQ(_listener.received[0].text, "");
}

TEST_F(MessageManagerTest, OtherRequestsAreLeftToOtherListeners) {
  VRefPtr<ISipRequest> options;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(8, &options));
  MessageManager* manager = static_cast<MessageManager*>(_engine);
  EXPECT_EQ(manager->OnReceiveRequest(options.Get(), nullptr), 1);
  EXPECT_EQ(manager->OnReceiveRequest(nullptr, nullptr), 1);
  // A response to anything but a MESSAGE is not reported.
  manager->OnReceiveResponse(options.Get(), nullptr, nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (response)"));
  EXPECT_TRUE(_listener.codes.empty());
}

class MessageTimeoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(7000000);
    ASSERT_TRUE(_sip.Start());
    _engine = TsMessageEngineFactory::GetMessageEngineApi();
    _engine->SetMessageListener(&_listener);
  }
  void TearDown() override {
    _sip.Stop();
    QH_TestClockRemove();
  }
  enginetest::StackFixture _sip;
  TsMessageEngineApi* _engine = nullptr;
  RecordingListener _listener;
};

TEST_F(MessageTimeoutTest, UnansweredMessageIsReported408WithItsCookieAfter64T1) {
  int silent = qxtest::FreeLoopbackPort(true);
  std::string to = "sip:bob@127.0.0.1:" + std::to_string(silent);
  int cookie = 3;
  ASSERT_EQ(_engine->SendMessageIce(to.c_str(), "anyone?", &cookie), 0);
  for (int t = 0; t < 31000; t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  EXPECT_TRUE(_listener.codes.empty());
  for (int t = 0; t < 2000; t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  EXPECT_EQ(_listener.codes, (std::vector<int>{408}));
  ASSERT_EQ(_listener.cookies.size(), 1u);
  EXPECT_EQ(_listener.cookies[0], &cookie);
}

// sipp as the other user agent: it answers our MESSAGE 200 (its scenario checks the body and
// the P-Preferred-Identity), then sends one and expects our 200.
class MessageManagerSippTest : public MessageManagerTest {};

TEST_F(MessageManagerSippTest, SippReceivesOurMessageAndOursIsAnsweredBySipp) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  std::string to = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
  int status = siptest::RunSipp("../../../Engine/MessageEngine", "message_uas", sippPort, 0,
                                [&] { ASSERT_EQ(_engine->SendMessageIce(to.c_str(), "ping", nullptr), 0); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(_listener.codes, (std::vector<int>{200}));

  _listener.received.clear();
  status = siptest::RunSipp("../../../Engine/MessageEngine", "message_uac", sippPort,
                            _sip.stack.port, nullptr);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(_listener.received.size(), 1u);
  EXPECT_EQ(_listener.received[0].from, "sip:sipp@127.0.0.1:" + std::to_string(sippPort));
  // sipp ends each line of its message with CRLF.
  EXPECT_EQ(_listener.received[0].text, "pong\r\n");
}

}  // namespace
