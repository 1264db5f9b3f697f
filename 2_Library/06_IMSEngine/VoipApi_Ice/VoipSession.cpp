// The call object: its members, small operations, listeners and the end of a call.
#include "VoipSession.h"

#include <initializer_list>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipUtil.h"

// Holds one call's state and passes application requests to its INVITE session, each failing or
// returning an empty value when no session exists. Listeners are stored as identifiers and
// resolved back to pointers when an event is reported. The connection state decides how a call
// ends: HangUp cancels an unanswered outgoing call and sends BYE for a connected one, while Deny
// refuses an incoming one. During a transfer this object also listens to the replacing call,
// reporting its outcome by NOTIFY or, once the transferor has left, taking over its end. Re-tries
// after a 491 come back through OnExecutePendingRequest.
VoipSession::VoipSession()
    : VResource("VoipSession"),
      _connectionState(0),
      _resendCount(0),
      _callTypeChangeState(0),
      _retryRequest(kRetryHoldOrResume),
      _requestedCallType(0),
      _offeredCallType(0),
      _role(0),
      _statusListenerId(0),
      _statusUserData(nullptr),
      _requestListenerId(0),
      _sdpNegotiator(nullptr),
      _previousNegotiator(nullptr),
      _noOffer(0),
      _holdRequestState(0),
      _isCallHeldOn(false),
      _sessionRefresherRole(0),
      _useSessionTimer(false),
      _refresherText(""),
      _sessionExpires(0),
      _refreshRate(0.5f),
      _refreshMethod(2),
      _lastRefreshTime(0),
      _peerTimer(false),
      _initialAuth(false),
      _conference(false),
      _conferenceListenerId(0),
      _referForConference(false),
      _transferListenerId(0),
      _receivedRefers(0),
      _referEvent("refer"),
      _candidateAttribute(false),
      _alternativeService(0) {
  // The re-sender reports to this object, so a queued re-try arrives in OnExecutePendingRequest
  // with its method and hold flag.
  _pendingSender.SetListener(static_cast<IPendingRequestListener*>(this));
}

VoipSession::~VoipSession() {
  // The timer goes before the members are cleared, so the BYE it stands for cannot come due on a
  // half-cleared call.
  StopSessionEnd();
  _statusListenerId = 0;
  _param = nullptr;
  _session = nullptr;
  _replacingSession = nullptr;
  _referParam = nullptr;
  _sessionRefresher = nullptr;
  _statusUserData = nullptr;
  _sessionExpires = 0;
  _noOffer = 0;
  _localSdp = nullptr;
  _remoteSdp = nullptr;
  _useSessionTimer = false;
  _timerSupported = false;
  // The negotiators are plain pointers that no VRefPtr releases, so they have to be destroyed
  // explicitly here.
  ReleaseNegotiators();
  _dtmfRequest = nullptr;
  _hookFlashRequest = nullptr;
  _transferRequest = nullptr;
  _blindTransferRequest = nullptr;
  _transferNotify = nullptr;
  _transferListenerId = 0;
}

// Negotiators go back to the factory that manages them. Null ones are skipped and destroyed ones
// set to null, so a second call does nothing.
void VoipSession::ReleaseNegotiators() {
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  // The list holds the addresses of the two members, not their values, so writing null through the
  // loop variable clears the member itself.
  for (ISDPNegotiator** each : {&_sdpNegotiator, &_previousNegotiator}) {
    if (*each == nullptr) continue;
    nego->SDPNegotiatorDestroy(*each);
    *each = nullptr;
  }
}

// The identifier is looked up at each use instead of keeping a pointer, so callers must be ready
// for a null result.
IVoipStatusListener* VoipSession::StatusListener() {
  return VoipUtil::Resolve<IVoipStatusListener>(_statusListenerId);
}

IVoipConferenceInfoListener* VoipSession::ConferenceListener(const char* label) {
  IVoipConferenceInfoListener* listener =
      VoipUtil::Resolve<IVoipConferenceInfoListener>(_conferenceListenerId);
  VOIP_LOG(DBG, "%s: 0x%x", label, V_LogNumber(listener));
  return listener;
}

