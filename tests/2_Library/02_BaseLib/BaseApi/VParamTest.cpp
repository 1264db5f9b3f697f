#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVPacket.h"
#include "BaseApi/IVParam.h"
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

VRefPtr<IVParam> NewParam() {
  VRefPtr<IVParam> p;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateParam(&p));
  return p;
}

VRefPtr<IVPacket> NewPacket() {
  VRefPtr<IVPacket> p;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreatePacket(&p));
  return p;
}

size_t Lines(const std::string& text) { return basetest::LinesContaining("TsZIDAZIZ", text).size(); }

std::vector<std::string> Names(IVParam* p) {
  std::vector<std::string> out;
  for (int i = 0; i < p->GetCount(); ++i) {
    VString name;
    EXPECT_TRUE(p->GetValueName(i, name));
    out.push_back(std::string(name.GetConstData(), static_cast<size_t>(name.GetLength())));
  }
  return out;
}

Vector<VString> List(std::initializer_list<const char*> texts) {
  Vector<VString> v;
  for (const char* t : texts) v.PushBack(VString(t));
  return v;
}

std::vector<std::string> Texts(const Vector<VString>& v) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < v.Size(); ++i) out.push_back(v[i].GetConstData());
  return out;
}

TEST(VParamTest, EntriesKeepTheOrderOfTheirFirstSet) {
  VRefPtr<IVParam> p = NewParam();
  p->SetValue("a", 1);
  p->SetValue("b", "x");
  p->SetValue("a", "y");
  EXPECT_EQ(2, p->GetCount());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(p.Get()));
  EXPECT_EQ(PT_STR, p->GetValueType("a"));
  int n = 42;
  EXPECT_FALSE(p->GetValue("a", n));
  EXPECT_EQ(42, n);
  VString s;
  EXPECT_TRUE(p->GetValue(0, s));
  EXPECT_STREQ("y", s);
  EXPECT_TRUE(p->RemoveAt(0));
  EXPECT_EQ((std::vector<std::string>{"b"}), Names(p.Get()));
  EXPECT_FALSE(p->RemoveAt("a"));
  p->SetValue("c", 3u);
  p->RemoveAll();
  EXPECT_EQ(0, p->GetCount());
}

TEST(VParamTest, EachTypeIsReadBackOnlyAsItself) {
  VRefPtr<IVParam> p = NewParam();
  int marker = 0;
  const unsigned char bytes[] = {0, 1, 2};
  p->SetValue("int", -5);
  p->SetValue("uint", 0xFFFFFFFEu);
  p->SetValue("str", "text");
  p->SetValue("list", List({"a", "b"}));
  p->SetValue("bin", bytes, 3);
  p->SetValue("ptr", static_cast<void*>(&marker));
  p->SetValue("big", static_cast<int64_t>(-1234567890123LL));
  const struct {
    const char* name;
    int type;
  } types[] = {{"int", PT_INT}, {"uint", PT_INT}, {"str", PT_STR}, {"list", PT_STRS},
               {"bin", PT_BIN}, {"ptr", PT_PTR},  {"big", PT_INT64}, {"none", 0}};
  for (const auto& t : types) EXPECT_EQ(t.type, p->GetValueType(t.name)) << t.name;

  int i = 0;
  EXPECT_TRUE(p->GetValue("int", i));
  EXPECT_EQ(-5, i);
  EXPECT_TRUE(p->GetValue("uint", i));
  EXPECT_EQ(-2, i) << "the same 32 bits";
  EXPECT_FALSE(p->GetValue("str", i));
  VString s;
  EXPECT_TRUE(p->GetValue("str", s));
  EXPECT_STREQ("text", s);
  s = "x";
  EXPECT_FALSE(p->GetValue("int", s));
  EXPECT_TRUE(s.IsEmpty()) << "emptied first";
  Vector<VString> list = List({"old"});
  EXPECT_TRUE(p->GetValue("list", list));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(list));
  EXPECT_FALSE(p->GetValue("str", list));
  EXPECT_TRUE(list.Empty()) << "emptied first";
  unsigned char* data = nullptr;
  int len = 0;
  EXPECT_TRUE(p->GetValue("bin", data, len));
  ASSERT_EQ(3, len);
  EXPECT_EQ(0, memcmp(bytes, data, 3));
  VRefPtr<IVStream> stream;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&stream));
  stream->Write("junk");
  EXPECT_TRUE(p->GetValue("bin", stream.Get()));
  EXPECT_EQ(std::string("\0\1\2", 3), basetest::StreamBytes(stream.Get()));
  EXPECT_FALSE(p->GetValue("str", stream.Get()));
  EXPECT_EQ(0u, stream->GetDataSize()) << "reset first";
  void* ptr = nullptr;
  EXPECT_TRUE(p->GetValue("ptr", ptr));
  EXPECT_EQ(&marker, ptr);
  int64_t big = 0;
  EXPECT_TRUE(p->GetValue("big", big));
  EXPECT_EQ(-1234567890123LL, big);
  EXPECT_FALSE(p->GetValue("int", big));
}

