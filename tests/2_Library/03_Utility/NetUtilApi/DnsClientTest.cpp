// The DNS client on the fake clock against kernel UDP sockets on loopback playing DNS servers
// that answer with hand-built responses: the retransmission and fail-over schedule, which
// answers are taken, the cache, and one query at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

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

class Heard : public IDnsEventListener {
 public:
  void OnReceiveResult(DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override {
    types.push_back(type);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < records.Size(); ++i) {
      auto* a = dynamic_cast<IDnsResourceRecordA*>(records[i].Get());
      auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(records[i].Get());
      texts.push_back(a ? a->GetAddressString().GetConstData() : c ? c->GetCname().GetConstData() : "?");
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
