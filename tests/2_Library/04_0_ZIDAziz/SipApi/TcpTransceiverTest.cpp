#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseApi/VLog.h"
#include "QH_TestClock.h"
#include "SipApiTestUtil.h"
#include "SipTcpTestUtil.h"
#include "SocketSet.h"
#include "TestPeers.h"

namespace {

using siptest::Logged;

// An ICE password of each name and an SDES key (the key of RFC 4568 9.1), in an SDP body.
const char kSecretSdp[] =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "a=ice-ufrag:Uf01\r\na=ice-pwd:IcePasswordNeverShown\r\na=kice-pwd:KicePasswordNeverShown\r\n"
    "m=audio 4000 RTP/SAVP 0\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
    "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4\r\n";

std::string WithSecretSdp(std::string request) {
  std::string sdp = kSecretSdp;
  request.replace(request.find("Content-Length: 0\r\n"), 17,
                  "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()));
  return request + sdp;
}

// Every captured line of the packet trace, joined.
std::string PacketTrace() {
  std::string trace;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.tag == "TsPacket") trace += l.text;
  }
  return trace;
}

// The packet trace shows the SDP lines with the secret values left out and nothing else changed.
void ExpectTraceWithoutSecrets() {
  std::string trace = PacketTrace();
  EXPECT_EQ(trace.find("NeverShown"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR"), std::string::npos) << trace;
  for (const char* line : {"a=ice-ufrag:Uf01^M\r\n", "a=kice-pwd:^M\r\n",
                           "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:|2^20|1:4^M\r\n"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;
  }
  EXPECT_NE(trace.find("a=ice-pwd:"), std::string::npos) << trace;
}

class TcpTransceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    if (!_tcp.IsNull()) _tcp->Stop();
    _tcp = nullptr;
    for (int fd : _fds) close(fd);
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    if (QH_TestClockInstalled()) QH_TestClockRemove();
  }
  void StartTcp() {
    ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&_tcp));
    _port = qxtest::FreeLoopbackPort(false);
    bool bindError = false;
    ASSERT_EQ(_tcp->Start(siptest::LoopbackAddr(_port).Get(), &bindError, false), 0);
    _uas.reset(new siptest::TestUas(
        [this](ISipPacket* p, bool reliable) { return _tcp->SendResponse(p, reliable); }));
    _tcp->SetTransceiverListener(_uas.get());
  }
  void Pump(int ms) {
    for (int i = 0; i < ms; ++i) {
      siptest::PumpOnce();
      usleep(1000);
    }
  }
  // A kernel socket listening on a free loopback port, and that port.
  int KernelListen(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    _fds.push_back(fd);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
  }
  int KernelConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    timeval tv = {0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    _fds.push_back(fd);
    return fd;
  }

  VRefPtr<TcpTransceiver> _tcp;
  std::unique_ptr<siptest::TestUas> _uas;
  std::vector<int> _fds;
  int _port = 0;
};

TEST_F(TcpTransceiverTest, ConnectToAPortNobodyListensOnIsASendError) {
  StartTcp();
  int closedPort = qxtest::FreeLoopbackPort(false);
  VRefPtr<ISipPacket> packet =
      siptest::RequestPacket(siptest::TcpRequest("OPTIONS", 1, "r1", _port, closedPort));
  ASSERT_FALSE(packet.IsNull());
  ASSERT_TRUE(_tcp->SendRequest(packet.Get()));
  Pump(100);
  EXPECT_EQ(_uas->failures, 1) << "one OnSendErrRequest";
  EXPECT_TRUE(Logged("Connection Fail (-2009)"));
  EXPECT_EQ(_uas->timeouts, 0);
  EXPECT_EQ(_tcp->GetSocketSet()->GetWaitingCount(), 0u);
}

