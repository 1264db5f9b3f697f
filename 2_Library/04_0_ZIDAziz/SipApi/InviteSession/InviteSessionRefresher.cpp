#include "InviteSessionRefresher.h"

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "InviteSession.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"

namespace {

const int kMethodAck = 0;
const int kMethodInvite = 5;
const int kMethodUpdate = 15;
const int kByReInvite = 1;
const int kByUpdate = 2;

InviteSessionRefresherManager* Registry() {
  return static_cast<InviteSessionRefresherManager*>(
      IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionRefresherManager());
}

IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

VString Lower(const VString& value) {
  VString lower = value;
  for (int i = 0; i < lower.GetLength(); ++i) {
    lower.SetAt(i, static_cast<char>(tolower(static_cast<unsigned char>(lower[i]))));
  }
  return lower;
}

bool Holds(const VString& value, const char* what) { return value.Find(what) >= 0; }

bool NewHeaders(VRefPtr<ISipHeaders>& headers) {
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    headers = nullptr;
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  return true;
}

bool HasBody(ISipContents* contents) { return contents && contents->GetContentLength() != 0; }

}  // namespace

InviteSessionRefresher::InviteSessionRefresher()
    : _session(nullptr),
      _running(false),
      _awaitingAck(false),
      _reInviteSent(false),
      _refresherChanged(false),
      _expireChanged(false),
      _responseSdpChanged(false),
      _listener(0),
      _userData(nullptr),
      _refreshMethod(kByReInvite),
      _role(1),
      _sessionExpireTime(0),
      _refreshRatio(0.0f),
      _resends(0) {}

InviteSessionRefresher::~InviteSessionRefresher() {}

bool InviteSessionRefresher::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_expireTimer) || !_expireTimer) {
    _expireTimer = nullptr;
    USAGE_LOG(ERR, "CreateTimer (_expireTimer) Fail");
    return false;
  }
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_refreshTimer) || !_refreshTimer) {
    _refreshTimer = nullptr;
    USAGE_LOG(ERR, "CreateTimer (_refreshTimer) Fail");
    return false;
  }
  return true;
}

// ---- settings ----

void InviteSessionRefresher::SetInviteSessionRefresherListener(
    IInviteSessionRefresherListener* listener, void* userData) {
  USAGE_CHECK(listener != nullptr, "listener", );
  _listener = listener->GetID();
  _userData = userData;
}

void InviteSessionRefresher::SetRefreshMethod(int method) {
  if (method != kByReInvite && method != kByUpdate) {
    USAGE_LOG(ERR, "Unknown method");
    return;
  }
  _refreshMethod = method;
}

void InviteSessionRefresher::SetLocalSdp(ISipContents* localSdp) {
  USAGE_CHECK(localSdp != nullptr, "localSdp", );
  _localSdp = localSdp;
}

void InviteSessionRefresher::SetRemoteSdp(ISipContents* remoteSdp) {
  USAGE_CHECK(remoteSdp != nullptr, "remoteSdp", );
  _remoteSdp = remoteSdp;
}

void InviteSessionRefresher::SetRefreshHeaders(ISipHeaders* headers) {
  USAGE_CHECK(headers != nullptr, "headers", );
  _refreshHeaders = headers;
}

IInviteSessionRefresherListener* InviteSessionRefresher::FindListener() {
  if (_listener == 0) return nullptr;
  return dynamic_cast<IInviteSessionRefresherListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listener));
}

// ---- running ----

bool InviteSessionRefresher::StartRefresh(int role, unsigned int seconds, float ratio) {
  if (!_session) {
    USAGE_LOG(ERR, "Refresher is not set to IInviteSession");
    return false;
  }
  int status = _session->GetSessionStatus();
  if (status != ISS_Confirmed) {
    USAGE_LOG(ERR, "Refresher cannot start at this status (%d)", status);
    return false;
  }
  _role = role;
  _sessionExpireTime = static_cast<int>(seconds);
  if (_sessionExpireTime < MinInterval()) {
    // A peer's answer may name less than the floor (RFC 4028 7.4): the floor is used.
    USAGE_LOG(DBG, "Session interval %u raised to %d", seconds, MinInterval());
    _sessionExpireTime = MinInterval();
  }
  _refreshRatio = ratio;
  if (!_remoteSdp) {
    USAGE_LOG(ERR, "_remoteSdp is NULL");
    return false;
  }
  if (!_localSdp) {
    USAGE_LOG(ERR, "_localSdp is NULL");
    return false;
  }
  Registry()->Register(this);
  ResetExpireTimer();
  ResetRefreshTimer();
  _running = true;
  _awaitingAck = false;
  _reInviteSent = false;
  return true;
}