int VoipSession::GetRole() { return _role; }
void VoipSession::SetCaller(VString caller) { _caller = caller; }
void VoipSession::SetCallee(VString callee) { _callee = callee; }
VString VoipSession::GetCaller() { return _caller; }
VString VoipSession::GetCallee() { return _callee; }
VString VoipSession::GetCallerUri() { return _callerUri; }
VString VoipSession::GetCalleeUri() { return _calleeUri; }

// Identifier and user data change together: a null listener, or one whose identifier is 0, clears
// both. The user data kept here is also what FireOnMediaNegotiated hands to the negotiation
// listeners.
void VoipSession::SetStatusListener(IVoipStatusListener* listener, void* userData) {
  if (listener == nullptr || listener->GetID() == 0) {
    _statusListenerId = 0;
    _statusUserData = nullptr;
    return;
  }
  _statusListenerId = listener->GetID();
  _statusUserData = userData;
}

void VoipSession::SetRequestListener(IVoipRequestListener* listener) {
  _requestListenerId = (listener == nullptr) ? 0 : listener->GetID();
}

// Read from the call parameters each time, so a changed VP_CallType shows at once. Without
// parameters the result is 0.
int VoipSession::GetCallType() {
  int type = 0;
  if (_param) _param->GetValue("VP_CallType", type);
  return type;
}

// The call keeps its own reference; the returned pointer is borrowed, and null when the call has
// no parameters.
IVParam* VoipSession::GetParam() { return _param.Get(); }

// True means the request was handed over for sending, not that the peer answered.
bool VoipSession::SendRequest(ISipRequest* request, IVoipResponseListener* listener,
                              void* userData) {
  if (!_session || request == nullptr) {
    VOIP_LOG(ERR, "SendRequest Fail");
    return false;
  }
  // This object, not the caller's listener, is registered for the response. The caller's listener
  // is remembered by identifier in the node below.
  if (!_session->SendRequest(request, static_cast<IInDialogResponseListener*>(this), userData)) {
    VOIP_LOG(ERR, "SendRequest Fail");
    return false;
  }
  // Recorded only after a successful send, so a failed request leaves no entry behind. The node
  // holds a reference to the request, and identifier 0 stands for a request without a listener.
  SentRequestNode node;
  node.request = request;
  node.listenerId = listener ? listener->GetID() : 0;
  _sentRequests.PushBack(node);
  return true;
}

bool VoipSession::SendResponse(ISipRequest* request, unsigned long code, const char* headerName,
                               const char* headerValue, ISipContents* body) {
  if (!_session) return false;
  return _session->SendResponse(request, code, headerName, headerValue, body);
}

bool VoipSession::SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                               ISipContents* body) {
  if (!_session) return false;
  return _session->SendResponse(request, code, headers, body);
}

bool VoipSession::SendHookFlash() { return false; }

bool VoipSession::IsConferenceCall() { return _conference; }
bool VoipSession::IsCallHold() { return _isCallHeldOn; }
IResourceLists* VoipSession::GetRecivedRecipientList() { return _receivedRecipients.Get(); }

// Without a session the result is an empty string, as for the Call-ID and tag getters below, so
// callers cannot tell that case from an empty value.
VString VoipSession::GetRemoteTargetUri() {
  return _session ? _session->GetRemoteTargetUri() : VString();
}
VString VoipSession::GetCallID() { return _session ? _session->GetCallID() : VString(); }
VString VoipSession::GetLocalTag() { return _session ? _session->GetLocalTag() : VString(); }
VString VoipSession::GetRemoteTag() { return _session ? _session->GetRemoteTag() : VString(); }
void VoipSession::SetCandidateAttribute(bool on) { _candidateAttribute = on; }
VString VoipSession::GetResponseContent() { return _finalResponseBody; }
ISipHeaders* VoipSession::GetRemoteHeaders() { return _remoteHeaders.Get(); }
// A plain pointer that is valid only until ReleaseNegotiators destroys the negotiator; callers
// must not keep it.
ISDPNegotiator* VoipSession::GetNegotiator() { return _sdpNegotiator; }

