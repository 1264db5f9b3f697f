/*
 * Exercises the debug heap and judges it by the byte totals, block counters and exact log text it
 * exposes. Heap state is shared by the whole process, so most checks read a value first and then
 * test the change. The log level steers a block's path: at level 0 it may be a slice of a region's
 * shared block, or be kept by its thread on release; at level 3 it is listed for the leak check
 * instead. The fixture sets level 0 and empties the captured log before each test, and tests
 * needing another level set it themselves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/VNew.h"
#include "BaseApi/VNewLarge.h"
#include "BaseApi/Vector.h"
#include "BaseTestUtil.h"
#include "VNew/VHeapKept.h"

namespace {

constexpr const char* kHeapTag = "TsZIDAZIZ";
constexpr const char* kAssertTag = "ZIDAZIZ";

// Log lines print addresses as 32-bit hex, so on a 64-bit host the expected text has to drop the
// upper half in the same way.
uint32_t Addr32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The heap names a block in its log by the start of its header, while callers hold the payload
// address just behind that header. Expected lines therefore step back by the header size.
unsigned char* BlockOf(void* payload) {
  return static_cast<unsigned char*>(payload) - V_HeapHeaderSize();
}

// Leaves the process-wide log level as it was found, so the order of tests does not matter. Blocks
// made by other code may be alive while a test runs, which is why the totals are compared with a
// value read at the start.
class DebugHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedLevel = IVMemAlloc_Get()->GetLogLevel();
    IVMemAlloc_Get()->SetLogLevel(0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { IVMemAlloc_Get()->SetLogLevel(m_savedLevel); }

  // Total and Peak each pass null for the figure they do not want; GetHeapSize fills only the
  // outputs it is given.
  static int Total() {
    int total = 0;
    IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
    return total;
  }
  static int Peak() {
    int peak = 0;
    IVMemAlloc_Get()->GetHeapSize(nullptr, &peak);
    return peak;
  }

  int m_savedLevel = 0;
};

// With size 0 the payload takes no room, so the guard sits at the returned address itself. The
// release logs the failed size check once but still takes the block back, and the guard is not
// reported as damaged.
TEST_F(DebugHeapTest, ZeroByteBlockIsValidAndItsReleaseAssertsButFrees) {
  int before = Total();
  void* p = V_AllocDbg(0, "zero.cpp", 1);
  ASSERT_NE(p, nullptr);
  uint32_t guard;
  memcpy(&guard, p, sizeof guard);  // the guard follows the header directly
  EXPECT_EQ(guard, V_HEAP_GUARD);
  V_FreeDbg(p, "zero.cpp", 2);
  EXPECT_EQ(Total(), before);
  EXPECT_EQ(basetest::LinesContaining(kAssertTag, "<ASSERT> exp:size > 0, ").size(), 1u)
      << qxplatform::LogCaptureDump();
  EXPECT_TRUE(basetest::LinesContaining(kHeapTag, "Buffer Overflow").empty());
}

// One write and its expected outcome. The offset counts from the payload's start, and what decides
// is the size rounded up to 4, not the size asked for.
struct GuardCase {
  uint32_t size;
  uint32_t offset;  // byte written
  bool reported;
};

// Damages one byte of p (made at guard.cpp(40)) and checks what its release reports.
void ExpectGuardReportOnRelease(unsigned char* p, const GuardCase& c) {
  // Rounds the size up to a multiple of 4 to find the guard: 1 and 4 give 4, 5 gives 8, 16 stays
  // 16.
  unsigned char* guardAt = p + ((c.size + 3) & ~3u);
  // XOR with a nonzero value changes the byte whatever it held, so the damage is certain without
  // knowing the guard's bytes.
  p[c.offset] ^= 0x5A;
  // The damaged word is part of the expected message and has to be read now, because the block is
  // gone after the release. In the unreported cases it still equals the guard.
  uint32_t word;
  memcpy(&word, guardAt, sizeof word);
  std::string expected = basetest::Format(
      "[*] ERROR: QH_DoFreeDbg() Buffer Overflow at 0x%x, 0x%x must be 0x%x\n    allocated at "
      "0x%x, guard.cpp(40)\n",
      Addr32(guardAt), word, V_HEAP_GUARD, Addr32(BlockOf(p)));
  V_FreeDbg(p, "guard.cpp", 41);
  auto lines = basetest::LinesContaining(kHeapTag, "Buffer Overflow");
  if (c.reported) {
    // Stops the helper here when the count is off, since the next check indexes the first line.
    ASSERT_EQ(lines.size(), 1u) << "size " << c.size << " offset " << c.offset;
    EXPECT_EQ(lines[0], expected);
  } else {
    EXPECT_TRUE(lines.empty()) << "size " << c.size << " offset " << c.offset;
  }
}

TEST_F(DebugHeapTest, GuardCatchesWritesPastThePayloadRoundedToFourBytes) {
  // Size 5 has its guard at byte 8: offsets 5 and 7 fall in the padding and go unnoticed, offset 8
  // hits the guard's first byte. Size 4 has no padding, so offset 4 is already reported.
  const GuardCase cases[] = {{5, 5, false}, {5, 7, false}, {5, 8, true}, {4, 3, false},
                             {4, 4, true},  {1, 3, false}, {1, 4, true}, {16, 16, true}};
  for (const GuardCase& c : cases) {
    // Each case counts the reports of its own release, so lines of the case before must be gone.
    qxplatform::LogCaptureClear();
    auto* p = static_cast<unsigned char*>(V_AllocDbg(c.size, "guard.cpp", 40));
    ASSERT_NE(p, nullptr);
    ExpectGuardReportOnRelease(p, c);
  }
}

TEST_F(DebugHeapTest, LevelOneTracesOnlyAllocationsThatRaiseThePeak) {
  IVMemAlloc_Get()->SetLogLevel(1);
  // Makes the first allocation pass the peak by exactly 100 bytes. With a total of 1000 and a peak
  // of 5000 the size is 4100 and the new total 5100. The second allocation of the same size only
  // reaches 5100 again, which does not raise the peak and so is not traced.
  uint32_t size = static_cast<uint32_t>(Peak() - Total()) + 100;
  void* p = V_AllocDbg(size, "peak.cpp", 10);
  V_FreeDbg(p, "peak.cpp", 11);
  p = V_AllocDbg(size, "peak.cpp", 12);
  V_FreeDbg(p, "peak.cpp", 13);
  auto traced = basetest::LinesContaining(kHeapTag, "peak.cpp(");
  ASSERT_EQ(traced.size(), 1u) << qxplatform::LogCaptureDump();
  // A search with rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(traced[0].rfind("[+] ", 0), 0u);
  EXPECT_NE(traced[0].find("peak.cpp(10)"), std::string::npos);
}

TEST_F(DebugHeapTest, LevelTwoTracesEveryAllocationAndReleaseWithTotals) {
  IVMemAlloc_Get()->SetLogLevel(2);
  int before = Total();
  void* p = V_AllocDbg(3000, "dir/trace.cpp", 20);
  // Read while the block is alive, as both trace lines print the peak with this block in it; the
  // release lowers the total but not the peak.
  int peak = Peak();
  V_FreeDbg(p, "dir/trace.cpp", 21);
  auto lines = basetest::LinesContaining(kHeapTag, "trace.cpp(");
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  // Totals count the bytes asked for, without header, guard or rounding. The KB figures are
  // integer divisions, so 3000 bytes alone would show as 2KB.
  int during = before + 3000;
  EXPECT_EQ(lines[0], basetest::Format(
                          "[+] 0x%08x, total: %d(%dKB), max: %d(%dKB), size:3000, trace.cpp(20)\n",
                          Addr32(BlockOf(p)), during, during / 1024, peak, peak / 1024));
  EXPECT_EQ(lines[1], basetest::Format(
                          "[-] 0x%08x, total: %d(%dKB), max: %d(%dKB), size:3000, trace.cpp(21)\n",
                          Addr32(BlockOf(p)), before, before / 1024, peak, peak / 1024));
}

TEST_F(DebugHeapTest, OtherLevelsTraceNothing) {
  // Levels 3 and -1 are stored and returned as they are, not clamped to a traced level.
  for (int level : {0, 3, -1}) {
    EXPECT_EQ(IVMemAlloc_Get()->SetLogLevel(level), level);
    EXPECT_EQ(IVMemAlloc_Get()->GetLogLevel(), level);
    // Large enough to raise the peak every time, so that even the peak-only tracing of level 1
    // would show up here.
    uint32_t size = static_cast<uint32_t>(Peak() - Total()) + 64;
    void* p = V_AllocDbg(size, "quiet.cpp", 1);
    V_FreeDbg(p, "quiet.cpp", 2);
  }
  EXPECT_TRUE(basetest::LinesContaining(kHeapTag, "quiet.cpp").empty());
}

TEST_F(DebugHeapTest, TraceShortensFileNamesAfterTheLastSeparator) {
  struct Case {
    const char* file;
    const char* shown;
  };
  // Both separators count and the last one wins, so a mixed path keeps only its final part. A null
  // file name is printed as a word instead of being read.
  const Case cases[] = {{"a/b\\c.cpp", ", c.cpp(5)\n"},
                        {"dir/x.cpp", ", x.cpp(5)\n"},
                        {"plain.cpp", ", plain.cpp(5)\n"},
                        {nullptr, ", null(5)\n"}};
  IVMemAlloc_Get()->SetLogLevel(2);
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    void* p = V_AllocDbg(8, c.file, 5);
    V_FreeDbg(p, c.file, 5);
    auto lines = basetest::LinesWithTag(kHeapTag);
    // One line for the allocation and one for the release; both must end in the shortened name.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
      EXPECT_GE(l.size(), strlen(c.shown));
      EXPECT_EQ(l.substr(l.size() - strlen(c.shown)), c.shown) << l;
    }
  }
}

// V_Free has no position arguments and reports what QH_SetFileLine stored last. V_FreeDbg reports
// its own arguments, even when a position was stored just before it.
TEST_F(DebugHeapTest, FreeReportsThePositionSetBeforeItAndFreeDbgItsOwn) {
  IVMemAlloc_Get()->SetLogLevel(2);
  void* p = V_AllocDbg(8, "pos.cpp", 1);
  QH_SetFileLine("x.cpp", 7);
  V_Free(p);
  p = V_AllocDbg(8, "pos.cpp", 2);
  QH_SetFileLine("x.cpp", 7);
  V_FreeDbg(p, "y.cpp", 9);
  auto lines = basetest::LinesContaining(kHeapTag, "[-] ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(", x.cpp(7)\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(", y.cpp(9)\n"), std::string::npos) << lines[1];
}

TEST_F(DebugHeapTest, ReleasePositionIsKeptPerThread) {
  IVMemAlloc_Get()->SetLogLevel(2);
  void* p = V_AllocDbg(8, "pos.cpp", 1);
  QH_SetFileLine("main.cpp", 1);
  // Joined at once, so the worker has certainly stored its position before the release below. If
  // the position were shared between threads, the release would report worker.cpp(2).
  std::thread([] { QH_SetFileLine("worker.cpp", 2); }).join();
  V_Free(p);
  auto lines = basetest::LinesContaining(kHeapTag, "[-] ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(", main.cpp(1)\n"), std::string::npos) << lines[0];
}

// A null release is logged with the shortened file name and changes no total. Comparing the whole
// list of lines also shows that nothing else was logged.
TEST_F(DebugHeapTest, ReleaseOfNullOnlyReportsIt) {
  int before = Total();
  V_FreeDbg(nullptr, "dir/n.cpp", 3);
  EXPECT_EQ(basetest::LinesWithTag(kHeapTag),
            std::vector<std::string>{"QH_DoFreeDbg: p is NULL. n.cpp(3)\n"});
  EXPECT_EQ(Total(), before);
}

TEST_F(DebugHeapTest, SizeWhoseRoundedBlockWouldNotFitIsRefused) {
  // Sizes at the edges of 32-bit arithmetic. 0xFFFFFFFF plus 3 would wrap when rounded; 0xFFFFFFE5
  // rounds to 0xFFFFFFE8 and leaves only 24 bytes below the wrap for header and guard; 0x7FFFFFFF
  // rounds up to 0x80000000, past the signed range.
  const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFE5u, 0xFFFFFFFCu, 0x80000000u, 0x7FFFFFFFu};
  int before = Total();
  for (uint32_t size : sizes) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(V_AllocDbg(size, "big.cpp", 1), nullptr) << size;
    // The message prints the size as a signed number, so 0xFFFFFFFF appears as -1 and the expected
    // text needs the same cast.
    EXPECT_EQ(basetest::LinesWithTag(kHeapTag),
              std::vector<std::string>{basetest::Format("Out of Memory. size:%d, big.cpp(1)\n",
                                                        static_cast<int>(size))});
    EXPECT_EQ(Total(), before);
  }
}

TEST_F(DebugHeapTest, CheckLeakListsLiveBlocksOldestFirstWithFileAndLine) {
  // A level other than 0 lists blocks (3 without tracing them).
  IVMemAlloc_Get()->SetLogLevel(3);
  int countBefore = 0, sizeBefore = 0;
  void* a = V_AllocDbg(10, "src/leakA.cpp", 11);
  void* b = V_AllocDbg(30, "leakB.cpp", 22);
  IVMemAlloc_Get()->CheckLeak(false, &countBefore, &sizeBefore);
  auto lines = basetest::LinesWithTag(kHeapTag);
  // At least the opening line, the two blocks made here and the closing line. Blocks of other code
  // may add more, so the exact count is checked further down against the reported number.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "[#] Traverse Allocated Memory Blocks...\n");
  EXPECT_EQ(lines.back(), basetest::Format("[#] Finish, total %d blocks alive, total size:%d\n",
                                           countBefore, sizeBefore));
  // List lines print the address without leading zeros, unlike the trace lines, which pad it to
  // eight digits.
  std::string lineA = basetest::Format("[#] 0x%x, size:10, leakA.cpp(11)\n", Addr32(BlockOf(a)));
  std::string lineB = basetest::Format("[#] 0x%x, size:30, leakB.cpp(22)\n", Addr32(BlockOf(b)));
  auto posA = std::find(lines.begin(), lines.end(), lineA);
  auto posB = std::find(lines.begin(), lines.end(), lineB);
  ASSERT_NE(posA, lines.end()) << qxplatform::LogCaptureDump();
  ASSERT_NE(posB, lines.end()) << qxplatform::LogCaptureDump();
  EXPECT_LT(posA, posB);
  // One line for each live block, plus the opening and closing lines.
  EXPECT_EQ(lines.size(), static_cast<size_t>(countBefore) + 2);
  EXPECT_GE(sizeBefore, 40);

  // Releasing the older block must take out exactly its entry and its 10 bytes, leaving the other
  // one listed.
  int count = 0, size = 0;
  V_FreeDbg(a, "leakA.cpp", 12);
  IVMemAlloc_Get()->CheckLeak(false, &count, &size);
  EXPECT_EQ(count, countBefore - 1);
  EXPECT_EQ(size, sizeBefore - 10);
  V_FreeDbg(b, "leakB.cpp", 23);
}

// CheckLeak's return value tells of damaged guards, not of live blocks: it is false with a block
// alive and its guard damaged, as long as the guard check is not requested.
TEST_F(DebugHeapTest, CheckLeakChecksGuardsOnlyWhenAsked) {
  IVMemAlloc_Get()->SetLogLevel(3);
  auto* p = static_cast<unsigned char*>(V_AllocDbg(6, "damaged.cpp", 5));
  // Size 6 rounds to 8, so byte 8 is the first byte of the guard.
  p[8] ^= 0xFF;
  EXPECT_FALSE(IVMemAlloc_Get()->CheckLeak(false, nullptr, nullptr));
  EXPECT_TRUE(basetest::LinesContaining(kHeapTag, "Buffer Overflow").empty());
  EXPECT_TRUE(IVMemAlloc_Get()->CheckLeak(true, nullptr, nullptr));
  auto found = basetest::LinesContaining(kHeapTag, "[*] ERROR: QH_CheckLeak() Buffer Overflow");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("damaged.cpp(5)"), std::string::npos);
  // The same XOR a second time restores the guard, so the release adds no report of its own.
  p[8] ^= 0xFF;
  V_FreeDbg(p, "damaged.cpp", 6);
}

TEST_F(DebugHeapTest, CheckHeapReportsEveryDamagedGuard) {
  IVMemAlloc_Get()->SetLogLevel(3);
  auto* p = static_cast<unsigned char*>(V_AllocDbg(12, "heap.cpp", 5));
  EXPECT_FALSE(IVMemAlloc_Get()->CheckHeap());
  // Even the check that found nothing wrote its opening and closing lines; they have to go before
  // the lines of the next check are counted.
  qxplatform::LogCaptureClear();
  // The size is a multiple of 4, so the guard starts directly at byte 12.
  p[12] = 0;
  EXPECT_TRUE(IVMemAlloc_Get()->CheckHeap());
  auto lines = basetest::LinesWithTag(kHeapTag);
  ASSERT_EQ(lines.size(), 3u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0], "[$] Check Buffer Overflow...\n");
  EXPECT_NE(lines[1].find("QH_CheckHeap() Buffer Overflow"), std::string::npos);
  EXPECT_EQ(lines[2], "[$] Finish\n");
  p[12] = 0xCE;  // first byte of the guard as stored on this little-endian host
  V_FreeDbg(p, "heap.cpp", 6);
  EXPECT_EQ(basetest::LinesContaining(kHeapTag, "QH_DoFreeDbg").size(), 0u);
}

// Runs in the child process of a death test. A failed expectation there would not reach the
// parent, so the outcome is folded into the exit code: 0 when all conditions hold, else 1.
void CheckEmptyHeapAndExit() {
  // Values no count could have, to show that an empty list leaves the outputs unwritten. Callers
  // that want zero must set it beforehand, as other tests here do.
  int count = -7, size = -7;
  bool leak = IVMemAlloc_Get()->CheckLeak(true, &count, &size);
  bool heap = IVMemAlloc_Get()->CheckHeap();
  bool quiet = basetest::LinesWithTag(kHeapTag).empty();
  exit(!leak && !heap && quiet && count == -7 && size == -7 ? 0 : 1);
}

TEST_F(DebugHeapTest, EmptyHeapReportsNothingAndLeavesOutputs) {
  // A fresh process, so that no block of another test is alive.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckEmptyHeapAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DebugHeapTest, TableRoutesToTheHeapFunctions) {
  IVMemAlloc* table = IVMemAlloc_Get();
  ASSERT_EQ(table, IVMemAlloc_Get());
  int before = Total();
  void* a = table->Alloc(7);
  void* b = table->AllocDbg(9, "table.cpp", 3);
  // 7 and 9 bytes as requested, without header or rounding.
  EXPECT_EQ(Total(), before + 16);
  table->FreeDbg(b, "table.cpp", 4);
  // Free in the table takes no position either, so it is stored first as for V_Free.
  QH_SetFileLine("table.cpp", 5);
  table->Free(a);
  EXPECT_EQ(Total(), before);
  // Both outputs may be null at once; the call still returns 1.
  EXPECT_EQ(table->GetHeapSize(nullptr, nullptr), 1);
}

TEST_F(DebugHeapTest, TwoThreadsAllocatingAtOnceKeepListAndTotalsSound) {
  // Level 0 counts per thread without the list; level 3 lists every block as well.
  for (int level : {0, 3}) {
    IVMemAlloc_Get()->SetLogLevel(level);
    int before = Total();
    // Each thread holds up to eight blocks of 16 to 215 bytes and frees the oldest when a ninth
    // arrives, so releases do not mirror the order of allocation. Different seeds give the two
    // threads different size sequences.
    auto work = [](int seed) {
      std::vector<void*> held;
      for (int i = 0; i < 20000; ++i) {
        held.push_back(V_AllocDbg(static_cast<uint32_t>(16 + (i * seed) % 200), "thread.cpp", i));
        if (held.size() > 8) {
          QH_SetFileLine("thread.cpp", -i);
          V_Free(held.front());
          held.erase(held.begin());
        }
      }
      for (void* p : held) V_FreeDbg(p, "thread.cpp", 0);
    };
    std::thread t1(work, 3), t2(work, 7);
    t1.join();
    t2.join();
    // Read after both joins, when no thread can still be changing the total. One lost or doubled
    // update would leave a difference here.
    EXPECT_EQ(Total(), before) << level;
    EXPECT_FALSE(IVMemAlloc_Get()->CheckHeap());
    EXPECT_TRUE(basetest::LinesContaining(kHeapTag, "thread.cpp").empty());
  }
}

TEST_F(DebugHeapTest, BlocksCrossLevelsAndThreadsWithTheirCounts) {
  int before = Total();
  // Made unlisted at level 0 and freed while listing; made listed and freed at level 0; made
  // on one thread and freed on another.
  void* quiet = V_AllocDbg(40, "cross.cpp", 1);
  IVMemAlloc_Get()->SetLogLevel(3);
  void* listed = V_AllocDbg(24, "cross.cpp", 2);
  // This block never entered the list, so its release must leave the list alone although listing
  // is now on.
  V_FreeDbg(quiet, "cross.cpp", 3);
  int count = 0, size = 0;
  IVMemAlloc_Get()->CheckLeak(false, &count, &size);
  qxplatform::LogCaptureClear();
  // The listed block has to leave the list even though the level is 0 when it is freed; otherwise
  // the second leak check would still count it.
  IVMemAlloc_Get()->SetLogLevel(0);
  V_FreeDbg(listed, "cross.cpp", 4);
  IVMemAlloc_Get()->SetLogLevel(3);
  // Zero is the right answer if the list is now empty, since CheckLeak then does not write the
  // outputs.
  int countAfter = 0, sizeAfter = 0;
  IVMemAlloc_Get()->CheckLeak(false, &countAfter, &sizeAfter);
  EXPECT_EQ(countAfter, count - 1);
  EXPECT_EQ(sizeAfter, size - 24);
  IVMemAlloc_Get()->SetLogLevel(0);
  void* moved = V_AllocDbg(100, "cross.cpp", 5);
  // The total has to balance although one thread counted the allocation and another the release.
  std::thread([moved] { V_FreeDbg(moved, "cross.cpp", 6); }).join();
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesContaining(kHeapTag, "Buffer Overflow").empty());
}

// ---- regions: the blocks of one message from shared blocks ----

#if defined(__SANITIZE_ADDRESS__)
#define QX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the address checker with a macro, Clang through __has_feature. The inner test
// stands on its own line because a preprocessor without __has_feature could not parse it as part
// of the outer condition.
#define QX_TEST_ASAN 1
#endif
#endif

using DebugHeapRegionTest = DebugHeapTest;

// A shared block lives as long as its region cuts from it or a slice of it is held. Here the
// region closes first, then the slices go back as middle, last, first, and only the third release
// gives the block back.
TEST_F(DebugHeapRegionTest, SlicesReleasedOutOfOrderGiveTheirBlockBackWithTheLast) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  void* p[3];
  {
    VHeapRegion region;
    p[0] = V_AllocDbg(40, "region.cpp", 1);
    p[1] = V_AllocDbg(7, "region.cpp", 2);
    p[2] = V_AllocDbg(100, "region.cpp", 3);
  }
  for (void* slice : p) {
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(V_HeapInRegion(slice));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slice) % alignof(void*), 0u);
  }
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 1);
  EXPECT_EQ(Total(), before + 8192);  // the shared block, whatever its slices' sizes
  // Writes after the region has closed: closing it must not take memory from slices that are still
  // held.
  memset(p[2], 0xA5, 100);
  V_FreeDbg(p[1], "region.cpp", 4);
  EXPECT_EQ(Total(), before + 8192);
  V_FreeDbg(p[2], "region.cpp", 5);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 1);
  V_FreeDbg(p[0], "region.cpp", 6);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapRegionTest, OutsideARegionAndForLargeRequestsBlocksAreTheirOwn) {
  void* outside = V_AllocDbg(40, "region.cpp", 1);
  void* large;
  void* inside;
  {
    VHeapRegion region;
    // 480 bytes is the largest request cut from a shared block; 481 gets a block of its own
    // although the region is open.
    large = V_AllocDbg(481, "region.cpp", 2);
    inside = V_AllocDbg(480, "region.cpp", 3);
  }
  EXPECT_FALSE(V_HeapInRegion(outside));
  EXPECT_FALSE(V_HeapInRegion(large));
  EXPECT_TRUE(V_HeapInRegion(inside));
  V_FreeDbg(outside, "region.cpp", 4);
  V_FreeDbg(large, "region.cpp", 5);
  V_FreeDbg(inside, "region.cpp", 6);
}

TEST_F(DebugHeapRegionTest, SlicesReleasedOnOtherThreadsDuringAndAfterTheRegion) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  std::vector<void*> slices;
  {
    VHeapRegion region;
    // Sizes run from 24 to 63 bytes, so neighbouring slices differ in length.
    for (int i = 0; i < 40; ++i) slices.push_back(V_AllocDbg(24 + i, "thread.cpp", i));
    // Released by another thread while the region is still open.
    std::thread([&] {
      for (int i = 0; i < 10; ++i) V_FreeDbg(slices[i], "thread.cpp", 100 + i);
    }).join();
  }
  // The rest from two threads at once, after the region closed.
  auto release = [&](int from) {
    // Starting at 10 and 11 with a step of 2, one thread takes the even and the other the odd
    // indices. Each of the slices 10 to 39 is released exactly once, and either thread may hold
    // the last one.
    for (int i = from; i < 40; i += 2) V_FreeDbg(slices[i], "thread.cpp", 200 + i);
  };
  std::thread t1(release, 10), t2(release, 11);
  t1.join();
  t2.join();
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

// A maker cuts messages and passes their slices through a locked queue to a releaser, so shared
// blocks are given back while the maker opens further regions. Counter and total must be level
// again once both have ended.
TEST_F(DebugHeapRegionTest, MessagesHandedToAnotherThreadWhileTheMakerGoesOn) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::vector<void*>> handed;
  bool done = false;
  std::thread maker([&] {
    for (int message = 0; message < 2000; ++message) {
      std::vector<void*> slices;
      {
        VHeapRegion region;
        for (int i = 0; i < 12; ++i) {
          slices.push_back(V_AllocDbg(static_cast<uint32_t>(8 + (message * 7 + i * 13) % 120),
                                      "handed.cpp", i));
        }
        // A slice released at once while its region is open mixes the maker's own releases with
        // those of the other thread.
        V_FreeDbg(V_AllocDbg(40, "handed.cpp", 99), "handed.cpp", 100);
      }
      // Every third message the maker keeps one slice and releases it itself.
      void* own = message % 3 == 0 ? slices.back() : nullptr;
      // Taken out of the vector before the handover, so only the maker releases it.
      if (own) slices.pop_back();
      {
        std::lock_guard<std::mutex> g(lock);
        handed.push_back(std::move(slices));
      }
      ready.notify_one();
      // Happens after the handover on purpose: maker and releaser may now compete for which of
      // them returns the block's last slice.
      if (own) V_FreeDbg(own, "handed.cpp", 101);
    }
    // Set under the lock, so the releaser cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard<std::mutex> g(lock);
    done = true;
    ready.notify_one();
  });
  std::thread releaser([&] {
    for (;;) {
      std::vector<void*> slices;
      {
        std::unique_lock<std::mutex> g(lock);
        ready.wait(g, [&] { return done || !handed.empty(); });
        // The wait ends on work or on done, so an empty queue here means the maker has finished.
        // Messages still queued when done is set are released first.
        if (handed.empty()) return;
        slices = std::move(handed.front());
        handed.pop_front();
      }
      // Backwards, so the first slice cut is the last one this thread returns.
      for (auto it = slices.rbegin(); it != slices.rend(); ++it) V_FreeDbg(*it, "handed.cpp", 102);
    }
  });
  maker.join();
  releaser.join();
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapRegionTest, OneThreadReleasingEverySliceAfterTheRegionGivesTheBlockBackAtOnce) {
  uint32_t blocksBefore = V_HeapRegionsLive();
  void* a;
  void* b;
  {
    VHeapRegion region;
    a = V_AllocDbg(16, "once.cpp", 1);
    b = V_AllocDbg(16, "once.cpp", 2);
  }
  // The counter is read inside the thread. Releases whose effect waited until the thread ended
  // would fail here, though a check after the join would pass.
  std::thread([&] {
    V_FreeDbg(b, "once.cpp", 3);
    V_FreeDbg(a, "once.cpp", 4);
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);  // before this thread ends
  }).join();
}

TEST_F(DebugHeapRegionTest, SliceOutlivesItsRegionAndLaterRegionsOfTheThread) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  char* kept;
  {
    VHeapRegion region;
    // Exactly filled by the string below: 11 characters and the terminating zero.
    kept = static_cast<char*>(V_AllocDbg(12, "kept.cpp", 1));
    strcpy(kept, "held header");
    V_FreeDbg(V_AllocDbg(30, "kept.cpp", 2), "kept.cpp", 3);
  }
  // These regions run on the same thread and fill their slices with zeros. The kept text must
  // survive that, and none of these shared blocks may stay alive afterwards.
  for (int message = 0; message < 3; ++message) {
    VHeapRegion region;
    void* p = V_AllocDbg(60, "kept.cpp", 4);
    memset(p, 0, 60);
    V_FreeDbg(p, "kept.cpp", 5);
  }
  EXPECT_STREQ(kept, "held header");
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 1);  // the held slice keeps its block
  V_FreeDbg(kept, "kept.cpp", 6);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

// Interleaves the releases of three blocks, so a release must find the block its slice belongs to
// and not just the one used last.
TEST_F(DebugHeapRegionTest, SlicesOfThreeBlocksReleasedInTurnGiveEachBlockBackWithItsLast) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  void* slices[3][2];
  for (auto& pair : slices) {
    VHeapRegion region;
    pair[0] = V_AllocDbg(24, "turns.cpp", 1);
    pair[1] = V_AllocDbg(56, "turns.cpp", 2);
  }
  // Each region has closed with two slices held, so each has left one shared block behind.
  ASSERT_EQ(V_HeapRegionsLive(), blocksBefore + 3);
  struct Step {
    int block;
    int slice;
    uint32_t blocksLeft;  // shared blocks still live after the release
  };
  // Block 0 empties at the third step, block 1 at the fifth and block 2 at the sixth, which gives
  // the counts 3, 3, 2, 2, 1, 0.
  const Step steps[] = {{0, 0, 3}, {1, 0, 3}, {0, 1, 2}, {2, 0, 2}, {1, 1, 1}, {2, 1, 0}};
  for (const Step& step : steps) {
    V_FreeDbg(slices[step.block][step.slice], "turns.cpp", 3);
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + step.blocksLeft)
        << step.block << " " << step.slice;
  }
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapRegionTest, BlockGivenBackElsewhereAfterItsRegionLeavesNothingWaitingHere) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  void* held;
  {
    VHeapRegion region;
    held = V_AllocDbg(40, "elsewhere.cpp", 1);
  }
  // The thread that cut the slice takes no part in giving the block back. Anything it still
  // remembered about that block could be mistaken for the state of a new one at the same address.
  std::thread([&] { V_FreeDbg(held, "elsewhere.cpp", 2); }).join();
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  // The next regions may get a block at the same address.
  for (int message = 0; message < 3; ++message) {
    std::vector<void*> slices;
    {
      VHeapRegion region;
      for (int i = 0; i < 3; ++i) slices.push_back(V_AllocDbg(32, "elsewhere.cpp", 3));
    }
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 1);
    for (void* p : slices) V_FreeDbg(p, "elsewhere.cpp", 4);
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  }
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

// ---- element blocks (Vector): slices while a region cuts, platform blocks otherwise ----

struct ElementCase {
  bool inRegion;
  uint32_t bytes;
  bool slice;  // where element blocks are cut (not under the address checker)
};

TEST_F(DebugHeapRegionTest, ElementBlocksAreSlicesOnlyInARegionAndNeverCounted) {
  // A request for 0 bytes in a region still yields a valid slice. The limit is the same as for
  // other requests: 480 bytes is a slice, 481 is not.
  const ElementCase cases[] = {{false, 64, false}, {false, 4096, false}, {true, 0, true},
                               {true, 64, true},   {true, 480, true},    {true, 481, false}};
  for (const ElementCase& c : cases) {
    int before = Total();
    uint32_t blocksBefore = V_HeapRegionsLive();
    // Held through a pointer so that the region can be closed between the allocation and the
    // release, which a plain scope around both would not allow.
    auto region = c.inRegion ? std::make_unique<VHeapRegion>() : nullptr;
    int opened = Total();  // a region may take its shared block when it opens
    void* p = V_AllocElements(c.bytes, "elements.cpp", 1);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % V_HEAP_ELEMENT_ALIGN, 0u) << c.bytes;
#if defined(QX_TEST_ASAN)
    EXPECT_FALSE(V_HeapInRegion(p)) << c.bytes;
#else
    EXPECT_EQ(V_HeapInRegion(p), c.slice) << c.inRegion << " " << c.bytes;
#endif
    // A platform block is not the heap's; a slice's shared block is, while it lives.
    if (!V_HeapInRegion(p)) {
      EXPECT_EQ(Total(), opened) << c.bytes;
    }
    memset(p, 0xA5, c.bytes);
    // Closing comes first, so the release below gives back a slice without an open region; the
    // shared block must then go with it.
    region.reset();
    V_FreeElements(p, "elements.cpp", 2);
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore) << c.bytes;
    EXPECT_EQ(Total(), before) << c.bytes;
  }
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapRegionTest, VectorGrownInARegionGrowsOnAndIsReleasedOnAnotherThread) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  // Its element blocks move from slices to platform blocks as it grows. The object itself is made
  // before the region opens and deleted by another thread.
  auto* numbers = new Vector<uint32_t>();
  {
    VHeapRegion region;
    // Blocks of 8, 16 and 32 places, the first two released while the region cuts.
    for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(numbers->PushBack(i * 3));
    V_FreeDbg(V_AllocDbg(40, "grown.cpp", 1), "grown.cpp", 2);
  }
  std::thread([&] {
    // 64 and 128 places, outside any region; the last slice goes back here.
    for (uint32_t i = 20; i < 100; ++i) ASSERT_TRUE(numbers->PushBack(i * 3));
    // Reads back all values, the first 20 of which were written on the other thread and carried
    // over through each growth.
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ((*numbers)[i], i * 3);
    delete numbers;
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);  // before this thread ends
  }).join();
  EXPECT_EQ(Total(), before);
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapRegionTest, GuardDamageOnASliceIsReportedAtRelease) {
  // Size 5 has its guard in bytes 8 to 11 and size 16 in bytes 16 to 19, so the last case damages
  // the guard's final byte.
  const GuardCase cases[] = {{5, 7, false}, {5, 8, true}, {4, 4, true}, {1, 3, false},
                             {16, 19, true}};
  for (const GuardCase& c : cases) {
    qxplatform::LogCaptureClear();
    VHeapRegion region;
    auto* p = static_cast<unsigned char*>(V_AllocDbg(c.size, "guard.cpp", 40));
    // The next slice follows directly: an overrun must not reach it unseen.
    void* next = V_AllocDbg(8, "guard.cpp", 42);
    ASSERT_TRUE(V_HeapInRegion(p));
    ExpectGuardReportOnRelease(p, c);
    V_FreeDbg(next, "guard.cpp", 43);
  }
}

TEST_F(DebugHeapRegionTest, SecondReleaseOfASliceIsRefusedAndLeavesTheCount) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  void* a;
  void* b;
  {
    VHeapRegion region;
    a = V_AllocDbg(20, "twice.cpp", 1);
    b = V_AllocDbg(20, "twice.cpp", 2);
    V_FreeDbg(b, "twice.cpp", 3);
    // The count must stay at 1 here. If this release were counted too, the shared block could be
    // given back while slice a is still in use.
    V_FreeDbg(b, "dir/twice.cpp", 4);  // while the region is open
  }
  // Saved because b is reused below, while the expected log line needs the address of this slice.
  void* first = b;
  V_FreeDbg(a, "twice.cpp", 5);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);  // a went back as the last slice

  // After the region closed, with another slice still holding the block.
  {
    VHeapRegion region;
    a = V_AllocDbg(20, "twice.cpp", 6);
    b = V_AllocDbg(20, "twice.cpp", 7);
  }
  // Slice b still holds the block, so the memory of a is there to recognise the second release.
  // Once the last slice is back, the block itself is gone.
  V_FreeDbg(a, "twice.cpp", 8);
  V_FreeDbg(a, "dir/twice.cpp", 9);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 1);
  EXPECT_EQ(Total(), before + 8192);
  V_FreeDbg(b, "twice.cpp", 10);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
  auto lines = basetest::LinesContaining(kHeapTag, "released twice");
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0],
            basetest::Format("QH_DoFreeDbg: 0x%x released twice. twice.cpp(4)\n", Addr32(first)));
  EXPECT_EQ(lines[1],
            basetest::Format("QH_DoFreeDbg: 0x%x released twice. twice.cpp(9)\n", Addr32(a)));
}

// The level in force at each allocation decides what is made, even within one open region: a slice
// at level 0, a listed block of its own at level 3, and a slice again once the level returns to 0.
// Releases have to follow how the block was made, not the present level.
TEST_F(DebugHeapRegionTest, LevelSwitchDuringARegionListsNewBlocksAndStillTakesBackSlices) {
  int before = Total();
  auto region = std::make_unique<VHeapRegion>();
  void* slice = V_AllocDbg(40, "switch.cpp", 1);
  ASSERT_TRUE(V_HeapInRegion(slice));
  IVMemAlloc_Get()->SetLogLevel(3);
  // Start at zero because the list may be empty, in which case the call leaves them alone.
  int countBefore = 0, sizeBefore = 0;
  IVMemAlloc_Get()->CheckLeak(false, &countBefore, &sizeBefore);
  void* listed = V_AllocDbg(24, "switch.cpp", 2);
  EXPECT_FALSE(V_HeapInRegion(listed));
  int count = 0, size = 0;
  IVMemAlloc_Get()->CheckLeak(false, &count, &size);
  EXPECT_EQ(count, countBefore + 1);  // the slice is not listed, the new block is
  EXPECT_EQ(size, sizeBefore + 24);
  // The shared block counts with its full 8192 bytes whatever was cut from it, the listed block
  // with the 24 bytes requested.
  EXPECT_EQ(Total(), before + 8192 + 24);
  V_FreeDbg(slice, "switch.cpp", 3);
  EXPECT_EQ(Total(), before + 8192 + 24);  // the open region keeps its block
  // Level 2 traces the release of a slice as of any block.
  IVMemAlloc_Get()->SetLogLevel(0);
  void* traced = V_AllocDbg(8, "switch.cpp", 4);
  ASSERT_TRUE(V_HeapInRegion(traced));
  IVMemAlloc_Get()->SetLogLevel(2);
  qxplatform::LogCaptureClear();
  V_FreeDbg(traced, "dir/switch.cpp", 5);
  auto lines = basetest::LinesContaining(kHeapTag, "switch.cpp(5)");
  ASSERT_EQ(lines.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0].rfind(basetest::Format("[-] 0x%08x, total: ", Addr32(BlockOf(traced))), 0),
            0u);
  // The trace shows the 8 bytes requested for this slice, not the size of the shared block.
  EXPECT_NE(lines[0].find(", size:8, switch.cpp(5)\n"), std::string::npos) << lines[0];
  IVMemAlloc_Get()->SetLogLevel(3);
  V_FreeDbg(listed, "switch.cpp", 6);
  count = 0;  // an empty list leaves the outputs
  IVMemAlloc_Get()->CheckLeak(false, &count, &size);
  EXPECT_EQ(count, countBefore);
  // With its slices already returned, closing the region gives the shared block back and the total
  // drops by 8192.
  region.reset();
  EXPECT_EQ(Total(), before);
}

TEST_F(DebugHeapRegionTest, LargeMessageTakesAtMostFourSharedBlocksThenOwnBlocks) {
  int before = Total();
  uint32_t blocksBefore = V_HeapRegionsLive();
  std::vector<void*> slices;
  {
    VHeapRegion region;
    // 400 bytes: 18 to a block of 8 KB on a 64-bit host, 19 on the 32-bit target.
    for (int i = 0; i < 100; ++i) slices.push_back(V_AllocDbg(400, "large.cpp", i));
    // A fifth shared block is never taken; requests beyond the fourth get blocks of their own
    // while the region is still open.
    EXPECT_EQ(V_HeapRegionsLive(), blocksBefore + 4);
  }
  size_t inRegion = 0;
  for (void* p : slices) inRegion += V_HeapInRegion(p) ? 1 : 0;
  // On 64 bits a slice takes 32 + 400 + 4 = 436 bytes: 18 of them need 7848, a 19th would need
  // 8284 and pass 8192. Four blocks give 4 * 18 = 72, and with 19 to a block 76.
  EXPECT_EQ(inRegion, sizeof(void*) == 4 ? 76u : 72u);
  EXPECT_FALSE(V_HeapInRegion(slices.back()));
  // Four shared blocks and 400 bytes for each own block.
  EXPECT_EQ(Total(), before + 4 * 8192 + static_cast<int>(100 - inRegion) * 400);
  for (void* p : slices) V_FreeDbg(p, "large.cpp", 0);
  EXPECT_EQ(V_HeapRegionsLive(), blocksBefore);
  EXPECT_EQ(Total(), before);
}

// Closing an inner region does not stop the cutting; what is allocated after it but inside the
// outer one is still a slice. Only the end of the outermost returns the thread to separate blocks.
TEST_F(DebugHeapRegionTest, NestedRegionsEndWithTheOutermost) {
  void* inner;
  void* after;
  {
    VHeapRegion outer;
    {
      VHeapRegion nested;
      inner = V_AllocDbg(10, "nest.cpp", 1);
    }
    after = V_AllocDbg(10, "nest.cpp", 2);
  }
  void* outside = V_AllocDbg(10, "nest.cpp", 3);
  EXPECT_TRUE(V_HeapInRegion(inner));
  EXPECT_TRUE(V_HeapInRegion(after));
  EXPECT_FALSE(V_HeapInRegion(outside));
  for (void* p : {inner, after, outside}) V_FreeDbg(p, "nest.cpp", 4);
}

// An open region has no effect on allocations made while level 3 is set, as each of those must
// appear in the list on its own.
TEST_F(DebugHeapRegionTest, RegionAtAnotherLevelMakesListedBlocks) {
  IVMemAlloc_Get()->SetLogLevel(3);
  VHeapRegion region;
  void* p = V_AllocDbg(10, "level.cpp", 1);
  EXPECT_FALSE(V_HeapInRegion(p));
  V_FreeDbg(p, "level.cpp", 2);
}

#if defined(QX_TEST_ASAN)
// The second slice keeps the shared block alive, so the read hits a released slice inside live
// memory. That is why the expected report speaks of poisoned memory and not of a freed block.
void UseAfterRelease() {
  char* p;
  void* other;
  {
    VHeapRegion region;
    p = static_cast<char*>(V_AllocDbg(32, "uar.cpp", 1));
    other = V_AllocDbg(32, "uar.cpp", 2);
  }
  V_FreeDbg(p, "uar.cpp", 3);
  // Volatile keeps the read in the program although its value is unused.
  volatile char c = p[5];
  (void)c;
  V_FreeDbg(other, "uar.cpp", 4);
}

TEST_F(DebugHeapRegionTest, AddressCheckerCatchesAUseOfAReleasedSlice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(UseAfterRelease(), "use-after-poison");
}
#endif

// ---- kept blocks: released blocks of up to 2 KB wait on their thread for reuse ----
// Only where the heap keeps blocks: not under the address and thread checkers.
#if defined(__SANITIZE_THREAD__)
#define QX_TEST_NO_KEPT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Same two ways of asking as for the address checker above, here for the thread checker.
#define QX_TEST_NO_KEPT 1
#endif
#endif
#if !defined(QX_TEST_ASAN) && !defined(QX_TEST_NO_KEPT)

using DebugHeapKeptTest = DebugHeapTest;

// Block sizes (header, payload rounded to 4, guard) at the top of each class above 512 bytes.
constexpr uint32_t kLargeTops[] = {640, 768, 896, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920,
                                   2048};

// The request whose block is `bytes` long (a multiple of 4).
uint32_t RequestFor(uint32_t bytes) { return bytes - V_HeapHeaderSize() - 4; }

// Holds four blocks of every large class and sixteen of the last small one (as many as a
// thread keeps), so the thread keeps none of them until released.
struct LargeClassesTaken {
  // Asking for as many blocks as a thread may keep empties its stock in these classes, whatever
  // earlier tests left there. Tests declare this object first, so that it is destroyed last and
  // its own releases do not disturb their counts.
  LargeClassesTaken() {
    for (uint32_t top : kLargeTops) {
      for (int i = 0; i < 4; ++i) held.push_back(V_AllocDbg(RequestFor(top), "drain.cpp", 1));
    }
    for (int i = 0; i < 16; ++i) held.push_back(V_AllocDbg(RequestFor(512), "drain.cpp", 1));
  }
  ~LargeClassesTaken() {
    for (void* p : held) V_FreeDbg(p, "drain.cpp", 2);
  }
  std::vector<void*> held;
};

TEST_F(DebugHeapKeptTest, ReleasedBlockOfEachClassIsHandedOutAgainForAnySizeOfItsClass) {
  LargeClassesTaken taken;
  // Each class from its largest block down to its smallest (4 bytes over the class below);
  // 512 and 496 are the last small class.
  std::vector<uint32_t> tops(std::begin(kLargeTops), std::end(kLargeTops));
  tops.push_back(512);
  for (uint32_t top : tops) {
    // For 640 this gives 516, the first multiple of 4 above the class below; the class of 512
    // starts 4 above 496.
    uint32_t smallest = top == 512 ? 500 : top - 124;
    int before = Total();
    uint32_t keptBefore = V_HeapKeptBytes();
    void* a = V_AllocDbg(RequestFor(top), "class.cpp", 1);
    memset(a, 0x5A, RequestFor(top));
    V_FreeDbg(a, "class.cpp", 2);
    // A kept block counts with its whole size, header and guard included, but has already left the
    // heap's total, which covers only blocks in use.
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore + top) << top;
    EXPECT_EQ(Total(), before) << top;
    void* b = V_AllocDbg(RequestFor(smallest), "class.cpp", 3);
    // The same address proves reuse: the smaller request is served by the block just kept, and the
    // kept bytes fall back accordingly.
    EXPECT_EQ(b, a) << top;
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore) << top;
    // The total follows the new, smaller request and not the size of the block that serves it.
    EXPECT_EQ(Total(), before + static_cast<int>(RequestFor(smallest))) << top;
    memset(b, 0xA5, RequestFor(smallest));
    V_FreeDbg(b, "class.cpp", 4);
  }
  EXPECT_TRUE(basetest::LinesWithTag(kHeapTag).empty()) << qxplatform::LogCaptureDump();
}

TEST_F(DebugHeapKeptTest, LargeClassesKeepFourBlocksEachAndSixteenKilobytesInAll) {
  LargeClassesTaken taken;
  uint32_t keptBefore = V_HeapKeptBytes();
  // Released in this order, with the kept bytes worked out by hand after each step.
  struct Step {
    uint32_t block;
    int count;
    uint32_t keptAfter;
  } const steps[] = {
      {640, 5, 4 * 640},                            // the fifth of a class goes back
      {2048, 4, 2560 + 4 * 2048},                   // 10752
      {1920, 3, 10752 + 2 * 1920},                  // a third 1920 would pass 16384
      {1792, 1, 14592 + 1792},                      // exactly 16384
      {768, 1, 16384},                              // over the bound
  };
  std::vector<void*> blocks;
  for (const Step& step : steps) {
    // All blocks of a step are made before one is released. Allocating and releasing in turn would
    // hand out the same kept block again and never reach the limits.
    std::vector<void*> made;
    for (int i = 0; i < step.count; ++i) {
      made.push_back(V_AllocDbg(RequestFor(step.block), "bound.cpp", 1));
    }
    for (void* p : made) V_FreeDbg(p, "bound.cpp", 2);
    // Steps add up because earlier blocks stay kept: 4 * 640 = 2560, then 8192 more, then two of
    // 1920 to 14592. A third would make 16512, so it is not kept.
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore + step.keptAfter) << step.block;
  }
}

TEST_F(DebugHeapKeptTest, BlockOfTwoKilobytesIsKeptAndOneOverIsNot) {
  LargeClassesTaken taken;
  struct Case {
    uint32_t block;
    // Either the whole block or nothing: 2052 is the next possible size above the largest class.
    // The total returns to its start in both cases.
    uint32_t kept;
  } const cases[] = {{2048, 2048}, {2052, 0}};
  for (const Case& c : cases) {
    int before = Total();
    uint32_t keptBefore = V_HeapKeptBytes();
    V_FreeDbg(V_AllocDbg(RequestFor(c.block), "edge.cpp", 1), "edge.cpp", 2);
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore + c.kept) << c.block;
    EXPECT_EQ(Total(), before) << c.block;
  }
}

// By the general paths and by those for large requests (V_AllocLargeDbg).
TEST_F(DebugHeapKeptTest, SecondReleaseOfAKeptLargeBlockIsRefused) {
  // Starts with no kept block in this class, so the first release below is certain to be kept.
  LargeClassesTaken taken;
  struct Paths {
    void* (*alloc)(uint32_t, const char*, int);
    void (*release)(void*, const char*, int);
  } const paths[] = {{V_AllocDbg, V_FreeDbg}, {V_AllocLargeDbg, V_FreeLargeDbg}};
  for (const Paths& path : paths) {
    qxplatform::LogCaptureClear();
    void* p = path.alloc(RequestFor(1024), "twice.cpp", 1);
    path.release(p, "twice.cpp", 2);
    uint32_t kept = V_HeapKeptBytes();
    int before = Total();
    // The block is waiting for reuse at this moment. Accepting it again would enter it twice and
    // later hand one address to two owners, so the stock and the total must not move.
    path.release(p, "dir/twice.cpp", 3);
    EXPECT_EQ(V_HeapKeptBytes(), kept);
    EXPECT_EQ(Total(), before);
    EXPECT_EQ(basetest::LinesContaining(kHeapTag, "released twice. twice.cpp(3)").size(), 1u)
        << qxplatform::LogCaptureDump();
    // The refused release has left the block in the stock, ready for the next request of its
    // class.
    EXPECT_EQ(path.alloc(RequestFor(1024), "twice.cpp", 4), p);
    path.release(p, "twice.cpp", 5);
  }
}

// The paths for large requests give and keep the same blocks as the general ones,
// either pair releasing what the other made; a block they do not keep goes the general way.
TEST_F(DebugHeapKeptTest, LargeRequestPathsTakeAndKeepTheSameBlocksAsTheGeneralOnes) {
  // Keeps blocks of earlier tests from filling a class or the overall bound, either of which would
  // make a release below keep nothing.
  LargeClassesTaken taken;
  struct Case {
    uint32_t block;
    bool largeAlloc;  // made by V_AllocLargeDbg, else V_AllocDbg
    bool largeFree;   // released by V_FreeLargeDbg, else V_FreeDbg
    uint32_t kept;    // bytes the release keeps
  } const cases[] = {
      {640, true, true, 640},     // the first large class
      {1024, false, true, 1024},  // a general block released by the large path
      {1152, true, false, 1152},  // and the other way round
      {2048, true, true, 2048},   // the last kept class
      {2052, true, true, 0},      // over it: the C heap's
      {516, true, true, 640},     // the smallest of the large classes (480 asked on 64 bits)
      {512, true, true, 512},     // the last small class: the general paths
  };
  for (const Case& c : cases) {
    uint32_t request = RequestFor(c.block);
    int before = Total();
    void* a = c.largeAlloc ? V_AllocLargeDbg(request, "large.cpp", 1)
                           : V_AllocDbg(request, "large.cpp", 1);
    ASSERT_NE(a, nullptr) << c.block;
    uint32_t keptBefore = V_HeapKeptBytes();  // a may have been one of them
    EXPECT_EQ(Total(), before + static_cast<int>(request)) << c.block;
    memset(a, 0x5A, request);
    if (c.largeFree) {
      V_FreeLargeDbg(a, "large.cpp", 2);
    } else {
      V_FreeDbg(a, "large.cpp", 2);
    }
    EXPECT_EQ(Total(), before) << c.block;
    // The 516-byte case expects 640: the kept bytes grow by the size of the class, not by that of
    // the smaller block asked for.
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore + c.kept) << c.block;
    // A kept block is the next one of its class, whichever path asks.
    void* b = c.largeAlloc ? V_AllocDbg(request, "large.cpp", 3)
                           : V_AllocLargeDbg(request, "large.cpp", 3);
    // A block that was not kept went back to the C heap, which may return any address next time,
    // so there is nothing to compare.
    if (c.kept > 0) {
      EXPECT_EQ(b, a) << c.block;
    }
    EXPECT_EQ(V_HeapKeptBytes(), keptBefore) << c.block;
    V_FreeLargeDbg(b, "large.cpp", 4);
    EXPECT_EQ(Total(), before) << c.block;
  }
}

// At a level other than 0 the large paths list their blocks and keep none, as the general
// paths do.
TEST_F(DebugHeapKeptTest, LargeRequestPathsListTheirBlocksWhileALevelIsSet) {
  LargeClassesTaken taken;
  // Set after the classes were taken, so those 64 blocks were made at level 0 and are not listed,
  // yet are released without trouble once the test ends.
  IVMemAlloc_Get()->SetLogLevel(3);  // lists, traces nothing
  uint32_t keptBefore = V_HeapKeptBytes();
  void* p = V_AllocLargeDbg(RequestFor(1024), "listed.cpp", 1);
  ASSERT_NE(p, nullptr);
  qxplatform::LogCaptureClear();
  int countWith = 0;
  int sizeWith = 0;
  IVMemAlloc_Get()->CheckLeak(false, &countWith, &sizeWith);
  std::string line =
      basetest::Format("[#] 0x%x, size:%u, listed.cpp(1)\n", Addr32(BlockOf(p)), RequestFor(1024));
  auto lines = basetest::LinesWithTag(kHeapTag);
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << qxplatform::LogCaptureDump();
  V_FreeLargeDbg(p, "listed.cpp", 2);
  // Set to zero because the list may be empty after the release, and the outputs are then left
  // unwritten.
  int count = 0;
  int size = 0;
  IVMemAlloc_Get()->CheckLeak(false, &count, &size);
  EXPECT_EQ(count, countWith - 1);
  EXPECT_EQ(size, sizeWith - static_cast<int>(RequestFor(1024)));
  // A listed block goes straight back when released, although one of this size would have been
  // kept at level 0.
  EXPECT_EQ(V_HeapKeptBytes(), keptBefore);
}
#endif

// Static counters show how often constructor and destructor ran, including after the object is
// gone. Tests set them to zero first, so a repeated run in one process starts afresh.
struct Counted {
  static int constructed;
  static int destroyed;
  int value;
  explicit Counted(int v) : value(v) { ++constructed; }
  ~Counted() { ++destroyed; }
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

// With a 32-byte header and the 4-byte guard the block would need 0x80000014 bytes, beyond the
// signed range, so its allocation is refused. The static flag can be read without an object.
struct Huge {
  static bool constructed;
  Huge() { constructed = true; }
  char bytes[0x7FFFFFF0];
};
bool Huge::constructed = false;

TEST_F(DebugHeapTest, NewAndDeleteCarryTheStatementPositions) {
  Counted::constructed = Counted::destroyed = 0;
  IVMemAlloc_Get()->SetLogLevel(2);
  // The line after this statement and the line after V_DELETE compute its number as __LINE__ - 1.
  // Nothing, not even a comment, may be put between either pair, or the expected positions no
  // longer match.
  Counted* c = V_NEW(Counted, 42);
  int newLine = __LINE__ - 1;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value, 42);
  V_DELETE(c);
  int deleteLine = __LINE__ - 1;
  EXPECT_EQ(Counted::constructed, 1);
  EXPECT_EQ(Counted::destroyed, 1);
  auto lines = basetest::LinesContaining(kHeapTag, "VNewTest.cpp(");
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_NE(lines[0].find(basetest::Format("VNewTest.cpp(%d)", newLine)), std::string::npos);
  EXPECT_NE(lines[1].find(basetest::Format("VNewTest.cpp(%d)", deleteLine)), std::string::npos);
}

TEST_F(DebugHeapTest, NewWithoutABlockConstructsNothing) {
  // V_NEW gives null when no block is available and must not run the constructor, which would
  // write through a null object.
  Huge* h = V_NEW(Huge);
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(Huge::constructed);
  EXPECT_EQ(basetest::LinesContaining(kHeapTag, "Out of Memory.").size(), 1u);
}

struct Base {
  virtual ~Base() = default;
  int a = 1;
};
struct Other {
  virtual ~Other() = default;
  int b = 2;
};
// The second base lies behind the first within the object, so a pointer to it differs from the
// address the heap handed out.
struct Both : Base, Other {
  static int destroyed;
  ~Both() override { ++destroyed; }
};
int Both::destroyed = 0;

TEST_F(DebugHeapTest, DeleteThroughASecondBaseReleasesTheWholeBlock) {
  Both::destroyed = 0;
  int before = Total();
  Both* both = V_NEW(Both);
  Other* view = both;
  // Makes sure the case is a real one: if both addresses were equal, the delete below would prove
  // nothing.
  ASSERT_NE(static_cast<void*>(view), static_cast<void*>(both));
  // The start of the block has to be found from the complete object, since the header lies before
  // that and not before the second base. The virtual destructor of Other makes the whole object's
  // destructor run, once.
  V_DELETE(view);
  EXPECT_EQ(Both::destroyed, 1);
  EXPECT_EQ(Total(), before);
}

}  // namespace
