#include "QH_Memory.h"

#include <stdlib.h>

#include "android/log.h"

namespace {

// The position the assertion lines name: this source file as the tree knows it.
constexpr const char* kSourcePath = "2_Library/01_PAL/Android/QH_Memory.cpp";

// A failed allocation (or a free of null) is reported and the caller gets what the heap gave.
void Check(bool ok, const char* exp, int line) {
  if (!ok) __android_log_print(ANDROID_LOG_ERROR, "ZIDAZIZ", "<ASSERT> exp:%s, %s(%d)", exp, kSourcePath, line);
}

void* Calloc(uint32_t count, uint32_t size) {
  // Sizes are 32 bits wide on the target; a product beyond that is refused, never cut.
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (bytes > UINT32_MAX) return nullptr;
  return calloc(count, size);
}

}  // namespace

QX_C_API void* QH_MemAlloc(uint32_t size) {
  void* p = malloc(size);
  Check(p != nullptr, "p != NULL", __LINE__);
  return p;
}

QX_C_API void* QH_MemAllocD(uint32_t size, const char* file, int line) {
  void* p = malloc(size);
  Check(p != nullptr, "p != NULL", __LINE__);
  return p;
}

QX_C_API void* QH_MemRealloc(void* block, uint32_t size) {
  void* newp = realloc(block, size);
  Check(newp != nullptr, "newp != NULL", __LINE__);
  return newp;
}

QX_C_API void* QH_MemReallocD(void* block, uint32_t size, const char* file, int line) {
  void* newp = realloc(block, size);
  Check(newp != nullptr, "newp != NULL", __LINE__);
  return newp;
}

QX_C_API void* QH_MemCalloc(uint32_t count, uint32_t size) {
  void* p = Calloc(count, size);
  Check(p != nullptr, "p != NULL", __LINE__);
  return p;
}

QX_C_API void* QH_MemCallocD(uint32_t count, uint32_t size, const char* file, int line) {
  void* p = Calloc(count, size);
  Check(p != nullptr, "p != NULL", __LINE__);
  return p;
}

QX_C_API void QH_MemFree(void* block) {
  Check(block != nullptr, "p != NULL", __LINE__);
  free(block);
}

QX_C_API void QH_MemFreeD(void* block, const char* file, int line) {
  Check(block != nullptr, "p != NULL", __LINE__);
  free(block);
}

QX_C_API uint32_t QH_MemGetTotalSize(void) { return 0; }

QX_C_API uint32_t QH_MemGetTotalFreeSize(void) { return 0; }

QX_C_API void* QH_MemAllocShared(const char* name, uint32_t size) { return nullptr; }

QX_C_API void* QH_MemGetSharedPtr(const char* name) { return nullptr; }

QX_C_API uint32_t QH_MemGetSharedSize(const char* name) { return 0; }

QX_C_API int QH_MemFreeShared(void* block) { return 0; }
