/*
 * Stores properties with QH_SpiSetProperty and reads them back with QH_SpiGetProperty, checking
 * result codes, the size handed back and the captured log lines. LOCAL-IP, NET-TYPE and
 * USE_ANY_ADDRESS_TO_BIND are covered, and their names match in any case. Stored values outlast
 * the call that set them, so a test sets what it wants to read first. Where a log line could stem
 * from an earlier call, the capture is cleared before the call under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PalTestUtil.h"
#include "QH_Property.h"

namespace {

TEST(PalProperty, LocalIpKeepsAtMost15CharactersInAnyCase) {
  struct Case {
    const char* command;
    const char* value;
    uint32_t length;
    const char* stored;
  } cases[] = {
      {"LOCAL-IP", "192.168.100.200", 15, "192.168.100.200"},
      {"local-ip", "192.168.100.200.123", 20, "192.168.100.200"},
      {"Local-Ip", "10.0.0.1", 4, "10.0"},      // the length bounds the copy
      {"LOCAL-IP", "10.0.0.1", 100, "10.0.0.1"},  // and the text's NUL ends it
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QH_SpiSetProperty(c.command, c.value, c.length), 0) << c.value;
    char buf[32];
    // With the buffer full of 'x', the string comparison below passes only if the read itself
    // wrote the terminating NUL.
    std::memset(buf, 'x', sizeof buf);
    uint32_t size = sizeof buf;
    ASSERT_EQ(QH_SpiGetProperty("LOCAL-IP", buf, &size), 0);
    EXPECT_EQ(size, std::strlen(c.stored));
    EXPECT_STREQ(buf, c.stored);
  }
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_SpiSetProperty(pCommand = LOCAL-IP, pBuf = 10.0.0.1)"));
}

TEST(PalProperty, NetTypeReadsIntoShortAndExactBuffers) {
  ASSERT_EQ(QH_SpiSetProperty("NET-TYPE", "LTE", 3), 0);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // The size goes in as the buffer's capacity and comes out as the length of the value. Three
  // bytes just hold "LTE", so the fourth byte keeps its 'x'.
  uint32_t size = 3;
  EXPECT_EQ(QH_SpiGetProperty("net-type", buf, &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(buf, 4), "LTEx") << "an exact buffer gets no NUL";

  qxplatform::LogCaptureClear();
  // One byte too few: the read fails with -4 and raises size from 2 to 3, so a caller can retry
  // with a buffer of that size.
  size = 2;
  EXPECT_EQ(QH_SpiGetProperty("NET-TYPE", buf, &size), -4);
  EXPECT_EQ(size, 3u) << "the needed length is reported back";
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "g_net_type:LTE"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "short buf, length(3) must be 3"));

  std::memset(buf, 'x', sizeof buf);
  size = 8;
  EXPECT_EQ(QH_SpiGetProperty("NET-TYPE", buf, &size), 0);
  // The expected string is built with an explicit length of 8, as its NULs would otherwise end it
  // after "LTE".
  EXPECT_EQ(std::string(buf, 8), std::string("LTE\0\0\0\0\0", 8)) << "a larger buffer is padded";

  std::string longType(300, 'n');
  ASSERT_EQ(QH_SpiSetProperty("NET-TYPE", longType.c_str(), 300), 0);
  // The buffer has room for all 300 characters, so the 255 reported below is the limit of the
  // store and not of this read.
  char big[300];
  size = sizeof big;
  ASSERT_EQ(QH_SpiGetProperty("NET-TYPE", big, &size), 0);
  EXPECT_EQ(size, 255u);
}

TEST(PalProperty, AnyAddressFlagTravelsInTheLength) {
  // Starting from 7 shows that the reads really write the flag, first 1 and then 0.
  uint32_t value = 7;
  ASSERT_EQ(QH_SpiSetProperty("USE_ANY_ADDRESS_TO_BIND", "whatever", 1), 0);
  ASSERT_EQ(QH_SpiGetProperty("use_any_address_to_bind", nullptr, &value), 0);
  EXPECT_EQ(value, 1u);
  // The text is not used for this command, so null is accepted. Only the length counts, and a
  // length of 2 reads back as 0.
  ASSERT_EQ(QH_SpiSetProperty("USE_ANY_ADDRESS_TO_BIND", nullptr, 2), 0);
  ASSERT_EQ(QH_SpiGetProperty("USE_ANY_ADDRESS_TO_BIND", nullptr, &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_SpiSetProperty() g_useAnyAddressToBind 0"));
  // The flag is returned through the size pointer, so a null one leaves no place for the answer.
  EXPECT_EQ(QH_SpiGetProperty("USE_ANY_ADDRESS_TO_BIND", nullptr, nullptr), -2);
}

TEST(PalProperty, UnknownCommandsAndBadParameters) {
  char buf[8];
  uint32_t size = sizeof buf;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_SpiGetProperty("OTHER", buf, &size), -7);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "not supported command:OTHER"));
  EXPECT_EQ(QH_SpiSetProperty("OTHER", "x", 1), -7);
  EXPECT_EQ(QH_SpiGetProperty(nullptr, buf, &size), -2);
  EXPECT_EQ(QH_SpiSetProperty(nullptr, "x", 1), -2);
  EXPECT_EQ(QH_SpiSetProperty("LOCAL-IP", nullptr, 1), -2);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_SpiGetProperty("LOCAL-IP", nullptr, &size), -2);
  EXPECT_EQ(QH_SpiGetProperty("LOCAL-IP", buf, nullptr), -2);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:pBuf, value:0(0x0), exp:pBuf != NULL, ret:-2"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:BufSize, value:0(0x0), exp:BufSize != NULL, ret:-2"));
  // Only the start of the line is matched because the address of size differs from run to run.
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_SpiGetProperty() pCommand:LOCAL-IP, buf:0x0, size:0x"));
}

}  // namespace
