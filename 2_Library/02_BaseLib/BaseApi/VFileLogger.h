// The file output behind IVFileLogger, written only from the thread that constructed it (the
// check at the top of WRITE is its whole protection; it takes no lock).
#ifndef BASEAPI_VFILELOGGER_H
#define BASEAPI_VFILELOGGER_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>

#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

class VFileLogger : public IVFileLogger {
 public:
  VFileLogger();
  // The directory and suffix; the flags are not used.
  VFileLogger(const char* path, const char* suffix, bool, bool);
  ~VFileLogger() override;
  VFileLogger(const VFileLogger&) = delete;
  VFileLogger& operator=(const VFileLogger&) = delete;

  IVLocker* GetLocker() override { return m_locker.Get(); }
  bool IsLogWrite() override { return m_logWrite; }
  void SetLogWrite(bool on) override { m_logWrite = on; }
  Log_Reset GetLogReset() override { return m_reset; }
  void SetLogReset(Log_Reset kind) override { m_reset = kind; }
  bool IsPreFix() override { return m_preFix; }
  void SetPreFix(bool on) override { m_preFix = on; }
  const char* GetPostFix() override { return m_postFix; }
  void SetPostFix(const char* suffix) override { m_postFix = suffix ? suffix : ""; }
  const char* GetLogPath() override { return m_logPath; }
  void SetLogPath(const char* path) override;
  const char* GetFileName() override { return m_fileName; }
  bool IsKeepOpen() override { return m_keepOpen; }
  void SetKeepOpen(bool on) override { m_keepOpen = on; }
  bool IsAutoFlush() override { return m_autoFlush; }
  void SetAutoFlush(bool on) override { m_autoFlush = on; }
  bool SetFilePreFix(const char* prefix) override;
  const char* GetFIlePreFix() override { return m_filePreFix; }
  bool Close(bool unused) override;
  int NewOpen() override;
  void WRITE(const char* text, int length) override;
  void WRITELN(const char* text, int length) override;

  // Change time of the file just opened.
  virtual void CalcResetTime();
  // path with one "/" at its end.
  virtual void MakePathString(VString& path);
  virtual VString MakeFileName();
  // Appends at the end of the file (flushed with auto flush); the platform's result.
  virtual int Write(const char* text, unsigned long length, bool unused);
  // Whether the open file is still the one to write to (closes it when not).
  virtual bool IsOpened(bool unused);
  virtual bool Open(bool unused, int mode);

  // The start (time stamp, level) of the line that says how many lines were lost while the
  // file could not be opened; the logger that owns this one gives its own.
  void SetLostLinePrefix(std::function<VString()> prefix) { m_lostLinePrefix = std::move(prefix); }

 private:
  bool IsWriterThread() const;
  // The file open for a line, opened when it is not: a file that could not be opened is tried
  // again a minute after, at the day's change or in another directory, the lines between
  // counted. The first line of a file that opens after a loss gives the count.
  bool ReadyToWrite();
  bool MayTryAgain();
  int64_t LocalNow();
  // Date stamp of the name for the rotation kind.
  VString DateStamp();

  VRefPtr<IVLocker> m_locker;
  bool m_logWrite = true;
  Log_Reset m_reset = LOG_RESET_KEEP_DATE;
  bool m_preFix = true;
  FILE* m_file = nullptr;
  VString m_postFix;
  VString m_logPath;
  VString m_fileName;
  VString m_keptStamp;
  bool m_keepOpen = true;
  bool m_autoFlush = true;
  int64_t m_openTime = 0;
  int64_t m_changeTime = 0;
  VString m_filePreFix;
  pthread_t m_writer;
  // Since the last open that failed: when it was, in which directory, why, and the lines lost.
  bool m_failing = false;
  int64_t m_failedAt = 0;
  VString m_failedPath;
  int m_openError = 0;
  uint32_t m_lost = 0;
  std::function<VString()> m_lostLinePrefix;
};

#endif
