// The TLS rows of the configuration (TlsCertFile, TlsKeyFile, TlsKeyPassword, TlsCaFile) reach
// the SIP TLS listener when the transport starts with UseTls: openssl s_client, checking our
// certificate against the test CA, sends an OPTIONS over TLS and reads our 200. Without a
// certificate the start says so once and no client can finish a handshake.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "BaseApi/IVConfig.h"
#include "BaseApi/VRepeatedLine.h"
#include "QH_TestClock.h"
#include "ITransceiverManagerListener.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "SipApiTestUtil.h"
#include "SipStack.h"
#include "SipTcpTestUtil.h"
#include "TestPeers.h"
#include "TlsApi/ITlsFactory.h"
#include "TlsApi/ITlsNegoManager.h"
#include "TlsTestCerts.h"
#include "TransceiverManager.h"

namespace {

using siptest::Logged;

class Answerer : public ITransceiverManagerListener {
 public:
  explicit Answerer(TransceiverManager* m) : _m(m) {}
  void OnInputRequest(IKorvaneRequest* request) override {
    VRefPtr<IKorvaneResponse> response;
    if (request->CreateResponse(200, &response)) _m->SendResponse(response.Get());
  }
  void OnTimeoutRequest(IKorvaneRequest*) override {}
  void OnTimeoutReliableResponse(IKorvaneResponse*) override {}
  void OnInputResponse(IKorvaneResponse*) override {}
  void OnSendErrRequest(IKorvaneRequest*) override {}
  void OnSendErrReliableResponse(IKorvaneResponse*) override {}

 private:
  TransceiverManager* _m;
};

// The test clock, standing still at a time of its own from construction to destruction:
// however long the connections take here, they fall in one period of the refusals' line.
struct StillClock {
  explicit StillClock(uint64_t at) { QH_TestClockInstall(at); }
  ~StillClock() { QH_TestClockRemove(); }
};

const char* const kTlsKeys[] = {"TlsCertFile", "TlsKeyFile", "TlsKeyPassword", "TlsCaFile"};

class TransceiverManagerTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("openssl")) << "openssl is needed (tools/setup)";
    ASSERT_TRUE(_certs.Ok()) << "the openssl command made no test certificates";
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_TRUE(SipFactory::Get()->CreateSipStack(&_stack));
    SipStackManager::Get()->SetSipStack(_stack.Get());
    Config()->SetValue("SIP", "UseTls", "1");
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    if (!_manager.IsNull()) _manager->Stop();
    _manager = nullptr;
    SipStackManager::Get()->SetSipStack(nullptr);
    _stack = nullptr;
    Config()->SetValue("SIP", "UseTls", "0");
    for (const char* key : kTlsKeys) Config()->SetValue("SIP", key, "");
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  static IVConfig* Config() { return IBaseApi::GetBaseFactory()->GetConfig(); }
  void StartManager() {
    ASSERT_TRUE(SipFactory::Get()->CreateTransceiverManager(&_manager));
    _port = qxtest::FreeLoopbackPort(false);
    ASSERT_EQ(_manager->Start(siptest::LoopbackAddr(_port).Get(), false, 0), 0);
    _answerer.reset(new Answerer(_manager.Get()));
    _manager->SetTransceiverManagerListener(_answerer.get());
  }
  // The listener with the certificate and key of who (the test CA trusted too, when asked),
  // walked a little.
  void StartWithOurCertificate(bool trustTestCa = false, const std::string& who = "localhost") {
    Config()->SetValue("SIP", "TlsCertFile", _certs.Cert(who).c_str());
    Config()->SetValue("SIP", "TlsKeyFile", _certs.Key(who).c_str());
    if (trustTestCa) Config()->SetValue("SIP", "TlsCaFile", _certs.Ca().c_str());
    StartManager();
    for (int i = 0; i < 5; ++i) siptest::PumpOnce();
  }
  // openssl s_client sends an OPTIONS over TLS to our port, checking our certificate against
  // the test CA and the name localhost (with extra arguments of its own); what it printed once
  // it ended (or the time is up).
  std::string OptionsOverTls(const std::string& extra = "") {
    std::string log = _certs.Path("s_client-" + std::to_string(_port) + ".log");
    std::string options = siptest::TcpRequest("OPTIONS", 1, "rows1", 5061, _port, "TLS");
    std::string escaped;
    for (char c : options) {
      escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    std::string command = "(printf '" + escaped + "'; sleep 5) | exec openssl s_client -connect 127.0.0.1:" +
                          std::to_string(_port) + " -CAfile " + _certs.Ca() +
                          " -verify_return_error -verify_hostname localhost -quiet" + extra;
    qxtest::PeerProcess client;
    if (!client.Start({"sh", "-c", command}, log)) return "";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && client.Running() &&
           tlstest::ReadFile(log).find("SIP/2.0 200") == std::string::npos) {
      siptest::PumpOnce();
      usleep(500);
    }
    client.Stop();
    return tlstest::ReadFile(log);
  }
  // A python3 client of ours run against our port to its end while the stack is pumped; what
  // it printed.
  std::string PythonClientOutput(const std::string& name, const std::string& script) {
    { std::ofstream(_certs.Path(name + ".py")) << script; }
    const std::string log = _certs.Path(name + ".log");
    qxtest::PeerProcess client;
    EXPECT_TRUE(client.Start({"python3", _certs.Path(name + ".py"), std::to_string(_port)}, log));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && client.Running()) {
      siptest::PumpOnce();
      usleep(200);
    }
    EXPECT_FALSE(client.Running()) << tlstest::ReadFile(log);
    client.Stop();
    for (int i = 0; i < 200; ++i) siptest::PumpOnce();
    return tlstest::ReadFile(log);
  }
  static uint32_t SocketEntries() {
    Vector<int> fds;
    IBaseApi::GetBaseFactory()->GetSocketManager()->GetAliveSockets(fds);
    return fds.Size();
  }
  // A plain TCP connection to our port that has sent bytes; its descriptor, or -1.
  int ConnectAndSend(const std::string& bytes) const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // Walks the stack until the raw connection fd sees its end (or the time is up).
  static bool PumpUntilClosed(int fd) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      siptest::PumpOnce();
      char c;
      ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
      usleep(500);
    }
    return false;
  }
  bool LoggedAnywhere(const std::string& text) {
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  tlstest::TestCerts _certs;
  VRefPtr<SipStack> _stack;
  VRefPtr<TransceiverManager> _manager;
  std::unique_ptr<Answerer> _answerer;
  int _port = 0;
};

