#include "VParam.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVPacket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "QH_Net.h"

namespace {

#define PARAM_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0xFFFFFFFFu, __VA_ARGS__)
// Lines of Decode have their own sub-mask.
#define DECODE_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x40000000u, __VA_ARGS__)

// Refusals of setters, and of the other operations (which add their result, 0).
#define SETTER_BAD_PARAM(exp, value) V_LOG_BAD_PARAM_VALUE("BaseApi", 1, 0xFFFFFFFFu, exp, value)
#define BAD_PARAM(exp, value) V_LOG_BAD_PARAM_VALUE_RET("BaseApi", 1, 0xFFFFFFFFu, exp, value, 0)

constexpr int kInt64Size = 8;

// 64-bit integers travel as their 8 bytes, least significant first.
VString Int64Bytes(int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  char bytes[kInt64Size];
  for (int i = 0; i < kInt64Size; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  return VString(bytes, kInt64Size);
}

int64_t Int64FromBytes(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = kInt64Size - 1; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

char Letter(uint32_t type) {
  switch (type) {
    case PT_INT:
      return 'I';
    case PT_STR:
      return 'S';
    case PT_STRS:
      return 'R';
    case PT_BIN:
      return 'B';
    case PT_INT64:
      return 'G';
    default:
      return 0;
  }
}

// Copies a text that may hold zero bytes.
void AssignBytes(VString& out, const VString& in) {
  if (in.IsEmpty()) {
    out.Empty();
  } else {
    out.AssignCopy(in.GetLength(), in.GetConstData());
  }
}

bool HasBytes(IVPacket* packet) { return packet->GetStream()->GetDataSize() > 0; }

// True when the front item of the packet is complete and empty (its 4 length bytes are 0).
bool FrontItemIsEmpty(IVPacket* packet) {
  IVStream* s = packet->GetStream();
  if (s->GetDataSize() < 4) return false;
  const unsigned char* p = s->GetBasePtr();
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

}  // namespace

VParam::VParam() : _params(1009) {}

VParam::~VParam() { RemoveAll(); }

bool VParam::PreCreate() { return true; }

int VParam::GetCount() { return static_cast<int>(_params.Size()); }

Param_Data* VParam::Find(const char* name) const {
  void* record = nullptr;
  if (!name || !_params.Get(name, record)) return nullptr;
  return static_cast<Param_Data*>(record);
}

const char* VParam::NameAt(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return _params.Keys()[static_cast<uint32_t>(index)].GetConstData();
}

void VParam::Store(const char* name, uint32_t type, bool setScalar, uintptr_t scalar,
                   const Vector<VString>& values) {
  Param_Data* record = Find(name);
  bool added = false;
  if (!record) {
    record = V_NEW(Param_Data);
    if (!record) return;
    added = true;
  }
  record->type = type;
  if (setScalar) record->scalar = scalar;
  record->values = values;
  if (added && !_params.Set(name, record)) V_DELETE(record);
}

bool VParam::RemoveAt(int index) {
  const char* name = NameAt(index);
  if (!name) return false;
  VString copy(name);  // the key goes away with the entry
  return RemoveAt(copy.GetConstData());
}

bool VParam::RemoveAt(const char* name) {
  if (!name) {
    BAD_PARAM("valueName != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record) return false;
  _params.Remove(name);
  V_DELETE(record);
  return true;
}

void VParam::RemoveAll() {
  for (uint32_t i = 0; i < _params.Size(); ++i) {
    Param_Data* record = Find(_params.Keys()[i].GetConstData());
    V_DELETE(record);
  }
  _params.Clear();
}

bool VParam::GetValueName(int index, VString& name) {
  name.Empty();
  const char* key = NameAt(index);
  if (!key) {
    PARAM_LOG(ERR, "%s, invalid index", "GetValueName");
    return false;
  }
  name = key;
  return true;
}

int VParam::GetValueType(int index) {
  const char* name = NameAt(index);
  return name ? GetValueType(name) : 0;
}

int VParam::GetValueType(const char* name) {
  if (!name) {
    BAD_PARAM("valueName != NULL", 0);
    return 0;
  }
  Param_Data* record = Find(name);
  return record ? static_cast<int>(record->type) : 0;
}

bool VParam::GetValue(int index, VString& value) {
  const char* name = NameAt(index);
  return name && GetValue(name, value);
}

bool VParam::GetValue(const char* name, VString& value) {
  value.Empty();
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_STR || record->values.Size() != 1) return false;
  AssignBytes(value, record->values[0]);
  return true;
}

void VParam::SetValue(const char* name, const char* value) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  if (!value) {
    PARAM_LOG(INFO, "%s. value is null. name= %s", "SetValue", name);
    return;
  }
  Vector<VString> values;
  values.PushBack(VString(value));
  Store(name, PT_STR, false, 0, values);
}

bool VParam::GetValue(int index, Vector<VString>& list) {
  const char* name = NameAt(index);
  return name && GetValue(name, list);
}

bool VParam::GetValue(const char* name, Vector<VString>& list) {
  list.Clear();
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_STRS) return false;
  list = record->values;
  return true;
}

void VParam::SetValue(const char* name, const Vector<VString>& list) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  Vector<VString> values(list);  // a copy first: list may be this entry's own
  Store(name, PT_STRS, false, 0, values);
}

bool VParam::GetValue(int index, int& value) {
  const char* name = NameAt(index);
  return name && GetValue(name, value);
}

bool VParam::GetValue(const char* name, int& value) {
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_INT) return false;
  value = static_cast<int>(static_cast<uint32_t>(record->scalar));
  return true;
}

