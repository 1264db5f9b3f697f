// QXJitterBuffer case by case: prefill, late and duplicate frames, gaps, empty reads and the
// restart to a deep prefill, the decay stage, adaptation both ways, timestamps across the
// 32-bit wrap, packets of other durations than a frame placed by their timestamps, reads
// smaller than a frame, bounded sizes and counts, and the parameter checks.
#include <gtest/gtest.h>

#include <stdint.h>

#include <thread>
#include <vector>

#include "QXJitterBuffer.h"
#include "SpeechSignal.h"
#include "ZtTestLog.h"

namespace {

const qx_u32 kF = 160;

class QXJitterBufferTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    audio_ = jbtest::Speech(kF * 400, 8000, 110, 190, 40, 7);
  }
  // Frame k of the test audio (k wraps over the 400 frames held).
  const int16_t* Frame(unsigned k) const { return audio_.data() + (k % 400) * kF; }
  bool IsFrame(const std::vector<int16_t>& out, unsigned k, qx_u32 n = kF) const {
    return n == kF && std::equal(out.begin(), out.begin() + kF, Frame(k));
  }
  // After concealment the first quarter period (at most 30 samples) fades in.
  bool IsFrameAfterLoss(const std::vector<int16_t>& out, unsigned k) const {
    return std::equal(out.begin() + 30, out.begin() + kF, Frame(k) + 30);
  }
  // Frame k of the audio as the packet numbered seq of a 20-ms stream whose timestamps step
  // by one frame.
  qx_put_return Put(QXJitterBuffer& jb, qx_u16 seq, unsigned k) { return jb.put(seq * kF, Frame(k), kF); }
  qx_get_return Get(QXJitterBuffer& jb, qx_u32* n = nullptr) {
    qx_u32 len = kF;
    out_.assign(kF, 0);
    const qx_get_return r = jb.get(out_.data(), len);
    if (n) *n = len;
    return r;
  }
  QXJitterStats Stats(QXJitterBuffer& jb) {
    QXJitterStats s;
    jb.getStats(&s);
    return s;
  }

  std::vector<int16_t> audio_;
  std::vector<int16_t> out_;
};

TEST_F(QXJitterBufferTest, RefusesCallsBeforeInit) {
  QXJitterBuffer jb;
  EXPECT_EQ(Put(jb, 1, 1), QX_PUT_NOT_INIT);
  qx_u32 n = kF;
  EXPECT_EQ(Get(jb, &n), QX_GET_NOT_INIT);
  EXPECT_EQ(n, 0u);
  long v = 3;
  EXPECT_FALSE(jb.setParam(QX_JB_PREFILL, &v));
  EXPECT_FALSE(jb.getParam(QX_JB_PREFILL, &v));
  EXPECT_TRUE(Logged("not yet initialized"));
  EXPECT_FALSE(jb.init(8000, 160, 1, 1)) << "one record cannot reorder";
  ASSERT_TRUE(jb.init(8000, 160, 1, 100));
  EXPECT_TRUE(jb.init(16000, 320, 1, 10)) << "a second init changes nothing";
  // 100 frames of 160 fit; 10 of 320 would not.
  const std::vector<int16_t> second(100 * 160, 7);
  EXPECT_EQ(jb.put(1, second.data(), 100 * 160), QX_PUT_OK) << "still the first format";
}

TEST_F(QXJitterBufferTest, PrefillsThreeFramesThenPlaysInOrder) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  ASSERT_EQ(Put(jb, 1, 1), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 2, 2), QX_PUT_OK);
  qx_u32 n = 0;
  ASSERT_EQ(Get(jb, &n), QX_GET_PREFILLING);
  EXPECT_EQ(n, kF);
  for (int16_t s : out_) ASSERT_EQ(s, -1);
  ASSERT_EQ(Put(jb, 3, 3), QX_PUT_OK);
  for (unsigned k = 1; k <= 3; ++k) {
    ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
    EXPECT_TRUE(IsFrame(out_, k, n)) << k;
  }
}

