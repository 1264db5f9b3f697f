#include "ZTBuffer.h"

#include <cstdlib>
#include <cstring>

#include "ZTCheck.h"

namespace {

// Capacity for n bytes; 0 when it does not fit in 32 bits.
zt_u32 steppedCapacity(zt_u32 n) {
  zt_u32 cap = 64;
  while (cap < n && cap < 8192) {
    cap <<= 1;
  }
  if (n <= cap) {
    return cap;
  }
  const zt_u64 big = (static_cast<zt_u64>(n) / 8192 + 1) * 8192;
  return big > 0xFFFFFFFFull ? 0 : static_cast<zt_u32>(big);
}

}  // namespace

ZTBuffer::ZTBuffer() : m_size(0), m_alloc_size(0), m_data(nullptr) {}

ZTBuffer::~ZTBuffer() {
  release();
}

zt_u8* ZTBuffer::alloc(zt_u32 n, bool zero) {
  if (n == 0) {
    release();
    return nullptr;
  }
  if (m_alloc_size < n) {
    const zt_u32 cap = steppedCapacity(n);
    zt_u8* block = cap ? static_cast<zt_u8*>(malloc(cap)) : nullptr;
    if (!block) {
#if ZT_MEDIA_BUILD
      ZT_LOGW("alloc fail");
      release();
#else
      ZTAllocFail();
#endif
      return nullptr;
    }
    if (!zero && m_data && m_size) {
      memcpy(block, m_data, m_size);
    }
    free(m_data);
    m_data = block;
    m_alloc_size = cap;
  }
  if (zero) {
    memset(m_data, 0, m_alloc_size);
    m_size = 0;
  }
  return m_data;
}

void ZTBuffer::release() {
  free(m_data);
  m_data = nullptr;
  m_size = 0;
  m_alloc_size = 0;
}

bool ZTBuffer::setSize(zt_u32 size) {
  if (!ZT_ASSERT(size <= m_alloc_size)) {
    return false;
  }
  m_size = size;
  return true;
}

bool ZTBuffer::copyFrom(ZTBuffer* src) {
  if (ZT_IS_BAD_PTR(src)) {
    return false;
  }
  if (src == this) {
#if !ZT_MEDIA_BUILD
    ZT_LOGD("src equals to dst");
#endif
    return true;
  }
  if (!alloc(src->m_size, true)) {
    ZT_LOGW("alloc fail");
    return false;
  }
  memcpy(m_data, src->m_data, src->m_size);
  m_size = src->m_size;
  return true;
}

bool ZTBuffer::moveTo(ZTBuffer* dst) {
  if (ZT_IS_BAD_PTR(dst)) {
    return false;
  }
  if (dst == this) {
#if !ZT_MEDIA_BUILD
    ZT_LOGD("dst equals to src");
#endif
    return true;
  }
  dst->release();
  dst->m_data = m_data;
  dst->m_size = m_size;
  dst->m_alloc_size = m_alloc_size;
  m_data = nullptr;
  m_size = 0;
  m_alloc_size = 0;
  return true;
}
