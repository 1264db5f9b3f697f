#include "SipUtil.h"

#include <string.h>
#include <strings.h>

#include <initializer_list>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVUtil.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipParser.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/QSipStackConfig.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SipLog.h"
#include "SipStackManager.h"

namespace {

const int kMethodBye = 1;
const int kMethodCancel = 2;
const int kMethodMessage = 6;
const int kMethodRegister = 13;
const int kKnownHeaderCount = 65;
const int kEventHeader = 20;
const unsigned int kRequestUriRoom = 1024;

// A Contact list parsed from a header value; null after a logged failure.
VRefPtr<ISipContactList> ParseContactList(const VString& value) {
  IKorvaneFactory* f = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  if (!f->CreateSipParser(&parser) || !parser) {
    SIP_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return VRefPtr<ISipContactList>();
  }
  VString text(value.GetConstData(), value.GetLength());
  parser->put_Buffer(text.GetData(), static_cast<unsigned int>(text.GetLength()), true);
  VRefPtr<ISipContactList> list;
  if (!f->CreateSipContactList(&list) || !list) {
    SIP_LOG(ERR, "IKorvaneFactory::CreateSipContactList() fail");
    return VRefPtr<ISipContactList>();
  }
  if (!list->Parse(parser.Get())) {
    SIP_LOG(ERR, "ISipContactList::Parse() fail");
    return VRefPtr<ISipContactList>();
  }
  return list;
}

// A copy of the stack manager's common Contact list, so that what one message goes through
// (the transport puts ";transport=tcp" on the Contact of a TCP request) never changes the
// common Contact of every later message; null after a logged failure.
VRefPtr<ISipContactList> CopyContactList(ISipContactList* common) {
  VRefPtr<ISipContactList> copy;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipContactList(&copy) || !copy) {
    SIP_LOG(ERR, "IKorvaneFactory::CreateSipContactList() fail");
    return VRefPtr<ISipContactList>();
  }
  if (common->IsWildcardAtContact()) {
    copy->EnableWildcard();
    return copy;
  }
  unsigned int count = common->GetSize();
  for (unsigned int i = 0; i < count; ++i) {
    ISipContact* each = common->get_ContactAt(i);
    if (!each) continue;
    VString text;
    each->Encode(text);
    VRefPtr<ISipContactList> one = ParseContactList(text);
    if (!one) return VRefPtr<ISipContactList>();
    if (ISipContact* parsed = one->get_ContactAt(0)) copy->put_Contact(parsed);
  }
  return copy;
}

// The running stack's local address (borrowed) and the user part of the public URI, for a
// Contact made from them; false after a logged failure.
bool LocalContactParts(VString& user, IVSockAddr** local) {
  SipStackManager* manager = SipStackManager::Get();
  SipStack* stack = manager ? manager->GetSipStack() : nullptr;
  if (!stack) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  *local = stack->GetLocalAddress();
  if (!*local) {
    SIP_LOG(ERR, "GetLocalAddressAddr Fail");
    return false;
  }
  VString uri = manager->GetConfig()->publicUri;
  V_LOG_ASSERT_EXP(!uri.IsEmpty(), "!uri.IsEmpty()", SIP_MODULE, 1, SIP_SUBMASK);
  user = SipUtil::GetUserPart(uri);
  return true;
}

// The header name of a library header number, "" when it has none.
VString KnownHeaderName(int number) {
  VRefPtr<ISipHeader> header;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipHeader(&header) || !header) {
    return VString();
  }
  header->put_Name(number);
  const char* name = header->c_str();
  return VString(name ? name : "");
}

// The text of a known header, from its typed value where the message keeps one.
VString KnownHeaderText(IKorvaneRequest* message, int number) {
  return message->GetRequestHeader(number);
}
VString KnownHeaderText(IKorvaneResponse* message, int number) {
  return message->GetResponseHeader(number);
}

