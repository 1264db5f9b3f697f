// The ICE connection: what create and the settings accept, its credentials, and, in a network
// namespace of the test's own with a veth pair (10.77.0.1 and 10.77.0.2), gathering on the
// interfaces, the local description, and two connections checking each other, connecting and
// carrying channel data, or failing within the set-up time.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "IcePortTestUtil.h"

namespace {

using namespace icetest;

struct Report {
  zt_u32 message;
  zt_s32 id;
  zt_connection_error error;
  zt_gather_state state;
  std::string local, candidate;
};

// Hears what connections post to the engine's driver.
class ReportRecorder : public ZTEventDriverMsgListener {
 public:
  std::mutex lock;
  std::vector<Report> reports;
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg* arg) override {
    std::lock_guard<std::mutex> g(lock);
    Report r{message, -1, 0, -1, "", ""};
    if (message == ICE_MSG_GATHERING_STATE) {
      ZTOnGatheringStateData* d = static_cast<ZTOnGatheringStateData*>(arg);
      r.id = d->m_id;
      r.state = d->m_state;
      r.local = d->m_local_address.getString();
      r.candidate = d->m_candidate_address.getString();
    } else {
      ZTOnConnectionStateData* d = static_cast<ZTOnConnectionStateData*>(arg);
      r.id = d->m_id;
      r.error = d->m_error;
    }
    reports.push_back(r);
  }
  bool Has(zt_s32 id, zt_u32 message) {
    std::lock_guard<std::mutex> g(lock);
    for (const Report& r : reports)
      if (r.id == id && r.message == message) return true;
    return false;
  }
  size_t Count(zt_s32 id, zt_u32 message) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (const Report& r : reports) n += r.id == id && r.message == message;
    return n;
  }
};

void StateCb(zt_connection_id, zt_connection_state, zt_connection_error, void*) {}

struct Received {
  std::mutex lock;
  std::vector<std::pair<zt_channel_id, std::string>> data;
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return data.size();
  }
};

void DataCb(zt_connection_id, zt_channel_id channel, const void* d, zt_u32 n, void* ctx) {
  Received* r = static_cast<Received*>(ctx);
  std::lock_guard<std::mutex> g(r->lock);
  r->data.emplace_back(channel, std::string(static_cast<const char*>(d), n));
}

class ZTIceConnectionTest : public ZtLogTest {
 protected:
  static void SetUpTestSuite() {
    // A namespace of this process (the threads made from now on share it) with two addresses.
    namespaced = EnterVethNamespace(true);
  }
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(namespaced) << "no network namespace with a veth pair";
    reportDriver.start(nullptr, ZTEventDriver::kNoWakeUp, true);
  }
  void TearDown() override { reportDriver.stop(); }
  bool Create(ZTIceConnection& c, zt_s32 id, zt_connection_role role, const char* local) {
    c.setReportListener(&reports);
    return c.create(id, &reportDriver, role, IP_VERSION4, local, "", 0, "", "", "", 0, "", "", false, 0, StateCb,
                    nullptr);
  }
  // Host candidates only, the five channels of a call.
  void Prepare(ZTIceConnection& c) {
    ASSERT_TRUE(c.setConfig(CONNECTION_CONFIG_GATHERING_CATEGORY, 1));
    const char* names[] = {"audio_rtp", "audio_rtcp", "video_rtp", "video_rtcp", "custom_data"};
    for (zt_channel_id i = 1; i <= 5; ++i) ASSERT_TRUE(c.addChannel(i, names[i - 1]));
  }
  std::string LocalDesc(ZTIceConnection& c) {
    char buffer[2048];
    zt_u32 size = sizeof buffer;
    if (!c.getLocalDesc(buffer, &size)) return "";
    return std::string(buffer, size);
  }
  static bool namespaced;
  ZTEventDriver reportDriver;
  ReportRecorder reports;
};

bool ZTIceConnectionTest::namespaced = false;

