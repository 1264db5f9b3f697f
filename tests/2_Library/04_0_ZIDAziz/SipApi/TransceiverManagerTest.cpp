// The transceiver manager's routing, checked on the bytes that reach kernel sockets on
// loopback: transport by size and by configuration, outbound proxy, sips, responses by their
// top Via, the 482 to a loop and the automatic 100.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ITransceiverManagerListener.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "QH_TestClock.h"
#include "SipApiTestUtil.h"
#include "KorvaneApi/ISipRouteList.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipKernelPeer.h"
#include "SipTcpTestUtil.h"
#include "TestPeers.h"
#include "TransceiverManager.h"

namespace {

using siptest::KernelPeer;

using siptest::Logged;

// The stack's side: answers every request but ACK with 200 through the manager.
class StackStub : public ITransceiverManagerListener {
 public:
  explicit StackStub(TransceiverManager* m) : _m(m) {}
  void OnInputRequest(IKorvaneRequest* request) override {
    ++requests;
    VRefPtr<ISipMessage> message;
    if (request->get_SipMessage(&message)) {
      VRefPtr<ISipID> id;
      int method = -1;
      if (message->get_SipID(&id) && id->get_Method(&method) && method == ISipMethod::ACK) return;
    }
    VRefPtr<IKorvaneResponse> response;
    if (request->CreateResponse(200, &response)) _m->SendResponse(response.Get());
  }
  void OnTimeoutRequest(IKorvaneRequest*) override {}
  void OnTimeoutReliableResponse(IKorvaneResponse*) override {}
  void OnInputResponse(IKorvaneResponse*) override { ++responses; }
  void OnSendErrRequest(IKorvaneRequest*) override {}
  void OnSendErrReliableResponse(IKorvaneResponse*) override {}
  int requests = 0;
  int responses = 0;

 private:
  TransceiverManager* _m;
};

std::string Request(const std::string& method, const std::string& uri, const std::string& callId,
                    size_t padding = 0) {
  return method + " " + uri + " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.99:5060;branch=z9hG4bK-first-" + callId + "\r\n"
         "Max-Forwards: 70\r\nFrom: <sip:us@127.0.0.1>;tag=f" + callId + "\r\n"
         "To: <sip:them@example.com>\r\nCall-ID: " + callId + "\r\nCSeq: 1 " + method + "\r\n"
         "Contact: <sip:us@127.0.0.1>\r\n" +
         (padding ? "Subject: " + std::string(padding, 'x') + "\r\n" : std::string()) +
         "Content-Length: 0\r\n\r\n";
}

class TransceiverManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frozen clock: no retransmission fires while a loaded machine is slow to deliver an ACK.
    QH_TestClockInstall(1000000);
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_TRUE(SipFactory::Get()->CreateSipStack(&_stack));
    SipStackManager::Get()->SetSipStack(_stack.Get());
    ASSERT_TRUE(SipFactory::Get()->CreateTransceiverManager(&_manager));
    _local = siptest::LoopbackAddr(qxtest::FreeLoopbackPort(true));
    ASSERT_EQ(_manager->Start(_local.Get(), true, 5), 0);
    _stub.reset(new StackStub(_manager.Get()));
    _manager->SetTransceiverManagerListener(_stub.get());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _manager->Stop();
    _manager = nullptr;
    SipStackManager::Get()->SetSipStack(nullptr);
    _stack = nullptr;
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    QH_TestClockRemove();
  }
  bool Send(const std::string& text) {
    VRefPtr<ISipMessage> message = siptest::Parse(text);
    VRefPtr<IKorvaneRequest> request;
    if (message.IsNull() || !message->get_Request(&request)) return false;
    return _manager->SendRequest(request->get_SipMethod(), request.Get());
  }
  int Port() const { return _local->GetPort(); }

  VRefPtr<SipStack> _stack;
  VRefPtr<TransceiverManager> _manager;
  VRefPtr<IVSockAddr> _local;
  std::unique_ptr<StackStub> _stub;
};

