// The negotiator factory: codec table built from flag masks and codec lists, priority lists,
// RTP port ranges and the port each new negotiator gets. Expectations from the payload types
// of RFC 3551 (static) and the codec table the configuration names, worked by hand.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "android/log_capture.h"

#include "CNegoFactory.h"
#include "CNegotiator.h"

namespace {

struct AudioRow {
  int pt;
  int id;
  const char* name;
  int clock;
};

std::vector<AudioRow> AudioTable(CNegoFactory& f) {
  std::vector<AudioRow> rows;
  SDP_MEDIA_FORMAT_AUDIO a;
  for (unsigned i = 0; f.GetAudioCodec(i, a); ++i) rows.push_back({a.payloadType, a.codecId, nullptr, a.clockRate});
  return rows;
}

std::vector<SDP_MEDIA_FORMAT_VIDEO> VideoTable(CNegoFactory& f) {
  std::vector<SDP_MEDIA_FORMAT_VIDEO> rows;
  SDP_MEDIA_FORMAT_VIDEO v;
  for (unsigned i = 0; f.GetVideoCodec(i, v); ++i) rows.push_back(v);
  return rows;
}

// Audio port of each successive negotiator, read from its audio offer.
unsigned OfferedAudioPort(ISDPNegotiator* n) {
  VRefPtr<ISdp> sdp;
  ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
  EXPECT_EQ(n->CreateOffer(sdp.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0);
  return sdp->GetMediaCollection()->GetMedia(0)->GetPort();
}

TEST(NegoFactoryTest, NewFactoryOffersPcmuThenPcmaOnDefaultPorts) {
  CNegoFactory f;
  ASSERT_EQ(f.GetNumofAudioCodecs(), 2u);
  SDP_MEDIA_FORMAT_AUDIO a;
  ASSERT_TRUE(f.GetAudioCodec(0, a));
  EXPECT_EQ(a.payloadType, 0);  // RFC 3551 PCMU
  EXPECT_STREQ(a.rtpmapName, "PCMU/8000");
  ASSERT_TRUE(f.GetAudioCodec(1, a));
  EXPECT_EQ(a.payloadType, 8);  // RFC 3551 PCMA
  EXPECT_EQ(a.dtmfPayloadType, 101);
  EXPECT_FALSE(f.GetAudioCodec(2, a));
  EXPECT_EQ(f.GetNumofVideoCodecs(), 0u);
  SDP_MEDIA_FORMAT_VIDEO v;
  EXPECT_FALSE(f.GetVideoCodec(0, v));
  EXPECT_EQ(f.GetAudioMinPort(), 40000u);
  EXPECT_EQ(f.GetAudioMaxPort(), 49998u);
  EXPECT_EQ(f.GetVideoMinPort(), 50000u);
  EXPECT_EQ(f.GetVideoMaxPort(), 59998u);
  EXPECT_EQ(f.GetPayloadTime(), 20u);
  EXPECT_FALSE(f.GetSRtp());
  EXPECT_NE(ISDPNegoFactory::GetSingleton(), nullptr);
  EXPECT_EQ(ISDPNegoFactory::GetSingleton(), ISDPNegoFactory::GetSingleton());
}

TEST(NegoFactoryTest, FlagMaskBuildsEntriesInTableOrder) {
  CNegoFactory f;
  EXPECT_FALSE(f.Init(0));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 2u);  // kept
  // Every audio flag at once: table order, not bit order.
  ASSERT_TRUE(f.Init(0x00000001 | 0x00000002 | 0x00000004 | 0x00000008 | 0x00000010 | 0x00000020 |
                     0x00000040 | 0x00000080 | 0x04000000 | 0x00000100 | 0x08000000 | 0x00002000 |
                     0x01000000 | 0x02000000 | 0x10000000 | 0x20000000 | 0x80000000u));
  const AudioRow want[] = {
      {0, 1, "PCMU/8000", 8000},         {8, 2, "PCMA/8000", 8000},
      {9, 4, "G722/16000", 16000},       {103, 3, "G723/8000", 8000},
      {18, 5, "G729/8000", 8000},        {18, 6, "G7291/8000", 8000},
      {99, 9, "IP-MR/8000", 8000},       {96, 7, "AMR/8000", 8000},
      {98, 15, "AMR/8000", 8000},        {100, 8, "AMR-WB/16000", 16000},
      {101, 16, "AMR-WB/16000", 16000},  {104, 10, "iLBC/8000", 8000},
      {121, 13, "SPEEX/8000", 8000},     {122, 14, "SPEEX/16000", 16000},
      {123, 17, "OPUS/8000", 8000},      {124, 18, "OPUS/16000", 16000},
      {126, 19, "aac-tovra/8000", 8000},
  };
  ASSERT_EQ(f.GetNumofAudioCodecs(), sizeof want / sizeof want[0]);
  for (unsigned i = 0; i < sizeof want / sizeof want[0]; ++i) {
    SDP_MEDIA_FORMAT_AUDIO a;
    ASSERT_TRUE(f.GetAudioCodec(i, a));
    EXPECT_EQ(a.payloadType, want[i].pt) << i;
    EXPECT_EQ(a.codecId, want[i].id) << i;
    EXPECT_STREQ(a.rtpmapName, want[i].name) << i;
    EXPECT_EQ(a.clockRate, want[i].clock) << i;
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.bitsPerSample, 16);
    EXPECT_EQ(a.payloadTime, 20);
  }
  EXPECT_EQ(f.GetNumofVideoCodecs(), 0u);