TEST_F(TcpTransceiverTest, ConnectThatNeverCompletesTimesOutAtTheConnectTimeout) {
  QH_TestClockInstall(3000000);
  SipStackManager::Get()->GetConfig()->tcpConnectionTimeout = 5000;
  StartTcp();
  // A listener that never accepts, its queue full: further SYNs go unanswered.
  int silentPort = 0;
  KernelListen(0, &silentPort);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(silentPort));
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    _fds.push_back(fd);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  usleep(50000);
  ASSERT_TRUE(_tcp->SendRequest(siptest::RequestPacket(
      siptest::TcpRequest("OPTIONS", 1, "t1", _port, silentPort)).Get()));
  ASSERT_TRUE(_tcp->SendRequest(siptest::RequestPacket(
      siptest::TcpRequest("OPTIONS", 2, "t1", _port, silentPort)).Get()));
  EXPECT_EQ(_tcp->GetSocketSet()->GetWaitingCount(), 1u) << "one connection for both packets";
  for (int step = 0; step < 4999; ++step) {
    QH_TestClockAdvance(1);
    siptest::PumpOnce();
  }
  EXPECT_EQ(_uas->timeouts, 0);
  QH_TestClockAdvance(1);
  siptest::PumpOnce();
  EXPECT_EQ(_uas->timeouts, 2) << "each queued packet times out at the connect time-out";
  EXPECT_EQ(_tcp->GetSocketSet()->GetWaitingCount(), 0u);
}

TEST_F(TcpTransceiverTest, OneConnectionMoreThanAllowedIsRefusedTheOthersWork) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 2;
  StartTcp();
  int first = KernelConnect(_port);
  int second = KernelConnect(_port);
  Pump(50);
  int third = KernelConnect(_port);
  Pump(50);
  EXPECT_TRUE(Logged("Already has Maximum counts of the connection"));
  char byte;
  EXPECT_EQ(recv(third, &byte, 1, 0), 0) << "the extra connection is closed";
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 2u);
  for (int fd : {first, second}) {
    sockaddr_in mine;
    socklen_t len = sizeof mine;
    getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
    std::string options = siptest::TcpRequest("OPTIONS", 1, "lim" + std::to_string(fd),
                                              ntohs(mine.sin_port), _port);
    ASSERT_EQ(send(fd, options.data(), options.size(), 0), static_cast<ssize_t>(options.size()));
    Pump(50);
    char answer[2048];
    ssize_t n = recv(fd, answer, sizeof answer, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(answer, static_cast<size_t>(n)).rfind("SIP/2.0 200", 0), 0u);
  }
  EXPECT_EQ(_uas->Count(ISipMethod::OPTIONS), 2);
}

TEST_F(TcpTransceiverTest, StartNeedsItsArgumentsAndAFreePort) {
  VRefPtr<TcpTransceiver> unstarted;
  ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&unstarted));
  bool bindError = false;
  EXPECT_LT(unstarted->Start(nullptr, &bindError, false), 0);
  EXPECT_TRUE(Logged("<Bad Param> (localAddr), ret:-1(0xffffffff)"));
  StartTcp();
  VRefPtr<TcpTransceiver> second;
  ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&second));
  EXPECT_EQ(second->Start(siptest::LoopbackAddr(_port).Get(), &bindError, false), -13);
  EXPECT_TRUE(bindError);
  EXPECT_FALSE(second->SendRequest(siptest::RequestPacket(
      siptest::TcpRequest("OPTIONS", 1, "s1", _port, _port)).Get()));
  EXPECT_TRUE(Logged("SocketSet is NULL"));
}

