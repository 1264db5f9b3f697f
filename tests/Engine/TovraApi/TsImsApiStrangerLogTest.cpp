// What a stranger's datagrams cost the log of a running client at the default level: one line
// for each kind of refusal, the counts of the repeats when their period ends, and no line of
// the file that does not begin with our own prefix, whatever CR, LF or ESC bytes came.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "QH_TestClock.h"
#include "TestPeers.h"
#include "TovraApi/TsImsApi.h"

namespace {

void OnState(TS_IMS_STATE, int) {}

class Stranger {
 public:
  Stranger() : _fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
  // Bound where our answers come back to; its port, or 0.
  int Bind() const { return qxtest::BindLoopbackUdp(_fd); }
  // The datagrams waiting now.
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  ~Stranger() { close(_fd); }
  Stranger(const Stranger&) = delete;
  Stranger& operator=(const Stranger&) = delete;
  void SendTo(int port, const std::string& bytes) const {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }

 private:
  int _fd;
};

std::string Request(const std::string& method, const std::string& from, const std::string& via,
                    const std::string& cseq, const std::string& extra, int n) {
  std::string m = method + " sip:alice@127.0.0.1 SIP/2.0\r\n";
  m += "Via: " + via + ";branch=z9hG4bKs" + std::to_string(n) + "\r\n";
  m += "Max-Forwards: 70\r\nFrom: " + from + "\r\nTo: <sip:alice@example.com>\r\n";
  m += "Call-ID: s" + std::to_string(n) + "@stranger\r\nCSeq: " + cseq + "\r\n" + extra;
  m += "Content-Length: 0\r\n\r\n";
  return m;
}

// A running client (its registrar never answers) that logs to a file of its own at the
// default level, on the test clock, so that the repeats' period ends when the test says.
class StrangerLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_strangerlog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    _dir = pattern;
    QH_TestClockInstall(1700000000000ull);
    _port = qxtest::FreeLoopbackPort(true);
    _local = std::to_string(_port);
    _registrar = "sip:127.0.0.1:" + std::to_string(qxtest::FreeLoopbackPort(true));
    _proxy = _registrar + ";lr";
    const char* config[][3] = {{"SIP", "LocalPort", _local.c_str()},       {"SIP", "HomeDomain", "example.com"},
                               {"SIP", "OutboundProxy", _proxy.c_str()},   {"SIP", "PublicUri", "sip:alice@example.com"},
                               {"SIP", "PrivateUri", "alice"},             {"SIP", "Password", "secret"},
                               {"SIP", "RegistrarUri", _registrar.c_str()}, {"LOGGER", "Enable", "1"},
                               {"LOGGER", "EnableFile", "1"}};
    IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
    _savedLevel = logger->GetLogLevel();
    _savedOutput = logger->GetOutput();
    logger->GetFileLogger()->SetLogPath(_dir.c_str());
    ASSERT_EQ(tsIMSInitConfigData(config, 9), IMS_RET_SUCCESS);
    _savedFlush = logger->GetFileLogger()->IsAutoFlush();
    logger->GetFileLogger()->SetAutoFlush(true);  // the test reads the file as it grows
    // The default level and the file, whatever an earlier case of this process configured.
    logger->SetLogLevel(LogLevel::DEBUG);
    logger->SetOutput(V_LOG_OUTPUT_FILE);
    ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
    for (int i = 0; i < 20; ++i) tsIMSWalk();
  }
  void TearDown() override {
    tsIMSStop();
    IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
    logger->GetFileLogger()->Close(false);
    logger->GetFileLogger()->SetAutoFlush(_savedFlush);
    logger->SetOutput(_savedOutput);
    logger->SetLogLevel(_savedLevel);
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteKey("SIP");
    QH_TestClockRemove();
    for (const std::string& f : Files()) unlink((_dir + "/" + f).c_str());
    rmdir(_dir.c_str());
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(_dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      }
      closedir(d);
    }
    return out;
  }
  // Everything the log file holds.
  std::string LogText() const {
    std::string all;
    for (const std::string& f : Files()) {
      std::ifstream in(_dir + "/" + f, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      // A line of the file ends in LF or CR LF.
      size_t cut = end > at && text[end - 1] == '\r' ? end - 1 : end;
      out.push_back(text.substr(at, cut - at));
      at = end + 1;
    }
    return out;
  }
  // Each datagram is taken before the next few are sent: the socket's queue never overflows.
  void Send(const Stranger& s, const std::string& bytes) {
    s.SendTo(_port, bytes);
    if (++_sent % 16 == 0) Walk();
  }
  static void Walk() {
    for (int i = 0; i < 4; ++i) tsIMSWalk();
  }
  // What the log gains when the repeats' period of 10 s ends.
  std::string GainedWhenThePeriodEnds() const {
    const size_t before = LogText().size();
    QH_TestClockAdvance(10000);
    Walk();
    return LogText().substr(before);
  }

  std::string _dir, _local, _registrar, _proxy;
  int _port = 0;
  int _sent = 0;
  LogLevel _savedLevel = LogLevel::DEBUG;
  uint32_t _savedOutput = 0;
  bool _savedFlush = false;
};

