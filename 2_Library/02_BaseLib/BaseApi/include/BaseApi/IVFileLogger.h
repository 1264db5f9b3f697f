// The logger's file output: finished lines appended to a file named directory + prefix + date
// stamp + suffix, changed by time or per write according to the rotation kind. Each logger owns
// one, made with it; only the thread that made it writes (other threads' lines are dropped).
#ifndef BASEAPI_IVFILELOGGER_H
#define BASEAPI_IVFILELOGGER_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class IVLocker;

// Rotation kind: the date stamp of the name and when the file changes.
enum Log_Reset : int32_t {
  LOG_RESET_EVERY_SECOND = 0,  // no date stamp; the same name reopened in each later second
  LOG_RESET_DAY = 1,           // yyyymmdd; a day after the opening
  LOG_RESET_HOUR = 2,          // yyyymmddhh; an hour after the opening
  LOG_RESET_MINUTE = 3,        // yyyymmddhhmm; a minute after the opening
  LOG_RESET_SECOND = 4,        // yyyymmddhhmmss; in each later second
  LOG_RESET_EVERY_WRITE = 5,   // a new identifier name at every write
  LOG_RESET_KEEP_DATE = 6,     // yyyymmdd of the first naming, never changes (default)
  LOG_RESET_KEEP_SECOND = 7,   // yyyymmddhhmmss of the first naming, never changes
  LOG_RESET_KEEP_ID = 8,       // one identifier name, never changes
  LOG_RESET_KEEP_ID_TEMP = 9   // as 8, but closing deletes the file
};

class IVFileLogger : public IRef {
 public:
  virtual IVLocker* GetLocker() = 0;
  virtual bool IsLogWrite() = 0;
  virtual void SetLogWrite(bool on) = 0;
  virtual Log_Reset GetLogReset() = 0;
  virtual void SetLogReset(Log_Reset kind) = 0;
  // Build names from prefix, date stamp and suffix.
  virtual bool IsPreFix() = 0;
  virtual void SetPreFix(bool on) = 0;
  virtual const char* GetPostFix() = 0;
  virtual void SetPostFix(const char* suffix) = 0;
  virtual const char* GetLogPath() = 0;
  virtual void SetLogPath(const char* path) = 0;
  // Name of the last opening.
  virtual const char* GetFileName() = 0;
  virtual bool IsKeepOpen() = 0;
  virtual void SetKeepOpen(bool on) = 0;
  virtual bool IsAutoFlush() = 0;
  virtual void SetAutoFlush(bool on) = 0;
  virtual bool SetFilePreFix(const char* prefix) = 0;
  virtual const char* GetFIlePreFix() = 0;
  virtual bool Close(bool unused) = 0;
  // Empties the current file: 1, 0 when it could not be opened, -1 with writing off.
  virtual int NewOpen() = 0;
  virtual void WRITE(const char* text, int length) = 0;
  virtual void WRITELN(const char* text, int length) = 0;
};

#endif
