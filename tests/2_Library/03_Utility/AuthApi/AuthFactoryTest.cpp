// The factory, the credential manager and a new context's starting state.
#include <gtest/gtest.h>

#include <string>

#include "AuthManager.h"
#include "AuthTestSupport.h"

using authtest::Manager;
using authtest::NewInfo;

namespace {

class AuthFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    authtest::ResetManager();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { authtest::ResetManager(); }
};

bool IsLowerHex(const std::string& s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST_F(AuthFactoryTest, FactoryAndManagerAreProcessWide) {
  EXPECT_EQ(IAuthFactory::GetAuthFactory(), IAuthFactory::GetAuthFactory());
  EXPECT_NE(Manager(), nullptr);
  EXPECT_EQ(Manager(), IAuthFactory::GetAuthFactory()->GetAuthManager());
}

TEST_F(AuthFactoryTest, CreateAuthInfoHandsOutOneReferenceAndRefusesANullSlot) {
  IAuthInfo* info = nullptr;
  ASSERT_TRUE(IAuthFactory::GetAuthFactory()->CreateAuthInfo(&info));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetRefCnt(), 1);
  EXPECT_EQ(info->GetNonceCount(), 1);
  EXPECT_EQ(info->GetAlgorithm(), AUTH_ALGO_NONE);
  EXPECT_EQ(info->GetAkaModule(), nullptr);
  EXPECT_EQ(info->GetOpc(), nullptr);
  EXPECT_EQ(info->GetKey(), nullptr);
  EXPECT_EQ(info->Release(), 0);

  EXPECT_FALSE(IAuthFactory::GetAuthFactory()->CreateAuthInfo(nullptr));
  EXPECT_TRUE(authtest::LogHas("<Bad Param> (out)")) << qxplatform::LogCaptureDump();
}

TEST_F(AuthFactoryTest, DefaultAuthInfoIsMadeOnceAndBorrowed) {
  IAuthInfo* first = Manager()->GetDefaultAuthInfo();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Manager()->GetDefaultAuthInfo(), first);
  EXPECT_EQ(first->GetRefCnt(), 1);
}

TEST_F(AuthFactoryTest, ManagerKeepsCredentialsAsGiven) {
  EXPECT_STREQ(Manager()->GetUsername(), "");
  EXPECT_STREQ(Manager()->GetPassword(), "");
  Manager()->SetUsername("alice@ims.example.net");
  Manager()->SetPassword("secret");
  EXPECT_STREQ(Manager()->GetUsername(), "alice@ims.example.net");
  EXPECT_STREQ(Manager()->GetPassword(), "secret");
}

TEST_F(AuthFactoryTest, ClientNonceIsFreshSecureRandomUnlessOneIsSet) {
  std::string first = Manager()->GetCNonce();
  std::string second = Manager()->GetCNonce();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(IsLowerHex(first)) << first;
  EXPECT_EQ(second.size(), 32u);
  EXPECT_NE(first, second);

  Manager()->SetCNonce("0a4f113b");
  EXPECT_STREQ(Manager()->GetCNonce(), "0a4f113b");
  EXPECT_STREQ(Manager()->GetCNonce(), "0a4f113b");
  Manager()->SetCNonce("");
  EXPECT_EQ(std::string(Manager()->GetCNonce()).size(), 32u);
}

TEST_F(AuthFactoryTest, OpComesFromTheConfigurationAsExactlyThirtyTwoHexDigits) {
  auto* manager = static_cast<AuthManager*>(Manager());
  unsigned char op[16] = {};
  EXPECT_FALSE(manager->GetOp(op));  // nothing configured, nothing assumed

  const char* refused[] = {"cdc202d5123e20f62b6d676ac72cb31",    // 31 digits
                           "cdc202d5123e20f62b6d676ac72cb3188",  // 33 digits
                           "cdc202d5123e20f62b6d676ac72cb31g"};  // not hex
  for (const char* text : refused) {
    ASSERT_TRUE(authtest::ConfigureOp(text)) << text;
    EXPECT_FALSE(manager->GetOp(op)) << text;
  }
  EXPECT_TRUE(authtest::LogHas("REGISTER/@AkaOp must be 32 hexadecimal digits, length:31"))
      << qxplatform::LogCaptureDump();

  ASSERT_TRUE(authtest::ConfigureOp("CDC202D5123E20F62B6D676AC72CB318"));
  ASSERT_TRUE(manager->GetOp(op));
  EXPECT_EQ(authtest::Hex(op, 16), "cdc202d5123e20f62b6d676ac72cb318");
}

}  // namespace
