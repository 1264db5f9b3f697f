// Unpredictable bytes from the operating system's secure generator, for identifiers a peer
// must not guess (tags, Call-IDs, branches, nonces, keys). Any thread; not exported.
#ifndef QH_SECURERANDOM_H
#define QH_SECURERANDOM_H

#include <stdint.h>

// Fills len bytes; 0 on success, V_E_FAIL when the generator fails (buf is then unusable).
int QH_SecureRandom(void* buf, uint32_t len);

// Writes digits lower-case hexadecimal digits, each from its own four random bits, and a
// terminating NUL (out holds digits + 1 bytes); 0 on success, as QH_SecureRandom otherwise.
int QH_SecureHex(char* out, uint32_t digits);

#endif
