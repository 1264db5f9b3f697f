#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseApi/IVLogger.h"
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
  void StartTcp(int port = 0) {
    ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&_tcp));
    _port = port != 0 ? port : qxtest::FreeLoopbackPort(false);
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
  // A kernel socket listening on a free port of the loopback address host, and that port.
  int KernelListenOn(uint32_t host, int* port, int backlog = 1) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    _fds.push_back(fd);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
  }
  // A kernel socket listening on a free port of 127.0.0.1, and that port.
  int KernelListen(int backlog, int* port) { return KernelListenOn(INADDR_LOOPBACK, port, backlog); }
  // from: the loopback address the connection comes from, 127.0.0.1 by default; fromPort its
  // port, any when 0.
  int KernelConnect(int port, uint32_t from = INADDR_LOOPBACK, int fromPort = 0) {
    int fd = siptest::ConnectFrom(port, from, fromPort);
    timeval tv = {0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    _fds.push_back(fd);
    return fd;
  }

  // Pumps until done() holds, at most about five seconds of polling.
  template <class F>
  bool WalkUntil(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      siptest::PumpOnce();
      pollfd none{-1, 0, 0};
      poll(&none, 1, 1);
    }
    return done();
  }
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  // The connection of fd ends from our side (an orderly close or a reset).
  bool WaitClosed(int fd) {
    for (;;) {
      if (!WalkUntil([&] { return Readable(fd); })) return false;
      char buffer[2048];
      ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return n == 0 || errno == ECONNRESET;
    }
  }
  // Sends an INVITE on fd and reads what we answer.
  std::string InviteAnswer(int fd, const std::string& callId) {
    sockaddr_in mine;
    socklen_t len = sizeof mine;
    getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
    std::string invite = siptest::TcpRequest("INVITE", 1, callId, ntohs(mine.sin_port), _port);
    if (send(fd, invite.data(), invite.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(invite.size()) ||
        !WalkUntil([&] { return Readable(fd); })) {
      return "";
    }
    char answer[2048];
    ssize_t n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    return n > 0 ? std::string(answer, static_cast<size_t>(n)) : "";
  }
  // Sends an OPTIONS on fd and reads our 200 back.
  bool AnsweredOk(int fd, const std::string& callId) {
    sockaddr_in mine;
    socklen_t len = sizeof mine;
    getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len);
    std::string options = siptest::TcpRequest("OPTIONS", 1, callId, ntohs(mine.sin_port), _port);
    if (send(fd, options.data(), options.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(options.size()) ||
        !WalkUntil([&] { return Readable(fd); })) {
      return false;
    }
    char answer[2048];
    ssize_t n = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    return n > 0 && std::string(answer, static_cast<size_t>(n)).rfind("SIP/2.0 200", 0) == 0;
  }
  // Our request to a kernel listener reads on the connection accepted there.
  bool ReceivesOurs(int upstream, int listenPort, const std::string& callId) {
    std::string request = siptest::TcpRequest("OPTIONS", 1, callId, _port, listenPort);
    if (!_tcp->SendRequest(siptest::RequestPacket(request).Get())) return false;
    return ReadRequest(upstream, callId);
  }
  // Reads fd until a whole request with this Call-ID has come.
  bool ReadRequest(int fd, const std::string& callId) {
    std::string wire;
    for (;;) {
      size_t at = wire.find("Call-ID: " + callId + "\r\n");
      if (at != std::string::npos && wire.find("\r\n\r\n", at) != std::string::npos) return true;
      if (!WalkUntil([&] { return Readable(fd); })) return false;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return false;
      wire.append(buffer, static_cast<size_t>(n));
    }
  }
  // A connection we open to a kernel listener with a first request; the kernel's side of it.
  int AcceptOurs(int listener, int listenPort, const std::string& callId) {
    std::string request = siptest::TcpRequest("OPTIONS", 1, callId, _port, listenPort);
    if (!_tcp->SendRequest(siptest::RequestPacket(request).Get()) ||
        !WalkUntil([&] { return Readable(listener); })) {
      return -1;
    }
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return -1;
    _fds.push_back(fd);
    return ReadRequest(fd, callId) ? fd : -1;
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

// A connection beyond the limit pushes out the accepted one that never sent a message; one
// that did stays, and so does the new one.
TEST_F(TcpTransceiverTest, ConnectionBeyondTheLimitPushesOutTheSilentOne) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 2;
  StartTcp();
  int talker = KernelConnect(_port);
  ASSERT_TRUE(AnsweredOk(talker, "lim1"));
  int silent = KernelConnect(_port);
  ASSERT_TRUE(WalkUntil([&] { return _tcp->GetSocketSet()->GetChannelCount() == 2; }));
  int third = KernelConnect(_port);
  ASSERT_TRUE(WaitClosed(silent)) << "the silent connection is pushed out";
  EXPECT_TRUE(Logged("Connection limit (2): closing the accepted connection idle longest"));
  EXPECT_TRUE(AnsweredOk(third, "lim3"));
  EXPECT_TRUE(AnsweredOk(talker, "lim1b"));
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 2u);
}

