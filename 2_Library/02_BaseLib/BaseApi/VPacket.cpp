#include "VPacket.h"

#include <limits.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "QH_Net.h"

namespace {

#define PACKET_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// "<Bad Param>" with the failed condition, the value and the result in decimal and hex.
#define PACKET_BAD_PARAM(exp, value, ret) \
  V_LOG_BAD_PARAM_VALUE_RET("BaseApi", 1, 0xFFFFFFFFu, exp, value, ret)

constexpr int kLengthSize = 4;

// Item lengths are little-endian whatever the host, as on the target.
int32_t ReadLength(const unsigned char* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

void WriteLength(unsigned char* p, int32_t length) {
  uint32_t v = static_cast<uint32_t>(length);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The stream's bytes as text; a stream keeps a zero byte behind its data.
const char* AsText(IVStream* s) {
  unsigned char* base = s->GetBasePtr();
  return base ? reinterpret_cast<const char*>(base) : "";
}

int ClampToInt(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

}  // namespace

bool VPacket::PreCreate() {
  IVStream* stream = nullptr;
  IVStream* temp = nullptr;
  IBaseApi* factory = IBaseApi::GetBaseFactory();
  if (!factory->CreateStream(&stream) || !factory->CreateStream(&temp)) {
    if (stream) stream->Release();
    return false;
  }
  _stream.Attach(stream);
  _streamTemp.Attach(temp);
  return true;
}

IVStream* VPacket::GetStream() { return _stream.Get(); }

int VPacket::SetStream(const unsigned char* source, int len) {
  if (!source) {
    PACKET_BAD_PARAM("source != NULL", source, 0);
    return 0;
  }
  if (len < 1) {
    PACKET_BAD_PARAM("len > 0", len, 0);
    return 0;
  }
  // Walk the items first: every length is checked against the bytes that remain, so neither a
  // negative nor a huge length can carry the walk past the buffer.
  bool good = true;
  int32_t offset = 0;
  while (offset < len) {
    int32_t remain = len - offset;
    if (remain < kLengthSize) {
      V_LOG(ERR, "BaseApi", 1, 0x40000000u, "bad packetLen - readLen:%d, bufferLen:%d, at offset %d",
            offset + kLengthSize, len, offset);
      good = false;
      break;
    }
    int32_t length = ReadLength(source + offset);
    if (length < 0) {
      PACKET_LOG(ERR, "bad packetLen:%d, at offset %d", length, offset);
      good = false;
      break;
    }
    if (length > remain - kLengthSize) {
      V_LOG(ERR, "BaseApi", 1, 0x40000000u, "bad packetLen - readLen:%d, bufferLen:%d, at offset %d",
            ClampToInt(static_cast<int64_t>(offset) + kLengthSize + length), len, offset);
      good = false;
      break;
    }
    offset += kLengthSize + length;
  }
  if (!good) {
    _stream->Reset();
    return 0;
  }
  // The source may be this packet's own bytes (Copy onto itself): they are already in place.
  if (source == _stream->GetBasePtr() && static_cast<uint32_t>(len) == _stream->GetDataSize()) {
    return len;
  }
  const unsigned char* base = _stream->GetBasePtr();
  if (base && source >= base && source < base + _stream->GetAllocSize()) {
    // Inside our own buffer: keep a copy before emptying it.
    auto* copy = static_cast<unsigned char*>(V_AllocDbg(static_cast<uint32_t>(len), __FILE__, __LINE__));
    if (!copy) {
      _stream->Reset();
      return 0;
    }
    memcpy(copy, source, static_cast<size_t>(len));
    _stream->Reset();
    int written = _stream->Write(copy, len);
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(copy);
    return written;
  }
  _stream->Reset();
  return _stream->Write(source, len);
}

int VPacket::SetStream(IVStream* source) {
  if (!source) {
    PACKET_BAD_PARAM("source != NULL", 0, 0);
    return 0;
  }
  return SetStream(source->GetBasePtr(), static_cast<int>(source->GetDataSize()));
}

int VPacket::PopFront(IVStream* out) {
  if (!out) {
    PACKET_BAD_PARAM("out != NULL", 0, -1);
    return -1;
  }
  uint32_t dataSize = _stream->GetDataSize();
  if (dataSize == 0) {
    PACKET_LOG(ERR, "%s, Data size is 0", "PopFront");
    return 0;
  }
  int length = 0;
  if (_stream->Read(&length) != kLengthSize) {
    PACKET_LOG(ERR, "%s, Stream read error", "PopFront");
    return -1;
  }
  if (length < 0) {
    PACKET_LOG(ERR, "bad packetLen:%d, at offset %d", length, 0);
    return -1;
  }
  // dataSize - 4 is what remains after the prefix; length + 4 could wrap.
  int64_t readLen = static_cast<int64_t>(length) + kLengthSize;
  if (static_cast<uint32_t>(length) > dataSize - kLengthSize) {
    PACKET_LOG(VERBOSE, "%s, readLen is larger than data size. readLen=%d, dataSize=%d, stream=%s",
               "PopFront", ClampToInt(readLen), static_cast<int>(dataSize), AsText(_stream.Get()));
    return -1;
  }
  PACKET_LOG(VERBOSE, "%s, readLen=%d, dataSize=%d, stream=%s", "PopFront",
             static_cast<int>(readLen), static_cast<int>(dataSize), AsText(_stream.Get()));
  int written = out->Write(_stream->GetBasePtr(), length);
  _stream->Delete(length);
  return written;
}

int VPacket::PopToTemp(int growSize) {
  _streamTemp->Reset();
  _streamTemp->SetGrowSize(growSize);
  return PopFront(_streamTemp.Get());
}

int VPacket::PopFront(VString& out) {
  int n = PopToTemp(32);
  if (n > 0) out.AssignCopy(n, reinterpret_cast<const char*>(_streamTemp->GetBasePtr()));
  return n;
}

int VPacket::PopFront(uint16_t& out) {
  int n = PopToTemp(2);
  if (n >= 2) {
    uint16_t v;
    memcpy(&v, _streamTemp->GetBasePtr(), sizeof v);
    out = QH_NetNtohs(v);
  }
  return n;
}

int VPacket::PopFront(uint32_t& out) {
  int n = PopToTemp(4);
  if (n >= 4) {
    uint32_t v;
    memcpy(&v, _streamTemp->GetBasePtr(), sizeof v);
    out = QH_NetNtohl(v);
  }
  return n;
}

void VPacket::RollBack(uint32_t size) {
  uint32_t now = _stream->GetDataSize();
  if (now <= size) return;
  // Clear what is dropped: the stream keeps zero bytes behind its data.
  memset(_stream->GetBasePtr() + size, 0, now - size);
  _stream->SetDataLength(size);
}

int VPacket::PushBack(const unsigned char* data, int len) {
  if (!data) {
    PACKET_BAD_PARAM("data != NULL", data, 0);
    return 0;
  }
  if (len == -1) {
    size_t n = strlen(reinterpret_cast<const char*>(data));
    if (n > static_cast<size_t>(INT_MAX - kLengthSize)) return 0;
    len = static_cast<int>(n);
  } else if (len < 1) {
    PACKET_BAD_PARAM("len > 0 || len == -1", len, 0);
    return 0;
  } else if (len > INT_MAX - kLengthSize) {
    PACKET_BAD_PARAM("len > 0 || len == -1", len, 0);
    return 0;
  }
  uint32_t before = _stream->GetDataSize();
  unsigned char prefix[kLengthSize];
  WriteLength(prefix, len);
  if (_stream->Write(prefix, kLengthSize) != kLengthSize) return 0;
  if (len > 0 && _stream->Write(data, len) != len) {
    RollBack(before);  // never leave a length without its payload
    return 0;
  }
  return kLengthSize + len;
}

int VPacket::PushBack(const char* text) {
  return PushBack(reinterpret_cast<const unsigned char*>(text), -1);
}

int VPacket::PushBack(const char* name, const unsigned char* data, int len) {
  if (!name || !*name || !data || !*data) return 0;
  uint32_t before = _stream->GetDataSize();
  int a = PushBack(name);
  if (a == 0) return 0;
  int b = PushBack(data, len);
  if (b == 0) {
    RollBack(before);
    return 0;
  }
  return a + b;
}

int VPacket::PushBack(const char* name, const char* value) {
  if (!value || !*value) return 0;
  return PushBack(name, reinterpret_cast<const unsigned char*>(value), -1);
}

int VPacket::PushBack(uint16_t number) {
  uint16_t v = QH_NetHtons(number);
  unsigned char bytes[sizeof v];
  memcpy(bytes, &v, sizeof v);
  return PushBack(bytes, static_cast<int>(sizeof v));
}

int VPacket::PushBack(uint32_t number) {
  uint32_t v = QH_NetHtonl(number);
  unsigned char bytes[sizeof v];
  memcpy(bytes, &v, sizeof v);
  return PushBack(bytes, static_cast<int>(sizeof v));
}

void VPacket::Reset() {
  _stream->Reset();
  _streamTemp->Reset();
}

void VPacket::Clear() {
  _stream->Clear();
  _streamTemp->Clear();
}

bool VPacket::Copy(IVPacket* dest) {
  if (!dest) {
    PACKET_BAD_PARAM("dest != NULL", 0, 0);
    return false;
  }
  return dest->SetStream(_stream.Get()) > 0;
}
