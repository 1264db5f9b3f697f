/*
 * Serves requests of up to 512 bytes from pages of equal-sized blocks and passes larger ones to
 * the platform heap. Six size classes each keep their pages in an empty, a partial and a full
 * list. Alloc takes a block through FirstFreeBlock, Free finds the owning page by address, and
 * UpdatePageList must follow each successful bit change to move the page and keep the counts
 * right. The lists and counts are shared by all threads under one recursive lock.
 */
#include "BaseApi/VMemPool.h"

#include <stddef.h>
#include <string.h>

#include <mutex>

#include "BaseApi/VAssert.h"
#include "QH_Memory.h"
#include "QH_Time.h"

namespace {

// Block size times count is 4096 bytes in each class: 16 * 256 up to 512 * 8.
constexpr int32_t _totalBlockCount[MP_BLOCK_TOTAL] = {256, 128, 64, 32, 16, 8};
// Empty pages a class holds back, so that a lone block taken and released repeatedly does not
// create and free a page each time.
constexpr int32_t kEmptyPagesKept[MP_BLOCK_TOTAL] = {1, 1, 1, 1, 1, 1};
constexpr uint32_t kMaxBlock = 512;

// A page sits in the list that matches its free blocks: all, none or some. used and peakUsed count
// blocks; emptyPageCount follows the length of emptyList.
struct PageList {
  int32_t peakUsed;
  int32_t used;
  int32_t pageCount;
  int32_t emptyPageCount;
  VListHead emptyList;
  VListHead fullList;
  VListHead partialList;
};

// Each head starts linked to itself, which is what ListEmpty tests for; a zeroed head would look
// non-empty and lead to a null node.
PageList _pageList[MP_BLOCK_TOTAL] = {
#define MP_EMPTY_LISTS(i)                                           \
  {                                                                 \
    0, 0, 0, 0, {&_pageList[i].emptyList, &_pageList[i].emptyList}, \
        {&_pageList[i].fullList, &_pageList[i].fullList}, {         \
      &_pageList[i].partialList, &_pageList[i].partialList          \
    }                                                               \
  }
    MP_EMPTY_LISTS(0), MP_EMPTY_LISTS(1), MP_EMPTY_LISTS(2), MP_EMPTY_LISTS(3),
    MP_EMPTY_LISTS(4), MP_EMPTY_LISTS(5)
#undef MP_EMPTY_LISTS
};

// Once set, a page whose last block comes back is released at once instead of being kept.
bool g_finalizing = false;
bool g_finalizerMade = false;

// One lock for every page list; recursive because the public operations call each other.
std::recursive_mutex& PoolLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool ListEmpty(const VListHead* head) { return head->next == head; }

void ListUnlink(VListHead* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = node;
}

// Adds at the tail, so head->prev is the newest node; Alloc relies on this to find the page just
// created.
void ListAppend(VListHead* head, VListHead* node) {
  node->next = head;
  node->prev = head->prev;
  head->prev->next = node;
  head->prev = node;
}

void ListMove(VListHead* head, VListHead* node) {
  ListUnlink(node);
  ListAppend(head, node);
}

// Valid only for a node inside a page, never for a list head.
MP_Page* PageOf(VListHead* node) {
  return reinterpret_cast<MP_Page*>(reinterpret_cast<char*>(node) - offsetof(MP_Page, link));
}

bool ValidIdx(int idx) { return idx >= 0 && idx < MP_BLOCK_TOTAL; }

bool Contains(const MP_Page* page, const void* p) {
  const auto* c = static_cast<const unsigned char*>(p);
  return c >= page->blocks && c < page->blocks + page->blockSize * page->blockCount;
}

MP_Page* FindPage(VListHead* list, const void* p) {
  for (VListHead* n = list->next; n != list; n = n->next) {
    if (Contains(PageOf(n), p)) return PageOf(n);
  }
  return nullptr;
}

void ShrinkLocked() {
  for (int i = 0; i < MP_BLOCK_TOTAL; ++i) VMemPool::ReleaseEmptyPageList(i);
}

}  // namespace

