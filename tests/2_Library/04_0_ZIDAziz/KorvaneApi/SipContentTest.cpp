// Media types and bodies: the content type codes, parsing and writing a Content-Type value,
// the body headers a body writes, and the two exported helpers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "CContentType.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/KorvaneUtil.h"
#include "KorvaneParserTestUtil.h"
#include "KorvanePython.h"
#include "KorvaneTestUtil.h"
#include "android/log_capture.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

std::string Text(IContentType* type) {
  VString out;
  type->Encode(out);
  // Building from pointer and length keeps a zero byte inside the text, where a plain C string
  // would end at it.
  return std::string(out.GetConstData(), static_cast<size_t>(out.GetLength()));
}

std::string Text(ISipContent* content) {
  VString out;
  content->Encode(out);
  return std::string(out.GetConstData(), static_cast<size_t>(out.GetLength()));
}

int Code(IContentType* type) {
  // The start value 99 lies outside the known codes and also differs from -1, so a getter that
  // stores nothing would not pass for an answer. The return value is ignored on purpose, as an
  // unknown type is read through the same helper.
  int code = 99;
  type->get_ContentType(&code);
  return code;
}

VRefPtr<IContentType> NewType() {
  VRefPtr<IContentType> type;
  EXPECT_TRUE(Factory()->CreateContentType(&type));
  return type;
}

VRefPtr<ISipContent> NewContent() {
  VRefPtr<ISipContent> content;
  EXPECT_TRUE(Factory()->CreateSipContent(&content));
  return content;
}

class SipContentTest : public ::testing::Test {
 protected:
  // The test for unknown codes looks for a logged assertion, which must not be one left by an
  // earlier test.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipContentTest, NewContentTypeEncodesAsSlashAndHasNoCode) {
  VRefPtr<IContentType> type = NewType();
  // Type and subtype are both empty, so just the separator is left.
  EXPECT_EQ(Text(type.Get()), "/");
  EXPECT_EQ(Code(type.Get()), -1);
  ASSERT_NE(type->get_ParamList(), nullptr);
  EXPECT_EQ(type->get_ParamList()->get_ParamCount(), 0u);
  // Starting from SDP shows that a failing get_Type still writes TOKEN_UNKNOWN to its argument.
  ISipToken::Token token = ISipToken::SDP;
  EXPECT_FALSE(type->get_Type(&token));
  EXPECT_EQ(token, ISipToken::TOKEN_UNKNOWN);
}

TEST_F(SipContentTest, EachCodeWritesItsMediaTypeAndReadsBackTheSameCode) {
  struct Case {
    int code;
    const char* text;
  };
  // This table fixes the public numbers. They are passed as plain integers, so moving a media type
  // to another number changes what existing callers send.
  const Case cases[] = {
      {0, "application/cpim-pidf+xml"},
      {1, "application/sdp"},
      {2, "application/ptt-sidf+xml"},
      {3, "application/ptt-vidf+xml"},
      {4, "application/vnd.poc.group-events+xml"},
      {5, "application/x-ptts"},
      {6, "message/sipfrag"},
      {7, "multipart/mixed"},
  };
  for (const Case& c : cases) {
    VRefPtr<IContentType> type = NewType();
    type->put_ContentType(c.code);
    EXPECT_EQ(Text(type.Get()), c.text) << c.code;
    EXPECT_EQ(Code(type.Get()), c.code) << c.text;
    // The same media type parsed from text has the same code.
    korvanetest::Cursor cursor(c.text);
    VRefPtr<IContentType> parsed = NewType();
    ASSERT_TRUE(parsed->Parse(cursor.Get())) << c.text;
    EXPECT_EQ(Code(parsed.Get()), c.code) << c.text;
  }
}

