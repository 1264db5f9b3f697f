// Calls driven by call identifier against a kernel UDP socket on loopback playing the remote
// party: an incoming INVITE becomes call 1 in state 1, is rung (180, RFC 3261 13.3.1.1), given
// session progress (183 with a text/plain body, or the call-waiting Alert-Info of TS 24.615
// 4.5.2 while another call is connected), answered with the MMTel Contact tag and the local
// ICE lines before the first media line, acknowledged, ended by the peer's BYE (RFC 3261 15.1)
// and removed when closed; denial with 486 (RFC 3261 21.4.24) and hang-up refusals; INFO in a
// call reported and answered 200 (RFC 6086 4.2.2), MESSAGE left to the call engine's 488; an
// outgoing call dialled by identifier with the MMTel Accept-Contact (RFC 3841) and
// P-Preferred-Service (RFC 6050), its answer read back as negotiated audio (RFC 3264 6); an
// answer whose Record-Route cannot be read acknowledged and ended with BYE (RFC 3261 13.2.2.4).
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "BaseApi/IVResourceManager.h"
#include "ProviderCallFixture.h"
#include "QH_Time.h"
#include "TestPeers.h"
#include "TovraApi/TsImsApiTypes.h"

namespace {

using invitetest::Value;
using provtest::Logged;
using siptest::Line;

using VoipEngineProviderCallTest = provtest::CallFixture;
using provtest::Body;
using provtest::Tag;
using provtest::Answer;
using provtest::kAnswer;

// Pumps until the report came, among any others in whatever order (bounded).
bool ReportCameTo(const provtest::Reports& reports, const std::string& report) {
  for (int i = 0; i < 2000; ++i) {
    if (std::find(reports.all.begin(), reports.all.end(), report) != reports.all.end()) {
      return true;
    }
    siptest::PumpOnce();
  }
  return false;
}

TEST_F(VoipEngineProviderCallTest, IncomingCallIsRungAnsweredAndEndedByThePeer) {
  std::string invite = Arrive("p1");
  ASSERT_EQ(_reports.all, std::vector<std::string>({"voip 1 1 1 0 -1"}));
  EXPECT_EQ(std::string(_p->GetCaller(1)), "Bob");
  EXPECT_EQ(std::string(_p->GetRemoteContact(1)), "Bob");
  EXPECT_EQ(std::string(_p->GetIceRemoteDescriptions(1)), "a=kice-ufrag:Rf9\r\n");
  int state = 0;
  ASSERT_EQ(_p->GetCallState(1, &state), 0);
  EXPECT_EQ(state, 1);

  ASSERT_EQ(_p->Ringing(1), 0);
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(Value(ringing, "Alert-Info"), "") << "no other call is connected";

  EXPECT_EQ(_p->SetIceLocalDescriptions(1, "a=kice-ufrag:Lc1\r\n"), 0);
  ASSERT_EQ(_p->Answer(1), 0);
  std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  EXPECT_NE(Value(ok, "Contact").find(
                ";+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\""),
            std::string::npos)
      << Value(ok, "Contact");
  std::string sdp = Body(ok);
  size_t ice = sdp.find("a=kice-ufrag:Lc1\r\n");
  ASSERT_NE(ice, std::string::npos) << sdp;
  EXPECT_LT(ice, sdp.find("m=audio")) << "ICE lines go before the first media line";
  // Answered audio can flow; video was not offered.
  EXPECT_EQ(_reports.Last(), "media 1 1 1 0 1");

  std::string tag = Tag(Value(ok, "To"));
  _bob.SendTo(_port, InDialog("ACK", invite, tag, 1));
  PumpUntil(3);
  EXPECT_EQ(_reports.Last(), "voip 1 1 4 0 -1");

  _reports.all.clear();
  _bob.SendTo(_port, InDialog("BYE", invite, tag, 2));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "2 BYE").empty());
  PumpUntil(3);
  EXPECT_EQ(_reports.all, std::vector<std::string>(
                              {"media 1 1 0 0 1", "voip 1 1 5 0 -1", "voip 1 1 7 0 -1"}));
  EXPECT_EQ(_p->CheckSessionValidity(1), -11);
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
}

