// The four transactions on the whole stack against sipp on loopback: sipp's uac and an OPTIONS
// scenario against our user agent, sipp's uas against our calls, 10 % loss over UDP, and a UAS
// that repeats its 486. Small and rate-limited; the load runs are in bench/SipApi.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SipTestUserAgent.h"
#include "TransactionTestUtil.h"

namespace {

using siptest::TestUserAgent;
using siptest::TransactionStack;

const int kCalls = 200;

std::string Tail(const std::string& path) {
  std::string out;
  FILE* f = popen(("tail -n 40 " + path + " 2>&1").c_str(), "r");
  if (!f) return out;
  char line[512];
  while (fgets(line, sizeof line, f)) out += line;
  pclose(f);
  return out;
}

std::string Scenario(const char* name) {
  return qxtest::SourceDir() + "/tests/2_Library/04_0_ZIDAziz/SipApi/sipp/" + name;
}

class SipTransactionInteropTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    TransactionStack::Options o;
    o.transport = GetParam();
    _stack.reset(new TransactionStack(o));
    ASSERT_TRUE(_stack->started);
    _ua.reset(new TestUserAgent());
  }
  void TearDown() override {
    _ua.reset();
    _stack.reset();
  }
  bool Tcp() const { return GetParam() == 2; }

  // Runs sipp (its own port, the transport of the case) with the extra arguments while the
  // stack is pumped and step() is called; then goes on pumping until settled() or a limit.
  int RunSipp(std::vector<std::string> extra, const std::string& name,
              const std::function<void()>& step, const std::function<bool()>& settled,
              int sippPort = 0) {
    std::string log = "/tmp/qx_sipapi_trans_" + name + "_" + std::to_string(getpid()) + ".log";
    if (!sippPort) sippPort = qxtest::FreeLoopbackPort(!Tcp());
    // A socket buffer of 1 MB (as far as the kernel allows): on a loaded machine sipp may not
    // read for a second or more, and a datagram its default 64 KB buffer drops is an ACK
    // missing before the BYE, which its scenario takes for an unexpected message.
    std::vector<std::string> argv = {"sipp", "-i", "127.0.0.1", "-p", std::to_string(sippPort),
                                     "-t", Tcp() ? "t1" : "u1", "-timeout", "60s",
                                     "-timeout_error", "-nostdin", "-trace_err",
                                     "-error_file", log, "-buff_size", "1048576"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    qxtest::PeerProcess sipp;
    if (!sipp.Start(argv, log + ".out")) return -2;
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (status == -1 && std::chrono::steady_clock::now() < deadline) {
      siptest::Pump();
      if (step) step();
      if (_ua) _ua->Tick();
      status = sipp.Wait(0);
    }
    if (status != 0) {
      ADD_FAILURE() << "sipp status " << status << "\n" << Tail(log) << Tail(log + ".out");
    }
    auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!settled() && std::chrono::steady_clock::now() < drained) {
      siptest::Pump();
      if (_ua) _ua->Tick();
    }
    if (status == 0) {
      unlink(log.c_str());
      unlink((log + ".out").c_str());
    }
    return status;
  }
  std::string Target() const { return "127.0.0.1:" + std::to_string(_stack->port); }
  std::vector<std::string> Calls(int rate) const {
    return {"-m", std::to_string(kCalls), "-r", std::to_string(rate), "-l", "20"};
  }

  std::unique_ptr<TransactionStack> _stack;
  std::unique_ptr<TestUserAgent> _ua;
};

TEST_P(SipTransactionInteropTest, SippUacCallsAllCompleteAgainstOurUas) {
  std::vector<std::string> args = {Target(), "-sn", "uac"};
  for (auto& a : Calls(100)) args.push_back(a);
  EXPECT_EQ(RunSipp(args, "uac", nullptr, [this] { return _ua->byes >= kCalls; }), 0);
  EXPECT_EQ(_ua->invites, kCalls);
  EXPECT_EQ(_ua->acks, kCalls);
  EXPECT_EQ(_ua->byes, kCalls);
  EXPECT_EQ(_ua->failures, 0);
  EXPECT_EQ(_ua->timeouts, 0) << "every 200 to INVITE was acknowledged";
}

