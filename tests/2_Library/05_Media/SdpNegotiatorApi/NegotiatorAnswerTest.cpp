// Offers received and the answers built for them, worked by hand after RFC 3264 s.6 and s.10
// (documentation addresses), RFC 4568 crypto lines, RFC 4733 telephone events and RFC 3389
// comfort noise.
#include <gtest/gtest.h>

#include "BaseApi/IVConfig.h"
#include "NegotiatorTestUtil.h"

using namespace negotest;

namespace {

struct Answerer {
  Answerer() {
    SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(97, AUDIO_CODEC_AMR, "AMR/8000"),
                                      Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
    n.SetAudioFormat(audio, 2);
    SDP_MEDIA_FORMAT_VIDEO video[] = {
        Video(34, VIDEO_CODEC_H263, "H263/90000", FRAME_QCIF, {FRAME_QCIF, FRAME_CIF})};
    n.SetVideoFormat(video, 1);
  }
  // RecvOffer then CreateAnswer; the answer's sections, or "" when the offer is refused.
  std::string Answer(const std::string& offerMedia, SDP_MEDIA_FORMAT& f, int& result,
                     bool audio = true, bool video = true, const char* connection = "c=IN IP4 192.0.2.2\r\n") {
    VRefPtr<ISdp> offer = Remote(offerMedia, connection);
    if (n.RecvOffer(offer.Get()) != 0) {
      result = -2;
      return "";
    }
    EXPECT_EQ(n.GetNegoState(), 2);
    VRefPtr<ISdp> answer = Local("192.0.2.1");
    result = n.CreateAnswer(answer.Get(), f, audio, video);
    return Sections(answer.Get());
  }
  CNegotiator n;
};

const char kAmrOffer[] =
    "m=audio 49170 RTP/AVP 96 0 8\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=1\r\n"
    "a=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n";

TEST(NegotiatorAnswerTest, RemoteOrderTakesTheRenumberedAmrLocalOrderPcmu) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  EXPECT_EQ(a.Answer(kAmrOffer, f, r),
            Crlf({"m=audio 40000 RTP/AVP 96", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendrecv",
                  "a=rtpmap:96 AMR/8000", "a=fmtp:96 mode-set=7;octet-align=1", "a=ptime:20",
                  "a=maxptime:60"}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(a.n.GetNegoState(), 3);
  EXPECT_EQ(f.audio.payloadType, 96);
  EXPECT_EQ(f.audio.codecId, AUDIO_CODEC_AMR);
  EXPECT_EQ(f.audio.transportType, 0);
  EXPECT_EQ(f.audio.transportAddr.remotePort, 49170);
  EXPECT_EQ(f.audio.transportAddr.localPort, 40000);
  EXPECT_TRUE(Ipv4Is(f.audio.transportAddr.remoteAddr, 192, 0, 2, 2));
  EXPECT_TRUE(Ipv4Is(f.audio.transportAddr.localAddr, 192, 0, 2, 1));

  Answerer local;
  local.n.SetAudioNegoPriority(NEGO_PRIORITY_LOCAL);
  SDP_MEDIA_FORMAT g;
  EXPECT_EQ(local.Answer(kAmrOffer, g, r),
            Crlf({"m=audio 40000 RTP/AVP 0", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendrecv",
                  "a=rtpmap:0 PCMU/8000", "a=ptime:20"}));
  EXPECT_EQ(g.audio.payloadType, 0);
  EXPECT_EQ(local.n.AudioFormat(0).payloadType, 97);  // not among the offered numbers

  // Local order: an equal dynamic number whose rtpmap names another codec is no match.
  Answerer wide;
  wide.n.SetAudioNegoPriority(NEGO_PRIORITY_LOCAL);
  SDP_MEDIA_FORMAT_AUDIO list[] = {Audio(96, AUDIO_CODEC_AMR, "AMR/8000"),
                                   Audio(100, AUDIO_CODEC_AMR_WB, "AMR-WB/16000", 16000)};
  wide.n.SetAudioFormat(list, 2);
  SDP_MEDIA_FORMAT w;
  wide.Answer("m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR-WB/16000\r\na=fmtp:96 octet-align=1\r\n",
              w, r);
  EXPECT_EQ(r, -2);
  SDP_MEDIA_FORMAT x;
  std::string text = wide.Answer(
      "m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=1\r\n", x, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(x.audio.codecId, AUDIO_CODEC_AMR);
}

TEST(NegotiatorAnswerTest, Rfc3264OfferGetsItsTelephoneEventsComfortNoiseAndPtime) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  // RFC 3264 s.10.1 audio with telephone events, comfort noise and a packet time added.
  std::string text = a.Answer(
      "m=audio 49170 RTP/AVP 0 8 97 101 13\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
      "a=rtpmap:97 iLBC/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
      "a=rtpmap:13 CN/8000\r\na=ptime:30\r\n"
      "m=video 51372 RTP/AVP 31 32\r\na=rtpmap:31 H261/90000\r\na=rtpmap:32 MPV/90000\r\n",
      f, r);
  EXPECT_EQ(text, Crlf({"m=audio 40000 RTP/AVP 0 101 13", "b=AS:64", "b=RS:0", "b=RR:1600",
                        "a=sendrecv", "a=rtpmap:0 PCMU/8000", "a=rtpmap:101 telephone-event/8000",
                        "a=fmtp:101 0-15", "a=rtpmap:13 CN/8000", "a=ptime:30",
                        "m=video 0 RTP/AVP 31 32"}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(f.audio.dtmfPayloadType, 101);
  EXPECT_EQ(f.audio.cnPayloadType, 13);
  EXPECT_EQ(f.audio.payloadTime, 30);
  EXPECT_EQ(a.n.GetPayloadTime(), 30u);
  EXPECT_EQ(f.video.payloadType, -1);  // left as the caller gave it
}

TEST(NegotiatorAnswerTest, DirectionOfTheAnswerMirrorsTheOfferedLine) {
  struct Case {
    const char* extra;
    const char* connection;
    const char* attribute;
    int code;
  } const cases[] = {
      {"", "c=IN IP4 192.0.2.2\r\n", "a=sendrecv", 0},
      {"a=sendonly\r\n", "c=IN IP4 192.0.2.2\r\n", "a=recvonly", 2},
      {"a=recvonly\r\n", "c=IN IP4 192.0.2.2\r\n", "a=sendonly", 1},
      {"a=inactive\r\n", "c=IN IP4 192.0.2.2\r\n", "a=inactive", 3},
      {"", "c=IN IP4 0.0.0.0\r\n", "a=inactive", 3},  // RFC 2543 hold
      {"", "c=IN IP6 ::\r\n", "a=inactive", 3},
  };
  for (const Case& c : cases) {
    Answerer a;
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string media = std::string("m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n") + c.extra;
    std::string text = a.Answer(media, f, r, true, true, c.connection);
    EXPECT_EQ(r, 0) << c.extra << c.connection;
    EXPECT_NE(text.find(std::string(c.attribute) + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(f.audio.transportType, c.code) << c.extra << c.connection;
  }
}

// RFC 8866 section 6.7: a line without a direction of its own takes the session's.
TEST(NegotiatorAnswerTest, SessionLevelDirectionAppliesToLinesWithoutTheirOwn) {
  struct Case {
    const char* session;
    const char* line;
    const char* attribute;
    int code;
  } const cases[] = {
      {"a=sendonly\r\n", "", "a=recvonly", 2},
      {"a=recvonly\r\n", "", "a=sendonly", 1},
      {"a=inactive\r\n", "", "a=inactive", 3},
      {"a=sendrecv\r\n", "", "a=sendrecv", 0},
      {"a=inactive\r\n", "a=sendrecv\r\n", "a=sendrecv", 0},
      {"a=sendonly\r\n", "a=recvonly\r\n", "a=sendonly", 1},
  };
  for (const Case& c : cases) {
    Answerer a;
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(std::string(c.session) +
                                    "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n" + c.line +
                                    "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n" + c.line,
                                f, r);
    EXPECT_EQ(r, 0) << c.session << c.line;
    std::string want = std::string(c.attribute) + "\r\n";
    size_t audio = text.find(want);
    EXPECT_NE(audio, std::string::npos) << text;
    EXPECT_NE(text.find(want, audio + 1), std::string::npos) << "video too:\n" << text;
    EXPECT_EQ(f.audio.transportType, c.code) << c.session << c.line;
    EXPECT_EQ(f.video.transportType, c.code) << c.session << c.line;
  }
}

// RFC 3264 sections 6 and 8.2: a line offered with port 0 is answered with port 0 and plays no
// role in the choice; the other lines are answered as they would be alone.
TEST(NegotiatorAnswerTest, LineOfferedWithPortZeroIsAnsweredWithPortZero) {
  const char* audio = "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  struct Case {
    const char* what;
    std::string offer;
    std::string answer;
    int audioRemote;  // -1: audio not negotiated
    int videoRemote;
  } const cases[] = {
      {"video removed", std::string(audio) + "m=video 0 RTP/AVP 34\r\n",
       Crlf({"m=audio 40000 RTP/AVP 0", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendrecv",
             "a=rtpmap:0 PCMU/8000", "a=ptime:20", "m=video 0 RTP/AVP 34"}),
       49170, -1},
      {"first audio line disabled",
       "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=audio 49172 RTP/AVP 0\r\n"
       "a=rtpmap:0 PCMU/8000\r\n",
       Crlf({"m=audio 0 RTP/AVP 0", "m=audio 40000 RTP/AVP 0", "b=AS:64", "b=RS:0", "b=RR:1600",
             "a=sendrecv", "a=rtpmap:0 PCMU/8000", "a=ptime:20"}),
       49172, -1},
      {"audio removed, video kept",
       "m=audio 0 RTP/AVP 0\r\nm=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n",
       Crlf({"m=audio 0 RTP/AVP 0", "m=video 50000 RTP/AVP 34", "b=AS:768", "b=RS:0", "b=RR:19200",
             "a=sendrecv", "a=rtpmap:34 H263/90000", "a=fmtp:34 QCIF=2"}),
       -1, 51372},
      {"every line disabled", "m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 34\r\n",
       Crlf({"m=audio 0 RTP/AVP 0", "m=video 0 RTP/AVP 34"}), -1, -1},
  };
  for (const Case& c : cases) {
    Answerer a;
    SDP_MEDIA_FORMAT f;
    int r = 0;
    EXPECT_EQ(a.Answer(c.offer, f, r), c.answer) << c.what;
    EXPECT_EQ(r, 0) << c.what;
    if (c.audioRemote >= 0) {
      EXPECT_EQ(f.audio.transportAddr.remotePort, c.audioRemote) << c.what;
      EXPECT_EQ(f.audio.transportType, 0) << c.what;
    } else {
      EXPECT_EQ(f.audio.payloadType, -1) << c.what;
      EXPECT_EQ(f.audio.transportType, 3) << c.what;
    }
    if (c.videoRemote >= 0) {
      EXPECT_EQ(f.video.transportAddr.remotePort, c.videoRemote) << c.what;
    } else {
      EXPECT_EQ(f.video.payloadType, -1) << c.what;
      if (c.offer.find("m=video") != std::string::npos) {
        EXPECT_EQ(f.video.transportType, 3) << c.what;
      }
    }
  }
}

TEST(NegotiatorAnswerTest, ReInviteRemovingVideoLeavesTheAudioAlone) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  const char* audio = "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  a.Answer(std::string(audio) + "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n", f, r);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(f.video.transportAddr.remotePort, 51372);
  SDP_MEDIA_FORMAT g;
  std::string text = a.Answer(std::string(audio) + "m=video 0 RTP/AVP 34\r\n", g, r);
  EXPECT_GE(r, 0);
  EXPECT_EQ(text.rfind("m=audio 40000 RTP/AVP 0\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("m=video 0 RTP/AVP 34"), std::string::npos) << text;
  EXPECT_EQ(g.audio.transportAddr.remotePort, 49170);
  EXPECT_EQ(g.audio.transportType, 0);
  EXPECT_EQ(g.audio.payloadType, 0);
}

// RFC 4867 section 8.1: without octet-align (or with 0) the payload is bandwidth-efficient;
// RFC 4855 section 3: encoding names in any letter case.
TEST(NegotiatorAnswerTest, AmrWithoutOctetAlignAndNamesInAnyCaseAreAnswered) {
  struct Case {
    const char* offer;
    int codec;
    const char* fmtp;
  } const cases[] = {
      {"m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\n", AUDIO_CODEC_AMR_BE,
       "a=fmtp:96 mode-set=7;octet-align=0"},
      {"m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 mode-change-period=2\r\n",
       AUDIO_CODEC_AMR_BE, "a=fmtp:96 mode-set=7;octet-align=0"},
      {"m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 amr/8000\r\na=fmtp:96 octet-align=1\r\n",
       AUDIO_CODEC_AMR, "a=fmtp:96 mode-set=7;octet-align=1"},
      {"m=audio 49170 RTP/AVP 96 101\r\na=rtpmap:96 Amr/8000\r\n"
       "a=rtpmap:101 TELEPHONE-EVENT/8000\r\n",
       AUDIO_CODEC_AMR_BE, "a=fmtp:96 mode-set=7;octet-align=0"},
  };
  for (const Case& c : cases) {
    Answerer a;
    SDP_MEDIA_FORMAT_AUDIO list[] = {Audio(97, AUDIO_CODEC_AMR, "AMR/8000"),
                                     Audio(98, AUDIO_CODEC_AMR_BE, "AMR/8000")};
    a.n.SetAudioFormat(list, 2);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(c.offer, f, r);
    EXPECT_EQ(r, 0) << c.offer;
    EXPECT_EQ(f.audio.codecId, c.codec) << c.offer;
    EXPECT_EQ(f.audio.payloadType, 96) << c.offer;
    EXPECT_NE(text.find(std::string(c.fmtp) + "\r\n"), std::string::npos) << text;
  }
  // The telephone events of the last offer are found whatever their letter case.
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  a.Answer("m=audio 49170 RTP/AVP 0 101\r\na=rtpmap:0 pcmu/8000\r\na=rtpmap:101 Telephone-Event/8000\r\n"
           "a=rtpmap:13 cn/8000\r\n",
           f, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(f.audio.payloadType, 0);
  EXPECT_EQ(f.audio.dtmfPayloadType, 101);
}

// RFC 4867 section 8.3: an AMR format whose CRCs, robust sorting or interleaving the media
// engine does not implement, or whose mode-set names no mode, is not taken in either order;
// the answer's mode-set is one the offered format lists.
TEST(NegotiatorAnswerTest, AmrFormatsTheEngineCannotReadArePassedOverAndTheModeIsAnOfferedOne) {
  struct Case {
    const char* fmtp;  // of the offered 97
    int pt;            // taken: 97 AMR, 0 PCMU
    const char* answerFmtp;
  } const cases[] = {
      {"97 octet-align=1;crc=1", 0, nullptr},
      {"97 octet-align=1;robust-sorting=1", 0, nullptr},
      {"97 octet-align=1;interleaving=4", 0, nullptr},
      {"97 octet-align=1; CRC=1", 0, nullptr},
      {"97 octet-align=1;mode-set=8", 0, nullptr},  // AMR-NB has modes 0 to 7
      {"97 octet-align=1;mode-set=", 0, nullptr},
      {"97 octet-align=1;mode-set=0,12", 0, nullptr},
      {"97 octet-align=1;crc=0;robust-sorting=0", 97, "a=fmtp:97 mode-set=7;octet-align=1"},
      {"97 mode-set=0,2;octet-align=1", 97, "a=fmtp:97 mode-set=2;octet-align=1"},
      {"97 octet-align=1;mode-set=0,2", 97, "a=fmtp:97 mode-set=2;octet-align=1"},
  };
  for (tsmNegoPriority priority : {NEGO_PRIORITY_REMOTE, NEGO_PRIORITY_LOCAL}) {
    for (const Case& c : cases) {
      Answerer a;
      a.n.SetAudioNegoPriority(priority);
      SDP_MEDIA_FORMAT f;
      int r = 0;
      std::string text = a.Answer(std::string("m=audio 49170 RTP/AVP 97 0\r\na=rtpmap:97 AMR/8000\r\na=fmtp:") +
                                      c.fmtp + "\r\na=rtpmap:0 PCMU/8000\r\n",
                                  f, r);
      EXPECT_EQ(r, 0) << c.fmtp;
      EXPECT_EQ(f.audio.payloadType, c.pt) << priority << " " << c.fmtp << "\n" << text;
      if (c.answerFmtp != nullptr) {
        EXPECT_NE(text.find(std::string(c.answerFmtp) + "\r\n"), std::string::npos) << text;
        EXPECT_EQ(f.audio.amrModeSet, c.answerFmtp[19] - '0') << text;
      }
    }
  }
  // With no other format the offer is refused.
  Answerer alone;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  alone.Answer("m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=1;crc=1\r\n", f, r);
  EXPECT_EQ(r, -2);
}

TEST(NegotiatorAnswerTest, SeveralAudioLinesAreAnsweredLineForLine) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  std::string text = a.Answer(
      "m=audio 49170 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n"
      "m=audio 49180 RTP/AVP 0 8\r\nc=IN IP4 192.0.2.9\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=audio 49190 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
      f, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, Crlf({"m=audio 0 RTP/AVP 18", "m=audio 40000 RTP/AVP 0", "b=AS:64", "b=RS:0",
                        "b=RR:1600", "a=sendrecv", "a=rtpmap:0 PCMU/8000", "a=ptime:20",
                        "m=audio 0 RTP/AVP 0"}));
  EXPECT_EQ(f.audio.transportAddr.remotePort, 49180);
  EXPECT_TRUE(Ipv4Is(f.audio.transportAddr.remoteAddr, 192, 0, 2, 9));
}

// Secure line first, plain alternative second (the shape of our own secure offers).
const char kSecureAndPlain[] =
    "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
    "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

TEST(NegotiatorAnswerTest, SecureOfferIsAnsweredWithACryptoLineOfOurOwnKey) {
  Answerer a;
  a.n.SetSRtp(true);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i);
  a.n.SetSrtpMasterKey(key);
  SDP_MEDIA_FORMAT f;
  int r = 0;
  // RFC 4568 s.8.1 offer key.
  std::string text = a.Answer(
      "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_32 "
      "inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj|2^20\r\n"
      "a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\n"
      "a=rtpmap:0 PCMU/8000\r\n",
      f, r);
  EXPECT_EQ(r, 0);
  // 30 bytes 00..1D in Base64 (python3 base64.b64encode); tag 2 of the suite taken.
  EXPECT_EQ(text, Crlf({"m=audio 40000 RTP/SAVP 0", "b=AS:64", "b=RS:0", "b=RR:1600",
                        "a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd",
                        "a=sendrecv", "a=rtpmap:0 PCMU/8000", "a=ptime:20"}));
  EXPECT_TRUE(f.audio.srtp);
  EXPECT_EQ(f.audio.srtpInfo.tag, 2);
  EXPECT_STREQ(f.audio.srtpInfo.remoteKey, "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051");

  // Only the 32-bit suite offered: the secure line cannot be answered securely and is refused.
  Answerer only32;
  only32.n.SetSRtp(true);
  SDP_MEDIA_FORMAT g;
  const char* secureOnly =
      "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_32 "
      "inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj|2^20\r\na=rtpmap:0 PCMU/8000\r\n";
  text = only32.Answer(secureOnly, g, r);
  EXPECT_EQ(r, -2);
  // SRTP off: the secure line is passed over for its plain alternative.
  Answerer plain;
  SDP_MEDIA_FORMAT h;
  text = plain.Answer(std::string(kSecureAndPlain), h, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text.rfind("m=audio 0 RTP/SAVP 0\r\nm=audio 40000 RTP/AVP 0\r\n", 0), 0u) << text;
  EXPECT_FALSE(h.audio.srtp);
  EXPECT_EQ(h.audio.transportAddr.remotePort, 49172);
}

// RFC 4568 sections 6.2 and 6.3: both suites take 30 bytes of key and salt; a crypto line whose
// key or session parameters the media engine cannot apply is not taken, so no secure answer is
// built on it.
TEST(NegotiatorAnswerTest, SecureLineWithAnUnusableKeyOrParameterIsNotAnsweredSecurely) {
  const char* const keys[] = {
      "inline:QUJD",
      "inline:!!!!",
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBRPS1u",
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4",
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR KDR=1",
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR UNENCRYPTED_SRTP",
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR WSH=64",
  };
  for (const char* key : keys) {
    std::string secure = std::string("m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 ") +
                         key + "\r\na=rtpmap:0 PCMU/8000\r\n";
    Answerer alone;
    alone.n.SetSRtp(true);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    alone.Answer(secure, f, r);
    EXPECT_EQ(r, -2) << key;
    // With a plain alternative, that one is taken.
    Answerer both;
    both.n.SetSRtp(true);
    SDP_MEDIA_FORMAT g;
    std::string text = both.Answer(secure + "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", g, r);
    EXPECT_EQ(r, 0) << key;
    EXPECT_EQ(text.rfind("m=audio 0 RTP/SAVP 0\r\nm=audio 40000 RTP/AVP 0\r\n", 0), 0u) << text;
    EXPECT_FALSE(g.audio.srtp) << key;
    EXPECT_EQ(g.audio.transportAddr.remotePort, 49172) << key;
  }
  // A usable line after an unusable one of the same suite is the one taken.
  for (const char* first : {"inline:QUJD", "inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj KDR=24"}) {
    Answerer a;
    a.n.SetSRtp(true);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(std::string("m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 ") +
                                    first +
                                    "\r\na=crypto:2 AES_CM_128_HMAC_SHA1_80 "
                                    "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n",
                                f, r);
    EXPECT_EQ(r, 0) << first;
    EXPECT_TRUE(f.audio.srtp) << first;
    EXPECT_EQ(f.audio.srtpInfo.tag, 2) << first;
    EXPECT_STREQ(f.audio.srtpInfo.remoteKey, "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051");
    EXPECT_NE(text.find("a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << text;
  }
}

// A call whose audio went secure takes no later offer that would carry it in clear text, and
// its negotiation stays as it was; a first offer with plain RTP only is answered plainly.
TEST(NegotiatorAnswerTest, ReOfferTakingTheClearTextFromASecureCallIsRefused) {
  const std::string secure =
      "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string plain = "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  Answerer first;
  first.n.SetSRtp(true);
  SDP_MEDIA_FORMAT f;
  int r = 0;
  EXPECT_NE(first.Answer(plain, f, r), "");
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(f.audio.srtp) << "a plain first offer is answered";
  EXPECT_EQ(first.n.GetSecuredKinds(), 0u);

  struct Case {
    const char* what;
    std::string offer;
  } const cases[] = {
      {"plain line", plain},
      {"plain line beside one we cannot key",
       "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
       "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR KDR=1\r\na=rtpmap:0 PCMU/8000\r\n" + plain},
      {"secure line without crypto", "m=audio 49170 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
      {"held, plain", "m=audio 49170 RTP/AVP 0\r\na=sendonly\r\na=rtpmap:0 PCMU/8000\r\n"},
      {"video added, audio plain", plain + "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n"},
  };
  for (const Case& c : cases) {
    Answerer a;
    a.n.SetSRtp(true);
    SDP_MEDIA_FORMAT g;
    ASSERT_NE(a.Answer(secure, g, r), "");
    ASSERT_TRUE(g.audio.srtp);
    EXPECT_EQ(a.n.GetSecuredKinds(), static_cast<unsigned>(CNegotiator::kSecuredAudio));
    EXPECT_EQ(a.n.RecvOffer(Remote(c.offer).Get()), -1) << c.what;
    EXPECT_EQ(a.n.GetNegoState(), 3) << c.what;
    EXPECT_TRUE(a.n.NegoMediaFormat().audio.srtp) << c.what;
    // The same offer to a negotiator made anew for the call.
    CNegotiator renewed;
    SDP_MEDIA_FORMAT_AUDIO pcmu[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
    renewed.SetAudioFormat(pcmu, 1);
    renewed.SetSRtp(true);
    renewed.SetSecuredKinds(a.n.GetSecuredKinds());
    EXPECT_EQ(renewed.RecvOffer(Remote(c.offer).Get()), -1) << c.what;
    // A secure re-offer, and one that drops the audio, are taken.
    EXPECT_NE(a.Answer(secure, g, r), "") << c.what;
    EXPECT_TRUE(g.audio.srtp);
    EXPECT_NE(a.Answer("m=audio 0 RTP/AVP 0\r\nm=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n", g, r), "");
  }
}

TEST(NegotiatorAnswerTest, AnswerLinesKeepTheOfferedTransport) {
  const char* offer =
      "m=audio 4000 RTP/AVPF 0\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=audio 4004 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=video 5000 RTP/SAVP 34\r\na=rtpmap:34 H263/90000\r\n";
  for (bool srtp : {false, true}) {
    Answerer a;
    a.n.SetSRtp(srtp);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(offer, f, r);
    EXPECT_EQ(r, 0);
    // Feedback profile refused; the best-effort crypto line answered on RTP/AVP; the secure
    // video line without a crypto line refused with its own transport.
    EXPECT_EQ(text.rfind("m=audio 0 RTP/AVPF 0\r\nm=audio 40000 RTP/AVP 0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("m=video 0 RTP/SAVP 34\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:") != std::string::npos, srtp) << text;
    EXPECT_EQ(f.audio.srtp, srtp);
    EXPECT_EQ(f.audio.transportAddr.remotePort, 4004);
  }
}

TEST(NegotiatorAnswerTest, LocalOrderWithSrtpPrefersTheSecureLine) {
  const char* offer =
      "m=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\na=rtpmap:0 PCMU/8000\r\n";
  struct Case {
    tsmNegoPriority priority;
    int port;
    bool srtp;
  } const cases[] = {{NEGO_PRIORITY_LOCAL, 49170, true}, {NEGO_PRIORITY_REMOTE, 49172, false}};
  for (const Case& c : cases) {
    Answerer a;
    a.n.SetSRtp(true);
    a.n.SetAudioNegoPriority(c.priority);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    a.Answer(offer, f, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(f.audio.transportAddr.remotePort, c.port);
    EXPECT_EQ(f.audio.srtp, c.srtp);
  }
}

TEST(NegotiatorAnswerTest, SecureVideoAndOrientationByConfiguration) {
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  ASSERT_TRUE(config->SetValue("VoIP", "UseVideoOrientation", "1"));
  ASSERT_TRUE(config->SetValue("VideoShare", "UseVideoOrientation", "0"));
  const char* media =
      "m=video 51372 RTP/SAVP 34\r\na=crypto:5 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:34 H263/90000\r\n"
      "a=extmap:4 urn:3gpp:video-orientation\r\n";
  struct Case {
    const char* direction;
    bool extmap;
  } const cases[] = {{"", true}, {"a=sendonly\r\n", false}};
  for (const Case& c : cases) {
    Answerer a;
    a.n.SetSRtp(true);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(std::string(media) + c.direction, f, r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(text.rfind("m=video 50000 RTP/SAVP 34\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("a=crypto:5 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << text;
    EXPECT_EQ(text.find("a=extmap:4 urn:3gpp:video-orientation") != std::string::npos, c.extmap) << text;
    EXPECT_TRUE(f.video.srtp);
    EXPECT_EQ(f.video.srtpInfo.tag, 5);
  }
  config->SetValue("VoIP", "UseVideoOrientation", "0");
}

TEST(NegotiatorAnswerTest, VideoAnswerCarriesThePictureSizeOfTheOffer) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  std::string text = a.Answer(
      "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\na=sendonly\r\n",
      f, r, false, true);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, Crlf({"m=audio 0 RTP/AVP 0", "m=video 50000 RTP/AVP 34", "b=AS:768", "b=RS:0",
                        "b=RR:19200", "a=recvonly", "a=rtpmap:34 H263/90000", "a=fmtp:34 QCIF=2"}));
  EXPECT_EQ(f.video.frameType, static_cast<uint32_t>(FRAME_QCIF));
  EXPECT_EQ(f.video.width, 176);
  EXPECT_EQ(f.video.height, 144);
  EXPECT_EQ(f.video.transportType, 2);
  EXPECT_EQ(f.video.transportAddr.remotePort, 51372);
  EXPECT_EQ(f.video.transportAddr.localPort, 50000);
  EXPECT_EQ(f.audio.payloadType, -1);
}

TEST(NegotiatorAnswerTest, LocalOrderTakesAnEqualVideoNumberOfTheSameEncoding) {
  struct Case {
    const char* rtpmap;
    int result;
  } const cases[] = {{"a=rtpmap:103 H264/90000\r\n", 0}, {"a=rtpmap:103 H263-1998/90000\r\n", -2}};
  for (const Case& c : cases) {
    Answerer a;
    a.n.SetVideoNegoPriority(NEGO_PRIORITY_LOCAL);
    SDP_MEDIA_FORMAT_VIDEO h264 = Video(103, VIDEO_CODEC_H264, "H264/90000", FRAME_VGA, {FRAME_VGA}, 640, 480);
    a.n.SetVideoFormat(&h264, 1);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    a.Answer(std::string("m=video 5000 RTP/AVP 103\r\n") + c.rtpmap, f, r);
    EXPECT_EQ(r, c.result) << c.rtpmap;
    if (r == 0) {
      EXPECT_EQ(f.video.frameType, static_cast<uint32_t>(FRAME_VGA));
      EXPECT_EQ(f.video.width, 640);
    }
  }
}

// The offerer's sprop-parameter-sets (RFC 6184 8.1) are kept with the negotiated video, for the
// media engine to decode a stream that carries no parameter sets of its own.
TEST(NegotiatorAnswerTest, OfferersParameterSetsAreKeptWithTheVideo) {
  Answerer a;
  SDP_MEDIA_FORMAT_VIDEO video[] = {Video(102, VIDEO_CODEC_H264, "H264/90000", FRAME_QVGA, {FRAME_QVGA}, 320, 240)};
  a.n.SetVideoFormat(video, 1);
  SDP_MEDIA_FORMAT f;
  int r = 0;
  a.Answer("m=video 51372 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,aMuDyyA=\r\n",
           f, r, false, true);
  ASSERT_EQ(r, 0);
  EXPECT_STREQ(f.video.spropParameterSets, "Z0LADdkBQfsBEAAAAwAQAAADA8DxQqSA,aMuDyyA=");
}

// RFC 6184 leaves the picture size out of the line (sizes come in-band): such a line is taken
// by our first H.264 entry. A signalled size still needs an entry of exactly that size.
TEST(NegotiatorAnswerTest, H264OfferWithoutPictureSizeIsTakenByTheFirstH264Entry) {
  const char* line =
      "m=video 51372 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
      "a=fmtp:96 profile-level-id=42e01f;packetization-mode=1\r\n";
  struct Case {
    const char* size;
    int result;  // -2: the offer is refused
    int width;
    int height;
    const char* fmtp;  // start of the answer's fmtp line
  } const cases[] = {
      {"", 0, 320, 240, "a=fmtp:96 profile-level-id=42E00C;packetization-mode="},
      {"a=framesize:96 640-480\r\n", 0, 640, 480, "a=fmtp:96 profile-level-id=42A016;packetization-mode="},
      {"a=framesize:96 320-240\r\n", 0, 320, 240, "a=fmtp:96 profile-level-id=42E00C;packetization-mode="},
      {"a=framesize:96 176-144\r\n", -2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Answerer a;
    SDP_MEDIA_FORMAT_VIDEO video[] = {
        Video(34, VIDEO_CODEC_H263, "H263/90000", FRAME_QCIF, {FRAME_QCIF}),
        Video(102, VIDEO_CODEC_H264, "H264/90000", FRAME_QVGA, {FRAME_QVGA}, 320, 240),
        Video(103, VIDEO_CODEC_H264, "H264/90000", FRAME_VGA, {FRAME_VGA}, 640, 480)};
    a.n.SetVideoFormat(video, 3);
    SDP_MEDIA_FORMAT f;
    int r = 0;
    std::string text = a.Answer(std::string(line) + c.size, f, r, false, true);
    EXPECT_EQ(r, c.result) << c.size;
    if (r != 0) continue;
    EXPECT_EQ(text.rfind("m=video 50000 RTP/AVP 96\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("a=rtpmap:96 H264/90000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.fmtp), std::string::npos) << text;
    EXPECT_EQ(f.video.payloadType, 96);
    EXPECT_EQ(f.video.width, c.width) << c.size;
    EXPECT_STREQ(f.video.spropParameterSets, "") << "the offer gave none";
    EXPECT_EQ(f.video.height, c.height) << c.size;
    EXPECT_EQ(f.video.transportAddr.remotePort, 51372);
  }
}

TEST(NegotiatorAnswerTest, OfferWithOnlyAcceptableVideoRefusesTheAudio) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  std::string text = a.Answer(
      "m=audio 49170 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n"
      "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n",
      f, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text.rfind("m=audio 0 RTP/AVP 18\r\nm=video 50000 RTP/AVP 34\r\n", 0), 0u) << text;
  // No fmtp in the offer: the first preferred size.
  EXPECT_EQ(f.video.frameType, static_cast<uint32_t>(FRAME_QCIF));
}

TEST(NegotiatorAnswerTest, UnacceptableOffersAndMissingAddresses) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  a.Answer("m=audio 49170 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n", f, r);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(a.n.GetNegoState(), 0);
  a.Answer("m=message 9 TCP/MSRP *\r\n", f, r);
  EXPECT_EQ(r, -2);
  a.Answer("m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", f, r, true, true, "");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(a.n.GetNegoState(), 4);
  EXPECT_EQ(a.n.RecvOffer(nullptr), -1);
}

TEST(NegotiatorAnswerTest, SameOfferAnsweredTwiceIsUnchangedTheSecondTime) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  a.Answer(kAmrOffer, f, r);
  EXPECT_EQ(r, 0);
  SDP_MEDIA_FORMAT g;
  a.Answer(kAmrOffer, g, r);
  EXPECT_EQ(r, 1);
}

TEST(NegotiatorAnswerTest, AnswerKeepsTheOfferedLineOrderAndRefusesOtherKinds) {
  Answerer a;
  SDP_MEDIA_FORMAT f;
  int r = 0;
  // RFC 3264 s.6: as many lines as offered, in the same order.
  std::string text = a.Answer(
      "m=video 51372 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n"
      "m=message 9 TCP/MSRP *\r\n"
      "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
      f, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, Crlf({"m=video 50000 RTP/AVP 34", "b=AS:768", "b=RS:0", "b=RR:19200", "a=sendrecv",
                        "a=rtpmap:34 H263/90000", "a=fmtp:34 QCIF=2", "m=message 0 TCP/MSRP *",
                        "m=audio 40000 RTP/AVP 0", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendrecv",
                        "a=rtpmap:0 PCMU/8000", "a=ptime:20"}));
}

TEST(NegotiatorAnswerTest, MoreThanTenLinesOfAKindAreNotReadPastTheTenth) {
  Answerer a;
  std::string media;
  for (int i = 0; i < 12; ++i) media += "m=audio 49170 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
  media += "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  SDP_MEDIA_FORMAT f;
  int r = 0;
  a.Answer(media, f, r);
  EXPECT_EQ(r, -2);  // the acceptable thirteenth line is beyond the ten read
}

TEST(NegotiatorAnswerTest, AnswerLineIsFoundOrMadeAtTheLastPosition) {
  VRefPtr<ISdp> offer = Remote(
      "m=audio 49170 RTP/AVP 0 8\r\na=inactive\r\nm=audio 49172 RTP/SAVP 0\r\na=crypto:1 x\r\n");
  VRefPtr<ISdp> answer = Local("192.0.2.1");
  int positions[] = {0, 1};
  VRefPtr<ISdpMedia> media;
  EXPECT_EQ(CNegotiator::GetAnswerMedia(offer.Get(), answer.Get(), "audio", &media, positions, 2), 1);
  ASSERT_TRUE(media);
  // Position 0 is missing first: made like the offered line 0 (plain) and appended.
  EXPECT_STREQ(media->GetTransport(), "RTP/AVP");
  EXPECT_EQ(answer->GetMediaCollection()->GetMediaCount(), 1u);
  VRefPtr<ISdpMedia> second;
  EXPECT_EQ(CNegotiator::GetAnswerMedia(offer.Get(), answer.Get(), "audio", &second, positions, 2), 1);
  EXPECT_STREQ(second->GetTransport(), "RTP/SAVP");
  // Both there: the earlier one takes the offered first format, inactive and port; the last
  // one is handed back.
  VRefPtr<ISdpMedia> last;
  EXPECT_EQ(CNegotiator::GetAnswerMedia(offer.Get(), answer.Get(), "audio", &last, positions, 2), 1);
  EXPECT_EQ(last.Get(), second.Get());
  EXPECT_EQ(answer->GetMediaCollection()->GetMediaCount(), 2u);
  VString text;
  media->Encode(text);
  EXPECT_STREQ(text.GetConstData(), "m=audio 49170 RTP/AVP 0\r\na=inactive\r\n");
}

}  // namespace
