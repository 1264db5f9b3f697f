#include "Subscriber.h"

#include <stdlib.h>
#include <strings.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "GruuManager.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipUri.h"
#include "SipApi/IGruu.h"
#include "SipApi/ISubscriberFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipCommon/UsageRequest.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipUtil.h"
#include "SubscriberRefresher.h"

namespace {

const int kMethodNotify = 7;
const int32_t kInitial = 1;

SubscriberRefresher* Refresher() {
  return static_cast<SubscriberRefresher*>(
      ISubscriberFactory::GetSubscriberFactory()->GetSubscriberRefresher());
}

IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

uint32_t DecimalOf(const VString& text) {
  return static_cast<uint32_t>(strtoul(text.GetConstData(), nullptr, 10));
}

bool IsGzip(const VString& encoding) { return encoding == "gzip"; }

// RFC 3261 20.12: content-codings are tokens compared without regard to case; a list may
// name several. True when every one named is "identity", the only coding read here.
bool IdentityOnly(const VString& encoding) {
  const char* p = encoding.GetConstData();
  if (!p) return true;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    const char* start = p;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
    if (p > start && !(p - start == 8 && strncasecmp(start, "identity", 8) == 0)) return false;
  }
  return true;
}

}  // namespace

Subscriber::Subscriber()
    : VResource("Subscriber"),
      _resendAllowed(false),
      _autoRefresh(false),
      _autoRefreshPaused(false),
      _expires(0),
      _listenerId(0),
      _status(kInitial),
      _refreshRate(80) {}

Subscriber::~Subscriber() {
  USAGE_LOG(VERBOSE, "Destroy ISubscriber");
  if (_autoRefresh) StopAutoRefresh();
  _listenerId = 0;
  _request = nullptr;
  _notifyTransaction = nullptr;
  if (_dialog) {
    VRefPtr<SipDialog> dialog = _dialog;
    _dialog = nullptr;
    LetDialogGo(dialog.Get());
  }
  if (_expireTimer) Timers()->KillTimer(_expireTimer.Get());
}

bool Subscriber::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_expireTimer) || !_expireTimer) {
    USAGE_LOG(ERR, "CreateTimer Fail");
    return false;
  }
  return true;
}

ISubscriberListener* Subscriber::FindListener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<ISubscriberListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void Subscriber::LetDialogGo(SipDialog* dialog) {
  if (!dialog) return;
  SipStackManager* manager = SipStackManager::Get();
  manager->RemoveSipStackListener(dialog, this);
  manager->ReleaseSipDialog(dialog);
}

// ---- the template ----

