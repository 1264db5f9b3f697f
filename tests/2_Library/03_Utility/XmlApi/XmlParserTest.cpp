#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "XmlApi/IXmlFactory.h"
#include "XmlParser.h"
#include "XmlTestSupport.h"
#include "XmlTreeSupport.h"

using xmltest::AnyLines;
using xmltest::ErrorLines;
using xmltest::HeapLive;
using xmltest::Nested;
using xmltest::Outline;
using xmltest::Parse;
using xmltest::ParseResult;
using xmltest::Str;

namespace {

class XmlParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xmltest::WarmUp();
    qxplatform::LogCaptureClear();
  }
  XmlParser* parser = XmlParser::GetXmlParser();
};

TEST_F(XmlParserTest, PrimitivesAdvanceOnlyOverWhatTheyRead) {
  VString text("  \t\r\n<a");
  uint32_t i = 0;
  parser->SkipSpace(text, &i);
  EXPECT_EQ(i, 5u);
  EXPECT_FALSE(parser->Expect(text, &i, 'a'));
  EXPECT_TRUE(parser->Expect(text, &i, '<'));
  EXPECT_EQ(i, 6u);
  EXPECT_FALSE(parser->Expect(text, &i, "ab"));  // the literal runs past the end
  EXPECT_EQ(i, 6u);
  EXPECT_TRUE(parser->Expect(text, &i, "a"));
  EXPECT_EQ(i, 7u);
  EXPECT_FALSE(parser->Expect(text, &i, 'a'));  // at the end
  i = 100;                                      // far past the end reads as the end
  parser->SkipSpace(text, &i);
  EXPECT_FALSE(parser->Expect(text, &i, '<'));
  EXPECT_EQ(i, 100u);

  VString form(" \f");  // form feed is not white space
  i = 0;
  parser->SkipSpace(form, &i);
  EXPECT_EQ(i, 1u);
}

TEST_F(XmlParserTest, NamesStartWithLetterDigitColonOrUnderscore) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    uint32_t end;
  } cases[] = {
      {"abc def", true, "abc", 3},
      {"  p:n.x-y_z>", true, "p:n.x-y_z", 11},
      {"9lives", false, "", 0},  // XML 1.0: a name never starts with a digit
      {"a9", true, "a9", 2},
      {":x", true, ":x", 2},
      {"_x", true, "_x", 2},
      {" -x", false, "", 1},  // the position stays after the white space
      {".x", false, "", 0},
      {"\xc3\xa9t\xc3\xa9", false, "", 0},  // bytes from 0x80 up are never name characters
      {"a\xc3\xa9", true, "a", 1},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    VString name("unchanged");
    uint32_t i = 0;
    EXPECT_EQ(parser->ParseNameChar(VString(c.text), &i, name), c.ok) << c.text;
    EXPECT_EQ(Str(name), c.ok ? c.name : "unchanged") << c.text;
    EXPECT_EQ(i, c.end) << c.text;
  }
}

TEST_F(XmlParserTest, QuotedStringsKeepTheirBytesAsWritten) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;
    uint32_t end;
    const char* logged;
  } cases[] = {
      {" \"a &amp; <b>\"x", true, "a &amp; <b>", 14, nullptr},
      {"'say \"hi\"'", true, "say \"hi\"", 10, nullptr},
      {"\"\"", true, "", 2, nullptr},
      {"\"  spaced  \"", true, "  spaced  ", 12, nullptr},
      {"\"\xea\xb0\x80\"", true, "\xea\xb0\x80", 5, nullptr},
      {"  \"open", false, "", 7, "can't find quoted pair(\")"},
      {"'open\"", false, "", 6, "can't find quoted pair(')"},
      {"bare", false, "", 0, "not quoted string!"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VString value;
    uint32_t i = 0;
    EXPECT_EQ(parser->ParseQuoteString(VString(c.text), &i, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Str(value), c.value) << c.text;
    }
    EXPECT_EQ(i, c.end) << c.text;
    if (c.logged) {
      EXPECT_EQ(AnyLines(c.logged), 1) << c.text;
    }
  }
  // The scan stops at a zero byte inside the string as at its end.
  VString withZero("\"ab\0c\"", 6);
  VString value;
  uint32_t i = 0;
  EXPECT_FALSE(parser->ParseQuoteString(withZero, &i, value));
  EXPECT_EQ(i, 3u);
}

