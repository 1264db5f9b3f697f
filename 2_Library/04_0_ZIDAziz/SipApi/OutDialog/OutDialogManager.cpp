#include "OutDialogManager.h"

#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipUri.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SipCommon/UsageLog.h"
#include "SipCommon/UsageRequest.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipUtil.h"

namespace {

const int kMethodAck = 0;
const int kMethodBye = 1;
const int kMethodCancel = 2;
const int kMethodInvite = 5;
const int kMethodNotify = 7;
const int kMethodRegister = 13;
const int kMethodSubscribe = 14;
const int kMethodUpdate = 15;

VListener* FindListener(uint64_t id) {
  if (id == 0) return nullptr;
  return IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id);
}

int MethodOf(IKorvaneRequest* request) {
  ISipMethod* method = request ? request->get_SipMethod() : nullptr;
  return method ? method->c_enum() : -1;
}

}  // namespace

OutDialogManager::~OutDialogManager() { Stop(); }

bool OutDialogManager::Start() {
  if (_started) {
    USAGE_LOG(DBG, "OutDialog Manager is already started");
    return true;
  }
  SipStackManager* stack = SipStackManager::Get();
  if (!stack || !stack->IsStarted()) {
    USAGE_LOG(ERR, "SIP Stack Manager is not yet started.");
    return false;
  }
  stack->AddNewDialogListener(this);
  _started = true;
  _sent.Clear();
  _listeners.Clear();
  _received.Clear();
  return true;
}

void OutDialogManager::Stop() {
  USAGE_LOG(INFO, "OutDialogManager Stop() Called");
  if (!_started) return;
  SipStackManager* stack = SipStackManager::Get();
  if (stack->IsStarted()) stack->RemoveNewDialogListener(this);
  _started = false;
  Vector<SentRequestStc> sent = _sent;
  _sent.Clear();
  for (uint32_t i = 0; i < sent.Size(); ++i) {
    VRefPtr<SipDialog> dialog(sent[i].transaction->GetDialog());
    if (!dialog) continue;
    dialog->ReleaseTransaction(sent[i].transaction.Get());
    stack->ReleaseSipDialog(dialog.Get());
    stack->RemoveSipStackListener(dialog.Get(), this);
  }
  _listeners.Clear();
  Vector<ReceivedRequestStc> received = _received;
  _received.Clear();
  for (uint32_t i = 0; i < received.Size(); ++i) {
    stack->ReleaseSipDialog(received[i].dialog.Get());
  }
}

void OutDialogManager::AddRequestListener(IOutDialogRequestListener* listener, void* context) {
  USAGE_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (!_started) {
    USAGE_LOG(ERR, "OutDialogManager is not yet started");
    return;
  }
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _listeners.Size(); ++i) {
    if (_listeners[i].listenerId == id) {
      USAGE_LOG(DBG, "Listener is already exist");
      _listeners[i].context = context;
      return;
    }
  }
  _listeners.PushBack(RequestListenerStc{id, context});
}

void OutDialogManager::RemoveRequestListener(IOutDialogRequestListener* listener) {
  USAGE_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (!_started) return;
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _listeners.Size(); ++i) {
    if (_listeners[i].listenerId == id) {
      _listeners.RemoveAt(i);
      return;
    }
  }
}

// ---- sending ----

