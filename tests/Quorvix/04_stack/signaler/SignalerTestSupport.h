// The IMS signaller under test: a listener that records every event it hears on its own driver
// thread, kamailio on loopback as registrar (alice / "secret") that forwards every other request
// to sipp, and sipp scenarios written by the test and run without pumping anything (the adapter's
// own thread pumps the IMS side).
#ifndef SIGNALER_TEST_SUPPORT_H
#define SIGNALER_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImsRegistrarPeer.h"
#include "SippRun.h"
#include "TestPeers.h"
#include "TovraApi/TsImsApi.h"
#include "ZTEventDriver.h"
#include "ZTPlatform.h"
#include "ZTRefPtr.h"
#include "ZTSignaler.h"
#include "ZTSipSignalerImsiceAdapter.h"
#include "ZTTscpTypes.h"
#include "ZtTestLog.h"

namespace signalertest {

inline std::string S(const ZTString& s) { return s.getString() ? std::string(s.getString(), s.getLength()) : ""; }

inline bool Eventually(const std::function<bool()>& f, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

// Every event as one line; the connections it named are kept.
class Recorder : public ZTSignalerEventListener {
 public:
  void onStarted(ZTSignaler*) override { add("started"); }
  void onStartFailed(ZTSignaler*) override { add("start failed"); }
  void onAccountCreated(ZTString, ZTString) override { add("account"); }
  void onAccountCreationFailed(ZTString, int) override { add("account"); }
  void onAccountDeleted(ZTString) override { add("account"); }
  void onAccountDeletionFailed(ZTString, int) override { add("account"); }
  void onLoggedIn(ZTSignaler*) override { add("logged in"); }
  void onLoggedOut(ZTSignaler*, zt_signaler_logout_reason r) override { add("logged out " + std::to_string(r)); }
  void onGetBuddyList(ZTSignaler*, ZTStringList&, ZTStringList&) override { add("buddy"); }
  void onGetBuddyListFailed(ZTSignaler*) override { add("buddy"); }
  void onAddBuddyResult(ZTSignaler*, ZTString, bool) override { add("buddy"); }
  void onModifyBuddyResult(ZTSignaler*, ZTString, bool) override { add("buddy"); }
  void onRemoveBuddyResult(ZTSignaler*, ZTString, bool) override { add("buddy"); }
  void onPresence(ZTSignaler*, ZTString id, bool present) override {
    // Called on the adapter's own thread (the subscription is answered there at once).
    std::lock_guard<std::mutex> g(mu);
    lines.push_back("presence " + S(id) + " " + std::to_string(present));
  }
  void onSubscriptionFailed(ZTSignaler*, ZTString) override { add("subscription failed"); }
  void onConnectionState(ZTSignaler*, ZTSignalerConnection* c, zt_signaler_connection_state s,
                         zt_signaler_connection_error e) override {
    {
      std::lock_guard<std::mutex> g(mu);
      if (s == TSCS_INCOMING) incoming.emplace_back(c);
      remoteAtEvent.push_back(S(c->getRemoteDescription()));
    }
    add("state " + std::to_string(c->getConnectionId()) + " " + std::to_string(s) + " " + std::to_string(e));
  }
  void onSendMessageSucceeded(ZTSignaler*, ZTString id, ZTString text) override {
    add("sent " + S(id) + " " + S(text));
  }
  void onSendMessageFailed(ZTSignaler*, ZTString id, ZTString text, int code) override {
    add("not sent " + S(id) + " " + S(text) + " " + std::to_string(code));
  }
  void onRecvMessage(ZTSignaler*, ZTString from, ZTString text) override {
    add("received " + S(from) + " " + S(text));
  }

  void add(const std::string& line) {
    std::lock_guard<std::mutex> g(mu);
    lines.push_back(line);
    if (driverThread >= 0 && ZT_thread_gettid() != static_cast<zt_u32>(driverThread)) offThread = true;
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> g(mu);
    for (auto& l : lines)
      if (l == line) return true;
    return false;
  }
  bool HasPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> g(mu);
    for (auto& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  std::string Dump() {
    std::lock_guard<std::mutex> g(mu);
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu);
    lines.clear();
    incoming.clear();
    remoteAtEvent.clear();
    offThread = false;
  }
  ZTRefPtr<ZTSignalerConnection> Incoming(size_t i = 0) {
    std::lock_guard<std::mutex> g(mu);
    return i < incoming.size() ? incoming[i] : ZTRefPtr<ZTSignalerConnection>();
  }

  std::mutex mu;
  std::vector<std::string> lines;
  std::vector<ZTRefPtr<ZTSignalerConnection>> incoming;
  std::vector<std::string> remoteAtEvent;
  zt_s32 driverThread = -1;
  bool offThread = false;
};

// kamailio: REGISTER challenged for alice / "secret" (or answered with registerReply when it is
// given), every other request relayed to sipp on forwardPort.
class Registrar : public enginetest::ImsRegistrarPeer {
 public:
  bool Start(int forwardPort, const std::string& registerReply = "") {
    return ImsRegistrarPeer::Start(forwardPort, true, registerReply);
  }
};

// One sipp run of a scenario text written to a scratch file; sipp as client towards usPort (on
// usHost) when it is not 0, else as a server on sippPort.
class Sipp {
 public:
  bool Start(const std::string& scenario, int sippPort, int usPort, const std::string& usHost = "127.0.0.1") {
    base_ = "/tmp/qx_sig_" + std::to_string(getpid()) + "_" + std::to_string(sippPort);
    std::ofstream(base_ + ".xml") << scenario;
    std::vector<std::string> argv = {"sipp"};
    if (usPort) argv.push_back(usHost + ":" + std::to_string(usPort));
    std::vector<std::string> rest = {"-sf", base_ + ".xml", "-i", "127.0.0.1", "-p", std::to_string(sippPort),
                                     "-m", "1", "-timeout", "20s", "-timeout_error", "-nostdin",
                                     "-trace_err", "-error_file", base_ + ".err"};
    argv.insert(argv.end(), rest.begin(), rest.end());
    return sipp_.Start(argv, base_ + ".out");
  }
  // sipp's exit status (-1 when it did not end in time).
  int Wait(int ms = 25000) { return sipp_.Wait(ms); }
  std::string Errors() const { return Read(base_ + ".err") + Read(base_ + ".out"); }
  ~Sipp() {
    sipp_.Stop();
    for (const char* ext : {".xml", ".err", ".out"}) unlink((base_ + ext).c_str());
  }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  qxtest::PeerProcess sipp_;
  std::string base_;
};

inline std::string Scenario(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"signaller\">\n" + body + "</scenario>\n";
}

// sipp's INVITE to us with an SDP offer that carries the given ICE lines (CR LF each), its PCMU
// audio line and then the given further media lines (in the scenario's indented form).
inline std::string InviteTo(const std::string& iceLines, const std::string& moreMedia = "") {
  return "  <send retrans=\"500\" start_txn=\"invite\">\n    <![CDATA[\n\n"
         "      INVITE sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
         "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
         "      From: \"Dave\" <sip:dave@[local_ip]:[local_port]>;tag=[pid]dave[call_number]\n"
         "      To: <sip:alice@[remote_ip]:[remote_port]>\n"
         "      Call-ID: [call_id]\n"
         "      CSeq: 1 INVITE\n"
         "      Contact: <sip:dave@[local_ip]:[local_port]>\n"
         "      Max-Forwards: 70\n"
         "      Content-Type: application/sdp\n"
         "      Content-Length: [len]\n\n"
         "      v=0\n"
         "      o=dave 1 1 IN IP4 [local_ip]\n"
         "      s=-\n"
         "      c=IN IP4 [local_ip]\n"
         "      t=0 0\n" +
         iceLines +
         "      m=audio 40200 RTP/AVP 0\n"
         "      a=rtpmap:0 PCMU/8000\n" +
         moreMedia + "\n"
         "    ]]>\n  </send>\n";
}

inline std::string InDialog(const std::string& method, int cseq, const std::string& extra = "") {
  return "  <send" + extra +
         ">\n    <![CDATA[\n\n"
         "      " + method + " sip:alice@[remote_ip]:[remote_port] SIP/2.0\n"
         "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
         "      From: \"Dave\" <sip:dave@[local_ip]:[local_port]>;tag=[pid]dave[call_number]\n"
         "      To: <sip:alice@[remote_ip]:[remote_port]>[peer_tag_param]\n"
         "      Call-ID: [call_id]\n"
         "      CSeq: " + std::to_string(cseq) + " " + method + "\n"
         "      Max-Forwards: 70\n"
         "      Content-Length: 0\n\n"
         "    ]]>\n  </send>\n";
}

// sipp's answer to the request it received last, as one send step: the request's Via, From,
// To, Call-ID and CSeq echoed (RFC 3261 8.2.6.2), a To tag of sipp's own when newTag, then the
// extra header lines and the SDP lines (both in the scenario's indented form) when given.
inline std::string Answer(const std::string& status, bool newTag, const std::string& attrs = "",
                          const std::string& extra = "", const std::string& sdp = "") {
  return "  <send" + attrs + ">\n    <![CDATA[\n\n      SIP/2.0 " + status +
         "\n      [last_Via:]\n      [last_From:]\n      [last_To:]" + (newTag ? ";tag=[pid]bob" : "") +
         "\n      [last_Call-ID:]\n      [last_CSeq:]\n" + extra +
         (sdp.empty() ? "      Content-Length: 0\n\n"
                      : "      Content-Type: application/sdp\n      Content-Length: [len]\n\n" + sdp) +
         "    ]]>\n  </send>\n";
}

// The ICE lines of a caller: a credential pair and the TSCP line last.
inline std::string IceWith(const std::string& tscpLine) {
  return "      a=kice-ufrag:Ufra\n      a=kice-pwd:PasswordPasswordPass\n" + tscpLine;
}

// CONNECT with the transaction id, digest and password of the TSCP tests' Python vector:
// md5("AbCdEfGh12345678:Qx-tscp-shared-secret-27chr").
inline const char kTscpPassword[] = "Qx-tscp-shared-secret-27chr";
inline const char kConnectHead[] = "0|AbCdEfGh12345678|5|9ee4022e01474aff8a2b7cda5c93eec5|";


inline ZTSipSignalerImsiceAdapter& Adapter() {
  return static_cast<ZTSipSignalerImsiceAdapter&>(ZTSignaler::getSingleton());
}
// The one listener of the process (the adapter keeps its listener after stop).
inline Recorder& Heard() {
  static Recorder r;
  return r;
}

// The process's adapter with the recorder as its listener on a driver of the test's own.
class SignalerTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTTscpSetDefaultPassword(kTscpPassword);
    Heard().clear();
    ASSERT_TRUE(driver.start(nullptr, ZTEventDriver::kNoWakeUp, true));
    Heard().driverThread = driver.getThreadId();
    Adapter().setLocalIp("127.0.0.1");
    Adapter().setIncomingAuthPassword("tscp");
  }
  void TearDown() override {
    if (Adapter().isStarted()) Adapter().logout();
    Adapter().stop();
    driver.stop();
    ZTTscpSetDefaultPassword("");
    EXPECT_FALSE(Heard().offThread) << "an event reached the listener off its driver";
  }
  void StartAdapter() {
    ASSERT_TRUE(Adapter().start(&Heard(), &driver));
    ASSERT_TRUE(Eventually([] { return Heard().Has("started"); })) << Heard().Dump();
  }
  void Login(Registrar& kamailio) {
    ASSERT_EQ(tsIMSInitConfigData(kamailio.table, Registrar::kRows), IMS_RET_SUCCESS);
    ASSERT_TRUE(Adapter().login("ignored", "ignored", 30000));
    ASSERT_TRUE(Eventually([] { return Heard().Has("logged in"); }, 15000)) << Heard().Dump() << kamailio.Log();
  }
  // Started, kamailio up relaying to sipp on sippPort, logged in.
  void Bring(Registrar& kamailio, int sippPort) {
    ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_TRUE(kamailio.Start(sippPort));
    StartAdapter();
    Login(kamailio);
  }

  ZTEventDriver driver;
};

// Cases that start kamailio and sipp.
class SignalerKamailioTest : public SignalerTest {};

}  // namespace signalertest

#endif
