// The builders of CSipMessage: responses, ACK, BYE, CANCEL, copies, reversed requests,
// in-dialog sub-requests, route information and Contact. A builder hands the same value
// objects to the new message (one reference each); only method objects and status codes
// are new.
#include <string.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/RefObjImpl.h"
#include "CSipMessage.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRouteInfo.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/SipRequestBuilder.h"
#include "KorvaneLog.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// The common view of a request or response view (a reference the holder owns).
template <class View>
VRefPtr<ISipMessage> MessageOf(View* view) {
  VRefPtr<ISipMessage> message;
  if (view) view->get_SipMessage(&message);
  return message;
}

// A new identity from the message's own fields, stored in it when it could be made.
template <class View>
void StampIdentity(View* view) {
  VRefPtr<ISipID> id;
  if (view->CreateSipID(&id) && !id.IsNull()) view->put_SipID(id.Get());
}

}  // namespace

#define ASSERT_REQUEST() K_ASSERT_EXP(m_nMessageType == REQUEST, "m_nMessageType == REQUEST")
#define ASSERT_RESPONSE() K_ASSERT_EXP(m_nMessageType == RESPONSE, "m_nMessageType == RESPONSE")

// ---- plain requests ----

bool CSipMessage::CreateRequest(const char* method, ISipUri* requestUri, ISipFromTo* fromTo,
                                ISipCallID* callId, IKorvaneRequest** request) {
  if (!request) return false;
  VRefPtr<ISipMessage> message;
  if (!Factory()->CreateSipMessage(&message) || message.IsNull()) {
    K_LOG(ERR, "CSipMessage: Couldn't create an ISipMessage!\n");
    return false;
  }
  message->put_MessageType(REQUEST);
  VRefPtr<ISipMethod> made;
  if (Factory()->CreateSipMethod(&made) && !made.IsNull()) {
    made->put_Name(method);
    message->put_SipMethod(made.Get());
  }
  message->put_FromTo(fromTo);
  message->put_CallID(callId);
  if (!message->get_Request(request) || !*request) {
    K_LOG(ERR, "CSipMessage: Couldn't get an IKorvaneRequest!\n");
    return false;
  }
  (*request)->put_RequestURI(requestUri);
  return true;
}

ISipUri* CSipMessage::CreateRequestUri(int method, ISipFromTo* fromTo) {
  if (!fromTo) return nullptr;
  ISipUri* uri = nullptr;
  bool made = method == ISipMethod::REGISTER ? fromTo->CreateDomainRequestURI(&uri)
                                             : fromTo->CreateRequestURI(&uri);
  if (made) return uri;
  if (uri) uri->Release();
  return nullptr;
}

bool CSipMessage::CreateRequest(const char* method, ISipFromTo* fromTo, ISipCallID* callId,
                                IKorvaneRequest** request) {
  VRefPtr<ISipMethod> made;
  if (!Factory()->CreateSipMethod(&made) || made.IsNull()) {
    K_LOG(ERR, "KorvaneApi: Couldn't create a SIP method!\n");
    return false;
  }
  made->put_Name(method);
  VRefPtr<ISipUri> uri(CreateRequestUri(made->c_enum(), fromTo), true);
  if (uri.IsNull()) return false;
  return CreateRequest(method, uri.Get(), fromTo, callId, request);
}

bool CreateRequest(int method, ISipUri* requestUri, ISipFromTo* fromTo, ISipCallID* callId,
                   IKorvaneRequest** request) {
  VRefPtr<ISipMethod> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipMethod(&made) || made.IsNull()) {
    K_LOG(ERR, "CreateSipMethod() fail");
    return false;
  }
  made->put_Name(method);
  if (!CSipMessage::CreateRequest(made->c_str(), requestUri, fromTo, callId, request)) {
    K_LOG(ERR, "CreateRequest() fail");
    return false;
  }
  return true;
}

ISipUri* CreateRequestUri(int method, ISipFromTo* fromTo) {
  ISipUri* uri = CSipMessage::CreateRequestUri(method, fromTo);
  if (!uri) K_LOG(ERR, "CreateRequestUri() fail");
  return uri;
}

// ---- from a request ----

bool CSipMessage::CreateResponse(int code, IKorvaneResponse** response) {
  SettleSipID();
  ASSERT_REQUEST();
  if (!response) return false;
  VRefPtr<ISipMessage> message;
  if (!Factory()->CreateSipMessage(&message) || message.IsNull()) return false;
  message->put_MessageType(RESPONSE);
  message->put_FromTo(m_pFromTo.Get());
  message->put_CallID(m_pCallID.Get());
  if (!message->get_Response(response) || !*response) return false;
  IKorvaneResponse* made = *response;
  made->put_StatusCode(code);
  made->put_SipMethod(_sipMethod.Get());
  made->put_CSeqNumber(m_nCSeq);
  if (!m_pEvent.IsNull()) made->put_Event(m_pEvent.Get());
  if (!m_pViaList.IsNull()) made->put_ViaList(m_pViaList.Get());
  if (!m_pRecordRouteList.IsNull()) made->put_RecordRouteList(m_pRecordRouteList.Get());
  StampIdentity(made);
  return true;
}

