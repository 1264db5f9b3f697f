// The media engine's copy of the runtime: QX_ names, "TME" tag, "<PAL> " texts and its own
// logger line format.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "CheckIsCrash.h"
#include "ZTBuildInfo.h"
#include "ZTClockSeam.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"
#include "android/log_capture.h"

namespace {

std::string masked(const std::string& text) {
  std::string t = std::regex_replace(text, std::regex("\\([0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\)"), "(HH:MM:SS)");
  std::string tid = std::to_string(QX_thread_gettid());
  for (size_t at; (at = t.find(":" + tid + "]")) != std::string::npos;) t.replace(at + 1, tid.size(), "TID");
  return t;
}

TEST(ZTMediaBuild, PlatformFunctionsCarryTheQxPrefixAndTmeTexts) {
  qxplatform::LogCaptureClear();
  qx_s32 err = 0;
  EXPECT_EQ(QX_file_open("/nonexistent-dir/x", 1, &err), nullptr);
  EXPECT_EQ(err, -1);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0].tag, "TME");
  EXPECT_EQ(lines[0].text, "<PAL> fopen fail: ");

  // getsockname keeps the runtime's text in this build too.
  qxplatform::LogCaptureClear();
  sockaddr_in a;
  socklen_t len = sizeof a;
  EXPECT_EQ(QX_net_getsockname(-1, reinterpret_cast<sockaddr*>(&a), &len), -3);
  EXPECT_TRUE(qxplatform::LogCaptureContains("TME", "<ZTRT PAL> getsockname fail: "));
}

TEST(ZTMediaBuild, RecvfromLogsEvenWouldBlock) {
  int fd = QX_net_socket(AF_INET, SOCK_DGRAM, 0, 1, nullptr);
  ASSERT_GE(fd, 0);
  qxplatform::LogCaptureClear();
  char buf[8];
  EXPECT_EQ(QX_net_recvfrom(fd, buf, sizeof buf, nullptr, nullptr), -8);
  EXPECT_TRUE(qxplatform::LogCaptureContains("TME", "<PAL> recvfrom fail: ")) << qxplatform::LogCaptureDump();
  EXPECT_EQ(QX_net_close(fd), 0);
}

TEST(ZTMediaBuild, UtcTimeLeavesTheMillisecondField) {
  zt_time_info info;
  info.millisecond = 777;
  ASSERT_EQ(QX_time_getutc(&info), 0);
  EXPECT_EQ(info.millisecond, 777);
  ASSERT_EQ(QX_time_getlocal(&info), 0);
  EXPECT_EQ(info.millisecond, 0);
}

TEST(ZTMediaBuild, FakeClockDrivesTheTick) {
  ZTFakeClockInstall(5000);
  ZTFakeClockAdvance(72000);
  EXPECT_EQ(QX_time_gettick(), 77000u);
  ZTFakeClockRemove();
}

TEST(ZTMediaBuild, BuildIdentification) {
  EXPECT_STREQ(qx_host, "Android");
  EXPECT_STREQ(qx_config, "Release");
  EXPECT_STREQ(qx_version, "16080814");
}

TEST(ZTMediaBuild, LoggerHasItsOwnLineFormatAndNoDots) {
  ZTLogger& l = ZTLogger::getSingleton();
  EXPECT_EQ(l.getFlags(), 63);
  qxplatform::LogCaptureClear();
  ASSERT_TRUE(l.start());
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "TME");
  EXPECT_EQ(lines[0].text, "TME for Android (Release) - rev. 16080814");

  ZTFakeClockInstall(3 * 100000 + 42);
  struct Case {
    QXLogComposer flags;
    const char* expected;
  } cases[] = {
      {63, "(HH:MM:SS)[00042][M:TID][[INF]]channel 3 started (stream.cpp:77)"},
      {127, "(HH:MM:SS)[00042][M:TID][[INF]]channel 3 started (stream.cpp:77) @startChannel"},
      {0x08 | 0x10, "[[INF]]channel 3 started"},
      {0x08, "[[INF]]"},  // the message only with its bit
      {0x10, "channel 3 started"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    l.composeLog(c.flags);
    l.log(ZT_LOG_INF, "/x/stream.cpp", 77, "Stream::startChannel", "channel %d started", 3);
    lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(masked(lines[0].text), c.expected) << "flags " << c.flags;
  }

  // An over-long field is cut to the space left, without "...".
  qxplatform::LogCaptureClear();
  l.composeLog(0x10 | 0x20);
  l.log(ZT_LOG_WRN, "a.cpp", 1, "f", "%s", std::string(600, 'w').c_str());
  lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, std::string(511, 'w'));

  // Profile lines are accepted and write nothing.
  qxplatform::LogCaptureClear();
  l.timeProfile(1, "profile %d", 1);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  EXPECT_FALSE(l.setProfileOutput(1));
  l.stop();
  EXPECT_TRUE(l.setProfileOutput(1));
  ZTFakeClockRemove();
}

TEST(ZTMediaBuildDeathTest, AFailedCheckIsACrashInAFuzzTarget) { ExpectAFailedCheckToCrash(); }

}  // namespace
