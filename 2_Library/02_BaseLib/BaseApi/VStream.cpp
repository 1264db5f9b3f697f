#include "VStream.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "QH_Types.h"

namespace {

// Step used while the grow size is not positive (the setter does not check it).
constexpr uint32_t kDefaultGrowSize = 64;

// A failed check: the logger's line names the check as written, the assertion line as the
// compiler sees it.
#define STREAM_ASSERT(cond, logText, lineText)                                  \
  do {                                                                          \
    if (!(cond)) {                                                              \
      V_LOG(ERR, "BaseApi", 1, 0xFFFFFFFFu, "<ASSERT> exp:%s", logText);        \
      V_AssertLine(lineText, __FILE__, __LINE__);                               \
    }                                                                           \
  } while (0)

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void VStreamMutexInit() {}
void VStreamMutexUninit() {}
void VStreamMutexLock() {}
void VStreamMutexUnlock() {}

VStream::VStream()
    : _block(nullptr), _basePtr(nullptr), _currPtr(nullptr), _allocSize(0), _dataSize(0),
      _growSize(64) {}

VStream::VStream(const VStream& other) : VStream() {
  Write(other._basePtr, static_cast<int>(other._dataSize));
}

VStream::VStream(unsigned char byte) : VStream() { Write(byte); }

VStream::VStream(const unsigned char* data, int len) : VStream() { Write(data, len); }

VStream::~VStream() { Clear(); }

unsigned char* VStream::GetPtr(int pos) {
  if (pos < 0) {
    STREAM_ASSERT(pos > -1, "pos > -1", "pos > -1");
    return nullptr;
  }
  if (static_cast<uint32_t>(pos) > _dataSize) {
    STREAM_ASSERT(false, "_basePtr + pos <= _currPtr", "_basePtr + pos <= _currPtr");
    return nullptr;
  }
  return _basePtr ? _basePtr + pos : nullptr;
}

int VStream::Peek(int* value) {
  VStreamMutexLock();
  int n = 0;
  if (_basePtr && value && _dataSize >= 4) {
    memcpy(value, _basePtr, 4);
    n = 4;
  }
  VStreamMutexUnlock();
  return n;
}

int VStream::Read(int* value) {
  int n = Peek(value);
  if (n > 0) Delete(n);
  return n;
}

int VStream::Peek(unsigned char* buf, int len) {
  VStreamMutexLock();
  int n = 0;
  if (_basePtr && buf && len > 0) {
    n = static_cast<uint32_t>(len) < _dataSize ? len : static_cast<int>(_dataSize);
    if (n > 0) memcpy(buf, _basePtr, static_cast<size_t>(n));
  }
  VStreamMutexUnlock();
  return n;
}

int VStream::Read(unsigned char* buf, int len) {
  int n = Peek(buf, len);
  if (n > 0) Delete(n);
  return n;
}

int VStream::Write(unsigned char byte) { return Write(&byte, 1); }

int VStream::Write(int value) {
  unsigned char bytes[4];
  memcpy(bytes, &value, 4);
  return Write(bytes, 4);
}

int VStream::Write(const char* text) {
  if (!text || !*text) return 0;
  size_t n = strlen(text);
  if (n > INT32_MAX) return 0;
  return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(n));
}

int VStream::Write(const unsigned char* data, int len) {
  if (!data || len <= 0) return 0;
  uint32_t need = static_cast<uint32_t>(len);
  if (need > UINT32_MAX - _dataSize) return 0;
  // Bytes already read lie behind the cursor, in room a growth or a later read may give back:
  // they are written from a copy.
  if (_block && data >= _block && data < _basePtr) {
    unsigned char* copy = static_cast<unsigned char*>(V_AllocDbg(need, __FILE__, __LINE__));
    if (!copy) return 0;
    memcpy(copy, data, need);
    int written = Write(copy, len);
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(copy);
    return written;
  }
  // Appending bytes of this very stream: the buffer may move while growing.
  bool own = _basePtr && data >= _basePtr && data < _basePtr + _allocSize;
  size_t ownOffset = own ? static_cast<size_t>(data - _basePtr) : 0;
  ReAllocate(_dataSize + need);
  if (_allocSize <= _dataSize + need) return 0;  // no buffer: nothing is written
  if (own) data = _basePtr + ownOffset;
  memmove(_currPtr, data, need);
  _dataSize += need;
  _currPtr = _basePtr + _dataSize;
  return len;
}

