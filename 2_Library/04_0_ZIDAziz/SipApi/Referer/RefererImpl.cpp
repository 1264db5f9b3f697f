#include "RefererImpl.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipStatusCode.h"
#include "KorvaneApi/ISipUri.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "ReferText.h"
#include "SipApi/ISipFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipCommon/UsageRequest.h"
#include "SipUtil.h"

namespace {

const int kMethodNotify = 7;
const int kMethodRefer = 12;

int MethodOf(IKorvaneRequest* request) {
  ISipMethod* method = request ? request->get_SipMethod() : nullptr;
  return method ? method->c_enum() : -1;
}

// RFC 4488: refer-sub-value is "true" / "false", without regard to case, parameters may
// follow after ";".
bool SaysFalse(VString referSub) {
  int semicolon = referSub.Find(';');
  VString token = semicolon >= 0 ? referSub.Left(semicolon) : referSub;
  token.TrimLeft(" \t");
  token.TrimRight(" \t");
  return token.CompareNoCase("false") == 0;
}

const int kNoRequest = -2;

// The method of what the client transaction sent; kNoRequest (logged) when it holds none.
int SentMethod(NonInviteClientTransaction* nict) {
  VRefPtr<IKorvaneRequest> request;
  if (!nict->GetRequest(&request) || !request) {
    USAGE_LOG(ERR, "Fail to get Request from NICT!");
    return kNoRequest;
  }
  return MethodOf(request.Get());
}

// What an event handler keeps alive while it runs: the listener may drop the usage, and ending
// the dialog may let its transactions and the dialog itself go.
struct Held {
  Held(IReferer* usage, SipDialog* d, NonInviteClientTransaction* t)
      : self(usage), dialog(d), nict(t) {}
  VRefPtr<IReferer> self;
  VRefPtr<SipDialog> dialog;
  VRefPtr<NonInviteClientTransaction> nict;
};

bool IsSuccess(unsigned long code) { return code >= 200 && code <= 299; }

// The transaction's response as a usage-level one; on failure (logged) the transaction goes.
bool TakeResponse(SipDialog* dialog, NonInviteClientTransaction* nict,
                  VRefPtr<ISipResponse>& response) {
  VRefPtr<IKorvaneResponse> received;
  if (!nict->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
    dialog->ReleaseTransaction(nict);
    return false;
  }
  if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    USAGE_LOG(ERR, "ToISipResponse Fail");
    dialog->ReleaseTransaction(nict);
    return false;
  }
  return true;
}

}  // namespace

Referer::Referer()
    : VResource("Referer"),
      _challenged(false),
      _listenerId(0),
      _status(RS_Initial),
      _useReferSub(true) {}

Referer::~Referer() {
  USAGE_LOG(DBG, "Destroy IReferer");
  _listenerId = 0;
  _request = nullptr;
  EndDialog();
}

bool Referer::PreCreate() {
  _request = nullptr;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(&_request) || !_request) {
    _request = nullptr;
    USAGE_LOG(ERR, "Fail to create SIP Request!");
    return false;
  }
  _request->SetMethod(kMethodRefer);
  return true;
}

IRefererEventListener* Referer::FindEventListener() {
  if (_listenerId == 0) return nullptr;
  VListener* listener = IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId);
  return dynamic_cast<IRefererEventListener*>(listener);
}

void Referer::EndDialog() {
  if (!_dialog) return;
  VRefPtr<SipDialog> dialog = _dialog;
  if (_referTransaction) {
    dialog->ReleaseTransaction(_referTransaction.Get());
    _referTransaction = nullptr;
  }
  if (_notifyTransaction) {
    dialog->ReleaseTransaction(_notifyTransaction.Get());
    _notifyTransaction = nullptr;
  }
  SipStackManager* manager = SipStackManager::Get();
  manager->RemoveSipStackListener(dialog.Get(), this);
  manager->ReleaseSipDialog(dialog.Get());
  _dialog = nullptr;
}

// ---- preparing and sending the REFER ----