  ASSERT_TRUE(f.Init(0x00000100));
  ASSERT_EQ(AudioTable(f).size(), 1u);
  EXPECT_EQ(AudioTable(f)[0].pt, 100);
  EXPECT_EQ(AudioTable(f)[0].id, 8);
  EXPECT_EQ(AudioTable(f)[0].clock, 16000);

  ASSERT_TRUE(f.Init(0x00010000));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 0u);
  ASSERT_EQ(VideoTable(f).size(), 1u);
  EXPECT_EQ(VideoTable(f)[0].payloadType, 110);
  EXPECT_EQ(VideoTable(f)[0].width, 480);
  EXPECT_EQ(VideoTable(f)[0].height, 640);

  ASSERT_TRUE(f.Init(0x00011000));
  std::vector<SDP_MEDIA_FORMAT_VIDEO> v = VideoTable(f);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].payloadType, 103);
  EXPECT_EQ(v[0].frameType, 4u);
  EXPECT_EQ(v[0].frameTypeList[0], 4u);
  EXPECT_EQ(v[1].payloadType, 110);
  EXPECT_EQ(v[1].frameTypeList[0], 32u);
  EXPECT_EQ(v[1].frameRate, 15.0);
  EXPECT_STREQ(v[1].rtpmapName, "H264/90000");
}

TEST(NegoFactoryTest, EntryWithoutPictureSizeTakesTheOneBuiltBeforeIt) {
  CNegoFactory f;
  ASSERT_TRUE(f.Init(0x00000400 | 0x00000800));
  std::vector<SDP_MEDIA_FORMAT_VIDEO> v = VideoTable(f);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].payloadType, 34);
  EXPECT_EQ(v[0].frameType, 2u);
  const uint32_t h263[] = {2, 1, 64, 128, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v[0].frameTypeList[i], h263[i]) << i;
  EXPECT_EQ(v[1].payloadType, 108);
  EXPECT_STREQ(v[1].rtpmapName, "MP4V-ES/90000");
  EXPECT_EQ(v[1].width, 176);
  EXPECT_EQ(v[1].height, 144);
  EXPECT_EQ(v[1].frameTypeList[2], 64u);

  ASSERT_TRUE(f.Init(0x00000800));
  v = VideoTable(f);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].width, 0);
  EXPECT_EQ(v[0].frameType, 1u);
  EXPECT_EQ(v[0].frameTypeList[0], 1u);
  EXPECT_EQ(v[0].frameTypeList[1], 2u);
}

