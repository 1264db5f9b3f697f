// AuthComplete against kamailio's digest verifier on loopback: kamailio challenges every
// MESSAGE (401) and OPTIONS (407) for the fixed user alice with the password "secret" and
// answers 200 to the credentials we compute; a wrong password is challenged again. The
// first tests write the requests with the conversions and send them over a plain UDP socket
// of the test; the last sends them through the running stack: a dialog, its non-INVITE
// client transactions, the transport, and the answers back through the event dispatcher.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/VRefPtr.h"
#include "ISipStackListener.h"
#include "KamailioRun.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "NonInviteClientTransaction.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "SipTcpTestUtil.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipMessageSamples.h"
#include "SipUtil.h"
#include "SipUtilTestRequests.h"
#include "TestPeers.h"

namespace {

class SipAuthKamailioInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
    _kamPort = qxtest::FreeLoopbackPort(true);
    ASSERT_TRUE(_kamailio.Start(
        _kamPort, "",
        "  if (method==\"MESSAGE\") {\n"
        "    if ($au==\"alice\" && pv_www_authenticate(\"example.com\", \"secret\", \"0\")) {\n"
        "      sl_send_reply(\"200\", \"OK\"); exit;\n"
        "    }\n"
        "    www_challenge(\"example.com\", \"1\"); exit;\n"
        "  }\n"
        "  if (method==\"OPTIONS\") {\n"
        "    if ($au==\"alice\" && pv_proxy_authenticate(\"example.com\", \"secret\", \"0\")) {\n"
        "      sl_send_reply(\"200\", \"OK\"); exit;\n"
        "    }\n"
        "    proxy_challenge(\"example.com\", \"1\"); exit;\n"
        "  }\n"
        "  sl_send_reply(\"404\", \"Not here\");\n"));
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(_fd, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    _ourPort = ntohs(a.sin_port);
    Auth()->SetUsername("alice");
  }
  void TearDown() override {
    if (_fd >= 0) close(_fd);
    Auth()->SetUsername("");
  }
  static IAuthManager* Auth() { return IAuthFactory::GetAuthFactory()->GetAuthManager(); }

  // The usage-level request of the method with its credentials, if any, as a SIP message.
  std::string Text(ISipRequest* request, int cseq) {
    const char* name = request->GetMethod() == 6 ? "MESSAGE" : "OPTIONS";
    VRefPtr<ISipHeaders> h;
    EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    std::string port = std::to_string(_ourPort);
    h->AddHeader("Via", ("SIP/2.0/UDP 127.0.0.1:" + port + ";branch=z9hG4bK" +
                         std::to_string(cseq) + "x" + name).c_str());
    h->AddHeader("From", "<sip:alice@example.com>;tag=77");
    h->AddHeader("To", "<sip:bob@example.com>");
    h->AddHeader("Call-ID", "auth-test@127.0.0.1");
    h->AddHeader("CSeq", (std::to_string(cseq) + " " + name).c_str());
    h->AddHeader("Max-Forwards", "70");
    h->AddHeader("Contact", ("<sip:alice@127.0.0.1:" + port + ">").c_str());
    ISipHeaders* own = request->GetHeaders();
    for (int i = 0; i < own->GetHeaderCount(); ++i) {
      h->AddHeader(own->GetHeader(static_cast<unsigned int>(i)),
                   own->GetValue(static_cast<unsigned int>(i)));
    }
    VRefPtr<IKorvaneRequest> sip =
        usagetest::NewLibraryRequest(request->GetMethod(), "<sip:bob@example.com>");
    EXPECT_TRUE(SipUtil::SetHeader(h.Get(), sip.Get()));
    return usagetest::Encode(sip.Get());
  }

  // The next datagram from kamailio within ms; other programs' datagrams (RTP sent to the
  // host's ephemeral ports may reach our socket) are passed over.
  bool FromKamailio(std::string* answer, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd p = {_fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      sockaddr_in from = {};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(from.sin_port) != _kamPort) continue;
      answer->assign(buf, static_cast<size_t>(n));
      return true;
    }
  }

  // Sends text to kamailio and returns the status code and the challenge value of its answer.
  int Exchange(const std::string& text, const char* challengeName, std::string* challenge) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(_kamPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 50; ++attempt) {
      sendto(_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::string answer;
      if (!FromKamailio(&answer, 200)) continue;
      auto response = sipsamples::AsResponse(sipsamples::Parse(answer));
      if (!response) return -1;
      std::string key = std::string("\r\n") + challengeName + ": ";
      size_t at = answer.find(key);
      if (challenge) {
        *challenge = at == std::string::npos
                         ? std::string()
                         : answer.substr(at + key.size(),
                                         answer.find("\r\n", at + key.size()) - at - key.size());
      }
      return response->get_StatusCode();
    }
    return 0;
  }

  siptest::Kamailio _kamailio;
  int _kamPort = 0;
  int _fd = -1;
  int _ourPort = 0;
};

