// What a dialog does to a request or response it sends: the Call-ID, From/To with the local
// tag, the CSeq number, the Request-URI and the Route entries from the dialog state (RFC 3261
// 12.2.1.1), and the dialog state moved by the responses it sends.
#include "InviteClientTransaction.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "SipDialog.h"
#include "SipLog.h"
#include "SipStack.h"

namespace {

IKorvaneFactory* Korvane() { return IKorvaneFactory::GetKorvaneFactory(); }

bool HasRoutes(IKorvaneRequest* request) {
  VRefPtr<ISipRouteList> routes;
  return request->get_RouteList(&routes) && !routes.IsNull() && routes->GetSize() > 0;
}

// A request carries From/To with a From name-address and a To URI.
bool HasFullFromTo(IKorvaneRequest* request) {
  VRefPtr<ISipFromTo> fromTo;
  VRefPtr<ISipNameAddress> from;
  VRefPtr<ISipUri> to;
  return request->get_FromTo(&fromTo) && !fromTo.IsNull() && fromTo->get_From(&from) &&
         !from.IsNull() && fromTo->get_To(&to) && !to.IsNull();
}

// RFC 3261 19.1.1: "lr" is a URI parameter of the route's URI. Read from the parameter
// itself, so no header text has to be written out into a buffer first.
bool IsLooseRoute(ISipUri* uri) {
  VRefPtr<ISipUriParamList> params;
  VRefPtr<ISipUriParam> lr;
  return uri && uri->get_SipUriParamList(&params) && !params.IsNull() &&
         params->FindElement("lr", &lr);
}

}  // namespace

bool SipDialog::PutNextHop(IKorvaneRequest* pRequest, ISipUri* pNextHop, const char* listFail,
                           const char* routeFail, const char* uriFail, ISipRouteList** ppMade) {
  if (!pNextHop) return true;
  VRefPtr<ISipRouteList> list;
  VRefPtr<ISipRoute> route;
  if (!Korvane()->CreateSipRouteList(&list) || list.IsNull()) {
    SIP_LOG(ERR, "%s", listFail);
    return false;
  }
  if (!Korvane()->CreateSipRoute(&route) || route.IsNull()) {
    SIP_LOG(ERR, "%s", routeFail);
    return false;
  }
  if (!route->put_Uri(pNextHop)) {
    SIP_LOG(ERR, "%s", uriFail);
    return false;
  }
  list->put_Route(route.Get());
  pRequest->put_RouteList(list.Get());
  if (ppMade) *ppMade = list.Detach();
  return true;
}

bool SipDialog::SendRequest(IKorvaneRequest* pRequest, ISipUri* pNextHop) {
  SIP_CHECK_VALUE_RET(pRequest != nullptr, "pRequest != NULL", pRequest, false);
  ISipMethod* method = pRequest->get_SipMethod();
  if (!method) {
    SIP_LOG(ERR, "fail to pRequest->get_Method");
    return false;
  }
  SipStack* stack = Stack();
  if (!stack) {
    SIP_LOG(ERR, "SIP Stack is NULL");
    return false;
  }
  int number = method->c_enum();
  SIP_LOG(VERBOSE, "SendRequest(METHOD = %d)", number);
  bool done = true;
  switch (_state) {
    case DIALOG_INIT:
      done = CompleteInit(pRequest, number, pNextHop, stack);
      break;
    case DIALOG_TRYING:
    case DIALOG_EARLY:
      done = CompleteEarly(pRequest, number, pNextHop);
      break;
    case DIALOG_CONFIRMED:
      done = CompleteConfirmed(pRequest, number, pNextHop);
      break;
    case DIALOG_TERMINATED:
      done = CompleteTerminated(pRequest, number, pNextHop);
      break;
    default:
      break;
  }
  if (!done || !ApplyRouteSet(pRequest)) return false;
  if (number == ISipMethod::CANCEL) KeepInviteVia(pRequest);
  if (_state != DIALOG_CONFIRMED && (number == ISipMethod::ACK || number == ISipMethod::CANCEL) &&
      !_initRouteList.IsNull()) {
    pRequest->put_RouteList(_initRouteList.Get());
  }
  SIP_LOG(VERBOSE, "pStack->SendRequest(pRequest) is starting");
  if (!stack->SendRequest(pRequest)) {
    SIP_LOG(ERR, "!pStack->SendRequest(pRequest)");
    return false;
  }
  return true;
}

