// The debug heap's paths for requests of some 500 bytes and more (a written packet's block):
// shorter ways for a block of up to 2 KB that waits in, or goes back to, the calling thread's
// kept blocks. The same blocks, answers and counts as V_AllocDbg and V_FreeDbg, which serve
// every other case (smaller requests too); V_FreeLargeDbg takes any block of the heap.
#ifndef BASEAPI_VNEWLARGE_H
#define BASEAPI_VNEWLARGE_H

#include <stdint.h>

extern "C" {

void* V_AllocLargeDbg(uint32_t size, const char* file, int line);
void V_FreeLargeDbg(void* p, const char* file, int line);

}  // extern "C"

#endif