TEST_F(VoipEngineProviderCallTest, DenyAnswers486ReportsDisconnectedAndRemovesTheCall) {
  Arrive("p2");
  _reports.all.clear();
  EXPECT_EQ(_p->HangUp(1, false), -17) << "a call that was never answered is denied";
  EXPECT_TRUE(Logged("Fail to HangUp"));
  ASSERT_EQ(_p->Deny(1, 486, "Busy Here", false), 0);
  std::string busy = _inbox.Next("SIP/2.0 486");
  EXPECT_FALSE(busy.empty());
  EXPECT_EQ(_reports.all, std::vector<std::string>({"voip 1 1 5 0 -1"}));
  EXPECT_EQ(_p->CheckSessionValidity(1), -11);
}

TEST_F(VoipEngineProviderCallTest, DenyWithoutCallbackRemovesSilently) {
  Arrive("p3");
  _reports.all.clear();
  ASSERT_EQ(_p->Deny(1, 603, nullptr, true), 0);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 603").empty());
  EXPECT_TRUE(_reports.all.empty());
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
}

TEST_F(VoipEngineProviderCallTest, SessionProgressSendsTheTextAsPlainBodyOnALoneCall) {
  Arrive("p4");
  ASSERT_EQ(_p->SessionProgress(1, "a=kice-ufrag:Lc2"), 0);
  std::string progress = _inbox.Next("SIP/2.0 183");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(Value(progress, "Content-Type"), "text/plain");
  EXPECT_EQ(Body(progress), "a=kice-ufrag:Lc2");
  ASSERT_EQ(_p->SessionProgress(1, nullptr), 0);
  progress = _inbox.Next("SIP/2.0 183");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(Body(progress), "");
  EXPECT_EQ(Value(progress, "Alert-Info"), "");
}

// The ICE lines reach the peer whole; the log shows them without the password's value.
TEST_F(VoipEngineProviderCallTest, SessionProgressLogsTheIceLinesWithoutThePassword) {
  Arrive("p4b");
  const char lines[] = "a=kice-ufrag:Lc2\r\na=kice-pwd:pw-never-logged\r\n";
  qxplatform::LogCaptureClear();
  ASSERT_EQ(_p->SessionProgress(1, lines), 0);
  std::string progress = _inbox.Next("SIP/2.0 183");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(Body(progress), lines);
  EXPECT_TRUE(Logged("SessionProgress, call id: 1, candidate: a=kice-ufrag:Lc2\\r\\na=kice-pwd:\\r\\n"))
      << qxplatform::LogCaptureDump();
  EXPECT_FALSE(qxplatform::LogCaptureContains("", "pw-never-logged")) << qxplatform::LogCaptureDump();
}

TEST_F(VoipEngineProviderCallTest, SecondCallWhileOneIsConnectedRingsAsCallWaiting) {
  std::string first = Arrive("p5");
  Connect(1, first);
  ASSERT_EQ(_reports.Last(), "voip 1 1 4 0 -1");
  Arrive("p6");
  ASSERT_EQ(_reports.Last(), "voip 2 1 1 0 -1");
  ASSERT_EQ(_p->Ringing(2), 0);
  std::string ringing = _inbox.Next("SIP/2.0 180");
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(Value(ringing, "Alert-Info"), "<urn:alert:service:call-waiting>");
  ASSERT_EQ(_p->SessionProgress(2, "dropped text"), 0);
  std::string progress = _inbox.Next("SIP/2.0 183");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(Value(progress, "Alert-Info"), "<urn:alert:service:call-waiting>");
  EXPECT_EQ(Body(progress), "");
}

TEST_F(VoipEngineProviderCallTest, HangUpOfAConnectedCallStopsMediaThenReportsOnce) {
  std::string invite = Arrive("p7");
  Connect(1, invite);
  _reports.all.clear();
  ASSERT_EQ(_p->HangUp(1, false), 0);
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
  EXPECT_EQ(_reports.all, std::vector<std::string>({"media 1 1 0 0 1", "voip 1 1 5 0 -1"}));
}

