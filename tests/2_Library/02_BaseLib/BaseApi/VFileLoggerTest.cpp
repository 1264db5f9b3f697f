#include <gtest/gtest.h>

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "LogTestUtil.h"
#include "VFileLogger.h"

namespace {

using Files = std::map<std::string, std::string>;

// Opening time of every file logger below: Friday 2024-03-01 10:20:30.250 (UTC zone).
const uint64_t kStart = logtest::UtcMs(2024, 3, 1, 10, 20, 30, 250);
constexpr uint32_t kSecond = 1000;
constexpr uint32_t kHour = 3600 * kSecond;
constexpr uint32_t kDay = 24 * kHour;

class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logtest::SetTimeZone("UTC0");
    QH_TestClockInstall(kStart);
    qxplatform::LogCaptureClear();
    ASSERT_FALSE(m_dir.Path().empty());
    MakeLogger();
  }
  void TearDown() override {
    m_logger = nullptr;
    QH_TestClockRemove();
  }

  void MakeLogger() {
    m_logger.Attach(V_NEW(VRefObject<VFileLogger>));
    ASSERT_TRUE(m_logger);
    m_logger->SetLogPath(m_dir.Path().c_str());
  }

  void Write(const std::string& text) {
    m_logger->WRITE(text.c_str(), static_cast<int>(text.size()));
  }

  // Names that are eight upper-case hexadecimal digits and ".log".
  static bool IsIdentifierName(const std::string& name) {
    if (name.size() != 12 || name.compare(8, 4, ".log") != 0) return false;
    for (int i = 0; i < 8; ++i) {
      if (!isxdigit(static_cast<unsigned char>(name[i])) || islower(static_cast<unsigned char>(name[i])))
        return false;
    }
    return true;
  }

  logtest::ScratchDir m_dir;
  VRefPtr<VFileLogger> m_logger;
};

TEST_F(FileLoggerTest, DefaultsNameOneFileByTheDateOfItsFirstOpening) {
  EXPECT_TRUE(m_logger->IsLogWrite());
  EXPECT_EQ(m_logger->GetLogReset(), LOG_RESET_KEEP_DATE);
  EXPECT_TRUE(m_logger->IsPreFix());
  EXPECT_STREQ(m_logger->GetPostFix(), ".log");
  EXPECT_STREQ(m_logger->GetFIlePreFix(), "");
  EXPECT_TRUE(m_logger->IsKeepOpen());
  EXPECT_TRUE(m_logger->IsAutoFlush());
  EXPECT_NE(m_logger->GetLocker(), nullptr);
  EXPECT_STREQ(m_logger->GetFileName(), "");
  EXPECT_TRUE(m_dir.Files().empty());  // nothing is opened before the first write

  Write("first\n");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "first\n"}}));
  EXPECT_EQ(std::string(m_logger->GetFileName()), m_dir.Path() + "/20240301.log");
  QH_TestClockAdvance(3 * kDay);
  Write("later\n");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "first\nlater\n"}}));
}

// The day's file an earlier run left readable by others (0644) is its owner's alone once
// opened again, its lines kept.
TEST_F(FileLoggerTest, ADaysFileThatExistsIsMadeItsOwnersOnlyWhenOpened) {
  const std::string path = m_dir.Path() + "/20240301.log";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0644), 0);
  ASSERT_EQ(write(fd, "earlier\n", 8), 8);
  close(fd);
  Write("now\n");
  struct stat st = {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "earlier\nnow\n"}}));
}

TEST_F(FileLoggerTest, SetLogPathLogsTheDirectory) {
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "SetLogPath. logPath= " + m_dir.Path() +
                                                       "        [BaseApi, SetLogPath(), VFileLogger.cpp(")
                .size(),
            1u)
      << qxplatform::LogCaptureDump();
}

// Each step advances the clock, optionally removes every file (so that a write to a file
// still open leaves no trace while a new opening creates the file again), writes one text and
// compares the directory.
struct Step {
  uint32_t advanceMs;
  bool removeFirst;
  const char* text;
  Files after;
};

struct RotationCase {
  const char* what;
  Log_Reset kind;
  std::vector<Step> steps;
};

