#include "CSipProxyRequire.h"

#include "sappend.h"

bool CSipProxyRequire::Parse(ISipParser* parser) { return m_options.Parse(parser); }

int CSipProxyRequire::Encode(char* buffer) {
  char* at = buffer;
  at += sappend(at, "Proxy-Require: ");
  at += m_options.Encode(at);
  at += sappend(at, "\r\n");
  return static_cast<int>(at - buffer);
}

bool CSipProxyRequire::put_Option(ISipToken* option) { return m_options.put_Option(option); }