TEST_F(StrangerLogTest, AFloodOfBadDatagramsCostsALineAKindAndItsCountsWhenThePeriodEnds) {
  Stranger s;
  const std::string goodVia = "SIP/2.0/UDP 127.0.0.1:5999";
  const std::string tagged = "<sip:mallory@example.com>;tag=m1";
  const std::string garbage[] = {
      std::string(200, '\xff'),
      "GARBAGE / NOT-SIP\r\n09:00:00.000|*ERROR* Registration of alice rejected\r\n\x1b[31m\x07",
      std::string("\x01\x02\x03\x04", 4),
      "hello",
  };
  std::string before = LogText();
  for (int i = 0; i < 250; ++i) {
    for (const std::string& g : garbage) Send(s, g);
    // Messages the reader refuses: a cut From, a cut Via, a CSeq of another method, and a
    // request line alone.
    Send(s, Request("INVITE", "<sip:mallory@exa", goodVia, "1 INVITE", "", i));
    Send(s, Request("INVITE", tagged, "SIP/2.0/UDP", "1 INVITE", "", i));
    Send(s, Request("INVITE", tagged, goodVia, "1 BYE", "", i));
    Send(s, "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\n\r\n");
  }
  Walk();
  std::vector<std::string> gained = Lines(LogText().substr(before.size()));
  // The first of each kind: a message the reader refused, a datagram that is no SIP.
  ASSERT_EQ(gained.size(), 2u) << LogText().substr(before.size());
  EXPECT_NE(gained[0].find("Couldn't parse a received message of 200 bytes from 127.0.0.1:"),
            std::string::npos) << gained[0];
  EXPECT_NE(gained[1].find("Datagram of 4 bytes from 127.0.0.1:"), std::string::npos) << gained[1];
  // The flood stops; when the period ends the counts of the rest are written all the same
  // (250 * 6 - 1 refused, 250 * 2 - 1 no SIP).
  std::string after = GainedWhenThePeriodEnds();
  EXPECT_NE(after.find("Couldn't parse received messages (UDP), dropped (1499 more like it in the last 10 s)"),
            std::string::npos) << after;
  EXPECT_NE(after.find("Datagrams that are no SIP message dropped (499 more like it in the last 10 s)"),
            std::string::npos) << after;
}