TEST_F(VoipEngineProviderCallTest, AnswerSideCommandsCheckTheCall) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(_p->Answer(id), -14);
  EXPECT_TRUE(Logged("VoipSession is NULL"));
  EXPECT_EQ(_p->Ringing(99), -11);
  EXPECT_EQ(_p->HangUp(id, false), -14);
  // A description for no call is refused, not reported as set.
  EXPECT_EQ(_p->SetIceLocalDescriptions(99, "a=x"), -11) << "unknown id, text not empty";
  EXPECT_EQ(_p->SetIceLocalDescriptions(99, ""), -11);
  EXPECT_EQ(_p->SetIceLocalDescriptions(id, ""), -1);
  EXPECT_EQ(_p->GetResponseContent(99), nullptr);
}

TEST_F(VoipEngineProviderCallTest, InfoInACallIsReportedAndAnsweredMessageIsNot) {
  std::string invite = Arrive("p8");
  std::string tag = Connect(1, invite);
  _reports.all.clear();
  std::string info = InDialog("INFO", invite, tag, 2);
  const std::string body = "Signal=5\r\nDuration=160\r\n";
  info.replace(info.find("Content-Length: 0"), 17,
               "Content-Type: application/dtmf-relay\r\nContent-Length: " +
                   std::to_string(body.size()));
  _bob.SendTo(_port, info + body);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "2 INFO").empty());
  EXPECT_EQ(_reports.all, std::vector<std::string>({"notify 1 0 " + body}));
  _bob.SendTo(_port, InDialog("MESSAGE", invite, tag, 3));
  EXPECT_FALSE(_inbox.Next("SIP/2.0 488", "3 MESSAGE").empty());
}

TEST_F(VoipEngineProviderCallTest, OutgoingCallIsDialledAlertsConnectsAndReadsBackItsAudio) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  ASSERT_EQ(_p->SetIceLocalDescriptions(id, "a=kice-ufrag:Lc3\r\n"), 0);
  std::string target = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
  TS_OUTGOING_CALL_INFO info;
  info.publicUri = "sip:alice@example.com";
  info.toUri = target.c_str();
  info.displayName = "Alice A";
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  ASSERT_EQ(_p->DialUp(id, &info), 0);
  std::string invite = _inbox.Next("INVITE ");
  ASSERT_FALSE(invite.empty());
  EXPECT_EQ(Value(invite, "Accept-Contact"),
            "*;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  EXPECT_EQ(Value(invite, "P-Preferred-Service"), "urn:urn-7:3gpp-service.ims.icsi.mmtel");
  // The stack writes the list with ", " (RFC 3261 7.3.1).
  EXPECT_EQ(Value(invite, "Accept"),
            "application/sdp, application/3gpp-ims+xml, application/resource-lists+xml");
  std::string offer = Body(invite);
  ASSERT_NE(offer.find("a=kice-ufrag:Lc3\r\n"), std::string::npos) << offer;
  EXPECT_LT(offer.find("a=kice-ufrag:Lc3"), offer.find("m=audio"));
  EXPECT_EQ(std::string(_p->GetRemoteContact(id)), target);
  EXPECT_EQ(std::string(_p->GetCaller(id)), "sip:alice@example.com");
  EXPECT_EQ(_p->DialUp(id, &info), -14) << "dialled once";

  _bob.SendTo(_port, Answer(invite, "180 Ringing", _bob.port));
  PumpUntil(2);
  EXPECT_EQ(_reports.Last(), "voip 1 1 3 1 180");
  _bob.SendTo(_port, Answer(invite, "200 OK", _bob.port, kAnswer));
  PumpUntil(4);
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  // Before the answer the call engine reports media that cannot flow yet.
  EXPECT_EQ(_reports.all, std::vector<std::string>({"media 1 1 0 0 0", "voip 1 1 3 1 180",
                                                    "media 1 1 1 0 1", "voip 1 1 4 0 -1"}));
  EXPECT_EQ(std::string(_p->GetIceRemoteDescriptions(id)), "a=kice-ufrag:Bb7\r\n");

  TS_CALL_AUDIO_NEGO_INFO audio;
  memset(&audio, 0xAB, sizeof(audio));
  ASSERT_EQ(_p->GetAudioNegoInfo(id, &audio), 0);
  EXPECT_EQ(audio.payloadType, 0);
  EXPECT_EQ(audio.codec, 1) << "PCMU";
  EXPECT_EQ(audio.remotePort, 49172);
  EXPECT_EQ(audio.localPort, std::stoi(offer.substr(offer.find("m=audio ") + 8)));
  EXPECT_EQ(audio.ipVersion, 4);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(memcmp(audio.remoteAddr, loopback, 4), 0);
  EXPECT_EQ(memcmp(audio.localAddr, loopback, 4), 0);
  EXPECT_EQ(audio.remoteAddr[4], 0xAB) << "an IPv4 address writes 4 bytes";
  EXPECT_EQ(audio.send, 1);
  EXPECT_EQ(audio.receive, 1);
  EXPECT_EQ(_p->GetAudioNegoInfo(99, &audio), -11);
}

