// The ICE engine: its table of connections, its settings and refusals, and, in a network
// namespace of the test's own (10.77.0.1 on a veth pair), two of its connections gathering,
// exchanging descriptions, connecting and carrying data, with every report reaching the
// callbacks on the engine's driver; released connections are destroyed 1000 ms later.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IcePortTestUtil.h"
#include "ZTIceEngine.h"

namespace {

using namespace icetest;

// Shared record of what the callbacks report. The callbacks get it as their ctx pointer and append
// on the driver's thread while the test thread polls, so both sides take the lock.
struct Calls {
  std::mutex lock;
  std::vector<std::pair<zt_connection_id, zt_connection_state>> states;
  std::vector<std::pair<zt_connection_id, std::string>> gathers;
  std::vector<std::pair<zt_connection_id, std::string>> data;
  // One entry per state report; gather and data reports add none. The connection test compares
  // each entry with the driver's thread id.
  std::vector<zt_s32> threads;
  // Searches the whole history, not the latest state, so a state that was passed through between
  // two polls is still found.
  bool Has(zt_connection_id id, zt_connection_state s) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& x : states)
      if (x.first == id && x.second == s) return true;
    return false;
  }
  size_t DataCount() {
    std::lock_guard<std::mutex> g(lock);
    return data.size();
  }
};

void OnState(zt_connection_id id, zt_connection_state s, zt_connection_error, void* ctx) {
  Calls* c = static_cast<Calls*>(ctx);
  std::lock_guard<std::mutex> g(c->lock);
  c->states.emplace_back(id, s);
  c->threads.push_back(static_cast<zt_s32>(ZT_thread_gettid()));
}

// Keeps just the connection and its local address; the gather state and code are dropped. The
// address is copied into a std::string, so it must not be null.
void OnGather(zt_connection_id id, const char* local, zt_gather_state, zt_gather_code, void* ctx) {
  Calls* c = static_cast<Calls*>(ctx);
  std::lock_guard<std::mutex> g(c->lock);
  c->gathers.emplace_back(id, local);
}

// Copies by length, so the bytes outlive the callback's buffer and may contain zeros.
void OnData(zt_connection_id id, zt_channel_id, const void* d, zt_u32 n, void* ctx) {
  Calls* c = static_cast<Calls*>(ctx);
  std::lock_guard<std::mutex> g(c->lock);
  c->data.emplace_back(id, std::string(static_cast<const char*>(d), n));
}

class ZTIceEngineTest : public ZtLogTest {
 protected:
  // Runs once, before the first test. The result goes into a static so that SetUp can fail each
  // test with a message when the namespace is not there.
  static void SetUpTestSuite() {
    namespaced = EnterVethNamespace(false);
  }
  void SetUp() override {
    ZtLogTest::SetUp();
    ASSERT_TRUE(namespaced) << "no network namespace with a veth pair";
    driver.start(nullptr, ZTEventDriver::kNoWakeUp, true);
  }
  // The engine stops before the driver it was given, and before the fixture's calls, which it
  // holds as callback context, go away. gtest runs this even when SetUp failed.
  void TearDown() override {
    engine.stopEngine();
    driver.stop();
  }
  static bool namespaced;
  // The engine is a singleton, so servers and settings made in one test are still there in the
  // next; the driver and the record are new for each test.
  ZTIceEngine& engine = ZTIceEngine::getSingleton();
  ZTEventDriver driver;
  Calls calls;
};

bool ZTIceEngineTest::namespaced = false;

TEST_F(ZTIceEngineTest, TableHandsOutTheLowestFreeSlot) {
  ASSERT_TRUE(engine.startEngine(5, nullptr, &driver));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), i);
  EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), -1);
  EXPECT_TRUE(engine.destroyConnection(2));
  // The slot is already empty, so the second destroy of the same id is refused.
  EXPECT_FALSE(engine.destroyConnection(2));
  // Slots 0, 1, 3 and 4 are taken, so the id that comes back is the freed 2.
  EXPECT_EQ(engine.createConnection(CONTROLLED, OnState, &calls), 2);
  EXPECT_EQ(engine.createConnection(2, OnState, &calls), -1);
  EXPECT_EQ(engine.createConnection(CONTROLLING, nullptr, &calls), -1);
  // A second start keeps the first one's table.
  EXPECT_TRUE(engine.startEngine(9, "10.77.0.1", nullptr));
  // Still empty: the second start returned true but did not take over its 10.77.0.1.
  EXPECT_EQ(engine.getLocalAddress().getLength(), 0u);
  // All five slots are in use; a table of nine would have given 5 here.
  EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), -1);
}

