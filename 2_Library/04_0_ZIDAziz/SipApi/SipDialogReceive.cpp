// What a dialog learns from a received request or response (RFC 3261 12.1, 12.2.2) and how
// the message reaches its transaction; the transport's reports about sent messages reach
// their transaction the same way.
#include <stdio.h>

#include "InviteClientTransaction.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipVia.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "QH_System.h"
#include "SipDialog.h"
#include "SipLog.h"

namespace {

// RFC 3261 17.2.3: the branch begins with the cookie; elsewhere in it, it is an RFC 2543 id.
bool HasCookie(ISipVia* via) { return via->get_Branch().Find("z9hG4bK") == 0; }

// A To tag that is present but empty counts as missing, so LearnFromResponse treats both cases
// alike.
bool HasToTag(IKorvaneResponse* response) {
  VRefPtr<ISipTag> tag;
  return response->get_ServerTag(&tag) && !tag.IsNull() && !tag->GetTag().IsEmpty();
}

// The URI of a message's Contact: false only when there is a Contact whose URI cannot be read.
template <class M>
bool ContactUri(M* message, ISipUri** uri) {
  // A message without Contact gives true and leaves uri untouched, so callers test two things:
  // false means an unreadable Contact, and true with a null uri means there is nothing to learn.
  VRefPtr<ISipContact> contact;
  if (!message->get_Contact(&contact) || contact.IsNull()) return true;
  return contact->get_Uri(uri) && *uri;
}

}  // namespace

// Works in two steps: first the dialog fields are updated according to _state, then the method and
// the top Via pick the transaction. An early return in the first step keeps the request from any
// transaction. _state itself is not moved here, so while it stays INIT or TRYING a further request
// is learned from in the same way as the first.
void SipDialog::ReceiveRequest(IKorvaneRequest* pRequest) {
  SIP_CHECK_VALUE(pRequest != nullptr, "pRequest != NULL", pRequest, );
  ISipMethod* sipMethod = pRequest->get_SipMethod();
  if (!sipMethod) {
    SIP_LOG(ERR, "get_Method() Fail");
    return;
  }
  int method = sipMethod->c_enum();
  SIP_LOG(VERBOSE, "ReceiveRequest(METHOD = %d)", method);
  if (_state == DIALOG_INIT || _state == DIALOG_TRYING) {
    // The Call-ID is taken only when the dialog has none; one set earlier is kept.
    if (_callID.IsNull()) {
      VRefPtr<ISipCallID> callId;
      if (!pRequest->get_CallID(&callId) || callId.IsNull()) {
        SIP_LOG(ERR, "get_CallID() Fail");
        return;
      }
      SetCallID(callId.Get());
    }
    VRefPtr<ISipFromTo> fromTo, reverse;
    if (!pRequest->get_FromTo(&fromTo) || fromTo.IsNull()) {
      SIP_LOG(ERR, "get_FromTo() Fail");
      return;
    }
    // In a received request From names the peer. The dialog keeps the pair as seen from this side,
    // so it is turned round before it is stored.
    if (!fromTo->CreateReverse(&reverse) || reverse.IsNull()) {
      SIP_LOG(ERR, "CreateReverse() Fail");
      return;
    }
    _fromTo = reverse;
    // The first request sets the baseline without a comparison; later requests are measured
    // against this number.
    _remoteCSeq = pRequest->get_CSeqNumber();
    VRefPtr<ISipUri> target;
    if (!ContactUri(pRequest, &target)) {
      SIP_LOG(ERR, "get_Uri() Fail");
      return;
    }
    // Without a Contact the earlier remote target stays in force.
    if (!target.IsNull()) _remoteTarget = target;
    VRefPtr<ISipRecordRouteList> recordRoute;
    if (pRequest->get_RecordRouteList(&recordRoute) && !recordRoute.IsNull()) {
      // RFC 3261 12.1.1: the UAS keeps the Record-Route order.
      VRefPtr<ISipRouteList> routes;
      if (!recordRoute->CreateRouteList(&routes) || routes.IsNull()) {
        SIP_LOG(ERR, "CreateRouteList() Fail");
        return;
      }
      _routeList = routes;
    } else {
      // No Record-Route means no proxy asked to stay on the path, so the learned route set and the
      // preset initial one are both dropped.
      _routeList = nullptr;
      SetInitRouteList(nullptr);
    }
    VRefPtr<ISipUri> requestUri;
    if (pRequest->get_RequestURI(&requestUri) && !requestUri.IsNull()) _requestUri = requestUri;
    SIP_LOG(VERBOSE, "End of if (state==DIALOG_INIT)");
  } else {
    // ACK and CANCEL carry the CSeq number of their INVITE, so they are neither compared nor
    // stored. After INVITE 5 and UPDATE 6, _remoteCSeq is 6, and an ACK with 5 must still pass.
    if (method != ISipMethod::ACK && method != ISipMethod::CANCEL) {
      // RFC 3261 12.2.2: a CSeq below the last one accepted is out of order.
      if (pRequest->get_CSeqNumber() < _remoteCSeq) {
        // With _remoteCSeq at 7, a request with 6 is refused here, before it can change the remote
        // target or open a transaction. One with 7 passes, because a retransmission must reach its
        // transaction, and one with 9 passes too, since gaps are allowed.
        RefuseLowCSeq(pRequest, method);
        return;
      }
      _remoteCSeq = pRequest->get_CSeqNumber();
    }
    // Inside a running dialog only these two methods refresh the remote target. The From/To pair
    // and the route set stay as they were when the dialog was set up.
    if (method == ISipMethod::INVITE || method == ISipMethod::UPDATE) {
      VRefPtr<ISipUri> target;
      if (!ContactUri(pRequest, &target)) {
        SIP_LOG(ERR, "get_Uri() Fail");
        return;
      }
      if (!target.IsNull()) _remoteTarget = target;
    }
    SIP_LOG(DBG, "End of if (state!=DIALOG_INIT)");
  }
  VRefPtr<ISipVia> via;
  if (!pRequest->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia() Fail");
    return;
  }
  // Decides how the transaction is looked up: with the cookie the branch identifies it, without it
  // the whole request has to be compared.
  bool cookie = HasCookie(via.Get());
  if (method == ISipMethod::INVITE) {
    ReceiveInviteRequest(pRequest, via.Get(), cookie);
  } else if (method == ISipMethod::ACK) {
    // False is not always a failure: an ACK consumed by the INVITE transaction returns it too. It
    // only skips the closing trace line.
    if (!ReceiveAckRequest(pRequest, via.Get(), cookie)) return;
  } else if (method == ISipMethod::INFO) {
    ReceiveOtherRequest(pRequest, method, via.Get(), cookie, "nMethod == ISipMethod::INFO");
  } else {
    ReceiveOtherRequest(pRequest, method, via.Get(), cookie, "pTransaction->ReceiveRequest()");
  }
  SIP_LOG(VERBOSE, "return SipDialog::ReceiveRequest()");
}

