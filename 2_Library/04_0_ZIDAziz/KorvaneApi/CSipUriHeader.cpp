#include "CSipUriHeader.h"
#include "KorvaneStage.h"

#include <string.h>

#include "UriEscape.h"

int CSipUriHeader::Encode(char* buffer) {
  // Held unescaped: a "%" of the text is written escaped too, so what is read back is this.
  korvane::Cursor out(buffer);
  korvane::PutEscaped(out, m_strName.GetConstData(), m_strName.GetLength(),
                      korvane::kHeldHeaderPlain);
  out.Char('=');
  korvane::PutEscaped(out, m_strValue.GetConstData(), m_strValue.GetLength(),
                      korvane::kHeldHeaderPlain);
  return out.Finish();
}

void CSipUriHeader::put_Name(const char* name) {
  if (name) {
    m_strName = name;
  } else {
    m_strName.Clear();
  }
}

void CSipUriHeader::put_Value(const char* value) {
  if (value) {
    m_strValue = value;
  } else {
    m_strValue.Clear();
  }
}

VString CSipUriHeader::get_Name() { return m_strName; }

VString CSipUriHeader::get_Value() { return m_strValue; }
