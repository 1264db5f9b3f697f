// For the heap's own checks: released blocks kept on the calling thread's record for reuse.
#ifndef BASEAPI_VNEW_VHEAPKEPT_H
#define BASEAPI_VNEW_VHEAPKEPT_H

#include <stdint.h>

// Bytes of the C heap blocks waiting in the calling thread's record (0 where no block is kept:
// under the address and thread checkers).
uint32_t V_HeapKeptBytes();

#endif