bool OutDialogManager::CheckRequest(ISipRequest* request) {
  USAGE_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  int method = request->GetMethod();
  if (method == -1) {
    USAGE_LOG(ERR, "Unknown request method");
    return false;
  }
  if (method == kMethodInvite || method == kMethodSubscribe) {
    USAGE_LOG(ERR, "Can't send INVITE or SUBSCRIBE using OutDialogManager");
    return false;
  }
  if (request->GetValue("To").IsEmpty()) {
    USAGE_LOG(ERR, "To header is empty");
    return false;
  }
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  if (request->GetRequestUri().IsEmpty()) {
    USAGE_LOG(DBG, "Request URI is empty");
    USAGE_LOG(DBG, "Outbound Proxy is set to Request URI");
    if (config->outboundProxy.IsEmpty()) {
      USAGE_LOG(ERR, "No Request URI");
      return false;
    }
    request->SetRequestUri(config->outboundProxy);
  }
  ISipHeaders* headers = request->GetHeaders();
  if (!headers) {
    USAGE_LOG(ERR, "Header setting error");
    return false;
  }
  if (headers->GetValue("From", 0).IsEmpty()) {
    VString from = SipUtil::MakeFromToValue(config->publicUri.GetConstData(),
                                            config->displayName.GetConstData(),
                                            config->publicUriParams.GetConstData(), nullptr);
    if (from.IsEmpty()) {
      USAGE_LOG(ERR, "MakeFromToValue Error");
      return false;
    }
    request->AddHeader("From", from);
  }
  return UsageRequest::BodyTypeIsSet(request->GetContents());
}

