#include "KorvaneApi/CSipParseUtil.h"

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CSipTransport.h"
#include "CSipUriParam.h"
#include "KorvaneCreate.h"
#include "CUriScheme.h"
#include "KorvaneApi/CHostPort.h"
#include "KorvaneApi/CSipUserInfo.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneLog.h"
#include "QH_Net.h"
#include "SipChars.h"
#include "KorvaneText.h"
#include "KorvaneHostport.h"
#include "NameTable.h"

using korvane::IsSipChar;

namespace {

bool escapeUser(char c) { return !IsSipChar(c, korvane::SC_USER); }

bool escapePassword(char c) { return !IsSipChar(c, korvane::SC_PASSWORD); }

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// The end of the run of bytes of the classes in mask that starts at p (never beyond end).
const char* Span(const char* p, const char* end, uint32_t mask) {
  return korvane::SpanOf(p, end, mask);
}

// The first of the bytes of set in [p, end), or end.
const char* FindAny(const char* p, const char* end, const char* set) {
  for (; p < end; ++p) {
    if (strchr(set, *p) && *p != '\0') return p;
  }
  return end;
}

// The parameters whose values are tokens, by table number.
bool IsTokenValuedParam(int number) {
  return number == ISipUriParam::TRANSPORT || number == ISipUriParam::USER ||
         number == ISipUriParam::METHOD;
}

// The parameters whose values are tokens.
bool IsTokenValuedParam(const char* name) {
  // ASCII letters folded only, whatever the C locale; the first letter picks the one name.
  switch (name[0] | 0x20) {
    case 't':
      return korvane::CompareName(name, "transport", true) == 0;
    case 'u':
      return korvane::CompareName(name, "user", true) == 0;
    case 'm':
      return korvane::CompareName(name, "method", true) == 0;
    default:
      return false;
  }
}

// The text equals the lower-case letters of name in either case.
template <size_t N>
bool IsName(const char* text, const char (&name)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) {
    if ((text[i] | 0x20) != name[i]) return false;
  }
  return true;
}

// What CSipUriParam::Search answers for a C text (letter case ignored), told by its length and
// letters: the table's names are 3 to 9 letters long.
int UriParamNumber(const char* name, size_t length) {
  switch (length) {
    case 3:
      return IsName(name, "ttl") ? ISipUriParam::TTL : ISipUriParam::URI_PARAM_UNKNOWN;
    case 4:
      if (IsName(name, "user")) return ISipUriParam::USER;
      return IsName(name, "comp") ? ISipUriParam::COMP : ISipUriParam::URI_PARAM_UNKNOWN;
    case 5:
      return IsName(name, "maddr") ? ISipUriParam::MADDR : ISipUriParam::URI_PARAM_UNKNOWN;
    case 6:
      return IsName(name, "method") ? ISipUriParam::METHOD : ISipUriParam::URI_PARAM_UNKNOWN;
    case 9:
      return IsName(name, "transport") ? ISipUriParam::TRANSPORT
                                       : ISipUriParam::URI_PARAM_UNKNOWN;
    default:
      return ISipUriParam::URI_PARAM_UNKNOWN;
  }
}

// The C text of [begin, end) with its escapes decoded: a short text is decoded into room
// (kRoom bytes) as Unescape decodes a string, a longer one goes through text.
constexpr size_t kRoom = 64;
const char* UnescapedText(const char* begin, const char* end, char (&room)[kRoom], VString& text,
                          size_t* measured) {
  size_t length = static_cast<size_t>(end - begin);
  if (length < kRoom) {
    const char* escape = static_cast<const char*>(memchr(begin, '%', length));
    if (!escape) {
      // (No NUL among these bytes: the C text is the stretch itself.)
      memcpy(room, begin, length);
      room[length] = '\0';
      *measured = length;
      return room;
    }
    // Up to a NUL of the text; a "%" with two hex digits behind it is one byte.
    const char* stop = static_cast<const char*>(memchr(begin, '\0', length));
    size_t n = stop ? static_cast<size_t>(stop - begin) : length;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      if (begin[i] == '%' && i + 2 < n && IsSipChar(begin[i + 1], korvane::SC_HEX) &&
          IsSipChar(begin[i + 2], korvane::SC_HEX)) {
        room[out++] = static_cast<char>(korvane::HexValue(begin[i + 1]) * 16 +
                                        korvane::HexValue(begin[i + 2]));
        i += 2;
      } else {
        room[out++] = begin[i];
      }
    }
    room[out] = '\0';
    // A decoded NUL ends the C text.
    *measured = strlen(room);
    return room;
  }
  korvane::SetText(text, begin, end);
  CSipParseUtil::Unescape(text);
  *measured = strlen(text.GetConstData());
  return text.GetConstData();
}