// Every slot is ours (a connection we opened): a new connection is refused, ours stays.
TEST_F(TcpTransceiverTest, ConnectionBeyondTheLimitOfOurOwnConnectionsIsRefused) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 1;
  StartTcp();
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  int upstream = AcceptOurs(listener, listenPort, "own1");
  ASSERT_GE(upstream, 0);
  int stranger = KernelConnect(_port);
  ASSERT_TRUE(WaitClosed(stranger));
  EXPECT_TRUE(Logged("Already has Maximum counts of the connection"));
  EXPECT_TRUE(ReceivesOurs(upstream, listenPort, "own2"));
}

// Silent strangers hold every slot: a request of ours still gets its connection.
TEST_F(TcpTransceiverTest, OurRequestAtTheLimitPushesOutASilentStranger) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 2;
  StartTcp();
  int first = KernelConnect(_port);
  int second = KernelConnect(_port);
  ASSERT_TRUE(WalkUntil([&] { return _tcp->GetSocketSet()->GetChannelCount() == 2; }));
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  int upstream = AcceptOurs(listener, listenPort, "ours1");
  EXPECT_GE(upstream, 0) << "our request is sent";
  EXPECT_TRUE(WaitClosed(first)) << "the older stranger is pushed out";
  EXPECT_FALSE(Readable(second));
}

// Twelve strangers connect and say nothing, more than the five connections allowed: the
// oldest silent ones are pushed out in turn, a proxy connecting after them is served, and our
// own connection upstream is never pushed out.
TEST_F(TcpTransceiverTest, TwelveSilentStrangersLeaveAProxysConnectionServed) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  StartTcp();
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  int upstream = AcceptOurs(listener, listenPort, "up1");
  ASSERT_GE(upstream, 0);
  std::vector<int> strangers;
  for (int i = 0; i < 12; ++i) {
    strangers.push_back(KernelConnect(_port));
    // Taken in the order they came: held while a slot is free, then one of them closed.
    ASSERT_TRUE(WalkUntil([&] {
      return i < 4 ? _tcp->GetSocketSet()->GetChannelCount() == static_cast<uint32_t>(i) + 2
                   : Readable(strangers[static_cast<size_t>(i - 4)]) ||
                         Readable(strangers[static_cast<size_t>(i)]);
    })) << i;
  }
  // Four slots beside ours: the first eight went, the last four are open.
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    if (i < 8) {
      EXPECT_TRUE(WaitClosed(strangers[static_cast<size_t>(i)]));
    } else {
      EXPECT_FALSE(Readable(strangers[static_cast<size_t>(i)]));
    }
  }
  int proxy = KernelConnect(_port);
  EXPECT_TRUE(AnsweredOk(proxy, "proxy1")) << "the proxy's OPTIONS is answered";
  EXPECT_TRUE(WaitClosed(strangers[8]));
  EXPECT_TRUE(ReceivesOurs(upstream, listenPort, "up2")) << "our connection stays";
  EXPECT_LE(_tcp->GetSocketSet()->GetChannelCount(), 5u);
}

