/*
 * Converts text between windows-949 and UTF-16 through the QH_Ext functions and the two
 * QH_ConvertTo functions below them, which work on ICU converters. Lengths count bytes on the
 * local side and 16-bit units on the Unicode side. The QH_Ext conversions write a terminator
 * beyond the capacity they are given, so callers pass one less than the array size. The log lines
 * give the lengths and errors of each step, and ICU is bound when a conversion first needs it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PalTestUtil.h"
#include "QH_Internal.h"
#include "QH_Text.h"

namespace {

constexpr const char* kCp949 = "windows-949";
// "A", U+C548, U+B155, "B" in windows-949.
const char kKorean[] = "A\xBE\xC8\xB3\xE7" "B";
// Four units against six bytes in kKorean, since each of the two Hangul syllables takes two bytes
// in windows-949. The lengths 4 and 6 used in the tests come from here.
const uint16_t kKoreanWide[] = {0x41, 0xC548, 0xB155, 0x42};

TEST(PalText, Windows949ToUtf16AndBack) {
  uint16_t wide[16];
  // The 0xFFFF fill makes the zero at index 4 proof of a written terminator.
  std::fill(std::begin(wide), std::end(wide), 0xFFFF);
  qxplatform::LogCaptureClear();
  ASSERT_EQ(QH_ExtLocalToUnicode(kKorean, 6, wide, 15, kCp949), 0) << qxplatform::LogCaptureDump();
  EXPECT_EQ(std::vector<uint16_t>(wide, wide + 4), std::vector<uint16_t>(std::begin(kKoreanWide), std::end(kKoreanWide)));
  EXPECT_EQ(wide[4], 0) << "the output is terminated";
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag,
                                    "QH_ConvertToUnicode() srclen:6, destlen:15, bufferOverwrite:0, locale :windows-949"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "ucnv_toUnicode() status:0, convertedLen:4"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtLocalToUnicode() success, srclen:6, dstlen:15, convertedLen:4"));

  char local[16];
  qxplatform::LogCaptureClear();
  ASSERT_EQ(QH_ExtUnicodeToLocal(kKoreanWide, 4, local, 15, kCp949), 0) << qxplatform::LogCaptureDump();
  EXPECT_STREQ(local, kKorean);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtUnicodeToLocal() success, srclen:4, dstlen:15, convertedLen:6"));
  // Only the start of these lines is matched. They go out at priority 2, verbose.
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "QH_ConvertToLocal() srclen:4").prio, 2);
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "ucnv_fromUnicode() status:0, convertedLen:6").prio, 2);
  EXPECT_EQ(QH_ExtGetUnicodeSize(kKorean, 6, kCp949), 4);
  EXPECT_EQ(QH_ExtGetLocalSize(kKoreanWide, 4, kCp949), 6);
}

TEST(PalText, SizeQueriesMeasureTextsLongerThanTheirScratch) {
  std::string ascii(3000, 'a');
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_ExtGetUnicodeSize(ascii.c_str(), 3000, kCp949), 3000);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtGetUnicodeSize() buflen:3000"));
  std::vector<uint16_t> wide;
  // Each pair is a two-byte syllable and a one-byte 'A', so 1500 pairs make 3000 units and 1500 *
  // 3 = 4500 bytes.
  for (int i = 0; i < 1500; ++i) wide.insert(wide.end(), {0xC548, 0x41});
  // The closing zero is not part of the 3000 units passed in and must not add to the size.
  wide.push_back(0);
  EXPECT_EQ(QH_ExtGetLocalSize(wide.data(), 3000, kCp949), 4500);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtGetLocalSize() buflen:4500"));
}

TEST(PalText, OutputThatDoesNotFitFailsWithTheOverflowLine) {
  // Six units with a stated capacity of 5: the sixth is kept for the terminator, as the exact fit
  // further down shows.
  uint16_t wide[6];
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_ExtLocalToUnicode("0123456789", 10, wide, 5, kCp949), -1);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ConvertToUnicode() overflow!"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtLocalToUnicode() fail, error:-1"));
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "overflow!").prio, 6);

  EXPECT_EQ(QH_ExtLocalToUnicode("01234", 5, wide, 5, kCp949), 0) << "an exact fit leaves room for the NUL";
  EXPECT_EQ(wide[4], '4');
  EXPECT_EQ(wide[5], 0);

  char local[6];
  qxplatform::LogCaptureClear();
  // The text needs six bytes, one more than the capacity of 5, so it fails although the array
  // itself has six.
  EXPECT_EQ(QH_ExtUnicodeToLocal(kKoreanWide, 4, local, 5, kCp949), -1);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ConvertToLocal() overflow!"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_ExtUnicodeToLocal() fail, error:-1"));
}

TEST(PalText, OnlyTheGivenLengthIsConverted) {
  uint16_t wide[8];
  // The source goes on after 'c', so the length of 3 and not a NUL has to end the conversion.
  ASSERT_EQ(QH_ExtLocalToUnicode("abcdef", 3, wide, 7, kCp949), 0);
  EXPECT_EQ(wide[2], 'c');
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(QH_ExtGetUnicodeSize("abcdef", 3, kCp949), 3);
}

TEST(PalText, UnknownConverterAndBadParametersFail) {
  uint16_t wide[8];
  char local[8];
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_ExtLocalToUnicode("abc", 3, wide, 7, "no-such-codepage"), -1);
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "ucnv_open() error:"));

  struct Case {
    const char* line;
    int result;
  };
  int32_t cap = 7;
  int32_t zero = 0;
  qxplatform::LogCaptureClear();
  // The calls run while this array is being built, so the capture has to be cleared before it and
  // not inside the loop. By the time the loop starts, the log already holds the lines of every
  // case.
  Case cases[] = {
      {"[ERROR] invalid param:src, value:0(0x0), exp:src != NULL, ret:-2", QH_ConvertToUnicode(nullptr, 3, wide, &cap, 0, kCp949)},
      {"[ERROR] invalid param:srclen, value:0(0x0), exp:srclen > 0, ret:-2", QH_ConvertToUnicode("abc", 0, wide, &cap, 0, kCp949)},
      {"[ERROR] invalid param:dest, value:0(0x0), exp:dest != NULL, ret:-2", QH_ConvertToUnicode("abc", 3, nullptr, &cap, 0, kCp949)},
      {"[ERROR] invalid param:destlen, value:0(0x0), exp:destlen != NULL, ret:-2", QH_ConvertToLocal(kKoreanWide, 4, local, nullptr, 0, kCp949)},
      {"[ERROR] invalid param:destlen, value:0(0x0), exp:*destlen > 0, ret:-2", QH_ConvertToLocal(kKoreanWide, 4, local, &zero, 0, kCp949)},
      {"[ERROR] invalid param:local, value:0(0x0), exp:local != NULL, ret:-2", QH_ExtGetUnicodeSize(nullptr, 3, kCp949)},
      {"[ERROR] invalid param:len, value:0(0x0), exp:len > 0, ret:-2", QH_ExtGetUnicodeSize("abc", 0, kCp949)},
      {"[ERROR] invalid param:unicode, value:0(0x0), exp:unicode != NULL, ret:-2", QH_ExtGetLocalSize(nullptr, 3, kCp949)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, -2) << c.line;
    EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, c.line)) << c.line << "\n" << qxplatform::LogCaptureDump();
  }
}

TEST(PalText, ConversionBindsIcuOnFirstUse) {
  // Dropping the ICU binding first forces the next conversion to set it up again by itself.
  UnloadICU();
  uint16_t wide[8];
  EXPECT_EQ(QH_ExtLocalToUnicode("ab", 2, wide, 7, kCp949), 0);
  // Asking again when ICU is already bound still reports success.
  EXPECT_EQ(LoadICU(), 1);
  EXPECT_EQ(QH_ExtGetUnicodeSize("ab", 2, "UTF-8"), 2);
}

}  // namespace
