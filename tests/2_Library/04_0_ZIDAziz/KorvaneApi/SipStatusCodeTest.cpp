#include <gtest/gtest.h>
#include <string.h>

#include <set>

#include "BaseApi/VRefPtr.h"
#include "CSipStatusCode.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneTestUtil.h"

namespace {

struct ReasonCase {
  int code;
  const char* text;
};

const ReasonCase kReasons[] = {
    {100, "Trying"},
    {180, "Ringing"},
    {181, "Call is Being Forwarded"},
    {182, "Queued"},
    {183, "Session Progress"},
    {200, "OK"},
    {202, "Accepted"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {305, "Use Proxy"},
    {380, "Alternative Service"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Unsupported URI Scheme"},
    {420, "Bad Extension"},
    {422, "Session Interval Too Small"},
    {423, "Interval Too Brief"},
    {480, "Temporarily Unavailable"},
    {481, "Call Leg/Transaction Does Not Exist"},
    {482, "Loop Detected"},
    {483, "Too Many Hops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
    {487, "Request Terminated"},
    {488, "Not Acceptable Here"},
    {489, "Bad Event"},
    {491, "Request Pending"},
    {493, "Undecipherable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Server Time-out"},
    {505, "Version Not Supported"},
    {513, "Message Too Large"},
    {600, "Busy Everywhere"},
    {603, "Decline"},
    {604, "Does Not Exist Anywhere"},
    {606, "Not Acceptable"},
    {610, "Already Went Out"},
    {0, ""},
    // Codes outside the table.
    {199, "Unknown code"},
    {699, "Unknown code"},
    {999, "Unknown code"},
    {1, "Unknown code"},
    {65535, "Unknown code"},
};

VRefPtr<ISipStatusCode> Status(int code) {
  VRefPtr<ISipStatusCode> status;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipStatusCode(&status));
  status->put_Code(code);
  return status;
}

TEST(SipStatusCodeTest, EveryCodeGivesItsReasonPhraseAndOthersUnknownCode) {
  for (const ReasonCase& c : kReasons) {
    EXPECT_STREQ(ISipStatusCode::GetReasonString(static_cast<uint16_t>(c.code)).GetConstData(),
                 c.text)
        << c.code;
    char buffer[64];
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(CSipStatusCode::MakeReasonString(c.code, buffer), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(buffer, c.text) << c.code;
  }
  // Every other code is outside the table.
  std::set<int> listed;
  for (const ReasonCase& c : kReasons) {
    if (strcmp(c.text, "Unknown code") != 0) listed.insert(c.code);
  }
  for (int code = 0; code <= 65535; ++code) {
    if (listed.count(code)) continue;
    ASSERT_STREQ(ISipStatusCode::GetReasonString(static_cast<uint16_t>(code)).GetConstData(),
                 "Unknown code")
        << code;
  }
}

TEST(SipStatusCodeTest, MakeReasonStringTakesTheLowSixteenBits) {
  char buffer[64];
  CSipStatusCode::MakeReasonString(65536 + 486, buffer);
  EXPECT_STREQ(buffer, "Busy Here");
  CSipStatusCode::MakeReasonString(65536, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(SipStatusCodeTest, EncodeWritesCodeSpaceAndReason) {
  struct Case {
    int code;
    const char* reason;
    const char* subReason;
    const char* text;
  };
  const Case cases[] = {
      {486, nullptr, nullptr, "486 Busy Here"},
      {486, nullptr, "Call Rejected", "486 Busy Here, Call Rejected"},
      {486, "Busy", nullptr, "486 Busy"},
      {486, "Busy", "ignored", "486 Busy"},
      {200, "Okay then", nullptr, "200 Okay then"},
      {999, nullptr, nullptr, "999 Unknown code"},
      {180, "", nullptr, "180 Ringing"},
      {0, nullptr, nullptr, "0 "},
      {0, nullptr, "why", "0 , why"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipStatusCode> status = Status(c.code);
    if (c.reason) status->put_Reason(c.reason);
    if (c.subReason) status->put_SubReason(c.subReason);
    char buffer[128];
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(status->Encode(buffer), static_cast<int>(strlen(c.text))) << c.text;
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(status->c_enum(), c.code);
  }
}

TEST(SipStatusCodeTest, AReasonThatIsTheTablesPhraseIsWrittenAsAGivenOne) {
  struct Case {
    int code;
    const char* reason;
    const char* subReason;
    int laterCode;  // 0: the code stays
    const char* text;
    const char* cleared;  // after put_Reason(nullptr)
  };
  const Case cases[] = {
      {486, "Busy Here", nullptr, 0, "486 Busy Here", "486 Busy Here"},
      {486, "Busy Here", "Call Rejected", 0, "486 Busy Here", "486 Busy Here, Call Rejected"},
      {486, "busy here", "Call Rejected", 0, "486 busy here", "486 Busy Here, Call Rejected"},
      {200, "OK", nullptr, 404, "404 OK", "404 Not Found"},
      {200, "OK ", nullptr, 0, "200 OK ", "200 OK"},
      {200, "O", nullptr, 0, "200 O", "200 OK"},
      {401, "Unauthorized", "x", 0, "401 Unauthorized", "401 Unauthorized, x"},
      {999, "Unknown code", "x", 0, "999 Unknown code", "999 Unknown code, x"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipStatusCode> status = Status(c.code);
    status->put_Reason(c.reason);
    if (c.subReason) status->put_SubReason(c.subReason);
    if (c.laterCode) status->put_Code(c.laterCode);
    char buffer[128];
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(status->Encode(buffer), static_cast<int>(strlen(c.text))) << c.text;
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(status->Encode(nullptr), static_cast<int>(strlen(c.text))) << c.text;
    // Another reason in its place, then none.
    status->put_Reason("Other");
    int n = status->Encode(buffer);
    EXPECT_EQ(n, static_cast<int>(strlen(buffer))) << c.text;
    EXPECT_STREQ(strchr(buffer, ' ') + 1, "Other") << c.text;
    status->put_Reason(nullptr);
    memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(status->Encode(buffer), static_cast<int>(strlen(c.cleared))) << c.text;
    EXPECT_STREQ(buffer, c.cleared);
  }
}

TEST(SipStatusCodeTest, NewStatusCodeIsZeroAndCodesAreNotRangeChecked) {
  VRefPtr<ISipStatusCode> status;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipStatusCode(&status));
  EXPECT_EQ(status->c_enum(), 0);
  status->put_Code(-7);
  EXPECT_EQ(status->c_enum(), -7);
}

}  // namespace
