// CANCEL and BYE, sent and received, and the ends they bring (RFC 3261 9, 15).
#include "InviteServerTransaction.h"
#include "InviteSession.h"
#include "InviteSessionRefresher.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipVia.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipStackManager.h"
#include "SipUtil.h"

namespace {

// Compared with what GetMethod() and c_enum() return and passed to SendSipRequest, so these must
// keep to the same numbering as those.
const int kMethodBye = 1;
const int kMethodCancel = 2;
const int kMethodUpdate = 15;
// A challenged BYE goes again as the call's other requests do: five times, the sixth
// challenge its failure.
const int kByeResends = 5;

IInviteSessionManager* Manager() {
  return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
}

bool Holds(const VString& value, const char* what) { return value.Find(what) >= 0; }

}  // namespace

// Cancels the initial INVITE or, when this side's re-INVITE is open, just that one. A true result
// means the cancel was accepted, not that it was sent: with forced cancelling it may be stored
// until the first response.
bool InviteSession::Cancel(ISipHeaders* headers) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (!Side(true, "Only Caller or reINVITE sender can send CANCEL")) return false;
  bool early = _status == ISS_Initial || _status == ISS_Proceeding || _status == ISS_Early;
  bool reEarly = _reInviteStatus == RIS_Send || _reInviteStatus == RIS_Early;
  bool forcing = Manager()->IsEnabledForcingCancel();
  // The two modes differ in one state: ISS_Initial, where no response has come yet, is accepted
  // with forcing and refused without it.
  bool allowed = forcing ? (early || reEarly)
                         : (_status == ISS_Proceeding || _status == ISS_Early || reEarly);
  if (!allowed) {
    USAGE_LOG(ERR, "Can't send CANCEL request in this status");
    USAGE_LOG(ERR, "Session Status = %d", _status);
    USAGE_LOG(ERR, "reINVITE Status = %d", _reInviteStatus);
    return false;
  }
  if (forcing) {
    if (_status == ISS_Initial || _reInviteStatus == RIS_Send) {
      // RFC 3261 9.1: no CANCEL before a provisional response; the first response sends it.
      USAGE_LOG(DBG, "Can't send CANCEL request in ISS_Initial or RIS_Send status. wait to "
                     "receive a response");
      // OnReceiveResponse, or TakeReInviteResponse for a re-INVITE, picks this up at the next
      // response and then calls Cancel() with these headers, or sends ACK if it is too late for a
      // CANCEL.
      _pendingCancel = true;
      _pendingCancelHeaders = headers;
      Manager()->RegisterSession(this);
      return true;
    }
    VRefPtr<ISipCallID> callId;
    if (!_dialog || !_dialog->GetCallID(&callId) || !callId) {
      USAGE_LOG(ERR, "GetCallID fail");
      return false;
    }
    if (!callId->GetLocal().IsEmpty() && !callId->GetGlobal().IsEmpty()) {
      // A CANCEL must carry the Call-ID of the INVITE it cancels (RFC 3261 9.1). A local part
      // "a84b" and a global part "host" give "a84b@host".
      headers->AddHeader("Call-ID", VString::Format("%s@%s", callId->GetLocal().GetConstData(),
                                                    callId->GetGlobal().GetConstData()));
    } else {
      USAGE_LOG(DBG, "Global ID or Local ID is empty");
      USAGE_LOG(DBG, "New Call-ID will be used");
    }
  }
  if (!SendSipRequest(kMethodCancel, headers, nullptr, nullptr)) {
    USAGE_LOG(ERR, "Fail to send a CANCEL request");
    return false;
  }
  // The state changes only after the CANCEL has gone out. Role 0 means there was no re-INVITE, so
  // the whole session is being cancelled; with role 1 _status stays as it is and the call
  // survives.
  if (_reInviteRole == 0) {
    setInviteState(ISS_Canceling);
    Manager()->RegisterSession(this);
  } else if (_reInviteRole == 1) {
    setReInviteState(RIS_Canceling);
  }
  return true;
}

