// The caller side of the initial INVITE (RFC 3261 13.2, RFC 3262 for reliable provisional
// responses): sending it (a re-INVITE too), its responses, PRACK, ACK, time-out and send
// failure.
#include <stdlib.h>

#include "InviteClientTransaction.h"
#include "InviteSession.h"
#include "InviteSessionRefresher.h"
#include "InviteSessionManager.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "NonInviteClientTransaction.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipCommon/UsageRequest.h"
#include "SipUtil.h"

namespace {

// These numbers go to SendSipRequest, SetMethod, PrivacyCompleteToRequest and FireClosed as they
// stand, so a value changed here alone would send or report another method.
const int kMethodAck = 0;
const int kMethodBye = 1;
const int kMethodInvite = 5;
const int kMethodPrack = 10;
// What the caller is told of a 2xx it cannot use: 502, an invalid response (RFC 3261 21.5.3).
const int kUnusableAnswer = 502;

// A plain substring test, not a parse of the option list: "100rel" is found in "timer, 100rel" as
// well as alone.
bool Holds(const VString& value, const char* what) { return value.Find(what) >= 0; }

IInviteSessionManager* Manager() {
  return IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
}

}  // namespace

// One path serves three cases. In ISS_Initial it sends the first INVITE, or, with _resendable set,
// sends it again after a challenge or redirect; in ISS_Confirmed it sends a re-INVITE inside the
// existing dialog. The transaction, CSeq, headers and body are stored here only after SendInvite
// has succeeded, so an attempt that fails earlier does not overwrite them.
bool InviteSession::Invite(const char* requestUri, ISipHeaders* headers,
                           ISipContents* contents) {
  USAGE_LOG(DBG, "%s requestUri=%s, _status=%d", "Invite", requestUri ? requestUri : "(null)",
            _status);
  if (!Manager()->IsStarted()) {
    USAGE_LOG(ERR, "InviteSessionManager is not yet started");
    return false;
  }
  // One INVITE at a time: _ict stays set while an earlier one is outstanding. Taking a 2xx clears
  // it, which is what lets a later re-INVITE pass this test.
  if (_ict) {
    USAGE_LOG(ERR, "InviteClientTransaction is not NULL");
    return false;
  }
  if (_status != ISS_Initial && _status != ISS_Confirmed) {
    USAGE_LOG(ERR, "Session Status is not INITIAL or CONFIREMED");
    return false;
  }
  SipStackManager* manager = SipStackManager::Get();
  SipStack* stack = manager->GetSipStack();
  if (!stack) {
    USAGE_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  bool reInvite = _status == ISS_Confirmed;
  VRefPtr<SipDialog> dialog;
  if (reInvite) {
    dialog = _dialog;
    if (!dialog) {
      USAGE_LOG(ERR, "SipDialog was not created!");
      return false;
    }
  } else {
    USAGE_CHECK_RET(requestUri != nullptr, "requestUri", false);
    // An initial INVITE that goes again starts in a new dialog, so the one of the refused attempt
    // is let go before _dialog is replaced further down.
    if (_resendable) ReleaseDialog();
    if (!stack->CreateSipDialog(&dialog, nullptr) || !dialog) {
      USAGE_LOG(ERR, "CreateSipDialog Fail");
      return false;
    }
    // Just a new dialog is given the Service-Route, and before CreateInvite builds the request
    // from it. A re-INVITE goes with the route state its dialog already has.
    if (ISipRouteList* serviceRoute = manager->GetServiceRouteList()) {
      dialog->SetInitRouteList(serviceRoute);
      USAGE_LOG(DBG, "Set Service-Route as Route header");
    }
  }
  VRefPtr<InviteClientTransaction> ict;
  // A failure lets go of what this attempt made: the new dialog, or the re-INVITE's transaction.
  auto fail = [&](const char* text) {
    // Returns false so that each exit up to the send can be written as "return fail(...)"; a null
    // text means the cause is already logged. Plain returns from here to SendInvite would leave
    // the new dialog or the transaction behind.
    if (text) USAGE_LOG(ERR, "%s", text);
    if (reInvite) {
      if (ict) ReleaseTransaction(ict.Get());
    } else {
      manager->RemoveSipStackListener(dialog.Get(), this);
      manager->ReleaseSipDialog(dialog.Get());
    }
    return false;
  };
  if (!dialog->CreateTransaction(&ict) || !ict) return fail("CreateTransaction Fail");
  VRefPtr<IKorvaneRequest> invite;
  if (!ict->CreateInvite(&invite) || !invite) return fail("CreateInvite Fail");
  // A null requestUri gets this far just for a re-INVITE, as the initial case was checked above;
  // the request then keeps the Request-URI that CreateInvite gave it.
  if (requestUri) {
    VRefPtr<ISipNameAddress> uri;
    if (!SipUtil::StringToNameAddress(requestUri, &uri, ISipUri::URI_REQUEST) || !uri ||
        !invite->put_RequestURI(uri.Get())) {
      USAGE_LOG(ERR, "Fail to StringToNameAddress, %s", requestUri);
      return fail(nullptr);
    }
  }
  VRefPtr<ISipHeaders> list = headers;
  // Privacy, From and To are filled in for the first INVITE alone. A re-send or re-INVITE takes
  // the caller's list as it is, and may have none, which is why the uses of list below test it.
  if (!reInvite && !_resendable) {
    list = nullptr;
    if (!CompleteInviteHeaders(requestUri, headers, list)) return fail(nullptr);
  }
  if (list) Check100relInvite(list.Get());
  // _localContact holds the Contact of the initial INVITE, so a re-send or re-INVITE whose list
  // lacks one names the same address to the peer. With no list at all nothing is added.
  if (list && list->GetValue("Contact", 0).IsEmpty() && !_localContact.IsEmpty()) {
    list->AddHeader("Contact", _localContact);
  }
  if (list && !SipUtil::SetHeader(list.Get(), invite.Get())) return fail("Header setting error");
  if (!UsageRequest::PutBody(contents, invite.Get())) return fail(nullptr);
  // The listener is attached before SendInvite so that an answer or a send failure on the new
  // dialog can reach this session from the start; if the send fails, fail() takes it off again.
  if (!reInvite) manager->AddSipStackListener(dialog.Get(), this);
  if (!ict->SendInvite(nullptr)) return fail("ict->SendInvite Fail");
  USAGE_LOG(DBG, "ict->SendInvite() Success.");
  if (reInvite) {
    // Role 1 means this side sent the re-INVITE. OnReceiveResponse reads it to pass answers to
    // TakeReInviteResponse, and Cancel to decide whether the call or just the re-INVITE is being
    // cancelled. _role keeps telling who sent the initial INVITE.
    _reInviteRole = 1;
    setReInviteState(RIS_Send);
  } else {
    _role = 1;
    _dialog = dialog;
    if (list) _localContact = list->GetValue("Contact", 0);
    // atoi stops at the first character that is not a digit, so a value with parameters such as
    // "120;x=1" counts as 120. With no list the result is 0.
    _inviteMinSE = list ? atoi(list->GetValue("Min-SE", 0).GetConstData()) : 0;
  }
  if (requestUri) _requestUri = requestUri;
  _ict = ict;
  // Prack needs this number for its RAck, so it is taken from the request that was really sent and
  // renewed with each INVITE.
  _currentCSeq = invite->get_CSeqNumber();
  USAGE_LOG(DBG, "_currentCSeq = %d", static_cast<int>(_currentCSeq));
  // Without a list of the caller's, the completed one is kept, so a re-send has its From/To.
  _inviteHeaders = headers ? headers : list.Get();
  _inviteContents = contents;
  _resendable = false;
  return true;
}

// Fills in what the caller left out and keeps the values already there. When headers is given,
// list points to that same object, so the caller's own list gains the added From and To. out is
// set on success alone.
bool InviteSession::CompleteInviteHeaders(const char* requestUri, ISipHeaders* headers,
                                          VRefPtr<ISipHeaders>& out) {
  VRefPtr<ISipHeaders> list = headers;
  if (!list && (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&list) || !list)) {
    list = nullptr;
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  // An absent Privacy or "none" in any letter case needs no work. This runs before the From test
  // below, so a From that the privacy step puts in the list is kept and the configured identity is
  // not added beside it.
  VString privacy = list->GetValue("Privacy", 0);
  if (privacy.GetLength() >= 1 && privacy.CompareNoCase("none") != 0 &&
      !SipUtil::PrivacyCompleteToRequest(privacy, list.Get(), kMethodInvite)) {
    USAGE_LOG(WARN, "Failed to PrivacyComplete");
  }
  // The From comes from the configured public identity; when none can be made the INVITE is given
  // up. The To below is built from the Request-URI, without a display name.
  if (list->GetValue("From", 0).IsEmpty()) {
    QSipStackConfig* config = SipStackManager::Get()->GetConfig();
    VString from = SipUtil::MakeFromToValue(config->publicUri, config->displayName,
                                            config->publicUriParams, nullptr);
    if (from.IsEmpty()) {
      USAGE_LOG(ERR, "MakeFromToValue Error");
      return false;
    }
    list->AddHeader("From", from);
  }
  if (list->GetValue("To", 0).IsEmpty()) {
    list->AddHeader("To", SipUtil::MakeFromToValue(requestUri, nullptr, nullptr, nullptr));
  }
  out = list;
  return true;
}

// The flags are set here and not cleared, so a later INVITE without 100rel leaves an earlier offer
// in force. Either flag is enough for the response code to read RSeq.
void InviteSession::Check100relInvite(ISipHeaders* headers) {
  USAGE_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  VString supported = headers->GetValue("Supported", 0);
  VString require = headers->GetValue("Require", 0);
  if (supported.IsEmpty() && require.IsEmpty()) return;
  if (Holds(supported, "100rel")) _supported100rel = true;
  if (Holds(require, "100rel")) _use100rel = true;
}

// ---- responses to the INVITE ----

void InviteSession::OnReceiveResponse(SipDialog* dialog, InviteClientTransaction* ict) {
  // Answers to a re-INVITE branch off to TakeReInviteResponse. For the initial INVITE,
  // TakeInitialResponse first moves the state, then a cancel that was waiting is carried out, and
  // otherwise the listener is told; a final failure that cannot be re-sent closes the session
  // last.
  USAGE_CHECK(dialog != nullptr, "dialog", );
  USAGE_CHECK(ict != nullptr, "transaction", );
  // Responses while the latest re-INVITE is the peer's are not ours.
  if (_reInviteRole == 2) return;
  VRefPtr<InviteClientTransaction> held(ict);
  // An empty _ict means the final answer was already taken, so a late or repeated response just
  // has its transaction released and changes no state.
  if (!_ict) {
    USAGE_LOG(DBG, "Response ignored (_ict is NULL)");
    ReleaseTransaction(ict);
    return;
  }
  VRefPtr<IKorvaneResponse> received;
  VRefPtr<ISipResponse> response;
  if (!ict->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
  } else if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    response = nullptr;
    USAGE_LOG(ERR, "ToISipResponse Fail");
  }
  if (!response) {
    ReleaseTransaction(ict);
    SipStackManager::Get()->FireStackError(5);
    return;
  }
  // Deregistering the session or calling the listener may drop other references to it; this one
  // keeps the object alive until the method returns.
  VRefPtr<IInviteSession> self(this);
  if (_reInviteRole == 1) {
    TakeReInviteResponse(ict, response.Get());
    return;
  }
  unsigned long code = response->GetResponseCode();
  // ISS_Canceling and ISS_Closing are left out on purpose of the state test: in them
  // TakeInitialResponse already ends a 2xx with ACK and BYE, whatever its Record-Route.
  if (code >= 200 && code < 300 && received->HasUnreadableRecordRoute() &&
      (_status == ISS_Initial || _status == ISS_Proceeding || _status == ISS_Early)) {
    DropUnroutableAnswer(ict);
    return;
  }
  // False means the listener is not to hear of this response: a repeated provisional one, one
  // whose PRACK failed, or one that came in a state such as ISS_Canceling.
  if (!TakeInitialResponse(ict, response.Get())) return;
  int method = response->GetMethod();
  IInviteSessionManager* manager = Manager();
  // Carries out a Cancel() that came before any response. _status already reflects this response,
  // so it picks the action: a 180 gives ISS_Early and a CANCEL, a 200 gives ISS_Accepted and ACK
  // then BYE, a 486 gives ISS_Terminated and nothing to send. The listener is not told of the
  // response in any of the three.
  if (manager->IsEnabledForcingCancel() && _pendingCancel) {
    if (_status == ISS_Proceeding || _status == ISS_Early) {
      USAGE_LOG(DBG, "INVITE was Canceled before receiving a Provisional Response. Send CANCEL "
                     "request now.");
      Cancel(_pendingCancelHeaders.Get());
    } else if (_status == ISS_Accepted || _status == ISS_Confirmed) {
      USAGE_LOG(DBG, "INVITE was Canceled before receiving a 200 OK, and No Provisional "
                     "Response was received. Send ACK/BYE request now.");
      Ack(nullptr, nullptr, nullptr);
      Bye(nullptr, nullptr);
    } else {
      USAGE_LOG(DBG, "INVITE was Canceled before receiving a %d response, and No Provisional "
                     "Response was received. but can't send CANCEL/BYE request.",
                static_cast<int>(code));
      _resendable = false;
    }
    _pendingCancelHeaders = nullptr;
    _pendingCancel = false;
    return;
  }
  IInviteSessionStateListener* listener = FindStateListener();
  if (!listener) {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
    setInviteState(ISS_Terminated);
    ReleaseTransaction(ict);
    return;
  }
  // Read before the callback because the listener may call Invite() from inside it, which clears
  // _resendable. On a 401 answered that way the member is false again afterwards, and testing it
  // instead of this copy would release the dialog of the INVITE just sent and close the session.
  bool wasResendable = _resendable;
  listener->OnReceivedInviteResponse(this, 0, response.Get(), _userData);
  if (!wasResendable && (code < 100 || code > 299)) {
    ReleaseDialog();
    FireSessionClosed(method, code, ict);
  }
}