bool CSipMessage::CreateCancel(IKorvaneRequest** cancel) {
  SettleSipID();
  ASSERT_REQUEST();
  int method = _sipMethod.IsNull() ? ISipMethod::METHOD_UNKNOWN : _sipMethod->c_enum();
  if (method == ISipMethod::CANCEL || method == ISipMethod::ACK) {
    K_ASSERT_EXP(false, "nMethod != ISipMethod::CANCEL && nMethod != ISipMethod::ACK");
    return false;
  }
  if (!CreateRequest("CANCEL", m_pRequestURI.Get(), m_pFromTo.Get(), m_pCallID.Get(), cancel)) {
    return false;
  }
  IKorvaneRequest* made = *cancel;
  made->put_CSeqNumber(m_nCSeq);
  made->put_RequestURI(m_pRequestURI.Get());
  StampIdentity(made);
  if (!m_pRouteList.IsNull()) made->put_RouteList(m_pRouteList.Get());
  VString acceptContact = GetHeader(ISipHeader::ACCEPT_CONTACT);
  if (!acceptContact.IsEmpty()) {
    VRefPtr<ISipMessage> common = MessageOf(made);
    if (!common.IsNull())
      common->put_Header(ISipHeader::ACCEPT_CONTACT, acceptContact.GetConstData());
  }
  return true;
}

// What both copies carry over besides method, pair, Call-ID, Request-URI and Via list.
void CSipMessage::CopyRequestValues(IKorvaneRequest* target) {
  SettleSipID();
  if (!m_pCustomHeaderList.IsNull()) {
    VRefPtr<ISipMessage> common = MessageOf(target);
    if (!common.IsNull()) common->put_CustomHeaderList(m_pCustomHeaderList.Get());
  }
  if (!m_pContactList.IsNull()) target->put_ContactList(m_pContactList.Get());
  if (!m_pAuthorization.IsNull()) target->put_Authorization(m_pAuthorization.Get());
  if (!m_pProxyAuthorization.IsNull()) {
    target->put_ProxyAuthorization(m_pProxyAuthorization.Get());
  }
  target->put_CSeqNumber(m_nCSeq);
  if (!m_pEvent.IsNull()) target->put_Event(m_pEvent.Get());
  if (!m_pRecordRouteList.IsNull()) target->put_RecordRouteList(m_pRecordRouteList.Get());
  if (!m_pRouteList.IsNull()) target->put_RouteList(m_pRouteList.Get());
  if (!m_pContent.IsNull()) target->put_Content(m_pContent.Get());
  if (!m_pSupported.IsNull() && _sipMethod->c_enum() == ISipMethod::SUBSCRIBE) {
    target->put_Supported(m_pSupported.Get());
  }
  target->SetHostAddress(m_strHostAddress);
  target->SetHostPort(m_nHostPort);
  for (int list = 0; list < LIST_SIZE; ++list) {
    if (!m_pLists[list].IsNull()) target->put_List(list, m_pLists[list].Get());
  }
}

bool CSipMessage::CopyRequest(IKorvaneRequest** copy) {
  SettleSipID();
  ASSERT_REQUEST();
  if (_sipMethod.IsNull()) {
    K_LOG_MASK(ERR, 0x20000u, "_sipMethod is NULL");
    return false;
  }
  // An extension method (RFC 3261 section 7.1) is copied by its name like any other.
  if (!CreateRequest(_sipMethod->c_str(), m_pRequestURI.Get(), m_pFromTo.Get(), m_pCallID.Get(),
                     copy)) {
    return false;
  }
  if (!m_pViaList.IsNull()) (*copy)->put_ViaList(m_pViaList.Get());
  CopyRequestValues(*copy);
  return true;
}

bool CSipMessage::CopyRequest(IKorvaneRequest* target) {
  SettleSipID();
  ASSERT_REQUEST();
  if (!target) return false;
  if (_sipMethod.IsNull()) {
    K_LOG_MASK(ERR, 0x20000u, "_sipMethod is NULL");
    return false;
  }
  // An extension method (RFC 3261 section 7.1) is copied by its name like any other.
  VRefPtr<ISipMessage> common = MessageOf(target);
  if (!common.IsNull()) common->put_MessageType(REQUEST);
  VRefPtr<ISipMethod> method;
  if (Factory()->CreateSipMethod(&method) && !method.IsNull()) {
    method->put_Name(_sipMethod->c_str());
    if (!common.IsNull()) common->put_SipMethod(method.Get());
  }
  target->put_FromTo(m_pFromTo.Get());
  target->put_CallID(m_pCallID.Get());
  target->put_RequestURI(m_pRequestURI.Get());
  CopyRequestValues(target);
  return true;
}

