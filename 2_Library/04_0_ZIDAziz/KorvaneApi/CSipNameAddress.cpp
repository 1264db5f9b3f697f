#include "CSipNameAddress.h"

#include <stdint.h>
#include <string.h>

#include "KorvanePut.h"
#include "KorvaneText.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"

namespace {

// Whether a display name may need a quoted-pair: a backslash, a quote, a control byte (tab
// included, QuotePairs tells it apart) or DEL. Eight bytes a step; a name that may is handed to
// QuotePairs, which decides byte by byte (most names hold none of these and skip the call).
bool MayNeedQuotedPairs(const char* p, int length) {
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

}  // namespace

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

VString CSipNameAddress::GetName() const { return m_name; }

void CSipNameAddress::SetUri(ISipUri* uri) { m_uri = uri; }

bool CSipNameAddress::GetUri(ISipUri** uri) const {
  if (!EnsureOutArgValid(uri)) return false;
  if (!m_uri) return false;
  *uri = m_uri.Get();
  (*uri)->AddRef();
  return true;
}

ISipUri* CSipNameAddress::GetUri() const { return m_uri.Get(); }

bool CSipNameAddress::GetDomainUri(ISipUri** uri) const {
  if (!m_uri) return false;
  return m_uri->get_DomainURI(uri);
}

bool CSipNameAddress::Parse(int context, ISipParser* parser) {
  if (!parser) return false;
  parser->get_DisplayName(m_name);
  VRefPtr<ISipUri> uri;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipUri(&uri);
  m_uri.Attach(uri.Detach());  // moved, not counted twice
  if (!m_uri) return false;
  bool bracketed = parser->Expect('<');
  if (!m_uri->Parse(context, parser, bracketed)) {
    K_LOG(ERR, "_uri Parse Fail");
    return false;
  }
  if (bracketed && !parser->Expect('>')) {
    K_LOG(ERR, "pParser->Expect() FALSE");
    return false;
  }
  return true;
}

VString CSipNameAddress::Encode(int) const {
  return korvane::BuildText([this](char* at) { return EncodeTo(this, at); });
}

int CSipNameAddress::EncodeTo(const ISipNameAddress* address, char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  ISipUri* uri = address ? address->GetUri() : nullptr;
  if (!uri) return 0;
  int n = 0;
  VString name = address->GetName();
  if (!name.IsEmpty()) {
    // A quoted-string with backslash escapes, as peers read it (never percent escapes).
    if (MayNeedQuotedPairs(name.GetConstData(), name.GetLength())) {
      CSipParseUtil::QuotePairs(name);
    }
    n += korvane::Put(buffer, n, "\"");
    n += korvane::PutText(buffer, n, name.GetConstData(), name.GetLength());
    n += korvane::Put(buffer, n, "\" ");
  }
  n += korvane::Put(buffer, n, "<");
  n += uri->Encode(korvane::Advance(buffer, n));
  n += korvane::Put(buffer, n, ">");
  return n;
}

bool CSipNameAddress::IsEqual(ISipNameAddress* other) const {
  if (!other || !m_uri) return false;
  ISipUri* theirs = other->GetUri();
  if (!theirs) return false;
  return m_uri->IsEqual(theirs);
}

bool CSipNameAddress::MD5Update(IVMD5* md5) {
  if (!m_uri) return false;
  m_uri->MD5Update(md5);
  return true;
}
