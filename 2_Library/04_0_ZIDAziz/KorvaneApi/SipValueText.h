// The header values of the library's own classes written through one cursor, inline: a From,
// To or Contact line is one function with its name-address, URI and tag, its position and room
// kept in registers, instead of a call through an interface for each value inside. A value of
// another class (known by its exact type) goes through its interface as before. The same text
// either way: the classes' Encode functions are these.
#ifndef KORVANEAPI_SIPVALUETEXT_H
#define KORVANEAPI_SIPVALUETEXT_H

#include <stdint.h>
#include <string.h>

#include <typeinfo>

#include "BaseApi/RefObjImpl.h"
#include "CSipBaseFromTo.h"
#include "CContentType.h"
#include "CSipCallID.h"
#include "CSipContactList.h"
#include "CSipContent.h"
#include "CSipFromTo.h"
#include "CSipContact.h"
#include "CSipNameAddress.h"
#include "CSipParam.h"
#include "CSipParamList.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "SipChars.h"
#include "CSipTag.h"
#include "CSipToken.h"
#include "CSipTransport.h"
#include "CSipUri.h"
#include "CSipUriParam.h"
#include "CSipVia.h"
#include "CSipViaList.h"
#include "CUriScheme.h"
#include "KorvaneAddress.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "KorvaneStage.h"
#include "KorvaneType.h"
#include "NameTable.h"

// The steps of a line are inline, and the compiler decides where to expand them. Forcing them
// into every caller made the message writer about twice the size of the instruction cache:
// fewer instructions, but more time.
#define KORVANE_VALUE_INLINE inline

