// Answers of the peer that refuse some of what we offered in a connected call, against the
// kernel peer: a video stream added by a call type change and rejected with port 0 (RFC 3264
// 6) leaves the call up as the audio call it is; a clear answer to our secure hold by UPDATE
// (RFC 3311) ends the call as the same answer to a re-INVITE does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProviderCallFixture.h"

namespace {

using invitetest::Value;
using provtest::Body;
using siptest::Line;

const std::string kHead =
    "v=0\r\no=bob 2890844527 2890844528 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";

const char kKey[] = "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
const std::string kSecureAudio = std::string("m=audio 49172 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n") +
                                 "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + kKey + "\r\n";

class VoipEngineProviderRefusedMediaTest : public provtest::CallFixture {
 protected:
  void Pump(const std::string& prefix) {
    for (int i = 0; i < 400 && _reports.Last().rfind(prefix, 0) != 0; ++i) siptest::PumpOnce();
  }
  // Audio and video configured, clear or secure (the audio call's offer too).
  void Media(bool secure) {
    std::vector<int32_t> codecs = {1, 2, 0x1000};
    _VoipMediaInfo both = {4, codecs.data(), 3, 50000, 60000, 101, secure};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&both));
    _VoipMediaInfo audio = {1, codecs.data(), 2, 50000, 60000, 101, secure};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
  }
  // No BYE of the call whose request is given came; the call then ended by us (the peer's 200 to
  // our BYE), for the next case.
  void GoesOnUntilWeHangUp(int id, const std::string& request) {
    const std::string bye = _inbox.Arrived("BYE ");
    EXPECT_TRUE(bye.empty() || Value(bye, "Call-ID") != Value(request, "Call-ID")) << "the call goes on: " << bye;
    ASSERT_EQ(_p->HangUp(id, false), 0);
    std::string ours;
    for (int i = 0; i < 5 && (ours.empty() || Value(ours, "Call-ID") != Value(request, "Call-ID")); ++i) {
      ours = _inbox.Next("BYE ");
    }
    ASSERT_EQ(Value(ours, "Call-ID"), Value(request, "Call-ID"));
    RespondTo(ours, "200 OK", "");
    Pump("voip " + std::to_string(id) + " 1 7");
    _reports.all.clear();
  }
  // A secure audio call dialled and answered in SRTP: its INVITE.
  std::string SecureCall(int* id) {
    std::vector<int32_t> codecs = {1};
    _VoipMediaInfo secure = {1, codecs.data(), 1, 50000, 60000, 101, true};
    EXPECT_TRUE(VoipManager::Get()->SetMediaInfo(&secure));
    std::string invite = DialOut(id);
    EXPECT_NE(Body(invite).find(" RTP/SAVP "), std::string::npos) << Body(invite);
    const std::string connected = "voip " + std::to_string(*id) + " 1 4 0 -1";
    _bob.SendTo(_port, provtest::Answer(invite, "200 OK", _bob.port, kHead + kSecureAudio));
    Pump(connected);
    EXPECT_EQ(_reports.Last(), connected) << ::testing::PrintToString(_reports.all);
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
    TS_CALL_AUDIO_NEGO_INFO audio;
    EXPECT_EQ(_p->GetAudioNegoInfo(*id, &audio), 0);
    EXPECT_NE(audio.cryptoSuite, 0) << "the call went secure";
    _reports.all.clear();
    return invite;
  }
  // The same, then put on hold by re-INVITE (2) or UPDATE (1): the hold request, with sendonly.
  std::string HeldSecureCall(int method, int* id, std::string* invite) {
    *invite = SecureCall(id);
    EXPECT_EQ(_p->Hold(*id, method), 0);
    std::string hold = _inbox.Next(method == 2 ? "INVITE " : "UPDATE ");
    EXPECT_NE(Body(hold).find("a=sendonly"), std::string::npos) << Body(hold);
    return hold;
  }
  // An audio call dialled and answered with audio, to which we add video (call type 4) and the
  // peer answers with answer: the call stays up (the 200 acknowledged, no BYE), and the
  // application hears the media report ("type audio video" usable) and the type change with
  // type; the call ended by us after.
  void AddVideo(const std::string& audio, const std::string& answer, const std::string& media, int type) {
    int id = 0;
    std::string invite = DialOut(&id);
    const std::string call = "voip " + std::to_string(id);
    _bob.SendTo(_port, provtest::Answer(invite, "200 OK", _bob.port, kHead + audio));
    Pump(call + " 1 4 0 -1");
    ASSERT_EQ(_reports.Last(), call + " 1 4 0 -1") << ::testing::PrintToString(_reports.all);
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    _reports.all.clear();
    ASSERT_EQ(_p->ChangeCallType(id, 4), 0);
    std::string offer = _inbox.Next("INVITE ");
    ASSERT_NE(Body(offer).find("m=video "), std::string::npos) << Body(offer);
    RespondTo(offer, "200 OK", kHead + answer);
    Pump(call + " " + std::to_string(type) + " 4 12");
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
    EXPECT_EQ(_reports.all, std::vector<std::string>({call + " 1 4 9 -1", "media " + std::to_string(id) + " " + media + " 1",
                                                      call + " " + std::to_string(type) + " 4 12 -1"}));
    TS_CALL_AUDIO_NEGO_INFO negotiated;
    EXPECT_EQ(_p->GetAudioNegoInfo(id, &negotiated), 0);
    GoesOnUntilWeHangUp(id, offer);
  }
};