TEST_F(FileLoggerTest, EachRotationKindChangesFilesAtItsTime) {
  const std::vector<RotationCase> cases = {
      {"0: same name, reopened in a later second", LOG_RESET_EVERY_SECOND,
       {{0, false, "a", {{".log", "a"}}},
        {500, true, "b", {}},  // same second: still the removed file
        {500, false, "c", {{".log", "c"}}}}},
      {"1: a day after the opening", LOG_RESET_DAY,
       {{0, false, "a", {{"20240301.log", "a"}}},
        {13 * kHour + 40 * 60 * kSecond, false, "b", {{"20240301.log", "ab"}}},  // new date, < 1 day
        {10 * kHour + 20 * 60 * kSecond, false, "c", {{"20240301.log", "abc"}}},  // exactly a day
        {kSecond, false, "d", {{"20240301.log", "abc"}, {"20240302.log", "d"}}}}},
      {"2: an hour after the opening", LOG_RESET_HOUR,
       {{0, false, "a", {{"2024030110.log", "a"}}},
        {3599 * kSecond, false, "b", {{"2024030110.log", "ab"}}},
        {2 * kSecond, false, "c", {{"2024030110.log", "ab"}, {"2024030111.log", "c"}}}}},
      {"3: a minute after the opening", LOG_RESET_MINUTE,
       {{0, false, "a", {{"202403011020.log", "a"}}},
        {60 * kSecond, false, "b", {{"202403011020.log", "ab"}}},
        {kSecond, false, "c", {{"202403011020.log", "ab"}, {"202403011021.log", "c"}}}}},
      {"4: a later second", LOG_RESET_SECOND,
       {{0, false, "a", {{"20240301102030.log", "a"}}},
        {700, false, "b", {{"20240301102030.log", "ab"}}},
        {100, false, "c", {{"20240301102030.log", "ab"}, {"20240301102031.log", "c"}}}}},
      {"6: first date, kept", LOG_RESET_KEEP_DATE,
       {{0, false, "a", {{"20240301.log", "a"}}},
        {2 * kDay, false, "b", {{"20240301.log", "ab"}}},
        {kDay, true, "c", {}}}},  // never reopened
      {"7: first second, kept", LOG_RESET_KEEP_SECOND,
       {{0, false, "a", {{"20240301102030.log", "a"}}},
        {5 * kSecond, false, "b", {{"20240301102030.log", "ab"}}},
        {kDay, true, "c", {}}}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_dir.RemoveAll();
    QH_TestClockInstall(kStart);
    MakeLogger();
    m_logger->SetLogReset(c.kind);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      QH_TestClockAdvance(s.advanceMs);
      if (s.removeFirst) m_dir.RemoveAll();
      Write(s.text);
      Files now = m_dir.Files();
      EXPECT_EQ(now, s.after) << "step " << i << ": " << logtest::Show(now);
    }
    m_logger = nullptr;
  }
}

TEST_F(FileLoggerTest, EveryWriteGoesToANewIdentifierFile) {
  m_logger->SetLogReset(LOG_RESET_EVERY_WRITE);
  for (const char* text : {"a", "b", "c"}) Write(text);
  Files files = m_dir.Files();
  ASSERT_EQ(files.size(), 3u) << logtest::Show(files);
  std::string texts;
  for (const auto& f : files) {
    EXPECT_TRUE(IsIdentifierName(f.first)) << f.first;
    texts += f.second;
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, "abc");
}

TEST_F(FileLoggerTest, IdentifierNameIsKeptForTheLoggersLife) {
  m_logger->SetLogReset(LOG_RESET_KEEP_ID);
  Write("a");
  QH_TestClockAdvance(2 * kDay);
  Write("b");
  Files files = m_dir.Files();
  ASSERT_EQ(files.size(), 1u) << logtest::Show(files);
  EXPECT_TRUE(IsIdentifierName(files.begin()->first));
  EXPECT_EQ(files.begin()->second, "ab");
  m_logger->Close(false);
  Write("c");  // reopened under the same identifier
  EXPECT_EQ(m_dir.Files(), (Files{{files.begin()->first, "abc"}}));
}