TEST(VParamTest, IndexOutsideTheEntriesFindsNothing) {
  qxplatform::LogCaptureClear();
  VRefPtr<IVParam> p = NewParam();
  p->SetValue("a", 1);
  for (int index : {-1, 1, 100}) {
    int i = 9;
    VString s;
    void* ptr = nullptr;
    EXPECT_FALSE(p->GetValue(index, i)) << index;
    EXPECT_FALSE(p->GetValue(index, s)) << index;
    EXPECT_FALSE(p->GetValue(index, ptr)) << index;
    EXPECT_EQ(0, p->GetValueType(index)) << index;
    EXPECT_FALSE(p->RemoveAt(index)) << index;
    VString name("x");
    EXPECT_FALSE(p->GetValueName(index, name)) << index;
    EXPECT_TRUE(name.IsEmpty()) << index;
  }
  EXPECT_EQ(3u, Lines("GetValueName, invalid index"));
  EXPECT_EQ(1, p->GetCount());
}

TEST(VParamTest, RefusedValuesLeaveTheBagUnchanged) {
  qxplatform::LogCaptureClear();
  VRefPtr<IVParam> p = NewParam();
  const unsigned char bytes[] = {1, 2, 3};
  p->SetValue("t", "");
  EXPECT_EQ(PT_STR, p->GetValueType("t"));
  p->SetValue("n", static_cast<const char*>(nullptr));
  p->SetValue("b", bytes, 0);
  p->SetValue("b", static_cast<const unsigned char*>(nullptr), 3);
  p->SetValue(nullptr, 5);
  p->SetValue("s", static_cast<IVStream*>(nullptr));
  VRefPtr<IVStream> empty;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&empty));
  p->SetValue("e", empty.Get());
  EXPECT_EQ(1, p->GetCount());
  EXPECT_EQ(1u, Lines("SetValue. value is null. name= n"));
  EXPECT_EQ(1u, Lines("<Bad Param> (len > 0), param:0(0x0)"));
  EXPECT_EQ(3u, Lines("<Bad Param> (value != NULL), param:0(0x0)"));
  EXPECT_EQ(1u, Lines("<Bad Param> (name != NULL), param:0(0x0)"));

  qxplatform::LogCaptureClear();
  int i = 0;
  EXPECT_FALSE(p->RemoveAt(static_cast<const char*>(nullptr)));
  EXPECT_EQ(0, p->GetValueType(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(p->GetValue(static_cast<const char*>(nullptr), i));
  EXPECT_FALSE(p->GetValue("t", static_cast<IVStream*>(nullptr)));
  EXPECT_FALSE(p->Copy(nullptr));
  EXPECT_EQ(2u, Lines("<Bad Param> (valueName != NULL), param:0(0x0), ret:0(0x0)"));
  EXPECT_EQ(1u, Lines("<Bad Param> (name != NULL), param:0(0x0), ret:0(0x0)"));
  EXPECT_EQ(1u, Lines("<Bad Param> (dest != NULL), param:0(0x0), ret:0(0x0)"));
}

TEST(VParamTest, ValuesTakenFromTheBagItselfSurviveResetting) {
  VRefPtr<IVParam> p = NewParam();
  const unsigned char bytes[] = {7, 8, 9, 10};
  p->SetValue("b", bytes, 4);
  unsigned char* data = nullptr;
  int len = 0;
  ASSERT_TRUE(p->GetValue("b", data, len));
  p->SetValue("b", data + 1, 3);
  ASSERT_TRUE(p->GetValue("b", data, len));
  ASSERT_EQ(3, len);
  EXPECT_EQ(0, memcmp(bytes + 1, data, 3));
  p->SetValue("l", List({"x", "y"}));
  Vector<VString> list;
  ASSERT_TRUE(p->GetValue("l", list));
  EXPECT_TRUE(p->Copy(p.Get()));
  EXPECT_EQ(2, p->GetCount());
}

TEST(VParamTest, CopySkipsPointersAndSixtyFourBitIntegers) {
  VRefPtr<IVParam> src = NewParam();
  VRefPtr<IVParam> dst = NewParam();
  const unsigned char bytes[] = {5, 6};
  src->SetValue("i", 3);
  src->SetValue("p", static_cast<void*>(src.Get()));
  src->SetValue("s", "v");
  src->SetValue("g", static_cast<int64_t>(9));
  src->SetValue("r", List({"a"}));
  src->SetValue("b", bytes, 2);
  dst->SetValue("s", "old");
  dst->SetValue("keep", 1);
  EXPECT_TRUE(src->Copy(dst.Get()));
  EXPECT_EQ((std::vector<std::string>{"s", "keep", "i", "r", "b"}), Names(dst.Get()));
  VString s;
  EXPECT_TRUE(dst->GetValue("s", s));
  EXPECT_STREQ("v", s);
}

TEST(VParamTest, EncodesTheCallTypeExampleToItsExactBytes) {
  VRefPtr<IVParam> p = NewParam();
  p->SetValue("VP_CallType", 1);
  VRefPtr<IVPacket> packet = NewPacket();
  EXPECT_EQ(48, p->Encode(packet.Get()));
  EXPECT_EQ(
      "02 00 00 00 50 41 "
      "04 00 00 00 00 00 00 30 "
      "0B 00 00 00 56 50 5F 43 61 6C 6C 54 79 70 65 "
      "01 00 00 00 49 "
      "04 00 00 00 00 00 00 01 "
      "02 00 00 00 41 50",
      Hex(PacketBytes(packet.Get())));

  VRefPtr<IVParam> back = NewParam();
  back->SetValue("stale", 1);
  EXPECT_EQ(11, back->Decode(packet.Get()));
  EXPECT_EQ((std::vector<std::string>{"VP_CallType"}), Names(back.Get()));
  int v = 0;
  EXPECT_TRUE(back->GetValue("VP_CallType", v));
  EXPECT_EQ(1, v);
}

TEST(VParamTest, EncodedFormsOfSmallBags) {
  VRefPtr<IVParam> empty = NewParam();
  VRefPtr<IVPacket> packet = NewPacket();
  EXPECT_EQ(20, empty->Encode(packet.Get()));
  EXPECT_EQ("02 00 00 00 50 41 04 00 00 00 00 00 00 14 02 00 00 00 41 50",
            Hex(PacketBytes(packet.Get())));

  VRefPtr<IVParam> big = NewParam();
  big->SetValue("g", static_cast<int64_t>(258));
  big->SetValue("p", static_cast<void*>(packet.Get()));
  packet->Reset();
  big->Encode(packet.Get());
  std::string bytes = PacketBytes(packet.Get());
  EXPECT_NE(std::string::npos,
            bytes.find(Item("G") + Item(std::string("\x02\x01\0\0\0\0\0\0", 8))));
  EXPECT_EQ(std::string::npos, bytes.find(Item("p"))) << "pointers are not encoded";

  packet->Reset();
  packet->GetStream()->Write(reinterpret_cast<const unsigned char*>("12345"), 5);
  int total = empty->Encode(packet.Get());
  bytes = PacketBytes(packet.Get());
  EXPECT_EQ("00 00 00 14", Hex(bytes.substr(15, 4))) << "the total follows the existing bytes";
  EXPECT_EQ(20, total);
}

TEST(VParamTest, EveryEncodedFormDecodesBackInOrder) {
  VRefPtr<IVParam> p = NewParam();
  const unsigned char bytes[] = {0, 0xFF, 0x25};
  p->SetValue("str", "a%sb");
  p->SetValue("emptyStr", "");
  p->SetValue("emptyList", Vector<VString>());
  p->SetValue("", 7);
  p->SetValue("list", List({"x", "", "z"}));
  p->SetValue("bin", bytes, 3);
  p->SetValue("i", -1);
  p->SetValue("g", static_cast<int64_t>(-2));
  VRefPtr<IVPacket> packet = NewPacket();
  p->Encode(packet.Get());
  VRefPtr<IVParam> back = NewParam();
  int names = back->Decode(packet.Get());
  EXPECT_EQ(3 + 8 + 9 + 0 + 4 + 3 + 1 + 1, names);
  EXPECT_EQ(Names(p.Get()), Names(back.Get()));
  VString s;
  EXPECT_TRUE(back->GetValue("emptyStr", s));
  EXPECT_TRUE(s.IsEmpty());
  Vector<VString> list;
  EXPECT_TRUE(back->GetValue("emptyList", list));
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(back->GetValue("list", list));
  EXPECT_EQ((std::vector<std::string>{"x", "", "z"}), Texts(list));
  int i = 0;
  EXPECT_TRUE(back->GetValue("", i));
  EXPECT_EQ(7, i);
  int64_t g = 0;
  EXPECT_TRUE(back->GetValue("g", g));
  EXPECT_EQ(-2, g);
  unsigned char* data = nullptr;
  int len = 0;
  EXPECT_TRUE(back->GetValue("bin", data, len));
  EXPECT_EQ(std::string("\0\xFF\x25", 3), std::string(reinterpret_cast<char*>(data), 3));
}

TEST(VParamTest, MalformedBagsEndDecodingWithoutReadingPastTheInput) {
  const std::string head = Item("PA") + Num32(0);
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::vector<std::string> names;
    const char* line;
  };
  const Case cases[] = {
      {"empty packet", "", -1, {}, "Signature read fail"},
      {"wrong signature", Item("XX") + Num32(0), -1, {}, "IVParam Wrong Signature, XX"},
      {"no total length", Item("PA"), -1, {}, "buffer length read fail"},
      {"short total length", Item("PA") + Item("ab"), -1, {}, "buffer length read fail"},
      {"short integer", head + Item("a") + Item("I") + Item("ab") + Item("AP"), 0, {},
       "Integer value read fail, key:a"},
      {"short 64-bit integer",
       head + Item("k") + Item("I") + Num32(1) + Item("g") + Item("G") + Item("1234567") +
           Item("AP"),
       1, {"k"}, "64bit Integer read fail, key:g"},
      {"short list count", head + Item("r") + Item("R") + Item("abc"), 0, {},
       "String array read fail, key:r, ret:3"},
      {"list count beyond the items", head + Item("r") + Item("R") + Num32(0xFFFFFFFFu) +
           Item("x"), 1, {"r"}, nullptr},
      {"empty binary", head + Item("b") + Item("B") + Item(""), 0, {},
       "Binary buffer read fail, key:b"},
      {"unknown letter", head + Item("k") + Item("Q") + Item("v"), 0, {},
       "IVParam Wrong Signature (Q)"},
      {"type letter missing", head + Item("k"), 0, {}, "PopFront, Data size is 0"},
      {"value missing", head + Item("k") + Item("S"), 0, {}, "String value read fail, key:k"},
      {"string value past the end", head + Item("k") + Item("S") + Prefix(100) + "abc", 0, {},
       "String value read fail, key:k"},
      {"string value with huge length", head + Item("k") + Item("S") + Prefix(0x7FFFFFFC) + "a",
       0, {}, "String value read fail, key:k"},
      {"negative length", head + Item("k") + Item("S") + Prefix(-8) + "abcdefgh", 0, {},
       "String value read fail, key:k"},
      {"name cut short", head + Prefix(9) + "ab", 0, {}, nullptr},
      {"list text past the end", head + Item("r") + Item("R") + Num32(2) + Item("x") +
           Prefix(50) + "y", 1, {"r"}, "String in Array read fail, key:r"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<IVPacket> packet = NewPacket();
    // Written straight into the packet's stream: SetStream would refuse most of these.
    auto block = basetest::ExactCopy(c.bytes);
    packet->GetStream()->Write(block.get(), static_cast<int>(c.bytes.size()));
    VRefPtr<IVParam> p = NewParam();
    p->SetValue("stale", 1);
    EXPECT_EQ(c.result, p->Decode(packet.Get())) << c.what;
    EXPECT_EQ(c.names, Names(p.Get())) << c.what;
    if (c.line) {
      EXPECT_LE(1u, Lines(c.line)) << c.what;
    }
  }
}

TEST(VParamTest, DecodeAndEncodeRefuseANullPacket) {
  VRefPtr<IVParam> p = NewParam();
  p->SetValue("a", 1);
  EXPECT_EQ(0, p->Encode(nullptr));
  EXPECT_EQ(-1, p->Decode(nullptr));
  EXPECT_EQ(1, p->GetCount());
}

TEST(VParamTest, PrintWritesOneDebugLinePerEntry) {
  VRefPtr<IVParam> p = NewParam();
  p->SetValue("n", 7);
  p->SetValue("l", List({"a", "b"}));
  p->SetValue("s", "100%d");
  p->SetValue("p", static_cast<void*>(p.Get()));
  qxplatform::LogCaptureClear();
  p->PrintParamData();
  auto lines = basetest::LinesWithTag("TsZIDAZIZ");
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(0u, lines[0].find("key= n, type= PT_INT, value= 7        [BaseApi, PrintParamData()"));
  EXPECT_EQ(0u, lines[1].find("key= l, type= PT_STRS, size= 2, value= [value0]=a[value1]=b  "));
  EXPECT_EQ(0u, lines[2].find("key= s, type= PT_STR, value= 100%d  "));
  EXPECT_EQ(0u, lines[3].find("key= p,         ["));
}

TEST(VParamTest, FactoryRefusesANullSlot) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateParam(nullptr));
  EXPECT_EQ(1u, Lines("CreateParam, param is NULL"));
}

}  // namespace