int VStream::HexToStream(const char* hex, int pos) { return IVStream::HexToStream(hex, this, pos); }

VString VStream::StreamToHex(bool spaced) {
  return IVStream::StreamToHex(_basePtr, static_cast<int>(_dataSize), spaced);
}

bool VStream::Allocate(uint32_t size) {
  ReAllocate(size);
  if (_basePtr) {
    // The whole block is room again, the read part included.
    _allocSize = BlockSize();
    _basePtr = _block;
    _dataSize = 0;
    _currPtr = _basePtr;
  }
  return _allocSize >= size && _basePtr != nullptr;
}

void VStream::SetDataLength(uint32_t len) {
  if (!_basePtr || len >= _allocSize) return;
  _dataSize = len;
  _currPtr = _basePtr + len;
}

int VStream::Delete(int count) {
  VStreamMutexLock();
  if (count <= 0 || !_basePtr) {
    VStreamMutexUnlock();
    return 0;
  }
  uint32_t n = static_cast<uint32_t>(count) < _dataSize ? static_cast<uint32_t>(count) : _dataSize;
  // The cursor moves over the bytes taken; what lies behind the data stays zero.
  _basePtr += n;
  _allocSize -= n;
  _dataSize -= n;
  _currPtr = _basePtr + _dataSize;
  VStreamMutexUnlock();
  Compact();
  return static_cast<int>(n);
}

void VStream::Compact() {
  uint32_t behind = static_cast<uint32_t>(_basePtr - _block);
  if (behind == 0) return;
  uint32_t block = BlockSize();
  if (_dataSize == 0) {
    // Nothing left: the whole block is room again, and memory the data no longer needs goes.
    memset(_block, 0, behind);
    _basePtr = _currPtr = _block;
    _allocSize = block;
    DeAllocate(0);
    return;
  }
  // Until half the block is read, the rest stays where it is; each move so copies at most as
  // many bytes as were read since the last one.
  if (behind < block / 2) return;
  uint32_t target = StepAbove(_dataSize);
  if (target != 0 && target < block) {
    VStreamMutexLock();
    bool moved = MoveTo(target);
    STREAM_ASSERT(moved, "newPtr != NULL", "newPtr != __null");
    VStreamMutexUnlock();
    if (moved) return;
  }
  VStreamMutexLock();
  memmove(_block, _basePtr, _dataSize);
  memset(_block + _dataSize, 0, block - _dataSize);
  _basePtr = _block;
  _currPtr = _block + _dataSize;
  _allocSize = block;
  VStreamMutexUnlock();
}

int VStream::Reset() {
  if (!_block) return 0;
  _allocSize = BlockSize();
  _basePtr = _block;
  memset(_basePtr, 0, _allocSize);
  _currPtr = _basePtr;
  _dataSize = 0;
  uint32_t step = _growSize > 0 ? static_cast<uint32_t>(_growSize) : kDefaultGrowSize;
  if (static_cast<uint64_t>(_allocSize) > 2ull * step) DeAllocate(step);
  return static_cast<int>(_allocSize);
}

int VStream::Clear() {
  int had = static_cast<int>(_allocSize);
  if (_block) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(_block);
  }
  _block = nullptr;
  _basePtr = nullptr;
  _currPtr = nullptr;
  _allocSize = 0;
  _dataSize = 0;
  return had;
}

