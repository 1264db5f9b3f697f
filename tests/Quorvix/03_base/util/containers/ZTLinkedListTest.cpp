#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZTLinkedList.h"
#include "ZtTestLog.h"

class ZTLinkedListProbe {
 public:
  static zt_u32 chunkCount(const ZTLinkedList& list) {
    zt_u32 n = 0;
    for (ZTDataChunk* c = list.m_chunks; c; c = c->m_next) {
      ++n;
    }
    return n;
  }
};

namespace {

void* P(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}

std::vector<uintptr_t> Forward(const ZTLinkedList& list) {
  std::vector<uintptr_t> out;
  zt_pos pos = list.getHeadPos();
  while (pos) {
    out.push_back(reinterpret_cast<uintptr_t>(list.getNext(pos)));
  }
  return out;
}

std::vector<uintptr_t> Backward(const ZTLinkedList& list) {
  std::vector<uintptr_t> out;
  zt_pos pos = list.getTailPos();
  while (pos) {
    out.push_back(reinterpret_cast<uintptr_t>(list.getPrev(pos)));
  }
  return out;
}

using ZTLinkedListTest = ZtLogTest;

TEST_F(ZTLinkedListTest, FixedListHoldsOneBlockAndRefusesTheNextAdd) {
  ZTLinkedList list(16, true);
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
  for (uintptr_t i = 1; i <= 16; ++i) {
    ASSERT_NE(list.addTail(P(i)), nullptr) << i;
  }
  EXPECT_EQ(list.addTail(P(17)), nullptr);
  EXPECT_EQ(list.addHead(P(17)), nullptr);
  EXPECT_EQ(list.getCount(), 16u);
  EXPECT_EQ(list.getTail(), P(16));
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
  // A fixed list keeps its chunk when it empties, and takes one again after clear.
  while (!list.isEmpty()) {
    list.removeHead();
  }
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
  list.clear();
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
  for (uintptr_t i = 1; i <= 16; ++i) {
    ASSERT_NE(list.addHead(P(i)), nullptr) << i;
  }
}

TEST_F(ZTLinkedListTest, GrowableListFreesItsChunksWhenEmptyAndGrowsAgain) {
  ZTLinkedList list(16, false);
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 0u);
  for (uintptr_t i = 1; i <= 40; ++i) {
    ASSERT_NE(list.addTail(P(i)), nullptr);
  }
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 3u);
  for (uintptr_t i = 1; i < 40; ++i) {
    EXPECT_EQ(list.removeHead(), P(i));
  }
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 3u);
  EXPECT_EQ(list.removeTail(), P(40));
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 0u);
  ASSERT_NE(list.addTail(P(7)), nullptr);
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
  EXPECT_EQ(list.getHead(), P(7));
}

TEST_F(ZTLinkedListTest, NodesAreReusedFromTheFreeList) {
  ZTLinkedList list(4, false);
  list.addTail(P(1));
  zt_pos second = list.addTail(P(2));
  void* old = nullptr;
  ASSERT_TRUE(list.removeAt(second, old));
  EXPECT_EQ(old, P(2));
  EXPECT_EQ(list.addTail(P(3)), second);
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 1u);
}

TEST_F(ZTLinkedListTest, InsertWithoutPositionAddsAtTheEnds) {
  ZTLinkedList list(16, false);
  list.addTail(P(2));
  zt_pos head = list.insertBefore(nullptr, P(1));
  zt_pos tail = list.insertAfter(nullptr, P(3));
  EXPECT_EQ(head, list.getHeadPos());
  EXPECT_EQ(tail, list.getTailPos());
  EXPECT_EQ(Forward(list), (std::vector<uintptr_t>{1, 2, 3}));
}

