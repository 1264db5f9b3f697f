// TLS sockets against openssl s_server (our client) and openssl s_client (our server), each
// started on a free loopback port and stopped by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestPeers.h"
#include "TlsTestCerts.h"
#include "TlsTestUtil.h"

namespace {

using tlstest::AsTls;
using tlstest::Factory;
using tlstest::Logged;
using tlstest::NewTls;
using tlstest::ReadFile;
using tlstest::ReceiveUntil;
using tlstest::SendAll;
using tlstest::Sockets;
using tlstest::StartConnect;
using tlstest::StartListen;
using tlstest::TestCerts;
using tlstest::TlsRecorder;
using tlstest::WalkUntil;

class TlsPeerTest : public ::testing::Test {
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
  }
  void TearDown() override {
    Factory()->SetMinTlsVersion(TLS_API_VERSION_1_2);
    Sockets()->Close();
  }

  // openssl s_server answering each line reversed, with the certificate of who and the extra
  // arguments; its port, or -1.
  int StartServer(qxtest::PeerProcess& server, const std::string& who,
                  const std::vector<std::string>& extra) {
    int port = qxtest::FreeLoopbackPort(false);
    serverLog_ = certs_->Path("s_server-" + std::to_string(port) + ".log");
    std::vector<std::string> argv = {"openssl", "s_server", "-accept",
                                     "127.0.0.1:" + std::to_string(port), "-cert",
                                     certs_->Cert(who), "-key", certs_->Key(who), "-rev"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!server.Start(argv, serverLog_) || !qxtest::WaitForTcpListen(port, 5000)) return -1;
    return port;
  }

  static TestCerts* certs_;
  std::string serverLog_;
};

TestCerts* TlsPeerTest::certs_ = nullptr;

struct ClientCase {
  const char* name;
  const char* serverCert;                  // "localhost" or "other"
  std::vector<std::string> serverArgs;
  bool trustCa;                            // the client is given the test CA
  const char* peerName;                    // null: the factory form without a name
  int minVersion;
  bool handshakes;
  const char* serverLogLine;               // a line s_server must have written, or null
};

