// Calls by call identifier against sipp on loopback: the provider dials, sipp checks the
// offer and the MMTel Accept-Contact, rings and answers, and the provider hangs up; sipp calls,
// the provider rings and answers, and sipp's BYE ends and removes the call; calls from sipp
// that end before they connect leave nothing behind.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BaseApi/IVConfig.h"
#include "BaseApi/IVResourceManager.h"
#include "QH_Time.h"

#include "InviteSessionTestUtil.h"
#include "ProviderCallFixture.h"
#include "ProviderTestUtil.h"
#include "SipKernelPeer.h"
#include "SippRun.h"
#include "TestPeers.h"
#include "TovraApi/TsImsApiTypes.h"
#include "VoipTestUtil.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QX_TEST_ASAN 1
#endif
#ifdef QX_TEST_ASAN
// The sanitizer runtime's own count (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The scenarios live beside this file; RunSipp looks under the SIP stack's test folder.
const char kFolder[] = "../../../Engine/VoIPEngineProvider";

class VoipEngineProviderSippInteropTest : public provtest::ProviderFixture {
 protected:
  void SetUp() override {
    ProviderFixture::SetUp();
    voiptest::UseLoopbackAddress();
    Started();
    _sippPort = qxtest::FreeLoopbackPort(true);
  }
  // The user's call to the kernel peer, answered with provtest::kAnswer and connected: its id;
  // its INVITE in offer.
  int Connected(siptest::KernelPeer& bob, invitetest::Inbox& inbox, std::string* offer) {
    std::string target = "sip:bob@127.0.0.1:" + std::to_string(bob.port);
    int id = 0;
    EXPECT_EQ(_p->CreateSession(1, &id), 0);
    TS_OUTGOING_CALL_INFO info;
    info.toUri = target.c_str();
    info.audioOfferType = 0;
    info.videoOfferType = 0;
    EXPECT_EQ(_p->DialUp(id, &info), 0);
    *offer = inbox.Next("INVITE ");
    EXPECT_FALSE(offer->empty());
    bob.SendTo(_port, provtest::Answer(*offer, "200 OK", bob.port, provtest::kAnswer));
    std::string connected = "voip " + std::to_string(id) + " 1 4 0 -1";
    for (int i = 0; i < 400 && _reports.Last() != connected; ++i) siptest::PumpOnce();
    EXPECT_EQ(_reports.Last(), connected);
    return id;
  }
  int _sippPort = 0;
};

TEST_F(VoipEngineProviderSippInteropTest, DialledCallIsRungAnsweredAndHungUp) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(_sippPort);
  TS_OUTGOING_CALL_INFO info;
  info.toUri = target.c_str();
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  bool hungUp = false;
  EXPECT_EQ(siptest::RunSipp(kFolder, "uas_ring_answer", _sippPort, 0,
                             [&] { EXPECT_EQ(_p->DialUp(id, &info), 0); },
                             [&] {
                               if (!hungUp && _reports.Last() == "voip 1 1 4 0 -1") {
                                 hungUp = _p->HangUp(id, false) == 0;
                               }
                             }),
            0);
  EXPECT_TRUE(hungUp);
  std::vector<std::string> calls;
  for (const auto& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r);
  }
  EXPECT_EQ(calls, std::vector<std::string>({"voip 1 1 3 1 180", "voip 1 1 4 0 -1",
                                             "voip 1 1 5 0 -1", "voip 1 1 7 0 -1"}));
  EXPECT_EQ(_p->CheckSessionValidity(id), -11);
}

TEST_F(VoipEngineProviderSippInteropTest, IncomingCallIsRungAnsweredAndEndedBySipp) {
  bool answered = false;
  EXPECT_EQ(siptest::RunSipp(kFolder, "uac_call_bye", _sippPort, _port, nullptr, [&] {
              if (answered || _reports.Last() != "voip 1 1 1 0 -1") return;
              EXPECT_STREQ(_p->GetCaller(1), "Dave");
              EXPECT_EQ(_p->Ringing(1), 0);
              answered = _p->Answer(1) == 0;
            }),
            0);
  EXPECT_TRUE(answered);
  std::vector<std::string> calls;
  for (const auto& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r);
  }
  EXPECT_EQ(calls, std::vector<std::string>({"voip 1 1 1 0 -1", "voip 1 1 4 0 -1",
                                             "voip 1 1 5 0 -1", "voip 1 1 7 0 -1"}));
  EXPECT_STREQ(_p->GetCaller(1), "") << "removed when closed";
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
}