void Referer::AddHeader(char const* header, char const* value) {
  USAGE_CHECK_VALUE(header != nullptr, "header != NULL", header, );
  USAGE_CHECK_VALUE(value != nullptr, "value != NULL", value, );
  USAGE_LOG(DBG, "AddHeader(%s, %s) called..", header, value);
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->AddHeader(header, value);
}

void Referer::SetHeaders(ISipHeaders* headers) {
  USAGE_CHECK_VALUE(headers != nullptr, "headers != NULL", headers, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->SetHeaders(headers);
}

void Referer::SetContents(ISipContents* contents) {
  USAGE_CHECK_VALUE(contents != nullptr, "contents != NULL", contents, );
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return;
  }
  _request->SetContents(contents);
}

bool Referer::SendRefer(VString requestUri, VString referTo, VString method,
                        INameAddress* referredBy, bool useReferSub,
                        IRefererEventListener* listener) {
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return false;
  }
  if (!listener) {
    USAGE_LOG(ERR, "Invalid listener");
    return false;
  }
  _listenerId = listener->GetID();
  if (_status != RS_Initial) {
    USAGE_LOG(ERR, "Status is not RS_Initial");
    return false;
  }
  if (requestUri.IsEmpty()) {
    USAGE_LOG(ERR, "Wrong Request URI!");
    return false;
  }
  if (referTo.IsEmpty()) {
    USAGE_LOG(ERR, "Wrong Refer-To!");
    return false;
  }
  _request->SetRequestUri(requestUri);
  VString referToValue;
  if (!ReferText::MakeReferTo(referTo, method, referToValue)) return false;
  _request->AddHeader("Refer-To", referToValue);
  if (referredBy) {
    VString by;
    if (referredBy->EncodeNameAddress(by) && !by.IsEmpty()) _request->AddHeader("Referred-By", by);
  }
  if (!useReferSub) {
    _request->AddHeader("Refer-Sub", "false");
    // Every Supported value the caller gave stays, joined into the one header.
    ISipHeaders* headers = _request->GetHeaders();
    VString supported;
    for (unsigned int i = 0; headers; ++i) {
      VString value = headers->GetValue("Supported", i);
      if (value.IsEmpty()) break;
      if (!supported.IsEmpty()) supported += ", ";
      supported += value;
    }
    if (!supported.IsEmpty()) headers->RemoveHeader("Supported");
    _request->AddHeader("Supported", ReferText::AddNoReferSub(supported));
  }
  _useReferSub = useReferSub;
  if (!CheckRequest()) return false;
  return SendReferRequest();
}

bool Referer::CheckRequest() {
  if (!_request) {
    USAGE_LOG(ERR, "_request is NULL");
    return false;
  }
  if (_request->GetRequestUri().IsEmpty()) {
    USAGE_LOG(ERR, "Request URI is empty");
    return false;
  }
  if (_request->GetValue("Accept").IsEmpty()) USAGE_LOG(WARN, "Accept header is empty");
  if (_request->GetValue("Accept-Contact").IsEmpty()) {
    USAGE_LOG(DBG, "Accept-Contact header is empty");
  }
  if (_request->GetValue("Privacy").IsEmpty()) USAGE_LOG(DBG, "Privacy header is empty");
  if (_request->GetValue("Supported").IsEmpty()) USAGE_LOG(DBG, "Supported header is empty");
  if (_request->GetValue("From").IsEmpty()) {
    QSipStackConfig* config = SipStackManager::Get()->GetConfig();
    if (config->publicUri.IsEmpty()) {
      USAGE_LOG(ERR, "public uri is empty");
      return false;
    }
    VString from = config->publicUriParams.IsEmpty()
                       ? VString::Format("<%s>", config->publicUri.GetConstData())
                       : VString::Format("<%s;%s>", config->publicUri.GetConstData(),
                                         config->publicUriParams.GetConstData());
    _request->AddHeader("From", from);
  }
  if (_request->GetValue("To").IsEmpty()) {
    USAGE_LOG(DBG, "To header is empty");
    USAGE_LOG(DBG, "To header is set to Request URI");
    VString uri = _request->GetRequestUri();
    _request->AddHeader("To", SipUtil::MakeFromToValue(uri.GetConstData(), nullptr, nullptr,
                                                       nullptr));
  }
  return UsageRequest::BodyTypeIsSet(_request->GetContents());
}