void SipDialog::KeepInviteVia(IKorvaneRequest* cancel) {
  // A CANCEL goes with the top Via of the INVITE it cancels (RFC 3261 9.1).
  uint32_t cseq = cancel->get_CSeqNumber();
  for (uint32_t i = 0; i < _ictList.Size(); ++i) {
    VRefPtr<IKorvaneRequest> invite;
    VRefPtr<ISipVia> via;
    if (_ictList[i]->GetInvite(&invite) && !invite.IsNull() &&
        invite->get_CSeqNumber() == cseq && invite->get_LastVia(&via) && !via.IsNull()) {
      cancel->put_TransactionVia(via.Get());
      return;
    }
  }
}

bool SipDialog::CompleteInit(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop,
                             SipStack* stack) {
  VRefPtr<ISipCallID> callId;
  if (pRequest->get_CallID(&callId) && !callId.IsNull()) {
    SetCallID(callId.Get());
  } else if (!_callID.IsNull()) {
    pRequest->put_CallID(_callID.Get());
  } else {
    if (!stack->CreateCallID(&callId) || callId.IsNull()) {
      SIP_LOG(ERR, "fail to pStack->CreateCallID");
      return false;
    }
    SetCallID(callId.Get());
    pRequest->put_CallID(callId.Get());
  }
  VRefPtr<ISipFromTo> fromTo;
  VRefPtr<ISipNameAddress> from;
  VRefPtr<ISipUri> to;
  if (!pRequest->get_FromTo(&fromTo) || fromTo.IsNull()) {
    SIP_LOG(ERR, "fail to pRequest->get_FromTo");
    return false;
  }
  if (!fromTo->get_From(&from) || from.IsNull()) {
    SIP_LOG(ERR, "No from header in message!");
    return false;
  }
  if (!fromTo->get_To(&to) || to.IsNull()) {
    SIP_LOG(ERR, "No To header in message!");
    return false;
  }
  VRefPtr<ISipTag> tag;
  if (fromTo->get_ClientTag(&tag) && !tag.IsNull() && !tag->GetTag().IsEmpty()) {
    _localTag = tag;
  } else {
    if (_localTag.IsNull()) {
      SIP_LOG(VERBOSE, "Client tag is NULL. New tag's creating");
      if (!CreateLocalTag()) {
        SIP_LOG(ERR, "CreateLocalTag Fail");
        return false;
      }
    }
    fromTo->put_ClientTag(_localTag.Get());
  }
  _fromTo = fromTo;
  uint32_t cseq = pRequest->get_CSeqNumber();
  if (cseq == 0) cseq = 1;
  if (_localCSeq == 0) {
    _localCSeq = cseq;
  } else {
    cseq = ++_localCSeq;
  }
  pRequest->put_CSeqNumber(cseq);
  if (method == ISipMethod::SUBSCRIBE) {
    VRefPtr<ISipUri> uri;
    if (!pRequest->get_RequestURI(&uri) || uri.IsNull()) {
      SIP_LOG(ERR, "fail get_RequestURI");
      return false;
    }
    _remoteTarget = uri;
  }
  if (pNextHop) {
    VRefPtr<ISipRouteList> hop;
    if (!PutNextHop(pRequest, pNextHop, "fail KorvaneGetRefObject, pRouteList",
                    "fail KorvaneGetRefObject, pRoute", "fail put_Uri", &hop)) {
      return false;
    }
    _initRouteList = hop;
    return true;
  }
  VRefPtr<ISipRouteList> routes;
  if (pRequest->get_RouteList(&routes) && !routes.IsNull() && routes->GetSize() > 0) {
    _initRouteList = routes;
  } else if (!_initRouteList.IsNull()) {
    pRequest->put_RouteList(_initRouteList.Get());
  } else {
    SetInitRouteList(nullptr);
  }
  return true;
}

bool SipDialog::CompleteEarly(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop) {
  if (_callID.IsNull()) {
    SIP_LOG(ERR, "GetCallID");
    return false;
  }
  pRequest->put_CallID(_callID.Get());
  if (!HasFullFromTo(pRequest)) {
    if (_fromTo.IsNull()) {
      SIP_LOG(ERR, "fail GetFromTo");
      return false;
    }
    pRequest->put_FromTo(_fromTo.Get());
  }
  uint32_t cseq = _localCSeq;
  if (method != ISipMethod::ACK && method != ISipMethod::CANCEL) ++cseq;
  if (pRequest->get_CSeqNumber() == 0) pRequest->put_CSeqNumber(cseq);
  _localCSeq = cseq;
  if (!PutNextHop(pRequest, pNextHop, "KorvaneGetRefObject(IID_ISipRouteList, (void**)&pRouteList",
                  "CreateSipRoute Fail", "put_Uri Fail", nullptr)) {
    return false;
  }
  VRefPtr<ISipUri> uri;
  if (!pRequest->get_RequestURI(&uri) || uri.IsNull()) {
    if (_remoteTarget.IsNull()) {
      SIP_LOG(ERR, "GetRemoteTarget Fail");
      return false;
    }
    if (!pRequest->put_RequestURI(_remoteTarget.Get())) {
      SIP_LOG(ERR, "put_RequestURI Fail");
      return false;
    }
  }
  return true;
}

