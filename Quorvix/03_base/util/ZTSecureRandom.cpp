#include "ZTSecureRandom.h"

#include <errno.h>
#include <sys/random.h>

bool ZTSecureRandom(void* buf, zt_u32 len) {
  if (!buf) return len == 0;
  unsigned char* p = static_cast<unsigned char*>(buf);
  zt_u32 done = 0;
  while (done < len) {
    ssize_t n = getrandom(p + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<zt_u32>(n);
  }
  return true;
}