TEST_F(SipContentTest, MediaTypesOutsideTheTableHaveNoCode) {
  // A code needs both halves to match: multipart/related shares its type with a known entry and
  // still has none. The comparison respects letter case, hence application/SDP. Types without a
  // code are still read and written back as given.
  const char* texts[] = {"message/rfc822", "multipart/related", "text/plain", "application/SDP",
                         "application/json"};
  for (const char* text : texts) {
    korvanetest::Cursor cursor(text);
    VRefPtr<IContentType> type = NewType();
    ASSERT_TRUE(type->Parse(cursor.Get())) << text;
    EXPECT_EQ(Code(type.Get()), -1) << text;
    EXPECT_EQ(Text(type.Get()), text);
  }
}

TEST_F(SipContentTest, UnknownCodeIsAssertedAndChangesNothing) {
  VRefPtr<IContentType> type = NewType();
  // A known code is set first so that the next call has something it could damage. The codes run
  // from 0 to 7, which makes 8 the first one past the end.
  type->put_ContentType(6);
  type->put_ContentType(8);
  EXPECT_TRUE(korvanetest::AssertLogged("false")) << korvanetest::Dump();
  EXPECT_EQ(Text(type.Get()), "message/sipfrag");
}

TEST_F(SipContentTest, ParametersParseAndWriteBack) {
  korvanetest::Cursor cursor("application/sdp;charset=utf-8");
  VRefPtr<IContentType> type = NewType();
  ASSERT_TRUE(type->Parse(cursor.Get()));
  EXPECT_EQ(Code(type.Get()), 1);
  ASSERT_NE(type->get_ParamList(), nullptr);
  EXPECT_EQ(type->get_ParamList()->get_ParamCount(), 1u);
  EXPECT_EQ(Text(type.Get()), "application/sdp;charset=utf-8");
  char buffer[64];
  // The count is 15 for application/sdp, 1 for the semicolon and 13 for charset=utf-8. The
  // terminator is written but not counted.
  EXPECT_EQ(type->Encode(buffer), 29);
  EXPECT_STREQ(buffer, "application/sdp;charset=utf-8");
  EXPECT_STREQ(type->get_Type().GetConstData(), "application");
  EXPECT_STREQ(type->get_SubType().GetConstData(), "sdp");
  VRefPtr<ISipToken> subType;
  ASSERT_TRUE(type->get_SubType(&subType));
  EXPECT_EQ(subType->c_enum(), ISipToken::SDP);
}

// A parsed type or subtype of the token table (exact case) answers as one of any other text:
// the same texts, numbers, code, written text and token object (the same one when asked again).
TEST_F(SipContentTest, ParsedTokensOfTheTableAndOthersAnswerAlike) {
  struct Case {
    const char* text;
    const char* type;
    int typeToken;
    const char* subType;
    int subToken;
    int code;
  };
  // Token lookup is by exact case and done separately for each half. Application/SDP therefore
  // matches neither, while text/SIP finds both because the table holds SIP in capitals. Having
  // both tokens does not imply a content code, as that row shows.
  const Case cases[] = {
      {"application/sdp", "application", ISipToken::APPLICATION, "sdp", ISipToken::SDP,
       IContentType::CONTENT_SDP},
      {"multipart/mixed;boundary=x", "multipart", ISipToken::MULTIPART, "mixed",
       ISipToken::MIXED, IContentType::CONTENT_MULTIPART_MIXED},
      {"message/sipfrag", "message", ISipToken::MESSAGE, "sipfrag", ISipToken::SIPFRAG,
       IContentType::CONTENT_SIPFRAG},
      {"application/x-foo", "application", ISipToken::APPLICATION, "x-foo",
       ISipToken::TOKEN_UNKNOWN, IContentType::CONTENT_UNKNOWN},
      {"Application/SDP", "Application", ISipToken::TOKEN_UNKNOWN, "SDP",
       ISipToken::TOKEN_UNKNOWN, IContentType::CONTENT_UNKNOWN},
      {"text/SIP", "text", ISipToken::TEXT, "SIP", ISipToken::SIP,
       IContentType::CONTENT_UNKNOWN},
  };
  for (const Case& c : cases) {
    korvanetest::Cursor cursor(c.text);
    VRefPtr<IContentType> type = NewType();
    ASSERT_TRUE(type->Parse(cursor.Get())) << c.text;
    EXPECT_STREQ(type->get_Type().GetConstData(), c.type) << c.text;
    EXPECT_STREQ(type->get_SubType().GetConstData(), c.subType) << c.text;
    // VERSION_2_0 is not expected by any row, so it exposes a getter that leaves its argument
    // alone. It is set again before the subtype is asked.
    ISipToken::Token token = ISipToken::VERSION_2_0;
    EXPECT_EQ(type->get_Type(&token), c.typeToken != ISipToken::TOKEN_UNKNOWN) << c.text;
    EXPECT_EQ(static_cast<int>(token), c.typeToken) << c.text;
    token = ISipToken::VERSION_2_0;
    EXPECT_EQ(type->get_SubType(&token), c.subToken != ISipToken::TOKEN_UNKNOWN) << c.text;
    EXPECT_EQ(static_cast<int>(token), c.subToken) << c.text;
    EXPECT_EQ(Code(type.Get()), c.code) << c.text;
    EXPECT_EQ(Text(type.Get()), c.text);
    VRefPtr<ISipToken> sub;
    ASSERT_TRUE(type->get_SubType(&sub)) << c.text;
    EXPECT_STREQ(sub->c_str(), c.subType) << c.text;
    EXPECT_EQ(sub->c_enum(), c.subToken) << c.text;
    VRefPtr<ISipToken> again;
    ASSERT_TRUE(type->get_SubType(&again)) << c.text;
    // The token object handed out first is kept and returned again, so callers can compare
    // pointers.
    EXPECT_EQ(again.Get(), sub.Get()) << c.text;
    // Writing once more checks that handing out token objects did not alter the text.
    EXPECT_EQ(Text(type.Get()), c.text);
  }
}

