#include "SipStackEventDispatcher.h"

#include "InviteServerTransaction.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTag.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/SipCapabilities.h"
#include "SipLog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipTransportListeners.h"

namespace {

using sip_capabilities::kAccept;
using sip_capabilities::kAllow;
using sip_capabilities::kSupported;

bool Allowed(int method) {
  switch (method) {
    case ISipMethod::INVITE:
    case ISipMethod::ACK:
    case ISipMethod::CANCEL:
    case ISipMethod::BYE:
    case ISipMethod::PRACK:
    case ISipMethod::UPDATE:
    case ISipMethod::REFER:
    case ISipMethod::MESSAGE:
    case ISipMethod::OPTIONS:
    case ISipMethod::INFO:
    case ISipMethod::NOTIFY:
      return true;
    default:
      return false;
  }
}

// The answer to a request that no usage took: OPTIONS as an INVITE would be (11.2): 200 when
// a call would be taken, else 480; a method the stack does not have 405 (8.2.1); a request of
// a dialog, or of a subscription, that is not here 481 (12.2.2, RFC 6665 4.1.3), a CANCEL
// without its INVITE too (9.2); a new call or message that nobody takes 480. 0: none (ACK).
int UntakenStatus(IKorvaneRequest* request, bool callsTaken) {
  ISipMethod* sipMethod = request->get_SipMethod();
  int method = sipMethod ? sipMethod->c_enum() : ISipMethod::METHOD_UNKNOWN;
  if (method == ISipMethod::ACK) return 0;
  if (!Allowed(method)) return 405;
  VRefPtr<ISipTag> toTag;
  if (request->get_ServerTag(&toTag) && !toTag.IsNull()) return 481;
  switch (method) {
    case ISipMethod::OPTIONS:
      return callsTaken ? 200 : 480;
    case ISipMethod::INVITE:
    case ISipMethod::MESSAGE:
    case ISipMethod::REFER:
      return 480;
    default:
      return 481;
  }
}

bool Unanswered(InviteServerTransaction* ist) {
  return ist->GetState() == TS_INIT || ist->GetState() == TS_PROCEEDING;
}
bool Unanswered(NonInviteServerTransaction* nist) { return nist->GetState() == TS_TRYING; }
bool RequestOf(InviteServerTransaction* ist, IKorvaneRequest** request) {
  return ist->GetInvite(request);
}
bool RequestOf(NonInviteServerTransaction* nist, IKorvaneRequest** request) {
  return nist->GetRequest(request);
}

// No request goes unanswered but ACK: one that no listener answered gets the stack's own.
template <class T>
void AnswerUntaken(T* transaction, bool callsTaken) {
  VRefPtr<IKorvaneRequest> request;
  if (!Unanswered(transaction) || !RequestOf(transaction, &request) || request.IsNull()) return;
  int status = UntakenStatus(request.Get(), callsTaken);
  if (status == 0) return;
  VRefPtr<IKorvaneResponse> response;
  if (!transaction->CreateResponse(status, &response) || response.IsNull()) {
    SIP_LOG(ERR, "CreateResponse Fail");
    return;
  }
  ISipMethod* method = request->get_SipMethod();
  bool options = method && method->c_enum() == ISipMethod::OPTIONS;
  // What the stack can do goes with every answer to OPTIONS (RFC 3261 11.2), whatever its code.
  if (options || status == 405) response->put_Header("Allow", kAllow);
  if (options) {
    response->put_Header("Accept", kAccept);
    response->put_Header("Supported", kSupported);
  }
  SIP_LOG(DBG, "Request taken by no usage answered %d", status);
  if (!transaction->SendResponse()) SIP_LOG(ERR, "SendResponse Fail");
}

}  // namespace

SipStackEventDispatcher::SipStackEventDispatcher() : _resource("SipStackEventDispatcher") {}

SipStackEventDispatcher::~SipStackEventDispatcher() { Stop(); }

bool SipStackEventDispatcher::Start() {
  _newDialogListeners.Clear();
  _saveNodes.Clear();
  SipStack* stack = SipStackManager::Get()->GetSipStack();
  if (!stack) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  stack->SetSipStackListener(this);
  return true;
}

