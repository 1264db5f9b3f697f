// How a call we make ends when a request of it cannot go on, against a kernel UDP socket on
// loopback playing the called party: the app hears the final status of the failure and the
// call closed once it is closed on the wire.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "ProviderCallFixture.h"

namespace {

using invitetest::Value;
using provtest::Answer;

class VoipEngineProviderCallEndTest : public provtest::CallFixture {
 protected:
  // The calls' reports (voip ...), in order.
  std::vector<std::string> CallReports() const {
    std::vector<std::string> calls;
    for (const std::string& r : _reports.all) {
      if (r.rfind("voip ", 0) == 0) calls.push_back(r);
    }
    return calls;
  }
  // Pumps until a call reports the state; the call's id, 0 for none.
  int PumpUntilState(int state) {
    for (int i = 0; i < 400; ++i) {
      for (const std::string& r : _reports.all) {
        int id = 0, type = 0, s = 0;
        if (sscanf(r.c_str(), "voip %d %d %d", &id, &type, &s) == 3 && s == state) return id;
      }
      siptest::PumpOnce();
    }
    return 0;
  }
};

// RFC 4028 6: a 422 names the smallest interval in Min-SE, a delta-seconds. One whose Min-SE
// is no interval cannot be mended by a re-send: the call fails with that 422, reported as the
// INVITE's final failure with its code, and closes.
TEST_F(VoipEngineProviderCallEndTest, A422WhoseMinSeIsNoIntervalFailsTheCallWithItsCodeAndCloses) {
  for (const char* minSe : {"-5", "0", "abc"}) {
    SCOPED_TRACE(minSe);
    _reports.all.clear();
    int id = 0;
    std::string invite = DialOut(&id);
    ASSERT_FALSE(invite.empty());
    std::string refusal = Answer(invite, "422 Session Interval Too Small", _bob.port);
    refusal.insert(refusal.find("Contact: "), "Min-SE: " + std::string(minSe) + "\r\n");
    _bob.SendTo(_port, refusal);
    EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
    ASSERT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
    std::vector<std::string> calls = CallReports();
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "voip " + std::to_string(id) + " 1 5 21 422");
    EXPECT_EQ(calls[1].rfind("voip " + std::to_string(id) + " 1 7 ", 0), 0u) << calls[1];
    EXPECT_EQ(_inbox.Arrived("INVITE "), "") << "not sent again";
  }
}

}  // namespace
