#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZTStringList.h"
#include "ZtTestLog.h"

namespace {

std::vector<std::string> Items(const ZTStringList& list) {
  std::vector<std::string> out;
  zt_pos pos = list.getHeadPos();
  while (pos) {
    out.push_back(list.getNext(pos).getString());
  }
  return out;
}

using ZTStringListTest = ZtLogTest;

TEST_F(ZTStringListTest, TokenizeSplitsAtTheWholeDelimiter) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool keepEmpty;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a|b|", "|", false, {"a", "b"}},
      {"a|b|", "|", true, {"a", "b", ""}},
      {"a||b", "|", true, {"a", "", "b"}},
      {"a||b", "|", false, {"a", "b"}},
      {"a||b", "||", false, {"a", "b"}},
      {"|a", "|", true, {"", "a"}},
      {"|a", "|", false, {"a"}},
      {"abc", "", false, {"abc"}},
      {"abc", "x", true, {"abc"}},
      {"|", "|", true, {"", ""}},
      {"|", "|", false, {}},
      {"a\r\nb\r\n\r\nc", "\r\n", false, {"a", "b", "c"}},
      {"ab", "abc", false, {"ab"}},
  };
  for (const Case& c : cases) {
    ZTStringList list;
    ASSERT_TRUE(list.tokenize(ZTString(c.text), ZTString(c.delimiter), c.keepEmpty)) << c.text;
    EXPECT_EQ(Items(list), c.tokens) << "'" << c.text << "' at '" << c.delimiter << "' keep " << c.keepEmpty;
    EXPECT_EQ(list.getCount(), c.tokens.size());
  }
}

TEST_F(ZTStringListTest, TokenizeOfAnEmptyTextFailsAndKeepsTheList) {
  ZTStringList list;
  list.addTail(ZTString("old"));
  EXPECT_FALSE(list.tokenize(ZTString(), ZTString("|"), true));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"old"}));
  ASSERT_TRUE(list.tokenize(ZTString("new"), ZTString("|"), true));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"new"}));
}

TEST_F(ZTStringListTest, ElementsShareTheStoreOfTheirStrings) {
  ZTString text("shared");
  ZTStringList list;
  ASSERT_NE(list.addTail(text), nullptr);
  EXPECT_EQ(list.getHead().getString(), text.getString());
  EXPECT_EQ((reinterpret_cast<const ZTStringData*>(text.getString()) - 1)->getRef(), 2);
  text.append("!");  // written: the element keeps the old text
  EXPECT_STREQ(list.getHead().getString(), "shared");
  ZTString removed = list.removeHead();
  EXPECT_STREQ(removed.getString(), "shared");
  EXPECT_EQ((reinterpret_cast<const ZTStringData*>(removed.getString()) - 1)->getRef(), 1);
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(ZTStringListTest, AddInsertAndWalkBothWays) {
  ZTStringList list;
  zt_pos b = list.addTail(ZTString("b"));
  list.addHead(ZTString("a"));
  list.insertAfter(b, ZTString("d"));
  list.insertBefore(list.getTailPos(), ZTString("c"));
  list.insertBefore(nullptr, ZTString("0"));
  list.insertAfter(nullptr, ZTString("e"));
  list.addTail(ZTString());
  EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "a", "b", "c", "d", "e", ""}));
  std::vector<std::string> back;
  for (zt_pos pos = list.getTailPos(); pos;) {
    back.push_back(list.getPrev(pos).getString());
  }
  EXPECT_EQ(back, (std::vector<std::string>{"", "e", "d", "c", "b", "a", "0"}));
  EXPECT_STREQ(list.getAt(b).getString(), "b");
  EXPECT_STREQ(list.getHead().getString(), "0");
  EXPECT_EQ(list.getTail().getLength(), 0u);
  EXPECT_STREQ(list.removeTail().getString(), "");
  EXPECT_STREQ(list.removeTail().getString(), "e");
}

TEST_F(ZTStringListTest, ChangeAtAndRemoveAtHandOverTheElement) {
  ZTStringList list;
  zt_pos pos = list.addTail(ZTString("one"));
  list.addTail(ZTString("two"));
  ZTString old;
  ASSERT_TRUE(list.changeAt(pos, ZTString("uno"), old));
  EXPECT_STREQ(old.getString(), "one");
  EXPECT_EQ((reinterpret_cast<const ZTStringData*>(old.getString()) - 1)->getRef(), 1);
  ZTString out;
  ASSERT_TRUE(list.removeAt(pos, out));
  EXPECT_STREQ(out.getString(), "uno");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"two"}));

  EXPECT_FALSE(list.changeAt(nullptr, ZTString("x"), old));
  EXPECT_FALSE(list.removeAt(nullptr, out));
  EXPECT_STREQ(out.getString(), "uno");
  EXPECT_EQ(list.getCount(), 1u);
}

TEST_F(ZTStringListTest, EmptyListGivesEmptyStrings) {
  ZTStringList list;
  EXPECT_EQ(list.getHead().getLength(), 0u);
  EXPECT_EQ(list.getTail().getLength(), 0u);
  EXPECT_EQ(list.removeHead().getLength(), 0u);
  EXPECT_EQ(list.removeTail().getLength(), 0u);
  zt_pos pos = nullptr;
  EXPECT_EQ(list.getNext(pos).getLength(), 0u);
}

TEST_F(ZTStringListTest, ClearReleasesEveryElement) {
  ZTString text("kept");
  ZTStringList list;
  for (int i = 0; i < 40; ++i) {
    list.addTail(text);
  }
  EXPECT_EQ((reinterpret_cast<const ZTStringData*>(text.getString()) - 1)->getRef(), 41);
  list.clear();
  EXPECT_EQ((reinterpret_cast<const ZTStringData*>(text.getString()) - 1)->getRef(), 1);
  EXPECT_TRUE(list.isEmpty());
}

}  // namespace
