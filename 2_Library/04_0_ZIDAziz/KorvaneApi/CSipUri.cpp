#include "CSipUri.h"
#include "KorvanePut.h"
#include "KorvaneStage.h"
#include "KorvaneAddress.h"
#include "KorvaneText.h"
#include "SipValueText.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/CHostPort.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/CSipUserInfo.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipTransport.h"
#include "CSipParamList.h"
#include "CSipParser.h"
#include "CSipUriParam.h"
#include "CSipUriParamList.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "sappend.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }


const char kSchemeLog[] = "GetScheme() != IUriScheme::SIP || GetScheme() != IUriScheme::SIPS";

// Where each typed parameter may stand, by URI context (0 request .. 5 elsewhere).
struct ContextRow {
  bool maddrTransport;
  bool ttl;
  bool method;
};
const ContextRow kContextTable[] = {
    {true, true, false},   // URI_REQUEST
    {false, false, false}, // URI_TO
    {false, false, false}, // URI_FROM
    {true, true, true},    // URI_CONTACT
    {true, false, false},  // URI_ROUTE
    {true, true, true},    // URI_EXTERNAL
};

bool AllowedIn(int context, int param) {
  if (param == ISipUriParam::USER) return true;
  if (context < 0 || context > ISipUri::URI_EXTERNAL) return false;
  const ContextRow& row = kContextTable[context];
  switch (param) {
    case ISipUriParam::MADDR:
    case ISipUriParam::TRANSPORT:
      return row.maddrTransport;
    case ISipUriParam::TTL:
      return row.ttl;
    case ISipUriParam::METHOD:
      return row.method;
    default:
      return false;
  }
}

// The parameters a URI reads into its list: the library's own list takes each at its end and
// settles the namesakes once (so a URI of thousands reads in linear time), another class's list
// files each as it comes. Settled when it goes, on every way out of the reading.
class ParsedParams {
 public:
  ParsedParams() = default;
  ParsedParams(const ParsedParams&) = delete;
  ParsedParams& operator=(const ParsedParams&) = delete;
  ~ParsedParams() { Settle(); }
  void File(ISipUriParamList* list, ISipUriParam* param) {
    CSipUriParamList* own = CSipUriParamList::OfList(list);
    if (!own) {
      list->put_UriParam(param);
      return;
    }
    if (_list && _list != own) Settle();
    _list = own;
    own->Append(param);
  }
  void Settle() {
    if (_list) _list->SettleNamesakes();
    _list = nullptr;
  }

 private:
  CSipUriParamList* _list = nullptr;
};

// Writes text at buffer + at when there is a buffer; the characters it takes (inline, so a
// literal's length is known where it is written).
using korvane::Put;

template <class Object>
int ChunkLength(Object* object) {
  return object ? object->Encode(nullptr) : 0;
}

// Test seam: false makes the list of parameters read at once.
bool g_keepParamText = true;

}  // namespace

void CSipUri::KeepParamText(bool keep) { g_keepParamText = keep; }

bool CSipUri::KeepsParamText() { return g_keepParamText; }

CSipUri::CSipUri() = default;

void CSipUri::MakeParamList() const {
  if (_pendingLooseRoute) {
    if (!Factory()->CreateSipUriParamList(&_pParamList)) return;
    _pendingLooseRoute = false;
    // As the URI reader makes it: the factory's kind, named "lr", no value.
    if (CSipUriParam* flag = KORVANE_NEW(CSipUriParam)) {
      static const char kName[] = "lr";
      flag->SetOther(kName, kName + 2, nullptr, nullptr);
      _pParamList->put_UriParam(flag);
      flag->Release();
    }
  }
  if (_paramText.IsEmpty()) return;
  VString text = _paramText.Text();
  _paramText.Clear();
  VString held;
  VRefPtr<ISipParser> parser;
  if (!CSipParamList::ReadKept(text, held, parser)) return;
  // Only the list is filled: the typed parameters were filed when the text was first read.
  const_cast<CSipUri*>(this)->ReadParams(0, parser.Get(), CSipParser::Own(parser.Get()), true);
}

ISipUriParamList* CSipUri::ParamListWith(const char* name) const {
  if (!_paramText.IsEmpty()) {
    // A name read from the text is the text's own bytes unless it holds an escape.
    const char* text = _paramText.GetConstData();
    if (!strchr(text, '%') && !strstr(text, name)) return nullptr;
  }
  return ParamList();
}