TEST_F(TransceiverManagerTest, RequestsTakeTheTransportTheirSizeOrTheConfigurationGives) {
  struct Case {
    const char* what;
    int protocol;  // TransportProtocol
    size_t padding;
    bool overTcp;
  } const cases[] = {
      {"small request, chosen by size", 0, 0, false},
      {"request above the MTU, chosen by size", 0, 1500, true},
      {"small request, TCP forced", 2, 0, true},
      {"large request, UDP forced", 1, 1500, false},
  };
  for (const Case& c : cases) {
    SipStackManager::Get()->GetConfig()->transportProtocol = c.protocol;
    KernelPeer peer(!c.overTcp);
    std::string uri = "sip:them@127.0.0.1:" + std::to_string(peer.port) + ";x=1";
    ASSERT_TRUE(Send(Request("MESSAGE", uri, std::string("size") + std::to_string(c.padding) +
                                                 std::to_string(c.protocol), c.padding)))
        << c.what;
    std::string got = peer.Collect();
    ASSERT_EQ(got.rfind("MESSAGE ", 0), 0u) << c.what << ": " << got.substr(0, 200);
    std::string via = c.overTcp ? "Via: SIP/2.0/TCP 127.0.0.1:" : "Via: SIP/2.0/UDP 127.0.0.1:";
    EXPECT_NE(got.find(via + std::to_string(Port())), std::string::npos) << c.what << ": " << got;
    // RFC 3261 18.1.1 changes the transport, not the target: the Request-URI stays as given;
    // the Contact says where we are reached.
    EXPECT_EQ(got.substr(0, got.find("\r\n")), "MESSAGE " + uri + " SIP/2.0") << c.what;
    std::string contact = got.substr(got.find("\r\nContact:"));
    contact = contact.substr(0, contact.find("\r\n", 2));
    EXPECT_EQ(contact.find(";transport=tcp") != std::string::npos, c.overTcp) << c.what << contact;
  }
}

TEST_F(TransceiverManagerTest, LooseRouteDecidesAndAHostNameGoesToTheOutboundProxy) {
  KernelPeer route(true), proxy(true), direct(true);
  VString proxyUri = VString::Format("sip:127.0.0.1:%d;lr", proxy.port);
  VRefPtr<ISipUri> proxyParsed(CSipParseUtil::ParseSipUri(proxyUri), true);
  _stack->SetOutboundProxy(proxyParsed.Get());
  std::string text = Request("OPTIONS", "sip:them@127.0.0.1:" + std::to_string(direct.port), "lr1");
  text.insert(text.find("Max-Forwards"),
              "Route: <sip:127.0.0.1:" + std::to_string(route.port) + ";lr>\r\n");
  ASSERT_TRUE(Send(text));
  EXPECT_EQ(route.Collect().rfind("OPTIONS sip:them@127.0.0.1", 0), 0u);
  ASSERT_TRUE(Send(Request("OPTIONS", "sip:them@example.com", "lr2")));
  EXPECT_EQ(proxy.Collect().rfind("OPTIONS sip:them@example.com", 0), 0u);
  SipStackManager::Get()->GetConfig()->useForceOutboundProxy = true;
  ASSERT_TRUE(Send(Request("OPTIONS", "sip:them@127.0.0.1:" + std::to_string(direct.port), "lr3")));
  EXPECT_EQ(proxy.Collect().rfind("OPTIONS ", 0), 0u);
  EXPECT_TRUE(direct.Collect(50).empty());
}