TEST_F(ZTIceConnectionTest, CreateRefusesBadArguments) {
  struct Case {
    zt_s32 id;
    zt_connection_role role;
    zt_ip_version version;
    zt_transport_type transport;
    ZT_CONNECTIONSTATECB cb;
  } cases[] = {{0, 2, 0, 0, StateCb}, {0, 0, 3, 0, StateCb}, {0, 0, 0, 3, StateCb}, {-1, 0, 0, 0, StateCb},
               {0, 0, 0, 0, nullptr}};
  for (const Case& k : cases) {
    ZTIceConnection c;
    EXPECT_FALSE(c.create(k.id, &reportDriver, k.role, k.version, "", "", 0, "", "", "", 0, "", "", false,
                          k.transport, k.cb, nullptr));
    EXPECT_FALSE(c.isCreated());
  }
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 0, CONTROLLING, ""));
  EXPECT_FALSE(Create(c, 1, CONTROLLING, ""));
  ZTIceConnection noDriver;
  EXPECT_FALSE(noDriver.create(0, nullptr, 0, 0, "", "", 0, "", "", "", 0, "", "", false, 0, StateCb, nullptr));
  EXPECT_TRUE(Logged("connection init fail"));
}

TEST_F(ZTIceConnectionTest, CredentialsAreIceCharacters) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 0, CONTROLLING, ""));
  ASSERT_TRUE(Create(b, 1, CONTROLLING, ""));
  const std::string ice = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (ZTIceConnection* c : {&a, &b}) {
    std::string u = c->getLocalUfrag().getString(), p = c->getLocalPassword().getString();
    EXPECT_EQ(u.size(), 16u);
    EXPECT_EQ(p.size(), 22u);
    EXPECT_EQ((u + p).find_first_not_of(ice), std::string::npos) << u << " " << p;
  }
  EXPECT_NE(std::string(a.getLocalPassword().getString()), b.getLocalPassword().getString());
}

TEST_F(ZTIceConnectionTest, SettingsAcceptTheirRanges) {
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 0, CONTROLLING, ""));
  struct Case {
    zt_connection_config_key key;
    zt_s32 value;
    bool ok;
    zt_s32 readBack;
  } cases[] = {{1, 0, false, 7},  {1, 8, false, 7},     {1, 4, true, 4},    {5, 500, false, 20000},
               {5, 501, true, 501}, {6, 2, true, 1},    {10, 2, true, 0},   {10, 1, true, 1},
               {4, 0, false, 10000}, {4, 1500, true, 1500}, {12, 1, true, 1}, {13, 1, true, 1},
               {0, 1, false, -1}, {14, 1, false, -1}};
  for (const Case& k : cases) {
    EXPECT_EQ(c.setConfig(k.key, k.value), k.ok) << k.key << "=" << k.value;
    zt_s32 v = -1;
    if (k.readBack >= 0) {
      ASSERT_TRUE(c.getConfig(k.key, &v)) << k.key;
      EXPECT_EQ(v, k.readBack) << k.key;
    } else {
      EXPECT_FALSE(c.getConfig(k.key, &v));
    }
  }
  zt_s32 v = -1;
  EXPECT_TRUE(c.getConfig(8, &v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(c.getConfig(9, &v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(c.gatherCandidates());  // no channel yet
}

TEST_F(ZTIceConnectionTest, GathersOnTheConfiguredAddressAndWritesItsDescription) {
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 3, CONTROLLING, "10.77.0.1"));
  Prepare(c);
  ASSERT_TRUE(c.setConfig(CONNECTION_CONFIG_SOCKET_RECV_BUFFER_SIZE, 65536));
  ASSERT_TRUE(c.gatherCandidates());
  ASSERT_TRUE(Eventually([&] { return reports.Has(3, ICE_MSG_GATHERING_DONE); })) << Dump();
  ASSERT_EQ(reports.Count(3, ICE_MSG_GATHERING_STATE), 1u);
  EXPECT_EQ(reports.reports[0].local, "10.77.0.1");
  EXPECT_EQ(reports.reports[0].candidate, "10.77.0.1");
  EXPECT_EQ(reports.reports[0].state, 0);
  zt_s32 recv = 0;
  ASSERT_TRUE(c.getConfig(CONNECTION_CONFIG_SOCKET_RECV_BUFFER_SIZE, &recv));
  EXPECT_GE(recv, 65536);  // the kernel doubles what it was given
  std::string desc = LocalDesc(c);
  ZTIcePort* port = c.getNicItems() ? static_cast<NicItem*>(c.getNicItems()->getHead())->m_p2p_port : nullptr;
  ASSERT_NE(port, nullptr);
  ZTString ip;
  zt_u16 bound = 0;
  port->getLocalAddress(ip, &bound);
  EXPECT_EQ(desc, std::string("a=kice-ufrag:") + c.getLocalUfrag().getString() + "\r\na=kice-pwd:" +
                      c.getLocalPassword().getString() +
                      "\r\na=kice-chmap:1 audio_rtp\r\na=kice-chmap:2 audio_rtcp\r\na=kice-chmap:3 video_rtp\r\n"
                      "a=kice-chmap:4 video_rtcp\r\na=kice-chmap:5 custom_data\r\na=kice-cand:UDP 10.77.0.1 " +
                      std::to_string(bound) + " host\r\n");
  char buffer[2048];
  zt_u32 size = static_cast<zt_u32>(desc.size());
  EXPECT_FALSE(c.getLocalDesc(buffer, &size));
  EXPECT_EQ(size, desc.size());
  size = static_cast<zt_u32>(desc.size() + 1);
  EXPECT_TRUE(c.getLocalDesc(buffer, &size));
  EXPECT_EQ(size, desc.size());
}

TEST_F(ZTIceConnectionTest, AnAddressNoInterfaceCarriesFailsGathering) {
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 4, CONTROLLING, "10.77.0.9"));
  Prepare(c);
  ASSERT_TRUE(c.gatherCandidates());
  ASSERT_TRUE(Eventually([&] { return reports.Has(4, ICE_MSG_GATHERING_FAIL); })) << Dump();
  EXPECT_EQ(c.getNicItems(), nullptr);
  EXPECT_EQ(LocalDesc(c), "");
}