bool Referer::SendReferRequest() {
  SipStackManager* manager = SipStackManager::Get();
  VRefPtr<SipDialog> dialog;
  if (_challenged) {
    dialog = _dialog;
    if (!dialog) {
      USAGE_LOG(ERR, "SipDialog is NULL!");
      return false;
    }
  } else {
    SipStack* stack = manager->GetSipStack();
    if (!stack) {
      USAGE_LOG(ERR, "SipStackManager is not started (stack = NULL)");
      return false;
    }
    if (!stack->CreateSipDialog(&dialog, nullptr) || !dialog) {
      USAGE_LOG(ERR, "CreateSipDialog Fail");
      return false;
    }
  }
  // A failed attempt lets its dialog go; a kept one is also unbound and forgotten.
  auto fail = [&]() {
    if (dialog == _dialog) {
      EndDialog();
    } else {
      manager->RemoveSipStackListener(dialog.Get(), this);
      manager->ReleaseSipDialog(dialog.Get());
    }
    return false;
  };
  VRefPtr<NonInviteClientTransaction> nict;
  VRefPtr<IKorvaneRequest> built;
  if (!UsageRequest::Build(dialog.Get(), _request.Get(), true, nict, built)) return fail();
  manager->AddSipStackListener(dialog.Get(), this);
  if (!nict->SendRequest(nullptr)) {
    USAGE_LOG(ERR, "nict->SendRequest Fail");
    return fail();
  }
  _dialog = dialog;
  _status = RS_ReferSent;
  return true;
}

bool Referer::ResendRefer(unsigned long code, ISipHeaders* headers) {
  USAGE_CHECK_RET(headers != nullptr, "headers", false);
  if (code != 401 && code != 407) {
    USAGE_LOG(ERR, "Can not resend with this response (%d)", static_cast<int>(code));
    return false;
  }
  if (!_challenged) {
    USAGE_LOG(ERR, "This subscriber have not received 401, 407 or 423 response");
    return false;
  }
  if (!SipUtil::AuthComplete(code, headers, _request.Get(), nullptr)) {
    USAGE_LOG(ERR, "AuthComplete Fail");
    return false;
  }
  if (!CheckRequest()) {
    USAGE_LOG(ERR, "CheckRequest Fail");
    return false;
  }
  if (!SendReferRequest()) {
    USAGE_LOG(ERR, "SendSubscribe Fail");
    return false;
  }
  _challenged = false;
  _status = RS_ReferSent;
  return true;
}

// ---- the outcome of what the usage sent ----

void Referer::OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  if (!dialog || !nict) return;
  Held held(this, dialog, nict);
  int method = SentMethod(nict);
  if (method == kNoRequest) return;
  if (method == kMethodRefer) {
    OnReferResponse(dialog, nict);
  } else if (method == kMethodNotify) {
    OnNotifyResponse(dialog, nict);
  }
}

void Referer::OnReferResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  if (_status != RS_ReferSent) {
    USAGE_LOG(DBG, "OnReceiveResponse report Invalid response for Referer");
    dialog->ReleaseTransaction(nict);
    return;
  }
  VRefPtr<ISipResponse> response;
  if (!TakeResponse(dialog, nict, response)) return;
  unsigned long code = response->GetResponseCode();
  if (code < 200) return;
  // The transaction goes before the dialog can.
  dialog->ReleaseTransaction(nict);
  IRefererEventListener* listener = FindEventListener();
  if (IsSuccess(code)) {
    _status = RS_Created;
    if (listener) {
      listener->OnReferAccepted(this, code, response->GetHeaders(), response->GetContents());
    } else {
      USAGE_LOG(WARN, "Listener is Removed");
    }
    if (SaysFalse(response->GetValue("Refer-Sub"))) {
      USAGE_LOG(INFO, "Peer doesn't wish to use Refer Subscription! Release Dialog..");
      EndDialog();
      _useReferSub = false;
    }
    return;
  }
  if (!listener) USAGE_LOG(WARN, "Listener is Removed");
  _status = RS_ReferFailed;
  if (code == 401 || code == 407) {
    _challenged = true;
  } else {
    EndDialog();
    _challenged = false;
  }
  // Looked up again: the listener may have gone while the dialog ended.
  if (listener && (listener = FindEventListener()) != nullptr) {
    listener->OnReferError(this, code, response->GetHeaders(), response->GetContents());
  }
}