// Bytes the heap holds for live allocations (AddressSanitizer keeps freed blocks in its
// quarantine, which the process's resident size would count).
size_t HeapInUse() {
#ifdef QX_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The live objects of one call, by the names they count under.
int CallObjects() {
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  int total = 0;
  for (const char* name : {"VoipSession", "InviteSession", "SipDialog", "IServerTrans",
                           "NIServerTrans", "IClientTrans", "NIClientTrans", "SipRequest"}) {
    total += resources->GetCount(name);
  }
  return total;
}

// Calls from sipp that never connect: cancelled while trying, refused with 488 for an offer
// the provider cannot take, and refused for an offer that is no session description and never
// acknowledged. Once their transactions have ended (the clock moved on past Timer H, 64*T1 =
// 32 s, which is also how long the transceivers remember what they received), every call's
// objects are gone and the heap is back where it started; before, the refused and cancelled
// calls stayed with the session manager until its sweep, which each new call put off again.
// The provider keeps no record of them either.
TEST_F(VoipEngineProviderSippInteropTest, CallsThatNeverConnectLeaveNothingOnceEnded) {
  // Our timers run on the test clock: on loopback nothing is lost, so none is needed meanwhile.
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  // As many may ring at once as sipp keeps calls open (-l): none is refused as busy instead.
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  config->SetAutoSave(false);
  config->SetValue("VoIP", "IncomingCallsRinging", "50");
  const char* scenarios[] = {"uac_cancel_ringing", "uac_declined_offer", "uac_unreadable_offer"};
  auto run = [&](const char* scenario, int calls) {
    std::vector<std::string> extra = {"-m", std::to_string(calls), "-r", "200", "-l", "50"};
    EXPECT_EQ(siptest::RunSipp(kFolder, scenario, _sippPort, _port, nullptr, nullptr, extra), 0)
        << scenario;
  };
  // Past Timer H and the transceivers' memory of what came in.
  auto drain = [&] {
    for (int i = 0; i < 340; ++i) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  };
  // The first calls make what the stack keeps for good (pools, codecs, caches).
  for (const char* scenario : scenarios) run(scenario, 20);
  drain();
  int objects = CallObjects();
  size_t heap = HeapInUse();
  for (const char* scenario : scenarios) run(scenario, 500);
  drain();
  EXPECT_EQ(CallObjects(), objects);
  EXPECT_LT(HeapInUse(), heap + 3u * 1024u * 1024u)
      << "heap " << heap << " before, " << HeapInUse() << " after";
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
  config->DeleteValue("VoIP", "IncomingCallsRinging");
}

// A thousand strangers' INVITEs, never cancelled, while the user makes a call: no more than
// eight ring at once (VoIP/IncomingCallsRinging), the rest get 486; each ringing one ends on the
// ring time limit with 480 (the test clock runs on meanwhile), so sipp's thousand calls all
// end. The user's call, dialled once the strangers' calls ring, gets a port of a ten-pair range
// and its audio, and stays up throughout. Before, ten of the strangers' calls rang for good on
// all the pairs, the user's dial-up failed and sipp's calls never ended.
TEST_F(VoipEngineProviderSippInteropTest, StrangersCallsNeverCancelledLeaveTheUsersCallItsPorts) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  const int base = voiptest::MediaPortBase();
  std::vector<int32_t> codecs = {1, 2};
  _VoipMediaInfo narrow = {1, codecs.data(), 2, static_cast<uint16_t>(base),
                           static_cast<uint16_t>(base + 18), 101, false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&narrow));
  siptest::KernelPeer bob(true);
  bob.OnlyFrom(_port);
  invitetest::Inbox inbox(bob);
  int user = 0;
  int mostRinging = 0;
  std::string offer;
  std::vector<std::string> extra = {"-m", "1000", "-r", "500", "-l", "1000"};
  EXPECT_EQ(siptest::RunSipp(kFolder, "uac_never_cancelled", _sippPort, _port, nullptr, [&] {
              int ringing = _p->GetValidSessionCount() - (user != 0 ? 1 : 0);
              mostRinging = std::max(mostRinging, ringing);
              if (user == 0 && ringing == 8) user = Connected(bob, inbox, &offer);
              if (user != 0) QH_TestClockAdvance(250);
            }, extra),
            0);
  ASSERT_NE(user, 0) << "eight strangers' calls rang";
  EXPECT_EQ(mostRinging, 8);
  std::string sdp = provtest::Body(offer);
  size_t audio = sdp.find("m=audio ");
  ASSERT_NE(audio, std::string::npos) << sdp;
  int port = std::stoi(sdp.substr(audio + 8));
  EXPECT_GE(port, base);
  EXPECT_LE(port, base + 18);
  int rang = 0, ended = 0;
  std::string own = "voip " + std::to_string(user) + " ";
  for (const auto& r : _reports.all) {
    if (r.rfind("voip ", 0) != 0 || r.rfind(own, 0) == 0) continue;
    if (r.find(" 1 1 0 -1") != std::string::npos) ++rang;
    if (r.find(" 1 6 0 -1") != std::string::npos) ++ended;
  }
  EXPECT_GE(rang, 8);
  EXPECT_EQ(ended, rang) << "every ringing call ended on the limit";
  EXPECT_EQ(_p->GetValidSessionCount(), 1) << "the user's call alone";
  int state = 0;
  ASSERT_EQ(_p->GetCallState(user, &state), 0);
  EXPECT_EQ(state, 4);
  std::vector<std::string> media;
  for (const auto& r : _reports.all) {
    if (r.rfind("media " + std::to_string(user) + " ", 0) == 0) media.push_back(r);
  }
  EXPECT_EQ(media, std::vector<std::string>({"media " + std::to_string(user) + " 1 1 0 1"}))
      << "its audio flows and is never stopped";
  ASSERT_EQ(_p->HangUp(user, true), 0);
}