// A call the user has not answered takes no transfer (RFC 3515 5: a REFER the recipient does
// not authorise is refused): a REFER in the early dialog, from the caller of a ringing call or
// from the callee of an alerting one, gets 403 and nothing goes to its target; the call rings on
// and the application hears nothing of it.
TEST_F(VoipEngineProviderCallTest, ReferInTheEarlyDialogIsRefusedAndNothingIsDialled) {
  for (bool incoming : {true, false}) {
    SCOPED_TRACE(incoming ? "incoming call rung" : "outgoing call alerting");
    siptest::KernelPeer carol(true);
    carol.OnlyFrom(_port);
    invitetest::Inbox carolInbox(carol);
    std::string referTo = "Refer-To: <sip:carol@127.0.0.1:" + std::to_string(carol.port) + ">\r\n";
    std::string refer;
    int id = 0;
    if (incoming) {
      std::string invite = Arrive("er1");
      id = 1;  // the first call
      ASSERT_EQ(_p->Ringing(id), 0);
      std::string ringing = _inbox.Next("SIP/2.0 180");
      ASSERT_FALSE(ringing.empty());
      refer = InDialog("REFER", invite, Tag(Value(ringing, "To")), 2);
    } else {
      std::string invite = DialOut(&id);
      ASSERT_FALSE(invite.empty());
      _bob.SendTo(_port, Answer(invite, "180 Ringing", _bob.port));
      PumpUntil(_reports.all.size() + 1);
      // The callee's request: From and To of the INVITE swapped, its own tag in From.
      refer = "REFER sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
              ";branch=z9hG4bKearlyrefer\r\nMax-Forwards: 70\r\nFrom: " + Value(invite, "To") +
              ";tag=bt\r\nTo: " + Value(invite, "From") + "\r\n" + Line(invite, "Call-ID") +
              "\r\nCSeq: 5 REFER\r\nContent-Length: 0\r\n\r\n";
    }
    refer.insert(refer.find("Content-Length: "), referTo + "Contact: <sip:bob@127.0.0.1:" +
                                                     std::to_string(_bob.port) + ">\r\n");
    _reports.all.clear();
    _bob.SendTo(_port, refer);
    std::string refused = _inbox.Next("SIP/2.0 ", Value(refer, "CSeq"));
    EXPECT_EQ(refused.substr(0, 12), "SIP/2.0 403 ") << refused;
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    EXPECT_EQ(carolInbox.Arrived("INVITE "), "") << "nothing is dialled";
    EXPECT_EQ(_inbox.Arrived("NOTIFY "), "");
    EXPECT_TRUE(_reports.all.empty()) << ::testing::PrintToString(_reports.all);
    int state = 0;
    ASSERT_EQ(_p->GetCallState(id, &state), 0);
    EXPECT_EQ(state, incoming ? 1 : 3) << "the call rings on";
    if (incoming) {
      ASSERT_EQ(_p->Deny(id, 486, nullptr, true), 0);
    } else {
      ASSERT_EQ(_p->HangUp(id, true), 0);
    }
    for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  }
}