void Referer::OnNotifyResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  VRefPtr<ISipResponse> response;
  if (!TakeResponse(dialog, nict, response)) return;
  unsigned long code = response->GetResponseCode();
  if (IRefererEventListener* listener = FindEventListener()) {
    listener->OnReceiveNotifyResponse(this, code, response->GetHeaders(),
                                      response->GetContents());
  } else {
    USAGE_LOG(WARN, "Listener is Removed");
  }
  if (code == 481) {
    dialog->ReleaseTransaction(nict);
    if (dialog == _dialog.Get()) EndDialog();
    _status = RS_Terminated;
  }
}

void Referer::OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) {
  if (!dialog || !nict) return;
  Held held(this, dialog, nict);
  int method = SentMethod(nict);
  if (method == kNoRequest) return;
  if (method == kMethodNotify) {
    if (IRefererEventListener* listener = FindEventListener()) {
      listener->OnReceiveNotifyResponse(this, 0, nullptr, nullptr);
    } else {
      USAGE_LOG(WARN, "Listener is Removed");
    }
    return;
  }
  if (method != kMethodRefer) return;
  dialog->ReleaseTransaction(nict);
  if (_status != RS_ReferSent) {
    USAGE_LOG(DBG, "OnTimeoutResponse report Invalid response for Referer");
    return;
  }
  _status = RS_ReferFailed;
  EndDialog();
  if (IRefererEventListener* listener = FindEventListener()) {
    listener->OnReferError(this, 0, nullptr, nullptr);
  } else {
    USAGE_LOG(WARN, "Listener is Removed");
  }
}

void Referer::OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) {
  if (!dialog || !nict) return;
  Held held(this, dialog, nict);
  dialog->ReleaseTransaction(nict);
  if (_status != RS_ReferSent) {
    USAGE_LOG(DBG, "OnTimeoutResponse report Invalid response for Referer");
    return;
  }
  _status = RS_ReferFailed;
  EndDialog();
  if (IRefererEventListener* listener = FindEventListener()) {
    listener->OnReferError(this, 700, nullptr, nullptr);
  } else {
    USAGE_LOG(WARN, "Listener is Removed");
  }
}

// ---- NOTIFY of the implicit subscription ----

bool Referer::SendNotify(int state, unsigned long sipFragCode, VString reason, int expires) {
  if (!_dialog) {
    USAGE_LOG(ERR, "SipDialog is NULL!");
    return false;
  }
  if (_status != RS_Created) {
    USAGE_LOG(ERR, "Can't Send NOTIFY! ReferStatus is not CREATED (status is %d)!", _status);
    return false;
  }
  if (sipFragCode < 100 || sipFragCode > 699) {
    USAGE_LOG(ERR, "Inputed SipFragCode(%d) is invalid!!", static_cast<int>(sipFragCode));
    return false;
  }
  VRefPtr<ISipRequest> notify;
  if (!MakeNotify(state, sipFragCode, reason, expires, &notify)) return false;
  return SendNotifyRequest(notify.Get());
}