void Subscriber::SetRequestUri(const char* uri) {
  USAGE_CHECK_VALUE(uri != nullptr, "uri != NULL", uri, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->SetRequestUri(uri);
}

VString Subscriber::GetRequestUri() { return _request ? _request->GetRequestUri() : VString(); }

void Subscriber::AddHeader(const char* header, const char* value) {
  USAGE_CHECK_VALUE(header != nullptr, "header != NULL", header, );
  USAGE_CHECK_VALUE(value != nullptr, "value != NULL", value, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->AddHeader(header, value);
}

void Subscriber::SetHeaders(ISipHeaders* headers) {
  USAGE_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->SetHeaders(headers);
}

ISipHeaders* Subscriber::GetHeaders() { return _request ? _request->GetHeaders() : nullptr; }

void Subscriber::SetContents(ISipContents* contents) {
  USAGE_CHECK_VALUE(contents != nullptr, "contents != NULL", contents, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->SetContents(contents);
}

void Subscriber::SetSubscriberListener(ISubscriberListener* listener) {
  _listenerId = listener ? listener->GetID() : 0;
}

bool Subscriber::CheckRequest() {
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return false;
  }
  if (_request->GetRequestUri().IsEmpty()) {
    USAGE_LOG(ERR, "Request URI is empty");
    return false;
  }
  ISipHeaders* headers = _request->GetHeaders();
  if (!headers) {
    USAGE_LOG(ERR, "Header setting error");
    return false;
  }
  if (_expires == 0) _expires = DecimalOf(_request->GetValue("Expires"));
  // Each request carries the one Expires set from _expires.
  headers->RemoveHeader("Expires");
  if (_request->GetValue("Event").IsEmpty()) {
    USAGE_LOG(ERR, "Event header is empty");
    return false;
  }
  if (_request->GetValue("Accept").IsEmpty()) USAGE_LOG(WARN, "Accept header is empty");
  if (_request->GetValue("Accept-Contact").IsEmpty()) {
    USAGE_LOG(DBG, "Accept-Contact header is empty");
  }
  if (_request->GetValue("Privacy").IsEmpty()) USAGE_LOG(DBG, "Privacy header is empty");
  if (_request->GetValue("Supported").IsEmpty()) USAGE_LOG(DBG, "Supported header is empty");
  if (_request->GetValue("From").IsEmpty()) {
    VString from;
    GruuManager* gruu = static_cast<GruuManager*>(IGruuFactory::GetGruuFactory()->GetGruuManager());
    if (!gruu || !gruu->MakeFromHeader(from) || from.IsEmpty()) {
      USAGE_LOG(ERR, "'from' value is empty.");
      return false;
    }
    _request->AddHeader("From", from);
  }
  if (_request->GetValue("To").IsEmpty()) {
    USAGE_LOG(DBG, "To header is empty");
    USAGE_LOG(DBG, "To header is set to Request URI");
    VString uri = _request->GetRequestUri();
    _request->AddHeader("To",
                        SipUtil::MakeFromToValue(uri.GetConstData(), nullptr, nullptr, nullptr));
  }
  return UsageRequest::BodyTypeIsSet(_request->GetContents());
}

bool Subscriber::SendSubscribe(bool refresh, bool remove) {
  SipStackManager* manager = SipStackManager::Get();
  bool initial = !refresh && !remove;
  VRefPtr<SipDialog> dialog;
  if (initial) {
    SipStack* stack = manager->GetSipStack();
    if (!stack) {
      USAGE_LOG(ERR, "SipStackManager is not started (stack = NULL)");
      return false;
    }
    if (!stack->CreateSipDialog(&dialog, nullptr) || !dialog) {
      USAGE_LOG(ERR, "CreateSipDialog Fail");
      return false;
    }
  } else {
    dialog = _dialog;
    if (!dialog) {
      USAGE_LOG(ERR, "_dialog is NULL");
      return false;
    }
  }
  bool bound = false;
  VRefPtr<NonInviteClientTransaction> nict;
  // Only a dialog made here goes with a failure.
  auto fail = [&](const char* line) {
    if (line) USAGE_LOG(ERR, "%s", line);
    if (nict) dialog->ReleaseTransaction(nict.Get());
    if (initial) {
      if (bound) manager->RemoveSipStackListener(dialog.Get(), this);
      manager->ReleaseSipDialog(dialog.Get());
    }
    return false;
  };
  VRefPtr<IKorvaneRequest> request;
  if (!UsageRequest::Build(dialog.Get(), _request.Get(), !remove, nict, request)) {
    return fail(nullptr);
  }
  request->put_Expires(remove ? 0 : _expires);
  if (initial) {
    manager->AddSipStackListener(dialog.Get(), this);
    bound = true;
  }
  if (!nict->SendRequest(nullptr)) return fail("nict->SendRequest Fail");
  if (remove) {
    _status = NotifyPart() * 100 + 30;
  } else if (refresh) {
    _status = NotifyPart() * 100 + 20;
  } else {
    _dialog = dialog;
    _status = 10;
  }
  return true;
}

bool Subscriber::ExecuteSubscription() {
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return false;
  }
  if (_listenerId == 0) {
    USAGE_LOG(ERR, "Invalid listener");
    return false;
  }
  if (_status != kInitial) {
    USAGE_LOG(ERR, "Status is not SS_Initial");
    return false;
  }
  if (!CheckRequest()) return false;
  return SendSubscribe(false, false);
}

bool Subscriber::ReExecuteSubscription(unsigned long code, ISipHeaders* headers) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (code != 401 && code != 407 && code != 423) {
    USAGE_LOG(ERR, "Can not resend with this response (%d)", static_cast<int>(code));
    return false;
  }
  if (!_resendAllowed) {
    USAGE_LOG(ERR, "This subscriber have not received 401, 407 or 423 response");
    return false;
  }
  if (code == 423) {
    uint32_t minimum = DecimalOf(headers->GetValue("Min-Expires", 0));
    if (minimum == 0) {
      USAGE_LOG(ERR, "Expire value is empty");
      return false;
    }
    _expires = minimum;
  } else if (!SipUtil::AuthComplete(code, headers, _request.Get(), nullptr)) {
    USAGE_LOG(ERR, "AuthComplete Fail");
    return false;
  }
  if (!CheckRequest()) {
    USAGE_LOG(ERR, "CheckRequest Fail");
    return false;
  }
  if (!SendSubscribe(true, false)) {
    USAGE_LOG(ERR, "SendSubscribe Fail");
    return false;
  }
  _resendAllowed = false;
  _status = 10;
  return true;
}