// A stranger's flood of INVITEs refused for their unreadable offer and never acknowledged:
// each refusal waits for its ACK until Timer H, and once the waiting ones weigh the most they
// may (32 KB each and the body, 32 MB all told) a new refusal is sent once and kept nowhere.
// The clock stands still, so no refusal's Timer H ends while sipp sends 4,000 INVITEs (250 a
// second, every one handled in full), as many as any rate above 32 a second leaves waiting
// within Timer H's 32 s (1,000 a second twice over). What the refusals keep stops growing: the
// second 2,000 add next to nothing, the user's own call, dialled meanwhile, connects, and
// INVITEs that would ring, from the outbound proxy and from another address, ring. Before,
// every refusal kept about 18 KB of heap until its Timer H; then every new INVITE got 503 past
// the budget, the proxy's calls too.
TEST_F(VoipEngineProviderSippInteropTest, RefusedInvitesNeverAcknowledgedKeepBoundedMemory) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  auto flood = [&](int calls) {
    std::vector<std::string> extra = {"-m", std::to_string(calls), "-r", "250", "-l", "100000"};
    EXPECT_EQ(siptest::RunSipp(kFolder, "uac_unreadable_flood", _sippPort, _port, nullptr,
                               nullptr, extra),
              0);
  };
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  int before = resources->GetCount("IServerTrans");
  flood(20);  // what the stack keeps for good
  qxplatform::LogCaptureClear();  // the test's own copy of the log lines is no one's cost
  // INVITEs with a To tag of no call here, below the budget: each 481 was kept for re-sending
  // until Timer H and weighed nothing in the budget, so 4,000 of them held some 50 MB; now they
  // are answered without a transaction and add next to nothing.
  size_t strays = HeapInUse();
  EXPECT_EQ(siptest::RunSipp(kFolder, "uac_stray_flood", _sippPort, _port, nullptr, nullptr,
                             {"-m", "4000", "-r", "1000", "-l", "100000"}),
            0);
  qxplatform::LogCaptureClear();
  size_t afterStrays = HeapInUse();
  EXPECT_LT(afterStrays > strays ? afterStrays - strays : 0, 4u * 1024u * 1024u)
      << "4,000 INVITEs of no dialog";
  size_t start = HeapInUse();
  flood(2000);
  qxplatform::LogCaptureClear();
  size_t first = HeapInUse();
  int kept = resources->GetCount("IServerTrans") - before;
  EXPECT_LE(kept, 1100) << "32 MB of 32 KB refusals, and the first twenty";

  // The user's call, while the refusals hold all they may.
  siptest::KernelPeer bob(true);
  bob.OnlyFrom(_port);
  invitetest::Inbox inbox(bob);
  std::string offer;
  int user = Connected(bob, inbox, &offer);
  EXPECT_FALSE(inbox.Next("ACK ").empty());

  // INVITEs with a To tag of no call here, while the refusals hold all they may: each is
  // answered 481 with its own tag (RFC 3261 12.2.2), kept nowhere either. A re-INVITE of the
  // user's call still reaches it and is answered 200.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::string n = std::to_string(i);
    bob.SendTo(_port, "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(bob.port) +
               ";branch=z9hG4bKstray" + n + "\r\nMax-Forwards: 70\r\n"
               "From: <sip:eve@example.com>;tag=eve\r\n"
               "To: <sip:alice@example.com>;tag=made" + n + "\r\n"
               "Call-ID: stray" + n + "@127.0.0.1\r\nCSeq: 2 INVITE\r\n"
               "Contact: <sip:eve@127.0.0.1:" + std::to_string(bob.port) +
               ">\r\nContent-Length: 0\r\n\r\n");
    std::string answer = inbox.Next("SIP/2.0 ");
    EXPECT_EQ(answer.substr(0, 12), "SIP/2.0 481 ") << answer;
    EXPECT_EQ(invitetest::Value(answer, "To"), "<sip:alice@example.com>;tag=made" + n);
  }
  std::string dialog = "From: " + invitetest::Value(offer, "To") + ";tag=bt\r\nTo: " +
                       invitetest::Value(offer, "From") + "\r\n" +
                       siptest::Line(offer, "Call-ID") + "\r\nCSeq: 1 ";
  std::string via = "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(bob.port) +
                    ";branch=z9hG4bKreuser";
  bob.SendTo(_port, "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n" +
             via + "\r\nMax-Forwards: 70\r\n" + dialog + "INVITE\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(bob.port) +
             ">\r\nContent-Type: application/sdp\r\nContent-Length: " +
             std::to_string(strlen(provtest::kAnswer)) + "\r\n\r\n" + provtest::kAnswer);
  std::string reAnswer;
  for (int i = 0; i < 400 && reAnswer.empty(); ++i) {
    siptest::PumpOnce();
    reAnswer = inbox.Next("SIP/2.0 200 ", "1 INVITE");
  }
  ASSERT_FALSE(reAnswer.empty()) << "the re-INVITE of the user's call answered 200";
  bob.SendTo(_port, "ACK sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n" + via +
             "ack\r\nMax-Forwards: 70\r\nFrom: " + invitetest::Value(offer, "To") +
             ";tag=bt\r\nTo: " + invitetest::Value(reAnswer, "To") + "\r\n" +
             siptest::Line(offer, "Call-ID") + "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n");

  flood(2000);
  qxplatform::LogCaptureClear();
  size_t second = HeapInUse();

  EXPECT_LT(first - start, 40u * 1024u * 1024u) << "the first 2,000";
  EXPECT_LT(second > first ? second - first : 0, 4u * 1024u * 1024u) << "the second 2,000";
  EXPECT_LE(resources->GetCount("IServerTrans") - before, kept + 2);
  ASSERT_EQ(_p->HangUp(user, true), 0);
  std::string bye = inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  bob.SendTo(_port, "SIP/2.0 200 OK\r\n" + siptest::Line(bye, "Via") + "\r\n" +
                        siptest::Line(bye, "From") + "\r\n" + siptest::Line(bye, "To") + "\r\n" +
                        siptest::Line(bye, "Call-ID") + "\r\n" + siptest::Line(bye, "CSeq") +
                        "\r\nContent-Length: 0\r\n\r\n");
  // INVITEs that would ring, while the refusals hold all they may: from the outbound proxy's
  // address and port, and from another address, each is handled as ever and rings (100, then
  // reported to the application), none is refused 503; declined, each gets its 486 (the
  // proxy's sent again until acknowledged, the other's kept nowhere).
  // (Last: the proxy then routes the user's requests.)
  siptest::KernelPeer proxy(true);
  proxy.OnlyFrom(_port);
  invitetest::Inbox proxyInbox(proxy);
  std::string proxyUri = "sip:127.0.0.1:" + std::to_string(proxy.port) + ";lr";
  ASSERT_TRUE(SipStackManager::Get()->SetOutboundProxy(proxyUri.c_str()));
  struct Caller {
    siptest::KernelPeer* peer;
    invitetest::Inbox* inbox;
    const char* name;
  } const callers[] = {{&proxy, &proxyInbox, "proxy"}, {&bob, &inbox, "other"}};
  for (const Caller& c : callers) {
    SCOPED_TRACE(c.name);
    std::string at = "127.0.0.1:" + std::to_string(c.peer->port);
    size_t reports = _reports.all.size();
    c.peer->SendTo(_port, "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP " + at + ";branch=z9hG4bKrings" + c.name +
                   "\r\nMax-Forwards: 70\r\nFrom: <sip:eve@example.com>;tag=eve\r\n"
                   "To: <sip:alice@example.com>\r\nCall-ID: rings" + c.name +
                   "@127.0.0.1\r\nCSeq: 1 INVITE\r\nContact: <sip:eve@" + at +
                   ">\r\nContent-Type: application/sdp\r\nContent-Length: " +
                   std::to_string(strlen(provtest::kOffer)) + "\r\n\r\n" + provtest::kOffer);
    std::string answer = c.inbox->Next("SIP/2.0 ");
    EXPECT_EQ(answer.substr(0, 12), "SIP/2.0 100 ") << answer;
    int id = 0;
    for (int i = 0; i < 400 && id == 0; ++i) {
      for (size_t r = reports; r < _reports.all.size() && id == 0; ++r) {
        const std::string& one = _reports.all[r];
        if (one.size() > 14 && one.compare(one.size() - 9, 9, " 1 1 0 -1") == 0) {
          id = std::stoi(one.substr(5));
        }
      }
      if (id == 0) siptest::PumpOnce();
    }
    ASSERT_NE(id, 0) << "rung";
    ASSERT_EQ(_p->Deny(id, 486, nullptr, true), 0);
    EXPECT_FALSE(c.inbox->Next("SIP/2.0 486 ").empty());
  }
  // Past Timer H: every refusal kept is gone.
  for (int i = 0; i < 340; ++i) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  EXPECT_EQ(resources->GetCount("IServerTrans"), before);
}