void SipDialog::ReceiveInviteRequest(IKorvaneRequest* pRequest, ISipVia* pVia, bool cookie) {
  VRefPtr<InviteServerTransaction> transaction;
  // A retransmitted INVITE finds its listed transaction and is handed to that one; a new
  // transaction is made only when the lookup fails.
  bool found = cookie ? GetTransaction(pVia, &transaction) : GetTransaction(pRequest, &transaction);
  if (!found && !CreateTransaction(&transaction)) {
    SIP_LOG(ERR, "CreateTransaction() Fail");
    return;
  }
  SIP_LOG(VERBOSE, "pTransaction->ReceiveInvite()");
  transaction->ReceiveInvite(pRequest);
}

bool SipDialog::ReceiveAckRequest(IKorvaneRequest* pRequest, ISipVia* pVia, bool cookie) {
  VRefPtr<InviteServerTransaction> transaction;
  // The ACK of an error response repeats the branch of the INVITE and is found here. The ACK of a
  // 2xx has a branch of its own, so with the cookie it normally finds nothing and goes on to the
  // non-INVITE part below.
  bool found = cookie ? GetTransaction(pVia, &transaction) : GetTransaction(pRequest, &transaction);
  if (found) {
    VRefPtr<IKorvaneResponse> response;
    if (!transaction->GetResponse(&response) || response.IsNull()) {
      SIP_LOG(ERR, "pTransaction->GetResponse() Fail");
      return false;
    }
    int code = response->get_StatusCode();
    if (code < 200 || code > 299) {
      // The ACK of an error response ends the INVITE server transaction (RFC 3261 17.2.1):
      // the usage hears it once, when the transaction takes it.
      VRefPtr<SipDialog> self(this);
      // The state is read before ReceiveAck, which may change it. An ACK that finds the
      // transaction in another state raises no event.
      bool first = transaction->GetState() == TS_COMPLETED;
      transaction->ReceiveAck(pRequest);
      // The transaction leaves the list before the event is raised. The local references keep both
      // it and the dialog alive until the event has returned, even if these were the last ones.
      ReleaseTransaction(transaction.Get());
      if (first) OnErrorResponseAcked(transaction.Get());
      return false;
    }
  }
  // The ACK of a 2xx is a request of its own (RFC 3261 13.3.1.4).
  VRefPtr<NonInviteServerTransaction> transaction2;
  // A repeated ACK of the same 2xx finds the transaction made for the first one instead of opening
  // another.
  bool found2 = cookie ? GetTransaction(ISipMethod::ACK, pVia, &transaction2)
                       : GetTransaction(pRequest, &transaction2);
  if (!found2 && !CreateTransaction(&transaction2)) {
    SIP_LOG(ERR, "CreateTransaction() Fail!");
    return false;
  }
  SIP_LOG(DBG, "pTransaction2->ReceiveRequest()");
  transaction2->ReceiveRequest(pRequest);
  SIP_LOG(DBG, "End of if (method==ACK)");
  return true;
}