bool Subscriber::MaySendInDialog() {
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return false;
  }
  if (_listenerId == 0) {
    USAGE_LOG(ERR, "Invalid listener");
    return false;
  }
  if (!_dialog) {
    USAGE_LOG(ERR, "_dialog is NULL");
    return false;
  }
  int r = RequestPart();
  if (r != 12 && r != 22) {
    USAGE_LOG(WARN, "Invalid ISubscriber status (%d)", static_cast<int>(_status));
    return false;
  }
  return CheckRequest();
}

bool Subscriber::RefreshSubscription() { return MaySendInDialog() && SendSubscribe(true, false); }

bool Subscriber::RemoveSubscription() { return MaySendInDialog() && SendSubscribe(false, true); }

bool Subscriber::DecodeGzipContents(ISipContents* contents) {
  USAGE_CHECK_VALUE_RET(contents != nullptr, "body != NULL", contents, false);
  USAGE_LOG(WARN, "USE_COMPRESS_SIP is not defined");
  return false;
}

// ---- what the SUBSCRIBEs come to ----

void Subscriber::OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  USAGE_CHECK_VALUE(nict != nullptr, "transaction != NULL", nict, );
  VRefPtr<ISubscriber> self(this);
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteClientTransaction> heldNict(nict);
  int r = RequestPart();
  if (r != 10 && r != 20 && r != 30) {
    USAGE_LOG(DBG, "OnReceiveResponse report Invalid response for Subscriber");
    dialog->ReleaseTransaction(nict);
    return;
  }
  VRefPtr<IKorvaneResponse> received;
  if (!nict->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
    dialog->ReleaseTransaction(nict);
    return;
  }
  VRefPtr<ISipResponse> response;
  if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    USAGE_LOG(ERR, "ToISipResponse Fail");
    dialog->ReleaseTransaction(nict);
    return;
  }
  unsigned long code = response->GetResponseCode();
  // A provisional response leaves the transaction waiting for its final one.
  if (code >= 100 && code <= 199) return;
  dialog->ReleaseTransaction(nict);
  bool gzip = IsGzip(response->GetValue("Content-Encoding"));
  if (code >= 200 && code <= 299) {
    _status += 2;
    r = RequestPart();
    if (r == 12 || r == 22) {
      uint32_t expires = 0;
      if (!received->get_Expires(&expires)) {
        USAGE_LOG(ERR, "get_Expires Fail");
        return;
      }
      if (expires != 0) {
        Timers()->SetTimer(_expireTimer.Get(), static_cast<int>(expires * 1000u > INT32_MAX
                                                                     ? INT32_MAX
                                                                     : expires * 1000u),
                           this, false);
      }
      _expires = expires;
      ISubscriberListener* listener = FindListener();
      if (!listener) {
        USAGE_LOG(WARN, "Listener is Removed");
      } else if (gzip) {
        if (!DecodeGzipContents(response->GetContents())) {
          USAGE_LOG(ERR, "Fail to decode gzip contents.");
        }
      } else {
        listener->OnSubscribed(this, code, response->GetHeaders(), response->GetContents());
      }
    } else if (r == 32) {
      Timers()->KillTimer(_expireTimer.Get());
      VRefPtr<SipDialog> ending = _dialog;
      _dialog = nullptr;
      LetDialogGo(ending ? ending.Get() : dialog);
      if (_autoRefresh) {
        Refresher()->StopRefresh(this);
        _autoRefresh = false;
        _autoRefreshPaused = false;
      }
      // The removal's acceptance is reported too, so that its user knows the end.
      if (ISubscriberListener* listener = FindListener()) {
        listener->OnSubscribed(this, code, response->GetHeaders(), response->GetContents());
      }
    }
    return;
  }
  if (r == 30) {
    _status += 1;
    return;
  }
  _status += 1;
  if (r == 10 && (code == 401 || code == 407 || code == 423)) {
    _resendAllowed = true;
  } else {
    LetDialogGo(dialog);
    _dialog = nullptr;
  }
  ISubscriberListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
  } else if (gzip) {
    if (!DecodeGzipContents(response->GetContents())) {
      USAGE_LOG(ERR, "Fail to decode gzip contents.");
    }
  } else {
    listener->OnSubscribeError(this, code, response->GetHeaders(), response->GetContents());
  }
}

