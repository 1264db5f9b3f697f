// The register engine's configuration: the registration and stack records from an INI store
// (defaults, absent booleans read as false, empty values), single values in and out, and
// logger settings applied at once.
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLogger.h"
#include "RegisterEngine/IRegisterEngine.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "SipApi/IGruu.h"
#include "android/log_capture.h"

namespace {

class RegisterEngineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Store()->DeleteKey("REGISTER");
    Store()->DeleteKey("SIP");
    IRegisterEngine* made = nullptr;
    ASSERT_TRUE(IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegisterEngine(&made));
    engine.Attach(made);
    _level = Logger()->GetLogLevel();
    _filter = Logger()->GetLogFilter(1);
  }
  void TearDown() override {
    Store()->DeleteKey("REGISTER");
    Store()->DeleteKey("SIP");
    Store()->DeleteKey("LOGGER");
    Store()->DeleteKey("LOGFILTER");
    Logger()->SetLogLevel(_level);
    Logger()->SetLogFilter(1, _filter);
    IGruuFactory::GetGruuFactory()->GetGruuManager()->SetEnableGruu(false);
  }
  static IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }
  static IVLogger* Logger() { return IBaseApi::GetBaseFactory()->GetLogger(); }
  VRefPtr<IRegisterEngine> engine;
  LogLevel _level = DEBUG;
  uint32_t _filter = 0;
};

TEST_F(RegisterEngineConfigTest, AnEmptyStoreGivesTheDefaultsAndFalseForEveryBoolean) {
  VRegConfig reg;
  reg.useRegInfo = reg.received = reg.checkContactMatch = true;
  ASSERT_TRUE(engine->LoadRegConfg(&reg));
  EXPECT_EQ(reg.expires, 3600);
  EXPECT_EQ(reg.refreshRatio, -1);
  EXPECT_EQ(std::string(reg.authAlgorithm), "MD5");
  EXPECT_EQ(reg.regInfoExpires, 3650);
  EXPECT_FALSE(reg.useRegInfo);
  EXPECT_FALSE(reg.received);
  EXPECT_FALSE(reg.checkContactMatch);
  EXPECT_FALSE(reg.initialAuth);
  QSipStackConfig sip;
  ASSERT_TRUE(engine->LoadSipStackConfig(&sip, ""));
  EXPECT_EQ(sip.sipMtu, 1500u);
  EXPECT_EQ(sip.localPort, 5060);
  EXPECT_EQ(std::string(sip.userAgent), "Tovra ZEFRAN Stack");
  EXPECT_EQ(sip.callIdLength, 12);
  EXPECT_EQ(std::string(sip.multipartBodyBoundary), "++");
  EXPECT_FALSE(sip.viaBranchDot);  // absent boolean: false, though the default is on
  EXPECT_EQ(sip.transportProtocol, 0);
  EXPECT_FALSE(engine->LoadRegConfg(nullptr));
  EXPECT_FALSE(engine->LoadSipStackConfig(nullptr, ""));
}

TEST_F(RegisterEngineConfigTest, KeysFillTheRecordsAndThePasswordIsNeverLogged) {
  const char* rows[][3] = {
      {"SIP", "Password", "s3cr3t-Pw"},       {"REGISTER", "Expires", ""},
      {"REGISTER", "RefreshRatio", "80"},     {"REGISTER", "UsingReginfo", "1"},
      {"REGISTER", "Received", "0"},          {"REGISTER", "Supported", "path, gruu"},
      {"REGISTER", "RegistrarUri", "sip:ims.example.com"},
      {"REGISTER", "AuthAlgorithm", ""},      {"SIP", "SipMtu", ""},
      {"SIP", "LocalPort", "5070"},           {"SIP", "TimerT1", "250"},
      {"SIP", "TimerK", "4000x"},             {"SIP", "ViaBranchDot", "1"},
      {"SIP", "PublicUri", "sip:alice@example.com"},
  };
  for (auto& r : rows) ASSERT_TRUE(Store()->SetValue(r[0], r[1], r[2]));
  Logger()->SetLogLevel(VERBOSE);
  qxplatform::LogCaptureClear();
  VRegConfig reg;
  ASSERT_TRUE(engine->LoadRegConfg(&reg));
  EXPECT_EQ(std::string(reg.password), "s3cr3t-Pw");
  EXPECT_EQ(reg.expires, 0);  // an empty number reads as 0
  EXPECT_EQ(reg.refreshRatio, 80);
  EXPECT_TRUE(reg.useRegInfo);
  EXPECT_FALSE(reg.received);
  EXPECT_EQ(std::string(reg.supportedHeader), "path, gruu");
  EXPECT_EQ(std::string(reg.registraUri), "sip:ims.example.com");
  EXPECT_EQ(std::string(reg.authAlgorithm), "MD5");  // an empty text keeps the default
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(l.text.find("s3cr3t-Pw"), std::string::npos) << l.text;
  }
  QSipStackConfig sip;
  sip.localIp = "192.0.2.9";
  ASSERT_TRUE(engine->LoadSipStackConfig(&sip, "127.0.0.1"));
  EXPECT_EQ(sip.sipMtu, 1500u);  // empty: unchanged
  EXPECT_EQ(sip.localPort, 5070);
  EXPECT_EQ(sip.timerT1, 250u);
  EXPECT_EQ(sip.timerK, 4000u);  // the leading digits
  EXPECT_TRUE(sip.viaBranchDot);
  EXPECT_EQ(std::string(sip.publicUri), "sip:alice@example.com");
  EXPECT_EQ(std::string(sip.localIp), "127.0.0.1");
  QSipStackConfig kept;
  ASSERT_TRUE(engine->LoadSipStackConfig(&kept, ""));
  EXPECT_EQ(std::string(kept.localIp), "");
}

