#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVPacket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "PacketBytes.h"

namespace {

using basetest::Hex;
using basetest::Item;
using basetest::Num32;
using basetest::PacketBytes;
using basetest::Prefix;

VRefPtr<IVPacket> NewPacket() {
  VRefPtr<IVPacket> p;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreatePacket(&p));
  return p;
}

// Appends raw bytes to the packet's own stream (crafted content that SetStream would refuse).
void WriteRaw(IVPacket* p, const std::string& bytes) {
  p->GetStream()->Write(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
}

size_t ErrorLines(const std::string& text) {
  return basetest::LinesContaining("TsZIDAZIZ", text).size();
}

TEST(VPacketTest, ItemsAreLittleEndianLengthsWithBigEndianNumbers) {
  VRefPtr<IVPacket> p = NewPacket();
  EXPECT_EQ(6, p->PushBack("PA"));
  EXPECT_EQ(8, p->PushBack(static_cast<uint32_t>(5)));
  EXPECT_EQ(6, p->PushBack("AP"));
  EXPECT_EQ("02 00 00 00 50 41 04 00 00 00 00 00 00 05 02 00 00 00 41 50", Hex(PacketBytes(p.Get())));
  VString a, b;
  uint32_t n = 0;
  EXPECT_EQ(2, p->PopFront(a));
  EXPECT_EQ(4, p->PopFront(n));
  EXPECT_EQ(2, p->PopFront(b));
  EXPECT_STREQ("PA", a);
  EXPECT_EQ(5u, n);
  EXPECT_STREQ("AP", b);
  EXPECT_EQ(0u, p->GetStream()->GetDataSize());
}

TEST(VPacketTest, EachKindPushesItsBytesAndPopsBack) {
  struct Case {
    const char* what;
    int (*push)(IVPacket*);
    std::string bytes;
  };
  const Case cases[] = {
      {"text", [](IVPacket* p) { return p->PushBack("PA"); }, "02 00 00 00 50 41"},
      {"32-bit", [](IVPacket* p) { return p->PushBack(static_cast<uint32_t>(258)); },
       "04 00 00 00 00 00 01 02"},
      {"16-bit", [](IVPacket* p) { return p->PushBack(static_cast<uint16_t>(0x0102)); },
       "02 00 00 00 01 02"},
      {"empty text", [](IVPacket* p) { return p->PushBack(""); }, "00 00 00 00"},
      {"bytes", [](IVPacket* p) {
         const unsigned char b[] = {0, 0xFF, 7};
         return p->PushBack(b, 3);
       },
       "03 00 00 00 00 FF 07"},
      {"name and value", [](IVPacket* p) { return p->PushBack("k", "v"); },
       "01 00 00 00 6B 01 00 00 00 76"},
      {"name and data", [](IVPacket* p) {
         const unsigned char b[] = {'x', 0, 'y'};
         return p->PushBack("k", b, 3);
       },
       "01 00 00 00 6B 03 00 00 00 78 00 79"},
  };
  for (const Case& c : cases) {
    VRefPtr<IVPacket> p = NewPacket();
    int n = c.push(p.Get());
    std::string got = Hex(PacketBytes(p.Get()));
    EXPECT_EQ(c.bytes, got) << c.what;
    EXPECT_EQ(static_cast<int>(PacketBytes(p.Get()).size()), n) << c.what;
  }
  VRefPtr<IVPacket> p = NewPacket();
  p->PushBack(static_cast<uint32_t>(258));
  p->PushBack(static_cast<uint16_t>(0x0102));
  p->PushBack("AP");
  uint32_t n32 = 0;
  uint16_t n16 = 0;
  VString last;
  EXPECT_EQ(4, p->PopFront(n32));
  EXPECT_EQ(2, p->PopFront(n16));
  EXPECT_EQ(2, p->PopFront(last)) << "the last item is taken like any other";
  EXPECT_EQ(258u, n32);
  EXPECT_EQ(0x0102, n16);
  EXPECT_STREQ("AP", last);
}

TEST(VPacketTest, TextPopKeepsZeroBytes) {
  VRefPtr<IVPacket> p = NewPacket();
  const unsigned char b[] = {'a', 0, 'b'};
  p->PushBack(b, 3);
  VString out;
  EXPECT_EQ(3, p->PopFront(out));
  EXPECT_EQ(3, out.GetLength());
  EXPECT_EQ(std::string("a\0b", 3), std::string(out.GetConstData(), 3));
}

TEST(VPacketTest, EmptyItemsAndRefusedPushes) {
  qxplatform::LogCaptureClear();
  VRefPtr<IVPacket> p = NewPacket();
  const unsigned char b[] = {1};
  EXPECT_EQ(0, p->PushBack(b, 0));
  EXPECT_EQ(0, p->PushBack(b, -2));
  EXPECT_EQ(0, p->PushBack(nullptr, 3));
  EXPECT_EQ(0, p->PushBack("k", ""));
  EXPECT_EQ(0, p->PushBack("", "v"));
  EXPECT_EQ(0, p->PushBack(nullptr, "v"));
  EXPECT_EQ(0, p->PushBack("k", static_cast<const char*>(nullptr)));
  const unsigned char zeroFirst[] = {0, 1};
  EXPECT_EQ(0, p->PushBack("k", zeroFirst, 2));
  EXPECT_EQ(0u, p->GetStream()->GetDataSize()) << "nothing appended";
  EXPECT_EQ(2u, ErrorLines("<Bad Param> (len > 0 || len == -1)"));
  EXPECT_EQ(1u, ErrorLines("<Bad Param> (data != NULL), param:0(0x0), ret:0(0x0)"));

  EXPECT_EQ(4, p->PushBack(""));
  VString text("kept");
  EXPECT_EQ(0, p->PopFront(text)) << "an empty item";
  EXPECT_STREQ("kept", text);
  EXPECT_EQ(0u, p->GetStream()->GetDataSize());

  qxplatform::LogCaptureClear();
  EXPECT_EQ(0, p->PopFront(text));
  EXPECT_EQ(1u, ErrorLines("PopFront, Data size is 0"));
}

TEST(VPacketTest, ShortNumberItemsLeaveTheNumberAlone) {
  VRefPtr<IVPacket> p = NewPacket();
  const unsigned char two[] = {1, 2};
  const unsigned char one[] = {9};
  p->PushBack(two, 2);
  p->PushBack(one, 1);
  uint32_t n32 = 77;
  uint16_t n16 = 66;
  EXPECT_EQ(2, p->PopFront(n32));
  EXPECT_EQ(77u, n32);
  EXPECT_EQ(1, p->PopFront(n16));
  EXPECT_EQ(66, n16);
}

TEST(VPacketTest, CraftedFrontItemsAreRefusedWithoutReadingPastTheData) {
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::string left;  // what remains after the pop
  };
  const Case cases[] = {
      {"length past the data", Prefix(5) + "abc", -1, "abc"},
      {"length near 2^31", Prefix(0x7FFFFFFE) + "ab", -1, "ab"},
      {"largest length", Prefix(0x7FFFFFFF) + "ab", -1, "ab"},
      {"negative length", Prefix(-5) + "abcdef", -1, "abcdef"},
      {"most negative length", Prefix(INT32_MIN) + "ab", -1, "ab"},
      {"prefix cut short", std::string("\x02\x00", 2), -1, std::string("\x02\x00", 2)},
      {"good item then rest", Item("ab") + Prefix(9), 2, Prefix(9)},
  };
  for (const Case& c : cases) {
    VRefPtr<IVPacket> p = NewPacket();
    WriteRaw(p.Get(), c.bytes);
    VRefPtr<IVStream> out;
    ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&out));
    EXPECT_EQ(c.result, p->PopFront(out.Get())) << c.what;
    EXPECT_EQ(Hex(c.left), Hex(PacketBytes(p.Get()))) << c.what;
    EXPECT_EQ(c.result > 0 ? static_cast<uint32_t>(c.result) : 0u, out->GetDataSize()) << c.what;
  }
}

