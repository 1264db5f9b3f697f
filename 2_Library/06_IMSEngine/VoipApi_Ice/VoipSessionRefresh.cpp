// The session timer of a call (RFC 4028): what the peer's INVITE or 2xx asks for, the
// refresher of the dialog, refreshes on request and what the refresher reports.
#include <limits.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVTime.h"
#include "BaseApi/IVTimerManager.h"
#include "SipApi/IInviteSessionFactory.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// Reads the session interval and the refresher out of the peer's INVITE or 2xx, runs a refresher
// for the dialog with them, and hangs up when a refused refresh is not made good in time. Both
// CheckSessionTimer overloads fill the fields that ProcessRefresh hands to a new refresher, whose
// results come back through OnRefreshed and OnRefreshError. A role of 1 means that this side
// refreshes, 2 that the peer does. OnRefreshError counts the end of the session from
// _lastRefreshTime and arms _sessionEnd for it; ProcessRefresh and OnRefreshed cancel that timer,
// OnTimer turns it into a hang-up.
const int kMethodUpdate = 15;

// Signed, so that subtracting a later time from an earlier one gives a negative number, as the
// wait in OnRefreshError needs.
int64_t NowMs() { return static_cast<int64_t>(IBaseApi::GetBaseFactory()->GetTime()->GetCurrentMS()); }

// "uas" when the three characters after "refresher=" say so, whatever their case.
bool RefresherIsUas(const VString& value) {
  int at = value.Find("refresher=");
  if (at < 0) return false;
  // 10 is the length of "refresher=". In "1800;refresher=UAS" the match is at 5, so the three
  // characters from 15 on, "UAS", are compared.
  return value.Mid(at + 10, 3).CompareNoCase("uas") == 0;
}

// A null sdp still gives a body, with empty text; a null result means that the content object
// could not be created.
VRefPtr<ISipContents> SdpBody(ISdp* sdp) {
  VRefPtr<ISipContents> body;
  if (!VoipUtil::CreateContent(&body)) return body;
  body->SetContentType("application", "sdp");
  VString text;
  if (sdp) sdp->Encode(text);
  body->SetContent(text);
  return body;
}

}  // namespace

bool VoipSession::RequestTarget(VString& target) {
  // Role 1 addresses the callee, role 2 the SIP part of the caller's URI; any other role leaves
  // the target empty and the request fails.
  target = _role == 1 ? _calleeUri : (_role == 2 ? VoipUtil::GetSIPPart(_callerUri) : VString());
  if (target.IsEmpty()) {
    VOIP_LOG(ERR, "participant is empty");
    return false;
  }
  VOIP_LOG(DBG, "participant=%s", target.GetConstData());
  return true;
}

// Here the peer is the UAC and this side the UAS, so "uas" maps to role 1. The overload for the
// response maps it the other way round.
void VoipSession::CheckSessionTimer(ISipRequest* request) {
  if (request == nullptr) return;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config) config->SetCurrentKey("VoIP");
  _peerTimer = request->GetValue("Supported").Find("timer") >= 0;
  VString expires = request->GetValue("Session-Expires");
  int candidate = 0;
  if (expires.IsEmpty()) {
    if (_peerTimer) {
      if (config) config->GetValue("SessionExpireValue", candidate);
      // The peer can do timers but named no interval: the configured value counts, and the
      // manager's default stands in when that is missing or 0.
      if (candidate == 0) candidate = static_cast<int>(VoipManager::Get()->GetDefalutExpireTime());
      _refresherText = "uas";
    }
  } else {
    candidate = expires.ToInt();
    // RFC 4028 9: without the peer's support of the timer this side (the UAS) refreshes.
    if (expires.Find("refresher") < 0 || !_peerTimer) {
      _refresherText = "uas";
    } else {
      _refresherText = RefresherIsUas(expires) ? "uas" : "uac";
    }
  }
  // Reached with 0 when the peer neither supports the timer nor sends Session-Expires. The
  // interval, role and rate of before stay as they are; ProcessRefresh looks at the flag first.
  if (candidate <= 0) {
    _useSessionTimer = false;
    return;
  }
  _sessionRefresherRole = _refresherText.Equals("uas") ? 1 : 2;
  _useSessionTimer = true;
  _sessionExpires = candidate;
  int rate = 50;
  if (config) config->GetValue("SessionExpireRate", rate);
  // The configured rate is a percentage: 50, also the default without a setting, becomes 0.5.
  _refreshRate = static_cast<float>(rate) / 100.0f;
}

void VoipSession::CheckSessionTimer(ISipResponse* response) {
  if (response == nullptr) return;
  VString expires = response->GetValue("Session-Expires");
  // A 2xx without the header means that no session timer was agreed, so the next ProcessRefresh
  // stops a running refresher.
  if (expires.IsEmpty()) {
    _useSessionTimer = false;
    return;
  }
  VOIP_LOG(DBG, "Session-Expires: %s", expires.GetConstData());
  _sessionExpires = expires.ToInt();
  // Without the parameter the role and its text keep their earlier values.
  if (expires.Find("refresher") >= 0) {
    if (RefresherIsUas(expires)) {
      _refresherText = "uas";
      // In a response to our request the UAS is the peer, hence role 2; "uac" is this side, role
      // 1.
      _sessionRefresherRole = 2;
    } else {
      _refresherText = "uac";
      _sessionRefresherRole = 1;
    }
  }
}

