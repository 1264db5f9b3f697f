// Reading received media lines: local codecs behind remote payload types (RFC 3551 and the
// encoding names of RFC 4867, RFC 6184, RFC 4629), telephone events (RFC 4733), comfort noise
// (RFC 3389), picture sizes of H.263 (RFC 4629) and of H.264 parameter sets (ITU-T H.264
// 7.3.2.1.1; the parameter sets below were made by x264 through ffmpeg and measured by ffprobe).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "AvcSps.h"
#include "BaseApi/IBaseApi.h"
#include "CNegotiator.h"

namespace {

// A description holding one media section given as its lines (LF-terminated here).
VRefPtr<ISdp> Parse(const std::string& media) {
  std::string text = "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n" + media;
  VRefPtr<ISdp> sdp;
  ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
  EXPECT_TRUE(sdp->Decode(VString(text.c_str()))) << text;
  return sdp;
}

ISdpMedia* First(const VRefPtr<ISdp>& sdp) { return sdp->GetMediaCollection()->GetMedia(0); }

SDP_MEDIA_FORMAT_AUDIO Audio(int pt, int id, const char* name) {
  SDP_MEDIA_FORMAT_AUDIO a;
  a.payloadType = pt;
  a.codecId = id;
  strcpy(a.rtpmapName, name);
  return a;
}

SDP_MEDIA_FORMAT_VIDEO Video(int pt, int id, int w, int h, uint32_t supported,
                             std::initializer_list<uint32_t> list = {1, 2}) {
  SDP_MEDIA_FORMAT_VIDEO v;
  v.payloadType = pt;
  v.codecId = id;
  v.width = w;
  v.height = h;
  v.frameType = supported;
  strcpy(v.rtpmapName, id == VIDEO_CODEC_H264 ? "H264/90000" : "H263/90000");
  int i = 0;
  for (uint32_t s : list) v.frameTypeList[i++] = s;
  return v;
}

TEST(NegotiatorMatchTest, DynamicAudioPayloadTypeIsMatchedByEncodingName) {
  struct Case {
    const char* media;
    int pt;
    int wantIndex;  // into the local list below; -1 no match
  } const cases[] = {
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 AMR/8000\r\na=fmtp:97 octet-align=0\r\n", 97, 2},
      // No octet-align: bandwidth-efficient (RFC 4867 section 8.1).
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 AMR/8000\r\n", 97, 2},
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 AMR/8000\r\na=fmtp:97 mode-set=7\r\n", 97, 2},
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 AMR/8000\r\na=fmtp:97 OCTET-ALIGN=1\r\n", 97, 0},
      {"m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 AMR-WB/16000\r\na=fmtp:96 mode-set=0,1,2;octet-align=1\r\n",
       96, 1},
      // The last fmtp line that names an alignment decides.
      {"m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=0\r\n"
       "a=fmtp:96 octet-align=1\r\n",
       96, 0},
      // Another payload type's fmtp line says nothing about this one.
      {"m=audio 4000 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:97 octet-align=1\r\n", 96, 2},
      // Encoding names are case-insensitive (RFC 4855 section 3).
      {"m=audio 4000 RTP/AVP 110\r\na=rtpmap:110 speex/16000\r\n", 110, 3},
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 amr/8000\r\na=fmtp:97 octet-align=1\r\n", 97, 0},
      {"m=audio 4000 RTP/AVP 97\r\na=rtpmap:97 Amr-Wb/16000\r\na=fmtp:97 octet-align=1\r\n", 97, 1},
      {"m=audio 4000 RTP/AVP 110\r\na=rtpmap:110 SPEEX/16000\r\n", 110, 3},
      {"m=audio 4000 RTP/AVP 111\r\na=rtpmap:111 OPUS/16000\r\n", 111, -1},  // not in our list
      {"m=audio 4000 RTP/AVP 120\r\na=rtpmap:120 telephone-event/8000\r\n", 120, -1},
  };
  CNegotiator n;
  SDP_MEDIA_FORMAT_AUDIO local[] = {Audio(96, AUDIO_CODEC_AMR, "AMR/8000"),
                                    Audio(100, AUDIO_CODEC_AMR_WB, "AMR-WB/16000"),
                                    Audio(98, AUDIO_CODEC_AMR_BE, "AMR/8000"),
                                    Audio(122, AUDIO_CODEC_SPEEX_16000, "SPEEX/16000")};
  n.SetAudioFormat(local, 4);
  for (const Case& c : cases) {
    VRefPtr<ISdp> sdp = Parse(c.media);
    int index = -1;
    bool found = n.ChangeAudioPT(First(sdp), c.pt, index);
    EXPECT_EQ(found, c.wantIndex >= 0) << c.media;
    if (found) {
      EXPECT_EQ(index, c.wantIndex) << c.media;
    }
  }
}

// Reading an answer: the size must be exact, a line without one matches no entry.
TEST(NegotiatorMatchTest, AnsweredH264PayloadTypeIsTakenOnlyByAnEntryOfTheSignalledSize) {
  CNegotiator n;
  SDP_MEDIA_FORMAT_VIDEO local[] = {Video(102, VIDEO_CODEC_H264, 640, 480, FRAME_VGA),
                                    Video(103, VIDEO_CODEC_H264, 1280, 720, 0),
                                    Video(115, VIDEO_CODEC_H263_2000, 176, 144, FRAME_QCIF)};
  n.SetVideoFormat(local, 3);
  struct Case {
    const char* media;
    int pt;
    int wantIndex;
  } const cases[] = {
      // x264 main profile 1280x720 (ffprobe: 1280,720).
      {"m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
       "a=fmtp:97 profile-level-id=4d401f;sprop-parameter-sets=Z01AH+ygKALdgIgAAAMACAAAAwDweMGMsA==,aO48gA==\r\n",
       97, 1},
      // x264 constrained baseline 640x480.
      {"m=video 5000 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n"
       "a=fmtp:98 packetization-mode=1;sprop-parameter-sets=Z0LAFtkAoD2wEQAAAwABAAADAB4PFi5I,aM48gA==\r\n",
       98, 0},
      // x264 constrained baseline 176x144: no local entry of that size.
      {"m=video 5000 RTP/AVP 99\r\na=rtpmap:99 H264/90000\r\n"
       "a=fmtp:99 sprop-parameter-sets=Z0LACtkCxOwEQAAAAwBAAAAHg8SJkg==,aM48gA==\r\n",
       99, -1},
      // sprop last on the line with no "," after it: nothing read, size 0x0.
      {"m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
       "a=fmtp:97 sprop-parameter-sets=Z0LAFtkAoD2wEQAAAwABAAADAB4PFi5I\r\n",
       97, -1},
      {"m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=framesize:97 1280-720\r\n", 97, 1},
      {"m=video 5000 RTP/AVP 100\r\na=rtpmap:100 H264/90000\r\na=framesize:100 640-480\r\n", 100, 0},
      {"m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 sprop-parameter-sets=!!!!,x\r\n",
       97, -1},
      {"m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\n", 96, 2},
      {"m=video 5000 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n", 96, -1},
  };
  for (const Case& c : cases) {
    VRefPtr<ISdp> sdp = Parse(c.media);
    int index = -1;
    bool found = n.ChangeVideoPT(First(sdp), c.pt, index);
    EXPECT_EQ(found, c.wantIndex >= 0) << c.media;
    if (found) {
      EXPECT_EQ(index, c.wantIndex) << c.media;
    }
  }
}

std::vector<unsigned char> FromHex(const char* hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

TEST(NegotiatorMatchTest, SequenceParameterSetGivesThePictureSize) {
  struct Case {
    const char* sps;
    unsigned width;
    unsigned height;
  } const cases[] = {
      {"6742c016d900a03db0110000030001000003001e0f162e48", 640, 480},
      // High profile, 1920x1088 coded with a bottom crop of 4 (4:2:0, frame_mbs_only 1).
      {"67640028acd940780227e5c044000003000400000300783c60c658", 1920, 1080},
      {"674d401feca02802dd8088000003000800000300f078c18cb0", 1280, 720},
      {"6742c00ad902c4ec0440000003004000000783c48992", 176, 144},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> sps = FromHex(c.sps);
    unsigned w = 0;
    unsigned h = 0;
    ASSERT_TRUE(FindAVCDimensions(sps.data(), static_cast<unsigned>(sps.size()), &w, &h)) << c.sps;
    EXPECT_EQ(w, c.width) << c.sps;
    EXPECT_EQ(h, c.height) << c.sps;
  }
  // Cut short anywhere: refused, sizes untouched, no endless reading.
  std::vector<unsigned char> sps = FromHex(cases[1].sps);
  for (size_t len = 0; len < 8; ++len) {
    unsigned w = 7;
    unsigned h = 7;
    std::vector<unsigned char> cut(sps.begin(), sps.begin() + static_cast<long>(len));
    EXPECT_FALSE(FindAVCDimensions(cut.empty() ? nullptr : cut.data(), static_cast<unsigned>(len), &w, &h));
    EXPECT_EQ(w, 7u);
  }
  // All zero bits: the Exp-Golomb prefix never ends.
  std::vector<unsigned char> zeros(40, 0);
  zeros[0] = 0x67;
  zeros[1] = 66;
  unsigned w = 0;
  unsigned h = 0;
  EXPECT_FALSE(FindAVCDimensions(zeros.data(), static_cast<unsigned>(zeros.size()), &w, &h));
  // A high-profile scaling list whose delta_scale is far outside -128..127: refused, no
  // overflow in the running scale.
  const unsigned char hugeDelta[] = {0x67, 0x64, 0x00, 0x78, 0x02, 0x27, 0x63, 0x00, 0x00,
                                     0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0x63, 0xe5, 0x78,
                                     0x02, 0x27, 0x63, 0x63, 0x63, 0x63, 0x10, 0x63, 0x63,
                                     0x63, 0x20, 0x3c, 0x60, 0xc6, 0x58};
  std::vector<unsigned char> huge(hugeDelta, hugeDelta + sizeof hugeDelta);
  w = 7;
  h = 7;
  EXPECT_FALSE(FindAVCDimensions(huge.data(), static_cast<unsigned>(huge.size()), &w, &h));
  EXPECT_EQ(w, 7u);
}

TEST(NegotiatorMatchTest, BitReaderAndExpGolombCodes) {
  struct Case {
    unsigned char byte;
    unsigned value;
  } const codes[] = {{0x80, 0}, {0x40, 1}, {0x60, 2}, {0x38, 6}};  // 1, 010, 011, 00111
  for (const Case& c : codes) {
    ABitReader r(&c.byte, 1);
    EXPECT_EQ(parseUE(&r), c.value) << static_cast<int>(c.byte);
    EXPECT_FALSE(r.failed());
  }
  const unsigned char bytes[] = {0xA5, 0x0F, 0x12, 0x34, 0x56, 0x78};
  ABitReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.numBitsLeft(), 48u);
  EXPECT_EQ(r.getBits(4), 0xAu);
  EXPECT_EQ(r.getBits(8), 0x50u);
  r.putBits(0x5, 4);
  EXPECT_EQ(r.getBits(8), 0x5Fu);
  EXPECT_EQ(r.data(), bytes + 2);
  r.skipBits(8);
  EXPECT_EQ(r.getBits(24), 0x345678u);  // across the reservoir refill
  EXPECT_EQ(r.numBitsLeft(), 0u);
  EXPECT_EQ(r.getBits(3), 0u);
  EXPECT_TRUE(r.failed());
  ABitReader empty(nullptr, 0);
  EXPECT_EQ(parseUE(&empty), 0u);
  EXPECT_TRUE(empty.failed());
}

TEST(NegotiatorMatchTest, TelephoneEventAndComfortNoisePayloadTypes) {
  struct Case {
    const char* media;
    int pt;
    int dtmf;
    int cn;
  } const cases[] = {
      {"m=audio 4000 RTP/AVP 0 13 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:13 CN/8000\r\n"
       "a=rtpmap:101 telephone-event/8000\r\n",
       0, 101, 13},
      {"m=audio 4000 RTP/AVP 96 13 102\r\na=rtpmap:96 AMR-WB/16000\r\na=rtpmap:13 CN/8000\r\n"
       "a=rtpmap:102 telephone-event/16000\r\n",
       96, 0, 0},
      {"m=audio 4000 RTP/AVP 96 125\r\na=rtpmap:96 AMR-WB/16000\r\na=rtpmap:125 CN/16000\r\n", 96, 0,
       125},
      // A comfort-noise line before the codec's rtpmap is taken whatever its rate.
      {"m=audio 4000 RTP/AVP 96 13\r\na=rtpmap:13 CN/8000\r\na=rtpmap:96 AMR-WB/16000\r\n", 96, 0, 13},
  };
  for (const Case& c : cases) {
    VRefPtr<ISdp> sdp = Parse(c.media);
    EXPECT_EQ(CNegotiator::SelectDTMFType(First(sdp), 1), c.dtmf) << c.media;
    EXPECT_EQ(CNegotiator::SelectCNType(First(sdp), 1, c.pt), c.cn) << c.media;
  }
  VRefPtr<ISdp> sdp = Parse(cases[0].media);
  ASSERT_NE(GetRtpMapFromMedia(First(sdp), 13), nullptr);
  EXPECT_STREQ(GetRtpMapFromMedia(First(sdp), 13), " CN/8000");
  EXPECT_EQ(GetRtpMapFromMedia(First(sdp), 8), nullptr);
}

TEST(NegotiatorMatchTest, FrameTypeIsReadFromTheFirstFmtpParameter) {
  struct Case {
    SDP_MEDIA_FORMAT_VIDEO local;
    const char* media;
    unsigned pt;
    int result;
    uint32_t frameType;  // 99: left as it was
  } const cases[] = {
      {Video(34, VIDEO_CODEC_H263, 176, 144, FRAME_QCIF),
       "m=video 5000 RTP/AVP 34\r\na=fmtp:34 QCIF=2\r\n", 34, 1, FRAME_QCIF},
      {Video(34, VIDEO_CODEC_H263, 176, 144, FRAME_QCIF, {2, 1, 64, 128}),
       "m=video 5000 RTP/AVP 34\r\na=fmtp:34 CIF=1\r\n", 34, 1, FRAME_CIF},
      {Video(34, VIDEO_CODEC_H263, 176, 144, FRAME_QCIF, {2, 1, 64, 128}),
       "m=video 5000 RTP/AVP 34\r\na=fmtp:34 CUSTOM=128,96,2\r\n", 34, 1, FRAME_SQCIF},
      // No size of ours: QCIF is forced.
      {Video(34, VIDEO_CODEC_H263, 176, 144, 0, {1, 0, 128}),
       "m=video 5000 RTP/AVP 34\r\na=fmtp:34 CUSTOM=704,576,2\r\n", 34, 1, FRAME_QCIF},
      {Video(97, VIDEO_CODEC_H264, 640, 480, FRAME_VGA),
       "m=video 5000 RTP/AVP 97\r\na=fmtp:97 profile-level-id=42e01e;packetization-mode=1\r\n", 97, 1,
       FRAME_VGA},
      {Video(97, VIDEO_CODEC_H264, 640, 480, FRAME_VGA),
       "m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n", 97, 0, 99},
      {Video(97, VIDEO_CODEC_H264, 640, 480, FRAME_VGA),
       "m=video 5000 RTP/AVP 97\r\na=fmtp:97 noequalsign\r\n", 97, 1, 99},
  };
  for (const Case& c : cases) {
    CNegotiator n;
    SDP_MEDIA_FORMAT_VIDEO local = c.local;
    n.SetVideoFormat(&local, 1);
    n.FindFms("x=1", 5);  // out of range: nothing
    EXPECT_EQ(n.FindFms("noequals", 0), 0);
    VRefPtr<ISdp> sdp = Parse(c.media);
    uint32_t before = n.GetNegoFrameType();
    EXPECT_EQ(n.SelectFps(First(sdp), c.pt, 0), c.result) << c.media;
    EXPECT_EQ(n.GetNegoFrameType(), c.frameType == 99 ? before : c.frameType) << c.media;
  }
}

TEST(NegotiatorMatchTest, H264FormatParametersAreSplitIntoTheirParts) {
  VRefPtr<ISdp> sdp = Parse(
      "m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n"
      "a=fmtp:97 profile-level-id=42e01e;packetization-mode=1;sprop-parameter-sets=Z0I,aM4\r\n");
  VString profile;
  VString mode;
  VString sprop;
  EXPECT_EQ(CNegotiator::GetfmtpInfo(First(sdp), 97, profile, mode, sprop), 0);
  EXPECT_STREQ(profile.GetConstData(), "42e01e");
  EXPECT_STREQ(mode.GetConstData(), "1");
  EXPECT_STREQ(sprop.GetConstData(), "sprop-parameter-sets=Z0I,aM4");
}

// The peer's sprop-parameter-sets for a payload type (RFC 6184 8.1), whatever the order, blanks
// and case of the fmtp parameters; none from another payload type's line, and none when longer
// than the record holds.
TEST(NegotiatorMatchTest, PeersSpropParameterSetsAreTakenForThePayloadType) {
  struct Case {
    const char* fmtp;
    const char* want;
  } const cases[] = {
      {"a=fmtp:97 profile-level-id=42e01e;packetization-mode=1;sprop-parameter-sets=Z0I,aM4\r\n", "Z0I,aM4"},
      {"a=fmtp:97 packetization-mode=1; sprop-parameter-sets=Z0LADdkB,aMuDyyA=; profile-level-id=42C00D\r\n",
       "Z0LADdkB,aMuDyyA="},
      {"a=fmtp:97 SPROP-Parameter-Sets=Z0I,aM4\r\n", "Z0I,aM4"},
      {"a=fmtp:98 sprop-parameter-sets=Z0I,aM4\r\n", ""},
      {"a=fmtp:97 packetization-mode=1\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    VRefPtr<ISdp> sdp = Parse(std::string("m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n") + c.fmtp);
    SDP_MEDIA_FORMAT_VIDEO v;
    CNegotiator::TakeSprop(First(sdp), 97, v);
    EXPECT_STREQ(v.spropParameterSets, c.want) << c.fmtp;
  }
  const std::string longer(sizeof(SDP_MEDIA_FORMAT_VIDEO().spropParameterSets), 'A');
  VRefPtr<ISdp> sdp =
      Parse("m=video 5000 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 sprop-parameter-sets=" + longer + "\r\n");
  SDP_MEDIA_FORMAT_VIDEO v;
  CNegotiator::TakeSprop(First(sdp), 97, v);
  EXPECT_STREQ(v.spropParameterSets, "") << "not cut short";
}

}  // namespace