// Identifier 0 is refused because it marks the absence of a listener. Duplicates are not checked:
// a listener added twice has two entries.
void VoipSession::AddVoipNegotiationListener(IVoipNegotiationListener* listener) {
  uint64_t id = listener ? listener->GetID() : 0;
  if (id == 0) {
    VOIP_LOG(ERR, "listener guid is invalid");
    return;
  }
  _negotiationListeners.PushBack(id);
}

void VoipSession::RemoveNegotiationListener(IVoipNegotiationListener* listener) {
  uint64_t id = listener ? listener->GetID() : 0;
  if (id == 0) {
    VOIP_LOG(ERR, "Listener GUID is invalid");
    return;
  }
  if (!_negotiationListeners.Remove(id)) VOIP_LOG(ERR, "Removing listener GUID is failed");
}

// Since the loop runs over a copy, a listener removed during it is still called if its identifier
// resolves, and one added waits for the next negotiation. The user data passed is that of the
// status listener.
void VoipSession::FireOnMediaNegotiated(SDP_MEDIA_FORMAT format, bool changed, bool fromAnswer) {
  // A copy: listeners may add or remove listeners from inside their callback.
  Vector<uint64_t> ids(_negotiationListeners);
  uint32_t count = ids.Size();
  for (uint32_t i = 0; i < count; ++i) {
    // Resolving inside the loop, just before the call, takes account of listeners that went away
    // during an earlier callback.
    IVoipNegotiationListener* listener = VoipUtil::Resolve<IVoipNegotiationListener>(ids[i]);
    if (listener == nullptr) {
      VOIP_LOG(ERR, "listener is NULL, idx:%d", static_cast<int>(i));
      continue;
    }
    listener->OnMediaNegotiated(this, format, changed, fromAnswer, _statusUserData);
  }
}

// Refuses an incoming call. Role 1 is the caller, who has to use HangUp instead; that check leaves
// the call registered, while the later paths deregister it.
bool VoipSession::Deny(int code, VString reason) {
  if (_role == 1) {
    VOIP_LOG(ERR, "Caller can not Send Deny Code");
    return false;
  }
  bool sent = false;
  if (_session) {
    if (reason.IsEmpty()) {
      sent = _session->Unavailable(static_cast<unsigned long>(code), nullptr, nullptr, nullptr);
    } else {
      // The cause stays 21 whatever the status code is: code 486 with reason "Busy" sends 486 with
      // the Reason value Q.850 ;cause=21 ;text="Busy".
      VString value = VString("Q.850 ;cause=21 ;text=\"") + reason + "\"";
      sent = _session->Unavailable(static_cast<unsigned long>(code), "Reason",
                                   value.GetConstData(), nullptr);
    }
  }
  // The call leaves the manager even when the refusal could not be sent; the return value tells
  // only whether it was. No member is used after this line.
  VoipManager::Get()->DeregisterSession(this);
  if (!sent) {
    VOIP_LOG(ERR, "Unavailable Fail");
    return false;
  }
  return true;
}

// Ends the call according to its state: forwarded to the replacing call, BYE once connected, or
// CANCEL by the caller before that. A failed send returns early and leaves the call registered.
bool VoipSession::HangUp(bool deregister) {
  if (_awaitingReplacement && _replacingSession) {
    // The old dialog is gone: the application's call is the one to the transfer target.
    return _replacingSession->HangUp(deregister);
  }
  if (!_session) {
    VOIP_LOG(ERR, "_session is NULL");
    return false;
  }
  if (_connectionState != 0) {
    // The watcher stops before the BYE, while the dialog still exists, and stays stopped even if
    // the BYE then fails.
    if (_conference) _conferenceWatcher.StopConfInfoWatcher();
    if (!_session->Bye(static_cast<const char*>(nullptr), nullptr)) {
      VOIP_LOG(ERR, "Bye Fail");
      return false;
    }
    // Ending already: the BYE before an unrefreshed expiry has nothing left to end.
    StopSessionEnd();
  } else {
    // In SIP only the side that sent the INVITE can cancel it, so an unanswered incoming call has
    // to be ended with Deny.
    if (_role != 1) {
      VOIP_LOG(ERR, "Callee Cannot Hangup until Answering the Call");
      return false;
    }
    if (!_session->Cancel(static_cast<const char*>(nullptr), nullptr)) {
      VOIP_LOG(ERR, "Cancel Fail");
      return false;
    }
  }
  // Callers passing false keep the call registered and must see to its deregistration themselves.
  if (deregister) VoipManager::Get()->DeregisterSession(this);
  return true;
}