// EscapedUriParamNumber's answer for a name that decodes to nothing (a NUL first).
constexpr int kNoName = -1000;

// The table number of the escaped name [begin, end), decoded only as far as it can match:
// what UriParamNumber answers for UnescapedText's text (which a decoded NUL ends), without
// that text. No table name is longer than nine bytes.
int EscapedUriParamNumber(const char* begin, const char* end) {
  char name[10];
  size_t n = 0;
  for (const char* q = begin; q < end && n < sizeof name; ++q) {
    char c = *q;
    if (c == '%' && end - q > 2 && IsSipChar(q[1], korvane::SC_HEX) &&
        IsSipChar(q[2], korvane::SC_HEX)) {
      c = static_cast<char>(korvane::HexValue(q[1]) * 16 + korvane::HexValue(q[2]));
      q += 2;
    }
    if (c == '\0') break;
    name[n++] = c;
  }
  if (n == 0) return kNoName;
  return n < sizeof name ? UriParamNumber(name, n) : ISipUriParam::URI_PARAM_UNKNOWN;
}

// Decimal digits as a port; more digits than fit wrap, as the conversion would.
unsigned short PortValue(const VString& digits) {
  uint32_t value = 0;
  for (int i = 0; i < digits.GetLength(); ++i) value = value * 10u + (digits[i] - '0');
  return static_cast<unsigned short>(value);
}

// The domain-name bytes of a host name.
enum : uint8_t { kHostDomain = 1 };
struct HostByteTable {
  uint8_t bits[256];
  constexpr HostByteTable() : bits() {
    for (int c = 0; c < 256; ++c) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (alnum) bits[c] = kHostDomain;
    }
    bits[static_cast<unsigned char>('.')] = kHostDomain;
    bits[static_cast<unsigned char>('-')] = kHostDomain;
  }
};
constexpr HostByteTable kHostBytes{};

#if defined(__SSE2__)
// Bytes of [lo, lo + n) marked: x - lo below n unsigned, told by a signed compare of the
// difference moved by 128.
inline __m128i InRange(__m128i x, unsigned char lo, unsigned char n) {
  __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(n - 0x80)));
}
#endif

// The end of the run of domain-name bytes at p: sixteen bytes a step while sixteen remain
// (SSE2), then eight, then one.
const char* DomainRun(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Or'ed with 0x20 a byte is a lower-case letter only when it is that letter in either
    // case; "-" and "." are neighbours.
    __m128i letter = InRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
    __m128i domain = _mm_or_si128(_mm_or_si128(letter, InRange(v, '0', 10)), InRange(v, '-', 2));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(domain)) & 0xFFFFu;
    if (other) return p + __builtin_ctz(other);
    p += 16;
  }
#endif
  const uint8_t* k = kHostBytes.bits;
  auto at = [k](const char* q) { return static_cast<unsigned>(k[static_cast<unsigned char>(*q)]); };
  while (end - p >= 8) {
    unsigned a = at(p) & at(p + 1) & at(p + 2) & at(p + 3) & at(p + 4) & at(p + 5) & at(p + 6) &
                 at(p + 7);
    if (!(a & kHostDomain)) break;
    p += 8;
  }
  while (p < end && (at(p) & kHostDomain)) ++p;
  return p;
}