void SipStackEventDispatcher::Stop() {
  _newDialogListeners.Clear();
  _saveNodes.Clear();
}

void SipStackEventDispatcher::AddNewDialogListener(ISipStackListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _newDialogListeners.Size(); ++i) {
    if (_newDialogListeners[i] == id) return;
  }
  _newDialogListeners.PushBack(id);
  SIP_LOG(VERBOSE, "NewDialog listener added. (%p, %d)", static_cast<void*>(listener),
          static_cast<int>(_newDialogListeners.Size()));
}

void SipStackEventDispatcher::RemoveNewDialogListener(ISipStackListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _newDialogListeners.Size(); ++i) {
    if (_newDialogListeners[i] == id) {
      _newDialogListeners.RemoveAt(i);
      SIP_LOG(VERBOSE, "NewDialog listener removed. (%p, %d)", static_cast<void*>(listener),
              static_cast<int>(_newDialogListeners.Size()));
      return;
    }
  }
}

void SipStackEventDispatcher::AddSipStackListener(SipDialog* dialog, ISipStackListener* listener) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _saveNodes.Size(); ++i) {
    if (_saveNodes[i].dialog.Get() != dialog) continue;
    if (_saveNodes[i].listenerId == id) return;
    SIP_LOG(WARN, "Dialog already has another listener");
    SIP_LOG(WARN, "Dialog listener is replaced to %x",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(listener)));
    _saveNodes[i].listenerId = id;
    return;
  }
  SaveNode node;
  node.dialog = dialog;
  node.listenerId = id;
  _saveNodes.PushBack(node);
  SIP_LOG(VERBOSE, "%p, SipStackEventDispatcher::AddSipStackListener, dialog = %p, listener = %p, "
               "_saveNodes.Size = %d",
          static_cast<void*>(this), static_cast<void*>(dialog), static_cast<void*>(listener),
          static_cast<int>(_saveNodes.Size()));
}

void SipStackEventDispatcher::RemoveSipStackListener(SipDialog* dialog,
                                                     ISipStackListener* listener) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  SIP_LOG(VERBOSE, "%p, SipStackEventDispatcher::RemoveSipStackListener, dialog = %p, listener = "
                   "%p, _saveNodes.Size = %d",
          static_cast<void*>(this), static_cast<void*>(dialog), static_cast<void*>(listener),
          static_cast<int>(_saveNodes.Size()));
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _saveNodes.Size(); ++i) {
    if (_saveNodes[i].dialog.Get() == dialog && _saveNodes[i].listenerId == id) {
      _saveNodes.RemoveAt(i);
      return;
    }
  }
}

ISipStackListener* SipStackEventDispatcher::GetListener(SipDialog* dialog) {
  SIP_CHECK_VALUE_RET(dialog != nullptr, "dialog != NULL", dialog, nullptr);
  ISipStackListener* found = nullptr;
  for (uint32_t i = 0; i < _saveNodes.Size(); ++i) {
    if (_saveNodes[i].dialog.Get() == dialog) {
      found = FindListener<ISipStackListener>(_saveNodes[i].listenerId);
      break;
    }
  }
  if (!_saveNodes.Empty()) {
    SIP_LOG(VERBOSE, "%p, GetListener, size = %d", static_cast<void*>(this),
            static_cast<int>(_saveNodes.Size()));
  }
  return found;
}

void SipStackEventDispatcher::ReleaseDialog(SipDialog* dialog) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  VRefPtr<SipDialog> keep(dialog);
  SipStackManager::Get()->ReleaseSipDialog(dialog);
  for (uint32_t i = 0; i < _saveNodes.Size(); ++i) {
    if (_saveNodes[i].dialog.Get() == dialog) {
      _saveNodes.RemoveAt(i);
      return;
    }
  }
}

template <class T, class Call>
void SipStackEventDispatcher::Route(SipDialog* dialog, T* transaction, Call call) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  SIP_CHECK_VALUE(transaction != nullptr, "transaction != NULL", transaction, );
  if (ISipStackListener* listener = GetListener(dialog)) {
    call(listener);
    return;
  }
  SIP_LOG(WARN, "No Listener");
  ReleaseDialog(dialog);
}

