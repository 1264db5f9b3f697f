#include "CSipNameAddress.h"
#include "CSipUri.h"
#include "CSipTransport.h"
#include "KorvaneCreate.h"

#include <stdint.h>
#include <string.h>

#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KorvanePut.h"
#include "KorvaneText.h"
#include "SipValueText.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "KorvaneLog.h"

namespace {

bool g_keepPlainUris = true;

// The stretches of a plain URI's text behind "sip:": user (none when userEnd is begin),
// password (none when null), host, port digits (none when empty) and where it ends.
struct PlainUri {
  const char* userEnd;
  const char* password;
  const char* passwordEnd;
  const char* host;
  const char* hostEnd;
  const char* port;
  const char* portEnd;
  // A dotted quad host's address as V_ReadDottedQuad writes it; null for a host name.
  const uint32_t* literal;
  uint32_t quad;
};

// Whether the user reader may find the "@" behind user information at or after p: one stands
// ahead of the first byte that ends every user and password text (">", SP, controls, 8-bit
// bytes), sixteen bytes a step. True when that is not known (fewer than sixteen bytes left).
// Spares the user reader's walk over a URI's parameters byte by byte.
bool MayHoldUserInfo(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                                _mm_cmplt_epi8(v, _mm_set1_epi8('!')));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (found) return p[__builtin_ctz(found)] == '@';
    p += 16;
  }
#endif
  (void)p;
  (void)end;
  return true;
}

// [begin, end) read as the URI reader reads user information and a host and port, for the
// plain form only: a user the writer writes as it stands, a password that is not empty (the
// writer writes it as it stands), a host name that starts with a letter or a dotted quad
// (never the all-ones one), a port of 1 .. 65535 written without leading zeros and without an
// IPv6 byte behind it. Nothing else is looked at behind the host and port; false for any other
// text.
bool ReadPlainUri(const char* begin, const char* end, PlainUri* uri) {
  const char* run = korvane::HostNameRun(begin, end);
  const char* host = begin;
  uri->userEnd = begin;
  uri->password = uri->passwordEnd = nullptr;
  uri->literal = nullptr;
  if (run == end) {
    // A host alone.
  } else if (*run == '@' && run > begin) {
    // Host name bytes are user bytes the writer writes as they stand.
    uri->userEnd = run;
    host = run + 1;
    run = korvane::HostNameRun(host, end);
  } else if (*run == ':' || korvane::IsSipChar(*run, korvane::SC_USER)) {
    // The user reader reads on over these: the user and password it finds, when the writer
    // writes them as they stand (an empty password it leaves out).
    korvane::UserInfoSpan info;
    // A ";" behind the host mostly starts the URI's parameters: looked at ahead first.
    if ((*run != ';' || MayHoldUserInfo(run, end)) && korvane::ReadUserInfo(begin, end, &info)) {
      if (info.password && info.passwordEnd == info.password) return false;
      if (!korvane::AllUserBytesPlain(begin, static_cast<int>(info.userEnd - begin))) return false;
      uri->userEnd = info.userEnd;
      uri->password = info.password;
      uri->passwordEnd = info.passwordEnd;
      host = info.next;
      run = korvane::HostNameRun(host, end);
    }
  }
  // (The host reader skips LWS first, and refuses a host that does not start with one.)
  if (run == host || !korvane::IsSipChar(*host, korvane::SC_ALNUM)) return false;
  uri->host = host;
  uri->hostEnd = run;
  if (korvane::IsSipChar(*host, korvane::SC_DIGIT)) {
    uint32_t quad = 0;
    if (!V_ReadDottedQuad(host, run, &quad) || quad == 0xFFFFFFFFu) return false;
    uri->quad = quad;
    uri->literal = &uri->quad;
  }
  uri->port = uri->portEnd = run;
  if (run < end && *run == ':') {
    const char* digits = run + 1;
    const char* q = digits;
    uint32_t port = 0;
    while (q < end && korvane::IsSipChar(*q, korvane::SC_DIGIT) && q - digits < 5) {
      port = port * 10u + static_cast<uint32_t>(*q - '0');
      ++q;
    }
    // (Digits with an IPv6 byte behind them may be read as an IPv6 text.)
    if (q == digits || *digits == '0' || port > 0xFFFFu) return false;
    if (q < end && korvane::IsSipChar(*q, korvane::SC_IPV6)) return false;
    uri->port = digits;
    uri->portEnd = q;
  }
  return true;
}

