#include "IndialogHandler.h"

#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "InviteSession.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipUtil.h"

namespace {

const int kMethodInvite = 5;
const int kMethodUpdate = 15;
const int kSweepMs = 5000;

template <class Listener>
Listener* Find(uint64_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<Listener*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id));
}

// The leading delta-seconds of a header value (RFC 4028 Min-SE, Session-Expires); -1 when the
// value does not start with a digit.
long LeadingNumber(const VString& value, size_t* digits) {
  const char* text = value.GetConstData();
  size_t n = 0;
  while (text && text[n] >= '0' && text[n] <= '9' && n < 10) ++n;
  if (digits) *digits = n;
  if (n == 0) return -1;
  return atol(VString(text, static_cast<int>(n)).GetConstData());
}

}  // namespace

IndialogHandler::IndialogHandler()
    : _session(nullptr), _requestListener(0), _requestUserData(nullptr) {}

IndialogHandler::~IndialogHandler() {
  if (_timer) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_timer.Get());
}

bool IndialogHandler::PreCreate() {
  _timer = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_timer) || !_timer) {
    _timer = nullptr;
    USAGE_LOG(ERR, "CreateTimer Fail");
    return false;
  }
  return true;
}

int32_t IndialogHandler::TimerF() {
  ISipTimeoutSetter* timers = ISipFactory::GetSipFactory()->GetSipTimeoutSetter();
  return static_cast<int32_t>(timers->GetTime(ISipTimeoutSetter::TIMER_F));
}

void IndialogHandler::SetRequestListener(IInDialogRequestListener* listener, void* userData) {
  USAGE_LOG(DBG, "IndialogHandler::SetRequestListener( listener = %p, userData = %p )",
            static_cast<void*>(listener), userData);
  _requestListener = listener ? listener->GetID() : 0;
  _requestUserData = userData;
}

// ---- requests this side sends ----

bool IndialogHandler::SendRequest(ISipRequest* request, IInDialogResponseListener* listener,
                                  void* userData) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  USAGE_CHECK_RET(listener != nullptr, "listener", false);
  int method = request->GetMethod();
  if (method == kMethodInvite) {
    USAGE_LOG(ERR, "INVITE must be sent using Invite()");
    return false;
  }
  VRefPtr<NonInviteClientTransaction> nict;
  if (!_session || !_session->SendSipRequest(method, request->GetHeaders(),
                                             request->GetContents(), &nict)) {
    USAGE_LOG(ERR, "SendSipRequest Fail");
    return false;
  }
  _sent.PushBack({TimerF(), nict, VRefPtr<ISipRequest>(request), listener->GetID(), userData});
  ResetTimer();
  return true;
}

bool IndialogHandler::ResendRequest(ISipRequest* request, ISipResponse* response,
                                    IInDialogResponseListener* listener, void* userData) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  USAGE_CHECK_RET(response != nullptr, "response", false);
  USAGE_CHECK_RET(listener != nullptr, "listener", false);
  uint32_t code = response->GetResponseCode();
  if (code != 401 && code != 407 && code != 422 && code != 423) {
    USAGE_LOG(ERR, "Can not resend with this response (%d)", static_cast<int>(code));
    return false;
  }
  if (code == 401 || code == 407) {
    // RFC 3261 22.4: the digest's uri is the Request-URI the request goes with.
    VString target;
    if (_session && _session->InDialogRequestUri(&target)) request->SetRequestUri(target);
    if (!SipUtil::AuthComplete(code, response->GetHeaders(), request, nullptr)) {
      USAGE_LOG(ERR, "AuthComplete Fail");
      return false;
    }
    return SendRequest(request, listener, userData);
  }
  if (request->GetMethod() != kMethodUpdate) {
    USAGE_LOG(ERR, "Only UPDATE request can be applied");
    return false;
  }
  ISipHeaders* answer = response->GetHeaders();
  VString floor = answer ? answer->GetValue(code == 422 ? "Min-SE" : "Min-Expires", 0) : VString();
  // RFC 4028 5: delta-seconds, possibly followed by parameters.
  long seconds = LeadingNumber(floor, nullptr);
  if (seconds < 0) {
    USAGE_LOG(ERR, "Expire value is empty");
    return false;
  }
  VString expires = request->GetValue("Session-Expires");
  size_t digits = 0;
  bool named = LeadingNumber(expires, &digits) >= 0;
  if (named || code == 422) {
    VRefPtr<ISipHeaders> headers = request->GetHeaders();
    if (!headers) {
      if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
        USAGE_LOG(ERR, "CreateSipHeaders Fail");
        return false;
      }
      request->SetHeaders(headers.Get());
    }
    // Only the interval itself changes; parameters such as ";refresher=uac" stay.
    VString changed = VString::Format("%ld", seconds);
    if (named) {
      changed += VString(expires.GetConstData() + digits,
                         static_cast<int>(expires.GetLength() - digits));
    }
    headers->RemoveHeader("Session-Expires");
    headers->AddHeader("Session-Expires", changed);
    if (code == 422) {
      // RFC 4028 6: the request made again names the Min-SE it was told.
      headers->RemoveHeader("Min-SE");
      headers->AddHeader("Min-SE", VString::Format("%ld", seconds));
    }
  }
  return SendRequest(request, listener, userData);
}