template <class Message>
void AddKnownAndCustomHeaders(Message* message, bool withEvent, ISipHeaders* headers) {
  for (int n = 0; n < kKnownHeaderCount; ++n) {
    if (n == kEventHeader && !withEvent) continue;
    VString value = KnownHeaderText(message, n);
    if (value.IsEmpty()) continue;
    VString name = KnownHeaderName(n);
    if (name.IsEmpty()) {
      SIP_LOG(ERR, "Header name is NULL in AddHeader Loop(%d).", n);
      continue;
    }
    headers->AddHeader(name, value);
  }
  VRefPtr<ISipMessage> sip;
  if (!message->get_SipMessage(&sip) || !sip) return;
  VRefPtr<ISipCustomHeaderList> custom;
  if (!sip->get_CustomHeaderList(&custom) || !custom) return;
  unsigned int count = custom->get_HeaderCount();
  for (unsigned int i = 0; i < count; ++i) {
    VString name;
    VString value;
    if (!custom->get_HeaderEx(i, name, value)) continue;
    if (!name.IsEmpty() && !value.IsEmpty()) headers->AddHeader(name, value);
  }
}

}  // namespace

bool SipUtil::StringToNameAddress(char const* text, ISipNameAddress** out, int context) {
  SIP_CHECK_VALUE_RET(out != nullptr, "out != NULL", out, false);
  IKorvaneFactory* f = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  if (!f->CreateSipParser(&parser) || !parser) {
    SIP_LOG(ERR, "CreateSipParser Fail");
    return false;
  }
  VString copy(text ? text : "");
  parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), true);
  VRefPtr<ISipNameAddress> address;
  if (!f->CreateSipNameAddress(&address) || !address) {
    SIP_LOG(ERR, "CreateSipNameAddress Fail");
    return false;
  }
  *out = address.Get();
  (*out)->AddRef();
  return address->Parse(context, parser.Get());
}

VString SipUtil::GetUserPart(VString uri) {
  const char* schemes[] = {"sip:", "sips:"};
  int sip = uri.Find(schemes[0]);
  if (sip >= 0) {
    int at = uri.Find('@', sip + 4);
    return at < 0 ? VString() : uri.Mid(sip + 4, at - sip - 4);
  }
  if (uri.Find("tel:") >= 0) return uri.GetLength() > 4 ? uri.Mid(4) : VString();
  int sips = uri.Find(schemes[1]);
  if (sips >= 0) {
    int at = uri.Find('@', sips + 5);
    return at < 0 ? VString() : uri.Mid(sips + 5, at - sips - 5);
  }
  return uri;
}

void SipUtil::InsertUserAgent(ISipHeaders* headers) {
  SIP_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  if (!headers->GetValue(VString("User-Agent"), 0).IsEmpty()) return;
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  if (config && !config->userAgent.IsEmpty()) headers->AddHeader("User-Agent", config->userAgent);
}

bool SipUtil::SetHeader(ISipHeaders* headers, IKorvaneRequest* request) {
  SIP_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  SIP_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  InsertUserAgent(headers);
  ISipMethod* method = request->get_SipMethod();
  int number = method ? method->c_enum() : -1;
  // A REGISTER without Contact asks for the bindings (RFC 3261 10.2.3): none is added.
  bool fetch = number == kMethodRegister && headers->GetValue(VString("Contact"), 0).IsEmpty();
  if (number != kMethodMessage && number != kMethodCancel && number != kMethodBye && !fetch) {
    VString contact = headers->GetValue(VString("Contact"), 0);
    ISipContactList* common = SipStackManager::Get()->GetContactAddr();
    if (contact.IsEmpty() && common) {
      VRefPtr<ISipContactList> copy = CopyContactList(common);
      if (!copy) return false;
      request->put_ContactList(copy.Get());
    } else if (contact.IsEmpty()) {
      VString user;
      IVSockAddr* local = nullptr;
      if (!LocalContactParts(user, &local)) return false;
      request->put_ClientContact(user, local);
    } else {
      VRefPtr<ISipContactList> list = ParseContactList(contact);
      if (!list) return false;
      request->put_ContactList(list.Get());
    }
  }
  VRefPtr<ISipFromTo> fromTo;
  if (!request->get_FromTo(&fromTo) || !fromTo) {
    V_LOG_ASSERT_EXP(false, "fromTo", SIP_MODULE, 1, SIP_SUBMASK);
  }
  int count = headers->GetHeaderCount();
  for (int i = 0; i < count; ++i) {
    unsigned int at = static_cast<unsigned int>(i);
    VString name = headers->GetHeader(at);
    VString value = headers->GetValue(at);
    if (name.CompareNoCase("Contact") == 0) continue;
    if (name.CompareNoCase("To") == 0 || name.CompareNoCase("From") == 0) {
      bool to = name.CompareNoCase("To") == 0;
      if (!to) SIP_LOG(DBG, "From = %s", value.GetConstData());
      // A request without a From/To record cannot take these values.
      if (!fromTo || !(to ? fromTo->ParseTo(value) : fromTo->ParseFrom(value))) {
        if (to) {
          SIP_LOG(ERR, "ParseTo Fail");
        } else {
          SIP_LOG(ERR, "ParseFrom Fail");
        }
        return false;
      }
    } else if (name.CompareNoCase("Call-ID") == 0) {
      VRefPtr<ISipCallID> callId;
      if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipCallID(&callId) || !callId) {
        SIP_LOG(ERR, "CreateSipCallID Fail");
        return false;
      }
      int split = value.Find('@');
      if (split < 0) {
        callId->SetLocal(value);
        callId->SetGlobal(VString());
      } else {
        callId->SetLocal(value.Left(split));
        callId->SetGlobal(value.Mid(split + 1));
      }
      request->put_CallID(callId.Get());
    } else if (name.CompareNoCase("CSeq") == 0) {
      uint32_t n = 0;
      const char* p = value.GetConstData();
      // Digits past 32 bits keep the value at its limit rather than wrap.
      while (*p >= '0' && *p <= '9') {
        uint64_t next = static_cast<uint64_t>(n) * 10u + static_cast<uint32_t>(*p - '0');
        n = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
        ++p;
      }
      request->put_CSeqNumber(n);
    } else {
      request->put_Header(name.GetConstData(), value.GetConstData());
    }
  }
  return true;
}