namespace korvane {

// ";tag=" before a tag's text.
constexpr int kTagPrefixLength = sizeof(";tag=") - 1;

// The scheme table's lengths (a constant table).
inline const NameLengths<CUriScheme::SCHEME_SIZE>& SchemeLengths() {
  static const NameLengths<CUriScheme::SCHEME_SIZE> lengths(CUriScheme::m_Table);
  return lengths;
}

// User bytes written as they stand; every other byte becomes "%" and two hex digits.
struct UserPlainTable {
  bool plain[256];
  constexpr UserPlainTable() : plain() {
    for (int c = 0; c < 256; ++c) {
      plain[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    for (const char* p = "-_.!~*'()%&=+$,;?/"; *p; ++p) plain[static_cast<unsigned char>(*p)] = true;
  }
};
inline constexpr UserPlainTable kUserPlain{};

KORVANE_VALUE_INLINE bool AllUserBytesPlain(const char* user, int length) {
  return AllBytesIn(kUserPlain.plain, user, length);
}

// Whether a display name may need a quoted-pair: a backslash, a quote, a control byte (tab
// included, QuotePairs tells it apart) or DEL. Eight bytes a step; a name that may is handed to
// QuotePairs, which decides byte by byte (most names hold none of these and skip the call).
KORVANE_VALUE_INLINE bool MayNeedQuotedPairs(const char* p, int length) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  // A byte below n (n at most 128) in v marks a high bit; no mark without one.
  auto below = [](uint64_t v, uint64_t n) { return (v - kOnes * n) & ~v & kHighs; };
  auto marked = [&below](uint64_t v) {
    return below(v, 0x20) | below(v ^ (kOnes * '"'), 1) | below(v ^ (kOnes * '\\'), 1) |
           below(v ^ (kOnes * 0x7F), 1);
  };
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v;
    memcpy(&v, p + i, sizeof v);
    if (marked(v)) return true;
  }
  if (i == length) return false;
  if (length >= 8) {
    // The last eight bytes, some of them looked at already.
    uint64_t v;
    memcpy(&v, p + length - 8, sizeof v);
    return marked(v) != 0;
  }
  for (; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return true;
  }
  return false;
}

// A user name with a byte that is not plain, each such byte as "%" and two hex digits, at `at`
// with `room` (a cursor's Here() and Left()); the characters it takes. Out of line.
int PutEscapedUser(char* at, size_t room, const char* user, int length);

// A chunk of a URI's full form (user info, host, a parameter, the headers) longer than the
// bound is refused: the URI is then written as nothing.
inline bool UriChunkFits(int length) { return length >= 0 && length < CSipUri::kChunkBufferSize; }

// Exactly the library's own class (not one derived from it).
template <class Own, class Interface>
inline const Own* OwnObject(const Interface* object) {
  return SameType(typeid(*object), typeid(VRefObject<Own>)) ? static_cast<const Own*>(object)
                                                            : nullptr;
}
template <class Own, class Interface>
inline Own* OwnObject(Interface* object) {
  return SameType(typeid(*object), typeid(VRefObject<Own>)) ? static_cast<Own*>(object) : nullptr;
}

// A value of the library's own class inline; one of another class through its encoder.
template <class Own, class Interface>
KORVANE_VALUE_INLINE void PutValue(Cursor& out, Interface* value) {
  if (auto* own = OwnObject<Own>(value)) {
    own->WriteTo(out);
  } else {
    out.Add(value->Encode(out.Here()));
  }
}

KORVANE_VALUE_INLINE void PutUri(Cursor& out, const ISipUri* uri) {
  // In the window a URI of the library is written in one pass with its refusals (as
  // CSipUri::Encode does there); elsewhere it measures first.
  char* at = out.Here();
  if (at && InStage(at)) {
    if (const CSipUri* own = OwnObject<CSipUri>(uri)) {
      own->WriteStaged(out);
      return;
    }
  }
  out.Add(uri->Encode(at));
}

// The transport table's lengths (a constant table).
inline const NameLengths<CSipTransport::TRANSPORT_SIZE>& TransportLengths() {
  static const NameLengths<CSipTransport::TRANSPORT_SIZE> lengths(CSipTransport::m_Table);
  return lengths;
}

// Room of a Via branch made from a digest, its NUL included.
constexpr int kViaBranchTextSize = 32;
// The longest ViaBranchLength that room holds (cookie, dot and 22 digits).
constexpr int kViaBranchMaxLength = 23;

// The token table's lengths (a constant table).
inline const NameLengths<CSipToken::TOKEN_SIZE>& TokenLengths() {
  static const NameLengths<CSipToken::TOKEN_SIZE> lengths(CSipToken::m_Table);
  return lengths;
}

// A token of another class than the library's, at `at` with `room` (a cursor's Here() and
// Left()): its c_str(); the characters it takes. Out of line.
int PutOtherToken(char* at, size_t room, ISipToken* token);

// A token's text (nothing for none). Inline where it is used: most tokens are the library's.
KORVANE_ALWAYS_INLINE void PutToken(Cursor& out, ISipToken* token) {
  if (!token) return;
  if (const CSipToken* own = OwnObject<CSipToken>(token)) {
    own->WriteTo(out);
  } else {
    out.Add(PutOtherToken(out.Here(), out.Left(), token));
  }
}

// A URI scheme's text.
KORVANE_VALUE_INLINE void PutScheme(Cursor& out, IUriScheme* scheme) {
  if (const CUriScheme* own = OwnObject<CUriScheme>(scheme)) {
    own->WriteTo(out);
    return;
  }
  const char* name = scheme->c_str();
  if (name) out.Text(name, SchemeLengths().Of(name, scheme->c_enum()));
}

// A Via's transport other than one of the table's in the library's class: its c_str() in
// upper case (ASCII letters), at `at` with `room`; the characters it takes. Out of line.
int PutOtherTransport(char* at, size_t room, ISipTransport* transport);

}  // namespace korvane

KORVANE_VALUE_INLINE void CSipUri::EncodeUserinfo(korvane::Cursor& out) const {
  // (The length first: empty exactly when it is 0, and each look at the held text tests it.)
  const int length = _user.GetLength();
  if (length <= 0) return;
  const char* user = _user.GetConstData();
  // Most user names are plain through: that is told four bytes a step; one that is not is
  // escaped out of line.
  if (korvane::AllUserBytesPlain(user, length)) {
    out.Text(user, static_cast<size_t>(length));
  } else {
    out.Add(korvane::PutEscapedUser(out.Here(), out.Left(), user, length));
  }
  if (!_password.IsEmpty()) {
    out.Char(':');
    out.CText(_password.GetConstData());
  }
  out.Char('@');
}

