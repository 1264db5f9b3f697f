#include "CSipVia.h"
#include "KorvaneStage.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "QH_SecureRandom.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParam.h"
#include "CSipParamList.h"
#include "CSipParser.h"
#include "CSipToken.h"
#include "CSipTransport.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "KorvaneText.h"
#include "KorvaneAddress.h"
#include "KorvanePut.h"
#include "SipValueText.h"
#include "sappend.h"

namespace {

const char kBranchCookie[] = "z9hG4bK";
// Cookie, dot and at most 22 digits, with the terminator.
const int kBranchBufferSize = korvane::kViaBranchTextSize;
const int kBranchMaxLength = korvane::kViaBranchMaxLength;
const int kBranchDefaultLength = 8;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }


// The decimal value of an rport parameter; 0 (no port) for none or one that is no port.
unsigned short RportPort(const char* p) {
  uint32_t port = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    port = port * 10u + static_cast<uint32_t>(*p - '0');
    if (port > 0xFFFFu) return 0;
  }
  return static_cast<unsigned short>(port);
}

unsigned short RportPort(ISipParam* rport) {
  VString value = rport->GetValue();
  return RportPort(value.GetConstData());
}

// A new address object holding a copy of from.
bool CopyAddress(IVSockAddr* from, IVSockAddr** to) {
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(to, from->GetInetVersion())) {
    K_LOG(ERR, "CreateSockAddr() fail!");
    return false;
  }
  if (!from->Copy(*to)) {
    K_LOG(ERR, "pAddress->Copy() fail!");
    (*to)->Release();
    *to = nullptr;
    return false;
  }
  return true;
}

}  // namespace

unsigned short CSipVia::DefaultPort(int transport) {
  return transport == ISipTransport::TLS ? 5061 : 5060;
}

int CSipVia::TransportNumber() const {
  int pending = m_transport.Pending();
  if (pending >= 0) return pending;
  ISipTransport* held = m_transport.Get();
  return held ? held->c_enum() : -1;
}

ISipToken* CSipVia::NewTableObject(ISipToken*, int number) {
  // The factory's kind, named as the parser names a token of the table.
  CSipToken* made = KORVANE_NEW(CSipToken);
  if (made) made->CSipToken::put_Name(static_cast<ISipToken::Token>(number));
  return made;
}

ISipTransport* CSipVia::NewTableObject(ISipTransport*, int number) {
  CSipTransport* made = KORVANE_NEW(CSipTransport);
  if (made) made->CSipTransport::put_Value(number);
  return made;
}

bool CSipVia::ReadToken(ISipParser* parser, TableObject<ISipToken>& token) {
  VRefPtr<ISipToken> made;
  if (!parser->get_Token(&made)) return false;
  token.Attach(made.Detach());  // moved, not counted twice
  return true;
}

namespace {

// The end of the LWS at p, folds included, as the parser's separators read it.
char* LwsAt(CSipParser* own, char* p) { return const_cast<char*>(own->LwsEnd(p)); }

// name at p with no token byte behind it (the text's end is none): the byte behind it, else
// null.
template <size_t N>
char* TakeName(char* p, const char* end, const char (&name)[N]) {
  if (end - p < static_cast<ptrdiff_t>(N - 1) || memcmp(p, name, N - 1) != 0) return nullptr;
  p += N - 1;
  return p < end && korvane::IsSipChar(*p, korvane::SC_TOKEN) ? nullptr : p;
}

// The separator c at p with LWS on either side, as the parser's separator reads it: the byte
// behind the LWS after it, else null.
char* TakeSeparator(CSipParser* own, char* p, char c) {
  p = LwsAt(own, p);
  if (p >= own->End() || *p != c) return nullptr;
  return LwsAt(own, p + 1);
}

// own->Separator(c) where the Via's comment is read next when no c follows: LWS in front of c
// is read here, once, and without a c the cursor is left at its end, where the comment's
// reading moves it anyway.
bool SeparatorBeforeComment(CSipParser* own, char c) {
  char* at = own->Position();
  if (at >= own->End() || (*at != ' ' && *at != '\t')) return own->Separator(c);
  char* p = LwsAt(own, at);
  if (p < own->End() && *p == c) {
    own->Rewind(LwsAt(own, p + 1));
    return true;
  }
  own->Rewind(p);
  return false;
}

}  // namespace

