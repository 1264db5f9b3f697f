// Hold, resume and call type change of a connected call against the kernel peer: the
// direction attributes of RFC 3264 8.4 (sendonly to hold, inactive when already held,
// recvonly to resume then), the peer's re-offers classified and answered, 491 while our own
// request is pending (RFC 3261 14.2) and its re-try after the back-off of 14.1, and the change
// between audio and video in both directions.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "QH_TestClock.h"
#include "VoipCallFixtures.h"
#include "VoipTestUtil.h"

namespace {

using invitetest::Value;
using siptest::Line;
using voiptest::Body;
using voiptest::FirstLine;
using voiptest::kAnswer;
using voiptest::Logged;
using voiptest::Text;

std::string AudioLine(const std::string& sdp) {
  size_t m = sdp.find("m=audio");
  if (m == std::string::npos) return "";
  size_t next = sdp.find("m=", m + 2);
  return sdp.substr(m, next == std::string::npos ? std::string::npos : next - m);
}

// The SDP line that begins with prefix, without its line end ("" when none).
std::string SdpLine(const std::string& sdp, const std::string& prefix) {
  size_t at = sdp.find("\r\n" + prefix);
  if (at == std::string::npos) return "";
  size_t end = sdp.find("\r\n", at + 2);
  return sdp.substr(at + 2, end - at - 2);
}

// RFC 3264 6.1: the answer to an offer that changes the call to video takes the offered video
// format as offered (H.264 with its fmtp), on its own port, and keeps the audio line inactive.
std::string VideoAnswer(const std::string& offer) {
  size_t v = offer.find("m=video ");
  if (v == std::string::npos) return "";
  std::string section = offer.substr(v);
  std::string format = section.substr(8);
  format = format.substr(format.find(' ') + 1);  // past the port
  format = format.substr(format.find(' ') + 1);  // past the profile
  std::string pt = format.substr(0, format.find_first_of(" \r"));
  std::string rtpmap = SdpLine(section, "a=rtpmap:" + pt + " ");
  std::string fmtp = SdpLine(section, "a=fmtp:" + pt + " ");
  return "v=0\r\no=bob 2890844527 2890844532 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
         "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=inactive\r\n"
         "m=video 49174 RTP/AVP " + pt + "\r\n" + rtpmap + "\r\n" +
         (fmtp.empty() ? "" : fmtp + "\r\n");
}

const char kHeldAnswer[] =
    "v=0\r\no=bob 2890844527 2890844528 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
const char kPeerHolds[] =
    "v=0\r\no=bob 2890844527 2890844529 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n";
const char kPeerResumes[] =
    "v=0\r\no=bob 2890844527 2890844530 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n";
const char kPeerAddsVideo[] =
    "v=0\r\no=bob 2890844527 2890844531 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
    "m=video 49174 RTP/AVP 99\r\na=rtpmap:99 H264/90000\r\na=sendrecv\r\n";

class VoipHoldTest : public voiptest::OutgoingCallFixture {
 protected:
  void SetUp() override {
    OutgoingCallFixture::SetUp();
    std::vector<int32_t> codecs = {1, 2, 0x1000};
    _VoipMediaInfo both = {4, codecs.data(), 3, 50000, 60000, 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&both));
    Connect();
  }
  void TearDown() override {
    _config->DeleteValue("VoIP", "HoldWithAnyAddr");
    OutgoingCallFixture::TearDown();
  }
  // A re-INVITE of the peer with its own CSeq numbers.
  std::string PeerReInvite(int cseq, const std::string& sdp) {
    std::string m = "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                    ";branch=z9hG4bKre" + std::to_string(cseq) + "\r\nMax-Forwards: 70\r\n"
                    "From: " + Value(_invite, "To") + ";tag=bt\r\nTo: " + Value(_invite, "From") +
                    "\r\n" + Line(_invite, "Call-ID") + "\r\nCSeq: " + std::to_string(cseq) +
                    " INVITE\r\nContact: <" + _uri + ">\r\nContent-Type: application/sdp\r\n"
                    "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    _bob.SendTo(_port, m);
    return m;
  }
  void PeerAck(const std::string& reInvite) {
    std::string cseq = Value(reInvite, "CSeq");
    _bob.SendTo(_port, "ACK sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bKack" +
                cseq.substr(0, cseq.find(' ')) + "\r\nMax-Forwards: 70\r\n" +
                Line(reInvite, "From") + "\r\n" + Line(reInvite, "To") + "\r\n" +
                Line(reInvite, "Call-ID") + "\r\nCSeq: " + cseq.substr(0, cseq.find(' ')) +
                " ACK\r\nContent-Length: 0\r\n\r\n");
  }
};