TEST(NegoFactoryTest, CodecListSetsTablesInListOrder) {
  CNegoFactory f;
  const int sizes[] = {FRAME_CIF, FRAME_QCIF};
  f.setH263CodecPriority(sizes, 2);
  const int list[] = {0x80, 0x1, 0x400, 0x3, 0x1};
  EXPECT_TRUE(f.SetCodec(list, 5));
  std::vector<AudioRow> a = AudioTable(f);
  ASSERT_EQ(a.size(), 3u);  // 0x3 names no codec; 0x1 given twice appears twice
  EXPECT_EQ(a[0].pt, 96);
  EXPECT_EQ(a[1].pt, 0);
  EXPECT_EQ(a[2].pt, 0);
  std::vector<SDP_MEDIA_FORMAT_VIDEO> v = VideoTable(f);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].payloadType, 34);
  EXPECT_EQ(v[0].frameTypeList[0], 1u);
  EXPECT_EQ(v[0].frameTypeList[1], 2u);

  // The H.263-2000 bit names its codec inside any element.
  const int h2000[] = {0x00080000 | 0x1};
  EXPECT_TRUE(f.SetCodec(h2000, 1));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 0u);
  ASSERT_EQ(VideoTable(f).size(), 1u);
  EXPECT_EQ(VideoTable(f)[0].payloadType, 115);

  EXPECT_TRUE(f.SetCodec(list, 0));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 0u);
  EXPECT_EQ(f.GetNumofVideoCodecs(), 0u);
  EXPECT_EQ(f.SDPNegotiatorCreate(), nullptr);
}

TEST(NegoFactoryTest, PerCallCodecListLeavesTheFactoryAndTheOtherKindAlone) {
  CNegoFactory f;
  ASSERT_TRUE(f.Init(0x1 | 0x400));
  ISDPNegotiator* n = f.SDPNegotiatorCreate();
  ASSERT_NE(n, nullptr);
  CNegotiator* c = static_cast<CNegotiator*>(n);
  const int list[] = {0x100, 0x2};
  EXPECT_TRUE(f.SetCodec(n, list, 2));
  ASSERT_EQ(c->GetAudioFormatCount(), 2u);
  EXPECT_EQ(c->AudioFormat(0).payloadType, 100);
  EXPECT_EQ(c->AudioFormat(1).payloadType, 8);
  ASSERT_EQ(c->GetVideoFormatCount(), 1u);
  EXPECT_EQ(c->VideoFormat(0).payloadType, 34);
  EXPECT_EQ(f.GetNumofAudioCodecs(), 1u);
  EXPECT_FALSE(f.SetCodec(nullptr, list, 2));
  f.SDPNegotiatorDestroy(n);
  f.SDPNegotiatorDestroy(nullptr);
}

TEST(NegoFactoryTest, PriorityListsReplaceTheDefaultTableForNewNegotiators) {
  CNegoFactory f;
  SDP_MEDIA_FORMAT_AUDIO amr;
  amr.payloadType = 97;
  amr.codecId = 7;
  strcpy(amr.rtpmapName, "AMR/8000");
  EXPECT_TRUE(f.SetAudioCodecPriority(&amr, 1));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 1u);
  SDP_MEDIA_FORMAT_AUDIO a;
  ASSERT_TRUE(f.GetAudioCodec(1, a));  // the default table is still read
  EXPECT_EQ(a.payloadType, 8);
  SDP_MEDIA_FORMAT_VIDEO video[3];
  video[0].payloadType = 34;
  video[1].payloadType = 102;
  video[2].payloadType = 115;
  EXPECT_TRUE(f.SetVideoCodecPriority(video, 3));
  EXPECT_EQ(f.GetNumofVideoCodecs(), 3u);
  EXPECT_FALSE(f.SetVideoCodecPriority(video, 0));
  EXPECT_EQ(f.GetNumofVideoCodecs(), 3u);  // kept
  ISDPNegotiator* n = f.SDPNegotiatorCreate();
  ASSERT_NE(n, nullptr);
  CNegotiator* c = static_cast<CNegotiator*>(n);
  ASSERT_EQ(c->GetAudioFormatCount(), 1u);
  EXPECT_EQ(c->AudioFormat(0).payloadType, 97);
  ASSERT_EQ(c->GetVideoFormatCount(), 3u);
  EXPECT_EQ(c->VideoFormat(0).payloadType, 34);
  EXPECT_EQ(c->VideoFormat(1).payloadType, 102);
  EXPECT_EQ(c->VideoFormat(2).payloadType, 115);
  f.SDPNegotiatorDestroy(n);
  EXPECT_FALSE(f.SetAudioCodecPriority(&amr, 0));
  EXPECT_EQ(f.GetNumofAudioCodecs(), 2u);  // emptied: the default table again
}