bool CSipVia::TakeSentProtocol(CSipParser* own) {
  if (own->HasObjectCache()) return false;
  char* start = own->Position();
  const char* end = own->End();
  char* p = start;
  if (end - p >= 11 && memcmp(p, "SIP/2.0/", 8) == 0) {
    p += 8;
  } else {
    // The names as the token table spells them, compared first by TakeTableToken.
    p = TakeName(LwsAt(own, p), end, "SIP");
    if (p) p = TakeSeparator(own, p, '/');
    if (p) p = TakeName(p, end, "2.0");
    if (p) p = TakeSeparator(own, p, '/');
    if (!p) {
      own->Rewind(start);
      return false;
    }
  }
  // As TakeTableTransport reads a transport of the table: three bytes, no token byte behind.
  int number = end - p >= 3 && (end - p == 3 || !korvane::IsSipChar(p[3], korvane::SC_TOKEN))
                   ? CSipTransport::Number(p, 3)
                   : -1;
  if (number < 0) {
    own->Rewind(start);
    return false;
  }
  m_protocolName.Defer(ISipToken::SIP);
  m_protocolVersion.Defer(ISipToken::VERSION_2_0);
  m_transport.Defer(number);
  own->Rewind(p + 3);
  return true;
}

bool CSipVia::Parse(ISipParser* parser) {
  if (!parser) {
    K_LOG(ERR, "<Bad Param> (%s)", "parser");
    return false;
  }
  // With the library's own parser the usual sent protocol ("SIP/2.0/UDP") is read as table
  // numbers, without objects: in one walk, else its separators and readers called directly.
  CSipParser* own = CSipParser::Own(parser);
  if (!own || !TakeSentProtocol(own)) {
    int number = own ? own->TakeTableToken(ISipToken::SIP) : -1;
    if (number >= 0) {
      m_protocolName.Defer(number);
    } else if (!ReadToken(parser, m_protocolName)) {
      K_LOG(ERR, "Fail to get protocol name.");
      return false;
    }
    if (!(own ? own->Separator('/') : parser->ExpectSeparator('/'))) {
      K_LOG(ERR, "Fail to find '/' next protocol name.");
      return false;
    }
    number = own ? own->TakeTableToken(ISipToken::VERSION_2_0) : -1;
    if (number >= 0) {
      m_protocolVersion.Defer(number);
    } else if (!ReadToken(parser, m_protocolVersion)) {
      K_LOG(ERR, "Fail to get protocol version.");
      return false;
    }
    if (!(own ? own->Separator('/') : parser->ExpectSeparator('/'))) {
      K_LOG(ERR, "Fail to find '/' next protocol version.");
      return false;
    }
    number = own ? own->TakeTableTransport() : -1;
    if (number >= 0) {
      m_transport.Defer(number);
    } else {
      VRefPtr<ISipTransport> transport;
      if (!parser->get_SipTransport(&transport)) {
        K_LOG(ERR, "Fail to get transport.");
        return false;
      }
      m_transport.Attach(transport.Detach());
    }
  }
  bool read = false;
  if (own) {
    // Most sent-bys are a dotted quad: read in one pass, without the host name run.
    char* at = LwsAt(own, own->Position());
    const char* next = nullptr;
    own->Rewind(at);
    read = korvane::ReadQuadHostport(at, own->End(), &next, _pAddress.Defer());
    if (!read) {
      // As the parser's ReadHostAddress reads it, the LWS in front already read.
      korvane::HostportSpan span;
      read = korvane::ParseHostport(at, own->End(), &next, true, &span);
      if (read) korvane::ReadHostAddress(span, _pAddress.Defer());
    }
    if (next) own->Rewind(const_cast<char*>(next));
    if (!read) _pAddress = nullptr;
  } else {
    VRefPtr<IVSockAddr> sentBy;
    read = parser->get_SipAddress(&sentBy, true);
    _pAddress = sentBy;
  }
  if (!read) {
    K_LOG(WARN, "Fail to get sip address.");
    return false;
  }
  if (own ? SeparatorBeforeComment(own, ';') : parser->ExpectSeparator(';')) {
    // A new list in place of the held one. The usual first parameter, the branch, is read
    // straight into the Via's branch without a parameter object: what the list would do with
    // it (OnNewParam). The list reads the rest; when nothing is left to it, or only a bare
    // "rport" (which OnNewParam leaves to the list), it is made when first asked for.
    m_params = nullptr;
    m_pendingParams = PendingParams::EMPTY;
    if (own) {
      ReadOwnParams(own);
    } else {
      CSipParamList::ParseKept(parser, this, 0, m_params);
      if (m_params) m_pendingParams = PendingParams::NONE;
    }
  }
  if (own) {
    own->CSipParser::get_Comment(nullptr);
  } else {
    parser->get_Comment(nullptr);
  }
  return true;
}

