#include "VShareStream.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVUtil.h"
#include "BaseApi/VLog.h"
#include "QH_Memory.h"

namespace {

// Area header: size, attached objects, records; then the records (length, id, flag, data).
constexpr uint32_t kSizeAt = 0;
constexpr uint32_t kAttachedAt = 4;
constexpr uint32_t kCountAt = 8;
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kRecordHeader = 9;
constexpr int32_t kDetachedMaxLen = 8192;

#define SHARE_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x80000000u, __VA_ARGS__)

int32_t ReadInt(const unsigned char* area, uint32_t at) {
  int32_t v;
  memcpy(&v, area + at, 4);
  return v;
}

void WriteInt(unsigned char* area, uint32_t at, int32_t v) { memcpy(area + at, &v, 4); }

}  // namespace

VShareStream::VShareStream()
    : m_owner(false), m_area(nullptr), m_maxStreamLen(kDetachedMaxLen), m_recordCounter(0) {}

VShareStream::~VShareStream() { Close(); }

uint32_t VShareStream::Bound() const {
  if (!m_area || m_maxStreamLen < static_cast<int32_t>(kHeaderSize)) return 0;
  int32_t stated = ReadInt(m_area, kSizeAt);
  if (stated < static_cast<int32_t>(kHeaderSize)) return 0;
  return static_cast<uint32_t>(stated < m_maxStreamLen ? stated : m_maxStreamLen);
}

template <class Visit>
uint32_t VShareStream::Walk(Visit visit) {
  uint32_t bound = Bound();
  if (bound == 0) return 0;
  int32_t count = ReadInt(m_area, kCountAt);
  if (count < 0) return 0;
  uint32_t p = kHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    if (bound - p < kRecordHeader) return 0;
    Record r;
    r.offset = p;
    r.length = ReadInt(m_area, p);
    r.id = ReadInt(m_area, p + 4);
    r.flag = m_area[p + 8];
    // A record whose stated length runs past the area is refused, with all behind it.
    if (r.length < 0 || static_cast<uint32_t>(r.length) > bound - p - kRecordHeader) return 0;
    p += kRecordHeader + static_cast<uint32_t>(r.length);
    if (!visit(r)) break;
  }
  return p;
}

void VShareStream::SetShareStream(unsigned char* area, int len) {
  Close();
  if (!area || len <= 0) return;
  m_area = area;
  m_owner = false;
  m_maxStreamLen = len;
  m_recordCounter = 0;
}

bool VShareStream::Create(const char* name, bool owner, int maxLen) {
  Close();
  if (maxLen < 1) return false;
  if (owner && (!name || !*name)) {
    const char* guid = IBaseApi::GetBaseFactory()->GetUtil()->CreateGuid();
    m_shareName = guid ? guid : "";
  } else {
    m_shareName = name ? name : "";
  }
  m_owner = owner;
  m_maxStreamLen = maxLen;
  unsigned char* area;
  if (owner) {
    SHARE_LOG(DBG, "Create Shared Memory1, name = %s", m_shareName.GetConstData());
    area = static_cast<unsigned char*>(
        QH_MemAllocShared(m_shareName, static_cast<uint32_t>(maxLen)));
    if (area) {
      SHARE_LOG(DBG, "Create Shared Memory2, name = %s, ptr = %p", m_shareName.GetConstData(),
                static_cast<void*>(area));
      memset(area, 0, static_cast<size_t>(maxLen));
      if (maxLen >= static_cast<int>(kHeaderSize)) {
        WriteInt(area, kSizeAt, maxLen);
        WriteInt(area, kAttachedAt, 1);
      }
    }
  } else {
    SHARE_LOG(DBG, "Create Shared Memory3, name = %s", m_shareName.GetConstData());
    area = static_cast<unsigned char*>(QH_MemGetSharedPtr(m_shareName));
    if (area) {
      SHARE_LOG(DBG, "Create Shared Memory4, name = %s, ptr = %p", m_shareName.GetConstData(),
                static_cast<void*>(area));
      m_maxStreamLen = ReadInt(area, kSizeAt);
      WriteInt(area, kAttachedAt,
               static_cast<int32_t>(static_cast<uint32_t>(ReadInt(area, kAttachedAt)) + 1u));
    }
  }
  if (!area) {
    SHARE_LOG(ERR, "Create Shared Memory fail, name = %s", m_shareName.GetConstData());
    return false;
  }
  m_area = area;
  return true;
}