bool VoipSession::SendAck() {
  if (!_session || !_session->Ack(static_cast<const char*>(nullptr), nullptr, nullptr)) {
    VOIP_LOG(ERR, "Send Ack is fail");
    return false;
  }
  return true;
}

// Asks the conference focus to bring in a participant by sending it a REFER. True means the REFER
// went out; the outcome arrives later in OnReferSuccess or OnReferFailed.
bool VoipSession::AddParticipant(const char* uri) {
  if (uri == nullptr || uri[0] == '\0') {
    VOIP_LOG(ERR, "Wrong Participant data!");
    return false;
  }
  // One handler is kept at a time: the one from an earlier request is dropped here, before it is
  // known whether a new one can be made.
  _conferenceRefer = nullptr;
  IReferHandler* made = nullptr;
  if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateReferHandler(&made) ||
      made == nullptr) {
    VOIP_LOG(ERR, "CreateReferHandler fail");
    return false;
  }
  _conferenceRefer = VRefPtr<IReferHandler>(made, true);
  _conferenceRefer->Init(true, static_cast<IReferEventListener*>(this), _session.Get());
  // The REFER goes to the focus address stored under "ConferenceAdhoc"; without parameters it
  // stays empty.
  VString focus;
  if (_param) _param->GetValue("ConferenceAdhoc", focus);
  _conferenceRefer->SetRequestUri(focus);
  _conferenceRefer->SetParticipant(VString(uri));
  if (!_conferenceRefer->Send(nullptr)) {
    VOIP_LOG(ERR, "Send REFER fail");
    return false;
  }
  // Set only after the REFER was sent, so a failed attempt does not change what the last REFER is
  // taken to be.
  _referForConference = true;
  return true;
}

// The watcher gets the same identifier, so subscription events and REFER results reach one
// listener. Null sets both to 0.
void VoipSession::SetConferenceInfoListener(IVoipConferenceInfoListener* listener) {
  _conferenceListenerId = listener ? listener->GetID() : 0;
  _conferenceWatcher.SetListener(_conferenceListenerId);
}

// A failed start is reported through the conference listener and not by the return value, so
// callers must not read true as a running subscription.
bool VoipSession::StartConferenceSubscription() {
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  int use = 0;
  if (config) {
    config->SetCurrentKey("VoIP");
    // A failed read counts as 0, so the subscription is off unless it is configured. Any value
    // other than 0 turns it on.
    if (!config->GetValue("UseConferenceInfoSubscription", use)) use = 0;
  }
  if (use == 0) {
    VOIP_LOG(INFO, "UseConferenceInfoSubscriptino Config key was not set to 1.");
    return true;
  }
  // Started already (a later 2xx or ACK of the dialog): one subscription per call.
  if (_conferenceWatcher.IsWatching()) {
    VOIP_LOG(DBG, "Conference Info Subscription is already started.");
    return true;
  }
  VString acceptContact;
  if (_param) _param->GetValue("AcceptContact", acceptContact);
  if (!acceptContact.IsEmpty()) {
    // The header has to be in place before the watcher starts. Coming after the IsWatching check,
    // it is not added again to a running subscription.
    _conferenceWatcher.AddAdditionalHeader("Accept-Contact", acceptContact);
  }
  VString target = _session ? _session->GetRemoteTargetUri() : VString();
  if (!_conferenceWatcher.StartConfInfoWatcher(this, target)) {
    if (IVoipConferenceInfoListener* listener =
            ConferenceListener("IVoipConferenceInfoListener")) {
      // SIP status codes end at 699, so 700 cannot be mistaken for an answer from the network.
      listener->OnConferenceStartFailed(this, 700);
    }
  }
  return true;
}

