// The answering side of a session (RFC 3261 13.3, RFC 3262 for reliable provisional
// responses): the received INVITE, provisional, 200 and error responses, the PRACK and ACK
// that come back, and an ACK or PRACK that never comes.
#include <stdlib.h>

#include "InviteServerTransaction.h"
#include "InviteSession.h"
#include "InviteSessionRefresher.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipStackManager.h"
#include "SipUtil.h"

namespace {

// The codes below are what GetMethod returns. They also serve as the reason given to
// FireSessionClosed, which names the method that ended the call.
const int kMethodAck = 0;
const int kMethodBye = 1;
const int kMethodCancel = 2;
const int kMethodInvite = 5;
const int kMethodPrack = 10;
const int kMethodUpdate = 15;

// A plain substring search, so an option tag is found anywhere in a list: "100rel" is found in
// "100rel, precondition".
bool Holds(const VString& value, const char* what) { return value.Find(what) >= 0; }

IInviteSessionManager* Manager() {
  return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
}

}  // namespace

// Must run before the callee answers: Provision reads the kept headers to see whether the caller
// requires preconditions. A null invite is refused and changes nothing.
bool InviteSession::ProcessInvite(ISipRequest* invite) {
  USAGE_CHECK_RET(invite != nullptr, "invite", false);
  _inviteHeaders = invite->GetHeaders();
  if (_inviteHeaders) Check100relInvite(_inviteHeaders.Get());
  // atoi stops at the first character that is no digit and gives 0 for an empty value, so an
  // INVITE without Min-SE leaves 0 here.
  _inviteMinSE = atoi(invite->GetValue("Min-SE").GetConstData());
  // The value holds number and method, and atoi reads just the number: "314 INVITE" gives 314. RFC
  // 3261 keeps CSeq below 2^31, so it fits an int.
  _currentCSeq = static_cast<uint32_t>(atoi(invite->GetValue("CSeq").GetConstData()));
  return true;
}

// The gate shared by Provision, Accept and Unavailable, run before they touch the headers or any
// state. It wants a header list, the answering role and a server transaction to answer on.
bool InviteSession::CanAnswer(ISipHeaders* headers, const char* roleRefusal,
                              const char* statusRefusal) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (!Side(false, roleRefusal)) return false;
  if (!_ist) {
    USAGE_LOG(ERR, "InviteServerTransaction is NULL");
    return false;
  }
  // Either INVITE may be the one open for an answer. In a confirmed call _status is past these
  // three values, so an answer passes only while a re-INVITE is Received or Provisioned. Once a
  // final response has moved the state on, a second one is refused here.
  bool open = _status == ISS_Initial || _status == ISS_Proceeding || _status == ISS_Early;
  if (!open && _reInviteStatus != RIS_Received && _reInviteStatus != RIS_Provisioned) {
    USAGE_LOG(ERR, "%s", statusRefusal);
    USAGE_LOG(ERR, "Session Status = %d", _status);
    USAGE_LOG(ERR, "reINVITE Status = %d", _reInviteStatus);
    return false;
  }
  return true;
}

