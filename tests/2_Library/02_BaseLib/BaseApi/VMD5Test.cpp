#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "HashTestUtil.h"
#include "VMD5.h"

namespace {

VRefPtr<IVMD5> MakeMd5() {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  return md5;
}

std::string Text(IVMD5* md5) {
  VString out;
  EXPECT_TRUE(md5->Encode(out));
  return std::string(out.GetConstData(), static_cast<size_t>(out.GetLength()));
}

std::string Md5Of(const std::string& bytes) {
  return hashtest::EvpHex("MD5", reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
}

TEST(MD5Test, TestSuiteOfTheRfcGivesItsDigests) {
  struct Case {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    auto md5 = MakeMd5();
    md5->Update(c.message);
    EXPECT_EQ(Text(md5.Get()), c.digest) << '"' << c.message << '"';
  }
}

TEST(MD5Test, EveryLengthAcrossBlockBoundariesMatchesOpenSsl) {
  auto md5 = MakeMd5();
  for (size_t n = 0; n <= 3 * 64 + 1; ++n) {
    auto data = hashtest::Pattern(n);
    md5->Clear();
    md5->Update(data.data(), static_cast<unsigned int>(n));
    EXPECT_EQ(Text(md5.Get()), hashtest::EvpHex("MD5", data.data(), n)) << n << " bytes";
  }
}

TEST(MD5Test, NewObjectHasNothingToEncode) {
  auto md5 = MakeMd5();
  VString out("kept");
  EXPECT_FALSE(md5->IsUpdate());
  EXPECT_FALSE(md5->Encode(out));
  EXPECT_EQ(std::string(out.GetConstData()), "kept");
  uint32_t fold = 7;
  EXPECT_FALSE(md5->Encode(&fold));
  EXPECT_EQ(fold, 7u);
}

TEST(MD5Test, EmptyTextCountsAsFed) {
  auto md5 = MakeMd5();
  md5->Update("");
  EXPECT_TRUE(md5->IsUpdate());
  EXPECT_EQ(Text(md5.Get()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Test, UpdateWithoutArgumentsFeedsTheEmptyDigestText) {
  auto md5 = MakeMd5();
  md5->Update();
  EXPECT_EQ(Text(md5.Get()), Md5Of("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(MD5Test, TextCharactersBytesAndOtherDigestsJoinInOrder) {
  auto inner = MakeMd5();
  inner->Update("inner");
  const std::string innerText = Md5Of("inner");

  auto md5 = MakeMd5();
  md5->Update("sip:");
  md5->Update('@');
  const unsigned char port[2] = {0x13, 0xc4};
  md5->Update(port, 2);
  md5->Update(inner.Get());
  EXPECT_EQ(Text(md5.Get()), Md5Of(std::string("sip:@\x13\xc4", 7) + innerText));
}

TEST(MD5Test, OtherDigestNeverFedAddsNothingButCountsAsFed) {
  auto empty = MakeMd5();
  auto md5 = MakeMd5();
  md5->Update(empty.Get());
  EXPECT_TRUE(md5->IsUpdate());
  EXPECT_EQ(Text(md5.Get()), "d41d8cd98f00b204e9800998ecf8427e");
  md5->Clear();
  md5->Update(static_cast<IVMD5*>(nullptr));
  EXPECT_TRUE(md5->IsUpdate());
}

TEST(MD5Test, CaseUpdateFoldsOnlyAsciiCapitalsAndLeavesTheText) {
  char text[] = "HoSt.EXAMPLE\xC4-9";
  const std::string before = text;
  auto folded = MakeMd5();
  auto lower = MakeMd5();
  folded->CaseUpdate(text);
  lower->Update("host.example\xC4-9");
  EXPECT_TRUE(folded->IsUpdate());
  EXPECT_TRUE(folded->IsEqual(lower.Get()));
  EXPECT_EQ(Text(folded.Get()), Text(lower.Get()));
  EXPECT_EQ(std::string(text), before);

  // Longer than any internal block, so the folding crosses chunks.
  std::string longText(200, 'Q');
  folded->Clear();
  folded->CaseUpdate(longText.c_str());
  EXPECT_EQ(Text(folded.Get()), Md5Of(std::string(200, 'q')));
}

TEST(MD5Test, AbcInEitherCaseGivesEqualObjectsBeforeEncoding) {
  auto a = MakeMd5();
  auto b = MakeMd5();
  a->CaseUpdate("ABC");
  b->Update("abc");
  EXPECT_TRUE(a->IsEqual(b.Get()));
  EXPECT_TRUE(b->IsEqual(a.Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));
  EXPECT_EQ(Text(a.Get()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text(b.Get()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, SameBytesInDifferentChunksGiveEqualState) {
  auto data = hashtest::Pattern(150);
  auto whole = MakeMd5();
  auto chunks = MakeMd5();
  whole->Update(data.data(), 150);
  chunks->Update(data.data(), 70);
  chunks->Update(data.data() + 70, 1);
  chunks->Update(data.data() + 71, 79);
  EXPECT_TRUE(whole->IsEqual(chunks.Get()));
  chunks->Update('x');
  EXPECT_FALSE(whole->IsEqual(chunks.Get()));
}

TEST(MD5Test, FinishedDigestsCompareByTheirResult) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"r1", "r2", false}};
  for (const Case& c : cases) {
    auto a = MakeMd5();
    auto b = MakeMd5();
    a->Update(c.a);
    b->Update(c.b);
    EXPECT_TRUE(a->Encode(static_cast<uint32_t*>(nullptr)));
    EXPECT_TRUE(b->Encode(static_cast<uint32_t*>(nullptr)));
    EXPECT_EQ(a->IsEqual(b.Get()), c.equal) << c.a << " " << c.b;
  }
  // A finished digest is not the running state it came from.
  auto done = MakeMd5();
  auto open = MakeMd5();
  done->Update("abc");
  open->Update("abc");
  done->Encode(static_cast<uint32_t*>(nullptr));
  EXPECT_FALSE(done->IsEqual(open.Get()));
}

TEST(MD5Test, EncodeCachesTheDigestUntilMoreIsFed) {
  auto md5 = MakeMd5();
  md5->Update("abc");
  EXPECT_EQ(Text(md5.Get()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text(md5.Get()), "900150983cd24fb0d6963f7d28e17f72");
  md5->CaseUpdate("X");
  EXPECT_TRUE(md5->IsUpdate());
  EXPECT_NE(Text(md5.Get()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, FoldWithoutOutputFixesTheDigest) {
  auto md5 = MakeMd5();
  md5->Update("abc");
  EXPECT_TRUE(md5->Encode(static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(Text(md5.Get()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, FoldXorsEachFourDigestBytesLowByteFirst) {
  // 90 01 50 98 | 3c d2 4f b0 | d6 96 3f 7d | 28 e1 7f 72
  auto md5 = MakeMd5();
  md5->Update("abc");
  uint32_t fold = 0;
  ASSERT_TRUE(md5->Encode(&fold));
  const uint32_t b0 = 0x90 ^ 0x01 ^ 0x50 ^ 0x98, b1 = 0x3c ^ 0xd2 ^ 0x4f ^ 0xb0,
                 b2 = 0xd6 ^ 0x96 ^ 0x3f ^ 0x7d, b3 = 0x28 ^ 0xe1 ^ 0x7f ^ 0x72;
  EXPECT_EQ(fold, b0 | (b1 << 8) | (b2 << 16) | (b3 << 24));
}

TEST(MD5Test, ClearReturnsToEmpty) {
  auto md5 = MakeMd5();
  md5->Update("abc");
  VString out;
  md5->Encode(out);
  md5->Clear();
  EXPECT_FALSE(md5->IsUpdate());
  EXPECT_FALSE(md5->Encode(out));
  auto fresh = MakeMd5();
  EXPECT_TRUE(md5->IsEqual(fresh.Get()));
}

TEST(MD5Test, CopyKeepsStateDigestAndFlags) {
  VRefObject<VMD5> original;
  original.Update("abc");
  VString digest;
  original.Encode(digest);
  VRefObject<VMD5> copy(static_cast<const VMD5&>(original));
  EXPECT_TRUE(copy.IsUpdate());
  EXPECT_EQ(Text(&copy), std::string(digest.GetConstData()));
  EXPECT_TRUE(copy.IsEqual(&original));
  EXPECT_EQ(copy.GetRefCnt(), 1);
}

TEST(MD5Test, FactoryRefusesMissingSlot) {
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateMD5(nullptr));
}

}  // namespace