bool VoipSession::ConnectedConference() {
  if (!_conference) {
    VOIP_LOG(WARN, "This is not conference session!");
    return false;
  }
  if (_connectionState != 1) {
    VOIP_LOG(WARN, "Call is not connected yet.");
    return false;
  }
  return true;
}

// The subscription step returns true in every case, so the result here is simply whether the call
// is a connected conference.
bool VoipSession::StartConferenceInfoSubscribe() {
  return ConnectedConference() && StartConferenceSubscription();
}

// When the guard fails the watcher is not touched; otherwise the result is the watcher's own.
bool VoipSession::StopConferenceInfoSubscribe() {
  return ConnectedConference() && _conferenceWatcher.StopConfInfoWatcher();
}

void VoipSession::OnReferSuccess(IReferHandler*, void*) {
  VOIP_LOG(INFO, "OnReferSuccess");
  if (IVoipConferenceInfoListener* listener = ConferenceListener("IConferenceInfoListener")) {
    listener->OnAddParticipantSuccess(this);
  }
}
void VoipSession::OnReferFailed(IReferHandler*, unsigned long code, void*) {
  VOIP_LOG(INFO, "OnReferFailed(%lu)", code);
  if (IVoipConferenceInfoListener* listener = ConferenceListener("IConferenceInfoListener")) {
    listener->OnAddParticipantFailed(this, code);
  }
}
void VoipSession::OnReceiveRecipientStatus(IReferHandler*, VString, unsigned short, void*) {
  VOIP_LOG(INFO, "OnReceiveRecipientStatus()");
}
void VoipSession::OnReferAccepted(IReferer*, unsigned long, ISipHeaders*, ISipContents*) {
  VOIP_LOG(INFO, "OnReferAccepted()");
}
void VoipSession::OnReferError(IReferer*, unsigned long, ISipHeaders*, ISipContents*) {
  VOIP_LOG(INFO, "OnReferError()");
}
void VoipSession::OnNotify(IReferer*, ISipHeaders*, ISipContents*) { VOIP_LOG(INFO, "OnNotify()"); }
void VoipSession::OnErrorNotify(IReferer*, int) { VOIP_LOG(INFO, "OnErrorNotify()"); }
void VoipSession::OnReceiveNotifyResponse(IReferer*, unsigned long, ISipHeaders*,
                                          ISipContents*) {
  VOIP_LOG(INFO, "OnReceiveNotifyResponse()");
}

namespace {
// Logs the callback's name and returns true for a null session, so the caller can leave. Callbacks
// that only log ignore the result.
bool NullSession(IVoipSession* session, const char* callback, const char* name = "session") {
  VOIP_LOG(INFO, "%s", callback);
  if (session == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, name);
    return true;
  }
  return false;
}
}  // namespace