void VShareStream::Close() {
  SHARE_LOG(DBG, "Enter VShareStream::Close(), name = %s, ptr = %p", m_shareName.GetConstData(),
            static_cast<void*>(m_area));
  if (m_area) {
    SHARE_LOG(DBG, "Free Shared Memory1, name = %s, ptr = %p", m_shareName.GetConstData(),
              static_cast<void*>(m_area));
    // The attached count is only touched when the header lies inside the attached length.
    int64_t remain = 0;
    if (m_maxStreamLen >= static_cast<int32_t>(kHeaderSize)) {
      remain = static_cast<int64_t>(ReadInt(m_area, kAttachedAt)) - 1;
    }
    if (remain > 0) {
      WriteInt(m_area, kAttachedAt, static_cast<int32_t>(remain));
      SHARE_LOG(DBG, "Free Shared Memory3, name = %s, ptr = %p, cnt = %d",
                m_shareName.GetConstData(), static_cast<void*>(m_area), static_cast<int>(remain));
    } else {
      SHARE_LOG(DBG, "Free Shared Memory2, name = %s, ptr = %p", m_shareName.GetConstData(),
                static_cast<void*>(m_area));
    }
    QH_MemFreeShared(m_area);
  }
  m_area = nullptr;
  m_owner = false;
  m_maxStreamLen = kDetachedMaxLen;
  m_recordCounter = 0;
  SHARE_LOG(DBG, "Leave VShareStream::Close(), name = %s, ptr = %p", m_shareName.GetConstData(),
            static_cast<void*>(m_area));
}

int VShareStream::GetCount() {
  int count = 0;
  Walk([&](const Record& r) {
    if (r.flag != 0) ++count;
    return true;
  });
  return count;
}

void VShareStream::GetIDs(Vector<int>& ids) {
  Walk([&](const Record& r) {
    if (r.flag != 0) ids.PushBack(r.id);
    return true;
  });
}

unsigned char* VShareStream::GetData(int id, int& len) {
  unsigned char* data = nullptr;
  Walk([&](const Record& r) {
    if (r.id != id) return true;
    if (r.flag == 1) {
      len = r.length;
      data = m_area + r.offset + kRecordHeader;
    }
    return false;
  });
  return data;
}

int VShareStream::Write(IVStream* stream) {
  if (!stream) return 0;
  return Write(stream->GetBasePtr(), static_cast<int>(stream->GetDataSize()));
}

int VShareStream::Write(const unsigned char* data, int len) {
  if (!data || len < 0) return 0;
  uint32_t end = Walk([](const Record&) { return true; });
  if (end == 0) return 0;
  if (static_cast<uint64_t>(end) + static_cast<uint64_t>(len) + kRecordHeader > Bound()) return 0;
  int32_t id = ++m_recordCounter;
  WriteInt(m_area, end, len);
  WriteInt(m_area, end + 4, id);
  m_area[end + 8] = 1;
  memcpy(m_area + end + kRecordHeader, data, static_cast<size_t>(len));
  WriteInt(m_area, kCountAt, ReadInt(m_area, kCountAt) + 1);
  return id;
}

int VShareStream::Delete(int id) {
  int length = 0;
  Walk([&](const Record& r) {
    if (r.id != id) return true;
    m_area[r.offset + 8] = 0;
    length = r.length;
    return false;
  });
  return length;
}

void VShareStream::Collect() {
  uint32_t bound = Bound();
  if (bound == 0) return;
  int32_t count = ReadInt(m_area, kCountAt);
  int32_t kept = count;
  // Valid records are moved down over the deleted ones in one pass (to, from: the compacted
  // and the original position), then the rest of the area behind them.
  uint32_t to = kHeaderSize;
  uint32_t from = kHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    if (bound - from < kRecordHeader) break;
    int32_t length = ReadInt(m_area, from);
    if (length < 0 || static_cast<uint32_t>(length) > bound - from - kRecordHeader) break;
    uint32_t size = kRecordHeader + static_cast<uint32_t>(length);
    if (m_area[from + 8] == 0) {
      --kept;
    } else {
      if (to != from) memmove(m_area + to, m_area + from, size);
      to += size;
    }
    from += size;
  }
  if (to != from) memmove(m_area + to, m_area + from, bound - from);
  WriteInt(m_area, kCountAt, kept < 0 ? 0 : kept);
}
