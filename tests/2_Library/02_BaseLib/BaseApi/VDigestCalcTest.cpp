#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VDigestCalc.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "HashTestUtil.h"

namespace {

VRefPtr<IVMD5> MakeMd5() {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  return md5;
}

std::string Md5Of(const std::string& bytes) {
  return hashtest::EvpHex("MD5", reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
}

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// RFC 2617 section 3.5.
const char kUser[] = "Mufasa";
const char kRealm[] = "testrealm@host.com";
const char kPassword[] = "Circle Of Life";
const char kNonce[] = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
const char kCnonce[] = "0a4f113b";
const char kUri[] = "/dir/index.html";

TEST(DigestCalcTest, RfcExampleGivesItsResponse) {
  auto md5 = MakeMd5();
  VString ha1, response;
  DigestCalcHA1(md5.Get(), "MD5", kUser, kRealm, kPassword, sizeof kPassword - 1, kNonce,
                kCnonce, ha1);
  EXPECT_EQ(Str(ha1), Md5Of("Mufasa:testrealm@host.com:Circle Of Life"));
  DigestCalcResponse(md5.Get(), ha1, kNonce, "00000001", kCnonce, "auth", "GET", kUri, "",
                     response);
  EXPECT_EQ(Str(response), "6629fae49393a05397450978507c4ef1");
  // The MD5 object is left holding the last digest.
  VString last;
  EXPECT_TRUE(md5->Encode(last));
  EXPECT_EQ(Str(last), Str(response));
}

TEST(DigestCalcTest, WithoutQopTheOlderFormJoinsHa1NonceAndHa2) {
  auto md5 = MakeMd5();
  const std::string ha1 = Md5Of("Mufasa:testrealm@host.com:Circle Of Life");
  const std::string ha2 = Md5Of("GET:/dir/index.html");
  VString response;
  DigestCalcResponse(md5.Get(), ha1.c_str(), kNonce, "00000001", kCnonce, "", "GET", kUri, "",
                     response);
  EXPECT_EQ(Str(response), Md5Of(ha1 + ":" + kNonce + ":" + ha2));
  DigestCalcResponse(md5.Get(), ha1.c_str(), kNonce, "00000001", kCnonce, nullptr, "GET", kUri,
                     "", response);
  EXPECT_EQ(Str(response), Md5Of(ha1 + ":" + kNonce + ":" + ha2));
}

TEST(DigestCalcTest, AuthIntPutsTheEntityHashIntoHa2) {
  auto md5 = MakeMd5();
  const std::string ha1 = Md5Of("u:r:p");
  const std::string entity = Md5Of("body");
  const char* qops[] = {"auth-int", "AUTH-INT"};
  for (const char* qop : qops) {
    const std::string ha2 = Md5Of("INVITE:sip:b@example.com:" + entity);
    VString response;
    DigestCalcResponse(md5.Get(), ha1.c_str(), "n", "00000002", "c", qop, "INVITE",
                       "sip:b@example.com", entity.c_str(), response);
    EXPECT_EQ(Str(response), Md5Of(ha1 + ":n:00000002:c:" + qop + ":" + ha2)) << qop;
  }
}

TEST(DigestCalcTest, ShortHashTextsAreReadOnlyToTheirEnd) {
  auto md5 = MakeMd5();
  VString response;
  DigestCalcResponse(md5.Get(), "abc", "n", "00000001", "c", "auth-int", "GET", "/", "12",
                     response);
  const std::string ha2 = Md5Of("GET:/:12");
  EXPECT_EQ(Str(response), Md5Of("abc:n:00000001:c:auth-int:" + ha2));
}

TEST(DigestCalcTest, SessionAlgorithmAddsNonceAndCnonceInAnyCase) {
  const std::string first = Md5Of("Mufasa:testrealm@host.com:Circle Of Life");
  const std::string session = Md5Of(first + ":" + kNonce + ":" + kCnonce);
  struct Case {
    const char* algorithm;
    std::string expected;
  } cases[] = {{"MD5", first}, {"md5", first},         {nullptr, first},
               {"MD5-sess", session}, {"md5-sess", session}, {"MD5-SESS", session}};
  auto md5 = MakeMd5();
  for (const auto& c : cases) {
    VString ha1;
    DigestCalcHA1(md5.Get(), c.algorithm, kUser, kRealm, kPassword, sizeof kPassword - 1,
                  kNonce, kCnonce, ha1);
    EXPECT_EQ(Str(ha1), c.expected) << (c.algorithm ? c.algorithm : "(null)");
  }
}

TEST(DigestCalcTest, PasswordIsTakenByLengthAndMayBeBinary) {
  const char binary[] = {'\x01', '\0', '\xff', 'x', 'y'};
  auto md5 = MakeMd5();
  VString ha1;
  DigestCalcHA1(md5.Get(), "AKAv1-MD5", "user", "realm", binary, 4, "n", "c", ha1);
  EXPECT_EQ(Str(ha1), Md5Of(std::string("user:realm:\x01\0\xff" "x", 15)));
}

TEST(DigestCalcTest, SimpleResponseIsSecondColonFirst) {
  auto md5 = MakeMd5();
  VString out;
  DigestCalcResponseSimple(md5.Get(), "secret", "nonce123", out);
  EXPECT_EQ(Str(out), Md5Of("nonce123:secret"));
}

TEST(DigestCalcTest, HexOfSixteenBytesEndsInNul) {
  char binary[16];
  for (char& b : binary) b = '\xAB';
  char hex[40];
  for (char& h : hex) h = 'Z';
  CvtHex(binary, hex);
  EXPECT_EQ(std::string(hex), "abababababababababababababababab");
  EXPECT_EQ(hex[33], 'Z');

  const char counting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, '\xff'};
  CvtHex(counting, hex);
  EXPECT_EQ(std::string(hex), "000102030405060708090a0b0c0d0eff");
}

}  // namespace
