#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVSockAddr.h"
#include "QH_TestClock.h"
#include "SipApi/ISipHostsPolicyManager.h"
#include "SipApiTestUtil.h"
#include "SipFactory.h"
#include "SipTestMessages.h"
#include "SipTestUas.h"
#include "SipTransportListeners.h"
#include "TestPeers.h"
#include "UdpTransceiver.h"

namespace {

using siptest::Logged;

VRefPtr<IVSockAddr> Loopback(int port) {
  VRefPtr<IVSockAddr> a;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&a, 4);
  a->SetAddress(VString::Format("127.0.0.1:%d", port));
  return a;
}

// A plain kernel UDP socket on loopback playing the peer.
class Peer {
 public:
  Peer() {
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    timeval tv = {0, 20000};
    setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Peer() { close(_fd); }
  void SendTo(int to, const std::string& bytes) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(to));
    sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram of this process (the transceiver under test), or empty after a short wait;
  // other programs' datagrams (RTP sent to the host's ephemeral ports) are left out.
  std::string Receive() {
    std::vector<char> buffer(70000);
    for (;;) {
      sockaddr_in from = {};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) return std::string();
      if (qxtest::FromThisProcess(reinterpret_cast<sockaddr*>(&from), length, true)) {
        return std::string(buffer.data(), static_cast<size_t>(n));
      }
      fprintf(stderr, "peer %d: %zd bytes from port %d left out\n", port, n, ntohs(from.sin_port));
    }
  }
  int port = 0;

 private:
  int _fd;
};

// A raw-packet listener that takes every datagram offered.
class RawSink : public ISipRawPacketListener {
 public:
  bool OnReceiveRawPacket(int transport, unsigned char* bytes, unsigned int length,
                          IVSockAddr*) override {
    last.assign(reinterpret_cast<char*>(bytes), length);
    this->transport = transport;
    ++count;
    return true;
  }
  std::string last;
  int transport = -1;
  int count = 0;
};

class CrlfSink : public ICrlfReceiveListener {
 public:
  void OnReceiveCrlf() override { ++count; }
  int count = 0;
};

class UdpTransceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_TRUE(SipFactory::Get()->CreateUdpTransceiver(&_udp));
    _port = qxtest::FreeLoopbackPort(true);
    bool bindError = false;
    ASSERT_EQ(_udp->Start(Loopback(_port).Get(), &bindError), 0);
    _uas.reset(new siptest::TestUas(_udp.Get()));
    _udp->SetTransceiverListener(_uas.get());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _udp->Stop();
    _udp = nullptr;
    _uas.reset();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  void Pump(int passes = 20) {
    for (int i = 0; i < passes; ++i) {
      IBaseApi::GetBaseFactory()->GetSocketManager()->Walk(nullptr);
      usleep(500);
    }
  }

  VRefPtr<UdpTransceiver> _udp;
  std::unique_ptr<siptest::TestUas> _uas;
  int _port = 0;
};

TEST_F(UdpTransceiverTest, RequestIsAnsweredAndItsRepeatGetsTheSameBytesReportedOnce) {
  Peer peer;
  std::string options = siptest::Request("OPTIONS", 1, "u1");
  // The Via must name UDP and the peer's address for the answer to come back.
  options.replace(options.find("192.0.2.1:5060;"), 15,
                  "127.0.0.1:" + std::to_string(peer.port) + ";");
  peer.SendTo(_port, options);
  Pump();
  std::string first = peer.Receive();
  ASSERT_EQ(first.rfind("SIP/2.0 200", 0), 0u) << first;
  peer.SendTo(_port, options);
  Pump();
  std::string again = peer.Receive();
  EXPECT_EQ(again, first);
  EXPECT_EQ(_uas->Count(ISipMethod::OPTIONS), 1);
  EXPECT_EQ(_uas->lastTransport, 2);
}

