// The one logging facility of the IMS side. Every log site calls SetDbgInfo(module, function,
// file, line) and at once one level call (use the macros of VLog.h). The process-wide logger
// comes from IBaseApi::GetLogger; lines may be logged from any thread, but only those of the
// thread that made the logger reach its file.
#ifndef BASEAPI_IVLOGGER_H
#define BASEAPI_IVLOGGER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"

class IVFileLogger;

enum LogLevel : int32_t { VERBOSE = 0, DEBUG = 1, INFO = 2, SIGNAL = 3, WARN = 4, ERROR = 5 };

// Output mask bits of SetOutput.
enum : uint32_t { V_LOG_OUTPUT_ANDROID = 1, V_LOG_OUTPUT_FILE = 2, V_LOG_OUTPUT_LISTENER = 4 };

// Receives every line that reaches the listener output (looked up by identifier per line).
class IVLoggerListener : public VListener {
 public:
  virtual void OnLogLine(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                         int length) = 0;
};

class IVLogger : public IRef {
 public:
  virtual IVLoggerListener* GetListener() = 0;
  virtual void SetListener(IVLoggerListener* listener) = 0;
  virtual bool IsEnable() = 0;
  virtual void SetEnable(bool enable) = 0;
  virtual int GetMaxLogBufferLen() = 0;
  virtual void SetMaxLogBufferLen(int length) = 0;
  virtual void SetSliceLogLen(int length) = 0;
  virtual int GetSliceLogLen() = 0;
  virtual bool IsPreTime() = 0;
  virtual void SetPreTime(bool on) = 0;
  virtual bool IsLevelInfo() = 0;
  virtual void SetLevelInfo(bool on) = 0;
  virtual bool IsFileInfo() = 0;
  virtual void SetFileInfo(bool on) = 0;
  virtual bool IsFunctionInfo() = 0;
  virtual void SetFunctionInfo(bool on) = 0;
  virtual bool IsLineInfo() = 0;
  virtual void SetLineInfo(bool on) = 0;
  virtual bool IsSplitSignalLog() = 0;
  virtual void SetSplitSignalLog(bool on) = 0;
  virtual uint32_t GetOutput() = 0;
  virtual void SetOutput(uint32_t output) = 0;
  virtual LogLevel GetLogLevel() = 0;
  virtual void SetLogLevel(LogLevel level) = 0;
  virtual uint32_t GetLogCategory() = 0;
  virtual void SetLogCategory(uint32_t category) = 0;
  // The sub-mask filter of the category's highest set bit.
  virtual uint32_t GetLogFilter(uint32_t category) = 0;
  virtual void SetLogFilter(uint32_t category, uint32_t mask) = 0;
  virtual IVFileLogger* GetFileLogger() = 0;
  virtual void Close() = 0;

  virtual void VERBOSE(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void DBG(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void INFO(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  // A line at the level of the SIP message traces (RAW), one that goes with them.
  virtual void SIGNAL(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void WARN(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void ERR(uint32_t category, uint32_t subMask, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  // Hex dump at DEBUG; a negative length means strlen(data).
  virtual void DUMP(uint32_t category, uint32_t subMask, unsigned char* data, int length) = 0;
  // Protocol text at SIGNAL, cut into lines; the last three arguments are not used.
  virtual void RAW(uint32_t category, uint32_t subMask, const char* title, const char* text,
                   int length, unsigned int, unsigned short, unsigned int) = 0;
  // Debug information of the next line; the pointers are kept, not copied.
  virtual void SetDbgInfo(const char* module, const char* function, const char* file, int line) = 0;
  // Whether a line of this category, sub-mask and level would be written somewhere: enabled,
  // at or above the level, let through by the masks, and some output set that can take it (the
  // listener output counts only with a listener given).
  virtual bool IsLogged(uint32_t category, uint32_t subMask, LogLevel level) = 0;
};

#endif