// At the limit, the proxy's connection carrying a ringing INVITE (answered 180, no final answer
// yet: a transaction and an early dialog on it) is not pushed out by strangers that each send
// a request; the older strangers go instead, and the proxy's connection still serves.
TEST_F(TcpTransceiverTest, ConnectionOfARingingInviteIsNotPushedOutAtTheLimit) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 2;
  StartTcp();
  _uas->inviteStatus = 180;
  int proxy = KernelConnect(_port);
  ASSERT_EQ(InviteAnswer(proxy, "ring1").rfind("SIP/2.0 180", 0), 0u);
  std::vector<int> strangers;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    strangers.push_back(KernelConnect(_port));
    ASSERT_TRUE(AnsweredOk(strangers.back(), "stranger" + std::to_string(i)));
    if (i > 0) {
      EXPECT_TRUE(WaitClosed(strangers[static_cast<size_t>(i - 1)]));
    }
    EXPECT_FALSE(Readable(proxy)) << "the ringing INVITE's connection was pushed out";
  }
  EXPECT_TRUE(AnsweredOk(proxy, "ring2"));
}

// Strangers (from 127.0.0.2 and on) each ring us with an INVITE on a connection of their own
// and fill every slot beside our connection to the proxy, the registration's flow: a new
// connection from the proxy's host with an INVITE is served at once, a stranger's ringing
// connection giving way, and ours stays. Each stranger's address held no slot either, so each
// made room in turn.
TEST_F(TcpTransceiverTest, StrangersRingingInvitesLeaveTheProxysNewConnectionServed) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  for (int count : {5, 50}) {
    SCOPED_TRACE(count);
    StartTcp();
    _uas->inviteStatus = 180;
    int listenPort = 0;
    int listener = KernelListen(1, &listenPort);
    int upstream = AcceptOurs(listener, listenPort, "flow" + std::to_string(count));
    ASSERT_GE(upstream, 0);
    int ringing = 0;
    for (int i = 0; i < count; ++i) {
      int stranger = KernelConnect(_port, INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i));
      std::string answer = InviteAnswer(stranger, "stranger" + std::to_string(i));
      ringing += answer.rfind("SIP/2.0 180", 0) == 0;
    }
    EXPECT_EQ(ringing, count) << "each address holding no slot makes room";
    int proxy = KernelConnect(_port);
    EXPECT_EQ(InviteAnswer(proxy, "proxy" + std::to_string(count)).rfind("SIP/2.0 180", 0), 0u)
        << "the proxy's INVITE is not served";
    EXPECT_TRUE(ReceivesOurs(upstream, listenPort, "flow-again" + std::to_string(count)))
        << "our connection stays";
    EXPECT_LE(_tcp->GetSocketSet()->GetChannelCount(), 5u);
    _tcp->Stop();
    _tcp = nullptr;
  }
}