bool SipUtil::SetHeader(ISipHeaders* headers, IKorvaneResponse* response) {
  SIP_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  SIP_CHECK_VALUE_RET(response != nullptr, "response != NULL", response, false);
  InsertUserAgent(headers);
  ISipMethod* method = response->get_SipMethod();
  if (method && method->c_enum() >= 0 && method->c_enum() != kMethodMessage) {
    VString contact = headers->GetValue(VString("Contact"), 0);
    ISipContactList* common = SipStackManager::Get()->GetContactAddr();
    if (contact.IsEmpty() && common) {
      VRefPtr<ISipContactList> copy = CopyContactList(common);
      if (!copy) return false;
      ISipContact* first = copy->get_ContactAt(0);
      if (!first) {
        SIP_LOG(ERR, "get_ContactAt() Fail");
        return false;
      }
      response->put_Contact(first);
    } else if (contact.IsEmpty()) {
      VString user;
      IVSockAddr* local = nullptr;
      if (!LocalContactParts(user, &local)) return false;
      response->put_ServerContact(user, local);
    } else {
      VRefPtr<ISipContactList> list = ParseContactList(contact);
      if (!list) return false;
      ISipContact* first = list->get_ContactAt(0);
      if (!first) {
        SIP_LOG(ERR, "Contact is empty");
        return false;
      }
      response->put_Contact(first);
    }
  }
  int count = headers->GetHeaderCount();
  for (int i = 0; i < count; ++i) {
    unsigned int at = static_cast<unsigned int>(i);
    VString name = headers->GetHeader(at);
    if (name.CompareNoCase("Contact") == 0) continue;
    VString value = headers->GetValue(at);
    response->put_Header(name.GetConstData(), value.GetConstData());
  }
  return true;
}

void SipUtil::ToISipHeaders(IKorvaneRequest* req, ISipHeaders* headers) {
  SIP_CHECK_VALUE(req != nullptr, "req != NULL", req, );
  SIP_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  VRefPtr<ISipEvent> event;
  bool withEvent = req->get_Event(&event) && event;
  AddKnownAndCustomHeaders(req, withEvent, headers);
}

void SipUtil::ToISipHeaders(IKorvaneResponse* res, ISipHeaders* headers) {
  SIP_CHECK_VALUE(res != nullptr, "res != NULL", res, );
  SIP_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  AddKnownAndCustomHeaders(res, true, headers);
}