// Moves the session by the response code and returns whether the listener should be told. 100
// gives ISS_Proceeding, other provisional codes ISS_Early, 2xx ISS_Accepted and 380
// ISS_AlternativeService. The codes that allow a re-send leave the state alone and set
// _resendable; the remaining failures give ISS_Terminated.
bool InviteSession::TakeInitialResponse(InviteClientTransaction* ict, ISipResponse* response) {
  unsigned long code = response->GetResponseCode();
  if (_status == ISS_Initial || _status == ISS_Proceeding || _status == ISS_Early) {
    if (code == 100) {
      setInviteState(ISS_Proceeding);
    } else if (code < 200) {
      setInviteState(ISS_Early);
      if (_supported100rel || _use100rel) {
        VString rseq = response->GetValue("RSeq");
        if (!rseq.IsEmpty()) {
          uint32_t number = static_cast<uint32_t>(atoi(rseq.GetConstData()));
          // RFC 3262 4: a retransmission of a reliable response already taken is dropped;
          // each early dialog (another fork's tag) has its own sequence.
          VString tag = GetRemoteTag();
          // Building a std::string from a null pointer is undefined, hence the test; a response
          // without a tag falls under the empty key.
          std::string key(tag.GetConstData() ? tag.GetConstData() : "");
          auto taken = _rseqTaken.find(key);
          // With 5 stored for a tag, an RSeq of 5 or 4 that requires 100rel is dropped, while 6 is
          // taken and stored. A second fork has no entry yet, so its first RSeq is taken whatever
          // its value.
          if (taken != _rseqTaken.end() && number <= taken->second &&
              Holds(response->GetValue("Require"), "100rel")) {
            USAGE_LOG(DBG, "Retransmitted reliable provisional response (RSeq %u) dropped",
                      number);
            return false;
          }
          _rseq = number;
          _rseqTaken[key] = number;
        }
        // Must follow the storing of _rseq, since the PRACK sent from here builds its RAck from
        // that member.
        if (!AutoPrack(response)) return false;
      }
    } else if (code < 300) {
      setInviteState(ISS_Accepted);
      // Clearing _ict opens the way for a later re-INVITE and makes OnReceiveResponse ignore
      // further answers. No ACK is sent here; Ack() accepts the ISS_Accepted state just set.
      ReleaseTransaction(ict);
      _ict = nullptr;
    } else if (code == 380) {
      setInviteState(ISS_AlternativeService);
    } else if (code == 301 || code == 302 || code == 401 || code == 407 || code == 420 ||
               code == 422) {
      _resendable = true;
      _rejectedInvite = nullptr;
      // The refused request is fetched while its transaction is still held, before the release
      // below.
      ict->GetInvite(&_rejectedInvite);
      ReleaseTransaction(ict);
      _ict = nullptr;
    } else {
      setInviteState(ISS_Terminated);
      ReleaseTransaction(ict);
      _ict = nullptr;
    }
    return true;
  }
  if (_status == ISS_Canceling || _status == ISS_Closing) {
    if (code >= 200 && code < 300) {
      // RFC 3261 15: a 2xx that crossed our CANCEL or BYE still makes a call; end it.
      AckAndBye();
    } else if (code == 487) {
      // The 487 is the end the CANCEL was waiting for. The session leaves the manager before the
      // closing event is fired, and the listener learns of the end from that event, not from the
      // response.
      setInviteState(ISS_Terminated);
      VRefPtr<IInviteSession> self(this);
      ReleaseDialog();
      Manager()->DeregisterSession(this);
      FireSessionClosed(response->GetMethod(), code, ict);
    }
  }
  return false;
}