void SipDialog::ReceiveOtherRequest(IKorvaneRequest* pRequest, int method, ISipVia* pVia,
                                    bool cookie, const char* handOver) {
  VRefPtr<NonInviteServerTransaction> transaction;
  // The method is part of the lookup because a CANCEL carries the same branch as the request it
  // cancels.
  bool found = cookie ? GetTransaction(method, pVia, &transaction)
                      : GetTransaction(pRequest, &transaction);
  if (!found && !CreateTransaction(&transaction)) {
    SIP_LOG(ERR, "CreateTransaction() Fail");
    return;
  }
  SIP_LOG(DBG, "%s", handOver);
  transaction->ReceiveRequest(pRequest);
}

bool SipDialog::RefuseMerged(IKorvaneRequest* pRequest) {
  SIP_CHECK_VALUE_RET(pRequest != nullptr, "pRequest != NULL", pRequest, false);
  ISipMethod* sipMethod = pRequest->get_SipMethod();
  VRefPtr<ISipTag> toTag, fromTag;
  VRefPtr<ISipVia> via;
  // False means "not merged" and also covers requests that cannot be judged. A To tag means the
  // request belongs to an existing dialog, so it cannot be a merged one.
  if (!sipMethod || (pRequest->get_ServerTag(&toTag) && !toTag.IsNull()) ||
      !pRequest->get_LastVia(&via) || via.IsNull()) {
    return false;
  }
  int method = sipMethod->c_enum();
  // An ACK is never answered, and a CANCEL shares CSeq number and From tag with its INVITE by
  // design, so neither is tested.
  if (method == ISipMethod::ACK || method == ISipMethod::CANCEL) return false;
  // The result is not checked: a missing From tag leaves fromTag null, and the comparison below
  // handles that.
  pRequest->get_ClientTag(&fromTag);
  uint32_t cseq = pRequest->get_CSeqNumber();
  VString branch = via->get_Branch();
  // Example: an INVITE with CSeq 1 and From tag "a" is held under one branch, and the same INVITE
  // arrives through another proxy under a second branch. Method, number and tag agree but the Via
  // differs, so the result is true. With the same Via it is a plain retransmission and the result
  // is false.
  auto mergedWith = [&](IKorvaneRequest* held) {
    VRefPtr<ISipTag> heldFrom;
    VRefPtr<ISipVia> heldVia;
    ISipMethod* heldMethod = held ? held->get_SipMethod() : nullptr;
    // A request already held by its own transaction must not be matched against itself.
    if (!heldMethod || held == pRequest || heldMethod->c_enum() != method ||
        held->get_CSeqNumber() != cseq || !held->get_LastVia(&heldVia) || heldVia.IsNull()) {
      return false;
    }
    held->get_ClientTag(&heldFrom);
    // Two missing tags count as equal and one missing tag as different; IsEqual is reached only
    // when both exist.
    if (heldFrom.IsNull() != fromTag.IsNull() ||
        (!heldFrom.IsNull() && !heldFrom->IsEqual(fromTag.Get()))) {
      return false;
    }
    // A different branch is enough. With equal branches the comparison of the whole Via decides,
    // which catches another sender using the same branch.
    return !heldVia->get_Branch().Equals(branch) || !heldVia->IsEqual(via.Get());
  };
  bool merged = false;
  // Both server lists are searched; the method test in mergedWith rejects entries of another kind,
  // and the first match ends the search.
  for (uint32_t i = 0; i < _istList.Size() && !merged; ++i) {
    VRefPtr<IKorvaneRequest> held;
    merged = _istList[i]->GetInvite(&held) && mergedWith(held.Get());
  }
  for (uint32_t i = 0; i < _nistList.Size() && !merged; ++i) {
    VRefPtr<IKorvaneRequest> held;
    merged = _nistList[i]->GetRequest(&held) && mergedWith(held.Get());
  }
  if (!merged) return false;
  SIP_LOG(INFO, "Merged request (CSeq %u) answered 482", static_cast<unsigned>(cseq));
  VRefPtr<IKorvaneResponse> response;
  if (!pRequest->CreateResponse(482, &response) || response.IsNull() ||
      !SendResponse(response.Get())) {
    SIP_LOG(ERR, "482 not sent");
  }
  // True even when the 482 could not be sent: the request is still a merged one, and the result
  // tells the caller so.
  return true;
}