namespace {

// The method and the Request-URI (into kRequestUriRoom bytes) a copy of the request needs.
bool MethodAndUri(IKorvaneRequest* req, char* uri) {
  if (!req->get_SipMethod()) {
    V_LOG_ASSERT_EXP(false, "method", SIP_MODULE, 1, SIP_SUBMASK);
    return false;
  }
  // The library refuses a URI that does not fit, so nothing is written past the room.
  if (!req->get_RequestURI(uri, kRequestUriRoom)) {
    SIP_LOG(ERR, "get_RequestURI Fail");
    return false;
  }
  return true;
}

}  // namespace

bool SipUtil::IsCopyableRequest(IKorvaneRequest* req) {
  SIP_CHECK_VALUE_RET(req != nullptr, "req != NULL", req, false);
  char uri[kRequestUriRoom] = {0};
  return MethodAndUri(req, uri);
}

bool SipUtil::ToISipRequest(IKorvaneRequest* req, ISipRequest** out) {
  SIP_CHECK_VALUE_RET(req != nullptr, "req != NULL", req, false);
  SIP_CHECK_VALUE_RET(out != nullptr, "out != NULL", out, false);
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(out)) {
    SIP_LOG(ERR, "CreateSipRequest Fail");
    return false;
  }
  char uri[kRequestUriRoom] = {0};
  if (!MethodAndUri(req, uri)) return false;
  ISipMethod* method = req->get_SipMethod();
  ToISipHeaders(req, (*out)->GetHeaders());
  VRefPtr<ISipContent> content;
  if (req->get_Content(&content) && content) {
    VRefPtr<ISipContents> body;
    if (!KorvaneToSipContent(content.Get(), &body)) {
      SIP_LOG(ERR, "KorvaneToSipContent Fail");
      return false;
    }
    if (body) (*out)->SetContents(body.Get());
  }
  (*out)->SetMethod(method->c_enum());
  (*out)->SetRequestUri(VString(uri));
  (*out)->SetHostAddress(req->GetHostAddress());
  (*out)->SetHostPort(req->GetHostPort());
  return true;
}

