#include "CSipBaseFromTo.h"

#include "CSipNameAddress.h"
#include "CSipParamList.h"
#include "CSipParser.h"
#include "CSipUri.h"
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
#include "KorvaneText.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

bool g_keepParamText = true;

}  // namespace

void CSipBaseFromTo::KeepParamText(bool keep) { g_keepParamText = keep; }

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
  // CreateInstance makes the library's own kind: parsed without the virtual calls.
  CSipNameAddress* address = static_cast<CSipNameAddress*>(m_nameAddress.Get());
  if (!address->CSipNameAddress::Parse(context, parser)) {
    K_LOG(ERR, "_nameAddress Parse Fail");
    return false;
  }
  // A tag that ended up inside the URI (a bare tel URI takes the header's parameters, or one
  // written inside the brackets) belongs to the header. The parsed URI lends its list.
  CSipUri* uri = address->ParsedUri();
  ISipUriParamList* uriParams = uri ? uri->ParamListWith("tag") : nullptr;
  if (uriParams) {
    VRefPtr<ISipUriParam> tagParam;
    if (uriParams->FindElement("tag", &tagParam)) {
      VString value = tagParam->GetValue();
      uriParams->RemoveParam("tag");
      // An empty value is no tag (as for the header's own "tag" parameter).
      SetTagText(value);
    }
  }
  CSipParser* own = CSipParser::Own(parser);
  if (own ? own->Separator(';') : parser->ExpectSeparator(';')) {
    m_paramListDue = true;
    // The usual tag is read straight into the header's tag text, without a parameter object:
    // what the parameter list would do with it (OnNewParam). The list reads what follows.
    const char* begin = nullptr;
    const char* end = nullptr;
    if (own && own->TakeParamValue("tag", &begin, &end)) {
      m_tag = nullptr;
      m_tagText.Set(begin, end);
      if (!own->Separator(';')) {
        m_paramList = nullptr;
        if (!m_paramText.IsEmpty()) m_paramText.Clear();
        return true;
      }
    }
    if (!m_paramText.IsEmpty()) m_paramText.Clear();
    if (!own || !g_keepParamText) {
      CSipParamList::ParseKept(parser, this, 0, m_paramList);
      return true;
    }
    // Read over as the list's reader reads them (every tag taken as OnNewParam takes it);
    // their text is kept when any other parameter is among them.
    m_paramList = nullptr;
    CSipParamList::SkipKept(own, "tag", m_paramText, [this](const char* value, const char* valueEnd) {
      // What GetTag would make the tag of: a value that is not empty, else no tag.
      SetTagText(VString(value, valueEnd));
    });
  }
  return true;
}

void CSipBaseFromTo::MakeParams() const {
  CSipParamList::MakeKept(m_paramText, ISipParam::PARAM_TAG, m_paramList);
}

int CSipBaseFromTo::Encode(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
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

void CSipBaseFromTo::put_Tag(ISipTag* tag) {
  m_tag = tag;
  m_tagText.Clear();
}

bool CSipBaseFromTo::get_Tag(ISipTag** tag) {
  if (!EnsureOutArgValid(tag)) return false;
  ISipTag* held = TagObject();
  if (!held) return false;
  *tag = held;
  held->AddRef();
  return true;
}

ISipTag* CSipBaseFromTo::TagObject() {
  if (!m_tag && !m_tagText.IsEmpty()) {
    VRefPtr<ISipTag> made;
    if (!Factory()->CreateSipTag(&made)) return nullptr;
    made->put_Tag(m_tagText.Text());
    m_tag = made;
    m_tagText.Clear();
  }
  return m_tag.Get();
}

void CSipBaseFromTo::SetTagText(const VString& text) {
  m_tag = nullptr;
  if (text.IsEmpty()) {
    m_tagText.Clear();
  } else {
    korvane::ShareText(m_tagText.String(), text);
  }
}

bool CSipBaseFromTo::put_NameAddress(ISipNameAddress* address) {
  m_nameAddress = address;
  return true;
}

ISipParamList* CSipBaseFromTo::GetParamList() const {
  if (!m_paramText.IsEmpty()) MakeParams();
  if (!m_paramList && m_paramListDue) {
    VRefPtr<ISipParamList> made;
    if (Factory()->CreateSipParamList(&made)) m_paramList = made;
  }
  return m_paramList.Get();
}

bool CSipBaseFromTo::OnNewParam(int, ISipParam* param) {
  if (!param || param->c_enum() != ISipParam::PARAM_TAG) return false;
  // What GetTag would make the tag of: a value that is not empty, else no tag.
  SetTagText(param->GetValue());
  return true;
}