bool InviteSessionRefresher::StopRefresh() {
  if (!_running) return true;
  if (!_session) {
    USAGE_LOG(ERR, "Refresher is not set to IInviteSession");
    return false;
  }
  if ((_expireTimer && !Timers()->KillTimer(_expireTimer.Get())) ||
      (_refreshTimer && !Timers()->KillTimer(_refreshTimer.Get()))) {
    USAGE_LOG(ERR, "KillTimer Fail");
    return false;
  }
  VRefPtr<IInviteSessionRefresher> self(this);
  Registry()->Deregister(this);
  _running = false;
  _awaitingAck = false;
  _reInviteSent = false;
  return true;
}

namespace {

// A peer may name any interval (delta-seconds have no bound): a timer takes int milliseconds,
// so a longer one is the longest it takes.
int TimerMs(int64_t ms) { return ms > INT_MAX ? INT_MAX : static_cast<int>(ms); }

}  // namespace

void InviteSessionRefresher::ResetExpireTimer() {
  if (!_expireTimer) {
    USAGE_LOG(ERR, "_expireTimer is NULL");
    return;
  }
  if (_expireTimer->IsSet()) Timers()->KillTimer(_expireTimer.Get());
  // RFC 4028 10: the side that does not refresh ends the session slightly before it expires,
  // by the lesser of 32 s and a third of the interval, so its BYE arrives in time.
  int64_t ms = static_cast<int64_t>(_sessionExpireTime) * 1000;
  if (_role == 2) ms -= _sessionExpireTime / 3 < 32 ? ms / 3 : 32000;
  if (!Timers()->SetTimer(_expireTimer.Get(), TimerMs(ms), this, false)) {
    USAGE_LOG(ERR, "SetTimer (_expireTimer) Fail");
  }
}

void InviteSessionRefresher::ResetRefreshTimer() {
  if (_role == 2) return;
  if (!_refreshTimer) {
    USAGE_LOG(ERR, "_refreshTimer is NULL");
    return;
  }
  if (_refreshTimer->IsSet()) Timers()->KillTimer(_refreshTimer.Get());
  // Whole seconds of the share, as single precision gives them (1800 * 0.5 = 900 s).
  int seconds = static_cast<int>(static_cast<float>(_sessionExpireTime) * _refreshRatio);
  if (!Timers()->SetTimer(_refreshTimer.Get(), TimerMs(static_cast<int64_t>(seconds) * 1000),
                          this, false)) {
    USAGE_LOG(ERR, "SetTimer (_refreshTimer) Fail");
  }
}

int InviteSessionRefresher::OnTimer(IVTimer* timer) {
  VRefPtr<IInviteSessionRefresher> self(this);
  if (timer == _refreshTimer.Get()) {
    USAGE_LOG(DBG, "OnNeedRefresh");
    Refresh(nullptr, nullptr, nullptr);
  } else if (timer == _expireTimer.Get()) {
    USAGE_LOG(DBG, "OnExpire");
    FireOnRefreshError(6);
  }
  return 0;
}

// ---- refreshes this side sends ----

bool InviteSessionRefresher::Refresh(const char* headerName, const char* headerValue,
                                     ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  if (!RefreshHeaders(headerName, headerValue, headers)) return false;
  return Refresh(headers.Get(), contents);
}