bool SipUtil::ToISipResponse(IKorvaneResponse* res, ISipResponse** out) {
  SIP_CHECK_VALUE_RET(res != nullptr, "res != NULL", res, false);
  SIP_CHECK_VALUE_RET(out != nullptr, "out != NULL", out, false);
  SipCommonFactory* f = SipCommonFactory::GetSipCommonFactory();
  VRefPtr<SipResponse> response;
  if (!f->CreateSipResponse(&response) || !response) {
    SIP_LOG(ERR, "CreateSipResponse Fail");
    return false;
  }
  ISipMethod* method = res->get_SipMethod();
  VRefPtr<ISipHeaders> headers;
  if (!f->CreateSipHeaders(&headers) || !headers) {
    SIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  ToISipHeaders(res, headers.Get());
  VRefPtr<ISipContent> content;
  if (res->get_Content(&content) && content) {
    VRefPtr<ISipContents> body;
    if (!KorvaneToSipContent(content.Get(), &body)) {
      SIP_LOG(ERR, "KorvaneToSipContent Fail");
      return false;
    }
    if (body) response->SetContents(body.Get());
  }
  response->SetResponseCode(static_cast<unsigned long>(res->get_StatusCode()));
  response->SetMethod(method ? method->c_enum() : -1);
  response->SetHeaders(headers.Get());
  response->SetHostAddress(res->GetHostAddress());
  response->SetHostPort(res->GetHostPort());
  *out = response.Get();
  (*out)->AddRef();
  return true;
}

VString SipUtil::MakeFromToValue(char const* uri, char const* displayName, char const* uriParams,
                                 char const* headerParams) {
  if (!uri || !*uri) {
    SIP_LOG(ERR, "URI must be inserted");
    return VString();
  }
  VString out;
  if (displayName && *displayName) {
    out += " ";
    out += QuotedDisplayName(displayName);
    out += " ";
  }
  out += "<";
  out += uri;
  if (uriParams && *uriParams) {
    out += ";";
    out += uriParams;
  }
  out += ">";
  if (headerParams && *headerParams) {
    out += ";";
    out += headerParams;
  }
  return out;
}

VString SipUtil::QuotedDisplayName(char const* name) {
  VString out("\"");
  for (const char* p = name ? name : ""; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  out += '"';
  return out;
}

bool SipUtil::SipToKorvaneContent(ISipContents* sip, ISipContent** out) {
  SIP_CHECK_VALUE_RET(sip != nullptr, "sip != NULL", sip, false);
  SIP_CHECK_VALUE_RET(out != nullptr, "out != NULL", out, false);
  IKorvaneFactory* f = IKorvaneFactory::GetKorvaneFactory();
  VString type;
  VString subtype;
  sip->GetContentType(type, subtype);
  VRefPtr<IContentType> contentType;
  if (!f->CreateContentType(&contentType) || !contentType) {
    SIP_LOG(ERR, "CreateContentType Fail");
    return false;
  }
  contentType->put_Type(type);
  contentType->put_SubType(subtype);
  int count = sip->GetContentParamCount();
  if (count > 0) {
    VRefPtr<ISipParamList> params;
    if (!f->CreateSipParamList(&params) || !params) {
      SIP_LOG(ERR, "CreateSipParamList Fail");
      return false;
    }
    for (int i = 0; i < count; ++i) {
      VString name;
      VString value;
      if (sip->GetContentParam(static_cast<unsigned int>(i), name, value)) {
        params->put_Param(name.GetConstData(), value.GetConstData());
      }
    }
    contentType->put_ParamList(params.Get());
  }
  VRefPtr<ISipContent> content;
  if (!f->CreateSipContent(&content) || !content) {
    SIP_LOG(ERR, "CreateSipContent Fail");
    return false;
  }
  content->put_ContentType(contentType.Get());
  content->put_ContentDisposition(sip->GetContentDisposition());
  content->put_ContentId(sip->GetContentId());
  content->put_Body(sip->GetContent());
  *out = content.Get();
  (*out)->AddRef();
  return true;
}

bool SipUtil::KorvaneToSipContent(ISipContent* content, ISipContents** out) {
  SIP_CHECK_VALUE_RET(content != nullptr, "korvane != NULL", content, false);
  SIP_CHECK_VALUE_RET(out != nullptr, "out != NULL", out, false);
  VString body = content->get_Body();
  if (body.IsEmpty()) {
    SIP_LOG(DBG, "No Contents");
    return true;
  }
  VRefPtr<ISipContents> sip;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipContents(&sip) || !sip) {
    SIP_LOG(ERR, "CreateSipContents Fail");
    return false;
  }
  VRefPtr<IContentType> type;
  if (!content->get_ContentType(&type) || !type) {
    SIP_LOG(ERR, "get_ContentType Fail");
    return false;
  }
  sip->SetContentType(type->get_Type(), type->get_SubType());
  ISipParamList* params = type->get_ParamList();
  unsigned int count = params ? params->get_ParamCount() : 0;
  for (unsigned int i = 0; i < count; ++i) {
    ISipParam* p = params->get_Param(i);
    if (p) sip->AddContentParam(p->GetName(), p->GetValue());
  }
  sip->SetContentDisposition(content->get_ContentDisposition());
  sip->SetContentId(content->get_ContentId());
  sip->SetContent(body);
  *out = sip.Get();
  (*out)->AddRef();
  return true;
}

bool SipUtil::AuthComplete(unsigned long statusCode, ISipHeaders* headers, ISipRequest* request,
                           char const* password) {
  SIP_CHECK_RET(headers != nullptr, "headers", false);
  SIP_CHECK_RET(request != nullptr, "request", false);
  IAuthInfo* auth = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  if (!auth) {
    SIP_LOG(ERR, "Default AuthInfo is NULL");
    return false;
  }
  if (statusCode != 401 && statusCode != 407) {
    SIP_LOG(ERR, "Cannot insert authorization header to this request");
    return false;
  }
  const char* challengeName = statusCode == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
  VString challenge = headers->GetValue(VString(challengeName), 0);
  if (challenge.IsEmpty()) {
    SIP_LOG(ERR, "Authenticate header is empty");
    return false;
  }
  auth->Clear();
  if (!auth->DecodeAuthentication(challengeName, challenge.GetConstData())) {
    SIP_LOG(ERR, "DecodeAuthentication() Fail");
    return false;
  }
  VString uri = request->GetRequestUri();
  VString method = request->GetMethodString();
  VString body;
  V_Authenticate* decoded = auth->GetAuthentication();
  if (decoded && decoded->qop.CompareNoCase("auth-int") == 0 && request->GetContents()) {
    body = request->GetContents()->GetContent();
  }
  unsigned char* content =
      body.IsEmpty() ? nullptr : reinterpret_cast<unsigned char*>(body.GetData());
  unsigned int contentLength = static_cast<unsigned int>(body.GetLength());
  bool made = password
                  ? auth->MakeAuthorization(uri, method, nullptr, password,
                                            static_cast<int>(strlen(password)), nullptr, content,
                                            contentLength, true)
                  : auth->MakeAuthorization(uri, method, nullptr, nullptr, 0, nullptr, content,
                                            contentLength, false);
  if (!made) {
    SIP_LOG(ERR, "MakeAuthorization() Fail");
    return false;
  }
  VString name;
  VString value;
  if (!auth->EncodeAuthorization(name, value)) {
    SIP_LOG(ERR, "EncodeAuthorization() Fail");
    return false;
  }
  if (request->GetHeaders()) request->GetHeaders()->RemoveHeader(name);
  request->AddHeader(name, value);
  return true;
}

bool SipUtil::AuthRecount(ISipHeaders* headers, char const* uri, char const* method,
                          ISipContents* body) {
  SIP_CHECK_RET(headers != nullptr, "headers", false);
  IAuthInfo* auth = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  V_Authorization* held = auth ? auth->GetAuthorization() : nullptr;
  for (const char* name : {"Authorization", "Proxy-Authorization"}) {
    VString kept = headers->GetValue(VString(name), 0);
    if (kept.IsEmpty()) continue;
    // The context may have answered another challenge since: only its own nonce is counted.
    if (!held || held->nonce.IsEmpty() ||
        kept.Find(VString("nonce=\"") + held->nonce + "\"") < 0) {
      SIP_LOG(INFO, "%s of another challenge kept as it is", name);
      continue;
    }
    VString text;
    V_Authenticate* decoded = auth->GetAuthentication();
    if (decoded && decoded->qop.CompareNoCase("auth-int") == 0 && body) text = body->GetContent();
    unsigned char* content =
        text.IsEmpty() ? nullptr : reinterpret_cast<unsigned char*>(text.GetData());
    VString made;
    VString madeName;
    if (!auth->SetUpdateInfo(uri, method) ||
        !auth->UpdateAuthorization(content, static_cast<unsigned int>(text.GetLength()), false) ||
        !auth->EncodeAuthorization(madeName, made)) {
      SIP_LOG(ERR, "%s not made again", name);
      return false;
    }
    headers->RemoveHeader(madeName);
    headers->AddHeader(madeName, made);
  }
  return true;
}

namespace {

const char kAnonymousFrom[] = "\"Anonymous\" <sip:anonymous@anonymous.invalid>";

// The value and the method both accepted, each refusal logged.
bool PrivacyAccepted(char const* privacy, int method) {
  SIP_LOG(WARN, "Add privacy value: %s", privacy ? privacy : "");
  static const char* const kValues[] = {"user", "header", "session", "id", "history", "critical"};
  bool known = false;
  for (const char* v : kValues) known = known || (privacy && strcasecmp(privacy, v) == 0);
  if (!known) {
    SIP_LOG(WARN, "Invalid privacy value: %s", privacy ? privacy : "");
    return false;
  }
  switch (method) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 10: case 13: case 14:
    case 15:
      return true;
    default:
      SIP_LOG(WARN, "Invalid method: %d", method);
      return false;
  }
}

void RemoveAll(ISipHeaders* headers, std::initializer_list<const char*> names) {
  for (const char* n : names) headers->RemoveHeader(VString(n));
}

void ReplaceFrom(ISipHeaders* headers) {
  headers->RemoveHeader(VString("From"));
  headers->AddHeader("From", kAnonymousFrom);
}

}  // namespace