TEST_F(ZTIceConnectionTest, WithoutAnAddressEveryInterfaceGathers) {
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 5, CONTROLLING, ""));
  Prepare(c);
  ASSERT_TRUE(c.setConfig(CONNECTION_CONFIG_GATHERING_CATEGORY, 5));  // relayed, but no TURN server
  ASSERT_TRUE(c.gatherCandidates());
  ASSERT_TRUE(Eventually([&] { return reports.Has(5, ICE_MSG_GATHERING_DONE); })) << Dump();
  std::string desc = LocalDesc(c);
  EXPECT_NE(desc.find("a=kice-cand:UDP 10.77.0.1 "), std::string::npos) << desc;
  EXPECT_NE(desc.find("a=kice-cand:UDP 10.77.0.2 "), std::string::npos) << desc;
  EXPECT_EQ(desc.find("relay"), std::string::npos);
}

TEST_F(ZTIceConnectionTest, RemoteDescriptionRules) {
  ZTIceConnection c;
  ASSERT_TRUE(Create(c, 6, CONTROLLING, "10.77.0.1"));
  Prepare(c);
  EXPECT_FALSE(c.setRemoteDesc("a", 0));
  EXPECT_FALSE(c.setRemoteDesc("not a description", 17));
  ASSERT_TRUE(c.gatherCandidates());
  ASSERT_TRUE(Eventually([&] { return reports.Has(6, ICE_MSG_GATHERING_DONE); })) << Dump();
  EXPECT_FALSE(c.startCheck());  // no remote description kept
  const char noChannel[] = "a=kice-ufrag:u\r\na=kice-pwd:p\r\na=kice-cand:UDP 10.77.0.2 5000 host\r\n";
  EXPECT_FALSE(c.setRemoteDesc(noChannel, sizeof noChannel - 1));
  EXPECT_TRUE(Logged("remote description without channel"));
}

class ZTIceConnectionPair : public ZTIceConnectionTest {
 protected:
  void Exchange(ZTIceConnection& a, ZTIceConnection& b) {
    for (ZTIceConnection* c : {&a, &b}) {
      Prepare(*c);
      ASSERT_TRUE(c->gatherCandidates());
    }
    ASSERT_TRUE(Eventually([&] { return reports.Has(a.getId(), ICE_MSG_GATHERING_DONE); })) << Dump();
    ASSERT_TRUE(Eventually([&] { return reports.Has(b.getId(), ICE_MSG_GATHERING_DONE); })) << Dump();
    std::string da = LocalDesc(a), db = LocalDesc(b);
    ASSERT_TRUE(a.setRemoteDesc(db.data(), static_cast<zt_u32>(db.size())));
    ASSERT_TRUE(b.setRemoteDesc(da.data(), static_cast<zt_u32>(da.size())));
  }
};