TEST_P(SipTransactionInteropTest, SippOptionsAreAllAnswered) {
  std::vector<std::string> args = {Target(), "-sf", Scenario("options.xml")};
  for (auto& a : Calls(200)) args.push_back(a);
  EXPECT_EQ(RunSipp(args, "options", nullptr, [this] { return _ua->options >= kCalls; }), 0);
  EXPECT_EQ(_ua->options, kCalls);
  EXPECT_EQ(_ua->failures, 0);
}

TEST_P(SipTransactionInteropTest, OurCallsAllCompleteAgainstSippUas) {
  int sippPort = qxtest::FreeLoopbackPort(!Tcp());
  std::string target = "127.0.0.1:" + std::to_string(sippPort) + (Tcp() ? ";transport=tcp" : "");
  // sipp's built-in callee takes a second ACK (for a retransmitted 200) as unexpected: this one
  // allows it.
  std::vector<std::string> args = {"-sf", Scenario("uas_call.xml"), "-m", std::to_string(kCalls)};
  auto start = std::chrono::steady_clock::now();
  // At most 20 calls open, about 100 new calls a second, after sipp had time to listen.
  auto step = [&] {
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::milliseconds(300) || _ua->callsStarted >= kCalls) return;
    long due = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() / 10;
    if (_ua->callsStarted < due && _ua->OpenCalls() < 20) _ua->Call(target);
  };
  EXPECT_EQ(RunSipp(args, "uas", step, [this] { return _ua->OpenCalls() == 0; }, sippPort), 0);
  EXPECT_EQ(_ua->callsStarted, kCalls);
  EXPECT_EQ(_ua->callsCompleted, kCalls);
  EXPECT_EQ(_ua->failures, 0);
  EXPECT_EQ(_ua->timeouts, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, SipTransactionInteropTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Udp" : "Tcp");
                         });

class SipTransactionUdpInteropTest : public SipTransactionInteropTest {};

// 10 % of what sipp sends and receives is dropped (UDP: sipp drops what it loses on TCP too,
// which no TCP peer ever does): retransmissions on both sides still bring
// every call through, to its BYE (sipp's responses matched per transaction, so a repeated 200
// to the INVITE does not stand in for the 200 to the BYE).
TEST_P(SipTransactionUdpInteropTest, CallsCompleteThroughTenPercentLoss) {
  std::vector<std::string> args = {Target(), "-sf", Scenario("uac_txn.xml"), "-lost", "10",
                                   "-m", "100", "-r", "50", "-l", "30"};
  EXPECT_EQ(RunSipp(args, "lost", nullptr, [this] { return _ua->byes >= 100; }), 0);
  EXPECT_EQ(_ua->invites, 100);
  // A lost ACK may stay lost: the BYE then ends the 200's retransmission.
  EXPECT_EQ(_ua->byes, 100);
  EXPECT_EQ(_ua->failures, 0);
  EXPECT_EQ(_ua->timeouts, 0);
}

// The same loss with sipp as the called party: our INVITEs, ACKs and BYEs get through.
TEST_P(SipTransactionUdpInteropTest, OurCallsCompleteAgainstSippUasThroughTenPercentLoss) {
  const int calls = 100;
  int sippPort = qxtest::FreeLoopbackPort(!Tcp());
  std::string target = "127.0.0.1:" + std::to_string(sippPort) + (Tcp() ? ";transport=tcp" : "");
  std::vector<std::string> args = {"-sf", Scenario("uas_call_lossy.xml"), "-m",
                                   std::to_string(calls), "-lost", "10"};
  auto start = std::chrono::steady_clock::now();
  // At most 20 calls open, about 50 new calls a second, after sipp had time to listen.
  auto step = [&] {
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::milliseconds(300) || _ua->callsStarted >= calls) return;
    long due = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() / 20;
    if (_ua->callsStarted < due && _ua->OpenCalls() < 20) _ua->Call(target);
  };
  EXPECT_EQ(RunSipp(args, "uaslost", step, [this] { return _ua->OpenCalls() == 0; }, sippPort),
            0);
  EXPECT_EQ(_ua->callsStarted, calls);
  EXPECT_EQ(_ua->callsCompleted, calls);
  EXPECT_EQ(_ua->failures, 0);
  EXPECT_EQ(_ua->timeouts, 0);
}

// One message of sipp's message trace: received or sent, its first line, CSeq and top branch.
struct Traced {
  bool received;
  std::string first;
  std::string cseq;
  std::string branch;
};

