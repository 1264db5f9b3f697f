#include "CSipAuthScheme.h"

#include <string.h>

#include "KorvaneLog.h"

namespace {

// The table's names as fixed texts, shared by the schemes named by number (no copy).
VFixedText<7> g_names[CSipAuthScheme::SCHEME_SIZE] = {"Basic", "Digest"};

}  // namespace

const char* const CSipAuthScheme::m_Table[SCHEME_SIZE] = {g_names[0].text, g_names[1].text};

char const* CSipAuthScheme::c_str() { return m_name.GetConstData(); }

int CSipAuthScheme::c_enum() { return m_number; }

int CSipAuthScheme::Number(const char* name, size_t length) {
  // Two names of different lengths, all letters: a byte or-ed with 0x20 matches only the
  // table's lower-case letter in either case.
  static const char* const kLower[SCHEME_SIZE] = {"basic", "digest"};
  int number = length == 6 ? DIGEST : length == 5 ? BASIC : -1;
  if (number < 0) return -1;
  for (size_t i = 0; i < length; ++i) {
    if ((static_cast<unsigned char>(name[i]) | 0x20u) != static_cast<unsigned char>(kLower[number][i])) {
      return -1;
    }
  }
  return number;
}

void CSipAuthScheme::put_Name(char const* name) {
  int number = name ? Number(name, strlen(name)) : -1;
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
