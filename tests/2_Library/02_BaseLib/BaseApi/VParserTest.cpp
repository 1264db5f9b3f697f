/*
 * Runs tables of texts through the shared parser object and compares the result flag, the
 * extracted strings and the end position. The scanners take the position by reference, so a test
 * sees how far a call got, and chained calls carry on where the last one stopped. Output strings
 * start with a marker value, which shows whether a failing call wrote to them. Texts with bytes
 * outside plain ASCII go through length-based helpers in both directions. The last part strings
 * several scanners together in a loop, as a real caller does.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVParser.h"
#include "BaseApi/VString.h"
#include "BaseTestUtil.h"

namespace {

IVParser* Parser() { return IBaseApi::GetBaseFactory()->GetParser(); }

// Takes the length from the string, not from a terminator, so a text such as a, zero byte, b
// arrives with all 3 bytes.
VString Bytes(const std::string& s) { return VString(s.data(), static_cast<int>(s.size())); }

// Copies by GetLength(), so a zero byte inside a result would show up in the comparison instead of
// cutting it short.
std::string Str(const VString& v) {
  return std::string(v.GetConstData(), static_cast<size_t>(v.GetLength()));
}

// Both ends are included: Range(0x80, 0xBF) gives 64 characters. The counter is an int because a
// signed char could not count past 0x7F.
std::string Range(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

TEST(VParserTest, GetParserReturnsOneSharedObject) {
  EXPECT_NE(nullptr, Parser());
  EXPECT_EQ(Parser(), IBaseApi::GetBaseFactory()->GetParser());
}

// The classes are compared as whole strings, so a changed order fails just like a missing
// character.
TEST(VParserTest, ClassesHoldTheirCharactersInOrder) {
  IVParser* p = Parser();
  const std::string az = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string alnum = az + lower + "0123456789";
  const std::string token = alnum + "-.!%*_+`'~";
  struct Case {
    const char* name;
    const char* got;
    std::string want;
  };
  const Case cases[] = {
      {"Uppercase", p->Uppercase(), az},
      {"Lowercase", p->Lowercase(), lower},
      {"Alpha", p->Alpha(), az + lower},
      {"Digit", p->Digit(), "0123456789"},
      {"AlphaNum", p->AlphaNum(), alnum},
      {"Reserved", p->Reserved(), ";/?:@&=+$,"},
      {"Unreserved", p->Unreserved(), alnum + "-_.!~*'()"},
      {"Mark", p->Mark(), "-_.!~*'()"},
      {"LHex", p->LHex(), "abcdef"},
      {"UHex", p->UHex(), "ABCDEF"},
      {"HexDig", p->HexDig(), "abcdefABCDEF0123456789"},
      {"Token", p->Token(), token},
      {"Word", p->Word(), token + "()<>:\\\"/[]?{}"},
      {"TextUtf8Char", p->TextUtf8Char(), Range(0x21, 0x7E)},
      {"Utf8Cont", p->Utf8Cont(), Range(0x80, 0xBF)},
  };
  // The conversion reads up to the terminator, so every class has to be a zero-terminated string.
  for (const Case& c : cases) EXPECT_EQ(c.want, std::string(c.got)) << c.name;
  // 26 + 26 + 10 letters and digits plus 10 marks make 72; Word adds 13 more characters, which
  // makes 85.
  EXPECT_EQ(72u, strlen(p->Token()));
  EXPECT_EQ(85u, strlen(p->Word()));
}

// Parse succeeds when it takes at least one character and no fewer than min. An empty run fails
// even with min 0, and a failing call leaves both the position and the output alone.
TEST(VParserTest, ParseScansARunOfTheClassWithinItsLimits) {
  const unsigned kAll = 0xFFFFFFFFu;
  const std::string token = Parser()->Token();
  struct Case {
    const char* what;
    std::string text;
    unsigned pos;
    std::string charClass;
    // These switch on the sub-scanners for white space, percent escapes and UTF-8 sequences, which
    // extend the run beyond the characters in charClass.
    bool lws, escaped, utf8;
    unsigned min, max;
    bool ok;
    std::string out;
    // Equals pos in the failing rows, even for a start at 9 in a text of 3 characters.
    unsigned endPos;
  };
  // Some rows guard arithmetic. Start 2 plus max 0xFFFFFFFE would wrap to 0 in 32 bits, yet the
  // run must still reach 4. With max 2, "a%41" matches a and then a three-character escape, so the
  // end goes back from 4 to 2 and the result is "a%". A line end joins the run only when white
  // space follows it. The UTF-8 literals are split before the b because a hex escape swallows
  // every hex digit after it.
  const Case cases[] = {
      {"token run", "abc;def", 0, token, false, false, false, 0, kAll, true, "abc", 3},
      {"nothing consumed", "abc;def", 3, token, false, false, false, 0, kAll, false, "", 3},
      {"fewer than min", "abc", 0, token, false, false, false, 4, kAll, false, "", 0},
      {"max cuts the run", "abcd", 0, token, false, false, false, 0, 2, true, "ab", 2},
      {"position at the end", "abc", 3, token, false, false, false, 0, kAll, false, "", 3},
      {"position past the end", "abc", 9, token, false, false, false, 0, kAll, false, "", 9},
      {"huge max does not wrap", "abcd", 2, token, false, false, false, 0, 0xFFFFFFFEu, true,
       "cd", 4},
      {"max 0 takes nothing", "abc", 0, token, false, false, false, 0, 0, false, "", 0},
      {"escapes kept as written", "a%41b;", 0, "ab", false, true, false, 0, kAll, true, "a%41b",
       5},
      {"escape not taken unasked", "a%41b", 0, "ab", false, false, false, 0, kAll, true, "a", 1},
      {"utf8 sequence", "a\xC3\xA9" "b", 0, "ab", false, false, true, 0, kAll, true,
       "a\xC3\xA9" "b", 4},
      {"folded white space", "a \r\n b", 0, "ab", true, false, false, 0, kAll, true,
       "a \r\n b", 6},
      {"line end ends the run", "a\r\nb", 0, "ab", true, false, false, 0, kAll, true, "a", 1},
      {"sub-scanner past max is cut back", "a%41", 0, "a", false, true, false, 0, 2, true,
       "a%", 2},
      {"zero byte in the text", std::string("a\0b", 3), 0, "ab", false, false, false, 0, kAll,
       true, "a", 1},
  };
  for (const Case& c : cases) {
    VString text = Bytes(c.text);
    // The marker lets line-by-line failures be told apart: an output that was cleared differs from
    // one that was never written.
    VString out("untouched");
    unsigned pos = c.pos;
    EXPECT_EQ(c.ok, Parser()->Parse(text, pos, out, Bytes(c.charClass), c.lws, c.escaped,
                                    c.utf8, c.min, c.max))
        << c.what;
    EXPECT_EQ(c.ok ? c.out : "untouched", Str(out)) << c.what;
    EXPECT_EQ(c.endPos, pos) << c.what;
  }
}

// The last two values run the same function with different flags, so that one table can cover both
// settings.
enum class Scanner { kLws, kHColon, kEscaped, kUtf8, kQuotedPair, kSemi, kSemiBare };

// The position is passed on by reference, so the caller sees exactly what the chosen scanner did
// to it.
bool RunScanner(Scanner s, VString& text, unsigned& pos) {
  IVParser* p = Parser();
  switch (s) {
    case Scanner::kLws:
      return p->Lws(text, pos);
    case Scanner::kHColon:
      return p->HColon(text, pos);
    case Scanner::kEscaped:
      return p->Escaped(text, pos);
    case Scanner::kUtf8:
      return p->Utf8NonAscii(text, pos);
    case Scanner::kQuotedPair:
      return p->QuotedPair(text, pos);
    case Scanner::kSemi:
      // The two flags allow white space around the separator. From position 1 in "a ; b" this
      // takes blank, semicolon and blank and ends at 4; with both false the blank at 1 already
      // stops it.
      return p->Sws(text, pos, ';', true, true);
    case Scanner::kSemiBare:
      return p->Sws(text, pos, ';', false, false);
  }
  // Reached only for a value outside the enumerators, since each of them returns inside the
  // switch.
  return false;
}

// These scanners are all or nothing: a rule that breaks off halfway puts the position back to its
// start, so a caller can try another rule at the same place.
TEST(VParserTest, SmallScannersConsumeTheirRuleOrLeaveThePosition) {
  struct Case {
    const char* what;
    Scanner scanner;
    std::string text;
    unsigned pos;
    bool ok;
    unsigned endPos;
  };
  // In " \r\nx" the blank alone would match, but the line end after it has no continuation, so the
  // whole white space scan fails at 0. A fold needs a blank or tab after the line end: " \r\n\tx"
  // ends at 4. For UTF-8 the first byte sets the length, so 0xE2 needs two continuation bytes and
  // fails after one. A quoted pair accepts a zero byte after the backslash but refuses CR and
  // bytes from 0x80 up.
  const Case cases[] = {
      {"lws spaces", Scanner::kLws, "  x", 0, true, 2},
      {"lws none", Scanner::kLws, "x", 0, false, 0},
      {"lws folded", Scanner::kLws, " \r\n\tx", 0, true, 4},
      {"lws line end kept", Scanner::kLws, " \r\nx", 0, false, 0},
      {"lws line end at text end", Scanner::kLws, "\r\n", 0, false, 0},
      {"lws fold without leading run", Scanner::kLws, "\r\n  x", 0, true, 4},
      {"hcolon", Scanner::kHColon, " \t: value", 0, true, 4},
      {"hcolon missing", Scanner::kHColon, "  value", 0, false, 0},
      {"sws", Scanner::kSemi, "a ; b", 1, true, 4},
      {"sws without lws", Scanner::kSemiBare, "a ; b", 1, false, 1},
      {"sws missing", Scanner::kSemi, "a , b", 1, false, 1},
      {"escaped", Scanner::kEscaped, "%41", 0, true, 3},
      {"escaped bad digit", Scanner::kEscaped, "%4G", 0, false, 0},
      {"escaped cut", Scanner::kEscaped, "%4", 0, false, 0},
      {"escaped no percent", Scanner::kEscaped, "41", 0, false, 0},
      {"utf8 two bytes", Scanner::kUtf8, "\xC3\xA9", 0, true, 2},
      {"utf8 three bytes", Scanner::kUtf8, "\xE2\x82\xAC!", 0, true, 3},
      {"utf8 four bytes", Scanner::kUtf8, "\xF0\x9F\x98\x80", 0, true, 4},
      {"utf8 bad continuation", Scanner::kUtf8, "\xC3\x41", 0, false, 0},
      {"utf8 cut", Scanner::kUtf8, "\xE2\x82", 0, false, 0},
      {"utf8 lone continuation", Scanner::kUtf8, "\x80", 0, false, 0},
      {"utf8 0xFE", Scanner::kUtf8, "\xFE\x80", 0, false, 0},
      {"utf8 ascii", Scanner::kUtf8, "a", 0, false, 0},
      {"quoted pair", Scanner::kQuotedPair, "\\x", 0, true, 2},
      {"quoted pair zero byte", Scanner::kQuotedPair, std::string("\\\0", 2), 0, true, 2},
      {"quoted pair CR", Scanner::kQuotedPair, "\\\r", 0, false, 0},
      {"quoted pair high byte", Scanner::kQuotedPair, "\\\x80", 0, false, 0},
      {"quoted pair at the end", Scanner::kQuotedPair, "\\", 0, false, 0},
      {"quoted pair no backslash", Scanner::kQuotedPair, "x", 0, false, 0},
  };
  for (const Case& c : cases) {
    VString text = Bytes(c.text);
    unsigned pos = c.pos;
    EXPECT_EQ(c.ok, RunScanner(c.scanner, text, pos)) << c.what;
    EXPECT_EQ(c.endPos, pos) << c.what;
  }
}

// A text that ends inside the expected word fails and does not count as a partial match.
TEST(VParserTest, ExpectComparesExactlyOrIgnoringCase) {
  struct Case {
    const char* text;
    unsigned pos;
    const char* expected;
    bool ignoreCase;
    bool ok;
    unsigned endPos;
  };
  const Case cases[] = {
      {"Digest x", 0, "Digest", false, true, 6}, {"digest x", 0, "Digest", false, false, 0},
      {"digest x", 0, "DIGEST", true, true, 6},  {"Dig", 0, "Digest", true, false, 0},
      {"ab", 1, "b", false, true, 2},            {"ab", 2, "b", false, false, 2},
  };
  for (const Case& c : cases) {
    VString text(c.text);
    unsigned pos = c.pos;
    EXPECT_EQ(c.ok, Parser()->Expect(text, pos, c.expected, c.ignoreCase)) << c.text;
    EXPECT_EQ(c.endPos, pos) << c.text;
  }
  VString text("Ab");
  unsigned pos = 0;
  // The single-character form follows the same rules: 'a' matches 'A' and moves to 1, then 'B'
  // against 'b' fails and stays there.
  EXPECT_TRUE(Parser()->Expect(text, pos, 'a', true));
  EXPECT_FALSE(Parser()->Expect(text, pos, 'B', false));
  EXPECT_EQ(1u, pos);
}

// The quotes are dropped but backslashes stay in the content, so unescaping is left to the caller.
// Unlike Parse, an empty result is a success here: two quotes end at 2.
TEST(VParserTest, QuotedStringGivesItsContentAsWritten) {
  struct Case {
    std::string text;
    bool ok;
    std::string out;
    unsigned endPos;
  };
  const Case cases[] = {
      {"\"a b\"", true, "a b", 5},
      {" \"a b\"", true, "a b", 6},
      {"\"a b", false, "", 0},
      {"a b\"", false, "", 0},
      {"\"\"x", true, "", 2},
      {"\"say \\\"hi\\\"\" rest", true, "say \\\"hi\\\"", 12},
      {"\"caf\xC3\xA9\"", true, "caf\xC3\xA9", 7},
      {"\"a\r\n b\"", true, "a\r\n b", 7},
      {"\"a\r\nb\"", false, "", 0},
  };
  for (const Case& c : cases) {
    VString text = Bytes(c.text);
    VString out("untouched");
    unsigned pos = 0;
    EXPECT_EQ(c.ok, Parser()->ParseQuotedString(text, pos, out)) << c.text;
    EXPECT_EQ(c.ok ? c.out : "untouched", Str(out)) << c.text;
    EXPECT_EQ(c.endPos, pos) << c.text;
  }
}

// One position runs through the whole header: Parse takes the scheme and stops on the blank at 6,
// then ParsePair skips the blanks, commas and semicolons before each name.
TEST(VParserTest, ParsePairWalksADigestChallenge) {
  VString challenge(
      "Digest realm=\"ims.mnc001.mcc001.3gppnetwork.org\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",qop=\"auth,auth-int\", "
      "algorithm=AKAv1-MD5;opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", stale=FALSE, domain=\"\"");
  unsigned pos = 0;
  VString scheme;
  ASSERT_TRUE(Parser()->Parse(challenge, pos, scheme, VString(Parser()->Token()), false, false,
                              false, 0, 0xFFFFFFFFu));
  EXPECT_EQ("Digest", Str(scheme));
  std::vector<std::pair<std::string, std::string>> got;
  // Both strings are reused between rounds, so the empty domain value must overwrite the FALSE
  // left by the pair before it.
  VString name, value;
  while (Parser()->ParsePair(challenge, pos, name, value)) got.emplace_back(Str(name), Str(value));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"realm", "ims.mnc001.mcc001.3gppnetwork.org"},
      {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
      {"qop", "auth,auth-int"},
      {"algorithm", "AKAv1-MD5"},
      {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"},
      {"stale", "FALSE"},
      {"domain", ""},
  };
  EXPECT_EQ(want, got);
  // The call that ends the loop must not move the position, otherwise it could not be told from a
  // parse that stopped early.
  EXPECT_EQ(static_cast<unsigned>(challenge.GetLength()), pos);
}

// A call stops right behind its value and leaves the separator to the next one: the first pair
// ends at 11 on the comma, the second starts there and ends at 22.
TEST(VParserTest, ParsePairItemsAndFailures) {
  struct Case {
    const char* text;
    unsigned pos;
    bool ok;
    const char* name;
    const char* value;
    unsigned endPos;
  };
  // The name keeps its trailing blank, and a blank directly after the equals sign gives an empty
  // value, so "a = 1" ends at 3. A second equals sign also ends an unquoted value. Quotes inside
  // an unquoted value are plain characters, while a quoted value runs to the next quote, even one
  // behind a backslash. A text of nothing but separators fails with the position back at 0.
  const Case cases[] = {
      {"realm=\"x y\", nonce=abc", 0, true, "realm", "x y", 11},
      {"realm=\"x y\", nonce=abc", 11, true, "nonce", "abc", 22},
      {"realm=\"x y\", nonce=abc", 22, false, "-", "-", 22},
      {"a = 1", 0, true, "a ", "", 3},
      {"expires=3600;q=1", 0, true, "expires", "3600", 12},
      {" ,; \r\n", 0, false, "-", "-", 0},
      {"novalue", 0, false, "-", "-", 0},
      {"x=a\\\"b\"", 0, true, "x", "a\\\"b\"", 7},
      {"x=\"a\\\"b\"", 0, true, "x", "a\\", 6},
      {"k=v=w", 0, true, "k", "v", 3},
  };
  for (const Case& c : cases) {
    VString name("-"), value("-");
    unsigned pos = c.pos;
    EXPECT_EQ(c.ok, Parser()->ParsePair(VString(c.text), pos, name, value)) << c.text;
    EXPECT_EQ(c.name, Str(name)) << c.text;
    EXPECT_EQ(c.value, Str(value)) << c.text;
    EXPECT_EQ(c.endPos, pos) << c.text;
  }
}

// The name is stored before the value is scanned, so this failure leaves a new name beside the old
// value. Callers must look at the result before using either.
TEST(VParserTest, ParsePairWithoutClosingQuoteLogsAndFails) {
  // The counts below are exact, so lines from earlier tests have to go first.
  qxplatform::LogCaptureClear();
  VString name, value("kept");
  unsigned pos = 0;
  EXPECT_FALSE(Parser()->ParsePair(VString("nonce=\"abc"), pos, name, value));
  EXPECT_EQ("nonce", Str(name));
  EXPECT_EQ("kept", Str(value));
  EXPECT_EQ(0u, pos);
  EXPECT_EQ(1u, basetest::LinesContaining("TsZIDAZIZ", "can't find quoted pair").size());
  EXPECT_EQ(1u, basetest::LinesContaining("TsZIDAZIZ", "ParsePair(), VParser.cpp(").size());
}

// Split handles one line and then steps over its line end, so 11 characters followed by CRLF end
// at 13. An unquoted value keeps its leading blank; a quoted one loses its quotes and whatever
// follows them on the line. Leading white space stays skipped even on failure, which is why "  kv"
// ends at 2.
TEST(VParserTest, SplitCutsOneLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* separator;
    bool ok;
    const char* name;
    const char* value;
    unsigned endPos;
  };
  const Case cases[] = {
      {"one line", "Name: Value", ":", true, "Name", " Value", 11},
      {"next line follows", "Name: Value\r\nNext", ":", true, "Name", " Value", 13},
      {"leading white space", "  k=v", "=", true, "k", "v", 5},
      {"quoted value", "k= \"a b\" tail\r\nx", "=", true, "k", "a b", 15},
      {"long separator", "k::v", "::", true, "k", "v", 4},
      {"separator missing", "  kv", "=", false, "-", "-", 2},
      {"separator after the line end", "a\r\nb=c", "=", false, "-", "-", 0},
  };
  for (const Case& c : cases) {
    VString name("-"), value("-");
    unsigned pos = 0;
    EXPECT_EQ(c.ok, Parser()->Split(VString(c.text), pos, c.separator, name, value)) << c.what;
    EXPECT_EQ(c.name, Str(name)) << c.what;
    EXPECT_EQ(c.value, Str(value)) << c.what;
    EXPECT_EQ(c.endPos, pos) << c.what;
  }
}

TEST(VParserTest, SplitRefusalsAreLogged) {
  struct Case {
    const char* text;
    const char* separator;
    const char* line;
  };
  // The messages are matched letter for letter, spelling included, so a changed wording in the log
  // must be changed here too.
  const Case cases[] = {
      {"a=b", nullptr, "<Bad Param> (seperator), ret:0(0x0)"},
      {"a=b", "", "serator length is 0"},
      {"a\r\nb=c", "=", "seperator string after CRLF"},
  };
  for (const Case& c : cases) {
    // Cleared for every row, so that the count of one belongs to this call alone.
    qxplatform::LogCaptureClear();
    VString name, value;
    unsigned pos = 0;
    EXPECT_FALSE(Parser()->Split(VString(c.text), pos, c.separator, name, value)) << c.line;
    EXPECT_EQ(1u, basetest::LinesContaining("TsZIDAZIZ", c.line).size()) << c.line;
  }
}

// How the stack checks a User-Agent value: its class, quoted pairs and UTF-8 until stuck.
bool AcceptsUserAgent(const std::string& value) {
  IVParser* p = Parser();
  VString cls = VString(p->Token()) + " /()";
  VString text = Bytes(value);
  unsigned pos = 0;
  // Three scanners take turns, and their results are ignored because the position alone tells
  // whether anything matched. A round without movement ends the loop. For the text with caf, a
  // two-byte character, a blank, an escaped quote and x, the position goes 3, 5, 6, 8, 9.
  for (;;) {
    unsigned before = pos;
    VString out;
    p->Parse(text, pos, out, cls, false, false, false, 0, 0xFFFFFFFFu);
    p->QuotedPair(text, pos);
    p->Utf8NonAscii(text, pos);
    if (pos == before) break;
  }
  // Stopping short of the end means that some byte fits none of the scanners. The value cut after
  // 0xC3 stops at 3 of 4.
  return pos == static_cast<unsigned>(text.GetLength());
}

TEST(VParserTest, UserAgentLoopAcceptsOnlyWhatTheScannersCover) {
  EXPECT_TRUE(AcceptsUserAgent("Tovra/1.0 (Android 9)"));
  EXPECT_TRUE(AcceptsUserAgent("caf\xC3\xA9 \\\"x"));
  EXPECT_FALSE(AcceptsUserAgent("bad\x01value"));
  EXPECT_FALSE(AcceptsUserAgent("cut\xC3"));
}

}  // namespace
