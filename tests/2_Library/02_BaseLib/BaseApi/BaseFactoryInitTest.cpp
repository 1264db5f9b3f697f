/*
 * Tests how the base factory comes up and goes down, and how its configuration reaches the logger,
 * the config store, the heap log and the resource monitor. Init registers an engine identifier and
 * reads the configuration if none is loaded yet; Uninit removes the identifier and, when none
 * remain, closes the socket manager and the log file. The factory and its managers are shared by
 * the whole process, so the fixture resets them around each test. Results are read from the
 * objects' getters and from captured log lines.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVResourceManager.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "LogTestUtil.h"
#include "PumpTestUtil.h"
#include "QH_Internal.h"
#include "QH_TestClock.h"

namespace {

using pumptest::Loopback4;
using pumptest::PortOf;
using pumptest::Recorder;
using pumptest::Sa;

IBaseApi* Factory() { return IBaseApi::GetBaseFactory(); }
IVLogger* Logger() { return Factory()->GetLogger(); }
// Looks for the text anywhere in the lines captured under this one tag, so a changed debug tag
// would make these checks miss.
bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("TsZIDAZIZ", text); }

// Descriptors of the process that are open on path.
int DescriptorsOn(const std::string& path) {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  // Each entry here is a link to what the descriptor has open, so counting the links that resolve
  // to path shows whether the file is held open, and how often. The result is -1 if the directory
  // cannot be read.
  while (struct dirent* e = readdir(dir)) {
    char target[PATH_MAX];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink adds no NUL, so one byte is held back for the terminator set below.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // The entries "." and ".." are not links; readlink fails on them and they are skipped.
    if (n <= 0) continue;
    target[n] = 0;
    if (path == target) ++count;
  }
  closedir(dir);
  return count;
}

class Fired : public IVTimerListener {
 public:
  int OnTimer(IVTimer*) override {
    ++count;
    return 0;
  }
  int count = 0;
};

// The logger's settings that the configuration changes, to start every test from the same
// ones and to put them back.
struct LoggerState {
  // These defaults double as expected values: cases about ignored or missing keys look for DEBUG,
  // 8192 and 0 again after Init.
  bool enable = true;
  LogLevel level = LogLevel::DEBUG;
  uint32_t output = V_LOG_OUTPUT_ANDROID;
  bool fileInfo = true;
  bool functionInfo = true;
  bool lineInfo = true;
  int bufferLen = 8192;
  int sliceLen = 0;
  bool splitSignal = false;
  bool autoFlush = true;

  void Apply(IVLogger* logger) const {
    logger->SetEnable(enable);
    logger->SetLogLevel(level);
    logger->SetOutput(output);
    logger->SetFileInfo(fileInfo);
    logger->SetFunctionInfo(functionInfo);
    logger->SetLineInfo(lineInfo);
    logger->SetMaxLogBufferLen(bufferLen);
    logger->SetSliceLogLen(sliceLen);
    logger->SetSplitSignalLog(splitSignal);
    logger->GetFileLogger()->SetAutoFlush(autoFlush);
    // Opens the filter of each of the 32 module bits fully, so a mask set by an earlier
    // configuration cannot hide lines.
    for (int i = 0; i < 32; ++i) logger->SetLogFilter(1u << i, 0xFFFFFFFFu);
  }
};

// Brings the shared factory to a known state before each test and takes it down afterwards. Log
// files go to a scratch directory that belongs to the test.
class FactoryInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Path().empty());
    LoggerState().Apply(Logger());
    Logger()->GetFileLogger()->SetLogPath(m_dir.Path().c_str());
    // Cleared last, so lines written during the setup do not count for the test.
    qxplatform::LogCaptureClear();
  }

  void TearDown() override {
    // Whatever a test left registered, the library goes down before the next one.
    for (const char* id : {"TovraIMSAPI", "RegisterEngine", "Other"}) Factory()->Uninit(id);
    // These settings belong to shared objects and not to the test, so what a configuration may
    // have switched on is switched off by hand.
    Factory()->GetResourceManager()->StopAutoEnumeration();
    IVMemAlloc_Get()->SetLogLevel(0);
    Factory()->GetConfig()->SetAutoSave(false);
    Factory()->GetConfig()->Clear();
    LoggerState().Apply(Logger());
    // Some tests run on the system clock, so the fake one is removed only if it is there.
    if (QH_TestClockInstalled()) QH_TestClockRemove();
  }

  std::string WriteIni(const std::string& name, const std::string& content) {
    std::string path = m_dir.Path() + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the path is handed to Init. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The .log files of the scratch directory.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> out;
    for (const auto& f : m_dir.Files()) {
      // The length check comes first because size() - 4 would wrap around for a shorter name and
      // make compare throw.
      if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".log") == 0)
        out.push_back(m_dir.Path() + "/" + f.first);
    }
    return out;
  }

  // Gives a socket bound to loopback that reports its events to rec, so rec has to outlive it. The
  // checks are EXPECTs because ASSERT cannot be used in a function that returns a value. The
  // socket manager must be open before this is called.
  static VRefPtr<IVSocket> BoundUdp(Recorder* rec) {
    VRefPtr<IVSocket> s;
    EXPECT_TRUE(Factory()->CreateSocket(&s));
    s->SetListener(rec);
    EXPECT_EQ(s->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), 0);
    EXPECT_EQ(pumptest::BindUdpLoopback(s.Get()), 0);
    return s;
  }

  // Sends from a plain system socket, so the datagram reaches the socket under test from outside
  // the library.
  static void SendTo(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to = Loopback4(port);
    EXPECT_EQ(sendto(fd, "ping", 4, 0, Sa(to), sizeof to), 4);
    close(fd);
  }

  // Counts the sockets registered with the manager, which drops to 0 once a close has gone
  // through.
  static int AliveSockets() {
    Vector<int> alive;
    Factory()->GetSocketManager()->GetAliveSockets(alive);
    return static_cast<int>(alive.Size());
  }

  logtest::ScratchDir m_dir;
};

// The usual configuration of these tests. EnableStdOut selects the Android log and EnableFile adds
// the file output. DisableAutoFlush=0 has to be present, as leaving the key out turns auto flush
// off.
constexpr const char kIni[] =
    "[LOGGER]\n"
    "Level=DEBUG\n"
    "Enable=1\n"
    "EnableStdOut=1\n"
    "EnableFile=1\n"
    "DisableAutoFlush=0\n"
    "[CONFIG]\n"
    "AUTOSAVE=0\n";

// The start an application makes: Init from the configuration file, then the pump of socket
// walk and timer walk; the last Uninit closes the log file and the sockets.
TEST_F(FactoryInitTest, InitFromFileAppliesSettingsOpensSocketsAndThePumpRuns) {
  // Time stands still from here on, so the timer below can become due only through the explicit
  // advance.
  QH_TestClockInstall(logtest::UtcMs(2025, 6, 1, 12, 0, 0, 0));
  std::string ini = WriteIni("tovra.ini", kIni);
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  EXPECT_TRUE(Logged("Init, id=TovraIMSAPI, configFile=" + ini));
  EXPECT_TRUE(Logged("BaseFactory is initialized"));
  EXPECT_TRUE(Logger()->IsEnable());
  EXPECT_EQ(Logger()->GetLogLevel(), LogLevel::DEBUG);
  // EnableStdOut and EnableFile each contribute one bit, so both outputs must be set together.
  EXPECT_EQ(Logger()->GetOutput(), V_LOG_OUTPUT_ANDROID | V_LOG_OUTPUT_FILE);
  EXPECT_TRUE(Logger()->GetFileLogger()->IsAutoFlush());

  Recorder rec;
  VRefPtr<IVSocket> udp = BoundUdp(&rec);  // attaching needs the opened manager
  ASSERT_EQ(AliveSockets(), 1);
  VRefPtr<IVTimer> timer;
  ASSERT_TRUE(Factory()->CreateTimer(&timer));
  Fired fired;
  ASSERT_TRUE(Factory()->GetTimerManager()->SetTimer(timer.Get(), 100, &fired, false));
  SendTo(PortOf(udp.Get()));
  // Exactly the timer's interval, so the next timer walk finds it due. The datagram sent just
  // before travels in real time and may need several passes.
  QH_TestClockAdvance(100);
  IVSocketManager* sockets = Factory()->GetSocketManager();
  IVTimerManager* timers = Factory()->GetTimerManager();
  // Both walks are repeated until the datagram is recorded as event 1 and the timer has fired
  // exactly once.
  EXPECT_TRUE(pumptest::PumpUntil(
      [&] {
        sockets->Walk(nullptr);
        timers->Walk(nullptr);
      },
      [&] { return rec.Has(udp.Get(), 1) && fired.count == 1; }));

  V_LOG(INFO, "BaseApi", 1, 0xFFFFFFFFu, "line for the file");
  std::vector<std::string> files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  // The file must be open now, or the count of 0 after Uninit would prove nothing.
  EXPECT_EQ(DescriptorsOn(files[0]), 1);

  EXPECT_TRUE(Factory()->Uninit("TovraIMSAPI"));
  EXPECT_TRUE(Logged("Uninit, All engines are stopped. Closing socket manager"));
  EXPECT_EQ(DescriptorsOn(files[0]), 0);
  EXPECT_EQ(AliveSockets(), 0);
  // The reference in udp keeps the object alive after the manager has let go of it, so its state
  // can still be read.
  EXPECT_EQ(udp->GetState(), V_SOCKET_CLOSED);
  EXPECT_FALSE(sockets->Walk(nullptr));  // the manager is closed
  std::ifstream in(files[0]);
  // The file is read only after Uninit, when it is closed and its content complete.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("line for the file"), std::string::npos) << text;
}

TEST_F(FactoryInitTest, SecondEngineKeepsTheLibraryUpUntilItStops) {
  std::string ini = WriteIni("tovra.ini", kIni);
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  qxplatform::LogCaptureClear();
  // The path does not exist, and Init succeeds only because the configuration is already loaded
  // and the file is not opened.
  EXPECT_TRUE(Factory()->Init("RegisterEngine", "/no/such/file"));  // nothing is read again
  EXPECT_TRUE(Logged("BaseFactory is already initialized"));

  EXPECT_TRUE(Factory()->Uninit("TovraIMSAPI"));
  EXPECT_TRUE(Logged("Uninit, remain engine=RegisterEngine"));
  EXPECT_FALSE(Logged("All engines are stopped"));
  Recorder rec;
  // Creating and binding a socket now proves that the manager stayed open after the first engine
  // left.
  VRefPtr<IVSocket> udp = BoundUdp(&rec);
  EXPECT_EQ(AliveSockets(), 1);  // still open
  EXPECT_TRUE(Factory()->GetSocketManager()->Walk(nullptr));

  EXPECT_TRUE(Factory()->Uninit("RegisterEngine"));
  EXPECT_TRUE(Logged("All engines are stopped"));
  EXPECT_EQ(AliveSockets(), 0);
}

TEST_F(FactoryInitTest, SameIdentifierTwiceIsOneEngine) {
  std::string ini = WriteIni("tovra.ini", kIni);
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  // Identifiers are kept once each, so repeating Init adds no second engine and a single Uninit is
  // enough to close everything. Callers cannot use it as a reference count.
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Factory()->Uninit("TovraIMSAPI"));
  EXPECT_FALSE(Logged("remain engine"));
  EXPECT_TRUE(Logged("All engines are stopped"));
}

TEST_F(FactoryInitTest, UninitOfAnUnknownIdentifierStillClosesWhenNoneRemain) {
  Recorder rec;
  // The manager is opened directly, without Init, so no engine is registered. Uninit then finds
  // none left and closes the manager, although it never knew the identifier.
  ASSERT_EQ(Factory()->GetSocketManager()->Open(), 0);
  VRefPtr<IVSocket> udp = BoundUdp(&rec);
  ASSERT_EQ(AliveSockets(), 1);
  EXPECT_TRUE(Factory()->Uninit("Other"));
  EXPECT_TRUE(Logged("Uninit, id=Other"));
  EXPECT_TRUE(Logged("All engines are stopped"));
  EXPECT_EQ(AliveSockets(), 0);
}

// Closing inside a walk waits for the end of the pass, so sockets are still registered when
// Uninit asks: the stop is reported as failed.
TEST_F(FactoryInitTest, UninitDuringAWalkReportsTheSocketsStillAlive) {
  std::string ini = WriteIni("tovra.ini", kIni);
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  Recorder rec;
  VRefPtr<IVSocket> udp = BoundUdp(&rec);
  // Starts as true, so the false expected below shows that Uninit ran inside the walk and reported
  // failure.
  bool stopped = true;
  // The listener is called from within the socket walk, which puts Uninit in the middle of a pass.
  rec.action = [&](IVSocket*, int event) {
    if (event == 1) stopped = Factory()->Uninit("TovraIMSAPI");
  };
  SendTo(PortOf(udp.Get()));
  EXPECT_TRUE(pumptest::WalkUntil([&] { return rec.Has(udp.Get(), 1); }));
  EXPECT_FALSE(stopped);
  EXPECT_EQ(AliveSockets(), 0);  // closed at the end of that pass
}

TEST_F(FactoryInitTest, ConfigurationThatCannotBeReadFailsInit) {
  struct {
    const char* what;
    const char* file;
    const char* line;
  } const cases[] = {
      {"null name", nullptr, "Config file is empty"},
      {"empty name", "", "Config file is empty"},
      {"missing file", "/no/such/dir/tovra.ini", "Loading config file failed"},
  };
  for (const auto& c : cases) {
    qxplatform::LogCaptureClear();
    // A null name and an empty one end with the same message, while a file that cannot be opened
    // fails later, at loading.
    EXPECT_FALSE(Factory()->Init("TovraIMSAPI", c.file)) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what;
    EXPECT_TRUE(Logged("InitConfigFile failed")) << c.what;
    EXPECT_TRUE(Logger()->IsEnable()) << c.what;  // the logger keeps its defaults
    EXPECT_EQ(Logger()->GetOutput(), V_LOG_OUTPUT_ANDROID) << c.what;
  }
  // The capture was last cleared before the missing file case, so this line stems from it.
  EXPECT_TRUE(Logged("Init, id=TovraIMSAPI, configFile=/no/such/dir/tovra.ini"));
  // The identifier joined all the same; the next Init tries again.
  std::string ini = WriteIni("tovra.ini", kIni);
  EXPECT_TRUE(Factory()->Init("Other", ini.c_str()));
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Factory()->Uninit("Other"));
  // Other loaded the configuration and left, yet TovraIMSAPI is still listed: the failed Init
  // calls above had registered it. TearDown removes it.
  EXPECT_TRUE(Logged("Uninit, remain engine=TovraIMSAPI"));
}

TEST_F(FactoryInitTest, EmptyTableFailsInit) {
  // The row itself is valid, so only the counts 0 and -3 make the table empty.
  const char* rows[][3] = {{"LOGGER", "Enable", "1"}};
  for (int count : {0, -3}) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(Factory()->Init("TovraIMSAPI", rows, count)) << count;
    EXPECT_TRUE(Logged(basetest::Format("Init, id=TovraIMSAPI, configNum=%d", count)));
    EXPECT_TRUE(Logged("Config is empty")) << count;
    EXPECT_TRUE(Logged("InitConfigData failed")) << count;
  }
}

TEST_F(FactoryInitTest, ConfigurationIsReadOnceUntilTheLastUninit) {
  std::string ini = WriteIni("tovra.ini", "[LOGGER]\nEnable=1\nEnableStdOut=1\nLevel=INFO\n");
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  EXPECT_EQ(Logger()->GetLogLevel(), LogLevel::INFO);
  qxplatform::LogCaptureClear();
  // Setting DEBUG by hand tells the outcomes apart: reading the first file again would give INFO,
  // reading other.ini would give WARN.
  Logger()->SetLogLevel(LogLevel::DEBUG);
  EXPECT_TRUE(Factory()->InitConfigFile(WriteIni("other.ini", "[LOGGER]\nLevel=WARN\n").c_str()));
  EXPECT_TRUE(Logged("BaseFactory-Config is already initialized"));
  EXPECT_EQ(Logger()->GetLogLevel(), LogLevel::DEBUG);
  EXPECT_TRUE(Factory()->Uninit("TovraIMSAPI"));

  // After the last Uninit the next Init reads the configuration again into the same store.
  WriteIni("tovra.ini", "[LOGGER]\nEnable=1\nLevel=ERROR\n[SIP]\nHomeDomain=example.org\n");
  // The path is the same but the content is new, so the ERROR level and the SIP value below can
  // only come from a second reading.
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", ini.c_str()));
  EXPECT_EQ(Logger()->GetLogLevel(), LogLevel::ERROR);
  VString domain;
  EXPECT_TRUE(Factory()->GetConfig()->GetValue("SIP", "HomeDomain", domain));
  EXPECT_STREQ(domain.GetConstData(), "example.org");
  // The current key is CONFIG even after the lookup in SIP, and although this file has no such
  // section.
  EXPECT_STREQ(Factory()->GetConfig()->GetCurrentKey(), "CONFIG");
}

// One configuration per case, given as triples; check() looks at what it changed.
struct SettingsCase {
  const char* what;
  // Each row is a section, a key and a value. RunSettings reads exactly three entries, so a
  // shorter row would be read past its end.
  std::vector<std::vector<const char*>> rows;
  std::function<void()> check;
};

// Runs one configuration from Init to Uninit, with check() in between while the settings are in
// force.
void RunSettings(const SettingsCase& c) {
  // Init takes a plain array of string triples, so the nested vectors are copied into one block.
  // The strings themselves are not copied and stay with the case.
  auto table = std::make_unique<const char* [][3]>(c.rows.size());
  for (size_t i = 0; i < c.rows.size(); ++i) {
    for (size_t j = 0; j < 3; ++j) table[i][j] = c.rows[i][j];
  }
  // Several cases share one test, so the logger is reset here too; otherwise a case would start
  // with what the one before left.
  LoggerState().Apply(Logger());
  qxplatform::LogCaptureClear();
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", table.get(), static_cast<int>(c.rows.size())))
      << c.what;
  // Adds the name of the case to failures inside check(), which does not know it.
  SCOPED_TRACE(c.what);
  c.check();
  // Without this the next Init would find the configuration loaded and ignore the rows of its
  // case.
  Factory()->Uninit("TovraIMSAPI");
}

// No Level keeps the logger's DEBUG, and the platform layer's own lines keep to it as well:
// its verbose lines (a drained socket's would-block) are not written.
TEST_F(FactoryInitTest, WithoutALevelThePlatformLayerKeepsToTheLoggersDebugToo) {
  QH_LogSetMinPriority(2);  // as the process starts, before any level was set
  const char* rows[][3] = {{"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", "1"}};
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", rows, 2));
  qxplatform::LogCaptureClear();
  // The would-block line is verbose and must be dropped, while the connect line passes at DEBUG.
  // Exactly one of the two may therefore be captured.
  QH_NetError("QH_NetRecvFrom", EAGAIN);
  QH_NetError("QH_NetSockConnect", EINPROGRESS);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_NE(lines[0].text.find("QH_NetSockConnect"), std::string::npos) << lines[0].text;
}

TEST_F(FactoryInitTest, LoggerSettingsFollowTheirSwitchRules) {
  IVLogger* log = Logger();
  // A missing key does not mean the same everywhere. Without Enable the logger is off, without
  // output keys both outputs are cleared, and without DisableAutoFlush auto flush goes off. A
  // missing Level keeps DEBUG, and missing information switches stay on.
  const SettingsCase cases[] = {
      {"no Enable switches the logger off",
       {{"LOGGER", "Level", "DEBUG"}},
       [&] { EXPECT_FALSE(log->IsEnable()); }},
      {"Enable other than 1 is off",
       {{"LOGGER", "Enable", "true"}},
       [&] { EXPECT_FALSE(log->IsEnable()); }},
      {"Enable and EnableStdOut put lines on the Android log",
       {{"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", "1"}, {"LOGGER", "Level", "INFO"}},
       [&] {
         EXPECT_TRUE(log->IsEnable());
         EXPECT_EQ(log->GetOutput(), V_LOG_OUTPUT_ANDROID);
         V_LOG(INFO, "BaseApi", 1, 0xFFFFFFFFu, "to the Android log");
         EXPECT_TRUE(Logged("to the Android log"));
       }},
      {"EnableStdOut wins over EnableDebugWindow",
       {{"LOGGER", "EnableStdOut", "1"}, {"LOGGER", "EnableDebugWindow", "0"}},
       [&] { EXPECT_EQ(log->GetOutput(), V_LOG_OUTPUT_ANDROID); }},
      {"EnableDebugWindow alone sets the Android output",
       {{"LOGGER", "EnableDebugWindow", "1"}},
       [&] { EXPECT_EQ(log->GetOutput(), V_LOG_OUTPUT_ANDROID); }},
      {"no output keys clear the Android and file outputs",
       {{"LOGGER", "Enable", "1"}},
       [&] { EXPECT_EQ(log->GetOutput(), 0u); }},
      {"EnableFile sets the file output",
       {{"LOGGER", "EnableFile", "1"}},
       [&] { EXPECT_EQ(log->GetOutput(), V_LOG_OUTPUT_FILE); }},
      {"Level in any case",
       {{"LOGGER", "Level", "warn"}},
       [&] { EXPECT_EQ(log->GetLogLevel(), LogLevel::WARN); }},
      {"Level VERBOSE",
       {{"LOGGER", "Level", "Verbose"}},
       [&] { EXPECT_EQ(log->GetLogLevel(), LogLevel::VERBOSE); }},
      {"unknown Level is logged and ignored",
       {{"LOGGER", "Level", "TRACE"}, {"LOGGER", "Enable", "1"}},
       [&] {
         // A bad level does not stop the reading: Init still succeeds and the Enable row after it
         // takes effect.
         EXPECT_TRUE(Logged("Unknown log level: TRACE"));
         EXPECT_EQ(log->GetLogLevel(), LogLevel::DEBUG);
         EXPECT_TRUE(log->IsEnable());  // the other keys still count
       }},
      {"missing Level keeps DEBUG without a word",
       {{"LOGGER", "Enable", "1"}},
       [&] {
         EXPECT_FALSE(Logged("Unknown log level"));
         EXPECT_EQ(log->GetLogLevel(), LogLevel::DEBUG);
       }},
      {"EnableFileInfo 0 switches file information off",
       {{"LOGGER", "EnableFileInfo", "0"}, {"LOGGER", "EnableFuncInfo", "x"}},
       [&] {
         // For these switches a value that is neither empty nor 1 means off, so "x" works like
         // "0". The line switch has no row here and stays on.
         EXPECT_FALSE(log->IsFileInfo());
         EXPECT_FALSE(log->IsFunctionInfo());
         EXPECT_TRUE(log->IsLineInfo());
       }},
      {"empty information switches stay on",
       {{"LOGGER", "EnableFileInfo", ""}, {"LOGGER", "EnableLineInfo", "1"}},
       [&] {
         // An empty value counts like a missing key, so file information stays on just as function
         // information does without a row.
         EXPECT_TRUE(log->IsFileInfo());
         EXPECT_TRUE(log->IsFunctionInfo());
         EXPECT_TRUE(log->IsLineInfo());
       }},
      {"DisableAutoFlush 0 turns auto flush on",
       {{"LOGGER", "DisableAutoFlush", "0"}},
       [&] { EXPECT_TRUE(log->GetFileLogger()->IsAutoFlush()); }},
      {"DisableAutoFlush 1 turns auto flush off",
       {{"LOGGER", "DisableAutoFlush", "1"}},
       [&] { EXPECT_FALSE(log->GetFileLogger()->IsAutoFlush()); }},
      {"no DisableAutoFlush turns auto flush off",
       {{"LOGGER", "Enable", "1"}},
       [&] { EXPECT_FALSE(log->GetFileLogger()->IsAutoFlush()); }},
      {"lengths and the split flag above 0 are taken",
       {{"LOGGER", "LogLength", "4096"},
        {"LOGGER", "LogSliceLength", "300"},
        {"LOGGER", "EnableSplitSignalLog", "2"}},
       [&] {
         EXPECT_EQ(log->GetMaxLogBufferLen(), 4096);
         EXPECT_EQ(log->GetSliceLogLen(), 300);
         // This flag is read as a number above 0, so "2" turns it on, whereas Enable accepts only
         // "1".
         EXPECT_TRUE(log->IsSplitSignalLog());
       }},
      {"lengths of 0 leave the values",
       {{"LOGGER", "LogLength", "0"},
        {"LOGGER", "LogSliceLength", "-5"},
        {"LOGGER", "EnableSplitSignalLog", "0"}},
       [&] {
         // Neither 0 nor -5 is taken, so the values that LoggerState applied before Init remain.
         EXPECT_EQ(log->GetMaxLogBufferLen(), 8192);
         EXPECT_EQ(log->GetSliceLogLen(), 0);
         EXPECT_FALSE(log->IsSplitSignalLog());
       }},
  };
  for (const auto& c : cases) RunSettings(c);
}

TEST_F(FactoryInitTest, FilterConfigAndHeapSettingsFollowTheirRules) {
  IVLogger* log = Logger();
  IVConfig* config = Factory()->GetConfig();
  // A LOGFILTER value is a pair of hex numbers, the module bits before the colon and their mask
  // after it; the key name plays no part. Digits fill from the top byte down, so "0001:FF" means
  // module 0x00010000 with mask 0xFF000000, not module 1 with mask 0xFF. AUTOSAVE accepts only
  // "1", and the heap level accepts 1 and 2.
  const SettingsCase cases[] = {
      {"a filter of eight digits each",
       {{"LOGFILTER", "f1", "00000001:0000FFFF"}, {"LOGFILTER", "skip", "00000002"}},
       [&] {
         EXPECT_EQ(log->GetLogFilter(1), 0xFFFFu);
         EXPECT_EQ(log->GetLogFilter(2), 0xFFFFFFFFu);  // no ":": skipped
       }},
      {"a shorter filter fills the high bytes first",
       {{"LOGFILTER", "f", "0001:FF"}},
       [&] { EXPECT_EQ(log->GetLogFilter(0x00010000u), 0xFF000000u); }},
      {"AUTOSAVE 1", {{"CONFIG", "AUTOSAVE", "1"}}, [&] { EXPECT_TRUE(config->IsAutoSave()); }},
      {"AUTOSAVE true is off",
       {{"CONFIG", "AUTOSAVE", "true"}},
       [&] { EXPECT_FALSE(config->IsAutoSave()); }},
      {"HEAP LogLevel 2",
       {{"HEAP", "LogLevel", "2"}},
       [&] { EXPECT_EQ(IVMemAlloc_Get()->GetLogLevel(), 2); }},
      {"HEAP LogLevel 1",
       {{"HEAP", "LogLevel", "1"}},
       [&] { EXPECT_EQ(IVMemAlloc_Get()->GetLogLevel(), 1); }},
      {"HEAP LogLevel 3 changes nothing",
       {{"HEAP", "LogLevel", "3"}},
       [&] { EXPECT_EQ(IVMemAlloc_Get()->GetLogLevel(), 0); }},
  };
  for (const auto& c : cases) {
    // The logger reset in RunSettings does not cover the heap level. Without this line the case
    // with LogLevel 3 would find the 1 of the case before it and not 0.
    IVMemAlloc_Get()->SetLogLevel(0);
    RunSettings(c);
  }
  IVMemAlloc_Get()->SetLogLevel(0);
}

TEST_F(FactoryInitTest, ResourceMonitorReportsEveryFiveSecondsWhenOn) {
  QH_TestClockInstall(logtest::UtcMs(2025, 6, 1, 12, 0, 0, 0));
  const char* off[][3] = {
      {"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", "1"}, {"CONFIG", "RESOURCEMON", "0"}};
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", off, 3));
  EXPECT_FALSE(Logged("MEM: "));
  // The configuration is read again only after the last engine has left, so this Uninit has to
  // come before the second table.
  ASSERT_TRUE(Factory()->Uninit("TovraIMSAPI"));

  const char* on[][3] = {
      {"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", "1"}, {"CONFIG", "RESOURCEMON", "1"}};
  ASSERT_TRUE(Factory()->Init("TovraIMSAPI", on, 3));
  EXPECT_TRUE(Logged("MEM: "));  // the first report comes at once
  IVTimerManager* timers = Factory()->GetTimerManager();
  // Drops the immediate first report, so the next match must come from the timer.
  qxplatform::LogCaptureClear();
  // 4900 ms is just short of the period, and the further 100 ms below complete the five seconds.
  // The report is made by the timer walk, not by the clock moving.
  QH_TestClockAdvance(4900);
  timers->Walk(nullptr);
  EXPECT_FALSE(Logged("MEM: "));
  QH_TestClockAdvance(100);
  timers->Walk(nullptr);
  EXPECT_TRUE(Logged("MEM: "));
}

TEST_F(FactoryInitTest, CreateOperationsRefuseANullOutParameter) {
  IBaseApi* f = Factory();
  // Each case pairs a call that gets null for its result with the line it must log. The lines name
  // the operation, so a message copied from another one would be noticed.
  struct {
    std::function<bool()> create;
    const char* line;
  } const cases[] = {
      {[&] { return f->CreateStringToken(nullptr); }, "CreateStringToken, token is NULL"},
      {[&] { return f->CreateMD5(nullptr); }, "CreateMD5, md5 is NULL"},
      {[&] { return f->CreateLocker(nullptr); }, "CreateLocker, locker is NULL"},
      {[&] { return f->CreateTime(nullptr); }, "CreateTime, time is NULL"},
      {[&] { return f->CreateTimer(nullptr); }, "CreateTimer, timer is NULL"},
      {[&] { return f->CreateStrToStrMap(nullptr, 8); }, "CreateStrToStrMap, map is NULL"},
      {[&] { return f->CreateStream(nullptr); }, "CreateStream, stream is NULL"},
      {[&] { return f->CreateStreamToken(nullptr); }, "CreateStreamToken, token is NULL"},
      {[&] { return f->CreateShareStream(nullptr); }, "CreateShareStream, shareStream is NULL"},
      {[&] { return f->CreatePtrList(nullptr); }, "CreatePtrList, ptrList is NULL"},
      {[&] { return f->CreateParam(nullptr); }, "CreateParam, param is NULL"},
      {[&] { return f->CreatePacket(nullptr); }, "CreatePacket, packet is NULL"},
      {[&] { return f->CreateFile(nullptr); }, "CreateFile, file is NULL"},
      {[&] { return f->CreateConfig(nullptr); }, "CreateConfig, config is NULL"},
      {[&] { return f->CreateLogger(nullptr); }, "CreateLogger, logger is NULL"},
      {[&] { return f->CreateSockAddr(nullptr, 4); }, "CreateSockAddr, addr is NULL"},
      {[&] { return f->CreateSocket(nullptr); }, "CreateSocket, socket is NULL"},
      {[&] { return f->CreateURL(nullptr); }, "CreateURL, url is NULL"},
      {[&] { return f->CreateSimplePacket(nullptr); }, "CreateSimplePacket, packet is NULL"},
      {[&] { return f->CreateSimplePacketList(nullptr); },
       "CreateSimplePacketList, packetList is NULL"},
      {[&] { return f->CreateDllLoader(nullptr, nullptr); }, "CreateDllLoader, dllLoader is NULL"},
      {[&] { return f->CreateSha(nullptr, 1); }, "CreateSha, sha is NULL"},
  };
  // The first figure from GetHeapSize is taken before and after all the refused calls, so an
  // object created before the null check and never released would show up as a difference.
  int liveBefore = 0;
  IVMemAlloc_Get()->GetHeapSize(&liveBefore, nullptr);
  for (const auto& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(c.create()) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  int liveAfter = 0;
  IVMemAlloc_Get()->GetHeapSize(&liveAfter, nullptr);
  EXPECT_EQ(liveAfter, liveBefore);  // nothing was allocated
}

TEST_F(FactoryInitTest, GetOperationsHandOutOneObjectEach) {
  IBaseApi* f = Factory();
  struct {
    const char* name;
    // The getters return unrelated types, so each result is cast to a plain pointer that one loop
    // can compare.
    std::function<const void*()> get;
  } const cases[] = {
      {"GetParser", [&] { return static_cast<const void*>(f->GetParser()); }},
      {"GetResourceManager", [&] { return static_cast<const void*>(f->GetResourceManager()); }},
      {"GetListenerManager", [&] { return static_cast<const void*>(f->GetListenerManager()); }},
      {"GetTime", [&] { return static_cast<const void*>(f->GetTime()); }},
      {"GetTimerManager", [&] { return static_cast<const void*>(f->GetTimerManager()); }},
      {"GetConfig", [&] { return static_cast<const void*>(f->GetConfig()); }},
      {"GetLogger", [&] { return static_cast<const void*>(f->GetLogger()); }},
      {"GetLocalAddrManager", [&] { return static_cast<const void*>(f->GetLocalAddrManager()); }},
      {"GetSocketManager", [&] { return static_cast<const void*>(f->GetSocketManager()); }},
      {"GetBase64", [&] { return static_cast<const void*>(f->GetBase64()); }},
      {"GetUtf8", [&] { return static_cast<const void*>(f->GetUtf8()); }},
      {"GetUnicode", [&] { return static_cast<const void*>(f->GetUnicode()); }},
      {"GetUtil", [&] { return static_cast<const void*>(f->GetUtil()); }},
      {"GetFileMgr", [&] { return static_cast<const void*>(f->GetFileMgr()); }},
      {"GetURIParser", [&] { return static_cast<const void*>(f->GetURIParser()); }},
      {"GetResolver", [&] { return static_cast<const void*>(f->GetResolver()); }},
      {"GetMessageChannel", [&] { return static_cast<const void*>(f->GetMessageChannel()); }},
  };
  for (const auto& c : cases) {
    const void* first = c.get();
    // The check against null is needed as well, since two null results would also compare equal.
    EXPECT_NE(first, nullptr) << c.name;
    EXPECT_EQ(c.get(), first) << c.name;
  }
}

}  // namespace
