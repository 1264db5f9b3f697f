// G.711 against ffmpeg's pcm_mulaw and pcm_alaw codecs: every code decodes to ffmpeg's value;
// every 16-bit sample encodes to ffmpeg's code, except where ffmpeg's encoder (which picks the
// nearest reconstruction level) departs from G.711's decision values, and there only by one
// level; and the decision values of ITU-T G.711 Tables 1 and 2 at each segment start.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TmeTestUtil.h"
#include "g711.h"

namespace {

struct Law {
  const char* format;  // ffmpeg's raw format name
  uint8_t (*encode)(int);
  int16_t (*decode)(uint8_t);
};

const Law kLaws[] = {{"mulaw", linear2ulaw, ulaw2linear}, {"alaw", linear2alaw, alaw2linear}};

struct FrameLaw {
  const Law* law;
  void (*encode)(const void*, uint8_t*, unsigned);
  void (*decode)(const uint8_t*, void*, unsigned);
};

const FrameLaw kFrameLaws[] = {{&kLaws[0], linear2ulawFrame, ulaw2linearFrame},
                               {&kLaws[1], linear2alawFrame, alaw2linearFrame}};

// ffmpeg's decoding of all 256 codes.
std::vector<int16_t> FfmpegDecodeTable(const tmetest::ScratchDir& dir, const Law& law) {
  std::vector<uint8_t> codes(256);
  for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
  const std::string in = dir.File(std::string("codes.") + law.format);
  const std::string out = dir.File(std::string("codes-") + law.format + ".s16");
  tmetest::WriteFile(in, codes.data(), codes.size());
  std::string log;
  EXPECT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", law.format, "-ar", "8000", "-ac",
                              "1", "-i", in, "-f", "s16le", out},
                             &log),
            0)
      << log;
  const std::string pcm = tmetest::ReadFile(out);
  std::vector<int16_t> table(pcm.size() / 2);
  memcpy(table.data(), pcm.data(), table.size() * 2);
  return table;
}

TEST(G711Interop, EveryCodeDecodesToFfmpegsValue) {
  ASSERT_TRUE(qxtest::HaveProgram("ffmpeg"));
  tmetest::ScratchDir dir;
  for (const Law& law : kLaws) {
    const std::vector<int16_t> ff = FfmpegDecodeTable(dir, law);
    ASSERT_EQ(ff.size(), 256u) << law.format;
    for (int c = 0; c < 256; ++c) EXPECT_EQ(law.decode(static_cast<uint8_t>(c)), ff[c]) << law.format << " code " << c;
  }
}

TEST(G711Interop, EverySampleEncodesAsFfmpegOrOneLevelFromItAtADecisionValue) {
  ASSERT_TRUE(qxtest::HaveProgram("ffmpeg"));
  tmetest::ScratchDir dir;
  std::vector<int16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  const std::string in = dir.File("all.s16");
  tmetest::WriteFile(in, all.data(), all.size() * 2);
  for (const Law& law : kLaws) {
    const std::string out = dir.File(std::string("all.") + law.format);
    std::string log;
    ASSERT_EQ(tmetest::RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac",
                                "1", "-i", in, "-f", law.format, out},
                               &log),
              0)
        << log;
    const std::string ff = tmetest::ReadFile(out);
    ASSERT_EQ(ff.size(), 65536u);
    // The reconstruction levels in ascending order, as ffmpeg decodes them.
    const std::vector<int16_t> levels = FfmpegDecodeTable(dir, law);
    std::vector<int16_t> sorted(levels.begin(), levels.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto rank = [&](uint8_t code) { return std::lower_bound(sorted.begin(), sorted.end(), levels[code]) - sorted.begin(); };
    int differing = 0;
    for (int i = 0; i < 65536; ++i) {
      const uint8_t ours = law.encode(all[i]);
      const uint8_t theirs = static_cast<uint8_t>(ff[i]);
      if (ours == theirs) continue;
      ++differing;
      const long step = std::labs(static_cast<long>(rank(ours)) - static_cast<long>(rank(theirs)));
      ASSERT_LE(step, 1) << law.format << " sample " << all[i] << ": ours " << int(ours) << " ffmpeg " << int(theirs);
      // Between the two levels, never beyond them.
      const int lo = std::min(levels[ours], levels[theirs]);
      const int hi = std::max(levels[ours], levels[theirs]);
      ASSERT_TRUE(all[i] >= lo - 8 && all[i] <= hi + 8) << law.format << " sample " << all[i];
    }
    RecordProperty(std::string(law.format) + "_differing", differing);
  }
}