bool OutDialogManager::SendRequest(ISipRequest* request, IOutDialogResponseListener* listener,
                                   void* context) {
  if (!_started) {
    USAGE_LOG(ERR, "OutDialogManager is not yet started");
    return false;
  }
  USAGE_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  USAGE_CHECK_VALUE_RET(listener != nullptr, "listener != NULL", listener, false);
  if (!CheckRequest(request)) {
    USAGE_LOG(ERR, "CheckRequest Fail");
    return false;
  }
  SipStackManager* manager = SipStackManager::Get();
  SipStack* stack = manager ? manager->GetSipStack() : nullptr;
  if (!stack) {
    USAGE_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  VRefPtr<SipDialog> dialog;
  if (!stack->CreateSipDialog(&dialog, nullptr) || !dialog) {
    USAGE_LOG(ERR, "CreateSipDialog Fail");
    return false;
  }
  VRefPtr<NonInviteClientTransaction> nict;
  VRefPtr<IKorvaneRequest> message;
  if (!UsageRequest::Build(dialog.Get(), request, true, nict, message)) {
    if (nict) dialog->ReleaseTransaction(nict.Get());
    manager->ReleaseSipDialog(dialog.Get());
    return false;
  }
  manager->AddSipStackListener(dialog.Get(), this);
  if (!nict->SendRequest(nullptr)) {
    USAGE_LOG(ERR, "nict->SendRequest Fail");
    dialog->ReleaseTransaction(nict.Get());
    manager->ReleaseSipDialog(dialog.Get());
    manager->RemoveSipStackListener(dialog.Get(), this);
    return false;
  }
  if (request->GetValue("Call-ID").IsEmpty()) {
    VRefPtr<ISipCallID> callId;
    if (dialog->GetCallID(&callId) && callId) {
      VString local = callId->GetLocal();
      VString global = callId->GetGlobal();
      request->AddHeader("Call-ID", global.IsEmpty()
                                        ? local
                                        : VString::Format("%s@%s", local.GetConstData(),
                                                          global.GetConstData()));
    }
  }
  _sent.PushBack(
      SentRequestStc{VRefPtr<ISipRequest>(request), nict, listener->GetID(), context, 0});
  return true;
}

bool OutDialogManager::ReSendRequest(ISipRequest* request, ISipResponse* response,
                                     IOutDialogResponseListener* listener, void* context) {
  USAGE_CHECK_RET(request != nullptr, "request", false);
  USAGE_CHECK_RET(response != nullptr, "response", false);
  USAGE_CHECK_RET(listener != nullptr, "listener", false);
  return Resend(request, response, listener->GetID(), context, 0);
}

bool OutDialogManager::Resend(ISipRequest* request, ISipResponse* response, uint64_t listenerId,
                              void* context, uint32_t answered) {
  unsigned long code = response->GetResponseCode();
  if (code != 401 && code != 407) {
    USAGE_LOG(ERR, "Can not resend with this response (%d)", static_cast<int>(code));
    return false;
  }
  VString callId = response->GetValue("Call-ID");
  VString from = response->GetValue("From");
  VString to = response->GetValue("To");
  VString cseq = response->GetValue("CSeq");
  if (callId.IsEmpty() || from.IsEmpty() || to.IsEmpty() || cseq.IsEmpty()) {
    USAGE_LOG(ERR, "One or more header of mandatories are empty");
    return false;
  }
  ISipHeaders* headers = request->GetHeaders();
  if (!headers) return false;
  headers->RemoveHeader("Call-ID");
  headers->AddHeader("Call-ID", callId);
  headers->RemoveHeader("From");
  headers->AddHeader("From", from);
  headers->RemoveHeader("To");
  // The To again without its tag: the retry starts a new transaction outside any dialog.
  VRefPtr<ISipNameAddress> address;
  if (!SipUtil::StringToNameAddress(to.GetConstData(), &address) || !address) return false;
  headers->AddHeader("To", address->Encode(1));
  headers->RemoveHeader("CSeq");
  unsigned long number = strtoul(cseq.GetConstData(), nullptr, 10);
  headers->AddHeader("CSeq", VString::Format("%lu", number + 1));
  if (!SipUtil::AuthComplete(code, response->GetHeaders(), request, nullptr)) {
    USAGE_LOG(ERR, "AuthComplete Fail");
    return false;
  }
  IOutDialogResponseListener* listener =
      dynamic_cast<IOutDialogResponseListener*>(FindListener(listenerId));
  if (!listener || !SendRequest(request, listener, context)) return false;
  _sent[_sent.Size() - 1].answered = answered;
  return true;
}

// ---- what the sent requests come to ----

int OutDialogManager::FindSent(NonInviteClientTransaction* nict) const {
  for (uint32_t i = 0; i < _sent.Size(); ++i) {
    if (_sent[i].transaction.Get() == nict) return static_cast<int>(i);
  }
  return -1;
}

void OutDialogManager::FinishSent(uint32_t index) {
  VRefPtr<NonInviteClientTransaction> nict = _sent[index].transaction;
  _sent.RemoveAt(index);
  SipStackManager* manager = SipStackManager::Get();
  VRefPtr<SipDialog> dialog(nict->GetDialog());
  if (!dialog) return;
  dialog->ReleaseTransaction(nict.Get());
  manager->ReleaseSipDialog(dialog.Get());
  manager->RemoveSipStackListener(dialog.Get(), this);
}

void OutDialogManager::OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  USAGE_CHECK_VALUE(nict != nullptr, "transaction != NULL", nict, );
  // Finishing lets the dialog and its transactions go; they outlive this event.
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteClientTransaction> heldNict(nict);
  VRefPtr<IOutDialogManager> self(this);
  VRefPtr<IKorvaneResponse> received;
  if (!nict->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
    return;
  }
  VRefPtr<ISipResponse> response;
  if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    USAGE_LOG(ERR, "ToISipResponse Fail");
    return;
  }
  int index = FindSent(nict);
  if (index < 0) return;
  SentRequestStc entry = _sent[static_cast<uint32_t>(index)];
  unsigned long code = response->GetResponseCode();
  if (code < 100 || code > 199) FinishSent(static_cast<uint32_t>(index));
  // RFC 3261 22.2: a challenge is answered by sending the request again with credentials,
  // once per kind (the proxy's 407, the server's 401), so a refused answer cannot loop.
  // REGISTER answers its own challenges; a CANCEL is never sent again (RFC 3261 22.1).
  uint32_t kind = code == 401 ? 1u : code == 407 ? 2u : 0u;
  int method = entry.request->GetMethod();
  if (kind && !(entry.answered & kind) && method != kMethodRegister && method != kMethodCancel &&
      Resend(entry.request.Get(), response.Get(), entry.listenerId, entry.context,
             entry.answered | kind)) {
    USAGE_LOG(DBG, "Challenge %d answered by a re-send", static_cast<int>(code));
    return;
  }
  IOutDialogResponseListener* listener =
      dynamic_cast<IOutDialogResponseListener*>(FindListener(entry.listenerId));
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    return;
  }
  listener->OnReceiveResponse(entry.request.Get(), response.Get(), entry.context);
}