void VParam::SetValue(const char* name, int value) {
  SetValue(name, static_cast<unsigned int>(value));
}

void VParam::SetValue(const char* name, unsigned int value) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  Store(name, PT_INT, true, static_cast<uintptr_t>(static_cast<uint32_t>(value)),
        Vector<VString>());
}

bool VParam::GetValue(int index, int64_t& value) {
  const char* name = NameAt(index);
  return name && GetValue(name, value);
}

bool VParam::GetValue(const char* name, int64_t& value) {
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_INT64 || record->values.Size() != 1 ||
      record->values[0].GetLength() != kInt64Size) {
    return false;
  }
  value = Int64FromBytes(reinterpret_cast<const unsigned char*>(record->values[0].GetConstData()));
  return true;
}

void VParam::SetValue(const char* name, int64_t value) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  Vector<VString> values;
  values.PushBack(Int64Bytes(value));
  Store(name, PT_INT64, false, 0, values);
}

bool VParam::GetValue(int index, IVStream* stream) {
  const char* name = NameAt(index);
  return name && GetValue(name, stream);
}

bool VParam::GetValue(const char* name, IVStream* stream) {
  if (!stream) {
    BAD_PARAM("stream != NULL", 0);
    return false;
  }
  stream->Reset();
  unsigned char* data = nullptr;
  int length = 0;
  if (!GetValue(name, data, length)) return false;
  return stream->Write(data, length) == length;
}

bool VParam::GetValue(const char* name, unsigned char*& data, int& length) {
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_BIN || record->values.Size() != 1) return false;
  data = reinterpret_cast<unsigned char*>(record->values[0].GetData());
  length = record->values[0].GetLength();
  return true;
}

void VParam::SetValue(const char* name, const unsigned char* data, int length) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  if (!data) {
    SETTER_BAD_PARAM("value != NULL", data);
    return;
  }
  if (length < 1) {
    SETTER_BAD_PARAM("len > 0", length);
    return;
  }
  Vector<VString> values;
  values.PushBack(VString(reinterpret_cast<const char*>(data), length));
  if (values[0].GetLength() != length) return;  // no memory for the copy
  Store(name, PT_BIN, false, 0, values);
}

void VParam::SetValue(const char* name, IVStream* stream) {
  if (!stream) {
    if (!name) {
      SETTER_BAD_PARAM("name != NULL", 0);
    } else {
      SETTER_BAD_PARAM("value != NULL", 0);
    }
    return;
  }
  SetValue(name, stream->GetBasePtr(), static_cast<int>(stream->GetDataSize()));
}

bool VParam::GetValue(int index, void*& value) {
  const char* name = NameAt(index);
  return name && GetValue(name, value);
}

bool VParam::GetValue(const char* name, void*& value) {
  if (!name) {
    BAD_PARAM("name != NULL", 0);
    return false;
  }
  Param_Data* record = Find(name);
  if (!record || record->type != PT_PTR) return false;
  value = reinterpret_cast<void*>(record->scalar);
  return true;
}

