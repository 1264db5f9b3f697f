// The DNS client against dnsmasq on loopback, asked the way a proxy discovery asks: NAPTR, then
// SRV for its replacement, then A for the SRV target, each from the callback of the one before.
#include <functional>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "DnsClient.h"
#include "DnsTestSupport.h"
#include "DnsmasqPeer.h"

using namespace dnstest;

namespace {

class Chain : public IDnsEventListener {
 public:
  void OnReceiveResult(DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override {
    std::string line = std::to_string(type) + ":";
    for (uint32_t i = 0; i < records.Size(); ++i) {
      IDnsResourceRecord* r = records[i].Get();
      if (auto* n = dynamic_cast<IDnsResourceRecordNAPTR*>(r)) line += std::string(" ") + n->GetReplacement().GetConstData();
      if (auto* s = dynamic_cast<IDnsResourceRecordSRV*>(r)) line += " " + std::string(s->GetTarget().GetConstData()) + ":" + std::to_string(s->GetPort());
      if (auto* a = dynamic_cast<IDnsResourceRecordA*>(r)) line += std::string(" ") + a->GetAddressString().GetConstData();
      if (auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(r)) line += std::string(" cname ") + c->GetCname().GetConstData();
      if (r->GetType() == 16) line += " txt " + std::to_string(r->GetRdata()->GetDataSize());
    }
    heard.push_back(line);
    if (next) next(records);
  }
  void OnError(DnsErrorType error) override { heard.push_back("error " + std::to_string(error)); }
  std::vector<std::string> heard;
  std::function<void(Vector<VRefPtr<IDnsResourceRecord> >&)> next;
};

class DnsClientDnsmasqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dnsmasq.Start()) << "dnsmasq is a test peer";
    OpenNetwork("127.0.0.1");
    _client.AddDnsServer("127.0.0.1", static_cast<unsigned short>(_dnsmasq.port));
  }
  void TearDown() override {
    _client.Uninit();
    CloseNetwork();
  }
  // Asks until an answer comes: dnsmasq may not listen yet.
  void Ask(const char* name, DnsType type) {
    for (int attempt = 0; attempt < 10 && (_chain.heard.empty() || _chain.heard[0] == "error 8"); ++attempt) {
      _chain.heard.clear();
      ASSERT_EQ(0, _client.Resolve(name, type, &_chain, -1, 1000, 200));
      WaitFor(1);
    }
  }
  // Real time: dnsmasq may still be starting, so queries time out and are asked again.
  void WaitFor(size_t count) {
    for (int i = 0; i < 3000 && _chain.heard.size() < count; ++i) {
      WalkOnce();
      usleep(5000);
    }
  }
  DnsmasqPeer _dnsmasq;
  DnsClient _client;
  Chain _chain;
};

TEST_F(DnsClientDnsmasqTest, NaptrThenSrvThenAFromTheCallbacks) {
  // dnsmasq may not listen yet: the first question is repeated until it answers.
  for (int attempt = 0; attempt < 10 && (_chain.heard.empty() || _chain.heard[0].rfind("error", 0) == 0); ++attempt) {
    _chain.heard.clear();
    ASSERT_EQ(0, _client.Resolve("quorvix.test", DNS_TYPE_NAPTR, &_chain, -1, 1000, 200));
    WaitFor(1);
  }
  ASSERT_EQ(1u, _chain.heard.size());
  EXPECT_EQ("35: _sip._udp.quorvix.test", _chain.heard[0]);
  _chain.next = [this](Vector<VRefPtr<IDnsResourceRecord> >& records) {
    if (auto* n = dynamic_cast<IDnsResourceRecordNAPTR*>(records[0].Get())) {
      EXPECT_EQ(0, _client.Resolve(n->GetReplacement(), DNS_TYPE_SRV, &_chain, -1, 3000, 1000));
    } else if (auto* s = dynamic_cast<IDnsResourceRecordSRV*>(records[0].Get())) {
      EXPECT_EQ(0, _client.Resolve(s->GetTarget(), DNS_TYPE_A, &_chain, -1, 3000, 1000));
    }
  };
  _chain.heard.clear();
  _client.RemoveDnsCaches();
  ASSERT_EQ(0, _client.Resolve("quorvix.test", DNS_TYPE_NAPTR, &_chain, -1, 3000, 1000));
  WaitFor(3);
  ASSERT_EQ(3u, _chain.heard.size());
  EXPECT_EQ("35: _sip._udp.quorvix.test", _chain.heard[0]);
  EXPECT_EQ("33: sip.quorvix.test:5060", _chain.heard[1]);
  EXPECT_EQ("1: 192.0.2.10", _chain.heard[2]);
}

TEST_F(DnsClientDnsmasqTest, CnameAndItsTargetComeTogether) {
  for (int attempt = 0; attempt < 10 && (_chain.heard.empty() || _chain.heard[0].rfind("error", 0) == 0); ++attempt) {
    _chain.heard.clear();
    ASSERT_EQ(0, _client.Resolve("alias.quorvix.test", DNS_TYPE_A, &_chain, -1, 1000, 200));
    WaitFor(1);
  }
  ASSERT_EQ(1u, _chain.heard.size());
  EXPECT_EQ("1: cname sip.quorvix.test 192.0.2.10", _chain.heard[0]);
}

// dnsmasq truncates an answer that does not fit 512 bytes (no EDNS in the query): the client
// asks again over TCP and hands on the whole record.
TEST_F(DnsClientDnsmasqTest, TruncatedAnswerIsFetchedOverTcp) {
  Ask("big.quorvix.test", static_cast<DnsType>(16));
  ASSERT_EQ(1u, _chain.heard.size());
  EXPECT_EQ("16: txt 753", _chain.heard[0]) << "three strings of 250 and their lengths";
}

// A dnsmasq with no records and no upstream refuses (REFUSED) as the first server: the second
// server is asked at once and answers.
TEST_F(DnsClientDnsmasqTest, RefusalOfTheFirstServerAsksTheSecond) {
  DnsmasqPeer refusing;
  ASSERT_TRUE(refusing.Start(""));
  _client.RemoveDnsServers();
  _client.AddDnsServer("127.0.0.1", static_cast<unsigned short>(refusing.port));
  _client.AddDnsServer("127.0.0.1", static_cast<unsigned short>(_dnsmasq.port));
  // A time-out (either dnsmasq still starting) ends at the second server as well: asked again.
  Ask("sip.quorvix.test", DNS_TYPE_A);
  ASSERT_EQ(1u, _chain.heard.size());
  EXPECT_EQ("1: 192.0.2.10", _chain.heard[0]);
}

}  // namespace
