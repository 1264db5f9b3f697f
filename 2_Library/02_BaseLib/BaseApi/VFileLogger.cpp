#include "VFileLogger.h"

#include <errno.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTime.h"
#include "BaseApi/VLog.h"
#include "QH_File.h"
#include "QH_Internal.h"
#include "QH_System.h"
#include "QH_Thread.h"

namespace {

bool IsTrailingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\b';
}

bool KeepsItsName(Log_Reset kind) { return kind >= LOG_RESET_KEEP_DATE && kind <= LOG_RESET_KEEP_ID_TEMP; }

VString IdentifierStamp() {
  uint64_t guid = 0;
  QH_SysCreateGUID(&guid);
  return VString::Format("%08X", static_cast<uint32_t>(guid));
}

}  // namespace

VFileLogger::VFileLogger() : m_postFix(".log"), m_writer(QH_ThreadSelf()) {
  IBaseApi::GetBaseFactory()->CreateLocker(&m_locker);
  m_openTime = LocalNow();
  CalcResetTime();
}

VFileLogger::VFileLogger(const char* path, const char* suffix, bool, bool) : VFileLogger() {
  m_logPath = path ? path : "";
  m_postFix = suffix ? suffix : "";
}

VFileLogger::~VFileLogger() { Close(false); }

void VFileLogger::SetLogPath(const char* path) {
  m_logPath = path ? path : "";
  V_LOG(DBG, "BaseApi", 1, 0xFFFFFFFFu, "%s. logPath= %s", "SetLogPath", m_logPath.GetConstData());
}

bool VFileLogger::SetFilePreFix(const char* prefix) {
  m_filePreFix = prefix ? prefix : "";
  return true;
}

int64_t VFileLogger::LocalNow() { return IBaseApi::GetBaseFactory()->GetTime()->GetLocalTime(); }

bool VFileLogger::IsWriterThread() const { return pthread_equal(QH_ThreadSelf(), m_writer) != 0; }

void VFileLogger::CalcResetTime() {
  switch (m_reset) {
    case LOG_RESET_DAY:
      m_changeTime = m_openTime + 86400;
      break;
    case LOG_RESET_HOUR:
      m_changeTime = m_openTime + 3600;
      break;
    case LOG_RESET_MINUTE:
      m_changeTime = m_openTime + 60;
      break;
    case LOG_RESET_EVERY_SECOND:
    case LOG_RESET_SECOND:
    case LOG_RESET_EVERY_WRITE:
    case LOG_RESET_KEEP_DATE:
    case LOG_RESET_KEEP_SECOND:
    case LOG_RESET_KEEP_ID:
    case LOG_RESET_KEEP_ID_TEMP:
      m_changeTime = LocalNow();
      break;
    default:
      break;
  }
}

void VFileLogger::MakePathString(VString& path) {
  const char* text = path.GetConstData();
  for (int i = path.GetLength() - 1; i > 0; --i) {
    if (IsTrailingBlank(text[i])) continue;
    if (text[i] == '/') return;
    break;
  }
  path += "/";
}