TEST_F(SipContentTest, ParseFailsWithoutTypeSlashOrSubtype) {
  // In order, these lack the slash, the slash with the subtype, the subtype, the type, and
  // everything.
  const char* texts[] = {"application sdp", "application", "application/", "/sdp", ""};
  for (const char* text : texts) {
    korvanetest::Cursor cursor(text);
    VRefPtr<IContentType> type = NewType();
    EXPECT_FALSE(type->Parse(cursor.Get())) << text;
  }
}

TEST_F(SipContentTest, ParseWithoutParametersKeepsTheListItHad) {
  VRefPtr<IContentType> type = NewType();
  {
    korvanetest::Cursor cursor("text/plain;charset=utf-8");
    ASSERT_TRUE(type->Parse(cursor.Get()));
  }
  // The second value replaces type and subtype but brings no parameters, so the charset of the
  // first read survives. Code that reuses an object for a new header has to expect this.
  korvanetest::Cursor cursor("application/sdp\r\n");
  ASSERT_TRUE(type->Parse(cursor.Get()));
  EXPECT_EQ(Text(type.Get()), "application/sdp;charset=utf-8");
  // The line end is not consumed, so the caller can go on with the next header line from there.
  EXPECT_EQ(cursor.Rest(), "\r\n");
}

TEST_F(SipContentTest, TypeParsedWithoutParametersStillHasAnEmptyListToFill) {
  VRefPtr<IContentType> type = NewType();
  korvanetest::Cursor cursor("application/sdp\r\n");
  ASSERT_TRUE(type->Parse(cursor.Get()));
  EXPECT_EQ(Text(type.Get()), "application/sdp");
  ISipParamList* list = type->get_ParamList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->get_ParamCount(), 0u);
  // The same list must come back on a second request, otherwise the parameter put through the
  // first pointer below would be missing from the written text.
  EXPECT_EQ(type->get_ParamList(), list);
  list->put_Param("level", "1");
  EXPECT_EQ(Text(type.Get()), "application/sdp;level=1");
}

