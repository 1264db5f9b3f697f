#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "KorvaneStage.h"
#include "SipTextWriter.h"

namespace {

TEST(SipTextWriterTest, ChunksFollowEachOtherNulTerminated) {
  char buffer[64];
  memset(buffer, 'z', sizeof buffer);
  SipTextWriter w(buffer, sizeof buffer);
  EXPECT_TRUE(w.Text("CSeq: "));
  EXPECT_TRUE(w.Number(4711));
  EXPECT_TRUE(w.Format(" %s\r\n", "INVITE"));
  // Encoders measure with a null position, as the value classes do.
  EXPECT_TRUE(w.Value([](char* at) {
    if (at) strcpy(at, "Call-ID: x");
    return 10;
  }));
  EXPECT_FALSE(w.Failed());
  EXPECT_STREQ(buffer, "CSeq: 4711 INVITE\r\nCall-ID: x");
  EXPECT_EQ(w.Length(), strlen(buffer));
}

// What the pool clears after a writer: the text and its NUL, all of a buffer a cut chunk
// may have filled, nothing without a buffer.
TEST(SipTextWriterTest, TouchedCoversTheTextItsNulAndACutChunk) {
  char buffer[16];
  SipTextWriter w(buffer, sizeof buffer);
  EXPECT_EQ(w.Touched(), 1u);
  ASSERT_TRUE(w.Text("abc"));
  EXPECT_EQ(w.Touched(), 4u);
  ASSERT_TRUE(w.Number(42));
  EXPECT_EQ(w.Touched(), 6u);
  EXPECT_FALSE(w.Text("0123456789abcdef"));  // refused before any byte is copied
  EXPECT_EQ(w.Touched(), 6u);

  SipTextWriter cut(buffer, sizeof buffer);
  ASSERT_TRUE(cut.Text("ab"));
  EXPECT_FALSE(cut.Format("%s", "0123456789abcdef"));
  EXPECT_EQ(cut.Touched(), 16u);

  SipTextWriter none(nullptr, 16);
  EXPECT_EQ(none.Touched(), 0u);
}

// Each kind of chunk, just fitting and one byte too long, against a buffer that already
// holds "ab": nothing lands past the buffer and the failure sticks.
TEST(SipTextWriterTest, AChunkThatDoesNotFitStopsTheWriterAndWritesNothingPastTheBuffer) {
  struct Case {
    const char* name;
    int kind;  // 0 text, 1 format, 2 value, 3 number
    const char* chunk;
  };
  const Case cases[] = {
      {"text", 0, "12345"}, {"format", 1, "12345"}, {"value", 2, "12345"}, {"number", 3, "12345"}};
  for (const Case& c : cases) {
    for (uint32_t extra = 0; extra < 2; ++extra) {
      SCOPED_TRACE(std::string(c.name) + (extra ? " too long" : " fitting"));
      char buffer[16];
      memset(buffer, 'z', sizeof buffer);
      const uint32_t capacity = 8 - extra;  // "ab" + 5 characters + NUL fill 8 bytes
      SipTextWriter w(buffer, capacity);
      ASSERT_TRUE(w.Text("ab"));
      bool ok = false;
      switch (c.kind) {
        case 0:
          ok = w.Text(c.chunk);
          break;
        case 1:
          ok = w.Format("%s", c.chunk);
          break;
        case 2:
          ok = w.Value([&c](char* at) {
            if (at) strcpy(at, c.chunk);
            return static_cast<int>(strlen(c.chunk));
          });
          break;
        default:
          ok = w.Number(12345);
          break;
      }
      EXPECT_EQ(ok, extra == 0);
      EXPECT_EQ(w.Failed(), extra == 1);
      EXPECT_STREQ(buffer, extra ? "ab" : "ab12345");
      for (uint32_t i = capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'z') << i;
      EXPECT_EQ(w.Text(""), extra == 0);  // a full buffer still ends in its NUL
      EXPECT_EQ(w.Length(), extra ? 2u : 7u);
    }
  }
}

TEST(SipTextWriterTest, AValueTooLongForTheScratchAreaIsRefusedBeforeItIsWritten) {
  char buffer[32];
  SipTextWriter w(buffer, sizeof buffer);
  // Written whole, this value would run into the guard page behind the scratch area: an
  // encoder asks before it writes, takes what fits, and counts the rest.
  bool written = false;
  EXPECT_FALSE(w.Value([&written](char* at) {
    if (korvane::Writable(at, SipTextWriter::kStageSize + 4096)) {
      written = true;
      memset(at, 'v', SipTextWriter::kStageSize + 4096);
    }
    return static_cast<int>(SipTextWriter::kStageSize + 4096);
  }));
  EXPECT_FALSE(written);
  EXPECT_TRUE(w.Failed());
  EXPECT_STREQ(buffer, "");
  SipTextWriter neg(buffer, sizeof buffer);
  EXPECT_FALSE(neg.Value([](char*) { return -1; }));
}

// The window over a buffer of 8 bytes: a position inside takes only what fits before the
// end; the end itself and positions past it are another buffer's room, never bounded.
TEST(SipTextWriterTest, TheWindowBoundsPositionsInsideItAndNoOthers) {
  char buffer[32];
  char* end = buffer + 8;
  korvane::WindowScope window(buffer, 8);
  EXPECT_TRUE(korvane::Writable(buffer, 8));
  EXPECT_FALSE(korvane::Writable(buffer, 9));
  EXPECT_TRUE(korvane::Writable(buffer + 7, 1));
  EXPECT_FALSE(korvane::Writable(buffer + 7, 2));
  EXPECT_TRUE(korvane::Writable(end, 20));
  EXPECT_TRUE(korvane::Writable(end + 4, 20));
  EXPECT_FALSE(korvane::Writable(nullptr, 1));
  EXPECT_EQ(korvane::Advance(buffer, 7), buffer + 7);
  EXPECT_EQ(korvane::Advance(buffer, 8), nullptr);
  EXPECT_EQ(korvane::Advance(end, 8), end + 8);
  EXPECT_EQ(korvane::WritableAt(buffer, 5, 3), buffer + 5);
  EXPECT_EQ(korvane::WritableAt(buffer, 5, 4), nullptr);
  EXPECT_EQ(korvane::WritableAt(buffer, 8, 1), nullptr);
  EXPECT_EQ(korvane::WritableAt(end, 3, 4), end + 3);
  EXPECT_TRUE(korvane::InStage(buffer));
  EXPECT_TRUE(korvane::InStage(buffer + 7));
  EXPECT_FALSE(korvane::InStage(end));
}

TEST(SipTextWriterTest, ValuesKeepTheirBytesByCountNulsIncluded) {
  char buffer[16];
  SipTextWriter w(buffer, sizeof buffer);
  EXPECT_TRUE(w.Value([](char* at) {
    if (at) memcpy(at, "a\0b", 4);
    return 3;
  }));
  EXPECT_EQ(w.Length(), 3u);
  EXPECT_EQ(memcmp(buffer, "a\0b", 4), 0);
}

TEST(SipTextWriterTest, NoBufferOrNoRoomFailsAtOnce) {
  SipTextWriter none(nullptr, 10);
  EXPECT_TRUE(none.Failed());
  EXPECT_FALSE(none.Text("x"));
  char one[1] = {'z'};
  SipTextWriter tiny(one, 1);
  EXPECT_FALSE(tiny.Failed());
  EXPECT_FALSE(tiny.Text("x"));
  EXPECT_EQ(one[0], '\0');
}

}  // namespace
