// Platform heap: plain blocks for the debug heap and the containers of the base library.
// Any thread. The D forms take the caller's position; allocation failures are reported
// under the tag "ZIDAZIZ" and the null block goes back to the caller.
#ifndef QH_MEMORY_H
#define QH_MEMORY_H

#include <stdint.h>

#include "QxExport.h"

QX_C_API void* QH_MemAlloc(uint32_t size);
QX_C_API void* QH_MemAllocD(uint32_t size, const char* file, int line);
QX_C_API void* QH_MemRealloc(void* block, uint32_t size);
QX_C_API void* QH_MemReallocD(void* block, uint32_t size, const char* file, int line);
// Zero-filled count * size bytes; a product beyond 32 bits is refused (null).
QX_C_API void* QH_MemCalloc(uint32_t count, uint32_t size);
QX_C_API void* QH_MemCallocD(uint32_t count, uint32_t size, const char* file, int line);
QX_C_API void QH_MemFree(void* block);
QX_C_API void QH_MemFreeD(void* block, const char* file, int line);
QX_C_API uint32_t QH_MemGetTotalSize(void);
QX_C_API uint32_t QH_MemGetTotalFreeSize(void);

// Shared memory is not available on this platform.
QX_C_API void* QH_MemAllocShared(const char* name, uint32_t size);
QX_C_API void* QH_MemGetSharedPtr(const char* name);
QX_C_API uint32_t QH_MemGetSharedSize(const char* name);
QX_C_API int QH_MemFreeShared(void* block);

#endif