TEST_F(XmlParserTest, AttributesAndNamespaceNamesAreDecoded) {
  VString text(" id = \"a&amp;b\" xmlns:p='urn:x&amp;y' xmlns=\"urn:d\" xmlns:=\"urn:e\"");
  uint32_t i = 0;
  IXmlAttribute* a = nullptr;
  ASSERT_TRUE(parser->ParseXmlAttribute(text, &i, &a));
  VRefPtr<IXmlAttribute> attr(a, true);
  EXPECT_STREQ(a->GetName(), "id");
  EXPECT_STREQ(a->GetValue(), "a&b");

  struct Case {
    const char* prefix;
    const char* name;
  } expected[] = {{"p", "urn:x&y"}, {"", "urn:d"}};
  for (const Case& c : expected) {
    IXmlNamespace* n = nullptr;
    ASSERT_TRUE(parser->ParseXmlNamespace(text, &i, &n)) << c.name;
    VRefPtr<IXmlNamespace> ns(n, true);
    EXPECT_STREQ(n->GetPrefix(), c.prefix);
    EXPECT_STREQ(n->GetLocalPart(), c.name);
  }
  // xmlns: with no prefix is no declaration: refused with a line, no assertion.
  IXmlNamespace* none = nullptr;
  EXPECT_FALSE(parser->ParseXmlNamespace(text, &i, &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ErrorLines("empty namespace prefix"), 1);
  EXPECT_EQ(ErrorLines("<ASSERT>"), 0);

  VString plain("id=\"1\"");
  i = 0;
  IXmlNamespace* n = nullptr;
  EXPECT_FALSE(parser->ParseXmlNamespace(plain, &i, &n));  // the name must contain xmlns
  EXPECT_EQ(n, nullptr);
}

TEST_F(XmlParserTest, TagsReportTheirKind) {
  struct Case {
    const char* text;
    bool ok;
    int kind;
    uint32_t end;
    const char* outline;
  } cases[] = {
      {"<a/>", true, XmlParser::TAG_EMPTY, 4, "a"},
      {"  <  a x='1'y=\"2\" >", true, XmlParser::TAG_START, 19, "a(@x=1 @y=2)"},
      {"<p:a xmlns:p=\"urn:p\" p:id=\"7\"/>", true, XmlParser::TAG_EMPTY, 31,
       "p:a(@p:id=7 ns:p=urn:p)"},
      {"</a>", true, XmlParser::TAG_END, 4, "null"},
      {"< / a>", true, XmlParser::TAG_END, 6, "null"},
      {"</a >", false, 0, 3, "null"},       // no white space before an end tag's ">"
      {"<a x=>", true, XmlParser::TAG_START, 6, "a"},  // the attribute is dropped, the tag kept
      {"<a x=1>", false, 0, 5, "null"},     // an unquoted value fails the tag
      {"<a x>", true, XmlParser::TAG_START, 5, "a"},
      {"<a", false, 0, 2, "null"},
      {"a>", false, 0, 0, "null"},
      {"<!-- c -->", false, 0, 1, "null"},
      {"<a id='1' id='2'/>", true, XmlParser::TAG_EMPTY, 18, "a(@id=2)"},
  };
  for (const Case& c : cases) {
    IXmlElement* e = nullptr;
    int kind = -1;
    uint32_t i = 0;
    EXPECT_EQ(parser->ParseElement(VString(c.text), &i, &e, &kind), c.ok) << c.text;
    VRefPtr<IXmlElement> held(e, true);
    if (c.ok) {
      EXPECT_EQ(kind, c.kind) << c.text;
    }
    EXPECT_EQ(i, c.end) << c.text;
    EXPECT_EQ(Outline(e), c.outline) << c.text;
  }
}

// A tag's attributes are filed as AddAttribute files them: a later namesake (letter case
// ignored) replaces the earlier one and moves to the end. Tags of more than a few attributes
// are settled through a table, shorter ones pair by pair: both are here.
TEST_F(XmlParserTest, ATagKeepsTheLastOfNamesakeAttributesAtItsPlace) {
  const struct {
    const char* text;
    const char* outline;
  } cases[] = {
      {"<a x='1' y='2' X='3'/>", "a(@y=2 @X=3)"},
      {"<a b='1' c='2' d='3' e='4' f='5' g='6' h='7' i='8' j='9' B='10' c='11'/>",
       "a(@d=3 @e=4 @f=5 @g=6 @h=7 @i=8 @j=9 @B=10 @c=11)"},
      {"<a id='1' xmlns:p='urn:p' ID='2' p:id='3'/>", "a(@ID=2 @p:id=3 ns:p=urn:p)"},
  };
  for (const auto& c : cases) {
    IXmlElement* e = nullptr;
    int kind = -1;
    uint32_t i = 0;
    EXPECT_TRUE(parser->ParseElement(VString(c.text), &i, &e, &kind)) << c.text;
    VRefPtr<IXmlElement> held(e, true);
    EXPECT_EQ(Outline(e), c.outline) << c.text;
  }
}

// One element of 64 KB of attributes: 6,664 distinct names, and 3,000 names twice over. Each
// decodes in linear time with the last of each name kept; a search for a namesake before each
// attribute took a quarter of a second per decode in a release build.
TEST_F(XmlParserTest, AnElementOfSixtyFourKilobytesOfAttributesDecodesInLinearTime) {
  std::string distinct;
  for (int i = 0; i < 6664; ++i) distinct += " a" + std::to_string(10000 + i) + "='v'";
  std::string half;
  for (int i = 0; i < 3000; ++i) half += " b" + std::to_string(10000 + i) + "='" + std::to_string(i) + "'";
  std::string again;
  for (int i = 0; i < 3000; ++i) again += " B" + std::to_string(10000 + i) + "='x'";
  const struct {
    std::string attributes;
    uint32_t count;
    const char* first;
    const char* last;
  } cases[] = {{distinct, 6664, "a10000", "a16663"}, {half + again, 3000, "B10000", "B12999"}};
  for (const auto& c : cases) {
    VString text(("<e" + c.attributes + "/>").c_str());
    IXmlElement* e = nullptr;
    uint32_t at = 0;
    std::clock_t begin = std::clock();  // processor time: a loaded machine does not stretch it
    ASSERT_TRUE(IXmlFactory::GetXmlFactory()->DecodeElement(text, &at, &e));
    double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    VRefPtr<IXmlElement> held(e, true);
    ASSERT_EQ(e->GetAttributeCount(), c.count);
    EXPECT_STREQ(e->GetAttribute(0u)->GetName(), c.first);
    EXPECT_STREQ(e->GetAttribute(c.count - 1)->GetName(), c.last);
    EXPECT_LT(seconds, 2.0);
  }
}

TEST_F(XmlParserTest, CharacterDataIsTrimmedAndStopsBeforeTheNextTag) {
  struct Case {
    const char* text;
    bool ok;
    const char* data;
    uint32_t end;
  } cases[] = {
      {"  one  two \r\n<", true, "one  two", 13},
      {"x<y", true, "x", 1},
      {"   <a>", false, "", 3},
      {"", false, "", 0},
      {" no tag", false, "", 7},
  };
  for (const Case& c : cases) {
    VString data;
    uint32_t i = 0;
    EXPECT_EQ(parser->ParseCharData(VString(c.text), &i, data), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Str(data), c.data) << c.text;
    }
    EXPECT_EQ(i, c.end) << c.text;
  }
}