// At p, ";transport=" and a transport of the table as the table writes it (the URI reader
// makes it a typed parameter that writes the same): its number, p moved behind it; else -1.
int ReadPlainTransport(const char*& p, const char* end) {
  static const char kName[] = ";transport=";
  const size_t n = sizeof kName - 1;
  if (static_cast<size_t>(end - p) < n + 3 || memcmp(p, kName, n) != 0) return -1;
  const char* value = p + n;
  const char* stop = value;
  while (stop < end && korvane::IsSipChar(*stop, korvane::SC_TOKEN)) ++stop;
  int number = CSipTransport::Number(value, static_cast<size_t>(stop - value));
  if (number < 0 || memcmp(value, CSipTransport::m_Table[number], 3) != 0) return -1;
  p = stop;
  return number;
}

// What the full reader makes of the plain URI read at begin.
void SetPlainUri(CSipUri* made, const char* begin, const PlainUri& uri, int transport, bool sips,
                 bool looseRoute) {
  made->SetPlain(begin, uri.userEnd, uri.password, uri.passwordEnd, uri.host, uri.hostEnd,
                 uri.literal, uri.port, uri.portEnd, transport, sips, looseRoute);
}

}  // namespace

void CSipNameAddress::KeepPlainUris(bool keep) { g_keepPlainUris = keep; }

CSipNameAddress::RequestRead CSipNameAddress::ReadPlainRequestUri(CSipParser* own,
                                                                  const char** begin,
                                                                  const char** end,
                                                                  CSipUri** made) {
  if (!g_keepPlainUris) return RequestRead::NONE;
  char* start = own->Position();
  if (!own->TakeSipScheme()) return RequestRead::NONE;
  if (!own->CSipParser::Expect(':')) {
    own->Rewind(start);
    return RequestRead::NONE;
  }
  const char* text = own->Position();
  const char* bufferEnd = own->End();
  PlainUri uri;
  if (!ReadPlainUri(text, bufferEnd, &uri) ||
      (korvane::IsSipChar(*uri.host, korvane::SC_ALPHA) && korvane::HostNameVersion() != 4)) {
    return RequestRead::SCHEME;
  }
  own->Rewind(const_cast<char*>(uri.portEnd));
  // Parameters none of which the URI files apart, without a leading bare "lr", are kept with
  // the text: the URI made of it later keeps the same parameter text SkipParams would.
  const char* stop = uri.portEnd;
  if (stop < bufferEnd && *stop == ';' && CSipUri::KeepsParamText()) {
    char* start = own->Position();
    bool lr = false;
    bool other = false;
    char* at = nullptr;
    bool typed = CSipUri::SkipUntyped(own, &start, &lr, &other, &at);
    stop = own->Position();
    if (typed || lr || !other) {
      stop = uri.portEnd;
      own->Rewind(const_cast<char*>(stop));
    }
  }
  // Only " SIP/" behind: no header or LWS the full reader would read on over.
  if (stop - text < 512 && bufferEnd - stop >= 5 && memcmp(stop, " SIP/", 5) == 0) {
    *begin = text;
    *end = stop;
    return RequestRead::KEPT;
  }
  own->Rewind(const_cast<char*>(uri.portEnd));
  // Made from what was read; its parameters (a Request-URI's own) are read on from there.
  CSipUri* uriMade = KORVANE_NEW(CSipUri);
  *made = uriMade;
  if (!uriMade) return RequestRead::MADE;
  SetPlainUri(uriMade, text, uri, -1, false, false);
  uriMade->CSipUri::ParseParams(ISipUri::URI_REQUEST, own, own);
  return RequestRead::MADE;
}

CSipUri* CSipNameAddress::MakePlainRequestUri(const char* begin, const char* end) {
  CSipUri* uri = KORVANE_NEW(CSipUri);
  if (!uri) return nullptr;
  PlainUri plain;
  ReadPlainUri(begin, end, &plain);
  SetPlainUri(uri, begin, plain, -1, false, false);
  // Untyped parameters kept with the text (ReadPlainRequestUri).
  if (plain.portEnd < end) uri->KeepParamTextOf(plain.portEnd, end);
  return uri;
}

bool CSipNameAddress::HoldsUri(const ISipNameAddress* address) {
  if (!address) return false;
  if (typeid(*address) == typeid(VRefObject<CSipNameAddress>)) {
    const CSipNameAddress* own = static_cast<const CSipNameAddress*>(address);
    if (own->m_kept) return true;
  }
  return address->GetUri() != nullptr;
}

