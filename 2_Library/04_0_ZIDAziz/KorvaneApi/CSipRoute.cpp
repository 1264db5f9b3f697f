#include "CSipRoute.h"
#include "KorvaneStage.h"

#include "BaseApi/RefObjImpl.h"
#include "CSipNameAddress.h"
#include "CSipParamList.h"
#include "CSipParser.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvanePut.h"
#include "KorvaneText.h"
#include "SipValueText.h"

namespace {

bool IsLws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool CSipRoute::Parse(ISipParser* parser) {
  if (!parser) return false;
  m_hasAddress = true;
  ForgetReceived();
  // The library's own parser is called directly (its separators inline).
  CSipParser* own = CSipParser::Own(parser);
  if (!m_nameAddress.CSipNameAddress::Parse(ISipUri::URI_ROUTE, parser)) return false;
  if (!(own ? own->Separator(';') : parser->ExpectSeparator(';'))) return true;
  // The factory's kind, made here without the factory's look-up and virtual call.
  CSipParamList* params = KORVANE_NEW(CSipParamList);
  if (!params) return false;
  m_params.Attach(params);
  return params->CSipParamList::Parse(parser, nullptr, 0);
}

bool CSipRoute::ParseKeepingText(CSipParser* parser) {
  const char* from = parser->Position();
  if (!Parse(parser)) return false;
  const char* to = parser->Position();
  while (from < to && IsLws(*from)) ++from;
  while (to > from && IsLws(to[-1])) --to;
  if (korvane::HasLineEnd(from, to)) {
    // Folded (rare): made one line.
    korvane::SetUnfoldedText(m_received.String(), from, to);
  } else {
    m_received.Set(from, to);
  }
  return true;
}

void CSipRoute::ForgetReceived() {
  if (!m_received.IsEmpty()) m_received.Clear();
}

int CSipRoute::EncodeReceived(char* buffer) {
  if (m_received.IsEmpty()) return Encode(buffer);
  return korvane::PutText(buffer, 0, m_received.GetConstData(), m_received.GetLength());
}

int CSipRoute::Encode(char* buffer) {
  int n = 0;
  // Written in place (the library's one name-address kind), not through a string of its own.
  if (m_hasAddress) n = CSipNameAddress::EncodeTo(&m_nameAddress, buffer);
  if (m_params) n += m_params->Encode(korvane::Advance(buffer, n));
  return n;
}

int CSipRoute::EncodeLines(char* buffer, const char* name,
                           const Vector<VRefPtr<ISipRoute>>& routes, bool asReceived) {
  // A line without a value and without a line end would swallow the next header.
  if (routes.Empty()) return 0;
  using korvane::Put;
  int n = Put(buffer, 0, name);
  bool join = true;
  for (uint32_t i = 0; i < routes.Size(); ++i) {
    if (i > 0) {
      // The line ends where a "," would not end the last value as read: the next value on a
      // line of its own, the same list (RFC 3261 section 7.3.1).
      if (join) {
        n += Put(buffer, n, ",");
      } else {
        n += Put(buffer, n, "\r\n");
        n += Put(buffer, n, name);
      }
    }
    ISipRoute* route = routes[i].Get();
    CSipRoute* own = korvane::OwnObject<CSipRoute>(route);
    n += asReceived && own ? own->EncodeReceived(korvane::Advance(buffer, n))
                           : route->Encode(korvane::Advance(buffer, n));
    join = !own || own->EndsBeforeComma();
  }
  n += Put(buffer, n, "\r\n");
  return n;
}

bool CSipRoute::get_Uri(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (!m_hasAddress) return false;
  return m_nameAddress.CSipNameAddress::GetUri(uri);
}

bool CSipRoute::put_Uri(ISipUri* uri) {
  m_hasAddress = true;
  ForgetReceived();
  m_nameAddress.CSipNameAddress::SetUri(uri);
  return true;
}
