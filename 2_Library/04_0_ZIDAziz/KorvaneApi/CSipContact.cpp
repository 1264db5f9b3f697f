#include "CSipContact.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneLog.h"
#include "CSipNameAddress.h"
#include "CSipParamList.h"
#include "KorvanePut.h"
#include "SipValueText.h"
#include "KorvaneText.h"

namespace {

bool g_keepParamText = true;

}  // namespace

void CSipContact::KeepParamText(bool keep) { g_keepParamText = keep; }

bool CSipContact::Parse(ISipParser* parser) {
  if (!parser) return false;
  m_nameAddress = nullptr;
  ISipNameAddress* address = nullptr;
  if (!ISipNameAddress::CreateInstance(&address)) return false;
  m_nameAddress.Attach(address);  // held once, not counted twice
  // CreateInstance makes the library's own kind: parsed without the virtual call.
  CSipNameAddress* named = static_cast<CSipNameAddress*>(address);
  if (!named->CSipNameAddress::Parse(ISipUri::URI_CONTACT, parser)) return false;
  CSipParser* own = CSipParser::Own(parser);
  if (!(own ? own->Separator(';') : parser->ExpectSeparator(';'))) return true;
  // An expiry first among the parameters is read straight from the text, without a parameter
  // object: what the list would do with it (OnNewParam). The list reads what follows.
  const char* begin = nullptr;
  const char* end = nullptr;
  if (own && own->TakeParamValue("expires", &begin, &end)) {
    SetExpires(begin, end);
    if (!own->Separator(';')) {
      m_params = nullptr;
      if (!m_paramText.IsEmpty()) m_paramText.Clear();
      return true;
    }
  }
  m_params = nullptr;
  if (!m_paramText.IsEmpty()) m_paramText.Clear();
  if (!own || !g_keepParamText) {
    // A list only for parameters the contact does not take itself ("expires"): GetSipParamList
    // makes an empty one when asked.
    return CSipParamList::ParseKept(parser, this, 0, m_params);
  }
  // Read over as the list's reader reads them (every expires taken as OnNewParam takes it);
  // their text is kept when any other parameter is among them.
  CSipParamList::SkipKept(own, "expires", m_paramText, [this](const char* value, const char* valueEnd) {
    if (value) SetExpires(value, valueEnd);
  });
  return true;
}

void CSipContact::MakeParams() const {
  CSipParamList::MakeKept(m_paramText, ISipParam::PARAM_EXPIRES, m_params);
}

VString CSipContact::Text() {
  return korvane::BuildText([this](char* at) { return Encode(at); });
}

int CSipContact::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

int CSipContact::Encode(VString& text) {
  return korvane::AppendText(text, [this](char* at) { return Encode(at); });
}

bool CSipContact::IsMatch(ISipContact* other) {
  if (!other || !m_nameAddress) return false;
  ISipNameAddress* theirs = other->GetSipNameAddress();
  if (!theirs) return false;
  return m_nameAddress->IsEqual(theirs);
}

bool CSipContact::put_Uri(ISipUri* uri) {
  m_nameAddress = nullptr;
  VRefPtr<ISipNameAddress> address;
  if (!ISipNameAddress::CreateInstance(&address)) return false;
  address->SetUri(uri);
  m_nameAddress = address;
  return true;
}

void CSipContact::SetSipNameAddress(ISipNameAddress* address) { m_nameAddress = address; }

void CSipContact::put_Expires(uint32_t seconds) { m_expires = seconds; }

ISipNameAddress* CSipContact::GetSipNameAddress() { return m_nameAddress.Get(); }

bool CSipContact::get_Expires(uint32_t* seconds) {
  if (m_expires == NO_EXPIRES) return false;
  if (seconds) *seconds = m_expires;
  return true;
}

bool CSipContact::get_Uri(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (!m_nameAddress) return false;
  return m_nameAddress->GetUri(uri);
}

ISipParamList* CSipContact::GetSipParamList() {
  if (!m_paramText.IsEmpty()) MakeParams();
  if (!m_params) {
    VRefPtr<ISipParamList> params;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&params)) return nullptr;
    m_params = params;
  }
  return m_params.Get();
}

bool CSipContact::AddParam(const char* name, const char* value) {
  ISipParamList* params = GetSipParamList();
  if (!params) return false;
  params->put_Param(name, value);
  return true;
}

bool CSipContact::OnNewParam(int /*context*/, ISipParam* param) {
  if (!param || param->c_enum() != ISipParam::PARAM_EXPIRES) return false;
  VString value = param->GetValue();
  // The text up to its first NUL.
  const char* text = value.GetConstData();
  SetExpires(text, text + strlen(text));
  return true;
}

void CSipContact::SetExpires(const char* begin, const char* end) {
  // As the parser reads a number from the value's text: white space first, then the leading
  // digits; none, or a number beyond 32 bits, sets no expiry (never one wrapped). Read in
  // place: no parser and no copy of the value.
  const char* p = begin;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p < '0' || *p > '9') return;
  uint64_t seconds = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    seconds = seconds * 10u + static_cast<uint64_t>(*p - '0');
    if (seconds > 0xFFFFFFFFull) return;
  }
  m_expires = static_cast<uint32_t>(seconds);
}