TEST_F(FileLoggerTest, TemporaryIdentifierFileIsDeletedWhenClosed) {
  m_logger->SetLogReset(LOG_RESET_KEEP_ID_TEMP);
  Write("a");
  Write("b");
  Files files = m_dir.Files();
  ASSERT_EQ(files.size(), 1u);
  std::string first = files.begin()->first;
  EXPECT_TRUE(IsIdentifierName(first));
  EXPECT_EQ(files.begin()->second, "ab");
  EXPECT_TRUE(m_logger->Close(false));
  EXPECT_TRUE(m_dir.Files().empty());
  Write("c");  // a new identifier
  files = m_dir.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files.begin()->first, first);
  EXPECT_EQ(files.begin()->second, "c");

  // Closed after every write: nothing stays.
  m_logger->SetKeepOpen(false);
  for (const char* text : {"d", "e"}) {
    Write(text);
    EXPECT_TRUE(m_dir.Files().empty()) << logtest::Show(m_dir.Files());
  }
}

TEST_F(FileLoggerTest, WithoutKeepOpenEveryWriteOpensAppendsAndCloses) {
  m_logger->SetKeepOpen(false);
  Write("a");
  Write("b");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "ab"}}));
  m_dir.RemoveAll();
  Write("c");  // a fresh opening creates it again
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "c"}}));
}

TEST_F(FileLoggerTest, WithoutAutoFlushTextReachesTheFileAtClosing) {
  m_logger->SetAutoFlush(false);
  Write("held");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", ""}}));
  m_logger->Close(false);
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "held"}}));
}

TEST_F(FileLoggerTest, WritesFromAnotherThreadAreDropped) {
  std::thread([this] { Write("from elsewhere"); }).join();
  EXPECT_TRUE(m_dir.Files().empty());
  Write("own");
  std::thread([this] { Write("again elsewhere"); }).join();
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "own"}}));
}

TEST_F(FileLoggerTest, WriteLineAddsALineFeed) {
  m_logger->WRITELN("x", 1);
  m_logger->WRITE("", 0);
  m_logger->WRITE(nullptr, 3);
  m_logger->WRITELN("y", 1);
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "x\ny\n"}}));
}

TEST_F(FileLoggerTest, SwitchedOffNothingIsOpenedOrWritten) {
  m_logger->SetLogWrite(false);
  Write("a");
  m_logger->WRITELN("b", 1);
  EXPECT_TRUE(m_dir.Files().empty());
  EXPECT_EQ(m_logger->NewOpen(), -1);
  EXPECT_TRUE(m_dir.Files().empty());
}

TEST_F(FileLoggerTest, NewOpenEmptiesTheCurrentFile) {
  Write("old text");
  EXPECT_EQ(m_logger->NewOpen(), 1);
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", ""}}));
  Write("new");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "new"}}));
  m_logger->SetLogPath((m_dir.Path() + "/missing/dir").c_str());
  EXPECT_EQ(m_logger->NewOpen(), 0);
}

// A day's file that cannot be opened (its directory is missing) says why in one line on
// standard error, whatever the outputs; its lines are counted, it is tried again a minute
// after the last try and not before, and the first line of the file that opens is the count.
TEST_F(FileLoggerTest, AFileThatCannotBeOpenedSaysWhyOnceAndIsTriedEachMinute) {
  const std::string later = m_dir.Path() + "/later";
  const std::string name = later + "/20240301.log";
  m_logger->SetLogPath(later.c_str());
  qxplatform::LogCaptureClear();
  for (const char* text : {"a\n", "b\n", "c\n"}) Write(text);
  const std::string why = "log file " + name + " cannot be opened (" + strerror(ENOENT) +
                          "): its lines are counted, and it is tried again each minute";
  auto said = qxplatform::LogCaptureLines();
  ASSERT_EQ(said.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(said[0].text, why);
  EXPECT_EQ(said[0].prio, 5);  // warning
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  // The directory is there, but the minute since the last try is not over.
  QH_TestClockAdvance(59 * kSecond);
  Write("d\n");
  EXPECT_NE(access(name.c_str(), F_OK), 0) << "tried again within the minute";
  QH_TestClockAdvance(kSecond);
  Write("e\n");
  Write("f\n");
  EXPECT_EQ(qxplatform::LogCaptureLines().size(), 1u) << qxplatform::LogCaptureDump();
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::string("log lines lost while the file could not be opened (") + strerror(ENOENT) +
                            "): 4\ne\nf\n");
  m_logger = nullptr;
  unlink(name.c_str());
  rmdir(later.c_str());
}