std::string HeaderValue(const std::string& block, const std::string& name) {
  size_t at = block.find("\n" + name + ":");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  std::string value = block.substr(at, block.find_first_of("\r\n", at) - at);
  while (!value.empty() && value[0] == ' ') value.erase(0, 1);
  return value;
}

// Per Call-ID, the messages of sipp's trace in order. A message for a call that has ended is
// logged a second time under "Dead call" (an ACK to a 486 that crossed sipp's retransmission of
// it, arriving after the first ACK was kept): left out.
std::map<std::string, std::vector<Traced> > ReadTrace(const std::string& path) {
  std::map<std::string, std::vector<Traced> > out;
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  const std::string separator = "-----------------------------------------------";
  size_t at = 0;
  while ((at = text.find(separator, at)) != std::string::npos) {
    size_t end = text.find(separator, at + separator.size());
    std::string block = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at += separator.size();
    if (block.find("\nDead call ") != std::string::npos) continue;
    bool sent = block.find("message sent") != std::string::npos;
    if (!sent && block.find("message received") == std::string::npos) continue;
    size_t line = block.find('\n', block.find(sent ? "message sent" : "message received"));
    while (line < block.size() && (block[line] == '\n' || block[line] == '\r')) ++line;
    std::string first = block.substr(line, block.find_first_of("\r\n", line) - line);
    std::string callId = HeaderValue(block, "Call-ID");
    if (callId.empty() || first.empty()) continue;
    std::string via = HeaderValue(block, "Via");
    size_t branch = via.find("branch=");
    out[callId].push_back({!sent, first, HeaderValue(block, "CSeq"),
                           branch == std::string::npos
                               ? std::string()
                               : via.substr(branch + 7, via.find_first_of("; ,", branch + 7) -
                                                            branch - 7)});
  }
  return out;
}

bool Starts(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Per Call-ID, how many 486 sipp sent and how many ACKs reached it, from its message trace.
struct BusyCounts {
  int busy = 0;
  int acks = 0;
};
std::map<std::string, BusyCounts> CountBusyAndAcks(const std::string& path) {
  std::map<std::string, BusyCounts> out;
  for (const auto& call : ReadTrace(path)) {
    BusyCounts& counts = out[call.first];
    for (const Traced& m : call.second) {
      if (!m.received && Starts(m.first, "SIP/2.0 486")) ++counts.busy;
      if (m.received && Starts(m.first, "ACK ")) ++counts.acks;
    }
  }
  return out;
}

// sipp's UAS answers 486 and retransmits it until it keeps an ACK, a quarter of the ACKs being
// dropped on arrival: every copy of the 486 got exactly one ACK. sipp sends a 486 ten times at
// most, so a call fails when all ten ACKs are dropped: 1 in 1,000 calls at half, 1 in 1,000,000
// at a quarter; 50 calls still see some repeats (all 50 without one: 1 in 1,700,000).
TEST_P(SipTransactionUdpInteropTest, EachRetransmittedBusyIsAcknowledgedOnce) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  std::string target = "127.0.0.1:" + std::to_string(sippPort);
  const int calls = 50;
  std::string trace = "/tmp/qx_sipapi_trans_busy_" + std::to_string(getpid()) + ".msg";
  unlink(trace.c_str());
  std::vector<std::string> args = {"-sf", Scenario("uas_busy.xml"), "-m", std::to_string(calls),
                                   "-trace_msg", "-message_file", trace};
  auto start = std::chrono::steady_clock::now();
  auto step = [&] {
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::milliseconds(300) || _ua->callsStarted >= calls) return;
    long due = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() / 20;
    if (_ua->callsStarted < due) _ua->Call(target);
  };
  EXPECT_EQ(RunSipp(args, "busy", step, [this] { return _ua->OpenCalls() == 0; }, sippPort), 0);
  EXPECT_EQ(_ua->callsRefused, calls);
  EXPECT_EQ(_ua->failures, 0);
  std::map<std::string, BusyCounts> counts = CountBusyAndAcks(trace);
  EXPECT_EQ(counts.size(), static_cast<size_t>(calls));
  int repeated = 0;
  for (const auto& c : counts) {
    EXPECT_EQ(c.second.acks, c.second.busy) << c.first;
    repeated += c.second.busy > 1;
  }
  EXPECT_GT(repeated, 0) << "some 486 went more than once";
  unlink(trace.c_str());
}

