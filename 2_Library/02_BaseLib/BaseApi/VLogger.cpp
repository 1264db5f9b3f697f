#include "VLogger.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <wchar.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTime.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VString.h"
#include "QH_Internal.h"
#include "QH_System.h"
#include "VFileLogger.h"
#include "VScopedLock.h"

namespace {

constexpr int kDumpRow = 19;
constexpr int kDefaultSlice = 1024;
// The source position of a line is written here first: module, function and file names.
constexpr int kPostRoom = 512;
// What ends a line cut to the logger's length, as it ends a cut slice of a trace.
const char kCutMark[] = "^C";
constexpr int kCutMarkLength = 2;

const char* FileBaseName(const char* path) {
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

// The unit of text at text[i] (a byte, or a UTF-8 sequence) and whether it is written out
// escaped: a C0 control but the tab, DEL, a byte of no valid UTF-8 sequence, a C1 control
// (U+0080..U+009F), U+2028/U+2029 and the bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069); each may start a line, drive a terminal that shows it or
// make the line show other text than it holds.
struct Unit {
  int length;
  bool escaped;
};

Unit UnitAt(const char* text, int i, int length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text) + i;
  int left = length - i;
  unsigned char b = s[0];
  if (b < 0x80) return {1, (b < 0x20 && b != '\t') || b == 0x7F};
  // Lead byte: the sequence's length and the range of its second byte (RFC 3629, section 4).
  int need;
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {1, true};
  }
  if (left < need || s[1] < low || s[1] > high) return {1, true};
  for (int k = 2; k < need; ++k) {
    if (s[k] < 0x80 || s[k] > 0xBF) return {1, true};
  }
  bool c1 = b == 0xC2 && s[1] <= 0x9F;
  // U+2028..U+202E: the separators, embeddings and overrides; U+2066..U+2069: the isolates.
  bool separator = b == 0xE2 && s[1] == 0x80 && s[2] >= 0xA8 && s[2] <= 0xAE;
  bool isolate = b == 0xE2 && s[1] == 0x81 && s[2] >= 0xA6 && s[2] <= 0xA9;
  return {need, c1 || separator || isolate};
}