void Subscriber::OnFailure(SipDialog* dialog, NonInviteClientTransaction* nict,
                           unsigned long code) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  USAGE_CHECK_VALUE(nict != nullptr, "transaction != NULL", nict, );
  VRefPtr<ISubscriber> self(this);
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteClientTransaction> heldNict(nict);
  dialog->ReleaseTransaction(nict);
  int r = RequestPart();
  if (r != 10 && r != 20 && r != 30) {
    USAGE_LOG(DBG, "Time-out or send failure in status %d", static_cast<int>(_status));
    return;
  }
  _status += 1;
  ISubscriberListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    LetDialogGo(dialog);
    return;
  }
  if (RequestPart() == 11) LetDialogGo(dialog);
  listener->OnSubscribeError(this, code, nullptr, nullptr);
}

void Subscriber::OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  OnFailure(dialog, nict, 408);
}

void Subscriber::OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) {
  OnFailure(dialog, nict, 700);
}

int Subscriber::OnTimer(IVTimer* timer) {
  if (timer != _expireTimer.Get()) return 0;
  VRefPtr<ISubscriber> self(this);
  if (_dialog) LetDialogGo(_dialog.Get());
  if (_autoRefresh) Refresher()->StopRefresh(this);
  _autoRefresh = false;
  _autoRefreshPaused = false;
  ISubscriberListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    return 0;
  }
  listener->OnSubscribeExpired(this);
  return 0;
}

// ---- NOTIFY ----

void Subscriber::AnswerOk(SipDialog* dialog, NonInviteServerTransaction* nist) {
  VRefPtr<IKorvaneResponse> response;
  if (nist->CreateResponse(200, &response) && response) nist->SendResponse();
  dialog->ReleaseTransaction(nist);
}

void Subscriber::ReleaseNotifyTransaction() {
  if (!_notifyTransaction) return;
  VRefPtr<NonInviteServerTransaction> nist = _notifyTransaction;
  _notifyTransaction = nullptr;
  SipDialog* dialog = nist->GetDialog();
  if (dialog) dialog->ReleaseTransaction(nist.Get());
}

bool Subscriber::OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) {
  USAGE_CHECK_VALUE_RET(dialog != nullptr, "dialog != NULL", dialog, false);
  USAGE_CHECK_VALUE_RET(nist != nullptr, "transaction != NULL", nist, false);
  USAGE_LOG(DBG, "OnReceiveRequest(on Subscriber)");
  VRefPtr<ISubscriber> self(this);
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteServerTransaction> heldNist(nist);
  VRefPtr<IKorvaneRequest> message;
  if (!nist->GetRequest(&message) || !message) {
    USAGE_LOG(ERR, "GetRequest Fail");
    AnswerOk(dialog, nist);
    return true;
  }
  ISipMethod* method = message->get_SipMethod();
  if (!method || method->c_enum() != kMethodNotify) {
    USAGE_LOG(DBG, "method is not NOTIFY");
    AnswerOk(dialog, nist);
    return true;
  }
  int r = RequestPart();
  if (r == 1 || r == 11 || r == 32) {
    AnswerOk(dialog, nist);
    return true;
  }
  VRefPtr<ISipRequest> notify;
  if (!SipUtil::ToISipRequest(message.Get(), &notify) || !notify) {
    USAGE_LOG(ERR, "ToISipRequest Fail");
    AnswerOk(dialog, nist);
    return true;
  }
  if (!IdentityOnly(notify->GetValue("Content-Encoding"))) {
    // RFC 3261 8.2.3: a body in a coding this side cannot read is refused with 415 and the
    // codings it takes; the NOTIFY is not taken, so the subscription stays as it was.
    USAGE_LOG(DBG, "NOTIFY with unsupported Content-Encoding refused");
    VRefPtr<IKorvaneResponse> response;
    if (nist->CreateResponse(415, &response) && response) {
      response->put_Header("Accept-Encoding", "identity");
      nist->SendResponse();
    }
    dialog->ReleaseTransaction(nist);
    return true;
  }
  VString state = notify->GetValue("Subscription-State");
  if (!state.IsEmpty()) {
    int semicolon = state.Find(';');
    VString token = semicolon >= 0 ? state.Left(semicolon) : state;
    if (token.CompareNoCase("active") == 0) {
      _status = r + 100;
    } else if (token.CompareNoCase("pending") == 0) {
      _status = r + 200;
    } else {
      _status = 300;
      if (_autoRefresh) StopAutoRefresh();
      Timers()->KillTimer(_expireTimer.Get());
    }
  }
  ISubscriberListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    AnswerOk(dialog, nist);
    return true;
  }
  ReleaseNotifyTransaction();
  _notifyTransaction = nist;
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(listener));
  USAGE_LOG(DBG, "Before listener->OnNotify (addr:0x%08x)", address);
  listener->OnNotify(this, notify->GetHeaders(), notify->GetContents());
  USAGE_LOG(DBG, "After listener->OnNotify (addr:0x%08x)", address);
  return true;
}

