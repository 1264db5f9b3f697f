/*
 * Tests a packet that owns a copy of its bytes and may hold a socket address, and a list that
 * holds packets in order. Much of it counts references: the expected numbers show which calls take
 * one, which hand one out and which do not. Failures are checked through the return value and
 * through captured log lines, so the fixture clears the log before each test.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSimplePacketList.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"

namespace {

using basetest::LinesContaining;
using basetest::LinesWithTag;

// The factory returns a packet with one reference, and true makes the VRefPtr take that one over
// instead of adding its own. The tests below rely on it: a packet held just by this pointer has a
// count of 1.
VRefPtr<IVSimplePacket> MakePacket() {
  IVSimplePacket* p = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSimplePacket(&p));
  return VRefPtr<IVSimplePacket>(p, true);
}

VRefPtr<IVSimplePacketList> MakeList() {
  IVSimplePacketList* l = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSimplePacketList(&l));
  return VRefPtr<IVSimplePacketList>(l, true);
}

class SimplePacketTest : public ::testing::Test {
 protected:
  // Several tests expect an exact number of matching lines, which holds if the capture starts
  // empty.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SimplePacketTest, NewPacketIsEmptyAndPutDataCopiesWithATrailingZero) {
  VRefPtr<IVSimplePacket> p = MakePacket();
  EXPECT_EQ(p->get_DataLength(), 0u);
  // A new packet has no buffer at all, unlike one given zero bytes further down, which has a
  // buffer with just the trailing zero.
  EXPECT_EQ(p->get_Data(), nullptr);
  EXPECT_EQ(p->get_SockAddr(), nullptr);

  unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(p->put_Data(hello, 5));
  EXPECT_EQ(p->get_DataLength(), 5u);
  ASSERT_NE(p->get_Data(), hello);
  EXPECT_EQ(memcmp(p->get_Data(), "hello", 5), 0);
  // The zero sits behind the data and is not part of get_DataLength.
  EXPECT_EQ(p->get_Data()[5], 0);
  // Changing the source afterwards shows that the packet does not share its memory.
  hello[0] = 'j';
  EXPECT_STREQ(reinterpret_cast<const char*>(p->get_Data()), "hello");

  unsigned char other[] = "second text";
  ASSERT_TRUE(p->put_Data(other, 6));
  EXPECT_STREQ(reinterpret_cast<const char*>(p->get_Data()), "second");

  // The packet's own bytes may be put again.
  ASSERT_TRUE(p->put_Data(const_cast<unsigned char*>(p->get_Data()) + 1, 3));
  // Three bytes from offset 1 of "second". The source lies in the buffer being replaced, so
  // put_Data must finish copying before it frees the old block.
  EXPECT_STREQ(reinterpret_cast<const char*>(p->get_Data()), "eco");

  ASSERT_TRUE(p->put_Data(other, 0));
  EXPECT_EQ(p->get_DataLength(), 0u);
  ASSERT_NE(p->get_Data(), nullptr);
  EXPECT_EQ(p->get_Data()[0], 0);
}

TEST_F(SimplePacketTest, DataThatCannotBeCopiedLeavesAnEmptyPacket) {
  VRefPtr<IVSimplePacket> p = MakePacket();
  unsigned char text[] = "abc";
  // Valid data first, so the checks after the failed call show that the old content is dropped and
  // not kept.
  ASSERT_TRUE(p->put_Data(text, 3));
  // A length whose extra zero byte would wrap the block size round to nothing.
  EXPECT_FALSE(p->put_Data(text, UINT32_MAX));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Error : [TovraPacket] memory allocation failed!").size(),
            1u);
  EXPECT_EQ(p->get_DataLength(), 0u);
  EXPECT_EQ(p->get_Data(), nullptr);

  ASSERT_TRUE(p->put_Data(text, 3));
  // A null pointer with a length also empties the packet, with a different log line.
  EXPECT_FALSE(p->put_Data(nullptr, 3));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "<Bad Param> (data)").size(), 1u);
  EXPECT_EQ(p->get_DataLength(), 0u);
  EXPECT_EQ(p->get_Data(), nullptr);
}

TEST_F(SimplePacketTest, AddressIsHeldWithAReferenceAndHandedOutWithout) {
  IVSockAddr* addr = nullptr;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&addr, 4));
  {
    VRefPtr<IVSimplePacket> p = MakePacket();
    p->put_SockAddr(addr);
    // One reference is the test's own and one is the packet's.
    EXPECT_EQ(addr->GetRefCnt(), 2);
    EXPECT_EQ(p->get_SockAddr(), addr);
    // get_SockAddr adds no reference, so its caller must not release the result.
    EXPECT_EQ(addr->GetRefCnt(), 2);
    p->put_SockAddr(nullptr);
    EXPECT_EQ(addr->GetRefCnt(), 1);
    EXPECT_EQ(p->get_SockAddr(), nullptr);
    // Put in again so that the end of the scope shows the packet releasing its address when it is
    // destroyed.
    p->put_SockAddr(addr);
  }
  EXPECT_EQ(addr->GetRefCnt(), 1);
  addr->Release();
}

// Twenty bytes give a full line and one of four; sixteen give a single line with no empty one
// after it, and no data gives just the begin and end lines.
TEST_F(SimplePacketTest, DumpWritesSixteenBytesALine) {
  struct {
    unsigned length;
    std::vector<std::string> lines;
  } cases[] = {
      {20,
       {"TovraPacket begins..............", "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ",
        "10 11 12 13 ", "TovraPacket ends.............."}},
      {16,
       {"TovraPacket begins..............", "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ",
        "TovraPacket ends.............."}},
      {0, {"TovraPacket begins..............", "TovraPacket ends.............."}},
  };
  unsigned char bytes[20];
  for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i);
  for (const auto& c : cases) {
    VRefPtr<IVSimplePacket> p = MakePacket();
    ASSERT_TRUE(p->put_Data(bytes, c.length));
    // Drops anything logged while the packet was being set up.
    qxplatform::LogCaptureClear();
    p->Dump();
    std::vector<std::string> got = LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(got.size(), c.lines.size()) << "length " << c.length;
    for (size_t i = 0; i < got.size(); ++i) {
      // The newline is part of the prefix, so a line with extra bytes fails; what follows it is
      // not compared.
      EXPECT_EQ(got[i].rfind(c.lines[i] + "\n", 0), 0u)
          << "line " << i << " of length " << c.length << ": " << got[i];
    }
  }
}

TEST_F(SimplePacketTest, ListKeepsEachPacketOnceInOrder) {
  VRefPtr<IVSimplePacketList> list = MakeList();
  VRefPtr<IVSimplePacket> first = MakePacket();
  VRefPtr<IVSimplePacket> second = MakePacket();
  // Starts at 99 so that reading 0 proves get_Count wrote the value.
  unsigned int count = 99;
  ASSERT_TRUE(list->get_Count(&count));
  EXPECT_EQ(count, 0u);
  IVSimplePacket* out = nullptr;
  EXPECT_FALSE(list->get_TovraPacket(&out));

  EXPECT_TRUE(list->put_TovraPacket(first.Get()));
  EXPECT_FALSE(list->put_TovraPacket(first.Get()));
  EXPECT_FALSE(list->put_TovraPacket(nullptr));
  ASSERT_TRUE(list->get_Count(&count));
  EXPECT_EQ(count, 1u);
  // The VRefPtr and the list hold one each; the refused second put added none.
  EXPECT_EQ(first->GetRefCnt(), 2);
  EXPECT_TRUE(list->put_TovraPacket(second.Get()));

  ASSERT_TRUE(list->get_TovraPacket(&out));
  EXPECT_EQ(out, first.Get());
  // get_TovraPacket adds a reference for the caller, who must release it, and leaves the packet in
  // the list: the count is still 2 below.
  EXPECT_EQ(first->GetRefCnt(), 3);
  out->Release();
  // Reset because the next call expects an empty slot.
  out = nullptr;
  ASSERT_TRUE(list->get_Count(&count));
  EXPECT_EQ(count, 2u);

  EXPECT_TRUE(list->RemoveTovraPacket(first.Get()));
  EXPECT_FALSE(list->RemoveTovraPacket(first.Get()));
  EXPECT_FALSE(list->RemoveTovraPacket(nullptr));
  // Removing gives up the list's reference. With the first packet gone, the second one is now at
  // the front.
  EXPECT_EQ(first->GetRefCnt(), 1);
  ASSERT_TRUE(list->get_TovraPacket(&out));
  EXPECT_EQ(out, second.Get());
  out->Release();
  EXPECT_FALSE(list->get_Count(nullptr));

  list.SafeRelease();
  // Destroying the list releases the packets still in it.
  EXPECT_EQ(second->GetRefCnt(), 1);
}

TEST_F(SimplePacketTest, TakingAPacketNeedsAnEmptySlot) {
  VRefPtr<IVSimplePacketList> list = MakeList();
  VRefPtr<IVSimplePacket> p = MakePacket();
  ASSERT_TRUE(list->put_TovraPacket(p.Get()));
  const char* kExp = "<ASSERT> exp:ppTovraPacket != NULL && *ppTovraPacket == NULL";
  EXPECT_FALSE(list->get_TovraPacket(nullptr));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", kExp).size(), 1u);
  // The assertion text is logged under a second tag as well.
  EXPECT_EQ(LinesContaining("ZIDAZIZ", kExp).size(), 1u);
  // A filled slot is overwritten after the assertion (its old pointer is not released).
  IVSimplePacket* slot = p.Get();
  p->AddRef();
  EXPECT_TRUE(list->get_TovraPacket(&slot));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", kExp).size(), 2u);
  EXPECT_EQ(slot, p.Get());
  // Four references: the VRefPtr, the list, the AddRef above for the slot's old pointer, and the
  // new one from the call. The two releases below take back the last two.
  EXPECT_EQ(p->GetRefCnt(), 4);
  slot->Release();
  p->Release();
}

TEST_F(SimplePacketTest, ListMayBeSharedBetweenThreads) {
  VRefPtr<IVSimplePacketList> list = MakeList();
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&list] {
      for (int i = 0; i < kPerThread; ++i) {
        IVSimplePacket* p = nullptr;
        IBaseApi::GetBaseFactory()->CreateSimplePacket(&p);
        // Each packet is new, and the list's reference keeps its address from being used again, so
        // the duplicate check cannot turn one down.
        list->put_TovraPacket(p);
        // Gives up the creating reference, leaving the list as the sole owner.
        p->Release();
      }
    });
  }
  // The threads use list by reference, so they must end before it is read here or destroyed.
  for (auto& t : threads) t.join();
  unsigned int count = 0;
  ASSERT_TRUE(list->get_Count(&count));
  EXPECT_EQ(count, 4u * kPerThread);
}

TEST_F(SimplePacketTest, FactoryRefusesNullOutParameters) {
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSimplePacket(nullptr));
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSimplePacketList(nullptr));
  // Each refusal logs its own line, so the count of one also shows that the two calls do not share
  // a message.
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "CreateSimplePacket, packet is NULL").size(), 1u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "CreateSimplePacketList, packetList is NULL").size(), 1u);
}

}  // namespace