bool Referer::MakeNotify(int state, unsigned long sipFragCode, VString reason, int expires,
                         ISipRequest** notify) {
  if (reason.IsEmpty()) {
    USAGE_LOG(WARN, "Inputed SipFragReason string is empty.");
    reason = ISipStatusCode::GetReasonString(static_cast<uint16_t>(sipFragCode));
  }
  SipCommonFactory* factory = SipCommonFactory::GetSipCommonFactory();
  VRefPtr<ISipRequest> request;
  if (!factory->CreateSipRequest(&request) || !request) {
    USAGE_LOG(ERR, "Fail to Create SIP Request for NOTIFY!");
    return false;
  }
  request->SetMethod(kMethodNotify);
  // Written as text with no room limit, so a long target is neither cut nor overrun.
  VRefPtr<ISipUri> target;
  VString targetText;
  if (_dialog->GetRemoteTarget(&target) && target) targetText = target->Encode(0);
  if (targetText.IsEmpty()) {
    USAGE_LOG(ERR, "Fail to Get Remote Target URI!");
    return false;
  }
  request->SetRequestUri(targetText);
  request->AddHeader("Event", "refer");
  request->AddHeader("Subscription-State", ReferText::SubscriptionState(state, expires));
  VRefPtr<ISipContents> body;
  if (!factory->CreateSipContents(&body) || !body) {
    USAGE_LOG(ERR, "Fail to Create SIP Contents!");
    return false;
  }
  body->SetContentType("message", "sipfrag");
  body->SetContent(ReferText::SipFrag(sipFragCode, reason));
  request->SetContents(body.Get());
  *notify = request.Detach();
  return true;
}

bool Referer::SendNotifyRequest(ISipRequest* notify) {
  VRefPtr<NonInviteClientTransaction> nict;
  VRefPtr<IKorvaneRequest> built;
  if (!UsageRequest::Build(_dialog.Get(), notify, true, nict, built)) return false;
  if (!nict->SendRequest(nullptr)) {
    USAGE_LOG(ERR, "nict->SendRequest Fail");
    return false;
  }
  return true;
}

void Referer::AnswerNotify(SipDialog* dialog, NonInviteServerTransaction* nist) {
  VRefPtr<IKorvaneResponse> response;
  if (nist->CreateResponse(200, &response) && response) nist->SendResponse();
  dialog->ReleaseTransaction(nist);
}

bool Referer::OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) {
  USAGE_CHECK_RET(dialog != nullptr, "dialog", false);
  USAGE_CHECK_RET(nist != nullptr, "transaction", false);
  USAGE_LOG(DBG, "OnReceiveRequest(on Referer)");
  if (dialog != _dialog.Get()) {
    USAGE_LOG(INFO, "It's not mine..");
    return false;
  }
  VRefPtr<IReferer> self(this);
  VRefPtr<SipDialog> holdDialog(dialog);
  VRefPtr<NonInviteServerTransaction> holdNist(nist);
  VRefPtr<IKorvaneRequest> request;
  if (!nist->GetRequest(&request) || !request) {
    USAGE_LOG(ERR, "request is NULL");
    V_LOG_ASSERT_EXP(false, "false", USAGE_MODULE, 1, USAGE_SUBMASK);
    return false;
  }
  if (!request->get_SipMethod()) {
    USAGE_LOG(ERR, "method is NULL");
    V_LOG_ASSERT_EXP(false, "false", USAGE_MODULE, 1, USAGE_SUBMASK);
    return false;
  }
  if (MethodOf(request.Get()) != kMethodNotify) {
    USAGE_LOG(INFO, "Received Request is not NOTIFY. ignore it.");
    return false;
  }
  if (_status == RS_Initial || _status == RS_ReferFailed) {
    AnswerNotify(dialog, nist);
    return true;
  }
  VRefPtr<ISipRequest> notify;
  if (!SipUtil::ToISipRequest(request.Get(), &notify) || !notify) {
    USAGE_LOG(ERR, "ToISipRequest Fail");
    AnswerNotify(dialog, nist);
    return true;
  }
  VString state = notify->GetValue("Subscription-State");
  if (!state.IsEmpty()) {
    USAGE_LOG(DBG, "Subscription-State header exist");
    _status = ReferText::StateOf(state);
  }
  IRefererEventListener* listener = FindEventListener();
  if (!listener) {
    USAGE_LOG(WARN, "Listener is Removed");
    AnswerNotify(dialog, nist);
    return true;
  }
  // An earlier NOTIFY the listener left unanswered stays in the dialog until it goes.
  _notifyTransaction = nist;
  uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(listener));
  USAGE_LOG(DBG, "Before listener->OnNotify (addr:0x%08x)", address);
  listener->OnNotify(this, notify->GetHeaders(), notify->GetContents());
  USAGE_LOG(DBG, "After listener->OnNotify (addr:0x%08x)", address);
  return true;
}