TEST_F(ZTLinkedListTest, InsertAroundAPositionKeepsBothDirectionsConsistent) {
  struct Case {
    const char* name;
    bool before;
    int at;  // index of the reference element in {10, 20, 30}
    std::vector<uintptr_t> expected;
  };
  const Case cases[] = {
      {"before head", true, 0, {99, 10, 20, 30}},
      {"before middle", true, 1, {10, 99, 20, 30}},
      {"before tail", true, 2, {10, 20, 99, 30}},
      {"after head", false, 0, {10, 99, 20, 30}},
      {"after middle", false, 1, {10, 20, 99, 30}},
      {"after tail", false, 2, {10, 20, 30, 99}},
  };
  for (const Case& c : cases) {
    ZTLinkedList list(16, false);
    zt_pos pos[3] = {list.addTail(P(10)), list.addTail(P(20)), list.addTail(P(30))};
    zt_pos added = c.before ? list.insertBefore(pos[c.at], P(99)) : list.insertAfter(pos[c.at], P(99));
    ASSERT_NE(added, nullptr) << c.name;
    EXPECT_EQ(list.getAt(added), P(99)) << c.name;
    EXPECT_EQ(list.getCount(), 4u) << c.name;
    EXPECT_EQ(Forward(list), c.expected) << c.name;
    std::vector<uintptr_t> reversed(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(Backward(list), reversed) << c.name;
  }
}

TEST_F(ZTLinkedListTest, RemoveAtUnlinksHeadMiddleAndTail) {
  const int kCases[] = {0, 1, 2};
  for (int at : kCases) {
    ZTLinkedList list(16, false);
    zt_pos pos[3] = {list.addTail(P(1)), list.addTail(P(2)), list.addTail(P(3))};
    void* old = nullptr;
    ASSERT_TRUE(list.removeAt(pos[at], old)) << at;
    EXPECT_EQ(old, P(static_cast<uintptr_t>(at + 1)));
    std::vector<uintptr_t> expected;
    for (int i = 0; i < 3; ++i) {
      if (i != at) {
        expected.push_back(static_cast<uintptr_t>(i + 1));
      }
    }
    EXPECT_EQ(Forward(list), expected) << at;
    EXPECT_EQ(Backward(list), std::vector<uintptr_t>(expected.rbegin(), expected.rend())) << at;
  }
}

TEST_F(ZTLinkedListTest, EmptyListAnswersNull) {
  ZTLinkedList list(16, false);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(list.getTail(), nullptr);
  EXPECT_EQ(list.removeHead(), nullptr);
  EXPECT_EQ(list.removeTail(), nullptr);
  EXPECT_EQ(list.getHeadPos(), nullptr);
  zt_pos pos = nullptr;
  EXPECT_EQ(list.getNext(pos), nullptr);
  EXPECT_EQ(list.getPrev(pos), nullptr);
  EXPECT_EQ(list.getAt(nullptr), nullptr);
  EXPECT_EQ(list.find(P(1), nullptr), nullptr);
}

TEST_F(ZTLinkedListTest, NullPositionIsRefusedWithBadPointerLine) {
  ZTLinkedList list(16, false);
  list.addTail(P(1));
  void* old = P(5);
  EXPECT_FALSE(list.changeAt(nullptr, P(2), old));
  EXPECT_FALSE(list.removeAt(nullptr, old));
  EXPECT_EQ(old, P(5));
  EXPECT_TRUE(Logged("<<BAD PTR>> pos(0x0)")) << Dump();
  EXPECT_EQ(list.getCount(), 1u);
}

TEST_F(ZTLinkedListTest, ChangeAtHandsBackThePreviousData) {
  ZTLinkedList list(16, false);
  zt_pos pos = list.addTail(P(1));
  void* old = nullptr;
  ASSERT_TRUE(list.changeAt(pos, P(2), old));
  EXPECT_EQ(old, P(1));
  EXPECT_EQ(list.getHead(), P(2));
}

TEST_F(ZTLinkedListTest, FindStartsAtTheGivenPosition) {
  ZTLinkedList list(16, false);
  zt_pos first = list.addTail(P(7));
  zt_pos second = list.addTail(P(8));
  zt_pos third = list.addTail(P(7));
  zt_pos nullData = list.addTail(nullptr);
  EXPECT_EQ(list.find(P(7), nullptr), first);
  EXPECT_EQ(list.find(P(7), first), first);  // at, not after
  EXPECT_EQ(list.find(P(7), second), third);
  EXPECT_EQ(list.find(P(8), third), nullptr);
  EXPECT_EQ(list.find(nullptr, nullptr), nullData);  // data may be null: walk by position
}

TEST_F(ZTLinkedListTest, ClearDropsEveryElement) {
  ZTLinkedList list(2, false);
  for (uintptr_t i = 1; i <= 5; ++i) {
    list.addTail(P(i));
  }
  list.clear();
  EXPECT_EQ(list.getCount(), 0u);
  EXPECT_EQ(list.getHeadPos(), nullptr);
  EXPECT_EQ(list.getTailPos(), nullptr);
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 0u);
  EXPECT_NE(list.addTail(P(1)), nullptr);
}

TEST_F(ZTLinkedListTest, BlockSizeAppliesToLaterChunks) {
  ZTLinkedList list(16, false);
  EXPECT_EQ(list.getBlockSize(), 16u);
  list.setBlockSize(2);
  EXPECT_EQ(list.getBlockSize(), 2u);
  for (uintptr_t i = 1; i <= 5; ++i) {
    list.addTail(P(i));
  }
  EXPECT_EQ(ZTLinkedListProbe::chunkCount(list), 3u);
}

TEST_F(ZTLinkedListTest, ChunkHoldsItsNodesAfterTheLink) {
  EXPECT_EQ(ZTDataChunk::create(0), nullptr);
  ZTDataChunk* one = ZTDataChunk::create(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(reinterpret_cast<char*>(one->getData()), reinterpret_cast<char*>(one) + sizeof(void*));
  one->freeChunkChain();
}

}  // namespace