int DomainNameVersion() {
  // The base factory's manager is one object for the whole run: looked up once.
  static IVLocalAddrManager* const manager = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  V_LocalIP* main = manager ? manager->GetMainLocalIP() : nullptr;
  return main ? main->version : 4;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes text with every byte for which mustEscape answers true as "%XX"; false when no
// buffer could be had (text unchanged; the caller logs). Nothing to escape leaves text as it
// is.
template <class Pred>
bool EscapeWith(VString& text, Pred mustEscape, int extra) {
  int length = text.GetLength();
  if (length == 0) return true;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text.GetConstData());
  int escaped = 0;
  for (int i = 0; i < length; ++i) {
    if (mustEscape(in[i])) ++escaped;
  }
  if (escaped == 0) return true;
  if (length > (INT32_MAX - 1 - extra) / 3) return false;
  VString out;
  char* w = out.GetBuffer(length * 3 + extra);
  if (!w) return false;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char c = in[i];
    if (mustEscape(c)) {
      w[n++] = '%';
      w[n++] = kHexDigits[c >> 4];
      w[n++] = kHexDigits[c & 0x0F];
    } else {
      w[n++] = static_cast<char>(c);
    }
  }
  out.ReleaseBuffer(n);
  text = out;
  return true;
}

}  // namespace

bool escapeForToken(char c) { return !IsSipChar(c, korvane::SC_TOKEN); }

bool escapeUriParam(char c) { return !IsSipChar(c, korvane::SC_PARAM); }

bool escapeHeader(char c) { return !IsSipChar(c, korvane::SC_HEADER); }

IUriScheme* CSipParseUtil::ParseUriScheme(const char* begin, const char* end,
                                          const char** next) {
  if (!begin || !end || begin >= end || !IsSipChar(*begin, korvane::SC_ALPHA)) return nullptr;
  const char* stop = Span(begin + 1, end, korvane::SC_ALNUM | korvane::SC_SCHEME_EXTRA);
  VString name(begin, stop);
  VRefObject<CUriScheme>* scheme = V_NEW(VRefObject<CUriScheme>);
  if (!scheme) {
    K_LOG(ERR, "Out of Memory");
    return nullptr;
  }
  scheme->put_Name(name.GetConstData());
  if (next) *next = stop;
  return scheme;
}

IUriScheme* CSipParseUtil::ParseUriScheme(const char* begin, const char** next) {
  if (!begin) return nullptr;
  return ParseUriScheme(begin, begin + strlen(begin), next);
}

CSipUserInfo* CSipParseUtil::ParseUserInfo(const char* begin, const char* end,
                                           const char** next) {
  korvane::UserInfoSpan span;
  if (!korvane::ReadUserInfo(begin, end, &span)) return nullptr;
  VString user(begin, span.userEnd);
  VString password;
  if (span.password) korvane::SetText(password, span.password, span.passwordEnd);
  if (next) *next = span.next;
  CSipUserInfo* info = V_NEW(CSipUserInfo, user, password);
  if (!info) K_LOG(ERR, "Out of Memory");
  return info;
}

