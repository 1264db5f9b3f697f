/*
 * Drives a logger through its level calls, the raw trace and the dump, and compares byte for byte
 * what reaches the Android log, the day file and a listener. The fixture fixes the time zone and
 * the clock and points the file logger at a scratch directory, so the expected text can be written
 * out in full. Most tests follow one path: set options, clear the outputs, give the source
 * position with At(), log, compare. The file is not emptied between cases, so tests that look at
 * it carry the earlier text along. The last test covers the factory that makes loggers.
 */
#include <gtest/gtest.h>

#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "LogTestUtil.h"
#include "VLogger.h"

namespace {

using Files = std::map<std::string, std::string>;

// The source position that At() sets, as it ends a line: eight blanks, then module, function, and
// the file name without its directories. It carries the line end too, so a line expected without
// it needs its own "\n".
const char kSuffix[] = "        [BaseApi, Work(), VWork.cpp(77)]\n";
// The day file is named after the date of the test clock, 1 March 2024. A test that moved the
// clock past midnight would have to look for another name.
const char kFile[] = "20240301.log";

// Keeps what the listener output delivers. The four vectors grow together, one entry each per
// call, so index i describes the same line in all of them.
class RecordingListener : public IVLoggerListener {
 public:
  void OnLogLine(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                 int length) override {
    // Copied by the given length and not up to a NUL, so a wrong length shows up as a wrong line.
    lines.emplace_back(line, static_cast<size_t>(length));
    levels.push_back(level);
    categories.push_back(category);
    subMasks.push_back(subMask);
  }
  void Clear() {
    lines.clear();
    levels.clear();
    categories.clear();
    subMasks.clear();
  }
  std::vector<std::string> lines;
  std::vector<LogLevel> levels;
  std::vector<uint32_t> categories;
  std::vector<uint32_t> subMasks;
};

// Counts the lines that got as far as formatting and as far as the outputs.
class CountingLogger : public VLogger {
 public:
  void InsertDbgInfo(uint32_t category, uint32_t subMask, int level, const char* format,
                     va_list args) override {
    // Counts and then passes on to the base class, so the outputs still work. The counters are not
    // reset by ClearOutputs(); they cover the logger's whole life.
    ++formatted;
    VLogger::InsertDbgInfo(category, subMask, level, format, args);
  }
  void WRITEV(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
              int length) override {
    ++written;
    VLogger::WRITEV(category, subMask, level, line, length);
  }
  int formatted = 0;
  int written = 0;
};

// The formatting entry with a level no level call has.
void FormatAtLevel(VLogger* logger, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Turns the variable arguments into the va_list that InsertDbgInfo takes. Category and sub-mask
// are fixed at 1, which is why the table test below expects sub-mask 1 for its level 9 and not the
// high bit.
void FormatAtLevel(VLogger* logger, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logger->InsertDbgInfo(1, 1, level, format, args);
  va_end(args);
}

// The logger under test has all three outputs on, with m_raw holding the reference and m_logger a
// plain pointer to the same object for short calls. A test may change any setting, since each test
// gets a fresh fixture and logger.
class LoggerOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logtest::SetTimeZone("UTC0");
    // Time stands still at 10:20:30.250 UTC until a test advances it, so each expected prefix can
    // be a constant. Zone and clock are set before the logger exists, so nothing it does can see
    // the real time.
    QH_TestClockInstall(logtest::UtcMs(2024, 3, 1, 10, 20, 30, 250));
    qxplatform::LogCaptureClear();
    m_raw.Attach(V_NEW(VRefObject<CountingLogger>));
    ASSERT_NE(m_raw.Get(), nullptr);
    m_logger = m_raw.Get();
    m_logger->GetFileLogger()->SetLogPath(m_dir.Path().c_str());
    m_logger->SetOutput(V_LOG_OUTPUT_ANDROID | V_LOG_OUTPUT_FILE | V_LOG_OUTPUT_LISTENER);
    m_logger->SetListener(&m_listener);
    // Cleared a second time, so that anything logged while the logger was made and set up is not
    // taken for output of the test.
    qxplatform::LogCaptureClear();
  }
  // Runs even when the ASSERT in SetUp() failed. The logger is let go first, while the clock it
  // reads and the listener it points to are still there.
  void TearDown() override {
    m_logger = nullptr;
    m_raw = nullptr;
    QH_TestClockRemove();
  }

  // Gives the source position for the call that follows. The path has directories on purpose:
  // kSuffix expects them to be cut off.
  void At() { m_logger->SetDbgInfo("BaseApi", "Work", "2_Library/02_BaseLib/BaseApi/VWork.cpp", 77); }

  // Gives an empty string when there is no day file, so a comparison with "" holds both before the
  // first line and for an empty file. Tests that care about the difference look at m_dir.Files()
  // instead.
  std::string FileText() {
    Files files = m_dir.Files();
    auto it = files.find(kFile);
    return it == files.end() ? std::string() : it->second;
  }

  // Leaves the day file alone, because the logger may have it open; tests compare the file with
  // the text it held before.
  void ClearOutputs() {
    qxplatform::LogCaptureClear();
    m_listener.Clear();
  }

