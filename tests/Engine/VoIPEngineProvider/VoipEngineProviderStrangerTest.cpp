// Strangers holding the provider's limits against the user's own calls: the outbound proxy's
// calls ring while strangers' calls hold the ringing bound, and the ring rows' bad values;
// calls a caller ends with a BYE of the early dialog leave nothing once their INVITE is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BaseApi/IVConfig.h"
#include "BaseApi/IVResourceManager.h"
#include "InviteServerTransaction.h"
#include "ProviderCallFixture.h"
#include "SipStackManager.h"
#include "android/log_capture.h"
#include "QH_Time.h"

namespace {

using invitetest::Value;
using siptest::Line;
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
    for (const std::string& r : _inbox.AllArrived("SIP/2.0 480")) {
      std::string callId = invitetest::Value(r, "Call-ID");
      if (callId.rfind(round, 0) == 0) calls.insert(callId);
    }
    return calls;
  }
  // The id of the first call reported ringing since report from; 0 for none.
  int RingingSince(size_t from) {
    for (int i = 0; i < 400; ++i) {
      for (size_t r = from; r < _reports.all.size(); ++r) {
        const std::string& one = _reports.all[r];
        if (one.size() > 14 && one.compare(one.size() - 9, 9, " 1 1 0 -1") == 0) {
          return std::stoi(one.substr(5));
        }
      }
      siptest::PumpOnce();
    }
    return 0;
  }
  // A stranger's INVITE whose 30 KB offer is no session description: refused 488 at once.
  std::string Unreadable(const std::string& callId) {
    std::string invite = Invite(callId);
    const std::string body(30000, 'x');
    invite.erase(invite.find("Content-Length: "));
    return invite + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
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

// The caller's CANCEL of the INVITE, RFC 3261 9.1: its Via, no To tag, CSeq 1 CANCEL.
std::string CancelOf(const std::string& invite) {
  return "CANCEL " + invite.substr(7, invite.find(" SIP/2.0") - 7) + " SIP/2.0\r\n" +
         Line(invite, "Via") + "\r\nMax-Forwards: 70\r\n" + Line(invite, "From") + "\r\n" +
         Line(invite, "To") + "\r\n" + Line(invite, "Call-ID") +
         "\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n";
}

// A BYE in the early dialog alone (RFC 3261 15: the caller may send one; sipp does when a 180
// surprises it): answered 200, and the INVITE gets its 487 (15.1.2). Never acknowledged, the
// INVITE's transaction ends at Timer H, and the session with it.
TEST_F(VoipEngineProviderStrangerTest, AnEarlyByeGetsTheInvite487) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  const int transactions = resources->GetCount("IServerTrans");
  const int sessions = resources->GetCount("InviteSession");
  std::string invite = Arrive("eb1");
  ASSERT_TRUE(Reported("voip 1 1 1 0 -1"));
  ASSERT_EQ(_p->Ringing(1), 0);
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  _bob.SendTo(_port, InDialog("BYE", invite, provtest::Tag(Value(ringing, "To")), 2));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "2 BYE").empty());
  std::string refused = _inbox.Next("SIP/2.0 487", "1 INVITE");
  EXPECT_FALSE(refused.empty()) << "the INVITE's final response";
  Advance(33000);
  EXPECT_EQ(resources->GetCount("IServerTrans"), transactions);
  EXPECT_EQ(resources->GetCount("InviteSession"), sessions);
}

