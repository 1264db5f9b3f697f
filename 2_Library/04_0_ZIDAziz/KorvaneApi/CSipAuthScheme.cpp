#include "CSipAuthScheme.h"

#include <string.h>

#include "KorvaneLog.h"
#include "NameTable.h"

namespace {

// The table's names as fixed texts, shared by the schemes named by number (no copy).
VFixedText<7> g_names[CSipAuthScheme::SCHEME_SIZE] = {"Basic", "Digest"};

}  // namespace

const char* const CSipAuthScheme::m_Table[SCHEME_SIZE] = {g_names[0].text, g_names[1].text};

char const* CSipAuthScheme::c_str() { return m_name.GetConstData(); }

int CSipAuthScheme::c_enum() { return m_number; }

void CSipAuthScheme::put_Name(char const* name) {
  static const korvane::NameTableIndex<SCHEME_SIZE> index(m_Table, true);
  int number = name ? index.FindFolded<korvane::kIgnoreCase>(name, strlen(name)) : -1;
  if (number >= 0) {
    put_Name(number);
    return;
  }
  // Another scheme keeps its text; the number stays as it was.
  m_name = name ? name : "";
}

void CSipAuthScheme::put_Name(int scheme) {
  K_ASSERT_EXP(scheme >= 0 && scheme < SCHEME_SIZE, "nName >= 0 && nName < SCHEME_SIZE");
  if (scheme < 0 || scheme >= SCHEME_SIZE) return;
  m_number = scheme;
  m_name = g_names[scheme];
}