bool InviteSessionRefresher::RefreshHeaders(const char* headerName, const char* headerValue,
                                            VRefPtr<ISipHeaders>& headers) {
  if (!NewHeaders(headers)) return false;
  if (_refreshHeaders) {
    int count = _refreshHeaders->GetHeaderCount();
    for (int i = 0; i < count; ++i) {
      VString name = _refreshHeaders->GetHeader(static_cast<unsigned int>(i));
      if (headerName && name.CompareNoCase(headerName) == 0) continue;
      headers->AddHeader(name, _refreshHeaders->GetValue(static_cast<unsigned int>(i)));
    }
  }
  if (headerName && headerValue) headers->AddHeader(headerName, headerValue);
  return true;
}

bool InviteSessionRefresher::Refresh(ISipHeaders* headers, ISipContents* contents) {
  USAGE_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  _resends = 0;
  return SendRefresh(headers, contents);
}

bool InviteSessionRefresher::SendRefresh(ISipHeaders* headers, ISipContents* contents) {
  if (_role != 1) {
    USAGE_LOG(ERR, "Only UAC can send refresh message");
    return false;
  }
  if (_refreshHeaders) {
    int count = _refreshHeaders->GetHeaderCount();
    for (int i = 0; i < count; ++i) {
      VString name = _refreshHeaders->GetHeader(static_cast<unsigned int>(i));
      if (headers->GetValue(name, 0).IsEmpty()) {
        headers->AddHeader(name, _refreshHeaders->GetValue(static_cast<unsigned int>(i)));
      }
    }
  }
  if (headers->GetValue("Session-Expires", 0).IsEmpty()) {
    USAGE_LOG(DBG, "Session-Expires header is empty");
    headers->AddHeader("Session-Expires", VString::Format("%d;refresher=uac", _sessionExpireTime));
  }
  if (!Holds(headers->GetValue("Supported", 0), "timer")) headers->AddHeader("Supported", "timer");
  if (!_session) {
    USAGE_LOG(ERR, "Session is null / Refresher");
    return false;
  }
  VRefPtr<InviteSession> session(_session);
  if (_refreshMethod == kByUpdate) {
    if (_updateTransaction) {
      USAGE_LOG(ERR, "Cannot send UPDATE at this time");
      return false;
    }
    VRefPtr<NonInviteClientTransaction> transaction;
    if (!session->SendSipRequest(kMethodUpdate, headers, nullptr, &transaction)) {
      USAGE_LOG(ERR, "UPDATE send Fail");
      FireOnRefreshError(1);
      return false;
    }
    _updateTransaction = transaction;
    return true;
  }
  if (_refreshMethod == kByReInvite) {
    ISipContents* body = contents ? contents : _localSdp.Get();
    if (!session->Invite(nullptr, headers, body)) {
      USAGE_LOG(ERR, "reINVITE send Fail");
      FireOnRefreshError(1);
      return false;
    }
    _reInviteSent = true;
    return true;
  }
  USAGE_LOG(ERR, "Unknown method");
  return false;
}

// ---- what a refresh says ----

bool InviteSessionRefresher::ReadSessionExpires(const VString& value, bool fromPeer) {
  // RFC 4028 4: "uac" names the refresh request's sender, "uas" its receiver (any case).
  VString lower = Lower(value);
  bool byRequestSender;
  if (Holds(lower, "uac")) {
    byRequestSender = true;
  } else if (Holds(lower, "uas")) {
    byRequestSender = false;
  } else {
    return false;
  }
  // The refresher named, as this side's role: 1 this side, 2 the peer.
  int named = (byRequestSender == fromPeer) ? 2 : 1;
  _refresherChanged = named != _role;
  _expireChanged = IntervalOf(value) != _sessionExpireTime;
  return true;
}

int InviteSessionRefresher::MinInterval() const {
  int asked = _session ? _session->GetInviteMinSE() : 0;
  return asked > kMinSessionInterval ? asked : kMinSessionInterval;
}

int InviteSessionRefresher::IntervalOf(const VString& value) const {
  int seconds = atoi(value.GetConstData());
  return seconds < MinInterval() ? MinInterval() : seconds;
}

