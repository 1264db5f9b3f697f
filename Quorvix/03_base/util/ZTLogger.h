// The one logger of the peer runtime and of everything built on it (the client SDK's peer-call
// side; the media engine has its own build with another line format). A singleton that any
// thread may call: lines are filtered by level, composed in a buffer of the calling thread
// (registered threads) or a shared locked one, and written to the system log and/or the file log.
#ifndef ZT_LOGGER_H
#define ZT_LOGGER_H

#include <atomic>

#include "ZTPlatform.h"
#include "ZTSingletonFinalizer.h"
#include "ZTTypes.h"

typedef enum zt_log_level {
  ZT_LOG_VBS = 0,  // "[VBS]"
  ZT_LOG_DBG = 1,  // "[DBG]" notices
  ZT_LOG_INF = 2,  // "[INF]"
  ZT_LOG_WRN = 3,  // "<WRN>" failures
  ZT_LOG_ERR = 4   // "*ERR*" internal checks
} zt_log_level;

// Composition flags (structLog / composeLog): which fields a line carries.
enum {
  ZT_LOGC_TIME = 0x01,    // local time
  ZT_LOGC_TICK = 0x02,    // low five digits of the tick
  ZT_LOGC_THREAD = 0x04,  // shared or own buffer, with the thread identifier
  ZT_LOGC_LEVEL = 0x08,   // level tag
#if ZT_MEDIA_BUILD
  ZT_LOGC_MESSAGE = 0x10,
  ZT_LOGC_SOURCE = 0x20,  // " (file:line)"
  ZT_LOGC_FUNCTION = 0x40
#else
  ZT_LOGC_SOURCE = 0x10,  // " (file:line)"
  ZT_LOGC_FUNCTION = 0x20  // " @function"
#endif
};

// Output bits (setLogOutput).
enum {
  ZT_LOG_OUTPUT_SYSTEM = 0x1,  // ZT_log_out
  ZT_LOG_OUTPUT_FILE = 0x2     // the file logger
};

#if ZT_MEDIA_BUILD
typedef zt_s32 QXLogComposer;
#endif

class ZTLogger : public ZTSingletonFinalizer {
 public:
  // Bytes of a line buffer: 4 spare bytes (the file logger's marker goes there), then up to
  // kLineMax characters and the NUL.
  static const zt_u32 kSpare = 4;
  static const zt_u32 kLineMax = 511;
  static const zt_u32 kBufferSize = kSpare + kLineMax + 1;

  // Receives each line for output bit 0x2: buffer points at the 4 spare bytes, the text
  // (length len) follows them. Set by the file logger.
  typedef void (*FileSink)(char* buffer, zt_u32 len);

  static ZTLogger& getSingleton();

#if ZT_MEDIA_BUILD
  void composeLog(QXLogComposer flags) { m_flags.store(flags, std::memory_order_relaxed); }
  // Accepted only while not started; profile output writes nothing in this build.
  bool setProfileOutput(zt_s32 output);
  void timeProfile(zt_u32 id, const char* format, ...) __attribute__((format(printf, 3, 4)));
#else
  void structLog(zt_s32 flags) { m_flags.store(flags, std::memory_order_relaxed); }
  // A profile line, whatever the level: "(hh:mm:ss)[Ext:tid][PRO]message".
  void timeProfile(const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif
  zt_s32 getFlags() const { return m_flags.load(std::memory_order_relaxed); }
  // Lines below level are dropped; allowed at any time.
  void setLevel(zt_s32 level) { m_level.store(level, std::memory_order_relaxed); }
  zt_s32 getLevel() const { return m_level.load(std::memory_order_relaxed); }
  // Only while not started (false otherwise).
  bool setLogOutput(zt_s32 output);
  zt_s32 getLogOutput() const { return m_output.load(std::memory_order_relaxed); }

  bool start();
  // Stops writing lines. Safe while other threads log; registered threads keep their buffers
  // for the next start.
  void stop();
  bool isStarted() const { return m_started.load(std::memory_order_acquire); }

  // The calling thread gets (once) or gives back a line buffer of its own.
  void registerThread();
  void unregisterThread();

  void log(zt_s32 level, const char* file, zt_s32 line, const char* function, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

  // The registered thread's buffer, else the shared one; null when not started.
  char* findBuf(zt_u32 threadId);
  char* backTrace(char* text) { return text; }

  void setFileSink(FileSink sink) { m_fileSink.store(sink); }

 private:
  struct ThreadEntry;

  ZTLogger();
  ~ZTLogger();
  ZTLogger(const ZTLogger&) = delete;
  ZTLogger& operator=(const ZTLogger&) = delete;

  // Finds the caller's buffer; takes the shared-buffer lock when it is the shared one.
  char* acquireBuf(bool* shared);
  void releaseBuf(bool shared);
  void output(char* buffer, zt_s32 level);

  char* m_sharedBuf;
  std::atomic<zt_s32> m_flags;
  std::atomic<zt_s32> m_level;
  std::atomic<zt_s32> m_output;
#if ZT_MEDIA_BUILD
  zt_s32 m_profileOutput;
#endif
  zt_mutex m_tableLock;
  zt_mutex m_bufLock;
  bool m_locksReady;
  std::atomic<bool> m_started;
  ThreadEntry* m_threads;  // circular doubly linked, null when empty
  std::atomic<FileSink> m_fileSink;
};

// Log with the caller's file, line and function.
#define ZT_LOG(level, ...) ZTLogger::getSingleton().log((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define ZT_LOGV(...) ZT_LOG(ZT_LOG_VBS, __VA_ARGS__)
#define ZT_LOGD(...) ZT_LOG(ZT_LOG_DBG, __VA_ARGS__)
#define ZT_LOGI(...) ZT_LOG(ZT_LOG_INF, __VA_ARGS__)
#define ZT_LOGW(...) ZT_LOG(ZT_LOG_WRN, __VA_ARGS__)
#define ZT_LOGE(...) ZT_LOG(ZT_LOG_ERR, __VA_ARGS__)

#endif