bool SipUtil::PrivacyCompleteToRequest(char const* privacy, ISipHeaders* headers, int method) {
  SIP_CHECK_RET(headers != nullptr, "headers", false);
  if (!PrivacyAccepted(privacy, method)) return false;
  if (strcasecmp(privacy, "user") == 0) {
    IVUtil* util = IBaseApi::GetBaseFactory()->GetUtil();
    VString first;
    VString second;
    if (!util || !util->CreateGuid(first) || !util->CreateGuid(second)) {
      SIP_LOG(ERR, "CreateGuid Fail");
      return false;
    }
    headers->RemoveHeader(VString("Call-ID"));
    headers->AddHeader("Call-ID", first + second);
    headers->RemoveHeader(VString("Call-Info"));
    ReplaceFrom(headers);
    RemoveAll(headers, {"In-Reply-To", "Organization", "Reply-To", "Subject", "User-Agent"});
  } else if (strcasecmp(privacy, "header") == 0) {
    RemoveAll(headers, {"Call-Info", "Organization", "P-Asserted-Identity"});
  } else if (strcasecmp(privacy, "id") == 0) {
    ReplaceFrom(headers);
    headers->RemoveHeader(VString("P-Asserted-Identity"));
  }
  return true;
}

bool SipUtil::PrivacyCompleteToResponse(char const* privacy, ISipHeaders* headers, int method) {
  SIP_CHECK_RET(headers != nullptr, "headers", false);
  if (!PrivacyAccepted(privacy, method)) return false;
  if (strcasecmp(privacy, "user") == 0) {
    RemoveAll(headers, {"Call-Info", "Organization", "Reply-To", "Server", "Warning"});
  } else if (strcasecmp(privacy, "header") == 0) {
    RemoveAll(headers, {"Call-Info", "Organization", "P-Asserted-Identity", "Server"});
  } else if (strcasecmp(privacy, "id") == 0) {
    headers->RemoveHeader(VString("P-Asserted-Identity"));
  }
  return true;
}

