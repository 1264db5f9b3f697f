// The record cache on the fake clock: records found by owner name and type until their TTL
// runs out, refreshed in place, ordered by expiry with the timer on the first entry.
#include "BaseApi/IVTimerManager.h"
#include "DnsCache.h"
#include "DnsTestSupport.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilFactory.h"
#include "QH_TestClock.h"

using namespace dnstest;

namespace {

class DnsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { QH_TestClockInstall(70000000); }
  void TearDown() override {
    _cache.RemoveAllEntry();
    QH_TestClockRemove();
  }
  // Addresses the cache gives for name and type, in its order.
  std::vector<std::string> Look(const char* name, DnsType type) {
    Vector<VRefPtr<IDnsResourceRecord> > out;
    _cache.Resolve(name, type, out);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < out.Size(); ++i) {
      auto* a = dynamic_cast<IDnsResourceRecordA*>(out[i].Get());
      texts.push_back(a ? a->GetAddressString().GetConstData() : out[i]->GetName().GetConstData());
    }
    return texts;
  }
  void Advance(uint32_t ms) {
    QH_TestClockAdvance(ms);
    IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
  }
  DnsCache _cache;
};

using Texts = std::vector<std::string>;

TEST_F(DnsCacheTest, RecordsLiveUntilTheirTtlAndTheTimerRemovesTheFirstThenTheNext) {
  EXPECT_EQ(0, _cache.AddEntry(Rec("a.test", 1, 20, {192, 0, 2, 20}).Get()));
  EXPECT_EQ(0, _cache.AddEntry(Rec("a.test", 1, 10, {192, 0, 2, 10}).Get()));
  EXPECT_EQ(0, _cache.AddEntry(Rec("a.test", 1, 30, {192, 0, 2, 30}).Get()));
  EXPECT_EQ(Texts({"192.0.2.10", "192.0.2.20", "192.0.2.30"}), Look("a.test", DNS_TYPE_A))
      << "the one that expires first first";
  Advance(9999);
  EXPECT_EQ(3u, Look("a.test", DNS_TYPE_A).size());
  // At 10 s exactly only the timer removes the first (a lookup spares an entry due now).
  Advance(1);
  EXPECT_EQ(Texts({"192.0.2.20", "192.0.2.30"}), Look("a.test", DNS_TYPE_A));
  Advance(10000);
  EXPECT_EQ(Texts({"192.0.2.30"}), Look("a.test", DNS_TYPE_A)) << "the timer was set for the second";
}

TEST_F(DnsCacheTest, ZeroTtlIsFoundInTheSameMillisecondOnly) {
  _cache.AddEntry(Rec("z.test", 1, 0, {192, 0, 2, 1}).Get());
  EXPECT_EQ(1u, Look("z.test", DNS_TYPE_A).size());
  Advance(0);
  EXPECT_TRUE(Look("z.test", DNS_TYPE_A).empty()) << "the 0 ms timer removed it at the next walk";
}

TEST_F(DnsCacheTest, SameDataAgainMovesTheExpiryAndKeepsOneEntry) {
  _cache.AddEntry(Rec("s.test", 1, 10, {192, 0, 2, 1}).Get());
  _cache.AddEntry(Rec("s.test", 1, 60, {192, 0, 2, 2}).Get());
  Advance(5000);
  _cache.AddEntry(Rec("s.test", 1, 100, {192, 0, 2, 1}).Get());
  EXPECT_EQ(Texts({"192.0.2.1", "192.0.2.2"}), Look("s.test", DNS_TYPE_A)) << "one entry, in its place";
  // The timer, set for the old 10 s, finds nothing due; 192.0.2.1 now lives to 105 s.
  Advance(60000);
  EXPECT_EQ(Texts({"192.0.2.1"}), Look("s.test", DNS_TYPE_A))
      << "the lookup removes the expired entry behind the refreshed one";
  Advance(40001);
  EXPECT_TRUE(Look("s.test", DNS_TYPE_A).empty());
}

TEST_F(DnsCacheTest, QuestionsMatchByTypeAndByNameWithoutRegardToCase) {
  _cache.AddEntry(Rec("alias.test", 5, 60, {5, 't', 'a', 'r', 'g', 't', 0}).Get());
  _cache.AddEntry(Rec("Host.Test", 1, 60, {192, 0, 2, 9}).Get());
  EXPECT_TRUE(Look("alias.test", DNS_TYPE_A).empty()) << "a CNAME answers type 5 only";
  EXPECT_EQ(Texts({"alias.test"}), Look("alias.test", DNS_TYPE_CNAME));
  EXPECT_EQ(Texts({"192.0.2.9"}), Look("host.test", DNS_TYPE_A)) << "RFC 4343";
  _cache.RemoveEntry("host.test", DNS_TYPE_A);
  EXPECT_TRUE(Look("Host.Test", DNS_TYPE_A).empty());
}

// RFC 2181 8: the largest TTL is 2^31 - 1 s, kept without wrapping (the timer clamped); one
// with the top bit set is read as 0 and so is not kept past its millisecond.
TEST_F(DnsCacheTest, HugeTtlDoesNotWrapAndClearingAnEmptyCacheIsHarmless) {
  DnsCache fresh;
  fresh.RemoveAllEntry();
  _cache.AddEntry(Rec("big.test", 1, 0x7FFFFFFFul, {192, 0, 2, 7}).Get());
  _cache.AddEntry(Rec("top.test", 1, 0x80000000ul, {192, 0, 2, 8}).Get());
  _cache.AddEntry(Rec("all.test", 1, 0xFFFFFFFFul, {192, 0, 2, 9}).Get());
  Advance(3000000);
  EXPECT_EQ(1u, Look("big.test", DNS_TYPE_A).size()) << "2^31-1 s in 64 bits, the timer clamped";
  EXPECT_TRUE(Look("top.test", DNS_TYPE_A).empty());
  EXPECT_TRUE(Look("all.test", DNS_TYPE_A).empty());
  _cache.RemoveAllEntry();
  EXPECT_TRUE(Look("big.test", DNS_TYPE_A).empty());
}

}  // namespace
