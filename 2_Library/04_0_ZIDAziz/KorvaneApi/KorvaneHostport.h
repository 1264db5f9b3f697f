// Host and port (and user information) of a SIP URI read without making a record: the stretches of the text, for
// readers that build their own address (CSipParseUtil::ParseHostport makes the record).
#ifndef KORVANEAPI_KORVANEHOSTPORT_H
#define KORVANEAPI_KORVANEHOSTPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneText.h"
#include "SipChars.h"

namespace korvane {

struct HostportSpan {
  const char* host;  // without brackets
  const char* hostEnd;
  const char* port;  // the digits as written, or null without a port
  const char* portEnd;
  bool ipv6;
  // False for IPv6 and for a name that cannot be one of QH_NetInet_addr's IPv4 forms; true
  // when it may be one (it starts with a decimal digit, as each of those forms does).
  bool ipv4Like;
};

// As CSipParseUtil::ParseHostport reads (the same refusals and log lines, named alike); next
// is written on success only.
bool ParseHostport(const char* begin, const char* end, const char** next, bool bracketsRequired,
                  HostportSpan* span);
// [begin, end) is an IPv6 address in a text form of RFC 4291 section 2.2.
bool IsIPv6Text(const char* begin, const char* end);
// The host's text into host and its version as ParseHostport gives it.
int HostText(const HostportSpan& span, VString& host);
// The version HostText gives a host that is not an IPv6 literal, [begin, end).
int IPv4TextVersion(const char* begin, const char* end);
// The same for a text already known not to be a strict dotted quad.
int OtherIPv4TextVersion(const char* begin, const char* end);

// What CSipParseUtil::ParseUriParam reads at begin, without the parameter: false where it
// gives none; else the name's table number (-1 outside the table) and the parameter's end.
bool SkipUriParam(const char* begin, const char* end, const char** next, int* number);

// The version a host name's address gets now (the main local address's, else 4).
int HostNameVersion();
// The end of the run of host name bytes (letters, digits, "-", ".") at p.
const char* HostNameRun(const char* p, const char* end);

// The user information of a SIP URI up to its "@", as CSipParseUtil::ParseUserInfo reads it
// (the user starts at the text's start).
struct UserInfoSpan {
  const char* userEnd;
  const char* password;  // behind the ":", or null without one
  const char* passwordEnd;
  const char* next;      // behind the "@"
};
// Inline: asked on every URI.
inline bool ReadUserInfo(const char* begin, const char* end, UserInfoSpan* span) {
  if (!begin || !end || begin >= end || !IsSipChar(*begin, SC_USER)) return false;
  const char* p = SpanOf(begin, end, SC_USER);
  if (p >= end) return false;
  span->userEnd = p;
  span->password = span->passwordEnd = nullptr;
  if (*p == ':') {
    span->password = p + 1;
    p = SpanOf(span->password, end, SC_PASSWORD);
    span->passwordEnd = p;
  }
  if (p >= end || *p != '@') return false;
  span->next = p + 1;
  return true;
}

// n bytes (below 64) from from to to, by overlapping fixed-size copies (no call for the short
// texts that are most hosts and names); nothing outside either range is touched. Out of line:
// one copy serves every reader instead of one per caller in the instruction cache.
__attribute__((noinline)) inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) memcpy(to + i, from + i, 16);
    memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// A short text kept in its holder's own room, made into a string only when one is asked for:
// most parsed hosts and user names are only written again. It reads like the VString it
// stands for (the room's text ends in a NUL as a string's does).
template <int N>
class ShortText {
 public:
  bool IsEmpty() const { return m_length == 0 && m_text.IsEmpty(); }
  const char* GetConstData() const { return m_length > 0 ? m_room : m_text.GetConstData(); }
  int GetLength() const { return m_length > 0 ? m_length : m_text.GetLength(); }
  bool InRoom() const { return m_length > 0; }
  // The text as a string, made once and then held.
  const VString& Text() const {
    if (m_length > 0) {
      SetText(m_text, m_room, m_room + m_length);
      m_length = 0;
    }
    return m_text;
  }
  operator const VString&() const { return Text(); }
  ShortText& operator=(const VString& text) {
    m_length = 0;
    m_text = text;
    return *this;
  }
  // [begin, end), in the room when it fits.
  void Set(const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    if (n > 0 && n < static_cast<size_t>(N)) {
      static_assert(N <= 64, "CopyShort copies below 64 bytes");
      CopyShort(m_room, begin, n);
      m_room[n] = '\0';
      m_length = static_cast<int>(n);
      if (!m_text.IsEmpty()) m_text.Clear();
    } else {
      m_length = 0;
      SetText(m_text, begin, end);
    }
  }
  void Clear() {
    m_length = 0;
    if (!m_text.IsEmpty()) m_text.Clear();
  }
  // For readers that fill the string themselves (the room is let go).
  VString& String() {
    m_length = 0;
    return m_text;
  }

