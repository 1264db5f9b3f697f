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

int QH_SecureHex(char* out, uint32_t digits) {
  if (out == nullptr) return V_E_BADPARAM;
  static const char kHex[] = "0123456789abcdef";
  uint8_t random[32];
  uint32_t done = 0;
  while (done < digits) {
    uint32_t chunk = digits - done < 2u * sizeof random ? digits - done : 2u * sizeof random;
    int rc = QH_SecureRandom(random, (chunk + 1) / 2);
    if (rc != V_E_SUCCESS) return rc;
    for (uint32_t i = 0; i < chunk; ++i) {
      uint8_t b = random[i / 2];
      out[done + i] = kHex[(i % 2) ? (b & 0x0F) : (b >> 4)];
    }
    done += chunk;
  }
  out[digits] = '\0';
  return V_E_SUCCESS;
}