// An incoming call nobody answers ends on the ring time limit (VoIP/IncomingCallRingTime, 120 s
// by default): its INVITE is refused with 480 (RFC 3261 21.4.18) and the application hears the
// call cancelled, as when the caller gives up. Not a moment before.
TEST_F(VoipEngineProviderCallTest, IncomingCallNobodyAnswersEndsOnTheRingTimeLimitWith480) {
  struct Case {
    const char* setting;
    int seconds;
  } const cases[] = {{nullptr, 120}, {"30", 30}};
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    if (c.setting) IBaseApi::GetBaseFactory()->GetConfig()->SetValue("VoIP", "IncomingCallRingTime", c.setting);
    _reports.all.clear();
    std::string invite = Arrive("rt" + std::to_string(c.seconds));
    ++id;
    ASSERT_EQ(_reports.Last(), "voip " + std::to_string(id) + " 1 1 0 -1");
    ASSERT_EQ(_p->Ringing(id), 0);
    ASSERT_FALSE(_inbox.Next("SIP/2.0 180").empty());
    auto advance = [](int ms) {
      for (; ms > 0; ms -= 500) {
        QH_TestClockAdvance(500);
        siptest::PumpOnce();
      }
    };
    advance(c.seconds * 1000 - 1000);
    EXPECT_EQ(_inbox.Arrived("SIP/2.0 480"), "") << "rings on below the limit";
    int state = 0;
    ASSERT_EQ(_p->GetCallState(id, &state), 0);
    EXPECT_EQ(state, 1);
    advance(1500);
    std::string refused = _inbox.Arrived("SIP/2.0 480");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(Value(refused, "CSeq"), "1 INVITE");
    EXPECT_EQ(_reports.Last(), "voip " + std::to_string(id) + " 1 6 0 -1");
    EXPECT_EQ(_p->CheckSessionValidity(id), -11);
    // RFC 3261 17.1.1.3: the ACK of a final error response.
    std::string ack = "ACK sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n" +
                      Line(invite, "Via") + "\r\nMax-Forwards: 70\r\n" + Line(invite, "From") +
                      "\r\n" + Line(refused, "To") + "\r\n" + Line(invite, "Call-ID") +
                      "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n";
    while (!_inbox.Arrived("SIP/2.0 480").empty()) {
    }
    _bob.SendTo(_port, ack);
    for (int i = 0; i < 20; ++i) siptest::PumpOnce();
    advance(10000);  // Timer G would have sent it again meanwhile
    EXPECT_EQ(_inbox.Arrived("SIP/2.0 480"), "") << "acknowledged, not sent again";
  }
}

// A ring time limit longer than a timer's milliseconds reach (about 24.8 days) is the longest
// one: the call rings on, where the milliseconds overflowed and the call was refused at once.
TEST_F(VoipEngineProviderCallTest, ARingTimeLimitBeyondTheTimersReachLetsTheCallRing) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  config->SetValue("VoIP", "IncomingCallRingTime", "4000000");
  Arrive("rt-long");
  ASSERT_EQ(_reports.Last(), "voip 1 1 1 0 -1");
  ASSERT_EQ(_p->Ringing(1), 0);
  for (int ms = 0; ms < 130000; ms += 500) {
    QH_TestClockAdvance(500);
    siptest::PumpOnce();
  }
  EXPECT_EQ(_inbox.Arrived("SIP/2.0 480"), "");
  int state = 0;
  ASSERT_EQ(_p->GetCallState(1, &state), 0);
  EXPECT_EQ(state, 1);
  config->SetValue("VoIP", "IncomingCallRingTime", "120");
}