// Before the minute is over, the day's change and another directory try the file at once; the
// day's file is named by the day it opens.
TEST_F(FileLoggerTest, AFileThatCannotBeOpenedIsTriedAtOnceOnANewDayOrInANewDirectory) {
  const std::string later = m_dir.Path() + "/later";
  QH_TestClockInstall(logtest::UtcMs(2024, 3, 1, 23, 59, 50, 0));
  MakeLogger();
  m_logger->SetLogPath(later.c_str());
  Write("lost\n");
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  QH_TestClockAdvance(10 * kSecond);  // 2024-03-02 00:00:00
  Write("next day\n");
  const std::string lost = std::string("log lines lost while the file could not be opened (") + strerror(ENOENT) + "): 1\n";
  {
    std::ifstream in(later + "/20240302.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), lost + "next day\n");
  }
  m_logger = nullptr;
  unlink((later + "/20240302.log").c_str());
  rmdir(later.c_str());

  MakeLogger();
  m_logger->SetLogPath((m_dir.Path() + "/missing").c_str());
  Write("lost\n");
  m_logger->SetLogPath(m_dir.Path().c_str());
  Write("kept\n");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240302.log", lost + "kept\n"}}));
}

TEST_F(FileLoggerTest, NameIsDirectoryPrefixDateStampAndSuffix) {
  struct Case {
    const char* path;
    const char* prefix;
    const char* suffix;
    const char* name;
  };
  const Case cases[] = {
      {"", "", ".log", "20240301.log"},
      {"logs", "ims_", ".txt", "logs/ims_20240301.txt"},
      {"logs/", "", ".log", "logs/20240301.log"},
      {"/", "", ".log", "//20240301.log"},
      {"logs/ \t", "", "", "logs/ \t20240301"},
      {"logs \r", "", ".log", "logs \r/20240301.log"},
  };
  for (const Case& c : cases) {
    m_logger->SetLogPath(c.path);
    m_logger->SetFilePreFix(c.prefix);
    m_logger->SetPostFix(c.suffix);
    EXPECT_STREQ(m_logger->MakeFileName(), c.name) << "path \"" << c.path << "\"";
  }
  m_logger->SetPreFix(false);
  m_logger->SetLogPath("logs");
  EXPECT_STREQ(m_logger->MakeFileName(), "logs/");
}

TEST_F(FileLoggerTest, EmptyDirectoryWritesToTheWorkingDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
  VRefPtr<VFileLogger> plain;
  plain.Attach(V_NEW(VRefObject<VFileLogger>));
  plain->WRITE("here", 4);
  plain = nullptr;
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.log", "here"}}));
}

TEST_F(FileLoggerTest, DateStampIsTheLocalDate) {
  logtest::SetTimeZone("XYZ-10");
  QH_TestClockInstall(logtest::UtcMs(2024, 3, 1, 20, 0, 0, 0));  // 06:00 on the 2nd, local
  MakeLogger();
  Write("east");
  logtest::SetTimeZone("UTC0");
  EXPECT_EQ(m_dir.Files(), (Files{{"20240302.log", "east"}}));
}

// A file logger on the stack, counted by nobody.
struct StackFileLogger : VFileLogger {
  using VFileLogger::VFileLogger;
  int32_t AddRef() const override { return 1; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
};

TEST_F(FileLoggerTest, SecondConstructorTakesDirectoryAndSuffix) {
  {
    StackFileLogger other(m_dir.Path().c_str(), ".trace", true, true);
    EXPECT_STREQ(other.GetLogPath(), m_dir.Path().c_str());
    EXPECT_STREQ(other.GetPostFix(), ".trace");
    other.WRITE("t", 1);
  }
  EXPECT_EQ(m_dir.Files(), (Files{{"20240301.trace", "t"}}));
}

}  // namespace