// Adds the reliability headers first, sends, and moves the state only after the send succeeded, so
// a failed send leaves the session's status as it was.
bool InviteSession::Provision(int code, ISipHeaders* headers, ISipContents* contents) {
  if (!CanAnswer(headers, "Only Callee or reINVITE receiver can send Provision response",
                 "Can't send provisional response in this status")) {
    return false;
  }
  // RFC 3262 does not allow a 100 to be sent reliably, so it gets neither Require nor RSeq.
  if (code != 100) {
    // _use100rel is not cleared in this method: after one 183 sent with Require: 100rel, a later
    // 180 given without it is made reliable too.
    if (Holds(headers->GetValue("Require", 0), "100rel")) _use100rel = true;
    // Preconditions rest on reliable provisional responses, so an INVITE that requires them turns
    // 100rel on even when the user did not ask for it.
    if (_inviteHeaders && Holds(_inviteHeaders->GetValue("Require", 0), "precondition")) {
      headers->AddHeader("Require", "100rel, precondition");
      _use100rel = true;
    }
    if (_use100rel) {
      if (!Holds(headers->GetValue("Require", 0), "100rel")) {
        // Added only when missing, since the user or the precondition step above may have put the
        // tag there already.
        headers->AddHeader("Require", "100rel");
      }
      // RFC 3262 3: each reliable provisional response carries the next RSeq.
      if (headers->GetValue("RSeq", 0).IsEmpty()) {
        // With _rseq at 7 this response carries RSeq 7 and the next one 8. An RSeq the user set is
        // kept, and the counter then stays where it is.
        headers->AddHeader("RSeq", VString::Format("%u", _rseq));
        ++_rseq;
      }
      uint32_t rseq = 0;
      VRefPtr<IKorvaneRequest> invite;
      // Remembers what a PRACK must name. RSeq 7 in answer to an INVITE with CSeq 314 is stored as
      // {7, 314}, and TakePrack matches it with "RAck: 7 314 INVITE". Without an entry the peer's
      // PRACK would be answered 481.
      if (SipUtil::ReadRSeq(headers->GetValue("RSeq", 0), &rseq) && _ist->GetInvite(&invite) &&
          invite) {
        _unacknowledged.push_back(Unacknowledged{rseq, invite->get_CSeqNumber()});
      }
    }
  }
  if (!SendSipResponse(static_cast<unsigned long>(code), headers, contents, nullptr)) {
    USAGE_LOG(ERR, "Fail to send a Provision response");
    return false;
  }
  // A provisional answer to a re-INVITE must not touch _status, which describes the established
  // call. For the initial INVITE, codes other than 100, 180 and 183, such as 182, are sent but
  // leave the status unchanged.
  if (_reInviteRole != 0) {
    setReInviteState(RIS_Provisioned);
  } else if (code == 100) {
    setInviteState(ISS_Proceeding);
  } else if (code == 180 || code == 183) {
    setInviteState(ISS_Early);
  }
  return true;
}

bool InviteSession::Accept(ISipHeaders* headers, ISipContents* contents) {
  if (!CanAnswer(headers, "Only Callee or reINVITE receiver can send Accept response",
                 "Can't send accept response in this status")) {
    return false;
  }
  VString privacy = headers->GetValue("Privacy", 0);
  // A failure here is only logged; the 200 still goes out.
  if (!privacy.IsEmpty() &&
      !SipUtil::PrivacyCompleteToResponse(privacy, headers, kMethodInvite)) {
    USAGE_LOG(WARN, "Failed to PrivacyComplete");
  }
  if (!SendSipResponse(200, headers, contents, nullptr)) {
    USAGE_LOG(ERR, "Fail to send an Accept response");
    return false;
  }
  // The 200 does not complete the INVITE: both states wait for the ACK. TakeAck then moves
  // Accepted to Confirmed, or Answered back to Idle, and OnTimeoutAck handles an ACK that never
  // comes.
  if (_reInviteRole == 2) {
    setReInviteState(RIS_Answered);
  } else {
    setInviteState(ISS_Accepted);
    // Becomes the default for later messages that bring no Contact of their own. The 200 to a
    // re-INVITE does not change it.
    _localContact = headers->GetValue("Contact", 0);
  }
  return true;
}

bool InviteSession::Unavailable(unsigned long code, ISipHeaders* headers,
                                ISipContents* contents) {
  if (!CanAnswer(headers, "Only Callee or reINVITE receiver can send Unavailable response",
                 "Can't send unavailable response in this status")) {
    return false;
  }
  if (!SendSipResponse(code, headers, contents, nullptr)) {
    USAGE_LOG(ERR, "Fail to send an Unavailable response");
    return false;
  }
  // Refusing a re-INVITE leaves the call itself up, so only the re-INVITE state moves.
  if (_reInviteRole == 2) {
    setReInviteState(RIS_Rejected);
  } else {
    // The session is not over yet: it stays Closing, registered with the manager, until the error
    // response is acknowledged or times out. EndRefused then deregisters it and reports the end.
    setInviteState(ISS_Closing);
    Manager()->RegisterSession(this);
  }
  return true;
}

// A PRACK is answered with SendResponse on the PRACK itself.
bool InviteSession::PrackResponse(unsigned long, ISipHeaders*, ISipContents*) { return false; }

// ---- requests that come back ----

void InviteSession::ReleaseIst() {
  // _ist is cleared after the release so that the transaction is still referenced during the call.
  // Calling this again with no transaction does nothing, which lets TakeAck call it after
  // EndRefused.
  if (_ist) ReleaseTransaction(_ist.Get());
  _ist = nullptr;
}