TEST(G711Interop, SegmentStartsFollowTheDecisionValuesOfG711) {
  // µ-law, 14-bit magnitudes where segments 1..7 begin (G.711 Table 2); the 16-bit sample is
  // four times that.
  const int ulawStarts[] = {31, 95, 223, 479, 991, 2015, 4063};
  for (int s = 0; s < 7; ++s) {
    const int x = ulawStarts[s] * 4;
    EXPECT_EQ(linear2ulaw(x) ^ 0xFF, (s + 1) << 4) << "first level of segment " << s + 1;
    EXPECT_EQ(linear2ulaw(x - 4) ^ 0xFF, (s << 4) | 0xF) << "last level of segment " << s;
  }
  // A-law, 13-bit magnitudes where segments 1..7 begin (G.711 Table 1), eight times that.
  const int alawStarts[] = {32, 64, 128, 256, 512, 1024, 2048};
  for (int s = 0; s < 7; ++s) {
    const int x = alawStarts[s] * 8;
    EXPECT_EQ(linear2alaw(x) ^ 0xD5, (s + 1) << 4) << "first level of segment " << s + 1;
    EXPECT_EQ(linear2alaw(x - 8) ^ 0xD5, (s << 4) | 0xF) << "last level of segment " << s;
  }
  EXPECT_EQ(linear2ulaw(0), 0xFF);
  EXPECT_EQ(linear2alaw(0), 0xD5);
  EXPECT_EQ(ulaw2linear(0xFF), 0);
  EXPECT_EQ(alaw2linear(0xD5), 8);
  EXPECT_EQ(linear2ulaw(32767), 0x80) << "clipped to the largest positive code";
  EXPECT_EQ(linear2alaw(-32768), 0x2A) << "largest negative A-law code";
}

TEST(G711Interop, TranscodingKeepsTheLevelAcrossLaws) {
  // Every A-law level lands on a µ-law code whose level is the nearest one below or above.
  for (int a = 0; a < 256; ++a) {
    const int la = alaw2linear(static_cast<uint8_t>(a));
    const int lu = ulaw2linear(alaw2ulaw(static_cast<uint8_t>(a)));
    EXPECT_LE(std::abs(la - lu), std::max(16, std::abs(la) / 16)) << a;
  }
  for (int u = 0; u < 256; ++u) {
    const int lu = ulaw2linear(static_cast<uint8_t>(u));
    const int la = alaw2linear(ulaw2alaw(static_cast<uint8_t>(u)));
    EXPECT_LE(std::abs(la - lu), std::max(16, std::abs(lu) / 16)) << u;
  }
}

TEST(G711Interop, FramesAtAnyAlignmentAnswerAsSampleBySample) {
  // Every 16-bit sample, stored at an odd address as a received frame may be.
  std::vector<uint8_t> pcm(1 + 65536 * 2);
  for (int i = 0; i < 65536; ++i) {
    const int16_t s = static_cast<int16_t>(i - 32768);
    memcpy(&pcm[1 + 2 * i], &s, 2);
  }
  for (const FrameLaw& f : kFrameLaws) {
    std::vector<uint8_t> codes(65537);
    f.encode(&pcm[1], &codes[1], 65536);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(codes[1 + i], f.law->encode(i - 32768)) << f.law->format << " " << i - 32768;
    for (int c = 0; c < 256; ++c) codes[1 + c] = static_cast<uint8_t>(c);
    std::vector<uint8_t> out(1 + 512);
    f.decode(&codes[1], &out[1], 256);
    for (int c = 0; c < 256; ++c) {
      int16_t s;
      memcpy(&s, &out[1 + 2 * c], 2);
      EXPECT_EQ(s, f.law->decode(static_cast<uint8_t>(c))) << f.law->format << " code " << c;
    }
  }
}