void Referer::OnReceiveErrRequest(SipDialog* dialog, int method, int reason) {
  USAGE_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  if (method != kMethodNotify) return;
  VRefPtr<IReferer> self(this);
  if (IRefererEventListener* listener = FindEventListener()) {
    listener->OnErrorNotify(this, reason);
  } else {
    USAGE_LOG(WARN, "Listener is Removed");
  }
}

bool Referer::SendResponseToNotify(unsigned long code, char const* header, char const* value,
                                   ISipContents* contents) {
  if (!_notifyTransaction) {
    USAGE_LOG(ERR, "_notifyTransaction is NULL");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    if (_dialog) _dialog->ReleaseTransaction(_notifyTransaction.Get());
    _notifyTransaction = nullptr;
    return false;
  }
  if (header && value) headers->AddHeader(header, value);
  return SendResponseToNotify(code, headers.Get(), contents);
}

bool Referer::SendResponseToNotify(unsigned long code, ISipHeaders* headers,
                                   ISipContents* contents) {
  USAGE_CHECK_VALUE_RET(headers != nullptr, "headers != NULL", headers, false);
  if (!_notifyTransaction) {
    USAGE_LOG(ERR, "_notifyTransaction is NULL");
    return false;
  }
  VRefPtr<NonInviteServerTransaction> nist = _notifyTransaction;
  auto letGo = [&]() {
    if (_dialog) _dialog->ReleaseTransaction(nist.Get());
    _notifyTransaction = nullptr;
    return false;
  };
  VRefPtr<IKorvaneResponse> response;
  if (!nist->CreateResponse(static_cast<int>(code), &response) || !response) {
    USAGE_LOG(ERR, "CreateResponse Fail");
    return letGo();
  }
  if (!SipUtil::SetHeader(headers, response.Get())) {
    USAGE_LOG(ERR, "SetHeader Fail");
    return false;
  }
  if (!UsageRequest::PutBody(contents, response.Get())) return letGo();
  bool sent = nist->SendResponse();
  letGo();
  return sent;
}

// ---- a received REFER ----

bool Referer::ToReferRequest(IKorvaneRequest* request, ISipRequest** refer) {
  if (!SipUtil::ToISipRequest(request, refer) || !*refer) return false;
  if (!(*refer)->GetValue("Refer-To").IsEmpty()) return true;
  VRefPtr<ISipMessage> message;
  VString referTo;
  if (request->get_SipMessage(&message) && message &&
      message->get_HeaderEx(ISipHeader::REFER_TO, referTo) && !referTo.IsEmpty()) {
    (*refer)->AddHeader("Refer-To", referTo);
  }
  return true;
}

int Referer::TakeRefer(ISipRequest* refer) {
  VString referTo = refer->GetValue("Refer-To");
  if (referTo.IsEmpty()) {
    USAGE_LOG(ERR, "Received REFER doesn't have Refer-To Header!");
    return 400;
  }
  ISipFactory* sipFactory = ISipFactory::GetSipFactory();
  VRefPtr<INameAddress> to;
  if (!sipFactory->CreateNameAddress(&to) || !to) {
    USAGE_LOG(ERR, "Fail to Create Refer-To NameAddress instance!");
    return 500;
  }
  // Parsed as the external URI it is, so that its method parameter and URI headers stay.
  if (!to->Parse(INameAddress::CONTEXT_EXTERNAL, referTo)) {
    USAGE_LOG(ERR, "Fail to parse Refer-To Header value!");
    return 400;
  }
  _referTo = to;
  // Read from the text: the parsed address keeps no method parameter of its own.
  _referMethod = ReferText::UriParam(referTo, "method");
  VString referredBy = refer->GetValue("Referred-By");
  if (!referredBy.IsEmpty()) {
    VRefPtr<INameAddress> by;
    if (!sipFactory->CreateNameAddress(&by) || !by) {
      USAGE_LOG(ERR, "Fail to Create Referred-By NameAddress instance!");
    } else if (!by->Parse(INameAddress::CONTEXT_FROM, referredBy)) {
      // A value that did not parse is not offered as if it were one.
      USAGE_LOG(ERR, "Fail to parse Referred-By Header value!");
    } else {
      _referredBy = by;
    }
  }
  if (SaysFalse(refer->GetValue("Refer-Sub"))) _useReferSub = false;
  return 0;
}

