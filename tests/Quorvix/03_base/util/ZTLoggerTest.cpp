/*
 * Checks how ZTLogger composes a line, filters it by level, cuts it to 511 characters and hands it
 * to the system log, a file sink or both, including under many threads and across restarts. The
 * fixture starts the singleton with known settings and a fake clock, and the tests read the
 * results back from the log capture. As the logger is shared by all tests, each one sets the flags
 * or level it needs and TearDown puts the defaults back. Output can be changed only between stop
 * and start, and a start writes a banner, so tests that restart clear the capture or allow for
 * that line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CheckIsCrash.h"
#include "ZTClockSeam.h"
#include "ZTCheck.h"
#include "ZTLogger.h"
#include "android/log_capture.h"

namespace {

// 701234 modulo 100000 is 1234, shown with five digits, so one value covers both the dropped high
// part and the leading zero.
const zt_u64 kTick = 7 * 100000 + 1234;  // shows as (01234)

class ZTLoggerLines : public ::testing::Test {
 protected:
  // The order matters: the output can be set only after stop, and the capture is cleared last so
  // that the banner written by start is not counted as a test's line.
  void SetUp() override {
    ZTLogger& l = ZTLogger::getSingleton();
    l.stop();
    l.setLogOutput(ZT_LOG_OUTPUT_SYSTEM);
    l.setLevel(0);
    l.structLog(-33);
    ASSERT_TRUE(l.start());
    ZTFakeClockInstall(kTick);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    ZTFakeClockRemove();
    ZTLogger::getSingleton().stop();
    ZTLogger::getSingleton().setLogOutput(ZT_LOG_OUTPUT_SYSTEM);
    ZTLogger::getSingleton().structLog(-33);
    ZTLogger::getSingleton().setLevel(0);
  }

  // The one captured line, with the local time masked as HH:MM:SS and this thread's id as TID.
  static std::string onlyLine() { return mask(onlyRawLine()); }
  // A wrong number of lines is returned as text, for example "<0 lines>" and the dump, instead of
  // being asserted. The caller's comparison then fails and shows what was captured.
  static std::string onlyRawLine() {
    auto lines = qxplatform::LogCaptureLines();
    if (lines.size() != 1) return "<" + std::to_string(lines.size()) + " lines>\n" + qxplatform::LogCaptureDump();
    EXPECT_EQ(lines[0].tag, "ZTRT");
    return lines[0].text;
  }
  // The thread id is replaced only between ':' and ']', so equal digits inside a message stay. The
  // search ends because a replaced id no longer matches. Seconds may begin with 6, which admits a
  // leap second.
  static std::string mask(std::string text) {
    text = std::regex_replace(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"), "HH:MM:SS");
    std::string tid = std::to_string(ZT_thread_gettid());
    for (size_t at; (at = text.find(":" + tid + "]")) != std::string::npos;) text.replace(at + 1, tid.size(), "TID");
    return text;
  }
};

TEST_F(ZTLoggerLines, EachFlagAddsItsFieldInOrder) {
  struct Case {
    // One bit per field: 0x01 local time, 0x02 tick, 0x04 thread, 0x08 level, 0x10 file and line,
    // 0x20 function. -33 is ~0x20, every bit but the function's, and -1 sets them all.
    zt_s32 flags;
    zt_s32 level;
    // Only the part after the last slash is shown, so "dir/x.cpp" gives "x.cpp"; a null pointer is
    // printed as "(null)".
    const char* file;
    zt_s32 line;
    // Only the part after the last "::" is shown, so "ns::Cls::fn" gives "@fn"; a null pointer is
    // printed as "(null)".
    const char* function;
    const char* expected;
  } cases[] = {
      // The default flags: every field but the function.
      {-33, ZT_LOG_DBG, "/src/Quorvix/03_base/util/event_driver.cpp", 289, "ZTEventDriver::_proc",
       "HH:MM:SS(01234) [Ext:TID][DBG]Event Driver(0x1f) m_thread initiate succeeded (event_driver.cpp:289)"},
      {0x08, ZT_LOG_DBG, "a.cpp", 1, "f", "[DBG]Event Driver(0x1f) m_thread initiate succeeded"},
      {0x02, ZT_LOG_DBG, "a.cpp", 1, "f", "(01234) Event Driver(0x1f) m_thread initiate succeeded"},
      {0x01, ZT_LOG_DBG, "a.cpp", 1, "f", "HH:MM:SS Event Driver(0x1f) m_thread initiate succeeded"},
      {0x03, ZT_LOG_DBG, "a.cpp", 1, "f", "HH:MM:SS(01234) Event Driver(0x1f) m_thread initiate succeeded"},
      {0x04, ZT_LOG_DBG, "a.cpp", 1, "f", "[Ext:TID]Event Driver(0x1f) m_thread initiate succeeded"},
      {0x10, ZT_LOG_DBG, "dir/x.cpp", 12, "f", "Event Driver(0x1f) m_thread initiate succeeded (x.cpp:12)"},
      {0x10, ZT_LOG_DBG, nullptr, 12, "f", "Event Driver(0x1f) m_thread initiate succeeded ((null):12)"},
      {0x10, ZT_LOG_DBG, "plain.cpp", -3, "f", "Event Driver(0x1f) m_thread initiate succeeded (plain.cpp:-3)"},
      {0x20, ZT_LOG_DBG, "a.cpp", 1, "ZTEventDriver::start", "Event Driver(0x1f) m_thread initiate succeeded @start"},
      {0x20, ZT_LOG_DBG, "a.cpp", 1, nullptr, "Event Driver(0x1f) m_thread initiate succeeded @(null)"},
      {0, ZT_LOG_DBG, "a.cpp", 1, "f", "Event Driver(0x1f) m_thread initiate succeeded"},
      {-1, ZT_LOG_WRN, "/p/q.cpp", 7, "ns::Cls::fn",
       "HH:MM:SS(01234) [Ext:TID]<WRN>Event Driver(0x1f) m_thread initiate succeeded (q.cpp:7) @fn"},
      {0x08, ZT_LOG_VBS, "a.cpp", 1, "f", "[VBS]Event Driver(0x1f) m_thread initiate succeeded"},
      {0x08, ZT_LOG_INF, "a.cpp", 1, "f", "[INF]Event Driver(0x1f) m_thread initiate succeeded"},
      {0x08, ZT_LOG_ERR, "a.cpp", 1, "f", "*ERR*Event Driver(0x1f) m_thread initiate succeeded"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    ZTLogger::getSingleton().structLog(c.flags);
    ZTLogger::getSingleton().log(c.level, c.file, c.line, c.function, "Event Driver(0x%x) m_thread initiate %s",
                                 0x1fu, "succeeded");
    EXPECT_EQ(onlyLine(), c.expected) << "flags " << c.flags;
    // The system log's priority of the level (android/log.h: VERBOSE 2 .. ERROR 6), so a
    // logcat filter at W shows warnings.
    const int kPriority[] = {2, 3, 4, 5, 6};
    auto lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u);
    // The level itself is the index, so the level constants used in the table must stay within 0
    // to 4 and in the order of the priorities.
    EXPECT_EQ(lines[0].prio, kPriority[c.level]) << "level " << c.level;
  }
}

TEST_F(ZTLoggerLines, MacroCarriesThisFileAndLine) {
  // 0x18 is 0x08 and 0x10 together: the level tag and the source position.
  ZTLogger::getSingleton().structLog(0x18);
  // The number is that of the very next line, so nothing may be put between this line and the
  // macro.
  int line = __LINE__ + 1;
  ZT_LOGI("value %d", 5);
  EXPECT_EQ(onlyLine(), "[INF]value 5 (ZTLoggerTest.cpp:" + std::to_string(line) + ")");
}

TEST_F(ZTLoggerLines, LinesBelowTheLevelAreDroppedUnformatted) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  ZTLogger::getSingleton().structLog(0x08);
  // Formatting this would read through a wild pointer (and the sanitizer would stop us).
  const char* wild = reinterpret_cast<const char*>(16);
  ZTLogger::getSingleton().log(ZT_LOG_DBG, "a.cpp", 1, "f", "%s", wild);
  ZTLogger::getSingleton().log(ZT_LOG_INF, "a.cpp", 1, "f", "%s", wild);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
  ZTLogger::getSingleton().log(ZT_LOG_ERR, "a.cpp", 1, "f", "bad %d", 4);
  EXPECT_EQ(onlyLine(), "*ERR*bad 4");
  qxplatform::LogCaptureClear();
  // The threshold is inclusive: with the level at WRN a WRN line still passes.
  ZTLogger::getSingleton().log(ZT_LOG_WRN, "a.cpp", 1, "f", "edge");
  EXPECT_EQ(onlyLine(), "<WRN>edge");
}

TEST_F(ZTLoggerLines, OverLongLinesAreCutTo511WithDots) {
  struct Case {
    zt_s32 flags;
    // A line holds at most 511 characters, and an overlong one keeps 508 and gets three dots. "
    // (a.c:99)" takes 9, so a message of 502 just fits (502 + 9 = 511). One of 503 would need 512,
    // so the line keeps 503 + 5 characters, up to " (a.c", before the dots.
    size_t messageLength;
    std::string expected;
  } cases[] = {
      {0, 600, std::string(508, 'm') + "..."},
      {0, 511, std::string(511, 'm')},  // exactly fits
      {0, 512, std::string(508, 'm') + "..."},
      {0x08, 600, "[DBG]" + std::string(503, 'm') + "..."},
      // The message fits but a source field does not: the line is cut inside that field.
      {0x10, 502, std::string(502, 'm') + " (a.c:99)"},  // exactly fits
      {0x10, 503, std::string(503, 'm') + " (a.c..."},
      {0x10, 505, std::string(505, 'm') + " (a..."},
      {0x10, 506, std::string(506, 'm') + " (..."},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    ZTLogger::getSingleton().structLog(c.flags);
    std::string msg(c.messageLength, 'm');
    ZTLogger::getSingleton().log(ZT_LOG_DBG, "a.c", 99, "f", "%s", msg.c_str());
    std::string line = onlyLine();
    EXPECT_EQ(line.size(), c.expected.size()) << "flags " << c.flags << " length " << c.messageLength;
    EXPECT_EQ(line, c.expected) << "flags " << c.flags << " length " << c.messageLength;
  }
  // With the default flags the whole line, prefix included, is 511 characters.
  qxplatform::LogCaptureClear();
  ZTLogger::getSingleton().structLog(-33);
  ZTLogger::getSingleton().log(ZT_LOG_DBG, "a.c", 99, "f", "%s", std::string(600, 'x').c_str());
  // The raw line is measured, because masking may replace a thread id of another length with the
  // three letters TID.
  std::string line = onlyRawLine();
  EXPECT_EQ(line.size(), 511u);
  EXPECT_EQ(line.substr(508), "...");
  // rfind with position 0 can match only at the beginning, so this is a test for the prefix.
  EXPECT_EQ(mask(line).rfind("HH:MM:SS(01234) [Ext:TID][DBG]xxx", 0), 0u) << line;
}

TEST_F(ZTLoggerLines, RegisteredThreadsComposeInTheirOwnBuffer) {
  ZTLogger::getSingleton().structLog(0x0C);
  std::string text;
  zt_u32 tid = 0;
  std::thread t([&] {
    tid = ZT_thread_gettid();
    ZTLogger& l = ZTLogger::getSingleton();
    // A thread that has not registered is given the shared buffer, kept here to compare with later
    // answers.
    char* shared = l.findBuf(tid);
    l.registerThread();
    l.registerThread();  // once only
    char* own = l.findBuf(tid);
    EXPECT_NE(own, shared);
    l.log(ZT_LOG_INF, "a.cpp", 1, "f", "inside");
    l.unregisterThread();
    // One unregister undoes both register calls, so the second call added nothing that would need
    // its own release.
    EXPECT_EQ(l.findBuf(tid), shared);
    l.log(ZT_LOG_INF, "a.cpp", 1, "f", "after");
  });
  t.join();
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  // "Int" marks a line from a registered thread and "Ext" one from any other; the same thread
  // shows both, before and after unregistering. tid may be read here because the join has ended
  // the thread that wrote it.
  EXPECT_EQ(lines[0].text, "[Int:" + std::to_string(tid) + "][INF]inside");
  EXPECT_EQ(lines[1].text, "[Ext:" + std::to_string(tid) + "][INF]after");
}

TEST_F(ZTLoggerLines, LinesFromManyThreadsStayWhole) {
  ZTLogger::getSingleton().structLog(0x08);
  const int kThreads = 6, kLines = 150;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i] {
      if (i % 2) ZTLogger::getSingleton().registerThread();
      // Each thread has its own letter and length, from 40 'a' for thread 0 to 190 'f' for thread
      // 5, so characters of another thread or a cut body show up below. Odd threads use their own
      // buffer, even ones the shared buffer.
      std::string body(40 + i * 30, static_cast<char>('a' + i));
      for (int k = 0; k < kLines; ++k) ZT_LOGI("%d:%s:%d", i, body.c_str(), k);
      if (i % 2) ZTLogger::getSingleton().unregisterThread();
    });
  for (auto& t : threads) t.join();
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::regex shape("\\[INF\\]([0-9]):([a-z]+):([0-9]+)");
  for (const auto& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l.text, m, shape)) << l.text;
    int i = std::stoi(m[1]);
    EXPECT_EQ(m[2].str(), std::string(40 + i * 30, static_cast<char>('a' + i)));
  }
}

TEST_F(ZTLoggerLines, StopAndStartWhileOtherThreadsLogIsSafe) {
  // Registered and unregistered threads keep logging while the logger is stopped and started
  // again; the sanitizers see any write into a freed buffer or a destroyed lock.
  ZTLogger::getSingleton().structLog(0x0C);
  std::atomic<bool> done(false);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i, &done] {
      if (i % 2) ZTLogger::getSingleton().registerThread();
      std::string body(300, static_cast<char>('a' + i));
      while (!done.load()) ZT_LOGI("%d:%s", i, body.c_str());
      if (i % 2) ZTLogger::getSingleton().unregisterThread();
    });
  // The output can be set because the logger is stopped at that moment. Lines logged in such a gap
  // are dropped, so the test checks the shape of what arrived and not how many lines there are.
  for (int k = 0; k < 200; ++k) {
    ZTLogger::getSingleton().stop();
    ZTLogger::getSingleton().setLogOutput(ZT_LOG_OUTPUT_SYSTEM);
    ASSERT_TRUE(ZTLogger::getSingleton().start());
  }
  done.store(true);
  for (auto& t : threads) t.join();
  // The second alternative admits the banners that the restarts add to the capture. They leave
  // group 2 unmatched, which is how the loop below tells them from the threads' lines.
  std::regex shape("\\[(Ext|Int):[0-9]+\\]\\[INF\\]([0-9]):([a-z]+)|ZTRT for .*");
  for (const auto& l : qxplatform::LogCaptureLines()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l.text, m, shape)) << l.text;
    if (m[2].matched) {
      EXPECT_EQ(m[3].str(), std::string(300, static_cast<char>('a' + std::stoi(m[2]))));
    }
  }
}

TEST_F(ZTLoggerLines, ThreadsRegisteredBeforeARestartKeepTheirBuffers) {
  ZTLogger::getSingleton().structLog(0x0C);
  // The handshake: 1 means the thread has registered, 2 that the logger has been restarted. It
  // forces the restart to fall between registering and logging.
  std::atomic<int> step(0);
  zt_u32 tid = 0;
  std::thread t([&] {
    tid = ZT_thread_gettid();
    ZTLogger::getSingleton().registerThread();
    step.store(1);
    while (step.load() != 2) std::this_thread::yield();
    ZT_LOGI("after restart");
    ZTLogger::getSingleton().unregisterThread();
  });
  while (step.load() != 1) std::this_thread::yield();
  ZTLogger::getSingleton().stop();
  ASSERT_TRUE(ZTLogger::getSingleton().start());
  // Drops the restart's banner while the thread is still waiting for step 2, so its own line
  // cannot be lost with it.
  qxplatform::LogCaptureClear();
  step.store(2);
  t.join();
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u) << qxplatform::LogCaptureDump();
  // The thread did not register again, so "Int" shows that its registration outlived the stop.
  EXPECT_EQ(lines[0].text, "[Int:" + std::to_string(tid) + "][INF]after restart");
}

TEST_F(ZTLoggerLines, OutputIsFixedWhileStarted) {
  ZTLogger& l = ZTLogger::getSingleton();
  EXPECT_FALSE(l.setLogOutput(ZT_LOG_OUTPUT_FILE));
  EXPECT_EQ(l.getLogOutput(), ZT_LOG_OUTPUT_SYSTEM);
  // Starting twice is not an error and leaves the logger running with the same output.
  EXPECT_TRUE(l.start());  // already started
  l.stop();
  EXPECT_TRUE(l.setLogOutput(ZT_LOG_OUTPUT_FILE));
  EXPECT_EQ(l.getLogOutput(), ZT_LOG_OUTPUT_FILE);
}

// The sink is a plain function without a context argument, so it finds the test's vector through
// this pointer. It must be set before any line reaches the sink.
std::vector<std::string>* g_sunk = nullptr;
// len counts the line alone. The text begins kSpare bytes into the buffer, so the stored string is
// kSpare + len bytes long.
void sink(char* buffer, zt_u32 len) {
  // The four spare bytes are ours to write (the file logger's marker goes there).
  buffer[0] = buffer[1] = buffer[2] = buffer[3] = '#';
  g_sunk->push_back(std::string(buffer, ZTLogger::kSpare + len));
}

TEST_F(ZTLoggerLines, FileOutputGetsTheLineAfterFourSpareBytes) {
  ZTLogger& l = ZTLogger::getSingleton();
  std::vector<std::string> sunk;
  g_sunk = &sunk;
  l.stop();
  ASSERT_TRUE(l.setLogOutput(ZT_LOG_OUTPUT_FILE));
  l.setFileSink(sink);
  l.structLog(0x08);
  ASSERT_TRUE(l.start());
  qxplatform::LogCaptureClear();
  l.log(ZT_LOG_INF, "a.cpp", 1, "f", "to file");
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
  // One entry after a start and one log call: the banner is not passed to the sink.
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], "####[INF]to file");

  l.stop();
  ASSERT_TRUE(l.setLogOutput(ZT_LOG_OUTPUT_SYSTEM | ZT_LOG_OUTPUT_FILE));
  ASSERT_TRUE(l.start());
  qxplatform::LogCaptureClear();
  l.log(ZT_LOG_INF, "a.cpp", 1, "f", "both");
  EXPECT_EQ(onlyLine(), "[INF]both");
  ASSERT_EQ(sunk.size(), 2u);
  EXPECT_EQ(sunk[1], "####[INF]both");
  // The vector is local to this test and the fixture does not reset the sink, so leaving it
  // installed would let a later line be written through a dangling pointer.
  l.setFileSink(nullptr);
  g_sunk = nullptr;
}

TEST_F(ZTLoggerLines, StartWritesTheBannerAndStopSilences) {
  ZTLogger& l = ZTLogger::getSingleton();
  l.stop();
  EXPECT_FALSE(l.isStarted());
  // While stopped there is not even a shared buffer to hand out, unlike for an unregistered thread
  // of a started logger.
  EXPECT_EQ(l.findBuf(ZT_thread_gettid()), nullptr);
  qxplatform::LogCaptureClear();
  l.log(ZT_LOG_ERR, "a.cpp", 1, "f", "not started");
  l.timeProfile("not started");
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  ASSERT_TRUE(l.start());
  // The banner carries no time, thread or level fields although the default flags are in force.
  EXPECT_EQ(onlyLine(), "ZTRT for Android (Debug) - rev. 16081917");
  EXPECT_EQ(l.backTrace(const_cast<char*>("x")), std::string("x"));
}

TEST_F(ZTLoggerLines, TimeProfileIgnoresTheLevel) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_ERR);
  // This line has a fixed prefix of its own, with the time in brackets and [PRO] as its tag. It
  // shows no tick or source position, although the flags in force ask for both.
  ZTLogger::getSingleton().timeProfile("step %s took %u ms", "dial", 12u);
  EXPECT_EQ(onlyLine(), "(HH:MM:SS)[Ext:TID][PRO]step dial took 12 ms");
  qxplatform::LogCaptureClear();
  ZTLogger::getSingleton().timeProfile("%s", std::string(600, 'p').c_str());
  std::string line = onlyRawLine();
  // The limit of 511 covers the prefix here too.
  EXPECT_EQ(line.size(), 511u);
  EXPECT_EQ(line.substr(508), "...");
}

TEST_F(ZTLoggerLines, FailureConventionLines) {
  ZTLogger::getSingleton().structLog(0x08);
  int* none = nullptr;
  EXPECT_TRUE(ZT_IS_BAD_PTR(none));
  // The macro prints the name of the variable it was given along with its value.
  EXPECT_EQ(onlyLine(), "<WRN><<BAD PTR>> none(0x0)");
  qxplatform::LogCaptureClear();
  int count = 0;
  EXPECT_FALSE(ZT_ASSERT(count > 0));
  EXPECT_TRUE(ZT_ASSERT(count == 0));
  // A condition that holds writes nothing, so the only line is that of the failed one. The macro
  // returns the condition's truth, which lets callers branch on it.
  EXPECT_EQ(onlyLine(), "*ERR*<<ASSERT>> exp: count > 0");
  qxplatform::LogCaptureClear();
  ZTAllocFail();
  // Written without a level tag, although flag 0x08 is set.
  EXPECT_EQ(onlyLine(), "ZTRT Error: Memory Alloc Fail");
}

TEST(ZTLoggerDeathTest, AFailedCheckIsACrashInAFuzzTarget) { ExpectAFailedCheckToCrash(); }

}  // namespace
