#include "CSipAllow.h"

#include "KorvaneApi/CSipMethod.h"
#include "sappend.h"

bool CSipAllow::Parse(ISipParser* parser) { return false; }

int CSipAllow::Encode(char* buffer) {
  char* at = buffer;
  at += sappend(at, "Allow: ");
  for (uint32_t i = 0; i < m_methods.Size(); ++i) {
    if (i > 0) at += sappend(at, ", ");
    at += sappend(at, CSipMethod::c_str(m_methods[i]));
  }
  at += sappend(at, "\r\n");
  return static_cast<int>(at - buffer);
}

bool CSipAllow::IsAllowed(int method) { return m_methods.Have(method); }

bool CSipAllow::put_Method(int method) { return m_methods.PushBack(method); }
