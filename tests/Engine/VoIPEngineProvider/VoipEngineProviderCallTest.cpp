// Calls driven by call identifier against a kernel UDP socket on loopback playing the remote
// party: an incoming INVITE becomes call 1 in state 1, is rung (180, RFC 3261 13.3.1.1), given
// session progress (183 with a text/plain body, or the call-waiting Alert-Info of TS 24.615
// 4.5.2 while another call is connected), answered with the MMTel Contact tag and the local
// ICE lines before the first media line, acknowledged, ended by the peer's BYE (RFC 3261 15.1)
// and removed when closed; denial with 486 (RFC 3261 21.4.24) and hang-up refusals; INFO in a
// call reported and answered 200 (RFC 6086 4.2.2), MESSAGE left to the call engine's 488; an
// outgoing call dialled by identifier with the MMTel Accept-Contact (RFC 3841) and
// P-Preferred-Service (RFC 6050), its answer read back as negotiated audio (RFC 3264 6).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ProviderCallFixture.h"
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

}  // namespace