TEST_F(QXJitterBufferTest, ReordersAndConcealsTheMissingNumber) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  // Arrival order 2, 4, 1: held 1, 2, 4.
  ASSERT_EQ(Put(jb, 2, 2), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 4, 4), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 1, 1), QX_PUT_OK);
  qx_u32 n = 0;
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(IsFrame(out_, 1, n));
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(IsFrame(out_, 2, n));
  ASSERT_EQ(Get(jb, &n), QX_GET_CONCEALED);
  EXPECT_EQ(n, kF);
  EXPECT_FALSE(IsFrame(out_, 3, n));
  EXPECT_LE(abs(out_[0] - Frame(2)[kF - 1]), jbtest::MaxStep(audio_)) << "continues frame 2";
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  // Frame 4 follows concealment: its first quarter period fades in from the synthetic audio.
  EXPECT_TRUE(IsFrameAfterLoss(out_, 4));
  EXPECT_EQ(Stats(jb).concealed, 1u);
}

TEST_F(QXJitterBufferTest, DropsLateAndDuplicateFramesAndRestartsAfterElevenLate) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  for (unsigned k = 10; k < 14; ++k) ASSERT_EQ(Put(jb, static_cast<qx_u16>(k), k), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 12, 12), QX_PUT_LATE) << "held already";
  ASSERT_EQ(Get(jb), QX_GET_PLAYED);  // 10
  ASSERT_EQ(Put(jb, 10, 10), QX_PUT_LATE) << "the frame just played";
  ASSERT_EQ(Put(jb, 9, 9), QX_PUT_LATE) << "one older than the last played";
  ASSERT_EQ(Get(jb), QX_GET_PLAYED);  // 11
  ASSERT_EQ(Put(jb, 14, 14), QX_PUT_OK) << "a stored frame ends the run of late ones";
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Put(jb, 5, 5), QX_PUT_LATE);
  EXPECT_EQ(Stats(jb).restarts, 0u) << "ten late in a row are tolerated";
  ASSERT_EQ(Put(jb, 5, 5), QX_PUT_LATE);
  EXPECT_EQ(Stats(jb).restarts, 1u) << "the eleventh restarts";
  EXPECT_EQ(Get(jb), QX_GET_PREFILLING);
  ASSERT_EQ(Put(jb, 5, 5), QX_PUT_OK) << "after the restart any number is taken";
}

// A timestamp jump far outside the window (more than twice the records' span from the last
// frame stored, either way), as when another source takes over the stream, restarts the buffer at
// once: the first frame of the new timeline is kept and plays after the prefill, none dropped.
TEST_F(QXJitterBufferTest, JumpFarOutsideTheWindowRestartsAtOnce) {
  struct Case {
    const char* what;
    uint32_t firstTs;
  } cases[] = {
      {"far ahead", 20u * kF + 201u * kF},
      {"far behind", 20u * kF - 202u * kF},
      {"across the 32-bit wrap", 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QXJitterBuffer jb;
    ASSERT_TRUE(jb.init(8000, kF, 1, 100));
    for (unsigned k = 0; k < 20; ++k) ASSERT_EQ(Put(jb, static_cast<qx_u16>(k), k), QX_PUT_OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Get(jb), QX_GET_PLAYED);
    qxplatform::LogCaptureClear();
    for (unsigned k = 0; k < 3; ++k) {
      ASSERT_EQ(jb.put(c.firstTs + k * kF, Frame(100 + k), kF), QX_PUT_OK) << k;
    }
    EXPECT_TRUE(Logged("restarted")) << Dump();
    EXPECT_EQ(Stats(jb).restarts, 1u) << "the jump";
    EXPECT_EQ(Stats(jb).held, 3u);
    qx_u32 n = 0;
    for (unsigned k = 0; k < 3; ++k) {
      ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
      EXPECT_TRUE(IsFrame(out_, 100 + k, n)) << k;
    }
  }
}

TEST_F(QXJitterBufferTest, TenEmptyReadsRestartWithDeepPrefillAndDecay) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  for (unsigned k = 1; k <= 3; ++k) Put(jb, static_cast<qx_u16>(k), k);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(jb), QX_GET_PLAYED);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(Get(jb), QX_GET_EMPTY) << i;
    if (i == 0) {
      EXPECT_LE(abs(out_[0] - Frame(3)[kF - 1]), jbtest::MaxStep(audio_));
    }
  }
  QXJitterStats s = Stats(jb);
  EXPECT_EQ(s.restarts, 1u);
  EXPECT_TRUE(s.decay);
  EXPECT_FALSE(s.playing);
  for (unsigned k = 20; k < 29; ++k) Put(jb, static_cast<qx_u16>(k), k);
  EXPECT_EQ(Get(jb), QX_GET_PREFILLING) << "nine of ten";
  Put(jb, 29, 29);
  EXPECT_EQ(Get(jb), QX_GET_PLAYED);
  EXPECT_TRUE(IsFrameAfterLoss(out_, 20));
}