TEST_F(VoipHoldTest, OwnHoldOffersSendonlyAndResumeSendrecv) {
  EXPECT_FALSE(_call->Hold(1, "INVITE", 0));
  EXPECT_TRUE(Logged("Can't hold with offer type SendRecv!"));
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  EXPECT_FALSE(_call->Hold(0, "INVITE", 0)) << "one request at a time";
  std::string hold = _inbox.Next("INVITE ");
  ASSERT_FALSE(hold.empty());
  EXPECT_EQ(FirstLine(hold), "INVITE " + _uri + " SIP/2.0");
  EXPECT_NE(AudioLine(Body(hold)).find("a=sendonly"), std::string::npos) << Body(hold);
  RespondTo(hold, "200 OK", kHeldAnswer);
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 0 200"}));
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  ASSERT_TRUE(_call->Hold(0, "INVITE", 0));
  std::string resume = _inbox.Next("INVITE ");
  EXPECT_NE(AudioLine(Body(resume)).find("a=sendrecv"), std::string::npos) << Body(resume);
  RespondTo(resume, "200 OK", kAnswer);
  PumpUntil(2);
  EXPECT_EQ(_status.events.back(), "hold 2 200");
}

TEST_F(VoipHoldTest, HoldWithAnyAddressOffersTheUnspecifiedAddress) {
  _config->SetValue("VoIP", "HoldWithAnyAddr", "1");
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  std::string hold = _inbox.Next("INVITE ");
  EXPECT_NE(Body(hold).find("c=IN IP4 0.0.0.0\r\n"), std::string::npos) << Body(hold);
}

TEST_F(VoipHoldTest, PeerHoldAndResumeAreAnsweredAndReported) {
  std::string hold = PeerReInvite(1, kPeerHolds);
  std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
  ASSERT_FALSE(ok.empty());
  EXPECT_NE(AudioLine(Body(ok)).find("a=recvonly"), std::string::npos) << Body(ok);
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 4 4294967295"}));
  EXPECT_TRUE(_call->IsCallHold());
  PeerAck(hold);
  // Held by the peer: our own hold offers inactive (RFC 3264 8.4).
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  std::string ours = _inbox.Next("INVITE ");
  EXPECT_NE(AudioLine(Body(ours)).find("a=inactive"), std::string::npos) << Body(ours);
  // Our hold is pending: the peer's re-offer meets 491.
  PeerReInvite(2, kPeerResumes);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 491").empty());
}

TEST_F(VoipHoldTest, PeerResumeReportsKindFive) {
  PeerAck(PeerReInvite(1, kPeerHolds));
  ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "1 INVITE").empty());
  std::string resume = PeerReInvite(2, kPeerResumes);
  ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "2 INVITE").empty());
  EXPECT_EQ(_status.events,
            std::vector<std::string>({"hold 4 4294967295", "hold 5 4294967295"}));
  EXPECT_FALSE(_call->IsCallHold());
}

// A re-offer whose last audio line is disabled (port 0), as a secure call's re-offers keep their
// clear alternative (RFC 3264 section 8): the live line's direction says hold or resume.
TEST_F(VoipHoldTest, PeerHoldAndResumeBesideADisabledLineAreReadFromTheLiveLine) {
  const std::string head = "v=0\r\no=bob 2890844527 28908445%02d IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
  const std::string disabled = "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=sendrecv\r\n";
  auto offer = [&](int version, const char* direction) {
    char origin[160];
    snprintf(origin, sizeof origin, head.c_str(), version);
    return std::string(origin) + "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=" + direction + "\r\n" +
           disabled;
  };
  PeerAck(PeerReInvite(1, offer(40, "sendonly")));
  ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "1 INVITE").empty());
  EXPECT_TRUE(_call->IsCallHold());
  PeerAck(PeerReInvite(2, offer(41, "sendrecv")));
  ASSERT_FALSE(_inbox.Next("SIP/2.0 200", "2 INVITE").empty());
  EXPECT_EQ(_status.events, std::vector<std::string>({"hold 4 4294967295", "hold 5 4294967295"}));
  EXPECT_FALSE(_call->IsCallHold());
}

