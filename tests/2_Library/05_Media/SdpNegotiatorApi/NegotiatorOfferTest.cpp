// Offers written by the negotiator, compared with media sections worked out by hand from the
// codec records (RFC 3264 offers, RFC 4733 telephone events, RFC 3389 comfort noise, RFC 4867
// AMR and RFC 6184 H.264 parameters).
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "CNegotiator.h"
#include "NegotiatorTestUtil.h"

namespace {

using negotest::Audio;
using negotest::Crlf;

SDP_MEDIA_FORMAT_VIDEO Video(int pt, int id, const char* name, double fps,
                             std::initializer_list<uint32_t> sizes, uint32_t supported = 1) {
  SDP_MEDIA_FORMAT_VIDEO v;
  v.payloadType = pt;
  v.codecId = id;
  v.frameRate = fps;
  v.frameType = supported;
  strcpy(v.rtpmapName, name);
  int i = 0;
  for (uint32_t s : sizes) v.frameTypeList[i++] = s;
  return v;
}

VRefPtr<ISdp> NewSdp() {
  VRefPtr<ISdp> sdp;
  ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
  return sdp;
}

std::string Section(ISdp* sdp, unsigned index) {
  VString text;
  sdp->GetMediaCollection()->GetMedia(index)->Encode(text);
  return text.GetConstData();
}

TEST(NegotiatorOfferTest, AudioAndVideoOfferHasTheCodecLinesInListOrder) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(96, AUDIO_CODEC_AMR, "AMR/8000"),
                                    Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
  n.SetAudioFormat(audio, 2);
  SDP_MEDIA_FORMAT_VIDEO video[] = {Video(34, VIDEO_CODEC_H263, "H263/90000", 30.0,
                                          {FRAME_CIF, FRAME_QCIF})};
  n.SetVideoFormat(video, 1);
  n.SetDTMF(DTMF_PT_101);
  n.SetComportNoise(true);
  n.SetH263CodecCnt(2);
  n.SetUseVideoOrientation(true);
  n.SetVideoOrientation(7);
  VRefPtr<ISdp> sdp = NewSdp();
  ASSERT_EQ(n.CreateOffer(sdp.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true), 0);
  ASSERT_EQ(sdp->GetMediaCollection()->GetMediaCount(), 2u);
  EXPECT_EQ(Section(sdp.Get(), 0),
            Crlf({"m=audio 40000 RTP/AVP 96 0 101 13", "b=AS:64", "b=RS:0", "b=RR:1600",
                  "a=sendrecv", "a=ptime:20", "a=maxptime:60", "a=rtpmap:96 AMR/8000",
                  "a=fmtp:96 mode-set=7;octet-align=1", "a=rtpmap:0 PCMU/8000",
                  "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15", "a=rtpmap:13 CN/8000"}));
  EXPECT_EQ(Section(sdp.Get(), 1),
            Crlf({"m=video 50000 RTP/AVP 34", "b=AS:768", "b=RS:0", "b=RR:19200", "a=sendrecv",
                  "a=rtpmap:34 H263/90000", "a=fmtp:34 CIF=1;QCIF=1",
                  "a=extmap:7 urn:3gpp:video-orientation"}));
  EXPECT_EQ(n.GetNegoState(), 1);
  EXPECT_EQ(n.GetAudioState(), OFFER_SENDRECV);
  EXPECT_EQ(n.GetOfferSdp(), sdp.Get());
}