// A stranger whose own connection closed before its answer has us open one to the address its
// Via names (RFC 3261 18.2.2), itself: that connection carried no request of ours, so the
// stranger's host is not trusted for it, and its ringing connections still give way to the
// proxy's new one.
TEST_F(TcpTransceiverTest, AConnectionOpenedOnlyToAnswerAStrangerDoesNotTrustItsHost) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  StartTcp();
  _uas->inviteStatus = 180;
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  int upstream = AcceptOurs(listener, listenPort, "flow");
  ASSERT_GE(upstream, 0);
  const uint32_t strangerHost = INADDR_LOOPBACK + 1;  // 127.0.0.2
  int strangerPort = 0;
  int strangerListener = KernelListenOn(strangerHost, &strangerPort);
  // The answer to the stranger's OPTIONS, its connection gone: to its Via, on a new connection.
  std::string options = siptest::TcpRequest("OPTIONS", 1, "answer-me", strangerPort, _port);
  const std::string ours = "127.0.0.1:" + std::to_string(strangerPort);
  options.replace(options.find(ours), ours.size(), "127.0.0.2:" + std::to_string(strangerPort));
  VRefPtr<ISipMessage> message = siptest::Parse(options);
  ASSERT_FALSE(message.IsNull());
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<IKorvaneResponse> response;
  VRefPtr<ISipPacket> packet;
  VRefPtr<ISipMessage> answer;
  ASSERT_TRUE(message->get_Request(&request) && !request.IsNull());
  ASSERT_TRUE(request->CreateResponse(200, &response) && !response.IsNull());
  ASSERT_TRUE(response->CreateResponsePacket(&packet) && !packet.IsNull());
  ASSERT_TRUE(response->get_SipMessage(&answer));
  packet->put_SipMessage(answer.Get());
  // The connection the OPTIONS came on, closed since: none of ours has that address.
  packet->put_Connection(siptest::LoopbackAddr(qxtest::FreeLoopbackPort(false)).Get());
  ASSERT_TRUE(_tcp->SendResponse(packet.Get(), false));
  ASSERT_TRUE(WalkUntil([&] { return Readable(strangerListener); })) << "no connection for the answer";
  int answered = accept(strangerListener, nullptr, nullptr);
  ASSERT_GE(answered, 0);
  _fds.push_back(answered);
  ASSERT_TRUE(ReadRequest(answered, "answer-me")) << "the answer";
  int ringing = 0;
  for (int i = 0; i < 3; ++i) {
    int stranger = KernelConnect(_port, strangerHost);
    ringing += InviteAnswer(stranger, "stranger" + std::to_string(i)).rfind("SIP/2.0 180", 0) == 0;
  }
  EXPECT_EQ(ringing, 3) << "the stranger ringing beside our two connections";
  int proxy = KernelConnect(_port);
  EXPECT_EQ(InviteAnswer(proxy, "proxy").rfind("SIP/2.0 180", 0), 0u)
      << "the proxy's INVITE is not served";
  EXPECT_TRUE(ReceivesOurs(upstream, listenPort, "flow-again")) << "our connection stays";
  EXPECT_LE(_tcp->GetSocketSet()->GetChannelCount(), 5u);
}

// A stranger we sent a request to (a BYE, a NOTIFY) on a connection of ours is trusted no more
// than any stranger: its ringing connections, with ours to it, fill every slot, and a new
// connection from another address (the proxy's) is served, one of the stranger's giving way.
TEST_F(TcpTransceiverTest, AStrangerWeSentARequestToDoesNotKeepTheProxysConnectionOut) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  StartTcp();
  _uas->inviteStatus = 180;
  const uint32_t strangerHost = INADDR_LOOPBACK + 1;  // 127.0.0.2
  int strangerPort = 0;
  int strangerListener = KernelListenOn(strangerHost, &strangerPort);
  std::string notify = siptest::TcpRequest("NOTIFY", 1, "ours-to-it", _port, strangerPort);
  const std::string uri = "127.0.0.1:" + std::to_string(strangerPort);
  notify.replace(notify.find(uri), uri.size(), "127.0.0.2:" + std::to_string(strangerPort));
  ASSERT_TRUE(_tcp->SendRequest(siptest::RequestPacket(notify).Get()));
  ASSERT_TRUE(WalkUntil([&] { return Readable(strangerListener); }));
  int ours = accept(strangerListener, nullptr, nullptr);
  ASSERT_GE(ours, 0);
  _fds.push_back(ours);
  ASSERT_TRUE(ReadRequest(ours, "ours-to-it"));
  int ringing = 0;
  for (int i = 0; i < 4; ++i) {
    int stranger = KernelConnect(_port, strangerHost);
    ringing += InviteAnswer(stranger, "rings" + std::to_string(i)).rfind("SIP/2.0 180", 0) == 0;
  }
  EXPECT_EQ(ringing, 4);
  int proxy = KernelConnect(_port);
  EXPECT_EQ(InviteAnswer(proxy, "proxy").rfind("SIP/2.0 180", 0), 0u)
      << "the proxy's INVITE is not served";
  EXPECT_LE(_tcp->GetSocketSet()->GetChannelCount(), 5u);
}