// Offers a request to its takers in a fixed order: ACK, BYE or CANCEL, PRACK, the interval check,
// the session timer, and last the in-dialog handler. An ACK or PRACK that its own method does not
// take goes on down the chain.
bool InviteSession::OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) {
  USAGE_CHECK_RET(dialog != nullptr, "dialog", false);
  USAGE_CHECK_RET(nist != nullptr, "transaction", false);
  // Listener calls and releases below can drop other references to the session and the
  // transaction; these two keep both alive until the method returns.
  VRefPtr<IInviteSession> self(this);
  VRefPtr<NonInviteServerTransaction> held(nist);
  VRefPtr<IKorvaneRequest> received;
  VRefPtr<ISipRequest> request;
  if (!nist->GetRequest(&received) || !received) {
    USAGE_LOG(ERR, "GetRequest Fail");
  } else if (!SipUtil::ToISipRequest(received.Get(), &request) || !request) {
    // Cleared so that a failed conversion takes the error path below even if it had set the
    // pointer.
    request = nullptr;
    USAGE_LOG(ERR, "ToISipRequest Fail");
  }
  if (!request) {
    ReleaseTransaction(nist);
    SipStackManager::Get()->FireStackError(5);
    return true;
  }
  int method = request->GetMethod();
  if (!FindStateListener()) USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
  if (method == kMethodAck && TakeAck(nist, request.Get())) return true;
  if (method == kMethodBye || method == kMethodCancel) {
    return TakeByeOrCancel(method, nist, request.Get());
  }
  if (method == kMethodPrack && TakePrack(nist, request.Get())) return true;
  VRefPtr<ISipHeaders> refusal;
  // Checked before the session timer and whatever the status, so an UPDATE with too short a
  // session interval gets its 422 even when no refresher is attached.
  if (method == kMethodUpdate &&
      InviteSessionRefresher::BriefInterval(request->GetHeaders(), refusal)) {
    SendSipResponse(422, refusal.Get(), nullptr, nist);
    ReleaseTransaction(nist);
    return true;
  }
  // The refresher may decline by returning false; the UPDATE then reaches the handler like any
  // other request.
  if (_status == ISS_Confirmed && method == kMethodUpdate && Refresher() &&
      Refresher()->ReceiveRequest(request.Get(), nist)) {
    USAGE_LOG(DBG, "Refresher handled this request");
    ReleaseTransaction(nist);
    return true;
  }
  return _handler.ReceiveRequest(request.Get(), nist);
}

// Works out which response the ACK belongs to from the states alone, with the initial INVITE's
// before the re-INVITE's. True means the ACK was taken and both transactions were let go; false
// leaves nist untouched for the handler.
bool InviteSession::TakeAck(NonInviteServerTransaction* nist, ISipRequest* ack) {
  IInviteSessionStateListener* listener = FindStateListener();
  if (_status == ISS_Accepted) {
    // Set before the listener is called, so that it finds the session Confirmed. The 0 marks the
    // initial INVITE; a re-INVITE's ACK is reported with 1.
    setInviteState(ISS_Confirmed);
    if (listener) listener->OnReceivedAck(this, 0, ack, _userData);
  } else if (_status == ISS_Closing && _pendingBye && SendPendingBye()) {
    // The session ends with the answer to that BYE.
  } else if (_status == ISS_Closing) {
    EndRefused(kMethodAck);
  } else if (_reInviteStatus == RIS_Answered) {
    setReInviteState(RIS_Idle);
    if (Refresher() && Refresher()->ReceiveRequest(ack, nist)) {
      USAGE_LOG(DBG, "Refresher handled this request");
    } else if (listener) {
      listener->OnReceivedAck(this, 1, ack, _userData);
    }
  } else if (_reInviteStatus == RIS_Canceled || _reInviteStatus == RIS_Rejected) {
    // The ACK of an error response to a re-INVITE only closes that exchange; the listener is not
    // told.
    setReInviteState(RIS_Idle);
  } else {
    return false;
  }
  ReleaseTransaction(nist);
  ReleaseIst();
  return true;
}

