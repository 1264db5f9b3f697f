// Strangers holding the provider's limits against the user's own calls: the outbound proxy's
// calls ring while strangers' calls hold the ringing bound, and the ring rows' bad values.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BaseApi/IVConfig.h"
#include "ProviderCallFixture.h"
#include "SipStackManager.h"
#include "android/log_capture.h"
#include "QH_Time.h"

namespace {

using voiptest::Logged;

class VoipEngineProviderStrangerTest : public provtest::CallFixture {
 protected:
  void SetUp() override {
    CallFixture::SetUp();
    _proxy.OnlyFrom(_port);
    std::string proxy = "sip:127.0.0.1:" + std::to_string(_proxy.port) + ";lr";
    ASSERT_TRUE(SipStackManager::Get()->SetOutboundProxy(proxy.c_str()));
  }
  // An INVITE relayed by the outbound proxy: sent from its address and port.
  std::string ProxyInvite(const std::string& callId) {
    std::string invite = Invite(callId);
    const std::string bob = "127.0.0.1:" + std::to_string(_bob.port);
    const std::string proxy = "127.0.0.1:" + std::to_string(_proxy.port);
    for (size_t at = invite.find(bob); at != std::string::npos; at = invite.find(bob, at)) {
      invite.replace(at, bob.size(), proxy);
    }
    return invite;
  }
  // A stranger's INVITE that rings (reported ringing as call id).
  void StrangerRings(const std::string& callId, int id) {
    Arrive(callId);
    ASSERT_TRUE(Reported("voip " + std::to_string(id) + " 1 1 0 -1")) << callId;
  }
  bool Reported(const std::string& report) {
    for (int i = 0; i < 2000; ++i) {
      if (std::find(_reports.all.begin(), _reports.all.end(), report) != _reports.all.end()) {
        return true;
      }
      siptest::PumpOnce();
    }
    return false;
  }
  // The calls of this round refused 480 so far (the 480s of earlier rounds, sent again until
  // acknowledged, left out).
  std::set<std::string> Refused480(const std::string& round) {
    std::set<std::string> calls;
    for (std::string r = _inbox.Arrived("SIP/2.0 480"); !r.empty();
         r = _inbox.Arrived("SIP/2.0 480")) {
      std::string callId = invitetest::Value(r, "Call-ID");
      if (callId.rfind(round, 0) == 0) calls.insert(callId);
    }
    return calls;
  }
  void Advance(int ms) {
    for (; ms > 0; ms -= 500) {
      QH_TestClockAdvance(500);
      siptest::PumpOnce();
    }
  }

  siptest::KernelPeer _proxy{true};
  invitetest::Inbox _proxyInbox{_proxy};
};

// Eight strangers' calls ring (the bound, VoIP/IncomingCallsRinging) and are sent again as
// soon as each gets its 480 at the ring time limit: the calls the outbound proxy relays ring
// all along, while a ninth stranger's call, from the proxy's own address at another port,
// still gets 486 (RFC 3261 21.4.24).
TEST_F(VoipEngineProviderStrangerTest, StrangersHoldingTheRingingBoundLeaveTheProxysCallsRinging) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  int id = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 8; ++i) {
      StrangerRings("st" + std::to_string(round) + "x" + std::to_string(i), ++id);
    }
    _bob.SendTo(_port, Invite("st" + std::to_string(round) + "over"));
    EXPECT_FALSE(_inbox.Next("SIP/2.0 486").empty()) << "the bound holds for strangers";

    _proxy.SendTo(_port, ProxyInvite("px" + std::to_string(round)));
    EXPECT_FALSE(_proxyInbox.Next("SIP/2.0 100").empty());
    EXPECT_TRUE(Reported("voip " + std::to_string(++id) + " 1 1 0 -1")) << "the proxy's call rings";
    EXPECT_EQ(_proxyInbox.Arrived("SIP/2.0 486"), "");
    ASSERT_EQ(_p->Deny(id, 486, nullptr, true), 0);
    EXPECT_FALSE(_proxyInbox.Next("SIP/2.0 486").empty());

    // The ring time limit refuses the strangers' calls with 480; they come again at once.
    Advance(121000);
    EXPECT_EQ(Refused480("st" + std::to_string(round) + "x").size(), 8u);
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
  }
}

// A ring row that cannot be used (a negative number, text) is said at start, naming the row,
// and its default holds: 8 calls ring and the ninth gets 486, a call rings 120 s. 0 of
// VoIP/IncomingCallsRinging sets no bound, as 0 of VoIP/IncomingCallRingTime sets no limit.
TEST_F(VoipEngineProviderStrangerTest, RingRowsThatCannotBeUsedAreSaidAtStartAndTheirDefaultsHold) {
  struct Case {
    const char* ringing;
    const char* ringTime;
    int ring;  // calls that ring before one gets 486
    bool said;
  } const cases[] = {{"-1", "-5", 8, true}, {"two", "long", 8, true}, {"3x", "1.5", 8, true},
                     {"0", "0", 10, false}};
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  int id = 0;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ringing);
    config->SetValue("VoIP", "IncomingCallsRinging", c.ringing);
    config->SetValue("VoIP", "IncomingCallRingTime", c.ringTime);
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(VoipManager::Get()->Start());
    EXPECT_EQ(Logged("VoIP/IncomingCallsRinging is no whole number of calls: 8 used"), c.said);
    EXPECT_EQ(Logged("VoIP/IncomingCallRingTime is no whole number of seconds: 120 used"), c.said);
    std::vector<int> ringing;
    for (int i = 0; i < c.ring; ++i) {
      StrangerRings("bad" + std::to_string(round) + "x" + std::to_string(i), ++id);
      ringing.push_back(id);
    }
    if (c.said) {
      _bob.SendTo(_port, Invite("bad" + std::to_string(round) + "over"));
      EXPECT_FALSE(_inbox.Next("SIP/2.0 486").empty());
      const std::string calls = "bad" + std::to_string(round) + "x";
      Advance(119000);
      EXPECT_TRUE(Refused480(calls).empty()) << "rings on below 120 s";
      Advance(2000);
      EXPECT_EQ(Refused480(calls).size(), static_cast<size_t>(c.ring));
    } else {
      Advance(130000);
      EXPECT_TRUE(Refused480("bad" + std::to_string(round) + "x").empty()) << "no limit";
      for (int each : ringing) ASSERT_EQ(_p->Deny(each, 486, nullptr, true), 0);
    }
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    ++round;
  }
}

}  // namespace
