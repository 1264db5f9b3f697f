// Hold offers rebuilt from a previous negotiation (RFC 3264 s.8.4: a new offer with the agreed
// codec and the hold direction), worked by hand from the negotiations set up in each test.
#include <gtest/gtest.h>

#include "NegotiatorTestUtil.h"

using namespace negotest;

namespace {

// AgreedIndex merges the codec index from our answer with the one from the offer. With both set
// they must be equal: 2 and 2 give 2 whatever the positions, while 1 and 2 give -1 even though the
// positions match. With only the answer's index set, the media line's position must equal negoPos,
// so index 0 with negoPos 1 holds at position 1 and gives -1 at position 0. With only the offer's
// index set the position is ignored, and with neither the result is -1.
TEST(NegotiatorHoldTest, AgreedCodecIndexFollowsBothSidesOfTheNegotiation) {
  struct Case {
    int answerIdx, offerIdx, negoPos, position, want;
  } const cases[] = {
      {-1, -1, 0, 0, -1}, {0, -1, 1, 1, 0}, {0, -1, 1, 0, -1}, {-1, 2, 5, 0, 2},
      {2, 2, 0, 3, 2},    {1, 2, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNegotiator::AgreedIndex(c.answerIdx, c.offerIdx, c.negoPos, c.position), c.want)
        << c.answerIdx << " " << c.offerIdx << " " << c.negoPos << " " << c.position;
  }
}

TEST(NegotiatorHoldTest, HoldAfterOurOfferKeepsTheCodecTheAnswerChose) {
  CNegotiator n;
  // The answer below picks the last of these three entries, so a hold that simply took the first
  // format would fail the comparison.
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000"),
                                    Audio(8, AUDIO_CODEC_PCMA, "PCMA/8000"),
                                    Audio(18, AUDIO_CODEC_G729, "G729/8000")};
  n.SetAudioFormat(audio, 3);
  SDP_MEDIA_FORMAT_VIDEO video[] = {Video(34, VIDEO_CODEC_H263, "H263/90000", FRAME_QCIF, {FRAME_QCIF})};
  n.SetVideoFormat(video, 1);
  n.SetUseVideoOrientation(true);
  // This id comes back in the expected video section as a=extmap:7, although the answer carries no
  // extmap line.
  n.SetVideoOrientation(7);
  VRefPtr<ISdp> offer = Local("192.0.2.1");
  ASSERT_EQ(n.CreateOffer(offer.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true), 0);
  VRefPtr<ISdp> answer = Remote(
      "m=audio 5000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n"
      "m=video 5002 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n");
  SDP_MEDIA_FORMAT f;
  // The hold depends on this step: it is where format 18 becomes the agreed codec, and formats 0
  // and 8 no longer appear afterwards.
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);

  VRefPtr<ISdp> hold = Local("192.0.2.1");
  ASSERT_EQ(n.CreateHoldOffer(hold.Get(), OFFER_SENDONLY, OFFER_SENDONLY), 0);
  // The table entry's telephone-event type (101) goes with the agreed codec.
  EXPECT_EQ(Sections(hold.Get()),
            Crlf({"m=audio 40000 RTP/AVP 18 101", "b=AS:64", "b=RS:0", "b=RR:1600", "a=sendonly",
                  "a=rtpmap:18 G729/8000", "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15",
                  "a=ptime:20", "m=video 50000 RTP/AVP 34", "b=AS:768", "b=RS:0", "b=RR:19200",
                  "a=sendonly", "a=extmap:7 urn:3gpp:video-orientation", "a=rtpmap:34 H263/90000",
                  "a=fmtp:34 QCIF=2"}));
  EXPECT_EQ(n.GetNegoState(), 1);
  // The hold replaces the earlier offer as the current one. This compares pointers, so the
  // negotiator must hand back the very object it was given, not a copy.
  EXPECT_EQ(n.GetOfferSdp(), hold.Get());
  EXPECT_EQ(n.GetAudioState(), OFFER_SENDONLY);

  // A second hold is built from the first.
  VRefPtr<ISdp> again = Local("192.0.2.1");
  // No answer arrives between the two holds, so the agreed codec has to survive being rebuilt from
  // a hold. OFFER_NONE for video drops the video section that the first hold still had.
  ASSERT_EQ(n.CreateHoldOffer(again.Get(), OFFER_INACTIVE, OFFER_NONE), 0);
  EXPECT_EQ(Sections(again.Get()),
            Crlf({"m=audio 40000 RTP/AVP 18 101", "b=AS:64", "b=RS:0", "b=RR:1600", "a=inactive",
                  "a=rtpmap:18 G729/8000", "a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-15",
                  "a=ptime:20"}));
}