namespace korvane {

int HostNameVersion() { return DomainNameVersion(); }

const char* HostNameRun(const char* p, const char* end) { return DomainRun(p, end); }

bool IsIPv6Text(const char* begin, const char* end) {
  // The longest text form, eight groups or six and a dotted quad, has 45 bytes.
  char text[48];
  size_t n = static_cast<size_t>(end - begin);
  if (n == 0 || n >= sizeof text) return false;
  memcpy(text, begin, n);
  text[n] = '\0';
  unsigned char address[16];
  return QH_NetInet_pton(AF_INET6, text, address) == 1;
}

bool ParseHostport(const char* begin, const char* end, const char** next, bool bracketsRequired,
                  HostportSpan* span) {
  if (!begin || !end || begin >= end) {
    K_LOG(ERR, "invalid condition (begin >= end)");
    return false;
  }
  bool bracket = *begin == '[';
  bool ipv6 = bracket;
  // The domain-name run, read once: it holds no colon, and without a "-" it is also the start
  // of the run of IPv6 characters, in which two colons make an IPv6 literal.
  const char* domainEnd = begin;
  // Where the digits behind the one colon of a host and port end, when that is known.
  const char* digitsEnd = nullptr;
  if (!bracket) {
    domainEnd = DomainRun(begin, end);
    int colons = 0;
    // Only a run that an IPv6 character follows (a colon) can be the start of one, and only
    // one without a "-" (no IPv6 character).
    if (domainEnd < end && *domainEnd == ':' &&
        !memchr(begin, '-', static_cast<size_t>(domainEnd - begin))) {
      // The usual port: digits and then a byte that is no IPv6 character make one colon.
      const char* digits = Span(domainEnd + 1, end, korvane::SC_DIGIT);
      if (digits < end && IsSipChar(*digits, korvane::SC_IPV6)) {
        for (const char* p = domainEnd; p < end && IsSipChar(*p, korvane::SC_IPV6); ++p) {
          if (*p == ':' && ++colons >= 2) break;
        }
      } else {
        digitsEnd = digits;
      }
    }
    ipv6 = colons >= 2;
  }

  const char* p = begin;
  if (ipv6) {
    if (bracketsRequired && !bracket) {
      K_LOG(ERR, "Need IPv6reference, but there isn't delimiter");
      return false;
    }
    const char* from = bracket ? begin + 1 : begin;
    if (from >= end || !(IsSipChar(*from, korvane::SC_ALNUM) || *from == ':')) {
      K_LOG_MASK(ERR, 1u, "invalid pointer or char for the IPv6");
      return false;
    }
    p = Span(from, end, korvane::SC_IPV6);
    span->host = from;
    span->hostEnd = p;
    if (bracket && (p >= end || *p != ']')) {
      K_LOG_MASK(ERR, 1u,
                 "hostport begins with an IPv6 delimiter, but there isn't an end delimiter");
      return false;
    }
    // RFC 3261 section 25.1: an IPv6reference holds an IPv6 address in its text form.
    if (bracket && !IsIPv6Text(from, p)) {
      K_LOG_MASK(ERR, 1u, "IPv6reference holds no IPv6 address");
      return false;
    }
    if (p < end && *p == ']') ++p;
  } else {
    if (!IsSipChar(*begin, korvane::SC_ALNUM)) {
      K_LOG_MASK(ERR, 1u, "invalid pointer or char for the IPv4 (or domain name)");
      return false;
    }
    p = domainEnd;
    span->host = begin;
    span->hostEnd = p;
  }
  span->ipv6 = ipv6;
  // Told by the first byte: every one of those forms starts with a decimal digit (inet_addr
  // reads each part as a number); the readers of the name look at the rest.
  span->ipv4Like = !ipv6 && IsSipChar(*begin, korvane::SC_DIGIT);
  span->port = span->portEnd = nullptr;
  if (p < end && *p == ':') {
    const char* from = p + 1;
    p = digitsEnd && !ipv6 ? digitsEnd : Span(from, end, korvane::SC_DIGIT);
    span->port = from;
    span->portEnd = p;
  }
  if (next) *next = p;
  return true;
}

int HostText(const HostportSpan& span, VString& host) {
  korvane::SetText(host, span.host, span.hostEnd);
  if (span.ipv6) {
    int triple = host.Find(":::");
    if (triple >= 0) host.Delete(triple, 1);
    return 6;
  }
  return IPv4TextVersion(span.host, span.hostEnd);
}

int IPv4TextVersion(const char* begin, const char* end) {
  // The all-ones address reads as a failure there too.
  uint32_t address;
  if (V_ReadDottedQuad(begin, end, &address)) {
    return address == 0xFFFFFFFFu ? DomainNameVersion() : 4;
  }
  return OtherIPv4TextVersion(begin, end);
}

int OtherIPv4TextVersion(const char* begin, const char* end) {
  // Only digits, dots, hex letters and "x" can make one of QH_NetInet_addr's other forms.
  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    if (!IsSipChar(c, korvane::SC_HEX) && c != '.' && c != 'x' && c != 'X') {
      return DomainNameVersion();
    }
  }
  VString host(begin, end);
  bool domainName = QH_NetInet_addr(host.GetConstData()) == 0xFFFFFFFFu;
  return domainName ? DomainNameVersion() : 4;
}