// Appends text with what UnitAt escapes written out: \r, \n, \xNN a byte. keepLineEnds leaves
// LF and the CR of a CR LF as they are (our own line ends in a formatted line); each LF kept is
// followed by again (when given and the LF is not the last byte).
void AppendEscaped(VString& out, const char* text, int length, bool keepLineEnds,
                   const VString& again = VString()) {
  static const char kHex[] = "0123456789ABCDEF";
  int plain = 0;
  for (int i = 0; i < length;) {
    Unit unit = UnitAt(text, i, length);
    if (!unit.escaped) {
      i += unit.length;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (keepLineEnds && b == '\n') {
      if (!again.IsEmpty() && i + 1 < length) {
        out.Append(text + plain, static_cast<unsigned>(i + 1 - plain));
        out += again;
        plain = i + 1;
      }
      ++i;
      continue;
    }
    if (keepLineEnds && b == '\r' && i + 1 < length && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.Append(text + plain, static_cast<unsigned>(i - plain));
    for (int k = 0; k < unit.length; ++k) {
      unsigned char e = static_cast<unsigned char>(text[i + k]);
      char code[4] = {'\\', 'x', kHex[e >> 4], kHex[e & 0x0F]};
      if (e == '\r' || e == '\n') {
        code[1] = e == '\r' ? 'r' : 'n';
        out.Append(code, 2);
      } else {
        out.Append(code, 4);
      }
    }
    i += unit.length;
    plain = i;
  }
  out.Append(text + plain, static_cast<unsigned>(length - plain));
}

bool HoldsControl(const char* text, int length, bool keepLineEnds) {
  for (int i = 0; i < length;) {
    Unit unit = UnitAt(text, i, length);
    if (unit.escaped) {
      if (!keepLineEnds) return true;
      if (!(text[i] == '\n' || (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n'))) {
        return true;
      }
    }
    i += unit.length;
  }
  return false;
}

// The longest start of text within length bytes that ends at a whole UTF-8 character.
int WholeCharacters(const char* text, int length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (int back = 0; back < 3 && length > 0 && (s[length] & 0xC0) == 0x80; ++back) --length;
  return length;
}

// How many times c occurs in text.
int Count(const char* text, size_t length, char c) {
  int n = 0;
  for (size_t i = 0; i < length; ++i) n += text[i] == c;
  return n;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... A>
void Emit(VString& out, const char* directive, bool argument, A... values) {
  char small[256];
  int n = snprintf(small, sizeof small, directive, values...);
  if (n < 0) return;
  const char* text = small;
  VString big;
  if (n >= static_cast<int>(sizeof small)) {
    char* room = big.GetBuffer(n + 1);
    if (!room) return;
    snprintf(room, static_cast<size_t>(n) + 1, directive, values...);
    big.ReleaseBuffer(n);
    text = big.GetConstData();
  }
  if (argument) {
    AppendEscaped(out, text, n, false);
  } else {
    out.Append(text, static_cast<unsigned>(n));
  }
}
#pragma GCC diagnostic pop

// One conversion's text, its width and precision given by arguments (stars) or not.
template <typename T>
void AppendConverted(VString& out, const char* directive, bool argument, const int* stars,
                     int starCount, T value) {
  if (starCount == 2) {
    Emit(out, directive, argument, stars[0], stars[1], value);
  } else if (starCount == 1) {
    Emit(out, directive, argument, stars[0], value);
  } else {
    Emit(out, directive, argument, value);
  }
}

// format with args, each conversion's text escaped whole (its LF and CR too), the format's own
// text as it is: a value never makes a line end of ours.
void FormatEscapingValues(VString& out, const char* format, va_list args) {
  const char* at = format;
  while (*at) {
    const char* percent = strchr(at, '%');
    if (!percent) {
      out += at;
      return;
    }
    out.Append(at, static_cast<unsigned>(percent - at));
    const char* p = percent + 1;
    if (*p == '%') {
      out += "%";
      at = p + 1;
      continue;
    }
    int stars[2] = {0, 0};
    int starCount = 0;
    while (*p && strchr("-+ #0'", *p)) ++p;
    if (*p == '*') {
      stars[starCount++] = va_arg(args, int);
      ++p;
    }
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        stars[starCount++] = va_arg(args, int);
        ++p;
      }
      while (*p >= '0' && *p <= '9') ++p;
    }
    char size = 0;  // 'H' hh, 'h', 'l', 'q' ll, 'j', 'z', 't', 'L'
    if (*p == 'h') {
      size = p[1] == 'h' ? 'H' : 'h';
      p += size == 'H' ? 2 : 1;
    } else if (*p == 'l') {
      size = p[1] == 'l' ? 'q' : 'l';
      p += size == 'q' ? 2 : 1;
    } else if (*p && strchr("jztL", *p)) {
      size = *p++;
    }
    char letter = *p;
    if (!letter) return;
    at = p + 1;
    char directive[32];
    size_t directiveLength = static_cast<size_t>(at - percent);
    if (directiveLength >= sizeof directive) return;  // no format of ours is so long
    memcpy(directive, percent, directiveLength);
    directive[directiveLength] = '\0';
    auto Put = [&](bool argument, auto value) {
      AppendConverted(out, directive, argument, stars, starCount, value);
    };
    switch (letter) {
      case 'd':
      case 'i':
        if (size == 'l') Put(false, va_arg(args, long));
        else if (size == 'q') Put(false, va_arg(args, long long));
        else if (size == 'j') Put(false, va_arg(args, intmax_t));
        else if (size == 'z') Put(false, va_arg(args, ssize_t));
        else if (size == 't') Put(false, va_arg(args, ptrdiff_t));
        else Put(false, va_arg(args, int));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (size == 'l') Put(false, va_arg(args, unsigned long));
        else if (size == 'q') Put(false, va_arg(args, unsigned long long));
        else if (size == 'j') Put(false, va_arg(args, uintmax_t));
        else if (size == 'z') Put(false, va_arg(args, size_t));
        else if (size == 't') Put(false, va_arg(args, ptrdiff_t));
        else Put(false, va_arg(args, unsigned));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (size == 'L') Put(false, va_arg(args, long double));
        else Put(false, va_arg(args, double));
        break;
      case 'c':
        Put(true, va_arg(args, int));
        break;
      case 's':
        if (size == 'l') Put(true, va_arg(args, const wchar_t*));
        else Put(true, va_arg(args, const char*));
        break;
      case 'p':
        Put(false, va_arg(args, void*));
        break;
      case 'n':
        (void)va_arg(args, void*);  // writes nothing here
        break;
      default:
        return;  // not a directive: the rest is not ours to guess
    }
  }
}

// Bytes snprintf really wrote into room bytes.
int Written(int wanted, int room) {
  if (wanted < 0 || room <= 0) return 0;
  return wanted < room ? wanted : room - 1;
}

// The call site of the calling thread's next line, for the logger that was told it.
struct DbgInfo {
  const VLogger* owner;
  const char* module;
  const char* function;
  const char* file;
  int line;
};
thread_local DbgInfo t_dbgInfo = {nullptr, "", "", "", 0};

const DbgInfo& DbgInfoOf(const VLogger* logger) {
  static const DbgInfo kNone = {nullptr, "", "", "", 0};
  return t_dbgInfo.owner == logger ? t_dbgInfo : kNone;
}

V_SystemTime LocalTimeNow() {
  IVTime* time = IBaseApi::GetBaseFactory()->GetTime();
  return time->TimeToSystime(time->GetLocalTime());
}

}  // namespace

VLogger::VLogger() {
  for (uint32_t& f : m_filters) f = 0xFFFFFFFFu;
  IBaseApi::GetBaseFactory()->CreateLocker(&m_locker);
  VFileLogger* file = V_NEW(VRefObject<VFileLogger>);
  m_fileLogger.Attach(file);
  // The count of lines the file lost is a line of the file like the others.
  if (file) {
    file->SetLostLinePrefix([this]() {
      char prefix[64];
      int length = WritePreInfo(prefix, sizeof prefix, LevelTag(LogLevel::WARN));
      return VString(prefix, length);
    });
  }
}

VLogger::~VLogger() {
  m_enabled = false;
  // The file logger may outlive this logger in a holder's reference: no prefix of ours then.
  if (m_fileLogger) static_cast<VFileLogger*>(m_fileLogger.Get())->SetLostLinePrefix(nullptr);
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

void VLogger::SetLogLevel(LogLevel level) {
  m_minLevel = level;
  // The platform layer writes its own lines straight to the Android log: the process logger's
  // level holds for them too (SIGNAL shows no plain information lines).
  if (this == ::V_ProcessLogger()) {
    static const int kLowestPriority[] = {2, 3, 4, 5, 5, 6};
    int index = static_cast<int>(level);
    if (index >= 0 && index <= 5) QH_LogSetMinPriority(kLowestPriority[index]);
  }
}

void VLogger::SetListener(IVLoggerListener* listener) {
  m_listenerId = listener ? listener->GetID() : 0;
}

void VLogger::SetMaxLogBufferLen(int length) {
  if (length <= 0) return;
  VScopedLock hold(m_locker.Get());  // a line may be in the buffer on another thread
  if (length != m_bufferLen && m_buffer) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(m_buffer);
    m_buffer = nullptr;
  }
  m_bufferLen = length;
}

uint32_t VLogger::GetLogFilter(uint32_t category) { return m_filters[GetLogIndex(category)]; }

void VLogger::SetLogFilter(uint32_t category, uint32_t mask) {
  m_filters[GetLogIndex(category)] = mask;
}

void VLogger::Close() {
  if (m_fileLogger) m_fileLogger->Close(false);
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
VLOGGER_LEVEL_CALL(SIGNAL, LogLevel::SIGNAL)
VLOGGER_LEVEL_CALL(WARN, LogLevel::WARN)
VLOGGER_LEVEL_CALL(ERR, LogLevel::ERROR)
#undef VLOGGER_LEVEL_CALL

void VLogger::DUMP(uint32_t category, uint32_t subMask, unsigned char* data, int length) {
  if (!Passes(category, subMask, LogLevel::DEBUG)) return;
  const DbgInfo& site = DbgInfoOf(this);
  VString text = VString::Format("[DUMP] %s() - %s(%d) : %p\n", m_functionInfo ? site.function : "",
                                 m_fileInfo ? FileBaseName(site.file) : "", m_lineInfo ? site.line : 0,
                                 static_cast<void*>(data));
  if (!data) length = 0;  // nothing to show behind a null pointer
  if (length < 0) length = static_cast<int>(strlen(reinterpret_cast<char*>(data)));
  if (length > 0) {
    // A row is at most 19 hex triples, the separator, 19 characters and a line feed.
    int rows = (length + kDumpRow - 1) / kDumpRow;
    int64_t room = static_cast<int64_t>(rows) * (kDumpRow * 3 + 4 + kDumpRow + 1);
    if (room > INT32_MAX - text.GetLength()) return;
    int start = text.GetLength();
    char* out = text.GetBuffer(start + static_cast<int>(room));
    if (!out) return;
    char* at = out + start;
    static const char kHex[] = "0123456789ABCDEF";
    bool leadMark = false;
    for (int row = 0; row < length; row += kDumpRow) {
      int count = length - row < kDumpRow ? length - row : kDumpRow;
      for (int i = 0; i < count; ++i) {
        unsigned char b = data[row + i];
        *at++ = kHex[b >> 4];
        *at++ = kHex[b & 0x0F];
        if (row + i != length - 1) *at++ = ' ';
      }
      if (count < kDumpRow) {
        for (int i = count; i < kDumpRow; ++i) {
          memcpy(at, "   ", 3);
          at += 3;
        }
        memcpy(at, "  - ", 4);
        at += 4;
      } else {
        memcpy(at, " - ", 3);
        at += 3;
      }
      for (int i = 0; i < count; ++i) {
        unsigned char b = data[row + i];
        if (b >= 0x20 && b <= 0x7F) {
          *at++ = static_cast<char>(b);
        } else if (leadMark) {
          *at++ = static_cast<char>(b);
          leadMark = false;
        } else if (QH_IsLeadByte(b)) {
          *at++ = static_cast<char>(b);
          leadMark = true;
        } else {
          *at++ = '.';
        }
      }
      *at++ = '\n';
    }
    text.ReleaseBuffer(static_cast<int>(at - out));
  }
  WRITEV(category, subMask, LogLevel::DEBUG, text, text.GetLength());
}

void VLogger::RAW(uint32_t category, uint32_t subMask, const char* title, const char* text,
                  int length, unsigned int, unsigned short, unsigned int) {
  if (!Passes(category, subMask, LogLevel::SIGNAL)) return;
  // In the file each line of the text is one of ours, with our prefix: received bytes never
  // begin a line there, and their control bytes are written out (a datagram's own CR, LF or
  // ESC cannot fake a line or drive a terminal).
  char prefix[64];
  int prefixLength = WritePreInfo(prefix, sizeof prefix, LevelTag(LogLevel::SIGNAL));
  if (title) {
    V_SystemTime now = LocalTimeNow();
    VString head = VString::Format(
        "%s==========================================================\r\n%s%02d:%02d:%02d %s\r\n",
        prefix, prefix, now.wHour, now.wMinute, now.wSecond, title);
    WRITEV(category, subMask, LogLevel::SIGNAL, head, head.GetLength());
  }
  if (!text) return;
  if (length < 0) length = static_cast<int>(strlen(text));
  if (length < 1) return;
  int slice = GetSliceLogLen();
  if (slice <= 0) slice = kDefaultSlice;
  auto chunk = [&](int from, int count, const char* mark) {
    VString out(prefix, prefixLength);
    AppendEscaped(out, text + from, count, false);
    out += mark;
    WRITEV(category, subMask, LogLevel::SIGNAL, out, out.GetLength());
  };
  int cut = 0;
  int i = 0;
  while (i < length) {
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
      chunk(cut, i - cut, "^M\r\n");
      i += 2;
      cut = i;
      continue;
    }
    if (i - cut >= slice) {
      chunk(cut, slice, "^C\r\n");
      cut = i;
    }
    ++i;
  }
  // A text that does not end its last line still ends its record's.
  if (cut < length) chunk(cut, length - cut, "\r\n");
  VString end(prefix, prefixLength);
  end += "\r\n";
  WRITEV(category, subMask, LogLevel::SIGNAL, end, end.GetLength());
}

void VLogger::SetDbgInfo(const char* module, const char* function, const char* file, int line) {
  t_dbgInfo.owner = this;
  t_dbgInfo.module = module ? module : "";
  t_dbgInfo.function = function ? function : "";
  t_dbgInfo.file = file ? file : "";
  t_dbgInfo.line = line;
}

void VLogger::WRITEV(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                     int length) {
  if (!line || length < 0 || !Passes(category, subMask, level)) return;
  if (m_holding.load(std::memory_order_acquire) && Hold(category, subMask, level, line, length)) {
    return;
  }
  WriteOut(category, subMask, level, line, length);
}

void VLogger::HoldLines() {
  std::lock_guard<std::mutex> hold(m_heldLock);
  m_holding.store(true, std::memory_order_release);
}

bool VLogger::Hold(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                   int length) {
  std::lock_guard<std::mutex> hold(m_heldLock);
  if (!m_holding.load(std::memory_order_relaxed)) return false;
  if (m_heldBytes + static_cast<size_t>(length) > kHeldBytes) {
    ++m_heldDropped;  // bounded: a start that logs more says how many it left out
    return true;
  }
  m_held.push_back(HeldLine{category, subMask, level, std::string(line, static_cast<size_t>(length))});
  m_heldBytes += static_cast<size_t>(length);
  return true;
}

void VLogger::ReleaseHeld() {
  std::vector<HeldLine> held;
  uint32_t dropped;
  {
    std::lock_guard<std::mutex> hold(m_heldLock);
    if (!m_holding.load(std::memory_order_relaxed)) return;
    m_holding.store(false, std::memory_order_release);
    held.swap(m_held);
    dropped = m_heldDropped;
    m_heldBytes = 0;
    m_heldDropped = 0;
  }
  // Each kept line was let through by the settings of its time; the outputs are today's.
  for (const HeldLine& l : held) {
    WriteOut(l.category, l.subMask, l.level, l.text.data(), static_cast<int>(l.text.size()));
  }
  if (dropped > 0) {
    SetDbgInfo("BaseApi", __func__, __FILE__, __LINE__);
    INFO(1, 0xFFFFFFFFu, "%u lines written before the configuration was read are left out",
         dropped);
  }
}

void VLogger::WriteOut(uint32_t category, uint32_t subMask, LogLevel level, const char* line,
                       int length) {
  if (m_output & V_LOG_OUTPUT_ANDROID) {
    // The Android log takes a NUL-terminated text; the line is copied to end it.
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
  if ((m_output & V_LOG_OUTPUT_FILE) && m_fileLogger) m_fileLogger->WRITE(line, length);
}

bool VLogger::CreateLogBuffer() {
  if (m_buffer) return true;
  m_buffer = static_cast<char*>(V_AllocDbg(static_cast<uint32_t>(m_bufferLen), __FILE__, __LINE__));
  return m_buffer != nullptr;
}

void VLogger::InsertDbgInfo(uint32_t category, uint32_t subMask, int level, const char* format,
                            va_list args) {
  // The buffer is made under the lock too, so two threads never make it twice.
  VScopedLock hold(m_locker.Get());
  if (!m_buffer && !CreateLogBuffer()) return;

  LogLevel lvl = static_cast<LogLevel>(level);
  m_buffer[0] = '\0';
  int pre = InsertDbgPreInfo(m_buffer, LevelTag(level));
  int room = m_bufferLen - pre;
  if (room <= 0) return;
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(m_buffer + pre, static_cast<size_t>(room), format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  char post[kPostRoom];
  int suffix = InsertDbgPostInfo(post, static_cast<int>(sizeof post));
  if (suffix > 0 && suffix == static_cast<int>(sizeof post) - 1) post[suffix - 1] = '\n';
  // A message longer than the line (with its prefix and source position) is cut to it and
  // ends in the mark of a cut trace, at a whole UTF-8 character.
  int keep = n;
  bool cut = pre + n + suffix >= m_bufferLen;
  if (cut) {
    keep = m_bufferLen - 1 - pre - suffix - kCutMarkLength;
    if (keep < 0) {
      va_end(again);
      return;  // no room even for the source position
    }
    keep = WholeCharacters(m_buffer + pre, keep);
  }
  if (!cut && n <= 4 && OnlyNewlines(m_buffer + pre, n)) {
    // An empty record, without the source position: in the file each of its lines still
    // begins with our prefix.
    va_end(again);
    VString prefix(m_buffer, pre);
    VString line;
    for (int i = 0; i < (n > 0 ? n : 1); ++i) {
      line += prefix;
      line += "\n";
    }
    WRITEV(category, subMask, lvl, line, line.GetLength());
    return;
  }
  // Received text inside a line (a display name, a header value) drives no terminal and
  // starts no line: its control bytes, its LF and CR too, are written out. The format's own
  // line ends stay, and in the file each line they begin starts with our prefix again; every
  // record, an empty one too, begins with the prefix and ends its line. A cut message is told
  // from its whole text: the cut may leave out a line end of the format's own.
  const char* body = m_buffer + pre;
  size_t formatLength = strlen(format);
  bool valueLineEnd = cut || Count(body, static_cast<size_t>(n), '\n') != Count(format, formatLength, '\n') ||
                      Count(body, static_cast<size_t>(n), '\r') != Count(format, formatLength, '\r');
  bool ownLines = pre > 0 && memchr(body, '\n', static_cast<size_t>(keep)) != nullptr;
  if (!valueLineEnd && !ownLines && !HoldsControl(body, n, true)) {
    va_end(again);
    memcpy(m_buffer + pre + n, post, static_cast<size_t>(suffix));
    WRITEV(category, subMask, lvl, m_buffer, pre + n + suffix);
    return;
  }
  VString text;
  if (valueLineEnd) {
    FormatEscapingValues(text, format, again);
  } else {
    text.Append(body, static_cast<unsigned>(n));
  }
  va_end(again);
  if (cut) {
    // The escaped text is cut where the buffer's was: the line stays within its length.
    if (text.GetLength() > keep) text = text.Left(WholeCharacters(text.GetConstData(), keep));
    text.Append(kCutMark, kCutMarkLength);
  }
  VString prefix(m_buffer, pre);
  VString line = prefix;
  AppendEscaped(line, text.GetConstData(), text.GetLength(), true, prefix);
  // A message that ends its own line leaves the source position a line of its own.
  bool endsLine = text.GetLength() > 0 && text.GetConstData()[text.GetLength() - 1] == '\n';
  if (pre > 0 && endsLine && suffix > 1) line += prefix;
  if (suffix > 0 && !(endsLine && suffix == 1)) {
    line.Append(post, static_cast<unsigned>(suffix));
  } else if (!endsLine) {
    line += "\n";
  }
  WRITEV(category, subMask, lvl, line, line.GetLength());
}

int VLogger::InsertDbgPreInfo(char* buffer, const char* levelTag) {
  return WritePreInfo(buffer, static_cast<size_t>(m_bufferLen), levelTag);
}

int VLogger::WritePreInfo(char* buffer, size_t size, const char* levelTag) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  // The time stamp and the tag belong to the file output (a kept line may go to the file).
  if ((!(m_output & V_LOG_OUTPUT_FILE) && !m_holding.load(std::memory_order_acquire)) ||
      !m_fileLogger) {
    return 0;
  }
  if (m_preTime) {
    IVTime* time = IBaseApi::GetBaseFactory()->GetTime();
    // A local time: RAW writes its prefix outside the logger's lock.
    V_SystemTime now = time->TimeToSystime(time->GetLocalTime());
    int ms = static_cast<int>(time->GetCurrentMS() % 1000);
    if (m_levelInfo) {
      snprintf(buffer, size, "%02d:%02d:%02d.%03d|%s", now.wHour, now.wMinute, now.wSecond, ms,
               levelTag);
    } else {
      snprintf(buffer, size, "%02d:%02d:%02d.%03d|", now.wHour, now.wMinute, now.wSecond, ms);
    }
  } else if (m_levelInfo) {
    snprintf(buffer, size, "%s", levelTag);
  }
  return static_cast<int>(strlen(buffer));
}

int VLogger::InsertDbgPostInfo(char* buffer, int room) {
  if (room <= 0) return 0;
  const DbgInfo& site = DbgInfoOf(this);
  const char* module = site.module;
  const char* function = site.function;
  const int line = site.line;
  const char* file = FileBaseName(site.file);
  int n;
  if (m_functionInfo) {
    if (m_fileInfo && m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s(), %s(%d)]\n", module, function, file,
                   line);
    } else if (m_fileInfo) {
      n = snprintf(buffer, room, "        [%s, %s(), %s]\n", module, function, file);
    } else if (m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s()(%d)]\n", module, function, line);
    } else {
      n = snprintf(buffer, room, "\n");
    }
  } else {
    if (m_fileInfo && m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, %s(%d)]\n", module, file, line);
    } else if (m_fileInfo) {
      n = snprintf(buffer, room, "        [%s, %s]\n", module, file);
    } else if (m_lineInfo) {
      n = snprintf(buffer, room, "        [%s, (%d)]\n", module, line);
    } else {
      n = snprintf(buffer, room, "\n");
    }
  }
  return Written(n, room);
}
