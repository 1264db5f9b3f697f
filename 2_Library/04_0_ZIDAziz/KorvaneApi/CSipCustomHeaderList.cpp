#include "CSipCustomHeaderList.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/CSipHeader.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "KorvaneText.h"

namespace {

// Headers a message carries at most once: a new one replaces the old.
bool IsSingle(int header) {
  return header == ISipHeader::EXPIRES || header == ISipHeader::USER_AGENT;
}

// Leading white space and a sign allowed, digits up to the first other character.
// The leading delta-seconds of a value (its parameters may follow): digits only, so a sign or
// a value that starts with other text is unreadable. A number past 32 bits reads as
// 2^32 - 1 (RFC 3261 section 20.19).
bool DecimalValue(const char* p, uint32_t* out) {
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1u;
  }
  *out = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// Here, not in the class: see the header.
CSipCustomHeaderList::CSipCustomHeaderList() = default;

CSipCustomHeaderList::~CSipCustomHeaderList() {
  // Last first, as a Vector is cleared.
  for (uint32_t i = m_kept; i > 0; --i) Kept()[i - 1].~Entry();
}

void CSipCustomHeaderList::RemoveAt(uint32_t index) {
  if (m_spilled) {
    m_more.RemoveAt(index);
    return;
  }
  if (index >= m_kept) return;
  Entry* kept = Kept();
  kept[index].~Entry();
  // Strings move as plain bytes, as in a Vector.
  memmove(static_cast<void*>(kept + index), static_cast<const void*>(kept + index + 1),
          static_cast<size_t>(m_kept - index - 1) * sizeof(Entry));
  --m_kept;
}

bool CSipCustomHeaderList::CreateCopy(ISipCustomHeaderList** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipCustomHeaderList> list;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  if (!factory->CreateSipCustomHeaderList(&list)) return false;
  for (uint32_t i = 0; i < Count(); ++i) {
    const Entry& e = At(i);
    VRefPtr<ISipHeader> header;
    if (!factory->CreateSipHeader(&header)) return false;
    if (e.tableName) {
      header->put_Name(e.number);
    } else {
      header->put_Name(e.name.GetConstData());
    }
    list->put_Header(header.Get(), VString(e.value.GetConstData()));
  }
  *copy = list.Detach();
  return true;
}

int CSipCustomHeaderList::Encode(char* buffer) {
  using korvane::Put;
  int n = 0;
  for (uint32_t i = 0; i < Count(); ++i) {
    n += Put(buffer, n, At(i).Name());
    n += Put(buffer, n, ": ");
    n += Put(buffer, n, At(i).value.GetConstData());
    n += Put(buffer, n, "\r\n");
  }
  return n;
}

bool CSipCustomHeaderList::SetHeader(int header, const char* value) {
  VRefPtr<ISipHeader> name;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipHeader(&name)) return false;
  name->put_Name(header);
  return put_Header(name.Get(), VString(value ? value : ""));
}

bool CSipCustomHeaderList::SetHeader(int header, int value) {
  return SetHeader(header, VString::Format("%d", value).GetConstData());
}

bool CSipCustomHeaderList::SetHeader(const char* name, const char* value) {
  VRefPtr<ISipHeader> header;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipHeader(&header)) {
    K_LOG(ERR, "KorvaneApi: Couldn't create a SIP header!\n");
    return false;
  }
  header->put_Name(name);
  return put_Header(header.Get(), VString(value ? value : ""));
}

bool CSipCustomHeaderList::SetHeader(const char* name, int value) {
  return SetHeader(name, VString::Format("%d", value).GetConstData());
}

bool CSipCustomHeaderList::put_Header(ISipHeader* header, ISipParser* parser) {
  if (!header || !parser) return false;
  VString value;
  if (!parser->get_Line(value) || value.IsEmpty()) return false;
  return put_Header(header, value);
}

bool CSipCustomHeaderList::put_Header(ISipHeader* header, VString value) {
  if (!header) return false;
  int number = header->c_enum();
  Entry* entry = Append(number, header->c_str());
  if (!entry) return false;
  korvane::ShareText(entry->value, value);  // as the copy it was made by before
  if (IsSingle(number)) DropReplaced();
  return true;
}

VString* CSipCustomHeaderList::BeginValue(int number, const char* name) {
  Entry* entry = Append(number, name);
  return entry ? &entry->value : nullptr;
}

