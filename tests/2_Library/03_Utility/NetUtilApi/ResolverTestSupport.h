// What the resolver tests share: the resolver's caller as a listener that notes every call,
// and a fixture with the fake clock, the loopback local address and the walk.
#ifndef QX_TESTS_NETUTILAPI_RESOLVERTESTSUPPORT_H
#define QX_TESTS_NETUTILAPI_RESOLVERTESTSUPPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "DnsResolver.h"
#include "DnsTestSupport.h"
#include "QH_TestClock.h"
#include "sys/system_properties_table.h"

namespace dnstest {

const uint64_t kResolverStart = 120000000;

// A record as text: "A 192.0.2.1", "CNAME target", "SRV 10 20 5060 target", "NAPTR ..." .
inline std::string Text(IDnsResourceRecord* r) {
  std::string owner = r->GetName().GetConstData();
  if (auto* a = dynamic_cast<IDnsResourceRecordA*>(r)) return owner + " A " + a->GetAddressString().GetConstData();
  if (auto* a = dynamic_cast<IDnsResourceRecordAAAA*>(r)) return owner + " AAAA " + a->GetAddressString().GetConstData();
  if (auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(r)) return owner + " CNAME " + c->GetCname().GetConstData();
  if (auto* s = dynamic_cast<IDnsResourceRecordSRV*>(r)) {
    return owner + " SRV " + std::to_string(s->GetPriority()) + " " + std::to_string(s->GetWeight()) + " " +
           std::to_string(s->GetPort()) + " " + s->GetTarget().GetConstData();
  }
  if (auto* n = dynamic_cast<IDnsResourceRecordNAPTR*>(r)) {
    return owner + " NAPTR " + std::to_string(n->GetOrder()) + " " + std::to_string(n->GetPreference()) + " " +
           n->GetService().GetConstData() + " " + n->GetReplacement().GetConstData();
  }
  return owner + " type " + std::to_string(r->GetType());
}

class ResolverHeard : public IDnsResolverListner {
 public:
  struct Call {
    std::string name;
    int type;
    int error;  // -1 for a result
    std::vector<std::string> records;
    uint64_t at;
  };
  int OnReceiveResult(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) override {
    Call c{name.GetConstData(), type, -1, {}, static_cast<uint64_t>(QH_TmGetMilisec()) - kResolverStart};
    for (uint32_t i = 0; i < records.Size(); ++i) c.records.push_back(Text(records[i].Get()));
    calls.push_back(c);
    if (next) next();
    return 0;
  }
  int OnError(VString name, DnsType type, DnsErrorType error) override {
    calls.push_back({name.GetConstData(), type, error, {}, static_cast<uint64_t>(QH_TmGetMilisec()) - kResolverStart});
    return 0;
  }
  std::vector<Call> calls;
  std::function<void()> next;
};

class ResolverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kResolverStart);
    OpenNetwork("127.0.0.1");
    qxplatform::SystemPropertiesClear();
    Clean();
  }
  void TearDown() override {
    Clean();
    qxplatform::SystemPropertiesClear();
    CloseNetwork();
    QH_TestClockRemove();
  }
  void Clean() {
    _resolver->ClearResolverProcesses();
    _resolver->RemoveDnsServers();
    _resolver->ClearEntriesFromCache();
  }
  // Advances the clock in 10 ms steps, walking sockets and timers and polling the servers.
  void Run(uint32_t ms, std::vector<FakeDnsServer*> servers) {
    for (uint32_t t = 0; t < ms; t += 10) {
      QH_TestClockAdvance(10);
      Pump(servers);
    }
  }
  void Pump(std::vector<FakeDnsServer*> servers) {
    WalkOnce();
    for (FakeDnsServer* s : servers) s->Poll();
  }
  void Add(FakeDnsServer& s) { _resolver->AddDnsServer("127.0.0.1", static_cast<unsigned short>(s.port)); }
  uint64_t Elapsed() const { return static_cast<uint64_t>(QH_TmGetMilisec()) - kResolverStart; }

  DnsResolver* _resolver = static_cast<DnsResolver*>(NetUtilFactory::Get()->GetDnsResolver());
  ResolverHeard _heard;
};

}  // namespace dnstest

#endif