void CSipVia::ReadOwnParams(CSipParser* own) {
  // The usual parameters are read straight into the Via, without parameter objects: the
  // branch and a received dotted quad (what OnNewParam does with them), and a bare rport,
  // which is then all the list would hold. At any other parameter the list reads the rest.
  bool rport = false;
  PendingParams rportKind = PendingParams::RPORT;
  for (;;) {
    char* at = own->Position();
    const char* begin = nullptr;
    const char* end = nullptr;
    if (own->TakeParamValue("branch", &begin, &end)) {
      m_branch.Set(begin, end);
      m_branchDigest = nullptr;
    } else if (!m_received.Has() && own->TakeParamValue("received", &begin, &end)) {
      uint32_t quad = 0;
      if (!V_ReadDottedQuad(begin, end, &quad)) {
        own->Rewind(at);
        break;
      }
      DeferReceived(quad);
    } else if (!rport && own->TakeLastBareParam("rport")) {
      m_pendingParams = PendingParams::RPORT;
      return;
    } else if (!rport && own->TakeBareParam("rport")) {
      rport = true;
    } else if (!rport && own->TakeParamValue("rport", &begin, &end)) {
      rport = true;
      rportKind = PendingParams::RPORT_VALUE;
      m_rportValue.Set(begin, end);
    } else {
      break;
    }
    if (!SeparatorBeforeComment(own, ';')) {
      if (rport) m_pendingParams = rportKind;
      return;
    }
  }
  if (rport) {
    // The list holds the rport read, then what follows, as reading it whole would give.
    m_pendingParams = rportKind;
    MakeParams();
    if (m_params) {
      static_cast<CSipParamList*>(m_params.Get())->CSipParamList::Parse(own, this, 0);
      return;
    }
  }
  CSipParamList::ParseKept(own, this, 0, m_params);
  if (m_params) m_pendingParams = PendingParams::NONE;
}

void CSipVia::DeferReceived(uint32_t quad) {
  korvane::HostAddressText* text = m_received.Defer();
  text->host.Clear();
  text->quad = quad;
  text->literal = true;
  text->version = 4;
  text->hasPort = _pAddress.Has();
  text->port = _pAddress.Port();
}

bool CSipVia::SetQuadAddress(VRefPtr<IVSockAddr>& field, uint32_t quad, const char* text,
                             const char* end) {
  // What CheckInetVersion and SetAddress read from it (version 4, that address, no port),
  // without reading the text twice more.
  VRefPtr<IVSockAddr> made;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&made, 4)) return false;
  if (made->GetInetVersion() == 4) {
    static_cast<IVSockAddr4*>(made.Get())->SetAddress(quad);
  } else {
    made->SetAddress(VString(text, end));
  }
  field = made;
  // The sent-by's port, read from its text while its object is still to be made.
  if (_pAddress.Has()) field->SetPort(_pAddress.Port());
  return true;
}

namespace {

// The cookie and the configured dot into at (the characters written), and the number of
// digits the configured length asks for.
int BranchPrefix(char* at, int* digits) {
  VKorvaneConfig* config = Factory()->GetConfig();
  int length = config->viaBranchLength;
  if (length < 1 || length > kBranchMaxLength) length = kBranchDefaultLength;
  *digits = length / 2 * 2;
  int n = sappend(at, kBranchCookie);
  if (config->viaBranchDot) n += sappend(at + n, ".");
  return n;
}

}  // namespace

bool NewViaBranch(VString* out) {
  char text[kBranchBufferSize];
  int digits = 0;
  int n = BranchPrefix(text, &digits);
  // Fewer random digits than the default would let branches of live transactions collide
  // (length 1 gave the cookie alone on every request).
  if (digits < kBranchDefaultLength) digits = kBranchDefaultLength;
  if (QH_SecureHex(text + n, static_cast<uint32_t>(digits)) != 0) return false;
  *out = text;
  return true;
}

int CSipVia::EncodeDigestBranch(char* at) {
  int digits = 0;
  int n = BranchPrefix(at, &digits);
  int length = digits;
  // A digest never fed gives no fold: its digits stay zero.
  uint32_t fold = 0;
  m_branchDigest->Encode(&fold);
  unsigned char bytes[4];
  memcpy(bytes, &fold, sizeof bytes);
  for (int i = 0; i < length / 2; ++i) {
    n += snprintf(at + n, 3, "%02x", static_cast<unsigned>(bytes[i % 4]));
  }
  return n;
}

