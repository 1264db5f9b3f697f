#include "VLogger.h"

#include <stdio.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VNew.h"
#include "QH_System.h"

namespace {

const char* FilePart(const char* path) {
  if (!path || !*path) return "";
  const char* p = strrchr(path, '\\');
  if (!p) p = strrchr(path, '/');
  return p ? p + 1 : path;
}

const char* LevelTag(int level) {
  switch (level) {
    case LogLevel::VERBOSE:
      return "[VERBOSE] ";
    case LogLevel::DEBUG:
      return "[DEBUG] ";
    case LogLevel::INFO:
      return "[INFO] ";
    case LogLevel::SIGNAL:
      return "[SIGNAL] ";
    case LogLevel::WARN:
      return "<WARN> ";
    case LogLevel::ERROR:
      return "*ERROR* ";
    default:
      return "*UNKNOWN* ";
  }
}

bool OnlyNewlines(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != '\n') return false;
  }
  return true;
}

// Bytes snprintf really wrote into room bytes.
int Written(int wanted, int room) {
  if (wanted < 0 || room <= 0) return 0;
  return wanted < room ? wanted : room - 1;
}

}  // namespace

VLogger::VLogger() {
  for (uint32_t& f : m_filters) f = 0xFFFFFFFFu;
  IBaseApi::GetBaseFactory()->CreateLocker(&m_locker);
}

VLogger::~VLogger() {
  m_enabled = false;
  if (m_buffer) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(m_buffer);
    m_buffer = nullptr;
  }
}

IVLoggerListener* VLogger::GetListener() {
  if (m_listenerId == 0) return nullptr;
  return static_cast<IVLoggerListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(m_listenerId));
}

void VLogger::SetListener(IVLoggerListener* listener) {
  m_listenerId = listener ? listener->GetID() : 0;
}

void VLogger::SetMaxLogBufferLen(int length) {
  if (length <= 0) return;
  if (length != m_bufferLen && m_buffer) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(m_buffer);
    m_buffer = nullptr;
  }
  m_bufferLen = length;
}

int VLogger::GetLogIndex(uint32_t category) {
  if (category == 0) return 0;
  return 31 - __builtin_clz(category);
}

uint32_t VLogger::GetLogFilter(uint32_t category) { return m_filters[GetLogIndex(category)]; }

void VLogger::SetLogFilter(uint32_t category, uint32_t mask) {
  m_filters[GetLogIndex(category)] = mask;
}

bool VLogger::Passes(uint32_t category, uint32_t subMask, int level) {
  return m_enabled && static_cast<int>(m_minLevel) <= level && (category & m_categoryMask) != 0 &&
         (subMask & m_filters[GetLogIndex(category)]) != 0;
}

#define VLOGGER_LEVEL_CALL(name, level)                                              \
  void VLogger::name(uint32_t category, uint32_t subMask, const char* format, ...) { \
    if (!Passes(category, subMask, level)) return;                                   \
    va_list args;                                                                    \
    va_start(args, format);                                                          \
    InsertDbgInfo(category, subMask, level, format, args);                           \
    va_end(args);                                                                    \
  }
VLOGGER_LEVEL_CALL(VERBOSE, LogLevel::VERBOSE)
VLOGGER_LEVEL_CALL(DBG, LogLevel::DEBUG)
VLOGGER_LEVEL_CALL(INFO, LogLevel::INFO)
VLOGGER_LEVEL_CALL(WARN, LogLevel::WARN)
VLOGGER_LEVEL_CALL(ERR, LogLevel::ERROR)
#undef VLOGGER_LEVEL_CALL

void VLogger::DUMP(uint32_t category, uint32_t subMask, unsigned char* data, int length) {
  if (!Passes(category, subMask, LogLevel::DEBUG)) return;
  char line[160];
  int n = snprintf(line, sizeof line, "[DUMP] %s() - %s(%d) : %p\n",
                   m_functionInfo ? m_function : "", m_fileInfo ? FilePart(m_file) : "",
                   m_lineInfo ? m_line : 0, static_cast<void*>(data));
  WRITEV(category, subMask, LogLevel::DEBUG, line, Written(n, sizeof line));
  if (!data) return;
  if (length < 0) length = static_cast<int>(strlen(reinterpret_cast<char*>(data)));
  for (int row = 0; row < length; row += 19) {
    int used = 0;
    for (int i = row; i < length && i < row + 19; ++i) {
      used += snprintf(line + used, sizeof line - used, "%02X ", data[i]);
    }
    line[used++] = '\n';
    line[used] = '\0';
    WRITEV(category, subMask, LogLevel::DEBUG, line, used);
  }
}