// Answers straight from the dialog without creating a server transaction for the refused request.
void SipDialog::RefuseLowCSeq(IKorvaneRequest* pRequest, int method) {
  VRefPtr<IKorvaneResponse> response;
  if (!pRequest->CreateResponse(500, &response) || response.IsNull()) {
    SIP_LOG(ERR, "CreateResponse() Fail");
    return;
  }
  // RFC 3261 12.2.2 answers 500; Retry-After of 0 to 10 s spreads the peer's retries.
  char seconds[16];
  // The remainder by 11 gives 0 to 10, for example 25 % 11 = 3. The cast to unsigned comes first
  // so that a negative draw cannot give a negative number of seconds.
  snprintf(seconds, sizeof seconds, "%u", static_cast<unsigned>(QH_ExtRandom()) % 11u);
  response->put_Header("Retry-After", seconds);
  // The stack hears of the refusal only after the 500 was handed over; if sending fails there is
  // no event.
  if (!SendResponse(response.Get())) {
    SIP_LOG(ERR, "SendResponse() Fail");
    return;
  }
  SIP_LOG(DBG, "ReceiveRequest() return");
  OnReceiveErrRequest(method, 2);
}

// Called for INVITE and SUBSCRIBE responses only. False means a needed header could not be read,
// and ReceiveResponse then drops the message before its transaction sees it; true includes the
// cases where nothing was learned.
bool SipDialog::LearnFromResponse(IKorvaneResponse* pResponse, int method, int code) {
  // RFC 3261 12.1: a 100 founds no dialog, and a response without a To tag belongs to none, so
  // neither changes what the dialog knows. A 100 only tells the INVITE arrived.
  if (code == 100) {
    // Later states are left alone, so the 100 to a re-INVITE does not pull a confirmed dialog
    // back.
    if (_state == DIALOG_INIT) _state = DIALOG_TRYING;
    return true;
  }
  if (!HasToTag(pResponse)) {
    SIP_LOG(DBG, "Response without To tag changes no dialog");
    return true;
  }
  // Until the dialog is confirmed, each tagged response decides its state again: a 183 makes it
  // EARLY, a 200 CONFIRMED, a 486 TERMINATED.
  if (_state == DIALOG_INIT || _state == DIALOG_TRYING || _state == DIALOG_EARLY) {
    SIP_LOG(VERBOSE, "ReceiveResponse(INVITE or SUBSCRIBE)");
    VRefPtr<ISipFromTo> fromTo;
    if (!pResponse->get_FromTo(&fromTo) || fromTo.IsNull()) {
      SIP_LOG(ERR, "get_FromTo Fail");
      return false;
    }
    // A response repeats the From and To of the request this side sent, so the pair is already in
    // the local view and is not reversed as in ReceiveRequest.
    _fromTo = fromTo;
    if (code >= 100 && code <= 299) {
      bool provisional = code < 200;
      VRefPtr<ISipRecordRouteList> recordRoute;
      if (pResponse->get_RecordRouteList(&recordRoute) && !recordRoute.IsNull()) {
        if (provisional) SIP_LOG(DBG, "pResponse->get_RecordRouteList TRUE");
        // RFC 3261 12.1.2: the UAC takes the Record-Route in reverse order.
        VRefPtr<ISipRecordRouteList> reversed;
        VRefPtr<ISipRouteList> routes;
        // Each proxy puts itself on top, so a request that went through P1, P2, P3 comes back with
        // P3, P2, P1. This side sends through P1 first and needs the list turned round.
        if (!recordRoute->CreateReverseCopy(&reversed) || reversed.IsNull()) {
          SIP_LOG(ERR, "CreateReverseCopy Fail");
          return false;
        }
        if (!reversed->CreateRouteList(&routes) || routes.IsNull()) {
          SIP_LOG(ERR, "CreateRouteList Fail");
          return false;
        }
        _routeList = routes;
        if (provisional) SIP_LOG(DBG, "pResponse->get_RecordRouteList TRUE");
      } else {
        if (provisional) SIP_LOG(VERBOSE, "pResponse->get_RecordRouteList FALSE");
        // A route set learned from an earlier provisional response is dropped as well. The initial
        // route list is not touched here.
        _routeList = nullptr;
      }
      // Set last, so a route list that cannot be built leaves the dialog in its former state. A
      // 100 has already returned above, so provisional here means 101 to 199.
      _state = provisional ? DIALOG_EARLY : DIALOG_CONFIRMED;
    } else {
      _state = DIALOG_TERMINATED;
    }
  } else if (_state == DIALOG_CONFIRMED && method == ISipMethod::INVITE) {
    // Response to a re-INVITE: route set and state stay, so a 488 to the new offer leaves the
    // dialog CONFIRMED. Only a 2xx goes on to the Contact check.
    VRefPtr<ISipFromTo> fromTo;
    if (!pResponse->get_FromTo(&fromTo) || fromTo.IsNull()) {
      SIP_LOG(ERR, "get_FromTo Fail");
      return false;
    }
    _fromTo = fromTo;
    if (code >= 200 && code <= 299) {
      VRefPtr<ISipUri> target;
      if (!ContactUri(pResponse, &target)) {
        SIP_LOG(ERR, "get_Uri Fail");
        return false;
      }
      if (!target.IsNull()) _remoteTarget = target;
    }
  }
  // Runs for every tagged 101 to 299 response that gets this far, whatever the state. This is
  // where a dialog being set up gets its remote target; an unreadable Contact is passed over here
  // and the old target stays.
  if (code >= 100 && code <= 299) {
    VRefPtr<ISipUri> target;
    if (ContactUri(pResponse, &target) && !target.IsNull()) _remoteTarget = target;
  }
  return true;
}