TEST(NegotiatorHoldTest, HoldAfterAnsweringRebuildsEveryOfferedAudioLine) {
  CNegotiator n;
  // The table lists AMR-WB as 100 but the offer uses 96. The hold must keep the offer's number,
  // since that is what the negotiation settled on.
  SDP_MEDIA_FORMAT_AUDIO audio[] = {Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000"),
                                    Audio(100, AUDIO_CODEC_AMR_WB, "AMR-WB/16000", 16000)};
  n.SetAudioFormat(audio, 2);
  n.SetComportNoise(true);
  // G729 at position 0 is not in the table, so its line returns with port 0. AMR-WB at position 2
  // matches, and its ptime of 30 replaces the 20 seen in the other holds.
  VRefPtr<ISdp> offer = Remote(
      "m=audio 4000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n"
      "m=message 9 TCP/MSRP *\r\n"
      "m=audio 4002 RTP/AVP 96\r\na=rtpmap:96 AMR-WB/16000\r\na=fmtp:96 octet-align=1\r\na=ptime:30\r\n");
  ASSERT_EQ(n.RecvOffer(offer.Get()), 0);
  VRefPtr<ISdp> answer = Local("192.0.2.1");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.CreateAnswer(answer.Get(), f, true, true), 0);
  VRefPtr<ISdp> hold = Local("192.0.2.1");
  ASSERT_EQ(n.CreateHoldOffer(hold.Get(), OFFER_SENDONLY, OFFER_NONE), 0);
  // The codec was agreed for the line at position 2 only; the message line is not written.
  EXPECT_EQ(Sections(hold.Get()),
            Crlf({"m=audio 0 RTP/AVP 18", "m=audio 40000 RTP/AVP 96 13 125", "b=AS:64", "b=RS:0",
                  "b=RR:1600", "a=sendonly", "a=rtpmap:96 AMR-WB/16000",
                  "a=fmtp:96 mode-set=8;octet-align=1", "a=rtpmap:13 CN/8000", "a=rtpmap:125 CN/16000",
                  "a=ptime:30", "a=maxptime:60"}));
  EXPECT_EQ(n.GetPayloadTime(), 30u);
}

TEST(NegotiatorHoldTest, SecureSectionIsHeldSecurely) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO pcmu = Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000");
  n.SetAudioFormat(&pcmu, 1);
  // Keeps the expected section to format 0 alone, without the telephone-event type that the first
  // hold test lists as 101.
  n.SetDTMF(DTMF_NONE);
  n.SetSRtp(true);
  unsigned char key[30];
  // Bytes 0 to 29 make the expected inline text checkable by hand: 0, 1, 2 encode in base64 as
  // AAEC. Thirty bytes give 40 characters with no padding. The hold must carry this key, not the
  // one from the offer.
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i);
  n.SetSrtpMasterKey(key);
  VRefPtr<ISdp> offer = Remote(
      "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\na=rtpmap:0 PCMU/8000\r\n");
  ASSERT_EQ(n.RecvOffer(offer.Get()), 0);
  VRefPtr<ISdp> answer = Local("192.0.2.1");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.CreateAnswer(answer.Get(), f, true, false), 0);
  VRefPtr<ISdp> hold = Local("192.0.2.1");
  ASSERT_EQ(n.CreateHoldOffer(hold.Get(), OFFER_SENDONLY, OFFER_NONE), 0);
  EXPECT_EQ(Sections(hold.Get()),
            Crlf({"m=audio 40000 RTP/SAVP 0", "b=AS:64", "b=RS:0", "b=RR:1600",
                  "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd",
                  "a=sendonly", "a=rtpmap:0 PCMU/8000", "a=ptime:20"}));
}

