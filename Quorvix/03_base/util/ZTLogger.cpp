#include "ZTLogger.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZTBuildInfo.h"
#include "ZTCheck.h"
#include "ZTPlatformLog.h"
#include "android/log.h"

struct ZTLogger::ThreadEntry {
  ThreadEntry* prev;
  ThreadEntry* next;
  zt_u32 threadId;
  char buf[kBufferSize];
};

namespace {

const char* const kLevelTags[] = {"[VBS]", "[DBG]", "[INF]", "<WRN>", "*ERR*"};

#if ZT_MEDIA_BUILD
const zt_s32 kDefaultFlags = 63;
#else
const zt_s32 kDefaultFlags = -33;  // every field but the function
#endif

const char* levelTag(zt_s32 level) {
  return (level >= 0 && level <= ZT_LOG_ERR) ? kLevelTags[level] : "";
}

const char* afterLast(const char* text, char c) {
  if (!text) return "(null)";
  const char* p = strrchr(text, c);
  return p ? p + 1 : text;
}

// One line being composed in a line buffer. Fields are appended while they fit in the
// kLineMax characters; the first field that does not fit cuts the line and ends composition.
class LineComposer {
 public:
  explicit LineComposer(char* buffer) : m_text(buffer + ZTLogger::kSpare), m_len(0), m_cut(false) {
    m_text[0] = '\0';
  }

  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    vadd(format, ap);
    va_end(ap);
  }

  void vadd(const char* format, va_list ap) __attribute__((format(printf, 2, 0))) {
    if (m_cut || !format) return;
    zt_u32 room = ZTLogger::kLineMax + 1 - m_len;  // bytes left, the NUL included
    int n = vsnprintf(m_text + m_len, room, format, ap);
    if (n < 0) {
      m_text[m_len] = '\0';  // a field that cannot be formatted is left out
      return;
    }
    if (static_cast<zt_u32>(n) < room) {
      m_len += static_cast<zt_u32>(n);
      return;
    }
    m_cut = true;
    m_len = ZTLogger::kLineMax;
    m_text[m_len] = '\0';
#if !ZT_MEDIA_BUILD
    memcpy(m_text + m_len - 3, "...", 3);
#endif
  }

  zt_u32 length() const { return m_len; }

 private:
  char* m_text;
  zt_u32 m_len;
  bool m_cut;
};

void localClock(zt_u32* h, zt_u32* m, zt_u32* s) {
  zt_time_info t;
  memset(&t, 0, sizeof t);
  ZT_time_getlocal(&t);
  *h = t.hour;
  *m = t.minute;
  *s = t.second;
}

}  // namespace

ZTLogger& ZTLogger::getSingleton() {
  static ZTLogger s_logger;
  return s_logger;
}

ZTLogger::ZTLogger()
    : m_sharedBuf(nullptr),
      m_flags(kDefaultFlags),
      m_level(0),
      m_output(ZT_LOG_OUTPUT_SYSTEM),
#if ZT_MEDIA_BUILD
      m_profileOutput(2),
#endif
      m_locksReady(false),
      m_started(false),
      m_threads(nullptr),
      m_fileSink(nullptr) {
  // The locks live as long as the logger: a thread may still be inside log() when another
  // one stops it.
  if (ZT_thread_mutex_init(1, &m_tableLock) != 0) return;
  if (ZT_thread_mutex_init(1, &m_bufLock) != 0) {
    ZT_thread_mutex_destroy(&m_tableLock);
    return;
  }
  m_locksReady = true;
}

// Buffers stay reachable until the process ends: a late line of another thread at exit must
// not write into freed memory.
ZTLogger::~ZTLogger() { stop(); }

bool ZTLogger::setLogOutput(zt_s32 output) {
  if (isStarted()) return false;
  m_output.store(output, std::memory_order_relaxed);
  return true;
}

#if ZT_MEDIA_BUILD
bool ZTLogger::setProfileOutput(zt_s32 output) {
  if (isStarted()) return false;
  m_profileOutput = output;
  return true;
}
#endif