VRefPtr<ISipRequest> NewRequest(int method) {
  VRefPtr<ISipRequest> r;
  EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(&r));
  r->SetMethod(method);
  r->SetRequestUri("sip:bob@example.com");
  return r;
}

VRefPtr<ISipHeaders> Challenge(const char* name, const std::string& value) {
  VRefPtr<ISipHeaders> h;
  EXPECT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
  h->AddHeader(name, value.c_str());
  return h;
}

TEST_F(SipAuthKamailioInteropTest, ChallengesOf401And407AreAnsweredAndAccepted) {
  struct {
    int method;
    int challengeCode;
    const char* challengeName;
    const char* credentials;
  } const cases[] = {{6, 401, "WWW-Authenticate", "Authorization"},
                     {8, 407, "Proxy-Authenticate", "Proxy-Authorization"}};
  int cseq = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.challengeName);
    VRefPtr<ISipRequest> request = NewRequest(c.method);
    std::string challenge;
    ASSERT_EQ(Exchange(Text(request.Get(), cseq++), c.challengeName, &challenge),
              c.challengeCode)
        << _kamailio.Log();
    ASSERT_FALSE(challenge.empty());
    ASSERT_TRUE(SipUtil::AuthComplete(static_cast<unsigned long>(c.challengeCode),
                                      Challenge(c.challengeName, challenge).Get(), request.Get(),
                                      "secret"));
    EXPECT_FALSE(request->GetValue(c.credentials).IsEmpty());
    EXPECT_EQ(Exchange(Text(request.Get(), cseq++), c.challengeName, nullptr), 200)
        << _kamailio.Log();

    VRefPtr<ISipRequest> wrong = NewRequest(c.method);
    ASSERT_TRUE(SipUtil::AuthComplete(static_cast<unsigned long>(c.challengeCode),
                                      Challenge(c.challengeName, challenge).Get(), wrong.Get(),
                                      "not-the-secret"));
    EXPECT_EQ(Exchange(Text(wrong.Get(), cseq++), c.challengeName, nullptr), c.challengeCode);
  }
}

// RFC 2617 3.2.2: nc is 8 hexadecimal digits; kamailio's nonce-count check accepts the
// counts past 9 (0000000a ...) when they go up by one under the same nonce.
TEST_F(SipAuthKamailioInteropTest, NonceCountsPastNineAreAccepted) {
  VRefPtr<ISipRequest> request = NewRequest(6);
  std::string challenge;
  ASSERT_EQ(Exchange(Text(request.Get(), 1), "WWW-Authenticate", &challenge), 401)
      << _kamailio.Log();
  ASSERT_TRUE(SipUtil::AuthComplete(401, Challenge("WWW-Authenticate", challenge).Get(),
                                    request.Get(), "secret"));
  ASSERT_EQ(Exchange(Text(request.Get(), 2), "WWW-Authenticate", nullptr), 200);
  IAuthInfo* context = Auth()->GetDefaultAuthInfo();
  for (int n = 2; n <= 12; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(context->SetUpdateInfo("sip:bob@example.com", "MESSAGE"));
    ASSERT_TRUE(context->UpdateAuthorization(nullptr, 0, false));
    VString name, value;
    ASSERT_TRUE(context->EncodeAuthorization(name, value));
    char nc[16];
    snprintf(nc, sizeof nc, "nc=%08x", n);
    EXPECT_NE(std::string(value.GetConstData()).find(nc), std::string::npos) << value;
    request->GetHeaders()->RemoveHeader(name);
    request->AddHeader(name, value);
    EXPECT_EQ(Exchange(Text(request.Get(), n + 1), "WWW-Authenticate", nullptr), 200)
        << _kamailio.Log();
  }
}

// The usage side of the stack test: bound to the dialog, it keeps the last final answer.
class UsageListener : public ISipStackListener {
 public:
  void OnReceiveResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnTimeoutResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnReceiveResponse(SipDialog*, NonInviteClientTransaction* t) override {
    VRefPtr<IKorvaneResponse> r;
    if (t->GetResponse(&r) && !r.IsNull() && r->get_StatusCode() >= 200) final = r;
  }
  void OnTimeoutResponse(SipDialog*, NonInviteClientTransaction*) override { failed = true; }
  bool OnReceiveInvite(SipDialog*, InviteServerTransaction*) override { return false; }
  void OnTimeoutAck(SipDialog*, InviteServerTransaction*) override {}
  bool OnReceiveRequest(SipDialog*, NonInviteServerTransaction*) override { return false; }
  void OnReceiveErrRequest(SipDialog*, int, int) override {}
  void OnSendErrRequest(SipDialog*, InviteClientTransaction*) override {}
  void OnSendErrRequest(SipDialog*, NonInviteClientTransaction*) override { failed = true; }
  void OnSendErrReliableResponse(SipDialog*, InviteServerTransaction*) override {}

  VRefPtr<IKorvaneResponse> final;
  bool failed = false;
};