// Ends an accepted or confirmed call. The session is not closed here: it waits in ISS_Closing for
// the outcome of the BYE. As with Cancel(), true may mean that the BYE is stored and not yet sent.
bool InviteSession::Bye(ISipHeaders* headers) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (_status != ISS_Accepted && _status != ISS_Confirmed) {
    USAGE_LOG(ERR, "Can't send BYE in this status (%d)", _status);
    return false;
  }
  // Done before the branch below, so a BYE that has to wait carries the header too.
  if (_inviteHeaders && Holds(_inviteHeaders->GetValue("Require", 0), "precondition")) {
    headers->AddHeader("Require", "precondition");
  }
  if (_status == ISS_Accepted && _role == 2) {
    // Our 2xx is not acknowledged yet: the callee must not send BYE before the ACK
    // (RFC 3261 15), so it goes when the ACK comes or the wait for it ends.
    USAGE_LOG(DBG, "BYE waits for the ACK");
    _pendingByeHeaders = headers;
    _pendingBye = true;
    setInviteState(ISS_Closing);
    Manager()->RegisterSession(this);
    return true;
  }
  // Kept so that ResendBye can build the BYE again from the same headers if the peer challenges
  // it.
  _byeHeaders = headers;
  if (!SendSipRequest(kMethodBye, headers, nullptr, nullptr)) {
    USAGE_LOG(ERR, "Fail to send a BYE request");
    return false;
  }
  setInviteState(ISS_Closing);
  Manager()->RegisterSession(this);
  return true;
}

// Sends the BYE that Bye() put aside. State and registration were dealt with there, so neither is
// touched. The stored headers and flag are cleared before the send, so a failed attempt does not
// leave the BYE pending.
bool InviteSession::SendPendingBye() {
  VRefPtr<ISipHeaders> headers = _pendingByeHeaders;
  _pendingByeHeaders = nullptr;
  _pendingBye = false;
  _byeHeaders = headers;
  if (!SendSipRequest(kMethodBye, headers.Get(), nullptr, nullptr)) {
    USAGE_LOG(ERR, "Fail to send a BYE request");
    return false;
  }
  return true;
}

// Answers a 401 or 407 to our BYE. False, whether the re-sends are spent or a step failed, makes
// the caller treat the challenge as the final answer and close the session.
bool InviteSession::ResendBye(unsigned long code, ISipResponse* response) {
  if (_byeResends >= kByeResends) {
    USAGE_LOG(INFO, "Re-sends of the BYE are spent: %d fails it", static_cast<int>(code));
    return false;
  }
  // RFC 3261 22.2: answered with credentials, the next CSeq; the digest's uri is the
  // Request-URI the BYE goes with (22.4).
  VRefPtr<ISipRequest> request;
  VString target;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(&request) ||
      !request || !InDialogRequestUri(&target)) {
    USAGE_LOG(ERR, "No BYE to send again");
    return false;
  }
  // No list is stored when the BYE went out through AckAndBye, so an empty one is made to start
  // from.
  if (!_byeHeaders && !SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&_byeHeaders)) {
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  // URI and method must be in the request before AuthComplete runs, because the digest is computed
  // over both.
  request->SetRequestUri(target);
  request->SetHeaders(_byeHeaders.Get());
  request->SetMethod(kMethodBye);
  if (!SipUtil::AuthComplete(code, response->GetHeaders(), request.Get(), nullptr)) {
    USAGE_LOG(ERR, "AuthComplete Fail");
    return false;
  }
  if (!SendSipRequest(kMethodBye, request->GetHeaders(), nullptr, nullptr)) {
    USAGE_LOG(ERR, "Fail to send a BYE request");
    return false;
  }
  // Counted after a successful send, so an attempt that failed earlier uses up none of the five.
  ++_byeResends;
  return true;
}

// ---- responses to what the session sent inside the dialog ----