// Goes straight to SendSipRequest because its callers are in ISS_Canceling or ISS_Closing, where
// Ack() and Bye() would refuse. The ACK must go first, and if it fails no BYE is tried. No header
// list is stored for this BYE, so ResendBye makes one if it is challenged.
bool InviteSession::AckAndBye() {
  if (!SendSipRequest(kMethodAck, nullptr, nullptr, nullptr)) {
    USAGE_LOG(ERR, "SendRequest(ACK) Fail");
    return false;
  }
  if (!SendSipRequest(kMethodBye, nullptr, nullptr, nullptr)) {
    USAGE_LOG(ERR, "SendRequest(BYE) Fail");
    return false;
  }
  return true;
}

void InviteSession::DropUnroutableAnswer(InviteClientTransaction* ict) {
  // RFC 3261 12.1.2 takes the Record-Route whole, so part of one is no route set: the call is
  // not kept. Its 2xx is acknowledged and the dialog ended (13.2.2.4), both sent as the
  // dialog sends without a route set; a 2xx sent again gets the ACK again from the
  // transport's history. The caller hears the INVITE failed, as an answer it could not use
  // (502), and the BYE's outcome closes the session.
  USAGE_LOG(INFO, "2xx with an unreadable Record-Route: not kept, ACK and BYE");
  VRefPtr<IInviteSession> self(this);
  ReleaseTransaction(ict);
  _ict = nullptr;
  // The call is being ended anyway, so a cancel still waiting is dropped; left set, it would be
  // acted on at a later response.
  _pendingCancel = false;
  _pendingCancelHeaders = nullptr;
  // Set before the BYE goes out, because the handling of BYE responses closes the session only
  // from ISS_Closing.
  setInviteState(ISS_Closing);
  bool byeSent = AckAndBye();
  ReportMadeUpResponse(kUnusableAnswer, 0);
  // After a BYE that was sent, its answer does the closing. If the state changed during the report
  // above, the end has been dealt with there. Otherwise nothing more will arrive, so the session
  // is closed by hand below.
  if (byeSent || _status != ISS_Closing) return;
  setInviteState(ISS_Terminated);
  ReleaseDialog();
  Manager()->DeregisterSession(this);
  FireClosed(kMethodInvite, kUnusableAnswer, nullptr, nullptr);
}