TEST_F(ZTIceConnectionPair, TwoConnectionsConnectAndCarryChannelData) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  Received ra, rb;
  ASSERT_TRUE(a.setDataCallback(DataCb, &ra));
  ASSERT_TRUE(b.setDataCallback(DataCb, &rb));
  EXPECT_EQ(a.getPath(), CONNECTION_PATH_NONE);
  a.putData(1, "early", 5);  // before selection: dropped
  Exchange(a, b);
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED) && reports.Has(2, ICE_MSG_CONNECTED); }))
      << Dump();
  EXPECT_EQ(a.getPath(), CONNECTION_PATH_P2P);
  EXPECT_EQ(b.getPath(), CONNECTION_PATH_P2P);
  a.putData(3, "video", 5);
  b.putData(5, "custom", 6);
  ASSERT_TRUE(Eventually([&] { return ra.Count() == 1 && rb.Count() == 1; })) << Dump();
  EXPECT_EQ(rb.data[0], (std::pair<zt_channel_id, std::string>(3, "video")));
  EXPECT_EQ(ra.data[0], (std::pair<zt_channel_id, std::string>(5, "custom")));
  // A later description is ignored once a pair is selected.
  std::string da = LocalDesc(a);
  EXPECT_FALSE(b.setRemoteDesc(da.data(), static_cast<zt_u32>(da.size())));
  a.parking();
  b.parking();
}

TEST_F(ZTIceConnectionPair, StrangersDatagramsNeverReachTheDataCallback) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  Received rb;
  ASSERT_TRUE(b.setDataCallback(DataCb, &rb));
  Exchange(a, b);
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED) && reports.Has(2, ICE_MSG_CONNECTED); }))
      << Dump();
  ZTCandidate* local = b.getConnectedPair()->m_local_candidate;
  // Fresh sockets on the peer's address and on B's own, a channel-5 packet each.
  UdpPeer onPeersAddress("10.77.0.1"), onOwnAddress("10.77.0.2");
  for (UdpPeer* stranger : {&onPeersAddress, &onOwnAddress})
    stranger->SendTo({0xC0, 0x05, 'e', 'v', 'i', 'l'}, local->m_port_number, "10.77.0.2");
  ZTIcePortBase* port = static_cast<ZTIcePortBase*>(local->m_port);
  ASSERT_TRUE(Eventually([&] { return port->getStrangerCount() == 2; })) << Dump();
  EXPECT_TRUE(Logged("not the selected peer, dropped (1 so far)")) << Dump();
  a.putData(5, "from the peer", 13);
  ASSERT_TRUE(Eventually([&] { return rb.Count() == 1; })) << Dump();
  EXPECT_EQ(rb.data[0], (std::pair<zt_channel_id, std::string>(5, "from the peer")));
  a.parking();
  b.parking();
}

TEST_F(ZTIceConnectionPair, NoAnswerWithinTheSetUpTimeFails) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_SETUP_TIME, 600));
  Exchange(a, b);
  b.parking();  // the peer is gone
  ASSERT_TRUE(a.startCheck());
  EXPECT_FALSE(Eventually([&] { return reports.Has(1, ICE_MSG_SETUP_FAIL); }, 300));
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_SETUP_FAIL); })) << Dump();
  EXPECT_FALSE(reports.Has(1, ICE_MSG_CONNECTED));
  EXPECT_EQ(a.getPath(), CONNECTION_PATH_NONE);
}

}  // namespace

namespace {

using namespace icetest;

// The port's receive buffer (0 once parked), read on the connection's thread that parks it.
zt_u32 ReceiveBufferOf(ZTIceConnection& c, NicItem* item) {
  zt_u32 size = 0;
  Runner runner;
  runner.Run(c.getEventDriver(), [&] { size = item && item->m_p2p_port ? item->m_p2p_port->getRecvBufferSize() : 0; });
  return size;
}

TEST_F(ZTIceConnectionPair, StartDelayHoldsTheChecksBack) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_START_CHECK_DELAY, 800));
  ASSERT_TRUE(b.setConfig(CONNECTION_CONFIG_START_CHECK_DELAY, 800));
  Exchange(a, b);
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  EXPECT_FALSE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED); }, 500));
  EXPECT_TRUE(Logged("( KICE)checks start in 800 ms"));
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED) && reports.Has(2, ICE_MSG_CONNECTED); }))
      << Dump();
}