// With no outbound proxy known, five connections from 127.0.0.2 each carrying a ringing
// INVITE hold every slot: a connection from 127.0.0.1, an address holding none, still gets its
// OPTIONS answered, one of 127.0.0.2's giving way; another from 127.0.0.2 does not.
TEST_F(TcpTransceiverTest, OneAddressesRingingConnectionsLeaveRoomForAnother) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  StartTcp();
  _uas->inviteStatus = 180;
  const uint32_t strangerHost = INADDR_LOOPBACK + 1;
  std::vector<int> strangers;
  for (int i = 0; i < 5; ++i) {
    strangers.push_back(KernelConnect(_port, strangerHost));
    ASSERT_EQ(InviteAnswer(strangers.back(), "one" + std::to_string(i)).rfind("SIP/2.0 180", 0), 0u);
  }
  int more = KernelConnect(_port, strangerHost);
  EXPECT_TRUE(WaitClosed(more)) << "the address holding every slot gets no more";
  int other = KernelConnect(_port);
  EXPECT_TRUE(AnsweredOk(other, "other")) << "another address is served";
  int gone = 0;
  for (int fd : strangers) gone += Readable(fd) ? 1 : 0;
  EXPECT_EQ(gone, 1) << "one of the five gave way";
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 5u);
}

// The user's own network is trusted by address and port: a process on the proxy's address
// (the registration's flow here) with other ports fills every slot with ringing connections,
// and the proxy connecting from its own port is served, one of the process's giving way;
// another connection of the process is not.
TEST_F(TcpTransceiverTest, AProcessOnTheProxysAddressWithAnotherPortGetsNoTrust) {
  ASSERT_EQ(SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount, 5u);
  StartTcp();
  _uas->inviteStatus = 180;
  const int proxyPort = qxtest::FreeLoopbackPort(false);
  SipStackManager::Get()->SetRegistrationFlow("127.0.0.1", static_cast<unsigned>(proxyPort));
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(InviteAnswer(KernelConnect(_port), "local" + std::to_string(i)).rfind("SIP/2.0 180", 0), 0u);
  }
  int local = KernelConnect(_port);
  EXPECT_TRUE(WaitClosed(local)) << "the process's sixth connection";
  int proxy = KernelConnect(_port, INADDR_LOOPBACK, proxyPort);
  EXPECT_EQ(InviteAnswer(proxy, "proxy").rfind("SIP/2.0 180", 0), 0u)
      << "the proxy's INVITE is not served";
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 5u);
  SipStackManager::Get()->SetRegistrationFlow("", 0);
}

// An INVITE answered finally (486) leaves nothing under way: at the limit its connection,
// idle longest, goes as any other.
TEST_F(TcpTransceiverTest, ConnectionOfARefusedInviteIsPushedOutAtTheLimit) {
  SipStackManager::Get()->GetConfig()->tcpMaxConnectionCount = 2;
  StartTcp();
  _uas->inviteStatus = 486;
  int proxy = KernelConnect(_port);
  ASSERT_EQ(InviteAnswer(proxy, "busy1").rfind("SIP/2.0 486", 0), 0u);
  ASSERT_TRUE(AnsweredOk(KernelConnect(_port), "busy2"));
  KernelConnect(_port);
  EXPECT_TRUE(WaitClosed(proxy));
}