TEST(VPacketTest, NullOutStreamIsRefusedAndTakesNothing) {
  VRefPtr<IVPacket> p = NewPacket();
  p->PushBack("ab");
  EXPECT_EQ(-1, p->PopFront(static_cast<IVStream*>(nullptr)));
  EXPECT_EQ(Hex(Item("ab")), Hex(PacketBytes(p.Get())));
}

TEST(VPacketTest, SetStreamLoadsOnlyWholeItems) {
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {"one item", Item("ABC"), 7, nullptr},
      {"three items", Item("PA") + Num32(5) + Item(""), 18, nullptr},
      {"length past the end", Prefix(5) + "ABC", 0,
       "bad packetLen - readLen:9, bufferLen:7, at offset 0"},
      {"negative length", Prefix(-1), 0, "bad packetLen:-1, at offset 0"},
      {"trailing byte", Item("ABC") + "\x01", 0,
       "bad packetLen - readLen:11, bufferLen:8, at offset 7"},
      {"three-byte tail", std::string("\x01\x00\x00", 3), 0,
       "bad packetLen - readLen:4, bufferLen:3, at offset 0"},
      {"length that wraps the offset", Item("ab") + Prefix(0x7FFFFFFC) + "xy", 0,
       "bad packetLen - readLen:2147483647, bufferLen:12, at offset 6"},
      {"largest length", Prefix(0x7FFFFFFF), 0,
       "bad packetLen - readLen:2147483647, bufferLen:4, at offset 0"},
      {"most negative length in the middle", Item("a") + Prefix(INT32_MIN) + "zz", 0,
       "bad packetLen:-2147483648, at offset 5"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<IVPacket> p = NewPacket();
    p->PushBack("old");
    auto block = basetest::ExactCopy(c.bytes);
    EXPECT_EQ(c.result, p->SetStream(block.get(), static_cast<int>(c.bytes.size()))) << c.what;
    EXPECT_EQ(c.result ? Hex(c.bytes) : "", Hex(PacketBytes(p.Get()))) << c.what;
    if (c.line) {
      EXPECT_EQ(1u, ErrorLines(c.line)) << c.what;
    }
  }
}