bool Subscriber::SendResponseToNotify(unsigned long code, ISipHeaders* headers,
                                      ISipContents* contents) {
  USAGE_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  if (!_notifyTransaction) {
    USAGE_LOG(ERR, "_notifyTransaction is NULL");
    return false;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!_notifyTransaction->CreateResponse(static_cast<int>(code), &response) || !response) {
    USAGE_LOG(ERR, "CreateResponse Fail");
    ReleaseNotifyTransaction();
    return false;
  }
  if (!SipUtil::SetHeader(headers, response.Get())) {
    USAGE_LOG(ERR, "SetHeader Fail");
    return false;
  }
  if (!UsageRequest::PutBody(contents, response.Get())) {
    ReleaseNotifyTransaction();
    return false;
  }
  VRefPtr<NonInviteServerTransaction> nist = _notifyTransaction;
  bool sent = nist->SendResponse();
  ReleaseNotifyTransaction();
  return sent;
}

bool Subscriber::SendResponseToNotify(unsigned long code, const char* header, const char* value,
                                      ISipContents* contents) {
  if (!_notifyTransaction) {
    USAGE_LOG(ERR, "_notifyTransaction is NULL");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    ReleaseNotifyTransaction();
    return false;
  }
  if (header && value) headers->AddHeader(header, value);
  return static_cast<ISubscriber*>(this)->SendResponseToNotify(code, headers.Get(), contents);
}

void Subscriber::OnReceiveErrRequest(SipDialog* dialog, int method, int reason) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  if (method != kMethodNotify) return;
  ISubscriberListener* listener = FindListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    return;
  }
  VRefPtr<ISubscriber> self(this);
  listener->OnErrorNotify(this, reason);
}

// ---- automatic refresh ----

bool Subscriber::StartAutoRefresh(int rate) {
  if (rate < 1 || rate > 99) {
    USAGE_LOG(ERR, "Invalid refresh rate");
    return false;
  }
  int r = RequestPart();
  if (r != 12 && r != 22) {
    USAGE_LOG(ERR, "Invalid ISubscriber status (%d)", static_cast<int>(_status));
    return false;
  }
  if (_autoRefresh) {
    USAGE_LOG(DBG, "This subscriber is already refreshing automatically");
    return true;
  }
  int32_t earlier = _refreshRate;
  _refreshRate = rate;
  if (!Refresher()->StartRefresh(this)) {
    _refreshRate = earlier;
    return false;
  }
  _autoRefresh = true;
  return true;
}

bool Subscriber::StopAutoRefresh() {
  if (!_autoRefresh) {
    USAGE_LOG(WARN, "This ISubscriber is not operating in auto refreshing mode");
    return false;
  }
  if (!Refresher()->StopRefresh(this)) return false;
  _autoRefresh = false;
  _autoRefreshPaused = false;
  return true;
}

bool Subscriber::PauseAutoRefresh() {
  if (!_autoRefresh) {
    USAGE_LOG(WARN, "This ISubscriber is not operating in auto refreshing mode");
    return false;
  }
  if (_autoRefreshPaused) return true;
  if (!Refresher()->PauseRefresh(this)) return false;
  _autoRefreshPaused = true;
  return true;
}

bool Subscriber::ResumeAutoRefresh() {
  if (!_autoRefresh) {
    USAGE_LOG(WARN, "This ISubscriber is not operating in auto refreshing mode");
    return false;
  }
  if (!_autoRefreshPaused) {
    USAGE_LOG(ERR, "This ISubscriber is not paused");
    return false;
  }
  if (!Refresher()->ResumeRefresh(this)) return false;
  _autoRefreshPaused = false;
  return true;
}
