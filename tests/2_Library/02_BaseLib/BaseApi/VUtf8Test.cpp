/*
 * Checks the conversion between UTF-8 and UTF-16 bytes, and between local code pages and UTF-8, on
 * the two shared objects of the factory. ToUtf16 and ToUtf8 wrap the raw pointer calls: they size
 * the buffer for the longest result, fill it with 0xEE so that untouched bytes stand out, and cut
 * it to the returned count. The default code page is state of the shared object, so a test that
 * changes it has to set it back to windows-949, which other tests here rely on.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVUnicode.h"
#include "BaseApi/IVUtf8.h"
#include "BaseApi/VString.h"
#include "BaseTestUtil.h"

namespace {

using Bytes = std::vector<unsigned char>;

IVUtf8* Utf8() { return IBaseApi::GetBaseFactory()->GetUtf8(); }
IVUnicode* Unicode() { return IBaseApi::GetBaseFactory()->GetUnicode(); }

// Copies by length, so NUL bytes inside the text survive.
std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

std::string Show(const Bytes& b) {
  std::string out;
  // Room for two digits, the space and the terminator.
  char hex[4];
  for (unsigned char c : b) {
    snprintf(hex, sizeof hex, "%02X ", c);
    out += hex;
  }
  return out;
}

// Utf2Uni over exactly these bytes (so a read past them is caught); the bytes written.
Bytes ToUtf16(const Bytes& utf8, bool bom = false) {
  Bytes in(utf8);
  // A UTF-8 byte yields at most one 16-bit unit, so 2 * size bytes hold the text. Two of the three
  // extra bytes take the mark, the last one the additional zero that is written.
  Bytes out(2 * in.size() + 3, 0xEE);
  int n = Utf8()->Utf2Uni(in.empty() ? nullptr : in.data(), static_cast<unsigned>(in.size()),
                          out.data(), bom);
  EXPECT_GE(n, 0);
  // The returned count leaves out the mark, so its two bytes are added here.
  size_t total = static_cast<size_t>(n) + (bom ? 2 : 0);
  // Beyond what was written the buffer was zeroed (2 * length + 1 bytes).
  for (size_t i = total; i < 2 * in.size() + 1; ++i) EXPECT_EQ(out[i], 0) << "byte " << i;
  out.resize(total);
  return out;
}

// The length is passed in 16-bit units, not bytes. A unit takes at most three UTF-8 bytes, and the
// three extra bytes hold the mark EF BB BF. With nulMode 1 a NUL unit becomes the byte 00, with 0
// the pair C0 80. Here the returned count includes the mark, unlike that of Utf2Uni.
Bytes ToUtf8(const Bytes& utf16, int nulMode = 1, bool bom = false) {
  Bytes in(utf16);
  unsigned units = static_cast<unsigned>(in.size() / 2);
  Bytes out(3 * units + 3, 0xEE);
  int n = Utf8()->Uni2Utf(in.empty() ? nullptr : in.data(), units, out.data(), nulMode, bom);
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(n));
  return out;
}

class Utf8Test : public ::testing::Test {
 protected:
  // Several tests count log lines exactly, so each must start with an empty capture.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(Utf8Test, SharedObjectsComeFromTheFactory) {
  ASSERT_NE(Utf8(), nullptr);
  EXPECT_EQ(Utf8(), IBaseApi::GetBaseFactory()->GetUtf8());
  ASSERT_NE(Unicode(), nullptr);
  EXPECT_EQ(Unicode(), IBaseApi::GetBaseFactory()->GetUnicode());
}

// Output bytes are low-first. F0 9F 98 80 is 0x1F600; less 0x10000 that leaves 0xF600, whose upper
// ten bits give D83D and lower ten DE00, written 3D D8 00 DE. Malformed input becomes FFFD: one
// for each stray continuation, but one for a whole sequence that is cut short. Continuation bytes
// are masked without a check, so E2 41 42 reads as 0x2042.
TEST_F(Utf8Test, Utf8ToUtf16HandlesEverySequenceShape) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"ascii", {0x41, 0x7F}, {0x41, 0x00, 0x7F, 0x00}},
      {"two bytes", {0xC3, 0xA9}, {0xE9, 0x00}},
      {"three bytes", {0xE2, 0x82, 0xAC}, {0xAC, 0x20}},
      {"stray continuation", {0x80}, {0xFD, 0xFF}},
      {"stray continuations", {0x41, 0xBF, 0x80}, {0x41, 0x00, 0xFD, 0xFF, 0xFD, 0xFF}},
      {"mark dropped", {0xEF, 0xBB, 0xBF, 0x41}, {0x41, 0x00}},
      {"mark alone", {0xEF, 0xBB, 0xBF}, {}},
      {"two cut at the end", {0x41, 0xC3}, {0x41, 0x00, 0xFD, 0xFF}},
      {"three cut after one", {0xE2}, {0xFD, 0xFF}},
      {"three cut after two", {0x41, 0xE2, 0x82}, {0x41, 0x00, 0xFD, 0xFF}},
      {"mark cut short", {0xEF, 0xBB}, {0xFD, 0xFF}},
      {"four bytes as a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0x3D, 0xD8, 0x00, 0xDE}},
      {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, {0xFF, 0xDB, 0xFF, 0xDF}},
      {"four cut short", {0xF0, 0x9F, 0x98}, {0xFD, 0xFF}},
      {"four beyond the code space", {0xF4, 0x90, 0x80, 0x80}, {0xFD, 0xFF}},
      {"four with a BMP value", {0xF0, 0x80, 0x80, 0x41}, {0xFD, 0xFF}},
      {"lead byte F8 and above", {0xF8, 0x88, 0x80, 0x80, 0x41}, {0xFD, 0xFF, 0x41, 0x00}},
      {"encoded NUL", {0xC0, 0x80}, {0x00, 0x00}},
      {"encoded surrogates pass as units", {0xED, 0xA0, 0xBD}, {0x3D, 0xD8}},
      {"continuations taken unchecked", {0xE2, 0x41, 0x42}, {0x42, 0x20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(ToUtf16(c.in)), Show(c.out)) << c.what;
  }
}

TEST_F(Utf8Test, Utf8ToUtf16WithMarkWritesItFirstAndDoesNotCountIt) {
  Bytes in = {0x41};
  Bytes out(8, 0xEE);
  // Four bytes are written, but the result is 2. A caller has to add the mark itself to know how
  // much of the buffer is used.
  EXPECT_EQ(Utf8()->Utf2Uni(in.data(), 1, out.data(), true), 2);
  EXPECT_EQ(Show(Bytes(out.begin(), out.begin() + 4)), Show({0xFF, 0xFE, 0x41, 0x00}));
}

// Surrogates are not joined: D83D and DE00 become three bytes each, not the four-byte form F0 9F
// 98 80 that Utf2Uni accepts. A mark at the start sets the byte order and is dropped, so after FE
// FF the bytes 00 41 read as 0x41.
TEST_F(Utf8Test, Utf16ToUtf8EncodesEachUnitByItself) {
  struct Case {
    const char* what;
    Bytes in;
    int nulMode;
    Bytes out;
  } cases[] = {
      {"one, two and three bytes", {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20}, 1,
       {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"range edges", {0x7F, 0x00, 0x80, 0x00, 0xFF, 0x07, 0x00, 0x08, 0xFF, 0xFF}, 1,
       {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
      {"low-first mark dropped", {0xFF, 0xFE, 0x41, 0x00}, 1, {0x41}},
      {"high-first mark switches the order", {0xFE, 0xFF, 0x00, 0x41, 0x20, 0xAC}, 1,
       {0x41, 0xE2, 0x82, 0xAC}},
      {"NUL as one byte", {0x00, 0x00}, 1, {0x00}},
      {"NUL as two bytes", {0x00, 0x00}, 0, {0xC0, 0x80}},
      {"surrogates separately", {0x3D, 0xD8, 0x00, 0xDE}, 1,
       {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
      {"nothing", {}, 1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(ToUtf8(c.in, c.nulMode)), Show(c.out)) << c.what;
  }
  EXPECT_EQ(Show(ToUtf8({0x41, 0x00}, 1, true)), Show({0xEF, 0xBB, 0xBF, 0x41}));
}

TEST_F(Utf8Test, EveryBasicPlaneUnitSurvivesTheRoundTrip) {
  Bytes units;
  // Starting at 1 leaves out NUL and keeps FEFF away from the front, where it would be dropped as
  // a mark. Lone surrogates are included, since both directions pass them as plain units.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    units.push_back(static_cast<unsigned char>(u));
    units.push_back(static_cast<unsigned char>(u >> 8));
  }
  Bytes utf8 = ToUtf8(units);
  EXPECT_EQ(ToUtf16(utf8), units);
}

TEST_F(Utf8Test, LocalTextBecomesUtf8AndComesBack) {
  struct Case {
    const char* codePage;
    std::string local;
    // Both null and an empty code page name select the default, so those rows expect the same
    // Korean bytes as windows-949.
    std::string utf8;
  } cases[] = {
      {"windows-949", "\xC7\xD1\xB1\xDB abc", "\xED\x95\x9C\xEA\xB8\x80 abc"},
      {"EUC-KR", "\xC7\xD1", "\xED\x95\x9C"},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {nullptr, "\xC7\xD1", "\xED\x95\x9C"},  // the default code page
      {"", "\xC7\xD1", "\xED\x95\x9C"},
  };
  for (const auto& c : cases) {
    const char* name = c.codePage ? c.codePage : "(default)";
    VString utf8;
    ASSERT_TRUE(Utf8()->Encode(c.local.data(), static_cast<int>(c.local.size()), utf8,
                               c.codePage))
        << name;
    EXPECT_EQ(Str(utf8), c.utf8) << name;
    VString local;
    // Decoding starts from the expected UTF-8 and not from the result of Encode, so the two
    // directions are checked independently.
    ASSERT_TRUE(Utf8()->Decode(c.utf8.c_str(), local, c.codePage)) << name;
    EXPECT_EQ(Str(local), c.local) << name;
  }
}

TEST_F(Utf8Test, DefaultCodePageCanBeChanged) {
  Utf8()->SetDefaultLocaleName("ISO-8859-1");
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "+ default locale: ISO-8859-1").size(), 1u);
  VString utf8;
  bool ok = Utf8()->Encode("\xE9", 1, utf8, nullptr);
  // Restored before the assertion, since a failing ASSERT_TRUE returns at once and would leave
  // ISO-8859-1 set for the tests that follow.
  Utf8()->SetDefaultLocaleName("windows-949");
  ASSERT_TRUE(ok);
  EXPECT_EQ(Str(utf8), "\xC3\xA9");
}

TEST_F(Utf8Test, EmptyLocalTextIsRefusedWithALine) {
  VString out("kept");
  EXPECT_FALSE(Utf8()->Encode(nullptr, 3, out, nullptr));
  EXPECT_FALSE(Utf8()->Encode("", 0, out, nullptr));
  // Counted before the Decode calls, so the two lines belong to the two refused Encode calls.
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "VUtf8::Encode() Invalid Argument").size(),
            2u);
  EXPECT_EQ(Str(out), "kept");
  EXPECT_FALSE(Utf8()->Decode(nullptr, out, nullptr));
  EXPECT_FALSE(Utf8()->Decode("", out, nullptr));
  EXPECT_EQ(Str(out), "kept");
}

TEST_F(Utf8Test, UnknownCodePageFailsAndLeavesOut) {
  VString out("kept");
  EXPECT_FALSE(Utf8()->Encode("abc", 3, out, "no-such-code-page"));
  EXPECT_FALSE(Utf8()->Decode("abc", out, "no-such-code-page"));
  EXPECT_EQ(Str(out), "kept");
}

TEST_F(Utf8Test, EncodedNulInsideUtf8IsReportedAndKept) {
  VString out;
  // The literal is split because "\x80B" would be read as one longer hex escape. The pair C0 80
  // decodes to a NUL unit, so the text has three units, which are the 6 bytes in the log line.
  ASSERT_TRUE(Utf8()->Decode("A\xC0\x80" "B", out, "ISO-8859-1"));
  EXPECT_EQ(Str(out), std::string("A\0B", 3));
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ",
                                      "Unicode Code Length Error!, unicodeLen = 6, "
                                      "my_wcslen((unsigned short*)unicode) = 2")
                .size(),
            1u);
}

TEST_F(Utf8Test, UnicodeObjectUsesTheFixedCodePage) {
  const char local[] = "\xC7\xD1\xB1\xDB";
  EXPECT_EQ(Unicode()->GetUnicodeSize(local, 4), 2);
  // The fill shows that a terminating zero is written behind the two units, although the capacity
  // passed is 2. The buffer therefore needs one place more than the capacity; the five bytes of
  // back follow the same rule.
  uint16_t wide[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  ASSERT_EQ(Unicode()->LocalToUnicode(local, 4, wide, 2), 0);
  EXPECT_EQ(wide[0], 0xD55C);
  EXPECT_EQ(wide[1], 0xAE00);
  EXPECT_EQ(wide[2], 0);
  EXPECT_EQ(Unicode()->GetLocalSize(wide, 2), 4);
  char back[5];
  memset(back, 'x', sizeof back);
  ASSERT_EQ(Unicode()->UnicodeToLocal(wide, 2, back, 4), 0);
  EXPECT_EQ(std::string(back), local);
  // Sizes are zero or more on success, so a null source or a zero count is reported as a negative
  // value.
  EXPECT_LT(Unicode()->GetUnicodeSize(nullptr, 4), 0);
  EXPECT_LT(Unicode()->GetLocalSize(wide, 0), 0);
}

}  // namespace