void OutDialogManager::ReportFailure(SipDialog* dialog, NonInviteClientTransaction* nict,
                                     unsigned long code) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  USAGE_CHECK_VALUE(nict != nullptr, "transaction != NULL", nict, );
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteClientTransaction> heldNict(nict);
  VRefPtr<IOutDialogManager> self(this);
  VRefPtr<IKorvaneRequest> sent;
  if (!nict->GetRequest(&sent) || !sent) {
    USAGE_LOG(ERR, "GetRequest Fail");
    return;
  }
  int method = MethodOf(sent.Get());
  if (method < 0) {
    USAGE_LOG(ERR, "get_Method Fail");
    return;
  }
  SipResponse* made = nullptr;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipResponse(&made) || !made) {
    USAGE_LOG(ERR, "CreateSipResponse Fail");
    return;
  }
  VRefPtr<ISipResponse> response(made, true);
  made->SetResponseCode(code);
  made->SetMethod(method);
  int index = FindSent(nict);
  if (index < 0) return;
  SentRequestStc entry = _sent[static_cast<uint32_t>(index)];
  // A time-out is finished before the listener hears of it, a transport failure after.
  if (code == 408) FinishSent(static_cast<uint32_t>(index));
  IOutDialogResponseListener* listener =
      dynamic_cast<IOutDialogResponseListener*>(FindListener(entry.listenerId));
  if (listener) {
    listener->OnReceiveResponse(entry.request.Get(), response.Get(), entry.context);
  } else {
    USAGE_LOG(WARN, "Listener is removed");
  }
  if (code != 408) {
    index = FindSent(nict);
    if (index >= 0) FinishSent(static_cast<uint32_t>(index));
  }
}

void OutDialogManager::OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  ReportFailure(dialog, nict, 408);
}

void OutDialogManager::OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) {
  ReportFailure(dialog, nict, 700);
}

// ---- received requests ----

void OutDialogManager::AnswerOnTheSpot(SipDialog* dialog, NonInviteServerTransaction* nist,
                                       int code) {
  VRefPtr<IKorvaneResponse> response;
  if (nist->CreateResponse(code, &response) && response) nist->SendResponse();
  SipStackManager::Get()->ReleaseSipDialog(dialog);
}

