// Files, threads and mutexes, time, the system log and the atomic counters of the platform
// layer. Sockets and the interface list are in ZTPlatformNet.cpp.
#include "ZTPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "ZTClockSeam.h"
#include "ZTLogger.h"
#include "ZTPlatformLog.h"
#include "android/log.h"

namespace {

void setErr(zt_s32* err, zt_s32 value) {
  if (err) *err = value;
}

// The fake clock of the test seam; the wall clock is read when none is installed.
std::atomic<bool> g_fakeClockOn{false};
std::atomic<zt_u64> g_fakeClockMs{0};
// How far the fake wall clock was stepped from the fake monotonic one.
std::atomic<int64_t> g_fakeWallStepMs{0};

// Microseconds since 1970: the fake clock when one is installed, else the wall clock.
// False when the clock cannot be read.
bool readClockUs(zt_u64* us) {
  if (g_fakeClockOn.load()) {
    *us = (g_fakeClockMs.load() + static_cast<zt_u64>(g_fakeWallStepMs.load())) * 1000u;
    return true;
  }
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return false;
  *us = static_cast<zt_u64>(tv.tv_sec) * 1000000u + static_cast<zt_u64>(tv.tv_usec);
  return true;
}

zt_ret fillTimeInfo(const struct tm& t, zt_time_info* info, bool withMillisecond) {
  info->year = static_cast<zt_u16>(t.tm_year + 1900);
  info->month = static_cast<zt_u16>(t.tm_mon + 1);
  info->day = static_cast<zt_u16>(t.tm_mday);
  info->dayOfWeek = static_cast<zt_u16>(t.tm_wday);
  info->hour = static_cast<zt_u16>(t.tm_hour);
  info->minute = static_cast<zt_u16>(t.tm_min);
  info->second = static_cast<zt_u16>(t.tm_sec);
  if (withMillisecond) info->millisecond = 0;
  return ZT_RET_OK;
}

}  // namespace

void ZTPalLogFailure(const char* fixedText, int errnum) {
  // A failed call is its caller's to judge (a bind tried on a port that is taken): these are
  // debug lines and keep to the runtime's level, none when it asks for warnings and errors.
  if (ZTLogger::getSingleton().getLevel() > ZT_LOG_DBG) return;
  char text[256];
  // GNU strerror_r: returns the text, which may or may not be in our buffer.
  const char* msg = strerror_r(errnum, text, sizeof text);
  ZT_log_out(fixedText, 0);
  ZT_log_out(msg ? msg : "", 0);
}

void ZTFakeClockInstall(zt_u64 startMs) {
  g_fakeClockMs.store(startMs);
  g_fakeWallStepMs.store(0);
  g_fakeClockOn.store(true);
}

void ZTFakeClockAdvance(zt_u64 ms) { g_fakeClockMs.fetch_add(ms); }

void ZTFakeClockStepWall(int64_t ms) { g_fakeWallStepMs.fetch_add(ms); }

void ZTFakeClockRemove() { g_fakeClockOn.store(false); }

bool ZTFakeClockInstalled() { return g_fakeClockOn.load(); }

// ---- Files

namespace {

const mode_t kOwnerOnly = 0600;

// fopen(path, the mode's text), a file it creates made with the given permissions.
FILE* OpenFile(const char* path, zt_s32 mode, zt_s32* err, mode_t permissions) {
  static const char* const kModes[] = {"rb", "wb", "w+b", "ab"};
  static const int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC,
                               O_WRONLY | O_CREAT | O_APPEND};
  if (!path || !*path || mode < ZT_FILE_READ || mode > ZT_FILE_APPEND) {
    setErr(err, ZT_RET_INVALID_ARG);
    return nullptr;
  }
  int fd = open(path, kFlags[mode - 1], permissions);
  // A private file written to is its owner's alone, also one an earlier run left readable.
  if (fd >= 0 && permissions == kOwnerOnly && mode != ZT_FILE_READ && fchmod(fd, kOwnerOnly) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    fd = -1;
  }
  FILE* f = fd < 0 ? nullptr : fdopen(fd, kModes[mode - 1]);
  if (!f && fd >= 0) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  if (!f) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fopen fail: "), errno);
    setErr(err, ZT_RET_FAIL);
    return nullptr;
  }
  setErr(err, ZT_RET_OK);
  return f;
}

}  // namespace