void InviteSession::OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  // Sorts responses by method: CANCEL and BYE drive the end of the session here, an UPDATE in a
  // confirmed call is offered to the refresher first, and the rest go to _handler.
  USAGE_CHECK(dialog != nullptr, "dialog", );
  USAGE_CHECK(nict != nullptr, "transaction", );
  VRefPtr<IInviteSession> self(this);
  // Keeps the transaction alive to the end of the method, as it may be released on the way and is
  // still passed on to FireSessionClosed.
  VRefPtr<NonInviteClientTransaction> held(nict);
  VRefPtr<IKorvaneResponse> received;
  VRefPtr<ISipResponse> response;
  if (!nict->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
  } else if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    response = nullptr;
    USAGE_LOG(ERR, "ToISipResponse Fail");
  }
  if (!response) {
    ReleaseTransaction(nict);
    SipStackManager::Get()->FireStackError(5);
    return;
  }
  unsigned long code = response->GetResponseCode();
  int method = response->GetMethod();
  if (method == kMethodCancel) {
    // Outside ISS_Canceling the answer no longer matters: if the INVITE's 487 came first, the
    // session is already terminated.
    if (_status != ISS_Canceling || code < 200) return;
    if (code < 300) {
      USAGE_LOG(DBG, "OnReceived 200 OK response of the CANCEL");
      // A 2xx says just that the CANCEL arrived. The session stays until the INVITE itself is
      // answered, normally with 487, which TakeInitialResponse accepts in ISS_Closing.
      setInviteState(ISS_Closing);
    } else if (code < 500 && code >= 400) {
      USAGE_LOG(DBG, "OnReceived %d response of the CANCEL", static_cast<int>(code));
      _status = ISS_Closing;
      // With a 4xx such as 481 the peer has not taken the CANCEL, so no 487 is waited for and the
      // session is closed at once.
      ReleaseDialog();
      Manager()->DeregisterSession(this);
      FireSessionClosed(kMethodCancel, code, nict);
    } else {
      USAGE_LOG(DBG, "OnReceived %d response of the CANCEL", static_cast<int>(code));
    }
    return;
  }
  if (method == kMethodBye) {
    // ResendBye is called last in the test, so it runs just for a challenge while closing. If it
    // returns false, control falls to the next block, which closes the session with the 401 or 407
    // as the reason.
    if (_status == ISS_Closing && (code == 401 || code == 407) &&
        ResendBye(code, response.Get())) {
      ReleaseTransaction(nict);
      return;
    }
    // Any final answer to the BYE ends the session, a failure as much as a 200; a provisional one
    // is left without effect.
    if (_status == ISS_Closing && code >= 200) {
      setInviteState(ISS_Terminated);
      ReleaseDialog();
      Manager()->DeregisterSession(this);
      FireSessionClosed(kMethodBye, code, nict);
    }
    return;
  }
  if (_status == ISS_Confirmed && method == kMethodUpdate && Refresher() &&
      Refresher()->ReceiveResponse(response.Get(), nict)) {
    USAGE_LOG(DBG, "Refresher handled this response");
    // After a provisional response the transaction is kept, since its final response is still to
    // come.
    if (code >= 200) ReleaseTransaction(nict);
    return;
  }
  // Not the handler's (our own PRACKs): a final response lets its transaction go.
  if (!_handler.ReceiveResponse(response.Get(), nict) && code >= 200) ReleaseTransaction(nict);
}

void InviteSession::OnTimeoutResponse(SipDialog*, NonInviteClientTransaction* nict) {
  NonInviteFailed(408, nict);
}

void InviteSession::OnSendErrRequest(SipDialog*, NonInviteClientTransaction* nict) {
  NonInviteFailed(700, nict);
}

// Turns a time-out (408) or a send failure (700) into the end that a final response would bring. A
// CANCEL or BYE closes the session at once, with no re-send; other methods are reported as a
// made-up response.
void InviteSession::NonInviteFailed(int code, NonInviteClientTransaction* nict) {
  if (!nict) return;
  VRefPtr<IInviteSession> self(this);
  VRefPtr<NonInviteClientTransaction> held(nict);
  VRefPtr<IKorvaneRequest> request;
  if (!nict->GetRequest(&request) || !request) return;
  ISipMethod* sipMethod = request->get_SipMethod();
  // -1 matches no method constant, so a request without a method object takes the path of the
  // other requests.
  int method = sipMethod ? sipMethod->c_enum() : -1;
  if (method == kMethodCancel || method == kMethodBye) {
    if (code == 408) {
      USAGE_LOG(DBG, "CANCEL or BYE Transaction was timed out! Call FireSessionClosed( "
                     "reasonMethod = %d )", method);
    } else {
      USAGE_LOG(DBG, "CANCEL or BYE Transaction was timed out! Call FireSessionClosed()");
    }
    FireSessionClosed(method, static_cast<unsigned long>(code), nict);
    return;
  }
  VRefPtr<SipResponse> response;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipResponse(&response) || !response) {
    USAGE_LOG(ERR, "CreateSipResponse Fail");
    ReleaseTransaction(nict);
    return;
  }
  response->SetMethod(method);
  response->SetResponseCode(static_cast<unsigned long>(code));
  // The same order as for real responses: the refresher is asked first, then the handler. If
  // neither takes it, the transaction is released here; one the handler takes is not.
  if (Refresher() && Refresher()->ReceiveResponse(response.Get(), nict)) {
    USAGE_LOG(DBG, "Refresher handled this response");
    ReleaseTransaction(nict);
    return;
  }
  if (!_handler.ReceiveResponse(response.Get(), nict)) ReleaseTransaction(nict);
}

void InviteSession::OnReceiveErrRequest(SipDialog* dialog, int method, int kind) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  _handler.ReceiveErrRequest(method, kind);
}

