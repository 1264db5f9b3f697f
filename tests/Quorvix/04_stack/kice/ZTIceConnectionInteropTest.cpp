// Two ICE connections in a network namespace of the test's own (veth pair 10.77.0.1 and
// 10.77.0.2) with coturn on 10.77.0.1: a relay-only connection reaches a host-only one through
// its TURN allocation (RFC 5766), selects the relayed pair, binds a channel and carries data.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "IcePortTestUtil.h"
#include "TestPeers.h"

namespace {

using namespace icetest;

struct States : public ZTEventDriverMsgListener {
  std::mutex lock;
  std::vector<std::pair<zt_s32, zt_u32>> got;
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg* arg) override {
    if (message == ICE_MSG_GATHERING_STATE) return;
    std::lock_guard<std::mutex> g(lock);
    got.emplace_back(static_cast<ZTOnConnectionStateData*>(arg)->m_id, message);
  }
  bool Has(zt_s32 id, zt_u32 message) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& x : got)
      if (x.first == id && x.second == message) return true;
    return false;
  }
};

void StateCb(zt_connection_id, zt_connection_state, zt_connection_error, void*) {}

zt_u16 HostPort(ZTIceConnection& c) {
  ZTString ip;
  zt_u16 port = 0;
  static_cast<NicItem*>(c.getNicItems()->getHead())->m_p2p_port->getLocalAddress(ip, &port);
  return port;
}

// Loses the first datagram that matches on its way in (nftables, in this namespace): the
// sender sees it go out, as on a lossy link.
bool LoseFirst(const std::string& match) {
  const std::string rules = "table inet qxlose {\n"
                            "  set seen { type ipv4_addr; flags dynamic; }\n"
                            "  chain in {\n"
                            "    type filter hook input priority 0; policy accept;\n"
                            "    " + match + " ip saddr @seen accept\n"
                            "    " + match + " add @seen { ip saddr } counter drop\n"
                            "  }\n"
                            "}\n";
  FILE* nft = popen("nft -f -", "w");
  if (!nft) return false;
  fputs(rules.c_str(), nft);
  return pclose(nft) == 0;
}

// How many datagrams the rule of LoseFirst dropped.
int Lost() {
  FILE* nft = popen("nft list chain inet qxlose in", "r");
  if (!nft) return -1;
  char line[512];
  int lost = 0;
  while (fgets(line, sizeof line, nft)) {
    const char* at = strstr(line, "counter packets ");
    if (at) lost = atoi(at + 16);
  }
  pclose(nft);
  return lost;
}

struct Data {
  std::mutex lock;
  std::vector<std::string> got;
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return got.size();
  }
};

void DataCb(zt_connection_id, zt_channel_id, const void* d, zt_u32 n, void* ctx) {
  Data* r = static_cast<Data*>(ctx);
  std::lock_guard<std::mutex> g(r->lock);
  r->got.emplace_back(static_cast<const char*>(d), n);
}

class ZTIceConnectionCoturn : public ZtLogTest {
 protected:
  static void SetUpTestSuite() {
    namespaced = EnterVethNamespace(true);
  }
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(namespaced) << "no network namespace with a veth pair";
    char dir[] = "/tmp/zt-ice-coturn-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    port_ = qxtest::FreeLoopbackPort(true);
    // coturn runs in this namespace too (it is started from here).
    ASSERT_TRUE(turn_.Start({"turnserver", "-n", "-L", "10.77.0.1", "-L", "127.0.0.1", "-p", std::to_string(port_),
                             "--relay-ip", "10.77.0.1", "--no-tls", "--no-dtls", "--no-cli", "-a", "-u",
                             "ice-user:ice-secret-1", "-r", "quorvix.test", "--log-file", "stdout", "--simple-log",
                             "--pidfile", dir_ + "/turn.pid", "--userdb", dir_ + "/turndb",
                             "--no-software-attribute", "--fingerprint"},
                            dir_ + "/turnserver.log"));
    ASSERT_TRUE(qxtest::WaitForTcpListen(port_, 5000)) << "turnserver did not start";
    driver_.start(nullptr, ZTEventDriver::kNoWakeUp, true);
  }
  void TearDown() override {
    driver_.stop();
    turn_.Stop();
    if (!dir_.empty()) system(("rm -rf " + dir_).c_str());
  }
  bool Create(ZTIceConnection& c, zt_s32 id, zt_connection_role role, const char* local, zt_s32 categories) {
    c.setReportListener(&states_);
    if (!c.create(id, &driver_, role, IP_VERSION4, local, "", 0, "", "", "10.77.0.1", static_cast<zt_u16>(port_),
                  "ice-user", "ice-secret-1", false, 0, StateCb, nullptr))
      return false;
    return c.setConfig(CONNECTION_CONFIG_GATHERING_CATEGORY, categories) && c.addChannel(1, "audio_rtp") &&
           c.addChannel(5, "custom_data");
  }
  // A (controlling, 10.77.0.1) and B (controlled, 10.77.0.2) gathering the given categories,
  // their data callbacks set; their descriptions once both have gathered.
  void GatherBoth(ZTIceConnection& a, zt_s32 aCategories, Data& ra, ZTIceConnection& b, zt_s32 bCategories, Data& rb,
                  std::string* da, std::string* db) {
    ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1", aCategories));
    ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2", bCategories));
    ASSERT_TRUE(a.setDataCallback(DataCb, &ra));
    ASSERT_TRUE(b.setDataCallback(DataCb, &rb));
    ASSERT_TRUE(a.gatherCandidates());
    ASSERT_TRUE(b.gatherCandidates());
    ASSERT_TRUE(Eventually([&] { return states_.Has(1, ICE_MSG_GATHERING_DONE) && states_.Has(2, ICE_MSG_GATHERING_DONE); }))
        << Dump();
    *da = Desc(a);
    *db = Desc(b);
  }
  std::string Desc(ZTIceConnection& c) {
    char b[2048];
    zt_u32 n = sizeof b;
    return c.getLocalDesc(b, &n) ? std::string(b, n) : "";
  }
  static bool namespaced;
  qxtest::PeerProcess turn_;
  std::string dir_;
  int port_ = 0;
  ZTEventDriver driver_;
  States states_;
};