bool VStream::Copy(IVStream* dest) {
  if (!_basePtr || !dest) {
    STREAM_ASSERT(false, "(_basePtr != NULL) && (dest != NULL)",
                  "(_basePtr != __null) && (dest != __null)");
    return false;
  }
  if (dest == this) return true;  // clearing first would lose the source
  dest->Clear();
  return dest->Write(_basePtr, static_cast<int>(_dataSize)) == static_cast<int>(_dataSize);
}

uint32_t VStream::StepAbove(uint32_t size) const {
  uint64_t step = _growSize > 0 ? static_cast<uint64_t>(_growSize) : kDefaultGrowSize;
  uint64_t target = (size / step + 1) * step;
  return target > UINT32_MAX ? 0 : static_cast<uint32_t>(target);
}

bool VStream::MoveTo(uint32_t newSize) {
  unsigned char* newPtr = static_cast<unsigned char*>(V_AllocDbg(newSize, __FILE__, __LINE__));
  if (!newPtr) return false;
  memset(newPtr, 0, newSize);
  if (_block) {
    memcpy(newPtr, _basePtr, _dataSize);
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(_block);
  }
  _block = newPtr;
  _basePtr = newPtr;
  _currPtr = newPtr + _dataSize;
  _allocSize = newSize;
  return true;
}

int VStream::ReAllocate(uint32_t size) {
  VStreamMutexLock();
  if (_allocSize <= size) {
    uint32_t newSize = StepAbove(size);
    bool moved = newSize != 0 && MoveTo(newSize);
    STREAM_ASSERT(moved, "newPtr != NULL", "newPtr != __null");
  }
  VStreamMutexUnlock();
  return static_cast<int>(_allocSize);
}

int VStream::DeAllocate(uint32_t size) {
  VStreamMutexLock();
  if (_basePtr && size >= _dataSize) {
    uint32_t target = StepAbove(size);
    if (target != 0 && _allocSize > target) {
      bool moved = MoveTo(target);
      STREAM_ASSERT(moved, "newPtr != NULL", "newPtr != __null");
    }
  }
  VStreamMutexUnlock();
  return static_cast<int>(_allocSize);
}

int IVStream::HexToStream(const char* hex, IVStream* stream, int pos) {
  if (!hex || !*hex || !stream || pos < 0) return 0;
  size_t len = strlen(hex);
  if (static_cast<size_t>(pos) >= len) return 0;
  int written = 0;
  int high = -1;
  for (size_t i = static_cast<size_t>(pos); i < len; ++i) {
    int n = QH_HexValue(hex[i]);
    if (n < 0) continue;
    if (high < 0) {
      high = n;
      continue;
    }
    written += stream->Write(static_cast<unsigned char>((high << 4) | n));
    high = -1;
  }
  return written;
}

int IVStream::HexToStream(const char* hex, unsigned char* out, int outLen, int pos) {
  if (!out || outLen <= 0) return 0;
  VRefPtr<IVStream> temp;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&temp)) return 0;
  temp->SetGrowSize(outLen);
  int decoded = HexToStream(hex, temp.Get(), pos);
  if (decoded < 1) return 0;
  // The buffer is a whole number of outLen steps, zero behind the data.
  memcpy(out, temp->GetBasePtr(), static_cast<size_t>(outLen));
  return decoded < outLen ? decoded : outLen;
}

VString IVStream::StreamToHex(const unsigned char* data, int len, bool spaced) {
  if (!data || len <= 0 || len > INT32_MAX / 3) return VString();
  int size = spaced ? 3 * len - 1 : 2 * len;
  VString text;
  char* out = text.GetBufferSetLength(size);
  if (!out) return VString();
  for (int i = 0; i < len; ++i) {
    if (spaced && i > 0) *out++ = ' ';
    *out++ = kHexDigits[data[i] >> 4];
    *out++ = kHexDigits[data[i] & 0x0F];
  }
  return text;
}
