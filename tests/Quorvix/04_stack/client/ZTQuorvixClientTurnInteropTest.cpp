// Two client engines call each other through coturn, which asks for the long-term credential
// (RFC 8656 9.2): relay-only gathering, so the call's path is the two allocations.
#include "ClientEngineFixture.h"
#include "CoturnPeer.h"

namespace {

using namespace clienttest;

class ZTQuorvixClientTurnTest : public ClientEngineTest {
 protected:
  void SetUp() override {
    ClientEngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(turn.Start()) << "turnserver did not start";
    turnPort = static_cast<zt_u16>(turn.Port());
    a.setForecedRelayMode(true);
    b.setForecedRelayMode(true);
  }
  coturn::Server turn;
};

TEST_F(ZTQuorvixClientTurnTest, CallOverTheRelayWithTheLongTermCredentialCarriesData) {
  turnUser = turn.user;
  turnPassword = turn.password;
  BringBoth();
  int ca = -1, cb = -1;
  Connect(&ca, &cb);
  EXPECT_EQ(g_heard[0].StatesOf(ca), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}})) << Dump();
  EXPECT_EQ(g_heard[1].StatesOf(cb), (std::vector<std::pair<int, int>>{{32, -1}, {64, -1}})) << Dump();
  char path[8] = "x";
  ASSERT_TRUE(a.getConnectionPath(ca, path));
  EXPECT_STREQ(path, "RELAY");
  ASSERT_TRUE(b.getConnectionPath(cb, path));
  EXPECT_STREQ(path, "RELAY");
  CarryData(ca, cb, "to bob by relay", "to alice by relay");
}

TEST_F(ZTQuorvixClientTurnTest, CallWithoutTheCredentialFindsNoRelay) {
  // No credential: coturn's 401 cannot be answered, so a relay-only call cannot connect.
  BringBoth();
  int ca = a.CreateConnection(CONTROLLED, nullptr);
  ASSERT_GE(ca, 0);
  ASSERT_TRUE(a.connect(ca, kBob, 0));
  ASSERT_TRUE(Eventually([&] { return !g_heard[0].StatesOf(ca).empty(); }, 15000)) << Dump();
  EXPECT_EQ(g_heard[0].StatesOf(ca).front().first, 48) << Dump();
  EXPECT_EQ(g_heard[1].Count(g_heard[1].incoming), 0u);
}

}  // namespace