// A hold offer after our secure offer was answered on its secure lines keeps both lines of the
// kind, the clear one disabled (RFC 3264 section 8): an answer could take it otherwise.
TEST(NegotiatorHoldTest, HoldOfASecureCallKeepsItsClearLineDisabled) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO pcmu = Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000");
  n.SetAudioFormat(&pcmu, 1);
  n.SetDTMF(DTMF_NONE);
  n.SetSRtp(true);
  VRefPtr<ISdp> offer = Local("192.0.2.1");
  ASSERT_EQ(n.CreateOffer(offer.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  // Our offer had a secure and a clear line, so the answer lists both in the same order and
  // refuses the clear one with port 0.
  VRefPtr<ISdp> answer = Remote(
      "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
  SDP_MEDIA_FORMAT f;
  ASSERT_EQ(n.RecvAnswer(answer.Get(), f, true), 0);
  ASSERT_TRUE(f.audio.srtp);
  // The second round starts from the first round's hold, as each hold becomes the current offer.
  // It shows that the disabled clear line also survives a return to sendrecv.
  for (OfferType type : {OFFER_SENDONLY, OFFER_SENDRECV}) {
    VRefPtr<ISdp> hold = Local("192.0.2.1");
    ASSERT_EQ(n.CreateHoldOffer(hold.Get(), type, OFFER_NONE), 0);
    ISdpMediaCollection* lines = hold->GetMediaCollection();
    ASSERT_EQ(lines->GetMediaCount(), 2u) << type;
    EXPECT_STREQ(lines->GetMedia(0)->GetTransport(), "RTP/SAVP") << type;
    EXPECT_EQ(lines->GetMedia(0)->GetPort(), 40002) << type;
    EXPECT_EQ(lines->GetMedia(0)->GetAttributeCountByName("crypto"), 1u) << type;
    EXPECT_STREQ(lines->GetMedia(1)->GetTransport(), "RTP/AVP") << type;
    // Port 0 marks the line as disabled while it keeps its place, so later offers and answers
    // still match line by line.
    EXPECT_EQ(lines->GetMedia(1)->GetPort(), 0) << type;
  }
}

TEST(NegotiatorHoldTest, HoldNeedsAPreviousNegotiationWithAddresses) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO pcmu = Audio(0, AUDIO_CODEC_PCMU, "PCMU/8000");
  n.SetAudioFormat(&pcmu, 1);
  VRefPtr<ISdp> sdp = Local("192.0.2.1");
  // Nothing has been offered or answered yet, so there is no agreed codec to rebuild from, even
  // though the target description has an address.
  EXPECT_EQ(n.CreateHoldOffer(sdp.Get(), OFFER_SENDONLY, OFFER_NONE), -1);
  EXPECT_EQ(n.CreateHoldOffer(nullptr, OFFER_SENDONLY, OFFER_NONE), -1);
  // Our offer without any connection address.
  VRefPtr<ISdp> bare;
  ISdpFactory::GetSdpFactory()->CreateSdp(&bare);
  // An offer without an address is accepted here, so the refusal below comes from the hold itself.
  ASSERT_EQ(n.CreateOffer(bare.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  VRefPtr<ISdp> hold = Local("192.0.2.1");
  EXPECT_EQ(n.CreateHoldOffer(hold.Get(), OFFER_SENDONLY, OFFER_NONE), -1);
  // A refused hold must leave the state and the current offer untouched.
  EXPECT_EQ(n.GetNegoState(), 1);
  EXPECT_EQ(n.GetOfferSdp(), bare.Get());
}

}  // namespace
