#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRepeatedLine.h"
#include "QH_TestClock.h"
#include "TlsTestUtil.h"

namespace {

using tlstest::AsTls;
using tlstest::Logged;
using tlstest::NewTls;
using tlstest::RawPeer;
using tlstest::Sockets;
using tlstest::StartConnect;
using tlstest::StartListen;
using tlstest::TlsRecorder;
using tlstest::WalkUntil;

// Start of a TLS handshake record that announces 16384 bytes, which never all come.
const std::vector<unsigned char> kRecordHeader = {0x16, 0x03, 0x03, 0x40, 0x00};

class TlsSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sockets()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { Sockets()->Close(); }

  // A client whose connect to the raw peer went through and whose ClientHello is out.
  void ClientHandshaking(RawPeer& peer, TlsRecorder& rec, VRefPtr<IVSocket>& client) {
    int port = peer.Listen();
    ASSERT_GT(port, 0);
    client = NewTls("localhost");
    client->SetListener(&rec);
    ASSERT_TRUE(StartConnect(client.Get(), port));
    ASSERT_TRUE(WalkUntil([&] {
      return AsTls(client.Get())->GetHandshakeState() == TlsSocket::HANDSHAKE_RUNNING;
    }));
    ASSERT_TRUE(peer.Accept());
  }

  // A listening TLS socket, a raw peer connected to it, and the accepted socket waiting in its
  // server handshake.
  void ServerHandshaking(VRefPtr<IVSocket>& listening, RawPeer& peer, TlsRecorder& rec,
                         VRefPtr<IVSocket>& accepted) {
    listening = NewTls();
    listening->SetListener(&rec);
    ASSERT_TRUE(StartListen(listening.Get()));
    ASSERT_TRUE(peer.Connect(tlstest::PortOf(listening.Get())));
    ASSERT_TRUE(WalkUntil([&] { return rec.Has(listening.Get(), V_SOCKET_EVENT_ACCEPT); }));
    accepted = NewTls();
    ASSERT_EQ(listening->Accept(accepted.Get(), nullptr, nullptr), 0);
    EXPECT_EQ(AsTls(accepted.Get())->GetRole(), TlsSocket::ROLE_SERVER);
    rec.events.clear();
    accepted->SetListener(&rec);
    ASSERT_TRUE(WalkUntil([&] {
      return AsTls(accepted.Get())->GetHandshakeState() == TlsSocket::HANDSHAKE_RUNNING;
    }));
    EXPECT_TRUE(rec.events.empty());
  }

  // Feeds the handshaking socket a few bytes of an endless record per walk and checks that
  // the tenth read event without completion closes it with the error event.
  // The line's priority: an error on our own connection, a warning (the refusals' line) on
  // one a peer opened.
  static int PriorityOf(const std::string& text) {
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.text.find(text) != std::string::npos) return l.prio;
    }
    return -1;
  }
  void ExpectWatchdogOnTenthRead(RawPeer& peer, TlsRecorder& rec, IVSocket* s, int prio) {
    // Read interest only: each walk then delivers exactly the one read event.
    s->SetEventMask(V_SOCKET_MASK_READ);
    for (int read = 1; read <= 10; ++read) {
      SCOPED_TRACE(read);
      ASSERT_TRUE(peer.Write(read == 1 ? kRecordHeader : std::vector<unsigned char>{0x01}));
      int delivered = 0;
      ASSERT_TRUE(WalkUntil([&] {
        Sockets()->Walk(&delivered);
        return delivered > 0;
      }));
      if (read < 10) {
        ASSERT_EQ(rec.Count(s, V_SOCKET_EVENT_ERROR), 0);
        ASSERT_EQ(AsTls(s)->GetHandshakeState(), TlsSocket::HANDSHAKE_RUNNING);
      }
    }
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].socket, s);
    EXPECT_EQ(rec.events[0].event, V_SOCKET_EVENT_ERROR);
    EXPECT_EQ(rec.events[0].error, -1);
    EXPECT_EQ(PriorityOf("TLS handshake watchdog (10)"), prio) << qxplatform::LogCaptureDump();
    EXPECT_EQ(s->GetState(), V_SOCKET_CLOSED);
    EXPECT_EQ(AsTls(s)->GetRole(), TlsSocket::ROLE_NONE);
    EXPECT_EQ(AsTls(s)->GetHandshakeState(), TlsSocket::HANDSHAKE_NONE);
  }
};

