// Feeds arbitrary bytes to the ICE description parser as a peer's SDP text. Every entry it
// reports must be readable, and candidate and channel types in range. What it read is handed
// to a formatter; the text it writes is read once more.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ZTKiceDescFormatter.h"
#include "ZTKiceDescParser.h"
#include "RuntimeChecksAreCrashes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* exact = static_cast<char*>(malloc(size ? size : 1));
  if (!exact) return 0;
  if (size) memcpy(exact, data, size);
  // The runtime's strings are C text, and a description reaches the parser as one (a signalled text,
  // or a string of ours): the input up to its first NUL.
  ZTString text(exact, static_cast<zt_u32>(strnlen(exact, size)));
  free(exact);
  ZTKiceDescParser parser;
  if (!parser.parse(text)) return 0;
  ZTKiceDescFormatter formatter;
  formatter.setUfrag(parser.getUfrag());
  formatter.setPwd(parser.getPwd());
  for (int i = 0; i < parser.getChannelCount(); ++i) {
    ZTKiceChannel* c = parser.getChannel(static_cast<zt_u32>(i));
    if (!c) abort();
    formatter.addChannel(c->m_id, c->m_description);
  }

  for (int i = 0; i < parser.getCandCount(); ++i) {
    ZTKiceCandidate* c = parser.getCandidate(static_cast<zt_u32>(i));
    if (!c || c->m_transport < 0 || c->m_transport > 2 || c->m_type < 0 || c->m_type > 2) abort();
    if (c->m_address.getLength() == 0) abort();
    formatter.addCandidate(c->m_transport, c->m_address, c->m_port, c->m_type);
  }
  if (parser.getCandidate(static_cast<zt_u32>(parser.getCandCount())) != nullptr) abort();
  ZTString out;
  if (formatter.format(out, false, false, parser.useReliableUdp())) {
    ZTKiceDescParser again;
    again.parse(out);
  }
  return 0;
}