void ReadHostAddress(const HostportSpan& span, HostAddressText* text) {
  // An IPv4 literal needs no string at all, a name one string for the host.
  uint32_t quad = 0;
  // Digits and dots are bytes of the IPv4 forms: a name of other bytes is no dotted quad.
  bool quadRead = span.ipv4Like && V_ReadDottedQuad(span.host, span.hostEnd, &quad);
  text->literal = quadRead && quad != 0xFFFFFFFFu;
  text->quad = quad;
  // What IPv4TextVersion gives, without reading the dotted quad a second time.
  if (text->literal) {
    text->version = 4;
    text->host.Clear();
  } else if (span.ipv6) {
    text->version = HostText(span, text->host.String());
  } else {
    text->version = quadRead        ? IPv4TextVersion(span.host, span.hostEnd)
                    : span.ipv4Like ? OtherIPv4TextVersion(span.host, span.hostEnd)
                                    : DomainNameVersion();
    text->host.Set(span.host, span.hostEnd);
  }
  text->hasPort = span.port && span.port < span.portEnd;
  text->port = text->hasPort ? PortNumber(span.port, span.portEnd) : 0;
}

bool MakeAddress(const HostAddressText& text, IVSockAddr** address) {
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(address, text.version == 6 ? 6 : 4)) {
    return false;
  }
  if (text.literal && (*address)->GetInetVersion() == 4) {
    static_cast<IVSockAddr4*>(*address)->SetAddress(text.quad);
  } else if (text.host.InRoom()) {
    // A temporary: the address takes its buffer over instead of copying it.
    const char* host = text.host.GetConstData();
    (*address)->SetAddress(VString(host, host + text.host.GetLength()));
  } else {
    (*address)->SetAddress(text.host.Text());
  }
  if (text.hasPort) (*address)->SetPort(text.port);
  return true;
}

IVSockAddr* PendingAddress::Made() const {
  m_pending = false;
  IVSockAddr* made = nullptr;
  if (MakeAddress(m_text, &made)) m_held.Attach(made);
  // The object holds the host now.
  m_text.host.Clear();
  return m_held.Get();
}

}  // namespace korvane

CHostPort* CSipParseUtil::ParseHostport(const char* begin, const char* end, const char** next,
                                        bool bracketsRequired) {
  korvane::HostportSpan span;
  if (!korvane::ParseHostport(begin, end, next, bracketsRequired, &span)) return nullptr;
  VString host;
  int version = korvane::HostText(span, host);
  VString port;
  if (span.port) korvane::SetText(port, span.port, span.portEnd);
  CHostPort* record = V_NEW(CHostPort, host, port, version);
  if (!record) K_LOG(ERR, "Out of Memory");
  return record;
}

namespace {

// A URI parameter as ParseUriParam reads it: the decoded name (a C text), its table number,
// the value's bytes as written (value null without "=") and where the parameter ends.
struct UriParamBounds {
  const char* name;
  size_t nameLength;
  int number;
  const char* value;
  const char* end;
};

// ParseUriParam's reading of [begin, end) up to the object: false where it makes none. With
// room null the name is not decoded (read->name is left out), only its number read: parameter
// bytes are never NUL, and the number is the same.
bool ReadUriParamBounds(const char* begin, const char* end, char (*room)[kRoom], VString& text,
                        UriParamBounds* read) {
  if (begin >= end || !IsSipChar(*begin, korvane::SC_PARAM)) return false;
  // The bytes before any escape, then the rest of the name.
  const char* p = Span(begin, end, korvane::SC_PARAM & ~korvane::SC_PERCENT);
  bool escaped = p < end && *p == '%';
  if (escaped) p = Span(p, end, korvane::SC_PARAM);
  size_t length = static_cast<size_t>(p - begin);
  if (!room) {
    read->name = nullptr;
    read->nameLength = length;
    read->number = escaped ? EscapedUriParamNumber(begin, p) : UriParamNumber(begin, length);
    if (read->number == kNoName) return false;
  } else {
    read->name = UnescapedText(begin, p, *room, text, &read->nameLength);
    if (*read->name == '\0') return false;
    read->number = UriParamNumber(read->name, read->nameLength);
  }
  read->value = nullptr;
  if (p < end && *p == '=') {
    read->value = p + 1;
    p = Span(p + 1, end,
             IsTokenValuedParam(read->number) ? korvane::SC_TOKEN : korvane::SC_PARAM);
  }
  read->end = p;
  return true;
}

}  // namespace

namespace korvane {

bool SkipUriParam(const char* begin, const char* end, const char** next, int* number) {
  VString text;
  UriParamBounds read;
  if (!begin || !end || !ReadUriParamBounds(begin, end, nullptr, text, &read)) return false;
  *number = read.number;
  *next = read.end;
  return true;
}

}  // namespace korvane

