#include <gtest/gtest.h>
#include <string.h>

#include <cctype>
#include <string>

#include "BaseApi/VRefPtr.h"
#include "CSipToken.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneTestUtil.h"

namespace {

struct TokenCase {
  ISipToken::Token number;
  const char* text;
};

const TokenCase kTokens[] = {
    {ISipToken::VERSION_2_0, "2.0"},
    {ISipToken::ACTIVE, "active"},
    {ISipToken::APPLICATION, "application"},
    {ISipToken::CPIM_PIDF_XML, "cpim-pidf+xml"},
    {ISipToken::GROUP_EVENT, "group-event"},
    {ISipToken::HTML, "html"},
    {ISipToken::MESSAGE, "message"},
    {ISipToken::MIXED, "mixed"},
    {ISipToken::MULTIPART, "multipart"},
    {ISipToken::PENDING, "pending"},
    {ISipToken::PRESENCE, "presence"},
    {ISipToken::PTT_SIDF_XML, "ptt-sidf+xml"},
    {ISipToken::PTT_VIDF_XML, "ptt-vidf+xml"},
    {ISipToken::REFER, "refer"},
    {ISipToken::RELATED, "related"},
    {ISipToken::SDP, "sdp"},
    {ISipToken::SIP, "SIP"},
    {ISipToken::SIPFRAG, "sipfrag"},
    {ISipToken::TERMINATED, "terminated"},
    {ISipToken::TEXT, "text"},
    {ISipToken::VND_POC_GROUP_EVENTS_XML, "vnd.poc.group-events+xml"},
    {ISipToken::X_PTTS, "x-ptts"},
};

VRefPtr<ISipToken> Token(const char* text) {
  VRefPtr<ISipToken> token;
  EXPECT_TRUE(ISipToken::CreateInstance(VString(text), &token));
  return token;
}

class SipTokenTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipTokenTest, EveryTokenOfTheTableIsFoundExactly) {
  ASSERT_EQ(sizeof kTokens / sizeof kTokens[0], static_cast<size_t>(CSipToken::TOKEN_SIZE));
  for (int i = 0; i < CSipToken::TOKEN_SIZE; ++i) {
    const TokenCase& c = kTokens[i];
    EXPECT_EQ(c.number, i);
    EXPECT_STREQ(CSipToken::m_Table[i], c.text);
    int number = -2;
    EXPECT_TRUE(CSipToken::Search(c.text, &number)) << c.text;
    EXPECT_EQ(number, c.number);
    VRefPtr<ISipToken> token = Token(c.text);
    EXPECT_EQ(token->c_enum(), c.number) << c.text;
    EXPECT_STREQ(token->c_str(), c.text);
    EXPECT_TRUE(token->IsEqual(c.number));
    VRefPtr<ISipToken> byNumber;
    ASSERT_TRUE(ISipToken::CreateInstance(c.number, &byNumber));
    EXPECT_STREQ(byNumber->c_str(), c.text);
    EXPECT_EQ(byNumber->c_enum(), c.number);
  }
}

TEST_F(SipTokenTest, LetterCaseMattersSoOtherSpellingsAreKeptAsText) {
  for (const TokenCase& c : kTokens) {
    std::string upper = c.text;
    std::string lower = c.text;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& text : {upper, lower}) {
      if (text == c.text) continue;
      int number = 99;
      EXPECT_FALSE(CSipToken::Search(text.c_str(), &number)) << text;
      EXPECT_EQ(number, -1);
      VRefPtr<ISipToken> token = Token(text.c_str());
      EXPECT_EQ(token->c_enum(), ISipToken::TOKEN_UNKNOWN) << text;
      EXPECT_STREQ(token->c_str(), text.c_str());
      EXPECT_FALSE(token->IsEqual(c.number)) << text;
    }
  }
}

TEST_F(SipTokenTest, EdgeSpellingsOfTheTable) {
  struct Case {
    const char* text;
    int number;
  };
  const Case cases[] = {{"sdp", 15},  {"SIP", 16},        {"SDP", -1},         {"sip", -1},
                        {"2.0", 0},   {"application", 2}, {"Application", -1}, {"Sdp", -1},
                        {"sdp2", -1}, {"", -1},           {"x-ptt", -1}};
  for (const Case& c : cases) {
    VRefPtr<ISipToken> token = Token(c.text);
    EXPECT_EQ(token->c_enum(), c.number) << c.text;
    EXPECT_STREQ(token->c_str(), c.text);
  }
  EXPECT_FALSE(Token("Sdp")->IsEqual(ISipToken::SDP));
}

TEST_F(SipTokenTest, EncodeWritesTheTextWithItsTerminator) {
  char buffer[64];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(Token("multipart")->Encode(buffer), 9);
  EXPECT_STREQ(buffer, "multipart");
  EXPECT_EQ(Token("X-Own")->Encode(buffer), 5);
  EXPECT_STREQ(buffer, "X-Own");
}

TEST_F(SipTokenTest, ParseIsRefusedWithTheAssertion) {
  VRefPtr<ISipToken> token = Token("sdp");
  EXPECT_FALSE(token->Parse(nullptr));
  EXPECT_TRUE(
      korvanetest::AssertionLogged("false", "2_Library/04_0_ZIDAziz/KorvaneApi/CSipToken.cpp"))
      << korvanetest::Dump();
  EXPECT_EQ(token->c_enum(), ISipToken::SDP);
}

TEST_F(SipTokenTest, EmptyCreatorGivesAnUnknownEmptyToken) {
  VRefPtr<ISipToken> token;
  ASSERT_TRUE(ISipToken::CreateInstance(&token));
  EXPECT_EQ(token->c_enum(), ISipToken::TOKEN_UNKNOWN);
  EXPECT_STREQ(token->c_str(), "");
  EXPECT_EQ(token->GetRefCnt(), 1);
}

TEST_F(SipTokenTest, CreatorsWithoutAnOutParameterFailWithTheirLine) {
  EXPECT_FALSE(ISipToken::CreateInstance(nullptr));
  EXPECT_EQ(korvanetest::LoggedBy("CreateSipToken() fail", "CreateInstance"), 1)
      << korvanetest::Dump();
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(ISipToken::CreateInstance(VString("sdp"), nullptr));
  EXPECT_FALSE(ISipToken::CreateInstance(ISipToken::SDP, nullptr));
  EXPECT_EQ(korvanetest::LoggedBy("CreateInstance() fail", "CreateInstance"), 2)
      << korvanetest::Dump();
}

TEST_F(SipTokenTest, UnknownTextKeepsTheNumberItHadBefore) {
  VRefPtr<ISipToken> token = Token("sdp");
  token->put_Name(VString("X-Mine"));
  EXPECT_EQ(token->c_enum(), ISipToken::SDP);
  EXPECT_STREQ(token->c_str(), "X-Mine");
}

}  // namespace
