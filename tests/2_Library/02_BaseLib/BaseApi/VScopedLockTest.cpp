#include <gtest/gtest.h>

#include "VScopedLock.h"

namespace {

// Counts the calls; the count of a held lock is the difference.
class CountingLocker : public IVLocker {
 public:
  int32_t AddRef() const override { return 1; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  int Lock() override { return ++locks, 0; }
  int Unlock() override { return ++unlocks, 0; }
  int locks = 0;
  int unlocks = 0;
};

TEST(ScopedLockTest, HoldsTheLockUntilTheScopeEnds) {
  CountingLocker locker;
  {
    VScopedLock hold(&locker);
    EXPECT_EQ(locker.locks, 1);
    EXPECT_EQ(locker.unlocks, 0);
    {
      VScopedLock again(&locker);  // the locker is recursive
      EXPECT_EQ(locker.locks, 2);
    }
    EXPECT_EQ(locker.unlocks, 1);
  }
  EXPECT_EQ(locker.locks, 2);
  EXPECT_EQ(locker.unlocks, 2);
}

TEST(ScopedLockTest, NullLockerLocksNothing) { VScopedLock hold(nullptr); }

}  // namespace