TEST_F(TlsSocketTest, DatagramsAndAddressedTransfersAreNotSupported) {
  VRefPtr<IVSocket> s = NewTls();
  EXPECT_EQ(s->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged("TLS socket only supports stream connection"));
  EXPECT_EQ(s->GetSocket(), -1);

  ASSERT_EQ(s->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  char buffer[8] = {};
  int n = 0;
  sockaddr_in to = tlstest::Loopback4(9);
  int toLength = sizeof to;
  EXPECT_EQ(s->SendTo(buffer, sizeof buffer, &n, tlstest::Sa(to), toLength), -1);
  EXPECT_TRUE(Logged("TLS socket does not support SendTo()"));
  EXPECT_EQ(s->ReceiveFrom(buffer, sizeof buffer, &n, reinterpret_cast<sockaddr*>(&to),
                           &toLength),
            -1);
  EXPECT_TRUE(Logged("TLS socket does not support ReceiveFrom()"));
}

TEST_F(TlsSocketTest, BadArgumentsOfSendAndReceiveAreRefused) {
  VRefPtr<IVSocket> s = NewTls();
  char buffer[8] = {};
  int n = 0;
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* logged;
  };
  const Case cases[] = {
      {"send null data", [&] { return s->Send(nullptr, 8, &n); },
       "<Bad Param> (data), ret:-1(0xffffffff)"},
      {"send null count", [&] { return s->Send(buffer, 8, nullptr); },
       "<Bad Param> (sent_len), ret:-1(0xffffffff)"},
      {"send nothing", [&] { return s->Send(buffer, 0, &n); },
       "<Bad Param> (data_len > 0), param:0(0x0), ret:-1(0xffffffff)"},
      {"receive null buffer", [&] { return s->Receive(nullptr, 8, &n); },
       "<Bad Param> (buffer), ret:-1(0xffffffff)"},
      {"receive null count", [&] { return s->Receive(buffer, 8, nullptr); },
       "<Bad Param> (received_len), ret:-1(0xffffffff)"},
      {"receive no room", [&] { return s->Receive(buffer, -3, &n); },
       "<Bad Param> (buffer_len > 0), param:-3(0xfffffffd), ret:-1(0xffffffff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qxplatform::LogCaptureClear();
    EXPECT_EQ(c.call(), -1);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_FALSE(Logged("Not yet done handshake"));
  }
}

TEST_F(TlsSocketTest, SendAndReceiveWouldBlockUntilTheHandshakeIsDone) {
  RawPeer peer;
  int port = peer.Listen();
  ASSERT_GT(port, 0);
  VRefPtr<IVSocket> client = NewTls("localhost");
  TlsRecorder rec;
  client->SetListener(&rec);
  ASSERT_TRUE(StartConnect(client.Get(), port));
  char buffer[4] = {'p', 'i', 'n', 'g'};
  int n = -5;
  EXPECT_EQ(client->Send(buffer, sizeof buffer, &n), V_E_WOULDBLOCK);
  EXPECT_EQ(client->Receive(buffer, sizeof buffer, &n), V_E_WOULDBLOCK);
  EXPECT_EQ(n, -5);
  EXPECT_TRUE(Logged("Not yet done handshake"));

  // The inner connect event is not shown; the handshake starts on the next write event.
  ASSERT_TRUE(WalkUntil([&] {
    return AsTls(client.Get())->GetHandshakeState() == TlsSocket::HANDSHAKE_RUNNING;
  }));
  EXPECT_EQ(AsTls(client.Get())->GetRole(), TlsSocket::ROLE_CLIENT);
  for (int i = 0; i < 5; ++i) Sockets()->Walk(nullptr);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(client->Send(buffer, sizeof buffer, &n), V_E_WOULDBLOCK);
}

TEST_F(TlsSocketTest, ConnectWhileAConnectionIsSetUpIsInUse) {
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> client;
  ClientHandshaking(peer, rec, client);
  sockaddr_in to = tlstest::Loopback4(9);
  EXPECT_EQ(client->Connect(tlstest::Sa(to), sizeof to), V_E_INUSE);
  EXPECT_TRUE(Logged("TlsSocket::Connect(), return V_E_INUSE, _sslCtx = "));
}

TEST_F(TlsSocketTest, ClientWatchdogClosesAfterTenReadsWithoutCompletion) {
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> client;
  ClientHandshaking(peer, rec, client);
  ExpectWatchdogOnTenthRead(peer, rec, client.Get(), 6);
}

TEST_F(TlsSocketTest, ServerWatchdogClosesAfterTenReadsWithoutCompletionWithAWarning) {
  VRefPtr<IVSocket> listening;
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> accepted;
  ServerHandshaking(listening, peer, rec, accepted);
  VRepeatedLine::SayAllUnsaid();  // a period of the refusals' line of its own
  ExpectWatchdogOnTenthRead(peer, rec, accepted.Get(), 5);
}

// A peer that connects (or is connected to) and never sends a byte gives no read event: the
// handshake's time-out on the platform clock closes the socket.
class TlsHandshakeTimeoutTest : public TlsSocketTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    TlsSocketTest::SetUp();
  }
  void TearDown() override {
    TlsSocketTest::TearDown();
    QH_TestClockRemove();
  }
  static void WalkTimers() {
    for (int i = 0; i < 3; ++i) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
      Sockets()->Walk(nullptr);
    }
  }
  static void ExpectTimedOutAfterTenSeconds(TlsRecorder& rec, IVSocket* s, int prio) {
    QH_TestClockAdvance(TlsSocket::kHandshakeTimeoutMs - 100);
    WalkTimers();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(AsTls(s)->GetHandshakeState(), TlsSocket::HANDSHAKE_RUNNING);
    QH_TestClockAdvance(100);
    WalkTimers();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].socket, s);
    EXPECT_EQ(rec.events[0].event, V_SOCKET_EVENT_ERROR);
    EXPECT_EQ(rec.events[0].error, -1);
    EXPECT_EQ(PriorityOf("TLS handshake time-out (10000 ms)"), prio) << qxplatform::LogCaptureDump();
    EXPECT_EQ(s->GetState(), V_SOCKET_CLOSED);
    EXPECT_EQ(AsTls(s)->GetHandshakeState(), TlsSocket::HANDSHAKE_NONE);
  }
};

