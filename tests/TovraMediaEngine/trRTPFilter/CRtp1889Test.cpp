// Generic audio payload format: timestamps stepping by the samples of a packet and random first
// values, comfort noise (RFC 3389) and
// telephone events (RFC 2833) with their markers and timestamps; the depacketiser's checks.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CRtp1889.h"
#include "ZtTestLog.h"

namespace {

using CRtp1889Test = ZtLogTest;

TR_RTPInfo AudioInfo(uint32_t pt = 0) {
  TR_RTPInfo i = {};
  i.codecId = 1;
  i.payloadType = pt;
  i.framesPerSecond = 50;
  i.sampleRate = 8000;
  i.eventPayloadType = 101;
  return i;
}

struct Sent {
  bool marker;
  uint32_t pt;
  uint16_t seq;
  uint32_t ts;
};

Sent Fields(const uint8_t* p) {
  return {(p[1] & 0x80) != 0, static_cast<uint32_t>(p[1] & 0x7F), static_cast<uint16_t>(p[2] << 8 | p[3]),
          static_cast<uint32_t>(p[4]) << 24 | static_cast<uint32_t>(p[5]) << 16 | static_cast<uint32_t>(p[6]) << 8 | p[7]};
}

// The timestamp steps by the samples a packet holds (rate x ptime), also where 1000 / ptime
// packets per second is no whole number; sequence number and timestamp start at random values
// (RFC 3550 5.1).
TEST_F(CRtp1889Test, VoicePacketsStepByTheSamplesTheyHoldFromRandomFirstValues) {
  struct Case {
    int rate;
    uint32_t ptime;
    uint32_t step;
  } cases[] = {{8000, 20, 160}, {8000, 30, 240}, {8000, 60, 480}, {16000, 30, 480}, {8000, 10, 80}};
  std::vector<Sent> firsts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptime);
    std::vector<uint8_t> mem(1024);
    CRtp1889Enc enc;
    TR_RTPInfo info = AudioInfo();
    info.sampleRate = c.rate;
    info.ptime = c.ptime;
    info.framesPerSecond = static_cast<int32_t>(1000 / c.ptime);
    ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
    EXPECT_EQ(enc.GetSamplesPerFrame(), c.step);
    memset(enc.GetBuffer(), 0xFF, 160);  // the encoder writes in place
    uint8_t* pkt = nullptr;
    int len = 0;
    ASSERT_EQ(enc.Encode(enc.GetBuffer(), 160, &pkt, &len, TR_FRAME_VOICE), 172);
    EXPECT_EQ(pkt, mem.data());
    const Sent s = Fields(pkt);
    EXPECT_EQ(s.pt, 0u);
    EXPECT_FALSE(s.marker);
    firsts.push_back(s);
    for (uint32_t k = 1; k <= 3; ++k) {
      ASSERT_EQ(enc.Encode(enc.GetBuffer(), 160, &pkt, &len, k == 2 ? TR_FRAME_VOICE2 : TR_FRAME_VOICE), 172);
      EXPECT_EQ(Fields(pkt).seq, static_cast<uint16_t>(s.seq + k));
      EXPECT_EQ(Fields(pkt).ts, s.ts + k * c.step);
    }
  }
  // Five packetisers: five first sequence numbers and timestamps, not the same fixed ones.
  int sameSeq = 0;
  int sameTs = 0;
  for (size_t i = 1; i < firsts.size(); ++i) {
    sameSeq += firsts[i].seq == firsts[0].seq;
    sameTs += firsts[i].ts == firsts[0].ts;
  }
  EXPECT_LT(sameSeq, 2);
  EXPECT_EQ(sameTs, 0);
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = AudioInfo();
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  CRtp1889Enc second;
  EXPECT_EQ(second.CreateEnc(info, nullptr), -1);
  EXPECT_TRUE(Logged("CRtp1889Enc CreateEnc Fail")) << Dump();
  EXPECT_EQ(enc.CreateEnc(info, mem.data()), -1);
  EXPECT_TRUE(Logged("CRtp1889Enc TRRtpPacket Alloc Fail")) << Dump();
}

