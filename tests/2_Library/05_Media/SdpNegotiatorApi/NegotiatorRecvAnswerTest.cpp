// Answers to our offers, worked by hand after the offer/answer exchanges of RFC 3264 s.10
// (documentation addresses in place of the host names), with RFC 4568 crypto lines, RFC 4733
// telephone events and RFC 4867 AMR renumbering.
#include <gtest/gtest.h>

#include "NegotiatorTestUtil.h"

using namespace negotest;

namespace {

class NegotiatorRecvAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000"),
                                      Audio(8, AUDIO_CODEC_PCMA, "PCMA/8000"),
                                      Audio(96, AUDIO_CODEC_AMR, "AMR/8000")};
    n.SetAudioFormat(audio, 3);
    SDP_MEDIA_FORMAT_VIDEO video[] = {
        Video(34, VIDEO_CODEC_H263, "H263/90000", FRAME_QCIF | FRAME_CIF, {FRAME_CIF, FRAME_QCIF})};
    n.SetVideoFormat(video, 1);
  }
  void Offer(OfferType audio, OfferType video) {
    offer = Local("192.0.2.1");
    ASSERT_EQ(n.CreateOffer(offer.Get(), audio, video, true), 0);
  }

  CNegotiator n;
  VRefPtr<ISdp> offer;
};

// RFC 3264 s.10.1: Bob keeps PCMU of Alice's audio list and one video format.
const char kRfc3264Answer[] =
    "m=audio 49174 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=video 49170 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n";

TEST_F(NegotiatorRecvAnswerTest, AnswerGivesTheAgreedAudioAndVideoAndTheSecondCopyIsTheSame) {
  Offer(OFFER_SENDRECV, OFFER_SENDRECV);
  VRefPtr<ISdp> answer = Remote(kRfc3264Answer);
  SDP_MEDIA_FORMAT f;
  EXPECT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  EXPECT_EQ(n.GetNegoState(), 3);
  EXPECT_EQ(f.audio.payloadType, 0);
  EXPECT_STREQ(f.audio.rtpmapName, "PCMU/8000");
  EXPECT_EQ(f.audio.transportType, 0);
  EXPECT_EQ(f.audio.dtmfPayloadType, 0);  // the answer has no telephone events
  EXPECT_EQ(f.audio.cnPayloadType, 0);
  EXPECT_EQ(f.audio.payloadTime, 20);
  EXPECT_FALSE(f.audio.srtp);
  EXPECT_EQ(f.audio.transportAddr.ipVersion, 4);
  EXPECT_TRUE(Ipv4Is(f.audio.transportAddr.remoteAddr, 192, 0, 2, 2));
  EXPECT_TRUE(Ipv4Is(f.audio.transportAddr.localAddr, 192, 0, 2, 1));
  EXPECT_EQ(f.audio.transportAddr.remotePort, 49174);
  EXPECT_EQ(f.audio.transportAddr.localPort, 40000);
  EXPECT_EQ(f.video.payloadType, 34);
  EXPECT_EQ(f.video.frameType, static_cast<uint32_t>(FRAME_QCIF));
  EXPECT_EQ(f.video.width, 176);
  EXPECT_EQ(f.video.height, 144);
  EXPECT_EQ(f.video.transportAddr.remotePort, 49170);
  EXPECT_EQ(f.video.transportAddr.localPort, 50000);
  EXPECT_EQ(f.video.transportType, 0);

  SDP_MEDIA_FORMAT again;
  EXPECT_EQ(n.RecvAnswer(answer.Get(), again, true), 1);
  EXPECT_EQ(n.RecvAnswer(answer.Get(), again, false), -1);
}

