// The stack's last steps before the transport, checked on the bytes that reach a kernel
// socket on loopback: common headers, the User-Agent the sending listener asks for (RFC 3261
// 20.41 grammar), the Contact of a response without one, and the stopped stack.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipMessageSendingListener.h"
#include "SipApiTestUtil.h"
#include "SipKernelPeer.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"

namespace {

using siptest::KernelPeer;
using siptest::Line;
using siptest::Logged;
using siptest::RequestOf;
using siptest::ResponseOf;

class UserAgent : public ISipMessageSendingListener {
 public:
  void OnSipMessageWillSend(const SipMessageInfo* info, VString& userAgent) override {
    last = *info;
    ++calls;
    userAgent = answer.c_str();
  }
  std::string answer;
  SipMessageInfo last;
  int calls = 0;
};

class SipStackSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _stack = SipStackManager::Get()->GetSipStack();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  // A request to the peer, its Via naming the peer too (so its responses go there).
  std::string Text(const std::string& method, KernelPeer& peer, const std::string& body = "") {
    std::string p = std::to_string(peer.port), n = std::to_string(++_n);
    return method + " sip:bob@127.0.0.1:" + p + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + p + ";branch=z9hG4bK" + method + n +
           "\r\nMax-Forwards: 70\r\nFrom: \"Alice\" <sip:alice@example.com>;tag=a1\r\n"
           "To: <sip:bob@example.com>\r\nCall-ID: send-" + n + "\r\n"
           "CSeq: 1 " + method + "\r\n" +
           (body.empty() ? "Content-Length: 0\r\n\r\n"
                         : "Content-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  std::string SendRequest(const std::string& method, KernelPeer& peer, const std::string& body = "") {
    EXPECT_TRUE(_stack->SendRequest(RequestOf(Text(method, peer, body)).Get()));
    return peer.Next(method + " ");
  }
  std::string SendResponse(int code, const std::string& method, KernelPeer& peer) {
    VRefPtr<IKorvaneResponse> response;
    EXPECT_TRUE(RequestOf(Text(method, peer))->CreateResponse(code, &response));
    EXPECT_TRUE(_stack->SendResponse(response.Get()));
    return peer.Next("SIP/2.0 " + std::to_string(code));
  }

  SipStack* _stack = nullptr;
  int _port = 0;
  int _n = 0;
};

TEST_F(SipStackSendTest, CommonHeadersGoIntoTheirKindOfMessageOnly) {
  KernelPeer peer(true);
  _stack->AddCommonRequestHeaders("P-Request", "one");
  _stack->AddCommonResponseHeaders("P-Response", "two");
  std::string request = SendRequest("OPTIONS", peer);
  EXPECT_EQ(Line(request, "P-Request"), "P-Request: one") << request;
  EXPECT_EQ(Line(request, "P-Response"), "") << request;
  EXPECT_EQ(Line(request, "User-Agent"), "") << "no sending listener: no User-Agent";
  std::string response = SendResponse(200, "OPTIONS", peer);
  EXPECT_EQ(Line(response, "P-Response"), "P-Response: two") << response;
  EXPECT_EQ(Line(response, "P-Request"), "") << response;
}

TEST_F(SipStackSendTest, UserAgentValuesFollowTheGrammar) {
  struct Case {
    const char* value;
    bool valid;
  } const cases[] = {
      {"Softphone/2.1 (Linux; x86) engine/7", true},
      {"quoted \\\"pair\\\" inside", true},
      {"a\\backslash pair", true},
      {"ends in a backslash\\", false},
      {"tab\there", false},
      {"line\nfeed", false},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", true},  // three 3-byte UTF-8 characters
      {"cut short \xe6\x97", false},
      {"\x01control", false},
  };
  for (const Case& c : cases) EXPECT_EQ(_stack->CheckUserAgentABNF(c.value), c.valid) << c.value;
}

TEST_F(SipStackSendTest, SendingListenerSeesTheMessageAndGivesAValidUserAgent) {
  KernelPeer peer(true);
  UserAgent listener;
  _stack->SetSipMessageSendingListener(&listener);
  listener.answer = "Softphone/2.1 (test)";
  std::string sent = SendRequest("MESSAGE", peer, "hello");
  EXPECT_EQ(Line(sent, "User-Agent"), "User-Agent: Softphone/2.1 (test)") << sent;
  EXPECT_EQ(listener.last.code, 0);
  EXPECT_EQ(listener.last.method, 6);
  EXPECT_NE(std::string(listener.last.from.GetConstData()).find("sip:alice@example.com"),
            std::string::npos);
  EXPECT_STREQ(listener.last.to, "sip:bob@example.com");
  EXPECT_NE(std::string(listener.last.body.GetConstData()).find("hello"), std::string::npos);

  listener.answer = "bad\tvalue";
  sent = SendRequest("OPTIONS", peer);
  EXPECT_FALSE(sent.empty()) << "sent without the refused value";
  EXPECT_EQ(Line(sent, "User-Agent"), "") << sent;
  EXPECT_TRUE(Logged("inserted user-agent value is against the ABNF rule"));

  listener.answer = "Responder/1";
  sent = SendResponse(486, "INVITE", peer);
  EXPECT_EQ(Line(sent, "User-Agent"), "User-Agent: Responder/1") << sent;
  EXPECT_EQ(listener.last.code, 486);
  EXPECT_EQ(listener.last.method, 5) << "the CSeq method of a response";
}

TEST_F(SipStackSendTest, GoneSendingListenerIsSkippedAndTheMessageStillLeaves) {
  KernelPeer peer(true);
  {
    UserAgent gone;
    _stack->SetSipMessageSendingListener(&gone);
  }
  std::string sent = SendRequest("OPTIONS", peer);
  EXPECT_FALSE(sent.empty());
  EXPECT_TRUE(Logged("ISipMessageSendingListener is removed"));
}

TEST_F(SipStackSendTest, ResponsesWithoutContactGetOneFromThePublicUser) {
  std::string local = "127.0.0.1:" + std::to_string(_port);
  struct Case {
    const char* publicUri;
    int code;
    const char* method;
    std::string contact;  // empty: none
  } const cases[] = {
      {"sip:alice@example.com", 200, "INVITE", "Contact: <sip:alice@" + local + ">"},
      {"sip:alice@example.com", 200, "MESSAGE", ""},
      {"sip:alice@example.com", 486, "MESSAGE", "Contact: <sip:alice@" + local + ">"},
      {"tel:+15551234", 180, "INVITE", "Contact: <sip:+15551234@" + local + ">"},
      {"carol", 200, "SUBSCRIBE", "Contact: <sip:carol@" + local + ">"},
  };
  for (const Case& c : cases) {
    KernelPeer peer(true);
    ASSERT_TRUE(_stack->SetMyPublicUri(c.publicUri));
    std::string sent = SendResponse(c.code, c.method, peer);
    EXPECT_EQ(Line(sent, "Contact"), c.contact) << c.publicUri << " " << c.code << " " << c.method
                                                << ":\n" << sent;
  }
}

TEST_F(SipStackSendTest, StoppedStackSendsNothing) {
  KernelPeer peer(true);
  VRefPtr<IKorvaneRequest> request = RequestOf(Text("OPTIONS", peer));
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(request->CreateResponse(200, &response));
  VRefPtr<SipStack> stack(_stack);
  SipStackManager::Get()->Stop();
  EXPECT_FALSE(stack->SendRequest(request.Get()));
  EXPECT_FALSE(stack->SendResponse(response.Get()));
  EXPECT_EQ(siptest::CountLogged("Stack State is STOP(localAddr & outboundProxy is NULL)"), 2);
}

// Test peers of every process on the machine bind port 0 at the same time: each gets a port
// of its own, or one would take the datagrams meant for another.
TEST(KernelPeerTest, UdpPeersOpenAtOnceEachHaveTheirOwnPort) {
  std::vector<std::unique_ptr<KernelPeer> > peers;
  std::set<int> ports;
  for (int i = 0; i < 700; ++i) {
    peers.emplace_back(new KernelPeer(true));
    ports.insert(peers.back()->port);
  }
  EXPECT_EQ(ports.size(), peers.size());
}

TEST_F(SipStackSendTest, KernelPeerKeepsOnlyWhatComesFromTheStack) {
  KernelPeer peer(true), stranger(true);
  peer.OnlyFrom(_port);
  stranger.SendTo(peer.port, "SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(peer.Collect(100), "");
  EXPECT_FALSE(SendRequest("OPTIONS", peer).empty());
}

}  // namespace