TEST_F(ZTIceEngineTest, EmptyTableAndStoppedEngineRefuseEverything) {
  EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), -1);
  ASSERT_TRUE(engine.startEngine(0, "", &driver));
  EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), -1);
  engine.stopEngine();
  // An IPv6 local address is refused and leaves the engine stopped, so the start with the same
  // size below can succeed.
  EXPECT_FALSE(engine.startEngine(3, "2001:db8::1", &driver));
  EXPECT_FALSE(engine.isStarted());
  ASSERT_TRUE(engine.startEngine(3, nullptr, &driver));
  zt_u32 count = 7;
  // Slot 1 lies within the table of three but holds no connection, so the getters give their
  // "nothing" values.
  EXPECT_EQ(engine.getConnectionPath(1), CONNECTION_PATH_NONE);
  EXPECT_EQ(engine.getLoopbackSocketPort(1), 0);
  EXPECT_EQ(engine.getChannelInfo(1, true, &count), nullptr);
  qxplatform::LogCaptureClear();
  // One id below the table, one just past its last slot (2), and one empty slot: all three are
  // dropped without a log line, which is why the log was cleared first.
  engine.putData(-1, 1, "x", 1);
  engine.putData(3, 1, "x", 1);
  engine.putData(1, 1, "x", 1);
  EXPECT_EQ(Dump(), "");
}

TEST_F(ZTIceEngineTest, ServerAndEngineSettings) {
  EXPECT_FALSE(engine.setStunServer("127.0.0.1", 1024, nullptr, nullptr));
  EXPECT_TRUE(engine.setStunServer("127.0.0.1", 1025, "", nullptr));
  EXPECT_FALSE(engine.setStunServer("2001:db8::1", 3478, nullptr, nullptr));
  EXPECT_FALSE(engine.setStunServer("", 3478, nullptr, nullptr));
  EXPECT_FALSE(engine.setEngineConfig(1, 1));
  // With value 1 the TURN server is accepted but its user and password stay empty; with value 2,
  // below, they are kept.
  ASSERT_TRUE(engine.setEngineConfig(ENGINE_CONFIG_NO_TURN_CREDENTIAL, 1));
  EXPECT_TRUE(engine.setTurnServer("127.0.0.1", 3478, "user", "secret"));
  EXPECT_EQ(engine.getTurnUser().getLength(), 0u);
  EXPECT_EQ(engine.getTurnPassword().getLength(), 0u);
  ASSERT_TRUE(engine.setEngineConfig(ENGINE_CONFIG_NO_TURN_CREDENTIAL, 2));
  EXPECT_TRUE(engine.setTurnServer("127.0.0.1", 3478, "user", "secret"));
  EXPECT_STREQ(engine.getTurnUser().getString(), "user");
  ASSERT_TRUE(engine.startEngine(1, nullptr, &driver));
  // The same call passed while the engine was stopped; once started, it refuses the change.
  EXPECT_FALSE(engine.setEngineConfig(ENGINE_CONFIG_NO_TURN_CREDENTIAL, 1));
  engine.stopEngine();
  // Blanks the credentials, which the singleton would otherwise carry into later tests.
  engine.setTurnServer("127.0.0.1", 3478, "", "");
  engine.setStunServer("127.0.0.1", 3478, "", "");
}