bool InviteSessionRefresher::BriefInterval(ISipHeaders* request, VRefPtr<ISipHeaders>& refusal) {
  refusal = nullptr;
  if (!request) return false;
  VString value = request->GetValue("Session-Expires", 0);
  if (value.IsEmpty() || atoi(value.GetConstData()) >= kMinSessionInterval) return false;
  USAGE_LOG(DBG, "Session-Expires below Min-SE refused (%s)", value.GetConstData());
  if (NewHeaders(refusal)) refusal->AddHeader("Min-SE", VString::Format("%d", kMinSessionInterval));
  return true;
}

// ---- refreshes the peer sends ----

bool InviteSessionRefresher::ReceiveInvite(ISipRequest* invite) {
  USAGE_CHECK_RET(invite != nullptr, "invite", false);
  if (!_running || _role != 2 || !_session) return false;
  ISipHeaders* headers = invite->GetHeaders();
  if (!headers) {
    USAGE_LOG(ERR, "GetHeaders Fail");
    return false;
  }
  VString expires = headers->GetValue("Session-Expires", 0);
  VString lower = Lower(expires);
  if (expires.IsEmpty() || (!Holds(lower, "uac") && !Holds(lower, "uas"))) return false;
  ISipContents* body = invite->GetContents();
  if (!body) {
    USAGE_LOG(ERR, "GetContents Fail");
    return false;
  }
  // Another SDP makes it a real modification, the session's to report.
  if (body->GetContentLength() == 0 ||
      body->GetContent().CompareNoCase(_remoteSdp->GetContent()) != 0) {
    return false;
  }
  ReadSessionExpires(expires, true);
  if (_refresherChanged || _expireChanged) _changingRequest = invite;
  VRefPtr<ISipHeaders> answer;
  if (!NewHeaders(answer)) {
    FireOnRefreshError(7);
    return true;
  }
  answer->AddHeader("Session-Expires", expires);
  // RFC 4028 9: a 2xx carrying Session-Expires requires "timer".
  answer->AddHeader("Require", "timer");
  VRefPtr<IInviteSessionRefresher> self(this);
  if (!_session->Accept(answer.Get(), _localSdp.Get())) {
    USAGE_LOG(ERR, "Accept Fail");
    FireOnRefreshError(2);
    return true;
  }
  _awaitingAck = true;
  return true;
}

bool InviteSessionRefresher::ReceiveRequest(ISipRequest* request,
                                            NonInviteServerTransaction* transaction) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  if (!_running) return false;
  VRefPtr<IInviteSessionRefresher> self(this);
  int method = request->GetMethod();
  if (method == kMethodAck) {
    if (!_awaitingAck) return false;
    _awaitingAck = false;
    FireOnRefreshed();
    return true;
  }
  if (method != kMethodUpdate) return false;
  if (HasBody(request->GetContents())) return false;
  ISipHeaders* headers = request->GetHeaders();
  if (!headers) {
    USAGE_LOG(ERR, "GetHeaders Fail");
    return false;
  }
  VString expires = headers->GetValue("Session-Expires", 0);
  if (expires.IsEmpty() || !ReadSessionExpires(expires, true)) return false;
  if (_refresherChanged || _expireChanged) _changingRequest = request;
  VRefPtr<ISipHeaders> answer;
  if (!NewHeaders(answer)) {
    FireOnRefreshError(7);
    return true;
  }
  answer->AddHeader("Require", "timer");
  answer->AddHeader("Session-Expires", expires);
  if (!_session || !_session->SendSipResponse(200, answer.Get(), nullptr, transaction)) {
    USAGE_LOG(ERR, "SendResponse Fail");
    FireOnRefreshError(2);
    return true;
  }
  FireOnRefreshed();
  return true;
}

bool InviteSessionRefresher::TimeoutAck() {
  if (!_running || _role != 2 || !_awaitingAck) return false;
  _awaitingAck = false;
  VRefPtr<IInviteSessionRefresher> self(this);
  FireOnRefreshError(5);
  return true;
}

// ---- responses to this side's refreshes ----