// A set bit means free; block 37 is bit 5 of word 1. Asking for the state a block already has is
// refused before avail changes, so a repeated release cannot skew the count.
bool MP_Page::SetBit(int block, bool free) {
  int elementNo = block / 32;
  int bitNo = block % 32;
  uint32_t bit = 1u << bitNo;
  if (free) {
    if ((bitmap[elementNo] & bit) != 0) {
      V_ASSERT_EXP(false, "(bitmap[elementNo] & (1 << bitNo)) == 0");
      return false;
    }
    ++avail;
    bitmap[elementNo] |= bit;
  } else {
    if ((bitmap[elementNo] & bit) != bit) {
      V_ASSERT_EXP(false, "(bitmap[elementNo] & (1 << bitNo)) == (1 << bitNo)");
      return false;
    }
    --avail;
    bitmap[elementNo] &= ~bit;
  }
  return true;
}

// Also takes the block, through BlockAddress; the caller still has to call UpdatePageList. With
// word 0 at 0 and word 1 at 0x8, it returns block 35.
void* MP_Page::FirstFreeBlock() {
  if (avail <= 0) {
    V_ASSERT_EXP(false, "avail > 0");
    return nullptr;
  }
  for (int word = 0; word * 32 < blockCount; ++word) {
    uint32_t bits = bitmap[word];
    if (bits == 0) continue;
    int n = word * 32 + __builtin_ctz(bits);
    // CreatePage sets all bitmap bits, including those past the last block, so a hit there is not
    // a block.
    if (n >= blockCount) break;
    return BlockAddress(n);
  }
  return nullptr;
}

void* MP_Page::BlockAddress(int block) {
  SetBit(block, false);
  return blocks + block * blockSize;
}

void* VMemPool::Alloc(uint32_t size, const char* file, int line) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  // Constructed after PoolLock has made its lock, hence destroyed before it, so Finalize can still
  // take the lock at exit.
  static VMemPoolFinalizer finalizer;
  g_finalizerMade = true;
  if (size > kMaxBlock) return MemAlloc(size, file, line);

  int idx = GetPageListIdx(size);
  uint32_t reqSize = 16u << idx;
  V_ASSERT(size <= reqSize);
  PageList& pl = _pageList[idx];
  if (pl.pageCount > 0) {
    VListHead* list = nullptr;
    // Partial pages come first, which leaves empty ones free to be given back.
    if (!ListEmpty(&pl.partialList)) {
      list = &pl.partialList;
    } else if (!ListEmpty(&pl.emptyList)) {
      list = &pl.emptyList;
    }
    if (list) {
      void* p = GetFreeBlock(list, idx);
      V_ASSERT_EXP(p != nullptr, "p != NULL");
      if (p) return p;
    }
  }
  // Without a new page the request goes to the platform heap. Free copes with that, since no page
  // contains the address.
  if (!CreatePage(reqSize, idx)) return QH_MemAllocD(size, file, line);
  MP_Page* page = PageOf(pl.emptyList.prev);
  void* p = page->FirstFreeBlock();
  UpdatePageList(page, idx, true);
  return p;
}

// The size is not known here, so the pages of every class are searched by address; what none of
// them contains goes to the platform heap.
void VMemPool::Free(void* p) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  for (int idx = 0; idx < MP_BLOCK_TOTAL; ++idx) {
    if (FreeBlock(p, &_pageList[idx].fullList, idx)) return;
    if (FreeBlock(p, &_pageList[idx].partialList, idx)) return;
    if (FindPage(&_pageList[idx].emptyList, p)) {
      // Every block of that page is free already: a second release, ignored.
      V_ASSERT_EXP(false, "(bitmap[elementNo] & (1 << bitNo)) == 0");
      return;
    }
  }
  QH_MemFreeD(p, __FILE__, __LINE__);
}