TEST(NegoFactoryTest, DtmfTypeReachesTheDefaultTableButNotThePriorityList) {
  CNegoFactory f;
  SDP_MEDIA_FORMAT_AUDIO p;
  p.payloadType = 0;
  EXPECT_TRUE(f.SetAudioCodecPriority(&p, 1));
  f.SetDTMF(DTMF_PT_102);
  SDP_MEDIA_FORMAT_AUDIO a;
  ASSERT_TRUE(f.GetAudioCodec(0, a));
  EXPECT_EQ(a.dtmfPayloadType, 102);
  ISDPNegotiator* n = f.SDPNegotiatorCreate();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(static_cast<CNegotiator*>(n)->AudioFormat(0).dtmfPayloadType, 101);
  f.SDPNegotiatorDestroy(n);
}

// Each row sets one range on a fresh factory (audio 40000-49998, video 50000-59998 to start
// with). A refused range leaves every setting as it was; one range for both kinds gives each
// half of its RTP pairs (even RTP port, RTCP the odd one above it, both below the upper
// bound), so both halves start even, and only a range without a pair for each is refused.
TEST(NegoFactoryTest, PortRangesAreEvenRefusalsChangeNothingAndOneRangeSplitsIntoEvenHalves) {
  enum Call { AUDIO, VIDEO, MEDIA };
  const struct {
    Call call;
    unsigned low, high;
    bool taken;
    unsigned audioMin, audioMax, videoMin, videoMax;
  } rows[] = {
      {AUDIO, 40001, 40004, false, 40000, 49998, 50000, 59998},
      {AUDIO, 40001, 40100, false, 40000, 49998, 50000, 59998},
      {AUDIO, 40000, 39998, false, 40000, 49998, 50000, 59998},
      {AUDIO, 40000, 40005, false, 40000, 49998, 50000, 59998},
      {AUDIO, 40000, 40010, true, 40000, 40010, 50000, 59998},
      {AUDIO, 45000, 0, true, 45000, 54998, 50000, 59998},
      {VIDEO, 50000, 50001, false, 40000, 49998, 50000, 59998},
      {VIDEO, 65536, 0, false, 40000, 49998, 50000, 59998},
      {MEDIA, 40000, 50000, true, 40000, 44998, 45000, 49998},
      {MEDIA, 37200, 37298, true, 37200, 37246, 37248, 37296},  // 49 pairs: 24 and 25
      {MEDIA, 37200, 37299, true, 37200, 37246, 37248, 37296},
      {MEDIA, 37201, 37298, true, 37202, 37248, 37250, 37296},
      {MEDIA, 40000, 40010, true, 40000, 40002, 40004, 40008},
      {MEDIA, 40000, 40004, true, 40000, 40000, 40002, 40002},  // one pair each
      {MEDIA, 40000, 40003, false, 40000, 49998, 50000, 59998},
      {MEDIA, 40001, 40004, false, 40000, 49998, 50000, 59998},
      {MEDIA, 40000, 40000, false, 40000, 49998, 50000, 59998},
      {MEDIA, 40000, 30000, false, 40000, 49998, 50000, 59998},
      {MEDIA, 65530, 65535, true, 65530, 65530, 65532, 65532},
      {MEDIA, 65530, 65537, false, 40000, 49998, 50000, 59998},
  };
  for (const auto& r : rows) {
    CNegoFactory f;
    bool taken = r.call == AUDIO   ? f.SetAudioPortRange(r.low, r.high)
                 : r.call == VIDEO ? f.SetVideoPortRange(r.low, r.high)
                                   : f.SetMediaPortRange(r.low, r.high);
    std::string row = std::to_string(r.call) + " " + std::to_string(r.low) + "-" + std::to_string(r.high);
    EXPECT_EQ(taken, r.taken) << row;
    EXPECT_EQ(f.GetAudioMinPort(), r.audioMin) << row;
    EXPECT_EQ(f.GetAudioMaxPort(), r.audioMax) << row;
    EXPECT_EQ(f.GetVideoMinPort(), r.videoMin) << row;
    EXPECT_EQ(f.GetVideoMaxPort(), r.videoMax) << row;
  }
}