void SipDialog::ReceiveResponse(IKorvaneResponse* pResponse) {
  SIP_CHECK_VALUE(pResponse != nullptr, "pResponse != NULL", pResponse, );
  int code = pResponse->get_StatusCode();
  ISipMethod* sipMethod = pResponse->get_SipMethod();
  if (!sipMethod) {
    SIP_LOG(ERR, "get_CSeqMethod Fail");
    return;
  }
  int method = sipMethod->c_enum();
  SIP_LOG(DBG, "ReceiveResponse(METHOD = %d, CODE = %d)", method, code);
  // Learning comes before the hand-over, so whatever the transaction reports already finds the
  // updated dialog. Responses to other methods change no dialog field here.
  if ((method == ISipMethod::INVITE || method == ISipMethod::SUBSCRIBE) &&
      !LearnFromResponse(pResponse, method, code)) {
    return;
  }
  VRefPtr<ISipVia> via;
  if (!pResponse->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return;
  }
  if (method == ISipMethod::INVITE) {
    VRefPtr<InviteClientTransaction> transaction;
    if (!GetTransaction(via.Get(), &transaction)) {
      SIP_LOG(ERR, "GetTransaction Fail");
      return;
    }
    transaction->ReceiveResponse(pResponse);
    // A 180 keeps the transaction listed, because the final response must still find it; a 200 or
    // 486 takes it off the list. The local reference keeps the object valid during the call.
    if (code >= 200) ReleaseTransaction(transaction.Get());
    return;
  }
  VRefPtr<NonInviteClientTransaction> transaction;
  // The method belongs to the lookup: the response to a CANCEL carries the same branch as that to
  // its INVITE.
  if (!GetTransaction(method, via.Get(), &transaction)) {
    SIP_LOG(ERR, "GetTransaction Fail");
    return;
  }
  transaction->ReceiveResponse(pResponse);
  if (code == 100) {
    SIP_LOG(VERBOSE, "Receive 100 trying. Do not remove transaction.");
    return;
  }
  // A provisional response leaves the transaction in place for its final response.
  if (code < 200) return;
  ReleaseTransaction(transaction.Get());
}

