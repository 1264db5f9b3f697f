// A TLS client and a TLS server of this process, both pumped by the one socket walk.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "BaseApi/VRepeatedLine.h"
#include "TestPeers.h"
#include "TlsTestCerts.h"
#include "TlsTestUtil.h"

namespace {

using tlstest::AsTls;
using tlstest::Logged;
using tlstest::NewTls;
using tlstest::ReadAvailable;
using tlstest::ReceiveUntil;
using tlstest::SendAll;
using tlstest::Sockets;
using tlstest::StartConnect;
using tlstest::StartListen;
using tlstest::TestCerts;
using tlstest::TlsRecorder;
using tlstest::WalkUntil;

class TlsPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCerts(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("openssl")) << "openssl is needed (tools/setup)";
    ASSERT_TRUE(certs_->Ok()) << "test certificates could not be made";
    ASSERT_EQ(Sockets()->Open(), 0);
    qxplatform::LogCaptureClear();
    listening_ = NewTls();
    TlsSocket* settings = AsTls(listening_.Get());
    settings->SetCertPath(certs_->Cert("localhost").c_str());
    settings->SetKeyPath(certs_->Key("localhost").c_str());
    listening_->SetListener(&serverRec_);
    ASSERT_TRUE(StartListen(listening_.Get()));
  }
  void TearDown() override {
    accepted_.SafeRelease();
    listening_.SafeRelease();
    Sockets()->Close();
  }

  // A client trusting the test CA, connecting to the listening socket; the connection is
  // accepted into accepted_ (Accept's result returned through acceptResult).
  void ConnectAndAccept(VRefPtr<IVSocket>& client, int& acceptResult) {
    client = NewTls("localhost");
    AsTls(client.Get())->SetCAPath(certs_->Ca().c_str());
    client->SetListener(&clientRec_);
    ASSERT_TRUE(StartConnect(client.Get(), tlstest::PortOf(listening_.Get())));
    ASSERT_TRUE(WalkUntil([&] { return serverRec_.Has(listening_.Get(), V_SOCKET_EVENT_ACCEPT); }));
    accepted_ = NewTls();
    acceptResult = listening_->Accept(accepted_.Get(), nullptr, nullptr);
    accepted_->SetListener(&serverRec_);
  }

  static TestCerts* certs_;
  VRefPtr<IVSocket> listening_;
  VRefPtr<IVSocket> accepted_;
  TlsRecorder serverRec_;
  TlsRecorder clientRec_;
};

TestCerts* TlsPairTest::certs_ = nullptr;