bool InviteSession::TakePrack(NonInviteServerTransaction* nist, ISipRequest* prack) {
  // RFC 3262 3: a PRACK acknowledges the unacknowledged reliable provisional response its RAck
  // names; one that names none is answered 481, and what it named is still re-sent.
  VString rack = prack->GetValue("RAck");
  size_t at = 0;
  // Both numbers must match one entry, in any position, so PRACKs may arrive in a different order
  // than the responses were sent.
  while (at < _unacknowledged.size() &&
         !SipUtil::Acknowledges(rack, _unacknowledged[at].rseq, _unacknowledged[at].cseq,
                                VString("INVITE"))) {
    ++at;
  }
  if (at == _unacknowledged.size()) {
    USAGE_LOG(INFO, "PRACK acknowledges no reliable provisional response of ours (RAck: %s)",
              rack.GetConstData());
    SendSipResponse(481, nullptr, nullptr, nist);
    ReleaseTransaction(nist);
    return true;
  }
  // Each entry is used up by one PRACK: another PRACK request with the same RAck finds nothing and
  // gets 481.
  _unacknowledged.erase(_unacknowledged.begin() + static_cast<long>(at));
  // Relies on the ISS_ values being ordered, with those after the early stage greater than
  // ISS_Early. The listener is not told; the 200 is sent from here.
  if (_status > ISS_Early) {
    // A PRACK of an answered INVITE or of a re-INVITE: nothing waits for it (RFC 3262 4).
    VRefPtr<IKorvaneResponse> response;
    if (nist->CreateResponse(200, &response) && response) nist->SendResponse();
    ReleaseTransaction(nist);
    return true;
  }
  if (IInviteSessionStateListener* listener = FindStateListener()) {
    listener->OnReceivedPrack(this, 0, prack, _userData);
  }
  // Answered by the user through SendResponse on the PRACK, like any in-dialog request.
  return false;
}

// RFC 3261 14.2: a re-INVITE on the session's dialog; refused 491 while ours is pending.
bool InviteSession::OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) {
  USAGE_CHECK_RET(dialog != nullptr, "dialog", false);
  USAGE_CHECK_RET(ist != nullptr, "transaction", false);
  VRefPtr<IInviteSession> self(this);
  VRefPtr<InviteServerTransaction> held(ist);
  // _ict is set while an INVITE of ours is pending. The peer's INVITE is turned away before _ist
  // or the re-INVITE state is touched, so our own exchange goes on undisturbed.
  if (_ict) {
    USAGE_LOG(DBG, "INVITE ignored (_ict is not NULL)");
    VRefPtr<IKorvaneResponse> response;
    if (ist->CreateResponse(491, &response) && response) ist->SendResponse();
    return true;
  }
  VRefPtr<IKorvaneRequest> invite;
  VRefPtr<ISipRequest> request;
  if (!ist->GetInvite(&invite) || !invite) {
    USAGE_LOG(ERR, "GetInvite Fail");
  } else if (!SipUtil::ToISipRequest(invite.Get(), &request) || !request) {
    request = nullptr;
    USAGE_LOG(ERR, "ToISipRequest Fail");
  }
  if (!request) {
    ReleaseTransaction(ist);
    SipStackManager::Get()->FireStackError(5);
    return true;
  }
  VRefPtr<ISipHeaders> refusal;
  if (InviteSessionRefresher::BriefInterval(request->GetHeaders(), refusal)) {
    // The dialog and the session stay as they were; the transaction ends with the ACK.
    VRefPtr<IKorvaneResponse> response;
    if (ist->CreateResponse(422, &response) && response &&
        (!refusal || SipUtil::SetHeader(refusal.Get(), response.Get()))) {
      ist->SendResponse();
    }
    return true;
  }
  // Role, state and _ist must all be in place before the refresher or listener is called: either
  // may answer from inside the call, and CanAnswer refuses without them.
  _reInviteRole = 2;
  setReInviteState(RIS_Received);
  _ist = ist;
  // A re-INVITE the refresher takes is not shown to the listener.
  if (Refresher() && Refresher()->ReceiveInvite(request.Get())) {
    USAGE_LOG(DBG, "Refresher handled this INVITE");
  } else if (IInviteSessionStateListener* listener = FindStateListener()) {
    listener->OnReceivedReInvite(this, request.Get(), _userData);
  } else {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
  }
  return true;
}

// ---- what never came ----