// Thirteen held, one read: twelve left with a target of 2 enters the decay stage. With one
// put per read, every 24th read gives two frames merged into one (about one frame long);
// after the fifth merge 7 are held and the stage ends.
TEST_F(QXJitterBufferTest, DecayStageMergesEveryTwentyFourthReadUntilSevenHeld) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  unsigned next = 1;
  for (; next <= 13; ++next) Put(jb, static_cast<qx_u16>(next), next);
  ASSERT_EQ(Get(jb), QX_GET_PLAYED);
  ASSERT_TRUE(Stats(jb).decay);
  std::vector<int> merges;
  for (int read = 1; read <= 130; ++read, ++next) {
    Put(jb, static_cast<qx_u16>(next), next);
    qx_u32 n = 0;
    const qx_get_return r = Get(jb, &n);
    if (r == QX_GET_CONCEALED) {
      merges.push_back(read);
      EXPECT_GT(n, 0u);
      EXPECT_LE(n, kF);
    } else {
      ASSERT_EQ(r, QX_GET_PLAYED) << read;
    }
    if (merges.size() == 5 && merges.back() == read) {
      EXPECT_EQ(Stats(jb).held, 7u);
      EXPECT_FALSE(Stats(jb).decay);
    }
  }
  EXPECT_EQ(merges, (std::vector<int>{24, 48, 72, 96, 120}));
}

// Steady arrival at a depth of 3 for a whole period: the minimum held (3) is above the target
// (2), so the period ends with one WSOLA merge and the depth stays at 2 afterwards.
TEST_F(QXJitterBufferTest, MergesWhenTheDepthStayedAboveTargetForAPeriod) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  Put(jb, 1, 1);
  Put(jb, 2, 2);
  unsigned next = 3;
  int shortReads = 0;
  for (int read = 1; read <= 200; ++read, ++next) {
    Put(jb, static_cast<qx_u16>(next), next);
    qx_u32 n = 0;
    ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED) << read;
    if (n < kF) {
      ++shortReads;
      EXPECT_EQ(read, 51) << "after 50 frames played";
    }
  }
  EXPECT_EQ(shortReads, 1);
  EXPECT_EQ(Stats(jb).merged, 1u);
  EXPECT_EQ(Stats(jb).held, 1u);
}

// Prefill of 1 and one frame per read: the depth (1) is below the target and below parameter
// 3 all period, so the period ends with one inserted concealment frame; frames then play one
// read later than they arrive.
TEST_F(QXJitterBufferTest, InsertsAConcealmentFrameWhenTheDepthRanLow) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  long one = 1;
  ASSERT_TRUE(jb.setParam(QX_JB_PREFILL, &one));
  for (unsigned k = 1; k <= 50; ++k) {
    Put(jb, static_cast<qx_u16>(k), k);
    ASSERT_EQ(Get(jb), QX_GET_PLAYED);
    ASSERT_TRUE(IsFrame(out_, k)) << k;
  }
  Put(jb, 51, 51);
  ASSERT_EQ(Get(jb), QX_GET_PLAYED);
  EXPECT_FALSE(IsFrame(out_, 51)) << "the inserted frame";
  EXPECT_LE(abs(out_[0] - Frame(50)[kF - 1]), jbtest::MaxStep(audio_));
  for (unsigned k = 52; k < 60; ++k) {
    Put(jb, static_cast<qx_u16>(k), k);
    ASSERT_EQ(Get(jb), QX_GET_PLAYED);
    EXPECT_TRUE(k == 52 ? IsFrameAfterLoss(out_, 51) : IsFrame(out_, k - 1)) << k;
  }
  EXPECT_EQ(Stats(jb).inserted, 1u);
}