bool VoipSession::ProcessRefresh() {
  VOIP_LOG(DBG, "Process refresh");
  if (!_useSessionTimer) {
    VOIP_LOG(DBG, "Not Using Session Expire");
    if (_sessionRefresher) {
      _sessionRefresher->StopRefresh();
      VOIP_LOG(DBG, "Stop Refresh");
      _sessionRefresher = nullptr;
    }
    return false;
  }
  // The old refresher is stopped before a new one is made, so that two of them do not refresh the
  // same dialog.
  if (_sessionRefresher) {
    _sessionRefresher->StopRefresh();
    VOIP_LOG(DBG, "Stop Refresh");
    _sessionRefresher = nullptr;
  }
  // A new refresh period begins, so an end armed after an earlier refusal no longer applies.
  StopSessionEnd();
  if (!_session) return false;
  VOIP_LOG(DBG, "CreateInviteSessionRefresh _sessionRefresherRole:%d expire:%d",
           static_cast<int>(_sessionRefresherRole), static_cast<int>(_sessionExpires));
  VRefPtr<IInviteSessionRefresher> refresher;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSessionRefresher(
          &refresher)) {
    return true;
  }
  if (!refresher) {
    VOIP_LOG(ERR, "Fail to create refresher");
    return false;
  }
  refresher->SetRefreshMethod(_refreshMethod);
  // This registration is what brings the outcome of a refresh to OnRefreshed and OnRefreshError.
  refresher->SetInviteSessionRefresherListener(static_cast<IInviteSessionRefresherListener*>(this),
                                               nullptr);
  _session->SetRefresher(refresher.Get());
  VRefPtr<ISipContents> local = SdpBody(_localSdp.Get());
  VRefPtr<ISipContents> remote = SdpBody(_remoteSdp.Get());
  if (!local || !remote) return false;
  refresher->SetLocalSdp(local.Get());
  refresher->SetRemoteSdp(remote.Get());
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders sessionRefresherHeaders Fail");
    return false;
  }
  headers->AddHeader("Require", "Precondition");
  // The side that sent the INVITE looks at its own request headers, the other side at the peer's.
  // The Require header built above goes into the refreshes when that request asked for
  // preconditions.
  ISipHeaders* reference = _role == 1 ? _localRequestHeaders.Get() : _remoteHeaders.Get();
  if (reference && reference->GetValue("Require", 0).Find("precondition") >= 0) {
    refresher->SetRefreshHeaders(headers.Get());
  }
  VOIP_LOG(DBG, "Start to refresh. role:%d expire:%d rate:%f", static_cast<int>(_sessionRefresherRole),
           static_cast<int>(_sessionExpires), static_cast<double>(_refreshRate));
  if (!refresher->StartRefresh(_sessionRefresherRole, static_cast<unsigned>(_sessionExpires),
                               _refreshRate)) {
    VOIP_LOG(ERR, "Fail to start refresh");
  }
  _sessionRefresher = refresher;
  // The session's end is counted from here until the first OnRefreshed moves the time on.
  _lastRefreshTime = NowMs();
  if (_sessionRefresherRole == 1) {
    VOIP_LOG(INFO, "Session Refresh started. Current timestamp = %d",
             static_cast<int>(_lastRefreshTime));
  }
  return true;
}

bool VoipSession::SessionRefresh(VString method) {
  VOIP_LOG(DBG, "SessionRefresh");
  if (!_session) {
    VOIP_LOG(ERR, "session is null");
    return false;
  }
  VString target;
  if (!RequestTarget(target)) return false;
  VRefPtr<ISipContents> body;
  // With _noOffer set the request goes out without a body. Otherwise both directions are offered
  // for the media of VP_CallType, since a call type of 0 makes CreateOffer read it from the
  // parameters.
  if (_noOffer == 0) {
    if (!CreateOffer(&body, true, OFFER_SENDRECV, OFFER_SENDRECV, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      return false;
    }
    _pendingBody = body;
  }
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  SetPreconditionTag(headers.Get());
  SetSessionExpires(headers.Get(), true);
  VRefPtr<ISipRequest> update;
  if (!SendModification(method, target, headers.Get(), body.Get(), update)) return false;
  return true;
}

void VoipSession::OnRefreshed(IInviteSession*, int change, ISipRequest* request,
                              ISipResponse* response, void*) {
  // Taken before the restart below and on each refresh, whichever side sent it, because the expiry
  // runs anew from it.
  _lastRefreshTime = NowMs();
  StopSessionEnd();
  if (_sessionRefresherRole == 1) {
    VOIP_LOG(INFO, "Session Refreshed. Current timestamp = %d", static_cast<int>(_lastRefreshTime));
  }
  // 1 means that nothing changed and the refresher runs on. 2 swaps the role, 3 takes a new
  // interval and 5 does both; the restart comes last because StartRefresh is given the updated
  // values.
  if (change != 1) {
    if (change == 2 || change == 5) {
      VOIP_LOG(INFO, "Session Refresher Role is changed!");
      _sessionRefresherRole = _sessionRefresherRole == 1 ? 2 : 1;
    }
    if (change == 3 || change == 5) {
      VOIP_LOG(INFO, "Session Expire time is changed!");
      // A refresh of the peer comes without response: its request names the interval.
      VString value = response ? response->GetValue("Session-Expires")
                               : (request ? request->GetValue("Session-Expires") : VString());
      // A missing or unusable value gives no positive number, and the interval in force is kept.
      if (value.ToInt() > 0) _sessionExpires = value.ToInt();
    }
    ProcessRefresh();
  }
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
    return;
  }
  listener->OnRefreshed(this, _statusUserData);
}