namespace {

// The client transaction of a request the stack sent: INVITE by branch, others by method and
// branch.
template <class Report>
void ToClientTransaction(const SipDialog* dialog, IKorvaneRequest* request, Report report) {
  ISipMethod* method = request->get_SipMethod();
  VRefPtr<ISipVia> via;
  if (!method || !request->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_Method Fail");
    return;
  }
  if (method->c_enum() == ISipMethod::INVITE) {
    VRefPtr<InviteClientTransaction> transaction;
    // A report that comes after the final response finds nothing, since ReceiveResponse has taken
    // the transaction off the list, and it ends here with a log line.
    if (!dialog->GetTransaction(via.Get(), &transaction)) {
      SIP_LOG(ERR, "GetTransaction Fail");
      return;
    }
    report(transaction.Get());
    return;
  }
  VRefPtr<NonInviteClientTransaction> transaction;
  if (!dialog->GetTransaction(method->c_enum(), via.Get(), &transaction)) {
    SIP_LOG(ERR, "GetTransaction Fail");
    return;
  }
  // The local reference holds the transaction while report runs. This helper does not take it off
  // the list itself.
  report(transaction.Get());
}

// The INVITE server transaction of a response the stack sent.
template <class Report>
void ToServerTransaction(const SipDialog* dialog, IKorvaneResponse* response, Report report) {
  VRefPtr<ISipVia> via;
  if (!response->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return;
  }
  VRefPtr<InviteServerTransaction> transaction;
  // A response carries the Via of the request it answers, so the cookie selects the lookup just as
  // it does for a received request.
  bool found = HasCookie(via.Get()) ? dialog->GetTransaction(via.Get(), &transaction)
                                    : dialog->GetTransaction(response, &transaction);
  if (!found) {
    SIP_LOG(ERR, "pTransaction is NULL");
    return;
  }
  report(transaction.Get());
}

// A functor with two overloads, because ToClientTransaction calls report with either kind of
// client transaction and both calls must compile.
struct TimedOut {
  void operator()(InviteClientTransaction* t) const { t->TimeoutResponse(); }
  void operator()(NonInviteClientTransaction* t) const { t->TimeoutResponse(); }
};

struct NotSent {
  void operator()(InviteClientTransaction* t) const { t->SendErrRequest(); }
  void operator()(NonInviteClientTransaction* t) const { t->SendErrRequest(); }
};

}  // namespace

void SipDialog::TimeoutResponse(IKorvaneRequest* pRequest) {
  SIP_CHECK_VALUE(pRequest != nullptr, "pRequest != NULL", pRequest, );
  ToClientTransaction(this, pRequest, TimedOut());
}

void SipDialog::SendErrRequest(IKorvaneRequest* pRequest) {
  SIP_CHECK_VALUE(pRequest != nullptr, "pRequest != NULL", pRequest, );
  ToClientTransaction(this, pRequest, NotSent());
}

void SipDialog::TimeoutAck(IKorvaneResponse* pResponse) {
  SIP_CHECK_VALUE(pResponse != nullptr, "pResponse != NULL", pResponse, );
  // A plain lambda is enough here, as ToServerTransaction passes only INVITE server transactions.
  ToServerTransaction(this, pResponse, [](InviteServerTransaction* t) { t->TimeoutAck(); });
}

void SipDialog::SendErrReliableResponse(IKorvaneResponse* pResponse) {
  SIP_CHECK_VALUE(pResponse != nullptr, "pResponse != NULL", pResponse, );
  ToServerTransaction(this, pResponse,
                      [](InviteServerTransaction* t) { t->SendErrReliableResponse(); });
}