bool CSipMessage::CreateReverseRequest(IKorvaneRequest** request) {
  SettleSipID();
  ASSERT_REQUEST();
  int method = _sipMethod.IsNull() ? ISipMethod::METHOD_UNKNOWN : _sipMethod->c_enum();
  bool reversible = method == ISipMethod::INVITE || method == ISipMethod::SUBSCRIBE ||
                    method == ISipMethod::MESSAGE || method == ISipMethod::REFER;
  VRefPtr<ISipFromTo> reverse;
  if (!reversible || m_pFromTo.IsNull() || !m_pFromTo->CreateReverse(&reverse) ||
      reverse.IsNull()) {
    K_ASSERT_EXP(false, "false");
    return false;
  }
  // The Request-URI comes from the reversed pair: the old From's URI.
  if (!CreateRequest(_sipMethod->c_str(), reverse.Get(), m_pCallID.Get(), request)) return false;
  VRefPtr<IRouteInfo> info;
  if (CreateRouteInfoFromRequest(&info) && !info.IsNull()) (*request)->put_RouteInfo(info.Get());
  return true;
}

bool CSipMessage::CreateRoutedSubRequest(const char* method, IKorvaneRequest** request) {
  SettleSipID();
  ASSERT_REQUEST();
  if (!method) return false;
  K_ASSERT_EXP2(strcmp(method, "CANCEL") != 0, "V_STRCMP(szNewMethod, QSIP_METHOD_CANCEL) != 0",
                "strcmp(szNewMethod, \"CANCEL\") != 0");
  int own = _sipMethod.IsNull() ? ISipMethod::METHOD_UNKNOWN : _sipMethod->c_enum();
  bool allowed = (own == ISipMethod::INVITE && strcmp(method, "INVITE") != 0 &&
                  strcmp(method, "CANCEL") != 0) ||
                 own == ISipMethod::REFER;
  if (!allowed) {
    K_ASSERT_EXP(false, "false");
    return false;
  }
  if (!CreateRequest(method, m_pRequestURI.Get(), m_pFromTo.Get(), m_pCallID.Get(), request)) {
    return false;
  }
  IKorvaneRequest* made = *request;
  made->put_CSeqNumber(m_nCSeq);
  if (!m_pRouteList.IsNull()) made->put_RouteList(m_pRouteList.Get());
  StampIdentity(made);
  return true;
}

// ---- from a response ----

bool CSipMessage::CreateAckFromError(ISipUri* requestUri, IKorvaneRequest** ack) {
  SettleSipID();
  ASSERT_RESPONSE();
  K_ASSERT_EXP2(get_StatusCode() >= 300 && requestUri != nullptr,
                "QSIP_RCLASS_ERROR(m_pStatusCode->c_enum()) && pRequestURI != NULL",
                "( (m_pStatusCode->c_enum()) >= 300 ) && pRequestURI != __null");
  if (!CreateRequest("ACK", requestUri, m_pFromTo.Get(), m_pCallID.Get(), ack)) return false;
  (*ack)->put_CSeqNumber(m_nCSeq);
  StampIdentity(*ack);
  return true;
}

bool CSipMessage::CreateRequestFromOk(int method, IKorvaneRequest** request) {
  SettleSipID();
  ASSERT_RESPONSE();
  int code = get_StatusCode();
  K_ASSERT_EXP2(code >= 200 && code < 300, "QSIP_RCLASS_2xx(m_pStatusCode->c_enum())",
                "( (m_pStatusCode->c_enum()) >= 200 && (m_pStatusCode->c_enum()) < 300)");
  K_ASSERT_EXP(!_sipMethod.IsNull() && _sipMethod->c_enum() == ISipMethod::INVITE,
               "_sipMethod->c_enum() == ISipMethod::INVITE");
  K_ASSERT_EXP(method == ISipMethod::ACK || method == ISipMethod::BYE,
               "nMethod == ISipMethod::ACK || nMethod == ISipMethod::BYE");
  VRefPtr<ISipContact> contact;
  if (!get_Contact(&contact) || contact.IsNull()) return false;
  VRefPtr<ISipMethod> made;
  if (!Factory()->CreateSipMethod(&made) || made.IsNull()) {
    K_LOG(ERR, "KorvaneApi: Couldn't create a SIP method!\n");
    return false;
  }
  made->put_Name(method);
  VRefPtr<ISipUri> uri;
  if (!contact->get_Uri(&uri) || uri.IsNull()) return false;
  if (!CreateRequest(made->c_str(), uri.Get(), m_pFromTo.Get(), m_pCallID.Get(), request)) {
    return false;
  }
  (*request)->put_CSeqNumber(method == ISipMethod::BYE ? m_nCSeq + 1 : m_nCSeq);
  StampIdentity(*request);
  return true;
}

