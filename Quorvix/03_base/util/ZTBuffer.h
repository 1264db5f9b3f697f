// Owned byte buffer with stepped capacities, used for packets, digests and conversions.
// Not locked: one owner thread at a time.
#pragma once

#include "ZTObject.h"
#include "ZTTypes.h"

class ZTBuffer : public ZTObject {
 public:
  ZTBuffer();
  ~ZTBuffer();
  ZTBuffer(const ZTBuffer&) = delete;
  ZTBuffer& operator=(const ZTBuffer&) = delete;

  // n = 0 releases the buffer. Grows to the stepped capacity when below n; zero clears the
  // whole capacity and the size.
  zt_u8* alloc(zt_u32 n, bool zero);
  void release();

  zt_u8* get() const { return m_data; }
  bool setSize(zt_u32 size);
  zt_u32 getSize() const { return m_size; }
  zt_u32 getAllocSize() const { return m_alloc_size; }

  bool copyFrom(ZTBuffer* src);
  bool moveTo(ZTBuffer* dst);

 private:
  zt_u32 m_size;
  zt_u32 m_alloc_size;
  zt_u8* m_data;
};
