#include "CUriScheme.h"

#include "BaseApi/IVMD5.h"
#include "KorvaneLog.h"
#include "NameTable.h"

const char* const CUriScheme::m_Table[SCHEME_SIZE] = {
    "http", "im", "mailto", "pres", "sip", "sips", "tel",
};

bool CUriScheme::Search(const char* name, int* number) {
  static const korvane::NameTableIndex<SCHEME_SIZE> index(m_Table, true);
  int found = index.Find(name);
  if (number) *number = found;
  return found >= 0;
}

char const* CUriScheme::c_str() { return m_tableName ? m_tableName : m_strScheme.GetConstData(); }

int CUriScheme::c_enum() { return m_nScheme; }

void CUriScheme::MD5Update(IVMD5* md5) {
  if (!md5) return;
  if (m_nScheme != SCHEME_UNKNOWN) {
    md5->Update(c_str());
  } else {
    md5->CaseUpdate(c_str());
  }
}

bool CUriScheme::IsEqual(IUriScheme* other) {
  if (!other || other->c_enum() != m_nScheme) return false;
  if (m_nScheme != SCHEME_UNKNOWN) return true;
  return korvane::CompareName(c_str(), other->c_str(), true) == 0;
}

void CUriScheme::put_Name(const char* name) {
  int number = SCHEME_UNKNOWN;
  if (Search(name, &number)) {
    put_Name(number);
    return;
  }
  m_nScheme = SCHEME_UNKNOWN;
  m_tableName = nullptr;
  if (name) {
    m_strScheme = name;
  } else {
    m_strScheme.Clear();
  }
}

void CUriScheme::put_Name(int scheme) {
  K_ASSERT(scheme >= 0 && scheme < SCHEME_SIZE);
  // A number outside the table changes nothing.
  if (scheme < 0 || scheme >= SCHEME_SIZE) return;
  m_nScheme = scheme;
  m_tableName = m_Table[scheme];
  m_strScheme.Clear();
}