void InviteSession::TakeReInviteResponse(InviteClientTransaction* ict, ISipResponse* response) {
  unsigned long code = response->GetResponseCode();
  // Once the re-INVITE is being cancelled, a 487 alone is acted on. It ends the re-INVITE and not
  // the call: _status is left as it is.
  if (_reInviteStatus == RIS_Canceling) {
    if (code == 487) {
      setReInviteState(RIS_Idle);
      ReleaseTransaction(ict);
      _ict = nullptr;
    }
    return;
  }
  if (_reInviteStatus != RIS_Send && _reInviteStatus != RIS_Early) return;
  // Unlike for the initial INVITE, no PRACK is sent from here. The RSeq is just stored, so that a
  // Prack() called later writes the right RAck.
  if (code < 200) {
    setReInviteState(RIS_Early);
    VString rseq = response->GetValue("RSeq");
    if ((_supported100rel || _use100rel) && !rseq.IsEmpty()) {
      _rseq = static_cast<uint32_t>(atoi(rseq.GetConstData()));
    }
  } else {
    if (code < 300) {
      setReInviteState(RIS_Accepted);
    } else if (code == 401 || code == 407 || code == 420 || code == 422) {
      // RFC 3261 22.2, 22.3, 8.1.3.5 and RFC 4028 6: the re-INVITE may go again with what the
      // answer asks for (each challenge answered), within the re-sends its sender allows. A
      // redirect is not one: it moves no dialog's target (12.2.1.1).
      _resendable = true;
      _rejectedInvite = nullptr;
      ict->GetInvite(&_rejectedInvite);
    } else if (code >= 400 && code < 500) {
      setReInviteState(RIS_Failed);
    }
    ReleaseTransaction(ict);
    _ict = nullptr;
  }
  // As for the initial INVITE, a waiting cancel is carried out at the first response: a
  // provisional one allows the CANCEL, while after a final one there is nothing left to cancel.
  // The listener does not hear of the response.
  if (Manager()->IsEnabledForcingCancel() && _pendingCancel) {
    if (_reInviteStatus == RIS_Early) {
      USAGE_LOG(DBG, "INVITE was Canceled before receiving a Provisional Response. Send CANCEL "
                     "request now.");
      Cancel(_pendingCancelHeaders.Get());
    } else {
      // In a confirmed session Ack() goes through just when the re-INVITE state is RIS_Accepted,
      // so that state is put in place first; a successful Ack() then returns it to RIS_Idle.
      _reInviteStatus = RIS_Accepted;
      USAGE_LOG(DBG, "INVITE was Canceled before receiving a 200 OK, and No Provisional "
                     "Response was received. Send ACK request now.");
      Ack(nullptr, nullptr, nullptr);
    }
    _pendingCancelHeaders = nullptr;
    _pendingCancel = false;
    return;
  }
  // A re-INVITE may have been sent to refresh the session timer. When the refresher takes the
  // answer as its own, the listener is not called.
  if (Refresher() && Refresher()->ReceiveResponse(response, nullptr)) {
    USAGE_LOG(DBG, "Refresher handled this response");
    return;
  }
  IInviteSessionStateListener* listener = FindStateListener();
  if (!listener) {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
    setReInviteState(RIS_Idle);
    ReleaseTransaction(ict);
    return;
  }
  // The second argument tells the listener which INVITE was answered: 1 for a re-INVITE, 0 for the
  // initial one.
  listener->OnReceivedInviteResponse(this, 1, response, _userData);
}