TEST_F(TlsPairTest, HandshakeShowsConnectAndWriteOnceThenCarriesDataBothWays) {
  VRefPtr<IVSocket> client;
  int accepted = -1;
  ConnectAndAccept(client, accepted);
  ASSERT_EQ(accepted, 0);
  EXPECT_EQ(AsTls(accepted_.Get())->GetRole(), TlsSocket::ROLE_SERVER);
  ASSERT_TRUE(WalkUntil([&] {
    return clientRec_.Has(client.Get(), V_SOCKET_EVENT_WRITE) &&
           serverRec_.Has(accepted_.Get(), V_SOCKET_EVENT_WRITE);
  }));
  for (int i = 0; i < 20; ++i) Sockets()->Walk(nullptr);

  std::vector<int> clientEvents = clientRec_.EventsOf(client.Get());
  ASSERT_GE(clientEvents.size(), 2u);
  EXPECT_EQ(clientEvents[0], V_SOCKET_EVENT_CONNECT);
  EXPECT_EQ(clientEvents[1], V_SOCKET_EVENT_WRITE);
  EXPECT_EQ(clientRec_.Count(client.Get(), V_SOCKET_EVENT_CONNECT), 1);
  EXPECT_EQ(clientRec_.Count(client.Get(), V_SOCKET_EVENT_WRITE), 1);
  EXPECT_EQ(serverRec_.Count(accepted_.Get(), V_SOCKET_EVENT_WRITE), 1);
  EXPECT_EQ(serverRec_.Count(accepted_.Get(), V_SOCKET_EVENT_CONNECT), 0);
  EXPECT_EQ(serverRec_.Count(accepted_.Get(), V_SOCKET_EVENT_ERROR), 0);

  std::string atServer;
  std::string atClient;
  ASSERT_TRUE(SendAll(client.Get(), "INVITE sip:bob@example.net SIP/2.0\r\n"));
  EXPECT_TRUE(ReceiveUntil(accepted_.Get(), "SIP/2.0\r\n", atServer)) << atServer;
  ASSERT_TRUE(SendAll(accepted_.Get(), "SIP/2.0 180 Ringing\r\n"));
  EXPECT_TRUE(ReceiveUntil(client.Get(), "Ringing\r\n", atClient)) << atClient;

  // A connection that was not closed cannot connect again.
  sockaddr_in to = tlstest::Loopback4(9);
  EXPECT_EQ(client->Connect(tlstest::Sa(to), sizeof to), V_E_INUSE);

  // The server's close alert ends the client's reading with -1.
  accepted_->Close();
  int ret = 0;
  ASSERT_TRUE(WalkUntil([&] {
    char buffer[64];
    int got = 0;
    ret = client->Receive(buffer, sizeof buffer, &got);
    return ret != V_E_WOULDBLOCK;
  }));
  EXPECT_EQ(ret, -1);
}

TEST_F(TlsPairTest, ListenerMayLetGoOfTheSocketFromItsConnectEvent) {
  VRefPtr<IVSocket> client;
  IVSocket* seen = nullptr;
  clientRec_.action = [&](IVSocket* s, int event) {
    if (event == V_SOCKET_EVENT_CONNECT) {
      seen = s;
      client->Close();
      client.SafeRelease();
    }
  };
  int accepted = -1;
  ConnectAndAccept(client, accepted);
  ASSERT_EQ(accepted, 0);
  ASSERT_TRUE(WalkUntil([&] { return seen != nullptr; }));
  for (int i = 0; i < 20; ++i) Sockets()->Walk(nullptr);
  // Closed from inside the connect event: no write event follows.
  ASSERT_EQ(clientRec_.events.size(), 1u);
  EXPECT_EQ(clientRec_.events[0].event, V_SOCKET_EVENT_CONNECT);
  EXPECT_TRUE(client.IsNull());
}

TEST_F(TlsPairTest, ClientRefusesServerOutsideItsTrustAnchors) {
  VRefPtr<IVSocket> client = NewTls("localhost");  // no CA file: the system store only
  client->SetListener(&clientRec_);
  ASSERT_TRUE(StartConnect(client.Get(), tlstest::PortOf(listening_.Get())));
  ASSERT_TRUE(WalkUntil([&] { return serverRec_.Has(listening_.Get(), V_SOCKET_EVENT_ACCEPT); }));
  accepted_ = NewTls();
  ASSERT_EQ(listening_->Accept(accepted_.Get(), nullptr, nullptr), 0);
  accepted_->SetListener(&serverRec_);
  ASSERT_TRUE(WalkUntil([&] { return clientRec_.Has(client.Get(), V_SOCKET_EVENT_ERROR); }));
  EXPECT_FALSE(clientRec_.Has(client.Get(), V_SOCKET_EVENT_CONNECT));
  EXPECT_TRUE(Logged("peer certificate refused (unable to get local issuer certificate)"));
  // The server learns of it from the client's alert.
  EXPECT_TRUE(WalkUntil([&] { return serverRec_.Has(accepted_.Get(), V_SOCKET_EVENT_ERROR); }));
  EXPECT_FALSE(serverRec_.Has(accepted_.Get(), V_SOCKET_EVENT_WRITE));
}