extern "C" FILE* ZT_file_open(const char* path, zt_s32 mode, zt_s32* err) {
  return OpenFile(path, mode, err, 0666);
}

FILE* ZTFileOpenPrivate(const char* path, zt_s32 mode, zt_s32* err) {
  return OpenFile(path, mode, err, kOwnerOnly);
}

extern "C" zt_u32 ZT_file_read(void* buf, zt_u32 len, FILE* handle, zt_s32* err) {
  if (!buf || len == 0) {
    setErr(err, ZT_RET_INVALID_ARG);
    return 0;
  }
  if (!handle) {
    setErr(err, ZT_RET_NO_OBJECT);
    return 0;
  }
  if (feof(handle)) {
    setErr(err, ZT_RET_EOF);
    return 0;
  }
  errno = 0;
  size_t got = fread(buf, 1, len, handle);
  if (got == 0) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fread fail: "), errno);
    setErr(err, ZT_RET_FAIL);
    return 0;
  }
  setErr(err, ZT_RET_OK);
  return static_cast<zt_u32>(got);
}

extern "C" zt_u32 ZT_file_write(const void* data, zt_u32 len, FILE* handle, zt_s32* err) {
  if (!data || len == 0) {
    setErr(err, ZT_RET_INVALID_ARG);
    return 0;
  }
  if (!handle) {
    setErr(err, ZT_RET_NO_OBJECT);
    return 0;
  }
  size_t put = fwrite(data, 1, len, handle);
  if (put < len) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fwrite fail: "), errno);
    setErr(err, ZT_RET_FAIL);
    return static_cast<zt_u32>(put);
  }
  setErr(err, ZT_RET_OK);
  return static_cast<zt_u32>(put);
}

extern "C" zt_ret ZT_file_seek(FILE* handle, zt_s32 offset, zt_s32 origin) {
  if (origin < SEEK_SET || origin > SEEK_END) return ZT_RET_INVALID_ARG;
  if (!handle) return ZT_RET_NO_OBJECT;
  if (fseek(handle, offset, origin) != 0) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fseek fail: "), errno);
    return ZT_RET_FAIL;
  }
  return ZT_RET_OK;
}

extern "C" zt_s32 ZT_file_tell(FILE* handle) {
  if (!handle) return ZT_RET_NO_OBJECT;
  long pos = ftell(handle);
  if (pos < 0) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("ftell fail: "), errno);
    return ZT_RET_FAIL;
  }
  return static_cast<zt_s32>(pos);
}

extern "C" zt_ret ZT_file_flush(FILE* handle) {
  if (!handle) return ZT_RET_NO_OBJECT;
  if (fflush(handle) != 0) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fflush fail: "), errno);
    return ZT_RET_FAIL;
  }
  return ZT_RET_OK;
}

extern "C" zt_ret ZT_file_close(FILE* handle) {
  if (!handle) return ZT_RET_NO_OBJECT;
  if (fclose(handle) != 0) {
    ZTPalLogFailure(ZT_RT_PAL_TEXT("fclose fail: "), errno);
    return ZT_RET_FAIL;
  }
  return ZT_RET_OK;
}

// ---- Threads and mutexes

