// NAT detection and the keep-alive decision: the public address the registrar saw in the
// Via's received and rport (RFC 3581), a new registration when it changes on a refresh, the
// keep-alive started only behind a NAT, over UDP, when asked for or when the registrar requires
// outbound (RFC 5626), its period from Via "keep" (RFC 6223) or Flow-Timer less a fifth,
// every registration ended when the keep-alive fails, and refreshed on a new connection when
// the registrar's TCP flow closes (RFC 5626 4.5), but not when a stranger's connection does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "RegisterTestSupport.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "android/log_capture.h"

namespace {

using regtest::HeaderOf;
using regtest::Logged;
using regtest::Manager;
using regtest::S;

VRefPtr<ISipResponse> WithVia(const char* via) {
  SipCommonFactory* f = SipCommonFactory::GetSipCommonFactory();
  VRefPtr<SipResponse> r;
  EXPECT_TRUE(f->CreateSipResponse(&r));
  VRefPtr<ISipHeaders> h;
  EXPECT_TRUE(f->CreateSipHeaders(&h));
  if (via) h->AddHeader("Via", via);
  r->SetResponseCode(200);
  r->SetHeaders(h.Get());
  return VRefPtr<ISipResponse>(r.Get());
}

class RegisterNatTest : public regtest::RegisterFixture {
 protected:
  void SetUp() override {
    RegisterFixture::SetUp();
    config.received = true;
    Config()->outboundProxy = ("sip:127.0.0.1:" + std::to_string(peer.port) + ";lr").c_str();
  }
  // Our Via as sent, with the public address 192.0.2.7:port behind it (RFC 3581 4).
  static std::string Natted(const std::string& request, const std::string& extra = "",
                            int port = 4000) {
    std::string via = HeaderOf(request, "Via");
    size_t rport = via.find(";rport");
    if (rport != std::string::npos) via.erase(rport, 6);
    return via + ";received=192.0.2.7;rport=" + std::to_string(port) + extra;
  }
  std::string Ours(int expires = 3600) {
    return "Contact: " + OurContact() + ";expires=" + std::to_string(expires) + "\r\n";
  }
  // Register, answered from behind a NAT with extra headers; true when registered.
  bool RegisterBehindNat(const std::string& extra, const std::string& viaExtra = "",
                         const std::function<void()>& beforeAnswer = nullptr) {
    int before = listener.Count("register");
    EXPECT_TRUE(Manager()->Register(&config, false, false));
    std::string r = Next();
    if (beforeAnswer) beforeAnswer();
    Answer(r, "200 OK", Ours() + extra, Natted(r, viaExtra));
    return Await("register", before + 1);
  }
};

TEST_F(RegisterNatTest, ThePublicAddressIsLearntAndChangesAreSeen) {
  RegisterManager* m = Manager();
  ASSERT_TRUE(m->ChangeRegConfig(&config));
  ASSERT_TRUE(m->Init());
  VString rport = "untouched";
  VString received = "untouched";
  m->GetRportAndReceived(rport, received);
  EXPECT_EQ(S(rport), "untouched");
  struct Case {
    const char* via;
    int result;
    const char* rport;
    const char* received;
  } const cases[] = {
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1;received=192.0.2.7;rport=4000", 2, "4000",
       "192.0.2.7"},
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK2;received=192.0.2.7;rport=4000", 0, "4000",
       "192.0.2.7"},
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK3;received=192.0.2.7;rport=4001", 2, "4001",
       "192.0.2.7"},
      {"SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK4", 2, "5060", "10.0.0.5"},
      {nullptr, 1, "5060", "10.0.0.5"},
      {"not a via", 1, "5060", "10.0.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via ? c.via : "none");
    EXPECT_EQ(m->CheckViaForNAT(WithVia(c.via).Get()), c.result);
    m->GetRportAndReceived(rport, received);
    EXPECT_EQ(S(rport), c.rport);
    EXPECT_EQ(S(received), c.received);
  }
  config.received = false;
  ASSERT_TRUE(m->ChangeRegConfig(&config));
  EXPECT_EQ(m->CheckViaForNAT(WithVia(nullptr).Get()), 0);
  EXPECT_TRUE(Logged("recieved check disabled"));
}

TEST_F(RegisterNatTest, ANewPublicAddressOnARefreshStartsANewRegistration) {
  ASSERT_TRUE(RegisterBehindNat(""));
  VString rport;
  VString received;
  Manager()->GetRportAndReceived(rport, received);
  EXPECT_EQ(S(rport), "4000");
  EXPECT_EQ(S(received), "192.0.2.7");
  ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
  std::string refresh = Next();
  Answer(refresh, "200 OK", Ours(), Natted(refresh));
  ASSERT_TRUE(Await("refresh"));
  ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
  refresh = Next();
  Answer(refresh, "200 OK", Ours(), Natted(refresh, "", 4999));
  std::string fresh = Next();
  ASSERT_FALSE(fresh.empty());
  EXPECT_NE(HeaderOf(fresh, "Call-ID"), HeaderOf(refresh, "Call-ID"));
  EXPECT_EQ(listener.Count("refresh"), 1);
}