TEST_F(TransceiverManagerTlsTest, ListenerServesWithTheCertificateOfTheRows) {
  Config()->SetValue("SIP", "TlsCertFile", _certs.Cert("localhost").c_str());
  Config()->SetValue("SIP", "TlsKeyFile", _certs.EncryptedKey().c_str());
  Config()->SetValue("SIP", "TlsKeyPassword", tlstest::TestCerts::kKeyPassword);
  Config()->SetValue("SIP", "TlsCaFile", _certs.Ca().c_str());
  StartManager();
  EXPECT_FALSE(Logged("TlsCertFile and TlsKeyFile are not both set"));
  std::string seen = OptionsOverTls();
  EXPECT_NE(seen.find("SIP/2.0 200"), std::string::npos) << seen << qxplatform::LogCaptureDump();
  EXPECT_FALSE(LoggedAnywhere(tlstest::TestCerts::kKeyPassword)) << "the key password is logged";

  // The record the start made goes with the stop.
  Vector<int> indexes;
  int before = ITlsFactory::GetTlsNegoManager()->GetTlsNegoIndexes(indexes);
  EXPECT_GE(SipFactory::Get()->GetTlsNegoIndex(), 1);
  _manager->Stop();
  EXPECT_EQ(ITlsFactory::GetTlsNegoManager()->GetTlsNegoIndexes(indexes), before - 1);
  EXPECT_EQ(SipFactory::Get()->GetTlsNegoIndex(), -1);
}

TEST_F(TransceiverManagerTlsTest, WithoutACertificateTheStartSaysSoOnceAndNoHandshakeEnds) {
  StartManager();
  int said = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    said += l.text.find("[SIP] TlsCertFile and TlsKeyFile are not both set: incoming TLS "
                        "connections cannot be served") != std::string::npos;
  }
  EXPECT_EQ(said, 1);
  EXPECT_EQ(OptionsOverTls().find("SIP/2.0 200"), std::string::npos);
}

TEST_F(TransceiverManagerTlsTest, AFileOfTheRowsThatCannotBeReadFailsTheStart) {
  Config()->SetValue("SIP", "TlsCertFile", _certs.Path("missing.pem").c_str());
  Config()->SetValue("SIP", "TlsKeyFile", _certs.Key("localhost").c_str());
  ASSERT_TRUE(SipFactory::Get()->CreateTransceiverManager(&_manager));
  EXPECT_NE(_manager->Start(siptest::LoopbackAddr(qxtest::FreeLoopbackPort(false)).Get(), false, 0), 0);
  EXPECT_TRUE(Logged("[SIP] TlsCertFile " + _certs.Path("missing.pem") + " cannot be read"));
}