extern "C" zt_ret ZT_thread_mutex_init(zt_s32 recursive, zt_mutex* mutex) {
  if (!mutex) return ZT_RET_INVALID_ARG;
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return ZT_RET_FAIL;
  int rc = pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
  if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_mutex_lock(zt_mutex* mutex) {
  if (!mutex) return ZT_RET_INVALID_ARG;
  return pthread_mutex_lock(mutex) == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_mutex_unlock(zt_mutex* mutex) {
  if (!mutex) return ZT_RET_INVALID_ARG;
  return pthread_mutex_unlock(mutex) == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_mutex_destroy(zt_mutex* mutex) {
  if (!mutex) return ZT_RET_INVALID_ARG;
  return pthread_mutex_destroy(mutex) == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_create(zt_s32 policy, zt_thread_entry entry, void* arg, zt_thread* handle) {
  if (!entry || !handle) return ZT_RET_INVALID_ARG;
  int rc;
  if (policy == 1) {
    rc = pthread_create(handle, nullptr, entry, arg);
  } else {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return ZT_RET_FAIL;
    if (policy == 2) {
      // A policy only takes effect with explicit scheduling (inherited is the default).
      struct sched_param param;
      memset(&param, 0, sizeof param);
      param.sched_priority = sched_get_priority_min(SCHED_RR);
      pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
      pthread_attr_setschedpolicy(&attr, SCHED_RR);
      pthread_attr_setschedparam(&attr, &param);
    } else {
      pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    }
    rc = pthread_create(handle, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    // EPERM: the process may not use round-robin scheduling.
    if (rc != 0) ZTPalLogFailure(ZT_RT_PAL_TEXT("pthread_create fail: "), rc);
  }
  return rc == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_join(zt_thread handle, void** result) {
  return pthread_join(handle, result) == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_ret ZT_thread_detach(zt_thread handle) {
  return pthread_detach(handle) == 0 ? ZT_RET_OK : ZT_RET_FAIL;
}

extern "C" zt_u32 ZT_thread_gettid(void) { return static_cast<zt_u32>(syscall(SYS_gettid)); }

// ---- Time and log

extern "C" zt_u64 ZT_time_gettick(void) {
  zt_u64 us;
  if (!readClockUs(&us)) return 0;
  return us / 1000u;
}

zt_u64 ZTMonotonicTick() {
  if (g_fakeClockOn.load()) return g_fakeClockMs.load();
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<zt_u64>(ts.tv_sec) * 1000u + static_cast<zt_u64>(ts.tv_nsec) / 1000000u;
}

extern "C" zt_ret ZT_time_getlocal(zt_time_info* info) {
  if (!info) return ZT_RET_INVALID_ARG;
  time_t now = time(nullptr);
  struct tm t;
  if (!localtime_r(&now, &t)) return ZT_RET_FAIL;
  return fillTimeInfo(t, info, true);
}

extern "C" zt_ret ZT_time_getutc(zt_time_info* info) {
  if (!info) return ZT_RET_INVALID_ARG;
  time_t now = time(nullptr);
  struct tm t;
  if (!gmtime_r(&now, &t)) return ZT_RET_FAIL;
  // The media engine's copy leaves the millisecond field as it was.
  return fillTimeInfo(t, info, !ZT_MEDIA_BUILD);
}

#if !ZT_MEDIA_BUILD
extern "C" zt_u32 ZT_time_getNtp(zt_u32* seconds, zt_u32* fraction) {
  zt_u64 us = 0;
  readClockUs(&us);
  // 2208988800 s from 1900 to 1970; the sum wraps modulo 2^32 as the NTP era does.
  zt_u32 sec = static_cast<zt_u32>(us / 1000000u + 2208988800ull);
  zt_u32 frac = static_cast<zt_u32>(((us % 1000000u) << 32) / 1000000u);
  if (seconds) *seconds = sec;
  if (fraction) *fraction = frac;
  return frac;
}

extern "C" void ZT_time_msleep(zt_u32 ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
#endif

extern "C" void ZT_log_out(const char* text, zt_s32 flag) { ZTLogOutAt(ANDROID_LOG_DEBUG, text); }

void ZTLogOutAt(int priority, const char* text) {
  __android_log_print(priority, ZT_RT_LOG_TAG, "%s", text ? text : "");
}

// ---- Atomic counters

extern "C" zt_s32 ZT_atomic_inc(zt_s32* value) { return __atomic_fetch_add(value, 1, __ATOMIC_ACQ_REL); }

extern "C" zt_s32 ZT_atomic_dec(zt_s32* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_ACQ_REL); }
