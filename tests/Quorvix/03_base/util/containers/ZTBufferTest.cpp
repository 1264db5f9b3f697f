#include <gtest/gtest.h>

#include <cstring>

#include "ZTBuffer.h"
#include "ZtTestLog.h"

namespace {

using ZTBufferTest = ZtLogTest;

TEST_F(ZTBufferTest, AllocRoundsUpToTheCapacitySteps) {
  struct Case {
    zt_u32 n;
    zt_u32 capacity;
  };
  const Case cases[] = {
      {1, 64},       {64, 64},      {65, 128},     {128, 128},     {129, 256},     {256, 256},
      {257, 512},    {513, 1024},   {1025, 2048},  {2049, 4096},   {4097, 8192},   {8192, 8192},
      {8193, 16384}, {16383, 16384}, {16384, 24576}, {24577, 32768}, {100000, 106496},
  };
  for (const Case& c : cases) {
    ZTBuffer buffer;
    ASSERT_NE(buffer.alloc(c.n, false), nullptr) << c.n;
    EXPECT_EQ(buffer.getAllocSize(), c.capacity) << c.n;
    EXPECT_EQ(buffer.getSize(), 0u) << c.n;
  }
}

TEST_F(ZTBufferTest, GrowingKeepsTheUsedBytesUnlessZeroed) {
  ZTBuffer buffer;
  zt_u8* p = buffer.alloc(10, false);
  ASSERT_NE(p, nullptr);
  memcpy(p, "0123456789", 10);
  ASSERT_TRUE(buffer.setSize(10));
  // Within the capacity nothing moves.
  EXPECT_EQ(buffer.alloc(64, false), p);
  zt_u8* grown = buffer.alloc(200, false);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(buffer.getAllocSize(), 256u);
  EXPECT_EQ(buffer.getSize(), 10u);
  EXPECT_EQ(memcmp(grown, "0123456789", 10), 0);

  zt_u8* zeroed = buffer.alloc(300, true);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getAllocSize(), 512u);
  for (zt_u32 i = 0; i < buffer.getAllocSize(); ++i) {
    ASSERT_EQ(zeroed[i], 0) << i;
  }
}

TEST_F(ZTBufferTest, ZeroWithinTheCapacityClearsInPlace) {
  ZTBuffer buffer;
  zt_u8* p = buffer.alloc(20, false);
  memset(p, 0xAB, 20);
  buffer.setSize(20);
  EXPECT_EQ(buffer.alloc(5, true), p);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(p[19], 0);
  EXPECT_EQ(p[63], 0);
}

TEST_F(ZTBufferTest, AllocOfZeroReleases) {
  ZTBuffer buffer;
  buffer.alloc(100, false);
  buffer.setSize(3);
  EXPECT_EQ(buffer.alloc(0, false), nullptr);
  EXPECT_EQ(buffer.get(), nullptr);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getAllocSize(), 0u);
}

TEST_F(ZTBufferTest, SizeBeyondTheCapacityIsRefused) {
  ZTBuffer buffer;
  buffer.alloc(10, false);
  EXPECT_TRUE(buffer.setSize(64));
  EXPECT_FALSE(buffer.setSize(65));
  EXPECT_EQ(buffer.getSize(), 64u);
  EXPECT_TRUE(Logged("<<ASSERT>> exp:")) << Dump();
}

TEST_F(ZTBufferTest, CapacityBeyondThirtyTwoBitsFailsAndKeepsTheBuffer) {
  ZTBuffer buffer;
  zt_u8* p = buffer.alloc(10, false);
  EXPECT_EQ(buffer.alloc(0xFFFFFFFFu, false), nullptr);
  EXPECT_TRUE(Logged("ZTRT Error: Memory Alloc Fail")) << Dump();
  EXPECT_EQ(buffer.get(), p);
  EXPECT_EQ(buffer.getAllocSize(), 64u);
}

TEST_F(ZTBufferTest, CopyFromCopiesTheUsedBytes) {
  ZTBuffer src;
  memcpy(src.alloc(5, false), "hello", 5);
  src.setSize(5);
  ZTBuffer dst;
  memset(dst.alloc(1000, false), 'x', 1000);
  dst.setSize(1000);
  ASSERT_TRUE(dst.copyFrom(&src));
  EXPECT_EQ(dst.getSize(), 5u);
  EXPECT_EQ(memcmp(dst.get(), "hello", 5), 0);
  EXPECT_EQ(dst.get()[5], 0);  // the rest of the block is zeroed
  EXPECT_EQ(src.getSize(), 5u);
  EXPECT_NE(dst.get(), src.get());
}

TEST_F(ZTBufferTest, CopyFromRefusesNullAndEmptySourcesAndAcceptsItself) {
  ZTBuffer dst;
  EXPECT_FALSE(dst.copyFrom(nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> src(0x0)")) << Dump();
  EXPECT_TRUE(dst.copyFrom(&dst));
  EXPECT_TRUE(Logged("src equals to dst")) << Dump();
  ZTBuffer empty;
  EXPECT_FALSE(dst.copyFrom(&empty));
  EXPECT_TRUE(Logged("alloc fail")) << Dump();
}

TEST_F(ZTBufferTest, MoveToHandsOverTheBlock) {
  ZTBuffer src;
  zt_u8* p = src.alloc(70, false);
  memcpy(p, "abc", 3);
  src.setSize(3);
  ZTBuffer dst;
  dst.alloc(10, false);
  ASSERT_TRUE(src.moveTo(&dst));
  EXPECT_EQ(dst.get(), p);
  EXPECT_EQ(dst.getSize(), 3u);
  EXPECT_EQ(dst.getAllocSize(), 128u);
  EXPECT_EQ(src.get(), nullptr);
  EXPECT_EQ(src.getSize(), 0u);
  EXPECT_EQ(src.getAllocSize(), 0u);

  EXPECT_FALSE(dst.moveTo(nullptr));
  EXPECT_TRUE(Logged("<<BAD PTR>> dst(0x0)")) << Dump();
  EXPECT_TRUE(dst.moveTo(&dst));
  EXPECT_TRUE(Logged("dst equals to src")) << Dump();
  EXPECT_EQ(dst.get(), p);
}

}  // namespace
