#include "CSipNameAddress.h"
#include "CSipUri.h"
#include "KorvaneCreate.h"

#include <stdint.h>
#include <string.h>

#include "KorvanePut.h"
#include "KorvaneText.h"
#include "SipValueText.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "KorvaneLog.h"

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
}

bool CSipNameAddress::GetUri(ISipUri** uri) const {
  if (!EnsureOutArgValid(uri)) return false;
  if (!m_uri) return false;
  *uri = m_uri.Get();
  (*uri)->AddRef();
  return true;
}

__attribute__((hot)) ISipUri* CSipNameAddress::GetUri() const { return m_uri.Get(); }

bool CSipNameAddress::GetDomainUri(ISipUri** uri) const {
  if (!m_uri) return false;
  return m_uri->get_DomainURI(uri);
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
  // The factory's URI kind, made here without the factory's look-up and virtual call.
  m_parsedUri = nullptr;
  CSipUri* uri = KORVANE_NEW(CSipUri);
  m_uri.Attach(uri);
  if (!uri) return false;
  bool bracketed = own ? own->CSipParser::Expect('<') : parser->Expect('<');
  // Parameters after a bare URI belong to the header, but a Request-URI has no header: there
  // they are the URI's own.
  if (!uri->CSipUri::Parse(context, parser, bracketed || context == ISipUri::URI_REQUEST)) {
    K_LOG(ERR, "_uri Parse Fail");
    return false;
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