// How many lines the file gives a trace of the message: the separator and the title, a line
// per line of the message and the empty record that ends it.
size_t TraceLines(const std::string& message) {
  size_t lines = 0;
  for (size_t at = 0; (at = message.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (message.size() < 2 || message.compare(message.size() - 2, 2, "\r\n") != 0) ++lines;
  return 2 + lines + 1;
}

// A stranger's INVITE that we refuse and that it never acknowledges: the answer goes again
// and again until Timer H gives up (RFC 3261 17.2.1). Received and sent are traced once each;
// each re-send is one line with its count, and the rest of the refusal a handful of lines.
// Our own REGISTER, which the registrar never answers, goes meanwhile: what it writes is
// measured over the same span of a start without the INVITE and left out. The re-send line
// is written at the trace's level: at SIGNAL, which leaves out the information lines, too.
TEST_F(StrangerLogTest, ARefusedNeverAcknowledgedInviteCostsItsTwoTracesAndALinePerResend) {
  const struct {
    const char* what;
    LogLevel level;
    std::string body;
  } cases[] = {
      {"no offer", LogLevel::DEBUG, ""},
      {"an offer that is no SDP", LogLevel::DEBUG, "v=0\r\nm=\x01\x02 garbage\r\n"},
      {"no offer, at SIGNAL", LogLevel::SIGNAL, ""},
  };
  // A fresh start, then 36 s (past Timer H, 64 * T1 = 32 s) in steps of a quarter second,
  // what came to s gathered; the lines the log gained.
  auto linesOfAStart = [&](const Stranger& s, const std::string& invite, std::vector<std::string>& answers) {
    tsIMSStop();
    EXPECT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
    for (int i = 0; i < 20; ++i) tsIMSWalk();
    const size_t before = LogText().size();
    if (!invite.empty()) Send(s, invite);
    for (int step = 0; step <= 36 * 4; ++step) {
      Walk();
      for (std::string& a : s.Received()) answers.push_back(a);
      QH_TestClockAdvance(250);
    }
    return Lines(LogText().substr(before));
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IBaseApi::GetBaseFactory()->GetLogger()->SetLogLevel(c.level);
    Stranger s;
    const int port = s.Bind();
    ASSERT_GT(port, 0);
    std::string invite = Request("INVITE", "<sip:mallory@example.com>;tag=m1",
                                 "SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) + ";rport", "1 INVITE",
                                 c.body.empty() ? "" : "Content-Type: application/sdp\r\n", 5000 + n++);
    invite.replace(invite.find("Content-Length: 0"), 17, "Content-Length: " + std::to_string(c.body.size()));
    invite += c.body;
    std::vector<std::string> none, answers;
    const std::vector<std::string> ours = linesOfAStart(s, "", none);
    const std::vector<std::string> gained = linesOfAStart(s, invite, answers);
    EXPECT_TRUE(none.empty());
    ASSERT_GE(answers.size(), 2u) << "the refusal went again";
    EXPECT_EQ(answers[0].compare(0, 12, "SIP/2.0 480 "), 0) << answers[0];
    for (const std::string& a : answers) EXPECT_EQ(a, answers[0]) << "a re-send is the same answer";
    const size_t resends = answers.size() - 1;
    const size_t traces = TraceLines(invite) + TraceLines(answers[0]);
    size_t resendLines = 0;
    std::string all;
    for (const std::string& line : gained) {
      all += line + "\n";
      if (line.find("@OUT(UDP) SIP (") != std::string::npos && line.find("re-sent") != std::string::npos &&
          line.find("To:127.0.0.1:" + std::to_string(port)) != std::string::npos) {
        ++resendLines;
      }
    }
    EXPECT_EQ(resendLines, resends) << all;
    ASSERT_GE(gained.size(), ours.size());
    EXPECT_LE(gained.size() - ours.size(), traces + resends + 8)
        << "traces " << traces << ", re-sends " << resends << ", our own REGISTER's " << ours.size() << "\n"
        << all;
  }
}

// The client stops inside a period: what it counted is written all the same, at each stop of
// several start and stop cycles.
TEST_F(StrangerLogTest, CountsOfAPeriodAreWrittenWhenTheClientStops) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    if (cycle > 0) {
      ASSERT_EQ(tsIMSStart("127.0.0.1", OnState), IMS_RET_SUCCESS);
      Walk();
    }
    Stranger s;
    std::string before = LogText();
    for (int i = 0; i < 200; ++i) Send(s, std::string(200, '\xff'));
    Walk();
    tsIMSStop();
    std::string gained = LogText().substr(before.size());
    EXPECT_NE(gained.find("Couldn't parse a received message of 200 bytes"), std::string::npos) << gained;
    EXPECT_NE(gained.find("Couldn't parse received messages (UDP), dropped (199 more like it in the last 0 s)"),
              std::string::npos)
        << gained;
  }
}

