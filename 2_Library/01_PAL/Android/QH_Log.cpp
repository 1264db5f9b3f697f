#include "QH_Log.h"

#include <errno.h>
#include <stdarg.h>

#include <atomic>

#include "QH_Internal.h"
#include "android/log.h"

namespace {

// The lowest priority written; the process logger's level sets it (all by default).
std::atomic<int> g_minPriority{qhpal::kVerbose};

}  // namespace

void QH_LogSetMinPriority(int prio) { g_minPriority.store(prio, std::memory_order_relaxed); }

namespace qhpal {

void Log(int prio, const char* fmt, ...) {
  if (prio < g_minPriority.load(std::memory_order_relaxed)) return;
  int saved = errno;
  va_list ap;
  va_start(ap, fmt);
  __android_log_vprint(prio, kTag, fmt, ap);
  va_end(ap);
  errno = saved;
}

int InvalidParam(const char* name, int32_t value, const char* exp, int ret) {
  Log(kError, "[ERROR] invalid param:%s, value:%d(0x%x), exp:%s, ret:%d", name, value,
      static_cast<uint32_t>(value), exp, ret);
  return ret;
}

}  // namespace qhpal
