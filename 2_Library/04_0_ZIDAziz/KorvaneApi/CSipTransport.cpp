#include "CSipTransport.h"

#include <stdint.h>
#include <string.h>

#include "KorvaneLog.h"
#include "NameTable.h"

const char* const CSipTransport::m_Table[TRANSPORT_SIZE] = {"tcp", "tls", "udp"};

namespace {

// Three letters in the word's low bytes, each with bit 5 set: a byte or'ed with 0x20 equals a
// lower-case letter only when it is that letter in either case.
constexpr uint32_t Word(unsigned char a, unsigned char b, unsigned char c) {
  return (a | 0x20u) | (b | 0x20u) << 8 | (c | 0x20u) << 16;
}
// The table's names in its order.
constexpr uint32_t kWords[CSipTransport::TRANSPORT_SIZE] = {Word('t', 'c', 'p'), Word('t', 'l', 's'),
                                                           Word('u', 'd', 'p')};

}  // namespace

int CSipTransport::Number(const char* name, size_t length) {
  // Every name of the table has three letters.
  if (!name || length != 3) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  uint32_t word = Word(p[0], p[1], p[2]);
  for (int i = 0; i < TRANSPORT_SIZE; ++i) {
    if (word == kWords[i]) return i;
  }
  return -1;
}

bool CSipTransport::Search(char const* text, int* number) {
  int found = text ? Number(text, strlen(text)) : -1;
  if (number) *number = found;
  return found >= 0;
}

char const* CSipTransport::c_str() { return m_tableName ? m_tableName : m_name.GetConstData(); }

int CSipTransport::c_enum() { return m_number; }

bool CSipTransport::IsEqual(ISipTransport* other) {
  if (!other || other->c_enum() != m_number) return false;
  if (m_number != TRANSPORT_UNKNOWN) return true;
  return korvane::CompareName(c_str(), other->c_str(), true) == 0;
}

bool CSipTransport::IsEqual(int transport) { return m_number == transport; }

void CSipTransport::put_Value(char const* name) {
  int number = TRANSPORT_UNKNOWN;
  if (Search(name, &number)) {
    put_Value(number);
    return;
  }
  // Another transport keeps its text; the number stays as it was.
  m_tableName = nullptr;
  if (name) {
    m_name = name;
  } else {
    m_name.Clear();
  }
}

void CSipTransport::SetOtherName(const char* begin, const char* end) {
  m_tableName = nullptr;
  m_name = VString(begin, end);
}

void CSipTransport::put_Value(int transport) {
  K_ASSERT(transport >= 0 && transport < TRANSPORT_SIZE);
  if (transport < 0 || transport >= TRANSPORT_SIZE) return;
  m_number = transport;
  m_tableName = m_Table[transport];
  if (!m_name.IsEmpty()) m_name.Clear();  // mostly empty already: no call
}