 private:
  mutable VString m_text;
  mutable int m_length = 0;
  char m_room[N];
};

// A URI's user name: most are short.
using UserText = ShortText<32>;

// What the address object of a host and port read by ParseHostport is made from: the version
// and the text are settled when the host is read (a host name's version follows the main local
// address of that moment).
struct HostAddressText {
  ShortText<48> host;  // a name or IPv6 text; empty for a dotted quad
  uint32_t quad = 0;  // the dotted quad, network order, when literal
  unsigned short port = 0;
  bool hasPort = false;
  bool literal = false;
  int version = 4;
};
// Every field of text from span (a host name's text is copied once).
void ReadHostAddress(const HostportSpan& span, HostAddressText* text);
// The port of the digits [from, to) as an address keeps it: the number's low 16 bits.
inline unsigned short PortNumber(const char* from, const char* to) {
  uint32_t port = 0;
  for (const char* p = from; p < to; ++p) port = port * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<unsigned short>(port);
}
// The usual sent-by that is an address, read in one pass: a strict dotted quad other than the
// all-ones one that no host-name byte follows, then perhaps a ":" and a port of digits that no
// IPv6 byte follows. For such a text at begin, what ParseHostport and ReadHostAddress give:
// text filled, *next behind the host and port; false, nothing written, for any other text.
inline bool ReadQuadHostport(const char* begin, const char* end, const char** next,
                             HostAddressText* text) {
  if (end - begin < 7 || static_cast<unsigned>(*begin - '0') > 9) return false;
  // Read in place when 16 bytes remain, as they do but for a host at the end of the text.
  const unsigned char* at = reinterpret_cast<const unsigned char*>(begin);
  unsigned char room[16];
  if (end - begin < 16) {
    memset(room, 0, sizeof room);
    CopyShort(reinterpret_cast<char*>(room), begin, static_cast<size_t>(end - begin));
    at = room;
  }
  uint32_t quad = 0;
  size_t length = V_DottedQuadAt(at, &quad);
  if (length == 0 || quad == 0xFFFFFFFFu) return false;
  const char* p = begin + length;
  if (p < end && IsSipChar(*p, SC_DOMAIN)) return false;
  const char* portEnd = nullptr;
  if (p < end && *p == ':') {
    portEnd = SpanOf(p + 1, end, SC_DIGIT);
    if (portEnd < end && IsSipChar(*portEnd, SC_IPV6)) return false;
  }
  text->host.Clear();
  text->quad = quad;
  text->literal = true;
  text->version = 4;
  text->hasPort = portEnd && portEnd > p + 1;
  text->port = text->hasPort ? PortNumber(p + 1, portEnd) : 0;
  *next = portEnd ? portEnd : p;
  return true;
}
// A new address (one reference) holding text, or false when none could be made.
bool MakeAddress(const HostAddressText& text, IVSockAddr** address);

// A URI's address: an object, or the text read until something asks for the object (most
// parsed URIs are only written again, and many not even that). It reads like the VRefPtr it
// stands for; any look at it makes the object, so every answer is the one the object gives.
class PendingAddress {
 public:
  IVSockAddr* Get() const {
    IVSockAddr* held = m_held.Get();
    if (!held && m_pending) return Made();
    return held;
  }
  IVSockAddr* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  PendingAddress& operator=(IVSockAddr* address) {
    Drop();
    m_held = address;
    return *this;
  }
  PendingAddress& operator=(const VRefPtr<IVSockAddr>& address) { return *this = address.Get(); }
  // An object is held or waits to be made.
  bool Has() const { return m_held || m_pending; }
  // What Get()->GetPort() answers (0 without an address). A version 4 address still to be
  // made answers from its text (the port read, else none: a new address's port is 0 and its
  // host text holds no colon), without the object.
  unsigned short Port() const {
    if (!m_held && m_pending && m_text.version != 6) return m_text.hasPort ? m_text.port : 0;
    IVSockAddr* held = Get();
    return held ? held->GetPort() : 0;
  }
  // The room the text is read into; the object is made from it when first asked for. What was
  // held is let go.
  HostAddressText* Defer() {
    m_held = nullptr;
    m_pending = true;
    return &m_text;
  }
  // The text an object is still to be made from, else null (nothing is made).
  const HostAddressText* PendingText() const { return !m_held && m_pending ? &m_text : nullptr; }

 private:
  void Drop() {
    if (!m_pending) return;
    m_pending = false;
    m_text.host.Clear();
  }
  // The object made from the text (null when none could be made).
  IVSockAddr* Made() const;

  mutable VRefPtr<IVSockAddr> m_held;
  mutable HostAddressText m_text;
  mutable bool m_pending = false;
};

}  // namespace korvane

#endif