TEST_F(SipContentTest, WhiteSpaceAroundTheSlashAndTheSemicolonIsAllowed) {
  // SLASH and SEMI are SWS "/" SWS and SWS ";" SWS (RFC 3261 section 25.1), folds included.
  VRefPtr<IContentType> type = NewType();
  // The first line break is followed by a space and so continues the value. The second is followed
  // by nothing and ends it, which is why it is left under the cursor.
  korvanetest::Cursor cursor("application / sdp ;\r\n level=1\r\n");
  ASSERT_TRUE(type->Parse(cursor.Get()));
  EXPECT_EQ(Text(type.Get()), "application/sdp;level=1");
  EXPECT_EQ(cursor.Rest(), "\r\n");
}

// What a Content-Type read with its lone parameter kept as text answers, and the same read
// building the list at once: result, cursor, written text (before and after the list is asked
// for), the list's parameters and text, and a parameter added to it.
struct TypeAnswers {
  bool parsed = false;
  std::string rest;
  // Stays empty when the list is asked for first, as the point of that order is that nothing is
  // written before.
  std::string before;
  std::string after;
  // Holds number, name and value of the parameters, so a name that reads the same but maps to
  // another token is noticed.
  std::string params;
  std::string list;
  std::string added;
  // A field added to the struct has to be added here too, or differences in it go unnoticed.
  bool operator==(const TypeAnswers& o) const {
    return parsed == o.parsed && rest == o.rest && before == o.before && after == o.after &&
           params == o.params && list == o.list && added == o.added;
  }
};

TypeAnswers ReadType(const std::string& text, bool keep, bool askFirst) {
  // The switch is static and acts on the read, so it has to be set before Parse. It goes back to
  // true straight after the read, so the questions below and later tests run under that setting.
  CContentType::KeepLoneParams(keep);
  TypeAnswers a;
  VRefPtr<IContentType> type = NewType();
  {
    korvanetest::Cursor cursor(text, true);
    a.parsed = type->Parse(cursor.Get());
    a.rest = cursor.Rest();
  }
  CContentType::KeepLoneParams(true);
  // The parser's buffer is gone: what the type answers is its own.
  if (!askFirst) a.before = Text(type.Get());
  ISipParamList* list = type->get_ParamList();
  if (list) {
    for (unsigned int i = 0; i < list->get_ParamCount(); ++i) {
      ISipParam* param = list->get_Param(i);
      a.params += std::to_string(param->c_enum()) + ":" + param->GetName().GetConstData() + "=" +
                  param->GetValue().GetConstData() + "|";
    }
    VString written;
    list->Encode(written);
    a.list = written.GetConstData();
  }
  a.after = Text(type.Get());
  if (list) {
    // Adding to the list after the read shows that the kept parameter really moved into it: the
    // written text must contain both.
    list->put_Param("level", "1");
    a.added = Text(type.Get());
  }
  return a;
}

void ExpectTypeAsBuilt(const std::string& text) {
  // Both orders matter, because writing first answers from the kept text, whereas asking for the
  // list first makes the later write depend on the list made from that text.
  for (bool askFirst : {false, true}) {
    TypeAnswers kept = ReadType(text, true, askFirst);
    TypeAnswers built = ReadType(text, false, askFirst);
    EXPECT_TRUE(kept == built) << "[" << text << "] ask first " << askFirst << "\nkept:  "
                               << kept.parsed << " [" << kept.rest << "] " << kept.before << " / "
                               << kept.after << " / " << kept.params << " / " << kept.added
                               << "\nbuilt: " << built.parsed << " [" << built.rest << "] "
                               << built.before << " / " << built.after << " / " << built.params
                               << " / " << built.added;
  }
}

