#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZTMutex.h"
#include "ZtTestLog.h"

namespace {

using ZTMutexTest = ZtLogTest;

TEST_F(ZTMutexTest, UninitialisedMutexRefusesLockAndUnlock) {
  ZTMutex mutex;
  EXPECT_FALSE(mutex.lock());
  EXPECT_FALSE(mutex.unlock());
  EXPECT_TRUE(Logged("not initialized")) << Dump();
  ZTScopedMutex guard(&mutex);  // harmless on an unusable mutex
}

TEST_F(ZTMutexTest, PlainAndRecursiveMutexesLock) {
  ZTMutex plain;
  ASSERT_TRUE(plain.init(false));
  EXPECT_TRUE(plain.lock());
  EXPECT_TRUE(plain.unlock());

  ZTMutex recursive;
  ASSERT_TRUE(recursive.init(true));
  EXPECT_TRUE(recursive.lock());
  EXPECT_TRUE(recursive.lock());
  EXPECT_TRUE(recursive.unlock());
  EXPECT_TRUE(recursive.unlock());
  // A second init replaces the mutex.
  EXPECT_TRUE(recursive.init(false));
  EXPECT_TRUE(recursive.lock());
  EXPECT_TRUE(recursive.unlock());
}

TEST_F(ZTMutexTest, ScopedMutexSerialisesThreads) {
  ZTMutex mutex;
  ASSERT_TRUE(mutex.init(true));
  long counter = 0;
  const int kThreads = 4;
  const int kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ZTScopedMutex guard(&mutex);
        ZTScopedMutex again(&mutex);  // recursive
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
  ZTScopedMutex none(nullptr);
}

}  // namespace
