// The DNS client on the fake clock against kernel UDP sockets on loopback playing DNS servers
// that answer with hand-built responses: the retransmission and fail-over schedule, which
// answers are taken, the cache, and one query at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <set>
#include <memory>
#include <tuple>

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "DnsClient.h"
#include "DnsTestSupport.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "sys/system_properties_table.h"

using namespace dnstest;

namespace {

const uint64_t kStart = 90000000;

class FakeServer : public FakeDnsServer {
 public:
  FakeServer() : FakeDnsServer(kStart) {}
};

// A record of any owner name (no compression), appended to m.
Msg& Rr(Msg& m, const std::string& owner, unsigned type, unsigned long ttl, const Bytes& rdata) {
  return m.Name(owner).U16(type).U16(1).U32(ttl).U16(static_cast<unsigned>(rdata.size())).Raw(rdata);
}

// The answer, authority and additional counts of a response.
void Counts(Msg& m, unsigned an, unsigned ns, unsigned ar) {
  const unsigned v[] = {an, ns, ar};
  for (int i = 0; i < 3; ++i) {
    m.b[6 + 2 * i] = static_cast<unsigned char>(v[i] >> 8);
    m.b[7 + 2 * i] = static_cast<unsigned char>(v[i]);
  }
}

// A kernel TCP listener on 127.0.0.1:port playing the same server over TCP (RFC 7766): each
// query it reads, length first, is answered by answer.
class TcpDnsPeer {
 public:
  explicit TcpDnsPeer(int port) {
    _listen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    listening = bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(_listen, 4) == 0;
  }
  ~TcpDnsPeer() {
    if (_conn >= 0) close(_conn);
    close(_listen);
  }
  TcpDnsPeer(const TcpDnsPeer&) = delete;
  TcpDnsPeer& operator=(const TcpDnsPeer&) = delete;
  void Poll(const std::function<Bytes(const Bytes&)>& answer) {
    if (_conn < 0) {
      _conn = accept4(_listen, nullptr, nullptr, SOCK_NONBLOCK);
      if (_conn < 0) return;
    }
    unsigned char b[2048];
    ssize_t n;
    while ((n = recv(_conn, b, sizeof b, 0)) > 0) _in.insert(_in.end(), b, b + n);
    if (_in.size() < 2 || _in.size() < static_cast<size_t>(_in[0] << 8 | _in[1]) + 2u) return;
    queries.push_back(Bytes(_in.begin() + 2, _in.end()));
    _in.clear();
    Bytes m = answer(queries.back());
    Bytes framed = {static_cast<unsigned char>(m.size() >> 8), static_cast<unsigned char>(m.size())};
    framed.insert(framed.end(), m.begin(), m.end());
    send(_conn, framed.data(), framed.size(), MSG_NOSIGNAL);
  }
  bool listening = false;
  std::vector<Bytes> queries;

 private:
  int _listen = -1;
  int _conn = -1;
  Bytes _in;
};

class Heard : public IDnsEventListener {
 public:
  void OnReceiveResult(DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override {
    types.push_back(type);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < records.Size(); ++i) {
      auto* a = dynamic_cast<IDnsResourceRecordA*>(records[i].Get());
      auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(records[i].Get());
      auto* srv = dynamic_cast<IDnsResourceRecordSRV*>(records[i].Get());
      texts.push_back(a ? a->GetAddressString().GetConstData()
                        : c ? c->GetCname().GetConstData() : srv ? srv->GetTarget().GetConstData() : "?");
    }
    results.push_back(texts);
    if (next) next();
  }
  void OnError(DnsErrorType error) override {
    errors.push_back(error);
    errorAt.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
  }
  std::vector<DnsType> types;
  std::vector<std::vector<std::string> > results;
  std::vector<int> errors;
  std::vector<uint64_t> errorAt;
  std::function<void()> next;
};

class DnsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    OpenNetwork("127.0.0.1");
    qxplatform::SystemPropertiesClear();
  }
  void TearDown() override {
    _client.reset();
    qxplatform::SystemPropertiesClear();
    CloseNetwork();
    QH_TestClockRemove();
  }
  void Run(uint32_t ms, std::vector<FakeServer*> servers) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      Pump(servers);
    }
  }
  void Pump(std::vector<FakeServer*> servers) {
    WalkOnce();
    for (FakeServer* s : servers) s->Poll();
  }
  void Add(FakeServer& s) { _client->AddDnsServer("127.0.0.1", static_cast<unsigned short>(s.port)); }
  // A new client asking s alone for "www.test A"; true once the one query is on the wire.
  bool AskAfresh(FakeServer& s) {
    _client.reset(new DnsClient());
    _heard = Heard();
    Add(s);
    if (_client->Resolve("www.test", DNS_TYPE_A, &_heard, -1, 0, 0) != 0) return false;
    Run(10, {&s});
    return s.queries.size() == 1;
  }

  std::unique_ptr<DnsClient> _client{new DnsClient()};
  Heard _heard;
};