IUriScheme* CSipUri::Scheme() const {
  if (_schemeDefault) {
    _schemeDefault = false;
    Factory()->CreateUriScheme(&_pScheme);
  }
  return _pScheme.Get();
}

// The members let go of what they hold; no order among them matters.
CSipUri::~CSipUri() = default;

int CSipUri::GetScheme() const {
  if (_schemeDefault) return IUriScheme::SIP;
  return _pScheme ? _pScheme->c_enum() : IUriScheme::SCHEME_UNKNOWN;
}

bool CSipUri::IsSipOrSips() const {
  int scheme = GetScheme();
  return scheme == IUriScheme::SIP || scheme == IUriScheme::SIPS;
}

bool CSipUri::Parse(int context, ISipParser* parser, bool withParams) {
  _schemeDefault = false;
  _pScheme = nullptr;
  if (!parser) return false;
  CSipParser* own = CSipParser::Own(parser);
  if (own && own->TakeSipScheme()) {
    _schemeDefault = true;  // made on first need, as for a URI built in code
  } else if (!parser->get_UriScheme(&_pScheme)) {
    return false;
  }
  // The library's own parser is called directly (its Expect inline).
  if (!(own ? own->CSipParser::Expect(':') : parser->Expect(':'))) return false;

  if (!IsSipOrSips()) {
    if (parser->Expect('/')) return parser->get_HierPart(_opaque);
    if (GetScheme() == IUriScheme::TEL) {
      if (!parser->get_TelephoneSubscriber(_opaque)) {
        K_LOG(ERR, "Fail to Parse TEL URI!");
        return false;
      }
    } else if (!parser->get_OpaquePart(_opaque)) {
      return false;
    }
    ParsedParams parsed;
    while (parser->Expect(';')) {
      VRefPtr<ISipUriParam> param;
      if (!parser->get_SipUriParam(&param)) break;
      if (!_pParamList && !Factory()->CreateSipUriParamList(&_pParamList)) continue;
      parsed.File(_pParamList.Get(), param.Get());
    }
    return true;
  }
  return ParseSipRest(context, parser, own, withParams);
}

bool CSipUri::ParseSipRest(int context, ISipParser* parser, CSipParser* own, bool withParams) {
  if (own) {
    own->ReadUserInfo(_user, _password);
  } else if (CSipUserInfo* info = parser->get_SipUserInfo()) {
    // The parser's record goes away at once: its strings are shared, not copied.
    _user = info->user;
    korvane::ShareText(_password, info->password);
    V_DELETE(info);
  }
  if (own) {
    if (!own->ReadHostAddress(_pAddress.Defer(), true)) {
      _pAddress = nullptr;
      return false;
    }
  } else {
    VRefPtr<IVSockAddr> address;
    bool read = parser->get_SipAddress(&address, true);
    _pAddress = address;
    if (!read) return false;
  }
  if (withParams) ParseParams(context, parser, own);
  return true;
}

void CSipUri::ReadParams(int context, ISipParser* parser, CSipParser* own, bool typedFiled) {
  ParsedParams parsed;
  while (own ? own->CSipParser::Expect(';') : parser->Expect(';')) {
    // The loose-routing flag first among the list's parameters is kept as a flag until the
    // list is asked for (a parameter after it makes the list first, so the order stays).
    if (own && !typedFiled && !_pParamList && !_pendingLooseRoute &&
        own->TakeBareUriParam("lr")) {
      _pendingLooseRoute = true;
      continue;
    }
    VRefPtr<ISipUriParam> param;
    if (!(own ? own->CSipParser::get_SipUriParam(&param) : parser->get_SipUriParam(&param))) {
      break;
    }
    if (typedFiled ? IsTyped(param->c_enum()) : OnNewParam(context, param.Get())) continue;
    if (!ParamList() && !Factory()->CreateSipUriParamList(&_pParamList)) continue;
    parsed.File(_pParamList.Get(), param.Get());
  }
}

bool CSipUri::SkipUntyped(CSipParser* own, char** start, bool* looseRoute, bool* other,
                          char** at) {
  while (own->CSipParser::Expect(';')) {
    // As ReadParams keeps it; the kept text starts behind it.
    if (!*other && !*looseRoute && own->TakeBareUriParam("lr")) {
      *looseRoute = true;
      *start = own->Position();
      continue;
    }
    *at = own->Position();
    int number = ISipUriParam::URI_PARAM_UNKNOWN;
    if (!own->SkipUriParam(&number)) return false;
    if (IsTyped(number)) return true;
    *other = true;
  }
  return false;
}