TEST_F(SipContentTest, LoneParameterKeptAsTextAnswersAsTheBuiltList) {
  // The length must be given, since a string built from the literal alone would stop at the zero
  // byte and be empty.
  const std::string nul("\0", 1);
  // The rows sit around the edge of what counts as a single simple parameter. They vary the line
  // end (none, CR, LF, CRLF, a fold), the letter case of the name, white space beside the equals
  // sign, quotes, an empty or missing value, and a second parameter. Some also use a separator or
  // zero byte inside the value, or a long boundary. On either side of the edge the answers must
  // equal those of the built list.
  const std::string cases[] = {
      "text/html ; charset=ISO-8859-4\rRoute: x",
      "application/sdp;charset=utf-8\r\n",
      "application/sdp;charset=utf-8\r\n\r\n",
      "application/sdp;charset=utf-8\n",
      "application/sdp;charset=utf-8\r\n ;level=2\r\n",
      "application/sdp;charset=utf-8\r\n",
      "application/sdp;charset=utf-8",
      "application/sdp;charset=utf-8\r",
      "application/sdp;charset=utf-8\r\nX",
      "application/sdp;Charset=utf-8\r\n",
      "application/sdp;CHARSET=UTF-8\r\n",
      "application/sdp;x-Name=v\r\n",
      "application/sdp;x-name=V%41\r\n",
      "application/sdp;boundary=\"b\"\r\n",
      "application/sdp;charset=utf-8;level=1\r\n",
      "application/sdp;charset=utf-8 \r\n",
      "application/sdp;charset= utf-8\r\n",
      "application/sdp;charset =utf-8\r\n",
      "application/sdp;charset=\r\n",
      "application/sdp;charset\r\n",
      "application/sdp;charset=a:b\r\n",
      "application/sdp;charset=a" + nul + "b\r\n",
      "application/sdp;q=0.5\r\n",
      "application/sdp;tag=x\r\n",
      "multipart/mixed;boundary=unique-boundary-1\r\n",
      "multipart/mixed;boundary=" + std::string(47, 'b') + "\r\n",
      "multipart/mixed;boundary=" + std::string(80, 'b') + "\r\n",
      "application/sdp; \r\n level=1\r\n",
      "application/sdp;\r\n",
      "application/sdp;=x\r\n",
      "application/sdp;a=b=c\r\n",
      "application/sdp;a=b,c\r\n",
      "application/sdp;a=[b]\r\n",
  };
  for (const std::string& text : cases) ExpectTypeAsBuilt(text);
}

TEST_F(SipContentTest, LoneParameterKeptAsTextAnswersAsTheBuiltListOnMadeUpTexts) {
  const char* const pieces[] = {"a", "Z", "-", "=", "\"", ";", " ", "%41", ":", "\r\n",
                                "\r", "\n", "\t", "1", "charset", "=utf-8", ",", "["};
  // The C++ standard fixes the output of mt19937, so this seed gives the same texts with any
  // library. The remainder is taken directly because the results of the standard distributions may
  // differ between libraries.
  std::mt19937 random(20261229);
  for (int n = 0; n < 400; ++n) {
    std::string text = "text/plain;";
    int count = static_cast<int>(random() % 7);
    // The 18 is the number of pieces above and must change with the array. A text gets 0 to 6 of
    // them, so a bare trailing semicolon is tried as well.
    for (int i = 0; i < count; ++i) text += pieces[random() % 18];
    // About half the texts are followed by another header line, which checks that the read stops
    // before it.
    if (random() % 2) text += "\r\nNext: x\r\n";
    ExpectTypeAsBuilt(text);
  }
}

TEST_F(SipContentTest, ParameterListIsSharedAndNullRemovesIt) {
  VRefPtr<IContentType> type = NewType();
  type->put_ContentType(1);
  VRefPtr<ISipParamList> list;
  ASSERT_TRUE(Factory()->CreateSipParamList(&list));
  type->put_ParamList(list.Get());
  // The parameter is put into the list after the list was handed over. It is still written, so the
  // type holds the list itself and not a copy.
  list->put_Param("level", "2");
  EXPECT_EQ(Text(type.Get()), "application/sdp;level=2");
  type->put_ParamList(nullptr);
  // After null is set there is no list at all, unlike a new type, which offers an empty one.
  // Callers must check the pointer in this state.
  EXPECT_EQ(type->get_ParamList(), nullptr);
  EXPECT_EQ(Text(type.Get()), "application/sdp");
}