TEST_F(CRtp1889Test, ComfortNoiseRepeatsAtTheHangOverAndSpeechResumesWithTheMarker) {
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = AudioInfo(8);
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  enc.SetVAD(13, 200);
  uint8_t* pkt = nullptr;
  int len = 0;
  const uint8_t voice[160] = {0};
  const uint8_t noise[1] = {40};
  ASSERT_GT(enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE), 0);
  const uint32_t t0 = Fields(pkt).ts;
  ASSERT_TRUE(enc.SetComfortNoise(true));
  ASSERT_EQ(enc.Encode(noise, 1, &pkt, &len, TR_FRAME_CN), 13);
  EXPECT_EQ(Fields(pkt).pt, 13u);
  EXPECT_EQ(Fields(pkt).ts, t0 + 160) << "the first comfort-noise packet steps one frame";
  ASSERT_EQ(enc.Encode(noise, 1, &pkt, &len, TR_FRAME_CN), 13);
  EXPECT_EQ(Fields(pkt).ts, t0 + 1760) << "each next one steps 200 ms: 1600";
  ASSERT_TRUE(enc.SetComfortNoise(false));
  ASSERT_GT(enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE), 0);
  EXPECT_TRUE(Fields(pkt).marker) << "first speech after comfort noise";
  EXPECT_EQ(Fields(pkt).pt, 8u);
  EXPECT_EQ(Fields(pkt).ts, t0 + 1920);
  ASSERT_GT(enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE), 0);
  EXPECT_FALSE(Fields(pkt).marker);
}

TEST_F(CRtp1889Test, TelephoneEventPacketsShareTheTimestampOfTheirFirst) {
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = AudioInfo();
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  uint8_t* pkt = nullptr;
  int len = 0;
  const uint8_t voice[160] = {0};
  const uint8_t ev[4] = {5, 10, 0, 160};
  enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE);
  const Sent voiceFirst = Fields(pkt);
  ASSERT_EQ(enc.Encode(ev, 4, &pkt, &len, TR_FRAME_EVENT_START), 16);
  Sent first = Fields(pkt);
  EXPECT_TRUE(first.marker);
  EXPECT_EQ(first.pt, 101u);
  EXPECT_EQ(first.ts, voiceFirst.ts + 160);
  for (int kind : {TR_FRAME_EVENT, TR_FRAME_EVENT, TR_FRAME_EVENT_END}) {
    ASSERT_EQ(enc.Encode(ev, 4, &pkt, &len, kind), 16);
    EXPECT_FALSE(Fields(pkt).marker);
    EXPECT_EQ(Fields(pkt).ts, voiceFirst.ts + 160);
  }
  ASSERT_GT(enc.Encode(voice, 160, &pkt, &len, TR_FRAME_VOICE), 0);
  EXPECT_EQ(Fields(pkt).ts, voiceFirst.ts + 800) << "the media clock ran on under the event";
  EXPECT_EQ(Fields(pkt).seq, static_cast<uint16_t>(voiceFirst.seq + 5));
}

TEST_F(CRtp1889Test, DepacketiserTakesMediaNoiseAndEventsAndRefusesTheRest) {
  CRtp1889Dec dec;
  TR_RTPInfo info = AudioInfo();
  ASSERT_EQ(dec.CreateDec(info), 1);
  struct Case {
    std::string packet;
    int expected;
    const char* line;
  } cases[] = {
      {std::string("\x80\x00\x00\x07\0\0\0\xA0\0\0\0\1", 12) + std::string(160, '\x55'), 160, nullptr},
      {std::string("\x80\x0D\x00\x08\0\0\0\xB0\0\0\0\1", 12) + "\x28", 1, nullptr},
      {std::string("\x80\x65\x00\x09\0\0\0\xC0\0\0\0\1", 12) + std::string("\x05\x8A\x00\xA0", 4), 4, nullptr},
      {std::string("\x80\x00\x00\x0A\0\0\0\xD0\0\0\0\1", 12), 0, "CRtp1889Dec Decode m_data.cbData : 0 "},
      {std::string("\x80\x12\x00\x0B\0\0\0\xE0\0\0\0\1", 12) + "xx", 0, "CRtp1889Dec m_pt : 0 != pt : 18 "},
      {std::string("\x80\x00\x00", 3), 0, "shorter than the RTP header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> heap(c.packet.begin(), c.packet.end());
    uint8_t* data = nullptr;
    int n = -1;
    qxplatform::LogCaptureClear();
    EXPECT_EQ(dec.Decode(heap.data(), static_cast<int>(heap.size()), &data, &n), c.expected);
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.line << Dump();
    }
    if (c.expected) {
      EXPECT_EQ(data, heap.data() + 12);
    }
  }
  EXPECT_EQ(dec.GetRecvSeq(), 9) << "refused packets leave the last one's numbers";
  EXPECT_EQ(dec.GetRecvTimeStamp(), 0xC0u);
  EXPECT_EQ(dec.Decode(nullptr, 20, nullptr, nullptr), 0);
}

}  // namespace
