// Fixed-block pool: blocks of up to 512 bytes in six size classes (16 to 512) carved from
// 4096-byte pages, larger requests from the platform heap. A facility beside the debug heap
// with its own statistics; static operations, safe from any thread.
#ifndef BASEAPI_VMEMPOOL_H
#define BASEAPI_VMEMPOOL_H

#include <stdint.h>

constexpr int MP_BLOCK_TOTAL = 6;

// Intrusive list node of the pool's page lists.
struct VListHead {
  VListHead* next;
  VListHead* prev;
};

// One page of one size class; bit n of bitmap[n / 32] set means block n is free.
struct MP_Page {
  int32_t blockSize;
  uint32_t* bitmap;
  int32_t avail;
  int32_t blockCount;
  unsigned char* blocks;
  uint64_t createTime;  // milliseconds
  VListHead link;

  // Marks block n free or taken; false (after an assertion line) when it already was.
  bool SetBit(int block, bool free);
  // The lowest-numbered free block, now taken; null when none is free.
  void* FirstFreeBlock();
  void* BlockAddress(int block);
};

// Figures of one size class.
struct MP_Stat {
  int32_t peakUsed;
  int32_t used;
  int32_t pageCount;
  int32_t emptyPageCount;
};

class VMemPool {
 public:
  static void* Alloc(uint32_t size, const char* file, int line);
  static void Free(void* p);
  // Platform block; on failure the wholly free pages are released and it is tried once more.
  static void* MemAlloc(uint32_t size, const char* file, int line);
  static bool CreatePage(uint32_t blockSize, int pageListIdx);
  static bool ReleasePage(MP_Page* page, int pageListIdx);
  // 0 for 0..16 bytes up to 5 for 257..512; -1 above 512.
  static int GetPageListIdx(uint32_t size);
  static void* GetFreeBlock(VListHead* list, int pageListIdx);
  static void SetBlockBit(MP_Page* page, int block, bool free);
  static bool FreeBlock(void* p, VListHead* list, int pageListIdx);
  static void UpdatePageList(MP_Page* page, int pageListIdx, bool alloc);
  static void ReleaseEmptyPageList(int pageListIdx);
  static void Shrink();
  // From now on a page that becomes wholly free is released at once (process exit).
  static void Finalize();
  static void Info();
  static void PrintUseBlocInfo(VListHead* list);
  // Figures of one class; false for an index outside 0..5.
  static bool GetStat(int pageListIdx, MP_Stat* stat);
};

// Its destruction at process exit finalizes the pool.
class VMemPoolFinalizer {
 public:
  virtual ~VMemPoolFinalizer();
};

#endif