TEST_F(TlsHandshakeTimeoutTest, ClientWhoseServerNeverAnswersIsClosed) {
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> client;
  ClientHandshaking(peer, rec, client);
  ExpectTimedOutAfterTenSeconds(rec, client.Get(), 6);
}

TEST_F(TlsHandshakeTimeoutTest, ServerWhoseClientNeverSpeaksIsClosedWithAWarning) {
  VRefPtr<IVSocket> listening;
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> accepted;
  ServerHandshaking(listening, peer, rec, accepted);
  VRepeatedLine::SayAllUnsaid();  // a period of the refusals' line of its own
  ExpectTimedOutAfterTenSeconds(rec, accepted.Get(), 5);
}

// A stranger that connects again and again and sends what is no TLS hello: each accepted
// connection is refused, and the log gains a line for the first and the count of the others
// when the period ends, never an error line each.
TEST_F(TlsHandshakeTimeoutTest, AStrangersRefusedHellosCostALineAndTheirCountWhenThePeriodEnds) {
  QH_TestClockAdvance(60000);  // a period an earlier case opened is over
  VRepeatedLine::SayAllUnsaid();
  VRefPtr<IVSocket> listening = NewTls();
  TlsRecorder rec;
  listening->SetListener(&rec);
  ASSERT_TRUE(StartListen(listening.Get()));
  qxplatform::LogCaptureClear();
  const char hello[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const int kStrangers = 100;
  for (int i = 0; i < kStrangers; ++i) {
    SCOPED_TRACE(i);
    // Half send before we accept (the accept refuses the hello), half after (the handshake).
    const bool early = i % 2 == 0;
    const std::vector<unsigned char> bytes(hello, hello + sizeof hello - 1);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(tlstest::PortOf(listening.Get())));
    if (early) {
      ASSERT_TRUE(peer.Write(bytes));
    }
    ASSERT_TRUE(WalkUntil([&] { return rec.Has(listening.Get(), V_SOCKET_EVENT_ACCEPT); }));
    rec.events.clear();
    VRefPtr<IVSocket> accepted = NewTls();
    TlsRecorder acceptedRec;
    if (listening->Accept(accepted.Get(), nullptr, nullptr) == 0) {
      accepted->SetListener(&acceptedRec);
      if (!early) {
        ASSERT_TRUE(peer.Write(bytes));
      }
      ASSERT_TRUE(WalkUntil([&] { return accepted->GetState() == V_SOCKET_CLOSED; }));
    }
    EXPECT_EQ(accepted->GetState(), V_SOCKET_CLOSED);
  }
  int errors = 0, refusals = 0, said = 0;
  for (const auto& line : qxplatform::LogCaptureLines()) {
    if (line.prio >= 6) ++errors;
    if (line.prio >= 4) ++said;  // INFO and above, whatever the text
    if (line.text.find("SSL_accept fail") != std::string::npos ||
        line.text.find("TLS handshake error") != std::string::npos) {
      ++refusals;
    }
  }
  EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
  EXPECT_EQ(refusals, 1) << qxplatform::LogCaptureDump();
  EXPECT_LE(said, 2) << qxplatform::LogCaptureDump();
  QH_TestClockAdvance(10000);
  WalkTimers();
  EXPECT_TRUE(Logged("Handshakes of accepted TLS connections refused (99 more like it in the last 10 s)"))
      << qxplatform::LogCaptureDump();
}