ISipUriParam* CSipParseUtil::ParseUriParam(const char* begin, const char* end,
                                           const char** next) {
  if (!begin || !end || begin >= end || !IsSipChar(*begin, korvane::SC_PARAM)) return nullptr;
  // The usual one, "transport=" (any letter case) and a transport of the table: its number
  // straight from the text (a value of the table's three letters holds no escape).
  if (end - begin > 10 && begin[9] == '=' && IsName(begin, "transport")) {
    const char* stop = Span(begin + 10, end, korvane::SC_TOKEN);
    int transport = CSipTransport::Number(begin + 10, static_cast<size_t>(stop - begin - 10));
    if (transport >= 0) {
      if (next) *next = stop;
      CSipUriParam* param = KORVANE_NEW(CSipUriParam);
      if (param) param->SetTableTransport(transport);
      return param;
    }
  }
  char nameRoom[kRoom];
  VString nameText;
  UriParamBounds read;
  if (!ReadUriParamBounds(begin, end, &nameRoom, nameText, &read)) return nullptr;
  const char* name = read.name;
  size_t nameLength = read.nameLength;
  int number = read.number;
  char valueRoom[kRoom];
  VString valueText;
  const char* value = "";
  size_t valueLength = 0;
  if (read.value) value = UnescapedText(read.value, read.end, valueRoom, valueText, &valueLength);
  if (next) *next = read.end;
  // The factory's kind, made here without the factory's look-up and virtual call.
  CSipUriParam* param = KORVANE_NEW(CSipUriParam);
  if (!param) return nullptr;
  int transport = number == ISipUriParam::TRANSPORT && *value != '\0'
                      ? CSipTransport::Number(value, strlen(value))
                      : -1;
  if (transport >= 0) {
    // What put_Value makes of a transport of the table, without looking its name up again
    // (and without the transport's object).
    param->SetTableTransport(transport);
    return param;
  }
  if (number < 0) {
    // Kept as put_Name and put_Value keep another name, from the lengths measured here.
    param->SetOther(name, name + nameLength, value, value + valueLength);
    return param;
  }
  param->CSipUriParam::put_Name(number);
  // A ttl without a value is no ttl either: kept as it came, not given the default.
  if (*value != '\0' || number == ISipUriParam::TTL) param->CSipUriParam::put_Value(value);
  return param;
}

ISipUriHeader* CSipParseUtil::ParseUriHeader(const char* begin, const char* end,
                                             const char** next) {
  if (!begin || !end || begin >= end || !IsSipChar(*begin, korvane::SC_HEADER)) return nullptr;
  const char* p = Span(begin, end, korvane::SC_HEADER);
  VString name(begin, p);
  Unescape(name);
  if (p >= end || *p != '=') {
    K_LOG(ERR, "no header value");
    return nullptr;
  }
  const char* from = p + 1;
  p = Span(from, end, korvane::SC_HEADER);
  VString value(from, p);
  Unescape(value);
  if (next) *next = p;
  ISipUriHeader* header = nullptr;
  if (!Factory()->CreateSipUriHeader(&header)) return nullptr;
  header->put_Name(name.GetConstData());
  header->put_Value(value.GetConstData());
  return header;
}

