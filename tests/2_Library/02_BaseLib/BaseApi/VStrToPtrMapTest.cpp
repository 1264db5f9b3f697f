#include "BaseApi/VStrToPtrMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> KeysOf(VStrToPtrMap<int>& map) {
  std::vector<std::string> out;
  Vector<VString>& keys = map.Keys();
  for (uint32_t i = 0; i < keys.Size(); ++i) out.push_back(keys[i].GetConstData());
  return out;
}

TEST(VStrToPtrMapTest, SettingAnExistingKeyReplacesItsValueInPlace) {
  VStrToPtrMap<int> map(1009);
  EXPECT_TRUE(map.Set("a", 1));
  EXPECT_TRUE(map.Set("b", 2));
  EXPECT_TRUE(map.Set("a", 3));
  EXPECT_EQ(2u, map.Size());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), KeysOf(map));
  int value = 0;
  EXPECT_TRUE(map.Get("a", value));
  EXPECT_EQ(3, value);
  EXPECT_TRUE(map.Get("b", value));
  EXPECT_EQ(2, value);
}

TEST(VStrToPtrMapTest, KeysCompareExactly) {
  VStrToPtrMap<int> map(1009);
  map.Set("a", 1);
  map.Set("Key", 2);
  struct Case {
    const char* key;
    bool found;
    int value;
  };
  const Case cases[] = {{"a", true, 1}, {"A", false, -7}, {"Key", true, 2}, {"key", false, -7},
                        {"Ke", false, -7}, {"Keys", false, -7}, {"", false, -7}};
  for (const Case& c : cases) {
    int value = -7;
    EXPECT_EQ(c.found, map.Get(c.key, value)) << c.key;
    EXPECT_EQ(c.value, value) << c.key << ": a miss leaves the out-argument alone";
  }
}

TEST(VStrToPtrMapTest, RemoveTakesTheEntryFromBothVectors) {
  VStrToPtrMap<int> map(1009);
  map.Set("a", 1);
  map.Set("b", 2);
  map.Set("c", 3);
  EXPECT_FALSE(map.Remove("missing"));
  EXPECT_TRUE(map.Remove("b"));
  EXPECT_FALSE(map.Remove("b", false));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), KeysOf(map));
  int value = 0;
  EXPECT_TRUE(map.Get("c", value));
  EXPECT_EQ(3, value);
  map.Clear();
  EXPECT_EQ(0u, map.Size());
  EXPECT_FALSE(map.Get("a", value));
}

TEST(VStrToPtrMapTest, KeysChangedDirectlyMakeGetAndSetFailUntilTheSizesAgree) {
  VStrToPtrMap<int> map(1009);
  map.Set("a", 1);
  map.Keys().PushBack(VString("stray"));
  int value = 0;
  EXPECT_FALSE(map.Get("a", value));
  EXPECT_FALSE(map.Set("b", 2));
  EXPECT_FALSE(map.Remove("a"));
  map.Keys().PopBack();
  EXPECT_TRUE(map.Get("a", value));
  EXPECT_TRUE(map.Set("b", 2));
}

TEST(VStrToPtrMapTest, PointerAndStringValues) {
  int x = 0;
  VStrToPtrMap<void*> pointers(1009);
  pointers.Set("x", &x);
  void* p = nullptr;
  EXPECT_TRUE(pointers.Get("x", p));
  EXPECT_EQ(&x, p);

  VString text("shared");
  {
    VStrToPtrMap<VString> strings(1009);
    strings.Set("t", text);
    EXPECT_EQ(2, text.GetStringData()->nRefs);
    VString out("previous");
    EXPECT_TRUE(strings.Get("t", out));
    EXPECT_EQ(text.GetConstData(), out.GetConstData());
    EXPECT_EQ(3, text.GetStringData()->nRefs);
  }
  EXPECT_EQ(1, text.GetStringData()->nRefs);
}

}  // namespace