namespace {

// A run of decimal digits that fits 32 bits, from *at; false when none or too large.
bool ReadNumber(const char* text, size_t length, size_t* at, uint32_t* value) {
  size_t start = *at;
  uint64_t n = 0;
  while (*at < length && text[*at] >= '0' && text[*at] <= '9') {
    n = n * 10 + static_cast<uint64_t>(text[*at] - '0');
    if (n > 0xFFFFFFFFu) return false;
    ++*at;
  }
  *value = static_cast<uint32_t>(n);
  return *at > start;
}

// Passes SP and HTAB from *at (the parser unfolds folded lines); true when there was one.
bool SkipBlanks(const char* text, size_t length, size_t* at) {
  size_t start = *at;
  while (*at < length && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
  return *at > start;
}

}  // namespace

bool SipUtil::ReadRSeq(const VString& text, uint32_t* rseq) {
  const char* data = text.GetConstData();
  size_t length = data ? static_cast<size_t>(text.GetLength()) : 0;
  size_t at = 0;
  SkipBlanks(data, length, &at);
  uint32_t number = 0;
  if (!ReadNumber(data, length, &at, &number)) return false;
  SkipBlanks(data, length, &at);
  if (at != length) return false;
  *rseq = number;
  return true;
}

bool SipUtil::ReadRAck(const VString& text, uint32_t* rseq, uint32_t* cseq, VString* method) {
  const char* data = text.GetConstData();
  size_t length = data ? static_cast<size_t>(text.GetLength()) : 0;
  size_t at = 0;
  SkipBlanks(data, length, &at);
  uint32_t response = 0;
  uint32_t number = 0;
  if (!ReadNumber(data, length, &at, &response) || !SkipBlanks(data, length, &at) ||
      !ReadNumber(data, length, &at, &number) || !SkipBlanks(data, length, &at)) {
    return false;
  }
  size_t start = at;
  while (at < length && data[at] != ' ' && data[at] != '\t') ++at;
  size_t end = at;
  SkipBlanks(data, length, &at);
  if (end == start || at != length) return false;
  *rseq = response;
  *cseq = number;
  method->AssignCopy(static_cast<int>(end - start), data + start);
  return true;
}

bool SipUtil::Acknowledges(const VString& rack, uint32_t rseq, uint32_t cseq,
                           const VString& method) {
  uint32_t ackedRSeq = 0;
  uint32_t ackedCSeq = 0;
  VString ackedMethod;
  // Method names are compared with case (RFC 3261 7.1).
  return ReadRAck(rack, &ackedRSeq, &ackedCSeq, &ackedMethod) && ackedRSeq == rseq &&
         ackedCSeq == cseq && ackedMethod == method;
}