KORVANE_VALUE_INLINE void CSipUri::EncodeHost(korvane::Cursor& out) const {
  // (The address asked for once: each look at a pending address tests it.)
  IVSockAddr* address = _pAddress.Get();
  if (address) korvane::PutHostPort(out, address, korvane::HostForm::URI_HOST);
}

KORVANE_VALUE_INLINE bool CSipUri::EncodeMain(korvane::Cursor& out, ISipUriParam* const* typed, size_t count,
                                bool chunked) const {
  bool fits = true;
  // A chunk's characters against the bound, when bounded.
  auto chunk = [&fits, &out, chunked](int before) {
    if (chunked) fits = korvane::UriChunkFits(out.Count() - before);
  };
  if (_schemeDefault) {
    // What the scheme made on first need writes: the object is not made for the text alone.
    out.Literal("sip:");
  } else {
    korvane::PutScheme(out, _pScheme.Get());
    out.Char(':');
  }
  if (!_opaque.IsEmpty()) {
    out.CText(_opaque.GetConstData());
  } else {
    int before = out.Count();
    EncodeUserinfo(out);
    chunk(before);
    if (fits) {
      before = out.Count();
      EncodeHost(out);
      chunk(before);
    }
    for (size_t i = 0; i < count && fits; ++i) {
      if (!typed[i]) continue;
      before = out.Count();
      korvane::PutValue<CSipUriParam>(out, typed[i]);
      chunk(before);
    }
  }
  // Kept text is written as its list writes it (namesakes settled, escapes as written).
  if (!_paramText.IsEmpty()) MakeParamList();
  if (fits && _pParamList) {
    int before = out.Count();
    out.Add(_pParamList->Encode(out.Here()));
    chunk(before);
  } else if (fits && _pendingLooseRoute) {
    int before = out.Count();
    out.Literal(";lr");  // the list that is not made yet: what it would write
    chunk(before);
  }
  return fits;
}

// In the window nothing can run past its end: each chunk is written at once and its length
// checked as it comes, and a chunk too long refuses the URI as the measuring pass does.
KORVANE_VALUE_INLINE __attribute__((hot)) void CSipUri::WriteStaged(korvane::Cursor& out) const {
  int start = out.Count();
  // (A URI with the default scheme writes it without making it.)
  if (!_schemeDefault && !_pScheme) {
    if (!korvane::t_measuring) Encode(Refusal::NO_SCHEME);
    out.Back(start);
    return;
  }
  ISipUriParam* const typed[] = {_pUserParam.Get(), _pMethodParam.Get(), _pMaddrParam.Get(),
                                 _pTtlParam.Get(), _pTransportParam.Get()};
  // Most URIs carry none of these: one test passes them by.
  bool any = typed[0] || typed[1] || typed[2] || typed[3] || typed[4];
  bool fits = EncodeMain(out, typed, any ? sizeof typed / sizeof typed[0] : 0, true);
  if (fits && _uriHeaders.Size() != 0) {
    int length = EncodeHeaders(out.Here());
    fits = korvane::UriChunkFits(length);
    out.Add(length);
  }
  if (!fits) {
    out.Back(start);
    if (!korvane::t_measuring) Encode(Refusal::TOO_LONG);
    korvane::t_chunkFailed = true;
  }
}

