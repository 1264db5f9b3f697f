#include "CSipCustomHeaderList.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/CSipHeader.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"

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

bool CSipCustomHeaderList::CreateCopy(ISipCustomHeaderList** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipCustomHeaderList> list;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  if (!factory->CreateSipCustomHeaderList(&list)) return false;
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    const Entry& e = m_entries[i];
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
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    n += Put(buffer, n, m_entries[i].Name());
    n += Put(buffer, n, ": ");
    n += Put(buffer, n, m_entries[i].value.GetConstData());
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
  const char* text = header->c_str();
  if (!text) return false;
  if (IsSingle(number)) {
    for (uint32_t i = 0; i < m_entries.Size(); ++i) {
      if (m_entries[i].number == number) {
        m_entries.RemoveAt(i);
        break;
      }
    }
  }
  bool table =
      number >= 0 && number < CSipHeader::HEADER_SIZE && text == CSipHeader::m_Table[number];
  // The copies share the buffers (the value's is the one the parser filled).
  return m_entries.PushBack(Entry{number, table ? text : nullptr, table ? VString() : VString(text),
                                  value});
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
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    if (m_entries[i].number == header) ++count;
  }
  return count;
}

bool CSipCustomHeaderList::get_Header(int header, unsigned int index, VString& value) {
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    if (m_entries[i].number != header) continue;
    if (index == 0) {
      value = m_entries[i].value;
      return true;
    }
    --index;
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(const char* name, VString& value) {
  if (!name) return false;
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    if (strcmp(m_entries[i].Name(), name) == 0) {
      value = m_entries[i].value;
      return true;
    }
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(unsigned int index, VString& name, VString& value) {
  if (index >= m_entries.Size()) return false;
  name = m_entries[index].Name();
  value = m_entries[index].value;
  return true;
}

unsigned int CSipCustomHeaderList::get_HeaderCount() { return m_entries.Size(); }

const VString* CSipCustomHeaderList::FirstValue(int header) const {
  for (uint32_t i = 0; i < m_entries.Size(); ++i) {
    if (m_entries[i].number == header) return &m_entries[i].value;
  }
  return nullptr;
}

bool CSipCustomHeaderList::HeaderAt(unsigned int index, const char** name,
                                    const VString** value) const {
  int number = 0;
  return HeaderAt(index, name, value, &number);
}