void VParam::SetValue(const char* name, void* value) {
  if (!name) {
    SETTER_BAD_PARAM("name != NULL", 0);
    return;
  }
  Store(name, PT_PTR, true, reinterpret_cast<uintptr_t>(value), Vector<VString>());
}

bool VParam::Copy(IVParam* dest) {
  if (!dest) {
    BAD_PARAM("dest != NULL", 0);
    return false;
  }
  if (dest == static_cast<IVParam*>(this)) return true;  // every entry is already there
  for (uint32_t i = 0; i < _params.Size(); ++i) {
    const char* name = _params.Keys()[i].GetConstData();
    Param_Data* record = Find(name);
    switch (record->type) {
      case PT_INT:
        dest->SetValue(name, static_cast<int>(static_cast<uint32_t>(record->scalar)));
        break;
      case PT_STR:
        dest->SetValue(name, record->values[0].GetConstData());
        break;
      case PT_STRS:
        dest->SetValue(name, record->values);
        break;
      case PT_BIN:
        dest->SetValue(name, reinterpret_cast<const unsigned char*>(record->values[0].GetConstData()),
                       record->values[0].GetLength());
        break;
      default:
        break;  // pointers and 64-bit integers stay in this bag
    }
  }
  return true;
}

int VParam::Encode(IVPacket* packet) {
  if (!packet) {
    BAD_PARAM("packet != NULL", 0);
    return 0;
  }
  IVStream* stream = packet->GetStream();
  uint32_t start = stream->GetDataSize();
  packet->PushBack("PA");
  packet->PushBack(static_cast<uint32_t>(0));
  for (uint32_t i = 0; i < _params.Size(); ++i) {
    const char* name = _params.Keys()[i].GetConstData();
    Param_Data* record = Find(name);
    char letter[2] = {Letter(record->type), 0};
    if (!letter[0]) continue;  // pointers are not encoded
    packet->PushBack(name);
    packet->PushBack(letter);
    switch (record->type) {
      case PT_INT:
        packet->PushBack(static_cast<uint32_t>(record->scalar));
        break;
      case PT_STR:
        packet->PushBack(record->values[0].GetConstData());
        break;
      case PT_STRS:
        packet->PushBack(record->values.Size());
        for (uint32_t k = 0; k < record->values.Size(); ++k) {
          packet->PushBack(record->values[k].GetConstData());
        }
        if (record->values.Empty()) packet->PushBack("");
        break;
      default:  // PT_BIN and PT_INT64: the bytes as one item
        packet->PushBack(reinterpret_cast<const unsigned char*>(record->values[0].GetConstData()),
                         record->values[0].GetLength());
        break;
    }
  }
  packet->PushBack("AP");
  uint32_t total = stream->GetDataSize() - start;
  // The placeholder's payload follows the 6 bytes of "PA" and its own 4-byte length.
  unsigned char* slot = stream->GetPtr(static_cast<int>(start + 10));
  if (slot && stream->GetDataSize() >= start + 14) {
    uint32_t big = QH_NetHtonl(total);
    memcpy(slot, &big, sizeof big);
  }
  return static_cast<int>(total);
}

