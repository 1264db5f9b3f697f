#include "CSipFromTo.h"
#include "KorvaneStage.h"
#include "KorvanePut.h"
#include "SipValueText.h"

#include <string.h>

#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneLog.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// One header line: name, value, CR LF; the characters it takes (a null buffer only counts).
// The parser over text's own characters, then parse(parser).
template <class Parse>
bool ParseText(VString& text, Parse parse) {
  VRefPtr<ISipParser> parser;
  if (!Factory()->CreateSipParser(&parser)) {
    K_LOG_MASK(ERR, 0x10000u, "IKorvaneFactory::CreateSipParser() fail");
    return false;
  }
  parser->put_Buffer(text.GetData(), static_cast<unsigned int>(text.GetLength()), true);
  return parse(parser.Get());
}

}  // namespace

bool CSipFromTo::EnsureFrom() { return m_from || CSipHdrFrom::CreateInstance(&m_from); }

bool CSipFromTo::EnsureTo() { return m_to || CSipHdrTo::CreateInstance(&m_to); }

bool CSipFromTo::ParseFrom(ISipParser* parser) {
  if (m_from) return true;
  if (!CSipHdrFrom::CreateInstance(&m_from)) {
    K_LOG(ERR, "CSipHdrFrom::CreateInstance() Fail");
    return false;
  }
  return m_from->Parse(ISipUri::URI_FROM, parser);
}

bool CSipFromTo::ParseFrom(VString& text) {
  return ParseText(text, [this](ISipParser* parser) { return ParseFrom(parser); });
}

bool CSipFromTo::ParseTo(ISipParser* parser) {
  if (m_to) return true;
  if (!CSipHdrTo::CreateInstance(&m_to)) return false;
  return m_to->Parse(ISipUri::URI_TO, parser);
}

bool CSipFromTo::ParseTo(VString& text) {
  return ParseText(text, [this](ISipParser* parser) { return ParseTo(parser); });
}

__attribute__((hot)) int CSipFromTo::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipFromTo::CreateRequestURI(ISipUri** uri) {
  if (!m_to) return false;
  return m_to->CreateRequestURI(uri);
}

bool CSipFromTo::CreateDomainRequestURI(ISipUri** uri) {
  VRefPtr<ISipUri> to;
  if (!m_to || !m_to->get_Uri(&to)) return false;
  int scheme = to->get_Scheme();
  if (scheme != IUriScheme::SIP && scheme != IUriScheme::SIPS) return false;
  return to->get_DomainURI(uri);
}

bool CSipFromTo::CreateReverse(ISipFromTo** reverse) {
  if (!EnsureOutArgValid(reverse)) return false;
  if (!Factory()->CreateSipFromTo(reverse)) return false;
  if (m_from) {
    VRefPtr<CSipHdrTo> to;
    if (m_from->CreateToObject(&to)) (*reverse)->put_To(to.Get());
  }
  if (m_to) {
    VRefPtr<CSipHdrFrom> from;
    if (m_to->CreateFromObject(&from)) (*reverse)->put_From(from.Get());
  }
  return true;
}

bool CSipFromTo::CreateClientContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) {
  if (!m_from) return false;
  return m_from->CreateContactUri(local, transport, uri);
}

bool CSipFromTo::CreateServerContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) {
  if (!m_to) return false;
  return m_to->CreateContactUri(local, transport, uri);
}

bool CSipFromTo::MD5Update(IVMD5* md5) {
  if (m_from) m_from->MD5Update(md5);
  if (md5) md5->Update(' ');
  return m_to && m_to->MD5Update(md5);
}

bool CSipFromTo::put_From(CSipHdrFrom* from) {
  m_from = from;
  return true;
}

bool CSipFromTo::put_From(ISipNameAddress* address) {
  if (!EnsureFrom()) return false;
  return m_from->put_NameAddress(address);
}

bool CSipFromTo::put_To(CSipHdrTo* to) {
  m_to = to;
  return true;
}

bool CSipFromTo::put_To(ISipNameAddress* address) {
  if (!EnsureTo()) return false;
  return m_to->put_NameAddress(address);
}

void CSipFromTo::put_ServerTag(ISipTag* tag) {
  if (EnsureTo()) m_to->put_Tag(tag);
}

void CSipFromTo::put_ClientTag(ISipTag* tag) {
  if (EnsureFrom()) m_from->put_Tag(tag);
}

bool CSipFromTo::get_From(CSipHdrFrom** from) {
  if (!EnsureOutArgValid(from)) return false;
  if (!m_from) return false;
  *from = m_from.Get();
  (*from)->AddRef();
  return true;
}

bool CSipFromTo::get_From(ISipNameAddress** address) {
  if (!m_from) return false;
  return m_from->get_NameAddress(address);
}

bool CSipFromTo::get_To(CSipHdrTo** to) {
  if (!EnsureOutArgValid(to)) return false;
  if (!m_to) return false;
  *to = m_to.Get();
  (*to)->AddRef();
  return true;
}

bool CSipFromTo::get_To(ISipUri** uri) {
  if (!m_to) return false;
  return m_to->get_Uri(uri);
}

bool CSipFromTo::get_ServerTag(ISipTag** tag) {
  if (!m_to) return false;
  return m_to->get_Tag(tag);
}

bool CSipFromTo::get_ClientTag(ISipTag** tag) {
  if (!m_from) return false;
  return m_from->get_Tag(tag);
}

ISipParamList* CSipFromTo::GetToParamList() const { return m_to ? m_to->GetParamList() : nullptr; }

bool CSipFromTo::CopyFromTo(ISipFromTo** copy, bool fromAddress, bool toAddress, bool clientTag,
                            bool serverTag) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipFromTo> pair;
  if (!Factory()->CreateSipFromTo(&pair)) {
    K_LOG(ERR, "CreateSipFromTo Fail");
    return false;
  }
  if (fromAddress) {
    VRefPtr<ISipNameAddress> address;
    if (!get_From(&address)) {
      K_LOG(ERR, "get_NameAddress Fail");
      return false;
    }
    pair->put_From(address.Get());
  }
  if (toAddress) {
    VRefPtr<ISipNameAddress> address;
    if (!m_to || !m_to->get_NameAddress(&address)) {
      K_LOG(ERR, "get_NameAddress Fail");
      return false;
    }
    pair->put_To(address.Get());
  }
  if (clientTag) {
    VRefPtr<ISipTag> tag;
    if (!get_ClientTag(&tag)) {
      K_LOG(ERR, "get_Tag Fail");
      return false;
    }
    pair->put_ClientTag(tag.Get());
  }
  if (serverTag) {
    VRefPtr<ISipTag> tag;
    if (!get_ServerTag(&tag)) {
      K_LOG(ERR, "get_Tag Fail");
      return false;
    }
    pair->put_ServerTag(tag.Get());
  }
  *copy = pair.Detach();
  return true;
}
