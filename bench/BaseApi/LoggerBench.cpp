// Cost of one log call: dropped by the level or the sub-mask test (every hot path pays this),
// and written: formatted only (listener output), to the log file, and to the Android log.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
#include "android/log_capture.h"

namespace {

class NullListener : public IVLoggerListener {
 public:
  void OnLogLine(uint32_t, uint32_t, LogLevel, const char* line, int) override {
    benchmark::DoNotOptimize(line);
  }
};

// A logger of its own, writing to the outputs given; files go to a scratch directory.
class BenchLogger {
 public:
  explicit BenchLogger(uint32_t output) {
    IBaseApi::GetBaseFactory()->CreateLogger(&m_logger);
    char pattern[] = "/tmp/qx_logbench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    m_dir = dir ? dir : "/tmp";
    m_logger->GetFileLogger()->SetLogPath(m_dir.c_str());
    m_logger->SetOutput(output);
    m_logger->SetListener(&m_listener);
  }
  ~BenchLogger() {
    m_logger->Close();
    std::string name = m_logger->GetFileLogger()->GetFileName();
    if (!name.empty()) unlink(name.c_str());
    rmdir(m_dir.c_str());
  }
  IVLogger* Get() { return m_logger.Get(); }

 private:
  VRefPtr<IVLogger> m_logger;
  NullListener m_listener;
  std::string m_dir;
};

// The process logger at its default level (DEBUG): a VERBOSE line through the log macro.
void BM_LogDroppedByLevel(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    V_LOG(VERBOSE, "BaseApi", 1, 0x80000000u, "value %d, text %s", ++value, "abc");
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_LogDroppedByLevel);

void BM_LogDroppedBySubMask(benchmark::State& state) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  uint32_t filter = logger->GetLogFilter(1);
  logger->SetLogFilter(1, 0x0000FFFFu);
  int value = 0;
  for (auto _ : state) {
    V_LOG(DBG, "BaseApi", 1, 0x80000000u, "value %d, text %s", ++value, "abc");
  }
  logger->SetLogFilter(1, filter);
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_LogDroppedBySubMask);

void WrittenLine(benchmark::State& state, uint32_t output, bool autoFlush = true) {
  qxplatform::LogSetEcho(false);
  BenchLogger logger(output);
  IVLogger* l = logger.Get();
  l->GetFileLogger()->SetAutoFlush(autoFlush);
  int value = 0;
  for (auto _ : state) {
    l->SetDbgInfo("BaseApi", __func__, __FILE__, __LINE__);
    l->DBG(1, 0x80000000u, "value %d, text %s", ++value, "abc");
  }
  benchmark::DoNotOptimize(value);
}

// Formatting with the source suffix, handed to a listener only (no prefix: no file output).
void BM_LogWrittenToListener(benchmark::State& state) { WrittenLine(state, V_LOG_OUTPUT_LISTENER); }
BENCHMARK(BM_LogWrittenToListener);

// Time stamp, level tag, message and suffix appended and flushed to the log file.
void BM_LogWrittenToFile(benchmark::State& state) { WrittenLine(state, V_LOG_OUTPUT_FILE); }
BENCHMARK(BM_LogWrittenToFile);

// The same without the flush after each line (the configuration's default).
void BM_LogWrittenToFileNoFlush(benchmark::State& state) {
  WrittenLine(state, V_LOG_OUTPUT_FILE, false);
}
BENCHMARK(BM_LogWrittenToFileNoFlush);

// The default output: the Android log (this host's stand-in keeps a capture of the lines).
void BM_LogWrittenToAndroidLog(benchmark::State& state) {
  WrittenLine(state, V_LOG_OUTPUT_ANDROID);
}
BENCHMARK(BM_LogWrittenToAndroidLog);

}  // namespace