// RFC 3581: behind a NAT the sent-by is not the source; the answer goes to received:rport.
TEST_F(UdpTransceiverTest, AnswerGoesToTheSourceNamedByReceivedAndRport) {
  Peer peer;
  std::string options = siptest::Request("OPTIONS", 1, "u2");
  options.replace(options.find("192.0.2.1:5060;"), 15, "192.0.2.1:9;rport;");
  peer.SendTo(_port, options);
  Pump();
  std::string answer = peer.Receive();
  ASSERT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("rport=" + std::to_string(peer.port)), std::string::npos) << answer;
  EXPECT_NE(answer.find("received=127.0.0.1"), std::string::npos) << answer;
}

// RFC 3581 section 4 and RFC 3261 section 18.2.1: a received the sender wrote itself is
// replaced by the source, so no request aims our answer at another host (here 127.0.0.3,
// where nobody listens).
TEST_F(UdpTransceiverTest, ForgedReceivedIsReplacedAndTheAnswerComesBackToTheSender) {
  Peer peer;
  const std::string port = std::to_string(peer.port);
  struct Case {
    std::string sentBy;  // what stands behind "SIP/2.0/UDP " up to the branch
    std::string rport;   // expected in the answer's Via, empty: none
  };
  const Case cases[] = {
      {"192.0.2.1:9;rport;received=127.0.0.3;", "rport=" + port},
      {"127.0.0.1:" + port + ";received=127.0.0.3;", ""},
      {"127.0.0.1:" + port + ";rport=5;received=127.0.0.3;", "rport=" + port},
  };
  int call = 0;
  for (const Case& c : cases) {
    std::string options = siptest::Request("OPTIONS", 1, "forged" + std::to_string(++call));
    options.replace(options.find("192.0.2.1:5060;"), 15, c.sentBy);
    peer.SendTo(_port, options);
    Pump();
    std::string answer = peer.Receive();
    ASSERT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << c.sentBy << "\n" << answer;
    EXPECT_EQ(answer.find("127.0.0.3"), std::string::npos) << answer;
    if (!c.rport.empty()) {
      EXPECT_NE(answer.find(";" + c.rport + ";received=127.0.0.1"), std::string::npos) << answer;
    }
  }
}

TEST_F(UdpTransceiverTest, MalformedDatagramsAreDroppedWithALogLineAndNeverReachTheListener) {
  const struct {
    const char* what;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"empty", std::string(), "Datagram of 0 bytes"},
      {"short binary", std::string("\x01\x02\x03\x04", 4), "Datagram of 4 bytes"},
      {"binary", std::string(200, '\xff'), "Couldn't parse a received message"},
      {"truncated request", siptest::Request("OPTIONS", 1, "u3").substr(0, 60),
       "Couldn't parse a received message"},
      {"65507 bytes", "OPTIONS sip:a@b SIP/2.0\r\n" + std::string(65507 - 25, 'x'),
       "Couldn't parse a received message"},
  };
  Peer peer;
  // Each case after the last one's complaint has had its time (repeats within it go unsaid).
  QH_TestClockInstall(1700000000000ull);
  for (const auto& c : cases) {
    QH_TestClockAdvance(10000);
    qxplatform::LogCaptureClear();
    peer.SendTo(_port, c.bytes);
    Pump();
    EXPECT_TRUE(Logged(c.logged)) << c.what << ": expected " << c.logged;
    EXPECT_EQ(_uas->Total(), 0) << c.what;
    EXPECT_TRUE(peer.Receive().empty()) << c.what;
  }
  QH_TestClockRemove();
}