VString* CSipCustomHeaderList::BeginValue(const CSipHeader& header) {
  // Named with a share of the header's text, not a copy of it.
  Entry* entry = AppendEmpty(ISipHeader::EXTENSION);
  if (!entry) return nullptr;
  korvane::ShareText(entry->name, header.ExtensionName());
  return &entry->value;
}

void CSipCustomHeaderList::EndValue() {
  uint32_t size = Count();
  if (size == 0) return;
  const Entry& last = At(size - 1);
  if (last.value.IsEmpty()) {
    RemoveAt(size - 1);
    return;
  }
  if (IsSingle(last.number)) DropReplaced();
}

CSipCustomHeaderList::Entry* CSipCustomHeaderList::Append(int number, const char* name) {
  if (!name) return nullptr;
  bool table =
      number >= 0 && number < CSipHeader::HEADER_SIZE && name == CSipHeader::m_Table[number];
  Entry* made = AppendEmpty(number);
  if (!made) return nullptr;
  if (table) {
    made->tableName = name;
  } else {
    made->name = name;
  }
  return made;
}

CSipCustomHeaderList::Entry* CSipCustomHeaderList::AppendEmpty(int number) {
  if (!m_spilled && m_kept < kKept) {
    Entry* made = new (Kept() + m_kept) Entry{number, nullptr, VString(), VString()};
    ++m_kept;
    return made;
  }
  return AppendMore(number);
}

CSipCustomHeaderList::Entry* CSipCustomHeaderList::AppendMore(int number) {
  if (!m_spilled) {
    // Room for twice the kept entries at once, so that moving them cannot fail halfway.
    if (!m_more.Reserve(2 * kKept)) return nullptr;
    for (uint32_t i = 0; i < m_kept; ++i) m_more.PushBack(Kept()[i]);
    for (uint32_t i = m_kept; i > 0; --i) Kept()[i - 1].~Entry();
    m_kept = 0;
    m_spilled = true;
  }
  if (!m_more.PushBack(Entry{number, nullptr, VString(), VString()})) return nullptr;
  return &m_more[m_more.Size() - 1];
}

void CSipCustomHeaderList::DropReplaced() {
  uint32_t last = Count() - 1;
  int number = At(last).number;
  for (uint32_t i = 0; i < last; ++i) {
    if (At(i).number == number) {
      RemoveAt(i);
      return;
    }
  }
}

bool CSipCustomHeaderList::get_Header(int header, uint32_t* value) {
  VString text;
  if (!get_Header(header, text)) return false;
  uint32_t number = 0;
  if (!DecimalValue(text.GetConstData(), &number)) {
    K_LOG(ERR, "CSipCustomHeaderList: unreadable number in header %d", header);
    return false;
  }
  if (value) *value = number;
  return true;
}

bool CSipCustomHeaderList::get_Header(int header, VString& value) {
  return get_Header(header, 0, value);
}

unsigned int CSipCustomHeaderList::get_HeaderSize(int header) {
  unsigned int count = 0;
  for (uint32_t i = 0; i < Count(); ++i) {
    if (At(i).number == header) ++count;
  }
  return count;
}

bool CSipCustomHeaderList::get_Header(int header, unsigned int index, VString& value) {
  for (uint32_t i = 0; i < Count(); ++i) {
    if (At(i).number != header) continue;
    if (index == 0) {
      value = At(i).value;
      return true;
    }
    --index;
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(const char* name, VString& value) {
  if (!name) return false;
  for (uint32_t i = 0; i < Count(); ++i) {
    if (strcmp(At(i).Name(), name) == 0) {
      value = At(i).value;
      return true;
    }
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(unsigned int index, VString& name, VString& value) {
  if (index >= Count()) return false;
  name = At(index).Name();
  value = At(index).value;
  return true;
}

unsigned int CSipCustomHeaderList::get_HeaderCount() { return Count(); }

__attribute__((hot)) const VString* CSipCustomHeaderList::FirstValue(int header) const {
  for (uint32_t i = 0; i < Count(); ++i) {
    if (At(i).number == header) return &At(i).value;
  }
  return nullptr;
}

bool CSipCustomHeaderList::HeaderAt(unsigned int index, const char** name,
                                    const VString** value) const {
  int number = 0;
  uint32_t length = 0;
  return HeaderAt(index, name, value, &number, &length);
}
