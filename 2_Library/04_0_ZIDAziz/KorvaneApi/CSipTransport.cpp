#include "CSipTransport.h"

#include "KorvaneLog.h"
#include "NameTable.h"

const char* const CSipTransport::m_Table[TRANSPORT_SIZE] = {"tcp", "tls", "udp"};

bool CSipTransport::Search(char const* text, int* number) {
  static const korvane::NameTableIndex<TRANSPORT_SIZE> index(m_Table, true);
  int found = index.Find(text);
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

void CSipTransport::put_Value(int transport) {
  K_ASSERT(transport >= 0 && transport < TRANSPORT_SIZE);
  if (transport < 0 || transport >= TRANSPORT_SIZE) return;
  m_number = transport;
  m_tableName = m_Table[transport];
  if (!m_name.IsEmpty()) m_name.Clear();  // mostly empty already: no call
}