KORVANE_VALUE_INLINE __attribute__((hot)) void CSipUriParam::WriteTo(korvane::Cursor& out) {
  if (m_nName == TRANSPORT && (m_pTransport || m_tableTransport >= 0)) {
    // A name of the table (put_Name) and a transport of the table: letters only, nothing
    // to escape. The library's own transport tells it without a call; a parsed one of the
    // table is its number.
    ISipTransport* transport = m_pTransport.Get();
    const CSipTransport* own = transport ? korvane::OwnObject<CSipTransport>(transport) : nullptr;
    int number = !transport ? m_tableTransport : own ? own->TableNumber() : transport->c_enum();
    const char* text = !transport || own
                           ? (number >= 0 ? CSipTransport::m_Table[number] : nullptr)
                           : transport->c_str();
    if (text && korvane::TransportLengths().Is(text, number)) {
      out.Char(';');
      out.Text(m_strName.GetConstData(), static_cast<size_t>(m_strName.GetLength()));
      out.Char('=');
      out.Text(text, korvane::TransportLengths().Of(text, number));
      return;
    }
  }
  out.Add(Encode(out.Here()));
}

KORVANE_VALUE_INLINE void CSipParam::WriteTo(korvane::Cursor& out) const {
  // By length, as the string form writes them.
  out.Char(';');
  out.Text(m_name.GetConstData(), static_cast<size_t>(m_name.GetLength()));
  if (!m_value.IsEmpty()) {
    out.Char('=');
    out.Text(m_value.GetConstData(), static_cast<size_t>(m_value.GetLength()));
  }
}

KORVANE_VALUE_INLINE void CSipParamList::WriteTo(korvane::Cursor& out) const {
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    const ISipParam* param = m_params[i].Get();
    korvane::PutValue<CSipParam>(out, param);
  }
}

KORVANE_VALUE_INLINE __attribute__((hot)) void CSipVia::WriteTo(korvane::Cursor& out) {
  IVSockAddr* address = _pAddress.Get();
  K_ASSERT_EXP(address, "_pAddress");
  // Without a sent-by there is no value to write.
  if (!address) return;
  // The transport goes out in upper case ("udp" gives "UDP"): a name of the table from the
  // table's capitals (each three letters), another one folded out of line. A parsed name of
  // the table is its number (no object made for it).
  static const char* const kUpper[CSipTransport::TRANSPORT_SIZE] = {"TCP", "TLS", "UDP"};
  int tableNumber = m_transport.Pending();
  ISipTransport* transport = nullptr;
  if (tableNumber < 0 && m_transport.Has()) {
    transport = m_transport.Get();
    const CSipTransport* own = korvane::OwnObject<CSipTransport>(transport);
    tableNumber = own ? own->TableNumber() : ISipTransport::TRANSPORT_UNKNOWN;
  }
  auto putToken = [&out](const TableObject<ISipToken>& token) {
    int pending = token.Pending();
    if (pending >= 0) {
      const char* text = CSipToken::m_Table[pending];
      out.Text(text, korvane::TokenLengths().Of(text, pending));
    } else {
      korvane::PutToken(out, token.Get());
    }
  };
  if (m_protocolName.Pending() == ISipToken::SIP &&
      m_protocolVersion.Pending() == ISipToken::VERSION_2_0) {
    // The sent protocol of nearly every parsed Via, the tables' "SIP" and "2.0", in one step.
    out.Literal("SIP/2.0/");
  } else {
    putToken(m_protocolName);
    out.Char('/');
    putToken(m_protocolVersion);
    out.Char('/');
  }
  if (tableNumber >= 0) {
    out.Text(kUpper[tableNumber], 3);
  } else {
    out.Add(korvane::PutOtherTransport(out.Here(), out.Left(), transport));
  }
  out.Char(' ');
  korvane::PutHostPort(out, address, korvane::HostForm::HOST);
  if (m_params) {
    korvane::PutValue<CSipParamList>(out, m_params.Get());
  } else if (m_pendingParams == PendingParams::RPORT) {
    out.Literal(";rport");  // the list that is not made yet: what it would write
  } else if (m_pendingParams == PendingParams::RPORT_VALUE) {
    out.Literal(";rport=");
    out.Text(m_rportValue.GetConstData(), static_cast<size_t>(m_rportValue.GetLength()));
  }
  if (const korvane::HostAddressText* quad = m_received.PendingText()) {
    // A parsed dotted quad not made into an object yet: its four numbers.
    out.Literal(";received=");
    out.Add(korvane::PutDottedQuad(out.Here(), out.Left(), quad->quad));
  } else if (m_received) {
    out.Literal(";received=");
    korvane::PutAddress(out, m_received.Get(), korvane::HostForm::ADDRESS);
  }
  if (m_maddr) {
    // maddr is a host; received is a bare address.
    out.Literal(";maddr=");
    korvane::PutAddress(out, m_maddr.Get(), korvane::HostForm::HOST);
  }
  if (m_branchDigest) {
    char branch[korvane::kViaBranchTextSize];
    EncodeDigestBranch(branch);
    out.Literal(";branch=");
    out.CText(branch);
  } else if (!m_branch.IsEmpty()) {
    out.Literal(";branch=");
    out.CText(m_branch.GetConstData());
  }
}