CSipNameAddress::PlainRead CSipNameAddress::KeepPlainUri(CSipParser* own, int context,
                                                          bool bracketed) {
  if (!g_keepPlainUris) return PlainRead::NONE;
  char* start = own->Position();
  bool sips = false;
  if (!own->TakeSipScheme()) {
    // "sips" as the table writes it, where the scheme reader would make its object.
    char* at = own->Position();
    if (own->HasObjectCache() || own->End() - at < 5 || memcmp(at, "sips:", 5) != 0) {
      own->Rewind(start);
      return PlainRead::NONE;
    }
    own->Rewind(at + 4);
    sips = true;
  }
  if (!own->CSipParser::Expect(':')) {
    own->Rewind(start);
    return PlainRead::NONE;
  }
  const char* begin = own->Position();
  const char* end = own->End();
  PlainUri uri;
  // A host name's address takes the version of this moment: read here only for version 4,
  // which the URI made later is given.
  if (!ReadPlainUri(begin, end, &uri) ||
      (korvane::IsSipChar(*uri.host, korvane::SC_ALPHA) && korvane::HostNameVersion() != 4)) {
    own->Rewind(start);
    return PlainRead::NONE;
  }
  const char* p = uri.portEnd;
  int transport = -1;
  bool lr = false;
  bool plain = true;
  if (bracketed) {
    // A transport where the URI keeps one (it writes it before the other parameters), then
    // only a bare "lr" may follow, then the ">" (the parameters' reader takes nothing more).
    if (context == ISipUri::URI_CONTACT || context == ISipUri::URI_ROUTE ||
        context == ISipUri::URI_EXTERNAL) {
      transport = ReadPlainTransport(p, end);
    }
    const char* rest = p;
    if (end - p >= 4 && memcmp(p, ";lr>", 4) == 0) {
      lr = true;
      p += 3;
    }
    plain = p < end && *p == '>';
    if (!plain) {
      own->Rewind(const_cast<char*>(rest));
      // Without a typed parameter (where the two contexts differ) a Route's URI reads its
      // parameters as a Contact's does; most are only written again.
      if ((context == ISipUri::URI_CONTACT || context == ISipUri::URI_ROUTE) &&
          KeepUriWithParams(own, begin, sips)) {
        return PlainRead::KEPT;
      }
      // Other parameters: the URI is made from what was read, and its reader reads on from
      // there (the lr included), as it would have after reading the same.
      m_parsedUri = nullptr;
      CSipUri* made = KORVANE_NEW(CSipUri);
      m_uri.Attach(made);
      if (made) {
        SetPlainUri(made, begin, uri, transport, sips, false);
      }
      return PlainRead::STARTED;
    }
  }
  const char* textEnd = lr ? p - 3 : p;
  // Long texts go to the full reader (its bounds stay its own).
  if (textEnd - begin >= 512) {
    own->Rewind(start);
    return PlainRead::NONE;
  }
  m_uriText.Set(begin, textEnd);
  m_keptParamAt = 0;
  m_keptLr = lr;
  m_keptSips = sips;
  m_kept = true;
  m_uri = nullptr;
  m_parsedUri = nullptr;
  own->Rewind(const_cast<char*>(bracketed ? p + 1 : p));
  return PlainRead::KEPT;
}

bool CSipNameAddress::KeepUriWithParams(CSipParser* own, const char* begin, bool sips) {
  if (!CSipUri::KeepsParamText()) return false;
  char* rest = own->Position();
  char* start = rest;
  bool lr = false;
  bool other = false;
  char* at = nullptr;
  bool typed = CSipUri::SkipUntyped(own, &start, &lr, &other, &at);
  const char* stop = own->Position();
  // URI headers, LWS or anything else behind the parameters are left to the URI's reader.
  if (typed || !other || stop >= own->End() || *stop != '>' || stop - begin >= kUriRoom) {
    own->Rewind(rest);
    return false;
  }
  m_uriText.Set(begin, stop);
  m_keptParamAt = static_cast<uint8_t>(start - begin);
  m_keptLr = lr;
  m_keptSips = sips;
  m_kept = true;
  m_uri = nullptr;
  m_parsedUri = nullptr;
  own->Rewind(const_cast<char*>(stop + 1));
  return true;
}