bool InviteSessionRefresher::ReceiveResponse(ISipResponse* response,
                                             NonInviteClientTransaction* transaction) {
  USAGE_CHECK_RET(response != nullptr, "response", false);
  if (_role != 1 || !_session) return false;
  int method = response->GetMethod();
  if (method != kMethodInvite && method != kMethodUpdate) return false;
  VRefPtr<IInviteSessionRefresher> self(this);
  if (method == kMethodInvite && _reInviteSent) return ResponseToReInvite(response);
  if (!_updateTransaction || _updateTransaction.Get() != transaction) return false;
  return ResponseToUpdate(response);
}

bool InviteSessionRefresher::MayResend(ISipResponse* response) {
  if (_resends >= kInviteResends) {
    Failed(response);
    return false;
  }
  ++_resends;
  return true;
}

void InviteSessionRefresher::Failed(ISipResponse* response) {
  USAGE_LOG(ERR, "Receive Error Response(code=%d)", static_cast<int>(response->GetResponseCode()));
  _refreshErrorResponse = response;
  FireOnRefreshError(4);
}

bool InviteSessionRefresher::ReadRefreshAnswer(ISipResponse* response) {
  ISipHeaders* headers = response->GetHeaders();
  if (!headers) {
    USAGE_LOG(ERR, "GetHeaders Fail");
    FireOnRefreshError(7);
    return false;
  }
  VString expires = headers->GetValue("Session-Expires", 0);
  if (expires.IsEmpty() && headers->GetValue("Require", 0).CompareNoCase("timer") == 0) {
    USAGE_LOG(ERR, "Session-Expires is empty");
    FireOnRefreshError(7);
    return false;
  }
  _refresherChanged = false;
  _expireChanged = false;
  if (!expires.IsEmpty() && !ReadSessionExpires(expires, false)) {
    USAGE_LOG(ERR, "refresher parameter is not exist");
    return false;
  }
  return true;
}

bool InviteSessionRefresher::ResponseToReInvite(ISipResponse* response) {
  uint32_t code = response->GetResponseCode();
  if (code >= 100 && code < 200) return true;
  if (code >= 200 && code < 300) {
    _reInviteSent = false;
    if (!_session->Ack(nullptr, nullptr, nullptr)) {
      USAGE_LOG(ERR, "ACK sending Fail");
      FireOnRefreshError(3);
      return true;
    }
    if (!response->GetHeaders()) {
      USAGE_LOG(ERR, "GetHeaders Fail");
      FireOnRefreshError(7);
      return true;
    }
    ISipContents* body = response->GetContents();
    if (!body) {
      USAGE_LOG(ERR, "GetContents Fail");
      FireOnRefreshError(7);
      return true;
    }
    if (!ReadRefreshAnswer(response)) return true;
    _responseSdpChanged = body->GetContent().CompareNoCase(_remoteSdp->GetContent()) != 0;
    if (_refresherChanged || _expireChanged || _responseSdpChanged) _changingResponse = response;
    FireOnRefreshed();
    return true;
  }
  if (code == 401 || code == 407 || code == 420 || code == 422) {
    if (!MayResend(response)) return true;
    // The INVITE transaction acknowledges a non-2xx final response itself (RFC 3261 17.1.1.3).
    if (!_session->ReSendInvite(response, nullptr)) {
      USAGE_LOG(ERR, "ReSendInvite Fail");
      FireOnRefreshError(1);
    }
    return true;
  }
  Failed(response);
  return true;
}

bool InviteSessionRefresher::ResponseToUpdate(ISipResponse* response) {
  uint32_t code = response->GetResponseCode();
  if (code >= 100 && code < 200) return true;
  _updateTransaction = nullptr;
  if (code >= 200 && code < 300) {
    if (!ReadRefreshAnswer(response)) return true;
    _responseSdpChanged = HasBody(response->GetContents());
    if (_refresherChanged || _expireChanged || _responseSdpChanged) _changingResponse = response;
    FireOnRefreshed();
    return true;
  }
  if (code == 422) {
    ISipHeaders* headers = response->GetHeaders();
    if (!headers) return true;
    VString floor = headers->GetValue("Min-SE", 0);
    int seconds = atoi(floor.GetConstData());
    if (floor.IsEmpty() || seconds <= 0) {
      _refreshErrorResponse = response;
      FireOnRefreshError(4);
      return true;
    }
    if (!MayResend(response)) return true;
    // RFC 4028 7.4: the refresh goes again with at least the Min-SE interval.
    _sessionExpireTime = seconds;
    VRefPtr<ISipHeaders> again;
    if (RefreshHeaders(nullptr, nullptr, again)) SendRefresh(again.Get(), nullptr);
    return true;
  }
  Failed(response);
  return true;
}

