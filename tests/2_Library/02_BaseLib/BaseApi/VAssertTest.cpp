#include <gtest/gtest.h>

#include "BaseApi/VAssert.h"
#include "BaseApi/VLog.h"
#include "BaseTestUtil.h"

namespace {

class AssertTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(AssertTest, FailedCheckWritesOneErrorLineAndGoesOn) {
  int value = 3;
  V_ASSERT(value == 4);
  int line = __LINE__ - 1;
  V_ASSERT(value == 3);
  auto all = qxplatform::LogCaptureLines();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].prio, 6);
  EXPECT_EQ(all[0].tag, "ZIDAZIZ");
  EXPECT_EQ(all[0].text, basetest::Format("<ASSERT> exp:value == 4, %s(%d)", __FILE__, line));
}

TEST_F(AssertTest, SourcePathIsRelativeToTheTree) {
  EXPECT_EQ(std::string(__FILE__).rfind("tests/2_Library/02_BaseLib/BaseApi/", 0), 0u) << __FILE__;
}

TEST_F(AssertTest, FixedTextNamesTheCheck) {
  V_ASSERT_EXP(false, "page != __null");
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:page != __null, ").size(), 1u);
}

TEST_F(AssertTest, LoggedCheckWritesAnErrorLineThroughTheLoggerFirst) {
  int count = 0;
  V_LOG_ASSERT(count > 0, "BaseApi", 1, 0xFFFFFFFFu);
  auto all = qxplatform::LogCaptureLines();
  ASSERT_EQ(all.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(all[0].tag, "TsZIDAZIZ");
  EXPECT_EQ(all[0].prio, 6);
  EXPECT_EQ(
      all[0].text.rfind("<ASSERT> exp:count > 0        [BaseApi, TestBody(), VAssertTest.cpp(", 0),
      0u)
      << all[0].text;
  EXPECT_EQ(all[1].tag, "ZIDAZIZ");
  EXPECT_EQ(all[1].text.rfind("<ASSERT> exp:count > 0, ", 0), 0u);
}

int CheckValue(int value) {
  V_CHECK_PARAM(value >= 0, "BaseApi", 0x40, value, -2);
  return 0;
}

const char* CheckName(const char* name) {
  V_CHECK_PARAM_NAMED(name != nullptr, name, "BaseApi", 0x40, static_cast<const char*>(nullptr));
  return name;
}

TEST_F(AssertTest, RefusedParameterIsLoggedWithValueAndResult) {
  EXPECT_EQ(CheckValue(5), 0);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  EXPECT_EQ(CheckValue(-1), -2);
  EXPECT_EQ(CheckName(nullptr), nullptr);
  auto lines = basetest::LinesWithTag("TsZIDAZIZ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("<Bad Param> (value >= 0), param:-1(0xffffffff), ret:-2(0xfffffffe)"
                           "        [BaseApi, CheckValue(), VAssertTest.cpp(",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("<Bad Param> (name), ret:0(0x0)        [BaseApi, CheckName(), ", 0), 0u)
      << lines[1];
}

// The four line shapes of the module check macros, returning nothing or a result.
void CheckNamedVoid(bool ok) { V_CHECK_BAD_PARAM(ok, "XmlApi", 1, 0x40u, "ok", ); }

int CheckNamedResult(bool ok) {
  V_CHECK_BAD_PARAM(ok, "AuthApi", 1, 0x80000000u, "ok", 7);
  return 0;
}

int CheckRet(bool ok) {
  V_CHECK_BAD_PARAM_RET(ok, "AuthApi", 1, 0x80000000u, "ok", -3);
  return 0;
}

void CheckValueVoid(const int* p) {
  V_CHECK_BAD_PARAM_VALUE(p != nullptr, "XmlApi", 1, 0x40u, "p != NULL", p, );
}

bool CheckValueRet(int v) {
  V_CHECK_BAD_PARAM_VALUE_RET(v > 0, "XmlApi", 1, 0x40u, "v > 0", v, false);
  return true;
}

TEST_F(AssertTest, BadParamChecksWriteTheirShapeWithModuleAndFunctionThenReturn) {
  int one = 1;
  CheckNamedVoid(true);
  CheckValueVoid(&one);
  EXPECT_EQ(CheckNamedResult(true), 0);
  EXPECT_EQ(CheckRet(true), 0);
  EXPECT_TRUE(CheckValueRet(1));
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());

  CheckNamedVoid(false);
  EXPECT_EQ(CheckNamedResult(false), 7);
  EXPECT_EQ(CheckRet(false), -3);
  CheckValueVoid(nullptr);
  EXPECT_FALSE(CheckValueRet(-16));
  const char* const expected[] = {
      "<Bad Param> (ok)        [XmlApi, CheckNamedVoid(), ",
      "<Bad Param> (ok)        [AuthApi, CheckNamedResult(), ",
      "<Bad Param> (ok), ret:-3(0xfffffffd)        [AuthApi, CheckRet(), ",
      "<Bad Param> (p != NULL), param:0(0x0)        [XmlApi, CheckValueVoid(), ",
      "<Bad Param> (v > 0), param:-16(0xfffffff0), ret:0(0x0)        [XmlApi, CheckValueRet(), ",
  };
  auto lines = basetest::LinesWithTag("TsZIDAZIZ");
  ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]) << qxplatform::LogCaptureDump();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  }
}

TEST_F(AssertTest, LoggedNumberIsTheLow32BitsOfIntegersAndPointers) {
  EXPECT_EQ(V_LogNumber(nullptr), 0u);
  EXPECT_EQ(V_LogNumber(-1), 0xFFFFFFFFu);
  EXPECT_EQ(V_LogNumber(true), 1u);
  EXPECT_EQ(V_LogNumber(INT64_C(0x123456789)), 0x23456789u);
  EXPECT_EQ(V_LogNumber(reinterpret_cast<const void*>(uintptr_t{0x89ABCDEFu})), 0x89ABCDEFu);
}

}  // namespace