// The answerer's sprop-parameter-sets (RFC 6184 8.1) are kept with the negotiated video.
TEST_F(NegotiatorRecvAnswerTest, AnswerersParameterSetsAreKeptWithTheVideo) {
  SDP_MEDIA_FORMAT_VIDEO video[] = {Video(96, VIDEO_CODEC_H264, "H264/90000", FRAME_QVGA, {FRAME_QVGA}, 320, 240)};
  n.SetVideoFormat(video, 1);
  Offer(OFFER_NONE, OFFER_SENDRECV);
  VRefPtr<ISdp> answer = Remote(
      "m=video 49170 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
      "a=fmtp:96 profile-level-id=42e00c;packetization-mode=1;sprop-parameter-sets=Z0LADdkB,aMuDyyA=\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  EXPECT_EQ(f.video.payloadType, 96);
  EXPECT_STREQ(f.video.spropParameterSets, "Z0LADdkB,aMuDyyA=");
}

TEST_F(NegotiatorRecvAnswerTest, AnswerLinesShapeTheResult) {
  struct Case {
    const char* what;
    const char* media;
    int result;
    int pt;
    int direction;
    int dtmf;
    int ptime;
  } const cases[] = {
      {"audio only, video part untouched", "m=audio 5000 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", 0, 8, 0,
       0, 20},
      {"refused line", "m=audio 0 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n", 0,
       -1, 3, 101, 20},
      // The answer's direction is applied to ours (RFC 3264 section 6.1), a session-level one
      // where the line has none (RFC 8866 section 6.7).
      {"sendonly answer: we only receive",
       "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n", 0, 0, 2, 0, 20},
      {"recvonly answer: we only send",
       "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n", 0, 0, 1, 0, 20},
      {"inactive answer", "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=inactive\r\n", 0, 0,
       3, 0, 20},
      {"session-level sendonly", "a=sendonly\r\nm=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", 0,
       0, 2, 0, 20},
      {"the line's own direction over the session's",
       "a=inactive\r\nm=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n", 0, 0, 0, 0,
       20},
      {"encoding names in any letter case (RFC 4855 section 3)",
       "m=audio 5000 RTP/AVP 97 100\r\na=rtpmap:97 amr/8000\r\na=fmtp:97 octet-align=1\r\n"
       "a=rtpmap:100 TELEPHONE-EVENT/8000\r\n",
       0, 97, 0, 100, 20},
      {"ptime", "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=ptime:30\r\n", 0, 0, 0, 0, 30},
      {"telephone events listed first are no codec",
       "m=audio 5000 RTP/AVP 101 0\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
       "a=rtpmap:0 PCMU/8000\r\n",
       0, 0, 0, 101, 20},
      {"dynamic type renumbered to the answer's",
       "m=audio 5000 RTP/AVP 97\r\na=rtpmap:97 AMR/8000\r\na=fmtp:97 mode-set=7;octet-align=1\r\n", 0,
       97, 0, 0, 20},
      {"static format without rtpmap is its RFC 3551 encoding", "m=audio 5000 RTP/AVP 8\r\n", 0, 8, 0, 0,
       20},
      {"dynamic format without rtpmap matches nothing", "m=audio 5000 RTP/AVP 96\r\n", -1, -1, 3, 101, 20},
      {"no common codec", "m=audio 5000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n", -1, -1, 3, 101, 20},
  };
  for (const Case& c : cases) {
    CNegotiator fresh;
    SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000"),
                                      Audio(8, AUDIO_CODEC_PCMA, "PCMA/8000"),
                                      Audio(96, AUDIO_CODEC_AMR, "AMR/8000")};
    fresh.SetAudioFormat(audio, 3);
    SDP_MEDIA_FORMAT_VIDEO video[] = {Video(34, VIDEO_CODEC_H263, "H263/90000", FRAME_QCIF, {FRAME_QCIF})};
    fresh.SetVideoFormat(video, 1);
    VRefPtr<ISdp> ours = Local("192.0.2.1");
    ASSERT_EQ(fresh.CreateOffer(ours.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true), 0);
    VRefPtr<ISdp> answer = Remote(c.media);
    SDP_MEDIA_FORMAT f;
    f.video.payloadType = 77;  // what the caller gave
    EXPECT_EQ(fresh.RecvAnswer(answer.Get(), f, true), c.result) << c.what;
    EXPECT_EQ(fresh.GetNegoState(), c.result == 0 ? 3 : 4) << c.what;
    EXPECT_EQ(f.audio.payloadType, c.pt) << c.what;
    EXPECT_EQ(f.audio.transportType, c.direction) << c.what;
    EXPECT_EQ(f.audio.dtmfPayloadType, c.dtmf) << c.what;
    EXPECT_EQ(f.audio.payloadTime, c.ptime) << c.what;
    EXPECT_EQ(fresh.GetPayloadTime(), static_cast<unsigned>(c.ptime)) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(f.video.payloadType, 77) << c.what;
    }
  }
}