// On failure the empty pages of all classes are given back and the request is tried once more.
void* VMemPool::MemAlloc(uint32_t size, const char* file, int line) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  void* p = QH_MemAllocD(size, file, line);
  if (p) return p;
  ShrinkLocked();
  return QH_MemAllocD(size, file, line);
}

bool VMemPool::CreatePage(uint32_t blockSize, int pageListIdx) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  if (blockSize == 0) {
    V_ASSERT(blockSize > 0);
    return false;
  }
  if (!ValidIdx(pageListIdx)) {
    V_ASSERT_EXP(false, "pageListIdx >= 0 && pageListIdx < (VINT)V_ARRSIZE( _totalBlockCount )");
    return false;
  }
  if (pageListIdx != GetPageListIdx(blockSize)) {
    V_ASSERT_EXP(false, "pageListIdx == GetPageListIdx( blockSize )");
    return false;
  }
  int32_t count = _totalBlockCount[pageListIdx];
  uint32_t area = blockSize * static_cast<uint32_t>(count);
  // 4096 bytes of blocks give 128 bytes of bitmap, or 1024 bits, while the largest page has 256
  // blocks.
  uint32_t bitmapBytes = (area + 31) / 32;
  auto* page = static_cast<MP_Page*>(MemAlloc(sizeof(MP_Page), __FILE__, __LINE__));
  auto* blocks = static_cast<unsigned char*>(MemAlloc(area, __FILE__, __LINE__));
  auto* bitmap = static_cast<uint32_t*>(MemAlloc(bitmapBytes, __FILE__, __LINE__));
  // Any of the three may have failed. Nothing is linked or counted yet, so freeing the others
  // undoes it all.
  if (!page || !blocks || !bitmap) {
    if (bitmap) QH_MemFreeD(bitmap, __FILE__, __LINE__);
    if (blocks) QH_MemFreeD(blocks, __FILE__, __LINE__);
    if (page) QH_MemFreeD(page, __FILE__, __LINE__);
    return false;
  }
  memset(bitmap, 0xFF, bitmapBytes);
  page->blockSize = static_cast<int32_t>(blockSize);
  page->bitmap = bitmap;
  page->avail = count;
  page->blockCount = count;
  page->blocks = blocks;
  page->createTime = static_cast<uint64_t>(QH_TmGetMilisec());
  page->link.next = page->link.prev = &page->link;
  PageList& pl = _pageList[pageListIdx];
  // Linked only when complete: the MemAlloc calls above may release empty pages, and this one must
  // not be among them.
  ListAppend(&pl.emptyList, &page->link);
  ++pl.emptyPageCount;
  ++pl.pageCount;
  return true;
}

// Lowers pageCount but not emptyPageCount: ReleaseEmptyPageList does that itself, and a page
// coming from UpdatePageList was not counted as empty.
bool VMemPool::ReleasePage(MP_Page* page, int pageListIdx) {
  if (!page) {
    V_ASSERT_EXP(false, "page != __null");
    return false;
  }
  if (!ValidIdx(pageListIdx)) {
    V_ASSERT_EXP(false, "pageListIdx >= 0 && pageListIdx < MP_BLOCK_TOTAL");
    return false;
  }
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  ListUnlink(&page->link);
  QH_MemFreeD(page->blocks, __FILE__, __LINE__);
  QH_MemFreeD(page->bitmap, __FILE__, __LINE__);
  QH_MemFreeD(page, __FILE__, __LINE__);
  --_pageList[pageListIdx].pageCount;
  return true;
}

// Smallest class that holds size: 100 passes 16, 32 and 64 and gives index 3 (128 bytes); 0 to 16
// give 0.
int VMemPool::GetPageListIdx(uint32_t size) {
  if (size > kMaxBlock) {
    V_ASSERT_EXP(false, "UNREACHABLE");
    return -1;
  }
  int idx = 0;
  while ((16u << idx) < size) ++idx;
  return idx;
}