// A stranger's INVITEs that name us in a Via below their own (a loop, by the transport's check):
// each is answered 482 without a transaction and costs no line of its own, so none is kept for
// re-sending until Timer H. Before, every 482 was sent as a reliable answer and kept, about 12
// KB of heap each, outside any budget (4,000 of them held some 46 MB), and each wrote an ERROR
// line.
TEST_F(VoipEngineProviderSippInteropTest, LoopedInvitesKeepNothing) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  auto flood = [&](int calls) {
    EXPECT_EQ(siptest::RunSipp(kFolder, "uac_loop_flood", _sippPort, _port, nullptr, nullptr,
                               {"-m", std::to_string(calls), "-r", "1000", "-l", "100000"}),
              0);
  };
  flood(20);
  qxplatform::LogCaptureClear();
  size_t start = HeapInUse();
  flood(4000);
  size_t lines = 0;
  for (const qxplatform::LogLine& line : qxplatform::LogCaptureLines()) {
    if (line.text.find("Loop!!") != std::string::npos) ++lines;
  }
  qxplatform::LogCaptureClear();
  size_t after = HeapInUse();
  EXPECT_LT(after > start ? after - start : 0, 4u * 1024u * 1024u);
  EXPECT_LE(lines, 2u) << "a line a while, not one each";
}

}  // namespace