TEST_F(TlsPeerTest, ClientHandshakeChecksChainNameAndVersion) {
  const ClientCase cases[] = {
      {"trusted chain, matching name", "localhost", {}, true, "localhost",
       TLS_API_VERSION_1_2, true, "Protocol version: TLSv1.3"},
      {"untrusted chain", "localhost", {}, false, "localhost", TLS_API_VERSION_1_2, false,
       nullptr},
      {"certificate for another name", "localhost", {}, true, "other.test",
       TLS_API_VERSION_1_2, false, nullptr},
      {"no name: the address connected to is in the certificate", "localhost", {}, true,
       nullptr, TLS_API_VERSION_1_2, true, nullptr},
      {"no name: the address is not in the certificate", "other", {}, true, nullptr,
       TLS_API_VERSION_1_2, false, nullptr},
      {"address text as the expected name", "localhost", {}, true, "127.0.0.1",
       TLS_API_VERSION_1_2, true, nullptr},
      // The server shows the localhost certificate only to a client that names it in SNI.
      {"name sent as SNI",
       "other",
       {"-servername", "localhost", "-cert2", certs_->Cert("localhost"), "-key2",
        certs_->Key("localhost")},
       true, "localhost", TLS_API_VERSION_1_2, true, nullptr},
      {"TLS 1.2 server, default minimum", "localhost", {"-tls1_2"}, true, "localhost",
       TLS_API_VERSION_1_2, true, "Protocol version: TLSv1.2"},
      {"TLS 1.2 server, minimum set to 1.3", "localhost", {"-tls1_2"}, true, "localhost",
       TLS_API_VERSION_1_3, false, nullptr},
      {"TLS 1.0 server refused", "localhost", {"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}, true,
       "localhost", TLS_API_VERSION_1_2, false, nullptr},
      // TLS 1.2 only with forward secrecy and an AEAD cipher (RFC 9325 4.2).
      {"TLS 1.2 server with static RSA and CBC-SHA1 only refused", "localhost",
       {"-tls1_2", "-cipher", "AES128-SHA"}, true, "localhost", TLS_API_VERSION_1_2, false,
       nullptr},
      {"TLS 1.2 server with ECDHE and CBC-SHA1 only refused", "localhost",
       {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, true, "localhost", TLS_API_VERSION_1_2,
       false, nullptr},
      {"TLS 1.2 server with static RSA and AES-GCM only refused", "localhost",
       {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, true, "localhost", TLS_API_VERSION_1_2,
       false, nullptr},
      {"TLS 1.2 server with ECDHE and ChaCha20-Poly1305", "localhost",
       {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true, "localhost",
       TLS_API_VERSION_1_2, true, "Protocol version: TLSv1.2"},
      {"TLS 1.2 server with an EC key, ECDHE and AES-GCM", "other",
       {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}, true, "other.test",
       TLS_API_VERSION_1_2, true, "Protocol version: TLSv1.2"},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    qxtest::PeerProcess server;
    int port = StartServer(server, c.serverCert, c.serverArgs);
    ASSERT_GT(port, 0) << "s_server did not start";

    ASSERT_TRUE(Factory()->SetMinTlsVersion(c.minVersion));
    VRefPtr<IVSocket> client = NewTls(c.peerName);
    ASSERT_FALSE(client.IsNull());
    if (c.trustCa) AsTls(client.Get())->SetCAPath(certs_->Ca().c_str());
    TlsRecorder rec;
    client->SetListener(&rec);
    ASSERT_TRUE(StartConnect(client.Get(), port));
    ASSERT_TRUE(WalkUntil([&] {
      return rec.Has(client.Get(), V_SOCKET_EVENT_WRITE) ||
             rec.Has(client.Get(), V_SOCKET_EVENT_ERROR);
    }));
    for (int i = 0; i < 20; ++i) Sockets()->Walk(nullptr);

    if (!c.handshakes) {
      ASSERT_EQ(rec.events.size(), 1u);
      EXPECT_EQ(rec.events[0].event, V_SOCKET_EVENT_ERROR);
      EXPECT_EQ(rec.events[0].error, -1);
      EXPECT_EQ(client->GetState(), V_SOCKET_CLOSED);
      continue;
    }
    std::vector<int> events = rec.EventsOf(client.Get());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], V_SOCKET_EVENT_CONNECT);
    EXPECT_EQ(events[1], V_SOCKET_EVENT_WRITE);
    EXPECT_EQ(rec.Count(client.Get(), V_SOCKET_EVENT_CONNECT), 1);
    EXPECT_EQ(rec.Count(client.Get(), V_SOCKET_EVENT_WRITE), 1);
    EXPECT_EQ(rec.Count(client.Get(), V_SOCKET_EVENT_ERROR), 0);

    ASSERT_TRUE(SendAll(client.Get(), "hello tls\n"));
    std::string got;
    EXPECT_TRUE(ReceiveUntil(client.Get(), "slt olleh\n", got)) << got;
    if (c.serverLogLine) {
      EXPECT_NE(ReadFile(serverLog_).find(c.serverLogLine), std::string::npos)
          << ReadFile(serverLog_);
    }
    client->Close();
  }
}

TEST_F(TlsPeerTest, SendAfterThePeerWentAwayFailsWithoutEndingTheProcess) {
  qxtest::PeerProcess server;
  int port = StartServer(server, "localhost", {});
  ASSERT_GT(port, 0);
  VRefPtr<IVSocket> client = NewTls("localhost");
  AsTls(client.Get())->SetCAPath(certs_->Ca().c_str());
  TlsRecorder rec;
  client->SetListener(&rec);
  ASSERT_TRUE(StartConnect(client.Get(), port));
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(client.Get(), V_SOCKET_EVENT_WRITE); }));
  server.Stop();

  // The first bytes may still be taken; once the reset is back, sending fails with -1
  // (a write that raised SIGPIPE would end this test here).
  int ret = 0;
  ASSERT_TRUE(WalkUntil([&] {
    int sent = 0;
    ret = client->Send("data\n", 5, &sent);
    return ret == -1;
  }));
  EXPECT_EQ(ret, -1);
  client->Close();
}

struct ServerCase {
  const char* name;
  int cipherType;
  std::vector<std::string> clientArgs;
  bool handshakes;
};