// True means there is nothing to hold back from the listener: no PRACK was required, it was sent,
// or it is left to the listener. False is returned just when sending it failed.
bool InviteSession::AutoPrack(ISipResponse* response) {
  if (!Holds(response->GetValue("Require"), "100rel")) return true;
  ISipContents* body = response->GetContents();
  if (body && body->GetContentLength() != 0) {
    VString type;
    VString subtype;
    body->GetContentType(type, subtype);
    VString full = type;
    full += "/";
    full += subtype;
    if (full.CompareNoCase("multipart/mixed") == 0) {
      // The listener acknowledges these itself: an early-session part needs its answer.
      USAGE_LOG(DBG, "Contents Type is multipart/mixed");
      VRefPtr<ISipMultipartContents> parts;
      USAGE_LOG(DBG, "CreateSipMultiContents");
      if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&parts) ||
          !parts) {
        return true;
      }
      USAGE_LOG(DBG, "ConvertSipContents");
      if (!parts->ConvertSipContents(body)) {
        USAGE_LOG(ERR, "Error of Conversion from content to Multipart content");
        return true;
      }
      int count = parts->GetContentsCount();
      USAGE_LOG(DBG, "GetContentsCount: %d", count);
      for (int i = 0; i < count; ++i) {
        ISipContents* part = parts->GetContents(static_cast<unsigned int>(i));
        if (!part) continue;
        part->GetContentType(type, subtype);
        VString partType = type;
        partType += "/";
        partType += subtype;
        USAGE_LOG(DBG, "ContentType: %s", partType.GetConstData());
        if (partType.CompareNoCase("application/sdp") != 0) continue;
        VString disposition = part->GetContentDisposition();
        USAGE_LOG(DBG, "ContentDisposition: %s", disposition.GetConstData());
        if (disposition.CompareNoCase("early-session") == 0) break;
      }
      return true;
    }
  }
  // With a null value Prack() writes the RAck from _rseq and _currentCSeq by itself.
  if (!Prack("RAck", nullptr, nullptr)) {
    USAGE_LOG(ERR, "SendRequest(PRACK) Fail");
    return false;
  }
  return true;
}

