#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "QH_File.h"
#include "BaseTestUtil.h"
#include "VLogger.h"

namespace {

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    m_logger.Attach(V_NEW(VRefObject<VLogger>));
    ASSERT_TRUE(m_logger);
  }

  void Log(LogLevel level, uint32_t category, uint32_t subMask, const char* text) {
    m_logger->SetDbgInfo("BaseApi", "Work", "2_Library/02_BaseLib/BaseApi/VWork.cpp", 77);
    switch (level) {
      case LogLevel::VERBOSE:
        m_logger->VERBOSE(category, subMask, "%s", text);
        break;
      case LogLevel::DEBUG:
        m_logger->DBG(category, subMask, "%s", text);
        break;
      case LogLevel::INFO:
        m_logger->INFO(category, subMask, "%s", text);
        break;
      case LogLevel::WARN:
        m_logger->WARN(category, subMask, "%s", text);
        break;
      default:
        m_logger->ERR(category, subMask, "%s", text);
        break;
    }
  }

  VRefPtr<IVLogger> m_logger;
};

TEST_F(LoggerTest, LineIsMessageThenSourcePositionWithThePriorityOfItsLevel) {
  struct Case {
    LogLevel level;
    int prio;
  };
  const Case cases[] = {
      {LogLevel::DEBUG, 3}, {LogLevel::INFO, 4}, {LogLevel::WARN, 5}, {LogLevel::ERROR, 6}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    Log(c.level, 1, 0x80000000u, "hello");
    auto lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "TsZIDAZIZ");
    EXPECT_EQ(lines[0].prio, c.prio);
    EXPECT_EQ(lines[0].text, "hello        [BaseApi, Work(), VWork.cpp(77)]\n");
  }
}

TEST_F(LoggerTest, LinesBelowTheMinimumLevelAreDropped) {
  Log(LogLevel::VERBOSE, 1, 1, "quiet");
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  m_logger->SetLogLevel(LogLevel::VERBOSE);
  Log(LogLevel::VERBOSE, 1, 1, "loud");
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "loud").size(), 1u);
  m_logger->SetLogLevel(LogLevel::ERROR);
  Log(LogLevel::WARN, 1, 1, "warn");
  EXPECT_TRUE(basetest::LinesContaining("TsZIDAZIZ", "warn").empty());
  m_logger->SetEnable(false);
  Log(LogLevel::ERROR, 1, 1, "off");
  EXPECT_TRUE(basetest::LinesContaining("TsZIDAZIZ", "off").empty());
}

TEST_F(LoggerTest, CategoryAndSubMaskFilterLines) {
  struct Case {
    uint32_t category;
    uint32_t subMask;
    bool passes;
  };
  m_logger->SetLogCategory(0x201);
  m_logger->SetLogFilter(0x200, 0x0F);
  EXPECT_EQ(m_logger->GetLogFilter(0x300), 0x0Fu);
  EXPECT_EQ(m_logger->GetLogFilter(0x200), 0x0Fu);
  const Case cases[] = {{0, 0xFFFFFFFFu, false}, {1, 0x80000000u, true}, {2, 0xFFFFFFFFu, false},
                        {0x200, 0x10, false},    {0x200, 0x01, true},    {0x202, 0x01, true},
                        {0x203, 0x10, false}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    Log(LogLevel::ERROR, c.category, c.subMask, "x");
    EXPECT_EQ(qxplatform::LogCaptureLines().size(), c.passes ? 1u : 0u)
        << "category " << c.category << " subMask " << c.subMask;
  }
}

TEST_F(LoggerTest, SuffixFollowsTheFileFunctionAndLineSwitches) {
  struct Case {
    bool function, file, line;
    const char* suffix;
  };
  const Case cases[] = {
      {true, true, true, "        [BaseApi, Work(), VWork.cpp(77)]\n"},
      {true, true, false, "        [BaseApi, Work(), VWork.cpp]\n"},
      {true, false, true, "        [BaseApi, Work()(77)]\n"},
      {true, false, false, "\n"},
      {false, true, true, "        [BaseApi, VWork.cpp(77)]\n"},
      {false, true, false, "        [BaseApi, VWork.cpp]\n"},
      {false, false, true, "        [BaseApi, (77)]\n"},
      {false, false, false, "\n"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    m_logger->SetFunctionInfo(c.function);
    m_logger->SetFileInfo(c.file);
    m_logger->SetLineInfo(c.line);
    Log(LogLevel::INFO, 1, 1, "msg");
    auto lines = basetest::LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("msg") + c.suffix);
  }
}

TEST_F(LoggerTest, FilePartIsTakenAfterTheLastSeparator) {
  struct Case {
    const char* path;
    const char* line;
  };
  const Case cases[] = {{"plain.cpp", "m        [M, F(), plain.cpp(1)]\n"},
                        {"dir/", "m        [M, F(), (1)]\n"},
                        {"a/b\\c.cpp", "m        [M, F(), c.cpp(1)]\n"}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    m_logger->SetDbgInfo("M", "F", c.path, 1);
    m_logger->ERR(1, 1, "m");
    EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ"), std::vector<std::string>{c.line});
  }
}

TEST_F(LoggerTest, EmptyAndNewlineOnlyMessagesPassWithoutSuffix) {
  struct Case {
    const char* message;
    const char* line;
  };
  const Case cases[] = {{"", "\n"}, {"\n", "\n"}, {"\n\n\n\n", "\n\n\n\n"}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    Log(LogLevel::ERROR, 1, 1, c.message);
    EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ"), std::vector<std::string>{c.line});
  }
}