template <class T, class Call>
bool SipStackEventDispatcher::Offer(SipDialog* dialog, T* transaction, Call call) {
  SIP_CHECK_VALUE_RET(dialog != nullptr, "dialog != NULL", dialog, false);
  SIP_CHECK_VALUE_RET(transaction != nullptr, "transaction != NULL", transaction, false);
  // A listener may let the transaction go before it is answered here.
  VRefPtr<T> holdTransaction(transaction);
  if (ISipStackListener* listener = GetListener(dialog)) {
    SIP_LOG(DBG, "listener found (addr:0x%08x)",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(listener)));
    call(listener);
    return true;
  }
  if (_newDialogListeners.Empty()) {
    VRefPtr<SipDialog> keep(dialog);
    AnswerUntaken(transaction, false);
    ReleaseDialog(dialog);
    SIP_LOG(WARN, "No Dialog Listeners");
    return true;
  }
  VRefPtr<SipStackEventDispatcher> hold(this);
  VRefPtr<SipDialog> keep(dialog);
  Vector<uint64_t> offered = _newDialogListeners;
  bool taken = false;
  for (uint32_t i = 0; i < offered.Size(); ++i) {
    ISipStackListener* listener = FindListener<ISipStackListener>(offered[i]);
    if (listener && call(listener)) taken = true;
  }
  if (!taken) {
    AnswerUntaken(transaction, NewCallsTaken());
    ReleaseDialog(dialog);
  }
  return true;
}

bool SipStackEventDispatcher::NewCallsTaken() {
  for (uint32_t i = 0; i < _newDialogListeners.Size(); ++i) {
    ISipStackListener* listener = FindListener<ISipStackListener>(_newDialogListeners[i]);
    if (listener && listener->TakesNewCalls()) return true;
  }
  return false;
}

void SipStackEventDispatcher::OnReceiveResponse(SipDialog* d, InviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnReceiveResponse(d, t); });
}
void SipStackEventDispatcher::OnTimeoutResponse(SipDialog* d, InviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnTimeoutResponse(d, t); });
}
void SipStackEventDispatcher::OnReceiveResponse(SipDialog* d, NonInviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnReceiveResponse(d, t); });
}
void SipStackEventDispatcher::OnTimeoutResponse(SipDialog* d, NonInviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnTimeoutResponse(d, t); });
}
void SipStackEventDispatcher::OnTimeoutAck(SipDialog* d, InviteServerTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnTimeoutAck(d, t); });
}
void SipStackEventDispatcher::OnErrorResponseAcked(SipDialog* d, InviteServerTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnErrorResponseAcked(d, t); });
}
void SipStackEventDispatcher::OnSendErrRequest(SipDialog* d, InviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnSendErrRequest(d, t); });
}
void SipStackEventDispatcher::OnSendErrRequest(SipDialog* d, NonInviteClientTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnSendErrRequest(d, t); });
}
void SipStackEventDispatcher::OnSendErrReliableResponse(SipDialog* d, InviteServerTransaction* t) {
  Route(d, t, [&](ISipStackListener* l) { l->OnSendErrReliableResponse(d, t); });
}
bool SipStackEventDispatcher::OnReceiveInvite(SipDialog* d, InviteServerTransaction* t) {
  return Offer(d, t, [&](ISipStackListener* l) { return l->OnReceiveInvite(d, t); });
}
bool SipStackEventDispatcher::OnReceiveRequest(SipDialog* d, NonInviteServerTransaction* t) {
  return Offer(d, t, [&](ISipStackListener* l) { return l->OnReceiveRequest(d, t); });
}

void SipStackEventDispatcher::OnReceiveErrRequest(SipDialog* dialog, int method, int reason) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  if (ISipStackListener* listener = GetListener(dialog)) {
    listener->OnReceiveErrRequest(dialog, method, reason);
    return;
  }
  SIP_LOG(DBG, "Received Error Request (No matched dialog)");
  SipStackManager::Get()->ReleaseSipDialog(dialog);
}