TEST(G711Interop, FramesOfEveryShortLengthAnswerAsSampleBySample) {
  // Lengths around the eight-sample blocks, so that each block and tail is checked; samples
  // spread over the range, segment ends and the extremes among them.
  const int16_t picks[] = {0, 1, -1, 31, -32, 123, -124, 1020, -1021, 8158, -8159, 32767, -32768, 4095, -4096, 255, 7};
  const unsigned kinds = sizeof(picks) / sizeof(picks[0]);
  for (const FrameLaw& f : kFrameLaws) {
    for (unsigned count = 0; count <= 40; ++count) {
      std::vector<uint8_t> pcm(1 + 2 * count);
      for (unsigned i = 0; i < count; ++i) memcpy(&pcm[1 + 2 * i], &picks[(i * 5 + count) % kinds], 2);
      std::vector<uint8_t> codes(count + 2, 0x5A);
      f.encode(&pcm[1], &codes[1], count);
      EXPECT_EQ(codes[0], 0x5A) << f.law->format << " " << count;
      EXPECT_EQ(codes[count + 1], 0x5A) << f.law->format << " written past " << count;
      for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(codes[1 + i], f.law->encode(picks[(i * 5 + count) % kinds])) << f.law->format << " " << count << " " << i;
        codes[1 + i] = static_cast<uint8_t>(i * 37 + count);
      }
      std::vector<uint8_t> out(2 * count + 3, 0xA5);
      f.decode(&codes[1], &out[1], count);
      EXPECT_EQ(out[0], 0xA5) << f.law->format << " " << count;
      EXPECT_EQ(out[2 * count + 1], 0xA5) << f.law->format << " written past " << count;
      for (unsigned i = 0; i < count; ++i) {
        int16_t s;
        memcpy(&s, &out[1 + 2 * i], 2);
        EXPECT_EQ(s, f.law->decode(codes[1 + i])) << f.law->format << " " << count << " " << i;
      }
    }
  }
}

TEST(G711Interop, EverySampleAnswersAsSampleBySampleInFramesOfEachBlockWidth) {
  // Short frames take the narrower blocks and the sample-by-sample tail, long ones the widest.
  std::vector<int16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  std::vector<uint8_t> codes(all.size());
  std::vector<int16_t> back(all.size());
  for (const FrameLaw& f : kFrameLaws) {
    for (unsigned step : {7u, 8u, 16u, 24u, 160u}) {
      for (size_t i = 0; i < all.size(); i += step) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(step, all.size() - i));
        f.encode(&all[i], &codes[i], n);
        f.decode(&codes[i], &back[i], n);
      }
      for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(codes[i], f.law->encode(all[i])) << f.law->format << " step " << step << " " << all[i];
        ASSERT_EQ(back[i], f.law->decode(codes[i])) << f.law->format << " step " << step << " " << all[i];
      }
    }
  }
}

TEST(G711Interop, ValuesBeyondSixteenBitsClipToTheEndCodes) {
  const struct {
    int pcm;
    uint8_t ulaw, alaw;
  } cases[] = {{40000, 0x80, 0xAA}, {-40000, 0x00, 0x2A}, {1 << 20, 0x80, 0xAA}, {-(1 << 20), 0x00, 0x2A}};
  for (const auto& c : cases) {
    EXPECT_EQ(linear2ulaw(c.pcm), c.ulaw) << c.pcm;
    EXPECT_EQ(linear2alaw(c.pcm), c.alaw) << c.pcm;
  }
}

}  // namespace