void InviteSession::OnTimeoutAck(SipDialog*, InviteServerTransaction* ist) {
  if (!ist) return;
  VRefPtr<IInviteSession> self(this);
  VRefPtr<InviteServerTransaction> held(ist);
  // Comes first because the end of such a call was already reported; going on could report it
  // twice.
  if (EndedByEarlyBye()) return;
  bool answered = _status == ISS_Accepted || _status == ISS_Canceling ||
                  _status == ISS_Closing || _reInviteStatus == RIS_Answered ||
                  _reInviteStatus == RIS_Canceled || _reInviteStatus == RIS_Rejected;
  IInviteSessionStateListener* listener = FindStateListener();
  // With a final response out, the missing message is the ACK. It is the PRACK only when none went
  // out and 100rel is in play: Early with _use100rel set goes on to the 504 below, while Early
  // without 100rel enters here, matches no branch and returns.
  if (answered || (!_supported100rel && !_use100rel)) {
    // No ACK came: the held BYE ends the session now (RFC 3261 13.3.1.4).
    if (_status == ISS_Closing && _pendingBye && SendPendingBye()) return;
    if (_status == ISS_Closing) {
      EndRefused(kMethodInvite);
    } else if (_status == ISS_Accepted) {
      if (!listener) {
        USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
        return;
      }
      // The listener hears of the missing ACK while the dialog is still attached; only then are
      // the dialog released and the end reported.
      listener->OnErrorAck(this, 0, _userData);
      ReleaseDialog();
      FireSessionClosed(kMethodInvite);
    } else if (_reInviteStatus == RIS_Answered) {
      ReInviteAckMissing(listener);
    } else if (_reInviteStatus == RIS_Canceled || _reInviteStatus == RIS_Rejected) {
      ReleaseIst();
    }
    return;
  }
  // RFC 3262 3: a reliable provisional response never acknowledged ends the INVITE with 5xx.
  USAGE_LOG(DBG, "Timeout to wait PRACK");
  VRefPtr<IKorvaneResponse> response;
  if (ist->CreateResponse(504, &response) && response) ist->SendResponse();
  ReleaseTransaction(ist);
  if (!listener) {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
    return;
  }
  listener->OnErrorAck(this, 0, _userData);
  ReleaseDialog();
  FireSessionClosed(kMethodInvite);
}

void InviteSession::OnErrorResponseAcked(SipDialog*, InviteServerTransaction* ist) {
  if (!ist) return;
  VRefPtr<IInviteSession> self(this);
  if (EndedByEarlyBye()) return;
  // Applies only to the initial INVITE of a callee. With a BYE held back the session is left alone
  // here, as it is to end through that BYE.
  if (_role == 2 && _reInviteRole == 0 && _status == ISS_Closing && !_pendingBye) {
    EndRefused(kMethodAck);
  } else if (_reInviteStatus == RIS_Canceled || _reInviteStatus == RIS_Rejected) {
    ReleaseIst();
  }
}

// A call ended by a BYE of its early dialog, told already: its INVITE transaction is over now
// (the ACK of its 487, or Timer H), and the dialog and the session go with it.
bool InviteSession::EndedByEarlyBye() {
  // Requiring _ist makes this work once: ReleaseIst clears it, so a later call returns false. On
  // true the caller must stop, as the session has been let go.
  if (_role != 2 || _reInviteRole != 0 || _status != ISS_Terminated || !_ist) return false;
  ReleaseIst();
  ReleaseDialog();
  Manager()->DeregisterSession(this);
  return true;
}

// A call refused or cancelled before it connected: its INVITE transaction is over, so the
// manager lets it go now rather than at its sweep.
void InviteSession::EndRefused(int reasonMethod) {
  // Terminated is set before the end is reported, so the listener sees the final status. The
  // caller must hold its own reference to the session, since deregistering may drop the manager's;
  // the event methods do so with self.
  ReleaseIst();
  ReleaseDialog();
  setInviteState(ISS_Terminated);
  Manager()->DeregisterSession(this);
  FireSessionClosed(reasonMethod);
}

// Decides by state alone, as the arguments are not used. An initial 200 that could not be sent
// costs the dialog, one for a re-INVITE is treated like a missing ACK, and in a state such as
// Early nothing happens.
void InviteSession::OnSendErrReliableResponse(SipDialog*, InviteServerTransaction*) {
  VRefPtr<IInviteSession> self(this);
  IInviteSessionStateListener* listener = FindStateListener();
  if (_status == ISS_Accepted) {
    ReleaseDialog();
    if (listener) {
      listener->OnErrorAck(this, 0, _userData);
    } else {
      USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
    }
  } else if (_reInviteStatus == RIS_Answered) {
    ReInviteAckMissing(listener);
  } else if (_reInviteStatus == RIS_Canceled || _reInviteStatus == RIS_Rejected) {
    ReleaseIst();
  }
}

// The refresher is asked first, as the re-INVITE may have been one it answered itself. The
// listener hears of it, with 1 for a re-INVITE, only when no refresher takes it.
void InviteSession::ReInviteAckMissing(IInviteSessionStateListener* listener) {
  if (Refresher() && Refresher()->TimeoutAck()) {
    USAGE_LOG(DBG, "Refresher handled this Timeout");
  } else if (listener) {
    listener->OnErrorAck(this, 1, _userData);
  } else {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
  }
}
