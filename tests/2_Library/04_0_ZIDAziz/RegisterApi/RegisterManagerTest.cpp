// The register manager's life cycle and records: configuration checks (secrets never in the
// log), one outstanding initial REGISTER at a time, identities added and found (also through
// their P-Associated-URIs), records removed, retry policy from the INI store.
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Logged;
using regtest::Manager;
using regtest::S;

class RegisterManagerTest : public regtest::RegisterFixture {};

TEST_F(RegisterManagerTest, ConfigurationsMissingAMandatoryValueAreRefusedWithSecretsMasked) {
  config.password = "pw-Zq81";
  config.opc = "0123456789abcdef0123456789abcdef";
  config.k = "fedcba9876543210fedcba9876543210";
  ASSERT_TRUE(Manager()->ChangeRegConfig(&config));
  struct Case {
    const char* registrar;
    int expires;
    bool useRegInfo;
    int regInfoExpires;
    const char* line;
  } const cases[] = {
      {"", 3600, false, 3650, "registraUri is Mandatory!"},
      {"sip:r.example.com", 0, false, 3650, "expires MUST be larger than zero"},
      {"sip:r.example.com", -5, false, 3650, "expires MUST be larger than zero"},
      {"sip:r.example.com", 3600, true, 0, "regInfoExpires MUST be larger than zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    qxplatform::LogCaptureClear();
    VRegConfig bad = config;
    bad.registraUri = c.registrar;
    bad.expires = c.expires;
    bad.useRegInfo = c.useRegInfo;
    bad.regInfoExpires = c.regInfoExpires;
    EXPECT_FALSE(Manager()->Register(&bad, false, false));
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged("ChangeRegConfig() fail, VRegConfig is INVALID."));
    EXPECT_TRUE(Logged("registraUri:" + std::string(c.registrar) + ", username:, password:"));
    EXPECT_EQ(S(Manager()->GetConfig()->registraUri), Registrar());
    for (const auto& l : qxplatform::LogCaptureLines()) {
      EXPECT_EQ(l.text.find("pw-Zq81"), std::string::npos) << l.text;
      EXPECT_EQ(l.text.find("0123456789abcdef"), std::string::npos) << l.text;
      EXPECT_EQ(l.text.find("fedcba9876543210"), std::string::npos) << l.text;
    }
  }
  EXPECT_TRUE(Quiet());
  // regInfoExpires 0 is fine while the watcher is not used.
  config.regInfoExpires = 0;
  EXPECT_TRUE(Manager()->ChangeRegConfig(&config));
}

TEST_F(RegisterManagerTest, ASecondRegisterWaitsForTheAnswerUnlessForced) {
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(Manager()->Register(&config, false, false));
  EXPECT_TRUE(Logged("waiting for response, Registra:" + Registrar() + ", regType:1(REGISTER)"));
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(Manager()->Register(&config, true, false));
  std::string forced = Next();
  ASSERT_FALSE(forced.empty());
  // Init forgot the registration: a new Call-ID from the out-of-dialog layer.
  EXPECT_NE(HeaderOf(forced, "Call-ID"), HeaderOf(first, "Call-ID"));
  // Cancel forgets the records, so an unforced Register goes out again.
  EXPECT_TRUE(Manager()->Cancel());
  EXPECT_EQ(Manager()->RecordCount(), 0u);
  EXPECT_TRUE(Manager()->Register(&config, false, false));
  EXPECT_FALSE(Next().empty());
  EXPECT_TRUE(Manager()->UnregisterAll());
  EXPECT_TRUE(Quiet());
}