KORVANE_VALUE_INLINE void CSipToken::WriteTo(korvane::Cursor& out) const {
  if (m_tableName) {
    out.Text(m_tableName, korvane::TokenLengths().Of(m_tableName, m_number));
  } else {
    out.CText(m_name.GetConstData());
  }
}

KORVANE_VALUE_INLINE void CUriScheme::WriteTo(korvane::Cursor& out) const {
  const char* name = m_tableName ? m_tableName : m_strScheme.GetConstData();
  if (name) out.Text(name, korvane::SchemeLengths().Of(name, m_nScheme));
}

KORVANE_VALUE_INLINE void CSipTag::WriteTo(korvane::Cursor& out) const {
  out.Literal(";tag=");
  out.CText(_tag.GetConstData());
}

namespace korvane {

// A display name, quoted, with backslash escapes as peers read them (never percent escapes).
// A name that may need quoted-pairs: copied and quoted, at `at` with `room`; the characters
// it takes. Out of line.
int PutQuotedDisplayName(char* at, size_t room, const VString& name);
// The name of a name-address of another class than the library's own (through its copy), quoted,
// and the '<' in front of its URI, at `at` with `room`; the characters it takes. Out of line.
int PutOtherDisplayName(char* at, size_t room, const ISipNameAddress* address);

KORVANE_VALUE_INLINE void PutDisplayName(Cursor& out, const VString& name) {
  const char* text = name.GetConstData();
  int length = name.GetLength();
  if (MayNeedQuotedPairs(text, length)) {
    out.Add(PutQuotedDisplayName(out.Here(), out.Left(), name));
    return;
  }
  out.Char('"');
  out.Text(text, static_cast<size_t>(length));
  out.Literal("\" <");
}

}  // namespace korvane

// Most From, To and Contact values are the library's own with a plain URI kept as text and no
// display name: their few steps where they are written, the other forms in WriteFull.
KORVANE_ALWAYS_INLINE void CSipNameAddress::WriteTo(korvane::Cursor& out, const ISipNameAddress* address) {
  if (!address) return;
  const CSipNameAddress* own = korvane::OwnObject<CSipNameAddress>(address);
  if (own && own->m_kept && !own->m_keptParamAt && own->m_name.IsEmpty()) {
    if (own->m_keptSips) {
      out.Literal("<sips:");
    } else {
      out.Literal("<sip:");
    }
    out.Text(own->m_uriText.GetConstData(), static_cast<size_t>(own->m_uriText.GetLength()));
    if (own->m_keptLr) {
      out.Literal(";lr>");
    } else {
      out.Char('>');
    }
    return;
  }
  WriteFull(out, address);
}