void CSipUri::SkipParams(int context, CSipParser* own) {
  char* start = own->Position();
  bool other = false;
  char* at = nullptr;
  while (SkipUntyped(own, &start, &_pendingLooseRoute, &other, &at)) {
    // A typed parameter is filed now, read again as ReadParams reads it.
    own->Rewind(at);
    VRefPtr<ISipUriParam> param;
    if (!own->CSipParser::get_SipUriParam(&param)) break;
    OnNewParam(context, param.Get());
  }
  if (other) _paramText.Set(start, own->Position());
}

void CSipUri::ParseParams(int context, ISipParser* parser, CSipParser* own) {
  if (own && g_keepParamText && !_pParamList && _paramText.IsEmpty() && IsSipOrSips()) {
    SkipParams(context, own);
  } else {
    ReadParams(context, parser, own, false);
  }
  if (own ? own->CSipParser::Expect('?') : parser->Expect('?')) {
    ParseHeaders(context == URI_CONTACT || context == URI_EXTERNAL, parser);
  }
}

void CSipUri::SetPlain(const char* user, const char* userEnd, const char* password,
                       const char* passwordEnd, const char* host, const char* hostEnd,
                       const uint32_t* literal, const char* port, const char* portEnd,
                       int transport, bool sips, bool looseRoute) {
  _schemeDefault = !sips;
  _pScheme = nullptr;
  // As the parser's scheme reader makes one without an object cache.
  if (sips && Factory()->CreateUriScheme(&_pScheme)) _pScheme->put_Name("sips");
  if (userEnd > user) _user.Set(user, userEnd);
  if (password) korvane::SetText(_password, password, passwordEnd);
  // As korvane::ReadHostAddress fills it, the version settled when the text was read.
  korvane::HostAddressText* text = _pAddress.Defer();
  // (The caller has read a dotted quad host already.)
  text->literal = literal != nullptr;
  text->quad = literal ? *literal : 0;
  text->version = 4;
  if (text->literal) {
    text->host.Clear();
  } else {
    text->host.Set(host, hostEnd);
  }
  text->hasPort = portEnd > port;
  uint32_t number = 0;
  for (const char* p = port; p < portEnd; ++p) number = number * 10u + static_cast<uint32_t>(*p - '0');
  text->port = static_cast<unsigned short>(number);
  if (transport >= 0) {
    // As the parameter reader names a transport of the table.
    CSipUriParam* param = KORVANE_NEW(CSipUriParam);
    if (param) {
      param->SetTableTransport(transport);
      _pTransportParam.Attach(param);
    }
  }
  _pendingLooseRoute = looseRoute;
}

bool CSipUri::OnNewParam(int context, ISipUriParam* param) {
  if (!IsSipOrSips()) {
    K_LOG(ERR, "%s", kSchemeLog);
    return false;
  }
  int number = param->c_enum();
  if (!IsTyped(number)) return false;
  if (AllowedIn(context, number)) put_Param(param);
  return true;
}

bool CSipUri::ParseHeaders(bool keep, ISipParser* parser) {
  do {
    VRefPtr<ISipUriHeader> header;
    if (!parser->get_SipUriHeader(&header)) break;
    if (keep) _uriHeaders.PushBack(header);
  } while (parser->Expect('&'));
  return true;
}

int CSipUri::EncodeUserinfo(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  EncodeUserinfo(out);
  return out.Finish();
}

int CSipUri::EncodeHeaders(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  if (_uriHeaders.Size() == 0) return 0;
  int n = Put(buffer, 0, "?");
  for (uint32_t i = 0; i < _uriHeaders.Size(); ++i) {
    if (i > 0) n += Put(buffer, n, "&");
    n += _uriHeaders[i]->Encode(korvane::Advance(buffer, n));
  }
  return n;
}

int CSipUri::EncodeHost(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  EncodeHost(out);
  return out.Finish();
}

VString CSipUri::Encode(int) const {
  return korvane::BuildText([this](char* at) { return Encode(at); });
}

