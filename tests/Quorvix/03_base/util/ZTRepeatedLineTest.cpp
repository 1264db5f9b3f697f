// The summary of a complaint a stranger can repeat: the first of each 10 s is said, the rest
// counted and named by the next one said, on the monotonic clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZTClockSeam.h"
#include "ZTRepeatedLine.h"

namespace {

TEST(ZTRepeatedLine, FirstOfEachPeriodIsSaidAndNamesTheOnesLeftUnsaid) {
  ZTFakeClockInstall(1000);
  ZTRepeatedLine line;
  char suffix[64];
  struct Step {
    zt_u64 advanceMs;  // before this occurrence
    bool said;
    const char* suffix;
  } steps[] = {
      {0, true, ""},     {1, false, ""},   {9998, false, ""},
      {1, true, " (2 more like it in the last 10 s)"},
      {10000, true, ""},  // a quiet period: nothing unsaid
      {5, false, ""},
  };
  for (const Step& s : steps) {
    ZTFakeClockAdvance(s.advanceMs);
    ZTFakeClockStepWall(-3600000);  // the wall clock moves nothing here
    const bool said = line.take(suffix);
    EXPECT_EQ(said, s.said);
    if (said) {
      EXPECT_EQ(std::string(suffix), s.suffix);
    }
  }
  ZTFakeClockAdvance(25000);
  ASSERT_TRUE(line.take(suffix));
  EXPECT_EQ(std::string(suffix), " (1 more like it in the last 25 s)");
  ZTFakeClockRemove();
}

TEST(ZTRepeatedLine, OccurrencesFromSeveralThreadsAreEachCountedOnce) {
  ZTFakeClockInstall(1000);
  ZTRepeatedLine line;
  std::vector<std::thread> threads;
  std::atomic<int> said{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      char suffix[64];
      for (int i = 0; i < 1000; ++i) said += line.take(suffix) ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(said.load(), 1);
  ZTFakeClockAdvance(10000);
  char suffix[64];
  ASSERT_TRUE(line.take(suffix));
  EXPECT_EQ(std::string(suffix), " (3999 more like it in the last 10 s)");
  ZTFakeClockRemove();
}

}  // namespace
