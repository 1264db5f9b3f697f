#include "CSipRequire.h"

#include "sappend.h"

bool CSipRequire::Parse(ISipParser* parser) { return m_options.Parse(parser); }

int CSipRequire::Encode(char* buffer) {
  char* at = buffer;
  at += sappend(at, "Require: ");
  at += m_options.Encode(at);
  at += sappend(at, "\r\n");
  return static_cast<int>(at - buffer);
}

bool CSipRequire::put_Option(ISipToken* option) { return m_options.put_Option(option); }

bool CSipRequire::put_Option(const char* option) { return m_options.put_Option(option); }
