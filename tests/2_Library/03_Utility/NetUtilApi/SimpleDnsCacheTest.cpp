// The resolver's record cache on the fake clock: records by owner name and type (with the
// name's CNAMEs) while their TTL lasts, ordered by expiry, refreshed only when the expiry
// moves by more than a second, purged from the front when records are added.
#include "DnsTestSupport.h"
#include "QH_TestClock.h"
#include "SimpleDnsCache.h"

using namespace dnstest;

namespace {

using Records = Vector<VRefPtr<IDnsResourceRecord> >;

Records List(std::initializer_list<VRefPtr<IDnsResourceRecord> > records) {
  Records out;
  for (const auto& r : records) out.PushBack(r);
  return out;
}

Bytes Ip(unsigned last) { return {192, 0, 2, static_cast<unsigned char>(last)}; }

class SimpleDnsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { QH_TestClockInstall(50000000); }
  void TearDown() override { QH_TestClockRemove(); }
  // What the cache gives for name and type: address texts, or "cname:" and the target.
  std::vector<std::string> Look(const char* name, DnsType type) {
    Records out;
    _cache.Resolve(name, type, out);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < out.Size(); ++i) {
      auto* a = dynamic_cast<IDnsResourceRecordA*>(out[i].Get());
      auto* c = dynamic_cast<IDnsResourceRecordCNAME*>(out[i].Get());
      texts.push_back(a ? a->GetAddressString().GetConstData()
                        : c ? std::string("cname:") + c->GetCname().GetConstData() : "?");
    }
    return texts;
  }
  int Add(std::initializer_list<VRefPtr<IDnsResourceRecord> > records) {
    Records list = List(records);
    return _cache.AddEntry(list);
  }
  SimpleDnsCache _cache;
};

TEST_F(SimpleDnsCacheTest, TypeAskedComesWithTheNamesCnamesInExpiryOrderUntilTheTtlEnds) {
  EXPECT_EQ(0, Add({Rec("www.test", 1, 30, Ip(30)), Rec("www.test", 1, 10, Ip(10)),
                    Rec("www.test", 5, 20, Labels("host.test")), Rec("www.test", 28, 60, Bytes(16, 1)),
                    Rec("other.test", 1, 60, Ip(99))}));
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10", "cname:host.test", "192.0.2.30"}), Look("www.test", DNS_TYPE_A));
  EXPECT_EQ(std::vector<std::string>({"192.0.2.10", "cname:host.test", "192.0.2.30"}), Look("WWW.Test", DNS_TYPE_A))
      << "names compare without case (RFC 4343)";
  QH_TestClockAdvance(10000);
  EXPECT_EQ(std::vector<std::string>({"cname:host.test", "192.0.2.30"}), Look("www.test", DNS_TYPE_A))
      << "an entry expiring now is no longer given";
  QH_TestClockAdvance(20000);
  EXPECT_TRUE(Look("www.test", DNS_TYPE_A).empty());
  Records given;
  given.PushBack(Rec("keep.test", 1, 1, Ip(1)));
  _cache.Resolve("nothing.test", DNS_TYPE_A, given);
  EXPECT_EQ(1u, given.Size()) << "the list is appended to, never emptied";
}

TEST_F(SimpleDnsCacheTest, TtlZeroIsGoneAtOnceAndPurgedByTheNextAddAfterThatMillisecond) {
  Add({Rec("zero.test", 1, 0, Ip(1))});
  EXPECT_TRUE(Look("zero.test", DNS_TYPE_A).empty());
  Add({Rec("b.test", 1, 60, Ip(2))});
  // Still held (expiry equals now): removable by name and type.
  EXPECT_EQ(1, _cache.RemoveEntry("zero.test", DNS_TYPE_A));
  Add({Rec("zero.test", 1, 0, Ip(1))});
  QH_TestClockAdvance(1);
  Add({Rec("b.test", 1, 60, Ip(3))});
  EXPECT_EQ(0, _cache.RemoveEntry("zero.test", DNS_TYPE_A)) << "purged";
}

