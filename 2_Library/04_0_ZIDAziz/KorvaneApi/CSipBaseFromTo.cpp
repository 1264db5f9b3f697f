#include "CSipBaseFromTo.h"

#include "CSipNameAddress.h"
#include "KorvaneStage.h"
#include "KorvanePut.h"
#include "SipValueText.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneLog.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// What the tag writes in front of its value.

}  // namespace

bool CSipBaseFromTo::CreateContactUri(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) {
  ISipUri* own = m_nameAddress ? m_nameAddress->GetUri() : nullptr;
  if (!own) return false;
  return own->CreateContactUri(local, transport, uri);
}

bool CSipBaseFromTo::Parse(int context, ISipParser* parser) {
  m_nameAddress = nullptr;
  if (!ISipNameAddress::CreateInstance(&m_nameAddress)) {
    K_LOG(ERR, "ISipNameAddress::CreateInstance() Fail");
    return false;
  }
  if (!m_nameAddress->Parse(context, parser)) {
    K_LOG(ERR, "_nameAddress Parse Fail");
    return false;
  }
  // A tag that ended up inside the URI (a bare tel URI takes the header's parameters, or one
  // written inside the brackets) belongs to the header.
  ISipUri* uri = m_nameAddress->GetUri();
  VRefPtr<ISipUriParamList> uriParams;
  if (uri && uri->get_SipUriParamList(&uriParams)) {
    VRefPtr<ISipUriParam> tagParam;
    if (uriParams->FindElement("tag", &tagParam)) {
      VString value = tagParam->GetValue();
      uriParams->RemoveParam("tag");
      // An empty value is no tag (as for the header's own "tag" parameter).
      VRefPtr<ISipTag> tag;
      if (!value.IsEmpty() && Factory()->CreateSipTag(&tag)) tag->put_Tag(value);
      m_tag = tag;
    }
  }
  if (parser->ExpectSeparator(';')) {
    m_paramList = nullptr;
    if (!Factory()->CreateSipParamList(&m_paramList)) return false;
    if (!m_paramList->Parse(parser, this, 0)) {
      K_LOG(ERR, "_paramList Parse Fail");
      return false;
    }
  }
  return true;
}

int CSipBaseFromTo::Encode(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Count();
}

bool CSipBaseFromTo::CreateRequestURI(ISipUri** uri) {
  ISipUri* own = m_nameAddress ? m_nameAddress->GetUri() : nullptr;
  if (!own) return false;
  return own->Copy(ISipUri::URI_REQUEST, uri);
}

bool CSipBaseFromTo::get_NameAddress(ISipNameAddress** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!m_nameAddress) return false;
  *address = m_nameAddress.Get();
  (*address)->AddRef();
  return true;
}

bool CSipBaseFromTo::get_Uri(ISipUri** uri) {
  if (!m_nameAddress) return false;
  return m_nameAddress->GetUri(uri);
}

void CSipBaseFromTo::put_Tag(ISipTag* tag) { m_tag = tag; }

bool CSipBaseFromTo::get_Tag(ISipTag** tag) {
  if (!EnsureOutArgValid(tag)) return false;
  if (!m_tag) return false;
  *tag = m_tag.Get();
  (*tag)->AddRef();
  return true;
}

bool CSipBaseFromTo::put_NameAddress(ISipNameAddress* address) {
  m_nameAddress = address;
  return true;
}

ISipParamList* CSipBaseFromTo::GetParamList() const { return m_paramList.Get(); }

bool CSipBaseFromTo::OnNewParam(int, ISipParam* param) {
  if (!param || param->c_enum() != ISipParam::PARAM_TAG) return false;
  VRefPtr<ISipTag> tag;
  param->GetTag(&tag);
  m_tag = tag;
  return true;
}