TEST_F(SipContentTest, TextMediaTypeSplitsOnlyAtTheFirstSlash) {
  struct Case {
    const char* text;
    const char* type;
    const char* subType;
    const char* written;
  };
  // Setting the type from text does not parse parameters. The third row keeps plain;charset=utf-8
  // as the subtype and its parameter list stays empty, although the written text looks the same as
  // a parsed one. Without a slash the whole text becomes the type and the slash is still written.
  const Case cases[] = {
      {"text/plain", "text", "plain", "text/plain"},
      {"application", "application", "", "application/"},
      {"text/plain;charset=utf-8", "text", "plain;charset=utf-8", "text/plain;charset=utf-8"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipContent> content = NewContent();
    ASSERT_TRUE(content->put_ContentType(c.text));
    VRefPtr<IContentType> type;
    ASSERT_TRUE(content->get_ContentType(&type));
    EXPECT_STREQ(type->get_Type().GetConstData(), c.type);
    EXPECT_STREQ(type->get_SubType().GetConstData(), c.subType);
    EXPECT_EQ(Text(type.Get()), c.written);
    EXPECT_EQ(type->get_ParamList()->get_ParamCount(), 0u);
    int code = 0;
    // The call succeeds because a type is held. An unknown media type is told by the code -1 and
    // not by the return value.
    EXPECT_TRUE(content->get_ContentType(&code));
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(content->IsValid()) << c.text;
  }
}

TEST_F(SipContentTest, EmptyBodyWritesOnlyItsLength) {
  VRefPtr<ISipContent> content = NewContent();
  EXPECT_EQ(Text(content.Get()), "Content-Length: 0\r\n\r\n");
  EXPECT_FALSE(content->IsValid());
  // With no type held the getter fails and leaves the argument as it was, so a caller must not
  // read the code after a false.
  int code = 42;
  EXPECT_FALSE(content->get_ContentType(&code));
  EXPECT_EQ(code, 42);
  VRefPtr<IContentType> type;
  EXPECT_FALSE(content->get_ContentType(&type));
}

TEST_F(SipContentTest, BodyWritesItsHeadersBlankLineAndText) {
  VRefPtr<ISipContent> content = NewContent();
  ASSERT_TRUE(content->put_ContentType(1));
  content->put_Body("v=0\r\n");
  EXPECT_TRUE(content->IsValid());
  // The length counts the body alone: three characters of v=0 and the two of its line end give 5.
  // The headers and the blank line are not part of it.
  const std::string expected = "Content-Length: 5\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n";
  EXPECT_EQ(Text(content.Get()), expected);
  char buffer[128];
  EXPECT_EQ(content->Encode(buffer), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(buffer), expected);

  content->put_ContentDisposition("session;handling=required");
  content->put_ContentId("<part1@example.com>");
  // The optional headers follow the content type, disposition before ID, and the blank line comes
  // after the last header that is present.
  EXPECT_EQ(Text(content.Get()),
            "Content-Length: 5\r\nContent-Type: application/sdp\r\n"
            "Content-Disposition: session;handling=required\r\n"
            "Content-ID: <part1@example.com>\r\n\r\nv=0\r\n");
  EXPECT_STREQ(content->get_ContentDisposition().GetConstData(), "session;handling=required");
  EXPECT_STREQ(content->get_ContentId().GetConstData(), "<part1@example.com>");
}

TEST_F(SipContentTest, WrittenLengthIsTheBodysOwnNotTheLastHeaderValue) {
  VRefPtr<ISipContent> content = NewContent();
  korvanetest::Cursor cursor("120");
  // A length read from a header is remembered and returned by get_Length, since the body may not
  // have been set yet. Writing ignores it and measures the body, so 120 is reported but 0 is
  // written.
  ASSERT_TRUE(content->ParseContentLength(cursor.Get()));
  unsigned int length = 0;
  EXPECT_TRUE(content->get_Length(&length));
  EXPECT_EQ(length, 120u);
  EXPECT_EQ(Text(content.Get()), "Content-Length: 0\r\n\r\n");
  content->put_Body("abcdefg");
  EXPECT_TRUE(content->get_Length(&length));
  // Setting a body replaces the remembered header value: seven characters now give 7 both here and
  // in the written text.
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(Text(content.Get()), "Content-Length: 7\r\n\r\nabcdefg");
}

TEST_F(SipContentTest, BodyHeaderReadersRefuseMissingValues) {
  VRefPtr<ISipContent> content = NewContent();
  {
    korvanetest::Cursor cursor("abc");
    EXPECT_FALSE(content->ParseContentLength(cursor.Get()));
  }
  // The start value 9 shows that after the refused read the getter stores 0 and does not leave the
  // argument alone.
  unsigned int length = 9;
  content->get_Length(&length);
  EXPECT_EQ(length, 0u);
  {
    // Leading blanks are skipped, and the ID ends before the line break, so the next header does
    // not leak into it.
    korvanetest::Cursor cursor("  <id@host>\r\nNext: x");
    EXPECT_TRUE(content->ParseContentID(cursor.Get()));
    EXPECT_STREQ(content->get_ContentId().GetConstData(), "<id@host>");
  }
  {
    korvanetest::Cursor cursor("");
    EXPECT_FALSE(content->ParseContentID(cursor.Get()));
    // An empty value is refused and the ID read earlier is kept.
    EXPECT_STREQ(content->get_ContentId().GetConstData(), "<id@host>");
  }
}

TEST_F(SipContentTest, FailedContentTypeParseKeepsTheHeldType) {
  VRefPtr<ISipContent> content = NewContent();
  {
    korvanetest::Cursor cursor("application/sdp");
    ASSERT_TRUE(content->ParseContentType(cursor.Get()));
  }
  korvanetest::Cursor cursor("text plain");
  EXPECT_FALSE(content->ParseContentType(cursor.Get()));
  int code = -1;
  ASSERT_TRUE(content->get_ContentType(&code));
  // The type of the first read is still held after the refused one, so a bad header cannot wipe a
  // good value.
  EXPECT_EQ(code, 1);
}

TEST_F(SipContentTest, UnknownCodeLeavesAFreshEmptyType) {
  VRefPtr<ISipContent> content = NewContent();
  ASSERT_TRUE(content->put_ContentType(1));
  // Here the earlier type is lost: the call reports success and the body ends up with a new, empty
  // type written as a lone slash. Setting an unknown code on a type object itself behaves
  // differently, as that keeps the old value.
  EXPECT_TRUE(content->put_ContentType(12));
  EXPECT_EQ(Text(content.Get()), "Content-Length: 0\r\nContent-Type: /\r\n\r\n");
}

TEST_F(SipContentTest, SetContentTypeIsSharedAndNullRemovesIt) {
  VRefPtr<ISipContent> content = NewContent();
  VRefPtr<IContentType> type = NewType();
  EXPECT_TRUE(content->put_ContentType(type.Get()));
  // The code is set after the type was given to the body and is seen through the body, so the
  // object is shared.
  type->put_ContentType(6);
  int code = -1;
  ASSERT_TRUE(content->get_ContentType(&code));
  EXPECT_EQ(code, 6);
  // The cast picks the overload, because a bare nullptr would fit the text form just as well and
  // be ambiguous.
  EXPECT_TRUE(content->put_ContentType(static_cast<IContentType*>(nullptr)));
  EXPECT_FALSE(content->get_ContentType(&code));
}

TEST_F(SipContentTest, BodyDigestIsTheMd5OfTheBodyBytes) {
  struct Case {
    const char* body;
    const char* md5;
  };
  // A null digest means that the expected value is worked out by Python from the same bytes
  // instead of being written here.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"v=0\r\n", nullptr},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipContent> content = NewContent();
    content->put_Body(c.body);
    VRefPtr<IVMD5> digest;
    ASSERT_TRUE(content->get_Body(&digest));
    VString hex;
    ASSERT_TRUE(digest->Encode(hex));
    // Python's print ends its output with a line break, so one is added to the fixed digest and to
    // the hex text before they are compared. The script opens the body in binary mode, which keeps
    // the CRLF bytes unchanged.
    std::string expected =
        c.md5 ? std::string(c.md5) + "\n"
              : korvanetest::RunPython(
                    "import hashlib,sys\n"
                    "print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())\n",
                    c.body);
    EXPECT_EQ(std::string(hex.GetConstData()) + "\n", expected) << c.body;
  }
}

