#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "BaseApi/VRijndael.h"
#include "HashTestUtil.h"

namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string EvpAes128(const unsigned char* key, const unsigned char* block) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  unsigned char out[32];
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out, &n, block, 16);
  EVP_CIPHER_CTX_free(ctx);
  return hashtest::Hex(out, static_cast<size_t>(n));
}

TEST(RijndaelTest, StandardExamplesGiveTheirCiphertexts) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      // FIPS 197 appendix C.1 and appendix B.
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    auto key = FromHex(c.key);
    auto plain = FromHex(c.plain);
    unsigned char out[16];
    RijndaelKeySchedule(key.data());
    RijndaelEncrypt(plain.data(), out);
    EXPECT_EQ(hashtest::Hex(out, 16), c.cipher) << c.key;
    // In place, the same.
    RijndaelEncrypt(plain.data(), plain.data());
    EXPECT_EQ(hashtest::Hex(plain), c.cipher) << c.key << " in place";
  }
}

TEST(RijndaelTest, ManyKeysAndBlocksMatchOpenSsl) {
  unsigned char key[16], block[16], out[16];
  for (int k = 0; k < 64; ++k) {
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(k * 37 + i * 11 + (k ^ i));
    RijndaelKeySchedule(key);
    for (int b = 0; b < 16; ++b) {
      for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(b * 53 + i * 29 + k);
      RijndaelEncrypt(block, out);
      ASSERT_EQ(hashtest::Hex(out, 16), EvpAes128(key, block)) << "key " << k << " block " << b;
    }
  }
}

TEST(RijndaelTest, LastScheduledKeyServesEveryLaterBlock) {
  auto key1 = FromHex("000102030405060708090a0b0c0d0e0f");
  auto key2 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  auto plain = FromHex("00112233445566778899aabbccddeeff");
  unsigned char out[16];
  RijndaelKeySchedule(key1.data());
  RijndaelKeySchedule(key2.data());
  RijndaelEncrypt(plain.data(), out);
  EXPECT_EQ(hashtest::Hex(out, 16), EvpAes128(key2.data(), plain.data()));
}

}  // namespace