TEST_F(NegotiatorRecvAnswerTest, DynamicTypeOfTheAnswerRenumbersTheLocalEntry) {
  Offer(OFFER_SENDRECV, OFFER_NONE);
  VRefPtr<ISdp> answer = Remote(
      "m=audio 5000 RTP/AVP 97 13\r\na=rtpmap:97 AMR/8000\r\na=fmtp:97 octet-align=1\r\n"
      "a=rtpmap:13 CN/8000\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  EXPECT_EQ(f.audio.payloadType, 97);
  EXPECT_EQ(f.audio.codecId, AUDIO_CODEC_AMR);
  EXPECT_EQ(f.audio.cnPayloadType, 13);
  EXPECT_EQ(n.AudioFormat(2).payloadType, 97);
  // Later offers carry the new number.
  VRefPtr<ISdp> next = Local("192.0.2.1");
  ASSERT_EQ(n.CreateOffer(next.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  EXPECT_NE(Sections(next.Get()).find("a=rtpmap:97 AMR/8000\r\na=fmtp:97 mode-set=7;octet-align=1"),
            std::string::npos);
}

TEST_F(NegotiatorRecvAnswerTest, CryptoLineOfTheAnswerGivesTheRemoteKey) {
  n.SetSRtp(true);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i);
  n.SetSrtpMasterKey(key);
  Offer(OFFER_SENDRECV, OFFER_NONE);
  // RFC 4568 s.8.1 key; python3: base64.b64decode(...).hex().upper()
  VRefPtr<ISdp> answer = Remote(
      "m=audio 5000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\na=rtpmap:0 PCMU/8000\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  EXPECT_TRUE(f.audio.srtp);
  EXPECT_EQ(f.audio.srtpInfo.suite, 1);
  EXPECT_STREQ(f.audio.srtpInfo.remoteKey,
               "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051");
  EXPECT_STREQ(f.audio.srtpInfo.key, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D");

  // Wanted but not answered in a call not yet secure: the entry's own setting (plain).
  VRefPtr<ISdp> plain = Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
  SDP_MEDIA_FORMAT g;
  n.SetSecuredKinds(0);
  Offer(OFFER_SENDRECV, OFFER_NONE);
  ASSERT_EQ(n.RecvAnswer(plain.Get(), g, true), 0);
  EXPECT_FALSE(g.audio.srtp);

  // Not wanted and not answered: the audio suite is cleared.
  CNegotiator off;
  SDP_MEDIA_FORMAT_AUDIO pcmu = Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000");
  off.SetAudioFormat(&pcmu, 1);
  VRefPtr<ISdp> ours = Local("192.0.2.1");
  ASSERT_EQ(off.CreateOffer(ours.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  ASSERT_EQ(off.RecvAnswer(plain.Get(), g, true), 0);
  EXPECT_FALSE(g.audio.srtp);
  EXPECT_EQ(off.AudioSrtpInfo().suite, 0);
}

// RFC 4568 section 7.1.3: a secure answer line takes one of our offered crypto lines, by tag and
// suite; anything else fails the answer, it is never taken as plain RTP. A plain answer line
// that takes one of them (best-effort SRTP, as ffmpeg writes) is keyed too.
TEST_F(NegotiatorRecvAnswerTest, SecureAnswerThatTakesNoneOfOurCryptoLinesFails) {
  n.SetSRtp(true);
  Offer(OFFER_SENDRECV, OFFER_NONE);
  const std::string tail = "a=rtpmap:0 PCMU/8000\r\n";
  const std::string key = "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR";
  const std::string ours = "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + key + "\r\n";
  struct Case {
    const char* what;
    const char* transport;
    std::string crypto;
    int result;  // -1 refused, 0 plain, 1 keyed
  } const cases[] = {
      {"no crypto line", "RTP/SAVP", "", -1},
      {"a tag we never offered", "RTP/SAVP", "a=crypto:2 AES_CM_128_HMAC_SHA1_80 " + key + "\r\n", -1},
      {"a suite we never offered", "RTP/SAVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_32 " + key + "\r\n", -1},
      {"a suite we do not know", "RTP/SAVP", "a=crypto:1 F8_128_HMAC_SHA1_80 " + key + "\r\n", -1},
      {"a key of 3 bytes", "RTP/SAVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:QUJD\r\n", -1},
      {"a key with a byte outside Base64", "RTP/SAVP",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVe!eCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n", -1},
      {"an MKI", "RTP/SAVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + key + "|2^20|1:4\r\n", -1},
      {"ours, with a lifetime", "RTP/SAVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 " + key + "|2^31\r\n", 1},
      {"ours after one we never offered", "RTP/SAVP",
       "a=crypto:9 AES_CM_128_HMAC_SHA1_80 " + key + "\r\n" + ours, 1},
      {"best-effort: ours on a plain line", "RTP/AVP", ours, 1},
      {"plain line with a key of 3 bytes", "RTP/AVP", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:QUJD\r\n", 0},
  };
  for (const Case& c : cases) {
    n.SetSecuredKinds(0);  // each answer to the first offer of a call
    VRefPtr<ISdp> answer = Remote(std::string("m=audio 5000 ") + c.transport + " 0\r\n" + c.crypto + tail);
    SDP_MEDIA_FORMAT f;
    int result = n.RecvAnswer(answer.Get(), f, true);
    EXPECT_EQ(result >= 0, c.result >= 0) << c.what << ": " << result;
    EXPECT_EQ(f.audio.srtp, c.result == 1) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(f.audio.srtpInfo.tag, 1) << c.what;
      EXPECT_STREQ(f.audio.srtpInfo.remoteKey, "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051")
          << c.what;
    }
  }
}

// Once a kind went secure in the call, our re-offers keep their layout with the clear
// alternative disabled (RFC 3264 section 8), and an answer that would carry the kind in clear
// text is refused: the negotiated media stay as they were, keys included.
TEST_F(NegotiatorRecvAnswerTest, ClearAnswerToAReOfferOfASecureCallIsRefused) {
  n.SetSRtp(true);
  Offer(OFFER_SENDRECV, OFFER_SENDRECV);
  const std::string crypto =
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
  const std::string audioSecure = "m=audio 5000 RTP/SAVP 0\r\n" + crypto + "a=rtpmap:0 PCMU/8000\r\n";
  const std::string audioOff = "m=audio 0 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string audioClear = "m=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string audioClearOff = "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string videoSecure =
      "m=video 5002 RTP/SAVP 34\r\n" + crypto + "a=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n";
  const std::string videoOff = "m=video 0 RTP/SAVP 34\r\na=rtpmap:34 H263/90000\r\n";
  const std::string videoClear = "m=video 49172 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n";
  const std::string videoClearOff = "m=video 0 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n";
  SDP_MEDIA_FORMAT first;
  ASSERT_EQ(n.RecvAnswer(Remote(audioSecure + audioClearOff + videoSecure + videoClearOff).Get(), first, true), 0);
  ASSERT_TRUE(first.audio.srtp);
  ASSERT_TRUE(first.video.srtp);

  struct Case {
    const char* what;
    std::string answer;
    bool taken;
  } const cases[] = {
      {"audio taken on its clear line", audioOff + audioClear + videoSecure + videoClearOff, false},
      {"video taken on its clear line", audioSecure + audioClearOff + videoOff + videoClear, false},
      {"both in clear", audioOff + audioClear + videoOff + videoClear, false},
      {"a clear line alone", audioClear + videoSecure, false},
      {"both secure again", audioSecure + audioClearOff + videoSecure + videoClearOff, true},
  };
  for (const Case& c : cases) {
    Offer(OFFER_SENDRECV, OFFER_SENDRECV);
    ISdpMediaCollection* ours = offer->GetMediaCollection();
    ASSERT_EQ(ours->GetMediaCount(), 4u) << c.what;
    const struct {
      const char* transport;
      bool live;
    } layout[] = {{"RTP/SAVP", true}, {"RTP/AVP", false}, {"RTP/SAVP", true}, {"RTP/AVP", false}};
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_STREQ(ours->GetMedia(i)->GetTransport(), layout[i].transport) << c.what << " " << i;
      EXPECT_EQ(ours->GetMedia(i)->GetPort() != 0, layout[i].live) << c.what << " " << i;
    }
    SDP_MEDIA_FORMAT f;
    int result = n.RecvAnswer(Remote(c.answer).Get(), f, true);
    EXPECT_EQ(result >= 0, c.taken) << c.what << ": " << result;
    if (c.taken) {
      EXPECT_TRUE(f.audio.srtp) << c.what;
      EXPECT_TRUE(f.video.srtp) << c.what;
      EXPECT_EQ(f.audio.transportAddr.localPort, 40002) << c.what;
    }
    EXPECT_TRUE(n.NegoMediaFormat().audio.srtp) << c.what;
    EXPECT_TRUE(n.NegoMediaFormat().video.srtp) << c.what;
    EXPECT_STREQ(n.NegoMediaFormat().audio.srtpInfo.remoteKey,
                 "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051")
        << c.what;
  }
}

TEST_F(NegotiatorRecvAnswerTest, SecureOfferAnsweredOnItsPlainLineIsNotInactive) {
  n.SetSRtp(true);
  Offer(OFFER_SENDRECV, OFFER_SENDRECV);
  // RFC 3264 s.6: the peer refuses the secure lines and takes the plain ones.
  VRefPtr<ISdp> answer = Remote(
      "m=audio 0 RTP/SAVP 0 8\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
      "m=audio 5000 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"
      "m=video 0 RTP/SAVP 34\r\na=rtpmap:34 H263/90000\r\n"
      "m=video 5002 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  EXPECT_EQ(f.audio.payloadType, 8);
  EXPECT_EQ(f.audio.transportType, 0);
  EXPECT_EQ(f.audio.transportAddr.remotePort, 5000);
  EXPECT_EQ(f.audio.transportAddr.localPort, 40002);  // the raised port of the secure offer
  EXPECT_FALSE(f.audio.srtp);
  EXPECT_EQ(f.video.transportType, 0);
  EXPECT_EQ(f.video.transportAddr.remotePort, 5002);
  // Every line refused: the audio is inactive.
  VRefPtr<ISdp> refused = Remote(
      "m=audio 0 RTP/SAVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=video 0 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n");
  SDP_MEDIA_FORMAT g;
  ASSERT_EQ(n.RecvAnswer(refused.Get(), g, true), 0);
  EXPECT_EQ(g.audio.transportType, 3);
  EXPECT_EQ(g.video.transportType, 3);
  EXPECT_EQ(g.video.payloadType, 34);
}

TEST_F(NegotiatorRecvAnswerTest, AnswerWithoutAddressOrVideoFormatsFails) {
  Offer(OFFER_SENDRECV, OFFER_SENDRECV);
  VRefPtr<ISdp> noAddress = Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", "");
  SDP_MEDIA_FORMAT f;
  EXPECT_EQ(n.RecvAnswer(noAddress.Get(), f, true), -1);
  EXPECT_EQ(n.GetNegoState(), 4);
  VRefPtr<ISdp> badVideo = Remote(
      "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=video 5002 RTP/AVP 31\r\n"
      "a=rtpmap:31 H261/90000\r\n");
  EXPECT_EQ(n.RecvAnswer(badVideo.Get(), f, true), -1);
  VRefPtr<ISdp> refusedVideo = Remote(
      "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=video 0 RTP/AVP\r\n");
  SDP_MEDIA_FORMAT g;
  g.video.payloadType = 55;
  EXPECT_EQ(n.RecvAnswer(refusedVideo.Get(), g, true), 0);
  EXPECT_EQ(g.video.payloadType, 55);
}

// RFC 3264 6: a stream answered at port 0 is rejected whatever formats its line lists (a static
// type we never offered, a dynamic one without rtpmap, one of ours); the other kind goes on as
// answered. A live line none of whose formats we offered still fails the answer, also beside a
// rejected line of its kind.
TEST_F(NegotiatorRecvAnswerTest, AStreamAtPortZeroIsRejectedWhateverFormatsItLists) {
  const std::string audio = "m=audio 49174 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  const std::string video = "m=video 49170 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n";
  struct Case {
    const char* what;
    std::string answer;
    bool taken;  // 0 (changed) or 1 (as the last one), not -1
    int audioTransport, audioPort, videoTransport, videoPort;
  } const cases[] = {
      {"video at 0, static 31 never offered", audio + "m=video 0 RTP/AVP 31\r\n", true, 0, 49174, 3, 0},
      {"video at 0, dynamic 120 without rtpmap", audio + "m=video 0 RTP/AVP 120\r\n", true, 0, 49174, 3, 0},
      {"video at 0, our own 34", audio + "m=video 0 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n", true, 0, 49174, 3, 0},
      {"audio at 0, static 18 never offered", "m=audio 0 RTP/AVP 18\r\n" + video, true, 3, 0, 0, 49170},
      {"audio at 0, dynamic 110 without rtpmap", "m=audio 0 RTP/AVP 110\r\n" + video, true, 3, 0, 0, 49170},
      {"live video of 31 alone", audio + "m=video 49170 RTP/AVP 31\r\n", false, 0, 0, 0, 0},
      {"live video of 31 beside a rejected 34",
       audio + "m=video 0 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\nm=video 49170 RTP/AVP 31\r\n", false, 0, 0, 0, 0},
      {"live audio of 18 beside a rejected 0",
       "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\nm=audio 49174 RTP/AVP 18\r\n" + video, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Offer(OFFER_SENDRECV, OFFER_SENDRECV);
    SDP_MEDIA_FORMAT f;
    ASSERT_EQ(n.RecvAnswer(Remote(c.answer).Get(), f, true) >= 0, c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(f.audio.transportType, c.audioTransport);
    EXPECT_EQ(f.audio.transportAddr.remotePort, c.audioPort);
    EXPECT_EQ(f.video.transportType, c.videoTransport);
    EXPECT_EQ(f.video.transportAddr.remotePort, c.videoPort);
  }
}

TEST_F(NegotiatorRecvAnswerTest, EmptyAnswerKeepsTheOfferOpen) {
  Offer(OFFER_SENDRECV, OFFER_SENDRECV);
  SDP_MEDIA_FORMAT f;
  EXPECT_EQ(n.RecvEmptyAnswer(f), 1);  // equal to the initial record
  EXPECT_EQ(n.GetNegoState(), 1);
  VRefPtr<ISdp> answer = Remote(kRfc3264Answer);
  SDP_MEDIA_FORMAT g;
  EXPECT_EQ(n.RecvAnswer(answer.Get(), g, true), 0);
  SDP_MEDIA_FORMAT h;
  EXPECT_EQ(n.RecvEmptyAnswer(h), 0);
  EXPECT_EQ(h.audio.payloadType, -1);
  EXPECT_EQ(h.audio.transportType, 3);
  EXPECT_EQ(h.video.frameType, 1u);
}

TEST_F(NegotiatorRecvAnswerTest, SameMediaIgnoresBytesPastAnIpv4Address) {
  Offer(OFFER_SENDRECV, OFFER_NONE);
  VRefPtr<ISdp> answer = Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  SDP_MEDIA_FORMAT_AUDIO a = f.audio;
  EXPECT_TRUE(n.IsSameSDPAudio(a));
  a.transportAddr.localAddr[4] = 9;
  a.transportAddr.localAddr[15] = 9;
  a.codecId = 99;
  a.cnPayloadType = 13;
  EXPECT_TRUE(n.IsSameSDPAudio(a));
  a.transportAddr.localAddr[3] = 9;
  EXPECT_FALSE(n.IsSameSDPAudio(a));
  a = f.audio;
  a.transportAddr.ipVersion = 6;
  a.transportAddr.localAddr[15] = 9;
  EXPECT_FALSE(n.IsSameSDPAudio(a));
  a = f.audio;
  a.srtpInfo.remoteKey[0] = 'A';
  EXPECT_FALSE(n.IsSameSDPAudio(a));
}

}  // namespace