ISipUri* CSipParseUtil::ParseSipUri(const char* begin, const char* end, const char** next) {
  if (!begin || !end || begin > end) return nullptr;
  VRefPtr<ISipUri> uri;
  if (!Factory()->CreateSipUri(&uri)) return nullptr;

  const char* cur = begin;
  IUriScheme* scheme = ParseUriScheme(begin, end, &cur);
  if (!scheme) {
    K_LOG(ERR, "pUriScheme is NULL");
    return nullptr;
  }
  uri->put_Scheme(scheme);
  scheme->Release();
  if (cur >= end || *cur != ':') {
    K_LOG(ERR, "*cur != ':'");
    return nullptr;
  }
  ++cur;

  int number = uri->get_Scheme();
  if (number == IUriScheme::SIP || number == IUriScheme::SIPS) {
    CSipUserInfo* info = ParseUserInfo(cur, end, &cur);
    if (info) {
      uri->put_User(info->user);
      uri->put_Password(info->password);
      V_DELETE(info);
    } else if (cur < end && *cur == '@') {
      K_LOG(ERR, "*cur == '@'");
      return nullptr;
    }

    CHostPort* hostPort = ParseHostport(cur, end, &cur, true);
    if (!hostPort) {
      K_LOG(ERR, "pHostPort is NULL");
      return nullptr;
    }
    VRefPtr<IVSockAddr> address;
    if (IBaseApi::GetBaseFactory()->CreateSockAddr(&address, hostPort->ipVersion)) {
      address->SetAddress(hostPort->host);
      if (!hostPort->port.IsEmpty()) address->SetPort(PortValue(hostPort->port));
      uri->put_Address(address.Get());
    }
    V_DELETE(hostPort);

    // A parameter that cannot be read is dropped; only another ";" goes on.
    while (cur < end && *cur == ';') {
      ++cur;
      ISipUriParam* param = ParseUriParam(cur, end, &cur);
      if (param) {
        uri->put_Param(param);
        param->Release();
      }
    }
    if (cur < end && *cur == '?') {
      do {
        ++cur;
        ISipUriHeader* header = ParseUriHeader(cur, end, &cur);
        if (header) {
          uri->put_UriHeader(header);
          header->Release();
        }
      } while (cur < end && *cur == '&');
    }
  } else {
    if (next) *next = cur;
    const char* stop = Span(cur, end, korvane::SC_OPAQUE);
    if (stop == cur) {
      K_LOG(ERR, "beginOpaque == cur");
      return nullptr;
    }
    uri->put_Opaque(VString(cur, stop));
    cur = stop;
  }
  if (next) *next = cur;
  return uri.Detach();
}

ISipUri* CSipParseUtil::ParseSipUri(const char* begin, const char** next) {
  if (!begin) return nullptr;
  return ParseSipUri(begin, begin + strlen(begin), next);
}

ISipUri* CSipParseUtil::ParseSipUri(VString& text) {
  const char* begin = text.GetConstData();
  return ParseSipUri(begin, begin + text.GetLength(), nullptr);
}

ISipUri* CSipParseUtil::ParseNotEscapedSipUri(VString& text) {
  const char* s = text.GetConstData();
  const char* end = s + text.GetLength();
  const char* colon = FindAny(s, end, ":");
  if (colon == end) {
    K_LOG(ERR, "colon is NULL. strUri=%s", s);
    return nullptr;
  }
  VString copy(s, colon + 1);

  const char* hostBegin = colon + 1;
  const char* at = FindAny(colon + 1, end, "@");
  if (at != end) {
    if (at == colon + 1) {
      K_LOG(ERR, "userinfo is empty");
      return nullptr;
    }
    const char* split = FindAny(colon + 1, at, ":");
    if (split != at) {
      VString user(colon + 1, split);
      VString password(split + 1, at);
      if (!Escape(user, escapeUser) || !Escape(password, escapePassword)) return nullptr;
      copy += user;
      copy += ":";
      copy += password;
    } else {
      VString user(colon + 1, at);
      if (!Escape(user, escapeUser)) return nullptr;
      copy += user;
    }
    copy += "@";
    hostBegin = at + 1;
  }

  const char* semicolon = FindAny(hostBegin, end, ";");
  const char* question;
  const char* hostEnd;
  if (semicolon != end) {
    hostEnd = semicolon;
    question = FindAny(semicolon, end, "?");
  } else {
    question = FindAny(hostBegin, end, "?");
    hostEnd = question;
  }
  copy += VString(hostBegin, hostEnd);

  // Parameters: every ";" before the URI headers.
  for (const char* p = semicolon; p < question; p = FindAny(p + 1, question, ";")) {
    const char* nameBegin = p + 1;
    const char* nameEnd = FindAny(nameBegin, end, "=;?");
    VString name(nameBegin, nameEnd);
    bool tokenValue = IsTokenValuedParam(name);
    if (!Escape(name, escapeUriParam)) return nullptr;
    copy += ";";
    copy += name;
    if (nameEnd < end && *nameEnd == '=') {
      const char* valueBegin = nameEnd + 1;
      VString value(valueBegin, FindAny(valueBegin, end, ";?"));
      if (!Escape(value, tokenValue ? escapeForToken : escapeUriParam)) return nullptr;
      copy += "=";
      copy += value;
    }
  }

  if (question != end) {
    copy += "?";
    const char* headerBegin = question + 1;
    for (bool first = true;; first = false) {
      const char* amp = FindAny(headerBegin, end, "&");
      const char* equals = FindAny(headerBegin, amp, "=");
      VString name(headerBegin, equals);
      if (!Escape(name, escapeHeader)) return nullptr;
      if (!first) copy += "&";
      copy += name;
      if (equals != amp) {
        VString value(equals + 1, amp);
        if (!Escape(value, escapeHeader)) return nullptr;
        copy += "=";
        copy += value;
      }
      if (amp == end) break;
      headerBegin = amp + 1;
    }
  }
  return ParseSipUri(copy);
}