int VParam::Decode(IVPacket* packet) {
  if (!packet) {
    BAD_PARAM("packet != NULL", 0);
    return -1;
  }
  RemoveAll();
  VString signature;
  if (packet->PopFront(signature) <= 0) {
    DECODE_LOG(ERR, "Signature read fail");
    return -1;
  }
  if (signature != "PA") {
    PARAM_LOG(WARN, "IVParam Wrong Signature, %s", signature.GetConstData());
    return -1;
  }
  uint32_t total = 0;
  // A number item shorter than its 4 bytes is no number.
  if (packet->PopFront(total) < 4) {
    DECODE_LOG(ERR, "buffer length read fail");
    return -1;
  }
  int result = 0;
  // An empty name item is a name too, while bytes remain: the end is the "AP" item followed by
  // nothing.
  while (HasBytes(packet)) {
    VString name;
    int nameLen = packet->PopFront(name);
    if (nameLen < 0) break;
    DECODE_LOG(VERBOSE, "Name:%s", name.GetConstData());
    VString type;
    if (packet->PopFront(type) <= 0) break;
    bool set = false;
    if (type == "S") {
      VString value;
      // An empty item is the empty text, as Encode writes it; no item at all is a failure.
      int n = HasBytes(packet) ? packet->PopFront(value) : -1;
      if (n < 0) {
        DECODE_LOG(ERR, "String value read fail, key:%s", name.GetConstData());
        break;
      }
      DECODE_LOG(VERBOSE, "String value:%s", value.GetConstData());
      SetValue(name.GetConstData(), value.GetConstData());
      set = true;
    } else if (type == "I") {
      uint32_t value = 0;
      if (packet->PopFront(value) < 4) {
        DECODE_LOG(ERR, "Integer value read fail, key:%s", name.GetConstData());
        break;
      }
      SetValue(name.GetConstData(), static_cast<int>(value));
      DECODE_LOG(VERBOSE, "Integer value:%d", static_cast<int>(value));
      set = true;
    } else if (type == "B" || type == "G") {
      bool binary = type == "B";
      VRefPtr<IVStream> item;
      if (!IBaseApi::GetBaseFactory()->CreateStream(&item)) break;
      int n = packet->PopFront(item.Get());
      if (binary && n > 0) {
        SetValue(name.GetConstData(), item.Get());
        set = true;
      } else if (!binary && n >= kInt64Size) {
        SetValue(name.GetConstData(), Int64FromBytes(item->GetBasePtr()));
        set = true;
      } else {
        if (binary) {
          DECODE_LOG(ERR, "Binary buffer read fail, key:%s", name.GetConstData());
        } else {
          DECODE_LOG(ERR, "64bit Integer read fail, key:%s", name.GetConstData());
        }
        break;
      }
    } else if (type == "R") {
      uint32_t count = 0;
      int n = packet->PopFront(count);
      if (n < 4) {
        DECODE_LOG(ERR, "String array read fail, key:%s, ret:%d", name.GetConstData(), n);
        break;
      }
      DECODE_LOG(VERBOSE, "String array read success, key:%s, ret:%d, intValue:%d",
                 name.GetConstData(), n, static_cast<int>(count));
      Vector<VString> list;
      // Each text takes at least its 4 length bytes, so the packet bounds the loop.
      for (uint32_t k = 0; k < count && HasBytes(packet); ++k) {
        VString text;
        int m = packet->PopFront(text);
        if (m < 0) {
          DECODE_LOG(ERR, "String in Array read fail, key:%s", name.GetConstData());
          break;
        }
        if (m > 0) {
          DECODE_LOG(VERBOSE, "String in Array read sucess, key:%s, strValue=%s",
                     name.GetConstData(), text.GetConstData());
        } else {
          DECODE_LOG(VERBOSE, "String in Array read sucess, key:%s, strValue is empty",
                     name.GetConstData());
        }
        list.PushBack(text);
        DECODE_LOG(VERBOSE, "String value:%s", text.GetConstData());
      }
      // An empty list is written as the count 0 and one empty text: take that text too.
      if (count == 0 && FrontItemIsEmpty(packet)) {
        VString filler;
        packet->PopFront(filler);
      }
      SetValue(name.GetConstData(), list);
      set = true;
    } else {
      PARAM_LOG(ERR, "IVParam Wrong Signature (%s)", type.GetConstData());
      break;
    }
    if (set) result += nameLen;
  }
  return result;
}

void VParam::PrintParamData() {
  for (uint32_t i = 0; i < _params.Size(); ++i) {
    const char* name = _params.Keys()[i].GetConstData();
    Param_Data* record = Find(name);
    VString line = VString("key= ") + name + ", ";
    switch (record->type) {
      case PT_INT:
        line += VString::Format("type= PT_INT, value= %d",
                                static_cast<int>(static_cast<uint32_t>(record->scalar)));
        break;
      case PT_STR:
        line += "type= PT_STR, value= ";
        line += record->values[0];
        break;
      case PT_STRS:
        line += VString::Format("type= PT_STRS, size= %d, value= ",
                                static_cast<int>(record->values.Size()));
        for (uint32_t k = 0; k < record->values.Size(); ++k) {
          line += VString::Format("[value%d]=", static_cast<int>(k));
          line += record->values[k];
        }
        break;
      default:
        break;
    }
    PARAM_LOG(DBG, "%s", line.GetConstData());
  }
}