namespace {

using korvane::ValueEndsBeforeComma;

#if defined(__SSE2__)
// The bits of the bytes of v that are letters, digits, "." or "-".
inline unsigned PlainTokenBytes(__m128i v) {
  __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')),
                              _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(alpha, digit), mark)));
}
#endif

// ValueEndsBeforeComma for the n bytes at p, where 16 bytes may be read at p when
// readable16 is set: most values (branches, hosts) are letters, digits, "." and "-", looked at
// 16 bytes a step; any other text byte by byte.
bool TextEndsBeforeComma(const char* p, size_t n, bool readable16) {
#if defined(__SSE2__)
  if (n >= 16) {
    size_t at = 0;
    for (; at + 16 < n; at += 16) {
      if (PlainTokenBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))) != 0xFFFFu) {
        return ValueEndsBeforeComma(p, p + n);
      }
    }
    if (PlainTokenBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) == 0xFFFFu) {
      return true;
    }
  } else if (n > 0) {
    // A shorter text is looked at where it lies, or copied first where 16 bytes cannot be read.
    char room[16];
    const char* at = p;
    if (!readable16) {
      korvane::CopyShort(room, p, n);
      at = room;
    }
    unsigned wanted = (1u << n) - 1u;
    unsigned plain = PlainTokenBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    if ((plain & wanted) == wanted) return true;
  }
#else
  (void)readable16;
#endif
  return ValueEndsBeforeComma(p, p + n);
}

// The same for an address as the Via writes it; false for one too long to look at here.
bool AddressEndsBeforeComma(IVSockAddr* address, korvane::HostForm form) {
  char room[256];
  korvane::Cursor out(room, sizeof room);
  korvane::PutAddress(out, address, form);
  int n = out.Finish();
  return n >= 0 && static_cast<size_t>(n) < sizeof room && ValueEndsBeforeComma(room, room + n);
}

}  // namespace

bool CSipVia::EndsBeforeComma() {
  // The last value written, as WriteTo orders them: branch, maddr, received, the list.
  if (m_branchDigest) return true;
  if (!m_branch.IsEmpty()) {
    // A branch in the Via's own room (48 bytes) may be read 16 bytes at a time.
    return TextEndsBeforeComma(m_branch.GetConstData(), static_cast<size_t>(m_branch.GetLength()),
                               m_branch.InRoom());
  }
  if (m_maddr) return AddressEndsBeforeComma(m_maddr.Get(), korvane::HostForm::HOST);
  if (m_received.PendingText()) return true;
  if (m_received) return AddressEndsBeforeComma(m_received.Get(), korvane::HostForm::ADDRESS);
  if (m_params) return korvane::LastParamEndsBeforeComma(m_params.Get());
  if (m_pendingParams == PendingParams::RPORT_VALUE) {
    const char* text = m_rportValue.GetConstData();
    return ValueEndsBeforeComma(text, text + m_rportValue.GetLength());
  }
  return true;
}

int CSipVia::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipVia::IsEqual(ISipVia* other) {
  CSipVia* via = dynamic_cast<CSipVia*>(other);
  if (!via || !m_transport.Has() || !via->m_transport.Has()) return false;
  int mine = m_transport.Pending();
  int theirs = via->m_transport.Pending();
  if (mine >= 0 && theirs >= 0) {
    // Two names of the table: the same transport when the same name.
    if (mine != theirs) return false;
  } else {
    ISipTransport* held = m_transport.Get();
    if (!held || !held->IsEqual(via->m_transport.Get())) return false;
  }
  if (!_pAddress || !via->_pAddress) return false;
  return _pAddress->IsEqual(via->_pAddress.Get());
}

bool CSipVia::CreateCopy(ISipVia** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipVia> via;
  if (!Factory()->CreateSipVia(&via)) return false;
  via->put_SentProtocol(m_protocolName.Get(), m_protocolVersion.Get());
  via->put_SentTransport(m_transport.Get());
  via->put_SentBy(_pAddress.Get());
  // The rules decide again; over TCP or TLS the received address becomes the connection.
  if (m_received) via->put_Received(m_received.Get());
  if (!m_branch.IsEmpty()) {
    via->put_Branch(m_branch.Text());
  } else if (m_branchDigest) {
    via->put_Branch(m_branchDigest.Get());
  }
  via->put_ParamList(ParamList());
  if (m_rport) via->SetRport(true);
  *copy = via.Detach();
  return true;
}