bool CSipParseUtil::Escape(VString& text, bool (*mustEscape)(char)) {
  if (!mustEscape) return true;
  auto test = [mustEscape](unsigned char c) { return mustEscape(static_cast<char>(c)); };
  if (EscapeWith(text, test, 0)) return true;
  K_LOG(ERR, "Out of Memory");
  return false;
}

bool CSipParseUtil::Unescape(VString& text) {
  int length = text.GetLength();
  if (length == 0) {
    K_LOG(VERBOSE, "length is zero");
    return true;
  }
  const char* s = text.GetConstData();
  int n = static_cast<int>(strnlen(s, static_cast<size_t>(length)));
  if (n == length && !memchr(s, '%', static_cast<size_t>(n))) return true;
  char* w = text.GetBuffer(length);
  if (!w) {
    K_LOG(ERR, "Out of Memory");
    return true;
  }
  int out = 0;
  for (int i = 0; i < n; ++i) {
    if (w[i] == '%' && i + 2 < n && IsSipChar(w[i + 1], korvane::SC_HEX) &&
        IsSipChar(w[i + 2], korvane::SC_HEX)) {
      w[out++] = static_cast<char>(korvane::HexValue(w[i + 1]) * 16 + korvane::HexValue(w[i + 2]));
      i += 2;
    } else {
      w[out++] = w[i];
    }
  }
  w[out] = '\0';
  text.ReleaseBuffer(-1);
  return true;
}

bool CSipParseUtil::EscapeForQuotedString(VString& text) {
  // Every byte is looked at on its own, so a byte with the high bit set cannot hide the quote
  // or line end behind it; control bytes would end or break the header line.
  auto test = [](unsigned char c) { return c == '\\' || c == '"' || (c < 0x20 && c != '\t'); };
  if (EscapeWith(text, test, 3)) return true;
  K_LOG(ERR, "Out of Memory");
  return false;
}

using korvane::NeedsQuotedPair;

void CSipParseUtil::QuotePairs(VString& text) {
  const char* s = text.GetConstData();
  int length = text.GetLength();
  int extra = 0;
  for (int i = 0; i < length; ++i) {
    if (NeedsQuotedPair(static_cast<unsigned char>(s[i]))) ++extra;
  }
  if (extra == 0) return;
  VString out;
  char* w = out.GetBuffer(length + extra);
  if (!w) {
    K_LOG(ERR, "Out of Memory");
    return;
  }
  int n = 0;
  for (int i = 0; i < length; ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') continue;
    if (NeedsQuotedPair(static_cast<unsigned char>(c))) w[n++] = '\\';
    w[n++] = c;
  }
  korvane::SetText(text, w, w + n);
}

void CSipParseUtil::UnquotePairs(VString& text) {
  int length = text.GetLength();
  const void* first = memchr(text.GetConstData(), '\\', static_cast<size_t>(length));
  if (!first) return;
  int n = static_cast<int>(static_cast<const char*>(first) - text.GetConstData());
  // In place: the text only shrinks, so no second buffer is needed.
  char* w = text.GetBuffer(length);
  if (!w) {
    K_LOG(ERR, "Out of Memory");
    return;
  }
  for (int i = n; i < length; ++i) {
    if (w[i] == '\\' && i + 1 < length) ++i;
    w[n++] = w[i];
  }
  text.ReleaseBuffer(n);
}