// The number of incoming calls ringing at once is bounded (VoIP/IncomingCallsRinging, 8 by
// default): an INVITE beyond it is refused with 486 (RFC 3261 21.4.24) before it is a call or
// holds media ports. A ringing call also may not take the last ports of the range: with ten
// audio pairs and room for twenty ringing calls, nine ring and the tenth gets 486. Either way
// the user's own call still gets its port.
TEST_F(VoipEngineProviderCallTest, IncomingCallsBeyondTheRingingBoundGet486AndTheUsersCallItsPort) {
  struct Case {
    const char* setting;
    int ringing;
  } const cases[] = {{nullptr, 8}, {"3", 3}, {"20", 9}};
  const int base = voiptest::MediaPortBase();
  std::vector<int32_t> codecs = {1, 2};
  _VoipMediaInfo narrow = {1, codecs.data(), 2, static_cast<uint16_t>(base),
                           static_cast<uint16_t>(base + 18), 101, false};  // ten pairs
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&narrow));
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ringing);
    if (c.setting) IBaseApi::GetBaseFactory()->GetConfig()->SetValue("VoIP", "IncomingCallsRinging", c.setting);
    std::vector<int> ringing;
    for (int i = 0; i < c.ringing; ++i) {
      Arrive("rb" + std::to_string(c.ringing) + "x" + std::to_string(i));
      ringing.push_back(++id);
      // Under load a report of an earlier call may come after this one's: wait for this one.
      ASSERT_TRUE(ReportCameTo(_reports, "voip " + std::to_string(id) + " 1 1 0 -1"));
    }
    int calls = resources->GetCount("VoipSession");
    size_t reports = _reports.all.size();
    _bob.SendTo(_port, Invite("rb" + std::to_string(c.ringing) + "over"));
    std::string busy = _inbox.Next("SIP/2.0 486");
    ASSERT_FALSE(busy.empty());
    for (int i = 0; i < 20; ++i) siptest::PumpOnce();
    EXPECT_EQ(_reports.all.size(), reports) << "no call for the application";
    EXPECT_EQ(resources->GetCount("VoipSession"), calls) << "no call kept";
    EXPECT_EQ(_p->GetValidSessionCount(), c.ringing);

    std::string invite = Dialled(&id);
    std::string sdp = Body(invite);
    size_t audio = sdp.find("m=audio ");
    ASSERT_NE(audio, std::string::npos) << sdp;
    int port = std::stoi(sdp.substr(audio + 8));
    EXPECT_GE(port, base);
    EXPECT_LE(port, base + 18);
    EXPECT_TRUE(ReportCameTo(_reports, "voip " + std::to_string(id) + " 1 4 0 -1"));
    EXPECT_NE(std::find(_reports.all.begin(), _reports.all.end(),
                        "media " + std::to_string(id) + " 1 1 0 1"),
              _reports.all.end())
        << "its audio can flow";

    for (int each : ringing) ASSERT_EQ(_p->Deny(each, 486, nullptr, true), 0);
    ASSERT_EQ(_p->HangUp(id, true), 0);
    RespondTo(_inbox.Next("BYE "), "200 OK", "");
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
    _reports.all.clear();
  }
}

TEST_F(VoipEngineProviderCallTest, DialUpChecksItsRequestInOrder) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  EXPECT_EQ(_p->DialUp(id, nullptr), -13);
  EXPECT_TRUE(Logged("outgoingCallInfo is null"));
  TS_OUTGOING_CALL_INFO info;
  EXPECT_EQ(_p->DialUp(id, &info), -12) << "offer types 4 from the constructor";
  info.audioOfferType = 0;
  info.videoOfferType = 3;
  info.sdpType = 2;
  EXPECT_EQ(_p->DialUp(id, &info), -12);
  EXPECT_TRUE(Logged("SDP Type of the type not supported."));
  info.sdpType = 0;
  EXPECT_EQ(_p->DialUp(99, &info), -11);
  EXPECT_EQ(_p->DialUp(id, &info), -13);
  EXPECT_TRUE(Logged("toUri is empty"));
  EXPECT_TRUE(Logged("Ice Descriptions must be set!"));
  _p->Init();
  EXPECT_EQ(_p->DialUp(id, nullptr), -13) << "before the readiness check";
  EXPECT_EQ(_p->DialUp(id, &info), -3);
}

