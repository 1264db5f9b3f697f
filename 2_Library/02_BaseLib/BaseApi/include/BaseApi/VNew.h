// Debug heap of the IMS side: every block records the size and the allocating file and line
// and ends in a guard word checked at release; the live total is kept per thread. While the
// trace level is not 0, blocks also join the live list that CheckLeak and CheckHeap walk (one
// lock around it); at level 0 allocation takes no lock. Safe from any thread.
#ifndef BASEAPI_VNEW_H
#define BASEAPI_VNEW_H

#include <stdint.h>

#include <new>
#include <type_traits>
#include <utility>

#include "QxExport.h"

// Word written behind every payload; a different word at release means an overrun.
constexpr uint32_t V_HEAP_GUARD = 0xDEADFACEu;

extern "C" {

// A block for size bytes recording file and line, or null (platform failure, or a size whose
// block would not fit in 32 bits).
void* V_AllocDbg(uint32_t size, const char* file, int line);
void* V_Alloc(uint32_t size);
// Releases the block of payload p, reporting the given position.
void V_FreeDbg(void* p, const char* file, int line);
// Releases the block of payload p, reporting the position last set by QH_SetFileLine on this
// thread.
void V_Free(void* p);
// Position of the next V_Free on the calling thread (the pointer is kept, not copied).
QX_API void QH_SetFileLine(const char* file, int line);

// Heap output (trace, leak and overrun reports): one debug-string line, cut at 1023 chars.
void VMemPool_Dmsg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"

// The heap's table of functions; one static instance.
struct IVMemAlloc {
  void* (*Alloc)(uint32_t size);
  void* (*AllocDbg)(uint32_t size, const char* file, int line);
  void (*Free)(void* p);
  void (*FreeDbg)(void* p, const char* file, int line);
  // 1 traces allocations that raise the peak, 2 every allocation and release, other levels
  // trace nothing; every level but 0 lists the blocks made while it is set.
  int (*SetLogLevel)(int level);
  int (*GetLogLevel)();
  // Writes the live total and the peak to the outputs that are not null; returns 1. At level
  // 0 the peak is followed only at these calls.
  int (*GetHeapSize)(int* total, int* peak);
  // Checks every listed live block's guard; true when one was damaged.
  bool (*CheckHeap)();
  // Lists every listed live block oldest first; true when a checked guard was damaged.
  bool (*CheckLeak)(bool checkGuards, int* count, int* size);
};

IVMemAlloc* IVMemAlloc_Get();

// Bytes of bookkeeping in front of every payload (20 on the 32-bit target, 32 on a 64-bit
// host so that payloads keep the platform's alignment).
uint32_t V_HeapHeaderSize();

// Region: while one is open on a thread, at trace level 0 and unless the platform heap is
// wrapped, the thread's small requests (up to 480 bytes) are cut one after another from shared
// blocks of 8 KB (at most four per region; then own blocks again). A slice has the header and
// guard of any block and is released with V_FreeDbg on any thread and at any level, also after
// the region is closed; the shared block goes back when its last slice does. The live total
// counts each shared block (8 KB) while it lives, not the slices' sizes. Slices never join the
// live list. Regions nest; the outermost close ends the cutting.
void V_HeapRegionOpen();
void V_HeapRegionClose();
// For checks: whether p's block is a slice of a shared block, and how many shared blocks live.
bool V_HeapInRegion(const void* p);
uint32_t V_HeapRegionsLive();

// Element blocks of Vector, never counted in the live total nor listed: a slice as above while
// a region cuts, else a block of QH_MemAllocD (given file and line) behind a small header.
// Payloads are aligned to V_HEAP_ELEMENT_ALIGN. V_FreeElements takes either kind, on any thread.
constexpr uint32_t V_HEAP_ELEMENT_ALIGN = sizeof(void*) == 4 ? 4u : 16u;
void* V_AllocElements(uint32_t bytes, const char* file, int line);
void V_FreeElements(void* p, const char* file, int line);

// Opens a region on the calling thread for the object's lifetime.
class VHeapRegion {
 public:
  VHeapRegion() { V_HeapRegionOpen(); }
  ~VHeapRegion() { V_HeapRegionClose(); }
  VHeapRegion(const VHeapRegion&) = delete;
  VHeapRegion& operator=(const VHeapRegion&) = delete;
};

// Construction in a debug-heap block: null (and no constructor call) when the heap has no
// block. Objects made this way are deleted with VDeleteDbg, or by Release for VRefObject.
template <class T, class... Args>
T* VNewDbg(const char* file, int line, Args&&... args) {
  void* p = V_AllocDbg(static_cast<uint32_t>(sizeof(T)), file, line);
  if (!p) return nullptr;
  return ::new (p) T(std::forward<Args>(args)...);
}

// Deletion at file(line): position recorded, destructor run, block released.
template <class T>
void VDeleteDbg(T* p, const char* file, int line) {
  if (!p) return;
  void* block;
  if constexpr (std::is_polymorphic<T>::value) {
    block = dynamic_cast<void*>(p);  // the whole object, also when p is a base view
  } else {
    block = p;
  }
  p->~T();
  V_FreeDbg(block, file, line);
}

// V_NEW(Type, args...) and V_DELETE(p) carry the calling statement's position.
#define V_NEW(T, ...) (::VNewDbg<T>(__FILE__, __LINE__, ##__VA_ARGS__))
#define V_DELETE(p) (::VDeleteDbg((p), __FILE__, __LINE__))

#endif