TEST_F(ZTIceConnectionPair, UnusedPortsAreParked3000MsAfterSelection) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, ""));  // both addresses: two ports
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  Exchange(a, b);
  ASSERT_EQ(a.getNicItems()->getCount(), 2u);
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED); })) << Dump();
  ZTIcePort* selected = a.getConnectedPair()->m_local_candidate->m_port;
  NicItem* first = static_cast<NicItem*>(a.getNicItems()->getHead());
  NicItem* second = static_cast<NicItem*>(a.getNicItems()->getTail());
  NicItem* unused = first->m_p2p_port == selected ? second : first;
  NicItem* used = unused == first ? second : first;
  EXPECT_GT(ReceiveBufferOf(a, unused), 0u);
  ASSERT_TRUE(Eventually([&] { return ReceiveBufferOf(a, unused) == 0; }, 6000)) << Dump();
  EXPECT_GT(ReceiveBufferOf(a, used), 0u);
}

TEST_F(ZTIceConnectionPair, KeepAliveReportsAPeerThatStoppedAnswering) {
  ZTIceConnection a, b;
  ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
  ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
  ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_KEEPALIVE_INTERVAL, 600));
  ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_KEEPALIVE_TIMEOUT, 700));
  ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO, 1));
  ASSERT_TRUE(b.setConfig(CONNECTION_CONFIG_USE_KEEPALIVE, 0));
  Exchange(a, b);
  // A keep-alive error before the first keep-alive check is dropped.
  a.handleKeepaliveError(0x200002);
  ASSERT_TRUE(a.startCheck());
  ASSERT_TRUE(b.startCheck());
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTED) && reports.Has(2, ICE_MSG_CONNECTED); }))
      << Dump();
  ASSERT_TRUE(Eventually([&] { return Logged("keep-alive succeeded"); }, 3000)) << Dump();
  EXPECT_FALSE(reports.Has(1, ICE_MSG_CONNECTION_ERROR));
  b.parking();
  ASSERT_TRUE(Eventually([&] { return reports.Has(1, ICE_MSG_CONNECTION_ERROR); }, 5000)) << Dump();
  std::lock_guard<std::mutex> g(reports.lock);
  for (const Report& r : reports.reports)
    if (r.message == ICE_MSG_CONNECTION_ERROR) {
      EXPECT_EQ(r.error, 0x200002);
    }
}

TEST_F(ZTIceConnectionPair, ReliableUdpOnlyWhenBothOfferIt) {
  for (bool bOffers : {true, false}) {
    ZTIceConnection a, b;
    ASSERT_TRUE(Create(a, 1, CONTROLLING, "10.77.0.1"));
    ASSERT_TRUE(Create(b, 2, CONTROLLED, "10.77.0.2"));
    ASSERT_TRUE(a.setConfig(CONNECTION_CONFIG_RELIABLE_UDP, 1));
    if (bOffers) {
      ASSERT_TRUE(b.setConfig(CONNECTION_CONFIG_RELIABLE_UDP, 1));
    }
    Received rb;
    ASSERT_TRUE(b.setDataCallback(DataCb, &rb));
    Exchange(a, b);
    EXPECT_EQ(a.isReliableUdp(), bOffers);
    EXPECT_EQ(b.isReliableUdp(), bOffers);
    ASSERT_TRUE(a.startCheck());
    ASSERT_TRUE(b.startCheck());
    ASSERT_TRUE(Eventually([&] { return reports.Count(1, ICE_MSG_CONNECTED) > 0 && reports.Count(2, ICE_MSG_CONNECTED) > 0; }))
        << Dump();
    ZTIcePortBase* port = static_cast<ZTIcePortBase*>(a.getConnectedPair()->m_local_candidate->m_port);
    EXPECT_EQ(port->getReliableSocket() != nullptr, bOffers);
    for (int i = 0; i < 20; ++i) a.putData(2, "rtcp", 4);
    ASSERT_TRUE(Eventually([&] { return rb.Count() == 20; })) << Dump();
    a.parking();
    b.parking();
    std::lock_guard<std::mutex> g(reports.lock);
    reports.reports.clear();
  }
}

}  // namespace
