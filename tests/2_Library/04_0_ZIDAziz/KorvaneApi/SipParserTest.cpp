/*
 * Drives the SIP parser through short texts and checks its answer, the value it hands out and the
 * place where the cursor stops. Most tests are tables: a row names a text, the expected result and
 * the rest left unread, and a Cursor holds the text together with a parser reading it. Where a
 * fast reader exists beside a general one, both read the same texts and must agree; PlainLwsEnd
 * and DisplayNameReading supply what is compared. FakeCache takes the place of an object cache to
 * count and refuse requests, and RunOp feeds one numbered operation at a time to the last test,
 * which checks that the text stays unchanged. The log capture and the list of local addresses
 * outlive a single parser, so tests that depend on them reset them first.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CSipParser.h"
#include "KorvaneApi/CSipUserInfo.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipObjectCache.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::Cursor;
using korvanetest::LoggedBy;

// Fixture shared by all the tests here. It holds no parser of its own; a test makes its parser or
// Cursor locally, so no cursor position carries over from one test to the next.
class SipParserTest : public ::testing::Test {
 protected:
  // The log checks look at what has been captured so far. Without this clearing, a message logged
  // during an earlier test could satisfy or break a check in a later one.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

// ---- buffer and cursor ----

TEST_F(SipParserTest, PutBufferSkipsLeadingWhiteSpaceAndFoldedLineEnds) {
  // Two spaces, then CR LF with a tab behind it, which is a fold and so white space as well. The
  // cursor therefore starts at "INVITE" before any read is made, while the CR LF at the end stays
  // in the text.
  Cursor c("  \r\n\tINVITE sip:a@b SIP/2.0\r\n");
  EXPECT_EQ(c.Rest(), "INVITE sip:a@b SIP/2.0\r\n");
}

// Covers a NUL that lies inside the given length: the parser must treat it as the end of the text
// and never reach "cd".
TEST_F(SipParserTest, PutBufferStopsAtAnEarlierNulWhenAskedTo) {
  // The explicit 5 keeps the bytes behind the NUL; built from the bare literal, the string would
  // stop at "ab".
  std::string text("ab\0cd", 5);
  std::vector<char> buffer(text.begin(), text.end());
  // This NUL lies behind the five bytes announced to put_Buffer, so the end that is found below
  // has to be the earlier one, at index 2.
  buffer.push_back('\0');
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  parser->put_Buffer(buffer.data(), 5, true);
  VString line;
  ASSERT_TRUE(parser->get_Line(line));
  EXPECT_STREQ(line.GetConstData(), "ab");
  // With "ab" read, the cursor stands on the inner NUL, and the parser answers as it does at the
  // end of a text.
  EXPECT_TRUE(parser->Expect('\0'));
  EXPECT_FALSE(korvanetest::AssertLogged("*p == NULL"));
}

TEST_F(SipParserTest, PutBufferReadsNothingBehindTheLengthItIsGiven) {
  // A heap block of exactly the text: AddressSanitizer sees any read behind it.
  std::unique_ptr<char[]> buffer(new char[6]);
  // Six bytes without a terminating NUL, so the end can be known from the length alone.
  memcpy(buffer.get(), "abc de", 6);
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  parser->put_Buffer(buffer.get(), 6, true);
  EXPECT_FALSE(korvanetest::AssertLogged("*p == NULL"));
  ASSERT_TRUE(parser->ExpectToken("abc"));
  VRefPtr<ISipMethod> method;
  // The name "de" runs up to the last byte of the block. The reader has to stop because the length
  // is used up, since no byte behind it would end the name.
  ASSERT_TRUE(parser->get_SipMethod(&method));
  EXPECT_STREQ(method->c_str(), "de");
  EXPECT_TRUE(parser->Expect('\0'));
  // Also rules out a reader that puts a NUL into the caller's text for a moment and leaves it
  // there.
  EXPECT_EQ(memcmp(buffer.get(), "abc de", 6), 0);
}

TEST_F(SipParserTest, GetBufferSkipsWhiteSpaceWhileGetCurrentBufferDoesNot) {
  Cursor c("a  \r\n b");
  // put_Buffer skips white space at the start, so the blanks under test are placed behind an "a"
  // that is consumed first. Many tests below do the same with "a" or "|".
  ASSERT_TRUE(c->Expect('a'));
  char* at = nullptr;
  ASSERT_TRUE(c->get_CurrentBuffer(&at));
  EXPECT_EQ(c.Rest(), "  \r\n b");
  // From offset 1 this steps over two spaces and the fold CR LF SP and lands on "b".
  // get_CurrentBuffer just before reported the place without moving.
  ASSERT_TRUE(c->get_Buffer(&at));
  EXPECT_EQ(c.Rest(), "b");
  EXPECT_EQ(*at, 'b');
  // Starts at a value other than 0, so that the 0 checked below proves get_Error wrote its answer.
  uint32_t error = 7;
  c->get_Error(&error);
  EXPECT_EQ(error, 0u);
}

// put_Buffer is never called here. The end can be expected, yet reads that need at least one byte
// fail, and get_SipUserInfo answers with a null pointer instead of an empty object.
TEST_F(SipParserTest, AParserWithoutTextSeesOnlyTheEnd) {
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  VString text;
  EXPECT_TRUE(parser->Expect('\0'));
  EXPECT_FALSE(parser->get_Line(text));
  EXPECT_FALSE(parser->get_CRLF());
  EXPECT_FALSE(parser->get_Token(text));
  EXPECT_FALSE(parser->get_QuotedString(text));
  EXPECT_FALSE(parser->get_HierPart(text));
  EXPECT_EQ(parser->get_SipUserInfo(), nullptr);
}

// ---- expectations ----

TEST_F(SipParserTest, ExpectTokenComparesTheWholeTokenWithLetterCase) {
  // The rest column matters most in the rows that fail: a token that doesn't match must leave the
  // cursor where it was, so that the caller can try another reading of the same bytes.
  struct Case {
    const char* text;
    const char* token;
    bool found;
    const char* rest;
  };
  // The whole run of token characters is compared, not a prefix. In "SIPS/2.0" the run is "SIPS",
  // and in "2.0.1" it is "2.0.1" because a dot is a token character. "SIP/2.0" matches since "/"
  // ends the run after "SIP". "a b" can't match even itself, as no run contains a space.
  const Case cases[] = {
      {"SIP/2.0", "SIP", true, "/2.0"},  {"sip/2.0", "SIP", false, "sip/2.0"},
      {"SIPS/2.0", "SIP", false, "SIPS/2.0"}, {"  SIP", "SIP", true, ""},
      {"SI", "SIP", false, "SI"},        {"/", "SIP", false, "/"},
      {"2.0\r\n", "2.0", true, "\r\n"},
      // The token must end where the text does, and a text that is no token never matches.
      {"SIP-2", "SIP", false, "SIP-2"},  {"2.0.1", "2.0", false, "2.0.1"},
      {"a b", "a b", false, "a b"},      {"x", "", false, "x"},
      {" \r\n SIP", "SIP", true, ""},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    EXPECT_EQ(c->ExpectToken(k.token), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

// Expecting NUL is a question about the end, not a read. It fails while "x" is unread, then
// succeeds twice at offset 2, the length of the text, without moving further.
TEST_F(SipParserTest, ExpectConsumesItsCharacterButNeverTheEnd) {
  Cursor c(":x");
  EXPECT_FALSE(c->Expect('x'));
  EXPECT_TRUE(c->Expect(':'));
  EXPECT_FALSE(c->Expect('\0'));
  EXPECT_TRUE(c->Expect('x'));
  EXPECT_TRUE(c->Expect('\0'));
  EXPECT_TRUE(c->Expect('\0'));
  EXPECT_EQ(c.Offset(), 2);
}

TEST_F(SipParserTest, ExpectSeparatorTakesLwsOnEitherSideButNoLineEnd) {
  // SWS around a separator (RFC 3261 section 25.1): SP, HT and folds of CR LF, LF or a lone CR,
  // on either side. A line end no fold carries on ends the header line: it is never taken.
  // Each text is read behind its first byte "a", which put_Buffer would not skip.
  struct Case {
    // When the separator is missing, the white space in front of it must be given back too: "a x"
    // leaves " x", not "x". A row of "a; \r\nx" shows the other edge: the space behind ";" is
    // taken, but CR LF with "x" behind it is a real line end and stays.
    const char* text;
    char separator;
    bool found;
    const char* rest;
  } cases[] = {
      {"a;x", ';', true, "x"},
      {"a ; x", ';', true, "x"},
      {"a\t/\t\tx", '/', true, "x"},
      {"a  \r\n ;\r\n\tx", ';', true, "x"},
      {"a\n /\n x", '/', true, "x"},
      {"a\r ;\r\tx", ';', true, "x"},
      {"a\r\n\t \r\n ; \r\n  \t x", ';', true, "x"},
      {"a; \r\nx", ';', true, "\r\nx"},
      {"a;\r\n", ';', true, "\r\n"},
      {"a ;", ';', true, ""},
      {"a;", ';', true, ""},
      {"a; ", ';', true, ""},
      {"a ;\r\n ", ';', true, ""},
      {"a \r\n;x", ';', false, " \r\n;x"},
      {"a\r\r ;x", ';', false, "\r\r ;x"},
      {"a\n\n ;x", ';', false, "\n\n ;x"},
      {"a  \r\n ,x", ';', false, "  \r\n ,x"},
      {"a x", ';', false, " x"},
      {"a  ", ';', false, "  "},
      {"a \r\n ", ';', false, " \r\n "},
      {"a\r", ';', false, "\r"},
      {"a", ';', false, ""},
      {"a ;x", '\0', false, " ;x"},
  };
  for (const Case& k : cases) {
    // Each row runs through both readers, the general ExpectSeparator and the Separator member of
    // CSipParser, with a new Cursor for each so that neither starts where the other stopped.
    for (bool inlined : {false, true}) {
      Cursor c(k.text);
      ASSERT_TRUE(c->Expect('a')) << k.text;
      // Own leads from the interface pointer to the CSipParser behind it, which is what the
      // Separator call below needs. The check for null comes first because that pointer is used at
      // once.
      CSipParser* own = CSipParser::Own(c.Get());
      ASSERT_NE(own, nullptr);
      bool found = inlined ? own->Separator(k.separator) : c->ExpectSeparator(k.separator);
      EXPECT_EQ(found, k.found) << k.text << (inlined ? " (inline)" : "");
      EXPECT_EQ(c.Rest(), k.rest) << k.text << (inlined ? " (inline)" : "");
    }
  }
}

// LWS (RFC 3261 section 25.1) read the plain way, for the readers to be held against: SP and
// HT, and a line end (CR LF, a lone LF or CR) only with SP or HT behind it.
size_t PlainLwsEnd(const std::string& text, size_t at) {
  // Each round takes one run of blanks and at most one fold. For "a \r\n x" from 1: the space
  // moves at to 2, CR LF moves end to 4, text[4] is a blank, so at becomes 5; the next round finds
  // "x" and returns 5.
  for (;;) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // end looks ahead while at stays in front of the line end. CR and LF are each optional and
    // tested in this order, so CR LF counts as one line end and LF CR as two.
    size_t end = at;
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    // Three cases return the place before the line end: there was none (end == at), the text stops
    // behind it, or the byte behind it is no blank. In "\r\n\r\n x" the second CR stands where a
    // blank is needed, so nothing is skipped.
    if (end == at || end >= text.size() || (text[end] != ' ' && text[end] != '\t')) return at;
    // Steps over the blank that proved the fold as well; further blanks and folds are left to the
    // next round.
    at = end + 1;
  }
}

// Every text of up to six bytes of SP, HT, CR, LF, ";" and "x", behind an "a": the inline
// separator, the general one, the plain LWS skip and LwsEnd each answer as the plain reading.
// The inline separator takes another way for a separator that is an LWS byte itself: it must
// answer as the general one there too.
TEST_F(SipParserTest, LwsReadersAnswerAsThePlainReadingOverEveryShortText) {
  const char bytes[] = {' ', '\t', '\r', '\n', ';', 'x'};
  const size_t kinds = sizeof bytes;
  // Counted as the loops run and compared with the expected total at the end, so a loop that ends
  // early can't pass unnoticed.
  size_t compared = 0;
  for (size_t length = 0; length <= 6; ++length) {
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= kinds;
    for (size_t n = 0; n < count; ++n) {
      std::string text = "a";
      // Reads n as a number in base 6, lowest digit first, with one digit choosing one byte. For
      // length 2 and n = 10 the digits are 4 and 1, which gives "a", ";", tab. Counting n through
      // 6 to the power of length therefore makes each text of that length once.
      for (size_t i = 0, m = n; i < length; ++i, m /= kinds) text += bytes[m % kinds];
      const std::string shown = testing::PrintToString(text);
      size_t lws = PlainLwsEnd(text, 1);
      bool found = lws < text.size() && text[lws] == ';';
      // After a match the white space behind the separator is gone as well. Without one nothing
      // may be consumed, so the rest begins right behind the "a", blanks included.
      std::string rest = found ? text.substr(PlainLwsEnd(text, lws + 1)) : text.substr(1);
      // Readers 0 and 1 are the two separator readers looking for ";", 2 is get_Buffer, 3 is
      // LwsEnd, and 4 and 5 ask for a space and a tab as the separator.
      for (int reader = 0; reader < 6; ++reader) {
        Cursor c(text);
        ASSERT_TRUE(c->Expect('a'));
        CSipParser* own = CSipParser::Own(c.Get());
        ASSERT_NE(own, nullptr);
        if (reader < 2) {
          bool read = reader == 0 ? own->Separator(';') : c->ExpectSeparator(';');
          ASSERT_EQ(read, found) << shown << " reader " << reader;
          ASSERT_EQ(c.Rest(), rest) << shown << " reader " << reader;
        } else if (reader == 2) {
          char* at = nullptr;
          ASSERT_TRUE(c->get_Buffer(&at));
          ASSERT_EQ(c.Rest(), text.substr(lws)) << shown;
        } else if (reader == 3) {
          const char* from = own->Position();
          // lws is an index into the whole text, while from already points behind the "a", hence
          // the 1 taken off.
          ASSERT_EQ(own->LwsEnd(from) - from, static_cast<long>(lws - 1)) << shown;
        } else {
          const char separator = reader == 4 ? ' ' : '\t';
          Cursor general(text);
          // For a blank as separator the expected answer comes from the general reader on a second
          // Cursor, not from PlainLwsEnd, which would swallow the very separator being looked for.
          ASSERT_TRUE(general->Expect('a'));
          bool read = own->Separator(separator);
          ASSERT_EQ(read, general->ExpectSeparator(separator)) << shown << " reader " << reader;
          ASSERT_EQ(c.Rest(), general.Rest()) << shown << " reader " << reader;
        }
        ++compared;
      }
    }
  }
  // Six readers over 1 + 6 + 36 + ... + 46656 = 55987 texts, 335922 comparisons in all. Another
  // byte in the list, a greater length or a new reader changes this number.
  EXPECT_EQ(compared, 6u * (1 + 6 + 36 + 216 + 1296 + 7776 + 46656));
}

TEST_F(SipParserTest, ExpectBoundaryReadsTheWholeBoundaryRun) {
  struct Case {
    const char* text;
    const char* boundary;
    bool found;
    const char* rest;
  };
  // A match needs the run of boundary characters to end where the expected boundary ends. Space
  // and "-" belong to the run, so "simple boundary--" is longer than "simple boundary" and is
  // refused whole; ";" and CR end it.
  const Case cases[] = {
      {"++\r\n", "++", true, "\r\n"},
      {"simple boundary--", "simple boundary", false, "simple boundary--"},
      {"abc;x", "abc", true, ";x"},
      {"abc", "ab", false, "abc"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    EXPECT_EQ(c->ExpectBoundary(k.boundary), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

// ---- line ends and lines ----

TEST_F(SipParserTest, GetCRLFTakesEveryKindOfLineEndButNotAFold) {
  // Failure here doesn't mean an unmoved cursor. For "\r\n x" the answer is false because the line
  // end is a fold, and the fold is consumed as white space, leaving "x".
  struct Case {
    const char* text;
    bool found;
    const char* rest;
  };
  const Case cases[] = {
      {"\r\nX", true, "X"},       {"\rX", true, "X"},          {"\nX", true, "X"},
      {"  \t\r\nX", true, "X"},   {"\r\n\r\nX", true, "\r\nX"}, {"\n\rX", true, "\rX"},
      {"\r\n x", false, "x"},     {"\n\tx", false, "x"},        {"\r x", false, "x"},
      {"x\r\n", false, "x\r\n"},  {"", false, ""},
      // The text's last bytes.
      {"\r\n", true, ""},         {"\n", true, ""},            {"\r", true, ""},
      {"\n\n", true, "\n"},        {"\r\r", true, "\r"},        {"\n ", false, ""},
      {"\r\n\t", false, ""},
  };
  for (const Case& k : cases) {
    // The bar stands in front so that put_Buffer doesn't skip the blanks and line ends under test
    // before get_CRLF sees them.
    Cursor c(std::string("|") + k.text);
    ASSERT_TRUE(c->Expect('|'));
    EXPECT_EQ(c->get_CRLF(), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetCRLFWithWSPDoesNotFold) {
  struct Case {
    const char* text;
    bool found;
    const char* rest;
  };
  // The row " \t\r\n x" succeeds and leaves " x", where get_CRLF would see a fold and refuse. When
  // there is no line end at all, the blanks are given back, as "  x" shows.
  const Case cases[] = {
      {" \t\r\n x", true, " x"}, {"\rx", true, "x"}, {"\n", true, ""}, {"  x", false, "  x"},
  };
  for (const Case& k : cases) {
    Cursor c(std::string("|") + k.text);
    ASSERT_TRUE(c->Expect('|'));
    EXPECT_EQ(c->get_CRLFWithWSP(), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetLineStopsBeforeTheLineEnd) {
  struct Case {
    const char* text;
    bool found;
    const char* line;
    const char* rest;
  };
  // An empty line and the end of the text are told apart by the answer: at "\r\n" the read
  // succeeds with an empty line, at the end it fails. The line end itself stays unread in all
  // rows, so a caller must take it separately before reading the next line.
  const Case cases[] = {
      {"  abc def\r\nX", true, "abc def", "\r\nX"},
      {"abc\rX", true, "abc", "\rX"},
      {"abc\nX", true, "abc", "\nX"},
      {"\r\nX", true, "", "\r\nX"},
      {"abc", true, "abc", ""},
      {"", false, "", ""},
  };
  for (const Case& k : cases) {
    Cursor c(std::string("|") + k.text);
    ASSERT_TRUE(c->Expect('|'));
    VString line;
    EXPECT_EQ(c->get_Line(line), k.found) << k.text;
    EXPECT_STREQ(line.GetConstData(), k.line) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

// ReadFoldedLine against get_Line read again while ContinuesLine says a folded line carries the
// value on, the lines joined with one space: the same text and the same cursor for values of
// every fold shape, and joined lengths on both sides of the 256 bytes a short value is
// gathered in.
TEST_F(SipParserTest, FoldedLinesReadAtOnceGiveWhatGetLineAfterGetLineGives) {
  using namespace std::string_literals;
  // The suffix s on the literal keeps the NUL and what follows it in the string; a plain literal
  // would be cut off there.
  std::vector<std::string> texts = {
      "abc\r\nX: y",
      "abc\r\n b\r\nX: y",
      "abc\n\tb\n  c\nX: y",
      "abc\r b\rX: y",
      "a \r\n \r\n b \r\nX",
      "a\r\n\t\r\n",
      "a\r\n ",
      "a\r\n \r\n",
      "a\r\n b",
      "  lead\r\n  \t more  \r\n\r\nbody",
      "a\r\n b\0c\r\n d\r\nX"s,
      "a\r\n\r\n b",
      "\r\n b",
  };
  // One fold: joined lengths 250..262 (the first line, a space, the second line).
  for (size_t n = 248; n <= 260; ++n) {
    // The first line gives n bytes, the join one space and "bc" two more, so the joined value has
    // n + 3 bytes. With n = 253 it is exactly 256, and the values of n around it fall on either
    // side.
    texts.push_back(std::string(n, 'a') + "\r\n " + "bc" + "\r\nX: y");
  }
  // Many short folds, and a long value of many folds.
  std::string many = "v";
  for (int i = 0; i < 40; ++i) many += "\r\n\tw" + std::to_string(i);
  texts.push_back(many + "\r\nX: y");
  std::string longer = std::string(300, 'q');
  // Five continuation lines of 100 bytes, each joined with a space, bring 300 bytes to 805. These
  // folds use a lone LF, where the previous text uses CR LF with a tab.
  for (int i = 0; i < 5; ++i) longer += "\n " + std::string(100, static_cast<char>('r' + i));
  texts.push_back(longer + "\n");
  for (const std::string& text : texts) {
    Cursor fast(text, true);
    CSipParser* own = CSipParser::Own(fast.Get());
    ASSERT_NE(own, nullptr);
    // Starts with old text, so a ReadFoldedLine that appended to its argument instead of replacing
    // it would show up in the comparison.
    VString joined("old");
    bool read = own->ReadFoldedLine(joined);
    Cursor general(text, true);
    std::string want;
    VString line;
    bool wantRead = general->get_Line(line);
    if (wantRead) {
      want.assign(line.GetConstData(), static_cast<size_t>(line.GetLength()));
      // ContinuesLine has to be asked before each further get_Line. A plain line end leaves the
      // cursor in front of the next header, whose line must not be joined to this value.
      while (CSipParser::Own(general.Get())->ContinuesLine()) {
        ASSERT_TRUE(general->get_Line(line)) << text;
        want += ' ';
        want.append(line.GetConstData(), static_cast<size_t>(line.GetLength()));
      }
    }
    EXPECT_EQ(read, wantRead) << text;
    // The text is compared just when the read succeeded; after a failure nothing is demanded of
    // joined. The cursor is compared in both cases.
    if (wantRead) {
      EXPECT_EQ(std::string(joined.GetConstData(), static_cast<size_t>(joined.GetLength())), want)
          << text;
    }
    EXPECT_EQ(fast.Offset(), general.Offset()) << text;
  }
}

TEST_F(SipParserTest, GetLineWithoutModificationKeepsLeadingWhiteSpace) {
  // The two spaces behind the bar are part of the result here. get_Line would drop them, as its
  // own table shows.
  Cursor c("|  abc\r\n");
  ASSERT_TRUE(c->Expect('|'));
  VString line;
  ASSERT_TRUE(c->get_LineWithoutModification(line));
  EXPECT_STREQ(line.GetConstData(), "  abc");
}

// ---- quoted strings and comments ----

TEST_F(SipParserTest, GetQuotedStringKeepsQuotesAndBackslashesAndSkipsTheWhiteSpaceAfter) {
  // The value keeps the surrounding quotes and the backslashes as they stand in the text; turning
  // quoted-pairs into their bytes is left to the reader of display names. On failure the value
  // stays empty and the cursor stays at the opening quote.
  struct Case {
    const char* text;
    bool found;
    const char* value;
    const char* rest;
  };
  // A backslash protects the byte behind it, so \" doesn't close the string, while in \\" the
  // backslashes pair up and the quote does. Two things a backslash can't do: stand as the last
  // byte of the text, or carry the string over a line end that is no fold.
  const Case cases[] = {
      {"\"abc\" <x>", true, "\"abc\"", "<x>"},
      {"  \"a\\\"b\" x", true, "\"a\\\"b\"", "x"},
      {"\"\"", true, "\"\"", ""},
      {"\"a\\\\\"b", true, "\"a\\\\\"", "b"},
      {"\"folded\r\n line\"x", true, "\"folded\r\n line\"", "x"},
      {"\"tab\n\tfold\";", true, "\"tab\n\tfold\"", ";"},
      {"abc", false, "", "abc"},
      {"\"open", false, "", "\"open"},
      {"\"open\\", false, "", "\"open\\"},
      // A line end that is not a fold ends the header line: the string is refused there
      // instead of swallowing the next header.
      {"\"evil\r\nVia: x\"", false, "", "\"evil\r\nVia: x\""},
      {"\"evil\nTo: x\"", false, "", "\"evil\nTo: x\""},
      {"\"evil\rTo: x\"", false, "", "\"evil\rTo: x\""},
      {"\"evil\\\r\nVia: x\"", false, "", "\"evil\\\r\nVia: x\""},
      {"\"evil\\\nVia: x\"", false, "", "\"evil\\\nVia: x\""},
      {"\"end\r\n", false, "", "\"end\r\n"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VString value;
    EXPECT_EQ(c->get_QuotedString(value), k.found) << k.text;
    EXPECT_STREQ(value.GetConstData(), k.value) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetCommentCopiesNestedCommentsAndQuotedParentheses) {
  struct Case {
    const char* text;
    bool found;
    const char* comment;
    const char* rest;
  };
  // In "(a (b) \"c)\" d)" the depth goes 1, 2, 1, the ")" inside the quotes doesn't count, and the
  // last ")" brings it to 0. For the same reason "(a \"b)" never closes. Blanks behind the comment
  // stay unread, unlike those behind a quoted string.
  const Case cases[] = {
      {"(a (b) \"c)\" d) rest", true, "(a (b) \"c)\" d)", " rest"},
      {"()", true, "()", ""},
      {"(folded\r\n line)x", true, "(folded\r\n line)", "x"},
      {"(abc", false, nullptr, "(abc"},
      {"(a \"b)", false, nullptr, "(a \"b)"},
      {"abc", false, nullptr, "abc"},
      {"(a\r\nVia: x)", false, nullptr, "(a\r\nVia: x)"},
      {"(a \"b\r\nVia: x\")", false, nullptr, "(a \"b\r\nVia: x\")"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    const char* comment = nullptr;
    EXPECT_EQ(c->get_Comment(&comment), k.found) << k.text;
    if (k.comment) {
      ASSERT_NE(comment, nullptr) << k.text;
      EXPECT_STREQ(comment, k.comment);
      // The comment is a copy that the caller owns and must give back with V_Free; the const_cast
      // is needed because it is handed out as const char*.
      V_Free(const_cast<char*>(comment));
    } else {
      EXPECT_EQ(comment, nullptr) << k.text;
    }
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
  Cursor skip("(a) b");
  // Without an out-parameter the comment is stepped over and there is nothing to free. Several
  // readers below accept null in the same way.
  EXPECT_TRUE(skip->get_Comment(nullptr));
  EXPECT_EQ(skip.Rest(), " b");
}

TEST_F(SipParserTest, GetDisplayNameReadsQuotedOrTokenNamesButNotABareUri) {
  struct Case {
    const char* text;
    bool found;
    const char* name;
    const char* rest;
  };
  // An unquoted name counts when "<" follows it, so "Bob" alone and "sip:alice@host" are refused
  // with nothing consumed. Inside such a name a fold becomes one space while two plain spaces stay
  // two, and the blanks before "<" are dropped.
  const Case cases[] = {
      // A quoted-string: quoted-pairs give their byte, percent signs stand for themselves.
      {"\"Alice%20Smith\" <sip:a@b>", true, "Alice%20Smith", "<sip:a@b>"},
      {"\"A \\\"q\\\"\"<sip:a@b>", true, "A \"q\"", "<sip:a@b>"},
      {"\"back\\\\slash\" <sip:a@b>", true, "back\\slash", "<sip:a@b>"},
      {"Bob\r\n Smith <sip:b@c>", true, "Bob Smith", "<sip:b@c>"},
      {"Bob  Smith  <sip:b@c>", true, "Bob  Smith", "<sip:b@c>"},
      {"Bob\t<sip:b@c>", true, "Bob", "<sip:b@c>"},
      {"sip:alice@host", false, "", "sip:alice@host"},
      {"tel:+123", false, "", "tel:+123"},
      {"Bob", false, "", "Bob"},
      {"<sip:a@b>", false, "", "<sip:a@b>"},
      {"\"open\r\nTo: x\" <sip:a@b>", false, "", "\"open\r\nTo: x\" <sip:a@b>"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VString name;
    EXPECT_EQ(c->get_DisplayName(name), k.found) << k.text;
    EXPECT_STREQ(name.GetConstData(), k.name) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

// A display name read into a holder's room (the name-address's reading, which takes short
// quoted names in one pass) answers as the string reading does: the answer, the bytes, the
// cursor. Names on either side of the room's length, quoted-pairs at its edges, line ends, NUL
// bytes and open quotes.
std::string DisplayNameReading(const std::string& text, bool room) {
  // One reading of the text from a new Cursor, by one way or the other. The caller runs it twice
  // and compares the two strings.
  Cursor c(text, true);
  bool found = false;
  std::string name;
  if (room) {
    korvane::UserText held;
    found = CSipParser::Own(c.Get())->ReadDisplayName(held);
    // Copied with the length, not as a C string, so a NUL inside a name takes part in the
    // comparison.
    name.assign(held.GetConstData(), static_cast<size_t>(held.GetLength()));
  } else {
    VString held;
    found = c->get_DisplayName(held);
    name.assign(held.GetConstData(), static_cast<size_t>(held.GetLength()));
  }
  // Answer, bytes and cursor go into one string, so that a single comparison covers all three and
  // a mismatch prints them together. The brackets make blanks at the end of a name visible.
  return (found ? "found [" : "none [") + name + "] at " + std::to_string(c.Offset());
}

TEST_F(SipParserTest, DisplayNameReadIntoTheRoomAnswersAsTheStringReading) {
  std::vector<std::string> texts = {
      "\"J Rosenberg \\\\\\\"\"       <sip:j@h>", "\"Quoted string \\\"\\\"\" <sip:j@h>",
      "\"\" <sip:a@b>", "\"\\\"\" <sip:a@b>", "\"a\\\" <sip:a@b>", "\"a\\", "\"a", "\"",
      "\"a\\\r\n b\" <sip:a@b>", "\"a\r\n b\" <sip:a@b>", "\"a\r\nb\" <sip:a@b>",
      "\"a\\\rb\" <sip:a@b>", "\"a\\\nb\"", "\"a\nb\"", "\"a\rb\"", "\"tab\there\" <sip:a@b>",
      std::string("\"nul\0in\" <sip:a@b>", 18), std::string("\"pair\\\0nul\" <sip:a@b>", 21),
      std::string("\"end\\\0", 6), "\"%41\\%\" <sip:a@b>", "\"\xc3\xa9t\xc3\xa9\" <sip:a@b>",
      "  \"lead\"  \r\n <sip:a@b>", "\"x\"\r\n", "\"x\"", "Bob <sip:b@c>", "\"x\"y",
  };
  // Lengths around the room's 32 bytes, pairs at the start, middle and end.
  for (size_t n = 26; n < 38; ++n) {
    // With a quoted-pair in it, a body of n bytes in the text gives a name of n - 1 bytes. At n =
    // 33 the text is longer than 32 while the name is exactly 32, so a reader that measured one
    // where it needs the other would differ.
    std::string body(n, 'a');
    texts.push_back("\"" + body + "\" <sip:a@b>");
    texts.push_back("\"" + body.substr(0, n - 2) + "\\\"\" <sip:a@b>");
    texts.push_back("\"\\\\" + body.substr(2) + "\" <sip:a@b>");
    texts.push_back("\"" + body.substr(0, n / 2) + "\\x" + body.substr(n / 2 + 2) + "\"");
    // The closing quote is missing, so both ways must give up after reading past the room's length
    // as well as before it.
    texts.push_back("\"" + body);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(DisplayNameReading(text, true), DisplayNameReading(text, false)) << text;
  }
  // Made-up names of the bytes the reading turns on, with a fixed seed.
  const char alphabet[] = "ab \\\"\r\n\t%";
  // The same seed gives the same numbers on each run, so a failing text can be reproduced.
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string text = "\"";
    size_t length = random() % 40;
    // The 1 taken off leaves out the NUL that ends the literal, so the made-up names contain none.
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
    // About one text in four gets no closing part. Such a text may still close by a quote drawn
    // from the alphabet, or stay open.
    if (random() % 4) text += "\" <sip:a@b>";
    ASSERT_EQ(DisplayNameReading(text, true), DisplayNameReading(text, false)) << text;
  }
}

// ---- tokens and words ----

TEST_F(SipParserTest, GetTokenAsTextRefusesAUriScheme) {
  struct Case {
    const char* text;
    bool found;
    const char* token;
    const char* rest;
  };
  // A colon directly behind the token makes it look like a scheme, and the read is refused. In
  // "abc :x" a space lies between, so "abc" is taken.
  const Case cases[] = {
      {"  abc-1.x!%*_+`'~;y", true, "abc-1.x!%*_+`'~", ";y"},
      {"sip:alice@host", false, "", "sip:alice@host"},
      {"abc :x", true, "abc", " :x"},
      {";x", false, "", ";x"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VString token;
    EXPECT_EQ(c->get_Token(token), k.found) << k.text;
    EXPECT_STREQ(token.GetConstData(), k.token) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetTokenAsObjectReadsASchemeAsAToken) {
  // The same kind of text that the string overload refuses: the object overload stops at the colon
  // and doesn't look at what it means.
  Cursor c("sip:alice");
  VRefPtr<ISipToken> token;
  ASSERT_TRUE(c->get_Token(&token));
  EXPECT_STREQ(token->c_str(), "sip");
  EXPECT_EQ(c.Rest(), ":alice");
  Cursor version(" 2.0\r\n");
  VRefPtr<ISipToken> two;
  ASSERT_TRUE(version->get_Token(&two));
  EXPECT_EQ(two->c_enum(), ISipToken::VERSION_2_0);
  EXPECT_TRUE(version->get_CRLF());
}

// A dot is an ordinary token character for the other readers; this one ends there, so that an
// event name and what follows its dot can be read apart. A text that starts with a dot has no name
// in front of it and is refused.
TEST_F(SipParserTest, GetTokenNoDotStopsAtADot) {
  struct Case {
    const char* text;
    bool found;
    const char* token;
    const char* rest;
  };
  const Case cases[] = {
      {"presence.winfo", true, "presence", ".winfo"},
      {".abc", false, "", ".abc"},
      {"refer;id=1", true, "refer", ";id=1"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VRefPtr<ISipToken> token;
    EXPECT_EQ(c->get_TokenNoDot(&token), k.found) << k.text;
    if (k.found) {
      ASSERT_FALSE(token.IsNull());
      EXPECT_STREQ(token->c_str(), k.token);
    }
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetTokenAsNumberReadsDigits) {
  Cursor c(" 123abc");
  uint32_t number = 0;
  ASSERT_TRUE(c->get_Token(&number));
  EXPECT_EQ(number, 123u);
  EXPECT_EQ(c.Rest(), "abc");
  // The cursor is at "abc", where no digit stands. The read fails and leaves the earlier 123 in
  // number.
  EXPECT_FALSE(c->get_Token(&number));
  EXPECT_EQ(number, 123u);
  Cursor skip("42;");
  // get_Token has overloads for several pointer types, so a plain nullptr would be ambiguous; the
  // cast chooses the numeric one.
  EXPECT_TRUE(skip->get_Token(static_cast<uint32_t*>(nullptr)));
  EXPECT_EQ(skip.Rest(), ";");
}

// Numbers of nine digits and fewer cannot pass 32 bits; from ten on each digit is checked:
// the largest 32-bit count is read, one more is refused with nothing consumed, and leading
// zeros do not count against the limit.
TEST_F(SipParserTest, GetTokenAsNumberReadsEveryDigitCountUpTo32Bits) {
  // The last row is 2 to the power of 64 plus 10. A sum that wrapped in 64 bits would end at 10
  // and look valid, so the limit has to be checked while the digits are read, not afterwards.
  struct Case {
    const char* text;
    bool read;
    uint32_t number;
    const char* rest;
  } cases[] = {
      {"7;", true, 7u, ";"},
      {"999999999;", true, 999999999u, ";"},
      {"1000000000;", true, 1000000000u, ";"},
      {"4294967295;", true, 4294967295u, ";"},
      {"4294967296;", false, 0u, "4294967296;"},
      {"9999999999;", false, 0u, "9999999999;"},
      {"00000000000042;", true, 42u, ";"},
      {"000000000;", true, 0u, ";"},
      {"18446744073709551626;", false, 0u, "18446744073709551626;"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    uint32_t number = 0;
    EXPECT_EQ(c->get_Token(&number), k.read) << k.text;
    EXPECT_EQ(number, k.number) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetTokenAsAddressMakesAnAddressOfTheTextsVersion) {
  // The overload with an address holder takes an IPv4 address or a host name alike and stops at
  // the first byte that belongs to neither, here ";" and ">".
  Cursor c("10.0.0.1;received");
  VRefPtr<IVSockAddr> address;
  ASSERT_TRUE(c->get_Token(&address));
  EXPECT_EQ(address->GetInetVersion(), 4);
  EXPECT_STREQ(address->GetAddressString().GetConstData(), "10.0.0.1");
  EXPECT_EQ(c.Rest(), ";received");
  Cursor name("proxy.example.com>");
  VRefPtr<IVSockAddr> host;
  ASSERT_TRUE(name->get_Token(&host));
  EXPECT_STREQ(host->GetAddressString().GetConstData(), "proxy.example.com");
  EXPECT_EQ(name.Rest(), ">");
}

TEST_F(SipParserTest, GetWordTakesTheWordCharacters) {
  Cursor c(" <sip:a/b?c>{x}\"q\" rest");
  VString word;
  ASSERT_TRUE(c->get_Word(word));
  EXPECT_STREQ(word.GetConstData(), "<sip:a/b?c>{x}\"q\"");
  EXPECT_EQ(c.Rest(), " rest");
  // The blank before "rest" is skipped and the word read to the end of the text. The next call
  // finds no word character and fails, as there is no such thing as an empty word.
  EXPECT_TRUE(c->get_Word(word));
  EXPECT_FALSE(c->get_Word(word));
}

// Words are read sixteen bytes a step where sixteen remain: each byte that ends a word (the
// nine printable ones RFC 3261 leaves out, SP, DEL, a byte above 127, a control byte) in the
// first step, at its last byte and in the second; the printable bytes at both ends of the
// range go on.
TEST_F(SipParserTest, WordsEndAtEveryNonWordByteWhereverItLies) {
  const std::string word = "!\"%'()*+-./09:<>?AZ[\\]_`az{}~";  // every kind of word byte
  const char stops[] = {'#', '$', '&', ',', ';', '=', '@', '^', '|', ' ', '\x7f', '\x80', '\xff',
                        '\x1f', '\t'};
  // Index 15 is the last byte of the first step of sixteen and 16 the first byte of the second.
  // word has 29 bytes, so 28 puts the stop byte just before the place where the word would end by
  // itself.
  const size_t places[] = {0, 1, 5, 15, 16, 17, 28};
  for (char stop : stops) {
    for (size_t at : places) {
      // The 36 bytes behind the stop byte keep at least sixteen bytes ahead of the cursor, so the
      // step of sixteen is what gets tested here. They are word characters themselves, so a missed
      // stop byte would read on into them.
      std::string text = word.substr(0, at) + stop + "abcdefghijklmnopqrstuvwxyz0123456789";
      Cursor c(text);
      VString read;
      if (at == 0 && (stop == ' ' || stop == '\t')) {
        // White space before the word is skipped.
        ASSERT_TRUE(c->get_Word(read)) << at;
        EXPECT_STREQ(read.GetConstData(), "abcdefghijklmnopqrstuvwxyz0123456789");
        continue;
      }
      // Any other stop byte in first place leaves a word of no length, which is refused.
      if (at == 0) {
        EXPECT_FALSE(c->get_Word(read)) << static_cast<int>(stop);
        continue;
      }
      ASSERT_TRUE(c->get_Word(read)) << static_cast<int>(stop) << " " << at;
      EXPECT_EQ(std::string(read.GetConstData()), word.substr(0, at)) << static_cast<int>(stop);
      EXPECT_EQ(c.Rest(), text.substr(at)) << static_cast<int>(stop) << " " << at;
    }
  }
  // A word of every word byte, longer than two steps, read whole to the text's end.
  std::string longWord = word + word;
  // Twice 29 bytes are 58, three steps of sixteen and ten bytes more, so the end is read with
  // fewer than sixteen bytes left.
  Cursor c(longWord);
  VString read;
  ASSERT_TRUE(c->get_Word(read));
  EXPECT_EQ(std::string(read.GetConstData()), longWord);
  EXPECT_EQ(c.Rest(), "");
}

// ---- name-made objects ----

TEST_F(SipParserTest, NameReadersMakeTheirValueObjects) {
  {
    Cursor c("  INVITE sip:a@b");
    VRefPtr<ISipMethod> method;
    ASSERT_TRUE(c->get_SipMethod(&method));
    EXPECT_EQ(method->c_enum(), ISipMethod::INVITE);
    EXPECT_EQ(c.Rest(), " sip:a@b");
  }
  {
    Cursor c("FOO-BAR x");
    VRefPtr<ISipMethod> method;
    ASSERT_TRUE(c->get_SipMethod(&method));
    // An unlisted method isn't a failure: the object is made with METHOD_UNKNOWN and keeps the
    // name as it was written.
    EXPECT_EQ(method->c_enum(), ISipMethod::METHOD_UNKNOWN);
    EXPECT_STREQ(method->c_str(), "FOO-BAR");
  }
  {
    Cursor c("TCP;branch");
    VRefPtr<ISipTransport> transport;
    ASSERT_TRUE(c->get_SipTransport(&transport));
    EXPECT_EQ(transport->c_enum(), ISipTransport::TCP);
    EXPECT_EQ(c.Rest(), ";branch");
  }
  {
    Cursor c("SIPS:bob");
    VRefPtr<IUriScheme> scheme;
    ASSERT_TRUE(c->get_UriScheme(&scheme));
    EXPECT_EQ(scheme->c_enum(), IUriScheme::SIPS);
    // The scheme is matched without regard to letter case, and the object answers with the
    // lower-case form, not with the text that was read.
    EXPECT_STREQ(scheme->c_str(), "sips");
    EXPECT_EQ(c.Rest(), ":bob");
  }
  {
    // Digits are no scheme characters for the cursor.
    Cursor c("h323:x");
    VRefPtr<IUriScheme> scheme;
    ASSERT_TRUE(c->get_UriScheme(&scheme));
    EXPECT_EQ(scheme->c_enum(), IUriScheme::SCHEME_UNKNOWN);
    EXPECT_STREQ(scheme->c_str(), "h");
    EXPECT_EQ(c.Rest(), "323:x");
  }
  {
    Cursor c("1abc");
    VRefPtr<IUriScheme> scheme;
    EXPECT_FALSE(c->get_UriScheme(&scheme));
    EXPECT_TRUE(scheme.IsNull());
  }
  {
    // "v" is the compact form of Via. get_SipHeaderName leaves the colon unread, in contrast to
    // get_RFC822FieldName in the next test.
    Cursor c("v: SIP/2.0");
    VRefPtr<ISipHeader> header;
    ASSERT_TRUE(c->get_SipHeaderName(&header));
    EXPECT_EQ(header->c_enum(), ISipHeader::VIA);
    EXPECT_EQ(c.Rest(), ": SIP/2.0");
  }
}

TEST_F(SipParserTest, GetRFC822FieldNameStepsOverTheColonAndTheWhiteSpaceAround) {
  {
    // Blanks and a tab before the colon, and a space and a fold behind it, are all consumed, so
    // the cursor ends at the first byte of the value.
    Cursor c("Call-ID \t: \r\n abc@host\r\n");
    VRefPtr<ISipHeader> header;
    ASSERT_TRUE(c->get_RFC822FieldName(&header));
    EXPECT_EQ(header->c_enum(), ISipHeader::CALL_ID);
    EXPECT_EQ(c.Rest(), "abc@host\r\n");
  }
  {
    // Without a colon the cursor stays behind the name and its white space.
    Cursor c("Garbage line\r\n");
    ISipHeader* header = nullptr;
    // A failed call moves the cursor here: "Garbage" and its blank are consumed and no header is
    // handed out. The last test leaves this operation out of its position check.
    EXPECT_FALSE(c->get_RFC822FieldName(&header));
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(c.Rest(), "line\r\n");
  }
  {
    Cursor c("X-Ext:1");
    EXPECT_TRUE(c->get_RFC822FieldName(nullptr));
    EXPECT_EQ(c.Rest(), "1");
  }
}

// An object cache that makes objects through the factory, or refuses every name.
class FakeCache : public ISipObjectCache {
 public:
  // May be switched between two reads of one parser, which is how a refusal and a later success
  // are tested on the same text.
  bool refuse = false;
  // Counts requests, refused ones included.
  int calls = 0;
  bool CreateSipMethod(const char* name, void** out) override {
    ISipMethod* m = nullptr;
    // Begin comes first, so a refused request is counted but makes no object, and out is left
    // untouched.
    if (!Begin() || !IKorvaneFactory::GetKorvaneFactory()->CreateSipMethod(&m)) return false;
    m->put_Name(name);
    *out = m;
    // The new object is handed over without a Release, so its reference passes to the caller. It
    // travels as void*, which means the receiver must take it back as the same interface type that
    // was stored.
    return true;
  }
  bool CreateSipHeader(const char* name, void** out) override {
    ISipHeader* h = nullptr;
    if (!Begin() || !IKorvaneFactory::GetKorvaneFactory()->CreateSipHeader(&h)) return false;
    h->put_Name(name);
    *out = h;
    return true;
  }
  bool CreateSipToken(const char* text, void** out) override {
    ISipToken* t = nullptr;
    if (!Begin() || !IKorvaneFactory::GetKorvaneFactory()->CreateSipToken(&t)) return false;
    t->put_Name(VString(text));
    *out = t;
    return true;
  }
  bool CreateUriScheme(const char* name, void** out) override {
    IUriScheme* s = nullptr;
    if (!Begin() || !IKorvaneFactory::GetKorvaneFactory()->CreateUriScheme(&s)) return false;
    s->put_Name(name);
    *out = s;
    return true;
  }
  bool CreateSipTransport(const char* name, void** out) override {
    ISipTransport* t = nullptr;
    if (!Begin() || !IKorvaneFactory::GetKorvaneFactory()->CreateSipTransport(&t)) return false;
    // Transports take their text through put_Value, where the other objects use put_Name.
    t->put_Value(name);
    *out = t;
    return true;
  }

 private:
  bool Begin() {
    ++calls;
    return !refuse;
  }
};

TEST_F(SipParserTest, ASetCacheMakesTheNamedObjectsAndItsRefusalFailsTheRead) {
  // One word for each reader that is to ask the cache, in the order in which they are read below.
  Cursor c("REGISTER TLS sips:x Contact:");
  ISipObjectCache* none = nullptr;
  EXPECT_FALSE(c->get_SipObjectCache(&none));
  VRefPtr<VRefObject<FakeCache>> cache(V_NEW(VRefObject<FakeCache>), true);
  ASSERT_FALSE(cache.IsNull());
  c->put_SipObjectCache(cache.Get());
  // One reference belongs to the test and one to the parser, so the parser keeps the cache alive
  // by itself for as long as it is set.
  EXPECT_EQ(cache->GetRefCnt(), 2);
  VRefPtr<ISipObjectCache> held;
  ASSERT_TRUE(c->get_SipObjectCache(&held));
  EXPECT_EQ(held.Get(), cache.Get());
  // Gives back the reference that get_SipObjectCache handed out; otherwise the count would not be
  // down to 1 at the end.
  held = nullptr;

  cache->refuse = true;
  VRefPtr<ISipMethod> method;
  // The name itself is valid, but the cache refuses to make the object. The cursor must go back to
  // the start, so the same method can be read again once the cache agrees.
  EXPECT_FALSE(c->get_SipMethod(&method));
  EXPECT_EQ(c.Rest(), "REGISTER TLS sips:x Contact:");
  cache->refuse = false;
  ASSERT_TRUE(c->get_SipMethod(&method));
  EXPECT_EQ(method->c_enum(), ISipMethod::REGISTER);
  VRefPtr<ISipTransport> transport;
  ASSERT_TRUE(c->get_SipTransport(&transport));
  EXPECT_EQ(transport->c_enum(), ISipTransport::TLS);
  VRefPtr<IUriScheme> scheme;
  ASSERT_TRUE(c->get_UriScheme(&scheme));
  EXPECT_EQ(scheme->c_enum(), IUriScheme::SIPS);
  ASSERT_TRUE(c->Expect(':'));
  VRefPtr<ISipToken> token;
  ASSERT_TRUE(c->get_TokenNoDot(&token));
  EXPECT_STREQ(token->c_str(), "x");
  VRefPtr<ISipHeader> header;
  SCOPED_TRACE(c.Rest());
  // Steps over the blank in front of "Contact:", with no interest in the address.
  c->get_Buffer(nullptr);
  ASSERT_TRUE(c->get_RFC822FieldName(&header));
  EXPECT_EQ(header->c_enum(), ISipHeader::CONTACT);
  // The refused method, then the method, transport, scheme, token and header that were made: six
  // requests. Expect and get_Buffer make no object and don't count.
  EXPECT_EQ(cache->calls, 6);
  // get_Token makes its object without the cache.
  c->put_SipObjectCache(nullptr);
  // Setting null makes the parser release its reference, leaving the one held by the test.
  EXPECT_EQ(cache->GetRefCnt(), 1);
  EXPECT_FALSE(c->get_SipObjectCache(&none));
}

// ---- status line ----

TEST_F(SipParserTest, GetSipStatusCodeNeedsThreeDigitsAndALineEnd) {
  struct Case {
    const char* text;
    bool found;
    const char* encoded;
    const char* rest;
  };
  // The phrase needs a line end behind it, so "200 OK" at the end of the text is refused, and that
  // line end stays unread. A phrase of blanks counts as missing and is replaced, as in "999
  // Unknown code". "486Busy" shows that the space is optional when reading but always written.
  const Case cases[] = {
      {" 200 OK\r\n", true, "200 OK", "\r\n"},
      {"180 Ringing Now\n", true, "180 Ringing Now", "\n"},
      {"999 Odd\r", true, "999 Odd", "\r"},
      {"999   \r\n", true, "999 Unknown code", "\r\n"},
      {"486Busy\r\n", true, "486 Busy", "\r\n"},
      {"20 OK\r\n", false, nullptr, "20 OK\r\n"},
      {"2000 OK\r\n", false, nullptr, "2000 OK\r\n"},
      {"200 OK", false, nullptr, "200 OK"},
      {"OK\r\n", false, nullptr, "OK\r\n"},
  };
  for (const Case& k : cases) {
    Cursor c(std::string("|") + k.text);
    ASSERT_TRUE(c->Expect('|'));
    VRefPtr<ISipStatusCode> status;
    EXPECT_EQ(c->get_SipStatusCode(&status), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
    if (k.found) {
      ASSERT_FALSE(status.IsNull());
      // Encode is given no size, so the array must hold the longest result and its NUL. In this
      // table that is "999 Unknown code", 16 characters.
      char out[64];
      status->Encode(out);
      EXPECT_STREQ(out, k.encoded);
    } else {
      EXPECT_TRUE(status.IsNull());
    }
  }
}

// ---- parameters ----

TEST_F(SipParserTest, GetSipParamReadsNameAndValueForms) {
  struct Case {
    const char* text;
    const char* name;
    int number;
    const char* value;
    const char* rest;
  };
  // The number is -1 for a name outside the table. A known name is found in any letter case and
  // answers as the table spells it, so "TTL" reads as "ttl". A value that can't be read doesn't
  // fail the parameter: with an open quote the value is empty and the cursor waits at the quote,
  // behind the "=".
  const Case cases[] = {
      {"tag=abc;lr", "tag", ISipParam::PARAM_TAG, "abc", ";lr"},
      {"lr;x", "lr", -1, "", ";x"},
      {"TTL =5>", "ttl", ISipParam::PARAM_TTL, "5", ">"},
      // EQUAL = SWS "=" SWS (RFC 3261 section 25.1), a fold included.
      {"x  =5", "x", -1, "5", ""},
      {"x\r\n = 5;y", "x", -1, "5", ";y"},
      {"x=>", "x", -1, "", ">"},
      {"x=", "x", -1, "", ""},
      {"x=\"a b\";y", "x", -1, "\"a b\"", ";y"},
      {"x= \"a\"", "x", -1, "\"a\"", ""},
      {"received=1.2.3.4 ;x", "received", ISipParam::PARAM_RECEIVED, "1.2.3.4", " ;x"},
      {"branch=z9hG4bK.a-b%2F[x]:y\r\n", "branch", ISipParam::PARAM_BRANCH, "z9hG4bK.a-b%2F[x]:y",
       "\r\n"},
      {"tag=ab,next", "tag", ISipParam::PARAM_TAG, "ab", ",next"},
      {"maddr=[::1]>", "maddr", ISipParam::PARAM_MADDR, "[::1]", ">"},
      {"maddr=::1>", "maddr", ISipParam::PARAM_MADDR, "::1", ">"},
      {"x=\"open\r\nVia: y", "x", -1, "", "\"open\r\nVia: y"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VRefPtr<ISipParam> param;
    ASSERT_TRUE(c->get_SipParam(&param)) << k.text;
    EXPECT_STREQ(param->GetName().GetConstData(), k.name) << k.text;
    EXPECT_EQ(param->c_enum(), k.number) << k.text;
    EXPECT_STREQ(param->GetValue().GetConstData(), k.value) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
  // A separator in first place leaves no name, which is the case that does fail, and the holder
  // stays null.
  Cursor none(";x");
  ISipParam* param = nullptr;
  EXPECT_FALSE(none->get_SipParam(&param));
  EXPECT_EQ(param, nullptr);
  Cursor skip("a=b;c");
  EXPECT_TRUE(skip->get_SipParam(nullptr));
  EXPECT_EQ(skip.Rest(), ";c");
}

// Parameter objects handed back to the parser serve the next parameters: each one read
// answers with its own name, number and value, whatever name its object held before, and the
// names and values handed out earlier keep their text.
TEST_F(SipParserTest, HandedBackParametersAnswerWithTheNextNameRead) {
  const struct {
    const char* name;
    int number;
    const char* value;
  } expected[] = {
      {"Foo", -1, "1"},      {"longername-x.y", -1, "2"}, {"q", ISipParam::PARAM_Q, "0.5"},
      {"b", -1, ""},         {"tag", ISipParam::PARAM_TAG, "x"}, {"Foo", -1, ""},
      {"expires", ISipParam::PARAM_EXPIRES, "3"}, {"expire", -1, "4"},
      {"expires", ISipParam::PARAM_EXPIRES, "5"}, {"q", ISipParam::PARAM_Q, "6"},
  };
  // (Names of the table in any letter case read as the table writes them.)
  Cursor c("Foo=1;longername-x.y=2;q=0.5;b;TaG=x;Foo;Expires=3;expire=4;expires=5;Q=6");
  CSipParser* own = CSipParser::Own(c.Get());
  ASSERT_NE(own, nullptr);
  std::vector<VString> names;
  std::vector<VString> values;
  size_t i = 0;
  for (;; ++i) {
    ISipParam* param = nullptr;
    ASSERT_TRUE(own->get_SipParam(&param)) << i;
    ASSERT_NE(param, nullptr) << i;
    // Stops before expected is read past its end, should the parser find more parameters than the
    // text has.
    ASSERT_LT(i, sizeof expected / sizeof expected[0]);
    std::string name = expected[i].name;
    int number = expected[i].number;
    EXPECT_STREQ(param->GetName().GetConstData(), name.c_str()) << i;
    EXPECT_EQ(param->c_enum(), number) << i;
    EXPECT_STREQ(param->GetValue().GetConstData(), expected[i].value) << i;
    EXPECT_TRUE(param->IsEqualName(VString(name.c_str()))) << i;
    // Name and value are kept before the object goes back, because after TakeBackParam it may
    // serve the next parameter and must not be touched through param.
    names.push_back(param->GetName());
    values.push_back(param->GetValue());
    own->TakeBackParam(param);
    if (!own->Separator(';')) break;
  }
  // The loop breaks before i is raised, so i is the index of the last parameter and i + 1 their
  // count.
  EXPECT_EQ(i + 1, sizeof expected / sizeof expected[0]);
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_STREQ(names[k].GetConstData(), expected[k].name) << k;
    EXPECT_STREQ(values[k].GetConstData(), expected[k].value) << k;
  }
}

TEST_F(SipParserTest, GetPValueMustEndTheParameter) {
  struct Case {
    const char* text;
    bool found;
    const char* value;
  };
  // Taking as many characters as fit isn't enough: what follows must be ";", a line end or the end
  // of the text. "abc>" and "abc def" therefore fail and give back an empty value, though "abc"
  // could be read from both.
  const Case cases[] = {
      {"abc;x", true, "abc"},   {"a[b]/:&+$-_.!~*'()%z\r", true, "a[b]/:&+$-_.!~*'()%z"},
      {"abc", true, "abc"},     {"abc>", false, ""},
      {"abc def", false, ""},   {";", false, ""},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VString value;
    EXPECT_EQ(c->get_PValue(value), k.found) << k.text;
    EXPECT_STREQ(value.GetConstData(), k.value) << k.text;
  }
}

TEST_F(SipParserTest, GetSipAuthParamSkipsNameAndValue) {
  // The authentication parameter object is made by the factory; here only the skipping.
  struct Case {
    const char* text;
    const char* rest;
  };
  // The comma inside the quotes belongs to the value; the one behind it ends the parameter and
  // stays unread. A name without "=" and a name with an empty value are both complete parameters.
  const Case cases[] = {
      {"realm=\"a, b\", nonce=x", ", nonce=x"},
      {"qop=auth,x", ",x"},
      {"stale, x", ", x"},
      {"uri=,x", ",x"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    EXPECT_TRUE(c->get_SipAuthParam(nullptr)) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
  Cursor none("=x");
  EXPECT_FALSE(none->get_SipAuthParam(nullptr));
}

TEST_F(SipParserTest, GetSipUriParamReadsOneParameter) {
  Cursor c(" transport=TCP;lr?x");
  VRefPtr<ISipUriParam> param;
  ASSERT_TRUE(c->get_SipUriParam(&param));
  EXPECT_EQ(param->c_enum(), ISipUriParam::TRANSPORT);
  int transport = -1;
  EXPECT_TRUE(param->get_Transport(&transport));
  EXPECT_EQ(transport, ISipTransport::TCP);
  EXPECT_EQ(c.Rest(), ";lr?x");
  ASSERT_TRUE(c->Expect(';'));
  // A filled holder is released first.
  ASSERT_TRUE(c->get_SipUriParam(&param));
  EXPECT_STREQ(param->GetName().GetConstData(), "lr");
  EXPECT_EQ(c.Rest(), "?x");
  param = nullptr;
  // The cursor is at "?", where no parameter name can begin, so both calls fail.
  EXPECT_FALSE(c->get_SipUriParam(&param));
  EXPECT_FALSE(c->get_SipUriParam(nullptr));
}

TEST_F(SipParserTest, GetSipUriHeaderNeedsAnEqualsSign) {
  {
    Cursor c("subject=hi%20there&x=1");
    VRefPtr<ISipUriHeader> header;
    ASSERT_TRUE(c->get_SipUriHeader(&header));
    EXPECT_STREQ(header->get_Name().GetConstData(), "subject");
    // Held unescaped, as a URI header read from text is.
    EXPECT_STREQ(header->get_Value().GetConstData(), "hi there");
    EXPECT_EQ(c.Rest(), "&x=1");
  }
  {
    Cursor c("x=>");
    EXPECT_TRUE(c->get_SipUriHeader(nullptr));
    EXPECT_EQ(c.Rest(), ">");
  }
  {
    // Without "=" there is no header, and the name already looked at is given back, so the cursor
    // is at the start again.
    Cursor c("subject&x=1");
    VRefPtr<ISipUriHeader> header;
    EXPECT_FALSE(c->get_SipUriHeader(&header));
    EXPECT_TRUE(header.IsNull());
    EXPECT_EQ(c.Rest(), "subject&x=1");
  }
}

// ---- addresses and URI parts ----

// With an IPv6 main local address a host name is version 6; what inet_addr reads as an IPv4
// address (a dotted quad, hex and octal forms) stays version 4, wherever the byte lies that
// makes a text no such form.
TEST_F(SipParserTest, AHostIsVersion4OnlyWhenItIsAnIPv4Form) {
  IVLocalAddrManager* manager = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  // The list of local addresses belongs to the process, not to a parser. It is emptied before and
  // after, so this test neither depends on other tests nor leaves an IPv6 address for them.
  manager->RemoveAllLocalIPs();
  V_LocalIP six{};
  six.version = 6;
  six.ipString = "2001:db8::5";
  ASSERT_GE(manager->AddLocalIP(&six, true), 0);
  struct Case {
    const char* text;
    int version;
  };
  const Case cases[] = {
      {"10.0.0.1", 4},         {"0x7f.1", 4},          {"0x7f.000000001", 4},
      {"0x7f.00000000g", 6},   {"0x7fg.000000001", 6}, {"0x7f.0000-0001", 6},
      {"abc.def", 6},          {"host.example", 6},    {"255.255.255.255", 6},
      {"0X7F.0XABCDEF", 4},
      // Each form starts with a decimal digit; a name of form bytes that does not is a name.
      {"a1.2.3.4", 6},         {"x7f.1", 6},           {"f.1", 6},
      {"0", 4},                {"4294967294", 4},      {"1a", 6},
      {"0x7f.000000000000000001", 4},                  {"0x7f.00000000000000000g", 6},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VRefPtr<IVSockAddr> address;
    ASSERT_TRUE(c->get_SipAddress(&address, true)) << k.text;
    EXPECT_EQ(c.Rest(), "") << k.text;
    EXPECT_EQ(address->GetInetVersion(), k.version) << k.text;
  }
  manager->RemoveAllLocalIPs();
}

TEST_F(SipParserTest, GetSipAddressMakesHostAndPort) {
  struct Case {
    const char* text;
    bool brackets;
    bool found;
    int version;
    const char* host;
    int port;
    const char* rest;
  };
  // The flag demands brackets around an IPv6 address: with true the bare "2001:db8::1" is refused,
  // with false its colons are read as part of the address. A missing port is 0, and 70000 is kept
  // in 16 bits as 4464. Host names expect version 4, so no IPv6 main address may be registered
  // while this runs.
  const Case cases[] = {
      {"host.example:5070;x", true, true, 4, "host.example", 5070, ";x"},
      {" 10.1.2.3", true, true, 4, "10.1.2.3", 0, ""},
      {"[2001:db8::1]:5060>", true, true, 6, "2001:db8::1", 5060, ">"},
      {"2001:db8::1;x", false, true, 6, "2001:db8::1", 0, ";x"},
      {"2001:db8::1", true, false, 0, nullptr, 0, "2001:db8::1"},
      {"host:70000", true, true, 4, "host", 70000 & 0xFFFF, ""},
      {";x", true, false, 0, nullptr, 0, ";x"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VRefPtr<IVSockAddr> address;
    EXPECT_EQ(c->get_SipAddress(&address, k.brackets), k.found) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
    if (!k.found) {
      EXPECT_TRUE(address.IsNull());
      continue;
    }
    ASSERT_FALSE(address.IsNull());
    EXPECT_EQ(address->GetInetVersion(), k.version) << k.text;
    EXPECT_STREQ(address->GetAddressString().GetConstData(), k.host) << k.text;
    EXPECT_EQ(address->GetPort(), k.port) << k.text;
  }
  Cursor skip("host:1 x");
  EXPECT_TRUE(skip->get_SipAddress(nullptr, true));
  EXPECT_EQ(skip.Rest(), " x");
}

TEST_F(SipParserTest, GetSipUserInfoReadsUserAndPassword) {
  Cursor c("alice:secret@host");
  // The object belongs to the caller, who deletes it with V_DELETE. The "@" is consumed along with
  // the user part.
  CSipUserInfo* info = c->get_SipUserInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->user.GetConstData(), "alice");
  EXPECT_STREQ(info->password.GetConstData(), "secret");
  V_DELETE(info);
  EXPECT_EQ(c.Rest(), "host");
  // No "@" follows "host", so this is no user part: the answer is null and the cursor goes back. A
  // URI without a user can therefore be tried this way first.
  EXPECT_EQ(c->get_SipUserInfo(), nullptr);
  EXPECT_EQ(c.Rest(), "host");
}

TEST_F(SipParserTest, GetHierPartTakesAuthorityPathAndQuery) {
  struct Case {
    const char* text;
    bool found;
    const char* part;
    const char* rest;
  };
  const Case cases[] = {
      {"//user@www.example.com:8080/a/b;p=1/c?q=1&r=$x%y>", true,
       "//user@www.example.com:8080/a/b;p=1/c?q=1&r=$x", "%y>"},
      {"//host>", true, "//host", ">"},
      {"//host/%41;x>", true, "//host/%41;x", ">"},
      {"//host/>", false, "", "/host/>"},
      {"//>", false, "", "/>"},
      {"/x", false, "", "x"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    // get_HierPart is called with the first slash already consumed, yet the part it returns begins
    // with both. On failure the cursor returns to the place behind that first slash.
    ASSERT_TRUE(c->Expect('/'));
    VString part;
    EXPECT_EQ(c->get_HierPart(part), k.found) << k.text;
    EXPECT_STREQ(part.GetConstData(), k.part) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, GetOpaquePartStopsAtASemicolon) {
  struct Case {
    const char* text;
    bool found;
    const char* part;
    const char* rest;
  };
  // The first byte is held to a narrower rule than the rest: "/", "%" and ";" can't begin the
  // part, while "?", "=", "#" and "@" may appear later in it. Stopping at ";" leaves the
  // parameters for the caller.
  const Case cases[] = {
      {"+1-212-555-0100;phone-context=x", true, "+1-212-555-0100", ";phone-context=x"},
      {"user@host?x=#y>", true, "user@host?x=#y", ">"},
      {"/x", false, "", "/x"},
      {"%2B", false, "", "%2B"},
      {";x", false, "", ";x"},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    VString part;
    EXPECT_EQ(c->get_OpaquePart(part), k.found) << k.text;
    EXPECT_STREQ(part.GetConstData(), k.part) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
  }
}

TEST_F(SipParserTest, IPv6ReadersTakeBracketsOrTheBareRun) {
  {
    Cursor c("[2001:db8::1]:5060");
    VString text;
    ASSERT_TRUE(c->get_IPv6reference(text));
    // The brackets are part of the result, unlike the host of a finished address, which has none.
    EXPECT_STREQ(text.GetConstData(), "[2001:db8::1]");
    EXPECT_EQ(c.Rest(), ":5060");
  }
  // Empty brackets, a missing closing bracket, a byte that can't belong to an address, and no
  // brackets at all: each is refused and the cursor stays.
  for (const char* bad : {"[]", "[::1", "[::1;]", "::1"}) {
    Cursor c(bad);
    VString text;
    EXPECT_FALSE(c->get_IPv6reference(text)) << bad;
    EXPECT_EQ(c.Rest(), bad);
  }
  {
    Cursor c("fe80::1.2.3.4>");
    VString text;
    ASSERT_TRUE(c->get_IPv6address(text));
    EXPECT_STREQ(text.GetConstData(), "fe80::1.2.3.4");
    // At ">" this reader still succeeds, with an empty text and the cursor unmoved. A caller that
    // needs an address must look at the text, not just at the answer.
    EXPECT_TRUE(c->get_IPv6address(text));
    EXPECT_STREQ(text.GetConstData(), "");
    EXPECT_EQ(c.Rest(), ">");
  }
}

TEST_F(SipParserTest, GetTelephoneSubscriberReadsGlobalAndLocalNumbers) {
  struct Case {
    const char* text;
    bool found;
    const char* number;
    const char* rest;
  };
  // "@" is judged differently in the two forms. Behind the local number "*31#aB-7" it simply ends
  // the number, but "+123@host" is refused as a whole, since there the digits are a user name and
  // not a telephone number.
  const Case cases[] = {
      {"+1-212-555-0100;phone-context=x", true, "+1-212-555-0100", ";phone-context=x"},
      {"+1(212).555 x", true, "+1(212).555", " x"},
      {"+123>", true, "+123", ">"},
      {"+123\r\n", true, "+123", "\r\n"},
      {"+123", true, "+123", ""},
      {"*31#aB-7@x", true, "*31#aB-7", "@x"},
      {"+123@host", false, "", "+123@host"},
      {"xyz", false, "", "xyz"},
  };
  for (const Case& k : cases) {
    // Cleared for each row, because the check at the end of the loop counts messages: one for a
    // refused number, none for one that was read.
    qxplatform::LogCaptureClear();
    Cursor c(k.text);
    VString number;
    EXPECT_EQ(c->get_TelephoneSubscriber(number), k.found) << k.text;
    EXPECT_STREQ(number.GetConstData(), k.number) << k.text;
    EXPECT_EQ(c.Rest(), k.rest) << k.text;
    EXPECT_EQ(LoggedBy("Wrong Tel Uri format!", "get_TelephoneSubscriber"), k.found ? 0 : 1)
        << k.text;
  }
}

// ---- date parts ----

TEST_F(SipParserTest, DateNumbersAreCheckedAgainstTheirLimits) {
  enum Field { MONTH_DAY, HOUR, MINUTE, SECOND };
  struct Case {
    Field field;
    const char* text;
    bool found;
    int value;
  };
  // The limits themselves are accepted, 24 for the hour and 60 for the minute included, and so is
  // day 0. "260" has to be compared before it is cut to 8 bits, as 260 - 256 = 4 would pass for a
  // day; the eleven-digit second doesn't even fit in 32 bits.
  const Case cases[] = {
      {MONTH_DAY, "31", true, 31}, {MONTH_DAY, "00", true, 0},   {MONTH_DAY, "260", false, 0},
      {MONTH_DAY, "32", false, 0}, {MONTH_DAY, "x", false, 0},   {HOUR, "24", true, 24},
      {HOUR, "25", false, 0},      {MINUTE, "60", true, 60},     {MINUTE, "61", false, 0},
      {SECOND, " 07", true, 7},    {SECOND, "99999999999", false, 0},
  };
  for (const Case& k : cases) {
    Cursor c(k.text);
    // 99 is above the accepted values in the table, so finding it afterwards shows that a refused
    // number wrote nothing.
    uint8_t value = 99;
    bool found = false;
    switch (k.field) {
      case MONTH_DAY: found = c->get_MonthDay(&value); break;
      case HOUR: found = c->get_Hour(&value); break;
      case MINUTE: found = c->get_Minute(&value); break;
      case SECOND: found = c->get_Second(&value); break;
    }
    EXPECT_EQ(found, k.found) << k.text;
    EXPECT_EQ(value, k.found ? k.value : 99) << k.text;
    if (!k.found) {
      EXPECT_EQ(c.Rest(), k.text);
    }
  }
  Cursor year("2024 65537");
  uint16_t y = 0;
  ASSERT_TRUE(year->get_Year(&y));
  EXPECT_EQ(y, 2024);
  // The second call skips the blank and reads 65537, which becomes 65537 - 65536 = 1. The year has
  // no limit check of the kind the other fields have.
  ASSERT_TRUE(year->get_Year(&y));
  EXPECT_EQ(y, 1);  // kept in 16 bits
}

TEST_F(SipParserTest, DayAndMonthNamesAreLookedUpWithLetterCase) {
  Cursor c("Mon, 05 Dec");
  uint8_t day = 99;
  ASSERT_TRUE(c->get_WeekDay(&day));
  EXPECT_EQ(day, 1);
  ASSERT_TRUE(c->Expect(','));
  // day is used again here for the day of the month; the weekday in it has been checked already.
  ASSERT_TRUE(c->get_MonthDay(&day));
  uint8_t month = 0;
  ASSERT_TRUE(c->get_Month(&month));
  EXPECT_EQ(month, 12);

  Cursor lower("mon");
  day = 99;
  EXPECT_FALSE(lower->get_WeekDay(&day));
  EXPECT_EQ(day, 99);
  EXPECT_EQ(lower.Rest(), "mon");
  // A received word that is no name is refused, with no assertion.
  EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << korvanetest::Dump();
  // The whole word is looked up, so "December" isn't taken for "Dec" with letters left over. The
  // 12 found in month afterwards is the one read from the first text.
  Cursor badMonth("December");
  EXPECT_FALSE(badMonth->get_Month(&month));
  EXPECT_EQ(month, 12);
}

// ---- the buffer is left as it was ----

enum Op {
  // The values are used as plain numbers from 0 up to kOpCount, so they must stay without gaps. A
  // new value also needs its case in RunOp: the default there does nothing and returns false, and
  // the test would pass without having tried the operation.
  kExpectToken,
  kExpectBoundary,
  kGetBuffer,
  kMethod,
  kTransport,
  kStatus,
  kAddress,
  kAddressBrackets,
  kQuoted,
  kFieldName,
  kCrlf,
  kCrlfWsp,
  kParam,
  kUriParam,
  kAuthScheme,
  kAuthParam,
  kHeaderName,
  kUriHeader,
  kUserInfo,
  kScheme,
  kHierPart,
  kOpaque,
  kDisplayName,
  kTokenObject,
  kTokenNoDot,
  kComment,
  kLine,
  kLineRaw,
  kTokenNumber,
  kTokenAddress,
  kTokenText,
  kWeekDay,
  kMonth,
  kMonthDay,
  kYear,
  kHour,
  kWord,
  kIPv6Reference,
  kIPv6Address,
  kTel,
  kPValue,
  // Must stay last, because it is the upper bound of the loops over the operations.
  kOpCount
};

// Runs one operation with (objects) or without (skipping) out-parameters; releases what it made.
bool RunOp(ISipParser* p, int op, bool objects) {
  VString text;
  // Holders live inside the case that needs them, so whatever an operation made is released when
  // the case returns, on failure as well.
  switch (op) {
    case kExpectToken: return p->ExpectToken("SIP");
    case kExpectBoundary: return p->ExpectBoundary("++");
    case kGetBuffer: {
      char* at = nullptr;
      return p->get_Buffer(&at);
    }
    case kMethod: {
      VRefPtr<ISipMethod> m;
      return p->get_SipMethod(objects ? &m : nullptr);
    }
    case kTransport: {
      VRefPtr<ISipTransport> t;
      return p->get_SipTransport(objects ? &t : nullptr);
    }
    case kStatus: {
      VRefPtr<ISipStatusCode> s;
      return p->get_SipStatusCode(objects ? &s : nullptr);
    }
    case kAddress:
    case kAddressBrackets: {
      VRefPtr<IVSockAddr> a;
      return p->get_SipAddress(objects ? &a : nullptr, op == kAddressBrackets);
    }
    case kQuoted: return p->get_QuotedString(text);
    case kFieldName: {
      VRefPtr<ISipHeader> h;
      return p->get_RFC822FieldName(objects ? &h : nullptr);
    }
    case kCrlf: return p->get_CRLF();
    case kCrlfWsp: return p->get_CRLFWithWSP();
    case kParam: {
      VRefPtr<ISipParam> x;
      return p->get_SipParam(objects ? &x : nullptr);
    }
    case kUriParam: {
      VRefPtr<ISipUriParam> x;
      return p->get_SipUriParam(&x);
    }
    // The two authentication readers run without an out-parameter whatever objects says, so both
    // passes of the test do the same thing here.
    case kAuthScheme: return p->get_SipAuthScheme(nullptr);
    case kAuthParam: return p->get_SipAuthParam(nullptr);
    case kHeaderName: {
      VRefPtr<ISipHeader> h;
      return p->get_SipHeaderName(objects ? &h : nullptr);
    }
    case kUriHeader: {
      VRefPtr<ISipUriHeader> h;
      return p->get_SipUriHeader(objects ? &h : nullptr);
    }
    case kUserInfo: {
      CSipUserInfo* info = p->get_SipUserInfo();
      if (info) V_DELETE(info);
      return info != nullptr;
    }
    case kScheme: {
      VRefPtr<IUriScheme> s;
      return p->get_UriScheme(objects ? &s : nullptr);
    }
    case kHierPart: return p->get_HierPart(text);
    case kOpaque: return p->get_OpaquePart(text);
    case kDisplayName: return p->get_DisplayName(text);
    case kTokenObject: {
      VRefPtr<ISipToken> t;
      // The conditional gives nullptr the type of the holder's address, and that type picks the
      // overload of get_Token. The number and address cases below rely on the same rule.
      return p->get_Token(objects ? &t : nullptr);
    }
    case kTokenNoDot: {
      VRefPtr<ISipToken> t;
      return p->get_TokenNoDot(objects ? &t : nullptr);
    }
    case kComment: {
      const char* comment = nullptr;
      bool ok = p->get_Comment(objects ? &comment : nullptr);
      // Tested by the pointer and not by ok, so a copy would be freed whatever the operation
      // answered.
      if (comment) V_Free(const_cast<char*>(comment));
      return ok;
    }
    case kLine: return p->get_Line(text);
    case kLineRaw: return p->get_LineWithoutModification(text);
    case kTokenNumber: {
      uint32_t n = 0;
      return p->get_Token(objects ? &n : nullptr);
    }
    case kTokenAddress: {
      VRefPtr<IVSockAddr> a;
      return p->get_Token(objects ? &a : nullptr);
    }
    case kTokenText: return p->get_Token(text);
    case kWeekDay: {
      uint8_t v;
      return p->get_WeekDay(objects ? &v : nullptr);
    }
    case kMonth: {
      uint8_t v;
      return p->get_Month(objects ? &v : nullptr);
    }
    case kMonthDay: {
      uint8_t v;
      return p->get_MonthDay(objects ? &v : nullptr);
    }
    case kYear: {
      uint16_t v;
      return p->get_Year(objects ? &v : nullptr);
    }
    case kHour: {
      uint8_t v;
      return p->get_Hour(objects ? &v : nullptr);
    }
    case kWord: return p->get_Word(text);
    case kIPv6Reference: return p->get_IPv6reference(text);
    case kIPv6Address: return p->get_IPv6address(text);
    case kTel: return p->get_TelephoneSubscriber(text);
    case kPValue: return p->get_PValue(text);
    default: return false;
  }
}

TEST_F(SipParserTest, EveryOperationLeavesTheBufferAsItWasOnSuccessAndFailure) {
  // The well-formed lines come first; the others stop in the middle of a construct or hold bytes
  // that fit none. The two with NUL bytes need an explicit length to keep them.
  const std::string inputs[] = {
      "INVITE sip:alice@atlanta.example.com;transport=tcp SIP/2.0\r\n",
      "SIP/2.0 200 OK\r\n",
      "Via: SIP/2.0/UDP [2001:db8::9]:5060;branch=z9hG4bK776;received=10.0.0.1\r\n",
      "\"Alice \\\"A\\\" %41\" <sip:alice@host>;tag=1928301774\r\n",
      "Digest realm=\"atlanta.example.com\", nonce=\"84a4cc6f\", qop=auth\r\n",
      "Mon, 05 Dec 2024 08:12:31 GMT",
      "(comment (nested) \"quoted)\") rest",
      "//user:pw@host.example:80/p/a;t?q=1 x",
      "+1-212-555-0100;phone-context=home",
      "  \r\n\t folded\r\n continued",
      "transport=udp%20x;maddr=[::1];lr?subject=hi&x=1",
      // Malformed and cut-off texts.
      "\"unterminated",
      "\"evil\r\nVia: SIP/2.0/UDP x\"",
      "\"\\",
      "(((",
      "(\"",
      "[::1",
      "[",
      "//",
      "/",
      "+",
      "20",
      "2000 x",
      "\r",
      "\n",
      "\r\n \r\n\t",
      "a\\",
      ";;==??&&@@::",
      "%%%",
      "\x80\xff\x01\x7f",
      "x=\"\r",
      std::string("a\0b\0\"\0", 6),
      std::string("\0", 1),
      "",
  };
  for (const std::string& input : inputs) {
    for (int op = 0; op < kOpCount; ++op) {
      for (bool objects : {true, false}) {
        Cursor c(input, true);
        // Not always 0: white space in front is skipped when the text is set, as in "  \r\n\t
        // folded", and the check below must measure from here.
        long entry = c.Offset();
        bool ok = RunOp(c.Get(), op, objects);
        SCOPED_TRACE("op " + std::to_string(op) + " on \"" + input + "\"");
        EXPECT_TRUE(c.Unchanged());
        long at = c.Offset();
        EXPECT_GE(at, 0);
        EXPECT_LE(at, static_cast<long>(input.size()));
        // A failed operation keeps its position, apart from the white space it may skip.
        if (!ok && op != kFieldName && op != kTokenAddress) {
          std::string skipped = input.substr(static_cast<size_t>(entry),
                                             static_cast<size_t>(at - entry));
          // Takes the bytes between the two positions and looks for one that isn't a blank or part
          // of a line end. Finding none, or an empty piece, means the failed read kept its place.
          EXPECT_EQ(skipped.find_first_not_of(" \t\r\n"), std::string::npos);
        }
      }
    }
    // A run of operations one after the other, as a header value's reader does.
    Cursor c(input, true);
    // The rounds share one Cursor, so each operation starts wherever the one before it stopped,
    // success or not. The middle round passes null out-parameters. Answers are ignored, since what
    // counts here is that the text is unchanged at the end.
    for (int round = 0; round < 3; ++round) {
      for (int op = 0; op < kOpCount; ++op) RunOp(c.Get(), op, round != 1);
    }
    EXPECT_TRUE(c.Unchanged()) << input;
  }
}

}  // namespace