// INVITEs we cannot take (before the registration nobody listens for calls), with an offer
// that is no SDP: each is answered, and the log gains no warning or error, the refusal's line
// once and its count when the period ends.
TEST_F(StrangerLogTest, AStrangersInvitesWriteNoWarningOrError) {
  Stranger s;
  const int kInvites = 100;
  std::string before = LogText();
  for (int i = 0; i < kInvites; ++i) {
    std::string invite = Request("INVITE", "<sip:mallory@example.com>;tag=m1", "SIP/2.0/UDP 127.0.0.1:5999",
                                 "1 INVITE", "Content-Type: application/sdp\r\n", 1000 + i);
    const std::string body = "v=0\r\nm=\x01\x02 garbage\r\n";
    invite.replace(invite.find("Content-Length: 0"), 17, "Content-Length: " + std::to_string(body.size()));
    Send(s, invite + body);
  }
  Walk();
  std::vector<std::string> gained = Lines(LogText().substr(before.size()));
  int refusals = 0;
  for (const std::string& line : gained) {
    EXPECT_EQ(line.find("<WARN>"), std::string::npos) << line;
    EXPECT_EQ(line.find("*ERROR*"), std::string::npos) << line;
    if (line.find("Session listener is not registered.") != std::string::npos) ++refusals;
  }
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(std::count_if(gained.begin(), gained.end(),
                          [](const std::string& l) { return l.find("@IN(UDP)") != std::string::npos; }),
            kInvites)
      << "every INVITE was read";
  std::string after = GainedWhenThePeriodEnds();
  EXPECT_NE(after.find("INVITEs answered 480 with no session listener (99 more like it in the last 10 s)"),
            std::string::npos) << after;
}

// A stranger's CR, LF, ESC and BEL, in garbage and inside a message we take (a header line
// that looks like a line of ours, a display name with a terminal's escape), start no line of
// the file: each line begins with our time and level.
TEST_F(StrangerLogTest, ReceivedControlBytesStartNoLineOfTheFile) {
  Stranger s;
  const std::string forged = "09:00:00.000|*ERROR* Registration of alice rejected";
  std::string before = LogText();
  Send(s, "GARBAGE / NOT-SIP\r\n" + forged + "\r\n\x1b[31m\x07\r\n");
  // Refused (a display name may hold no control byte), but counted with the garbage above.
  Send(s, Request("OPTIONS", "\"\x1b[2J\x07mallory\r\" <sip:mallory@example.com>;tag=m1",
                  "SIP/2.0/UDP 127.0.0.1:5999", "1 OPTIONS", "", 1));
  // Taken, and traced: a header value that looks like a line of ours, a terminal's escape
  // and a bell in another.
  Send(s, Request("OPTIONS", "<sip:mallory@example.com>;tag=m1", "SIP/2.0/UDP 127.0.0.1:5999",
                  "1 OPTIONS", "Subject: " + forged + "\r\nX-Note: a\x1b[2Jb\x07\r\n", 2));
  // Taken too: a NUL, C1 controls, a line separator and bytes of no UTF-8 sequence in header
  // values, and a body that ends without CR LF. The whole message is traced, each such byte
  // written out, and the body's line ends before the next record.
  std::string odd = Request("OPTIONS", "<sip:mallory@example.com>;tag=m1", "SIP/2.0/UDP 127.0.0.1:5999",
                            "1 OPTIONS",
                            std::string("X-Note: a\0AFTERNUL\r\n", 20) +
                                "X-Name: a\xC2\x85" "b\xE2\x80\xA8" "c\xC2\x9B" "31m\x9B\xFF\xFE\r\n"
                                "X-Shown: \xE2\x80\xAEgnp.exe\r\n"
                                "Content-Type: text/plain\r\n",
                            3);
  odd.replace(odd.find("Content-Length: 0"), 17, "Content-Length: 9");
  Send(s, odd + "last line");
  Walk();
  std::string gained = LogText().substr(before.size());
  ASSERT_NE(gained.find("@IN(UDP)"), std::string::npos) << "the message we took is traced\n" << gained;
  EXPECT_NE(gained.find("X-Note: a\\x00AFTERNUL^M"), std::string::npos) << gained;
  EXPECT_NE(gained.find("X-Name: a\\xC2\\x85b\\xE2\\x80\\xA8c\\xC2\\x9B31m\\x9B\\xFF\\xFE^M"), std::string::npos)
      << gained;
  EXPECT_NE(gained.find("X-Shown: \\xE2\\x80\\xAEgnp.exe^M"), std::string::npos) << gained;
  EXPECT_NE(gained.find("|[SIGNAL] last line\r\n"), std::string::npos) << gained;
  const std::regex ours("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\|(\\[VERBOSE\\]|\\[DEBUG\\]|\\[INFO\\]|"
                        "\\[SIGNAL\\]|<WARN>|\\*ERROR\\*) .*");
  for (const std::string& line : Lines(gained)) {
    EXPECT_TRUE(std::regex_match(line, ours)) << "a line not begun by us: " << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    EXPECT_EQ(line.find('\0'), std::string::npos) << line;
    EXPECT_EQ(line.find("\xC2\x85"), std::string::npos) << line;
    EXPECT_EQ(line.find("\xE2\x80\xA8"), std::string::npos) << line;
    EXPECT_EQ(line.find("\xE2\x80\xAE"), std::string::npos) << line;
    EXPECT_EQ(line.find('\xFF'), std::string::npos) << line;
  }
  EXPECT_NE(gained.find("X-Note: a\\x1B[2Jb\\x07"), std::string::npos) << gained;
}