TEST_F(RegisterManagerTest, IdentitiesAreFoundByThemselvesOrByTheirAssociatedUris) {
  Registered(3600,
             "P-Associated-URI: <sip:alice@example.com>, <sip:alias@example.com:5070>\r\n"
             "P-Associated-URI: <tel:+15551234>\r\n");
  RegisterManager* m = Manager();
  ASSERT_EQ(m->RecordCount(), 1u);
  struct Case {
    const char* text;
    bool found;
  } const cases[] = {
      {"sip:alice@example.com", true},
      {"sip:alias@example.com:5070;user=phone", true},  // URI parameters do not count
      {"sip:alias@example.com:5071", false},            // the port does
      {"sip:alias@example.com", false},
      {"tel:+15551234", true},
      {"tel:+15559999", false},
      {"sip:bob@example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m->FindRegistrationSet(c.text) != nullptr, c.found);
  }
  EXPECT_EQ(m->AddRegister("sip:alias@example.com:5070"), -1003);
  EXPECT_EQ(m->AddRegister("sip:alice@example.com"), -1003);
  EXPECT_TRUE(Logged("Puid (sip:alice@example.com) is already registered!"));
  EXPECT_TRUE(Quiet());
  Vector<VRefPtr<INameAddress> > uris;
  ASSERT_TRUE(m->GetPAssociatedUri("sip:alice@example.com", uris));
  EXPECT_EQ(uris.Size(), 3u);
  EXPECT_FALSE(m->GetPAssociatedUri("sip:nobody@example.com", uris));
  EXPECT_TRUE(Logged("Can't find RegistrationSet for sip:nobody@example.com"));

  // An associated URI goes alone; the identity takes its whole record.
  m->RemoveRegistrationSet("tel:+15551234");
  EXPECT_TRUE(Logged("Registration Set's PAssociatedUri(tel:+15551234) is removed."));
  ASSERT_EQ(m->RecordCount(), 1u);
  EXPECT_EQ(m->RecordAt(0)->associatedUris.Size(), 2u);
  EXPECT_EQ(m->FindRegistrationSet("tel:+15551234"), nullptr);
  m->RemoveRegistrationSet("sip:alice@example.com");
  EXPECT_TRUE(Logged("Registration Set of sip:alice@example.com is removed."));
  EXPECT_EQ(m->RecordCount(), 0u);
}

TEST_F(RegisterManagerTest, AddRegisterSendsForTheNewIdentityAndReportsIt) {
  Registered();
  EXPECT_EQ(Manager()->AddRegister("sip:work@example.com"), 0);
  ASSERT_EQ(listener.Count("addregistering"), 1);
  EXPECT_EQ(listener.Last("addregistering")->puid, "sip:work@example.com");
  std::string added = Next();
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(HeaderOf(added, "To"), "<sip:work@example.com>");
  EXPECT_EQ(Manager()->RecordCount(), 2u);
  EXPECT_EQ(Manager()->AddRegister("sip:work@example.com"), -1003);
}

TEST_F(RegisterManagerTest, RetryPolicyComesFromTheIniStoreOnlyOnce) {
  RegisterManager* m = Manager();
  IVConfig* ini = IBaseApi::GetBaseFactory()->GetConfig();
  ini->SetValue("REGISTER", "RegisterRetryInterval1", 30);
  ini->SetValue("REGISTER", "RegisterRetryInterval2", 0);
  ini->SetValue("REGISTER", "RegisterRetryInterval3", 120);
  ini->SetValue("REGISTER", "RegisterRetryIntervalRepeat", 600);
  // Intervals already set survive a second Start.
  ASSERT_TRUE(m->Start());
  ASSERT_EQ(m->RetryIntervals().Size(), 1u);
  EXPECT_EQ(m->RetryIntervals()[0], 60);
  m->SetRegisterRetryTimes(Vector<int>(), Vector<int>());
  ASSERT_TRUE(m->Start());
  ASSERT_EQ(m->RetryIntervals().Size(), 3u);
  EXPECT_EQ(m->RetryIntervals()[0], 30);
  EXPECT_EQ(m->RetryIntervals()[1], 120);
  EXPECT_EQ(m->RetryIntervals()[2], 600);
  ASSERT_EQ(m->NoRetryCodes().Size(), 1u);
  EXPECT_EQ(m->NoRetryCodes()[0], 403);
  EXPECT_TRUE(Logged("SetRegisterRetryTimes, times count=3, except count=1, times=30 120 600 "));
  for (const char* key : {"RegisterRetryInterval1", "RegisterRetryInterval2",
                          "RegisterRetryInterval3", "RegisterRetryIntervalRepeat"}) {
    ini->DeleteValue("REGISTER", key);
  }
  m->SetRegisterRetryTimes(Vector<int>(), Vector<int>());
  ASSERT_TRUE(m->Start());
  ASSERT_EQ(m->RetryIntervals().Size(), 1u);
  EXPECT_EQ(m->RetryIntervals()[0], 60);
}

TEST_F(RegisterManagerTest, NoRecordMeansNothingToFetchUnregisterOrRefresh) {
  EXPECT_FALSE(Manager()->FetchAllBindings());
  EXPECT_FALSE(Manager()->Unregister("sip:alice@example.com"));
  EXPECT_TRUE(Logged("Can't find registration info about sip:alice@example.com."));
  EXPECT_FALSE(Manager()->Refresh("sip:alice@example.com"));
  EXPECT_FALSE(Manager()->RefreshAll());
  EXPECT_TRUE(Logged("There is no Registration."));
  EXPECT_TRUE(Quiet());
}

}  // namespace