bool ZTLogger::start() {
  if (isStarted()) return true;
  if (!m_locksReady) return false;
  ZT_thread_mutex_lock(&m_bufLock);
  if (!m_sharedBuf) {
    // Allocated once and kept across stop and start, so a line still being composed by a
    // thread that saw the logger started never writes into freed memory.
    char* shared = static_cast<char*>(malloc(kBufferSize));
    if (!shared) {
      ZT_thread_mutex_unlock(&m_bufLock);
      ZTAllocFail();
      return false;
    }
    shared[0] = '\0';
    m_sharedBuf = shared;
  }
  ZT_thread_mutex_unlock(&m_bufLock);

  char banner[128];
#if ZT_MEDIA_BUILD
  snprintf(banner, sizeof banner, "TME for %s (%s) - rev. %s", zt_host, zt_config, zt_version);
#else
  snprintf(banner, sizeof banner, "ZTRT for %s (%s) - rev. %s%c", zt_host, zt_config, zt_version, '\0');
#endif
  ZT_log_out(banner, 0);
  m_started.store(true, std::memory_order_release);
  return true;
}

// Marks the logger stopped. The thread entries and the shared buffer are kept: threads that
// are composing a line finish it, and threads registered before a restart keep their buffers.
void ZTLogger::stop() {
  if (!isStarted()) return;
  m_started.store(false, std::memory_order_release);
}

void ZTLogger::registerThread() {
  if (!isStarted()) return;
  zt_u32 tid = ZT_thread_gettid();
  ZT_thread_mutex_lock(&m_tableLock);
  ThreadEntry* e = m_threads;
  while (e) {
    if (e->threadId == tid) {
      ZT_thread_mutex_unlock(&m_tableLock);
      return;
    }
    e = (e->next == m_threads) ? nullptr : e->next;
  }
  ThreadEntry* entry = static_cast<ThreadEntry*>(malloc(sizeof(ThreadEntry)));
  if (!entry) {
    ZT_thread_mutex_unlock(&m_tableLock);
    ZTAllocFail();  // this thread keeps using the shared buffer
    return;
  }
  entry->threadId = tid;
  entry->buf[0] = '\0';
  if (!m_threads) {
    entry->prev = entry->next = entry;
    m_threads = entry;
  } else {
    ThreadEntry* tail = m_threads->prev;
    entry->prev = tail;
    entry->next = m_threads;
    tail->next = entry;
    m_threads->prev = entry;
  }
  ZT_thread_mutex_unlock(&m_tableLock);
}

void ZTLogger::unregisterThread() {
  if (!m_locksReady) return;  // also while stopped, so the entry does not outlive its thread
  zt_u32 tid = ZT_thread_gettid();
  ZT_thread_mutex_lock(&m_tableLock);
  ThreadEntry* e = m_threads;
  while (e && e->threadId != tid) e = (e->next == m_threads) ? nullptr : e->next;
  if (e) {
    if (e->next == e) {
      m_threads = nullptr;
    } else {
      e->prev->next = e->next;
      e->next->prev = e->prev;
      if (m_threads == e) m_threads = e->next;
    }
    free(e);
  }
  ZT_thread_mutex_unlock(&m_tableLock);
}

char* ZTLogger::findBuf(zt_u32 threadId) {
  if (!isStarted()) return nullptr;
  char* buf = m_sharedBuf;
  ZT_thread_mutex_lock(&m_tableLock);
  ThreadEntry* e = m_threads;
  while (e) {
    if (e->threadId == threadId) {
      buf = e->buf;
      break;
    }
    e = (e->next == m_threads) ? nullptr : e->next;
  }
  ZT_thread_mutex_unlock(&m_tableLock);
  return buf;
}

char* ZTLogger::acquireBuf(bool* shared) {
  char* buf = findBuf(ZT_thread_gettid());
  *shared = (buf == m_sharedBuf);
  if (buf && *shared) ZT_thread_mutex_lock(&m_bufLock);
  return buf;
}

void ZTLogger::releaseBuf(bool shared) {
  if (shared) ZT_thread_mutex_unlock(&m_bufLock);
}