void VLogger::RAW(uint32_t category, uint32_t subMask, const char* title, const char* text,
                  int length, unsigned int, unsigned short, unsigned int) {
  if (!Passes(category, subMask, LogLevel::SIGNAL)) return;
  if (title) WRITEV(category, subMask, LogLevel::SIGNAL, title, static_cast<int>(strlen(title)));
  if (!text) return;
  if (length < 0) length = static_cast<int>(strlen(text));
  if (length < 1) return;
  WRITEV(category, subMask, LogLevel::SIGNAL, text, length);
  WRITEV(category, subMask, LogLevel::SIGNAL, "\r\n", 2);
}

void VLogger::SetDbgInfo(const char* module, const char* function, const char* file, int line) {
  m_module = module ? module : "";
  m_function = function ? function : "";
  m_file = file ? file : "";
  m_line = line;
}

void VLogger::WRITEV(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                     int length) {
  if (!line || length < 0 || !Passes(category, subMask, level)) return;
  if (m_output & V_LOG_OUTPUT_ANDROID) {
    // The Android log takes a NUL-terminated text; a piece of a longer text is copied first.
    char small[1024];
    char* copy = small;
    if (length >= static_cast<int>(sizeof small)) {
      copy = static_cast<char*>(V_AllocDbg(static_cast<uint32_t>(length) + 1, __FILE__, __LINE__));
    }
    if (copy) {
      memcpy(copy, line, static_cast<size_t>(length));
      copy[length] = '\0';
      QH_SysOutputDebugString(copy, static_cast<uint32_t>(level));
      if (copy != small) {
        QH_SetFileLine(__FILE__, __LINE__);
        V_Free(copy);
      }
    }
  }
  if (m_output & V_LOG_OUTPUT_LISTENER) {
    if (IVLoggerListener* listener = GetListener()) {
      listener->OnLogLine(category, subMask, level, line, length);
    }
  }
}

bool VLogger::CreateLogBuffer() {
  if (m_buffer) return true;
  m_buffer = static_cast<char*>(V_AllocDbg(static_cast<uint32_t>(m_bufferLen), __FILE__, __LINE__));
  return m_buffer != nullptr;
}

void VLogger::InsertDbgInfo(uint32_t category, uint32_t subMask, int level, const char* format,
                            va_list args) {
  if (!m_buffer && !CreateLogBuffer()) return;
  struct Hold {
    IVLocker* locker;
    explicit Hold(IVLocker* l) : locker(l) {
      if (locker) locker->Lock();
    }
    ~Hold() {
      if (locker) locker->Unlock();
    }
  } hold(m_locker.Get());

  LogLevel lvl = static_cast<LogLevel>(level);
  m_buffer[0] = '\0';
  int pre = InsertDbgPreInfo(m_buffer, LevelTag(level));
  int room = m_bufferLen - pre;
  if (room <= 0) return;
  int n = vsnprintf(m_buffer + pre, static_cast<size_t>(room), format, args);
  if (n < 0) return;
  if (n == 0) {
    WRITEV(category, subMask, lvl, "\n", 1);
    return;
  }
  if (n <= 4 && OnlyNewlines(m_buffer + pre, n)) {
    WRITEV(category, subMask, lvl, m_buffer + pre, n);
    return;
  }
  int used = pre + n;
  int suffixRoom = m_bufferLen - used;
  if (suffixRoom <= 0) return;
  used += InsertDbgPostInfo(m_buffer + used, suffixRoom);
  WRITEV(category, subMask, lvl, m_buffer, used);
}

int VLogger::InsertDbgPreInfo(char* buffer, const char* levelTag) {
  // The prefix belongs to the file output, which this logger does not have yet.
  (void)levelTag;
  buffer[0] = '\0';
  return 0;
}

int VLogger::InsertDbgPostInfo(char* buffer, int room) {
  if (room <= 0) return 0;
  const char* file = FilePart(m_file);
  int n;
  if (m_functionInfo) {
    if (m_fileInfo && m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s(), %s(%d)]\n", m_module, m_function, file,
                   m_line);
    } else if (m_fileInfo) {
      n = snprintf(buffer, room, "        [%s, %s(), %s]\n", m_module, m_function, file);
    } else if (m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s()(%d)]\n", m_module, m_function, m_line);
    } else {
      n = snprintf(buffer, room, "\n");
    }
  } else {
    if (m_fileInfo && m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s(%d)]\n", m_module, file, m_line);
    } else if (m_fileInfo) {
      n = snprintf(buffer, room, "        [%s, %s]\n", m_module, file);
    } else if (m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, (%d)]\n", m_module, m_line);
    } else {
      n = snprintf(buffer, room, "\n");
    }
  }
  return Written(n, room);
}