bool SipDialog::CompleteConfirmed(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop) {
  if (_callID.IsNull()) {
    SIP_LOG(ERR, "GetCallID Fail");
    return false;
  }
  pRequest->put_CallID(_callID.Get());
  VRefPtr<ISipFromTo> fromTo;
  if (method == ISipMethod::REGISTER) {
    VRefPtr<ISipNameAddress> from;
    VRefPtr<ISipUri> to;
    if (!pRequest->get_FromTo(&fromTo) || fromTo.IsNull()) {
      SIP_LOG(ERR, "get_FromTo Fail");
      return false;
    }
    if (!fromTo->get_From(&from) || from.IsNull() || !fromTo->get_To(&to) || to.IsNull()) {
      SIP_LOG(ERR, "get_From Fail");
      return false;
    }
    if (_localTag.IsNull()) {
      SIP_LOG(ERR, "_localTag is NULL");
      return false;
    }
    fromTo->put_ClientTag(_localTag.Get());
  } else {
    if (_fromTo.IsNull() || !pRequest->get_FromTo(&fromTo) || fromTo.IsNull()) {
      SIP_LOG(ERR, "GetFromTo Fail");
      return false;
    }
    VRefPtr<ISipNameAddress> from;
    VRefPtr<ISipUri> to;
    if (fromTo->get_From(&from) && !from.IsNull()) _fromTo->put_From(from.Get());
    if (fromTo->get_To(&to) && !to.IsNull()) {
      VRefPtr<ISipNameAddress> address;
      if (!Korvane()->CreateSipNameAddress(&address) || address.IsNull()) {
        SIP_LOG(ERR, "CreateSipNameAddress Fail");
        return false;
      }
      address->SetUri(to.Get());
      _fromTo->put_To(address.Get());
    }
    pRequest->put_FromTo(_fromTo.Get());
  }
  uint32_t cseq = _localCSeq;
  if (method != ISipMethod::ACK && method != ISipMethod::CANCEL) {
    ++cseq;
    pRequest->put_CSeqNumber(cseq);
  }
  _localCSeq = cseq;
  if (method == ISipMethod::REGISTER) {
    if (!PutNextHop(pRequest, pNextHop, "CreateSipRouteList Fail", "CreateSipRoute Fail",
                    "put_Uri Fail", nullptr)) {
      return false;
    }
  } else if (!_remoteTarget.IsNull()) {
    pRequest->put_RequestURI(_remoteTarget.Get());
  }
  return true;
}

bool SipDialog::CompleteTerminated(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop) {
  if (_callID.IsNull()) {
    SIP_LOG(ERR, "GetCallID Fail");
    return false;
  }
  pRequest->put_CallID(_callID.Get());
  if (_fromTo.IsNull()) {
    SIP_LOG(ERR, "GetFromTo Fail");
    return false;
  }
  pRequest->put_FromTo(_fromTo.Get());
  if (method == ISipMethod::ACK) {
    if (!_initRouteList.IsNull()) pRequest->put_RouteList(_initRouteList.Get());
  } else {
    uint32_t cseq = _localCSeq;
    if (method != ISipMethod::CANCEL) ++cseq;
    pRequest->put_CSeqNumber(cseq);
    _localCSeq = cseq;
  }
  return PutNextHop(pRequest, pNextHop, "CreateSipRouteList Fail", "CreateSipRoute Fail",
                    "put_Uri Fail", nullptr);
}

bool SipDialog::GetInDialogRequestUri(VString* out) const {
  if (!out) return false;
  VRefPtr<ISipUri> next = _remoteTarget;
  VRefPtr<ISipRoute> first;
  VRefPtr<ISipUri> firstUri;
  if (!_routeList.IsNull() && _routeList->GetSize() > 0 && _routeList->get_Route(0, &first) &&
      !first.IsNull() && first->get_Uri(&firstUri) && !firstUri.IsNull() &&
      !IsLooseRoute(firstUri.Get())) {
    next = firstUri;
  }
  VRefPtr<ISipUri> request;
  if (next.IsNull() || !next->Copy(ISipUri::URI_REQUEST, &request) || request.IsNull()) return false;
  *out = request->Encode(0);
  return !out->IsEmpty();
}