// ---- PRACK and ACK ----

bool InviteSession::Prack(const char* name, const char* value, ISipContents* contents) {
  if (!Side(true, "Only Caller or reINVITE sender can send PRACK")) return false;
  VRefPtr<ISipHeaders> headers;
  if (!OneHeader(nullptr, nullptr, headers)) return false;
  // RFC 3262 7.2: RAck is the RSeq, the CSeq number and the method of the INVITE.
  if (name) {
    // With _rseq 7 and _currentCSeq 2 the value is "7 2 INVITE". Both members must still belong to
    // the response being acknowledged when this runs.
    headers->AddHeader(name, VString::Format("%d %d INVITE", static_cast<int>(_rseq),
                                             static_cast<int>(_currentCSeq)));
  }
  if (name && value) headers->AddHeader(name, value);
  // An INVITE that required preconditions has its PRACK require them too.
  if (_inviteHeaders && Holds(_inviteHeaders->GetValue("Require", 0), "precondition")) {
    headers->AddHeader("Require", "precondition");
  }
  return Prack(headers.Get(), contents);
}

// Sends the headers as given, with no RAck added and no check of side or state; the overload above
// does those things before it comes here.
bool InviteSession::Prack(ISipHeaders* headers, ISipContents* contents) {
  return SendSipRequest(kMethodPrack, headers, contents, nullptr);
}

