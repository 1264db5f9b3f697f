// One query of the resolver against kernel UDP sockets on loopback playing DNS servers, on the
// fake clock: retransmission and fail-over under one deadline, answers from the shared cache
// 100 ms later, CNAME chains (RFC 1034 3.6.2) followed breadth-first, which responses are
// taken, and each process reporting once and leaving the list.
#include "ResolverProcess.h"
#include "ResolverTestSupport.h"

using namespace dnstest;

namespace {

using Records = std::vector<std::string>;

class ResolverProcessTest : public ResolverFixture {
 protected:
  // A response to s's last query holding records (type, owner, rdata) after the question.
  struct Rr {
    unsigned type;
    std::string owner;
    Bytes rdata;
  };
  void Answer(FakeDnsServer& s, const std::vector<Rr>& records, unsigned rcode = 0) {
    Msg m = s.Answer(static_cast<unsigned>(records.size()), rcode);
    for (const Rr& r : records) m.Name(r.owner).U16(r.type).U16(1).U32(300).U16(static_cast<unsigned>(r.rdata.size())).Raw(r.rdata);
    s.Send(m.b);
  }
};

Bytes Ip(unsigned last) { return {192, 0, 2, static_cast<unsigned char>(last)}; }

TEST_F(ResolverProcessTest, DefaultsForTimeoutAndInterval) {
  FakeDnsServer s(kResolverStart);
  struct Case {
    int timeout, interval, wantTimeout, wantInterval;
  } cases[] = {{0, 0, 5000, 2000}, {-7, 300, 5000, 300}, {900, -5, 900, 2000}, {8000, 1000, 8000, 1000}};
  for (const Case& c : cases) {
    VRefPtr<ResolverProcess> p(V_NEW(VRefObject<ResolverProcess>), true);
    p->AddDnsServer("127.0.0.1", static_cast<unsigned short>(s.port));
    ASSERT_EQ(0, p->Resolve("d.test", DNS_TYPE_A, &_heard, -1, c.timeout, c.interval));
    EXPECT_EQ(c.wantTimeout, p->GetTimeout());
    EXPECT_EQ(c.wantInterval, p->GetInterval());
    p->Uninit();
  }
}

TEST_F(ResolverProcessTest, SilentServersGetTheWholeTimeoutThenOneIntervalEach) {
  struct Case {
    const char* what;
    int servers;
    std::vector<std::vector<uint64_t> > sends;
    uint64_t error;
  } cases[] = {
      // At 4000 the 1000 ms left are no more than one interval: waited out without a send.
      {"one server", 1, {{0, 2000}}, 5000},
      {"two servers", 2, {{0, 2000}, {5000}}, 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clean();
    _heard = ResolverHeard();
    std::vector<std::unique_ptr<FakeDnsServer> > servers;
    std::vector<FakeDnsServer*> raw;
    for (int i = 0; i < c.servers; ++i) {
      servers.emplace_back(new FakeDnsServer(kResolverStart));
      raw.push_back(servers.back().get());
      Add(*raw.back());
    }
    uint64_t begin = Elapsed();
    ASSERT_EQ(0, _resolver->Resolve("slow.test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(9000, raw);
    for (int i = 0; i < c.servers; ++i) {
      ASSERT_EQ(c.sends[i].size(), raw[i]->queries.size()) << "server " << i;
      for (size_t k = 0; k < c.sends[i].size(); ++k) {
        EXPECT_NEAR(static_cast<double>(raw[i]->queries[k].at - begin), static_cast<double>(c.sends[i][k]), 20);
        EXPECT_EQ(raw[0]->queries[0].bytes, raw[i]->queries[k].bytes) << "the same query";
      }
    }
    ASSERT_EQ(1u, _heard.calls.size());
    EXPECT_EQ(8, _heard.calls[0].error);
    EXPECT_EQ("slow.test", _heard.calls[0].name);
    EXPECT_EQ(DNS_TYPE_A, _heard.calls[0].type);
    EXPECT_NEAR(static_cast<double>(_heard.calls[0].at - begin), static_cast<double>(c.error), 20);
    EXPECT_EQ(0u, _resolver->GetProcessCount());
  }
}

TEST_F(ResolverProcessTest, QueryOnTheWireIsRecursionDesiredWithOneQuestionOfClassIn) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("wire.test", DNS_TYPE_SRV, &_heard, -1, 0, 0));
  Run(10, {&s});
  ASSERT_EQ(1u, s.queries.size());
  const Bytes& q = s.queries[0].bytes;
  Msg expected;
  expected.U16(static_cast<unsigned>(q[0] << 8 | q[1])).U16(0x0100).U16(1).U16(0).U16(0).U16(0).Name("wire.test").U16(33).U16(1);
  EXPECT_EQ(expected.b, q);
}

TEST_F(ResolverProcessTest, CacheAnswerComesAHundredMillisecondsLaterWithTheNamesCnames) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  Vector<VRefPtr<IDnsResourceRecord> > cached;
  cached.PushBack(Rec("hit.test", 1, 60, Ip(7)));
  cached.PushBack(Rec("hit.test", 5, 60, Labels("other.test")));
  _resolver->AddEntryToCache(cached);
  uint64_t begin = Elapsed();
  ASSERT_EQ(0, _resolver->Resolve("hit.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  EXPECT_TRUE(_heard.calls.empty()) << "never from inside Resolve";
  Run(300, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(-1, _heard.calls[0].error);
  EXPECT_EQ(Records({"hit.test A 192.0.2.7", "hit.test CNAME other.test"}), _heard.calls[0].records);
  EXPECT_NEAR(static_cast<double>(_heard.calls[0].at - begin), 100, 20);
  EXPECT_TRUE(s.queries.empty());
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

TEST_F(ResolverProcessTest, CnameChainsAreFollowedUntilTheTypeAsked) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  // The alias and its target's address in one response: one query.
  ASSERT_EQ(0, _resolver->Resolve("www.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {{5, "www.test", Labels("host.test")}, {1, "host.test", Ip(1)}});
  Run(50, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(Records({"www.test CNAME host.test", "host.test A 192.0.2.1"}), _heard.calls[0].records);
  EXPECT_EQ(1u, s.queries.size());
  // Only the alias: a second query asks for its target with the same type.
  ASSERT_EQ(0, _resolver->Resolve("alias.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {{5, "alias.test", Labels("real.test")}});
  Run(50, {&s});
  ASSERT_EQ(3u, s.queries.size());
  EXPECT_EQ("real.test", FakeDnsServer::QuestionName(s.queries[2].bytes));
  EXPECT_NE(Bytes(s.queries[1].bytes.begin(), s.queries[1].bytes.begin() + 2),
            Bytes(s.queries[2].bytes.begin(), s.queries[2].bytes.begin() + 2)) << "a new identifier";
  Answer(s, {{1, "real.test", Ip(2)}});
  Run(50, {&s});
  ASSERT_EQ(2u, _heard.calls.size());
  EXPECT_EQ("alias.test", _heard.calls[1].name) << "the name asked, not the target";
  EXPECT_EQ(Records({"alias.test CNAME real.test", "real.test A 192.0.2.2"}), _heard.calls[1].records);
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

TEST_F(ResolverProcessTest, CnameLoopsEndWithWhatWasCollected) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("a.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {{5, "a.test", Labels("b.test")}});
  Run(50, {&s});
  ASSERT_EQ(2u, s.queries.size());
  Answer(s, {{5, "b.test", Labels("a.test")}});
  Run(300, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(-1, _heard.calls[0].error);
  EXPECT_EQ(Records({"a.test CNAME b.test", "b.test CNAME a.test"}), _heard.calls[0].records);
  // Within one section as well.
  ASSERT_EQ(0, _resolver->Resolve("x.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {{5, "x.test", Labels("y.test")}, {5, "y.test", Labels("x.test")}});
  Run(300, {&s});
  ASSERT_EQ(2u, _heard.calls.size());
  EXPECT_EQ(3u, s.queries.size()) << "the rest came from the cache";
  EXPECT_EQ(Records({"x.test CNAME y.test", "y.test CNAME x.test"}), _heard.calls[1].records);
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

TEST_F(ResolverProcessTest, EndlessNewAliasesEndAtTheQueryDeadline) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  uint64_t begin = Elapsed();
  ASSERT_EQ(0, _resolver->Resolve("n0.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  for (int i = 0; i < 200 && _heard.calls.empty(); ++i) {
    std::string name = FakeDnsServer::QuestionName(s.queries.back().bytes);
    Answer(s, {{5, name, Labels("n" + std::to_string(i + 1) + ".test")}});
    Run(50, {&s});
  }
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(8, _heard.calls[0].error);
  EXPECT_NEAR(5000, static_cast<double>(_heard.calls[0].at - begin), 80);
}

TEST_F(ResolverProcessTest, OnlyAResponseWithTheIdFromAServerIsTaken) {
  FakeDnsServer s(kResolverStart);
  FakeDnsServer stranger(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("id.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Msg good = s.Answer(1);
  good.Record(1, 60, Ip(9));
  Msg foreign = good;
  foreign.b[1] ^= 0x01;
  s.Send(foreign.b);
  Run(20, {&s});
  stranger.SendTo(s.Client(), good.b);
  Run(20, {&s});
  EXPECT_TRUE(_heard.calls.empty());
  // A stray datagram ahead of the answer in the same read loses nothing.
  s.Send(foreign.b);
  s.Send(good.b);
  Run(20, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(Records({"id.test A 192.0.2.9"}), _heard.calls[0].records);
  EXPECT_EQ(1u, s.queries.size());
}

// As the DNS client: an answer is a response to the question asked (RFC 5452 9.1), SERVFAIL
// sends the request to the next server (RFC 1035 4.1.1), and a truncated answer is not passed
// off as whole: without TCP at the server it is a receive failure (RFC 7766 5).
// Only the server asked now moves the query on: a SERVFAIL the first server sends after its
// time-out passed and the second was asked leaves the query to the second. Of an answer only
// the question's own records count (RFC 2181 5.4.1), not a stranger's beside them.
TEST_F(ResolverProcessTest, OnlyAnswersToTheQuestionCountAndServerFailureAsksTheNextServer) {
  enum Kind { kEcho, kOtherName, kServerFailure, kLateServerFailure, kTruncated, kStranger };
  const struct {
    const char* what;
    Kind kind;
  } cases[] = {{"our query echoed", kEcho},
               {"another question", kOtherName},
               {"SERVFAIL of the first server", kServerFailure},
               {"SERVFAIL of the first server after the second was asked", kLateServerFailure},
               {"truncated, no TCP", kTruncated},
               {"a stranger's record beside the answer", kStranger}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clean();
    _heard = ResolverHeard();
    FakeDnsServer first(kResolverStart);
    FakeDnsServer second(kResolverStart);
    Add(first);
    Add(second);
    ASSERT_EQ(0, _resolver->Resolve("q.test", DNS_TYPE_A, &_heard, -1, 0, 0));
    Run(10, {&first, &second});
    ASSERT_EQ(1u, first.queries.size());
    const Bytes& q = first.queries[0].bytes;
    Msg good = first.Answer(1).Record(1, 60, Ip(11));
    if (c.kind == kEcho) first.Send(q);
    if (c.kind == kOtherName) {
      Msg other;
      other.Header(static_cast<unsigned>(q[0] << 8 | q[1]), 0x8180, 1, 1, 0, 0).Name("zzz.other").U16(1).U16(1);
      first.Send(other.Record(1, 60, {6, 6, 6, 6}).b);
    }
    if (c.kind == kServerFailure || c.kind == kLateServerFailure) {
      if (c.kind == kLateServerFailure) Run(5000, {&first, &second});
      first.Send(first.Answer(0, 2).b);
      Run(20, {&first, &second});
      EXPECT_TRUE(_heard.calls.empty()) << "the failure ended the query";
      ASSERT_EQ(1u, second.queries.size()) << "asked at once, and once";
      second.Send(good.b);
    } else if (c.kind == kStranger) {
      Answer(first, {{1, "evil.example", {6, 6, 6, 6}}, {1, "q.test", Ip(11)}});
    } else if (c.kind == kTruncated) {
      good.b[2] |= 0x02;
      first.Send(good.b);
    } else {
      first.Send(good.b);
    }
    Run(50, {&first, &second});
    ASSERT_EQ(1u, _heard.calls.size());
    if (c.kind == kTruncated) {
      EXPECT_EQ(7, _heard.calls[0].error);
    } else {
      EXPECT_EQ(-1, _heard.calls[0].error);
      EXPECT_EQ(Records({"q.test A 192.0.2.11"}), _heard.calls[0].records);
    }
  }
}

// RFC 2181 5.4.1: the shared cache keeps the answer, not an additional record of a name the
// answer does not point at.
TEST_F(ResolverProcessTest, AdditionalRecordsOfOtherNamesAreNotCached) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("c.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Msg m = s.Answer(1).Record(1, 60, Ip(12));
  m.Name("pcscf.operator.example").U16(1).U16(1).U32(86400).U16(4).Raw({6, 6, 6, 6});
  m.b[11] = 1;  // one additional record
  s.Send(m.b);
  Run(20, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  Vector<VRefPtr<IDnsResourceRecord> > cached;
  _resolver->ResolveCache("pcscf.operator.example", DNS_TYPE_A, cached);
  EXPECT_EQ(0u, cached.Size());
  _resolver->ResolveCache("c.test", DNS_TYPE_A, cached);
  EXPECT_EQ(1u, cached.Size());
}

TEST_F(ResolverProcessTest, ErrorAnswerIsReportedAndAnEmptyAnswerIsAResult) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("nx.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {}, 3);
  Run(20, {&s});
  ASSERT_EQ(1u, _heard.calls.size());
  EXPECT_EQ(10, _heard.calls[0].error);
  ASSERT_EQ(0, _resolver->Resolve("empty.test", DNS_TYPE_AAAA, &_heard, -1, 0, 0));
  Run(10, {&s});
  Answer(s, {});
  Run(20, {&s});
  ASSERT_EQ(2u, _heard.calls.size());
  EXPECT_EQ(-1, _heard.calls[1].error);
  EXPECT_EQ(DNS_TYPE_AAAA, _heard.calls[1].type);
  EXPECT_TRUE(_heard.calls[1].records.empty());
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

TEST_F(ResolverProcessTest, TwoQueriesRunSideBySideEachToItsListener) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ResolverHeard second;
  ASSERT_EQ(0, _resolver->Resolve("one.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  ASSERT_EQ(0, _resolver->Resolve("two.test", DNS_TYPE_A, &second, -1, 0, 0));
  EXPECT_EQ(2u, _resolver->GetProcessCount());
  Run(10, {&s});
  ASSERT_EQ(2u, s.queries.size());
  // Answer the second first.
  for (int i : {1, 0}) {
    const Bytes& q = s.queries[static_cast<size_t>(i)].bytes;
    Msg m;
    m.U16(static_cast<unsigned>(q[0] << 8 | q[1])).U16(0x8180).U16(1).U16(1).U16(0).U16(0).Raw(Bytes(q.begin() + 12, q.end()));
    m.Record(1, 60, Ip(static_cast<unsigned>(10 + i)));
    s.SendTo(s.queries[static_cast<size_t>(i)].from, m.b);
    Run(20, {&s});
    EXPECT_EQ(i == 1 ? 1u : 0u, _resolver->GetProcessCount());
  }
  ASSERT_EQ(1u, _heard.calls.size());
  ASSERT_EQ(1u, second.calls.size());
  EXPECT_EQ(Records({"one.test A 192.0.2.10"}), _heard.calls[0].records);
  EXPECT_EQ(Records({"two.test A 192.0.2.11"}), second.calls[0].records);
}

TEST_F(ResolverProcessTest, ServersComeFromTheSystemWhenNoneIsGiven) {
  FakeDnsServer s(kResolverStart);
  qxplatform::SystemPropertySet("net.dns1", "127.0.0.1");
  VRefPtr<ResolverProcess> p(V_NEW(VRefObject<ResolverProcess>), true);
  ASSERT_EQ(0, p->Resolve("sys.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  EXPECT_EQ(1u, p->GetServerCount());
  EXPECT_EQ(0, p->FindDnsServer("127.0.0.1", 53));
  p->Uninit();
  // The process's own list takes port 0 as given when it looks for a duplicate.
  VRefPtr<ResolverProcess> q(V_NEW(VRefObject<ResolverProcess>), true);
  q->AddDnsServer("127.0.0.1", 0);
  q->AddDnsServer("127.0.0.1", 0);
  EXPECT_EQ(2u, q->GetServerCount());
  q->RemoveDnsServer("127.0.0.1", 0);
  EXPECT_EQ(1u, q->GetServerCount());
  q->RemoveDnsServers();
  EXPECT_EQ(0u, q->GetServerCount());
}

TEST_F(ResolverProcessTest, AListenerThatIsGoneHearsNothingAndTheProcessStillLeaves) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  std::unique_ptr<ResolverHeard> gone(new ResolverHeard());
  ASSERT_EQ(0, _resolver->Resolve("gone.test", DNS_TYPE_A, gone.get(), -1, 0, 0));
  gone.reset();
  Run(6000, {&s});
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

}  // namespace