// An accepted connection that brings no complete message within the time is closed, whatever
// it sent short of one; one that sent a message is kept, and so is ours.
TEST_F(TcpTransceiverTest, AcceptedConnectionWithoutAMessageIsClosedAtItsTimeOut) {
  QH_TestClockInstall(7000000);
  StartTcp();
  int listenPort = 0;
  int listener = KernelListen(1, &listenPort);
  int upstream = AcceptOurs(listener, listenPort, "to1");
  ASSERT_GE(upstream, 0);
  const std::string part = "OPTIONS sip:service@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1";
  const std::string pings = "\r\n\r\n\r\n\r\n";
  int silent = KernelConnect(_port);
  int partial = KernelConnect(_port);
  int pinger = KernelConnect(_port);
  int talker = KernelConnect(_port);
  ASSERT_TRUE(WalkUntil([&] { return _tcp->GetSocketSet()->GetChannelCount() == 5; }));
  ASSERT_EQ(send(partial, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
  ASSERT_EQ(send(pinger, pings.data(), pings.size(), 0), static_cast<ssize_t>(pings.size()));
  ASSERT_TRUE(AnsweredOk(talker, "to2"));
  QH_TestClockAdvance(SocketSet::kFirstMessageMs - 1);
  for (int i = 0; i < 5; ++i) siptest::PumpOnce();
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 5u);
  EXPECT_FALSE(Readable(silent));
  QH_TestClockAdvance(1);
  for (int fd : {silent, partial, pinger}) EXPECT_TRUE(WaitClosed(fd)) << fd;
  EXPECT_TRUE(Logged("No SIP message within 10000 ms of the accept; closing the connection"));
  EXPECT_TRUE(AnsweredOk(talker, "to3"));
  EXPECT_TRUE(ReceivesOurs(upstream, listenPort, "to4"));
  EXPECT_EQ(_tcp->GetSocketSet()->GetChannelCount(), 2u);
}

// A stranger's flood of framed messages the reader refuses, on one connection: each costs at
// most one line, the repeats counted and said once a while (as on UDP), and the connection
// goes on serving.
TEST_F(TcpTransceiverTest, AFloodOfBadMessagesWritesOneLineEachAtMostAndSummarisesRepeats) {
  QH_TestClockInstall(1700000000000ull);
  StartTcp();
  const std::string good = siptest::TcpRequest("OPTIONS", 1, "bad0", 5999, _port);
  const std::string bad[] = {
      "GARBAGE / NOT-SIP\r\nVia: nothing\r\nContent-Length: 0\r\n\r\n",
      "OPTIONS sip:service@127.0.0.1 SIP/2.0\r\nContent-Length: 0\r\n\r\n",
      good.substr(0, good.find("Call-ID")) + "CSeq: x\r\nContent-Length: 0\r\n\r\n",
  };
  const int kRounds = 50;
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::INFO);  // SIGNAL traces and the complaints, no debug detail
  int fd = KernelConnect(_port);
  ASSERT_TRUE(AnsweredOk(fd, "first"));
  // Each round read whole: the OPTIONS behind the bad ones is answered.
  auto round = [&](int n) {
    std::string bytes;
    for (const std::string& b : bad) bytes += b;
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(AnsweredOk(fd, "round" + std::to_string(n))) << n;
  };
  // The complaints: every line but the wire trace (tag TsPacket, the "@IN" titles).
  auto complaints = [] {
    std::vector<std::string> out;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.tag != "TsPacket" && l.text.find("@IN(TCP)") == std::string::npos) {
        out.push_back(l.text);
      }
    }
    return out;
  };
  qxplatform::LogCaptureClear();
  for (int n = 0; n < kRounds; ++n) {
    round(n);
    QH_TestClockAdvance(100);  // 5 s in all, 15 s with the pause below
  }
  std::vector<std::string> first = complaints();
  ASSERT_EQ(first.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(first[0].find("Couldn't parse a received message of "), 0u) << first[0];
  EXPECT_NE(first[0].find(" (TCP), dropped"), std::string::npos) << first[0];
  QH_TestClockAdvance(10000);
  qxplatform::LogCaptureClear();
  round(kRounds);
  std::vector<std::string> next = complaints();
  ASSERT_EQ(next.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_NE(next[0].find("(149 more like it in the last 15 s)"), std::string::npos) << next[0];
  logger->SetLogLevel(level);
}

// With UseSamePort the connections we open leave from our listening port, to each of two
// peers, while the listener still takes connections on it.
TEST_F(TcpTransceiverTest, UseSamePortConnectsFromTheListeningPort) {
  SipStackManager::Get()->GetConfig()->useSamePort = true;
  StartTcp();
  for (const char* callId : {"same1", "same2"}) {
    SCOPED_TRACE(callId);
    int listenPort = 0;
    int listener = KernelListen(1, &listenPort);
    int upstream = AcceptOurs(listener, listenPort, callId);
    ASSERT_GE(upstream, 0) << qxplatform::LogCaptureDump();
    sockaddr_in from;
    socklen_t len = sizeof from;
    ASSERT_EQ(getpeername(upstream, reinterpret_cast<sockaddr*>(&from), &len), 0);
    EXPECT_EQ(ntohs(from.sin_port), _port);
  }
  EXPECT_TRUE(AnsweredOk(KernelConnect(_port), "same3"));
}

// The kernel's table of TCP sockets holds one on 127.0.0.1:port in the state given (its
// hexadecimal form in /proc/net/tcp: 06 TIME-WAIT).
bool SocketOnPortInState(int port, const char* state) {
  char wanted[32];
  snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  FILE* table = fopen("/proc/net/tcp", "r");
  if (!table) return false;
  char line[512];
  bool found = false;
  while (!found && fgets(line, sizeof line, table)) {
    char local[64], remote[64], st[8];
    if (sscanf(line, " %*d: %63s %63s %7s", local, remote, st) == 3) {
      found = strcmp(local, wanted) == 0 && strcmp(st, state) == 0;
    }
  }
  fclose(table);
  return found;
}

// A run with UseSamePort leaves its connection from the SIP port in TIME-WAIT when it ends
// first: a start at once on that port binds past it, with the setting or without.
TEST_F(TcpTransceiverTest, StartRightAfterAUseSamePortRunBindsPastItsTimeWait) {
  for (bool sameAgain : {false, true}) {
    SCOPED_TRACE(sameAgain ? "UseSamePort again" : "UseSamePort off");
    SipStackManager::Get()->GetConfig()->useSamePort = true;
    StartTcp();
    const int port = _port;
    int listenPort = 0;
    int listener = KernelListen(1, &listenPort);
    int upstream = AcceptOurs(listener, listenPort, sameAgain ? "tw2" : "tw1");
    ASSERT_GE(upstream, 0) << qxplatform::LogCaptureDump();
    _tcp->Stop();
    _tcp = nullptr;
    // Our side closed first; once the peer closes too ours waits in TIME-WAIT.
    char c;
    EXPECT_EQ(recv(upstream, &c, 1, 0), 0);
    shutdown(upstream, SHUT_RDWR);
    for (int i = 0; i < 2000 && !SocketOnPortInState(port, "06"); ++i) usleep(1000);
    ASSERT_TRUE(SocketOnPortInState(port, "06")) << "no TIME-WAIT on port " << port;
    SipStackManager::Get()->GetConfig()->useSamePort = sameAgain;
    StartTcp(port);
    EXPECT_TRUE(AnsweredOk(KernelConnect(_port), sameAgain ? "tw2b" : "tw1b"));
    _tcp->Stop();
    _tcp = nullptr;
  }
}

// With UseSamePort a second listener on a port one already listens on fails to start, as it
// does without the setting: a second transceiver of ours, and ours after another program's
// listener that allows port reuse.
TEST_F(TcpTransceiverTest, SecondListenerOnAPortInUseFailsWithUseSamePort) {
  SipStackManager::Get()->GetConfig()->useSamePort = true;
  StartTcp();
  VRefPtr<TcpTransceiver> second;
  ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&second));
  bool bindError = false;
  EXPECT_EQ(second->Start(siptest::LoopbackAddr(_port).Get(), &bindError, false), -13);
  EXPECT_TRUE(bindError);
  second = nullptr;
  EXPECT_TRUE(AnsweredOk(KernelConnect(_port), "dup1"));

  int other = socket(AF_INET, SOCK_STREAM, 0);
  _fds.push_back(other);
  int on = 1;
  setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  const int port = qxtest::FreeLoopbackPort(false);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(other, 5), 0);
  ASSERT_TRUE(SipFactory::Get()->CreateTcpTransceiver(&second));
  bindError = false;
  EXPECT_EQ(second->Start(siptest::LoopbackAddr(port).Get(), &bindError, false), -13);
  EXPECT_TRUE(bindError);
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

// A line that comes in many reads is traced whole, once, with the framed message the reader
// took (the reads themselves are not traced), and the secret on a later line is left out.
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
  auto tildes = [](const std::string& text) { return std::count(text.begin(), text.end(), '~'); };
  EXPECT_EQ(tildes(trace), tildes(request));
  ExpectTraceWithoutSecrets();
}

}  // namespace
