/*
 * Exercises the small system helpers of the Android layer: number and string conversion, the
 * recursive mutex, GUIDs, random numbers, debug output, the VT_STATE command pair and the process
 * stubs. Many results are seen only in the log, so tests clear the capture, make the call and then
 * look for the exact line. The fake clock, random seed, debug tag and VT state outlast a call, so
 * tests set them before use, and the clock and tag are put back afterwards.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "PalTestUtil.h"
#include "QH_Internal.h"
#include "QH_System.h"
#include "QH_TestClock.h"
#include "QH_Time.h"

namespace {

TEST(PalSystem, UlltoaWritesDigitsMostSignificantFirst) {
  struct Case {
    uint64_t value;
    int radix;
    const char* text;
  } cases[] = {
      {0, 16, "0"},
      {~0ULL, 16, "ffffffffffffffff"},
      {255, 10, "255"},
      {255, 2, "11111111"},
      {35, 36, "z"},
      {~0ULL, 10, "18446744073709551615"},
      {5, 1, ""},  // no digits exist for radix 1
      {5, 37, ""},
  };
  for (const Case& c : cases) {
    // The longest text a 64-bit value can give is 64 binary digits plus the NUL, which fits in 72
    // bytes.
    char buf[72];
    // The fill makes the empty results for radix 1 and 37 meaningful: a NUL must have been written
    // at the first byte.
    std::memset(buf, 'x', sizeof buf);
    ulltoa(c.value, buf, c.radix);
    EXPECT_STREQ(buf, c.text) << c.value << " radix " << c.radix;
  }
}

TEST(PalSystem, StringHelpers) {
  EXPECT_EQ(QH_IsLeadByte(0x80), 1);
  EXPECT_EQ(QH_IsLeadByte(0xFF), 1);
  EXPECT_EQ(QH_IsLeadByte(0x00), 0);
  EXPECT_EQ(QH_IsLeadByte(0x7F), 0);
  // The last byte lies outside ASCII and must come through both case conversions unchanged.
  char text[] = "Abc-xYz\xE9";
  EXPECT_EQ(QH_Strupr(text), text);
  EXPECT_STREQ(text, "ABC-XYZ\xE9");
  EXPECT_EQ(QH_Strlwr(text), text);
  EXPECT_STREQ(text, "abc-xyz\xE9");
  const char* s = "ab";
  // 'a' is below 0x80 and so no lead byte, which makes the step to the next character one byte
  // long.
  EXPECT_EQ(QH_Strinc(s), s + 1);
  EXPECT_STREQ(QH_GetPALVersion(), "$Rev$");
  EXPECT_EQ(QH_Init(), 1);
  EXPECT_EQ(QH_Uninit(), 1);
}

TEST(PalSystem, PlatformVersionIsTheKernelRelease) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  // The kernel release is compared only up to 63 characters, the most the version text keeps.
  EXPECT_EQ(std::string(QH_GetPlatformVer()), std::string(u.release).substr(0, 63));
}

TEST(PalSystem, RecursiveMutexLocksTwiceOnOneThread) {
  pthread_mutex_t m;
  ASSERT_EQ(QH_SysMutexInit(&m), 0);
  EXPECT_EQ(QH_SysMutexLock(&m), 0);
  // A plain mutex would block here for good. The recursive one counts its locks, so it takes two
  // unlocks to free it and the third one fails.
  EXPECT_EQ(QH_SysMutexLock(&m), 0);
  EXPECT_EQ(QH_SysMutexUnlock(&m), 0);
  EXPECT_EQ(QH_SysMutexUnlock(&m), 0);
  EXPECT_NE(QH_SysMutexUnlock(&m), 0) << "a mutex not held cannot be unlocked";
  EXPECT_EQ(QH_SysMutexUninit(&m), 0);
}

TEST(PalSystem, GuidFormulaKeepsLow24ClockBitsAndCarries) {
  // The GUID is the pid shifted up 32 bits, plus the low 24 bits of the clock times 256, plus the
  // random number. A clock of 2^24 + 1000 therefore counts as 1000. In the third case (2^24 - 1) *
  // 256 + 256 is exactly 2^32, which carries into the pid part and turns 5 into 6. The last case
  // shows that the random number is added whole and not cut to 8 bits.
  struct Case {
    uint32_t pid;
    int64_t ms;
    uint32_t random;
    uint64_t expected;
  } cases[] = {
      {5, 1000, 7, (5ULL << 32) + 1000 * 256 + 7},
      {5, (1LL << 24) + 1000, 7, (5ULL << 32) + 1000 * 256 + 7},
      {5, (1LL << 24) - 1, 256, 6ULL << 32},
      {0, 0, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QH_GuidCompose(c.pid, c.ms, c.random), c.expected) << c.pid << "/" << c.ms << "/" << c.random;
}

TEST(PalSystem, CreateGuidTakesPidClockAndRandom) {
  QH_TestClockInstall(1000);
  QH_ExtRandomInit(42);
  // Drawing one number and seeding again with 42 reveals the number that QH_SysCreateGUID will
  // draw, so the whole GUID can be predicted.
  uint32_t r = static_cast<uint32_t>(QH_ExtRandom());
  QH_ExtRandomInit(42);
  uint64_t guid = 0;
  EXPECT_EQ(QH_SysCreateGUID(&guid), 0);
  // Later tests would otherwise keep seeing the time stand still at 1000.
  QH_TestClockRemove();
  EXPECT_EQ(guid, (static_cast<uint64_t>(getpid()) << 32) + 1000 * 256 + r);

  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_SysCreateGUID(nullptr), -2);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag,
                                    "[ERROR] invalid param:guid, value:0(0x0), exp:guid != NULL, ret:-2"))
      << qxplatform::LogCaptureDump();
}

TEST(PalSystem, RandomStaysInRangeAndRepeatsForASeed) {
  QH_ExtRandomInit(7);
  int a = QH_ExtRandom();
  int b = QH_ExtRandom();
  QH_ExtRandomInit(7);
  EXPECT_EQ(QH_ExtRandom(), a);
  EXPECT_EQ(QH_ExtRandom(), b);
  for (int i = 0; i < 1000; ++i) EXPECT_GE(QH_ExtRandom(), 0);
}

TEST(PalSystem, DebugOutputPicksPriorityAndTagByLevel) {
  QH_SetOutputDebugTag("MyTag");
  // Levels 0, 1, 2, 4 and 5 map to the Android priorities verbose, debug, info, warn and error.
  // Level 3 is also info but goes out under the tag TsPacket, and the higher values tried fall
  // back to debug.
  struct Case {
    uint32_t level;
    int prio;
    const char* tag;
  } cases[] = {
      {0, 2, "MyTag"}, {1, 3, "MyTag"}, {2, 4, "MyTag"}, {3, 4, "TsPacket"},
      {4, 5, "MyTag"}, {5, 6, "MyTag"}, {7, 3, "MyTag"}, {0xFFFFFFFFu, 3, "MyTag"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    // The percent sign would be taken as a conversion if the message were passed on as a format
    // string.
    QH_SysOutputDebugString("100% text, not a format", c.level);
    auto lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u) << c.level;
    EXPECT_EQ(lines[0].prio, c.prio) << c.level;
    EXPECT_EQ(lines[0].tag, c.tag) << c.level;
    EXPECT_EQ(lines[0].text, "100% text, not a format");
  }
  qxplatform::LogCaptureClear();
  QH_SysOutputDebugString(nullptr, 2);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:msg, value:0(0x0), exp:msg != NULL"))
      << qxplatform::LogCaptureDump();
  // The tag stays in force after the test, so it is set again for whatever logs next.
  QH_SetOutputDebugTag("TsZIDAZIZ");
}

TEST(PalSystem, DebugTagKeepsAtMost63Characters) {
  std::string longTag(100, 't');
  // Index 62 is the last of the 63 characters kept, so a cut one character too early would lose
  // the 'E'.
  longTag[62] = 'E';
  char* buf = QH_SetOutputDebugTag(longTag.c_str());
  EXPECT_EQ(std::string(buf), longTag.substr(0, 63));
  qxplatform::LogCaptureClear();
  QH_SysOutputDebugString("x", 2);
  EXPECT_EQ(qxplatform::LogCaptureLines().at(0).tag, longTag.substr(0, 63));
  // The function returns its own tag buffer, which is why the same pointer comes back and buf
  // shows the tag in use.
  EXPECT_EQ(QH_SetOutputDebugTag(nullptr), buf) << "a null tag keeps the tag in use";
  EXPECT_EQ(std::string(buf), longTag.substr(0, 63));
  QH_SetOutputDebugTag("TsZIDAZIZ");
}

TEST(PalSystem, VtStateCommandsCheckTheirLengths) {
  char out[80];
  // VT_STATE accepts an input length up to 64 and GET_VT_STATE needs an output of at least 64. The
  // names must match in case, unlike the property commands. Passing 64 for the short "CALL" is
  // fine because the copy stops at its NUL.
  struct Case {
    const char* command;
    int inLen;
    int outLen;
    int result;
  } cases[] = {
      {"VT_STATE", 64, 0, 0},       {"VT_STATE", 65, 0, -1},      {"GET_VT_STATE", 0, 63, -1},
      {"GET_VT_STATE", 0, 64, 0},   {"vt_state", 5, 0, -1},       {"get_vt_state", 0, 64, -1},
      {"OTHER", 5, 64, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QH_SysSendCommand(c.command, "CALL", c.inLen, out, c.outLen), c.result) << c.command << " " << c.inLen << "/" << c.outLen;

  qxplatform::LogCaptureClear();
  // The two refused lengths are sent again on an empty capture, so both lines must come from these
  // calls.
  QH_SysSendCommand("VT_STATE", "x", 65, nullptr, 0);
  QH_SysSendCommand("GET_VT_STATE", nullptr, 0, out, 63);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_SysSendCommand, Buffer overflow, defined:64, input:65"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_SysSendCommand, Not enough Buffer, need:64, output:63"));
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "Buffer overflow").prio, 6);
}

TEST(PalSystem, VtStateCopiesAtMostTheGivenLength) {
  char out[64];
  // The input is not NUL-terminated within its length: only those bytes may be taken.
  const char input[] = "ACTIVEtrailing";
  ASSERT_EQ(QH_SysSendCommand("VT_STATE", input, 6, nullptr, 0), 0);
  // The fill shows that the NUL checked at index 63 is written by the call.
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(QH_SysSendCommand("GET_VT_STATE", nullptr, 0, out, 64), 0);
  EXPECT_STREQ(out, "ACTIVE");
  EXPECT_EQ(out[63], '\0') << "strncpy pads the rest with NULs";
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_SysSendCommand, VT_STATE is changed (input = [ACTIVE]) to [ACTIVE]"))
      << qxplatform::LogCaptureDump();

  std::string big(64, 'a');  // length 64 is accepted, 63 characters are kept
  ASSERT_EQ(QH_SysSendCommand("VT_STATE", big.c_str(), 64, nullptr, 0), 0);
  ASSERT_EQ(QH_SysSendCommand("GET_VT_STATE", nullptr, 0, out, 64), 0);
  EXPECT_EQ(std::string(out), big.substr(0, 63));

  ASSERT_EQ(QH_SysSendCommand("VT_STATE", "short", 64, nullptr, 0), 0);  // stops at the text's NUL
  ASSERT_EQ(QH_SysSendCommand("GET_VT_STATE", nullptr, 0, out, 64), 0);
  // Nothing of the 63 characters stored before may show behind the shorter text.
  EXPECT_STREQ(out, "short");
  EXPECT_EQ(QH_SysSendCommand(nullptr, "x", 1, nullptr, 0), -1);
}

TEST(PalSystem, ExecProcCallsTheJavaHookWithTheFirstArgument) {
  qxplatform::LogCaptureClear();
  char arg0[] = "tel:123";
  char* argv[] = {arg0};
  EXPECT_EQ(QH_SysExecProc(nullptr, "android.intent.action.VIEW", 1, argv), 0);
  EXPECT_EQ(QH_SysExecProc(nullptr, "android.intent.action.MAIN", 0, nullptr), 0);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "native_ExecuteApp() argc:1, args[0]:tel:123"));
  // With no arguments the hook gets no first argument to print, and the line shows "(null)" in its
  // place.
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "native_ExecuteApp() argc:0, args[0]:(null)"));
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "native_ExecuteApp() argc").prio, 3);
  EXPECT_EQ(QH_SysExecProc(nullptr, nullptr, 0, nullptr), -2);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:path, value:0(0x0), exp:path != NULL, ret:-2"));
  EXPECT_EQ(native_ExecuteApp("x", nullptr), 0);
}

TEST(PalSystem, ProcessAndEventStubs) {
  int alive = 5;
  EXPECT_EQ(QH_SysIsAliveProc(nullptr, nullptr, &alive), -7);
  // The stub reports -7 and leaves the output value as the caller set it.
  EXPECT_EQ(alive, 5);
  EXPECT_EQ(QH_SysPostEvent(nullptr), -7);
  QS_SetUserEvent(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