// An ACK is due in three cases: the initial INVITE was accepted, it was answered 380, or a
// re-INVITE was accepted. Elsewhere the call is refused and nothing is sent.
bool InviteSession::Ack(ISipHeaders* headers, ISipContents* contents) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (!Side(true, "Only Caller or reINVITE sender can send ACK")) return false;
  if (_status != ISS_Accepted && _status != ISS_AlternativeService &&
      _reInviteStatus != RIS_Accepted) {
    USAGE_LOG(ERR, "Can't send ACK request in this status");
    USAGE_LOG(ERR, "Session Status = %d", _status);
    USAGE_LOG(ERR, "reINVITE Status = %d", _reInviteStatus);
    return false;
  }
  if (!SendSipRequest(kMethodAck, headers, contents, nullptr)) {
    USAGE_LOG(ERR, "Fail to send an ACK request");
    return false;
  }
  // One ending fits both kinds of INVITE: the initial one becomes confirmed here, while for a
  // re-INVITE the session is confirmed already and the reset to RIS_Idle is what counts.
  setInviteState(ISS_Confirmed);
  setReInviteState(RIS_Idle);
  return true;
}

// ---- the INVITE timed out or could not be sent ----

void InviteSession::OnTimeoutResponse(SipDialog*, InviteClientTransaction* ict) {
  InviteFailed(408, ict);
}