void CSipNameAddress::MakeUri() const {
  CSipUri* uri = KORVANE_NEW(CSipUri);
  if (!uri) return;
  const char* begin = m_uriText.GetConstData();
  const char* end = begin + m_uriText.GetLength();
  PlainUri plain;
  ReadPlainUri(begin, end, &plain);
  const char* rest = plain.portEnd;
  int transport = ReadPlainTransport(rest, end);
  SetPlainUri(uri, begin, plain, transport, m_keptSips, m_keptLr);
  if (m_keptParamAt) uri->KeepParamTextOf(begin + m_keptParamAt, end);
  m_uri.Attach(uri);
  m_parsedUri = uri;
  m_kept = false;
  m_uriText.Clear();
}

bool ISipNameAddress::CreateInstance(ISipNameAddress** address) {
  if (!address) return false;
  *address = V_NEW(VRefObject<CSipNameAddress>);
  if (!*address) {
    K_LOG(ERR, "Out of Memory");
    return false;
  }
  return true;
}

void CSipNameAddress::SetName(VString name) { m_name = name; }

VString CSipNameAddress::GetName() const { return m_name.Text(); }

void CSipNameAddress::SetUri(ISipUri* uri) {
  m_uri = uri;
  m_parsedUri = nullptr;
  if (m_kept) {
    m_kept = false;
    m_uriText.Clear();
  }
}

bool CSipNameAddress::GetUri(ISipUri** uri) const {
  if (!EnsureOutArgValid(uri)) return false;
  ISipUri* held = Uri();
  if (!held) return false;
  *uri = held;
  held->AddRef();
  return true;
}

__attribute__((hot)) ISipUri* CSipNameAddress::GetUri() const { return Uri(); }

bool CSipNameAddress::GetDomainUri(ISipUri** uri) const {
  ISipUri* held = Uri();
  if (!held) return false;
  return held->get_DomainURI(uri);
}

bool CSipNameAddress::Parse(int context, ISipParser* parser) {
  if (!parser) return false;
  // The library's own parser is called directly (its Expect inline).
  CSipParser* own = CSipParser::Own(parser);
  if (own) {
    own->ReadDisplayName(m_name);
  } else {
    // Another parser is handed the name as a string (what the room held moves into it).
    m_name.Text();
    parser->get_DisplayName(m_name.String());
  }
  if (m_kept) {
    m_kept = false;
    m_uriText.Clear();
  }
  bool bracketed = own ? own->CSipParser::Expect('<') : parser->Expect('<');
  // A Request-URI (its parameters are its own) is never kept as text.
  PlainRead plain = own && context != ISipUri::URI_REQUEST ? KeepPlainUri(own, context, bracketed)
                                                           : PlainRead::NONE;
  if (plain == PlainRead::KEPT) return true;
  CSipUri* uri = nullptr;
  if (plain == PlainRead::STARTED) {
    // Made (the library's kind) with its start read: its parameters are read on.
    uri = static_cast<CSipUri*>(m_uri.Get());
    if (!uri) return false;
    uri->CSipUri::ParseParams(context, parser, own);
  } else {
    // The factory's URI kind, made here without the factory's look-up and virtual call.
    m_parsedUri = nullptr;
    uri = KORVANE_NEW(CSipUri);
    m_uri.Attach(uri);
    if (!uri) return false;
    // Parameters after a bare URI belong to the header, but a Request-URI has no header:
    // there they are the URI's own.
    if (!uri->CSipUri::Parse(context, parser, bracketed || context == ISipUri::URI_REQUEST)) {
      K_LOG(ERR, "_uri Parse Fail");
      return false;
    }
  }
  if (bracketed && !(own ? own->CSipParser::Expect('>') : parser->Expect('>'))) {
    K_LOG(ERR, "pParser->Expect() FALSE");
    return false;
  }
  m_parsedUri = uri;
  return true;
}

VString CSipNameAddress::Encode(int) const {
  return korvane::BuildText([this](char* at) { return EncodeTo(this, at); });
}

int CSipNameAddress::EncodeTo(const ISipNameAddress* address, char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out, address);
  return out.Finish();
}

bool CSipNameAddress::IsEqual(ISipNameAddress* other) const {
  ISipUri* mine = other ? Uri() : nullptr;
  if (!mine) return false;
  ISipUri* theirs = other->GetUri();
  if (!theirs) return false;
  return mine->IsEqual(theirs);
}

bool CSipNameAddress::MD5Update(IVMD5* md5) {
  ISipUri* held = Uri();
  if (!held) return false;
  held->MD5Update(md5);
  return true;
}