void VoipSession::OnInitialOfferCreated(int, IVoipSession* session, ISdp*) {
  NullSession(session, "OnInitialOfferCreated");
}
void VoipSession::OnProvisionalResponse(IVoipSession* session, int, void*, VString) {
  NullSession(session, "OnProvisionalResponse");
}
// The target refused the transferred call, and its status goes on to the transferor: a 486 is sent
// as 486 with the reason text for that code. The pending flag stays set until OnClosed.
void VoipSession::OnDeny(IVoipSession* session, int code, void*) {
  if (NullSession(session, "OnDeny")) return;
  SendReferNotify(static_cast<unsigned long>(code),
                  ISipStatusCode::GetReasonString(static_cast<uint16_t>(code)));
}
void VoipSession::OnCanceled(IVoipSession* session, void*) { NullSession(session, "OnCanceled"); }
// The transfer target answered. The application is told of the replacement first; then either the
// transferor gets a final 200 NOTIFY or, if it has already left, this call is deregistered.
void VoipSession::OnConnected(IVoipSession* session, void*) {
  if (NullSession(session, "OnConnected")) return;
  // Cleared first, so a later OnClosed of the answered call is ignored and does not end this one
  // as a failed transfer.
  _replacementPending = false;
  FireOnSessionReplaced(session);
  if (_awaitingReplacement) {
    // The transferor's dialog is gone: no NOTIFY goes, and this call's part is over.
    _awaitingReplacement = false;
    VoipManager::Get()->DeregisterSession(this);
    return;
  }
  if (_transferNotify) {
    SendReferNotify(200, "OK");
  } else {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "_transferNotify.Get()");
  }
}
void VoipSession::OnDisconnected(IVoipSession* session, void*) {
  NullSession(session, "OnDisconnected");
}
void VoipSession::OnRefreshed(IVoipSession* session, void*) {
  NullSession(session, "OnRefreshed");
}
void VoipSession::OnRefreshError(IVoipSession* session, void*) {
  NullSession(session, "OnRefreshError");
}
void VoipSession::OnHoldEvent(IVoipSession* session, int, unsigned long, void*) {
  NullSession(session, "OnHoldEvent");
}
void VoipSession::OnCallTypeChangingIncoming(IVoipSession* session, int, void*) {
  NullSession(session, "OnCallTypeChangingIncoming");
}
void VoipSession::OnCallTypeChangingCanceled(IVoipSession* session, void*) {
  NullSession(session, "OnCallTypeChangingCanceled");
}
void VoipSession::OnCallTypeChangingError(IVoipSession* session, unsigned long, void*) {
  NullSession(session, "OnCallTypeChangingError");
}
void VoipSession::OnCallTypeChanged(IVoipSession* session, int, void*) {
  NullSession(session, "OnCallTypeChanged");
}
void VoipSession::OnError(IVoipSession* session, int, unsigned long code, void*) {
  if (NullSession(session, "OnError")) return;
  SendReferNotify(code, ISipStatusCode::GetReasonString(static_cast<uint16_t>(code)));
}
void VoipSession::OnClosed(IVoipSession* session, void*) {
  if (NullSession(session, "OnClosed")) return;
  // Only the replacing call counts, and only while it is unanswered; a close after OnConnected
  // finds the flag cleared and stops here.
  if (session != _replacingSession.Get() || !_replacementPending) return;
  _replacementPending = false;
  // With the transferor still in the dialog this call lives on, so the failed transfer does not
  // end it.
  if (!_awaitingReplacement) return;
  // The transfer failed after the transferor had left: the application's call ends now.
  _awaitingReplacement = false;
  // The flag is cleared before this report, so a HangUp made from a listener's callback is no
  // longer forwarded to the closed replacing call.
  ReportEnded();
}
void VoipSession::OnInfoResponse(IVoipSession* session, int, int, void*) {
  NullSession(session, "OnInfoResponse");
}
void VoipSession::OnSessionRedirected(IVoipSession* session, unsigned long, void*) {
  NullSession(session, "OnSessionRedirected");
}
void VoipSession::OnSessionReplaced(IVoipSession* oldSession, IVoipSession*, ISipHeaders*) {
  NullSession(oldSession, "OnSessionReplaced", "oldSession");
}
void VoipSession::OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                                    bool fromAnswer, void*) {
  if (NullSession(session, "OnMediaNegotiated")) return;
  // The replacing call's media are this call's media.
  FireOnMediaNegotiated(format, changed, fromAnswer);
}

// Sends again what met a 491. The stored kind selects a refresh, a call type change or, by
// default, hold or resume.
void VoipSession::OnExecutePendingRequest(const char* method, int isHold) {
  // The kind is taken and reset before anything is sent, so a new kind stored during the re-send
  // is not overwritten afterwards.
  int retry = _retryRequest;
  _retryRequest = kRetryHoldOrResume;
  if (retry == kRetryRefresh) {
    SessionRefresh(VString(method));
    return;
  }
  if (retry == kRetryCallType) {
    RetryCallTypeChange();
    return;
  }
  // The flag is reduced to 0 or 1 and used twice, as hold state and as offer type: a hold calls
  // Hold(1, method, 1), a resume Hold(0, method, 0).
  int h = isHold ? 1 : 0;
  Hold(h, VString(method), h);
}