void* VMemPool::GetFreeBlock(VListHead* list, int pageListIdx) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  for (VListHead* n = list->next; n != list; n = n->next) {
    MP_Page* page = PageOf(n);
    if (page->avail == 0) continue;
    void* p = page->FirstFreeBlock();
    // This may move the page to another list, so the walk must end here rather than go on from its
    // node.
    UpdatePageList(page, pageListIdx, true);
    return p;
  }
  return nullptr;
}

void VMemPool::SetBlockBit(MP_Page* page, int block, bool free) { page->SetBit(block, free); }

bool VMemPool::FreeBlock(void* p, VListHead* list, int pageListIdx) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  MP_Page* page = FindPage(list, p);
  if (!page) return false;
  // An offset of 96 in a page of 32-byte blocks is block 3.
  int block = static_cast<int>((static_cast<unsigned char*>(p) - page->blocks) / page->blockSize);
  if (page->SetBit(block, true)) UpdatePageList(page, pageListIdx, false);
  // True even when SetBit refused: the address belongs to the pool, and false would make Free go
  // on and hand it to the platform heap.
  return true;
}

void VMemPool::UpdatePageList(MP_Page* page, int pageListIdx, bool alloc) {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  PageList& pl = _pageList[pageListIdx];
  // The bit has already changed, so this is the new count: 1 after an allocation means the page
  // was empty, 0 after a release means it has just become so.
  int32_t inUse = page->blockCount - page->avail;
  if (alloc) {
    ++pl.used;
    if (pl.used > pl.peakUsed) pl.peakUsed = pl.used;
    bool wasEmpty = inUse == 1;
    if (wasEmpty) --pl.emptyPageCount;
    if (page->avail == 0) {
      ListMove(&pl.fullList, &page->link);
    } else if (wasEmpty) {
      ListMove(&pl.partialList, &page->link);
    }
    return;
  }
  --pl.used;
  if (inUse > 0) {
    // A full page that regains a block goes back to the partial list, so the block is reused.
    if (page->avail == 1) ListMove(&pl.partialList, &page->link);
    return;
  }
  // The class already holds its spare empty page, or the pool is shutting down.
  if (pl.emptyPageCount >= kEmptyPagesKept[pageListIdx] || g_finalizing) {
    ReleasePage(page, pageListIdx);
  } else {
    ListMove(&pl.emptyList, &page->link);
    ++pl.emptyPageCount;
  }
}

void VMemPool::ReleaseEmptyPageList(int pageListIdx) {
  if (!ValidIdx(pageListIdx)) return;
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  PageList& pl = _pageList[pageListIdx];
  while (!ListEmpty(&pl.emptyList)) {
    // The head is read afresh each round, because the page holding the link has just been freed.
    if (ReleasePage(PageOf(pl.emptyList.next), pageListIdx)) --pl.emptyPageCount;
  }
}

void VMemPool::Shrink() {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  ShrinkLocked();
}

// Pages with blocks still in use stay; each is released when its last block comes back.
void VMemPool::Finalize() {
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  ShrinkLocked();
  g_finalizing = true;
}

void VMemPool::Info() {}

void VMemPool::PrintUseBlocInfo(VListHead*) {}

// Copies the counts under the lock, so they belong together. Blocks served by the platform heap
// are not included.
bool VMemPool::GetStat(int pageListIdx, MP_Stat* stat) {
  if (!ValidIdx(pageListIdx) || !stat) return false;
  std::lock_guard<std::recursive_mutex> g(PoolLock());
  const PageList& pl = _pageList[pageListIdx];
  stat->peakUsed = pl.peakUsed;
  stat->used = pl.used;
  stat->pageCount = pl.pageCount;
  stat->emptyPageCount = pl.emptyPageCount;
  return true;
}

VMemPoolFinalizer::~VMemPoolFinalizer() { VMemPool::Finalize(); }