TEST(VPacketTest, RefusedArgumentsLeaveTheContent) {
  qxplatform::LogCaptureClear();
  VRefPtr<IVPacket> p = NewPacket();
  p->PushBack("old");
  const unsigned char b[] = {0, 0, 0, 0};
  EXPECT_EQ(0, p->SetStream(nullptr, 4));
  EXPECT_EQ(0, p->SetStream(b, 0));
  EXPECT_EQ(0, p->SetStream(static_cast<IVStream*>(nullptr)));
  EXPECT_EQ(Hex(Item("old")), Hex(PacketBytes(p.Get())));
  EXPECT_EQ(2u, ErrorLines("<Bad Param> (source != NULL)"));
  EXPECT_EQ(1u, ErrorLines("<Bad Param> (len > 0), param:0(0x0), ret:0(0x0)"));
}

TEST(VPacketTest, CopyLoadsTheBytesIntoAnotherPacket) {
  VRefPtr<IVPacket> a = NewPacket();
  VRefPtr<IVPacket> b = NewPacket();
  a->PushBack("k", "v");
  b->PushBack("other");
  EXPECT_TRUE(a->Copy(b.Get()));
  EXPECT_EQ(Hex(PacketBytes(a.Get())), Hex(PacketBytes(b.Get())));
  EXPECT_TRUE(a->Copy(a.Get())) << "onto itself";
  EXPECT_EQ(Hex(Item("k") + Item("v")), Hex(PacketBytes(a.Get())));

  VRefPtr<IVPacket> empty = NewPacket();
  EXPECT_FALSE(empty->Copy(b.Get()));
  EXPECT_EQ(Hex(Item("k") + Item("v")), Hex(PacketBytes(b.Get()))) << "dest unchanged";
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(a->Copy(nullptr));
  EXPECT_EQ(1u, ErrorLines("<Bad Param> (dest != NULL)"));
}

TEST(VPacketTest, SetStreamFromPartOfItsOwnBytes) {
  VRefPtr<IVPacket> p = NewPacket();
  p->PushBack("skip");
  p->PushBack("keep");
  IVStream* s = p->GetStream();
  EXPECT_EQ(8, p->SetStream(s->GetBasePtr() + 8, 8));
  EXPECT_EQ(Hex(Item("keep")), Hex(PacketBytes(p.Get())));
}

TEST(VPacketTest, ResetAndClearEmptyThePacket) {
  VRefPtr<IVPacket> p = NewPacket();
  p->PushBack("abc");
  p->Reset();
  EXPECT_EQ(0u, p->GetStream()->GetDataSize());
  EXPECT_NE(0u, p->GetStream()->GetAllocSize());
  p->PushBack("abc");
  p->Clear();
  EXPECT_EQ(0u, p->GetStream()->GetDataSize());
  EXPECT_EQ(0u, p->GetStream()->GetAllocSize());
  EXPECT_EQ(7, p->PushBack("abc")) << "usable after Clear";
}

TEST(VPacketTest, FactoryRefusesANullSlot) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreatePacket(nullptr));
  EXPECT_EQ(1u, ErrorLines("CreatePacket, packet is NULL"));
}

}  // namespace
