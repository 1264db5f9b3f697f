// Bytes from the operating system's secure generator, for every identifier a peer must not
// guess (transaction ids, credentials, keys). Any thread.
#ifndef ZT_SECURE_RANDOM_H
#define ZT_SECURE_RANDOM_H

#include "ZTTypes.h"

// Fills len bytes; false (buffer contents undefined) when the generator fails.
bool ZTSecureRandom(void* buf, zt_u32 len);

#endif