// Every part is measured before anything is written, so a URI refused for a long part writes
// nothing past its first byte and the length counted is the length written.
int CSipUri::Encode(char* buffer) const {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  if (!Scheme()) {
    if (!korvane::t_measuring) K_LOG(ERR, "_pScheme is NULL!!");
    return 0;
  }
  if (buffer && korvane::InStage(buffer)) {
    korvane::Cursor out(buffer);
    WriteStaged(out);
    return out.Finish();
  }
  ISipUriParam* typed[] = {_pUserParam.Get(), _pMethodParam.Get(), _pMaddrParam.Get(),
                           _pTtlParam.Get(), _pTransportParam.Get()};
  bool fits = true;
  int measured = 0;  // the measured chunks' characters
  auto measure = [&fits, &measured](int length) {
    fits = korvane::UriChunkFits(length);
    measured += length;
  };
  if (_opaque.IsEmpty()) {
    measure(EncodeUserinfo(nullptr));
    if (fits) measure(EncodeHost(nullptr));
    for (ISipUriParam* param : typed) {
      if (fits) measure(ChunkLength(param));
    }
  }
  if (fits) measure(ChunkLength(ParamList()));
  if (fits) measure(EncodeHeaders(nullptr));
  if (!fits) {
    // Received text can be this long: a log line, never an assertion; a message being written
    // with this URI is refused, never sent without it.
    if (!korvane::t_measuring) K_LOG(ERR, "len > sizeof(buf)!!, buffer overflow is detected");
    korvane::t_chunkFailed = true;
    return 0;
  }
  if (!buffer) {
    int n = static_cast<int>(strlen(_pScheme->c_str())) + 1 + measured;
    if (!_opaque.IsEmpty()) n += static_cast<int>(strlen(_opaque.GetConstData()));
    return n;
  }
  korvane::Cursor out(buffer);
  EncodeMain(out, typed, sizeof typed / sizeof typed[0], false);
  out.Add(EncodeHeaders(out.Here()));
  return out.Finish();
}

void CSipUri::Encode(Refusal refusal) {
  if (refusal == Refusal::NO_SCHEME) {
    K_LOG(ERR, "_pScheme is NULL!!");
  } else {
    K_LOG(ERR, "len > sizeof(buf)!!, buffer overflow is detected");
  }
}

void CSipUri::EncodeRequestURI(Refusal refusal) {
  if (refusal == Refusal::NO_SCHEME) {
    K_LOG(ERR, "_pScheme is NULL!!");
  } else {
    K_LOG(ERR, "_pAddress is NULL!!");
  }
}

__attribute__((hot)) int CSipUri::EncodeRequestURI(char* buffer) {
  korvane::Cursor out(buffer);
  WriteRequestUri(out);
  return out.Finish();
}

bool CSipUri::Copy(int context, ISipUri** copy) const {
  if (!EnsureOutArgValid(copy)) return false;
  if (!Factory()->CreateSipUri(copy)) return false;
  if (!Scheme()) {
    K_LOG(ERR, "_pScheme is NULL!!");
    return false;
  }
  ISipUri* uri = *copy;
  uri->put_Scheme(_pScheme.Get());
  if (!_opaque.IsEmpty()) {
    uri->put_Opaque(_opaque);
  } else {
    uri->put_User(_user);
    if (!_password.IsEmpty()) uri->put_Password(_password);
    if (_pAddress) uri->put_Address(_pAddress.Get());
    if (_pUserParam) uri->put_Param(_pUserParam.Get());
  }
  ISipUriParam* carried[4] = {};
  switch (context) {
    case URI_REQUEST:
      carried[0] = _pMaddrParam.Get();
      carried[1] = _pTtlParam.Get();
      carried[2] = _pTransportParam.Get();
      break;
    case URI_CONTACT:
    case URI_EXTERNAL:
      carried[0] = _pMethodParam.Get();
      carried[1] = _pMaddrParam.Get();
      carried[2] = _pTtlParam.Get();
      carried[3] = _pTransportParam.Get();
      break;
    case URI_ROUTE:
      carried[0] = _pMaddrParam.Get();
      break;
    default:
      break;
  }
  for (ISipUriParam* param : carried) {
    if (param) uri->put_Param(param);
  }
  if (ISipUriParamList* list = ParamList()) uri->put_SipUriParamList(list);
  return true;
}