// An accepted connection that fails after its handshake but before it carried a byte of data
// (a client's alert or garbage after our last flight, as a TLS 1.3 client that refuses our
// certificate may send) is counted with the refused handshakes: a warning with the library's
// reason, never an error. One that carried data first, and a clean close, are no refusal.
TEST_F(TlsPairTest, AnAcceptedConnectionThatFailsBeforeItsFirstByteIsARefusal) {
  const struct {
    const char* what;
    std::string data;  // sent by the client first
    bool clean;        // the client closes with its close alert instead of garbage
    bool refused;
  } cases[] = {
      {"garbage before any data", "", false, true},
      {"garbage after data", "OPTIONS sip:a@b SIP/2.0\r\n", false, false},
      {"a clean close before any data", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VRepeatedLine::SayAllUnsaid();  // each case its own period
    VRefPtr<IVSocket> client;
    int accepted = -1;
    ConnectAndAccept(client, accepted);
    ASSERT_EQ(accepted, 0);
    ASSERT_TRUE(WalkUntil([&] {
      return clientRec_.Has(client.Get(), V_SOCKET_EVENT_WRITE) &&
             serverRec_.Has(accepted_.Get(), V_SOCKET_EVENT_WRITE);
    }));
    std::string got;
    if (!c.data.empty()) {
      ASSERT_TRUE(SendAll(client.Get(), c.data));
      ASSERT_TRUE(ReceiveUntil(accepted_.Get(), c.data, got)) << got;
    }
    qxplatform::LogCaptureClear();
    if (c.clean) {
      client->Close();
    } else {
      const char garbage[] = "\x17\x03\x03\x00\x05garbage";
      ASSERT_EQ(send(client->GetSocket(), garbage, sizeof garbage - 1, MSG_NOSIGNAL),
                static_cast<ssize_t>(sizeof garbage - 1));
    }
    bool failed = false;
    ASSERT_TRUE(WalkUntil([&] {
      failed = !ReadAvailable(accepted_.Get(), got);
      return failed;
    }));
    int errors = 0, warned = 0;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.prio >= 6) ++errors;
      if (l.prio == 5 && l.text.find("TLS connection error, err = 1, reason = ") != std::string::npos) ++warned;
    }
    EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
    EXPECT_EQ(warned, c.refused ? 1 : 0) << qxplatform::LogCaptureDump();
    client->Close();
    client.SafeRelease();
    accepted_->Close();
    accepted_.SafeRelease();
    serverRec_.events.clear();
    clientRec_.events.clear();
  }
}

TEST_F(TlsPairTest, WrongKeyPasswordFailsTheServerSetUp) {
  TlsSocket* settings = AsTls(listening_.Get());
  settings->SetKeyPath(certs_->EncryptedKey().c_str());
  settings->SetKeyPassword("not-the-password");
  VRefPtr<IVSocket> client;
  int accepted = 0;
  ConnectAndAccept(client, accepted);
  EXPECT_EQ(accepted, -1);
  EXPECT_TRUE(Logged("Key File SSL_CTX_use_PrivateKey_file fail"));
  EXPECT_EQ(accepted_->GetState(), V_SOCKET_CLOSED);
  EXPECT_EQ(AsTls(accepted_.Get())->GetRole(), TlsSocket::ROLE_NONE);
  // The password never reaches the log.
  for (const auto& line : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(line.text.find("not-the-password"), std::string::npos) << line.text;
  }
}

TEST_F(TlsPairTest, MissingCertificateFileFailsTheServerSetUp) {
  AsTls(listening_.Get())->SetCertPath(certs_->Path("absent.pem").c_str());
  VRefPtr<IVSocket> client;
  int accepted = 0;
  ConnectAndAccept(client, accepted);
  EXPECT_EQ(accepted, -1);
  EXPECT_TRUE(Logged("Cert File Load fail"));
}

}  // namespace
