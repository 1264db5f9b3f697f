/*
 * Pins down the text format that VSimpleCrypto produces for stored settings. Data of one to seven
 * bytes goes through a bit step before Base64, and longer data is plain Base64. Protect and
 * Unprotect imitate a store that puts a marker in front of the text, and fixed samples hold the
 * output to the same bytes in both directions. The table used by the bit step can come from an
 * environment variable, so the fixture clears it around each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVBase64.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSimpleCrypto.h"
#include "BaseApi/VString.h"

namespace {

// What GetKey must return on a new object when the environment gives no other table.
const unsigned char kDefaultTable[7] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

VRefPtr<IVStream> MakeStream() {
  VRefPtr<IVStream> s;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&s));
  return s;
}

// Built from pointer and size, so zero bytes in the data are kept.
std::string Content(IVStream* s) {
  return std::string(reinterpret_cast<const char*>(s->GetBasePtr()), s->GetDataSize());
}

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// The pointer belongs to the string passed in. With a temporary, as in Bytes("abc"), it is valid
// until the end of the full expression, which is long enough for a direct call argument.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Protected content as the configuration store writes it: the marker, then Encrypt's text.
std::string Protect(const std::string& plain) {
  VSimpleCrypto crypto;
  // Encrypt appends to text, so starting with the marker is enough to get marker and content in
  // one string.
  VString text(cryptoSign);
  EXPECT_TRUE(crypto.Encrypt(Bytes(plain), static_cast<int>(plain.size()), text));
  return Str(text);
}

// Reading it back: content longer than the marker and starting with it is decrypted.
std::string Unprotect(const std::string& stored) {
  const size_t marker = strlen(cryptoSign);
  // Content that equals the marker exactly has nothing to decrypt and is returned as it is, as is
  // content without the marker.
  if (stored.size() <= marker || stored.compare(0, marker, cryptoSign) != 0) return stored;
  VSimpleCrypto crypto;
  auto s = MakeStream();
  EXPECT_TRUE(crypto.Decrypt(stored.c_str() + marker, s.Get())) << stored;
  return Content(s.Get());
}

class SimpleCryptoTest : public ::testing::Test {
 protected:
  // Cleared before the test as well as after, so neither the shell's environment nor an earlier
  // test can change the table.
  void SetUp() override { unsetenv("QX_ENC01_MASK"); }
  void TearDown() override { unsetenv("QX_ENC01_MASK"); }
};

TEST_F(SimpleCryptoTest, MarkerIsEnc01) { EXPECT_STREQ(cryptoSign, "@enc01"); }

// Samples written once with the built-in table; they must stay readable.
TEST_F(SimpleCryptoTest, StoredSamplesStayReadable) {
  struct Case {
    std::string stored;
    // A std::string with an explicit length, because one sample begins with a zero byte that a C
    // string would end at.
    std::string plain;
  } cases[] = {
      {"@enc01mA==", "1"},
      {"@enc01AP8=", std::string("\x00\xff", 2)},
      {"@enc01sJhs", "abc"},
      {"@enc01OFhuNw==", "pass"},
      {"@enc01uVlsJyvRbg==", "secret7"},
      {"@enc01cGFzc3dvcmQ=", "password"},
      {"@enc01W1NJUF0KSG9tZURvbWFpbj1pbXMuZXhhbXBsZS5uZXQK",
       "[SIP]\nHomeDomain=ims.example.net\n"},
  };
  for (const auto& c : cases) {
    // Checked both ways: old text must still decrypt, and encrypting must give the identical text.
    // The samples straddle the length limit: "secret7" has seven bytes and takes the bit step,
    // "password" has eight and does not.
    EXPECT_EQ(Unprotect(c.stored), c.plain) << c.stored;
    EXPECT_EQ(Protect(c.plain), c.stored) << c.stored;
  }
}

TEST_F(SimpleCryptoTest, DataOfEightBytesOrMoreIsPlainBase64) {
  // 33 lengths in a row cover each Base64 ending: no padding, one and two padding characters.
  for (size_t n = 8; n <= 40; ++n) {
    std::string plain;
    for (size_t i = 0; i < n; ++i) plain += static_cast<char>('A' + (i * 7) % 50);
    VString expected;
    IBaseApi::GetBaseFactory()->GetBase64()->Encode(Bytes(plain), static_cast<int>(n), expected);
    VSimpleCrypto crypto;
    VString text;
    ASSERT_TRUE(crypto.Encrypt(Bytes(plain), static_cast<int>(n), text));
    EXPECT_EQ(Str(text), Str(expected)) << n;
    auto s = MakeStream();
    // The text carries no sign of whether the bit step was used, so Decrypt has to tell from the
    // decoded length.
    ASSERT_TRUE(crypto.Decrypt(text, s.Get()));
    EXPECT_EQ(Content(s.Get()), plain);
  }
}

TEST_F(SimpleCryptoTest, EveryByteAtEveryPositionOfShortDataComesBack) {
  VSimpleCrypto crypto;
  for (int length = 1; length <= 7; ++length) {
    for (int v = 0; v < 256; ++v) {
      std::string plain;
      // The step of 97 makes neighbouring bytes differ: v = 200 gives 200, then 297 & 0xFF = 41.
      // As v runs through 256 values, so does each position.
      for (int i = 0; i < length; ++i) plain += static_cast<char>((v + 97 * i) & 0xFF);
      VString text;
      ASSERT_TRUE(crypto.Encrypt(Bytes(plain), length, text));
      auto s = MakeStream();
      ASSERT_TRUE(crypto.Decrypt(text, s.Get()));
      ASSERT_EQ(Content(s.Get()), plain) << "length " << length << ", value " << v;
    }
  }
}

TEST_F(SimpleCryptoTest, ShortDataIsScrambledAndTheCallersBytesStay) {
  std::string plain = "abc";
  VSimpleCrypto crypto;
  VString text("x:");
  // A length of -1 means zero-terminated text is measured, giving the same result as a length of
  // 3.
  ASSERT_TRUE(crypto.Encrypt(Bytes(plain), -1, text));
  EXPECT_EQ(Str(text), "x:sJhs");  // appended
  // BitEncrypt changes its buffer in place, so Encrypt must work on a copy of the caller's data.
  EXPECT_EQ(plain, "abc");
}

TEST_F(SimpleCryptoTest, NothingToEncryptGivesFalse) {
  VSimpleCrypto crypto;
  VString out("kept");
  EXPECT_FALSE(crypto.Encrypt(nullptr, 3, out));
  EXPECT_FALSE(crypto.Encrypt(Bytes("abc"), 0, out));
  EXPECT_FALSE(crypto.Encrypt(Bytes("abc"), -2, out));
  // Here -1 is accepted as a request to measure, but the measured length is 0. By contrast, -2
  // above is refused outright.
  EXPECT_FALSE(crypto.Encrypt(Bytes(""), -1, out));
  EXPECT_EQ(Str(out), "kept");
}

TEST_F(SimpleCryptoTest, MalformedTextGivesFalseAndAnEmptyStream) {
  VSimpleCrypto crypto;
  // Two and three characters without padding, and padding in the middle of the text.
  const char* malformed[] = {"YQ", "sJh", "AP8=AP8="};
  for (const char* text : malformed) {
    auto s = MakeStream();
    // Filled first, so a size of 0 afterwards proves that a failed Decrypt empties the stream
    // instead of leaving old content behind.
    s->Write(reinterpret_cast<const unsigned char*>("held"), 4);
    EXPECT_FALSE(crypto.Decrypt(text, s.Get())) << text;
    EXPECT_EQ(s->GetDataSize(), 0u) << text;
  }
  auto s = MakeStream();
  EXPECT_FALSE(crypto.Decrypt(nullptr, s.Get()));
  EXPECT_FALSE(crypto.Decrypt("", s.Get()));
}

TEST_F(SimpleCryptoTest, BitStepChangesOnlyDataOfOneToSevenBytes) {
  VSimpleCrypto crypto;
  const int kUnchanged[] = {0, -1, 8, 9, 64};
  // The whole 64-byte buffer is compared, not just the first length bytes, so a stray write behind
  // the data would be noticed.
  for (int length : kUnchanged) {
    unsigned char buffer[64];
    for (int i = 0; i < 64; ++i) buffer[i] = static_cast<unsigned char>(i * 13 + 1);
    unsigned char before[64];
    memcpy(before, buffer, sizeof buffer);
    crypto.BitEncrypt(buffer, length);
    EXPECT_EQ(memcmp(buffer, before, sizeof buffer), 0) << length;
    crypto.BitDecrypt(buffer, length);
    EXPECT_EQ(memcmp(buffer, before, sizeof buffer), 0) << length;
  }
  unsigned char one[1] = {0x61};
  crypto.BitEncrypt(one, 1);
  // The result equals 0x61 turned right by one bit: 0x61 >> 1 is 0x30, and the low bit comes back
  // at the top as 0x80.
  EXPECT_EQ(one[0], 0xB0);
  crypto.BitDecrypt(one, 1);
  EXPECT_EQ(one[0], 0x61);
}

TEST_F(SimpleCryptoTest, KeyTableDefaultsAndCanBeReplaced) {
  VSimpleCrypto crypto;
  EXPECT_EQ(memcmp(crypto.GetKey(), kDefaultTable, 7), 0);
  EXPECT_FALSE(crypto.SetKey(nullptr, 7));
  // A refused SetKey leaves the current table in place.
  EXPECT_EQ(memcmp(crypto.GetKey(), kDefaultTable, 7), 0);

  const unsigned char three[] = {1, 2, 3};
  EXPECT_TRUE(crypto.SetKey(three, 3));
  // A short table does not keep old entries: those behind the given bytes become zero. Of a longer
  // one, the first seven bytes are taken.
  const unsigned char threeThenZeros[7] = {1, 2, 3, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(crypto.GetKey(), threeThenZeros, 7), 0);

  const unsigned char ten[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_TRUE(crypto.SetKey(ten, 10));
  EXPECT_EQ(memcmp(crypto.GetKey(), ten, 7), 0);

  EXPECT_TRUE(crypto.SetKey(ten, 0));
  const unsigned char zeros[7] = {};
  EXPECT_EQ(memcmp(crypto.GetKey(), zeros, 7), 0);
}

TEST_F(SimpleCryptoTest, TableFromTheSettingIsTakenOnlyWhenItRoundTrips) {
  struct Case {
    const char* setting;
  } cases[] = {
      {"80C0E0F0F8FCFE"},  // the built-in table, spelt out
      {"80c0e0f0f8fcfe"},
      {"00000000000000"},  // would lose the carried bits
      {"FFFFFFFFFFFFFF"},
      {"80C0E0F0F8FC"},    // too short
      {"80C0E0F0F8FCFEFF"},
      {"80C0E0F0F8FCZZ"},
      {""},
  };
  for (const auto& c : cases) {
    // Must be set before the object is constructed. Whether a setting is accepted or turned down,
    // these cases must end with the default table.
    setenv("QX_ENC01_MASK", c.setting, 1);
    VSimpleCrypto crypto;
    EXPECT_EQ(memcmp(crypto.GetKey(), kDefaultTable, 7), 0) << c.setting;
    // Protect builds its own VSimpleCrypto, so the setting is in effect there too.
    EXPECT_EQ(Protect("abc"), "@enc01sJhs") << c.setting;
  }
}

}  // namespace