bool CSipVia::get_SentTransport(int* transport) {
  if (!transport || !m_transport.Has()) return false;
  *transport = TransportNumber();
  return true;
}

IVSockAddr* CSipVia::ReturnSource(unsigned short* port) {
  int transport = TransportNumber();
  IVSockAddr* chosen = nullptr;
  bool portFromRport = false;
  unsigned short given = 0;
  switch (transport) {
    case ISipTransport::TCP:
    case ISipTransport::TLS:
      chosen = m_received ? m_received.Get() : _pAddress.Get();
      break;
    case ISipTransport::UDP:
      if (m_maddr) {
        chosen = m_maddr.Get();
      } else if (m_received) {
        chosen = m_received.Get();
        if (ParamsPending()) {
          // The list not made yet holds at most the rport: its port read from the value kept,
          // without making the list.
          portFromRport = m_pendingParams == PendingParams::RPORT ||
                          m_pendingParams == PendingParams::RPORT_VALUE;
          if (m_pendingParams == PendingParams::RPORT_VALUE) {
            given = RportPort(m_rportValue.GetConstData());
          }
        } else {
          ISipParamList* params = ParamList();
          ISipParam* rport = params ? params->FindElement("rport") : nullptr;
          if (rport) {
            given = RportPort(rport);
            portFromRport = true;
          }
        }
      } else {
        chosen = _pAddress.Get();
      }
      break;
    default:
      // Another transport (SCTP, WS, WSS ...) answers as a connection does: to the source
      // the request came from, else to the sent-by.
      if (m_transport.Has()) chosen = m_received ? m_received.Get() : _pAddress.Get();
      break;
  }
  if (!chosen) return nullptr;
  if (!portFromRport) given = chosen->GetPort();
  *port = given != 0 ? given : DefaultPort(transport);
  return chosen;
}

bool CSipVia::get_ReturnAddress(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  unsigned short port = 0;
  IVSockAddr* chosen = ReturnSource(&port);
  if (!chosen) return false;
  // The Via keeps what it received: the defaults go into a new object.
  if (!CopyAddress(chosen, address)) return false;
  (*address)->SetPort(port);
  return true;
}

bool CSipVia::get_ReceivedAddress(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!m_received) return false;
  *address = m_received.Get();
  (*address)->AddRef();
  return true;
}

bool CSipVia::get_ReceivedConnection(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  int transport = TransportNumber();
  if (transport != ISipTransport::TCP && transport != ISipTransport::TLS) return false;
  if (!m_receivedConnection) return false;
  *address = m_receivedConnection.Get();
  (*address)->AddRef();
  return true;
}

VString CSipVia::get_Branch() {
  if (!m_branchDigest) return m_branch.Text();
  char text[kBranchBufferSize];
  EncodeDigestBranch(text);
  return VString(text);
}

void CSipVia::put_SentProtocol(ISipToken* name, ISipToken* version) {
  m_protocolName = name;
  m_protocolVersion = version;
}

void CSipVia::put_SentTransport(ISipTransport* transport) { m_transport = transport; }

void CSipVia::put_SentTransport(int transport) {
  // A held object (which a copy may share) is changed in place, as it was read.
  if (!m_transport.Get()) {
    VRefPtr<ISipTransport> made;
    if (!Factory()->CreateSipTransport(&made)) return;
    m_transport = made.Get();
  }
  m_transport->put_Value(transport);
}

void CSipVia::put_SentBy(IVSockAddr* address) { _pAddress = address; }

bool CSipVia::get_SendBy(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!_pAddress) return false;
  *address = _pAddress.Get();
  (*address)->AddRef();
  return true;
}