// Per Call-ID, the Via branch of every request sipp received, by method, from its trace.
std::map<std::string, std::map<std::string, std::vector<std::string> > > ReceivedBranches(
    const std::string& path) {
  std::map<std::string, std::map<std::string, std::vector<std::string> > > out;
  for (const auto& call : ReadTrace(path)) {
    for (const Traced& m : call.second) {
      if (m.received && !Starts(m.first, "SIP/")) {
        out[call.first][m.first.substr(0, m.first.find(' '))].push_back(m.branch);
      }
    }
  }
  return out;
}

// RFC 3261 8.1.1.7, 13.2.2.4 on the wire: the ACK of our 2xx ACK and the BYE each have a branch
// of their own, different from the INVITE's and from each other's.
TEST_P(SipTransactionUdpInteropTest, AckOfA2xxAndTheByeHaveBranchesOfTheirOwn) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  std::string target = "127.0.0.1:" + std::to_string(sippPort);
  const int calls = 10;
  std::string trace = "/tmp/qx_sipapi_trans_branch_" + std::to_string(getpid()) + ".msg";
  unlink(trace.c_str());
  std::vector<std::string> args = {"-sf", Scenario("uas_call.xml"), "-m", std::to_string(calls),
                                   "-trace_msg", "-message_file", trace};
  auto start = std::chrono::steady_clock::now();
  auto step = [&] {
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::milliseconds(300) || _ua->callsStarted >= calls) return;
    if (_ua->OpenCalls() < 2) _ua->Call(target);
  };
  EXPECT_EQ(RunSipp(args, "branch", step, [this] { return _ua->OpenCalls() == 0; }, sippPort), 0);
  EXPECT_EQ(_ua->callsCompleted, calls);
  auto branches = ReceivedBranches(trace);
  EXPECT_EQ(branches.size(), static_cast<size_t>(calls));
  std::set<std::string> seen;
  for (auto& call : branches) {
    ASSERT_FALSE(call.second["INVITE"].empty()) << call.first;
    ASSERT_FALSE(call.second["ACK"].empty()) << call.first;
    ASSERT_FALSE(call.second["BYE"].empty()) << call.first;
    std::string invite = call.second["INVITE"][0];
    for (const std::string& b : call.second["INVITE"]) EXPECT_EQ(b, invite) << "a retransmission";
    std::set<std::string> own = {invite};
    for (const char* method : {"ACK", "BYE"}) {
      for (const std::string& b : call.second[method]) {
        EXPECT_EQ(b, call.second[method][0]) << method << " repeated with its own branch";
      }
      EXPECT_TRUE(own.insert(call.second[method][0]).second)
          << call.first << ": the " << method << " shares a branch";
    }
    for (const std::string& b : own) EXPECT_TRUE(seen.insert(b).second) << "branch used twice";
  }
  unlink(trace.c_str());
}

// RFC 3261 17.2.1: sipp repeats its INVITE after our 100 and 180; the repeat gets the 180 (sipp
// takes it for a retransmission of the first: its trace shows what came).
TEST_P(SipTransactionUdpInteropTest, RepeatedInviteAfterA180GetsThe180) {
  _ua->tryingFirst = true;
  _ua->okDelayMs = 400;
  std::string trace = "/tmp/qx_sipapi_trans_repeat_" + std::to_string(getpid()) + ".msg";
  unlink(trace.c_str());
  std::vector<std::string> args = {Target(), "-sf", Scenario("uac_invite_repeat.xml"), "-m", "5",
                                   "-r", "5", "-l", "5", "-trace_msg", "-message_file", trace};
  EXPECT_EQ(RunSipp(args, "repeat", nullptr, [this] { return _ua->byes >= 5; }), 0);
  EXPECT_EQ(_ua->invites, 5) << "the repeats were absorbed";
  EXPECT_EQ(_ua->byes, 5);
  EXPECT_EQ(_ua->failures, 0);
  auto calls = ReadTrace(trace);
  EXPECT_EQ(calls.size(), 5u);
  for (const auto& call : calls) {
    int invites = 0, ringingAfterRepeat = 0, tryingAfterRepeat = 0;
    for (const Traced& m : call.second) {
      if (!m.received && Starts(m.first, "INVITE ")) ++invites;
      if (m.received && invites > 1 && Starts(m.first, "SIP/2.0 180")) ++ringingAfterRepeat;
      if (m.received && invites > 1 && Starts(m.first, "SIP/2.0 100")) ++tryingAfterRepeat;
    }
    EXPECT_GE(invites, 2) << call.first;
    EXPECT_GT(ringingAfterRepeat, 0) << call.first << ": the repeat got no 180";
    EXPECT_EQ(tryingAfterRepeat, 0) << call.first << ": the repeat got the 100";
  }
  unlink(trace.c_str());
}

