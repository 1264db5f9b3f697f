#include "CSipCustomHeaderList.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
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
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipCustomHeaderList(&list)) return false;
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    list->put_Header(m_headers[i].Get(), VString(m_values[i].GetConstData()));
  }
  *copy = list.Detach();
  return true;
}

int CSipCustomHeaderList::Encode(char* buffer) {
  using korvane::Put;
  int n = 0;
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    n += Put(buffer, n, m_headers[i]->c_str());
    n += Put(buffer, n, ": ");
    n += Put(buffer, n, m_values[i].GetConstData());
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
  if (IsSingle(number)) {
    for (uint32_t i = 0; i < m_headers.Size(); ++i) {
      if (m_headers[i]->c_enum() == number) {
        m_headers.RemoveAt(i);
        m_values.RemoveAt(i);
        break;
      }
    }
  }
  if (!m_headers.PushBack(VRefPtr<ISipHeader>(header))) return false;
  if (!m_values.PushBack(value)) {
    m_headers.PopBack();
    return false;
  }
  return true;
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
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    if (m_headers[i]->c_enum() == header) ++count;
  }
  return count;
}

bool CSipCustomHeaderList::get_Header(int header, unsigned int index, VString& value) {
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    if (m_headers[i]->c_enum() != header) continue;
    if (index == 0) {
      value = m_values[i];
      return true;
    }
    --index;
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(const char* name, VString& value) {
  if (!name) return false;
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    if (strcmp(m_headers[i]->c_str(), name) == 0) {
      value = m_values[i];
      return true;
    }
  }
  return false;
}

bool CSipCustomHeaderList::get_HeaderEx(unsigned int index, VString& name, VString& value) {
  if (index >= m_headers.Size()) return false;
  name = m_headers[index]->c_str();
  value = m_values[index];
  return true;
}

unsigned int CSipCustomHeaderList::get_HeaderCount() { return m_headers.Size(); }

const VString* CSipCustomHeaderList::FirstValue(int header) const {
  for (uint32_t i = 0; i < m_headers.Size(); ++i) {
    if (m_headers[i]->c_enum() == header) return &m_values[i];
  }
  return nullptr;
}

bool CSipCustomHeaderList::HeaderAt(unsigned int index, const char** name,
                                    const VString** value) const {
  int number = 0;
  return HeaderAt(index, name, value, &number);
}

bool CSipCustomHeaderList::HeaderAt(unsigned int index, const char** name, const VString** value,
                                    int* number) const {
  if (index >= m_headers.Size()) return false;
  ISipHeader* header = m_headers[index].Get();
  *name = header->c_str();
  *value = &m_values[index];
  *number = header->c_enum();
  return true;
}