  logtest::ScratchDir m_dir;
  RecordingListener m_listener;
  VRefPtr<CountingLogger> m_raw;
  CountingLogger* m_logger = nullptr;
};

TEST_F(LoggerOutputTest, EachCallGivesItsLineOnEveryOutput) {
  // The output field is a bit mask: 1 for Android, 2 for the file, 4 for the listener. With 5 the
  // file is off, and the time and level prefix goes away on the other two outputs as well, even
  // though both options are on. Where bit 1 is not set, prio and tag are not looked at and stand
  // as 0 and nullptr.
  struct Case {
    const char* what;
    uint32_t output;
    bool preTime, levelInfo;
    int level;  // 0..5 the level calls, others the formatting entry
    int prio;
    const char* tag;
    std::string line;
  };
  const std::string msg = "hello 7";
  const std::vector<Case> cases = {
      {"verbose", 7, true, true, 0, 2, "TsZIDAZIZ", "10:20:30.250|[VERBOSE] " + msg + kSuffix},
      {"debug", 7, true, true, 1, 3, "TsZIDAZIZ", "10:20:30.250|[DEBUG] " + msg + kSuffix},
      {"info", 7, true, true, 2, 4, "TsZIDAZIZ", "10:20:30.250|[INFO] " + msg + kSuffix},
      {"warn", 7, true, true, 4, 5, "TsZIDAZIZ", "10:20:30.250|<WARN> " + msg + kSuffix},
      {"error", 7, true, true, 5, 6, "TsZIDAZIZ", "10:20:30.250|*ERROR* " + msg + kSuffix},
      {"unknown level", 7, true, true, 9, 3, "TsZIDAZIZ", "10:20:30.250|*UNKNOWN* " + msg + kSuffix},
      {"signal level", 7, true, true, 3, 4, "TsPacket", "10:20:30.250|[SIGNAL] " + msg + kSuffix},
      {"time without tag", 7, true, false, 2, 4, "TsZIDAZIZ", "10:20:30.250|" + msg + kSuffix},
      {"tag without time", 7, false, true, 2, 4, "TsZIDAZIZ", "[INFO] " + msg + kSuffix},
      {"neither", 7, false, false, 2, 4, "TsZIDAZIZ", msg + kSuffix},
      {"no file output: no prefix", 5, true, true, 4, 5, "TsZIDAZIZ", msg + kSuffix},
      {"file and listener only", 6, true, true, 5, 0, nullptr, "10:20:30.250|*ERROR* " + msg + kSuffix},
      {"file only", 2, true, true, 1, 0, nullptr, "10:20:30.250|[DEBUG] " + msg + kSuffix},
  };
  m_logger->SetLogLevel(LogLevel::VERBOSE);
  // What the file should hold after the cases so far. A case without the file bit adds nothing, so
  // the comparison then proves that the file was left as it was.
  std::string fileSoFar;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOutputs();
    m_logger->SetOutput(c.output);
    m_logger->SetPreTime(c.preTime);
    m_logger->SetLevelInfo(c.levelInfo);
    At();
    switch (c.level) {
      case 0: m_logger->VERBOSE(1, 0x80000000u, "hello %d", 7); break;
      case 1: m_logger->DBG(1, 0x80000000u, "hello %d", 7); break;
      case 2: m_logger->INFO(1, 0x80000000u, "hello %d", 7); break;
      case 3: m_logger->SIGNAL(1, 0x80000000u, "hello %d", 7); break;
      case 4: m_logger->WARN(1, 0x80000000u, "hello %d", 7); break;
      case 5: m_logger->ERR(1, 0x80000000u, "hello %d", 7); break;
      default: FormatAtLevel(m_logger, c.level, "hello %d", 7); break;
    }
    auto android = qxplatform::LogCaptureLines();
    if (c.output & 1) {
      ASSERT_EQ(android.size(), 1u) << qxplatform::LogCaptureDump();
      EXPECT_EQ(android[0].text, c.line);
      EXPECT_EQ(android[0].prio, c.prio);
      EXPECT_EQ(android[0].tag, c.tag);
    } else {
      EXPECT_TRUE(android.empty()) << qxplatform::LogCaptureDump();
    }
    if (c.output & 4) {
      ASSERT_EQ(m_listener.lines.size(), 1u);
      EXPECT_EQ(m_listener.lines[0], c.line);
      EXPECT_EQ(static_cast<int>(m_listener.levels[0]), c.level);
      // The level calls pass the top bit of the sub-mask, which must arrive unchanged in 32 bits;
      // FormatAtLevel passes 1.
      EXPECT_EQ(m_listener.subMasks[0], c.level <= 5 ? 0x80000000u : 1u);
    } else {
      EXPECT_TRUE(m_listener.lines.empty());
    }
    if (c.output & 2) fileSoFar += c.line;
    EXPECT_EQ(FileText(), fileSoFar);
  }
  // All cases went to the same day file, so switching the file output off and on again opened no
  // second one.
  EXPECT_EQ(m_dir.Files().size(), 1u) << logtest::Show(m_dir.Files());
}

