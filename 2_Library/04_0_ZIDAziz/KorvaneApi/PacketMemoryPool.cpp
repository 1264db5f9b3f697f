/*
 * Keeps a few 64 KiB blocks for reuse, so that writing a message allocates nothing. A check-out
 * takes the first free item and zeroes only what its last user may have written; the check-in
 * records that extent and frees the item. m_dirty runs parallel to m_items by index.
 */
#include "PacketMemoryPool.h"

#include <string.h>

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneLog.h"

// 65535 buffer bytes and the one-byte inUse flag, with no padding.
static_assert(sizeof(PacketPoolItem) == 65536, "one pool item is one 64 KiB block");

__attribute__((hot)) PacketMemoryPool* PacketMemoryPool::GetSingleton() {
  static VRefObject<PacketMemoryPool> pool;
  return &pool;
}

PacketMemoryPool::PacketMemoryPool() {
  for (uint32_t i = 0; i < kItemCount; ++i) {
    void* block = V_AllocDbg(static_cast<uint32_t>(sizeof(PacketPoolItem)), __FILE__, __LINE__);
    if (!block) {
      K_LOG(ERR, "Memory allocation error in PacketMemoryPool!\n");
      // The pool stays smaller; later loops go by m_items.Size().
      break;
    }
    // Marks the item free and matches m_dirty's zero start, so a first check-out clears nothing.
    memset(block, 0, sizeof(PacketPoolItem));
    m_items.PushBack(static_cast<PacketPoolItem*>(block));
  }
}

PacketMemoryPool::~PacketMemoryPool() {
  for (uint32_t i = 0; i < m_items.Size(); ++i) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(m_items[i]);
  }
  m_items.Clear();
}

__attribute__((hot)) bool PacketMemoryPool::CheckOutPacketMemory(char** buffer) {
  // Nowhere to hand the buffer to: taking one would lose it for good.
  if (!buffer) return false;
  for (uint32_t i = 0; i < m_items.Size(); ++i) {
    PacketPoolItem* item = m_items[i];
    if (item->inUse != 0) continue;
    // Nothing to clear after a writer that wrote elsewhere (the usual case): no call.
    if (m_dirty[i] != 0) memset(item->buffer, 0, m_dirty[i]);
    m_dirty[i] = sizeof item->buffer;  // until its user says how much it wrote
    *buffer = item->buffer;
    item->inUse = 1;
    ++m_checkedOut;
    return true;
  }
  K_LOG(ERR, "No more available packet memory!\n");
  K_ASSERT_EXP(false, "false");
  return false;
}

__attribute__((hot)) void PacketMemoryPool::CheckInPacketMemory(char* buffer) {
  CheckInPacketMemory(buffer, PacketPoolItem::kBufferSize);
}

__attribute__((hot)) void PacketMemoryPool::CheckInPacketMemory(char* buffer, uint32_t touched) {
  for (uint32_t i = 0; i < m_items.Size(); ++i) {
    PacketPoolItem* item = m_items[i];
    if (item->buffer != buffer) continue;
    // A count of 70000 is stored as 65535, so the next clearing stops before inUse; 1200 clears
    // just 1200 bytes.
    m_dirty[i] = touched < PacketPoolItem::kBufferSize ? touched : PacketPoolItem::kBufferSize;
    // Giving back a free item must not wrap the unsigned count.
    if (item->inUse != 0) --m_checkedOut;
    item->inUse = 0;
    return;
  }
  K_LOG(ERR, "No matching packet memory pool!!\n");
  K_ASSERT_EXP(false, "false");
}