TEST_F(RegisterNatTest, TheKeepAliveStartsOnlyWhenAskedForBehindANatOverUdp) {
  config.useNatKeepAlive = true;
  // No NAT: the return address is the sent-by.
  ASSERT_TRUE(Registered() != "");
  EXPECT_TRUE(Logged("Received address and sent-by address is same"));
  EXPECT_TRUE(Logged("Do not start NAT Keep-Alive"));
  EXPECT_EQ(BindingRequests(), 0);

  // Neither asked for nor required.
  config.useNatKeepAlive = false;
  config.useOutbound = true;
  ASSERT_TRUE(RegisterBehindNat(""));
  EXPECT_EQ(BindingRequests(), 0);
  // Outbound required by the registrar (RFC 5626 5.2): started.
  ASSERT_TRUE(RegisterBehindNat("Require: outbound\r\n"));
  EXPECT_EQ(BindingRequests(), 1);
  EXPECT_EQ(Manager()->NatRefresher().Interval(), 48000);
  Manager()->NatRefresher().StopKeepAlive();

  // A connection-oriented flow needs none.
  // (The flow's settings change only once the REGISTER is out: the kernel peer speaks UDP.)
  config.useNatKeepAlive = true;
  ASSERT_TRUE(RegisterBehindNat("", "", [] { Config()->transportProtocol = 2; }));
  Config()->transportProtocol = 0;
  ASSERT_TRUE(RegisterBehindNat("", "", [] { Config()->useTls = true; }));
  Config()->useTls = false;
  EXPECT_EQ(BindingRequests(), 1);
  Config()->publicUriParams = "transport=tcp";
  std::string tcpContact =
      "Contact: <sip:127.0.0.1:" + std::to_string(_stack.port) + ";transport=tcp>;expires=3600\r\n";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  Answer(r, "200 OK", tcpContact, Natted(r));
  ASSERT_TRUE(Await("register", listener.Count("register") + 1));
  Config()->publicUriParams = "";
  EXPECT_EQ(BindingRequests(), 1);
}