// A secure call we put on hold whose peer answers our re-offer in clear (the secure line at
// port 0, the clear one taken): the answer is refused, and since the peer's media follow the
// answer it gave, the 2xx is acknowledged and the session ended with BYE (RFC 3261 13.2.2.4).
// The application hears the call end, never a held call on top of it.
TEST_F(VoipEngineProviderCallTest, ClearAnswerToOurSecureHoldReInviteEndsTheCallWithBye) {
  std::vector<int32_t> codecs = {1};
  _VoipMediaInfo secure = {1, codecs.data(), 1, 50000, 60000, 101, true};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&secure));
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  _target = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
  TS_OUTGOING_CALL_INFO info;
  info.toUri = _target.c_str();
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  ASSERT_EQ(_p->DialUp(id, &info), 0);
  std::string invite = _inbox.Next("INVITE ");
  ASSERT_NE(Body(invite).find(" RTP/SAVP "), std::string::npos) << Body(invite);
  const std::string key = "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
  const std::string head =
      "v=0\r\no=bob 2890844527 2890844527 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
  _bob.SendTo(_port, Answer(invite, "200 OK", _bob.port,
                            head + "m=audio 49172 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                                   "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + key + "\r\n"));
  for (int i = 0; i < 400 && _reports.Last() != "voip 1 1 4 0 -1"; ++i) siptest::PumpOnce();
  ASSERT_EQ(_reports.Last(), "voip 1 1 4 0 -1") << ::testing::PrintToString(_reports.all);
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  TS_CALL_AUDIO_NEGO_INFO audio;
  ASSERT_EQ(_p->GetAudioNegoInfo(id, &audio), 0);
  ASSERT_NE(audio.cryptoSuite, 0) << "the call went secure";
  _reports.all.clear();

  ASSERT_EQ(_p->Hold(id, 2), 0);
  std::string hold = _inbox.Next("INVITE ");
  ASSERT_FALSE(hold.empty());
  RespondTo(hold, "200 OK", head + "m=audio 0 RTP/SAVP 0\r\nm=audio 49172 RTP/AVP 0\r\n"
                                   "a=rtpmap:0 PCMU/8000\r\na=recvonly\r\n");
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty()) << "the refused 2xx ends the session";
  RespondTo(bye, "200 OK", "");
  for (int i = 0; i < 400 && _reports.Last().rfind("voip 1 1 7 ", 0) != 0; ++i) siptest::PumpOnce();
  std::vector<std::string> calls;
  for (const std::string& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r.substr(0, r.rfind(' ')));
  }
  // Disconnected with the media error, then closed: no held call in between or after.
  EXPECT_EQ(calls, std::vector<std::string>({"voip 1 1 5 23", "voip 1 1 7 0"}))
      << ::testing::PrintToString(_reports.all);
  EXPECT_EQ(_p->HangUp(id, false), VOIP_ENGINE_INVALID_CALL) << "the call is over";
}

// A 200 to our INVITE whose Record-Route cannot be read whole leaves no route set to use (RFC
// 3261 12.1.2 takes the list whole): the call is not kept, so the 200 is acknowledged and the
// dialog ended with BYE (13.2.2.4), both to its Contact with no Route; the application hears the
// call disconnected once, as an answer it could not use (502), then closed. The same 200 sent
// again gets the ACK again, and no second BYE.
TEST_F(VoipEngineProviderCallTest, AnswerWithAnUnreadableRecordRouteIsAcknowledgedAndEndedWithBye) {
  int id = 0;
  std::string invite = DialOut(&id);
  ASSERT_FALSE(invite.empty());
  _bob.SendTo(_port, Answer(invite, "180 Ringing", _bob.port));
  for (int i = 0; i < 400 && _reports.Last() != "voip 1 1 3 1 180"; ++i) siptest::PumpOnce();
  ASSERT_EQ(_reports.Last(), "voip 1 1 3 1 180");
  _reports.all.clear();

  std::string ok = Answer(invite, "200 OK", _bob.port, kAnswer);
  ok.insert(ok.find("Contact: "),
            "Record-Route: <sip:p0.example.com;lr>, <sip:[1::2::3];lr>, "
            "<sip:p2.example.com;lr>\r\n");
  _bob.SendTo(_port, ok);
  const std::string contact = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
  const std::string cseq = Value(invite, "CSeq");
  const std::string number = cseq.substr(0, cseq.find(' '));
  std::string ack = _inbox.Next("ACK ");
  ASSERT_FALSE(ack.empty()) << "the 200 is acknowledged";
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty()) << "the call the 200 made is ended";
  struct Sent {
    const char* method;
    const std::string& text;
    std::string cseq;
  };
  for (const Sent& sent : {Sent{"ACK", ack, number + " ACK"},
                           Sent{"BYE", bye, std::to_string(std::stoi(number) + 1) + " BYE"}}) {
    SCOPED_TRACE(sent.method);
    EXPECT_EQ(sent.text.substr(0, sent.text.find("\r\n")),
              std::string(sent.method) + " " + contact + " SIP/2.0");
    EXPECT_EQ(sent.text.find("\r\nRoute:"), std::string::npos) << sent.text;
    EXPECT_EQ(Value(sent.text, "CSeq"), sent.cseq);
    EXPECT_EQ(Value(sent.text, "Call-ID"), Value(invite, "Call-ID"));
    EXPECT_EQ(Tag(Value(sent.text, "To")), "bt");
  }

  _bob.SendTo(_port, ok);
  EXPECT_EQ(_inbox.Next("ACK "), ack) << "the 200 sent again is acknowledged again";
  RespondTo(bye, "200 OK", "");
  for (int i = 0; i < 400 && _reports.Last().rfind("voip 1 1 7 ", 0) != 0; ++i) siptest::PumpOnce();
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  EXPECT_EQ(_inbox.Arrived("BYE "), "") << "one BYE";
  std::vector<std::string> calls;
  for (const std::string& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r);
  }
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(_reports.all);
  EXPECT_EQ(calls[0], "voip 1 1 5 21 502");
  EXPECT_EQ(calls[1].rfind("voip 1 1 7 0 ", 0), 0u) << calls[1];
  EXPECT_EQ(_p->HangUp(id, false), VOIP_ENGINE_INVALID_CALL) << "the call is over";
}

