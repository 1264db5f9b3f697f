#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "BaseApi/VMemPool.h"
#include "BaseTestUtil.h"

namespace {

MP_Stat Stat(int idx) {
  MP_Stat s{};
  EXPECT_TRUE(VMemPool::GetStat(idx, &s));
  return s;
}

TEST(MemPoolTest, SizesMapToTheirClasses) {
  struct Case {
    uint32_t size;
    int idx;
  };
  const Case cases[] = {{0, 0},  {1, 0},   {16, 0},  {17, 1},  {32, 1},  {33, 2},  {64, 2},
                        {65, 3}, {128, 3}, {129, 4}, {256, 4}, {257, 5}, {512, 5}, {513, -1}};
  for (const Case& c : cases) EXPECT_EQ(VMemPool::GetPageListIdx(c.size), c.idx) << c.size;
}

TEST(MemPoolTest, BlocksOfAClassComeFromItsPagesAndGoBack) {
  const uint32_t sizes[] = {0, 16, 17, 100, 200, 512};
  for (uint32_t size : sizes) {
    int idx = VMemPool::GetPageListIdx(size);
    MP_Stat before = Stat(idx);
    void* p = VMemPool::Alloc(size, "pool.cpp", 1);
    ASSERT_NE(p, nullptr);
    memset(p, 0xAB, size);
    EXPECT_EQ(Stat(idx).used, before.used + 1) << size;
    VMemPool::Free(p);
    EXPECT_EQ(Stat(idx).used, before.used) << size;
  }
}

TEST(MemPoolTest, LargeBlocksComeFromThePlatformHeap) {
  MP_Stat before[MP_BLOCK_TOTAL];
  for (int i = 0; i < MP_BLOCK_TOTAL; ++i) before[i] = Stat(i);
  void* p = VMemPool::Alloc(513, "pool.cpp", 2);
  ASSERT_NE(p, nullptr);
  memset(p, 0, 513);
  VMemPool::Free(p);
  for (int i = 0; i < MP_BLOCK_TOTAL; ++i) {
    EXPECT_EQ(Stat(i).used, before[i].used);
    EXPECT_EQ(Stat(i).pageCount, before[i].pageCount);
  }
}

TEST(MemPoolTest, LowestFreeBlockIsTakenFirst) {
  void* a = VMemPool::Alloc(64, "pool.cpp", 3);
  void* b = VMemPool::Alloc(64, "pool.cpp", 3);
  void* c = VMemPool::Alloc(64, "pool.cpp", 3);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 64);
  EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(b), 64);
  VMemPool::Free(b);
  void* again = VMemPool::Alloc(60, "pool.cpp", 3);
  EXPECT_EQ(again, b);
  VMemPool::Free(a);
  VMemPool::Free(again);
  VMemPool::Free(c);
}

TEST(MemPoolTest, PagesGrowAndOnlyOneWhollyFreePageIsKept) {
  MP_Stat start = Stat(0);
  ASSERT_EQ(start.used, 0);
  std::vector<void*> blocks;
  for (int i = 0; i < 256; ++i) blocks.push_back(VMemPool::Alloc(16, "pool.cpp", 4));
  EXPECT_EQ(Stat(0).pageCount, start.pageCount == 0 ? 1 : start.pageCount);
  blocks.push_back(VMemPool::Alloc(16, "pool.cpp", 5));  // the 257th needs a second page
  MP_Stat grown = Stat(0);
  EXPECT_EQ(grown.pageCount, 2);
  EXPECT_EQ(grown.used, 257);
  EXPECT_EQ(grown.peakUsed, 257);

  for (int i = 0; i < 256; ++i) VMemPool::Free(blocks[i]);  // the first page empties: kept
  MP_Stat kept = Stat(0);
  EXPECT_EQ(kept.pageCount, 2);
  EXPECT_EQ(kept.emptyPageCount, 1);
  EXPECT_EQ(kept.used, 1);

  VMemPool::Free(blocks[256]);  // a second wholly free page is released
  MP_Stat released = Stat(0);
  EXPECT_EQ(released.pageCount, 1);
  EXPECT_EQ(released.emptyPageCount, 1);
  EXPECT_EQ(released.used, 0);

  VMemPool::Shrink();
  EXPECT_EQ(Stat(0).pageCount, 0);
  EXPECT_EQ(Stat(0).emptyPageCount, 0);
}

TEST(MemPoolTest, FullPageThatRegainsABlockServesItAgain) {
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(VMemPool::Alloc(400, "pool.cpp", 6));
  int pages = Stat(5).pageCount;
  VMemPool::Free(blocks[3]);
  void* again = VMemPool::Alloc(400, "pool.cpp", 7);
  EXPECT_EQ(again, blocks[3]);
  EXPECT_EQ(Stat(5).pageCount, pages);
  blocks[3] = again;
  for (void* p : blocks) VMemPool::Free(p);
  VMemPool::Shrink();
  EXPECT_EQ(Stat(5).pageCount, 0);
}

TEST(MemPoolTest, SecondReleaseOfABlockIsReportedAndIgnored) {
  VMemPool::Shrink();
  void* keep = VMemPool::Alloc(32, "pool.cpp", 8);
  void* p = VMemPool::Alloc(32, "pool.cpp", 8);
  int used = Stat(1).used;
  VMemPool::Free(p);
  qxplatform::LogCaptureClear();
  VMemPool::Free(p);
  EXPECT_EQ(Stat(1).used, used - 1);
  EXPECT_EQ(
      basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:(bitmap[elementNo] & (1 << bitNo)) == 0, ")
          .size(),
      1u)
      << qxplatform::LogCaptureDump();
  VMemPool::Free(keep);
  VMemPool::Free(keep);  // its page is wholly free now, kept on the empty list
  EXPECT_EQ(Stat(1).used, used - 2);
  EXPECT_EQ(basetest::LinesWithTag("ZIDAZIZ").size(), 2u);
  VMemPool::Shrink();
}

TEST(MemPoolTest, RefusedPageOperationsChangeNothing) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(VMemPool::CreatePage(0, 0));
  EXPECT_FALSE(VMemPool::CreatePage(32, 0));
  EXPECT_FALSE(VMemPool::CreatePage(16, 6));
  EXPECT_FALSE(VMemPool::ReleasePage(nullptr, 0));
  MP_Page notListed{};
  EXPECT_FALSE(VMemPool::ReleasePage(&notListed, 9));
  EXPECT_FALSE(VMemPool::GetStat(6, nullptr));
  const char* expected[] = {
      "<ASSERT> exp:blockSize > 0, ", "<ASSERT> exp:pageListIdx == GetPageListIdx( blockSize ), ",
      "<ASSERT> exp:pageListIdx >= 0 && pageListIdx < (VINT)V_ARRSIZE( _totalBlockCount ), ",
      "<ASSERT> exp:page != __null, ",
      "<ASSERT> exp:pageListIdx >= 0 && pageListIdx < MP_BLOCK_TOTAL, "};
  auto lines = basetest::LinesWithTag("ZIDAZIZ");
  ASSERT_EQ(lines.size(), 5u) << qxplatform::LogCaptureDump();
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
}

}  // namespace