TEST_F(ZTIceEngineTest, TwoConnectionsConnectThroughTheEngine) {
  engine.setStunServer("127.0.0.1", 3478, "", "");
  ASSERT_TRUE(engine.startEngine(5, "10.77.0.1", &driver));
  zt_connection_id a = engine.createConnection(CONTROLLING, OnState, &calls);
  zt_connection_id b = engine.createConnection(CONTROLLED, OnState, &calls);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  for (zt_connection_id id : {a, b}) {
    ASSERT_TRUE(engine.setConnectionConfig(id, CONNECTION_CONFIG_GATHERING_CATEGORY, 1));
    EXPECT_FALSE(engine.setConnectionConfig(id, CONNECTION_CONFIG_GATHERING_CATEGORY, 9));
    ASSERT_TRUE(engine.setConnectionConfig(id, CONNECTION_CONFIG_USE_KEEPALIVE, 0));
    ASSERT_TRUE(engine.addChannel(id, 1, "audio_rtp"));
    ASSERT_TRUE(engine.addChannel(id, 5, "custom_data"));
    ASSERT_TRUE(engine.setGatherStateCallback(id, OnGather, &calls));
    ASSERT_TRUE(engine.setDataCallback(id, OnData, &calls));
    ASSERT_TRUE(engine.gatherCandidates(id));
  }
  ASSERT_TRUE(Eventually([&] { return calls.Has(a, CONNECTION_STATE_GATHERED) && calls.Has(b, 0); })) << Dump();
  char da[2048], db[2048];
  // In: the buffer's size. Out: the description's length, which is then passed on with the text to
  // the other side.
  zt_u32 na = sizeof da, nb = sizeof db;
  ASSERT_TRUE(engine.getLocalDescription(a, da, &na));
  ASSERT_TRUE(engine.getLocalDescription(b, db, &nb));
  // The descriptions are crossed, a getting b's and b getting a's, before either side starts its
  // checks.
  ASSERT_TRUE(engine.setRemoteDescription(a, db, nb));
  ASSERT_TRUE(engine.setRemoteDescription(b, da, na));
  // Exchanging descriptions does not set a path yet; it becomes P2P once connected.
  EXPECT_EQ(engine.getConnectionPath(a), CONNECTION_PATH_NONE);
  ASSERT_TRUE(engine.checkConnectivity(a));
  ASSERT_TRUE(engine.checkConnectivity(b));
  ASSERT_TRUE(Eventually([&] { return calls.Has(a, CONNECTION_STATE_CONNECTED) && calls.Has(b, 2); })) << Dump();
  EXPECT_EQ(engine.getConnectionPath(a), CONNECTION_PATH_P2P);
  engine.putData(a, 5, "hello b", 7);
  ASSERT_TRUE(Eventually([&] { return calls.DataCount() == 1; })) << Dump();
  // Both connections share one record, so the id is what shows that b received what a sent.
  EXPECT_EQ(calls.data[0], (std::pair<zt_connection_id, std::string>(b, "hello b")));
  {
    // The driver's thread may still be appending reports while this loop reads them.
    std::lock_guard<std::mutex> g(calls.lock);
    for (zt_s32 t : calls.threads) EXPECT_EQ(t, driver.getThreadId());
    ASSERT_EQ(calls.gathers.size(), 2u);
    EXPECT_EQ(calls.gathers[0].second, "10.77.0.1");
  }
  // Released connections wait 1000 ms before their destruction.
  ASSERT_TRUE(engine.destroyConnection(a));
  ASSERT_TRUE(engine.destroyConnection(b));
  // Counts the connections waiting for destruction, not those already gone: 2 now, 0 after the
  // wait. Their ids stop answering at once.
  EXPECT_EQ(engine.getDestroyedCount(), 2u);
  EXPECT_EQ(engine.getConnectionPath(a), CONNECTION_PATH_NONE);
  ASSERT_TRUE(Eventually([&] { return engine.getDestroyedCount() == 0; }, 5000));
}

TEST_F(ZTIceEngineTest, StopThenStartDestroysTheReleasedConnections) {
  ASSERT_TRUE(engine.startEngine(2, nullptr, nullptr));  // an own driver
  ASSERT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), 0);
  engine.stopEngine();
  // Stopping takes the connection still in the table and parks it rather than destroying it.
  EXPECT_EQ(engine.getDestroyedCount(), 1u);
  ASSERT_TRUE(engine.startEngine(2, nullptr, &driver));
  // Read without polling: the start itself has emptied the parked list by the time it returns.
  EXPECT_EQ(engine.getDestroyedCount(), 0u);
}

// The media thread hands data to a connection while the app thread destroys and recreates it;
// the slot is shared by the two threads (the ThreadSanitizer run watches it).
TEST_F(ZTIceEngineTest, DataHandedInWhileTheConnectionIsDestroyedAndRecreated) {
  ASSERT_TRUE(engine.startEngine(2, nullptr, &driver));
  ASSERT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), 0);
  std::atomic<bool> stop{false};
  std::thread media([&] {
    while (!stop.load()) engine.putData(0, 1, "x", 1);
  });
  for (int round = 0; round < 5; ++round) {
    // Slot 0 is the lowest free one after each destroy, so the recreated connection gets the id
    // the media thread keeps using.
    EXPECT_TRUE(engine.destroyConnection(0));
    EXPECT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), 0);
  }
  // Must precede the join, or the media loop would not end.
  stop = true;
  media.join();
}

// Two threads destroying one id: one of them takes the connection, the other is refused,
// so it is parked and released once.
TEST_F(ZTIceEngineTest, ConcurrentDestroysOfOneIdReleaseItOnce) {
  ASSERT_TRUE(engine.startEngine(1, nullptr, &driver));
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(engine.createConnection(CONTROLLING, OnState, &calls), 0);
    std::atomic<int> taken{0};
    // Holds both threads back until each can run, so that their destroys overlap as closely as
    // possible.
    std::atomic<bool> go{false};
    auto destroy = [&] {
      while (!go.load()) sched_yield();
      if (engine.destroyConnection(0)) ++taken;
    };
    std::thread a(destroy), b(destroy);
    go = true;
    a.join();
    b.join();
    // 0 would mean that both were refused, 2 that the connection was released twice. The joins
    // make the count final.
    EXPECT_EQ(taken.load(), 1) << round;
  }
}

}  // namespace