// We add video to an audio call; the peer rejects the stream (RFC 3264 6: port 0, whatever
// formats the line lists: a static type we did not offer, a dynamic one without rtpmap, or our
// own H.264): the answer is taken, the 200 acknowledged and the call stays up with its audio, no
// BYE; the application hears an audio call in the media report and in the type change. A peer
// that takes the stream gives an audio and video call.
TEST_F(VoipEngineProviderRefusedMediaTest, AVideoStreamTheAnswerRejectsLeavesTheCallUpAsAudio) {
  const std::string audio = "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n";
  struct Case {
    const char* what;
    const char* video;
    const char* media;  // call type, audio usable, video usable
    int type;
  } const cases[] = {
      {"static 34, not offered", "m=video 0 RTP/AVP 34\r\n", "1 1 0", 1},
      {"dynamic 99 without rtpmap", "m=video 0 RTP/AVP 99\r\n", "1 1 0", 1},
      {"our H.264 with its rtpmap", "m=video 0 RTP/AVP 103\r\na=rtpmap:103 H264/90000\r\n", "1 1 0", 1},
      {"our H.264 taken",
       "m=video 49174 RTP/AVP 103\r\na=rtpmap:103 H264/90000\r\n"
       "a=fmtp:103 profile-level-id=42A016;packetization-mode=1\r\na=sendrecv\r\n",
       "4 1 1", 4},
  };
  Media(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddVideo(audio, audio + c.video, c.media, c.type);
  }
}

// On a secure call each kind is offered twice, secure then clear (RFC 3264 5.1 alternatives),
// and answered with one line taken and the other at port 0: a kind is in the call when any of
// its lines is taken. Video taken on its secure line gives audio and video; both video lines at
// port 0 give audio.
TEST_F(VoipEngineProviderRefusedMediaTest, OnASecureCallAKindIsInTheCallWhenAnyOfItsLinesIsTaken) {
  const std::string audio = kSecureAudio + "m=audio 0 RTP/AVP 0\r\n";
  const std::string secureVideo = std::string("m=video 49174 RTP/SAVP 103\r\na=rtpmap:103 H264/90000\r\n") +
                                  "a=fmtp:103 profile-level-id=42A016;packetization-mode=1\r\n"
                                  "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + kKey + "\r\na=sendrecv\r\n";
  struct Case {
    const char* what;
    std::string video;
    const char* media;
    int type;
  } const cases[] = {
      {"video taken on its secure line", secureVideo + "m=video 0 RTP/AVP 103\r\n", "4 1 1", 4},
      {"both video lines at port 0", "m=video 0 RTP/SAVP 103\r\nm=video 0 RTP/AVP 103\r\n", "1 1 0", 1},
  };
  Media(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddVideo(audio, audio + c.video, c.media, c.type);
  }
}