bool CSipUri::IsEqual(ISipUri* other) {
  CSipUri* that = dynamic_cast<CSipUri*>(other);
  if (!that || !Scheme() || !that->Scheme()) return false;
  if (!_pScheme->IsEqual(that->_pScheme.Get())) return false;
  if (!IsSipOrSips()) return _opaque.CompareIgnoreCase(that->_opaque.GetConstData());
  if (!_pAddress || !that->_pAddress) {
    if (_pAddress || that->_pAddress) return false;
  } else if (!_pAddress->IsEqual(that->_pAddress.Get())) {
    return false;
  }
  return _user.Text() == that->_user.Text();
}

bool CSipUri::CreateContactUri(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (!Factory()->CreateSipUri(uri)) return false;
  ISipUri* contact = *uri;
  if (Scheme()) contact->put_Scheme(_pScheme.Get());
  contact->put_Address(local);
  contact->put_Transport(transport);
  VRefPtr<ISipUriParam> comp;
  ISipUriParamList* list = ParamList();
  if (list && list->FindElement("comp", &comp)) contact->put_Param(comp.Get());
  return true;
}

bool CSipUri::HasParams() {
  if (IsSipOrSips()) {
    return _pMaddrParam || _pTransportParam || _pUserParam || _pParamList || _pendingLooseRoute ||
           !_paramText.IsEmpty();
  }
  return _pParamList && _pParamList->GetParamCount() > 0;
}

void CSipUri::MD5Update(IVMD5* md5) {
  if (!md5) return;
  if (Scheme()) _pScheme->MD5Update(md5);
  md5->Update(':');
  if (!_opaque.IsEmpty()) {
    md5->Update(_opaque.GetConstData());
    return;
  }
  if (!_user.IsEmpty()) {
    md5->Update(_user.GetConstData());
    md5->Update('@');
  }
  if (_pAddress) _pAddress->MD5Update(md5);
}

void CSipUri::put_Scheme(IUriScheme* scheme) {
  _schemeDefault = false;
  _pScheme = scheme;
}

void CSipUri::get_Scheme(int* scheme) {
  if (scheme) *scheme = GetScheme();
}

int CSipUri::get_Scheme() const { return GetScheme(); }

bool CSipUri::put_Address(IVSockAddr* address) {
  _pAddress = address;
  return true;
}

bool CSipUri::put_SimpleUri(const char* text) {
  if (!text) return false;
  const char* end = text + strlen(text);
  const char* next = text;
  CSipUserInfo* info = CSipParseUtil::ParseUserInfo(text, end, &next);
  if (!info) return false;
  _user = info->user;
  V_DELETE(info);
  CHostPort* hostPort = CSipParseUtil::ParseHostport(next, end, &next, false);
  if (hostPort) {
    VRefPtr<IVSockAddr> address;
    if (IBaseApi::GetBaseFactory()->CreateSockAddr(&address, hostPort->ipVersion)) {
      address->SetAddress(hostPort->host);
      if (!hostPort->port.IsEmpty()) {
        uint32_t port = 0;
        for (const char* p = hostPort->port.GetConstData(); *p >= '0' && *p <= '9'; ++p) {
          port = port * 10u + static_cast<uint32_t>(*p - '0');
          if (port > 0xFFFFu) break;
        }
        address->SetPort(static_cast<unsigned short>(port));
      }
      _pAddress = address;
    }
    V_DELETE(hostPort);
  }
  return true;
}

bool CSipUri::get_DomainURI(ISipUri** uri) {
  if (!IsSipOrSips()) return false;
  if (!EnsureOutArgValid(uri)) return false;
  if (!Factory()->CreateSipUri(uri)) return false;
  (*uri)->put_Scheme(Scheme());
  if (_pAddress) (*uri)->put_Address(_pAddress.Get());
  return true;
}

__attribute__((hot))
IVSockAddr* CSipUri::DestinationSource(VRefPtr<IVSockAddr>& maddr, unsigned short* port,
                                       int* transport) {
  int scheme = GetScheme();
  if (scheme != IUriScheme::SIP && scheme != IUriScheme::SIPS) return nullptr;
  // The transport parameter asked once for both answers (DefaultPort's and get_Transport's).
  int named = ISipTransport::UDP;
  bool tls = _pTransportParam && _pTransportParam->get_Transport(&named) &&
             named == ISipTransport::TLS;
  if (transport) *transport = named;
  // The URI's own address is read where it is held; a maddr's comes with a reference.
  IVSockAddr* source = _pAddress.Get();
  if (_pMaddrParam) {
    if (!_pMaddrParam->get_Maddr(&maddr)) return nullptr;
    source = maddr.Get();
  }
  if (!source) return nullptr;
  // A maddr names the host only (RFC 3263 4.2): the port is the URI's own, else the default
  // (5061 for sips or a tls transport parameter, else 5060).
  unsigned short own = _pAddress ? _pAddress->GetPort() : 0;
  *port = own != 0 ? own : (scheme == IUriScheme::SIPS || tls ? 5061 : 5060);
  return source;
}