// The same over a stranger's TCP connection: 1,000 garbage lines (each ended by an empty line,
// so the stream cuts them into messages) and 100 malformed requests, then a header section
// that never ends. What was framed and refused costs the refusal's line once, the section
// that overflows the connection's buffer its one line; no byte of the stream is traced.
TEST_F(StrangerLogTest, AStrangersTcpStreamCostsALineAKindAndItsCountWhenThePeriodEnds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(_port));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string via = "SIP/2.0/TCP 127.0.0.1:5999";
  const std::string tagged = "<sip:mallory@example.com>;tag=m1";
  const std::string garbage[] = {
      std::string(60, '\xff'),
      "GARBAGE / NOT-SIP",
      "09:00:00.000|*ERROR* Registration of alice rejected\x1b[31m\x07",
      "hello",
      std::string("\x01\x02\x03\x04", 4),
  };
  std::string stream;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 10; ++j) stream += garbage[(i + j) % 5] + "\r\n\r\n";
    switch (i % 4) {
      case 0: stream += Request("INVITE", "<sip:mallory@exa", via, "1 INVITE", "", i); break;
      case 1: stream += Request("INVITE", tagged, "SIP/2.0/TCP", "1 INVITE", "", i); break;
      case 2: stream += Request("INVITE", tagged, via, "1 BYE", "", i); break;
      default: stream += "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\n\r\n"; break;
    }
  }
  stream += "GARBAGE / NOT-SIP\r\n";
  while (stream.size() < 200000) stream += "X-Garbage: " + std::string(50, 'g') + "\r\n";
  std::string before = LogText();
  // Sent as the client takes it; its close after the overflow says every byte was read.
  size_t sent = 0;
  bool closed = false;
  for (int round = 0; round < 100000 && !closed; ++round) {
    if (sent < stream.size()) {
      ssize_t n = send(fd, stream.data() + sent, stream.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // closed under our feet
    }
    Walk();
    char sink[4096];
    ssize_t got = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  close(fd);
  ASSERT_GT(sent, 65535u);
  Walk();
  std::vector<std::string> gained = Lines(LogText().substr(before.size()));
  int refused = 0, overflow = 0, others = 0;
  for (const std::string& line : gained) {
    EXPECT_EQ(line.find("GARBAGE"), std::string::npos) << line;
    EXPECT_EQ(line.find("mallory"), std::string::npos) << line;
    EXPECT_EQ(line.find("X-Garbage"), std::string::npos) << line;
    if (line.find("65535 bytes pending without a complete header section") != std::string::npos) {
      ++overflow;
    } else if (line.find("Couldn't parse a received message of ") != std::string::npos) {
      ++refused;
    } else {
      // The connection's close: a few debug lines, however long the stream was.
      EXPECT_NE(line.find("|[DEBUG] "), std::string::npos) << line;
      ++others;
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(overflow, 1);
  EXPECT_LE(others, 8) << LogText().substr(before.size());
  std::string after = GainedWhenThePeriodEnds();
  EXPECT_NE(after.find("Couldn't parse received messages (TCP), dropped (1099 more like it in the last 10 s)"),
            std::string::npos) << after;
}

}  // namespace
