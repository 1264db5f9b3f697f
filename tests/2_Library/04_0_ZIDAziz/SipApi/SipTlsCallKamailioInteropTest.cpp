// A call through kamailio to the stack listening on TLS only: sipp calls over UDP, kamailio
// record-routes and relays over TLS to us, and the ACK and BYE reach us only when our Contact
// says ;transport=tls (RFC 3261 10.2.1): kamailio picks the transport by it (RFC 3263 4.1).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "BaseApi/IVConfig.h"
#include "SipTestUserAgent.h"
#include "TestPeers.h"
#include "TlsApi/ITlsFactory.h"
#include "TlsApi/ITlsNegoManager.h"
#include "TlsTestCerts.h"
#include "TransactionTestUtil.h"

namespace {

using siptest::TestUserAgent;
using siptest::TransactionStack;

// A record-routing proxy: UDP and TLS listeners, requests relayed by their Request-URI.
class Proxy {
 public:
  bool Start(const tlstest::TestCerts& certs, int udpPort, int tlsPort) {
    dir_ = certs.Path("kam-proxy");
    mkdir(dir_.c_str(), 0700);
    std::ofstream(dir_ + "/tls.cfg")
        << "[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
           "require_certificate = no\nprivate_key = " << certs.Key("localhost")
        << "\ncertificate = " << certs.Cert("localhost")
        << "\n\n[client:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
           "require_certificate = no\n";
    std::ofstream(dir_ + "/k.cfg")
        << "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\ntcp_children=1\n"
           "enable_tls=yes\nauto_aliases=no\nlisten=udp:127.0.0.1:" << udpPort
        << "\nlisten=tls:127.0.0.1:" << tlsPort
        << "\nmpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
           "loadmodule \"tm.so\"\nloadmodule \"sl.so\"\nloadmodule \"rr.so\"\n"
           "loadmodule \"pv.so\"\nloadmodule \"siputils.so\"\nloadmodule \"tls.so\"\n"
           "modparam(\"tls\", \"config\", \"" << dir_ << "/tls.cfg\")\n"
           "request_route {\n"
           "  if (has_totag()) {\n"
           "    if (loose_route()) { t_relay(); exit; }\n"
           "    if (method==\"ACK\" && t_check_trans()) { t_relay(); }\n"
           "    exit;\n"
           "  }\n"
           "  if (method==\"CANCEL\") { if (t_check_trans()) t_relay(); exit; }\n"
           "  record_route();\n"
           "  t_relay();\n"
           "}\n";
    if (!peer_.Start({"kamailio", "-f", dir_ + "/k.cfg", "-DD", "-E", "-Y", dir_, "-P",
                      dir_ + "/k.pid"},
                     dir_ + "/k.log")) {
      return false;
    }
    return qxtest::WaitForTcpListen(tlsPort, 10000);
  }
  std::string Log() const { return tlstest::ReadFile(dir_ + "/k.log"); }

 private:
  std::string dir_;
  qxtest::PeerProcess peer_;
};

class SipTlsCallKamailioInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_TRUE(_certs.Ok()) << "the openssl command made no test certificates";
    _nego = ITlsFactory::GetTlsNegoManager()->AddTlsNegoConfig(
        _certs.Cert("localhost").c_str(), _certs.Key("localhost").c_str(), _certs.Ca().c_str(),
        "", "", -1);
    SipFactory::Get()->SetTlsNegoIndex(_nego);
    IBaseApi::GetBaseFactory()->GetConfig()->SetValue("SIP", "UseTls", "1");
    _stack.reset(new TransactionStack(TransactionStack::Options()));
    ASSERT_TRUE(_stack->started);
    _ua.reset(new TestUserAgent());
  }
  void TearDown() override {
    _ua.reset();
    _stack.reset();
    IBaseApi::GetBaseFactory()->GetConfig()->SetValue("SIP", "UseTls", "0");
    SipFactory::Get()->SetTlsNegoIndex(-1);
    ITlsFactory::GetTlsNegoManager()->RemoveTlsNegoConfig(_nego);
  }

  tlstest::TestCerts _certs;
  int _nego = -1;
  std::unique_ptr<TransactionStack> _stack;
  std::unique_ptr<TestUserAgent> _ua;
};

TEST_F(SipTlsCallKamailioInteropTest, CallThroughAProxyReachesUsOverTlsToItsBye) {
  Proxy proxy;
  int udpPort = qxtest::FreeLoopbackPort(true);
  int tlsPort = qxtest::FreeLoopbackPort(false);
  ASSERT_TRUE(proxy.Start(_certs, udpPort, tlsPort)) << proxy.Log();
  std::string log = "/tmp/qx_sipapi_tlscall_" + std::to_string(getpid()) + ".log";
  qxtest::PeerProcess sipp;
  ASSERT_TRUE(sipp.Start({"sipp", "127.0.0.1:" + std::to_string(udpPort), "-sf",
                          qxtest::SourceDir() +
                              "/tests/2_Library/04_0_ZIDAziz/SipApi/sipp/uac_via_proxy.xml",
                          "-key", "tls_target", "127.0.0.1:" + std::to_string(_stack->port),
                          "-i", "127.0.0.1", "-p",
                          std::to_string(qxtest::FreeLoopbackPort(true)), "-m", "2", "-r", "2",
                          "-timeout", "40s", "-timeout_error", "-nostdin", "-trace_err",
                          "-error_file", log},
                         log + ".out"));
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status == -1 && std::chrono::steady_clock::now() < deadline) {
    siptest::Pump();
    _ua->Tick();
    status = sipp.Wait(0);
  }
  EXPECT_EQ(status, 0) << tlstest::ReadFile(log) << tlstest::ReadFile(log + ".out")
                       << proxy.Log();
  EXPECT_EQ(_ua->invites, 2);
  EXPECT_EQ(_ua->acks, 2) << "the ACK came over TLS";
  EXPECT_EQ(_ua->byes, 2);
  EXPECT_EQ(_ua->failures, 0);
  unlink(log.c_str());
  unlink((log + ".out").c_str());
}

}  // namespace
