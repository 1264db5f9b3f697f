// The register factory: one factory and one manager for the process, entry 11 of g_zidAziz,
// the defaults of a registration configuration, and the reg-info objects it makes.
#include <gtest/gtest.h>

#include "RegisterApi/IRegisterFactory.h"
#include "RegisterFactory.h"
#include "RegisterTestSupport.h"
#include "ZIDAziz/ZIDAziz.h"

namespace {

using regtest::Logged;
using regtest::S;

TEST(RegisterFactoryTest, FactoryAndManagerAreOneEachAndTheFactoryIsEntry11) {
  IRegisterFactory* factory = IRegisterFactory::GetRegisterFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(IRegisterFactory::GetRegisterFactory(), factory);
  EXPECT_EQ(g_zidAziz.getRegisterFactory(), factory);
  IRegisterManager* manager = factory->GetRegisterManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(factory->GetRegisterManager(), manager);
}

TEST(RegisterFactoryTest, InitConfigGivesTheDefaultsAndKeepsTheRoute) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IRegisterFactory::GetRegisterFactory()->InitConfig(nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (regCfg), ret:0(0x0)"));

  VRegConfig c;
  c.registraUri = "sip:old";
  c.username = "u";
  c.password = "p";
  c.opc = "o";
  c.k = "k";
  c.expires = 7;
  c.useExpiresHeader = true;
  c.refreshInterval = 9;
  c.refreshRatio = 50;
  c.initialAuth = true;
  c.authAlgorithm = "AKAv1-MD5";
  c.ignoreEarlyAuth = true;
  c.useRegInfo = false;
  c.regInfoExpires = 1;
  c.received = false;
  c.checkContactMatch = false;
  c.requireHeader = "a";
  c.supportedHeader = "b";
  c.proxyRequireHeader = "c";
  c.useOutbound = true;
  c.useNatKeepAlive = true;
  c.natKeepAliveInterval = 5;
  c.routeHeader = "<sip:route.example.com;lr>";
  c.securityClient = "tls";
  ASSERT_TRUE(IRegisterFactory::GetRegisterFactory()->InitConfig(&c));
  for (const VString* empty : {&c.registraUri, &c.username, &c.password, &c.opc, &c.k,
                               &c.requireHeader, &c.supportedHeader, &c.proxyRequireHeader,
                               &c.securityClient}) {
    EXPECT_TRUE(empty->IsEmpty());
  }
  EXPECT_EQ(c.expires, 3600);
  EXPECT_FALSE(c.useExpiresHeader);
  EXPECT_EQ(c.refreshInterval, 0);
  EXPECT_EQ(c.refreshRatio, -1);
  EXPECT_FALSE(c.initialAuth);
  EXPECT_EQ(S(c.authAlgorithm), "MD5");
  EXPECT_FALSE(c.ignoreEarlyAuth);
  EXPECT_TRUE(c.useRegInfo);
  EXPECT_EQ(c.regInfoExpires, 3650);
  EXPECT_TRUE(c.received);
  EXPECT_TRUE(c.checkContactMatch);
  EXPECT_FALSE(c.useOutbound);
  EXPECT_FALSE(c.useNatKeepAlive);
  EXPECT_EQ(c.natKeepAliveInterval, 0);
  EXPECT_EQ(S(c.routeHeader), "<sip:route.example.com;lr>");
}

TEST(RegisterFactoryTest, NewRegInfoObjectsStartEmptyWithTheirDefaults) {
  VRefPtr<RegInfo> info;
  ASSERT_TRUE(IRegisterFactory::GetRegisterFactory()->CreateRegInfo(&info));
  EXPECT_EQ(info->GetRefCnt(), 1);
  EXPECT_EQ(info->version, 0);
  EXPECT_TRUE(info->state.IsEmpty());
  EXPECT_EQ(info->registrations.Size(), 0u);
  VRefPtr<RegInfoRegistration> registration;
  ASSERT_TRUE(RegisterFactory::CreateRegInfoRegistration(&registration));
  EXPECT_TRUE(registration->aor.IsEmpty());
  EXPECT_EQ(registration->contacts.Size(), 0u);
  VRefPtr<RegInfoContact> contact;
  ASSERT_TRUE(RegisterFactory::CreateRegInfoContact(&contact));
  EXPECT_EQ(contact->expires, -1);
  EXPECT_EQ(contact->retryAfter, -1);
  EXPECT_EQ(contact->durationRegistered, 0);
  VRefPtr<RegInfoWatcher> watcher;
  ASSERT_TRUE(RegisterFactory::CreateRegInfoWatcher(&watcher));
  EXPECT_EQ(watcher->Subscriber(), nullptr);
}

}  // namespace