void VoipSession::OnRefreshError(IInviteSession*, int kind, void*) {
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
    return;
  }
  // Holds a reference to the session while the listener and HangUp run, either of which may drop
  // others.
  VRefPtr<IVoipSession> self(this);
  if (kind == 4) {
    VOIP_LOG(INFO, "Session Refresh request received Error Response!");
    ISipResponse* response = _sessionRefresher ? _sessionRefresher->GetRefreshErrorResponse()
                                               : nullptr;
    if (response == nullptr) {
      VOIP_LOG(ERR, "GetRefreshErrorResponse returns NULL!");
      return;
    }
    uint32_t code = response->GetResponseCode();
    VOIP_LOG(INFO, "Received Response code = %d", static_cast<int>(code));
    // 408 and 481 mean that the peer no longer answers or no longer knows the dialog, so waiting
    // for the expiry would gain nothing.
    if (code == 408 || code == 481) {
      listener->OnRefreshError(this, _statusUserData);
      VOIP_LOG(INFO, "Hangup this Session..");
      HangUp(false);
      return;
    }
    // RFC 3261 14.1, RFC 3311 5.2: a 491 is no refusal, the refresh goes again after the
    // wait (bounded); the end below stays armed until one of them gets its 2xx.
    const char* method = response->GetMethod() == kMethodUpdate ? "UPDATE" : "INVITE";
    if (code == 491 && _session && QueueRetry(_session.Get(), method)) {
      VOIP_LOG(INFO, "Refresh %s answered 491: sent again after the wait", method);
    }
    // RFC 4028 10: without a 2xx to the refresh the session ends shortly before it expires,
    // by the lesser of 10 s and a third of the interval, with BYE.
    int64_t interval = static_cast<int64_t>(_sessionExpires) * 1000;
    // With 1800 s a third is 600 s, so 10 s are taken off; with 24 s a third is 8 s and the end
    // comes after 16 s.
    int64_t early = interval / 3 < 10000 ? interval / 3 : 10000;
    // The bracket is the negative of the time since the last good refresh. For 1800 s refused
    // after 900 s: 1800000 - 10000 - 900000 = 890000 ms.
    int64_t wait = interval - early + (_lastRefreshTime - NowMs());
    if (wait < 0) wait = 0;
    // The timer takes an int, while the sum is kept in 64 bits because a large interval in
    // milliseconds exceeds one.
    if (wait > INT_MAX) wait = INT_MAX;
    VOIP_LOG(INFO, "Refresh refused (%d): the session ends in %d ms", static_cast<int>(code),
             static_cast<int>(wait));
    // An end armed by an earlier refusal has to be killed before CreateTimer writes the new timer
    // into the same pointer.
    StopSessionEnd();
    IBaseApi* base = IBaseApi::GetBaseFactory();
    if (!base->CreateTimer(&_sessionEnd) || !_sessionEnd) {
      VOIP_LOG(ERR, "Fail to create the session's end timer");
      return;
    }
    base->GetTimerManager()->SetTimer(_sessionEnd.Get(), static_cast<int>(wait), this, false);
    return;
  }
  // No response to look at here: the session is reported and hung up at once. Kinds other than 4
  // and 6 are passed over.
  if (kind == 6) {
    listener->OnRefreshError(this, _statusUserData);
    HangUp(false);
  }
}

int VoipSession::OnTimer(IVTimer* timer) {
  if (timer != nullptr && timer == _ringLimit.Get()) {
    RingLimitReached();
    return 0;
  }
  // A timer that was cancelled or replaced no longer matches the pointer, so its late event does
  // nothing.
  if (timer == nullptr || timer != _sessionEnd.Get()) return 0;
  // Cleared before the hang-up, so that a later StopSessionEnd does not kill a timer that has
  // already fired.
  _sessionEnd = nullptr;
  VOIP_LOG(INFO, "The session expires unrefreshed: BYE");
  VRefPtr<IVoipSession> self(this);
  IVoipStatusListener* listener = StatusListener();
  if (listener) listener->OnRefreshError(this, _statusUserData);
  HangUp(false);
  return 0;
}

// Does nothing when no end is armed, so callers need not check first.
void VoipSession::StopSessionEnd() {
  if (!_sessionEnd) return;
  IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_sessionEnd.Get());
  _sessionEnd = nullptr;
}