bool Referer::CreateByIncoming(SipDialog* dialog, NonInviteServerTransaction* transaction) {
  _dialog = dialog;
  _referTransaction = transaction;
  VRefPtr<IKorvaneRequest> request;
  if (!transaction || !transaction->GetRequest(&request) || !request) {
    USAGE_LOG(ERR, "request is NULL");
    V_LOG_ASSERT_EXP(false, "false", USAGE_MODULE, 1, USAGE_SUBMASK);
    return false;
  }
  VRefPtr<ISipRequest> refer;
  if (!ToReferRequest(request.Get(), &refer)) {
    USAGE_LOG(ERR, "ToISipRequest Fail");
    return false;
  }
  int answer = TakeRefer(refer.Get());
  if (answer != 0) {
    SendResponseToRefer(static_cast<unsigned long>(answer), nullptr, nullptr);
    return false;
  }
  return true;
}

bool Referer::SendResponseToRefer(unsigned long code, char const* header, char const* value,
                                  ISipContents* contents) {
  if (!_dialog) {
    USAGE_LOG(ERR, "SipDialog is NULL!");
    return false;
  }
  int state = _dialog->GetState();
  if (state == SipDialog::DIALOG_CONFIRMED || state == SipDialog::DIALOG_TERMINATED) {
    USAGE_LOG(ERR, "Can't send Response. Invalid Dialog State: %d", state);
    return false;
  }
  if (!_referTransaction) {
    USAGE_LOG(ERR, "_referTransaction is NULL");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    USAGE_LOG(WARN, "CreateSipHeaders Fail");
    return false;
  }
  if (header && value) headers->AddHeader(header, value);
  return SendResponseToRefer(code, headers.Get(), contents);
}

bool Referer::SendResponseToRefer(unsigned long code, ISipHeaders* headers,
                                  ISipContents* contents) {
  if (!_referTransaction) {
    USAGE_LOG(ERR, "_notifyTransaction is NULL");
    return false;
  }
  VRefPtr<IReferer> self(this);
  VRefPtr<NonInviteServerTransaction> nist = _referTransaction;
  auto fail = [&]() {
    EndDialog();
    return false;
  };
  VRefPtr<IKorvaneResponse> response;
  if (!nist->CreateResponse(static_cast<int>(code), &response) || !response) {
    USAGE_LOG(ERR, "CreateResponse Fail");
    return fail();
  }
  if (headers && !SipUtil::SetHeader(headers, response.Get())) {
    USAGE_LOG(ERR, "SetHeader Fail");
    return fail();
  }
  if (IsSuccess(code) && !_useReferSub) response->put_Header("Refer-Sub", "false");
  if (!UsageRequest::PutBody(contents, response.Get())) return fail();
  bool sent = nist->SendResponse();
  if (_dialog) _dialog->ReleaseTransaction(nist.Get());
  _referTransaction = nullptr;
  if (IsSuccess(code) && _useReferSub && sent && _dialog) {
    // The subscription exists now: the usage follows its dialog so that the answers to the
    // NOTIFYs it sends reach it.
    _status = RS_Created;
    SipStackManager::Get()->AddSipStackListener(_dialog.Get(), this);
  } else {
    EndDialog();
  }
  return sent;
}