bool ZTIceConnectionCoturn::namespaced = false;

TEST_F(ZTIceConnectionCoturn, RelayOnlyConnectionConnectsThroughTheAllocation) {
  ZTIceConnection a, b;
  Data ra, rb;
  std::string da, db;
  GatherBoth(a, ZT_CAND_RELAY, ra, b, ZT_CAND_HOST, rb, &da, &db);
  if (HasFatalFailure()) return;
  EXPECT_NE(da.find(" relay\r\n"), std::string::npos) << da;
  EXPECT_EQ(da.find(" host\r\n"), std::string::npos) << da;
  ASSERT_TRUE(a.setRemoteDesc(db.data(), static_cast<zt_u32>(db.size())));
  ASSERT_TRUE(b.setRemoteDesc(da.data(), static_cast<zt_u32>(da.size())));
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(Eventually([&] { return states_.Has(1, ICE_MSG_CONNECTED) && states_.Has(2, ICE_MSG_CONNECTED); }, 8000))
      << Dump();
  EXPECT_EQ(a.getPath(), CONNECTION_PATH_RELAY);
  EXPECT_EQ(b.getPath(), CONNECTION_PATH_RELAY);
  a.putData(5, "through the relay", 17);
  ASSERT_TRUE(Eventually([&] { return rb.Count() == 1; })) << Dump();
  EXPECT_EQ(rb.got[0], "through the relay");
  b.putData(1, "and back", 8);
  ASSERT_TRUE(Eventually([&] { return ra.Count() == 1; })) << Dump();
  EXPECT_EQ(ra.got[0], "and back");
  // The selected relayed pair gets a channel to the peer.
  ZTCandidatePair* pair = a.getConnectedPair();
  ZTIceRelayPort* relay = static_cast<NicItem*>(a.getNicItems()->getHead())->m_relay_port;
  ASSERT_NE(relay, nullptr);
  ASSERT_TRUE(Eventually([&] {
    return relay->getAgent()->getChannel(pair->m_remote_candidate->m_address, pair->m_remote_candidate->m_port_number) !=
           nullptr;
  })) << Dump();
  a.parking();
  b.parking();
}

// Both sides gather host and relayed candidates, and every pair works: the nominated pair is
// the valid pair of highest priority (RFC 8445 6.1.2.3 and 8.1.1), the host pair, not one
// through the relay, also when the first check on the host pair is lost and the relayed
// pairs answer first.
TEST_F(ZTIceConnectionCoturn, WithHostAndRelayPairsWorkingTheHostPairIsNominated) {
  ASSERT_TRUE(qxtest::HaveProgram("nft")) << "nft is needed";
  ZTIceConnection a, b;
  const zt_s32 all = ZT_CAND_HOST | ZT_CAND_SRFLX | ZT_CAND_RELAY;
  Data ra, rb;
  std::string da, db;
  GatherBoth(a, all, ra, b, all, rb, &da, &db);
  if (HasFatalFailure()) return;
  for (const std::string& d : {da, db}) {
    EXPECT_NE(d.find(" host\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find(" relay\r\n"), std::string::npos) << d;
  }
  // A STUN Binding request (type 0x0001) from A's host port to B's.
  ASSERT_TRUE(LoseFirst("ip saddr 10.77.0.1 ip daddr 10.77.0.2 udp sport " + std::to_string(HostPort(a)) +
                        " udp dport " + std::to_string(HostPort(b)) + " @th,64,16 0x0001"));
  ASSERT_TRUE(b.setRemoteDesc(da.data(), static_cast<zt_u32>(da.size())));
  ASSERT_TRUE(a.setRemoteDesc(db.data(), static_cast<zt_u32>(db.size())));
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(Eventually([&] { return states_.Has(1, ICE_MSG_CONNECTED) && states_.Has(2, ICE_MSG_CONNECTED); }, 8000))
      << Dump();
  EXPECT_EQ(a.getPath(), CONNECTION_PATH_P2P) << Dump();
  EXPECT_EQ(b.getPath(), CONNECTION_PATH_P2P) << Dump();
  ZTCandidatePair* pa = a.getConnectedPair();
  ZTCandidatePair* pb = b.getConnectedPair();
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->m_local_candidate->m_type, ZT_CAND_HOST);
  EXPECT_STREQ(pa->m_remote_candidate->m_address.getString(), "10.77.0.2");
  EXPECT_STREQ(pb->m_remote_candidate->m_address.getString(), "10.77.0.1");
  EXPECT_EQ(pb->m_remote_candidate->m_port_number, pa->m_local_candidate->m_port_number);
  EXPECT_EQ(Lost(), 1);
  a.putData(5, "on the host pair", 16);
  ASSERT_TRUE(Eventually([&] { return rb.Count() == 1; })) << Dump();
  EXPECT_EQ(rb.got[0], "on the host pair");
  a.parking();
  b.parking();
  system("nft delete table inet qxlose");
}

}  // namespace
