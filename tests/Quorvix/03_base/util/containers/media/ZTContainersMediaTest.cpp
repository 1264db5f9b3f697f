// The media engine's copy of the list and the buffer, where it differs from the client SDK's.
#include <gtest/gtest.h>

#include <cstdint>

#include "ZTBuffer.h"
#include "ZTLinkedList.h"
#include "ZtTestLog.h"

namespace {

void* P(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}

using ZTMediaContainersTest = ZtLogTest;

TEST_F(ZTMediaContainersTest, ChangeAtAndRemoveAtReturnThePreviousData) {
  ZTLinkedList list(50, true);
  zt_pos first = list.addTail(P(1));
  list.addTail(P(2));
  EXPECT_EQ(list.changeAt(first, P(3)), P(1));
  EXPECT_EQ(list.getHead(), P(3));
  EXPECT_EQ(list.removeAt(first), P(3));
  EXPECT_EQ(list.getCount(), 1u);
  EXPECT_EQ(list.getHead(), P(2));
}

TEST_F(ZTMediaContainersTest, NullPositionGivesNullWithoutALine) {
  ZTLinkedList list(16, false);
  list.addTail(P(1));
  EXPECT_EQ(list.changeAt(nullptr, P(2)), nullptr);
  EXPECT_EQ(list.removeAt(nullptr), nullptr);
  EXPECT_EQ(list.getCount(), 1u);
  EXPECT_FALSE(Logged("BAD PTR")) << Dump();
}

TEST_F(ZTMediaContainersTest, FixedListOfFiftyRefusesTheFiftyFirst) {
  ZTLinkedList list(50, true);
  for (uintptr_t i = 1; i <= 50; ++i) {
    ASSERT_NE(list.addTail(P(i)), nullptr) << i;
  }
  EXPECT_EQ(list.addTail(P(51)), nullptr);
  EXPECT_EQ(list.getCount(), 50u);
}

TEST_F(ZTMediaContainersTest, BufferCopyAndMoveOntoItselfAreSilent) {
  ZTBuffer buffer;
  buffer.alloc(10, false);
  buffer.setSize(4);
  EXPECT_TRUE(buffer.copyFrom(&buffer));
  EXPECT_TRUE(buffer.moveTo(&buffer));
  EXPECT_EQ(buffer.getSize(), 4u);
  EXPECT_FALSE(Logged("equals")) << Dump();
}

TEST_F(ZTMediaContainersTest, FailedBufferGrowthLogsAndReleases) {
  ZTBuffer buffer;
  ASSERT_NE(buffer.alloc(10, false), nullptr);
  EXPECT_EQ(buffer.alloc(0xFFFFFFFFu, false), nullptr);
  EXPECT_TRUE(Logged("alloc fail")) << Dump();
  EXPECT_EQ(buffer.get(), nullptr);
  EXPECT_EQ(buffer.getAllocSize(), 0u);
}

}  // namespace