bool OutDialogManager::OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) {
  USAGE_CHECK_VALUE_RET(dialog != nullptr, "dialog != NULL", dialog, false);
  USAGE_CHECK_VALUE_RET(nist != nullptr, "transaction != NULL", nist, false);
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<NonInviteServerTransaction> heldNist(nist);
  VRefPtr<IOutDialogManager> self(this);
  VRefPtr<IKorvaneRequest> message;
  if (!nist->GetRequest(&message) || !message) {
    USAGE_LOG(ERR, "GetRequest Fail");
    return false;
  }
  int method = MethodOf(message.Get());
  if (method < 0) {
    USAGE_LOG(ERR, "get_Method Fail");
    return false;
  }
  if (method == kMethodAck) return false;
  if (method == kMethodBye || method == kMethodCancel || method == kMethodUpdate) {
    AnswerOnTheSpot(dialog, nist, 481);
    return true;
  }
  VRefPtr<ISipRequest> request;
  if (!SipUtil::ToISipRequest(message.Get(), &request) || !request) {
    USAGE_LOG(ERR, "ToISipRequest Fail");
    return false;
  }
  if (method == kMethodNotify) {
    // A NOTIFY that ends a subscription we no longer know is accepted, any other refused.
    VString state = request->GetValue("Subscription-State");
    AnswerOnTheSpot(dialog, nist, state.Find("terminated") >= 0 ? 200 : 481);
    return true;
  }
  // One entry per request, in place before the first call: a listener may answer from inside
  // it, and answering lets the entry go.
  _received.PushBack(ReceivedRequestStc{heldDialog, heldNist, request});
  for (uint32_t i = 0; i < _listeners.Size();) {
    RequestListenerStc listenerEntry = _listeners[i];
    IOutDialogRequestListener* listener =
        dynamic_cast<IOutDialogRequestListener*>(FindListener(listenerEntry.listenerId));
    if (!listener) {
      USAGE_LOG(WARN, "IOutDialogRequestListener is removed");
      _listeners.RemoveAt(i);
      continue;
    }
    if (listener->OnReceiveRequest(request.Get(), listenerEntry.context) == 0) {
      USAGE_LOG(DBG, "StopProcessing returned");
      USAGE_LOG(DBG, "Other listeners are ignored");
      return true;
    }
    // The listener may have removed itself or others.
    if (i < _listeners.Size() && _listeners[i].listenerId == listenerEntry.listenerId) ++i;
  }
  // Nobody took it: the stack lets its dialog go, so nothing is kept for an answer here.
  ReceivedRequestStc dropped;
  if (FindReceived(request.Get()) >= 0) DetachReceivedRequest(request.Get(), &dropped);
  return false;
}

int OutDialogManager::FindReceived(ISipRequest* request) const {
  for (uint32_t i = 0; i < _received.Size(); ++i) {
    if (_received[i].request.Get() == request) return static_cast<int>(i);
  }
  return -1;
}

bool OutDialogManager::DetachReceivedRequest(ISipRequest* request, ReceivedRequestStc* entry) {
  USAGE_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  USAGE_CHECK_VALUE_RET(entry != nullptr, "receivedRequest != NULL", entry, false);
  int index = FindReceived(request);
  if (index < 0) {
    USAGE_LOG(DBG, "No saved data");
    return false;
  }
  *entry = _received[static_cast<uint32_t>(index)];
  _received.RemoveAt(static_cast<uint32_t>(index));
  return true;
}

bool OutDialogManager::SendResponse(ISipRequest* request, unsigned long code,
                                    ISipHeaders* headers, ISipContents* contents) {
  if (!_started) {
    USAGE_LOG(ERR, "OutDialogManager is not yet started");
    return false;
  }
  USAGE_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  USAGE_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  ReceivedRequestStc entry;
  if (!DetachReceivedRequest(request, &entry)) {
    USAGE_LOG(ERR, "DetachReceivedRequest Fail");
    return false;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!entry.transaction->CreateResponse(static_cast<int>(code), &response) || !response) {
    USAGE_LOG(ERR, "CreateResponse Fail");
    return false;
  }
  if (!SipUtil::SetHeader(headers, response.Get())) {
    USAGE_LOG(ERR, "SetHeader Fail");
    return false;
  }
  if (!UsageRequest::PutBody(contents, response.Get())) return false;
  bool sent = entry.transaction->SendResponse();
  SipStackManager::Get()->ReleaseSipDialog(entry.dialog.Get());
  return sent;
}

bool OutDialogManager::SendResponse(ISipRequest* request, unsigned long code,
                                    const char* headerName, const char* headerValue,
                                    ISipContents* contents) {
  if (!_started) {
    USAGE_LOG(ERR, "OutDialogManager is not yet started");
    return false;
  }
  USAGE_CHECK_VALUE_RET(request != nullptr, "request != NULL", request, false);
  VRefPtr<ISipHeaders> headers;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    ReceivedRequestStc entry;
    DetachReceivedRequest(request, &entry);
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  headers->AddHeader(headerName ? headerName : "", headerValue ? headerValue : "");
  return SendResponse(request, code, headers.Get(), contents);
}
