#include "QH_Log.h"

#include <errno.h>
#include <stdarg.h>

#include "android/log.h"

namespace qhpal {

void Log(int prio, const char* fmt, ...) {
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