// A stranger's flood of bad datagrams: each one costs at most one line, and the repeats of one
// complaint are counted and said once a while instead of line by line.
TEST_F(UdpTransceiverTest, AFloodOfBadDatagramsWritesOneLineEachAtMostAndSummarisesRepeats) {
  QH_TestClockInstall(1700000000000ull);
  const std::string bad[] = {
      std::string(200, '\xff'),
      siptest::Request("OPTIONS", 1, "u9").substr(0, 60),
      "GARBAGE / NOT-SIP\r\nVia: nothing\r\n\r\n",
      std::string("\x01\x02\x03\x04", 4),
  };
  const int kRounds = 50;
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::INFO);  // SIGNAL traces and the complaints, no debug detail
  Peer peer;
  qxplatform::LogCaptureClear();
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& b : bad) peer.SendTo(_port, b);
    Pump(4);
    QH_TestClockAdvance(100);  // 5 s in all
  }
  Pump();
  // Every line the flood wrote, wire trace included (no datagram read as SIP, so none): one
  // for the first unparsable message and one for the first datagram that is no SIP.
  std::vector<qxplatform::LogLine> first = qxplatform::LogCaptureLines();
  ASSERT_EQ(first.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_NE(first[0].text.find("Couldn't parse a received message of 200 bytes"), std::string::npos);
  EXPECT_NE(first[1].text.find("Datagram of 4 bytes"), std::string::npos);
  EXPECT_EQ(_uas->Total(), 0);
  // The flood has stopped: when the period ends the counts of those left unsaid are written
  // all the same, without a later datagram (149 and 49 in the 15 s since the first).
  QH_TestClockAdvance(10000);
  qxplatform::LogCaptureClear();
  Pump();
  IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);  // the pump's timer pass
  std::vector<qxplatform::LogLine> counts = qxplatform::LogCaptureLines();
  ASSERT_EQ(counts.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_TRUE(Logged("Couldn't parse received messages (UDP), dropped (149 more like it in the last 15 s)"))
      << qxplatform::LogCaptureDump();
  EXPECT_TRUE(Logged("Datagrams that are no SIP message dropped (49 more like it in the last 15 s)"))
      << qxplatform::LogCaptureDump();
  // The next one begins a period of its own: logged at once, nothing left to count.
  qxplatform::LogCaptureClear();
  for (const std::string& b : bad) peer.SendTo(_port, b);
  Pump();
  std::vector<qxplatform::LogLine> next = qxplatform::LogCaptureLines();
  ASSERT_EQ(next.size(), 2u) << qxplatform::LogCaptureDump();
  for (const auto& l : next) EXPECT_EQ(l.text.find("more like it"), std::string::npos) << l.text;
  logger->SetLogLevel(level);
  QH_TestClockRemove();
}

TEST_F(UdpTransceiverTest, StunAnswerAndShortDatagramsGoToTheRawListenerOfTheirSender) {
  Peer peer;
  RawSink sink;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(peer.port));
  unsigned char ping[4] = {'p', 'i', 'n', 'g'};
  ASSERT_TRUE(_udp->SendRawPacket(ping, 4, reinterpret_cast<sockaddr*>(&to), sizeof to, &sink));
  EXPECT_EQ(peer.Receive(), "ping");
  // A Binding success response (RFC 5389 section 6): type 0x0101, length 0, magic cookie.
  std::string stun("\x01\x01\x00\x00\x21\x12\xa4\x42" "abcdefghijkl", 20);
  peer.SendTo(_port, stun);
  Pump();
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.last, stun);
  EXPECT_EQ(sink.transport, 2);
  // The entry went with the datagram it took; the next one finds nobody.
  peer.SendTo(_port, "pong");
  Pump();
  EXPECT_EQ(sink.count, 1);
  EXPECT_TRUE(Logged("Datagram of 4 bytes"));
  EXPECT_EQ(_uas->Total(), 0);
}

TEST_F(UdpTransceiverTest, CrlfAnswerReachesThePingsListenerEveryTime) {
  Peer peer;
  CrlfSink crlf;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(peer.port));
  unsigned char ping[4] = {'\r', '\n', '\r', '\n'};
  ASSERT_TRUE(_udp->SendRawPacket(reinterpret_cast<sockaddr*>(&to), sizeof to, ping, 4, &crlf));
  EXPECT_EQ(peer.Receive(), "\r\n\r\n");
  peer.SendTo(_port, "\r\n");
  Pump();
  peer.SendTo(_port, "\r\n");
  Pump();
  EXPECT_EQ(crlf.count, 2);
  EXPECT_EQ(_uas->Total(), 0);
  sockaddr_in6 six = {};
  six.sin6_family = AF_INET6;
  EXPECT_FALSE(_udp->SendRawPacket(reinterpret_cast<sockaddr*>(&six), sizeof six, ping, 4, &crlf));
  EXPECT_TRUE(Logged("INET version mismatch (4)"));
}

