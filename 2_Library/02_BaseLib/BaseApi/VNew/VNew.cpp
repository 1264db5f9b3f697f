#include "BaseApi/VNew.h"
#include "BaseApi/VNewLarge.h"
#include "VHeapKept.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <new>

#include "BaseApi/VAssert.h"
#include "QH_Memory.h"
#include "QH_System.h"
#include "QH_Types.h"

namespace {

// Bookkeeping in front of each payload. The two 32-bit fields come first so the header is 20
// bytes on the 32-bit target and 32 on a 64-bit host (payload alignment of the platform heap).
struct BlockHeader {
  int32_t size;  // requested size
  int32_t line;  // allocating line
  BlockHeader* next;
  BlockHeader* prev;
  const char* file;  // allocating file (the caller's string)
};

constexpr uint32_t kHeaderSize = sizeof(BlockHeader);

// A free reads its block's next link without the lock while a neighbour's unlisting may rewrite
// it (always to another non-null link), so the link is written and read atomically.
inline void SetNext(BlockHeader* b, BlockHeader* next) {
  __atomic_store_n(&b->next, next, __ATOMIC_RELAXED);
}
inline bool IsListed(BlockHeader* b) {
  return __atomic_load_n(&b->next, __ATOMIC_RELAXED) != nullptr;
}
static_assert(sizeof(void*) != 4 || kHeaderSize == 20, "20-byte header on the 32-bit target");
static_assert(kHeaderSize % alignof(max_align_t) == 0 || sizeof(void*) == 4,
              "payloads keep the platform heap's alignment");

// Largest request whose block (header, payload rounded up to 4, guard) still fits in 32 bits
// and whose size fits the signed field of the header.
constexpr uint32_t kMaxRequest = 0x7FFFFFFFu - kHeaderSize - 7u;

// Live list (circular, static head, oldest first from the head) and peak, under one lock.
// Blocks join the list only while the trace level is not 0 (levels 1 and 2 trace, any other
// level lists without tracing): at level 0 an allocation takes no lock and touches no shared
// line, only its thread's own counter. A block made at level 0 has no list links (next null).
BlockHeader g_head = {0, 0, &g_head, &g_head, nullptr};
int32_t g_peak = 0;
std::atomic<int32_t> g_logLevel{0};
// Zero while the fast paths may serve: one bit a level other than 0, one a wrapped platform
// allocator (tests), so the hot paths test one word. High bits, so that or-ed with a request
// size the word fails a size bound, and or-ed with a guard's difference a zero test.
constexpr int32_t kSlowLevel = 1 << 29;
constexpr int32_t kSlowWrapped = 1 << 30;
std::atomic<int32_t> g_slow{0};
inline uint32_t Slow() { return static_cast<uint32_t>(g_slow.load(std::memory_order_relaxed)); }
std::mutex g_heapLock;

// Live bytes, counted per thread: each thread adds and subtracts on its own record (a block
// freed by another thread than its maker moves bytes between records, the sum stays right).
// Records are never freed; a thread's record is handed to a later thread once it ends, its
// count kept in the sum.
// One cache line each, so two threads' counts never share one.
// Released blocks of up to 2 KB are kept on their releasing thread's record, by block size
// (16-byte steps up to 512 bytes, 128-byte steps above), and handed out again before the C heap
// is asked: a parsed message makes and drops some 150 blocks, more of one size than the C heap's
// own per-thread cache keeps, and a written packet one block of some 600 bytes. Not under the
// address and thread checkers, which must see every block go back to the C heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_HEAP_KEEPS_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_HEAP_KEEPS_BLOCKS 0
#endif
#endif
#ifndef QX_HEAP_KEEPS_BLOCKS
#define QX_HEAP_KEEPS_BLOCKS 1
#endif
// Sizes include header and guard. Small classes: 16-byte steps up to 512 bytes; large ones:
// 128-byte steps up to 2 KB, kept only a few deep under a byte bound per thread, so a thread
// that goes idle holds little.
constexpr uint32_t kSmallClasses = 32;
constexpr uint32_t kSmallMaxBytes = kSmallClasses * 16;
constexpr uint32_t kKeptMaxBytes = 2048;
constexpr uint32_t kLargeStep = 128;
constexpr uint32_t kKeptClasses = kSmallClasses + (kKeptMaxBytes - kSmallMaxBytes) / kLargeStep;
#if QX_HEAP_KEEPS_BLOCKS
// At most about 8 KB of one small class per thread (16 to 128 blocks).
constexpr uint16_t kKeptDepth[kSmallClasses + 1] = {
    0,  128, 128, 128, 128, 102, 85, 73, 64, 56, 51, 46, 42, 39, 36, 34, 32,
    30, 28,  26,  25,  24,  23,  22, 21, 20, 19, 18, 18, 17, 17, 16, 16};
constexpr uint16_t kLargeDepth = 4;
constexpr uint32_t kLargeKeptBudget = 16384;
constexpr uint32_t ClassOf(uint32_t bytes) { return (bytes + 15u) >> 4; }
constexpr uint32_t LargeClassOf(uint32_t bytes) {
  return kSmallClasses + (bytes - kSmallMaxBytes + kLargeStep - 1u) / kLargeStep;
}
constexpr uint32_t AnyClassOf(uint32_t bytes) {
  return bytes <= kSmallMaxBytes ? ClassOf(bytes) : LargeClassOf(bytes);
}
// The C heap block of a class: its largest size.
constexpr uint32_t ClassBytes(uint32_t cls) {
  return cls <= kSmallClasses ? cls << 4 : kSmallMaxBytes + (cls - kSmallClasses) * kLargeStep;
}
static_assert(LargeClassOf(kKeptMaxBytes) == kKeptClasses, "the last class ends at 2 KB");
// The prev link of a block that may be kept (made in its class's full size). A large block has
// its own mark, so the hot release path of small blocks tests nothing more.
char g_keptMark;
char g_keptLargeMark;
inline BlockHeader* KeptMark() { return reinterpret_cast<BlockHeader*>(&g_keptMark); }
inline BlockHeader* KeptLargeMark() { return reinterpret_cast<BlockHeader*>(&g_keptLargeMark); }
inline BlockHeader* MarkOf(uint32_t cls) {
  return cls <= kSmallClasses ? KeptMark() : KeptLargeMark();
}
#endif
// The prev link of a block waiting in a thread's record (its size reads 0, its file field links
// the next one): a second release of it is refused rather than handed to the C heap.
char g_keptIdleMark;
inline BlockHeader* KeptIdleMark() { return reinterpret_cast<BlockHeader*>(&g_keptIdleMark); }

// A shared block of a region (see Regions below), its slices following the count.
struct alignas(16) Region {
  std::atomic<int32_t> count;
};
// "No block" in a record: never the block of a slice.
Region g_noRegion;
constexpr Region* NoRegion() { return &g_noRegion; }

struct IdleTag {};

// Releases of slices of one block added up on a thread, not yet given to its count.
struct Pending {
  Region* region = NoRegion();
  int32_t count = 0;
};

struct alignas(64) ThreadCount {
  constexpr ThreadCount() = default;
  // The record a thread reads before it has its own: nothing is cut from it or kept in it, so
  // the hot paths need no test for a missing record.
  constexpr explicit ThreadCount(IdleTag) {
    for (uint16_t& n : keptCount) n = UINT16_MAX;
  }
  std::atomic<int32_t> live{0};
  std::atomic<bool> inUse{true};
  ThreadCount* next = nullptr;
  // Owner thread only. The open shared block: slices are cut at regionAt (at and end are 0 while
  // none is open); regionOut counts the slices cut minus those this thread released.
  uintptr_t regionAt = 0;
  uintptr_t regionEnd = 0;
  Region* region = NoRegion();
  int32_t regionOut = 0;
  // Two blocks' added-up releases: a message's release goes back and forth between its own
  // block (first, from its region's close) and an older one (a header the parser kept).
  Pending pend[2];
  Region* spareRegion = nullptr;
  uint16_t regionDepth = 0;
  uint16_t regionTaken = 0;  // shared blocks the open region took
  bool regionCutting = false;  // a region is open and has not taken its share
  // Owner thread only; a record handed to a later thread brings its blocks along.
  void* kept[kKeptClasses + 1] = {};
  uint16_t keptCount[kKeptClasses + 1] = {};
  uint32_t keptLargeBytes = 0;  // waiting in the large classes
};
std::atomic<ThreadCount*> g_counts{nullptr};

ThreadCount* ClaimCount() {
  for (ThreadCount* c = g_counts.load(std::memory_order_acquire); c; c = c->next) {
    bool idle = false;
    if (c->inUse.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return c;
  }
  // The platform heap directly: the counters are not blocks of this heap.
  void* room = aligned_alloc(alignof(ThreadCount), sizeof(ThreadCount));
  if (!room) return nullptr;
  auto* made = new (room) ThreadCount();
  ThreadCount* head = g_counts.load(std::memory_order_relaxed);
  do {
    made->next = head;
  } while (!g_counts.compare_exchange_weak(head, made, std::memory_order_release,
                                           std::memory_order_relaxed));
  return made;
}

// A shared record for threads whose own cannot be had (no memory) or is already given back.
ThreadCount g_sharedCount;

// Read by the hot paths until the thread has its own record; never written.
ThreadCount g_idleCount{IdleTag{}};
inline ThreadCount* Idle() { return &g_idleCount; }

// The calling thread's record: a plain thread-local pointer (no initialisation guard on the
// hot path), claimed on first use; the holder, made only then, gives it back at thread end.
thread_local ThreadCount* t_count = &g_idleCount;
thread_local bool t_countDone = false;

// The calling thread's own record, or null while it has none.
inline ThreadCount* Mine() {
  ThreadCount* c = t_count;
  return c == Idle() ? nullptr : c;
}

void EndRegion(ThreadCount* c);

struct ThreadCountHolder {
  ~ThreadCountHolder() {
    if (ThreadCount* c = Mine()) {
      EndRegion(c);  // its open region, added-up releases and spare block
      c->inUse.store(false, std::memory_order_release);
    }
    t_count = Idle();
    t_countDone = true;
  }
};

ThreadCount* SlowCount() {
  if (t_countDone) return nullptr;  // the thread is ending: the shared record serves
  static thread_local ThreadCountHolder holder;
  (void)holder;
  ThreadCount* c = ClaimCount();
  t_count = c ? c : Idle();
  return c;
}

int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Only the owning thread writes its record: a plain load and store, no locked instruction.
inline __attribute__((always_inline)) void CountBytes(int32_t delta) {
  ThreadCount* c = Mine();
  if (__builtin_expect(c == nullptr, 0)) c = SlowCount();
  if (c) {
    c->live.store(Add32(c->live.load(std::memory_order_relaxed), delta), std::memory_order_relaxed);
  } else {
    g_sharedCount.live.fetch_add(delta, std::memory_order_relaxed);
  }
}

// The live total: exact while no other thread allocates.
int32_t LiveTotal() {
  int32_t total = g_sharedCount.live.load(std::memory_order_relaxed);
  for (ThreadCount* c = g_counts.load(std::memory_order_acquire); c; c = c->next) {
    total = Add32(total, c->live.load(std::memory_order_relaxed));
  }
  return total;
}

// Release position recorded by QH_SetFileLine, per thread so that two threads releasing at
// once keep their own.
thread_local const char* t_pendingFile = nullptr;
thread_local int t_pendingLine = 0;

std::mutex g_msgLock;
char g_msgBuffer[1024];

const char* ShortName(const char* file) {
  if (!file) return "null";
  const char* p = strrchr(file, '\\');
  if (!p) p = strrchr(file, '/');
  return p ? p + 1 : file;
}


unsigned char* GuardOf(BlockHeader* b) {
  uint32_t padded = (static_cast<uint32_t>(b->size) + 3u) & ~3u;
  return reinterpret_cast<unsigned char*>(b) + kHeaderSize + padded;
}

__attribute__((noinline, cold)) void ReportGuard(BlockHeader* b, const char* name,
                                                unsigned char* at, uint32_t word);

// True when the block's guard word was damaged (and reported under name).
inline __attribute__((always_inline)) bool GuardDamaged(BlockHeader* b, const char* name) {
  unsigned char* at = GuardOf(b);
  uint32_t word;
  memcpy(&word, at, sizeof word);
  if (__builtin_expect(word == V_HEAP_GUARD, 1)) return false;
  ReportGuard(b, name, at, word);
  return true;
}

void ReportGuard(BlockHeader* b, const char* name, unsigned char* at, uint32_t word) {
  VMemPool_Dmsg(
      "[*] ERROR: %s() Buffer Overflow at 0x%x, 0x%x must be 0x%x\n    allocated at 0x%x, "
      "%s(%d)\n",
      name, QH_PtrWord(at), word, V_HEAP_GUARD, QH_PtrWord(b), ShortName(b->file), b->line);
}

int SetLogLevel(int level) {
  std::lock_guard<std::mutex> g(g_heapLock);
  g_logLevel.store(level, std::memory_order_relaxed);
  int32_t wrapped = g_slow.load(std::memory_order_relaxed) & kSlowWrapped;
  g_slow.store(wrapped | (level != 0 ? kSlowLevel : 0), std::memory_order_relaxed);
  return level;
}

int GetLogLevel() { return g_logLevel.load(std::memory_order_relaxed); }

int GetHeapSize(int* total, int* peak) {
  std::lock_guard<std::mutex> g(g_heapLock);
  // At level 0 the peak is not followed on every allocation: it is at least the total seen.
  int32_t live = LiveTotal();
  if (live > g_peak) g_peak = live;
  if (total) *total = live;
  if (peak) *peak = g_peak;
  return 1;
}

bool CheckHeap() {
  std::lock_guard<std::mutex> g(g_heapLock);
  if (g_head.next == &g_head) return false;
  VMemPool_Dmsg("[$] Check Buffer Overflow...\n");
  bool damaged = false;
  for (BlockHeader* b = g_head.next; b != &g_head; b = b->next) {
    if (GuardDamaged(b, "QH_CheckHeap")) damaged = true;
  }
  VMemPool_Dmsg("[$] Finish\n");
  return damaged;
}

bool CheckLeak(bool checkGuards, int* count, int* size) {
  std::lock_guard<std::mutex> g(g_heapLock);
  if (g_head.next == &g_head) return false;
  VMemPool_Dmsg("[#] Traverse Allocated Memory Blocks...\n");
  bool damaged = false;
  int blocks = 0;
  int32_t bytes = 0;
  for (BlockHeader* b = g_head.next; b != &g_head; b = b->next) {
    VMemPool_Dmsg("[#] 0x%x, size:%d, %s(%d)\n", QH_PtrWord(b), b->size, ShortName(b->file), b->line);
    if (checkGuards && GuardDamaged(b, "QH_CheckLeak")) damaged = true;
    ++blocks;
    bytes = Add32(bytes, b->size);
  }
  if (count) *count = blocks;
  if (size) *size = bytes;
  VMemPool_Dmsg("[#] Finish, total %d blocks alive, total size:%d\n", blocks, bytes);
  return damaged;
}

IVMemAlloc g_memAlloc = {V_Alloc,     V_AllocDbg,  V_Free,    V_FreeDbg, SetLogLevel,
                         GetLogLevel, GetHeapSize, CheckHeap, CheckLeak};

}  // namespace

// Tests wrap the platform allocator at link time (--wrap) to make an allocation fail or to look
// at released blocks. Where no wrap is linked in, these stay null and the fast paths below call
// the C heap directly, saving the platform layer's extra call on every block.
extern "C" void* __wrap_QH_MemAllocD(uint32_t size, const char* file, int line)
    __attribute__((weak));
extern "C" void __wrap_QH_MemFreeD(void* block, const char* file, int line)
    __attribute__((weak));

namespace {

// Blocks made before this runs (other files' static set-up) skip a wrap; a wrap only acts on
// what a test asks of it later.
struct WrapProbe {
  WrapProbe() {
    if (__wrap_QH_MemAllocD != nullptr || __wrap_QH_MemFreeD != nullptr) {
      g_slow.fetch_or(kSlowWrapped, std::memory_order_relaxed);
    }
  }
} g_wrapProbe;

__attribute__((noinline, cold)) void* RefuseBlock(uint32_t size, const char* file, int line) {
  VMemPool_Dmsg("Out of Memory. size:%d, %s(%d)\n", static_cast<int>(size), file ? file : "null",
                line);
  return nullptr;
}

// A new block joins the list (trace levels), with its trace line.
__attribute__((noinline)) void ListBlock(BlockHeader* b, const char* file, int line) {
  std::lock_guard<std::mutex> g(g_heapLock);
  int level = g_logLevel.load(std::memory_order_relaxed);
  if (level == 0) {  // the level changed meanwhile: the block stays out of the list
    SetNext(b, nullptr);
    b->prev = nullptr;
    return;
  }
  int32_t total = LiveTotal();
  bool trace = level == 2;
  if (total > g_peak) {
    g_peak = total;
    if (level == 1) trace = true;
  }
  SetNext(b, &g_head);
  b->prev = g_head.prev;
  SetNext(g_head.prev, b);
  g_head.prev = b;
  if (trace) {
    VMemPool_Dmsg("[+] 0x%08x, total: %d(%dKB), max: %d(%dKB), size:%d, %s(%d)\n", QH_PtrWord(b),
                  total, total / 1024, g_peak, g_peak / 1024, b->size, ShortName(file), line);
  }
}

// A listed block leaves the list, or any block is released while every release is traced.
__attribute__((noinline)) void UnlistBlock(BlockHeader* b, int32_t size, const char* file,
                                           int line) {
  std::lock_guard<std::mutex> g(g_heapLock);
  int32_t total = LiveTotal();
  V_ASSERT(total >= 0);
  if (b->next) {
    SetNext(b->prev, b->next);
    b->next->prev = b->prev;
  }
  GuardDamaged(b, "QH_DoFreeDbg");
  if (g_logLevel.load(std::memory_order_relaxed) == 2) {
    VMemPool_Dmsg("[-] 0x%08x, total: %d(%dKB), max: %d(%dKB), size:%d, %s(%d)\n", QH_PtrWord(b),
                  total, total / 1024, g_peak, g_peak / 1024, size, ShortName(file), line);
  }
}

// Every allocation that leaves the fast path: the platform layer, the list, the first block of
// a thread, refusals.
__attribute__((noinline)) void* AllocFull(uint32_t size, const char* file, int line) {
  // A request whose rounded block size would wrap is refused like a failed allocation.
  if (__builtin_expect(size > kMaxRequest, 0)) return RefuseBlock(size, file, line);
  uint32_t bytes = (size + kHeaderSize + 7u) & ~3u;
  auto* b = static_cast<BlockHeader*>(QH_MemAllocD(bytes, file, line));
  if (__builtin_expect(!b, 0)) return RefuseBlock(size, file, line);
  b->size = static_cast<int32_t>(size);
  b->line = line;
  b->file = file;
  SetNext(b, nullptr);  // not listed
  b->prev = nullptr;    // and never kept: its size is the request's, not its class's
  uint32_t guard = V_HEAP_GUARD;
  memcpy(GuardOf(b), &guard, sizeof guard);
  CountBytes(static_cast<int32_t>(size));
  if (__builtin_expect(g_logLevel.load(std::memory_order_relaxed) != 0, 0)) {
    ListBlock(b, file, line);
  }
  return reinterpret_cast<unsigned char*>(b) + kHeaderSize;
}

// Every release that leaves the fast path: null, a listed block, tracing, a damaged guard or
// size, the platform layer.
__attribute__((noinline)) void FreeFull(void* p, const char* file, int line) {
  if (__builtin_expect(!p, 0)) {
    VMemPool_Dmsg("%s: p is NULL. %s(%d)\n", "QH_DoFreeDbg", ShortName(file), line);
    return;
  }
  auto* b = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
  // A waiting block is never listed, and only an unlisted block's prev link is read here: a
  // listed one's is rewritten under the lock when a neighbour leaves the list.
  if (__builtin_expect(b->size == 0 && !IsListed(b) && b->prev == KeptIdleMark(), 0)) {
    VMemPool_Dmsg("%s: 0x%x released twice. %s(%d)\n", "QH_DoFreeDbg", QH_PtrWord(p),
                  ShortName(file), line);
    return;
  }
  int32_t size = b->size;
  CountBytes(-size);
  if (__builtin_expect(size <= 0, 0)) V_ASSERT(size > 0);
  // The guard is checked at every level; a block outside the list needs no lock.
  if (__builtin_expect(IsListed(b) || g_logLevel.load(std::memory_order_relaxed) == 2, 0)) {
    UnlistBlock(b, size, file, line);
  } else {
    GuardDamaged(b, "QH_DoFreeDbg");
  }
  QH_MemFreeD(b, file, line);
}

// ---- Regions: the blocks of one message cut from one shared block ----
// While a thread has a region open (VHeapRegion), at level 0 and without a wrap, requests of
// up to kRegionMaxRequest bytes are cut one after another from a shared block of kRegionBytes.
// A slice has the header and guard of any block; its size field holds ~size (a negative size
// marks a slice) and its prev field names its shared block. The live total counts the shared
// block, all 8 KB of it, from when it is taken until its last slice goes back (a spare block
// does not count): that is the memory the slices hold, and no slice pays for counting.
// Counting: the owner counts the slices it cut and takes its own releases off that count while
// the block is open (no locked instruction); other threads' releases go on the block's atomic
// count. Closing hands the owner's count to the block. After that a thread adds the releases
// of up to two blocks up on its record and gives them to their block at once when they are all
// the block still waits for, or when it releases a slice of a third block (the older one's),
// opens a region or ends. So a block goes back as soon as the releases of one thread bring it
// to nothing; only a block whose last slices went back on two threads waits for one of them to
// move on.
// One live slice keeps its whole block (8 KB) alive.
#if defined(__SANITIZE_ADDRESS__)
#define QX_HEAP_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_HEAP_POISONS 1
#endif
#endif
#ifndef QX_HEAP_POISONS
#define QX_HEAP_POISONS 0
#endif
}  // namespace
#if QX_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#endif
namespace {

constexpr uint32_t kRegionBytes = 8192;
constexpr uint32_t kRegionMaxRequest = 480;
// A message that needs more takes own blocks for the rest: at most this many shared blocks per
// open region (32 KB).
constexpr uint32_t kRegionsPerScope = 4;
// Slices keep the payload alignment of own blocks and start on an address checker granule.
constexpr uint32_t kSliceAlign = sizeof(void*) == 4 ? 8u : 16u;
constexpr uint32_t kRegionHead = sizeof(Region);
static_assert(kRegionHead % kSliceAlign == 0, "slices start aligned");

std::atomic<uint32_t> g_regionsLive{0};

// The prev field of a released slice: a second release is refused.
alignas(8) char g_sliceIdleMark;
inline BlockHeader* SliceIdleMark() { return reinterpret_cast<BlockHeader*>(&g_sliceIdleMark); }

constexpr uint32_t Padded(uint32_t size) { return (size + 3u) & ~3u; }
constexpr uint32_t SliceBytes(uint32_t size) {
  return (kHeaderSize + Padded(size) + 4u + kSliceAlign - 1u) & ~(kSliceAlign - 1u);
}

// Under the address checker released slices and room not yet cut are unreadable, and released
// room is never cut again while its block lives, so a use after release is caught as for own
// blocks. The header of a released slice stays readable for the mark.
inline void Poison(uintptr_t at, uint32_t bytes) {
#if QX_HEAP_POISONS
  __asan_poison_memory_region(reinterpret_cast<void*>(at), bytes);
#else
  (void)at;
  (void)bytes;
#endif
}
inline void Unpoison(uintptr_t at, uint32_t bytes) {
#if QX_HEAP_POISONS
  __asan_unpoison_memory_region(reinterpret_cast<void*>(at), bytes);
#else
  (void)at;
  (void)bytes;
#endif
}

// c: the calling thread's record or null. One spare block per thread saves the C heap a large
// block per message (not under the address checker, which must see the block go).
__attribute__((noinline)) void FreeRegion(ThreadCount* c, Region* r) {
  g_regionsLive.fetch_sub(1, std::memory_order_relaxed);
  CountBytes(-static_cast<int32_t>(kRegionBytes));
#if !QX_HEAP_POISONS
  if (c && c->spareRegion == nullptr) {
    c->spareRegion = r;
    return;
  }
#endif
  Unpoison(reinterpret_cast<uintptr_t>(r), kRegionBytes);
  free(r);
}

// The releases this thread added up for one block go to it.
__attribute__((noinline)) void FlushPending(ThreadCount* c, Pending* slot) {
  Region* r = slot->region;
  int32_t n = slot->count;
  slot->region = NoRegion();
  slot->count = 0;
  if (n != 0 && r->count.fetch_sub(n, std::memory_order_acq_rel) == n) FreeRegion(c, r);
}

inline void FlushAllPending(ThreadCount* c) {
  for (Pending& slot : c->pend) {
    if (slot.count != 0) {
      FlushPending(c, &slot);
    } else {
      slot.region = NoRegion();
    }
  }
}

// The owner stops cutting from its shared block and hands over the slices still out; when it
// released them all itself, no other thread can have touched the block.
void CloseRegion(ThreadCount* c) {
  Region* r = c->region;
  if (r == NoRegion()) return;
  c->region = NoRegion();
  int32_t out = c->regionOut;
  c->regionOut = 0;
  if (out == 0 || r->count.fetch_add(out, std::memory_order_acq_rel) + out == 0) {
    return FreeRegion(c, r);
  }
  // Its slices are most likely released next on this thread: the block waits in the first
  // slot with nothing added up (the first slot's moves to the second). Should it go back on
  // another thread meanwhile, the slot gives nothing, and only a slice of a live block at the
  // same address can match it.
  if (c->pend[0].region == r) return;  // a block taken anew at the address of one waiting
  FlushPending(c, &c->pend[1]);
  c->pend[1] = c->pend[0];
  c->pend[0].region = r;
  c->pend[0].count = 0;
}

void EndRegion(ThreadCount* c) {
  CloseRegion(c);
  FlushAllPending(c);
  c->regionAt = c->regionEnd = 0;
  c->regionDepth = 0;
  c->regionCutting = false;
  if (c->spareRegion) {
    free(c->spareRegion);
    c->spareRegion = nullptr;
  }
}

// Room for the slice is known to be there.
inline __attribute__((always_inline)) void* CutSlice(ThreadCount* c, uint32_t size,
                                                     const char* file, int line) {
  uint32_t bytes = SliceBytes(size);
  uintptr_t at = c->regionAt;
  c->regionAt = at + bytes;
  ++c->regionOut;
  Unpoison(at, bytes);
  auto* b = reinterpret_cast<BlockHeader*>(at);
  b->size = static_cast<int32_t>(~size);
  b->line = line;
  b->prev = reinterpret_cast<BlockHeader*>(c->region);
  b->file = file;
  uint32_t guard = V_HEAP_GUARD;
  memcpy(reinterpret_cast<unsigned char*>(b) + kHeaderSize + Padded(size), &guard, sizeof guard);
  return reinterpret_cast<unsigned char*>(b) + kHeaderSize;
}

// Block r (fresh or the spare) is the one slices are cut from.
void OpenBlock(ThreadCount* c, Region* r) {
  r->count.store(0, std::memory_order_relaxed);
  g_regionsLive.fetch_add(1, std::memory_order_relaxed);
  c->live.store(Add32(c->live.load(std::memory_order_relaxed), static_cast<int32_t>(kRegionBytes)),
                std::memory_order_relaxed);
  ++c->regionTaken;
  c->region = r;
  c->regionAt = reinterpret_cast<uintptr_t>(r) + kRegionHead;
  c->regionEnd = reinterpret_cast<uintptr_t>(r) + kRegionBytes;
  Poison(c->regionAt, kRegionBytes - kRegionHead);
}

// The open shared block is full, or none is taken yet: the next one, or null once the region
// took its share (the request then takes its own block, as does every later one).
__attribute__((noinline)) void* RefillRegion(ThreadCount* c, uint32_t size, const char* file,
                                             int line) {
  CloseRegion(c);
  c->regionAt = c->regionEnd = 0;
  Region* r = nullptr;
  if (c->regionTaken < kRegionsPerScope) {
    r = c->spareRegion;
    c->spareRegion = nullptr;
    if (!r) r = static_cast<Region*>(malloc(kRegionBytes));
  }
  if (!r) {
    c->regionCutting = false;
    return nullptr;
  }
  OpenBlock(c, r);
  return CutSlice(c, size, file, line);
}

__attribute__((noinline, cold)) void TraceRelease(BlockHeader* b, int32_t size, const char* file,
                                                  int line) {
  std::lock_guard<std::mutex> g(g_heapLock);
  int32_t total = LiveTotal();
  VMemPool_Dmsg("[-] 0x%08x, total: %d(%dKB), max: %d(%dKB), size:%d, %s(%d)\n", QH_PtrWord(b),
                total, total / 1024, g_peak, g_peak / 1024, size, ShortName(file), line);
}

__attribute__((noinline, cold)) void RefuseTwice(void* p, const char* file, int line) {
  VMemPool_Dmsg("%s: 0x%x released twice. %s(%d)\n", "QH_DoFreeDbg", QH_PtrWord(p),
                ShortName(file), line);
}

// A block in neither slot: the second one's releases go to their block and it takes its place,
// so the first keeps the block this thread releases most (its own, just closed).
__attribute__((noinline)) void PendSlice(ThreadCount* c, Region* r) {
  Pending* slot = &c->pend[0];
  if (slot->region != NoRegion()) {
    slot = &c->pend[1];
    FlushPending(c, slot);
  }
  slot->region = r;
  slot->count = 1;
  if (r->count.load(std::memory_order_relaxed) == 1) FlushPending(c, slot);
}

// A released slice's guard already checked: its room and its block's count.
// The owner of a still open block takes it off its own count and takes back the room at the
// end (under the address checker released room stays unused); any other release adds up on
// the thread's record. The count read can only be stale high, so a release it calls the last
// one is.
inline __attribute__((always_inline)) void SettlePending(ThreadCount* c, Pending* slot,
                                                         BlockHeader* b, Region* r, uint32_t size) {
  b->prev = SliceIdleMark();
  Poison(reinterpret_cast<uintptr_t>(b) + kHeaderSize, SliceBytes(size) - kHeaderSize);
  int32_t pending = ++slot->count;
  if (__builtin_expect(r->count.load(std::memory_order_relaxed) == pending, 0)) {
    FlushPending(c, slot);
  }
}

inline __attribute__((always_inline)) void SettleOwn(ThreadCount* c, BlockHeader* b, Region* r,
                                                     uint32_t size) {
  b->prev = SliceIdleMark();
  uintptr_t at = reinterpret_cast<uintptr_t>(b);
  uint32_t bytes = SliceBytes(size);
  Poison(at + kHeaderSize, bytes - kHeaderSize);
  int32_t out = --c->regionOut;
#if !QX_HEAP_POISONS
  if (out == 0) {
    c->regionAt = reinterpret_cast<uintptr_t>(r) + kRegionHead;
  } else if (at + bytes == c->regionAt) {
    c->regionAt = at;
  }
#else
  (void)out;
  (void)r;
#endif
}

inline void SettleSlice(ThreadCount* c, BlockHeader* b, Region* r, uint32_t size) {
  if (r == c->pend[0].region) return SettlePending(c, &c->pend[0], b, r, size);
  if (r == c->region) return SettleOwn(c, b, r, size);
  if (r == c->pend[1].region) return SettlePending(c, &c->pend[1], b, r, size);
  b->prev = SliceIdleMark();
  Poison(reinterpret_cast<uintptr_t>(b) + kHeaderSize, SliceBytes(size) - kHeaderSize);
  PendSlice(c, r);
}

// A slice's guard is whole and the level is 0.
inline __attribute__((always_inline)) bool SliceFine(const void* p, uint32_t size) {
  uint32_t word;
  memcpy(&word, static_cast<const unsigned char*>(p) + Padded(size), sizeof word);
  return ((word ^ V_HEAP_GUARD) | Slow()) == 0;
}

// Every release of a slice the hot path leaves: a second release, a damaged guard, a level
// other than 0, a thread without its record.
__attribute__((noinline)) void ReleaseSlice(BlockHeader* b, const char* file, int line) {
  if (__builtin_expect(b->prev == SliceIdleMark(), 0)) {
    return RefuseTwice(reinterpret_cast<unsigned char*>(b) + kHeaderSize, file, line);
  }
  auto* r = reinterpret_cast<Region*>(b->prev);
  uint32_t size = ~static_cast<uint32_t>(b->size);
  unsigned char* guardAt = reinterpret_cast<unsigned char*>(b) + kHeaderSize + Padded(size);
  uint32_t word;
  memcpy(&word, guardAt, sizeof word);
  if (__builtin_expect(word != V_HEAP_GUARD, 0)) ReportGuard(b, "QH_DoFreeDbg", guardAt, word);
  if (__builtin_expect(g_logLevel.load(std::memory_order_relaxed) == 2, 0)) {
    TraceRelease(b, static_cast<int32_t>(size), file, line);
  }
  ThreadCount* c = Mine();
  if (c) return SettleSlice(c, b, r, size);
  b->prev = SliceIdleMark();
  Poison(reinterpret_cast<uintptr_t>(b) + kHeaderSize, SliceBytes(size) - kHeaderSize);
  if (r->count.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRegion(nullptr, r);
}

}  // namespace

namespace {

#if QX_HEAP_KEEPS_BLOCKS
// A released block of class cls waits in the thread's record (room checked by the caller).
inline __attribute__((always_inline)) void KeepBlock(ThreadCount* c, BlockHeader* b, uint32_t cls,
                                                     int32_t size) {
  c->live.store(Add32(c->live.load(std::memory_order_relaxed), -size), std::memory_order_relaxed);
  b->size = 0;
  b->prev = KeptIdleMark();
  b->file = static_cast<const char*>(c->kept[cls]);
  c->kept[cls] = b;
  ++c->keptCount[cls];
}
#endif

// Level 0 and no wrap, a block not waiting in the thread's record: the C heap, the header, the
// guard and the thread's count; the rest out of line. The thread's record is read last, when
// only the block is still needed: code built for a shared library reaches it through a call.
__attribute__((noinline)) void* AllocMiss(uint32_t size, const char* file, int line) {
  if (__builtin_expect(size > kMaxRequest || g_slow.load(std::memory_order_relaxed) != 0, 0)) {
    return AllocFull(size, file, line);
  }
  uint32_t bytes = (size + kHeaderSize + 7u) & ~3u;
#if QX_HEAP_KEEPS_BLOCKS
  ThreadCount* c = Mine();
  if (c != nullptr && bytes <= kKeptMaxBytes) {
    // Made in its class's full size, so it may wait in a record once released.
    uint32_t cls = AnyClassOf(bytes);
    auto* b = static_cast<BlockHeader*>(malloc(ClassBytes(cls)));
    if (__builtin_expect(!b, 0)) return AllocFull(size, file, line);
    b->size = static_cast<int32_t>(size);
    b->line = line;
    b->file = file;
    SetNext(b, nullptr);
    b->prev = MarkOf(cls);
    uint32_t guard = V_HEAP_GUARD;
    memcpy(GuardOf(b), &guard, sizeof guard);
    c->live.store(Add32(c->live.load(std::memory_order_relaxed), static_cast<int32_t>(size)),
                  std::memory_order_relaxed);
    return reinterpret_cast<unsigned char*>(b) + kHeaderSize;
  }
#endif
  // Size and line kept in one register across the call.
  uint64_t sizeLine = size | static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32;
  auto* b = static_cast<BlockHeader*>(malloc(bytes));
  // A failure goes once more through the platform layer, which reports it.
  if (__builtin_expect(!b, 0)) {
    return AllocFull(static_cast<uint32_t>(sizeLine), file, static_cast<int>(sizeLine >> 32));
  }
  b->size = static_cast<int32_t>(static_cast<uint32_t>(sizeLine));
  b->line = static_cast<int32_t>(static_cast<uint32_t>(sizeLine >> 32));
  b->file = file;
  SetNext(b, nullptr);
  b->prev = nullptr;
  uint32_t guard = V_HEAP_GUARD;
  memcpy(GuardOf(b), &guard, sizeof guard);
  CountBytes(b->size);
  return reinterpret_cast<unsigned char*>(b) + kHeaderSize;
}

// Every release but that of a kept-class block into a record with room.
__attribute__((noinline)) void FreeMiss(void* p, const char* file, int line) {
  if (__builtin_expect(p == nullptr, 0)) return FreeFull(p, file, line);
  auto* b = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
  int32_t size = b->size;
  if (__builtin_expect(size <= 0 || IsListed(b), 0)) return FreeFull(p, file, line);
  uint32_t word;
  memcpy(&word, GuardOf(b), sizeof word);
  // At levels other than 0 every release goes the full way.
  if (__builtin_expect(word != V_HEAP_GUARD || g_slow.load(std::memory_order_relaxed) != 0, 0)) {
    return FreeFull(p, file, line);
  }
#if QX_HEAP_KEEPS_BLOCKS
  ThreadCount* c = Mine();
  if (c != nullptr && b->prev == KeptLargeMark()) {
    uint32_t cls = LargeClassOf((static_cast<uint32_t>(size) + kHeaderSize + 7u) & ~3u);
    uint32_t held = c->keptLargeBytes + ClassBytes(cls);
    if (c->keptCount[cls] < kLargeDepth && held <= kLargeKeptBudget) {
      c->keptLargeBytes = held;
      return KeepBlock(c, b, cls, size);
    }
  }
  if (c != nullptr && (b->prev == KeptMark() || b->prev == KeptLargeMark())) {
    c->live.store(Add32(c->live.load(std::memory_order_relaxed), -size), std::memory_order_relaxed);
    free(b);
    return;
  }
#endif
  CountBytes(-size);
  free(b);
}

#if QX_HEAP_KEEPS_BLOCKS
// The largest requests whose blocks (header, payload rounded to 4, guard) fit the classes.
constexpr uint32_t kSmallKeptMaxRequest = kSmallMaxBytes - kHeaderSize - 4u;
constexpr uint32_t kKeptMaxRequest = kKeptMaxBytes - kHeaderSize - 4u;
static_assert(kHeaderSize % 4 == 0 && Padded(kKeptMaxRequest + 1) + kHeaderSize + 4 > kKeptMaxBytes,
              "one byte more leaves the classes");

inline uint32_t KeptClassOf(uint32_t size) { return ClassOf((size + kHeaderSize + 7u) & ~3u); }

// On a 64-bit host a request's kept class is its slice size in 16-byte steps: the hot path
// works it out once for both.
constexpr bool SliceSizeGivesClass() {
  for (uint32_t size = 0; size <= kSmallKeptMaxRequest; ++size) {
    if (SliceBytes(size) >> 4 != ((((size + kHeaderSize + 7u) & ~3u) + 15u) >> 4)) return false;
  }
  return true;
}
constexpr bool kSliceGivesClass = kSliceAlign == 16 && SliceSizeGivesClass();
static_assert(sizeof(void*) == 4 || kSliceGivesClass, "slice sizes step with the kept classes");

// A block of class cls waiting in the thread's record, or null; mark is its class's.
inline __attribute__((always_inline)) void* TakeKept(ThreadCount* c, uint32_t cls, uint32_t size,
                                                     const char* file, int line,
                                                     BlockHeader* mark) {
  auto* b = static_cast<BlockHeader*>(c->kept[cls]);
  if (__builtin_expect(b == nullptr, 0)) return nullptr;
  c->kept[cls] = const_cast<char*>(b->file);
  --c->keptCount[cls];
  b->size = static_cast<int32_t>(size);
  b->line = line;
  b->file = file;
  b->prev = mark;  // next stayed null while the block waited
  uint32_t guard = V_HEAP_GUARD;
  memcpy(GuardOf(b), &guard, sizeof guard);
  c->live.store(Add32(c->live.load(std::memory_order_relaxed), static_cast<int32_t>(size)),
                std::memory_order_relaxed);
  return reinterpret_cast<unsigned char*>(b) + kHeaderSize;
}
#endif

// Requests the hot path leaves: a new shared block for an open region, a kept block while a
// region's share is used up, the rest to the functions above.
__attribute__((noinline)) void* AllocOther(uint32_t size, const char* file, int line) {
  ThreadCount* c = Mine();
  if (c != nullptr && c->regionCutting && (size | Slow()) <= kRegionMaxRequest) {
    if (void* p = RefillRegion(c, size, file, line)) return p;
  }
#if QX_HEAP_KEEPS_BLOCKS
  if (c != nullptr && (size | Slow()) <= kSmallKeptMaxRequest) {
    if (void* p = TakeKept(c, KeptClassOf(size), size, file, line, KeptMark())) return p;
  } else if (c != nullptr && (size | Slow()) <= kKeptMaxRequest) {
    uint32_t cls = LargeClassOf((size + kHeaderSize + 7u) & ~3u);
    if (void* p = TakeKept(c, cls, size, file, line, KeptLargeMark())) {
      c->keptLargeBytes -= ClassBytes(cls);
      return p;
    }
  }
#endif
  return AllocMiss(size, file, line);
}

}  // namespace

// The hot paths: a slice of the open shared block or a block waiting in the thread's record,
// and the release of a slice whose block this thread has open or adds releases up for, or of a
// kept-class block into the record; they call nothing on the way. Hot: kept with the SIP
// writer's code, which runs them for every packet.
extern "C" __attribute__((hot)) void* V_AllocDbg(uint32_t size, const char* file, int line) {
  ThreadCount* c = t_count;
  if (__builtin_expect((size | Slow()) <= kRegionMaxRequest, 1)) {
    uint32_t bytes = SliceBytes(size);
    // No region open: at and end are both 0.
    if (__builtin_expect(c->regionAt + bytes <= c->regionEnd, 1)) {
      return CutSlice(c, size, file, line);
    }
#if QX_HEAP_KEEPS_BLOCKS
    if (__builtin_expect(!c->regionCutting && size <= kSmallKeptMaxRequest, 1)) {
      uint32_t cls = kSliceGivesClass ? bytes >> 4 : KeptClassOf(size);
      if (void* p = TakeKept(c, cls, size, file, line, KeptMark())) return p;
    }
#endif
  }
  return AllocOther(size, file, line);
}

extern "C" void* V_Alloc(uint32_t size) { return V_AllocDbg(size, "", 0); }

namespace {

// A slice (size field s below 0), made at level 0 and released at any level. A released
// slice's mark is neither block (and its guard may be unreadable); the idle record has none.
inline __attribute__((always_inline)) void FreeSlice(ThreadCount* c, void* p, BlockHeader* b,
                                                     int32_t s, const char* file, int line) {
  auto* r = reinterpret_cast<Region*>(b->prev);
  uint32_t size = ~static_cast<uint32_t>(s);
  if (__builtin_expect(r == c->pend[0].region, 1)) {
    if (__builtin_expect(SliceFine(p, size), 1)) return SettlePending(c, &c->pend[0], b, r, size);
  } else if (__builtin_expect(r == c->region, 1)) {
    if (__builtin_expect(SliceFine(p, size), 1)) return SettleOwn(c, b, r, size);
  } else if (r == c->pend[1].region) {
    if (__builtin_expect(SliceFine(p, size), 1)) return SettlePending(c, &c->pend[1], b, r, size);
  }
  ReleaseSlice(b, file, line);
}

}  // namespace

extern "C" __attribute__((hot)) void V_FreeDbg(void* p, const char* file, int line) {
  if (__builtin_expect(p != nullptr, 1)) {
    auto* b = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
    int32_t s = b->size;
    ThreadCount* c = t_count;
    if (s < 0) return FreeSlice(c, p, b, s, file, line);
#if QX_HEAP_KEEPS_BLOCKS
    // A kept-class block is never listed; its guard is checked as every block's is. The idle
    // record's counts are full.
    if (__builtin_expect(b->prev == KeptMark() && s > 0, 1)) {
      uint32_t word;
      memcpy(&word, GuardOf(b), sizeof word);
      uint32_t cls = ClassOf((static_cast<uint32_t>(s) + kHeaderSize + 7u) & ~3u);
      if (__builtin_expect(((word ^ V_HEAP_GUARD) | Slow()) == 0 &&
                               c->keptCount[cls] < kKeptDepth[cls],
                           1)) {
        return KeepBlock(c, b, cls, s);
      }
    }
#endif
  }
  FreeMiss(p, file, line);
}

extern "C" void V_Free(void* p) { V_FreeDbg(p, t_pendingFile, t_pendingLine); }

// Element blocks: a slice while a region cuts (not under the address checker, whose own
// bounds around a platform block stay exact), else a platform block behind a header whose
// size field reads 0, so a release tells the two apart. Neither is counted or listed.
namespace {

__attribute__((noinline)) void* AllocPlatformElements(uint32_t bytes, const char* file, int line) {
  if (bytes > UINT32_MAX - kHeaderSize) return nullptr;
  auto* block = static_cast<unsigned char*>(QH_MemAllocD(bytes + kHeaderSize, file, line));
  if (!block) return nullptr;
  int32_t platform = 0;
  memcpy(block, &platform, sizeof platform);
  return block + kHeaderSize;
}

}  // namespace

void* V_AllocElements(uint32_t bytes, const char* file, int line) {
#if !QX_HEAP_POISONS
  ThreadCount* c = t_count;
  if (__builtin_expect((bytes | Slow()) <= kRegionMaxRequest, 1)) {
    if (__builtin_expect(c->regionAt + SliceBytes(bytes) <= c->regionEnd, 1)) {
      return CutSlice(c, bytes, file, line);
    }
    if (c->regionCutting) {  // never on the idle record
      if (void* p = RefillRegion(c, bytes, file, line)) return p;
    }
  }
#endif
  return AllocPlatformElements(bytes, file, line);
}

void V_FreeElements(void* p, const char* file, int line) {
  if (!p) return;
  auto* b = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
  int32_t s = b->size;
  if (s < 0) return FreeSlice(t_count, p, b, s, file, line);
  QH_MemFreeD(b, file, line);
}

extern "C" void QH_SetFileLine(const char* file, int line) {
  t_pendingFile = file;
  t_pendingLine = line;
}

extern "C" void VMemPool_Dmsg(const char* fmt, ...) {
  std::lock_guard<std::mutex> g(g_msgLock);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_msgBuffer, sizeof g_msgBuffer, fmt, ap);
  va_end(ap);
  QH_SysOutputDebugString(g_msgBuffer, static_cast<uint32_t>(-1));
}

IVMemAlloc* IVMemAlloc_Get() { return &g_memAlloc; }

uint32_t V_HeapHeaderSize() { return kHeaderSize; }

void V_HeapRegionOpen() {
  ThreadCount* c = Mine();
  if (!c) c = SlowCount();
  if (!c || c->regionDepth++ != 0) return;
  FlushAllPending(c);  // the last messages' releases
  c->regionTaken = 0;
  c->regionCutting = true;
  // The spare block at once, so the first request is cut on the hot path; without one the first
  // request takes a block.
  if (c->spareRegion != nullptr && Slow() == 0) {
    Region* r = c->spareRegion;
    c->spareRegion = nullptr;
    OpenBlock(c, r);
  }
}

void V_HeapRegionClose() {
  ThreadCount* c = Mine();
  if (!c || c->regionDepth == 0 || --c->regionDepth != 0) return;
  CloseRegion(c);
  c->regionAt = c->regionEnd = 0;
  c->regionCutting = false;
}

bool V_HeapInRegion(const void* p) {
  if (!p) return false;
  auto* b =
      reinterpret_cast<const BlockHeader*>(static_cast<const unsigned char*>(p) - kHeaderSize);
  return b->size < 0 && b->prev != SliceIdleMark();
}

uint32_t V_HeapRegionsLive() { return g_regionsLive.load(std::memory_order_relaxed); }

uint32_t V_HeapKeptBytes() {
  uint32_t bytes = 0;
#if QX_HEAP_KEEPS_BLOCKS
  if (const ThreadCount* c = Mine()) {
    for (uint32_t cls = 1; cls <= kKeptClasses; ++cls) bytes += c->keptCount[cls] * ClassBytes(cls);
  }
#endif
  return bytes;
}

// A block above the slices' and small classes' sizes (a written packet's, some 600 bytes to
// 2 KB): a block of its class waiting in the record is taken, and one released goes back to the
// record, without the slices' and small classes' tests and the general paths' other cases; every
// other case is V_AllocDbg's and V_FreeDbg's. The idle record keeps nothing and has no room, so
// it always takes the general paths.
#if QX_HEAP_KEEPS_BLOCKS
namespace {
constexpr uint32_t LargeClassBytes(uint32_t cls) {
  return kSmallMaxBytes + (cls - kSmallClasses) * kLargeStep;
}
static_assert(LargeClassBytes(LargeClassOf(kSmallMaxBytes + 1)) == ClassBytes(kSmallClasses + 1),
              "the large classes' sizes as ClassBytes gives them");
// Requests above both the slices and the small classes (the small classes reach further with
// the 32-bit target's shorter header).
constexpr uint32_t kAboveSmall =
    kRegionMaxRequest > kSmallKeptMaxRequest ? kRegionMaxRequest : kSmallKeptMaxRequest;
}  // namespace
#endif
extern "C" __attribute__((hot)) void* V_AllocLargeDbg(uint32_t size, const char* file, int line) {
#if QX_HEAP_KEEPS_BLOCKS
  if (__builtin_expect((size | Slow()) <= kKeptMaxRequest && size > kAboveSmall, 1)) {
    ThreadCount* c = t_count;
    uint32_t cls = LargeClassOf((size + kHeaderSize + 7u) & ~3u);
    if (void* p = TakeKept(c, cls, size, file, line, KeptLargeMark())) {
      c->keptLargeBytes -= LargeClassBytes(cls);
      return p;
    }
  }
#endif
  return V_AllocDbg(size, file, line);
}

extern "C" __attribute__((hot)) void V_FreeLargeDbg(void* p, const char* file, int line) {
#if QX_HEAP_KEEPS_BLOCKS
  if (__builtin_expect(p != nullptr, 1)) {
    auto* b = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeaderSize);
    int32_t s = b->size;
    // A block of a large kept class is never listed (its prev is the mark).
    if (__builtin_expect(b->prev == KeptLargeMark() && s > 0, 1)) {
      uint32_t word;
      memcpy(&word, GuardOf(b), sizeof word);
      ThreadCount* c = t_count;
      uint32_t cls = LargeClassOf((static_cast<uint32_t>(s) + kHeaderSize + 7u) & ~3u);
      uint32_t held = c->keptLargeBytes + LargeClassBytes(cls);
      if (__builtin_expect(((word ^ V_HEAP_GUARD) | Slow()) == 0 &&
                               c->keptCount[cls] < kLargeDepth && held <= kLargeKeptBudget,
                           1)) {
        c->keptLargeBytes = held;
        return KeepBlock(c, b, cls, s);
      }
    }
  }
#endif
  V_FreeDbg(p, file, line);
}