TEST_F(VoipHoldTest, PeerAddingVideoIsOfferedAndAcceptedOnAck) {
  std::string change = PeerReInvite(1, kPeerAddsVideo);
  for (int i = 0; i < 300 && _status.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(_status.events, std::vector<std::string>({"type-incoming 4"}));
  EXPECT_EQ(_inbox.Peek().find("SIP/2.0 200"), std::string::npos) << "waits for the user";
  ASSERT_TRUE(_call->AnswerCallTypeChanging(nullptr));
  std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
  EXPECT_NE(Body(ok).find("m=video "), std::string::npos) << Body(ok);
  PeerAck(change);
  for (int i = 0; i < 300 && _status.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_status.events.back(), "type-changed 4");
  EXPECT_EQ(_call->GetCallType(), 4);
}

// RFC 3261 9.2: the peer's CANCEL of its re-INVITE ends that transaction alone (200 to the
// CANCEL, 487 to the re-INVITE); the call stays up, registered, and can still be hung up.
TEST_F(VoipHoldTest, PeerCancelOfItsReInviteLeavesTheCallUp) {
  std::string change = PeerReInvite(1, kPeerAddsVideo);
  for (int i = 0; i < 300 && _status.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(_status.events, std::vector<std::string>({"type-incoming 4"}));
  std::string cancel = "CANCEL" + FirstLine(change).substr(6) + "\r\n" + Line(change, "Via") +
                       "\r\nMax-Forwards: 70\r\n" + Line(change, "From") + "\r\n" +
                       Line(change, "To") + "\r\n" + Line(change, "Call-ID") +
                       "\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n";
  _bob.SendTo(_port, cancel);
  EXPECT_FALSE(_inbox.Next("SIP/2.0 200", "1 CANCEL").empty());
  EXPECT_FALSE(_inbox.Next("SIP/2.0 487", "1 INVITE").empty());
  for (int i = 0; i < 300 && _status.events.size() < 2; ++i) siptest::PumpOnce();
  EXPECT_EQ(_status.events, std::vector<std::string>({"type-incoming 4", "type-canceled"}));
  EXPECT_GE(VoipManager::Get()->FindSession(_call.Get()), 0);
  EXPECT_EQ(_call->GetConnectionState(), 1);
  EXPECT_EQ(_call->GetCallTypeChangeState(), 0);
  ASSERT_TRUE(_call->HangUp(true));
  EXPECT_FALSE(_inbox.Next("BYE ").empty());
}

TEST_F(VoipHoldTest, PeerCallTypeChangeDeniedCarriesTheReason) {
  EXPECT_FALSE(_call->AnswerCallTypeChanging(nullptr));
  EXPECT_TRUE(Logged("No Re-INVITE has been received!"));
  PeerReInvite(1, kPeerAddsVideo);
  for (int i = 0; i < 300 && _status.events.empty(); ++i) siptest::PumpOnce();
  ASSERT_TRUE(_call->DenyCallTypeChanging(488, "busy"));
  std::string refused = _inbox.Next("SIP/2.0 488");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(Value(refused, "Reason"), "Q.850 ;cause=21 ;text=\"busy\"");
  EXPECT_EQ(_call->GetCallTypeChangeState(), 0);
}

TEST_F(VoipHoldTest, OwnChangeToVideoOffersInactiveAudio) {
  VRefPtr<IVParam> change = voiptest::NewParam();
  change->SetValue("VP_CallType", 2);
  ASSERT_TRUE(_call->ChangeCallType(change.Get()));
  std::string offer = _inbox.Next("INVITE ");
  std::string body = Body(offer);
  EXPECT_NE(AudioLine(body).find("a=inactive"), std::string::npos) << body;
  ASSERT_NE(body.find("m=video "), std::string::npos) << body;
  RespondTo(offer, "200 OK", VideoAnswer(body));
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"type-changed 2"}));
  EXPECT_EQ(_call->GetCallType(), 2);
}

// RFC 3264 5 / RFC 3261 14.2: a re-INVITE without SDP asks us for an offer in the 2xx.
TEST_F(VoipHoldTest, ReInviteWithoutOfferGetsOneInTheAnswer) {
  PeerReInvite(1, "");
  std::string ok = _inbox.Next("SIP/2.0 200", "1 INVITE");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(Value(ok, "Content-Type"), "application/sdp");
  EXPECT_NE(AudioLine(Body(ok)).find("m=audio "), std::string::npos) << Body(ok);
  EXPECT_EQ(_call->GetNegotiator()->GetNegoState(), 1) << "the ACK brings the answer";
}

