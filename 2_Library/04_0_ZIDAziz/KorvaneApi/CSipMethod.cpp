#include "KorvaneApi/CSipMethod.h"

#include "BaseApi/IVMD5.h"
#include "KorvaneLog.h"
#include "NameTable.h"

const char* const CSipMethod::m_Table[METHOD_SIZE] = {
    "ACK",     "BYE",  "CANCEL", "CONF",    "INFO",  "INVITE",   "MESSAGE",   "NOTIFY",
    "OPTIONS", "PING", "PRACK",  "PUBLISH", "REFER", "REGISTER", "SUBSCRIBE", "UPDATE",
};

char const* CSipMethod::c_str(int nMethod) {
  K_ASSERT(nMethod >= 0 && nMethod < METHOD_SIZE);
  if (nMethod < 0 || nMethod >= METHOD_SIZE) return nullptr;
  return m_Table[nMethod];
}

bool CSipMethod::Search(char const* text, int* number) {
  static const korvane::NameTableIndex<METHOD_SIZE> index(m_Table, false);
  int found = index.Find(text);
  if (number) *number = found;
  return found >= 0;
}

__attribute__((hot))
char const* CSipMethod::c_str() { return m_tableName ? m_tableName : m_name.GetConstData(); }

int CSipMethod::c_enum() { return m_number; }

void CSipMethod::MD5Update(IVMD5* md5) {
  if (md5) md5->Update(c_str());
}

bool CSipMethod::IsEqual(ISipMethod* other) {
  if (!other || other->c_enum() != m_number) return false;
  if (m_number != METHOD_UNKNOWN) return true;
  return korvane::CompareName(c_str(), other->c_str(), false) == 0;
}

void CSipMethod::put_Name(char const* name) {
  int number = METHOD_UNKNOWN;
  if (Search(name, &number)) {
    put_Name(number);
    return;
  }
  // An extension method keeps its text; the number stays as it was.
  m_tableName = nullptr;
  if (name) {
    m_name = name;
  } else {
    m_name.Clear();
  }
}

void CSipMethod::SetExtensionName(const char* begin, const char* end) {
  m_tableName = nullptr;
  m_name = VString(begin, end);
}

void CSipMethod::put_Name(int method) {
  char const* name = c_str(method);
  if (!name) return;
  m_number = method;
  m_tableName = name;
  if (!m_name.IsEmpty()) m_name.Clear();  // mostly empty already: no call
}