// ---- BYE and CANCEL received ----

bool InviteSession::CancelsAnInviteHere(NonInviteServerTransaction* nist) {
  // The transaction found in ist is not used further; finding one is the proof that the CANCEL
  // matches an INVITE of this dialog.
  VRefPtr<IKorvaneRequest> cancel;
  VRefPtr<InviteServerTransaction> ist;
  return _dialog && nist->GetRequest(&cancel) && cancel &&
         _dialog->GetCancelledTransaction(cancel.Get(), &ist) && ist;
}

// Answers a received BYE or CANCEL, moves the state and tells the listener. Each path returns
// true, so the request counts as dealt with even when the answer could not be sent.
bool InviteSession::TakeByeOrCancel(int method, NonInviteServerTransaction* nist,
                                    ISipRequest* request) {
  if (method == kMethodCancel && !CancelsAnInviteHere(nist)) {
    // RFC 3261 9.2, 17.2.3: a CANCEL is of the INVITE server transaction whose branch and
    // sent-by its top Via carries (or, from an RFC 2543 client, whose request it repeats),
    // with that INVITE's CSeq number; one of none leaves the call.
    USAGE_LOG(INFO, "CANCEL matches no INVITE transaction: answered 481");
    if (!SendSipResponse(481, nullptr, nullptr, nist)) USAGE_LOG(ERR, "SendResponse(481) Fail");
    ReleaseTransaction(nist);
    return true;
  }
  // The 200 answers the BYE or CANCEL itself and goes out before the session state is looked at.
  // If it cannot be sent, the session stays as it was and the listener is not told.
  if (!SendSipResponse(200, nullptr, nullptr, nist)) {
    USAGE_LOG(ERR, "Send200Ok Fail");
    ReleaseTransaction(nist);
    return true;
  }
  ReleaseTransaction(nist);
  IInviteSessionStateListener* listener = FindStateListener();
  if (method == kMethodCancel) {
    // The comparison rests on the order of the enumerators: a state inserted before ISS_Early
    // would count as an INVITE still open. Role 2 is the side that received the INVITE.
    bool initialOpen = _reInviteRole == 0 && _role == 2 && _status <= ISS_Early;
    bool reInviteOpen = _reInviteRole == 2 &&
                        (_reInviteStatus == RIS_Received || _reInviteStatus == RIS_Provisioned);
    if (!initialOpen && !reInviteOpen) {
      // RFC 3261 9.2: a CANCEL of an INVITE that has sent its final response (one that
      // crossed our 200, say) has no effect on the session or on that response.
      USAGE_LOG(DBG, "CANCEL after the final response: no effect");
      return true;
    }
    // No transaction is passed, as this answers the INVITE and not the CANCEL, which already has
    // its 200.
    if (!SendSipResponse(487, nullptr, nullptr, nullptr)) {
      USAGE_LOG(ERR, "SendResponse(CANCEL 487) Fail");
    }
    if (initialOpen) {
      setInviteState(ISS_Closing);
      Manager()->RegisterSession(this);
    } else {
      // A cancelled re-INVITE changes just its own state, so the call it was meant to modify goes
      // on.
      setReInviteState(RIS_Canceled);
    }
    int isReInvite = initialOpen ? 0 : 1;
    if (listener) listener->OnReceivedCancel(this, isReInvite, request, _userData);
    return true;
  }
  // RFC 3261 15.1.2: a BYE of the early dialog ends the INVITE too, answered 487 (unless a
  // CANCEL did so); its transaction ends by the ACK or Timer H, so the dialog that routes them
  // stays until then, and the session with it.
  const bool inviteUnended = _reInviteRole == 0 && _role == 2 && _ist &&
                             (_status <= ISS_Early || _status == ISS_Closing);
  if (inviteUnended) {
    // In ISS_Closing the INVITE already has its final response, so a BYE that follows a CANCEL
    // must not bring a second 487.
    if (_status != ISS_Closing && !SendSipResponse(487, nullptr, nullptr, nullptr)) {
      USAGE_LOG(ERR, "SendResponse(BYE 487) Fail");
    }
    setInviteState(ISS_Closing);
    Manager()->RegisterSession(this);
  }
  // Set before the listener is called, so a BYE it tries from inside the callback is refused by
  // the state test in Bye().
  setInviteState(ISS_Terminated);
  if (listener) listener->OnReceivedBye(this, request, _userData);
  if (!inviteUnended) ReleaseDialog();
  FireSessionClosed(kMethodBye);
  return true;
}
