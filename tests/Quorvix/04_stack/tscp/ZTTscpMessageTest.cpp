// TSCP requests and responses: texts written by hand, digests of fixed ids computed with
// Python's hashlib (md5("AbCdEfGh12345678:" + password)), digests of drawn ids with OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "ZTTscpMessageParser.h"
#include "ZTTscpMessageReqFormatter.h"
#include "ZTTscpMessageResFormatter.h"
#include "ZtTestLog.h"

namespace {

const char kPassword[] = "Qx-tscp-shared-secret-27chr";
const char kId[] = "AbCdEfGh12345678";
const char kDigest[] = "9ee4022e01474aff8a2b7cda5c93eec5";       // md5(kId ":" kPassword)
const char kEmptyDigest[] = "64f3459bbc0801ef3c5614f15b636504";  // md5(kId ":")

std::string OpenSslMd5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  std::string hex;
  char b[3];
  for (unsigned int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", d[i]);
    hex += b;
  }
  return hex;
}

std::string S(const ZTString& s) { return std::string(s.getString(), s.getLength()); }

class ZTTscpMessageTest : public ZtLogTest {
 protected:
  void SetUp() override {
    ZtLogTest::SetUp();
    ZTTscpSetDefaultPassword(kPassword);
  }
  void TearDown() override { ZTTscpSetDefaultPassword(""); }
  zt_tscp_parse_result ParseRequest(const std::string& text) {
    parser.reset();
    parser.setPwd("ignored");
    return parser.parse(ZTString(text.data(), static_cast<zt_u32>(text.size())));
  }
  ZTTscpMessageParser parser;
};

TEST_F(ZTTscpMessageTest, RequestsCarryDigestAndDataByMethod) {
  const std::string ice = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+6";
  struct Case {
    zt_u16 method;
    const char* data;
    bool digest;
    bool withData;
  } cases[] = {{1, "", false, false}, {2, "", true, false},    {3, "", true, false},
               {4, "new", true, true}, {5, "a=kice", true, true}, {6, "bye", false, true},
               {7, "on", false, true}, {8, "off", false, true},  {9, "hi|there", true, true}};
  for (const Case& c : cases) {
    ZTTscpMessageReqFormatter f;
    f.setMethod(c.method);
    f.setPwd("");
    f.setData(c.data);
    ZTString out;
    ASSERT_TRUE(f.format(out)) << c.method;
    const std::string id = S(f.getTransactionId());
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of(ice), std::string::npos) << id;
    const std::string auth = c.digest ? OpenSslMd5Hex(id + ":" + kPassword) : " ";
    EXPECT_EQ(S(out), "0|" + id + "|" + std::to_string(c.method) + "|" + auth + "|" + (c.withData ? c.data : " "))
        << c.method;
  }
}

TEST_F(ZTTscpMessageTest, RequestFormatRefusals) {
  ZTTscpMessageReqFormatter f;
  ZTString out("untouched");
  f.setMethod(0);
  EXPECT_FALSE(f.format(out));
  EXPECT_TRUE(Logged("Invalid method type!"));
  f.setMethod(6);
  EXPECT_FALSE(f.format(out));
  EXPECT_TRUE(Logged("HANGUP method is require data!"));
  ZTTscpSetDefaultPassword("");
  f.reset();
  f.setMethod(5);
  f.setPwd(kPassword);  // the argument is not the password: the empty setting is
  f.setData("x");
  EXPECT_FALSE(f.format(out));
  EXPECT_TRUE(Logged("CONNECT method is require password!")) << Dump();
  EXPECT_EQ(S(out), "untouched");
  f.setMethod(9);
  ASSERT_TRUE(f.format(out));
  const std::string id = S(f.getTransactionId());
  EXPECT_EQ(S(out), "0|" + id + "|9|" + OpenSslMd5Hex(id + ":") + "|x");
}

TEST_F(ZTTscpMessageTest, ParserChecksRequests) {
  const std::string id = kId;
  struct Case {
    std::string text;
    zt_tscp_parse_result result;
    const char* line;
  } cases[] = {
      {"0|" + id.substr(0, 15), -2, "Invalid TSCP message!"},
      {"2|" + id + "|1| | ", -2, "Invalid TSCP message, wrong class!"},
      {"0|" + id.substr(0, 15) + "|1| | ", -2, "Invalid TSCP message, wrong transactionId!"},
      {"0|" + id + "X|1| | ", -2, "Invalid TSCP message, wrong transactionId!"},
      {"0|" + id + "|5|" + kDigest + "|a=kice-cand", 0, nullptr},
      {"0|" + id + "|5|9EE4022E01474AFF8A2B7CDA5C93EEC5|a=kice-cand", -3, "Fail to Authentication!"},
      {"0|" + id + "|5", -3, "Fail to Authentication!, Authenticate is NULL"},
      {"0|" + id + "|6| |bye", 0, nullptr},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(ParseRequest(c.text), c.result) << c.text;
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << c.line << Dump();
    }
  }
  ASSERT_EQ(ParseRequest("0|" + id + "|9|" + kDigest + "|a|b||c"), 0);
  EXPECT_EQ(S(parser.getData()), "a|b||c");
  EXPECT_EQ(parser.getMethod(), 9);
  EXPECT_EQ(parser.getClass(), 0);
  // Without the password flag, and with an empty password.
  parser.reset();
  EXPECT_EQ(parser.parse(("0|" + id + "|5|" + kDigest + "|x").c_str()), -5);
  ZTTscpSetDefaultPassword("");
  EXPECT_EQ(ParseRequest("0|" + id + "|5|" + kDigest + "|x"), -5);
  EXPECT_TRUE(Logged("Parse to request message, Do not set the password!"));
  EXPECT_EQ(ParseRequest("0|" + id + "|9|" + kEmptyDigest + "|x"), 0);
}

