/*
 * Checks the heap functions in their plain form and in the D form, which also takes a file and
 * line. Content must survive a reallocation, a zeroed block must cover the whole product of count
 * and size, and a null free must leave an assertion line in the captured log. The total and
 * shared-memory calls are held to fixed answers of zero or null.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PalTestUtil.h"
#include "QH_Memory.h"

namespace {

// The calloc and free tests both expect their assertion lines under this tag.
constexpr const char* kAssertTag = "ZIDAZIZ";

TEST(PalMemory, AllocReallocAndFreeKeepContent) {
  char* p = static_cast<char*>(QH_MemAllocD(8, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  // Eight bytes take in the terminator, which the string comparison after the reallocation relies
  // on.
  std::memcpy(p, "abcdefg", 8);
  p = static_cast<char*>(QH_MemReallocD(p, 4096, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abcdefg");
  QH_MemFreeD(p, __FILE__, __LINE__);
  void* q = QH_MemAlloc(16);
  ASSERT_NE(q, nullptr);
  q = QH_MemRealloc(q, 32);
  ASSERT_NE(q, nullptr);
  QH_MemFree(q);
}

TEST(PalMemory, CallocTakesFullWidthCountAndRefusesOverflow) {
  // The refused pairs wrap in 32 bits: 0x10000 x 0x10000 gives 0, and 0xFFFFFFFF x 2 gives
  // 0xFFFFFFFE.
  struct Case {
    uint32_t count;
    uint32_t size;
    bool expectBlock;
  } cases[] = {
      {1, 16, true},
      {255, 4, true},
      {256, 4, true},  // an 8-bit count would have become 0
      {70000, 3, true},
      {0x10000, 0x10000, false},  // 2^32 bytes do not fit 32 bits
      {0xFFFFFFFFu, 2, false},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    for (int form = 0; form < 2; ++form) {
      unsigned char* p = static_cast<unsigned char*>(form == 0 ? QH_MemCalloc(c.count, c.size)
                                                               : QH_MemCallocD(c.count, c.size, __FILE__, __LINE__));
      if (!c.expectBlock) {
        EXPECT_EQ(p, nullptr) << c.count << " x " << c.size;
        EXPECT_TRUE(qxplatform::LogCaptureContains(kAssertTag, "<ASSERT> exp:p != NULL, 2_Library/01_PAL/Android/QH_Memory.cpp("))
            << qxplatform::LogCaptureDump();
        continue;
      }
      ASSERT_NE(p, nullptr) << c.count << " x " << c.size;
      // The last byte shows a count cut short: 70000 x 3 is 210000 bytes, so index 209999 is read.
      size_t bytes = static_cast<size_t>(c.count) * c.size;
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[bytes - 1], 0) << "the whole product is allocated and zeroed";
      QH_MemFree(p);
    }
  }
}

TEST(PalMemory, FreeOfNullIsReportedAndHarmless) {
  qxplatform::LogCaptureClear();
  QH_MemFree(nullptr);
  QH_MemFreeD(nullptr, "x.cpp", 7);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  for (const auto& l : lines) {
    EXPECT_EQ(l.prio, 6);
    EXPECT_EQ(l.tag, kAssertTag);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(l.text.rfind("<ASSERT> exp:p != NULL, 2_Library/01_PAL/Android/QH_Memory.cpp(", 0), 0u) << l.text;
    EXPECT_EQ(l.text.find("x.cpp"), std::string::npos) << "the caller's position is not printed";
  }
}

TEST(PalMemory, TotalsAndSharedMemoryAreNotAvailable) {
  EXPECT_EQ(QH_MemGetTotalSize(), 0u);
  EXPECT_EQ(QH_MemGetTotalFreeSize(), 0u);
  EXPECT_EQ(QH_MemAllocShared("seg", 100), nullptr);
  EXPECT_EQ(QH_MemGetSharedPtr("seg"), nullptr);
  EXPECT_EQ(QH_MemGetSharedSize("seg"), 0u);
  EXPECT_EQ(QH_MemFreeShared(nullptr), 0);
}

}  // namespace