KORVANE_VALUE_INLINE void CSipNameAddress::WriteFull(korvane::Cursor& out, const ISipNameAddress* address) {
  // The library's own name is read where it is held; another class's through its copy.
  const CSipNameAddress* own = korvane::OwnObject<CSipNameAddress>(address);
  // A plain URI kept as text is that text: what the URI made from it would write (one with
  // parameters is made, and writes them as its list does).
  bool kept = own && own->m_kept && !own->m_keptParamAt;
  ISipUri* uri = kept ? nullptr : address->GetUri();
  if (!kept && !uri) return;
  if (own && own->m_name.IsEmpty()) {
    out.Char('<');
  } else if (own) {
    korvane::PutDisplayName(out, own->m_name);
  } else {
    out.Add(korvane::PutOtherDisplayName(out.Here(), out.Left(), address));
  }
  if (kept) {
    if (own->m_keptSips) {
      out.Literal("sips:");
    } else {
      out.Literal("sip:");
    }
    out.Text(own->m_uriText.GetConstData(), static_cast<size_t>(own->m_uriText.GetLength()));
    if (own->m_keptLr) out.Literal(";lr");
  } else {
    korvane::PutUri(out, uri);
  }
  out.Char('>');
}

KORVANE_VALUE_INLINE __attribute__((hot)) void CSipBaseFromTo::WriteTo(korvane::Cursor& out) const {
  if (!m_nameAddress) return;
  CSipNameAddress::WriteTo(out, m_nameAddress.Get());
  if (m_tag) {
    if (out.Counting()) {
      out.Add(korvane::kTagPrefixLength + m_tag->GetTag().GetLength());
    } else {
      korvane::PutValue<CSipTag>(out, m_tag.Get());
    }
  } else if (!m_tagText.IsEmpty()) {
    // A parsed tag no one asked for as an object: what that object would write.
    if (out.Counting()) {
      out.Add(korvane::kTagPrefixLength + m_tagText.GetLength());
    } else {
      out.Literal(";tag=");
      out.CText(m_tagText.GetConstData());
    }
  }
  // Parameters kept as text are written from the list made of them.
  if (!m_paramText.IsEmpty()) MakeParams();
  if (m_paramList) korvane::PutValue<CSipParamList>(out, m_paramList.Get());
}

KORVANE_VALUE_INLINE void CSipContact::WriteTo(korvane::Cursor& out) const {
  if (m_nameAddress) CSipNameAddress::WriteTo(out, m_nameAddress.Get());
  // Parameters kept as text are written from the list made of them.
  if (!m_paramText.IsEmpty()) MakeParams();
  if (m_params) korvane::PutValue<CSipParamList>(out, m_params.Get());
  if (m_expires != NO_EXPIRES) {
    out.Literal(";expires=");
    out.Number(m_expires);
  }
}

// A From or To line; a missing header, or one without its name-address, writes no line at all.
// The library's own header (its exact class) is written inline.
template <class Header, size_t N>
KORVANE_VALUE_INLINE void PutFromToLine(korvane::Cursor& out, const char (&name)[N], Header* header) {
  if (!header || !header->HasNameAddress()) return;
  out.Literal(name);
  korvane::PutValue<Header>(out, header);
  out.Literal("\r\n");
}

KORVANE_VALUE_INLINE void CSipFromTo::WriteTo(korvane::Cursor& out) {
  PutFromToLine(out, "From: ", m_from.Get());
  PutFromToLine(out, "To: ", m_to.Get());
}

KORVANE_VALUE_INLINE void CSipViaList::WriteTo(korvane::Cursor& out) {
  // "Via: " without a value and without a line end would swallow the next header.
  if (m_vias.Empty()) return;
  out.Literal("Via: ");
  bool join = true;
  for (uint32_t i = 0; i < m_vias.Size(); ++i) {
    if (i > 0) {
      if (join) {
        out.Char(',');
      } else {
        // The line ends where a "," would not end the last value as read: the next Via on a
        // line of its own, the same list (RFC 3261 section 7.3.1).
        out.Literal("\r\nVia: ");
      }
    }
    ISipVia* via = m_vias[i].Get();
    korvane::PutValue<CSipVia>(out, via);
    if (i + 1 < m_vias.Size()) {
      CSipVia* own = korvane::OwnObject<CSipVia>(via);
      join = !own || own->EndsBeforeComma();
    }
  }
  out.Literal("\r\n");
}