TEST_F(TlsPeerTest, ServerHandshakesWithSClient) {
  const ServerCase cases[] = {
      {"library defaults", -1, {}, true},
      {"cipher type 9 offers ephemeral Diffie-Hellman", 9,
       {"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, true},
      {"no Diffie-Hellman without cipher type 9", -1,
       {"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, false},
      {"TLS 1.1 client refused", -1, {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, false},
      {"TLS 1.2 client asking for static RSA and CBC-SHA1 only refused", -1,
       {"-tls1_2", "-cipher", "AES128-SHA"}, false},
      {"TLS 1.2 client asking for ECDHE and CBC-SHA1 only refused", -1,
       {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},
      {"TLS 1.2 client asking for static RSA and AES-GCM only refused", -1,
       {"-tls1_2", "-cipher", "AES256-GCM-SHA384"}, false},
      {"TLS 1.2 client with ECDHE and AES-GCM", -1,
       {"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, true},
      {"TLS 1.2 client with ECDHE and ChaCha20-Poly1305", -1,
       {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    qxplatform::LogCaptureClear();
    VRefPtr<IVSocket> listening = NewTls();
    TlsSocket* settings = AsTls(listening.Get());
    settings->SetCertPath(certs_->Cert("localhost").c_str());
    settings->SetKeyPath(certs_->EncryptedKey().c_str());
    settings->SetKeyPassword(TestCerts::kKeyPassword);
    settings->SetCipcherType(c.cipherType);
    TlsRecorder rec;
    listening->SetListener(&rec);
    ASSERT_TRUE(StartListen(listening.Get()));
    int port = tlstest::PortOf(listening.Get());

    std::string clientLog = certs_->Path("s_client-" + std::to_string(port) + ".log");
    std::string command = "(printf 'ping\\n'; sleep 30) | exec openssl s_client -connect 127.0.0.1:" +
                          std::to_string(port) + " -CAfile " + certs_->Ca() +
                          " -verify_return_error -verify_hostname localhost -quiet";
    for (const std::string& a : c.clientArgs) command += " " + a;
    qxtest::PeerProcess peer;
    ASSERT_TRUE(peer.Start({"sh", "-c", command}, clientLog));
    ASSERT_TRUE(WalkUntil([&] { return rec.Has(listening.Get(), V_SOCKET_EVENT_ACCEPT); }))
        << ReadFile(clientLog);

    VRefPtr<IVSocket> accepted = NewTls();
    int ret = listening->Accept(accepted.Get(), nullptr, nullptr);
    TlsRecorder conn;
    accepted->SetListener(&conn);
    if (ret == 0) {
      ASSERT_TRUE(WalkUntil([&] {
        return conn.Has(accepted.Get(), V_SOCKET_EVENT_WRITE) ||
               conn.Has(accepted.Get(), V_SOCKET_EVENT_ERROR);
      }));
    }
    if (!c.handshakes) {
      EXPECT_TRUE(ret == -1 || conn.Has(accepted.Get(), V_SOCKET_EVENT_ERROR));
      EXPECT_FALSE(conn.Has(accepted.Get(), V_SOCKET_EVENT_WRITE));
      EXPECT_EQ(accepted->GetState(), V_SOCKET_CLOSED);
      continue;
    }
    ASSERT_EQ(ret, 0) << qxplatform::LogCaptureDump() << ReadFile(clientLog);
    for (int i = 0; i < 20; ++i) Sockets()->Walk(nullptr);
    EXPECT_EQ(conn.Count(accepted.Get(), V_SOCKET_EVENT_WRITE), 1);
    EXPECT_EQ(conn.Count(accepted.Get(), V_SOCKET_EVENT_CONNECT), 0);
    EXPECT_EQ(conn.Count(accepted.Get(), V_SOCKET_EVENT_ERROR), 0);

    std::string got;
    EXPECT_TRUE(ReceiveUntil(accepted.Get(), "ping\n", got)) << got;
    ASSERT_TRUE(SendAll(accepted.Get(), "pong\n"));
    EXPECT_TRUE(WalkUntil([&] { return ReadFile(clientLog).find("pong") != std::string::npos; }))
        << ReadFile(clientLog);
    accepted->Close();
  }
}

}  // namespace