// RFC 3261 11.2, 8.2.1: with no usage, an OPTIONS gets the 480 an INVITE would, with Allow,
// Accept and Supported, and an unknown method 405 with Allow; sipp checks the headers.
TEST_P(SipTransactionUdpInteropTest, OptionsGetsTheInvites480AndAnUnknownMethod405WithoutAUsage) {
  _ua.reset();
  std::vector<std::string> args = {Target(), "-sf", Scenario("uac_options_allow.xml"), "-m", "5",
                                   "-r", "5"};
  EXPECT_EQ(RunSipp(args, "allow", nullptr, [] { return true; }), 0);
}

// RFC 3261 9.2, 13.3.1.4: a CANCEL that crosses our 200 is answered and the 200 is still sent
// again (seen in sipp's trace) until the ACK, which sipp sends only a while later.
TEST_P(SipTransactionUdpInteropTest, CancelThatCrossesOur200LeavesItResentUntilTheAck) {
  std::string trace = "/tmp/qx_sipapi_trans_cross_" + std::to_string(getpid()) + ".msg";
  unlink(trace.c_str());
  std::vector<std::string> args = {Target(), "-sf", Scenario("uac_cancel_after_ok.xml"), "-m",
                                   "5", "-r", "5", "-l", "5", "-trace_msg", "-message_file", trace};
  EXPECT_EQ(RunSipp(args, "cross", nullptr, [this] { return _ua->byes >= 5; }), 0);
  EXPECT_EQ(_ua->byes, 5);
  EXPECT_EQ(_ua->timeouts, 0) << "every 200 ended by its ACK";
  EXPECT_EQ(_ua->failures, 0);
  auto calls = ReadTrace(trace);
  EXPECT_EQ(calls.size(), 5u);
  for (const auto& call : calls) {
    bool cancelled = false;
    int resent = 0;
    for (const Traced& m : call.second) {
      if (!m.received && Starts(m.first, "CANCEL ")) cancelled = true;
      if (!m.received && Starts(m.first, "ACK ")) break;
      if (cancelled && m.received && Starts(m.first, "SIP/2.0 200") && m.cseq == "1 INVITE") {
        ++resent;
      }
    }
    EXPECT_GT(resent, 0) << call.first << ": no 200 after the CANCEL";
  }
  unlink(trace.c_str());
}

// RFC 3261 17.1.2.2: an INFO that sipp never answers, sent before our BYE, is retransmitted on
// and times out on its own (Timer F, 64 * T1 = 6.4 s with T1 = 100 ms); the BYE completes.
TEST_P(SipTransactionUdpInteropTest, InfoSentBeforeTheByeTimesOutOnItsOwn) {
  _ua.reset();
  _stack.reset();
  TransactionStack::Options o;
  o.transport = GetParam();
  o.t1 = 100;
  o.t2 = 400;
  _stack.reset(new TransactionStack(o));
  ASSERT_TRUE(_stack->started);
  _ua.reset(new TestUserAgent());
  _ua->infoBeforeBye = true;
  int sippPort = qxtest::FreeLoopbackPort(true);
  std::string target = "127.0.0.1:" + std::to_string(sippPort);
  const int calls = 3;
  std::vector<std::string> args = {"-sf", Scenario("uas_info_silent.xml"), "-m",
                                   std::to_string(calls)};
  auto start = std::chrono::steady_clock::now();
  auto step = [&] {
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300) ||
        _ua->callsStarted >= calls) {
      return;
    }
    _ua->Call(target);
  };
  EXPECT_EQ(RunSipp(args, "info", step, [this] { return _ua->OpenCalls() == 0; }, sippPort), 0);
  EXPECT_EQ(_ua->callsCompleted, calls);
  EXPECT_EQ(_ua->infosAnswered, 0);
  EXPECT_EQ(_ua->timeouts, calls) << "each INFO reported its own time-out";
}

INSTANTIATE_TEST_SUITE_P(Udp, SipTransactionUdpInteropTest, ::testing::Values(1));

}  // namespace
