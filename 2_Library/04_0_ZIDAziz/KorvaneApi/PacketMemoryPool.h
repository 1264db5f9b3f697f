// The message writer's scratch buffers: four of 65535 bytes, allocated once at first use and
// handed out one per message being written. One pool for the process (GetSingleton); no lock:
// used only by the writer on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_PACKETMEMORYPOOL_H
#define KORVANEAPI_PACKETMEMORYPOOL_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/Vector.h"

// One buffer of the pool; one allocation of 65536 bytes.
struct PacketPoolItem {
  static constexpr uint32_t kBufferSize = 65535;
  char buffer[kBufferSize];
  uint8_t inUse;
};

class PacketMemoryPool : public IRef {
 public:
  static constexpr uint32_t kItemCount = 4;
  static constexpr uint32_t kBufferSize = PacketPoolItem::kBufferSize;

  // The one pool, made on the first call; no reference is added.
  static PacketMemoryPool* GetSingleton();

  // A free buffer, cleared to zero; false (out not written) when all are checked out.
  bool CheckOutPacketMemory(char** buffer);
  // Whether a check-out would hand out a buffer now.
  bool HasFreeBuffer() const { return m_checkedOut < m_items.Size(); }
  // Gives a buffer back by its start address.
  void CheckInPacketMemory(char* buffer);
  // The same, stating that no byte from touched on was written: only the bytes before it are
  // cleared when the buffer goes out again.
  void CheckInPacketMemory(char* buffer, uint32_t touched);

 protected:
  PacketMemoryPool();
  ~PacketMemoryPool() override;

 private:
  Vector<PacketPoolItem*> m_items;
  // Per item, how many bytes from its start may be other than zero.
  uint32_t m_dirty[kItemCount] = {};
  // Items checked out now.
  uint32_t m_checkedOut = 0;
};

#endif