TEST_F(SipContentTest, WrittenBodyParsesInPythonsEmailReader) {
  VRefPtr<ISipContent> content = NewContent();
  // This text form stores the parameter as part of the subtype, but the written line is the same,
  // so an outside reader still finds the charset as a parameter.
  ASSERT_TRUE(content->put_ContentType("text/plain;charset=utf-8"));
  content->put_ContentId("<b1@host>");
  content->put_Body("hello\r\nworld");
  std::string out = korvanetest::RunPython(
      "import email,sys\n"
      "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
      "print(m.get_content_type(), m.get_param('charset'), m['Content-ID'],"
      " int(m['Content-Length']), repr(m.get_payload()))\n",
      Text(content.Get()));
  // The length 12 is two words of five characters plus the CRLF. The backslashes are doubled since
  // repr prints the line break as visible escapes.
  EXPECT_EQ(out, "text/plain utf-8 <b1@host> 12 'hello\\r\\nworld'\n");
}

TEST_F(SipContentTest, CreateContentGivesABodyOfTheMediaTypeOnly) {
  ISipContent* content = nullptr;
  ASSERT_TRUE(KorvaneCreateContent("application", "sdp", &content));
  ASSERT_NE(content, nullptr);
  // The body comes back with one reference that belongs to the caller, who has to release it, as
  // done further down.
  EXPECT_EQ(content->GetRefCnt(), 1);
  EXPECT_TRUE(content->IsValid());
  EXPECT_EQ(Text(content), "Content-Length: 0\r\nContent-Type: application/sdp\r\n\r\n");
  VRefPtr<IContentType> type;
  ASSERT_TRUE(content->get_ContentType(&type));
  // The body holds the only other reference to its media type.
  EXPECT_EQ(type->GetRefCnt(), 2);
  // A result of 0 means that the body is gone. The media type lives on through the local pointer
  // until the test ends.
  EXPECT_EQ(content->Release(), 0);
  EXPECT_FALSE(KorvaneCreateContent("application", "sdp", nullptr));
}