void ZTLogger::output(char* buffer, zt_s32 level) {
  char* text = buffer + kSpare;
  const zt_s32 out = m_output.load(std::memory_order_relaxed);
  // Each line at the system log's priority of its level, so that a filter by priority (a
  // logcat at W) shows our warnings and errors.
  static const int kPriority[] = {ANDROID_LOG_VERBOSE, ANDROID_LOG_DEBUG, ANDROID_LOG_INFO,
                                  ANDROID_LOG_WARN, ANDROID_LOG_ERROR};
  int priority = level >= ZT_LOG_VBS && level <= ZT_LOG_ERR ? kPriority[level] : ANDROID_LOG_DEBUG;
  if (out & ZT_LOG_OUTPUT_SYSTEM) ZTLogOutAt(priority, text);
  if (out & ZT_LOG_OUTPUT_FILE) {
    FileSink sink = m_fileSink.load();
    if (sink) sink(buffer, static_cast<zt_u32>(strlen(text)));
  }
}

void ZTLogger::log(zt_s32 level, const char* file, zt_s32 line, const char* function, const char* format, ...) {
  if (!isStarted() || level < getLevel()) return;
  bool shared = false;
  char* buf = acquireBuf(&shared);
  if (!buf) return;

  const zt_s32 flags = getFlags();
  const zt_u32 tid = ZT_thread_gettid();
  LineComposer c(buf);
  zt_u32 h = 0, m = 0, s = 0;
  if (flags & ZT_LOGC_TIME) localClock(&h, &m, &s);
  const zt_u32 tick = static_cast<zt_u32>(ZT_time_gettick()) % 100000u;
#if ZT_MEDIA_BUILD
  if (flags & ZT_LOGC_TIME) c.add("(%02u:%02u:%02u)", h, m, s);
  if (flags & ZT_LOGC_TICK) c.add("[%05u]", tick);
  if (flags & ZT_LOGC_THREAD) c.add(shared ? "[M:%u]" : "[S:%u]", tid);
  if (flags & ZT_LOGC_LEVEL) c.add("[%s]", levelTag(level));
  if (flags & ZT_LOGC_MESSAGE) {
    va_list ap;
    va_start(ap, format);
    c.vadd(format, ap);
    va_end(ap);
  }
#else
  if (flags & ZT_LOGC_TIME) c.add((flags & ZT_LOGC_TICK) ? "%02u:%02u:%02u" : "%02u:%02u:%02u ", h, m, s);
  if (flags & ZT_LOGC_TICK) c.add("(%05u) ", tick);
  if (flags & ZT_LOGC_THREAD) c.add(shared ? "[Ext:%u]" : "[Int:%u]", tid);
  if (flags & ZT_LOGC_LEVEL) c.add("%s", levelTag(level));
  {
    va_list ap;
    va_start(ap, format);
    c.vadd(format, ap);
    va_end(ap);
  }
#endif
  if (flags & ZT_LOGC_SOURCE) {
    c.add(" (%s:", afterLast(file, '/'));
    c.add("%d)", line);
  }
  if (flags & ZT_LOGC_FUNCTION) c.add(" @%s", afterLast(function, ':'));

  output(buf, level);
  releaseBuf(shared);
}

#if ZT_MEDIA_BUILD
void ZTLogger::timeProfile(zt_u32 id, const char* format, ...) {}
#else
void ZTLogger::timeProfile(const char* format, ...) {
  if (!isStarted()) return;
  bool shared = false;
  char* buf = acquireBuf(&shared);
  if (!buf) return;
  LineComposer c(buf);
  zt_u32 h = 0, m = 0, s = 0;
  localClock(&h, &m, &s);
  c.add("(%02u:%02u:%02u)", h, m, s);
  c.add(shared ? "[Ext:%u]" : "[Int:%u]", ZT_thread_gettid());
  c.add("[PRO]");
  va_list ap;
  va_start(ap, format);
  c.vadd(format, ap);
  va_end(ap);
  output(buf, ZT_LOG_DBG);
  releaseBuf(shared);
}
#endif
