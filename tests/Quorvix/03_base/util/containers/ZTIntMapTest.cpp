#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "ZTIntMap.h"
#include "ZtTestLog.h"

namespace {

void* P(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}

using ZTIntMapTest = ZtLogTest;

TEST_F(ZTIntMapTest, InitChecksTheBucketCount) {
  struct Case {
    zt_u32 buckets;
    bool ok;
    const char* line;  // expected log text, or null
  };
  const Case cases[] = {
      {0, false, "too small category (use >2)"},
      {1, false, "too small category (use >2)"},
      {2, true, nullptr},
      {5, true, nullptr},
      {20, true, nullptr},
      {21, true, "too large category (use <=20"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    ZTIntMap map;
    EXPECT_EQ(map.init(nullptr, c.buckets), c.ok) << c.buckets;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.buckets << Dump();
    } else {
      EXPECT_FALSE(Logged("category")) << c.buckets << Dump();
    }
    if (c.ok) {
      // Keys that share a bucket and keys that do not.
      for (zt_u32 k = 0; k < 3 * c.buckets; ++k) {
        ASSERT_EQ(map.put(k, P(k + 100)), 0) << c.buckets << " key " << k;
      }
      for (zt_u32 k = 0; k < 3 * c.buckets; ++k) {
        EXPECT_EQ(map.find(k), P(k + 100)) << c.buckets << " key " << k;
      }
      EXPECT_EQ(map.getCount(), 3 * c.buckets);
    }
  }
}

TEST_F(ZTIntMapTest, SecondInitFails) {
  ZTIntMap map;
  ASSERT_TRUE(map.init(nullptr, 5));
  EXPECT_FALSE(map.init(nullptr, 5));
  EXPECT_TRUE(Logged("already initialized")) << Dump();
}

TEST_F(ZTIntMapTest, PutRefusesNullUninitialisedAndDuplicateKeys) {
  ZTIntMap map;
  EXPECT_EQ(map.put(1, P(1)), -1);
  EXPECT_TRUE(Logged("not initialized")) << Dump();
  ASSERT_TRUE(map.init(nullptr, 5));
  EXPECT_EQ(map.put(1, nullptr), -1);
  EXPECT_TRUE(Logged("<<BAD PTR>> data(0x0)")) << Dump();
  EXPECT_EQ(map.put(1, P(10)), 0);
  EXPECT_EQ(map.put(1, P(11)), -11);
  EXPECT_TRUE(Logged("key conflict")) << Dump();
  EXPECT_EQ(map.find(1), P(10));
  EXPECT_EQ(map.getCount(), 1u);
}

TEST_F(ZTIntMapTest, FindAndPopAnswerNullForAbsentKeys) {
  ZTIntMap map;
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_TRUE(Logged("not initialized")) << Dump();
  ASSERT_TRUE(map.init(nullptr, 5));
  qxplatform::LogCaptureClear();
  EXPECT_EQ(map.find(3), nullptr);  // empty: silent
  EXPECT_EQ(map.pop(3), nullptr);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << Dump();
  map.put(8, P(8));  // same bucket as 3
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_TRUE(Logged("no data with key 3")) << Dump();
  EXPECT_EQ(map.pop(13), nullptr);
  EXPECT_TRUE(Logged("no data with key 13")) << Dump();
  EXPECT_EQ(map.getCount(), 1u);
}

TEST_F(ZTIntMapTest, PopRemovesTheEntry) {
  ZTIntMap map;
  ASSERT_TRUE(map.init(nullptr, 2));
  map.put(4, P(40));
  map.put(6, P(60));
  EXPECT_EQ(map.pop(4), P(40));
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_EQ(map.find(6), P(60));
  EXPECT_EQ(map.pop(6), P(60));
  EXPECT_TRUE(map.isEmpty());
  EXPECT_EQ(map.put(4, P(41)), 0);  // the key is free again
}

std::set<std::pair<zt_u32, uintptr_t>>* g_destroyed = nullptr;
ZTIntMap* g_destroyedFrom = nullptr;

void RecordDestroy(ZTIntMap* map, zt_u32 key, void* value) {
  g_destroyedFrom = map;
  g_destroyed->insert({key, reinterpret_cast<uintptr_t>(value)});
}

TEST_F(ZTIntMapTest, ResetDestroysEveryEntryAndNeedsANewInit) {
  std::set<std::pair<zt_u32, uintptr_t>> destroyed;
  g_destroyed = &destroyed;
  ZTIntMap map;
  ASSERT_TRUE(map.init(&RecordDestroy, 3));
  map.put(1, P(10));
  map.put(4, P(40));
  map.put(2, P(20));
  map.reset();
  EXPECT_EQ(g_destroyedFrom, &map);
  EXPECT_EQ(destroyed, (std::set<std::pair<zt_u32, uintptr_t>>{{1, 10}, {2, 20}, {4, 40}}));
  EXPECT_TRUE(map.isEmpty());
  EXPECT_EQ(map.put(1, P(1)), -1);
  // The destroyer is forgotten: a map set up again without one does not call it.
  destroyed.clear();
  ASSERT_TRUE(map.init(nullptr, 3));
  map.put(5, P(50));
  map.reset();
  EXPECT_TRUE(destroyed.empty());
  g_destroyed = nullptr;
}

TEST_F(ZTIntMapTest, DestructorDestroysRemainingEntries) {
  std::set<std::pair<zt_u32, uintptr_t>> destroyed;
  g_destroyed = &destroyed;
  {
    ZTIntMap map;
    ASSERT_TRUE(map.init(&RecordDestroy, 5));
    map.put(0xFFFFFFFFu, P(1));
  }
  EXPECT_EQ(destroyed, (std::set<std::pair<zt_u32, uintptr_t>>{{0xFFFFFFFFu, 1}}));
  g_destroyed = nullptr;
}

}  // namespace