// A secure call we put on hold, by re-INVITE (2) or by UPDATE (1). A peer that answers in clear
// (the secure line at port 0, the clear one taken) has its answer refused, and since its media
// follow the answer it gave, the session ends with BYE (RFC 3261 13.2.2.4), after an ACK for the
// re-INVITE's 2xx: either way the application hears the call end (disconnected with the media
// error, then closed), never "hold failed" on a call left up in clear. The legitimate twin, a
// secure answer (the secure line taken, recvonly, the clear one at port 0), holds the call by
// either method, and the call goes on.
TEST_F(VoipEngineProviderRefusedMediaTest, OurSecureHoldEndsOnAClearAnswerAndHoldsOnASecureOneByReInviteOrByUpdate) {
  struct Case {
    const char* what;
    std::string answer;
    bool ends;
  } const cases[] = {
      {"clear answer", "m=audio 0 RTP/SAVP 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n", true},
      {"secure answer", kSecureAudio + "a=recvonly\r\nm=audio 0 RTP/AVP 0\r\n", false},
  };
  for (const Case& c : cases) {
    for (int method : {2, 1}) {
      SCOPED_TRACE(std::string(c.what) + (method == 2 ? " to INVITE" : " to UPDATE"));
      int id = 0;
      std::string invite;
      const std::string hold = HeldSecureCall(method, &id, &invite);
      ASSERT_FALSE(hold.empty());
      const std::string call = "voip " + std::to_string(id) + " 1 ";
      RespondTo(hold, "200 OK", kHead + c.answer);
      if (!c.ends) {
        Pump(call + "4 3 ");
        EXPECT_EQ(_reports.Last(), call + "4 3 200") << ::testing::PrintToString(_reports.all);
        GoesOnUntilWeHangUp(id, invite);
        continue;
      }
      if (method == 2) {
        ASSERT_FALSE(_inbox.Next("ACK ").empty());
      }
      std::string bye = _inbox.Next("BYE ");
      ASSERT_FALSE(bye.empty()) << "the refused answer ends the session";
      EXPECT_EQ(Value(bye, "Call-ID"), Value(invite, "Call-ID"));
      RespondTo(bye, "200 OK", "");
      Pump(call + "7 ");
      std::vector<std::string> calls;
      for (const std::string& r : _reports.all) {
        if (r.rfind("voip ", 0) == 0) calls.push_back(r.substr(0, r.rfind(' ')));
      }
      // Disconnected with the media error, then closed: no hold outcome in between or after.
      EXPECT_EQ(calls, std::vector<std::string>({call + "5 23", call + "7 0"})) << ::testing::PrintToString(_reports.all);
      EXPECT_EQ(_p->HangUp(id, false), VOIP_ENGINE_INVALID_CALL) << "the call is over";
      _reports.all.clear();
    }
  }
}

// The kinds of a description's lines in order, each with its port or 0: "audio video0".
std::string Lines(const std::string& body) {
  std::string kinds;
  for (size_t at = body.find("m="); at != std::string::npos; at = body.find("\nm=", at + 1)) {
    const size_t from = body[at] == 'm' ? at + 2 : at + 3;
    const std::string kind = body.substr(from, body.find(' ', from) - from);
    const bool off = body.compare(body.find(' ', from), 3, " 0 ") == 0;
    kinds += (kinds.empty() ? "" : " ") + kind + (off ? "0" : "");
  }
  return kinds;
}