bool IndialogHandler::ReceiveResponse(ISipResponse* response,
                                      NonInviteClientTransaction* transaction) {
  USAGE_CHECK_RET(response != nullptr, "response", false);
  USAGE_CHECK_RET(transaction != nullptr, "transaction", false);
  uint32_t index = 0;
  while (index < _sent.Size() && _sent[index].transaction.Get() != transaction) ++index;
  if (index == _sent.Size()) return false;
  SentRequest entry = _sent[index];
  _sent.RemoveAt(index);
  uint32_t code = response->GetResponseCode();
  if (code >= 100 && code < 200) {
    _sent.PushBack(entry);
  } else if (_session) {
    // Finished: the dialog need not keep it until the call ends.
    _session->ReleaseTransaction(transaction);
  }
  IInDialogResponseListener* listener = Find<IInDialogResponseListener>(entry.listener);
  if (!listener) {
    USAGE_LOG(WARN, "IInDialogResponseListener is NULL");
    return true;
  }
  listener->OnReceiveResponse(_session, entry.request.Get(), response, entry.userData);
  return true;
}

// ---- requests the peer sends ----

bool IndialogHandler::ReceiveRequest(ISipRequest* request,
                                     NonInviteServerTransaction* transaction) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  USAGE_CHECK_RET(transaction != nullptr, "transaction", false);
  _received.PushBack(
      {TimerF(), VRefPtr<NonInviteServerTransaction>(transaction), VRefPtr<ISipRequest>(request)});
  IInDialogRequestListener* listener = Find<IInDialogRequestListener>(_requestListener);
  if (!listener) {
    USAGE_LOG(WARN, "IInDialogRequestListener is NULL");
    return true;
  }
  listener->OnReceiveRequest(_session, request, _requestUserData);
  return true;
}

void IndialogHandler::ReceiveErrRequest(int method, int kind) {
  IInDialogRequestListener* listener = Find<IInDialogRequestListener>(_requestListener);
  if (!listener) {
    USAGE_LOG(WARN, "IInDialogRequestListener is NULL");
    return;
  }
  listener->OnErrorRequest(_session, method, kind, _requestUserData);
}

bool IndialogHandler::SendResponse(ISipRequest* request, unsigned long code,
                                   const char* name, const char* value, ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  if (name && value) headers->AddHeader(name, value);
  return SendResponse(request, code, headers.Get(), contents);
}

bool IndialogHandler::SendResponse(ISipRequest* request, unsigned long code,
                                   ISipHeaders* headers, ISipContents* contents) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (request->GetMethod() == kMethodInvite) {
    USAGE_LOG(ERR, "INVITE response must be sent using Provision(), Accept(), Unavailable()...");
    return false;
  }
  uint32_t index = 0;
  while (index < _received.Size() && _received[index].request.Get() != request) ++index;
  if (index == _received.Size()) {
    USAGE_LOG(ERR, "This request cannot be handled in this session");
    return false;
  }
  ReceivedRequest entry = _received[index];
  _received.RemoveAt(index);
  if (!_session || !_session->SendSipResponse(code, headers, contents, entry.transaction.Get())) {
    USAGE_LOG(ERR, "SendSipResponse Fail");
    _received.PushBack(entry);
    return false;
  }
  ResetTimer();
  _session->ReleaseTransaction(entry.transaction.Get());
  return true;
}

// ---- the sweep of what nobody finished ----

void IndialogHandler::ResetTimer() {
  if (!_timer) {
    USAGE_LOG(ERR, "_timer is NULL");
    return;
  }
  if (_timer->IsSet()) return;
  if (_sent.Empty() && _received.Empty()) return;
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_timer.Get(), kSweepMs, this,
                                                               false)) {
    USAGE_LOG(ERR, "SetTimer Fail");
  }
}

namespace {

// Counts each entry down by one sweep; one already at 0 or below is let go through the session.
template <class Entry>
void Sweep(Vector<Entry>& entries, InviteSession* session, const char* released) {
  for (uint32_t i = 0; i < entries.Size();) {
    if (entries[i].remaining > 0) {
      entries[i].remaining -= kSweepMs;
      ++i;
      continue;
    }
    auto gone = entries[i].transaction;
    entries.RemoveAt(i);
    if (session && gone) session->ReleaseTransaction(gone.Get());
    USAGE_LOG(DBG, "%s", released);
  }
}

}  // namespace

void IndialogHandler::TimeoutChecker() {
  Sweep(_sent, _session, "Sent NICT released due to timeout");
  Sweep(_received, _session, "Received NIST released due to timeout");
}

int IndialogHandler::OnTimer(IVTimer* timer) {
  if (timer != _timer.Get()) return 0;
  TimeoutChecker();
  ResetTimer();
  return 0;
}