TEST_F(QXJitterBufferTest, TimestampsWrapWithoutLossOrReorder) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  // Nine frames whose timestamps pass 2^32 inside the fourth one, arriving 0, 2, 1, 4, 3, 5 ...:
  // every one is played once, in timestamp order.
  const qx_u32 first = 0u - 3 * kF - 50;
  const unsigned arrival[] = {0, 2, 1, 4, 3, 5, 6, 7, 8};
  for (unsigned i : arrival) ASSERT_EQ(jb.put(first + i * kF, Frame(i + 3), kF), QX_PUT_OK) << i;
  for (unsigned i = 0; i < 9; ++i) {
    qx_u32 n = 0;
    ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED) << i;
    EXPECT_TRUE(IsFrame(out_, i + 3, n)) << i;
  }
  EXPECT_EQ(Stats(jb).dropped, 0u);
}

TEST_F(QXJitterBufferTest, BoundsPacketSizeAndHowFarAheadAFrameMayBe) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  // 100 records of one frame: two seconds at most in one packet.
  std::vector<int16_t> big(100 * kF + 1, 5);
  EXPECT_EQ(jb.put(kF, big.data(), 100 * kF + 1), QX_PUT_REFUSED);
  EXPECT_TRUE(Logged("frame of 16001 samples refused (frame 160)"));
  EXPECT_EQ(jb.put(kF, big.data(), 0), QX_PUT_REFUSED);
  EXPECT_EQ(jb.put(kF, nullptr, kF), QX_PUT_REFUSED);
  for (unsigned k = 1; k <= 3; ++k) ASSERT_EQ(Put(jb, static_cast<qx_u16>(k), k), QX_PUT_OK);
  // The next frame to play starts at 160: a frame more than 100 frames past it cannot be held
  // in order.
  EXPECT_EQ(Put(jb, 101, 1), QX_PUT_REFUSED);
  EXPECT_TRUE(Logged("audio at 16160 too far ahead of 160, dropped")) << Dump();
  EXPECT_EQ(Put(jb, 100, 1), QX_PUT_OK);
  EXPECT_EQ(Put(jb, 250, 1), QX_PUT_REFUSED) << "past the window, but no jump of the stream";
  // A flood within the window fills every record; the next put restarts the buffer.
  for (unsigned k = 4; k < 100; ++k) ASSERT_EQ(Put(jb, static_cast<qx_u16>(k), k), QX_PUT_OK) << k;
  EXPECT_EQ(Stats(jb).held, 100u);
  EXPECT_EQ(Stats(jb).restarts, 0u);
  EXPECT_EQ(Put(jb, 50, 50), QX_PUT_LATE) << "held already";
  qx_u32 n = 0;
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(IsFrame(out_, 1, n));
  // The window moves with playback; a flood never evicts the held frames.
  ASSERT_EQ(Put(jb, 101, 101), QX_PUT_OK);
  EXPECT_EQ(Put(jb, 102, 102), QX_PUT_REFUSED);
  EXPECT_EQ(Stats(jb).held, 100u);
  EXPECT_EQ(Stats(jb).restarts, 0u);
  jb.reset();
  EXPECT_EQ(Stats(jb).held, 0u);
  // A read longer than one frame is served one frame long.
  std::vector<int16_t> out(400);
  qx_u32 len = 400;
  EXPECT_EQ(jb.get(out.data(), len), QX_GET_PREFILLING);
  EXPECT_EQ(len, kF);
}