// A message without room for its suffix and the NUL is cut to the buffer and marked: the line
// still ends.
TEST_F(LoggerTest, MessageWithoutRoomForItsSuffixIsCutAndMarked) {
  m_logger->SetMaxLogBufferLen(32);
  EXPECT_EQ(m_logger->GetMaxLogBufferLen(), 32);
  m_logger->SetFunctionInfo(false);
  m_logger->SetFileInfo(false);
  m_logger->SetLineInfo(false);
  const struct {
    int length;
    std::string line;
  } cases[] = {
      {32, std::string(28, 'a') + "^C\n"},  // cut by the buffer
      {31, std::string(28, 'a') + "^C\n"},  // no room for the suffix
      {30, std::string(30, 'a') + "\n"},
      {29, std::string(29, 'a') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    qxplatform::LogCaptureClear();
    Log(LogLevel::ERROR, 1, 1, std::string(static_cast<size_t>(c.length), 'a').c_str());
    EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ"), std::vector<std::string>{c.line});
  }
  m_logger->SetMaxLogBufferLen(0);
  m_logger->SetMaxLogBufferLen(-5);
  EXPECT_EQ(m_logger->GetMaxLogBufferLen(), 32);
}

class RecordingListener : public IVLoggerListener {
 public:
  void OnLogLine(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                 int length) override {
    lines.emplace_back(line, static_cast<size_t>(length));
    levels.push_back(level);
  }
  std::vector<std::string> lines;
  std::vector<LogLevel> levels;
};

TEST_F(LoggerTest, ListenerOutputReceivesLinesWhileItLives) {
  m_logger->SetOutput(V_LOG_OUTPUT_LISTENER);
  {
    RecordingListener listener;
    m_logger->SetListener(&listener);
    EXPECT_EQ(m_logger->GetListener(), &listener);
    Log(LogLevel::WARN, 1, 1, "to listener");
    ASSERT_EQ(listener.lines.size(), 1u);
    EXPECT_EQ(listener.lines[0], "to listener        [BaseApi, Work(), VWork.cpp(77)]\n");
    EXPECT_EQ(listener.levels[0], LogLevel::WARN);
  }
  EXPECT_EQ(m_logger->GetListener(), nullptr);
  Log(LogLevel::WARN, 1, 1, "nobody");
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  m_logger->SetListener(nullptr);
  EXPECT_EQ(m_logger->GetListener(), nullptr);
}

TEST_F(LoggerTest, DefaultsAreThoseOfANewLogger) {
  EXPECT_TRUE(m_logger->IsEnable());
  EXPECT_TRUE(m_logger->IsPreTime());
  EXPECT_TRUE(m_logger->IsLevelInfo());
  EXPECT_TRUE(m_logger->IsFileInfo());
  EXPECT_TRUE(m_logger->IsFunctionInfo());
  EXPECT_TRUE(m_logger->IsLineInfo());
  EXPECT_FALSE(m_logger->IsSplitSignalLog());
  EXPECT_EQ(m_logger->GetOutput(), 1u);
  EXPECT_EQ(m_logger->GetLogLevel(), LogLevel::DEBUG);
  EXPECT_EQ(m_logger->GetLogCategory(), 0xFFFFFFFFu);
  EXPECT_EQ(m_logger->GetLogFilter(1u << 31), 0xFFFFFFFFu);
  EXPECT_EQ(m_logger->GetMaxLogBufferLen(), 8192);
  EXPECT_EQ(m_logger->GetSliceLogLen(), 0);
  EXPECT_NE(m_logger->GetFileLogger(), nullptr);  // made with the logger, nothing opened yet
}

TEST_F(LoggerTest, MacroLogsThroughTheSharedLoggerWithTheCallingFunction) {
  V_LOG(INFO, "BaseApi", 1, 0x80000000u, "value %d", 7);
  int line = __LINE__ - 1;
  EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ"),
            std::vector<std::string>{basetest::Format(
                "value 7        [BaseApi, TestBody(), VLoggerTest.cpp(%d)]\n", line)});
}


// The platform layer writes its own lines straight to the Android log; the process logger's
// level holds for them as for its own (a missing file: two information lines of the layer).
TEST(ProcessLoggerLevel, PlatformLinesBelowTheLevelAreNotWritten) {
  IVLogger* process = ::V_ProcessLogger();
  LogLevel saved = process->GetLogLevel();
  const struct {
    LogLevel level;
    bool shown;
  } cases[] = {{LogLevel::VERBOSE, true}, {LogLevel::DEBUG, true},  {LogLevel::INFO, true},
               {LogLevel::SIGNAL, false}, {LogLevel::WARN, false}, {LogLevel::ERROR, false}};
  for (const auto& c : cases) {
    process->SetLogLevel(c.level);
    qxplatform::LogCaptureClear();
    FILE* f = nullptr;
    EXPECT_NE(QH_FsOpen("/nonexistent-dir/qx-missing", VOF_READ, &f), 0);
    EXPECT_EQ(qxplatform::LogCaptureContains("ZaZUVUVE", "QH_FsOpen() name:/nonexistent-dir/qx-missing"),
              c.shown)
        << "level " << static_cast<int>(c.level);
  }
  // A logger of its own leaves the platform layer's lines alone.
  VRefPtr<IVLogger> other;
  other.Attach(V_NEW(VRefObject<VLogger>));
  other->SetLogLevel(LogLevel::ERROR);
  process->SetLogLevel(LogLevel::DEBUG);
  qxplatform::LogCaptureClear();
  FILE* f = nullptr;
  QH_FsOpen("/nonexistent-dir/qx-missing", VOF_READ, &f);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZaZUVUVE", "QH_FsOpen() name:"));
  process->SetLogLevel(saved);
}

}  // namespace
