// The logger behind IBaseApi::GetLogger and CreateLogger: the pass test first (a few
// comparisons, nothing formatted or locked for a dropped line), then one reused buffer filled
// under the logger's lock with prefix, message and suffix, handed to the Android log, the
// listener and the file logger.
#ifndef BASEAPI_VLOGGER_H
#define BASEAPI_VLOGGER_H

#include <stdarg.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VRefPtr.h"
#include "QH_Types.h"

class VLogger : public IVLogger {
 public:
  VLogger();
  ~VLogger() override;
  VLogger(const VLogger&) = delete;
  VLogger& operator=(const VLogger&) = delete;

  IVLoggerListener* GetListener() override;
  void SetListener(IVLoggerListener* listener) override;
  bool IsEnable() override { return m_enabled; }
  void SetEnable(bool enable) override { m_enabled = enable; }
  int GetMaxLogBufferLen() override { return m_bufferLen; }
  void SetMaxLogBufferLen(int length) override;
  void SetSliceLogLen(int length) override { m_sliceLen = length; }
  int GetSliceLogLen() override { return m_sliceLen; }
  bool IsPreTime() override { return m_preTime; }
  void SetPreTime(bool on) override { m_preTime = on; }
  bool IsLevelInfo() override { return m_levelInfo; }
  void SetLevelInfo(bool on) override { m_levelInfo = on; }
  bool IsFileInfo() override { return m_fileInfo; }
  void SetFileInfo(bool on) override { m_fileInfo = on; }
  bool IsFunctionInfo() override { return m_functionInfo; }
  void SetFunctionInfo(bool on) override { m_functionInfo = on; }
  bool IsLineInfo() override { return m_lineInfo; }
  void SetLineInfo(bool on) override { m_lineInfo = on; }
  bool IsSplitSignalLog() override { return m_splitSignal; }
  void SetSplitSignalLog(bool on) override { m_splitSignal = on; }
  uint32_t GetOutput() override { return m_output; }
  void SetOutput(uint32_t output) override { m_output = output; }
  LogLevel GetLogLevel() override { return m_minLevel; }
  void SetLogLevel(LogLevel level) override;
  uint32_t GetLogCategory() override { return m_categoryMask; }
  void SetLogCategory(uint32_t category) override { m_categoryMask = category; }
  uint32_t GetLogFilter(uint32_t category) override;
  void SetLogFilter(uint32_t category, uint32_t mask) override;
  IVFileLogger* GetFileLogger() override { return m_fileLogger.Get(); }
  void Close() override;

  void VERBOSE(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void DBG(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void INFO(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void SIGNAL(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void WARN(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void ERR(uint32_t category, uint32_t subMask, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void DUMP(uint32_t category, uint32_t subMask, unsigned char* data, int length) override;
  void RAW(uint32_t category, uint32_t subMask, const char* title, const char* text, int length,
           unsigned int, unsigned short, unsigned int) override;
  // Kept per thread: the resolver's worker and the pump log at the same time, and each line
  // must carry its own call site.
  void SetDbgInfo(const char* module, const char* function, const char* file, int line) override;
  bool IsLogged(uint32_t category, uint32_t subMask, LogLevel level) override {
    return Passes(category, subMask, level);
  }

  // Hands a finished line to the outputs (Android log, listener, file), after the pass test.
  virtual void WRITEV(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                      int length);
  // Formats one line into the shared buffer and writes it.
  virtual void InsertDbgInfo(uint32_t category, uint32_t subMask, int level, const char* format,
                             va_list args) __attribute__((format(printf, 5, 0)));
  // Prefix (time stamp, level tag); only with the file output. Returns its length.
  virtual int InsertDbgPreInfo(char* buffer, const char* levelTag);
  // The same prefix into size bytes.
  int WritePreInfo(char* buffer, size_t size, const char* levelTag);
  // Source-position suffix within room bytes. Returns the bytes written.
  virtual int InsertDbgPostInfo(char* buffer, int room);

  // Until ReleaseHeld, lines are kept (at most kHeldBytes of them, with the file's prefix)
  // instead of written: the configuration that names the outputs is being read.
  void HoldLines();
  // Writes the kept lines, in order, where the outputs now say, and ends the hold.
  void ReleaseHeld();
  static constexpr size_t kHeldBytes = 64 * 1024;

  bool CreateLogBuffer();
  // Filter index of a category: the position of its highest set bit (0 for 0).
  int GetLogIndex(uint32_t category) {
    return category == 0 ? 0 : 31 - __builtin_clz(category);
  }

 private:
  // A line no output takes is not formatted at all.
  bool Passes(uint32_t category, uint32_t subMask, int level) {
    return m_enabled && static_cast<int>(m_minLevel) <= level &&
           (category & m_categoryMask) != 0 && (subMask & m_filters[GetLogIndex(category)]) != 0 &&
           HasOutput();
  }
  bool HasOutput() const {
    return (m_output & (V_LOG_OUTPUT_ANDROID | V_LOG_OUTPUT_FILE)) != 0 ||
           ((m_output & V_LOG_OUTPUT_LISTENER) != 0 && m_listenerId != 0);
  }

  bool m_enabled = true;
  bool m_preTime = true;
  bool m_levelInfo = true;
  bool m_fileInfo = true;
  bool m_functionInfo = true;
  bool m_lineInfo = true;
  bool m_splitSignal = false;
  uint32_t m_output = V_LOG_OUTPUT_ANDROID;
  LogLevel m_minLevel = LogLevel::DEBUG;
  uint32_t m_categoryMask = 0xFFFFFFFFu;
  uint32_t m_filters[32];
  VRefPtr<IVLocker> m_locker;
  VRefPtr<IVFileLogger> m_fileLogger;
  uint64_t m_listenerId = 0;
  int m_bufferLen = 8192;
  char* m_buffer = nullptr;
  int m_sliceLen = 0;

  struct HeldLine {
    uint32_t category;
    uint32_t subMask;
    LogLevel level;
    std::string text;
  };
  // Kept while the outputs are not known; false when the hold is over.
  bool Hold(uint32_t category, uint32_t subMask, LogLevel level, const char* line, int length);
  void WriteOut(uint32_t category, uint32_t subMask, LogLevel level, const char* line, int length);
  std::atomic<bool> m_holding{false};
  std::mutex m_heldLock;  // RAW writes outside m_locker
  std::vector<HeldLine> m_held;
  size_t m_heldBytes = 0;
  uint32_t m_heldDropped = 0;
};

#endif