TEST_F(ZTTscpMessageTest, ResponsesAreMatchedToTheirRequest) {
  const std::string id = kId;
  ZTTscpMessageParser p;
  EXPECT_EQ(p.parse(("1|" + id + "|200| |data").c_str()), 2);
  p.reset();
  p.setTransactionId("ZZZZZZZZZZZZZZZZ");
  p.setMethod(5);
  EXPECT_EQ(p.parse(("1|" + id + "|200| |data").c_str()), -4);
  EXPECT_TRUE(Logged("Transaction Id is different! Request: ZZZZZZZZZZZZZZZZ, Response: AbCdEfGh12345678"));
  p.reset();
  p.setTransactionId(kId);
  EXPECT_EQ(p.parse(("1|" + id + "|200| |data").c_str()), 3);
  p.setMethod(5);
  ASSERT_EQ(p.parse(("1|" + id + "|200| |a=kice-tscp|x").c_str()), 0);
  EXPECT_EQ(p.getCode(), 200);
  EXPECT_EQ(S(p.getData()), "a=kice-tscp|x");
  p.reset();
  p.setTransactionId(kId);
  p.setMethod(1);
  ASSERT_EQ(p.parse(("1|" + id + "|404| |").c_str()), 0);
  EXPECT_EQ(p.getCode(), 404);
  EXPECT_EQ(S(p.getData()), "");
}

TEST_F(ZTTscpMessageTest, ResponseCodesFollowTheParseResult) {
  struct Case {
    zt_tscp_parse_result result;
    zt_u16 code;
    zt_u16 want;
  } cases[] = {{0, 0, 200}, {0, 486, 486}, {2, 201, 201}, {3, 202, 202}, {-1, 200, 400},
               {-2, 200, 0}, {-3, 200, 403}, {-4, 200, 400}, {-5, 200, 406}, {-9, 499, 499}};
  for (const Case& c : cases) {
    ZTTscpMessageResFormatter r;
    r.setCode(c.result, c.code);
    EXPECT_EQ(r.getCode(), c.want) << c.result;
  }
}

TEST_F(ZTTscpMessageTest, ResponsesAreWrittenByMethod) {
  const std::string id = kId;
  struct Case {
    zt_u16 method;
    zt_u16 code;
    const char* data;
    bool ok;
    std::string text;
  } cases[] = {
      {5, 200, "answer", true, "1|" + id + "|200| |answer"},
      {5, 403, "", false, ""},
      {1, 404, "", true, "1|" + id + "|404| |"},
      {1, 200, "", false, ""},
      {1, 200, "info", true, "1|" + id + "|200| |info"},
      {9, 200, "ignored", true, "1|" + id + "|200| | "},
      {6, 486, "", true, "1|" + id + "|486| |"},
  };
  for (const Case& c : cases) {
    ZTTscpMessageResFormatter r;
    ASSERT_TRUE(r.setRequestMessage(("0|" + id + "|" + std::to_string(c.method) + "| | ").c_str()));
    r.setCode(0, c.code);
    r.setData(c.data);
    ZTString out("untouched");
    EXPECT_EQ(r.format(out), c.ok) << c.method << " " << c.code;
    EXPECT_EQ(S(out), c.ok ? c.text : "untouched");
  }
  ZTTscpMessageResFormatter r;
  EXPECT_FALSE(r.setRequestMessage("0|AbCdEfGh1234|1| "));
  EXPECT_TRUE(Logged("Invalid TSCP request message!"));
  EXPECT_FALSE(r.setRequestMessage(("1|" + id + "|200| | ").c_str()));
  EXPECT_TRUE(Logged("Inputted message is not request!"));
  ASSERT_TRUE(r.setRequestMessage(("0|" + id + "|5|" + kDigest + "|x").c_str()));
  r.setCode(-2, 200);
  ZTString out;
  EXPECT_FALSE(r.format(out));
  EXPECT_TRUE(Logged("Do not create response message, MUST ignore silent!"));
}

TEST_F(ZTTscpMessageTest, AWrittenConnectIsAcceptedAndAnswered) {
  ZTTscpMessageReqFormatter f;
  f.setMethod(5);
  f.useDefaultAuth();
  f.setData("a=kice-ufrag:x");
  ZTString request;
  ASSERT_TRUE(f.format(request));
  zt_tscp_parse_result r = ParseRequest(S(request));
  ASSERT_EQ(r, 0);
  EXPECT_EQ(S(parser.getData()), "a=kice-ufrag:x");
  ZTTscpMessageResFormatter res;
  ASSERT_TRUE(res.setRequestMessage(request));
  res.setCode(r, 0);
  res.setData("a=kice-ufrag:y");
  ZTString response;
  ASSERT_TRUE(res.format(response));
  ZTTscpMessageParser p;
  p.setTransactionId(f.getTransactionId());
  p.setMethod(f.getMethod());
  ASSERT_EQ(p.parse(response), 0);
  EXPECT_EQ(p.getCode(), 200);
  EXPECT_EQ(S(p.getData()), "a=kice-ufrag:y");
  // Two requests get different ids, even within one millisecond.
  ZTString again;
  ZTString first = f.getTransactionId();
  ASSERT_TRUE(f.format(again));
  EXPECT_NE(S(first), S(f.getTransactionId()));
}

}  // namespace