TEST_F(XmlParserTest, NullArgumentsAreRefused) {
  VString text("<a/>");
  uint32_t i = 0;
  IXmlElement* e = nullptr;
  int kind = 0;
  VString out;
  struct Case {
    bool result;
    const char* logged;
  } cases[] = {
      {parser->ParseElement(text, nullptr, &e, &kind), "<Bad Param> (index != NULL)"},
      {parser->ParseElement(text, &i, nullptr, &kind), "<Bad Param> (element != NULL)"},
      {parser->ParseElement(text, &i, &e, nullptr), "<Bad Param> (tagType != NULL)"},
      {parser->ParseXmlAttribute(text, &i, nullptr), "<Bad Param> (attribute != NULL)"},
      {parser->ParseXmlNamespace(text, &i, nullptr), "<Bad Param> (ns != NULL)"},
      {parser->Expect(text, &i, static_cast<const char*>(nullptr)), "<Bad Param> (expect != NULL)"},
      {parser->ParseXmlElement(text, nullptr, &e), "<Bad Param> (index != NULL)"},
      {parser->ParseXmlElement(text, &i, nullptr), "<Bad Param> (element != NULL)"},
      {parser->ParseCharData(text, nullptr, out), "<Bad Param> (index != NULL)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result) << c.logged;
    EXPECT_GE(ErrorLines(c.logged), 1) << c.logged;
  }
  parser->SkipSpace(text, nullptr);
  EXPECT_GE(ErrorLines("<Bad Param> (index != NULL), param:0(0x0)"), 1);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(i, 0u);
}

TEST_F(XmlParserTest, TreesParseLeniently) {
  struct Case {
    const char* text;
    bool ok;
    const char* outline;
    int end;  // -1: the whole text
  } cases[] = {
      {"<a/>tail", true, "a", 4},
      {"  <r>\n  <a x=\"1\">one</a>\n  <b/>\n</r>", true, "r{a(@x=1)=\"one\" b}", -1},
      {"<r>  lead  inner  trail  </r>", true, "r=\"lead  inner  trail\"", -1},
      {"<r>first<c/>second</r>", true, "r=\"second\"{c}", -1},  // only the last run is kept
      {"<r>a &lt; b &#x41;</r>", true, "r=\"a < b A\"", -1},
      {"<r><a></b><c/></r>", true, "r{a c}", -1},            // any end tag closes
      {"<r></r></r><x/>", true, "r", 7},                      // stops at the root's end
      {"<r><a></a ></r>", false, "r{a=\">\"}", -1},          // "</a >" closes nothing
      {"<r><!-- note --></r>", true, "r=\"!-- note -->\"", -1},  // a comment becomes the value
      {"<!-- note --><r/>", false, "null", 1},
      {"<?pi x?><r/>", false, "null", 1},
      {"<!DOCTYPE r><r/>", false, "null", 1},
      {"<r><a x=1>text</a></r>", true, "r=\"1>text\"", 18},  // a failed tag turns into text
      {"<r><a x=>t</a></r>", true, "r{a=\"t\"}", -1},
      {"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a p:x=\"&amp;\"/></r>", true,
       "r(ns:=urn:d ns:p=urn:p){p:a(@p:x=&)}", -1},
      {"</r>", false, "null", 4},  // a lone end tag opens no root
      {"", false, "null", 0},
      {"<r>", false, "r", 3},
      {"<r><a>", false, "r{a}", 6},
      {"<r a=\"unterminated></r>", false, "null", -1},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    ParseResult r = Parse(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.outline, c.outline) << c.text;
    const uint32_t end = c.end < 0 ? static_cast<uint32_t>(strlen(c.text)) : c.end;
    EXPECT_EQ(r.index, end) << c.text;
  }
}

TEST_F(XmlParserTest, FailuresAreLogged) {
  Parse("junk");
  EXPECT_EQ(AnyLines("XmlParser::ParseXmlElement Parse fail. index: 0, source: junk"), 1);
  Parse("<r><a>");
  EXPECT_EQ(AnyLines("XmlParser::ParseXmlElement() Element is not totaly closed. index=6, size n=1"),
            1);
}

TEST_F(XmlParserTest, ParsingStartsAtTheGivenPosition) {
  ParseResult r = Parse("<x/><y><z/></y>", 4);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.outline, "y{z}");
  EXPECT_EQ(r.index, 15u);

  // Through the factory as well.
  uint32_t i = 4;
  IXmlElement* e = nullptr;
  EXPECT_TRUE(IXmlFactory::GetXmlFactory()->DecodeElement(VString("<x/><y/>"), &i, &e));
  VRefPtr<IXmlElement> held(e, true);
  EXPECT_EQ(Outline(e), "y");
  EXPECT_EQ(i, 8u);
}