TEST(NegoFactoryTest, PortsStepByTwoAndWrapAfterTheMaximum) {
  CNegoFactory f;
  ASSERT_TRUE(f.SetAudioPortRange(40000, 40010));
  const unsigned want[] = {40000, 40002, 40004, 40006, 40008, 40010, 40000, 40002};
  for (unsigned port : want) {
    ISDPNegotiator* n = f.SDPNegotiatorCreate();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(OfferedAudioPort(n), port);
    f.SDPNegotiatorDestroy(n);  // given back, but the choice moves on before it comes round
  }
  EXPECT_EQ(f.GetVideoMinPort(), 50014u);
}

// Live negotiators of one factory, destroyed with it.
struct Live {
  CNegoFactory& f;
  std::vector<ISDPNegotiator*> all;
  explicit Live(CNegoFactory& factory) : f(factory) {}
  ~Live() {
    for (ISDPNegotiator* n : all) f.SDPNegotiatorDestroy(n);
  }
  ISDPNegotiator* Create() {
    ISDPNegotiator* n = f.SDPNegotiatorCreate();
    if (n != nullptr) all.push_back(n);
    return n;
  }
  void Destroy(ISDPNegotiator* n) {
    all.erase(std::find(all.begin(), all.end(), n));
    f.SDPNegotiatorDestroy(n);
  }
};

unsigned AudioPortOf(ISDPNegotiator* n) { return static_cast<CNegotiator*>(n)->GetAudioPort(); }
unsigned VideoPortOf(ISDPNegotiator* n) { return static_cast<CNegotiator*>(n)->GetVideoPort(); }

TEST(NegoFactoryTest, LivePortIsNeverHandedOutTwiceAndAFullRangeRefusesWithALogLine) {
  CNegoFactory f;
  ASSERT_TRUE(f.SetAudioPortRange(40000, 40006));
  Live live(f);
  std::vector<unsigned> ports;
  for (int i = 0; i < 4; ++i) {
    ISDPNegotiator* n = live.Create();
    ASSERT_NE(n, nullptr) << i;
    ports.push_back(AudioPortOf(n));
  }
  EXPECT_EQ(ports, std::vector<unsigned>({40000, 40002, 40004, 40006}));
  qxplatform::LogCaptureClear();
  EXPECT_EQ(live.Create(), nullptr);
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "no free audio port in 40000-40006 (4 in use)"))
      << qxplatform::LogCaptureDump();
  EXPECT_EQ(live.Create(), nullptr);
  // The port a destroyed negotiator gives back is the one free port.
  live.Destroy(live.all[1]);
  ISDPNegotiator* again = live.Create();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(AudioPortOf(again), 40002u);
  EXPECT_EQ(OfferedAudioPort(again), 40002u);
}

