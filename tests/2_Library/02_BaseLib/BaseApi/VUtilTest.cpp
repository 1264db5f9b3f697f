/*
 * Checks the shared utility object: GUIDs in three forms, and calls for processes, shared memory
 * and properties that return the platform's result codes and log certain failures. The fixture
 * empties the log capture before each test, and the tests that count lines depend on that.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VString.h"
#include "BaseTestUtil.h"
#include "VUtil.h"

namespace {

IVUtil* Util() { return IBaseApi::GetBaseFactory()->GetUtil(); }

// A 64-bit value printed without padding has 1 to 16 digits, and its first digit is not zero.
bool LowerHexWithoutLeadingZeros(const std::string& text) {
  if (text.empty() || text.size() > 16 || text[0] == '0') return false;
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class UtilTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(UtilTest, SharedObjectComesFromTheFactory) {
  ASSERT_NE(Util(), nullptr);
  EXPECT_EQ(Util(), IBaseApi::GetBaseFactory()->GetUtil());
}

TEST_F(UtilTest, GuidTextLivesInOneBufferThatEachCallOverwrites) {
  const char* first = Util()->CreateGuid();
  ASSERT_NE(first, nullptr);
  // Copied before the second call, which writes its text into the same buffer.
  std::string firstText = first;
  const char* second = Util()->CreateGuid();
  EXPECT_EQ(second, first);
  EXPECT_NE(std::string(second), firstText);
  EXPECT_TRUE(LowerHexWithoutLeadingZeros(firstText)) << firstText;
}

TEST_F(UtilTest, GuidValueCarriesTheProcessIdInItsHighWord) {
  uint64_t value = 0;
  ASSERT_TRUE(Util()->CreateGuid(value));
  // The low word adds the clock and a random number; a carry may raise the high word by one.
  uint64_t high = value >> 32;
  // With process id 0x4d2, for example, the high word must be 0x4d2, or 0x4d3 after a carry.
  uint64_t pid = static_cast<uint64_t>(getpid());
  EXPECT_TRUE(high == pid || high == pid + 1) << std::hex << value;
}

TEST_F(UtilTest, GuidIntoAStringIsLowerCaseHexadecimal) {
  VString text;
  ASSERT_TRUE(Util()->CreateGuid(text));
  std::string got(static_cast<const char*>(text));
  EXPECT_TRUE(LowerHexWithoutLeadingZeros(got)) << got;
  EXPECT_EQ(text.GetLength(), static_cast<int>(got.size()));
}

// The liveness call returns -7 without touching its output, which is why the flag is tried as true
// and as false. It logs nothing, while the shared memory calls that return a pointer log one line
// each.
TEST_F(UtilTest, UnsupportedProcessAndSharedMemoryCallsAnswerAsThePlatform) {
  bool alive = true;
  EXPECT_EQ(Util()->IsAliveApp(nullptr, nullptr, &alive), -7);
  EXPECT_TRUE(alive);
  alive = false;
  EXPECT_EQ(Util()->IsAliveApp(nullptr, nullptr, &alive), -7);
  EXPECT_FALSE(alive);
  EXPECT_TRUE(basetest::LinesWithTag("TsZIDAZIZ").empty());

  char name[] = "shm";
  EXPECT_EQ(Util()->AllocShMem(name, 64), nullptr);
  auto lines = basetest::LinesWithTag("TsZIDAZIZ");
  ASSERT_EQ(lines.size(), 1u);
  // Searching with rfind from position 0 tests for a prefix, so the source line number behind
  // "VUtil.cpp(" may change freely.
  EXPECT_EQ(lines[0].rfind("QH_MemAllocShared() fail, name:shm, size:64        [BaseApi, "
                           "AllocShMem(), VUtil.cpp(",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(qxplatform::LogCaptureLines().back().prio, 6);

  qxplatform::LogCaptureClear();
  EXPECT_EQ(Util()->GetShMem(name), nullptr);
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "QH_MemGetSharedPtr() fail, name:shm").size(),
            1u);
  EXPECT_EQ(Util()->GetShMemSize(name), 0);
  EXPECT_EQ(Util()->FreeShMem(name), 0);
  // Still the one line from GetShMem: asking for the size and freeing add none.
  EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ").size(), 1u);
}

// The name is matched without regard to case. The size is read as the buffer's capacity and
// written as the length needed: 4 goes in, 15 comes out with result -4, the terminator not
// counted.
TEST_F(UtilTest, PropertiesPassThroughAndAShortBufferReportsTheNeededLength) {
  char address[] = "192.168.100.200";
  ASSERT_EQ(Util()->SetProperty("LOCAL-IP", address, 15), 0);
  char buffer[32] = {};
  uint32_t size = 4;
  EXPECT_EQ(Util()->GetProperty("local-ip", buffer, &size), -4);
  EXPECT_EQ(size, 15u);
  EXPECT_EQ(
      basetest::LinesContaining(
          "TsZIDAZIZ", "QH_SpiGetProperty() fail, cmd:local-ip, buflen 4 must be longer than 15!")
          .size(),
      1u)
      << qxplatform::LogCaptureDump();
  // Must be set again, because the failed call has overwritten it with 15.
  size = sizeof buffer;
  EXPECT_EQ(Util()->GetProperty("LOCAL-IP", buffer, &size), 0);
  EXPECT_STREQ(buffer, "192.168.100.200");
}

TEST_F(UtilTest, PlatformFailuresAreLoggedAndReturned) {
  char value[] = "x";
  EXPECT_EQ(Util()->SetProperty("NO-SUCH", value, 1), -7);
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "QH_SpiSetProperty() fail, cmd:NO-SUCH, ret:-7")
                .size(),
            1u);
  uint32_t size = 8;
  char buffer[8];
  // A null name is refused with -2 and appears as "NULL" in the log.
  EXPECT_EQ(Util()->GetProperty(nullptr, buffer, &size), -2);
  EXPECT_EQ(
      basetest::LinesContaining("TsZIDAZIZ", "QH_SpiGetProperty() fail, cmd:NULL, ret:-2").size(),
      1u);
  // Without an action the start fails and leaves one line with errno; the call below names an
  // action and succeeds.
  EXPECT_EQ(Util()->ExecApp(nullptr, nullptr, 0, nullptr, nullptr), -2);
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "errno:").size(), 1u);
  const char* args[] = {"first"};
  EXPECT_EQ(Util()->ExecApp(nullptr, "android.intent.action.VIEW", 1, args, nullptr), 0);
}

}  // namespace