// The port our 200 names stays ours while the 200 waits for its ACK and until the application
// takes the negotiated audio to start its media: another program cannot bind it meanwhile,
// sharing (SO_REUSEADDR) or not, and the media's own bind (no sharing) then succeeds.
TEST_F(VoipEngineProviderCallTest, ThePortOfOurAnswerIsHeldUntilTheMediaTakeIt) {
  std::string invite = Arrive("hold1");
  ASSERT_EQ(_p->Answer(1), 0);
  std::string ok = _inbox.Next("SIP/2.0 200");
  std::string sdp = Body(ok);
  size_t at = sdp.find("m=audio ");
  ASSERT_NE(at, std::string::npos) << sdp;
  const int port = std::stoi(sdp.substr(at + 8));
  for (int p : {port, port + 1}) {
    for (bool shared : {false, true}) {
      int fd = qxtest::HoldUdp(p, true, shared);
      EXPECT_LT(fd, 0) << "port " << p << " of our 200 taken before the ACK" << (shared ? ", shared" : "");
      if (fd >= 0) close(fd);
      else EXPECT_EQ(errno, EADDRINUSE) << "port " << p;
    }
  }
  _bob.SendTo(_port, InDialog("ACK", invite, Tag(Value(ok, "To")), 1));
  for (int i = 0; i < 400 && _reports.Last() != "voip 1 1 4 0 -1"; ++i) siptest::PumpOnce();
  ASSERT_EQ(_reports.Last(), "voip 1 1 4 0 -1");
  int fd = qxtest::HoldUdp(port, true, false);
  EXPECT_LT(fd, 0) << "taken once connected, before the media start";
  if (fd >= 0) close(fd);
  TS_CALL_AUDIO_NEGO_INFO audio;
  ASSERT_EQ(_p->GetAudioNegoInfo(1, &audio), 0);
  ASSERT_EQ(audio.localPort, port);
  // The media bind the negotiated address and port, as the media engine does.
  for (int p : {port, port + 1}) {
    int media = qxtest::HoldLoopbackUdp(p);
    EXPECT_GE(media, 0) << "the media cannot bind port " << p << ": " << strerror(errno);
    if (media >= 0) close(media);
  }
}

// An INVITE that finds none of our media ports free is our shortage, not a fault of its
// offer: 503 with Retry-After (RFC 3261 21.5.4), not 488.
TEST_F(VoipEngineProviderCallTest, NoMediaPortLeftIsAnswered503) {
  const int base = qxtest::FreeLoopbackBlock(2);
  ASSERT_GT(base, 0);
  int other = qxtest::HoldLoopbackUdp(base);
  ASSERT_GE(other, 0) << strerror(errno);
  std::vector<int32_t> codecs = {1, 2};
  _VoipMediaInfo one = {1, codecs.data(), 2, static_cast<uint16_t>(base), static_cast<uint16_t>(base), 101, false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&one));
  _bob.SendTo(_port, Invite("short1"));
  std::string refused = _inbox.Next("SIP/2.0 5");
  close(other);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.rfind("SIP/2.0 503 ", 0), 0u) << refused;
  EXPECT_NE(Value(refused, "Retry-After"), "") << refused;
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
}

}  // namespace
