#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/CSipMethod.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneTestUtil.h"

namespace {

struct MethodCase {
  int number;
  const char* name;
};

const MethodCase kMethods[] = {
    {ISipMethod::ACK, "ACK"},
    {ISipMethod::BYE, "BYE"},
    {ISipMethod::CANCEL, "CANCEL"},
    {ISipMethod::CONF, "CONF"},
    {ISipMethod::INFO, "INFO"},
    {ISipMethod::INVITE, "INVITE"},
    {ISipMethod::MESSAGE, "MESSAGE"},
    {ISipMethod::NOTIFY, "NOTIFY"},
    {ISipMethod::OPTIONS, "OPTIONS"},
    {ISipMethod::PING, "PING"},
    {ISipMethod::PRACK, "PRACK"},
    {ISipMethod::PUBLISH, "PUBLISH"},
    {ISipMethod::REFER, "REFER"},
    {ISipMethod::REGISTER, "REGISTER"},
    {ISipMethod::SUBSCRIBE, "SUBSCRIBE"},
    {ISipMethod::UPDATE, "UPDATE"},
};

VRefPtr<ISipMethod> Method(const char* name) {
  VRefPtr<ISipMethod> method;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipMethod(&method));
  if (name) method->put_Name(name);
  return method;
}

class SipMethodTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipMethodTest, EveryMethodNameGivesItsNumberAndBack) {
  ASSERT_EQ(sizeof kMethods / sizeof kMethods[0], static_cast<size_t>(CSipMethod::METHOD_SIZE));
  for (int i = 0; i < CSipMethod::METHOD_SIZE; ++i) {
    const MethodCase& c = kMethods[i];
    EXPECT_EQ(c.number, i);
    EXPECT_STREQ(CSipMethod::c_str(c.number), c.name);
    int number = -2;
    EXPECT_TRUE(CSipMethod::Search(c.name, &number));
    EXPECT_EQ(number, c.number);
    VRefPtr<ISipMethod> method = Method(c.name);
    EXPECT_EQ(method->c_enum(), c.number) << c.name;
    EXPECT_STREQ(method->c_str(), c.name);
    VRefPtr<ISipMethod> byNumber = Method(nullptr);
    byNumber->put_Name(c.number);
    EXPECT_STREQ(byNumber->c_str(), c.name);
    EXPECT_EQ(byNumber->c_enum(), c.number);
  }
}

TEST_F(SipMethodTest, LetterCaseMattersSoOtherSpellingsAreExtensionMethods) {
  for (const MethodCase& c : kMethods) {
    std::string lower = c.name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string capital = lower;
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    for (const std::string& text : {lower, capital}) {
      int number = 99;
      EXPECT_FALSE(CSipMethod::Search(text.c_str(), &number)) << text;
      EXPECT_EQ(number, -1);
      VRefPtr<ISipMethod> method = Method(text.c_str());
      EXPECT_EQ(method->c_enum(), ISipMethod::METHOD_UNKNOWN) << text;
      EXPECT_STREQ(method->c_str(), text.c_str());
    }
  }
}

TEST_F(SipMethodTest, OnlyWholeNamesAreFound) {
  for (const char* text : {"INVIT", "INVITEX", "ACK ", "", "FOO", "REGISTERS"}) {
    int number = 99;
    EXPECT_FALSE(CSipMethod::Search(text, &number)) << text;
    EXPECT_EQ(number, -1);
  }
}

TEST_F(SipMethodTest, ComparisonUsesNumbersAndForExtensionMethodsTheExactText) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"INVITE", "INVITE", true},  {"INVITE", "BYE", false},    {"invite", "invite", true},
      {"invite", "Invite", false}, {"invite", "INVITE", false}, {"FOO", "FOO", true},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipMethod> a = Method(c.a);
    VRefPtr<ISipMethod> b = Method(c.b);
    EXPECT_EQ(a->IsEqual(b.Get()), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(b->IsEqual(a.Get()), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_FALSE(Method("INVITE")->IsEqual(nullptr));
}

TEST_F(SipMethodTest, NumberOutsideTheTableLogsTheAssertionAndChangesNothing) {
  EXPECT_EQ(CSipMethod::c_str(CSipMethod::METHOD_SIZE), nullptr);
  EXPECT_TRUE(korvanetest::AssertionLogged("nMethod >= 0 && nMethod < METHOD_SIZE",
                                           "2_Library/04_0_ZIDAziz/KorvaneApi/CSipMethod.cpp"))
      << korvanetest::Dump();
  VRefPtr<ISipMethod> method = Method("BYE");
  method->put_Name(-1);
  EXPECT_EQ(method->c_enum(), ISipMethod::BYE);
  EXPECT_STREQ(method->c_str(), "BYE");
}

TEST_F(SipMethodTest, NewMethodIsUnknownAndEmpty) {
  VRefPtr<ISipMethod> method = Method(nullptr);
  EXPECT_EQ(method->c_enum(), ISipMethod::METHOD_UNKNOWN);
  EXPECT_STREQ(method->c_str(), "");
}

// The digest of a method's name as 32 hexadecimal digits.
std::string Digest(ISipMethod* method) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  method->MD5Update(md5.Get());
  VString text;
  EXPECT_TRUE(md5->Encode(text));
  return text.GetConstData();
}

TEST_F(SipMethodTest, MethodsHashAsTheirNameText) {
  // Digests from Python's hashlib.
  EXPECT_EQ(Digest(Method("INVITE").Get()), "43bf6e1f59df3c3b5b1eb06af6ce515f");
  EXPECT_EQ(Digest(Method("FOO").Get()), "901890a8e9c8cf6d5a1a542b229febff");
  VRefPtr<ISipMethod> byNumber = Method(nullptr);
  byNumber->put_Name(ISipMethod::INVITE);
  EXPECT_EQ(Digest(byNumber.Get()), "43bf6e1f59df3c3b5b1eb06af6ce515f");
  Method("BYE")->MD5Update(nullptr);
}

}  // namespace
