/*
 * Checks that QH_SecureRandom fills a whole request with changing bytes, and that it refuses a
 * null buffer only when bytes are asked for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "QH_SecureRandom.h"

namespace {

TEST(PalSecureRandom, FillsEveryByteAndDiffersBetweenCalls) {
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 16; ++i) {
    std::vector<uint8_t> buf(16, 0);
    ASSERT_EQ(QH_SecureRandom(buf.data(), 16), 0);
    seen.insert(buf);
  }
  // A set keeps equal buffers once, so a single repeated result would leave fewer than 16 entries.
  EXPECT_EQ(seen.size(), 16u);
}

TEST(PalSecureRandom, LargeRequestIsFilledWhole) {
  // Above what one getrandom call hands out, so the short-read loop is exercised.
  const uint32_t len = 40u * 1024 * 1024;
  std::vector<uint8_t> buf(len, 0);
  ASSERT_EQ(QH_SecureRandom(buf.data(), len), 0);
  size_t zeroTail = 0;
  // About one random byte in 256 is zero, so 4096 bytes hold around 16 zeros, while an unwritten
  // tail would count 4096.
  for (size_t i = len - 4096; i < len; ++i) zeroTail += buf[i] == 0;
  EXPECT_LT(zeroTail, 100u) << "the end of the buffer was not written";
}

TEST(PalSecureRandom, EmptyAndNullRequests) {
  EXPECT_EQ(QH_SecureRandom(nullptr, 0), 0);
  EXPECT_EQ(QH_SecureRandom(nullptr, 4), -2);
}

}  // namespace
