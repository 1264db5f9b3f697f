/*
 * Checks SHA objects, made by the base factory or built directly from VSha, against fixed digests
 * and against the results of hashtest::EvpHex. A small table of types drives most tests: each row
 * gives the number the object is created with, the digest size and the name for the EVP side. The
 * Digest helpers run Init, Update and Final in that order, so one object can hash many messages.
 * Other tests skip Init on a new object, pass bad arguments, or call Final twice to pin down what
 * state remains between calls.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSha.h"
#include "BaseApi/VRefPtr.h"
#include "HashTestUtil.h"
#include "VSha.h"

namespace {

// One algorithm under test. type is the number given to CreateSha and returned by GetShaLength, so
// for SHA-1 it is 1 and not a length; digestLength counts bytes.
struct ShaType {
  int type;
  size_t digestLength;
  const char* evpName;
};

const ShaType kTypes[] = {
    {1, 20, "SHA1"}, {256, 32, "SHA256"}, {384, 48, "SHA384"}, {512, 64, "SHA512"}};

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
// failure the pointer may therefore be null, which is why some callers test IsNull before using
// it.
VRefPtr<IVSha> MakeSha(int type) {
  VRefPtr<IVSha> sha;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSha(&sha, type)) << type;
  return sha;
}

// Init comes first so that whatever an earlier message left in the object cannot reach this
// digest. The 64-byte buffer fits the largest digest, SHA-512; for shorter ones just the first
// digestLength bytes are turned into hex, since the rest is uninitialized.
std::string Digest(IVSha* sha, const unsigned char* data, int n, size_t digestLength) {
  sha->Init();
  sha->Update(data, n);
  unsigned char out[64];
  EXPECT_EQ(sha->Final(out), 0);
  return hashtest::Hex(out, digestLength);
}

std::string Digest(IVSha* sha, const std::string& text, size_t digestLength) {
  return Digest(sha, reinterpret_cast<const unsigned char*>(text.data()),
                static_cast<int>(text.size()), digestLength);
}

// Gives 0 for a type that is not in kTypes, so a new row in the examples below also needs its type
// listed there.
size_t DigestLength(int type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.digestLength;
  }
  return 0;
}

// 56 bytes, or 448 bits. With 64-byte blocks the padding no longer fits behind it: 56 + 1 marker
// byte + 8 length bytes = 65, so a second block is needed.
const char kMsg448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, or 896 bits, the same edge for 128-byte blocks: 112 + 1 + 16 length bytes = 129, one
// more than a block holds.
const char kMsg896[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
    "lmnopqrsmnopqrstnopqrstu";

TEST(ShaTest, PublishedExamplesGiveTheirDigests) {
  struct Case {
    int type;
    std::string message;
    const char* digest;
  } cases[] = {
      {1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {1, kMsg448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {256, kMsg448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {256, std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baec"
       "a134c825a7"},
      {384, kMsg896,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9"
       "fa91746039"},
      {384, std::string(1000000, 'a'),
       "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97dd"
       "d87f3d8985"},
      {512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c"
       "23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {512, kMsg896,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99"
       "dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      {512, std::string(1000000, 'a'),
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb043"
       "2ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  // The million-byte messages are 15625 whole blocks of 64 bytes, so for SHA-1 and SHA-256 the
  // padding lands in a block of its own; with 128-byte blocks they end halfway through a block.
  for (const auto& c : cases) {
    auto sha = MakeSha(c.type);
    ASSERT_FALSE(sha.IsNull());
    EXPECT_EQ(Digest(sha.Get(), c.message, DigestLength(c.type)), c.digest)
        << "type " << c.type << ", " << c.message.size() << " bytes";
  }
}

// Lengths around the padding limits (55/56 and 119/120 bytes) and the block sizes (64, 128),
// and every length up to three 128-byte blocks, against OpenSSL.
TEST(ShaTest, EveryLengthAcrossBlockBoundariesMatchesOpenSsl) {
  const size_t kNamed[] = {55, 56, 63, 64, 111, 112, 119, 120, 127, 128};
  for (const auto& t : kTypes) {
    auto sha = MakeSha(t.type);
    ASSERT_FALSE(sha.IsNull());
    std::vector<size_t> lengths(kNamed, kNamed + sizeof kNamed / sizeof kNamed[0]);
    // Runs from 0 to 385, which covers one byte past three long blocks and, for the shorter block
    // size, one byte past six. The named lengths come up again here; they are simply tried first.
    for (size_t n = 0; n <= 3 * 128 + 1; ++n) lengths.push_back(n);
    // The same object serves all lengths of a type, so a digest that depended on the previous
    // message would show up as a mismatch.
    for (size_t n : lengths) {
      auto data = hashtest::Pattern(n);
      EXPECT_EQ(Digest(sha.Get(), data.data(), static_cast<int>(n), t.digestLength),
                hashtest::EvpHex(t.evpName, data.data(), n))
          << "type " << t.type << ", " << n << " bytes";
    }
  }
}

TEST(ShaTest, FinalWritesExactlyTheDigestLength) {
  for (const auto& t : kTypes) {
    auto sha = MakeSha(t.type);
    EXPECT_EQ(sha->GetShaLength(), t.type);
    // 16 bytes longer than the largest digest, so a write past the end hits bytes the test owns.
    // After the fill, everything from digestLength on must still be 0xA5; for SHA-1 that is bytes
    // 20 to 79.
    unsigned char out[80];
    memset(out, 0xA5, sizeof out);
    sha->Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    EXPECT_EQ(sha->Final(out), 0);
    for (size_t i = t.digestLength; i < sizeof out; ++i) {
      ASSERT_EQ(out[i], 0xA5) << "type " << t.type << " wrote byte " << i;
    }
  }
}

TEST(ShaTest, OneCallAndOneByteCallsGiveTheSameDigestAndLeaveTheInput) {
  auto data = hashtest::Pattern(1000);
  // Copied before hashing: it serves both as the input for the reference digest and as proof at
  // the end that Update did not change the caller's bytes.
  const auto original = data;
  for (const auto& t : kTypes) {
    auto whole = MakeSha(t.type);
    auto bytewise = MakeSha(t.type);
    // No Init here: a newly created object must be ready for Update.
    whole->Update(data.data(), 1000);
    for (size_t i = 0; i < data.size(); ++i) bytewise->Update(&data[i], 1);
    unsigned char a[64], b[64];
    whole->Final(a);
    bytewise->Final(b);
    EXPECT_EQ(hashtest::Hex(a, t.digestLength), hashtest::Hex(b, t.digestLength)) << t.type;
    EXPECT_EQ(hashtest::Hex(a, t.digestLength),
              hashtest::EvpHex(t.evpName, original.data(), original.size()));
  }
  EXPECT_EQ(data, original);
}

TEST(ShaTest, NullDataAndNegativeLengthAreIgnored) {
  for (const auto& t : kTypes) {
    auto sha = MakeSha(t.type);
    // Both bad calls must leave the running hash alone and still let the next Update count. The
    // expected value is the digest of "abc" by itself, so a single byte taken from "xyz" would
    // change it.
    sha->Update(nullptr, 10);
    sha->Update(reinterpret_cast<const unsigned char*>("xyz"), -1);
    sha->Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    unsigned char out[64];
    sha->Final(out);
    EXPECT_EQ(hashtest::Hex(out, t.digestLength),
              hashtest::EvpHex(t.evpName, reinterpret_cast<const unsigned char*>("abc"), 3));
  }
}

TEST(ShaTest, FinalWithoutBufferRefusesAndTheHashCanStillBeFinished) {
  for (const auto& t : kTypes) {
    auto sha = MakeSha(t.type);
    sha->Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    // A refused Final must not pad or wipe anything, because the second Final below still has to
    // give the digest of "abc".
    EXPECT_EQ(sha->Final(nullptr), -2);
    unsigned char out[64];
    EXPECT_EQ(sha->Final(out), 0);
    EXPECT_EQ(hashtest::Hex(out, t.digestLength),
              hashtest::EvpHex(t.evpName, reinterpret_cast<const unsigned char*>("abc"), 3));
  }
}

TEST(ShaTest, FinalWipesTheStateAndInitStartsAfresh) {
  const auto* abc = reinterpret_cast<const unsigned char*>("abc");
  for (const auto& t : kTypes) {
    auto sha = MakeSha(t.type);
    sha->Update(abc, 3);
    unsigned char first[64], second[64], third[64];
    sha->Final(first);
    // Without an Init in between, the second Final has no message left to finish. Its result is
    // just required to differ from the first; no particular value is promised.
    sha->Final(second);
    EXPECT_NE(hashtest::Hex(first, t.digestLength), hashtest::Hex(second, t.digestLength));
    sha->Init();
    sha->Update(abc, 3);
    sha->Final(third);
    EXPECT_EQ(hashtest::Hex(first, t.digestLength), hashtest::Hex(third, t.digestLength));
  }
}

TEST(ShaTest, FactoryRefusesOtherTypesAndMissingSlot) {
  const int kRefused[] = {0, 2, 224, 257, -1};
  for (int type : kRefused) {
    // Starts as null so that the check after the refused call shows the slot was not filled.
    IVSha* sha = nullptr;
    EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSha(&sha, type)) << type;
    EXPECT_EQ(sha, nullptr);
  }
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSha(nullptr, 256));
}

TEST(ShaTest, StoredTypeOfNoAlgorithmMakesEveryStepANoOp) {
  // Built from the concrete class, with a valid type first, so that SetShaLength can then put in a
  // number that stands for no algorithm.
  VRefObject<VSha> sha(256);
  sha.SetShaLength(7);
  EXPECT_EQ(sha.GetShaLength(), 7);
  sha.Init();
  sha.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
  unsigned char out[64];
  memset(out, 0x5A, sizeof out);
  // Returns 0 although nothing is written, so the return value alone does not tell a caller that
  // out holds a digest. The 0x5A fill is what shows the buffer was left alone.
  EXPECT_EQ(sha.Final(out), 0);
  for (unsigned char b : out) ASSERT_EQ(b, 0x5A);

  // Back to a real type: the next Init starts that hash.
  sha.SetShaLength(1);
  sha.Init();
  sha.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
  sha.Final(out);
  EXPECT_EQ(hashtest::Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