void InviteSession::OnSendErrRequest(SipDialog*, InviteClientTransaction* ict) {
  // 700 lies outside the SIP range of 100 to 699, so it cannot be mistaken for an answer from the
  // peer.
  InviteFailed(700, ict);
}

// Lets a local failure reach the refresher and the listener by the same call as a real response.
// False means it could not be built or the refresher took it, and InviteFailed then does no
// closing; a missing listener still gives true.
bool InviteSession::ReportMadeUpResponse(int code, int isReInvite) {
  VRefPtr<SipResponse> response;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipResponse(&response) || !response) {
    USAGE_LOG(ERR, "CreateSipResponse Fail");
    return false;
  }
  response->SetMethod(kMethodInvite);
  response->SetResponseCode(static_cast<unsigned long>(code));
  if (Refresher() && Refresher()->ReceiveResponse(response.Get(), nullptr)) {
    USAGE_LOG(DBG, "Refresher handled this response");
    return false;
  }
  if (IInviteSessionStateListener* listener = FindStateListener()) {
    listener->OnReceivedInviteResponse(this, isReInvite, response.Get(), _userData);
  } else {
    USAGE_LOG(WARN, "IInviteSessionStateListener is NULL");
  }
  return true;
}

// Acts just while no response has come: in ISS_Initial the call ends, in RIS_Send the re-INVITE
// alone is dropped and the call goes on. In other states the failure is ignored.
void InviteSession::InviteFailed(int code, InviteClientTransaction* ict) {
  VRefPtr<IInviteSession> self(this);
  VRefPtr<InviteClientTransaction> held(ict);
  int isReInvite = 0;
  if (_status == ISS_Initial) {
    ReleaseDialog();
    setInviteState(ISS_Terminated);
  } else if (_reInviteStatus == RIS_Send) {
    if (_ict) ReleaseTransaction(_ict.Get());
    _ict = nullptr;
    setReInviteState(RIS_Idle);
    isReInvite = 1;
  } else {
    return;
  }
  if (!ReportMadeUpResponse(code, isReInvite)) return;
  // The state is tested again because the listener has run in between. A 700 stops at the report
  // above and fires no closing event here.
  if (code == 408 && _status == ISS_Terminated) FireSessionClosed(kMethodInvite, 408, ict);
}
