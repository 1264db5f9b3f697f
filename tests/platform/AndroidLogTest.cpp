#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "android/log.h"
#include "android/log_capture.h"

namespace {

TEST(AndroidLogStandIn, CapturesPriorityTagAndFormattedText) {
  qxplatform::LogCaptureClear();
  __android_log_print(ANDROID_LOG_ERROR, "ZaZUVUVE", "[ERROR] invalid param:%s, value:%d", "fd", -1);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "ZaZUVUVE");
  EXPECT_EQ(lines[0].text, "[ERROR] invalid param:fd, value:-1");
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZaZUVUVE", "invalid param:fd"));
  EXPECT_FALSE(qxplatform::LogCaptureContains("other", "invalid"));
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
}

TEST(AndroidLogStandIn, KeepsLongLinesWholeAndBoundsTheCapture) {
  qxplatform::LogCaptureClear();
  std::string big(5000, 'x');
  __android_log_print(ANDROID_LOG_INFO, "t", "%s", big.c_str());
  EXPECT_EQ(qxplatform::LogCaptureLines().back().text, big);
  for (size_t i = 0; i < qxplatform::kLogCaptureLines + 10; ++i) __android_log_write(ANDROID_LOG_INFO, "t", "l");
  EXPECT_EQ(qxplatform::LogCaptureLines().size(), qxplatform::kLogCaptureLines);
}

// What the fuzz targets rely on: an assertion line of a tag aborts, each tag with its own
// prefix (the IMS side's and the peer runtime's loggers write them in two forms); the same
// words under another tag, or inside a line, do not (such lines may hold received text).
TEST(AndroidLogStandInDeathTest, LineOfTheTagBeginningWithThePrefixAborts) {
  EXPECT_DEATH(
      {
        qxplatform::LogAbortOn("ZIDAZIZ", "<ASSERT> exp:");
        __android_log_print(ANDROID_LOG_ERROR, "ZIDAZIZ", "<ASSERT> exp:%s, %s(%d)", "false", "f.cpp", 3);
      },
      "<ASSERT> exp:false, f.cpp\\(3\\)");
  EXPECT_DEATH(
      {
        qxplatform::LogAbortOn("ZIDAZIZ", "<ASSERT> exp:");
        qxplatform::LogAbortOn("ZTRT", "*ERR*<<ASSERT>> exp:");
        __android_log_print(ANDROID_LOG_DEBUG, "ZTRT", "*ERR*<<ASSERT>> exp: %s", "index < m_size");
      },
      "exp: index < m_size");
  qxplatform::LogAbortOn("ZIDAZIZ", "<ASSERT> exp:");
  qxplatform::LogAbortOn("ZTRT", "*ERR*<<ASSERT>> exp:");
  __android_log_print(ANDROID_LOG_ERROR, "TsZIDAZIZ", "<ASSERT> exp:%s", "received text");
  __android_log_print(ANDROID_LOG_ERROR, "ZIDAZIZ", "bad element <ASSERT> exp:x");
  __android_log_print(ANDROID_LOG_ERROR, "ZTRT", "<ASSERT> exp:%s", "the other form");
  __android_log_print(ANDROID_LOG_ERROR, "ZTRT", "*ERR*bad %s", "*ERR*<<ASSERT>> exp: inside");
  qxplatform::LogAbortOn("ZTRT", "");
  __android_log_print(ANDROID_LOG_ERROR, "ZTRT", "*ERR*<<ASSERT>> exp: %s", "tag off");
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "tag off"));
  qxplatform::LogAbortOn("", "");
  __android_log_print(ANDROID_LOG_ERROR, "ZIDAZIZ", "<ASSERT> exp:%s", "off again");
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZIDAZIZ", "off again"));
}

TEST(AndroidLogStandIn, NullTagAndTextAreSafe) {
  qxplatform::LogCaptureClear();
  __android_log_write(ANDROID_LOG_WARN, nullptr, nullptr);
  ASSERT_EQ(qxplatform::LogCaptureLines().size(), 1u);
  EXPECT_EQ(qxplatform::LogCaptureLines()[0].text, "");
}

TEST(AndroidLogStandIn, ManyThreadsLoseNoLine) {
  qxplatform::LogCaptureClear();
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([] { for (int i = 0; i < 200; ++i) __android_log_print(ANDROID_LOG_DEBUG, "mt", "%d", i); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(qxplatform::LogCaptureLines().size(), 800u);
}

}  // namespace