TEST_F(SipContentTest, NameAddressHelperRefusesMissingOrBracketedText) {
  // This address serves as a marker and is never dereferenced. Finding it unchanged proves that a
  // refused call does not write to the output pointer, not even null.
  ISipNameAddress* const untouched = reinterpret_cast<ISipNameAddress*>(0x10);
  // The helper takes a bare URI. Text with angle brackets is refused even when it would be a valid
  // name address elsewhere.
  const char* texts[] = {"", "<sip:host>", "\"Bob\" <sip:bob@host>"};
  for (const char* text : texts) {
    ISipNameAddress* out = untouched;
    EXPECT_FALSE(SipCreateNameAddressHelper(text, &out)) << text;
    EXPECT_EQ(out, untouched) << text;
  }
  ISipNameAddress* out = untouched;
  EXPECT_FALSE(SipCreateNameAddressHelper(nullptr, &out));
  EXPECT_EQ(out, untouched);
  EXPECT_FALSE(SipCreateNameAddressHelper("sip:host", nullptr));
}

// Needs the URI and name-address classes in the build; enable it with them.
TEST_F(SipContentTest, NameAddressHelperParsesABareUri) {
  ISipNameAddress* out = nullptr;
  ASSERT_TRUE(SipCreateNameAddressHelper("sip:host", &out));
  ASSERT_NE(out, nullptr);
  // As with the content helper, the caller owns the one reference and must release it.
  EXPECT_EQ(out->GetRefCnt(), 1);
  // A bare URI carries no display name, which shows as an empty string.
  EXPECT_STREQ(out->GetName().GetConstData(), "");
  ASSERT_NE(out->GetUri(), nullptr);
  EXPECT_STREQ(out->GetUri()->Encode(0).GetConstData(), "sip:host");
  EXPECT_EQ(out->Release(), 0);
}

}  // namespace