TEST_F(XmlParserTest, NestingUpToTheLimitIsAccepted) {
  for (bool empty : {false, true}) {
    ParseResult r = Parse(Nested(XmlParser::MAX_DEPTH, empty));
    EXPECT_TRUE(r.ok) << empty;
  }
  ParseResult r = Parse(Nested(XmlParser::MAX_DEPTH, false));
  const std::string innermost = "e" + std::to_string(XmlParser::MAX_DEPTH) + "=\"x\"";
  EXPECT_NE(r.outline.find(innermost), std::string::npos);
}

TEST_F(XmlParserTest, NestingBeyondTheLimitFails) {
  for (bool empty : {false, true}) {
    qxplatform::LogCaptureClear();
    const int before = HeapLive();
    ParseResult r = Parse(Nested(XmlParser::MAX_DEPTH + 1, empty));
    EXPECT_FALSE(r.ok) << empty;
    EXPECT_EQ(ErrorLines("Element is nested too deep"), 1) << empty;
    EXPECT_EQ(HeapLive(), before) << empty;  // the unfinished tree went with its last reference
  }
  // A hostile depth is refused as soon as it passes the limit, long before the text ends.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  ParseResult r = Parse(deep);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.index, 3u * (XmlParser::MAX_DEPTH + 1));
}

}  // namespace