// Audio and video ranges that overlap, with and without the raised secure audio port: every
// negotiator is made until the ports run out, and no port is ever live twice, whichever kind
// holds it. The audio range with no maximum reaches 54998, into the default video range.
TEST(NegoFactoryTest, OverlappingRangesNeverHandOneLivePortToTwoNegotiators) {
  const struct {
    unsigned audioMin, audioMax, videoMin, videoMax;
    bool srtp;
    int made;  // negotiators made before the ports run out (worked by hand), -1 not counted
  } rows[] = {
      {40000, 40010, 40004, 40020, false, 3},  // audio 40000 40002 40008, video 40004 40006 40010
      {40000, 40010, 40004, 40020, true, 2},   // audio 40000+2 40006+2, video 40004 40010
      {40000, 40020, 40000, 40020, false, 5},  // 11 ports, two a negotiator
      {40000, 40020, 40000, 40020, true, 3},
      {40004, 40008, 40000, 40020, false, 3},
      {45000, 0, 50000, 0, false, 2500},  // audio reaches 50000 when video holds 50000-54998
      {45000, 0, 50000, 0, true, -1},
  };
  for (const auto& r : rows) {
    CNegoFactory f;
    f.SetSRtp(r.srtp);
    ASSERT_TRUE(f.SetAudioPortRange(r.audioMin, r.audioMax));
    ASSERT_TRUE(f.SetVideoPortRange(r.videoMin, r.videoMax));
    std::string row = std::to_string(r.audioMin) + "-" + std::to_string(r.audioMax) + " " +
                      std::to_string(r.videoMin) + "-" + std::to_string(r.videoMax) + (r.srtp ? " srtp" : "");
    Live live(f);
    std::set<unsigned> held;
    int made = 0;
    for (ISDPNegotiator* n = live.Create(); n != nullptr; n = live.Create()) {
      ++made;
      EXPECT_GE(AudioPortOf(n), r.audioMin) << row;
      EXPECT_LE(AudioPortOf(n) + (r.srtp ? 2 : 0), f.GetAudioMaxPort()) << row;
      EXPECT_GE(VideoPortOf(n), r.videoMin) << row;
      EXPECT_LE(VideoPortOf(n), f.GetVideoMaxPort()) << row;
      std::vector<unsigned> ports = {AudioPortOf(n), VideoPortOf(n)};
      if (r.srtp) ports.push_back(AudioPortOf(n) + 2);
      for (unsigned p : ports) EXPECT_TRUE(held.insert(p).second) << row << ": port " << p << " given twice";
      ASSERT_LE(made, 6000) << row;
    }
    if (r.made >= 0) {
      EXPECT_EQ(made, r.made) << row;
    }
    EXPECT_GT(made, 0) << row;
  }
}

TEST(NegoFactoryTest, DefaultRangesHoldFiveThousandLiveNegotiatorsInsideTheReportedMaximum) {
  CNegoFactory f;
  Live live(f);
  std::set<unsigned> audio;
  std::set<unsigned> video;
  for (int i = 0; i < 5000; ++i) {
    ISDPNegotiator* n = live.Create();
    ASSERT_NE(n, nullptr) << i;
    audio.insert(AudioPortOf(n));
    video.insert(VideoPortOf(n));
  }
  EXPECT_EQ(audio.size(), 5000u);
  EXPECT_EQ(*audio.begin(), 40000u);
  EXPECT_EQ(*audio.rbegin(), f.GetAudioMaxPort());
  EXPECT_EQ(*audio.rbegin(), 49998u);
  EXPECT_EQ(video.size(), 5000u);
  EXPECT_EQ(*video.begin(), 50000u);
  EXPECT_EQ(*video.rbegin(), 59998u);
  EXPECT_EQ(live.Create(), nullptr);
}

TEST(NegoFactoryTest, PortsNeverGoPast65534) {
  CNegoFactory f;
  EXPECT_FALSE(f.SetVideoPortRange(65536, 0));
  EXPECT_FALSE(f.SetVideoPortRange(60000, 65536));
  ASSERT_TRUE(f.SetVideoPortRange(65530, 0));
  EXPECT_EQ(f.GetVideoMaxPort(), 65534u);
  Live live(f);
  std::vector<unsigned> ports;
  for (int i = 0; i < 3; ++i) {
    ISDPNegotiator* n = live.Create();
    ASSERT_NE(n, nullptr) << i;
    ports.push_back(VideoPortOf(n));
  }
  EXPECT_EQ(ports, std::vector<unsigned>({65530, 65532, 65534}));
  EXPECT_EQ(live.Create(), nullptr);
}

TEST(NegoFactoryTest, NegotiatorRefusedForWantOfAVideoPortKeepsNoAudioPort) {
  CNegoFactory f;
  ASSERT_TRUE(f.SetAudioPortRange(40000, 40002));
  ASSERT_TRUE(f.SetVideoPortRange(65534, 65534));
  Live live(f);
  ASSERT_NE(live.Create(), nullptr);  // 40000, 65534
  EXPECT_EQ(live.Create(), nullptr);  // 40002 chosen, no video port
  live.Destroy(live.all[0]);
  ASSERT_NE(live.Create(), nullptr);  // 40000 again, 65534
  qxplatform::LogCaptureClear();
  EXPECT_EQ(live.Create(), nullptr);
  // 40002 came back: the audio choice succeeds and only video is short.
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "no free video port in 65534-65534 (1 in use)"))
      << qxplatform::LogCaptureDump();
  EXPECT_FALSE(qxplatform::LogCaptureContains("", "no free audio port"));
}