// 1,100 calls each cancelled and then ended with a BYE of the early dialog, none acknowledging
// its 487: once Timer H has passed their INVITE server transactions and sessions are all gone
// (before, every one stayed for good and the refusals' budget never got their weight back), and
// a new call rings.
TEST_F(VoipEngineProviderStrangerTest, CallsCancelledThenEndedByAnEarlyByeLeaveNothingAfterTimerH) {
  const int kCalls = 1100;
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  const int transactions = resources->GetCount("IServerTrans");
  const int sessions = resources->GetCount("InviteSession");
  int id = 0;
  const int kBatch = 20;  // calls in flight at once: their answers fit the socket's queue
  IBaseApi::GetBaseFactory()->GetConfig()->SetValue("VoIP", "IncomingCallsRinging", "0");
  for (int first = 0; first < kCalls; first += kBatch) {
    SCOPED_TRACE(first);
    std::map<std::string, std::string> invites;  // by Call-ID
    for (int i = first; i < first + kBatch && i < kCalls; ++i) {
      std::string invite = Invite("cb" + std::to_string(i));
      size_t before = _reports.all.size();
      _bob.SendTo(_port, invite);
      PumpUntil(before + 1);
      ASSERT_EQ(_reports.Last(), "voip " + std::to_string(++id) + " 1 1 0 -1");
      ASSERT_EQ(_p->Ringing(id), 0);
      invites[Value(invite, "Call-ID")] = invite;
    }
    // The early dialogs' tags: those our 180s carried.
    std::map<std::string, std::string> tags;
    for (int round = 0; round < 20 && tags.size() < invites.size(); ++round) {
      for (const std::string& m : siptest::Messages(_bob.Collect())) {
        if (m.rfind("SIP/2.0 180", 0) == 0) {
          tags[Value(m, "Call-ID")] = provtest::Tag(Value(m, "To"));
        }
      }
    }
    ASSERT_EQ(tags.size(), invites.size());
    for (const auto& each : invites) {
      _bob.SendTo(_port, CancelOf(each.second));
      for (int k = 0; k < 3; ++k) siptest::PumpOnce();
      _bob.SendTo(_port, InDialog("BYE", each.second, tags[each.first], 2));
      for (int k = 0; k < 3; ++k) siptest::PumpOnce();
    }
    _bob.Collect();
    _reports.all.clear();
  }
  Advance(33000);
  EXPECT_EQ(resources->GetCount("IServerTrans"), transactions);
  EXPECT_EQ(resources->GetCount("InviteSession"), sessions);
  while (!_bob.Collect().empty()) {
  }  // the refusals' retransmissions until Timer H
  Arrive("after");
  EXPECT_TRUE(Reported("voip " + std::to_string(id + 1) + " 1 1 0 -1")) << "a new call rings";
}

// Past the refusals' budget (strangers' refused INVITEs, never acknowledged, weighing the most
// they may) a stranger's new refusal is sent once and kept nowhere, and its INVITE sent again
// is answered again; the proxy's call declined meanwhile is the user's own: its 486 is sent
// again until acknowledged (RFC 3261 17.2.1), as ever.
TEST_F(VoipEngineProviderStrangerTest, PastTheRefusalsBudgetTheProxysRefusalIsStillSentAgain) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  for (int i = 0; i < 600 && !InviteServerTransaction::RefusalsAtBudget(); ++i) {
    _bob.SendTo(_port, Unreadable("full" + std::to_string(i)));
    for (int k = 0; k < 3; ++k) siptest::PumpOnce();
  }
  ASSERT_TRUE(InviteServerTransaction::RefusalsAtBudget());
  while (!_bob.Collect().empty()) {
  }  // their 488s (the clock stands still: none is sent again)

  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  const int transactions = resources->GetCount("IServerTrans");
  const std::string stranger = Unreadable("past");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    _bob.SendTo(_port, stranger);
    std::string answer = _inbox.Next("SIP/2.0 488");
    EXPECT_EQ(Value(answer, "Call-ID"), "past@127.0.0.1") << "each one answered";
    for (int k = 0; k < 3; ++k) siptest::PumpOnce();
    EXPECT_EQ(resources->GetCount("IServerTrans"), transactions) << "a stranger's kept nowhere";
  }

  size_t from = _reports.all.size();
  _proxy.SendTo(_port, ProxyInvite("pxpast"));
  const int id = RingingSince(from);
  ASSERT_NE(id, 0) << "the proxy's call rings";
  ASSERT_EQ(_p->Deny(id, 486, nullptr, true), 0);
  const std::string refused = _proxyInbox.Next("SIP/2.0 486");
  ASSERT_FALSE(refused.empty());
  Advance(1000);
  EXPECT_FALSE(_proxyInbox.Next("SIP/2.0 486").empty()) << "sent again until acknowledged";
  _proxy.SendTo(_port, "ACK sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n" +
                           Line(ProxyInvite("pxpast"), "Via") + "\r\nMax-Forwards: 70\r\n" +
                           Line(refused, "From") + "\r\n" + Line(refused, "To") + "\r\n" +
                           Line(refused, "Call-ID") +
                           "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n");
  for (int k = 0; k < 10; ++k) siptest::PumpOnce();
  while (!_proxyInbox.Arrived("SIP/2.0 486").empty()) {
  }
  Advance(5000);
  EXPECT_EQ(_proxyInbox.Arrived("SIP/2.0 486"), "") << "acknowledged, never sent again";

  Advance(33000);
  EXPECT_FALSE(InviteServerTransaction::RefusalsAtBudget()) << "every refusal's weight back";
}

}  // namespace