TEST_F(DnsClientTest, RefusalsBeforeAnythingIsSent) {
  FakeServer s;
  EXPECT_EQ(3, _client->Resolve("a.test", DNS_TYPE_A, &_heard, -1, 0, 0)) << "no server, no property";
  Add(s);
  EXPECT_EQ(1, _client->Resolve("a.test", DNS_TYPE_A, nullptr, -1, 0, 0));
  EXPECT_EQ(12, _client->Resolve("a.test", DNS_TYPE_A, &_heard, 7, 0, 0));
  Run(100, {&s});
  EXPECT_TRUE(s.queries.empty());
  // Port 0 is 53, the same entry twice stays one.
  _client->AddDnsServer("127.0.0.1", 53);
  _client->AddDnsServer("127.0.0.1", 0);
  EXPECT_EQ(1, _client->FindDnsServer("127.0.0.1", 53));
  _client->RemoveDnsServer("127.0.0.1", 0);
  EXPECT_EQ(-1, _client->FindDnsServer("127.0.0.1", 53));
}

TEST_F(DnsClientTest, SystemPropertiesGiveTheServersInOrder) {
  qxplatform::SystemPropertySet("net.dns1", "127.0.0.1");
  qxplatform::SystemPropertySet("net.dns2", "::1");
  EXPECT_EQ(0, _client->Resolve("a.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  EXPECT_EQ(0, _client->FindDnsServer("127.0.0.1", 53));
  EXPECT_EQ(1, _client->FindDnsServer("::1", 53));
  _client->Uninit();
}

TEST_F(DnsClientTest, RetransmissionAndFailOverFollowTheDeadline) {
  struct Case {
    const char* what;
    int servers;
    int timeout;
    int interval;
    std::vector<std::vector<uint64_t> > sends;  // per server, ms
    uint64_t error;
  } cases[] = {
      {"defaults, one server", 1, 0, 0, {{0, 2000}}, 5000},
      {"defaults, three servers", 3, 0, 0, {{0, 2000}, {5000}, {7000}}, 9000},
      {"interval not below the time-out", 1, 3000, 3000, {{0}}, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _client.reset(new DnsClient());
    _heard = Heard();
    std::vector<std::unique_ptr<FakeServer> > servers;
    std::vector<FakeServer*> raw;
    for (int i = 0; i < c.servers; ++i) {
      servers.emplace_back(new FakeServer());
      raw.push_back(servers.back().get());
      Add(*raw.back());
    }
    uint64_t begin = static_cast<uint64_t>(QH_TmGetMilisec()) - kStart;
    ASSERT_EQ(0, _client->Resolve("slow.test", DNS_TYPE_A, &_heard, -1, c.timeout, c.interval));
    Run(12000, raw);
    for (int i = 0; i < c.servers; ++i) {
      ASSERT_EQ(c.sends[i].size(), raw[i]->queries.size()) << "server " << i;
      for (size_t k = 0; k < c.sends[i].size(); ++k) {
        EXPECT_NEAR(static_cast<double>(raw[i]->queries[k].at - begin), static_cast<double>(c.sends[i][k]), 20);
        EXPECT_EQ(raw[0]->queries[0].bytes, raw[i]->queries[k].bytes) << "the same query";
      }
    }
    ASSERT_EQ(std::vector<int>({8}), _heard.errors);
    EXPECT_NEAR(static_cast<double>(_heard.errorAt[0] - begin), static_cast<double>(c.error), 20);
  }
}

TEST_F(DnsClientTest, OnlyTheQueryAnswerFromItsServerCountsAndFillsTheCache) {
  FakeServer s;
  FakeServer stranger;
  Add(s);
  ASSERT_EQ(0, _client->Resolve("www.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  ASSERT_EQ(1u, s.queries.size());
  const Bytes& q = s.queries[0].bytes;
  // RD only, one question of class 1.
  EXPECT_EQ(Bytes({0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}), Bytes(q.begin() + 2, q.begin() + 12));
  Msg good = s.Answer(2);
  good.Record(5, 60, Labels("host.test"));
  good.U16(0xC000 | static_cast<unsigned>(good.b.size() - 11)).U16(1).U16(1).U32(60).U16(4).Raw({192, 0, 2, 44});
  Msg foreign = good;
  foreign.b[1] ^= 0x01;
  s.Send(foreign.b);
  Run(20, {&s});
  EXPECT_TRUE(_heard.results.empty()) << "another message ID";
  EXPECT_EQ(2, _client->Resolve("x.test", DNS_TYPE_A, &_heard, -1, 0, 0)) << "still running";
  // The right answer from a socket that is no server of the query.
  stranger.SendTo(s.Client(), good.b);
  Run(20, {&s});
  EXPECT_TRUE(_heard.results.empty()) << "another sender";
  s.Send(good.b);
  Run(20, {&s});
  ASSERT_EQ(1u, _heard.results.size());
  EXPECT_EQ(DNS_TYPE_A, _heard.types[0]);
  EXPECT_EQ(std::vector<std::string>({"host.test", "192.0.2.44"}), _heard.results[0]) << "message order";
  // The A of the target now comes from the cache, inside Resolve, with nothing sent.
  ASSERT_EQ(0, _client->Resolve("host.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  ASSERT_EQ(2u, _heard.results.size());
  EXPECT_EQ(std::vector<std::string>({"192.0.2.44"}), _heard.results[1]);
  Run(100, {&s});
  EXPECT_EQ(1u, s.queries.size());
  EXPECT_TRUE(_heard.errors.empty());
}

// RFC 5452 9.1 and RFC 1035 4.1.1: an answer is a response (QR set) with the query's ID and its
// question; whatever else comes is passed over, also when it comes in the same pass just ahead
// of the answer. The question's name may come back in other letters' case (RFC 4343).
TEST_F(DnsClientTest, OnlyAResponseToTheQuestionAskedIsTakenAmongTheDatagramsOfAPass) {
  enum Stray { kNone, kOtherId, kOurQueryEchoed, kOtherName, kOtherType, kOtherClass, kNameInOtherCase };
  const struct {
    const char* what;
    Stray stray;
  } cases[] = {{"another message ID", kOtherId},     {"our query echoed (QR clear)", kOurQueryEchoed},
               {"another name", kOtherName},         {"another type", kOtherType},
               {"another class", kOtherClass},       {"the name in other letters' case", kNameInOtherCase}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer s;
    ASSERT_TRUE(AskAfresh(s));
    const Bytes& q = s.queries[0].bytes;
    unsigned id = static_cast<unsigned>(q[0] << 8 | q[1]);
    Msg stray;
    switch (c.stray) {
      case kOtherId:
        stray = s.Answer(1).Record(1, 60, {6, 6, 6, 6});
        stray.b[1] ^= 0x01;
        break;
      case kOurQueryEchoed:
        stray.b = q;
        break;
      case kOtherName:
      case kOtherType:
      case kOtherClass:
        stray.Header(id, 0x8180, 1, 1, 0, 0).Name(c.stray == kOtherName ? "zzz.other" : "www.test");
        stray.U16(c.stray == kOtherType ? 28 : 1).U16(c.stray == kOtherClass ? 3 : 1);
        stray.Record(1, 60, {6, 6, 6, 6});
        break;
      default:
        break;
    }
    if (!stray.b.empty()) s.Send(stray.b);
    Msg good;
    good.Header(id, 0x8180, 1, 1, 0, 0).Name(c.stray == kNameInOtherCase ? "WWW.Test" : "www.test");
    good.U16(1).U16(1).Record(1, 60, {192, 0, 2, 44});
    s.Send(good.b);
    Run(20, {&s});
    EXPECT_EQ(std::vector<std::vector<std::string> >({{"192.0.2.44"}}), _heard.results);
    EXPECT_TRUE(_heard.errors.empty());
    EXPECT_EQ(1u, s.queries.size()) << "answered by the first send";
  }
}

// SERVFAIL and REFUSED tell of the server (RFC 1035 4.1.1): the next server is asked at once;
// another error code, or the last server's failure, ends the query. Only the server asked now
// moves the query on: the first's failure sent late, after its time-out passed and the second
// was asked, leaves the query to the second.
TEST_F(DnsClientTest, ServerFailureAndRefusalAskTheNextServer) {
  const struct {
    unsigned rcode;
    bool next;
    bool late;
  } cases[] = {{2, true, false}, {5, true, false}, {3, false, false}, {1, false, false},
               {2, true, true},  {5, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rcode) + (c.late ? " late" : ""));
    _client.reset(new DnsClient());
    _heard = Heard();
    FakeServer first;
    FakeServer second;
    Add(first);
    Add(second);
    ASSERT_EQ(0, _client->Resolve("www.test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(c.late ? 5010 : 10, {&first, &second});
    if (c.late) {
      ASSERT_EQ(1u, second.queries.size()) << "the second server is asked at 5000 ms";
    }
    first.Send(first.Answer(0, c.rcode).b);
    Run(20, {&first, &second});
    if (!c.next) {
      EXPECT_EQ(std::vector<int>({10}), _heard.errors);
      EXPECT_TRUE(second.queries.empty());
      continue;
    }
    EXPECT_TRUE(_heard.errors.empty());
    ASSERT_EQ(1u, second.queries.size()) << "asked at once, not at the deadline, and once";
    EXPECT_EQ(first.queries[0].bytes, second.queries[0].bytes);
    second.Send(second.Answer(1).Record(1, 60, {192, 0, 2, 45}).b);
    Run(20, {&first, &second});
    EXPECT_EQ(std::vector<std::vector<std::string> >({{"192.0.2.45"}}), _heard.results);
    // The last server failing as well ends the query with the server's error.
    ASSERT_EQ(0, _client->Resolve("other.test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&first, &second});
    first.Send(first.Answer(0, c.rcode).b);
    Run(20, {&first, &second});
    second.Send(second.Answer(0, c.rcode).b);
    Run(20, {&first, &second});
    EXPECT_EQ(std::vector<int>({10}), _heard.errors);
  }
}

// RFC 1034 3.6.2 and RFC 2181 5.4.1: what answers "www.test A" is its own records and those of
// the names its CNAMEs lead to; a record of any other owner in the answer section is not
// handed on as the answer.
TEST_F(DnsClientTest, AnAnswerRecordOfAnotherNameIsNotDelivered) {
  const struct {
    const char* what;
    std::vector<std::tuple<std::string, unsigned, Bytes> > answers;  // owner, type, rdata
    std::vector<std::string> delivered;
  } cases[] = {
      {"a stranger's address beside ours",
       {{"evil.example", 1, {6, 6, 6, 6}}, {"www.test", 1, {192, 0, 2, 44}}}, {"192.0.2.44"}},
      {"only a stranger's address", {{"evil.example", 1, {6, 6, 6, 6}}}, {}},
      {"the alias chain kept, a stranger dropped",
       {{"www.test", 5, Labels("host.test")}, {"evil.example", 1, {6, 6, 6, 6}},
        {"host.test", 1, {192, 0, 2, 44}}},
       {"host.test", "192.0.2.44"}},
      {"a stranger's alias and what it leads to",
       {{"evil.example", 5, Labels("www2.test")}, {"www2.test", 1, {6, 6, 6, 6}},
        {"www.test", 1, {192, 0, 2, 44}}},
       {"192.0.2.44"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer s;
    ASSERT_TRUE(AskAfresh(s));
    Msg m = s.Answer(static_cast<unsigned>(c.answers.size()));
    for (const auto& a : c.answers) Rr(m, std::get<0>(a), std::get<1>(a), 60, std::get<2>(a));
    s.Send(m.b);
    Run(20, {&s});
    EXPECT_EQ(std::vector<std::vector<std::string> >({c.delivered}), _heard.results);
    EXPECT_TRUE(_heard.errors.empty());
    // Nor is it kept for a later question of that name.
    _heard = Heard();
    ASSERT_EQ(0, _client->Resolve("evil.example", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&s});
    EXPECT_TRUE(_heard.results.empty()) << "answered from the cache";
  }
}

// RFC 7766 5: a truncated answer (TC) is asked again over TCP of the same server and the whole
// answer taken; where TCP cannot reach the server the query fails rather than pass the cut answer off
// as the whole.
TEST_F(DnsClientTest, TruncatedAnswerIsAskedAgainOverTcp) {
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "the server answers over TCP" : "no TCP at the server");
    _client.reset(new DnsClient());
    _heard = Heard();
    FakeServer s;
    std::unique_ptr<TcpDnsPeer> stream(tcp ? new TcpDnsPeer(s.port) : nullptr);
    if (tcp) {
      ASSERT_TRUE(stream->listening);
    }
    Add(s);
    ASSERT_EQ(0, _client->Resolve("many.test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&s});
    Msg cut = s.Answer(1).Record(1, 60, {192, 0, 2, 1});
    cut.b[2] |= 0x02;
    s.Send(cut.b);
    for (int i = 0; i < 50 && _heard.results.empty() && _heard.errors.empty(); ++i) {
      Run(10, {&s});
      if (stream) {
        stream->Poll([&](const Bytes& q) {
          Msg whole;
          whole.Raw(Bytes(q.begin(), q.begin() + 2)).U16(0x8180).U16(1).U16(2).U16(0).U16(0);
          whole.Raw(Bytes(q.begin() + 12, q.end()));
          return whole.Record(1, 60, {192, 0, 2, 1}).Record(1, 60, {192, 0, 2, 2}).b;
        });
      }
      usleep(1000);
    }
    if (tcp) {
      ASSERT_EQ(1u, stream->queries.size());
      EXPECT_EQ(Bytes(s.queries[0].bytes), stream->queries[0]) << "the same query";
      EXPECT_EQ(std::vector<std::vector<std::string> >({{"192.0.2.1", "192.0.2.2"}}), _heard.results);
      EXPECT_TRUE(_heard.errors.empty());
    } else {
      EXPECT_TRUE(_heard.results.empty());
      EXPECT_EQ(std::vector<int>({7}), _heard.errors);
    }
  }
}

// RFC 2181 5.4.1: only what answers the question is cached, with the additional records of the
// names the answer points at, and none of those past the answer's own lifetime.
TEST_F(DnsClientTest, OnlyTheAnswerAndWhatItPointsAtAreCachedForTheAnswersLifetime) {
  FakeServer s;
  Add(s);
  ASSERT_EQ(0, _client->Resolve("_sip._udp.op.test", DNS_TYPE_SRV, &_heard, -1, 0, 0));
  Run(10, {&s});
  Msg m = s.Answer(1).Record(33, 60, Msg().U16(0).U16(0).U16(5060).Name("pcscf.op.test").b);
  Rr(m, "op.test", 2, 86400, Labels("ns.op.test"));
  Rr(m, "pcscf.op.test", 1, 86400, {192, 0, 2, 7});
  Rr(m, "pcscf.operator.example", 1, 86400, {6, 6, 6, 6});
  Rr(m, "ns.op.test", 1, 86400, {6, 6, 6, 7});
  Counts(m, 1, 1, 3);
  s.Send(m.b);
  Run(20, {&s});
  ASSERT_EQ(std::vector<std::vector<std::string> >({{"pcscf.op.test"}}), _heard.results);
  // The SRV target's address comes from the cache, within the answer's 60 s.
  ASSERT_EQ(0, _client->Resolve("pcscf.op.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  ASSERT_EQ(2u, _heard.results.size());
  EXPECT_EQ(std::vector<std::string>({"192.0.2.7"}), _heard.results[1]);
  // Names the answer does not point at go to the network.
  size_t sent = s.queries.size();
  for (const char* name : {"pcscf.operator.example", "ns.op.test"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, _client->Resolve(name, DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&s});
    EXPECT_EQ(++sent, s.queries.size());
    EXPECT_EQ(2u, _heard.results.size());
    _client->Uninit();
  }
  ASSERT_EQ(0, _client->Resolve("op.test", static_cast<DnsType>(2), &_heard, -1, 0, 0));
  Run(10, {&s});
  EXPECT_EQ(++sent, s.queries.size()) << "nothing of the authority section";
  _client->Uninit();
  // Past the answer's lifetime the target's address is asked again.
  Run(60000, {&s});
  sent = s.queries.size();
  ASSERT_EQ(0, _client->Resolve("pcscf.op.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  EXPECT_EQ(sent + 1, s.queries.size());
  EXPECT_EQ(2u, _heard.results.size());
  _client->Uninit();
}

TEST_F(DnsClientTest, ErrorAnswerEndsTheQueryAndTheNextMayStartFromTheCallback) {
  FakeServer s;
  Add(s);
  ASSERT_EQ(0, _client->Resolve("nx.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  s.Send(s.Answer(0, 3).b);
  Run(20, {&s});
  EXPECT_EQ(std::vector<int>({10}), _heard.errors);
  int nested = -1;
  _heard.next = [&] { nested = _client->Resolve("second.test", DNS_TYPE_A, &_heard, -1, 0, 0); };
  ASSERT_EQ(0, _client->Resolve("first.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Msg a = s.Answer(1);
  a.Record(1, 60, {192, 0, 2, 1});
  s.Send(a.b);
  Run(20, {&s});
  EXPECT_EQ(0, nested) << "idle before the listener hears";
  EXPECT_EQ(3u, s.queries.size());
  _heard.next = nullptr;
}

TEST_F(DnsClientTest, UninitEndsTheQuerySilently) {
  FakeServer s;
  Add(s);
  ASSERT_EQ(0, _client->Resolve("u.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  _client->Uninit();
  Msg a = s.Answer(1);
  a.Record(1, 60, {192, 0, 2, 1});
  s.Send(a.b);
  Run(10000, {&s});
  EXPECT_TRUE(_heard.results.empty());
  EXPECT_TRUE(_heard.errors.empty());
  EXPECT_EQ(1u, s.queries.size());
}

}  // namespace

namespace {

// RFC 5452 9.2: every query of one client leaves from a source port of its own, chosen at
// random, as well as with an ID of its own; the answer of each lets the next one start.
TEST_F(DnsClientTest, EachQueryOfOneClientHasASourcePortAndAnIdOfItsOwn) {
  FakeServer s;
  Add(s);
  const int kQueries = 8;
  for (int i = 0; i < kQueries; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(0, _client->Resolve("host" + VString::Format("%d", i) + ".test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&s});
    ASSERT_EQ(static_cast<size_t>(i + 1), s.queries.size());
    Msg a = s.Answer(1);
    a.Record(1, 60, {192, 0, 2, static_cast<unsigned char>(i + 1)});
    s.Send(a.b);
    Run(20, {&s});
    ASSERT_EQ(static_cast<size_t>(i + 1), _heard.results.size());
  }
  std::set<uint16_t> ports, ids;
  for (const auto& q : s.queries) {
    ports.insert(ntohs(q.from.sin_port));
    ids.insert(static_cast<uint16_t>(q.bytes[0] << 8 | q.bytes[1]));
  }
  // Random in the ephemeral range: eight draws may meet once by chance, hardly more.
  EXPECT_GE(ports.size(), static_cast<size_t>(kQueries - 2));
  EXPECT_GE(ids.size(), static_cast<size_t>(kQueries - 2));
}

}  // namespace