// ---- reports ----

void InviteSessionRefresher::FireOnRefreshed() {
  USAGE_LOG(DBG, "%s, _refresherChanged=%d, _expireChanged=%d, _responseSdpChanged=%d",
            "FireOnRefreshed", _refresherChanged, _expireChanged, _responseSdpChanged);
  IInviteSessionRefresherListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "IInviteSessionRefresherListener is NULL");
    return;
  }
  VRefPtr<IInviteSessionRefresher> self(this);
  int result = 1;
  if (_refresherChanged) {
    result = (_expireChanged || _responseSdpChanged) ? 5 : 2;
  } else if (_expireChanged) {
    result = _responseSdpChanged ? 5 : 3;
  } else if (_responseSdpChanged) {
    result = 4;
  }
  VRefPtr<ISipRequest> request = _changingRequest;
  VRefPtr<ISipResponse> response = _changingResponse;
  _refresherChanged = false;
  _expireChanged = false;
  _responseSdpChanged = false;
  _changingRequest = nullptr;
  _changingResponse = nullptr;
  if (result == 1) {
    if (_running) {
      ResetExpireTimer();
      ResetRefreshTimer();
    }
    listener->OnRefreshed(_session, 1, nullptr, nullptr, _userData);
    return;
  }
  StopRefresh();
  listener->OnRefreshed(_session, result, request.Get(), response.Get(), _userData);
}

void InviteSessionRefresher::FireOnRefreshError(int error) {
  VRefPtr<IInviteSessionRefresher> self(this);
  StopRefresh();
  IInviteSessionRefresherListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "IInviteSessionRefresherListener is NULL");
    return;
  }
  listener->OnRefreshError(_session, error, _userData);
}

// ---- the registry of running refreshers ----

InviteSessionRefresherManager::~InviteSessionRefresherManager() {
  // At exit: the logger may be gone, so nothing is logged.
  _refreshers.Clear();
}

void InviteSessionRefresherManager::Register(IInviteSessionRefresher* refresher) {
  USAGE_CHECK(refresher != nullptr, "refresher", );
  USAGE_LOG(DBG, "Regist refreser");
  for (uint32_t i = 0; i < _refreshers.Size(); ++i) {
    if (_refreshers[i].Get() == refresher) return;
  }
  _refreshers.PushBack(VRefPtr<IInviteSessionRefresher>(refresher));
}

void InviteSessionRefresherManager::Deregister(IInviteSessionRefresher* refresher) {
  USAGE_CHECK(refresher != nullptr, "refresher", );
  USAGE_LOG(DBG, "Deregist refreser");
  for (uint32_t i = 0; i < _refreshers.Size(); ++i) {
    if (_refreshers[i].Get() == refresher) {
      _refreshers.RemoveAt(i);
      return;
    }
  }
}

bool InviteSessionRefresherManager::Each(bool (IInviteSessionRefresher::*operation)()) {
  // A successful stop deregisters its refresher, so the walk is over a copy.
  Vector<VRefPtr<IInviteSessionRefresher> > registered = _refreshers;
  bool all = true;
  for (uint32_t i = 0; i < registered.Size(); ++i) {
    if (!(registered[i].Get()->*operation)()) all = false;
  }
  return all;
}

bool InviteSessionRefresherManager::StopAllRefresh() {
  return Each(&IInviteSessionRefresher::StopRefresh);
}

bool InviteSessionRefresherManager::PauseAllRefresh() {
  return Each(&IInviteSessionRefresher::PauseRefresh);
}

bool InviteSessionRefresherManager::ResumeAllRefresh() {
  return Each(&IInviteSessionRefresher::ResumeRefresh);
}