TEST(NegoFactoryTest, SecureNegotiatorReservesTheRaisedAudioPort) {
  CNegoFactory f;
  ASSERT_TRUE(f.SetAudioPortRange(40000, 40006));
  f.SetSRtp(true);
  Live live(f);
  ISDPNegotiator* first = live.Create();
  ISDPNegotiator* second = live.Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(AudioPortOf(first), 40000u);
  EXPECT_EQ(AudioPortOf(second), 40004u);
  EXPECT_TRUE(static_cast<CNegotiator*>(first)->IsSrtpAudio());
  EXPECT_EQ(OfferedAudioPort(first), 40002u);  // the secure offer uses the reserved port
  EXPECT_EQ(OfferedAudioPort(first), 40002u) << "a re-offer stays on it";
  EXPECT_EQ(OfferedAudioPort(second), 40006u);
  EXPECT_EQ(live.Create(), nullptr);
  live.Destroy(first);
  ISDPNegotiator* third = live.Create();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(AudioPortOf(third), 40000u);
  // The top port of a range has no raised port above it inside the range.
  CNegoFactory g;
  ASSERT_TRUE(g.SetAudioPortRange(40000, 40004));
  g.SetSRtp(true);
  Live other(g);
  ASSERT_NE(other.Create(), nullptr);
  EXPECT_EQ(other.Create(), nullptr);
}

TEST(NegoFactoryTest, NewNegotiatorCarriesTheFactorySettingsIntoItsOffer) {
  CNegoFactory f;
  ASSERT_TRUE(f.Init(0x1 | 0x400));
  const int sizes[] = {FRAME_QCIF};
  f.setH263CodecPriority(sizes, 1);
  f.SetPayloadTime(30);
  f.SetComportNoise(true);
  f.SetDTMF(DTMF_PT_102);
  f.SetUseVideoOrientation(true);
  f.SetVideoOrientation(3);
  ISDPNegotiator* n = f.SDPNegotiatorCreate();
  ASSERT_NE(n, nullptr);
  VRefPtr<ISdp> sdp;
  ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
  ASSERT_EQ(n->CreateOffer(sdp.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true), 0);
  VString text;
  sdp->GetMediaCollection()->Encode(text);
  // Init's H.263 entry lists QCIF first; the count of 1 writes only that size at 15 fps.
  EXPECT_EQ(std::string(text.GetConstData()),
            "m=audio 40000 RTP/AVP 0 102 13\r\nb=AS:64\r\nb=RS:0\r\nb=RR:1600\r\na=sendrecv\r\n"
            "a=ptime:30\r\na=maxptime:60\r\na=rtpmap:0 PCMU/8000\r\n"
            "a=rtpmap:102 telephone-event/8000\r\na=fmtp:102 0-15\r\na=rtpmap:13 CN/8000\r\n"
            "m=video 50000 RTP/AVP 34\r\nb=AS:768\r\nb=RS:0\r\nb=RR:19200\r\na=sendrecv\r\n"
            "a=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n"
            "a=extmap:3 urn:3gpp:video-orientation\r\n");
  f.SDPNegotiatorDestroy(n);
}

// An object with static storage made before the factory's first use (a call's session held
// by an engine) releases its negotiator at the process's exit, after every later static is gone:
// the factory is still there for it.
TEST(NegoFactoryDeathTest, NegotiatorReleasedAtExitStillFindsTheFactory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct Holder {
          ISDPNegotiator* negotiator = nullptr;
          ~Holder() {
            if (negotiator) ISDPNegoFactory::GetSingleton()->SDPNegotiatorDestroy(negotiator);
          }
        };
        static Holder holder;
        holder.negotiator = ISDPNegoFactory::GetSingleton()->SDPNegotiatorCreate();
        exit(holder.negotiator ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