KORVANE_VALUE_INLINE void CSipCallID::WriteTo(korvane::Cursor& out) {
  // strlen, not the lengths: a held NUL ends the text.
  out.Literal("Call-ID: ");
  out.CText(m_local.GetConstData());
  if (!m_global.IsEmpty()) {
    out.Char('@');
    out.CText(m_global.GetConstData());
  }
  out.Literal("\r\n");
}

KORVANE_VALUE_INLINE void CSipContactList::WriteTo(korvane::Cursor& out) {
  if (m_bWildcard) {
    out.Literal("Contact: *\r\n");
    return;
  }
  for (uint32_t i = 0; i < m_arrContact.Size(); ++i) {
    out.Literal("Contact: ");
    ISipContact* contact = m_arrContact[i].Get();
    korvane::PutValue<CSipContact>(out, contact);
    out.Literal("\r\n");
  }
}

// A token of the table still pending as its number is its table text, its length from the
// table's lengths (no strlen).
KORVANE_VALUE_INLINE void CContentType::WriteTo(korvane::Cursor& out) const {
  // (Both steps inline: a call each cost more than the step.)
  const korvane::NameLengths<CSipToken::TOKEN_SIZE>& lengths = korvane::TokenLengths();
  auto put = [&out, &lengths](const TokenSlot& slot) KORVANE_ALWAYS_INLINE_LAMBDA {
    int pending = slot.pending;
    if (pending >= 0) {
      const char* text = CSipToken::m_Table[pending];
      out.Text(text, lengths.Of(text, pending));
    } else {
      korvane::PutToken(out, slot.token.Get());
    }
  };
  put(m_type);
  out.Char('/');
  put(m_subType);
  if (!m_pParamList.IsNull()) {
    out.Add(m_pParamList->Encode(out.Here()));
  } else if (m_paramKept) {
    // What the list of its one parameter writes.
    out.Char(';');
    out.Text(m_paramText.GetConstData(), static_cast<size_t>(m_paramText.GetLength()));
  }
}

KORVANE_VALUE_INLINE __attribute__((hot)) void CSipContent::WriteTo(korvane::Cursor& out) {
  out.Literal("Content-Length: ");
  out.Number(static_cast<uint32_t>(m_body.GetLength()));
  out.Literal("\r\n");
  if (!m_pContentType.IsNull()) {
    out.Literal("Content-Type: ");
    korvane::PutValue<CContentType>(out, m_pContentType.Get());
    out.Literal("\r\n");
  }
  if (!m_disposition.IsEmpty()) {
    out.Literal("Content-Disposition: ");
    out.Text(m_disposition.GetConstData(), static_cast<size_t>(m_disposition.GetLength()));
    out.Literal("\r\n");
  }
  if (!m_contentId.IsEmpty()) {
    out.Literal("Content-ID: ");
    out.Text(m_contentId.GetConstData(), static_cast<size_t>(m_contentId.GetLength()));
    out.Literal("\r\n");
  }
  out.Literal("\r\n");
  out.Text(m_body.GetConstData(), static_cast<size_t>(m_body.GetLength()));
}

KORVANE_VALUE_INLINE void CSipUri::WriteRequestUri(korvane::Cursor& out) {
  if (!_schemeDefault && !_pScheme) {
    EncodeRequestURI(Refusal::NO_SCHEME);
    return;
  }
  if (_opaque.IsEmpty() && !_pAddress) {
    EncodeRequestURI(Refusal::NO_ADDRESS);
    return;
  }
  ISipUriParam* typed[] = {_pUserParam.Get(), _pMaddrParam.Get(), _pTtlParam.Get(),
                           _pTransportParam.Get()};
  // Most request URIs carry none of these: one test passes them by.
  bool any = typed[0] || typed[1] || typed[2] || typed[3];
  EncodeMain(out, typed, any ? sizeof typed / sizeof typed[0] : 0, false);
}

#endif