TEST_F(TlsSocketTest, PeerThatIsNoTlsServerGivesTheErrorEvent) {
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> client;
  ClientHandshaking(peer, rec, client);
  const char reply[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
  ASSERT_TRUE(peer.Write(std::vector<unsigned char>(reply, reply + sizeof reply - 1)));
  ASSERT_TRUE(WalkUntil([&] { return !rec.events.empty(); }));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].event, V_SOCKET_EVENT_ERROR);
  EXPECT_EQ(rec.events[0].error, -1);
  EXPECT_TRUE(Logged("TLS handshake error (1)"));
  EXPECT_EQ(client->GetState(), V_SOCKET_CLOSED);
}

TEST_F(TlsSocketTest, AcceptTakesOnlyTlsSockets) {
  VRefPtr<IVSocket> listening = NewTls();
  ASSERT_TRUE(StartListen(listening.Get()));
  EXPECT_EQ(listening->Accept(nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("<Bad Param> (socket), ret:-1(0xffffffff)"));

  VRefPtr<IVSocket> plain;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSocket(&plain));
  EXPECT_EQ(listening->Accept(plain.Get(), nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("socket is not TLS socket"));
}

TEST_F(TlsSocketTest, UpperListenerGoneDropsEvents) {
  RawPeer peer;
  VRefPtr<IVSocket> client;
  {
    TlsRecorder gone;
    ClientHandshaking(peer, gone, client);
  }
  const char reply[] = "not tls at all";
  ASSERT_TRUE(peer.Write(std::vector<unsigned char>(reply, reply + sizeof reply - 1)));
  ASSERT_TRUE(WalkUntil([&] { return client->GetState() == V_SOCKET_CLOSED; }));
  EXPECT_TRUE(Logged("listener is NULL"));
}

// The cipher suites of a ClientHello record (RFC 8446 4.1.2), each its two-byte code; empty
// when the bytes are no complete ClientHello.
std::vector<uint16_t> OfferedSuites(const std::vector<unsigned char>& record) {
  // Record header 5, handshake header 4, legacy_version 2, random 32.
  size_t at = 5 + 4 + 2 + 32;
  if (record.size() < at + 1 || record[0] != 0x16 || record[5] != 0x01) return {};
  at += 1 + record[at];  // legacy_session_id
  if (record.size() < at + 2) return {};
  size_t length = (static_cast<size_t>(record[at]) << 8) | record[at + 1];
  at += 2;
  if (length % 2 != 0 || record.size() < at + length) return {};
  std::vector<uint16_t> suites;
  for (size_t i = at; i < at + length; i += 2) {
    suites.push_back(static_cast<uint16_t>((record[i] << 8) | record[i + 1]));
  }
  return suites;
}

// Every suite the client offers has forward secrecy and an AEAD cipher (or is TLS 1.3's, or
// the renegotiation signal); none moves the key by RSA or protects records with CBC and SHA-1.
TEST_F(TlsSocketTest, ClientHelloOffersOnlyForwardSecretAeadSuites) {
  // The codes as their RFCs assign them.
  const uint16_t allowed[] = {
      0x1301, 0x1302, 0x1303,          // TLS 1.3 (RFC 8446 B.4)
      0xC02B, 0xC02C, 0xC02F, 0xC030,  // ECDHE with AES-GCM (RFC 5289)
      0xCCA8, 0xCCA9, 0xCCAA,          // ECDHE and DHE with ChaCha20-Poly1305 (RFC 7905)
      0x009E, 0x009F, 0x00A2, 0x00A3,  // DHE with AES-GCM (RFC 5288)
      0x00FF,                          // TLS_EMPTY_RENEGOTIATION_INFO_SCSV (RFC 5746)
  };
  RawPeer peer;
  TlsRecorder rec;
  VRefPtr<IVSocket> client;
  ClientHandshaking(peer, rec, client);
  std::vector<unsigned char> hello;
  ASSERT_TRUE(peer.ReadAtLeast(5, hello));
  ASSERT_TRUE(peer.ReadAtLeast(5 + ((static_cast<size_t>(hello[3]) << 8) | hello[4]), hello));
  std::vector<uint16_t> suites = OfferedSuites(hello);
  ASSERT_FALSE(suites.empty()) << "no ClientHello";
  for (uint16_t suite : suites) {
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), suite), std::end(allowed))
        << "offered suite 0x" << std::hex << suite;
  }
  for (uint16_t expected : {0x1301, 0xC02F, 0xC030, 0xCCA8}) {
    EXPECT_NE(std::find(suites.begin(), suites.end(), expected), suites.end())
        << "suite 0x" << std::hex << expected << " not offered";
  }
  client->Close();
}

TEST_F(TlsSocketTest, KeyPasswordCallbackCopiesAtMostTheRoom) {
  VRefPtr<IVSocket> s = NewTls();
  TlsSocket* tls = AsTls(s.Get());
  tls->SetKeyPassword("s3cret");
  struct Case {
    int room;
    int expected;
  };
  const Case cases[] = {{64, 6}, {6, 6}, {4, 4}, {1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(TlsSocket::_sslCallBack(buffer, c.room, 0, tls), c.expected);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.expected)),
              std::string("s3cret").substr(0, static_cast<size_t>(c.expected)));
    EXPECT_EQ(buffer[c.expected], 'x');
  }
  char buffer[8];
  EXPECT_EQ(TlsSocket::_sslCallBack(buffer, sizeof buffer, 0, nullptr), 0);
}

}  // namespace
