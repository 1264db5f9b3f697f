#include "QH_SecureRandom.h"

#include <errno.h>
#include <sys/random.h>

#include "QH_Types.h"

int QH_SecureRandom(void* buf, uint32_t len) {
  if (buf == nullptr && len != 0) return V_E_BADPARAM;
  uint8_t* p = static_cast<uint8_t*>(buf);
  uint32_t done = 0;
  while (done < len) {
    // Blocks only until the kernel's pool is first seeded; a signal or a large request may
    // give fewer bytes than asked for.
    ssize_t n = getrandom(p + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return V_E_FAIL;
    }
    done += static_cast<uint32_t>(n);
  }
  return V_E_SUCCESS;
}