class SipAuthKamailioStackInteropTest : public SipAuthKamailioInteropTest {
 protected:
  void SetUp() override {
    SipAuthKamailioInteropTest::SetUp();
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    int port = 0;
    ASSERT_EQ(siptest::StartLoopbackStack(&port), 0);
    _target = "sip:bob@127.0.0.1:" + std::to_string(_kamPort);
  }
  void TearDown() override {
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    SipAuthKamailioInteropTest::TearDown();
  }
  VRefPtr<ISipRequest> NewStackRequest(int method) {
    VRefPtr<ISipRequest> r = NewRequest(method);
    r->SetRequestUri(_target.c_str());
    return r;
  }
  // Sends the usage-level request through a new client transaction of the dialog and waits
  // (pumping the stack) for the final answer, which comes back as a usage-level response.
  VRefPtr<ISipResponse> Send(SipDialog* dialog, ISipRequest* request) {
    VRefPtr<NonInviteClientTransaction> t;
    VRefPtr<IKorvaneRequest> sip;
    VRefPtr<ISipNameAddress> target;
    VRefPtr<ISipHeaders> h;
    if (!dialog->CreateTransaction(&t) || !t->CreateRequest(request->GetMethod(), &sip) ||
        !SipUtil::StringToNameAddress(("<" + _target + ">").c_str(), &target) ||
        !sip->put_RequestURI(target->GetUri()) ||
        !SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h)) {
      ADD_FAILURE() << "no request";
      return {};
    }
    h->AddHeader("From", "<sip:alice@example.com>");
    h->AddHeader("To", "<sip:bob@example.com>");
    h->AddHeader("Max-Forwards", "70");
    ISipHeaders* own = request->GetHeaders();
    for (int i = 0; i < own->GetHeaderCount(); ++i) {
      h->AddHeader(own->GetHeader(static_cast<unsigned int>(i)),
                   own->GetValue(static_cast<unsigned int>(i)));
    }
    _usage.final = nullptr;
    _usage.failed = false;
    if (!SipUtil::SetHeader(h.Get(), sip.Get()) || !t->SendRequest(nullptr)) {
      ADD_FAILURE() << "not sent";
      return {};
    }
    // Generous on a loaded machine: the transaction retransmits over UDP meanwhile.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_usage.final.IsNull() && !_usage.failed && std::chrono::steady_clock::now() < deadline) {
      siptest::PumpOnce();
      usleep(1000);
    }
    EXPECT_FALSE(_usage.failed) << "the transaction reported a time-out or a send error";
    VRefPtr<ISipResponse> answer;
    if (_usage.final.IsNull() || !SipUtil::ToISipResponse(_usage.final.Get(), &answer)) {
      ADD_FAILURE() << "no final answer through the stack";
      return {};
    }
    return answer;
  }

  UsageListener _usage;
  std::string _target;
};

TEST_F(SipAuthKamailioStackInteropTest, ChallengesAreAnsweredThroughTheStacksTransactions) {
  struct {
    int method;
    uint32_t challengeCode;
    const char* challengeName;
    const char* credentials;
  } const cases[] = {{6, 401, "WWW-Authenticate", "Authorization"},
                     {8, 407, "Proxy-Authenticate", "Proxy-Authorization"}};
  SipStackManager* manager = SipStackManager::Get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.challengeName);
    VRefPtr<SipDialog> dialog;
    ASSERT_TRUE(manager->GetSipStack()->CreateSipDialog(&dialog, nullptr));
    manager->AddSipStackListener(dialog.Get(), &_usage);
    VRefPtr<ISipRequest> request = NewStackRequest(c.method);
    VRefPtr<ISipResponse> challenge = Send(dialog.Get(), request.Get());
    ASSERT_FALSE(challenge.IsNull()) << _kamailio.Log();
    ASSERT_EQ(challenge->GetResponseCode(), c.challengeCode);
    // The response's own headers carry the challenge into the completion.
    ASSERT_TRUE(SipUtil::AuthComplete(c.challengeCode, challenge->GetHeaders(), request.Get(),
                                      "secret"));
    EXPECT_FALSE(request->GetValue(c.credentials).IsEmpty());
    VRefPtr<ISipResponse> ok = Send(dialog.Get(), request.Get());
    ASSERT_FALSE(ok.IsNull()) << _kamailio.Log();
    EXPECT_EQ(ok->GetResponseCode(), 200u) << _kamailio.Log();

    VRefPtr<ISipRequest> wrong = NewStackRequest(c.method);
    ASSERT_TRUE(SipUtil::AuthComplete(c.challengeCode, challenge->GetHeaders(), wrong.Get(),
                                      "not-the-secret"));
    VRefPtr<ISipResponse> again = Send(dialog.Get(), wrong.Get());
    ASSERT_FALSE(again.IsNull());
    EXPECT_EQ(again->GetResponseCode(), c.challengeCode) << "a wrong password is challenged again";
    manager->RemoveSipStackListener(dialog.Get(), &_usage);
    manager->ReleaseSipDialog(dialog.Get());
  }
}

}  // namespace