// A read with room for less than a frame gets what fits; the rest of the frame comes with the
// next reads, in order, and nothing is written past the room given.
TEST_F(QXJitterBufferTest, ReadSmallerThanAFrameTakesWhatFitsAndKeepsTheRest) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  for (unsigned k = 1; k <= 3; ++k) ASSERT_EQ(Put(jb, static_cast<qx_u16>(k), k), QX_PUT_OK);
  std::vector<int16_t> played;
  for (qx_u32 room : {58u, 102u, 58u, 58u, 44u, 160u}) {
    // Exactly the room asked for, so that a longer write is caught.
    std::vector<int16_t> out(room);
    qx_u32 len = room;
    const qx_get_return r = jb.get(out.data(), len);
    ASSERT_EQ(r, QX_GET_PLAYED) << room;
    ASSERT_EQ(len, room);
    played.insert(played.end(), out.begin(), out.end());
  }
  ASSERT_EQ(played.size(), 3 * kF);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), Frame(1))) << "frames 1, 2, 3 without a gap";
  EXPECT_EQ(Stats(jb).held, 0u);
  // A missing frame is concealed over as many reads too: 100 + 60 samples, then the next frame.
  ASSERT_EQ(Put(jb, 5, 5), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 6, 6), QX_PUT_OK);
  ASSERT_EQ(Put(jb, 7, 7), QX_PUT_OK);
  qx_u32 n = 100;
  std::vector<int16_t> head(100);
  ASSERT_EQ(jb.get(head.data(), n), QX_GET_PLAYED) << "frame 5 (frame 4 was skipped, not concealed)";
  EXPECT_TRUE(std::equal(head.begin(), head.end(), Frame(5)));
  n = 100;
  ASSERT_EQ(jb.get(head.data(), n), QX_GET_PLAYED);
  ASSERT_EQ(n, 60u) << "the rest of frame 5";
  EXPECT_TRUE(std::equal(head.begin(), head.begin() + 60, Frame(5) + 100));
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(IsFrame(out_, 6, n));
}

// Packets of 10, 30 and 60 ms on a 20-ms channel (RFC 3551 4.2: any duration up to 200 ms):
// each packet's audio is placed by its timestamp, so the frames played are the stream as sent.
TEST_F(QXJitterBufferTest, PacketsOfOtherDurationsFillFramesByTheirTimestamps) {
  for (qx_u32 packet : {80u, 240u, 480u, 40u}) {
    SCOPED_TRACE(packet);
    QXJitterBuffer jb;
    ASSERT_TRUE(jb.init(8000, kF, 1, 100));
    const qx_u32 first = 123456789u;
    std::vector<int16_t> played;
    // 1.2 s of audio, one put per packet and one read per 20 ms, as a call runs.
    qx_u32 sent = 0;
    for (qx_u32 t = 0; t < 60 * kF; t += kF) {
      while (sent < t + kF && sent < 60 * kF) {
        ASSERT_EQ(jb.put(first + sent, audio_.data() + sent, packet), QX_PUT_OK) << sent;
        sent += packet;
      }
      qx_u32 n = kF;
      out_.assign(kF, 0);
      const qx_get_return r = jb.get(out_.data(), n);
      if (r == QX_GET_PREFILLING) continue;
      ASSERT_TRUE(r == QX_GET_PLAYED || r == QX_GET_CONCEALED) << r;
      played.insert(played.end(), out_.begin(), out_.begin() + n);
    }
    // Nothing missing, nothing dropped: only the depth adaptation after the first 50 frames
    // may insert or merge a frame.
    const QXJitterStats s = Stats(jb);
    EXPECT_EQ(s.concealed, s.inserted);
    EXPECT_EQ(s.dropped, 0u);
    ASSERT_GE(played.size(), 40 * kF);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + 40 * kF, audio_.begin())) << "the first 40 frames as sent";
  }
}