class VoipHoldRetryTest : public VoipHoldTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(8000000);
    VoipHoldTest::SetUp();
  }
  void TearDown() override {
    VoipHoldTest::TearDown();
    QH_TestClockRemove();
  }
  // Past the longest back-off of the owner of the Call-ID (4 s).
  void PassTheBackOff() {
    for (int t = 0; t < 4100; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
};

// RFC 3261 14.1: the owner of the Call-ID tries again after 2.1 to 4 s.
TEST_F(VoipHoldRetryTest, HoldRefused491IsSentAgainAfterTheBackOff) {
  ASSERT_TRUE(_call->Hold(1, "INVITE", 4));
  std::string hold = _inbox.Next("INVITE ");
  RespondTo(hold, "491 Request Pending", "");
  for (int i = 0; i < 100; ++i) siptest::PumpOnce();
  EXPECT_TRUE(_status.events.empty()) << "queued, not reported";
  EXPECT_EQ(_call->GetHoldRequestState(), 0);
  for (int t = 0; t < 2000; t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  EXPECT_EQ(_inbox.Peek().find("INVITE sip:"), std::string::npos);
  for (int t = 0; t < 2000; t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  std::string again = _inbox.Next("INVITE ");
  ASSERT_FALSE(again.empty());
  EXPECT_NE(AudioLine(Body(again)).find("a=sendonly"), std::string::npos) << Body(again);
  EXPECT_EQ(_call->GetHoldRequestState(), 1);
}

// RFC 3261 14.1: the request that met 491 is the one tried again, here our change to video:
// the same change goes out after the back-off and its answer reports the change, not a resume.
TEST_F(VoipHoldRetryTest, CallTypeChangeRefused491IsSentAgainAsTheSameChange) {
  VRefPtr<IVParam> change = voiptest::NewParam();
  change->SetValue("VP_CallType", 2);
  ASSERT_TRUE(_call->ChangeCallType(change.Get()));
  std::string first = _inbox.Next("INVITE ");
  RespondTo(first, "491 Request Pending", "");
  PassTheBackOff();
  EXPECT_TRUE(_status.events.empty()) << "queued, not reported";
  std::string again = _inbox.Next("INVITE ");
  ASSERT_FALSE(again.empty());
  std::string body = Body(again);
  EXPECT_NE(AudioLine(body).find("a=inactive"), std::string::npos) << body;
  ASSERT_NE(body.find("m=video "), std::string::npos) << body;
  EXPECT_NE(Value(again, "CSeq"), Value(first, "CSeq"));
  EXPECT_EQ(_call->GetHoldRequestState(), 0) << "not a resume";
  RespondTo(again, "200 OK", VideoAnswer(body));
  PumpUntil(1);
  EXPECT_EQ(_status.events, std::vector<std::string>({"type-changed 2"}));
  EXPECT_EQ(_call->GetCallType(), 2);
}

// The same for our session refresh, by re-INVITE or by UPDATE (RFC 3311 5.1): it goes again
// as a refresh by the same method, not as a resume.
TEST_F(VoipHoldRetryTest, RefreshRefused491IsSentAgainAsARefresh) {
  for (std::string method : {"INVITE", "UPDATE"}) {
    ASSERT_TRUE(_call->SessionRefresh(method.c_str())) << method;
    std::string first = _inbox.Next(method + " ");
    ASSERT_FALSE(first.empty()) << method;
    RespondTo(first, "491 Request Pending", "");
    PassTheBackOff();
    std::string again = _inbox.Next(method + " ");
    ASSERT_FALSE(again.empty()) << method;
    EXPECT_NE(AudioLine(Body(again)).find("a=sendrecv"), std::string::npos) << Body(again);
    EXPECT_EQ(_call->GetHoldRequestState(), 0) << "not a resume; " << method;
    RespondTo(again, "200 OK", kAnswer);
    for (int i = 0; i < 200; ++i) siptest::PumpOnce();
    EXPECT_TRUE(_status.events.empty()) << method << ": " << _status.events[0];
    // The retry counter lets every other 491 go unqueued; the next one starts afresh.
    _call->GetPendingSender().Clear();
  }
}

}  // namespace