TEST(NegotiatorOfferTest, SecureAudioComesFirstWithItsKeyAloneAndARaisedPort) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
  n.SetAudioFormat(audio, 1);
  n.SetSRtp(true);
  unsigned char key[30];
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i);
  n.SetSrtpMasterKey(key);
  VRefPtr<ISdp> sdp = NewSdp();
  ASSERT_EQ(n.CreateOffer(sdp.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  ASSERT_EQ(sdp->GetMediaCollection()->GetMediaCount(), 2u);
  // 30 bytes 00..1D in Base64 (python3 base64.b64encode).
  EXPECT_EQ(Section(sdp.Get(), 0),
            Crlf({"m=audio 40002 RTP/SAVP 0 101",
                  "b=AS:64", "b=RS:0", "b=RR:1600",
                  "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd",
                  "a=sendrecv", "a=ptime:20", "a=maxptime:60", "a=rtpmap:0 PCMU/8000",
                  "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15"}));
  // The plain section lists the telephone-event entry like a codec: no fmtp of its own.
  EXPECT_EQ(Section(sdp.Get(), 1),
            Crlf({"m=audio 40002 RTP/AVP 0 101", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendrecv",
                  "a=ptime:20", "a=maxptime:60", "a=rtpmap:0 PCMU/8000",
                  "a=rtpmap:101 telephone-event/8000"}));
  EXPECT_EQ(n.GetVideoState(), OFFER_NONE);
  // A re-offer stays on the raised port: the factory keeps only that one for the negotiator,
  // 40004 may be another call's.
  VRefPtr<ISdp> again = NewSdp();
  ASSERT_EQ(n.CreateOffer(again.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  EXPECT_EQ(again->GetMediaCollection()->GetMedia(0)->GetPort(), 40002);
  EXPECT_EQ(again->GetMediaCollection()->GetMedia(1)->GetPort(), 40002);
}

// RFC 3264 section 8: a re-offer with another port is a new stream. A call whose media were
// bound by our answer keeps that port in every offer it makes later, secure or plain.
TEST(NegotiatorOfferTest, ReOffersAfterAnsweringASecureCallKeepTheAnsweredPort) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
  n.SetAudioFormat(audio, 1);
  n.SetSRtp(true);
  VRefPtr<ISdp> offer = negotest::Remote(
      "m=audio 49170 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n");
  ASSERT_EQ(n.RecvOffer(offer.Get()), 0);
  VRefPtr<ISdp> answer = negotest::Local("192.0.2.1");
  SDP_MEDIA_FORMAT f;
  ASSERT_GE(n.CreateAnswer(answer.Get(), f, true, false), 0);
  ASSERT_TRUE(f.audio.srtp);
  EXPECT_EQ(f.audio.transportAddr.localPort, 40000);
  for (int round = 0; round < 2; ++round) {
    VRefPtr<ISdp> again = NewSdp();
    ASSERT_EQ(n.CreateOffer(again.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
    ASSERT_EQ(again->GetMediaCollection()->GetMediaCount(), 2u);
    EXPECT_EQ(again->GetMediaCollection()->GetMedia(0)->GetPort(), 40000) << round;
    // The call is secure: its clear alternative stays in place, disabled (RFC 3264 section 8).
    EXPECT_EQ(again->GetMediaCollection()->GetMedia(1)->GetPort(), 0) << round;
  }
}

TEST(NegotiatorOfferTest, InactiveWithoutPtimeAndWithOtherDtmfAndComfortNoise) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(100, AUDIO_CODEC_AMR_WB, "AMR-WB/16000", 16000),
                                    Audio(101, AUDIO_CODEC_AMR_WB_BE, "AMR-WB/16000", 16000)};
  n.SetAudioFormat(audio, 2);
  n.SetDTMF(DTMF_PT_101);  // listed already by the AMR-WB entry of payload type 101
  n.SetComportNoise(true);
  n.SetNoPtimeInOfferSDP(true);
  VRefPtr<ISdp> sdp = NewSdp();
  ASSERT_EQ(n.CreateOffer(sdp.Get(), OFFER_INACTIVE, OFFER_NONE, true), 0);
  EXPECT_EQ(Section(sdp.Get(), 0),
            Crlf({"m=audio 0 RTP/AVP 100 101 125", "b=AS:64", "b=RS:0", "b=RR:1600",
                  "a=inactive", "a=rtpmap:100 AMR-WB/16000", "a=fmtp:100 mode-set=8;octet-align=1",
                  "a=rtpmap:101 AMR-WB/16000", "a=fmtp:101 mode-set=8;octet-align=0",
                  "a=rtpmap:125 CN/16000"}));

  CNegotiator other;
  SDP_MEDIA_FORMAT_AUDIO pcmu[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000"),
                                   Audio(9, AUDIO_CODEC_G722, "G722/16000", 16000)};
  other.SetAudioFormat(pcmu, 2);
  other.SetDTMF(DTMF_PT_102);
  other.SetComportNoise(true);
  VRefPtr<ISdp> sdp2 = NewSdp();
  ASSERT_EQ(other.CreateOffer(sdp2.Get(), OFFER_SENDONLY, OFFER_NONE, false), 0);
  EXPECT_EQ(Section(sdp2.Get(), 0),
            Crlf({"m=audio 40000 RTP/AVP 0 9 102 13 125", "b=AS:64", "b=RS:0", "b=RR:1600",
                  "a=sendonly", "a=ptime:20", "a=maxptime:60", "a=rtpmap:0 PCMU/8000",
                  "a=rtpmap:9 G722/16000", "a=rtpmap:102 telephone-event/8000",
                  "a=fmtp:102 0-15", "a=rtpmap:13 CN/8000", "a=rtpmap:125 CN/16000"}));
}

TEST(NegotiatorOfferTest, EmptyCodecListFailsTheOfferAndKeepsTheState) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000")};
  n.SetAudioFormat(audio, 1);
  VRefPtr<ISdp> sdp = NewSdp();
  EXPECT_EQ(n.CreateOffer(sdp.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true), -1);
  EXPECT_EQ(sdp->GetMediaCollection()->GetMediaCount(), 1u);  // the audio section stays
  EXPECT_EQ(n.GetNegoState(), 0);
  EXPECT_EQ(n.GetOfferSdp(), nullptr);
  EXPECT_EQ(n.GetVideoState(), OFFER_SENDRECV);
  VRefPtr<ISdp> none = NewSdp();
  EXPECT_EQ(n.CreateOffer(none.Get(), OFFER_NONE, OFFER_NONE, true), 0);
  EXPECT_EQ(none->GetMediaCollection()->GetMediaCount(), 0u);
}

TEST(NegotiatorOfferTest, VideoFormatParametersFollowThePictureSizes) {
  struct Case {
    SDP_MEDIA_FORMAT_VIDEO codec;
    int h263Count;
    const char* fmtp;
  } const cases[] = {
      {Video(34, VIDEO_CODEC_H263, "H263/90000", 15.0, {FRAME_CIF, 7, FRAME_QCIF}), 3,
       "34 CIF=2;QCIF=2"},
      {Video(34, VIDEO_CODEC_H263, "H263/90000", 30.0, {FRAME_CIF, FRAME_QCIF}), 0,
       "34 CIF=1 QCIF=1"},
      {Video(34, VIDEO_CODEC_H263, "H263/90000", 10.0, {FRAME_SQCIF, FRAME_4CIF}), 2,
       "34 CUSTOM=128,96,3;CUSTOM=704,576,3"},
      {Video(115, VIDEO_CODEC_H263_2000, "H263-2000/90000", 15.0, {FRAME_QCIF}), 0,
       "115 QCIF=2 "},
      {Video(102, VIDEO_CODEC_H264, "H264/90000", 15.0, {FRAME_VGA}, FRAME_VGA), 0,
       "102 profile-level-id=42A016;packetization-mode=1;sprop-parameter-sets="
       "Z0KgFqtgUB7QgAAB9AAAJzhCAA==,aM48gA=="},
      {Video(103, VIDEO_CODEC_H264, "H264/90000", 15.0, {FRAME_VGA}, FRAME_QVGA), 0, "103 "},
  };
  for (const Case& c : cases) {
    CNegotiator n;
    SDP_MEDIA_FORMAT_VIDEO codec = c.codec;
    n.SetVideoFormat(&codec, 1);
    n.SetH263CodecCnt(c.h263Count);
    VRefPtr<ISdp> sdp = NewSdp();
    ASSERT_EQ(n.CreateOffer(sdp.Get(), OFFER_NONE, OFFER_RECVONLY, true), 0);
    ISdpAttribute* fmtp = sdp->GetMediaCollection()->GetMedia(0)->GetAttribute("fmtp", 0);
    ASSERT_NE(fmtp, nullptr);
    EXPECT_STREQ(fmtp->GetValue(), c.fmtp);
  }
}

TEST(NegotiatorOfferTest, FrameRateGivesTheMinimumPictureInterval) {
  const struct {
    int pt;
    double fps;
    int mpi;
  } cases[] = {{34, 7.5, 4}, {34, 0.5, 32}, {102, 5, 4}, {102, 60, 1}, {34, 0, 32}, {102, 0, 4}};
  for (const auto& c : cases) EXPECT_EQ(CNegotiator::Fps2Mpi(c.pt, c.fps), c.mpi) << c.pt << " " << c.fps;
}

TEST(NegotiatorOfferTest, MediaAreFoundByExactType) {
  VRefPtr<ISdp> sdp = NewSdp();
  const char* types[] = {"audio", "video", "audio", "Audio"};
  for (const char* type : types) {
    VRefPtr<ISdpMedia> m;
    ISdpFactory::GetSdpFactory()->CreateSdpMedia(type, "RTP/AVP", &m);
    sdp->AddMedia(m.Get());
  }
  int indexes[4] = {};
  ASSERT_EQ(CNegotiator::FindMediaIndex(sdp.Get(), "audio", indexes), 2);
  EXPECT_EQ(indexes[0], 0);
  EXPECT_EQ(indexes[1], 2);
  ISdpMedia* video = nullptr;
  ASSERT_TRUE(CNegotiator::FindMedia(sdp.Get(), "video", &video));
  EXPECT_EQ(video, sdp->GetMediaCollection()->GetMedia(1));
  EXPECT_EQ(video->GetRefCnt(), 2);
  video->Release();
  ISdpMedia* text = nullptr;
  EXPECT_FALSE(CNegotiator::FindMedia(sdp.Get(), "text", &text));
}

}  // namespace