// TLS rows that no connection could use fail the start with a line naming the row and the
// library's reason, before any connection; the good rows of the first case start.
TEST_F(TransceiverManagerTlsTest, TlsRowsThatCannotWorkFailTheStartNamingTheRow) {
  const std::string notPem = _certs.Path("not-pem.txt");
  { std::ofstream(notPem) << "this is no certificate\n"; }
  struct Case {
    const char* name;
    std::string cert, key, password, ca;
    std::string line;  // the start of the line; empty: the start succeeds
    std::string mismatch = "";  // the start of the reason, when it is ours
  } cases[] = {
      {"good rows", _certs.Cert("localhost"), _certs.EncryptedKey(), tlstest::TestCerts::kKeyPassword,
       _certs.Ca(), ""},
      {"wrong password", _certs.Cert("localhost"), _certs.EncryptedKey(), "not-the-password",
       _certs.Ca(), "[SIP] TlsKeyFile " + _certs.EncryptedKey() + " cannot be used (with TlsKeyPassword"},
      {"encrypted key, no password", _certs.Cert("localhost"), _certs.EncryptedKey(), "", "",
       "[SIP] TlsKeyFile " + _certs.EncryptedKey() + " cannot be used (no TlsKeyPassword"},
      {"key of another certificate", _certs.Cert("localhost"), _certs.Key("other"), "", "",
       "[SIP] TlsKeyFile " + _certs.Key("other") + " cannot be used (no TlsKeyPassword",
       "the key does not match the certificate"},
      {"CA file that holds no certificate", _certs.Cert("localhost"), _certs.Key("localhost"), "",
       notPem, "[SIP] TlsCaFile " + notPem + " cannot be used: "},
      {"certificate file that holds none", notPem, _certs.Key("localhost"), "", "",
       "[SIP] TlsCertFile " + notPem + " cannot be used: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config()->SetValue("SIP", "TlsCertFile", c.cert.c_str());
    Config()->SetValue("SIP", "TlsKeyFile", c.key.c_str());
    Config()->SetValue("SIP", "TlsKeyPassword", c.password.c_str());
    Config()->SetValue("SIP", "TlsCaFile", c.ca.c_str());
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(SipFactory::Get()->CreateTransceiverManager(&_manager));
    int started = _manager->Start(siptest::LoopbackAddr(qxtest::FreeLoopbackPort(false)).Get(), false, 0);
    if (c.line.empty()) {
      EXPECT_EQ(started, 0) << qxplatform::LogCaptureDump();
    } else {
      EXPECT_NE(started, 0);
      std::string said;
      for (const auto& l : qxplatform::LogCaptureLines()) {
        if (l.text.rfind(c.line, 0) == 0) said = l.text;
      }
      ASSERT_FALSE(said.empty()) << qxplatform::LogCaptureDump();
      // The library's reason follows the last colon, before the line's source place.
      std::string reason = said.substr(said.rfind(": ") + 2);
      reason = reason.substr(0, reason.find("  ["));
      EXPECT_GT(reason.size(), 3u) << said;
      if (!c.mismatch.empty()) {
        EXPECT_EQ(reason.rfind(c.mismatch, 0), 0u) << said;
      }
      EXPECT_FALSE(LoggedAnywhere(tlstest::TestCerts::kKeyPassword)) << "the key password is logged";
      EXPECT_FALSE(LoggedAnywhere("not-the-password")) << "the key password is logged";
    }
    _manager->Stop();
    _manager = nullptr;
  }
}

}  // namespace

