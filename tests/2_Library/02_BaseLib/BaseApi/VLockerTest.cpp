/*
 * Exercises the lockers that the base factory hands out: the owning thread may lock again without
 * blocking, another thread waits until the locks are undone one by one, two lockers do not affect
 * each other, and a null slot is refused with a single logged line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VRefPtr.h"
#include "VLocker.h"
#include "android/log_capture.h"

namespace {

TEST(LockerTest, OwningThreadLocksAgainWithoutBlocking) {
  VRefPtr<IVLocker> locker;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateLocker(&locker));
  EXPECT_EQ(locker->GetRefCnt(), 1);
  EXPECT_EQ(locker->Lock(), 0);
  EXPECT_EQ(locker->Lock(), 0);
  EXPECT_EQ(locker->Unlock(), 0);
  EXPECT_EQ(locker->Unlock(), 0);
}

TEST(LockerTest, OtherThreadWaitsUntilEveryLockIsUndone) {
  VRefPtr<IVLocker> locker;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateLocker(&locker));
  std::atomic<int> phase{0};
  std::atomic<int> seen{-1};
  locker->Lock();
  locker->Lock();
  std::thread other([&] {
    locker->Lock();
    // Read while the lock is held, so it shows when this thread got in: a locker that let go at
    // the first of the two unlocks could leave 0 here.
    seen = phase.load();
    locker->Unlock();
  });
  locker->Unlock();
  std::this_thread::yield();
  phase = 1;  // still held once: the other thread cannot have seen phase 0
  locker->Unlock();
  other.join();
  EXPECT_EQ(seen.load(), 1);
}

TEST(LockerTest, CreateLockerRefusesANullSlot) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateLocker(nullptr));
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prio, 6);
  // rfind from position 0 is a starts-with test; the text stops before the source line number.
  EXPECT_EQ(lines[0].text.rfind("CreateLocker, locker is NULL\n        [BaseApi, CreateLocker(), "
                                "BaseFactory.cpp(",
                                0),
            0u)
      << lines[0].text;
}

TEST(LockerTest, LockersAreSeparate) {
  VRefPtr<IVLocker> a, b;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateLocker(&a));
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateLocker(&b));
  a->Lock();
  std::thread([&] {
    EXPECT_EQ(b->Lock(), 0);
    b->Unlock();
  }).join();
  a->Unlock();
}

}  // namespace