TEST_F(RegisterEngineConfigTest, TransportProtocolIsReadWithoutRegardToCase) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {{"tcp", 2}, {"TCP", 2}, {"udp", 1}, {"Udp", 1},
                        {"sipmtu", 0}, {"sctp", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(Store()->SetValue("SIP", "TransportProtocol", c.text));
    QSipStackConfig sip;
    ASSERT_TRUE(engine->LoadSipStackConfig(&sip, ""));
    EXPECT_EQ(sip.transportProtocol, c.expected);
  }
}

TEST_F(RegisterEngineConfigTest, UseGruuOneSwitchesGruuOnAndOtherValuesLeaveIt) {
  IGruuManager* gruu = IGruuFactory::GetGruuFactory()->GetGruuManager();
  gruu->SetEnableGruu(false);
  QSipStackConfig sip;
  for (const char* v : {"2", "0"}) {
    ASSERT_TRUE(Store()->SetValue("SIP", "UseGruu", v));
    ASSERT_TRUE(engine->LoadSipStackConfig(&sip, ""));
    EXPECT_FALSE(gruu->GetEnableGruu()) << v;
  }
  ASSERT_TRUE(Store()->SetValue("SIP", "UseGruu", "1"));
  ASSERT_TRUE(engine->LoadSipStackConfig(&sip, ""));
  EXPECT_TRUE(gruu->GetEnableGruu());
}

TEST_F(RegisterEngineConfigTest, ValuesGoInAndComeOutWithinTheBuffer) {
  EXPECT_TRUE(engine->SetConfigValue("REGISTER", "Require", "sec"));
  EXPECT_FALSE(engine->SetConfigValue("REGISTER", "Require", ""));
  EXPECT_FALSE(engine->SetConfigValue(nullptr, "Require", "x"));
  char buffer[6];
  ASSERT_TRUE(engine->SetConfigValue("REGISTER", "Four", "abcd"));
  EXPECT_TRUE(engine->GetConfigValue("REGISTER", "Four", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abcd");
  ASSERT_TRUE(engine->SetConfigValue("REGISTER", "Five", "abcde"));
  strcpy(buffer, "keep");
  EXPECT_FALSE(engine->GetConfigValue("REGISTER", "Five", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_FALSE(engine->GetConfigValue("REGISTER", "Absent", buffer, sizeof buffer));
  EXPECT_FALSE(engine->GetConfigValue("REGISTER", "Four", buffer, 1));
  VString text("old");
  EXPECT_TRUE(engine->GetConfigValue("REGISTER", "Absent", text));
  EXPECT_EQ(std::string(text), "old");
  EXPECT_TRUE(engine->GetConfigValue("REGISTER", "Five", text));
  EXPECT_EQ(std::string(text), "abcde");
}

TEST_F(RegisterEngineConfigTest, LoggerSettingsApplyAtOnce) {
  struct Case {
    const char* value;
    LogLevel level;
  };
  const Case cases[] = {{"WARN", WARN}, {"ERROR", ERROR}, {"INFO", DEBUG}, {"warn", DEBUG}};
  for (const Case& c : cases) {
    ASSERT_TRUE(engine->SetConfigValue("LOGGER", "Level", c.value));
    EXPECT_EQ(Logger()->GetLogLevel(), c.level) << c.value;
  }
  // Category 1, mask 0xff, eight hexadecimal digits each: bit 0x80 is kept off for category 1.
  ASSERT_TRUE(engine->SetConfigValue("LOGFILTER", "F", "00000001:000000ff"));
  EXPECT_EQ(Logger()->GetLogFilter(1), 0x7fu);
  EXPECT_FALSE(engine->SetConfigValue("LOGFILTER", "F", "000000ff"));
  VString stored;
  EXPECT_TRUE(Store()->GetValue("LOGFILTER", "F", stored));
  EXPECT_EQ(std::string(stored), "000000ff");
}

}  // namespace