namespace {

// A handshake the listener refuses ends its connection and leaves nothing behind in the walk:
// no socket entry and no line repeated on every walk.
TEST_F(TransceiverManagerTlsTest, RefusedHandshakeLeavesNoSocketEntryAndNoRepeatedLine) {
  StartWithOurCertificate();
  const uint32_t before = SocketEntries();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      // A handshake record of five bytes that are no ClientHello.
      {"short hello record", std::string("\x16\x03\x01\x00\x05hello", 10)},
      {"plain text", "OPTIONS sip:a@127.0.0.1 SIP/2.0\r\n\r\n"},
  };
  // openssl s_client offering TLS 1.1 alone, which the listener does not take.
  {
    qxtest::PeerProcess client;
    ASSERT_TRUE(client.Start({"sh", "-c", "exec openssl s_client -connect 127.0.0.1:" + std::to_string(_port) +
                                              " -tls1_1 -cipher DEFAULT@SECLEVEL=0 </dev/null"},
                             _certs.Path("s_client-tls1_1.log")));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && client.Running()) {
      siptest::PumpOnce();
      usleep(500);
    }
    EXPECT_FALSE(client.Running()) << "the listener kept the TLS 1.1 connection";
    client.Stop();
    EXPECT_NE(tlstest::ReadFile(_certs.Path("s_client-tls1_1.log")).find("CONNECTED"), std::string::npos)
        << tlstest::ReadFile(_certs.Path("s_client-tls1_1.log"));
    qxplatform::LogCaptureClear();
    for (int i = 0; i < 200; ++i) siptest::PumpOnce();
    EXPECT_EQ(SocketEntries(), before) << "TLS 1.1 hello";
    EXPECT_FALSE(LoggedAnywhere("is not valid")) << "TLS 1.1 hello" << qxplatform::LogCaptureDump();
  }
  for (const Case& c : cases) {
    int fd = ConnectAndSend(c.bytes);
    ASSERT_GE(fd, 0) << c.name;
    EXPECT_TRUE(PumpUntilClosed(fd)) << c.name << ": the listener kept the connection";
    close(fd);
    qxplatform::LogCaptureClear();
    for (int i = 0; i < 200; ++i) siptest::PumpOnce();
    EXPECT_EQ(SocketEntries(), before) << c.name;
    EXPECT_FALSE(LoggedAnywhere("is not valid")) << c.name << qxplatform::LogCaptureDump();
  }
}

// A stranger that opens a hundred connections to the TLS port and sends plain text on each:
// every connection is refused and closed, and the log gains no error line for any of them
// (the refusal's information line once; its count follows when the period ends).
TEST_F(TransceiverManagerTlsTest, AStrangersRefusedConnectionsWriteNoErrorLines) {
  StartWithOurCertificate();
  // The test clock stands still: however long the connections take here, they fall in one
  // period of the refusal's line, one that no earlier case opened.
  StillClock clock(9000000000ull);
  qxplatform::LogCaptureClear();
  const std::string text = "OPTIONS sip:a@127.0.0.1 SIP/2.0\r\n\r\n";
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    int fd = ConnectAndSend(text);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(PumpUntilClosed(fd)) << "the listener kept the connection";
    close(fd);
  }
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  int errors = 0, refusals = 0, said = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.prio >= 6) ++errors;
    if (l.prio >= 4) ++said;  // INFO and above, whatever the text
    if (l.text.find("SSL_accept fail") != std::string::npos ||
        l.text.find("TLS handshake error") != std::string::npos) {
      ++refusals;
    }
  }
  EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
  EXPECT_EQ(refusals, 1) << qxplatform::LogCaptureDump();
  EXPECT_LE(said, 2) << qxplatform::LogCaptureDump();
}

}  // namespace

namespace {

// Standard TLS clients that do not trust our certificate (python3's ssl, default context with
// the system's CAs only, so not the test CA): a hundred of TLS 1.3 and a hundred of TLS 1.2.
// Under TLS 1.3 the client's alert comes after our side has sent its last flight; every one
// of them is counted in the refusals' line, and the log gains no error line for any of them.
TEST_F(TransceiverManagerTlsTest, ClientsThatRefuseOurCertificateCostTheRefusalsLineAndNoErrorEach) {
  ASSERT_TRUE(qxtest::HaveProgram("python3"));
  StartWithOurCertificate(false, "other");  // EC: two hundred handshakes go faster
  StillClock clock(9100000000ull);
  VRepeatedLine::SayAllUnsaid();
  qxplatform::LogCaptureClear();
  const std::string script =
      "import socket, ssl, sys\n"
      "port = int(sys.argv[1])\n"
      "for version in (ssl.TLSVersion.TLSv1_3, ssl.TLSVersion.TLSv1_2):\n"
      "    refused = 0\n"
      "    ctx = ssl.create_default_context()\n"
      "    ctx.minimum_version = version\n"
      "    ctx.maximum_version = version\n"
      "    for i in range(100):\n"
      "        raw = socket.create_connection(('127.0.0.1', port), timeout=20)\n"
      "        try:\n"
      "            ctx.wrap_socket(raw, server_hostname='localhost').close()\n"
      "        except ssl.SSLCertVerificationError:\n"
      "            refused += 1\n"
      "        except Exception as e:\n"
      "            print('other', repr(e))\n"
      "        raw.close()\n"
      "    print(version.name, refused, flush=True)\n";
  EXPECT_EQ(PythonClientOutput("refuse", script), "TLSv1_3 100\nTLSv1_2 100\n");
  // The client's alert (RFC 8446 6.2, unknown_ca) is the reason, in a warning.
  const std::string reason = "reason = tlsv1 alert unknown ca";
  int errors = 0, said = 0, warned = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.prio >= 6) ++errors;
    if (l.prio >= 4) ++said;  // INFO and above, whatever the text
    if (l.prio == 5 && l.text.find(reason) != std::string::npos) ++warned;
  }
  EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
  EXPECT_EQ(warned, 1) << qxplatform::LogCaptureDump();
  EXPECT_LE(said, 2) << qxplatform::LogCaptureDump();
  qxplatform::LogCaptureClear();
  QH_TestClockAdvance(10000);
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  int counted = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    counted += l.prio == 5 && l.text.find("Handshakes of accepted TLS connections refused (199 more like it in the "
                                          "last 10 s), the last: tlsv1 alert unknown ca") != std::string::npos;
  }
  EXPECT_EQ(counted, 1) << qxplatform::LogCaptureDump();
}