TEST_F(SimpleDnsCacheTest, SameRecordIsKeptWithinOneSecondAndMovedOtherwise) {
  Add({Rec("r.test", 1, 10, Ip(1)), Rec("r.test", 1, 20, Ip(2))});
  QH_TestClockAdvance(1000);
  // Expiry moves by exactly 1000 ms: the held entry stays, first in the order.
  Add({Rec("r.test", 1, 10, Ip(1))});
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1", "192.0.2.2"}), Look("r.test", DNS_TYPE_A));
  QH_TestClockAdvance(9000);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.2"}), Look("r.test", DNS_TYPE_A)) << "old expiry kept";
  // More than a second later: replaced and moved behind the other.
  Add({Rec("r.test", 1, 10, Ip(1))});
  Add({Rec("r.test", 1, 30, Ip(1))});
  EXPECT_EQ(std::vector<std::string>({"192.0.2.2", "192.0.2.1"}), Look("r.test", DNS_TYPE_A));
  // Earlier than held: replaced too, and moved before it.
  Add({Rec("r.test", 1, 1, Ip(1))});
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1", "192.0.2.2"}), Look("r.test", DNS_TYPE_A));
  QH_TestClockAdvance(1000);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.2"}), Look("r.test", DNS_TYPE_A));
}

TEST_F(SimpleDnsCacheTest, RecordsDifferingOnlyInTheirDataLengthAreTwoRecords) {
  Add({Rec("t.test", 16, 60, {3, 'a', 'b', 'c'})});
  Add({Rec("t.test", 16, 60, {3, 'a', 'b', 'c', 2, 'd', 'e'})});
  EXPECT_EQ(1, _cache.RemoveEntry("t.test", static_cast<DnsType>(16)));
  EXPECT_EQ(1, _cache.RemoveEntry("t.test", static_cast<DnsType>(16)));
  EXPECT_EQ(0, _cache.RemoveEntry("t.test", static_cast<DnsType>(16)));
}

TEST_F(SimpleDnsCacheTest, EqualExpiriesKeepTheirOrderAndRemovalTakesTheFirstOfNameAndType) {
  Add({Rec("e.test", 1, 60, Ip(1)), Rec("e.test", 1, 60, Ip(2)), Rec("e.test", 5, 60, Labels("x.test")),
       Rec("e.test", 1, 60, Ip(3))});
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1", "192.0.2.2", "cname:x.test", "192.0.2.3"}), Look("e.test", DNS_TYPE_A));
  EXPECT_EQ(1, _cache.RemoveEntry("e.test", DNS_TYPE_A));
  EXPECT_EQ(std::vector<std::string>({"192.0.2.2", "cname:x.test", "192.0.2.3"}), Look("e.test", DNS_TYPE_A));
  EXPECT_EQ(1, _cache.RemoveEntry("e.test", DNS_TYPE_A));
  EXPECT_EQ(1, _cache.RemoveEntry("e.test", DNS_TYPE_A));
  EXPECT_EQ(std::vector<std::string>({"cname:x.test"}), Look("e.test", DNS_TYPE_A)) << "CNAME left alone";
  EXPECT_EQ(0, _cache.RemoveEntry("e.test", DNS_TYPE_A));
  _cache.ClearEntries();
  EXPECT_TRUE(Look("e.test", DNS_TYPE_A).empty());
}

TEST_F(SimpleDnsCacheTest, ResultFollowsTheLastRecordHandled) {
  VRefPtr<IDnsResourceRecord> none;
  EXPECT_EQ(12, Add({Rec("f.test", 1, 60, Ip(1)), none}));
  EXPECT_EQ(std::vector<std::string>({"192.0.2.1"}), Look("f.test", DNS_TYPE_A)) << "earlier records stored";
  EXPECT_EQ(0, Add({none, Rec("f.test", 1, 60, Ip(2))}));
  Records empty;
  EXPECT_EQ(0, _cache.AddEntry(empty));
}

TEST_F(SimpleDnsCacheTest, LongTtlsDoNotWrapToAShortLife) {
  // 4294968 s is more than 2^32 ms.
  Add({Rec("long.test", 1, 4294968, Ip(7))});
  QH_TestClockAdvance(2000);
  EXPECT_EQ(std::vector<std::string>({"192.0.2.7"}), Look("long.test", DNS_TYPE_A));
}

}  // namespace