bool CSipVia::put_Received(IVSockAddr* source) {
  if (!source) {
    K_LOG(ERR, "<Bad Param> (%s)", "source");
    return false;
  }
  K_ASSERT(_pAddress);
  if (!_pAddress) return false;
  // With rport the received address goes in even when it is the sent-by's (RFC 3581
  // section 4): the answer then goes to where the request came from, port included.
  bool rport = m_pendingParams == PendingParams::RPORT ||
               m_pendingParams == PendingParams::RPORT_VALUE ||
               (m_params && m_params->FindElement("rport") != nullptr);
  // A received the sender wrote itself names no source we saw: it goes, and the rules below
  // decide as for a Via without one (RFC 3261 section 18.2.1, RFC 3581 section 4).
  m_received = nullptr;
  switch (TransportNumber()) {
    case ISipTransport::TCP:
    case ISipTransport::TLS:
      m_receivedConnection = source;
      if (!rport && _pAddress->IsEqualNoPort(source)) return true;
      break;
    case ISipTransport::UDP:
      if (!rport && m_maddr && m_maddr->IsEqualNoPort(source)) return true;
      if (!rport && _pAddress->IsEqualNoPort(source)) return true;
      break;
    default:
      // Another transport (a parsed name kept as its text, as in a copy of a received Via):
      // a source like the sent-by's host is no news.
      if (!rport && _pAddress->IsEqualNoPort(source)) return true;
      break;
  }
  VRefPtr<IVSockAddr> received;
  if (!CopyAddress(source, &received)) return false;
  received->SetPort(_pAddress->GetPort());
  m_received = received;
  return true;
}

void CSipVia::put_Branch(IVMD5* digest) {
  m_branchDigest = digest;
  m_branch.Clear();
}

void CSipVia::put_Branch(VString branch) {
  m_branch = branch;
  m_branchDigest = nullptr;
}

void CSipVia::put_ParamList(ISipParamList* list) {
  m_params = list;
  m_pendingParams = PendingParams::NONE;
}

void CSipVia::MakeParams() const {
  // The factory's kind, as the parser's list is.
  CSipParamList* list = KORVANE_NEW(CSipParamList);
  if (!list) return;
  m_params.Attach(list);
  if (m_pendingParams == PendingParams::RPORT || m_pendingParams == PendingParams::RPORT_VALUE) {
    // As get_SipParam names it: by its table number, with the value read, if any.
    CSipParam* rport = KORVANE_NEW(CSipParam);
    if (rport) {
      rport->CSipParam::SetName(ISipParam::PARAM_RPORT);
      if (m_pendingParams == PendingParams::RPORT_VALUE) {
        rport->CSipParam::SetValue(m_rportValue.Text());
      }
      list->CSipParamList::put_Param(rport);
      rport->Release();
    }
  }
  m_pendingParams = PendingParams::NONE;
}

bool CSipVia::get_ParamList(ISipParamList** list) {
  if (!EnsureOutArgValid(list)) return false;
  ISipParamList* params = ParamList();
  if (!params) return false;
  *list = params;
  (*list)->AddRef();
  return true;
}

void CSipVia::SetRport(bool rport) { m_rport = rport; }

bool CSipVia::IsRport() { return m_rport; }

bool CSipVia::OnNewParam(int /*context*/, ISipParam* param) {
  if (!param) return false;
  switch (param->c_enum()) {
    case ISipParam::PARAM_BRANCH:
      // The parsed value's own buffer (assigning to the empty branch would copy it).
      korvane::ShareText(m_branch.String(), param->GetValue());
      m_branchDigest = nullptr;
      return true;
    case ISipParam::PARAM_RECEIVED:
    case ISipParam::PARAM_MADDR: {
      bool received = param->c_enum() == ISipParam::PARAM_RECEIVED;
      VString value = param->GetValue();
      const char* text = value.GetConstData();
      uint32_t quad = 0;
      const char* end = text + strlen(text);
      // A dotted quad, the usual received address: kept as such.
      if (received && !m_received.Has() && V_ReadDottedQuad(text, end, &quad)) {
        DeferReceived(quad);
        return true;
      }
      // No address in it (";received", ";maddr="): a parameter like any other, kept in the
      // list as it came.
      if (text == end) return false;
      // The field's object, made first when it waits (a later value changes it).
      VRefPtr<IVSockAddr> field = received ? VRefPtr<IVSockAddr>(m_received.Get()) : m_maddr;
      bool set = true;
      if (!field && V_ReadDottedQuad(text, end, &quad)) {
        set = SetQuadAddress(field, quad, text, end);
      } else {
        VRefPtr<IVSockAddr> made = field;
        if (!made) {
          int version = IVSockAddr::CheckInetVersion(value) == 6 ? 6 : 4;
          if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&made, version)) return false;
        }
        // One that no address reads from stays a parameter; a held field is left as it was.
        if (!made->SetAddress(value)) return false;
        field = made;
        // The sent-by's port, read from its text while its object is still to be made.
        if (_pAddress.Has()) field->SetPort(_pAddress.Port());
      }
      if (received) {
        m_received = field;
      } else {
        m_maddr = field;
      }
      return set;
    }
    default:
      return false;
  }
}