TEST_F(UdpTransceiverTest, OneWalkTakesEveryDatagramWaiting) {
  Peer peer;
  CrlfSink crlf;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(peer.port));
  unsigned char ping[2] = {'\r', '\n'};
  ASSERT_TRUE(_udp->SendRawPacket(reinterpret_cast<sockaddr*>(&to), sizeof to, ping, 2, &crlf));
  EXPECT_EQ(peer.Receive(), "\r\n");
  for (int i = 0; i < 5; ++i) peer.SendTo(_port, "\r\n");
  usleep(20000);  // loopback has queued them all by now
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->GetSocketManager()->Walk(nullptr));
  EXPECT_EQ(crlf.count, 5);
}

TEST_F(UdpTransceiverTest, IdleTransceiverIsNotWokenForWriting) {
  // A datagram socket is nearly always writable: asked for, every walk would deliver that.
  IVSocketManager* sockets = IBaseApi::GetBaseFactory()->GetSocketManager();
  EXPECT_EQ(_udp->GetSocket()->GetEventMask(), static_cast<long>(V_SOCKET_MASK_READ));
  int delivered = 77;
  EXPECT_TRUE(sockets->Walk(&delivered));
  EXPECT_EQ(delivered, 77) << "nothing was ready";
  EXPECT_EQ(sockets->Wait(20), 0);
  // A request is still heard and answered, and the socket goes back to reading only.
  Peer peer;
  std::string options = siptest::Request("OPTIONS", 1, "u5");
  options.replace(options.find("192.0.2.1:5060;"), 15,
                  "127.0.0.1:" + std::to_string(peer.port) + ";");
  peer.SendTo(_port, options);
  EXPECT_EQ(sockets->Wait(2000), 1);
  Pump();
  EXPECT_EQ(peer.Receive().rfind("SIP/2.0 200", 0), 0u);
  EXPECT_EQ(_udp->GetPendingCount(), 0u);
  EXPECT_EQ(_udp->GetSocket()->GetEventMask(), static_cast<long>(V_SOCKET_MASK_READ));
}

TEST_F(UdpTransceiverTest, StartCodesForMissingArgumentsAndATakenPort) {
  VRefPtr<UdpTransceiver> second;
  ASSERT_TRUE(SipFactory::Get()->CreateUdpTransceiver(&second));
  bool bindError = false;
  EXPECT_LT(second->Start(nullptr, &bindError), 0);
  EXPECT_TRUE(Logged("<Bad Param> (localAddr), ret:-1(0xffffffff)"));
  EXPECT_LT(second->Start(Loopback(_port).Get(), nullptr), 0);
  EXPECT_EQ(second->Start(Loopback(_port).Get(), &bindError), -13);
  EXPECT_TRUE(bindError);
  EXPECT_TRUE(Logged("Bind fail"));
  EXPECT_EQ(second->GetSocket(), nullptr);
}

TEST_F(UdpTransceiverTest, RefusedHostIsNotHeard) {
  ISipHostsPolicyManager* policy = SipFactory::Get()->GetSipHostsPolicyManager();
  ASSERT_TRUE(policy->AddDenyHost("127.0.0.1", 0));
  Peer peer;
  std::string options = siptest::Request("OPTIONS", 1, "u4");
  peer.SendTo(_port, options);
  Pump();
  policy->ClearPolicy();
  EXPECT_TRUE(Logged("Host 127.0.0.1:" + std::to_string(peer.port) + " is not allowed"));
  EXPECT_EQ(_uas->Total(), 0);
}

}  // namespace
