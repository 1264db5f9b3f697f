// Two ICE connections in a network namespace of the test's own (veth pair 10.77.0.1 and
// 10.77.0.2) with coturn on 10.77.0.1: a relay-only connection reaches a host-only one through
// its TURN allocation (RFC 5766), selects the relayed pair, binds a channel and carries data.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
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
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1", ZT_CAND_RELAY));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2", ZT_CAND_HOST));
  Data ra, rb;
  ASSERT_TRUE(a.setDataCallback(DataCb, &ra));
  ASSERT_TRUE(b.setDataCallback(DataCb, &rb));
  ASSERT_TRUE(a.gatherCandidates());
  ASSERT_TRUE(b.gatherCandidates());
  ASSERT_TRUE(Eventually([&] { return states_.Has(1, ICE_MSG_GATHERING_DONE) && states_.Has(2, 1002); })) << Dump();
  std::string da = Desc(a), db = Desc(b);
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

}  // namespace