// A lost 10-ms packet leaves half a frame missing: that half is concealed, the received half
// plays as sent. A packet repeated or overlapping what is held adds nothing.
TEST_F(QXJitterBufferTest, MissingPartOfAFrameIsConcealedAndRepeatsAddNothing) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  const qx_u32 first = 8000;
  // Frames 0..3 as 10-ms packets; the second half of frame 1 is lost.
  for (qx_u32 half = 0; half < 8; ++half) {
    if (half == 3) continue;
    ASSERT_EQ(jb.put(first + half * 80, audio_.data() + half * 80, 80), QX_PUT_OK) << half;
  }
  EXPECT_EQ(jb.put(first + 80, audio_.data() + 80, 80), QX_PUT_LATE) << "a repeat";
  // Overlapping the held first half of frame 2 and the missing end of frame 1.
  std::vector<int16_t> odd(80, 999);
  ASSERT_EQ(jb.put(first + 280, odd.data(), 80), QX_PUT_OK) << "it fills the missing 40 samples";
  qx_u32 n = 0;
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(std::equal(out_.begin(), out_.end(), audio_.begin()));
  ASSERT_EQ(Get(jb, &n), QX_GET_CONCEALED);
  ASSERT_EQ(n, kF);
  EXPECT_TRUE(std::equal(out_.begin(), out_.begin() + 80, audio_.begin() + 160)) << "the half received";
  EXPECT_FALSE(std::equal(out_.begin() + 80, out_.begin() + 120, audio_.begin() + 240)) << "concealed";
  // The concealer fades the received samples in after a concealed stretch.
  EXPECT_EQ(std::vector<int16_t>(out_.begin() + 150, out_.end()), std::vector<int16_t>(10, 999));
  ASSERT_EQ(Get(jb, &n), QX_GET_PLAYED);
  EXPECT_TRUE(std::equal(out_.begin(), out_.end(), audio_.begin() + 320)) << "the held half kept";
}

TEST_F(QXJitterBufferTest, ParameterChecks) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  const long defaults[10] = {0, 3, 10, 2, 1, 50, 10, 10, 25, 5};
  for (int id = 1; id <= 9; ++id) {
    long v = -7;
    ASSERT_TRUE(jb.getParam(id, &v));
    EXPECT_EQ(v, defaults[id]) << id;
  }
  struct Case {
    int id;
    long value;
    bool ok;
    long stored;
  } cases[] = {{1, 0, true, 0},  {1, -1, false, 0}, {2, 0, true, 0},  {3, -1, false, 0}, {4, 7, true, 1},
               {4, -3, true, 0}, {5, 0, false, 0},  {5, -2, true, -2}, {6, 0, false, 0}, {6, 1, true, 1},
               {7, 0, false, 0}, {8, 0, false, 0},  {8, 1, true, 1},  {9, -1, false, 0}, {9, 0, true, 0}};
  for (const Case& c : cases) {
    long v = c.value;
    EXPECT_EQ(jb.setParam(c.id, &v), c.ok) << c.id << " " << c.value;
    if (c.ok) {
      long got = 99;
      ASSERT_TRUE(jb.getParam(c.id, &got));
      EXPECT_EQ(got, c.stored) << c.id;
    }
  }
  EXPECT_TRUE(Logged("invalid value (-1)"));
  long v = 1;
  EXPECT_FALSE(jb.setParam(0, &v));
  EXPECT_FALSE(jb.setParam(10, &v));
  EXPECT_TRUE(Logged("invalid param"));
  EXPECT_FALSE(jb.setParam(1, nullptr));
  EXPECT_FALSE(jb.getParam(1, nullptr));
  EXPECT_TRUE(Logged("value is NULL"));
}

// put on a receive thread, get on a speaker thread: the buffer's lock keeps both consistent.
TEST_F(QXJitterBufferTest, PutAndGetFromTwoThreads) {
  QXJitterBuffer jb;
  ASSERT_TRUE(jb.init(8000, kF, 1, 100));
  std::thread rx([&] {
    for (unsigned k = 0; k < 3000; ++k) {
      jb.put(k * kF, Frame(k), kF);
      if (k % 4 == 0) std::this_thread::yield();
    }
  });
  std::vector<int16_t> out(kF);
  for (int i = 0; i < 3000; ++i) {
    qx_u32 len = kF;
    const qx_get_return r = jb.get(out.data(), len);
    ASSERT_NE(r, QX_GET_NO_RECORD);
    ASSERT_NE(r, QX_GET_NOT_INIT);
    ASSERT_LE(len, kF);
  }
  rx.join();
  QXJitterStats s = Stats(jb);
  EXPECT_LE(s.held, 100u);
}

}  // namespace