bool CSipMessage::CopyResponseTo(ISipMessage* target) {
  SettleSipID();
  if (!_sipMethod.IsNull() && _sipMethod->c_enum() == ISipMethod::ACK) {
    K_ASSERT_EXP(false, "false");
    return false;
  }
  if (!target) return false;
  target->put_MessageType(RESPONSE);
  target->put_FromTo(m_pFromTo.Get());
  target->put_CallID(m_pCallID.Get());
  VRefPtr<IKorvaneResponse> response;
  if (!target->get_Response(&response) || response.IsNull()) return false;
  int code = 0;
  if (get_StatusCode(&code)) response->put_StatusCode(code);
  response->put_SipMethod(_sipMethod.Get());
  response->put_CSeqNumber(m_nCSeq);
  if (!m_pEvent.IsNull()) response->put_Event(m_pEvent.Get());
  if (!m_pViaList.IsNull()) response->put_ViaList(m_pViaList.Get());
  if (!m_pRecordRouteList.IsNull()) response->put_RecordRouteList(m_pRecordRouteList.Get());
  StampIdentity(response.Get());
  return true;
}

// ---- route information ----

bool CSipMessage::CreateRouteInfo(bool fromRequest, IRouteInfo** info) {
  SettleSipID();
  if (!EnsureOutArgValid(info)) return false;
  VRefPtr<IRouteInfo> made;
  if (!Factory()->CreateRouteInfo(&made) || made.IsNull()) return false;
  VRefPtr<ISipContact> contact;
  if (m_pContactList.IsNull() || !m_pContactList->get_ContactAt(0, &contact) || contact.IsNull()) {
    return false;
  }
  VRefPtr<ISipUri> uri;
  if (!contact->get_Uri(&uri) || uri.IsNull()) return false;
  made->put_ContactUri(uri.Get());
  if (!m_pRecordRouteList.IsNull()) {
    if (fromRequest) {
      made->SetRecordRouteFromRequest(m_pRecordRouteList.Get());
    } else {
      made->SetRecordRouteFromResponse(m_pRecordRouteList.Get());
    }
  }
  *info = made.Detach();
  return true;
}

bool CSipMessage::CreateRouteInfoFromRequest(IRouteInfo** info) {
  ASSERT_REQUEST();
  return CreateRouteInfo(true, info);
}

bool CSipMessage::CreateRouteInfoFromResponse(IRouteInfo** info) {
  ASSERT_RESPONSE();
  return CreateRouteInfo(false, info);
}

bool CSipMessage::put_RouteInfo(IRouteInfo* info) {
  SettleSipID();
  if (!_sipMethod.IsNull() && _sipMethod->c_enum() == ISipMethod::REGISTER) return false;
  if (!info) return false;
  VRefPtr<ISipUri> uri;
  if (info->get_RequestURI(&uri) && !uri.IsNull()) m_pRequestURI = uri;
  m_pRouteList = nullptr;
  if (info->IsRecordRoute()) {
    VRefPtr<ISipRouteList> routes;
    if (info->CreateRouteList(&routes) && !routes.IsNull() && !routes->IsEmpty()) {
      m_pRouteList = routes;
    }
  }
  return true;
}

// ---- Contact ----

bool CSipMessage::put_ClientContact(VString user, IVSockAddr* address) {
  SettleSipID();
  m_pContactList = nullptr;
  if (!Factory()->CreateSipContactList(&m_pContactList) || m_pContactList.IsNull()) return false;
  VRefPtr<ISipContact> contact;
  if (!Factory()->CreateSipContact(&contact) || contact.IsNull()) return true;
  VRefPtr<ISipUri> uri;
  if (!Factory()->CreateSipUri(&uri) || uri.IsNull()) return false;
  uri->put_User(user);
  uri->put_Address(address);
  contact->put_Uri(uri.Get());
  m_pContactList->put_Contact(contact.Get());
  return true;
}

bool CSipMessage::put_ClientContact(IVSockAddr* address) {
  SettleSipID();
  VString user;
  VRefPtr<ISipNameAddress> from;
  if (!m_pFromTo.IsNull() && m_pFromTo->get_From(&from) && !from.IsNull()) {
    ISipUri* uri = from->GetUri();
    if (!uri) return true;  // a From without a URI leaves the Contact alone
    user = uri->get_User();
  }
  return put_ClientContact(user, address);
}

bool CSipMessage::put_ServerContact(VString user, IVSockAddr* address) {
  SettleSipID();
  return put_ClientContact(user, address);
}