TEST_F(LoggerOutputTest, TimeStampFollowsTheLocalClock) {
  // Adds 1 h 2 min 3 s 4 ms: 10:20:30.250 becomes 11:22:33.254, so each field of the stamp changes
  // by a different amount and a swapped pair would show.
  QH_TestClockAdvance(((1 * 60 + 2) * 60 + 3) * 1000 + 4);
  At();
  m_logger->INFO(1, 1, "t");
  EXPECT_EQ(m_listener.lines, std::vector<std::string>{std::string("11:22:33.254|[INFO] t") + kSuffix});
  // In a POSIX zone string the offset is what must be added to get UTC, so "XYZ-10" lies ten hours
  // east: 11:22:33 becomes 21:22:33. The logger has already written a line under UTC, so this also
  // shows that the zone is not fixed at first use.
  logtest::SetTimeZone("XYZ-10");
  m_listener.Clear();
  At();
  m_logger->INFO(1, 1, "t");
  logtest::SetTimeZone("UTC0");
  EXPECT_EQ(m_listener.lines, std::vector<std::string>{std::string("21:22:33.254|[INFO] t") + kSuffix});
}

// A page that faults on any read: a line that were formatted or dumped would crash the test.
class Unreadable {
 public:
  Unreadable() {
    m_page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~Unreadable() {
    // mmap reports failure with MAP_FAILED and not with null, so that is the value to test before
    // unmapping.
    if (m_page != MAP_FAILED) munmap(m_page, 4096);
  }
  // A copy would unmap the same page a second time.
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;
  char* Text() const { return static_cast<char*>(m_page); }
  bool Ok() const { return m_page != MAP_FAILED; }

 private:
  void* m_page;
};

TEST_F(LoggerOutputTest, DroppedCallsAreNeverFormatted) {
  Unreadable poison;
  ASSERT_TRUE(poison.Ok());
  struct Case {
    const char* what;
    std::function<void(VLogger*)> setup;
    std::function<void(VLogger*, char*)> call;
  };
  // Each call passes the unreadable page as its text, so reading a single byte crashes. Sub-mask
  // 0x10 shares no bit with filter 0x0F, so it is dropped. Category 0x201 has two bits, and the
  // empty filter of 0x200, the higher one, is enough to drop the line. The dump of length -1 would
  // have to search for a zero byte, so the filter must be asked before the length is worked out.
  const std::vector<Case> cases = {
      {"below the minimum level", [](VLogger*) {},
       [](VLogger* l, char* p) { l->VERBOSE(1, 1, "%s", p); }},
      {"below a raised level", [](VLogger* l) { l->SetLogLevel(LogLevel::ERROR); },
       [](VLogger* l, char* p) { l->WARN(1, 1, "%s", p); }},
      {"logger disabled", [](VLogger* l) { l->SetEnable(false); },
       [](VLogger* l, char* p) { l->ERR(1, 1, "%s", p); }},
      {"category 0", [](VLogger*) {}, [](VLogger* l, char* p) { l->ERR(0, 0xFFFFFFFFu, "%s", p); }},
      {"category outside the mask", [](VLogger* l) { l->SetLogCategory(0x200); },
       [](VLogger* l, char* p) { l->ERR(1, 0xFFFFFFFFu, "%s", p); }},
      {"sub-mask outside the filter", [](VLogger* l) { l->SetLogFilter(1, 0x0F); },
       [](VLogger* l, char* p) { l->INFO(1, 0x10, "%s", p); }},
      {"filter of the highest category bit", [](VLogger* l) { l->SetLogFilter(0x200, 0); },
       [](VLogger* l, char* p) { l->INFO(0x201, 1, "%s", p); }},
      {"dump below the minimum level", [](VLogger* l) { l->SetLogLevel(LogLevel::INFO); },
       [](VLogger* l, char* p) { l->DUMP(1, 1, reinterpret_cast<unsigned char*>(p), 64); }},
      {"raw below the minimum level", [](VLogger* l) { l->SetLogLevel(LogLevel::WARN); },
       [](VLogger* l, char* p) { l->RAW(1, 1, p, p, 64, 0, 0, 0); }},
      {"dump outside the filter", [](VLogger* l) { l->SetLogFilter(1, 2); },
       [](VLogger* l, char* p) { l->DUMP(1, 1, reinterpret_cast<unsigned char*>(p), -1); }},
      {"listener output without a listener",
       [](VLogger* l) {
         // The output bit is set but nobody listens: no output would take the line, so it must not
         // be formatted either.
         l->SetOutput(V_LOG_OUTPUT_LISTENER);
         l->SetListener(nullptr);
       },
       [](VLogger* l, char* p) { l->ERR(1, 1, "%s", p); }},
      {"raw with no output", [](VLogger* l) { l->SetOutput(0); },
       [](VLogger* l, char* p) { l->RAW(1, 1, p, p, 64, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new logger per case: no setting leaks into the next one and both counters start at 0.
    VRefPtr<CountingLogger> logger;
    logger.Attach(V_NEW(VRefObject<CountingLogger>));
    logger->GetFileLogger()->SetLogPath(m_dir.Path().c_str());
    logger->SetOutput(7);
    logger->SetListener(&m_listener);
    // Setup runs before the outputs are cleared, so the capture and the listener show what the
    // call alone gave.
    c.setup(logger.Get());
    ClearOutputs();
    logger->SetDbgInfo("BaseApi", "Work", "VWork.cpp", 1);
    c.call(logger.Get(), poison.Text());
    EXPECT_EQ(logger->formatted, 0);
    EXPECT_EQ(logger->written, 0);
    EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
    EXPECT_TRUE(m_listener.lines.empty());
    EXPECT_TRUE(m_dir.Files().empty());
  }
  // The same logger passes a wanted line through both steps.
  At();
  m_logger->INFO(1, 1, "%s", "wanted");
  // Exactly 1 also shows that nothing in SetUp() went through the formatting step.
  EXPECT_EQ(m_logger->formatted, 1);
  EXPECT_EQ(m_logger->written, 1);
}

// An output bit is not enough for the listener: it counts when a listener is set too. The Android
// and file bits count by themselves, and the level is asked whatever the outputs are.
TEST_F(LoggerOutputTest, IsLoggedAsksForAnOutputThatTakesTheLine) {
  struct Case {
    uint32_t output;
    bool listener;
    bool logged;
  };
  const Case cases[] = {
      {0, true, false},
      {V_LOG_OUTPUT_LISTENER, false, false},
      {V_LOG_OUTPUT_LISTENER, true, true},
      {V_LOG_OUTPUT_ANDROID, false, true},
      {V_LOG_OUTPUT_FILE, false, true},
  };
  for (const Case& c : cases) {
    m_logger->SetOutput(c.output);
    m_logger->SetListener(c.listener ? &m_listener : nullptr);
    EXPECT_EQ(m_logger->IsLogged(1, 1, LogLevel::WARN), c.logged) << c.output << " " << c.listener;
    EXPECT_FALSE(m_logger->IsLogged(1, 1, LogLevel::VERBOSE)) << "below the level never";
  }
}

// A worker's lines reach the Android log and the listener but not the file, whichever thread logs
// first: the file is still missing after the worker's line, and appears with the line of the
// thread that made the logger. RAW and DUMP keep to the same rule.
TEST_F(LoggerOutputTest, LinesOfOtherThreadsSkipTheFile) {
  std::thread([this] {
    At();
    m_logger->WARN(1, 1, "from worker");
  }).join();
  const std::string workerLine = std::string("10:20:30.250|<WARN> from worker") + kSuffix;
  EXPECT_EQ(basetest::LinesWithTag("TsZIDAZIZ"), std::vector<std::string>{workerLine});
  EXPECT_EQ(m_listener.lines, std::vector<std::string>{workerLine});
  EXPECT_TRUE(m_dir.Files().empty());
  At();
  m_logger->WARN(1, 1, "from owner");
  std::thread([this] {
    At();
    m_logger->RAW(1, 1, nullptr, "raw from worker", -1, 0, 0, 0);
    unsigned char bytes[] = {1, 2};
    m_logger->DUMP(1, 1, bytes, 2);
  }).join();
  EXPECT_EQ(m_dir.Files(),
            (Files{{kFile, std::string("10:20:30.250|<WARN> from owner") + kSuffix}}));
  EXPECT_EQ(m_listener.lines.size(), 5u);  // two lines, the raw text with its end, the dump
}

TEST_F(LoggerOutputTest, CloseEndsTheFileAndTheNextLineReopensIt) {
  At();
  m_logger->INFO(1, 1, "one");
  // Unlinking takes away the name, not the open file, so "two" is written to a file that nobody
  // can find any more. Close() drops that handle, and "three" makes a new file that holds neither
  // of the earlier lines.
  m_dir.RemoveAll();
  At();
  m_logger->INFO(1, 1, "two");  // still the open, removed file
  EXPECT_TRUE(m_dir.Files().empty());
  m_logger->Close();
  At();
  m_logger->INFO(1, 1, "three");
  EXPECT_EQ(m_dir.Files(), (Files{{kFile, std::string("10:20:30.250|[INFO] three") + kSuffix}}));
}

// The file output alone (EnableStdOut=0) to a directory that is not there yet: 256 lines give
// one line on standard error, none each; when the file opens a minute later its first line,
// with the time and level of ours, gives the count.
TEST_F(LoggerOutputTest, ADayFileThatCannotBeOpenedCostsOneLineAndItsCountWhenItOpens) {
  const std::string later = m_dir.Path() + "/later";
  m_logger->GetFileLogger()->SetLogPath(later.c_str());
  m_logger->SetOutput(V_LOG_OUTPUT_FILE);
  ClearOutputs();
  // The clock does not move in this loop, so the 256 failures share one moment.
  for (int i = 0; i < 256; ++i) {
    At();
    m_logger->INFO(1, 1, "line %d", i);
  }
  EXPECT_EQ(qxplatform::LogCaptureLines().size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", "log file " + later + "/" + kFile + " cannot be opened ("))
      << qxplatform::LogCaptureDump();
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  // Moves both expected stamps to 10:21:30.250; the count line is written when the file opens, not
  // when the lines were lost.
  QH_TestClockAdvance(60 * 1000);
  At();
  m_logger->INFO(1, 1, "found");
  // Read by hand, since FileText() looks for the day file directly in the scratch directory and
  // not below it.
  std::ifstream in(later + "/" + kFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::string("10:21:30.250|<WARN> log lines lost while the file could not be opened (") +
                            strerror(ENOENT) + "): 256\n10:21:30.250|[INFO] found" + kSuffix);
  // The file is closed and removed before its directory, because rmdir takes an empty directory
  // alone.
  m_logger->Close();
  unlink((later + "/" + kFile).c_str());
  rmdir(later.c_str());
}

// Builds the hex column of a dump row: two digits and a blank per byte. With last set, the final
// byte gets no blank: three bytes from 'A' give "41 42 43", otherwise "41 42 43 ". The range is
// not checked, so from + count must stay within bytes.
std::string Hex(const std::vector<unsigned char>& bytes, size_t from, size_t count, bool last) {
  std::string out;
  for (size_t i = from; i < from + count; ++i) {
    out += basetest::Format("%02X", bytes[i]);
    if (!(last && i + 1 == from + count)) out += ' ';
  }
  return out;
}

TEST_F(LoggerOutputTest, DumpGivesHeaderAndRowsOfNineteenBytes) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<unsigned char>('A' + i));
  struct Case {
    int length;
    std::string rows;
  };
  // A row has room for 19 bytes of three columns each. With 20 bytes the last one, 'T' or 54,
  // stands alone in a second row, and the 18 missing bytes are filled with 18 * 3 = 54 blanks, so
  // both text columns line up. The dump's last byte has no blank after it, which is why a full
  // last row has one blank less before the dash. Length 0 leaves the header alone.
  const std::vector<Case> cases = {
      {19, Hex(bytes, 0, 19, true) + " - ABCDEFGHIJKLMNOPQRS\n"},
      {20, Hex(bytes, 0, 19, false) + " - ABCDEFGHIJKLMNOPQRS\n" + "54" + std::string(54, ' ') +
               "  - T\n"},
      {3, "41 42 43" + std::string(16 * 3, ' ') + "  - ABC\n"},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClearOutputs();
    std::string before = FileText();
    At();
    m_logger->DUMP(1, 1, bytes.data(), c.length);
    std::string expected =
        basetest::Format("[DUMP] Work() - VWork.cpp(77) : %p\n", static_cast<void*>(bytes.data())) +
        c.rows;
    auto android = qxplatform::LogCaptureLines();
    ASSERT_EQ(android.size(), 1u);
    EXPECT_EQ(android[0].text, expected);
    EXPECT_EQ(android[0].prio, 3);
    // Header and rows arrive as one single line at DEBUG level, and without the time and level
    // prefix, though the file output is on.
    EXPECT_EQ(m_listener.lines, std::vector<std::string>{expected});
    EXPECT_EQ(m_listener.levels, std::vector<LogLevel>{LogLevel::DEBUG});
    EXPECT_EQ(FileText(), before + expected);
  }
}

TEST_F(LoggerOutputTest, DumpTextColumnShowsPrintableAndLeadBytes) {
  unsigned char bytes[] = {0x41, 0x0A, 0x81, 0x05, 0x06, 0x7F, 0x20, 0x1F, 0x00};
  m_logger->SetOutput(V_LOG_OUTPUT_LISTENER);
  m_logger->SetFunctionInfo(false);
  m_logger->SetFileInfo(false);
  m_logger->SetLineInfo(false);
  At();
  m_logger->DUMP(1, 1, bytes, 8);
  // 0x81 is taken for a lead byte and carries the next byte with it, so 0x05 stays as it is, while
  // the 0x06 after it becomes a dot like 0x0A and 0x1F. 0x7F and the blank pass. The row holds 8
  // bytes, so 11 * 3 blanks fill it up.
  std::string text = "A.\x81\x05.\x7F .";
  std::string expected = basetest::Format("[DUMP] () - (0) : %p\n", static_cast<void*>(bytes)) +
                         "41 0A 81 05 06 7F 20 1F" + std::string(11 * 3, ' ') + "  - " + text + "\n";
  EXPECT_EQ(m_listener.lines, std::vector<std::string>{expected});
  m_listener.Clear();
  At();
  m_logger->DUMP(1, 1, bytes, -1);  // up to the zero byte
  ASSERT_EQ(m_listener.lines.size(), 1u);
  EXPECT_EQ(m_listener.lines[0], expected);
}

TEST_F(LoggerOutputTest, RawTextIsCutAtLineEndsAndSlices) {
  struct Case {
    const char* what;
    int slice;
    const char* title;
    std::string text;
    int length;
    std::vector<std::string> chunks;
  };
  // With the file output on, every line begins with the time and level, as a level call's
  // does: received text never begins a line of the file.
  const std::string p = "10:20:30.250|[SIGNAL] ";
  // The title block is one chunk of two lines, a rule and the title, and the title line repeats
  // the time without milliseconds.
  const std::string head =
      p + "==========================================================\r\n" + p + "10:20:30 INVITE out\r\n";
  // "^M" stands for a CR LF in the text and "^C" for a cut by the slice length; a last chunk with
  // nothing after its prefix closes the record. Slice 0 means 1024, so 2500 bytes give 1024 + 1024
  // + 452. A CR LF right at the slice length counts as a line end: "abcd" gets "^M" and not "^C".
  // With length 4 the text stops between CR and LF, so that CR is a lone one and is written out.
  const std::vector<Case> cases = {
      {"line ends", 0, "INVITE out", "INVITE sip:b SIP/2.0\r\nVia: x\r\n\r\n", -1,
       {head, p + "INVITE sip:b SIP/2.0^M\r\n", p + "Via: x^M\r\n", p + "^M\r\n", p + "\r\n"}},
      {"default slice", 0, nullptr, std::string(2500, 'x'), -1,
       {p + std::string(1024, 'x') + "^C\r\n", p + std::string(1024, 'x') + "^C\r\n",
        p + std::string(452, 'x') + "\r\n", p + "\r\n"}},
      {"own slice", 10, nullptr, "abcdefghijklmno", -1,
       {p + "abcdefghij^C\r\n", p + "klmno\r\n", p + "\r\n"}},
      {"slice then line end", 4, nullptr, "abcd\r\nef", -1, {p + "abcd^M\r\n", p + "ef\r\n", p + "\r\n"}},
      // Received control bytes are written out: a lone CR or LF, ESC, BEL.
      {"lone CR and a cut length", 0, nullptr, "a\rb\r\nc", 4, {p + "a\\rb\\r\r\n", p + "\r\n"}},
      {"lone LF, escape and bell", 0, nullptr, "a\nb\x1b[2J\x07\tc\r\n", -1,
       {p + "a\\nb\\x1B[2J\\x07\tc^M\r\n", p + "\r\n"}},
      // A NUL is written out and the text after it traced; a body without a final CR LF still
      // ends its record's line (the next record never joins it).
      {"NUL inside", 0, nullptr, std::string("X-Note: a\0AFTER\r\nbody", 21), -1,
       {p + "X-Note: a\\x00AFTER^M\r\n", p + "body\r\n", p + "\r\n"}},
      // C1 controls, the line separators and bytes of no UTF-8 sequence are written out, byte
      // by byte; other UTF-8 stays as it came.
      {"C1, separators, invalid UTF-8", 0, nullptr,
       "a\xC2\x85" "b\xE2\x80\xA8" "c\xC2\x9B" "31m\x9B\xFF\xFE \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", -1,
       {p + "a\\xC2\\x85b\\xE2\\x80\\xA8c\\xC2\\x9B31m\\x9B\\xFF\\xFE \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n",
        p + "\r\n"}},
      // The bidirectional embeddings, overrides and isolates too (a line would show other text
      // than it holds); their neighbours U+2027, U+202F and U+2065 stay.
      {"bidirectional controls", 0, nullptr,
       "a\xE2\x80\xAA" "b\xE2\x80\xAE" "c\xE2\x81\xA6" "d\xE2\x81\xA9" "e\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5", -1,
       {p + "a\\xE2\\x80\\xAAb\\xE2\\x80\\xAEc\\xE2\\x81\\xA6d\\xE2\\x81\\xA9e\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\r\n",
        p + "\r\n"}},
      {"title only", 0, "INVITE out", "", -1, {head}},
      {"nothing", 0, nullptr, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOutputs();
    // Set for each case, 0 included, because the slice length of the case before would otherwise
    // stay.
    m_logger->SetSliceLogLen(c.slice);
    std::string before = FileText();
    At();
    // A negative length means up to the NUL, so a text with a NUL inside has to be passed with its
    // real size, 21 bytes in the table.
    m_logger->RAW(1, 1, c.title, c.text.data(),
                  c.length < 0 && c.text.find('\0') != std::string::npos
                      ? static_cast<int>(c.text.size())
                      : c.length,
                  0, 0, 0);
    EXPECT_EQ(m_listener.lines, c.chunks);
    auto android = basetest::LinesWithTag("TsPacket");
    EXPECT_EQ(android, c.chunks);
    for (const auto& l : qxplatform::LogCaptureLines()) EXPECT_EQ(l.prio, 4);
    std::string all;
    for (const auto& p : c.chunks) all += p;
    EXPECT_EQ(FileText(), before + all);
    for (LogLevel level : m_listener.levels) EXPECT_EQ(level, LogLevel::SIGNAL);
  }
  ClearOutputs();
  // Null text with a positive length and no title must write nothing and not read through the
  // pointer.
  m_logger->RAW(1, 1, nullptr, nullptr, 5, 0, 0, 0);
  EXPECT_TRUE(m_listener.lines.empty());
}

// A message longer than the line (LogLength, with its prefix, source position and NUL) is cut
// to it and ends in "^C", as a cut slice of a trace does, at a whole UTF-8 character; a
// value's line end past the cut is still written out, never a line of ours.
TEST_F(LoggerOutputTest, ALongMessageIsCutToTheLineLengthAndMarked) {
  m_logger->SetMaxLogBufferLen(64);
  const std::string p = "10:20:30.250|[INFO] ";  // 20 bytes: 43 left for the message and "\n"
  m_logger->SetFunctionInfo(false);
  m_logger->SetFileInfo(false);
  m_logger->SetLineInfo(false);
  // 42 bytes and the line end fill the 43 exactly. One byte more and the mark needs room: 40 +
  // "^C" + "\n" is 43 again. The e acute would take bytes 40 and 41, so it is dropped whole and 39
  // remain. A written-out LF takes two places, so 38 + 2 reach the same 40.
  const struct {
    const char* what;
    const char* format;
    std::string value;
    std::string line;
  } cases[] = {
      {"fits", "%s", std::string(42, 'b'), p + std::string(42, 'b') + "\n"},
      {"one byte over", "%s", std::string(43, 'a'), p + std::string(40, 'a') + "^C\n"},
      {"cut by the buffer", "%s", std::string(44, 'a'), p + std::string(40, 'a') + "^C\n"},
      {"far over", "name %s!", std::string(9000, 'n'), p + "name " + std::string(35, 'n') + "^C\n"},
      // The 40th and 41st bytes are an e acute: it goes whole or not at all.
      {"a character across the cut", "%s", std::string(39, 'c') + "\xC3\xA9" + std::string(10, 'c'),
       p + std::string(39, 'c') + "^C\n"},
      {"a value's LF past the cut", "%s", std::string(38, 'v') + "\n10:00:00.000|*ERROR* forged",
       p + std::string(38, 'v') + "\\n^C\n"},
      {"the format's own LF past the cut", "%s\nnext", std::string(50, 'o'), p + std::string(40, 'o') + "^C\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOutputs();
    At();
    m_logger->INFO(1, 1, c.format, c.value.c_str());
    EXPECT_EQ(m_listener.lines, std::vector<std::string>{c.line});
  }
  // At the default length a 9,000-byte display name keeps the line's source position.
  m_logger->SetMaxLogBufferLen(8192);
  m_logger->SetFunctionInfo(true);
  m_logger->SetFileInfo(true);
  m_logger->SetLineInfo(true);
  ClearOutputs();
  At();
  m_logger->INFO(1, 1, "#@ RET tsIMSGetRemoteContact name:%s", std::string(9000, 'd').c_str());
  const std::string start = p + "#@ RET tsIMSGetRemoteContact name:";
  const std::string end = std::string("^C") + kSuffix;
  ASSERT_EQ(m_listener.lines.size(), 1u);
  const std::string& line = m_listener.lines[0];
  // 8192 with the NUL leaves 8191 bytes, all of them used.
  EXPECT_EQ(line.size(), 8191u);
  EXPECT_EQ(line.compare(0, start.size(), start), 0) << line.substr(0, 80);
  ASSERT_GT(line.size(), end.size());
  EXPECT_EQ(line.substr(line.size() - end.size()), end);
  // Between the start and the mark there is nothing but the value, so the cut took its bytes from
  // the value and none from the source position.
  EXPECT_EQ(line.find_first_not_of('d', start.size()), line.size() - end.size());
}

// Text a stranger sent, inside a formatted line: its control bytes are written out, and each
// line of the file begins with the prefix, a message of several lines too.
TEST_F(LoggerOutputTest, ControlBytesInALineAreWrittenOutAndEveryLineBeginsWithThePrefix) {
  const std::string p = "10:20:30.250|[INFO] ";
  m_logger->SetFunctionInfo(false);
  m_logger->SetFileInfo(false);
  m_logger->SetLineInfo(false);
  // A line end in the format starts a new line with its own prefix, yet the listener gets the
  // whole message as one string. Width and precision count the bytes as they came: "%-6.4s" takes
  // "a", LF, "bc" and adds two blanks, and the LF is written out after that. U+00A0 stays, being
  // just past the C1 controls, while overlong forms and surrogates count as invalid and are
  // written out byte by byte.
  const struct {
    const char* what;
    const char* format;
    const char* value;
    std::string line;
  } cases[] = {
      {"escape, bell, lone CR", "name %s", "a\x1b[2Jb\x07" "c\rd\x7f", p + "name a\\x1B[2Jb\\x07c\\rd\\x7F\n"},
      {"a tab stays", "name %s", "a\tb", p + "name a\tb\n"},
      {"our own line ends", "two\nlines %s", "x", p + "two\n" + p + "lines x\n"},
      {"our own CR LF", "desc:\r\n%s", "b", p + "desc:\r\n" + p + "b\n"},
      // A value's LF or CR is written out as the wire trace writes it: it never starts a line
      // that reads as one of ours.
      {"a stranger's LF", "name %s", "a\n10:00:00.000|*ERROR* forged", p + "name a\\n10:00:00.000|*ERROR* forged\n"},
      {"a value's CR LF", "desc: %s", "a\r\nb", p + "desc: a\\r\\nb\n"},
      {"a value's LF beside our own", "%s\nnext %d", "Bob\nE|REGISTER 200 OK", p + "Bob\\nE|REGISTER 200 OK\n" + p + "next 7\n"},
      {"a value's LF as a character", "got %c!", "\n", p + "got \\n!\n"},
      {"width and precision of a value with an LF", "[%-6.4s|%*d]", "a\nbcdef", p + "[a\\nbc  |    7]\n"},
      {"C1 controls and line separators", "name %s", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d\xC2\x9B" "31m",
       p + "name a\\xC2\\x85b\\xE2\\x80\\xA8c\\xE2\\x80\\xA9d\\xC2\\x9B31m\n"},
      {"bidirectional controls", "name %s",
       "a\xE2\x80\xAA" "b\xE2\x80\xAE" "c\xE2\x81\xA6" "d\xE2\x81\xA9" "e\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5",
       p + "name a\\xE2\\x80\\xAAb\\xE2\\x80\\xAEc\\xE2\\x81\\xA6d\\xE2\\x81\\xA9e\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\n"},
      {"invalid UTF-8", "name %s", "\x9B\xFF\xFE" "a\xC3" "b\xE0\x80\xAF" "c\xED\xA0\x80",
       p + "name \\x9B\\xFF\\xFEa\\xC3b\\xE0\\x80\\xAFc\\xED\\xA0\\x80\n"},
      {"valid UTF-8 stays", "name %s", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xA0", p + "name \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xA0\n"},
      // Every record begins with the prefix and ends its own line, an empty one too.
      {"an empty message", "%s", "", p + "\n"},
      {"a message that is a line end", "%s\n", "", p + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearOutputs();
    At();
    // The arguments must fit the format, so the call is chosen by what the format holds: "%*d"
    // takes a width and a value, here 5 and 7, and "%c" the first character of the value.
    if (strstr(c.format, "%*d")) {
      m_logger->INFO(1, 1, c.format, c.value, 5, 7);
    } else if (strstr(c.format, "%d")) {
      m_logger->INFO(1, 1, c.format, c.value, 7);
    } else if (strstr(c.format, "%c")) {
      m_logger->INFO(1, 1, c.format, c.value[0]);
    } else {
      m_logger->INFO(1, 1, c.format, c.value);
    }
    EXPECT_EQ(m_listener.lines, std::vector<std::string>{c.line});
  }
}

// Lines written while the configuration is read are kept, with the file's prefix, and go out
// in order when the hold ends, to the outputs set then; past 64 KiB they are counted, not kept.
TEST_F(LoggerOutputTest, HeldLinesGoOutInOrderWhenReleasedWithinTheirBound) {
  m_logger->SetFunctionInfo(false);
  m_logger->SetFileInfo(false);
  m_logger->SetLineInfo(false);
  m_logger->SetOutput(V_LOG_OUTPUT_ANDROID);
  ClearOutputs();
  m_logger->HoldLines();
  const int kLines = 4000;  // about 120 KiB
  for (int i = 0; i < kLines; ++i) m_logger->INFO(1, 1, "kept %04d", i);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << "nothing goes out while the lines are held";
  EXPECT_TRUE(FileText().empty());
  // The outputs change while the lines are held, and the held ones must follow the new setting:
  // they turn up in the file and at the listener, not where they were aimed when written.
  m_logger->SetOutput(V_LOG_OUTPUT_FILE | V_LOG_OUTPUT_LISTENER);
  m_logger->ReleaseHeld();
  const std::string p = "10:20:30.250|[INFO] ";
  const size_t lineLength = (p + "kept 0000\n").size();
  // Each line is 20 bytes of prefix and 10 of text, so 65536 / 30 gives 2184 lines kept. The other
  // 1816 are counted in one more line at the end, which makes 2185 for the listener.
  const size_t kept = (64 * 1024) / lineLength;
  ASSERT_EQ(m_listener.lines.size(), kept + 1);
  for (size_t i = 0; i < kept; ++i) {
    char want[32];
    snprintf(want, sizeof want, "kept %04zu\n", i);
    ASSERT_EQ(m_listener.lines[i], p + want) << i;
  }
  EXPECT_EQ(m_listener.lines[kept], p + std::to_string(kLines - kept) +
                                        " lines written before the configuration was read are left out\n");
  std::string all;
  for (const std::string& l : m_listener.lines) all += l;
  EXPECT_EQ(FileText(), all);
  // The hold is over: the next line goes out at once.
  ClearOutputs();
  m_logger->INFO(1, 1, "after");
  EXPECT_EQ(m_listener.lines, std::vector<std::string>{p + "after\n"});
  m_logger->ReleaseHeld();  // nothing held: nothing written
  EXPECT_EQ(m_listener.lines.size(), 1u);
}

// A created logger shares neither itself nor its file logger with the factory's own one, and its
// file logger starts with LOG_RESET_KEEP_DATE. A null slot is refused with false and one logged
// line.
TEST(LoggerFactoryTest, CreateLoggerMakesAnIndependentLoggerWithItsOwnFileLogger) {
  IBaseApi* factory = IBaseApi::GetBaseFactory();
  VRefPtr<IVLogger> own;
  ASSERT_TRUE(factory->CreateLogger(&own));
  EXPECT_NE(own.Get(), factory->GetLogger());
  ASSERT_NE(own->GetFileLogger(), nullptr);
  EXPECT_NE(own->GetFileLogger(), factory->GetLogger()->GetFileLogger());
  EXPECT_EQ(own->GetFileLogger()->GetLogReset(), LOG_RESET_KEEP_DATE);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(factory->CreateLogger(nullptr));
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "CreateLogger, logger is NULL\n").size(), 1u);
}

}  // namespace