namespace {

// RFC 4867 section 8.3: the answer's mode-set is one the offered format of its payload type
// allows, the highest of them; without a mode-set every mode is allowed.
TEST(NegotiatorOfferTest, AnswerAmrLineTakesTheHighestModeTheOfferAllows) {
  const struct {
    const char* offeredFmtp;  // nullptr: no fmtp in the offer
    int codecId;
    const char* fmtp;         // the answer's
    int modeSet;
  } cases[] = {
      {"96 mode-set=0,2;octet-align=1", AUDIO_CODEC_AMR, "96 mode-set=2;octet-align=1", 2},
      {"96 mode-set=0,2,4,7;octet-align=1", AUDIO_CODEC_AMR, "96 mode-set=7;octet-align=1", 7},
      {"96 octet-align=1;mode-set=0,2", AUDIO_CODEC_AMR, "96 mode-set=2;octet-align=1", 2},
      {"96 octet-align=1; mode-set=4, 0", AUDIO_CODEC_AMR, "96 mode-set=4;octet-align=1", 4},
      {"97 mode-set=7", AUDIO_CODEC_AMR, "96 mode-set=2;octet-align=1", 2},  // 96's own fmtp decides
      {"96 octet-align=1", AUDIO_CODEC_AMR_WB, "96 mode-set=8;octet-align=1", 8},
      {nullptr, AUDIO_CODEC_AMR, "96 mode-set=7;octet-align=1", 7},
      {"96 mode-set=1;octet-align=0", AUDIO_CODEC_AMR_BE, "96 mode-set=1;octet-align=0", 1},
      {"96 mode-set=0,1,8", AUDIO_CODEC_AMR_WB_BE, "96 mode-set=8;octet-align=0", 8},
  };
  for (const auto& c : cases) {
    CNegotiator n;
    SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(96, c.codecId, "AMR/8000")};
    n.SetAudioFormat(audio, 1);
    VRefPtr<ISdpMedia> offered;
    VRefPtr<ISdpMedia> answer;
    ISdpFactory::GetSdpFactory()->CreateSdpMedia("audio", "RTP/AVP", &offered);
    ISdpFactory::GetSdpFactory()->CreateSdpMedia("audio", "RTP/AVP", &answer);
    if (c.offeredFmtp) offered->AddAttribute("fmtp", c.offeredFmtp);
    if (c.offeredFmtp && c.offeredFmtp[1] == '7') offered->AddAttribute("fmtp", "96 mode-set=2");
    SDP_MEDIA_FORMAT_AUDIO record;
    n.AddPt(offered.Get(), record, answer.Get(), 96, "AMR/8000");
    EXPECT_STREQ(answer->GetAttribute("rtpmap", 0)->GetValue(), "96 AMR/8000");
    ISdpAttribute* fmtp = answer->GetAttribute("fmtp", 0);
    ASSERT_NE(fmtp, nullptr) << c.fmtp;
    EXPECT_STREQ(fmtp->GetValue(), c.fmtp);
    EXPECT_EQ(record.amrModeSet, c.modeSet);
  }
}

TEST(NegotiatorOfferTest, BandwidthPerCodecWithoutConfiguredBitrates) {
  const struct {
    unsigned id;
    int kind;
    int as;
  } cases[] = {{AUDIO_CODEC_PCMU, 0, 64}, {AUDIO_CODEC_PCMA, 0, 64}, {AUDIO_CODEC_IPMR, 0, 19},
               {AUDIO_CODEC_AMR, 0, 5},   {AUDIO_CODEC_AMR_BE, 0, 5}, {AUDIO_CODEC_AMR_WB, 0, 24},
               {AUDIO_CODEC_G729, 0, 64}, {VIDEO_CODEC_H263, 1, 35},  {VIDEO_CODEC_H264, 1, 256},
               {VIDEO_CODEC_MP4V, 1, 768}, {AUDIO_CODEC_PCMU, 2, 768}};
  for (const auto& c : cases) EXPECT_EQ(CNegotiator::findASforCodec(c.id, c.kind), c.as) << c.id << "/" << c.kind;
}

}  // namespace