// Strangers' TLS clients that take any certificate, finish the handshake and reset the
// connection (SO_LINGER 0) before a byte of SIP: by the time we read, the socket can no longer
// name its peer. Each is one of the refusals counted in their line; none costs an error line
// (before, every read of such a connection asked the socket for its peer again and wrote three).
TEST_F(TransceiverManagerTlsTest, StrangersThatResetAfterTheHandshakeCostNoErrorLines) {
  ASSERT_TRUE(qxtest::HaveProgram("python3"));
  StartWithOurCertificate(false, "other");
  StillClock clock(9150000000ull);
  VRepeatedLine::SayAllUnsaid();
  qxplatform::LogCaptureClear();
  const std::string script =
      "import socket, ssl, struct, sys\n"
      "port = int(sys.argv[1])\n"
      "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)\n"
      "ctx.check_hostname = False\n"
      "ctx.verify_mode = ssl.CERT_NONE\n"
      "done = 0\n"
      "for i in range(60):\n"
      "    raw = socket.create_connection(('127.0.0.1', port), timeout=20)\n"
      "    raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
      "    try:\n"
      "        ctx.wrap_socket(raw, server_hostname='localhost')\n"
      "        done += 1\n"
      "    except Exception as e:\n"
      "        print('other', repr(e))\n"
      "    raw.close()\n"
      "print('done', done, flush=True)\n";
  EXPECT_EQ(PythonClientOutput("reset", script), "done 60\n");
  int errors = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) errors += l.prio >= 6;
  EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
}

}  // namespace

namespace {

// Our listener asks for a client certificate and checks it: one we do not trust (a self-signed
// one) is refused with a warning that carries the library's reason in full, under TLS 1.3 and
// 1.2; one of the CA we are given is taken, and its OPTIONS answered.
TEST_F(TransceiverManagerTlsTest, AClientCertificateWeRefuseGivesAWarningWithTheLibrarysReason) {
  StartWithOurCertificate(true);
  StillClock clock(9200000000ull);
  // A self-signed certificate of a key of its own, which nothing we trust issued.
  const std::string self = _certs.Path("self.pem"), selfKey = _certs.Path("self.key");
  ASSERT_EQ(system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
                    selfKey + " -out " + self + " -days 2 -subj /CN=mallory >/dev/null 2>&1")
                       .c_str()),
            0);
  const struct {
    const char* what;
    std::string args;
    bool refused;
  } cases[] = {
      {"self-signed, TLS 1.3", " -tls1_3 -cert " + self + " -key " + selfKey, true},
      {"self-signed, TLS 1.2", " -tls1_2 -cert " + self + " -key " + selfKey, true},
      {"of our CA, TLS 1.3", " -tls1_3 -cert " + _certs.Cert("other") + " -key " + _certs.Key("other"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VRepeatedLine::SayAllUnsaid();  // each case its own period
    qxplatform::LogCaptureClear();
    std::string seen = OptionsOverTls(c.args);
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    int errors = 0, warned = 0;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.prio >= 6) ++errors;
      if (l.prio == 5 && l.text.find("reason = certificate verify failed (self-signed certificate)") !=
                             std::string::npos) {
        ++warned;
      }
    }
    EXPECT_EQ(errors, 0) << qxplatform::LogCaptureDump();
    EXPECT_EQ(warned, c.refused ? 1 : 0) << qxplatform::LogCaptureDump();
    EXPECT_EQ(seen.find("SIP/2.0 200") != std::string::npos, !c.refused) << seen;
  }
}

}  // namespace
