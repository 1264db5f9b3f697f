#include "XmlNamespace.h"

// A missing text leaves the field as it is (the string refuses it).
void XmlNamespace::SetPrefix(const char* prefix) { m_prefix = prefix; }

const char* XmlNamespace::GetPrefix() const { return m_prefix; }

void XmlNamespace::SetLocalPart(const char* localPart) { m_localPart = localPart; }

const char* XmlNamespace::GetLocalPart() const { return m_localPart; }

bool XmlNamespace::Encode(VString& out) {
  out = "xmlns";
  if (!m_prefix.IsEmpty()) {
    out += ':';
    out += m_prefix;
  }
  out += "=\"";
  out += m_localPart;  // namespace names are written as held, never escaped
  out += '"';
  return true;
}
