#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStrToStrMap.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"

namespace {

VRefPtr<IVStrToStrMap> NewMap(int buckets) {
  VRefPtr<IVStrToStrMap> map;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateStrToStrMap(&map, buckets));
  return map;
}

std::vector<std::string> KeysOf(IVStrToStrMap* map) {
  std::vector<std::string> out;
  Vector<VString>& keys = map->Keys();
  for (uint32_t i = 0; i < keys.Size(); ++i) out.push_back(keys[i].GetConstData());
  return out;
}

std::string ValueOf(IVStrToStrMap* map, const char* key) {
  VString v("untouched");
  map->Get(key, v);
  return v.GetConstData();
}

TEST(VStrToStrMapTest, KeysWithTheSameByteSumShareABucketAndAreBothFound) {
  auto map = NewMap(7);
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->Set("ab", "first"));
  EXPECT_TRUE(map->Set("ba", "second"));
  EXPECT_EQ(ValueOf(map.Get(), "ab"), "first");
  EXPECT_EQ(ValueOf(map.Get(), "ba"), "second");
  // Removing the head of the shared chain keeps the other entry.
  EXPECT_TRUE(map->Remove("ab"));
  EXPECT_EQ(ValueOf(map.Get(), "ba"), "second");
  EXPECT_EQ(ValueOf(map.Get(), "ab"), "untouched");
}

TEST(VStrToStrMapTest, SettingAnExistingKeyKeepsItsPlaceInTheKeyList) {
  auto map = NewMap(3);
  map->Set("one", "1");
  map->Set("two", "2");
  map->Set("three", "3");
  map->Set("one", "uno");
  EXPECT_EQ(KeysOf(map.Get()), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(map->Size(), 3);
  EXPECT_EQ(ValueOf(map.Get(), "one"), "uno");
}

TEST(VStrToStrMapTest, RemoveAndClear) {
  auto map = NewMap(5);
  map->Set("a", "x");
  map->Set("b", "y");
  map->Set("c", "z");
  EXPECT_FALSE(map->Remove("absent"));
  EXPECT_TRUE(map->Remove("b"));
  EXPECT_FALSE(map->Remove("b"));
  EXPECT_EQ(KeysOf(map.Get()), (std::vector<std::string>{"a", "c"}));
  map->Clear();
  EXPECT_EQ(map->Size(), 0);
  EXPECT_TRUE(map->Keys().Empty());
  EXPECT_EQ(ValueOf(map.Get(), "a"), "untouched");
  EXPECT_TRUE(map->Set("a", "again"));
  EXPECT_EQ(ValueOf(map.Get(), "a"), "again");
}

TEST(VStrToStrMapTest, KeysAreCaseSensitive) {
  auto map = NewMap(11);
  map->Set("Key", "upper");
  map->Set("key", "lower");
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(ValueOf(map.Get(), "Key"), "upper");
  EXPECT_EQ(ValueOf(map.Get(), "key"), "lower");
}

TEST(VStrToStrMapTest, BucketCountBelowOneIsLoggedAndTheMapStillWorks) {
  for (int buckets : {0, -3}) {
    qxplatform::LogCaptureClear();
    auto map = NewMap(buckets);
    ASSERT_TRUE(map);
    EXPECT_FALSE(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:mapSize > 0").empty());
    EXPECT_TRUE(map->Set("k", "v"));
    EXPECT_EQ(ValueOf(map.Get(), "k"), "v");
  }
}

TEST(VStrToStrMapTest, ManyEntriesInFewBuckets) {
  auto map = NewMap(4);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(map->Set(VString::Format("key%d", i), VString::Format("value%d", i)));
  }
  for (int i = 0; i < 200; i += 2) ASSERT_TRUE(map->Remove(VString::Format("key%d", i)));
  EXPECT_EQ(map->Size(), 100);
  for (int i = 0; i < 200; ++i) {
    VString v;
    EXPECT_EQ(map->Get(VString::Format("key%d", i), v), i % 2 == 1) << i;
    if (i % 2 == 1) {
      EXPECT_STREQ(v.GetConstData(), VString::Format("value%d", i).GetConstData());
    }
  }
}

TEST(VStrToStrMapTest, NullOutParameterIsRefused) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateStrToStrMap(nullptr, 8));
  EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", "CreateStrToStrMap, map is NULL"));
}

}  // namespace
