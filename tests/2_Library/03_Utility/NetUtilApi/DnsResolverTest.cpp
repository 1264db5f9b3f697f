// The DNS resolver's own lists: its servers (port 0 is 53, one entry per address and port),
// its running processes (each leaves by itself, or stays after a start refused for want of a
// listener or a server), and the cache it forwards to.
#include "ResolverProcess.h"
#include "ResolverTestSupport.h"
#include "android/log_capture.h"

using namespace dnstest;

namespace {

class DnsResolverTest : public ResolverFixture {};

TEST_F(DnsResolverTest, ServerListKeepsOneEntryPerAddressAndPortWithZeroAsFiftyThree) {
  _resolver->AddDnsServer("127.0.0.1", 0);
  _resolver->AddDnsServer("127.0.0.1", 0);
  _resolver->AddDnsServer("127.0.0.1", 53);
  EXPECT_EQ(1u, _resolver->GetServerCount());
  EXPECT_EQ(0, _resolver->FindDnsServer("127.0.0.1", 53));
  EXPECT_EQ(-1, _resolver->FindDnsServer("127.0.0.1", 0));
  _resolver->AddDnsServer("127.0.0.1", 5353);
  _resolver->AddDnsServer("::1", 0);
  EXPECT_EQ(3u, _resolver->GetServerCount());
  EXPECT_EQ(2, _resolver->FindDnsServer("::1", 53));
  qxplatform::LogCaptureClear();
  _resolver->RemoveDnsServer("192.0.2.1", 0);
  EXPECT_EQ(3u, _resolver->GetServerCount());
  EXPECT_FALSE(Logged("Fail")) << "removing an unknown server is no error";
  _resolver->RemoveDnsServer("127.0.0.1", 0);
  EXPECT_EQ(-1, _resolver->FindDnsServer("127.0.0.1", 53));
  EXPECT_EQ(0, _resolver->FindDnsServer("127.0.0.1", 5353));
  _resolver->RemoveDnsServers();
  EXPECT_EQ(0u, _resolver->GetServerCount());
}

TEST_F(DnsResolverTest, RefusedStartsStayInTheListUntilCleared) {
  qxplatform::LogCaptureClear();
  EXPECT_EQ(1, _resolver->Resolve("a.test", DNS_TYPE_A, nullptr, -1, 0, 0));
  EXPECT_TRUE(Logged("Listener is NULL!"));
  EXPECT_TRUE(Logged("Fail to call ResolverProcess::Resolve."));
  EXPECT_EQ(1u, _resolver->GetProcessCount());
  // No server given and none from the system properties.
  EXPECT_EQ(3, _resolver->Resolve("a.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  EXPECT_EQ(2u, _resolver->GetProcessCount());
  Run(6000, {});
  EXPECT_TRUE(_heard.calls.empty()) << "a refused start is never reported";
  EXPECT_TRUE(_resolver->ClearResolverProcesses());
  EXPECT_EQ(0u, _resolver->GetProcessCount());
  EXPECT_TRUE(_resolver->ClearResolverProcesses()) << "an empty list clears too";
}

TEST_F(DnsResolverTest, StartsFailingOtherwiseLeaveTheList) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  // No local address at that index.
  EXPECT_EQ(12, _resolver->Resolve("a.test", DNS_TYPE_A, &_heard, 5, 0, 0));
  EXPECT_EQ(0u, _resolver->GetProcessCount());
  // The only server takes no IPv4 datagram: sending fails to every server.
  _resolver->RemoveDnsServers();
  _resolver->AddDnsServer("::1", 0);
  EXPECT_EQ(6, _resolver->Resolve("a.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  EXPECT_EQ(0u, _resolver->GetProcessCount());
  EXPECT_TRUE(_heard.calls.empty());
}

TEST_F(DnsResolverTest, ProcessListAddsOnceAndRemovesByIdentity) {
  VRefPtr<IResolverProcess> p;
  ASSERT_EQ(0, _resolver->CreateResolverProcess(&p));
  ASSERT_FALSE(p.IsNull());
  EXPECT_EQ(1, p->GetRefCnt()) << "the caller's reference";
  EXPECT_EQ(12, _resolver->CreateResolverProcess(nullptr));
  EXPECT_FALSE(_resolver->AddResolverProcess(nullptr));
  p->SetProcessState(PROCESS_STATE_QUERYING);
  p->SetCurrentQueryType(QUERY_TYPE_SERVER);
  ASSERT_TRUE(_resolver->AddResolverProcess(p.Get()));
  EXPECT_EQ(PROCESS_STATE_ADDED, p->GetProcessState());
  EXPECT_EQ(QUERY_TYPE_NONE, p->GetCurrentQueryType());
  EXPECT_EQ(2, p->GetRefCnt()) << "the list holds one reference";
  VRefPtr<IResolverProcess> other;
  ASSERT_EQ(0, _resolver->CreateResolverProcess(&other));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_resolver->RemoveResolverProcess(other.Get()));
  EXPECT_TRUE(Logged("Fail to remove."));
  EXPECT_TRUE(_resolver->RemoveResolverProcess(p.Get()));
  EXPECT_EQ(1, p->GetRefCnt());
  EXPECT_EQ(0u, _resolver->GetProcessCount());
}

TEST_F(DnsResolverTest, CacheOperationsForwardToTheSharedCache) {
  Vector<VRefPtr<IDnsResourceRecord> > records;
  records.PushBack(Rec("c.test", 1, 60, {192, 0, 2, 5}));
  EXPECT_EQ(0, _resolver->AddEntryToCache(records));
  Vector<VRefPtr<IDnsResourceRecord> > out;
  _resolver->ResolveCache("nothing.test", DNS_TYPE_A, out);
  EXPECT_EQ(0u, out.Size());
  _resolver->ResolveCache("c.test", DNS_TYPE_A, out);
  ASSERT_EQ(1u, out.Size());
  EXPECT_EQ("c.test A 192.0.2.5", Text(out[0].Get()));
  EXPECT_FALSE(_resolver->RemoveEntryFromCache("c.test", DNS_TYPE_AAAA));
  EXPECT_TRUE(_resolver->RemoveEntryFromCache("c.test", DNS_TYPE_A));
  EXPECT_FALSE(_resolver->RemoveEntryFromCache("c.test", DNS_TYPE_A));
  _resolver->AddEntryToCache(records);
  _resolver->ClearEntriesFromCache();
  Vector<VRefPtr<IDnsResourceRecord> > after;
  _resolver->ResolveCache("c.test", DNS_TYPE_A, after);
  EXPECT_EQ(0u, after.Size());
}

TEST_F(DnsResolverTest, ARunningProcessKeepsTheServersItStartedWith) {
  FakeDnsServer s(kResolverStart);
  Add(s);
  ASSERT_EQ(0, _resolver->Resolve("keep.test", DNS_TYPE_A, &_heard, -1, 0, 0));
  _resolver->RemoveDnsServers();
  Run(2100, {&s});
  EXPECT_EQ(2u, s.queries.size()) << "the retransmission still goes to its copy";
  EXPECT_EQ(1u, _resolver->GetProcessCount());
}

}  // namespace
