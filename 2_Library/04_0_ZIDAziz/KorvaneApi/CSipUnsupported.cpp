#include "CSipUnsupported.h"

#include "sappend.h"

bool CSipUnsupported::Parse(ISipParser* parser) { return m_options.Parse(parser); }

int CSipUnsupported::Encode(char* buffer) {
  char* at = buffer;
  at += sappend(at, "Unsupported: ");
  at += m_options.Encode(at);
  at += sappend(at, "\r\n");
  return static_cast<int>(at - buffer);
}

bool CSipUnsupported::put_Option(ISipToken* option) { return m_options.put_Option(option); }