VString VFileLogger::DateStamp() {
  if (KeepsItsName(m_reset) && !m_keptStamp.IsEmpty()) return m_keptStamp;
  IVTime* time = IBaseApi::GetBaseFactory()->GetTime();
  V_SystemTime st = time->TimeToSystime(LocalNow());
  switch (m_reset) {
    case LOG_RESET_DAY:
      return VString::Format("%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    case LOG_RESET_HOUR:
      return VString::Format("%04d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour);
    case LOG_RESET_MINUTE:
      return VString::Format("%04d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                             st.wMinute);
    case LOG_RESET_SECOND:
      return VString::Format("%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                             st.wMinute, st.wSecond);
    case LOG_RESET_EVERY_WRITE:
      return IdentifierStamp();
    case LOG_RESET_KEEP_DATE:
      m_keptStamp = VString::Format("%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
      return m_keptStamp;
    case LOG_RESET_KEEP_SECOND:
      m_keptStamp = VString::Format("%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay,
                                       st.wHour, st.wMinute, st.wSecond);
      return m_keptStamp;
    case LOG_RESET_KEEP_ID:
    case LOG_RESET_KEEP_ID_TEMP:
      m_keptStamp = IdentifierStamp();
      return m_keptStamp;
    default:
      return VString();
  }
}

VString VFileLogger::MakeFileName() {
  VString name = m_logPath;
  MakePathString(name);
  if (name.Equals("/")) name.Empty();  // no directory: the working directory
  if (m_preFix) {
    VString date = DateStamp();
    name += m_filePreFix;
    name += date;
    name += m_postFix;
  }
  return name;
}

bool VFileLogger::IsOpened(bool) {
  bool opened = m_file != nullptr;
  if (opened && !KeepsItsName(m_reset)) {
    if (m_changeTime < LocalNow() || m_reset == LOG_RESET_EVERY_WRITE) {
      Close(false);
      opened = false;
    }
  }
  return opened && m_logWrite;
}

bool VFileLogger::Open(bool, int mode) {
  m_fileName = MakeFileName();
  if (!m_logWrite) return false;
  if (m_file) return true;
  FILE* file = nullptr;
  // The log holds what the stack saw and did: only its owner may read it.
  if (QH_FsOpenPrivate(m_fileName, mode, &file) != V_E_SUCCESS || !file) {
    m_openError = errno;
    // A name kept for the logger's life is the one of the first file really opened.
    m_keptStamp.Empty();
    return false;
  }
  m_file = file;
  m_openTime = LocalNow();
  CalcResetTime();
  return true;
}

bool VFileLogger::Close(bool) {
  if (m_file) {
    QH_FsClose(m_file);
    m_file = nullptr;
  }
  if (m_reset == LOG_RESET_KEEP_ID_TEMP && !m_keptStamp.IsEmpty()) {
    QH_FsRemove(m_fileName);
    m_keptStamp.Empty();
  }
  return true;
}

int VFileLogger::NewOpen() {
  Close(false);
  if (!m_logWrite) return -1;
  bool opened = Open(false, VOF_RDWR);
  Close(false);
  return opened ? 1 : 0;
}

int VFileLogger::Write(const char* text, unsigned long length, bool) {
  if (!m_file) return V_E_BADHANDLE;
  if (length == 0) return 0;  // the platform refuses empty writes
  QH_FsSeek(m_file, 0, VSEEK_END);
  int written = QH_FsWrite(text, static_cast<uint32_t>(length), m_file);
  if (m_autoFlush) QH_FsFlush(m_file);
  return written;
}

bool VFileLogger::MayTryAgain() {
  int64_t now = LocalNow();
  // A clock set back, a minute gone, another day, another directory.
  return now < m_failedAt || now - m_failedAt >= 60 || now / 86400 != m_failedAt / 86400 ||
         !(m_logPath == m_failedPath);
}

bool VFileLogger::ReadyToWrite() {
  if (IsOpened(false)) return true;
  bool tried = !m_failing || MayTryAgain();
  if (!tried || !Open(false, VOF_APPEND)) {
    if (tried) {
      if (!m_failing || !(m_logPath == m_failedPath)) {
        // The logger's own file: straight to the Android log (standard error) whatever the
        // outputs, once for a directory until the file opens.
        VString why = VString::Format(
            "log file %s cannot be opened (%s): its lines are counted, and it is tried again "
            "each minute",
            m_fileName.GetConstData(), strerror(m_openError));
        QH_SysOutputDebugString(why, LogLevel::WARN);
      }
      m_failedAt = LocalNow();
      m_failedPath = m_logPath;
    }
    m_failing = true;
    if (m_lost < UINT32_MAX) ++m_lost;
    return false;
  }
  if (m_failing && m_lost > 0) {
    VString line = m_lostLinePrefix ? m_lostLinePrefix() : VString();
    line += VString::Format("log lines lost while the file could not be opened (%s): %u\n",
                            strerror(m_openError), m_lost);
    Write(line, static_cast<unsigned long>(line.GetLength()), false);
  }
  m_failing = false;
  m_lost = 0;
  return true;
}

void VFileLogger::WRITE(const char* text, int length) {
  if (!IsWriterThread() || !m_logWrite || !text || length < 0) return;
  if (!ReadyToWrite()) return;
  Write(text, static_cast<unsigned long>(length), false);
  if (!m_keepOpen) Close(false);
}

void VFileLogger::WRITELN(const char* text, int length) {
  if (!IsWriterThread() || !m_logWrite || !text || length < 0) return;
  if (!ReadyToWrite()) return;
  Write(text, static_cast<unsigned long>(length), false);
  Write("\n", 1, false);
  if (!m_keepOpen) Close(false);
}
