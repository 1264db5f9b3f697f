/*
 * Checks the Allow header object made by the factory: the line it writes, the membership test it
 * answers and its refusal to parse. Allow() builds a header from a list of method numbers, and the
 * tests then add, encode or query. A method added twice is written twice, and an empty header
 * still gives the name and line end.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAllow.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneTestUtil.h"

namespace {

VRefPtr<ISipAllow> Allow(std::initializer_list<int> methods) {
  VRefPtr<ISipAllow> allow;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipAllow(&allow));
  // A refused method fails the test here but the loop goes on, so the header comes back without
  // it.
  for (int m : methods) EXPECT_TRUE(allow->put_Method(m));
  return allow;
}

TEST(SipAllowTest, WritesTheWholeLineInTheOrderMethodsWereAdded) {
  struct Case {
    std::vector<int> methods;
    const char* line;
  };
  const Case cases[] = {
      {{ISipMethod::INVITE, ISipMethod::ACK, ISipMethod::BYE}, "Allow: INVITE, ACK, BYE\r\n"},
      {{ISipMethod::INVITE, ISipMethod::ACK, ISipMethod::BYE, ISipMethod::INVITE},
       "Allow: INVITE, ACK, BYE, INVITE\r\n"},
      {{}, "Allow: \r\n"},
      {{ISipMethod::UPDATE}, "Allow: UPDATE\r\n"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       "Allow: ACK, BYE, CANCEL, CONF, INFO, INVITE, MESSAGE, NOTIFY, OPTIONS, PING, PRACK, "
       "PUBLISH, REFER, REGISTER, SUBSCRIBE, UPDATE\r\n"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipAllow> allow = Allow({});
    for (int m : c.methods) allow->put_Method(m);
    char buffer[512];
    // The filler holds no NUL, so the string comparison passes just when Encode ends the text
    // itself.
    memset(buffer, 'z', sizeof buffer);
    int written = allow->Encode(buffer);
    EXPECT_STREQ(buffer, c.line);
    EXPECT_EQ(written, static_cast<int>(strlen(c.line)));
  }
}

TEST(SipAllowTest, KnowsWhichMethodsItHolds) {
  VRefPtr<ISipAllow> allow = Allow({ISipMethod::INVITE, ISipMethod::ACK});
  EXPECT_TRUE(allow->IsAllowed(ISipMethod::INVITE));
  EXPECT_TRUE(allow->IsAllowed(ISipMethod::ACK));
  EXPECT_FALSE(allow->IsAllowed(ISipMethod::BYE));
  EXPECT_FALSE(Allow({})->IsAllowed(ISipMethod::ACK));
}

TEST(SipAllowTest, ParseReadsNothing) {
  VRefPtr<ISipAllow> allow = Allow({ISipMethod::BYE});
  EXPECT_FALSE(allow->Parse(nullptr));
  EXPECT_TRUE(allow->IsAllowed(ISipMethod::BYE));
}

}  // namespace