// After the peer rejected the video we added, the audio call's hold and resume offers keep the
// video line in its place at port 0 (RFC 3264 8: a re-offer has every line of the one before,
// a rejected stream stays rejected), by re-INVITE and by UPDATE; the peer that answers the held
// audio recvonly with the video still at port 0 holds the call, and it resumes the same way. A
// type change the peer refused leaves the exchange in force as it was.
TEST_F(VoipEngineProviderRefusedMediaTest, OurOffersAfterARejectedVideoKeepItsLineAtPortZero) {
  const std::string audio = "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const char* const rejected[] = {"m=video 0 RTP/AVP 34\r\n", "m=video 0 RTP/AVP 103\r\na=rtpmap:103 H264/90000\r\n"};
  Media(false);
  // A connected audio call of ours, and the offer of its ChangeCallType(id, 4).
  int id = 0;
  std::string invite, call, offer;
  auto offerVideo = [&] {
    invite = DialOut(&id);
    call = "voip " + std::to_string(id) + " 1 ";
    _bob.SendTo(_port, provtest::Answer(invite, "200 OK", _bob.port, kHead + audio + "a=sendrecv\r\n"));
    Pump(call + "4 0 -1");
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    ASSERT_EQ(_p->ChangeCallType(id, 4), 0);
    offer = _inbox.Next("INVITE ");
    ASSERT_EQ(Lines(Body(offer)), "audio video") << Body(offer);
  };
  for (const char* video : rejected) {
    for (int method : {2, 1}) {
      SCOPED_TRACE(std::string(video) + (method == 2 ? " by INVITE" : " by UPDATE"));
      ASSERT_NO_FATAL_FAILURE(offerVideo());
      RespondTo(offer, "200 OK", kHead + audio + "a=sendrecv\r\n" + video);
      Pump(call + "4 12");
      ASSERT_FALSE(_inbox.Next("ACK ").empty());
      _reports.all.clear();
      const char* request = method == 2 ? "INVITE " : "UPDATE ";
      ASSERT_EQ(_p->Hold(id, method), 0);
      const std::string hold = _inbox.Next(request);
      EXPECT_EQ(Lines(Body(hold)), "audio video0") << Body(hold);
      RespondTo(hold, "200 OK", kHead + audio + "a=recvonly\r\n" + video);
      Pump(call + "4 3 ");
      EXPECT_EQ(_reports.Last(), call + "4 3 200") << ::testing::PrintToString(_reports.all);
      if (method == 2) {
        ASSERT_FALSE(_inbox.Next("ACK ").empty());
      }
      ASSERT_EQ(_p->Resume(id, method), 0);
      const std::string resume = _inbox.Next(request);
      EXPECT_EQ(Lines(Body(resume)), "audio video0") << Body(resume);
      _reports.all.clear();
      RespondTo(resume, "200 OK", kHead + audio + "a=sendrecv\r\n" + video);
      Pump(call + "4 5 ");
      EXPECT_EQ(_reports.Last(), call + "4 5 200") << ::testing::PrintToString(_reports.all);
      if (method == 2) {
        ASSERT_FALSE(_inbox.Next("ACK ").empty());
      }
      GoesOnUntilWeHangUp(id, invite);
    }
  }
  // The twin: a type change the peer refuses (488) leaves the exchange in force audio only, and
  // the hold offer has its one line, no video line the peer never answered.
  ASSERT_NO_FATAL_FAILURE(offerVideo());
  _reports.all.clear();
  RespondTo(offer, "488 Not Acceptable Here", "");
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  Pump(call + "4 13");
  ASSERT_EQ(_reports.Last(), call + "4 13 488") << ::testing::PrintToString(_reports.all);
  ASSERT_EQ(_p->Hold(id, 2), 0);
  const std::string hold = _inbox.Next("INVITE ");
  EXPECT_EQ(Lines(Body(hold)), "audio") << Body(hold);
  RespondTo(hold, "200 OK", kHead + audio + "a=recvonly\r\n");
  Pump(call + "4 3 ");
  EXPECT_EQ(_reports.Last(), call + "4 3 200") << ::testing::PrintToString(_reports.all);
  ASSERT_FALSE(_inbox.Next("ACK ").empty());
  GoesOnUntilWeHangUp(id, invite);
}

}  // namespace
