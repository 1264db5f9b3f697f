#include "CSipRoute.h"
#include "KorvaneStage.h"

#include "BaseApi/RefObjImpl.h"
#include "KorvaneCreate.h"
#include "CSipParser.h"
#include "CSipNameAddress.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvanePut.h"

bool CSipRoute::Parse(ISipParser* parser) {
  if (!parser) return false;
  CSipParser* own = CSipParser::Own(parser);
  if (!m_nameAddress && own) {
    // The library's kind, made and read without virtual calls.
    CSipNameAddress* address = KORVANE_NEW(CSipNameAddress);
    if (!address) return false;
    m_nameAddress.Attach(address);  // held once, not counted twice
    if (!address->CSipNameAddress::Parse(ISipUri::URI_ROUTE, parser)) return false;
  } else {
    if (!m_nameAddress) {
      ISipNameAddress* address = nullptr;
      if (!ISipNameAddress::CreateInstance(&address)) return false;
      m_nameAddress.Attach(address);  // held once, not counted twice
    }
    if (!m_nameAddress->Parse(ISipUri::URI_ROUTE, parser)) return false;
  }
  if (!(own ? own->Separator(';') : parser->ExpectSeparator(';'))) return true;
  VRefPtr<ISipParamList> params;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&params)) return false;
  m_params = params;
  return params->Parse(parser, nullptr, 0);
}

int CSipRoute::Encode(char* buffer) {
  int n = 0;
  // Written in place (the library's one name-address kind), not through a string of its own.
  if (m_nameAddress) n = CSipNameAddress::EncodeTo(m_nameAddress.Get(), buffer);
  if (m_params) n += m_params->Encode(korvane::Advance(buffer, n));
  return n;
}

bool CSipRoute::get_Uri(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (!m_nameAddress) return false;
  return m_nameAddress->GetUri(uri);
}

bool CSipRoute::put_Uri(ISipUri* uri) {
  if (!m_nameAddress) {
    VRefPtr<ISipNameAddress> address;
    if (!ISipNameAddress::CreateInstance(&address)) return true;
    m_nameAddress = address;
  }
  m_nameAddress->SetUri(uri);
  return true;
}