TEST_F(TcpTransceiverTest, SentMessageIsTracedWithoutItsSdpSecretsAndSentWhole) {
  StartTcp();
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  std::string request = WithSecretSdp(siptest::TcpRequest("OPTIONS", 1, "sdp1", _port, listenPort));
  ASSERT_TRUE(_tcp->SendRequest(siptest::RequestPacket(request).Get()));
  Pump(50);
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  _fds.push_back(peer);
  timeval tv = {0, 300000};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string wire;
  char buffer[4096];
  ssize_t n;
  while (wire.find("|2^20|1:4\r\n") == std::string::npos &&
         (n = recv(peer, buffer, sizeof buffer, 0)) > 0) {
    wire.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(wire.find("a=ice-pwd:IcePasswordNeverShown\r\n"), std::string::npos) << wire;
  ExpectTraceWithoutSecrets();
}

TEST_F(TcpTransceiverTest, ReceivedMessageCutInsideAPasswordIsTracedWithoutIt) {
  StartTcp();
  int fd = KernelConnect(_port);
  sockaddr_in mine;
  socklen_t len = sizeof mine;
  getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
  std::string request =
      WithSecretSdp(siptest::TcpRequest("OPTIONS", 1, "sdp2", ntohs(mine.sin_port), _port));
  // Two reads, the first ending inside the ICE password and the second inside the key.
  size_t cut = request.find("IcePassword") + 5;
  size_t cut2 = request.find("PS1uQCVee") + 4;
  ASSERT_EQ(send(fd, request.data(), cut, 0), static_cast<ssize_t>(cut));
  Pump(30);
  ASSERT_EQ(send(fd, request.data() + cut, cut2 - cut, 0), static_cast<ssize_t>(cut2 - cut));
  Pump(30);
  ASSERT_EQ(send(fd, request.data() + cut2, request.size() - cut2, 0),
            static_cast<ssize_t>(request.size() - cut2));
  Pump(50);
  char answer[2048];
  ssize_t n = recv(fd, answer, sizeof answer, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(answer, static_cast<size_t>(n)).rfind("SIP/2.0 200", 0), 0u);
  ExpectTraceWithoutSecrets();
  std::string trace = PacketTrace();
  EXPECT_EQ(trace.find("IcePa"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("PS1u"), std::string::npos) << trace;
}

}  // namespace

namespace {

// The packet trace is switched off for a read ending inside the ICE password, on again for the
// rest: the password's second half is still not shown, though nothing was traced or masked
// while the trace was off.
TEST_F(TcpTransceiverTest, TraceSwitchedOnInsideAPasswordDoesNotShowItsSecondHalf) {
  StartTcp();
  int fd = KernelConnect(_port);
  sockaddr_in mine;
  socklen_t len = sizeof mine;
  getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
  std::string request =
      WithSecretSdp(siptest::TcpRequest("OPTIONS", 1, "sdp3", ntohs(mine.sin_port), _port));
  IVLogger* logger = ::V_ProcessLogger();
  const LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::WARN);
  size_t cut = request.find("IcePassword") + 5;
  ASSERT_EQ(send(fd, request.data(), cut, 0), static_cast<ssize_t>(cut));
  Pump(30);
  logger->SetLogLevel(level);
  ASSERT_EQ(send(fd, request.data() + cut, request.size() - cut, 0), static_cast<ssize_t>(request.size() - cut));
  Pump(50);
  char answer[2048];
  ssize_t n = recv(fd, answer, sizeof answer, 0);
  ASSERT_GT(n, 0);
  const std::string trace = PacketTrace();
  EXPECT_EQ(trace.find("NeverShown"), std::string::npos) << trace;
  EXPECT_NE(trace.find("a=kice-pwd:^M\r\n"), std::string::npos) << trace;
}

// A line longer than the channel keeps between reads is not held back: every read still shows
// exactly the bytes it brought, and the secret on a later line is still left out.
TEST_F(TcpTransceiverTest, LongLineReceivedInManyReadsIsTracedWhole) {
  StartTcp();
  int fd = KernelConnect(_port);
  sockaddr_in mine;
  socklen_t len = sizeof mine;
  getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
  std::string request =
      WithSecretSdp(siptest::TcpRequest("OPTIONS", 1, "long1", ntohs(mine.sin_port), _port));
  const std::string header = "X-Long: " + std::string(3000, '~') + "\r\n";
  request.insert(request.find("\r\n") + 2, header);
  for (size_t at = 0; at < request.size(); at += 700) {
    size_t n = std::min<size_t>(700, request.size() - at);
    ASSERT_EQ(send(fd, request.data() + at, n, 0), static_cast<ssize_t>(n));
    Pump(30);
  }
  Pump(50);
  char answer[2048];
  ssize_t n = recv(fd, answer, sizeof answer, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(answer, static_cast<size_t>(n)).rfind("SIP/2.0 200", 0), 0u);
  std::string trace = PacketTrace();
  // Every byte once in the reads' trace and once in the framed header's.
  auto tildes = [](const std::string& text) { return std::count(text.begin(), text.end(), '~'); };
  EXPECT_EQ(tildes(trace), 2 * tildes(request));
  ExpectTraceWithoutSecrets();
}

}  // namespace