// RFC 3263 4.1: the outbound proxy's transport parameter is the transport of requests to it:
// a small request to a proxy that names TCP goes over TCP (not by its size over UDP), and its
// Contact says so; without the parameter the size still decides.
TEST_F(TransceiverManagerTest, TheOutboundProxysTransportIsTheOneRequestsToItTake) {
  const struct {
    const char* params;
    bool overTcp;
  } cases[] = {{";transport=tcp;lr", true}, {";Transport=TCP;lr", true}, {";lr", false},
               {";transport=udp;lr", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    KernelPeer proxy(!c.overTcp);
    std::string address = "127.0.0.1:" + std::to_string(proxy.port);
    ASSERT_TRUE(_stack->SetOutboundProxy(("sip:" + address + c.params).c_str(), address.c_str()));
    ASSERT_TRUE(Send(Request("OPTIONS", "sip:them@example.com", "tp" + std::to_string(n++))));
    std::string got = proxy.Collect();
    ASSERT_EQ(got.rfind("OPTIONS sip:them@example.com", 0), 0u) << got.substr(0, 200);
    std::string via = c.overTcp ? "Via: SIP/2.0/TCP 127.0.0.1:" : "Via: SIP/2.0/UDP 127.0.0.1:";
    EXPECT_NE(got.find(via + std::to_string(Port())), std::string::npos) << got;
    std::string contact = got.substr(got.find("\r\nContact:"));
    contact = contact.substr(0, contact.find("\r\n", 2));
    EXPECT_EQ(contact.find(";transport=tcp") != std::string::npos, c.overTcp) << contact;
  }
}

TEST_F(TransceiverManagerTest, SipsIsNeverSentWithoutTls) {
  KernelPeer peer(true);
  EXPECT_FALSE(Send(Request("OPTIONS", "sips:them@127.0.0.1:" + std::to_string(peer.port), "s1")));
  EXPECT_TRUE(Logged("sips request needs TLS, which is not started"));
  EXPECT_TRUE(peer.Collect(50).empty());
}

TEST_F(TransceiverManagerTest, ReceivedRequestsAreCheckedAnsweredAndPassedUp) {
  KernelPeer peer(true);
  _manager->SetAutoSendTrying(true);
  std::string via = "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) + ";branch=z9hG4bKin";
  // An INVITE: the automatic 100 first, then the stack's 200.
  std::string invite = "INVITE sip:us@127.0.0.1 SIP/2.0\r\n" + via + "1\r\nMax-Forwards: 70\r\n"
                       "From: <sip:them@127.0.0.1>;tag=a\r\nTo: <sip:us@127.0.0.1>\r\n"
                       "Call-ID: in1\r\nCSeq: 1 INVITE\r\nContact: <sip:them@127.0.0.1>\r\n"
                       "Content-Length: 0\r\n\r\n";
  peer.SendTo(Port(), invite);
  std::string got = peer.Collect();
  size_t trying = got.find("SIP/2.0 100");
  size_t ok = got.find("SIP/2.0 200");
  ASSERT_NE(trying, std::string::npos) << got;
  ASSERT_NE(ok, std::string::npos) << got;
  EXPECT_LT(trying, ok);
  EXPECT_EQ(_stub->requests, 1);
  // The ACK ends the 200's retransmissions (it is not passed up as a new request's answer).
  std::string ack = invite;
  ack.replace(0, 6, "ACK");
  ack.replace(ack.find("CSeq: 1 INVITE"), 14, "CSeq: 1 ACK");
  peer.SendTo(Port(), ack);
  peer.Collect(50);
  // A request that already passed through us: 482, not passed up.
  std::string looped = "OPTIONS sip:us@127.0.0.1 SIP/2.0\r\n" + via + "2\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(Port()) + ";branch=z9hG4bKold\r\nMax-Forwards: 70\r\n"
                       "From: <sip:them@127.0.0.1>;tag=b\r\nTo: <sip:us@127.0.0.1>\r\n"
                       "Call-ID: in2\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  peer.SendTo(Port(), looped);
  std::string refused = peer.Collect();
  EXPECT_EQ(refused.rfind("SIP/2.0 482", 0), 0u);
  // A final answer carries a To tag (RFC 3261 8.2.6.2).
  EXPECT_NE(refused.find("\r\nTo: <sip:us@127.0.0.1>;tag="), std::string::npos) << refused;
  EXPECT_EQ(_stub->requests, 2);
  // Another scheme: dropped without answer.
  std::string mailto = looped;
  mailto.replace(mailto.find("sip:us@127.0.0.1 SIP"), 16, "mailto:us@x.org ");
  mailto.replace(mailto.find(";branch=z9hG4bKold"), 0, "");
  mailto.erase(mailto.find("Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(Port())),
               std::string("Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(Port()) + ";branch=z9hG4bKold\r\n").size());
  mailto.replace(mailto.find("Call-ID: in2"), 12, "Call-ID: in3");
  peer.SendTo(Port(), mailto);
  EXPECT_TRUE(peer.Collect(100).empty());
  EXPECT_EQ(_stub->requests, 2) << "the INVITE and its ACK only";
}

TEST_F(TransceiverManagerTest, ResponsesFollowReceivedAndRport) {
  KernelPeer peer(true);
  std::string options = "OPTIONS sip:us@127.0.0.1 SIP/2.0\r\n"
                        "Via: SIP/2.0/UDP 192.0.2.1:9;rport;branch=z9hG4bKnat\r\nMax-Forwards: 70\r\n"
                        "From: <sip:them@127.0.0.1>;tag=c\r\nTo: <sip:us@127.0.0.1>\r\n"
                        "Call-ID: nat1\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  peer.SendTo(Port(), options);
  std::string got = peer.Collect();
  ASSERT_EQ(got.rfind("SIP/2.0 200", 0), 0u) << got;
  EXPECT_NE(got.find("received=127.0.0.1"), std::string::npos) << got;
  EXPECT_NE(got.find("rport=" + std::to_string(peer.port)), std::string::npos) << got;
}

TEST_F(TransceiverManagerTest, RebindingSkipsTakenPortsAndWritesTheBoundPortBack) {
  VRefPtr<TransceiverManager> second;
  ASSERT_TRUE(SipFactory::Get()->CreateTransceiverManager(&second));
  VRefPtr<IVSockAddr> taken = siptest::LoopbackAddr(Port());
  EXPECT_EQ(second->Start(taken.Get(), false, 0), -13);
  taken = siptest::LoopbackAddr(Port());
  ASSERT_EQ(second->Start(taken.Get(), true, 5), 0);
  EXPECT_GT(taken->GetPort(), Port());
  second->Stop();
}

}  // namespace