TEST_F(RegisterNatTest, ThePeriodIsFourFifthsOfKeepFlowTimerOrTheConfiguredValue) {
  config.useNatKeepAlive = true;
  struct Case {
    int configured;
    std::string viaExtra;
    std::string extra;
    int period;
  } const cases[] = {
      {0, ";keep=30", "", 24000},
      {0, ";keep=30", "Flow-Timer: 120\r\n", 96000},
      {0, "", "", 48000},
      {25000, "", "", 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    config.natKeepAliveInterval = c.configured;
    int before = BindingRequests();
    ASSERT_TRUE(RegisterBehindNat(c.extra, c.viaExtra));
    EXPECT_GT(BindingRequests(), before);
    EXPECT_EQ(Manager()->NatRefresher().Interval(), c.period);
    Manager()->NatRefresher().StopKeepAlive();
  }
}

TEST_F(RegisterNatTest, AFailedKeepAliveEndsEveryRegistrationOnce) {
  for (auto result : {SNR_TIMEOUT, SNR_BINDING_CHANGED, SNR_ERROR_RESPONSE, SNR_SEND_FAILED}) {
    SCOPED_TRACE(result);
    listener.events.clear();
    Registered();
    ASSERT_EQ(Manager()->AddRegister("sip:work@example.com"), 0);
    Answer(Next(), "200 OK", Ours());
    ASSERT_TRUE(Await("addregister"));
    Manager()->OnStunNatRefreshResult(SNR_SUCCESS);
    EXPECT_EQ(listener.Count("unregister"), 0);
    Manager()->OnStunNatRefreshResult(result);
    ASSERT_EQ(listener.Count("unregister"), 2);
    EXPECT_EQ(listener.events[listener.events.size() - 2].puid, "sip:alice@example.com");
    EXPECT_EQ(listener.Last("unregister")->puid, "sip:work@example.com");
    EXPECT_EQ(listener.Last("unregister")->error, RE_KEEPALIVE_FAILED);
    EXPECT_EQ(Manager()->RecordCount(), 0u);
  }
}

// A registrar on a kernel TCP socket: it takes each new connection the stack opens, reads the
// requests on it, answers on it, and can drop it (the flow failing) or stop listening.
class TcpRegistrar {
 public:
  TcpRegistrar() { Listen(); }
  ~TcpRegistrar() {
    Drop();
    if (_fd >= 0) close(_fd);
  }
  void Listen() {
    _fd = siptest::OpenLoopbackSocket(false, &port);
    fcntl(_fd, F_SETFL, O_NONBLOCK);
  }
  // Again on the same port, after Down.
  void Up() {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(_fd, 4);
    fcntl(_fd, F_SETFL, O_NONBLOCK);
  }
  // Nobody listens any more: a new connection is refused.
  void Down() {
    Drop();
    close(_fd);
    _fd = -1;
  }
  void Drop() {
    if (_conn >= 0) close(_conn);
    _conn = -1;
    _got.clear();
  }
  // The next whole REGISTER, pumping the stack meanwhile (about ms of real time at most).
  std::string Next(int ms = 3000) {
    for (int i = 0; i < ms; ++i) {
      siptest::PumpOnce();
      int c = _fd >= 0 ? accept(_fd, nullptr, nullptr) : -1;
      if (c >= 0) {
        Drop();
        _conn = c;
        ++connections;
      }
      char buffer[8192];
      ssize_t n = _conn >= 0 ? recv(_conn, buffer, sizeof buffer, MSG_DONTWAIT) : 0;
      if (n > 0) _got.append(buffer, static_cast<size_t>(n));
      std::vector<std::string> whole = siptest::Messages(_got);
      if (!whole.empty() && whole[0].rfind("REGISTER ", 0) == 0) {
        _got.erase(0, whole[0].size());
        return whole[0];
      }
      usleep(1000);
    }
    return "";
  }
  void Send(const std::string& text) {
    ASSERT_EQ(send(_conn, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  int port = 0;
  int connections = 0;

 private:
  int _fd = -1;
  int _conn = -1;
  std::string _got;
};

class RegisterTcpFlowTest : public RegisterNatTest {
 protected:
  // Registered with the registrar over TCP, retries 1 s apart; the first REGISTER.
  std::string RegisteredOverTcp() {
    Config()->outboundProxy = "";
    config.registraUri = ("sip:127.0.0.1:" + std::to_string(registrar.port) + ";transport=tcp").c_str();
    config.received = false;
    Vector<int> intervals;
    intervals.PushBack(1);
    Vector<int> codes;
    codes.PushBack(403);
    Manager()->SetRegisterRetryTimes(intervals, codes);
    granted = "Contact: " + OurContact() + ";expires=3600\r\n";
    EXPECT_TRUE(Manager()->Register(&config, false, false));
    std::string first = registrar.Next();
    EXPECT_FALSE(first.empty());
    registrar.Send(AnswerText(first, "200 OK", granted));
    EXPECT_TRUE(Await("register"));
    return first;
  }
  TcpRegistrar registrar;
  std::string granted;  // our Contact granted an hour
};

TEST_F(RegisterTcpFlowTest, AClosedTcpFlowIsRefreshedOnANewConnectionAndARefusedOneRetried) {
  std::string first = RegisteredOverTcp();
  ASSERT_FALSE(first.empty());

  // The registrar drops the flow: the registration goes on over a new connection.
  registrar.Drop();
  std::string refresh = registrar.Next();
  ASSERT_FALSE(refresh.empty()) << "no REGISTER after the flow closed";
  EXPECT_EQ(registrar.connections, 2);
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(HeaderOf(refresh, "CSeq"), std::to_string(std::stoul(HeaderOf(first, "CSeq")) + 1) + " REGISTER");
  EXPECT_EQ(listener.Count("unregister"), 0);
  registrar.Send(AnswerText(refresh, "200 OK", granted));
  ASSERT_TRUE(Await("refresh"));

  // The registrar goes away: the refresh cannot connect, and is retried until it is back.
  registrar.Down();
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_TRUE(Manager()->RetryTimer()->IsSet());
  registrar.Up();
  std::string again = registrar.Next(4000);
  ASSERT_FALSE(again.empty()) << "no REGISTER after the registrar came back";
  EXPECT_NE(HeaderOf(again, "Call-ID"), HeaderOf(first, "Call-ID"));  // a new registration
  registrar.Send(AnswerText(again, "200 OK", granted));
  ASSERT_TRUE(Await("register", 2));
  EXPECT_TRUE(Manager()->RecordAt(0)->refreshTimer->IsSet());
}

// RFC 5626 4.5: only the flow the registration went over takes the bindings with it. A stranger
// that connects to our SIP port and hangs up, again and again, closes no flow of ours.
TEST_F(RegisterTcpFlowTest, AStrangersClosedConnectionsLeaveTheRegistrationAlone) {
  ASSERT_FALSE(RegisteredOverTcp().empty());
  const int kStrangers = 5;
  for (int i = 0; i < kStrangers; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(_stack.port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
  // Each close has reached the manager once the transport has told it.
  for (int i = 0; i < 5000 && regtest::CountLogged("OnTcpChannelClosed") < kStrangers; ++i) {
    siptest::PumpOnce();
    if (i % 10 == 9) usleep(1000);
  }
  ASSERT_EQ(regtest::CountLogged("OnTcpChannelClosed"), kStrangers);
  // A stranger's close is nothing to warn about: debug lines (Android priority 3).
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find("OnTcpChannelClosed") != std::string::npos) {
      EXPECT_EQ(l.prio, 3) << l.text;
    }
  }
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  EXPECT_FALSE(Manager()->RecordAt(0)->waitingResponse) << "a refresh went out";
  EXPECT_EQ(registrar.Next(20), "") << "a REGISTER after a stranger's connection closed";
  EXPECT_EQ(registrar.connections, 1);
  EXPECT_EQ(listener.Count("refreshing"), 0);

  // Our own flow closing still does.
  registrar.Drop();
  std::string refresh = registrar.Next();
  EXPECT_FALSE(refresh.empty()) << "no REGISTER after the flow closed";
}

}  // namespace