bool CSipUri::get_Destination(IVSockAddr** address) {
  if (!IsSipOrSips()) return false;
  if (!EnsureOutArgValid(address)) return false;
  VRefPtr<IVSockAddr> maddr;
  unsigned short port = 0;
  IVSockAddr* source = DestinationSource(maddr, &port);
  if (!source) return false;
  VRefPtr<IVSockAddr> destination;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&destination, source->GetInetVersion())) {
    return false;
  }
  if (!source->Copy(destination.Get())) return false;
  destination->SetPort(port);
  *address = destination.Detach();
  return true;
}

VString CSipUri::get_User() const { return _user; }

void CSipUri::put_User(VString user) { _user = user; }

VString CSipUri::get_Password() const { return _password; }

void CSipUri::put_Password(const VString& password) { _password = password; }

bool CSipUri::put_UserParam(const char* value) {
  if (!IsSipOrSips()) {
    K_LOG(ERR, "%s", kSchemeLog);
    return false;
  }
  _pUserParam = nullptr;
  if (!Factory()->CreateSipUriParam(&_pUserParam)) return false;
  _pUserParam->put_Name(static_cast<int>(ISipUriParam::USER));
  _pUserParam->put_Value(value ? value : "");
  return true;
}

bool CSipUri::put_Transport(ISipTransport* transport) {
  if (!IsSipOrSips()) {
    K_LOG(ERR, "%s", kSchemeLog);
    return false;
  }
  _pTransportParam = nullptr;
  if (!Factory()->CreateSipUriParam(&_pTransportParam)) return true;
  _pTransportParam->put_Name(static_cast<int>(ISipUriParam::TRANSPORT));
  // The given transport is written; udp stands for none.
  int number = transport ? transport->c_enum() : static_cast<int>(ISipTransport::UDP);
  if (number >= 0) {
    _pTransportParam->put_Transport(number);
  } else {
    _pTransportParam->put_Value(transport->c_str());
  }
  return true;
}

bool CSipUri::get_Transport(int* transport) {
  if (!IsSipOrSips()) {
    K_LOG(ERR, "%s", kSchemeLog);
    return false;
  }
  if (!transport) return false;
  *transport = ISipTransport::UDP;
  if (_pTransportParam) _pTransportParam->get_Transport(transport);
  return true;
}

void CSipUri::put_Param(ISipUriParam* param) {
  if (!param) return;
  switch (param->c_enum()) {
    case ISipUriParam::MADDR:
      _pMaddrParam = param;
      return;
    case ISipUriParam::METHOD:
      _pMethodParam = param;
      return;
    case ISipUriParam::TRANSPORT:
      _pTransportParam = param;
      return;
    case ISipUriParam::TTL:
      _pTtlParam = param;
      return;
    case ISipUriParam::USER:
      _pUserParam = param;
      return;
    default:
      if (!ParamList() && !Factory()->CreateSipUriParamList(&_pParamList)) return;
      _pParamList->put_UriParam(param);
      return;
  }
}

bool CSipUri::put_SipUriParamList(ISipUriParamList* list) {
  _pParamList = list;
  _pendingLooseRoute = false;
  if (!_paramText.IsEmpty()) _paramText.Clear();
  return true;
}

bool CSipUri::get_SipUriParamList(ISipUriParamList** list) {
  if (!EnsureOutArgValid(list)) return false;
  ISipUriParamList* held = ParamList();
  if (!held) return false;
  *list = held;
  (*list)->AddRef();
  return true;
}

void CSipUri::put_UriHeader(ISipUriHeader* header) {
  if (header) _uriHeaders.PushBack(VRefPtr<ISipUriHeader>(header));
}

VString CSipUri::get_Opaque() const { return _opaque; }

void CSipUri::put_Opaque(VString opaque) { _opaque = opaque; }

ISipUri* CSipUri::Parse(const char* text) { return CSipParseUtil::ParseSipUri(text, nullptr); }

ISipUri* CSipUri::Parse(const char* begin, const char* end) {
  return CSipParseUtil::ParseSipUri(begin, end, nullptr);
}