bool SipDialog::ApplyRouteSet(IKorvaneRequest* pRequest) {
  VRefPtr<ISipUri> requestUri;
  if (!pRequest->get_RequestURI(&requestUri) || requestUri.IsNull()) {
    SIP_LOG(ERR, "get_RequestURI Fail");
    return false;
  }
  if (HasRoutes(pRequest) || _routeList.IsNull() || _routeList->GetSize() == 0) return true;
  VRefPtr<ISipRoute> first;
  VRefPtr<ISipUri> firstUri;
  if (!_routeList->get_Route(0, &first) || first.IsNull() || !first->get_Uri(&firstUri) ||
      firstUri.IsNull()) {
    SIP_LOG(ERR, "get_Route Fail");
    return false;
  }
  if (IsLooseRoute(firstUri.Get())) {
    pRequest->put_RouteList(_routeList.Get());
    return true;
  }
  // Strict: the first route is the Request-URI (without what a Request-URI may not carry),
  // the rest of the route set and then the Request-URI the Route (RFC 3261 12.2.1.1).
  VRefPtr<ISipUri> nextUri;
  if (!firstUri->Copy(ISipUri::URI_REQUEST, &nextUri) || nextUri.IsNull()) {
    SIP_LOG(ERR, "get_Route Fail");
    return false;
  }
  VRefPtr<ISipRouteList> routes;
  if (!Korvane()->CreateSipRouteList(&routes) || routes.IsNull()) {
    SIP_LOG(ERR, "CreateSipRouteList Fail");
    return false;
  }
  for (unsigned i = 1; i < _routeList->GetSize(); ++i) {
    VRefPtr<ISipRoute> route;
    if (!_routeList->get_Route(i, &route) || route.IsNull()) {
      SIP_LOG(ERR, "get_Route Fail");
      return false;
    }
    routes->put_Route(route.Get());
  }
  VRefPtr<ISipRoute> last;
  if (!Korvane()->CreateSipRoute(&last) || last.IsNull() || !last->put_Uri(requestUri.Get())) {
    SIP_LOG(ERR, "CreateSipRoute Fail");
    return false;
  }
  routes->put_Route(last.Get());
  pRequest->put_RequestURI(nextUri.Get());
  pRequest->put_RouteList(routes.Get());
  return true;
}

bool SipDialog::SendResponse(IKorvaneResponse* pResponse) {
  SIP_CHECK_VALUE_RET(pResponse != nullptr, "pResponse != NULL", pResponse, false);
  int code = pResponse->get_StatusCode();
  ISipMethod* method = pResponse->get_SipMethod();
  SIP_LOG(DBG, "SendResponse(METHOD = %d, CODE = %d)",
          method ? method->c_enum() : ISipMethod::METHOD_UNKNOWN, code);
  SipStack* stack = Stack();
  if (!stack) {
    SIP_LOG(ERR, "SIP Stack is NULL");
    return false;
  }
  if (_state == DIALOG_INIT || _state == DIALOG_TRYING || _state == DIALOG_EARLY) {
    if (code == 180 || code == 183 || code >= 200) {
      VRefPtr<ISipFromTo> fromTo, reverse;
      if (!pResponse->get_FromTo(&fromTo) || fromTo.IsNull()) {
        SIP_LOG(ERR, "get_FromTo Fail");
        return false;
      }
      VRefPtr<ISipTag> toTag;
      if (!fromTo->get_ServerTag(&toTag) || toTag.IsNull() || toTag->GetTag().IsEmpty()) {
        SIP_LOG(VERBOSE, "Server tag is NULL. New tag's creating");
        if (!CreateLocalTag()) {
          SIP_LOG(ERR, "CreateLocalTag Fail");
          return false;
        }
        fromTo->put_ServerTag(_localTag.Get());
      }
      if (!fromTo->CreateReverse(&reverse) || reverse.IsNull()) {
        SIP_LOG(ERR, "CreateReverse Fail");
        return false;
      }
      _fromTo = reverse;
    }
    // RFC 3261 12.1: while a call is not yet answered only the INVITE's responses move the
    // dialog; the 200 to a PRACK, UPDATE or CANCEL leaves it early (a 481 to a stranger's
    // CANCEL too, 9.2), though it takes the dialog's To tag.
    bool invite = method && method->c_enum() == ISipMethod::INVITE;
    bool ofInvite = _state == DIALOG_EARLY || _istList.Size() > 0 || _ictList.Size() > 0;
    if (invite || !ofInvite) {
      if (code == 100) {
        _state = DIALOG_TRYING;
      } else if (code > 100 && code < 200) {
        _state = DIALOG_EARLY;
      } else if (code >= 200 && code < 300) {
        _state = DIALOG_CONFIRMED;
      } else if (code >= 300 && invite) {
        _state = DIALOG_TERMINATED;
      }
    }
  }
  if (!stack->SendResponse(pResponse)) {
    SIP_LOG(ERR, "SendResponse Fail");
    return false;
  }
  return true;
}
