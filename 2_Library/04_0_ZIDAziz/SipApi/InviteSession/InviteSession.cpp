#include "InviteSession.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "InviteClientTransaction.h"
#include "InviteServerTransaction.h"
#include "InviteSessionRefresher.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipUri.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipStackManager.h"
#include "SipCommon/UsageRequest.h"
#include "SipUtil.h"

namespace {

const int kMethodAck = 0;
const int kMethodCancel = 2;

VString TagText(ISipTag* tag) { return tag ? tag->GetTag() : VString(); }

}  // namespace

InviteSession::InviteSession()
    : VResource("InviteSession"),
      _resendable(false),
      _inviteMinSE(0),
      _role(0),
      _status(ISS_Initial),
      _reInviteRole(0),
      _reInviteStatus(RIS_Idle),
      _stateListener(0),
      _userData(nullptr),
      _currentCSeq(0),
      _supported100rel(false),
      _use100rel(false),
      _rseq(1),
      _pendingCancel(false),
      _pendingBye(false) {
  USAGE_LOG(VERBOSE, "%p, InviteSession::InviteSession()", static_cast<void*>(this));
}

InviteSession::~InviteSession() {
  if (_dialog) ReleaseDialog();
  _inviteHeaders = nullptr;
  _inviteContents = nullptr;
  _userData = nullptr;
  _ist = nullptr;
  _ict = nullptr;
  if (InviteSessionRefresher* refresher = Refresher()) {
    // A session that is gone is refreshed no more, and its timer leaves the registry.
    refresher->StopRefresh();
    refresher->SetInviteSession(nullptr);
  }
  _refresher = nullptr;
  USAGE_LOG(VERBOSE, "%p, InviteSession::~InviteSession()", static_cast<void*>(this));
}

bool InviteSession::PreCreate() {
  _handler.SetSession(this);
  return _handler.PreCreate();
}

void InviteSession::setInviteState(int status) {
  USAGE_LOG(VERBOSE, "set invite status(old=%d-->new=%d", _status, status);
  _status = status;
}

void InviteSession::setReInviteState(int status) {
  USAGE_LOG(VERBOSE, "set re-invite status(old=%d-->new=%d", _reInviteStatus, status);
  _reInviteStatus = status;
}

void InviteSession::SetInviteSessionStateListener(IInviteSessionStateListener* listener,
                                                  void* userData) {
  USAGE_LOG(DBG, "InviteSession::SetInviteSessionStateListener( listener = %p, userData = %p )",
            static_cast<void*>(listener), userData);
  _stateListener = listener ? listener->GetID() : 0;
  _userData = userData;
}

IInviteSessionStateListener* InviteSession::FindStateListener() {
  if (_stateListener == 0) return nullptr;
  VListener* listener = IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_stateListener);
  return dynamic_cast<IInviteSessionStateListener*>(listener);
}

void InviteSession::SetRefresher(IInviteSessionRefresher* refresher) {
  USAGE_CHECK(refresher != nullptr, "refresher", );
  _refresher = refresher;
  if (InviteSessionRefresher* own = Refresher()) own->SetInviteSession(this);
}

InviteSessionRefresher* InviteSession::Refresher() const {
  return dynamic_cast<InviteSessionRefresher*>(_refresher.Get());
}

void InviteSession::SetDialog(SipDialog* dialog) {
  USAGE_CHECK(dialog != nullptr, "dialog", );
  _dialog = dialog;
}

void InviteSession::SetIST(InviteServerTransaction* ist) {
  USAGE_CHECK(ist != nullptr, "transaction", );
  _ist = ist;
}

// ---- what the dialog knows ----

VString InviteSession::GetRemoteTargetUri() {
  VRefPtr<ISipUri> target;
  if (!_dialog || !_dialog->GetRemoteTarget(&target) || !target) return VString();
  return target->Encode(0);
}

VString InviteSession::GetCallID() {
  VRefPtr<ISipCallID> callId;
  if (!_dialog || !_dialog->GetCallID(&callId) || !callId) return VString();
  VString text = callId->GetLocal();
  text += "@";
  text += callId->GetGlobal();
  return text;
}

VString InviteSession::GetLocalTag() {
  VRefPtr<ISipFromTo> fromTo;
  if (!_dialog || !_dialog->GetFromTo(&fromTo) || !fromTo) return VString();
  VRefPtr<ISipTag> tag;
  if (!fromTo->get_ClientTag(&tag)) return VString();
  return TagText(tag.Get());
}

VString InviteSession::GetRemoteTag() {
  VRefPtr<ISipFromTo> fromTo;
  if (!_dialog || !_dialog->GetFromTo(&fromTo) || !fromTo) return VString();
  VRefPtr<ISipTag> tag;
  if (!fromTo->get_ServerTag(&tag)) return VString();
  return TagText(tag.Get());
}

// ---- the in-dialog handler's operations ----

void InviteSession::SetInDialogRequestListener(IInDialogRequestListener* listener,
                                               void* userData) {
  _handler.SetRequestListener(listener, userData);
}

bool InviteSession::SendRequest(ISipRequest* request, IInDialogResponseListener* listener,
                                void* userData) {
  return _handler.SendRequest(request, listener, userData);
}

bool InviteSession::InDialogRequestUri(VString* out) const {
  return _dialog && _dialog->GetInDialogRequestUri(out);
}

bool InviteSession::ResendRequest(ISipRequest* request, ISipResponse* response,
                                  IInDialogResponseListener* listener, void* userData) {
  return _handler.ResendRequest(request, response, listener, userData);
}

bool InviteSession::SendResponse(ISipRequest* request, unsigned long code, const char* name,
                                 const char* value, ISipContents* contents) {
  return _handler.SendResponse(request, code, name, value, contents);
}

bool InviteSession::SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                                 ISipContents* contents) {
  return _handler.SendResponse(request, code, headers, contents);
}

// ---- the one-header forms ----

bool InviteSession::Side(bool callerSide, const char* refusal) const {
  bool allowed = callerSide ? IsCallerOrReInviteSender() : IsCalleeOrReInviteReceiver();
  if (!allowed) USAGE_LOG(ERR, "%s", refusal);
  return allowed;
}

bool InviteSession::OneHeader(const char* name, const char* value,
                              VRefPtr<ISipHeaders>& headers) {
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&headers) || !headers) {
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  if (name && value) headers->AddHeader(name, value);
  return true;
}

bool InviteSession::Cancel(const char* name, const char* value) {
  VRefPtr<ISipHeaders> headers;
  return Side(true, "Only Caller or reINVITE sender can send CANCEL") &&
         OneHeader(name, value, headers) && Cancel(headers.Get());
}

bool InviteSession::Ack(const char* name, const char* value, ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  return Side(true, "Only Caller or reINVITE sender can send ACK") &&
         OneHeader(name, value, headers) && Ack(headers.Get(), contents);
}

bool InviteSession::PrackResponse(unsigned long code, const char* name, const char* value,
                                  ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  return Side(false, "Only Callee or reINVITE receiver can send PRACK response") &&
         OneHeader(name, value, headers) && PrackResponse(code, headers.Get(), contents);
}

bool InviteSession::Provision(int code, const char* name, const char* value,
                              ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  return Side(false, "Only Callee or reINVITE receiver can send Provision response") &&
         OneHeader(name, value, headers) && Provision(code, headers.Get(), contents);
}

bool InviteSession::Accept(const char* name, const char* value, ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  return Side(false, "Only Callee or reINVITE receiver can send Accept response") &&
         OneHeader(name, value, headers) && Accept(headers.Get(), contents);
}

bool InviteSession::Unavailable(unsigned long code, const char* name, const char* value,
                                ISipContents* contents) {
  VRefPtr<ISipHeaders> headers;
  return Side(false, "Only Callee or reINVITE receiver can send Unavailable response") &&
         OneHeader(name, value, headers) && Unavailable(code, headers.Get(), contents);
}

bool InviteSession::Bye(const char* name, const char* value) {
  VRefPtr<ISipHeaders> headers;
  return OneHeader(name, value, headers) && Bye(headers.Get());
}


// ---- sending inside the dialog ----

bool InviteSession::AddLocalContact(ISipHeaders* headers, VRefPtr<ISipHeaders>& used) {
  used = headers;
  if (_localContact.IsEmpty()) return true;
  if (headers && !headers->GetValue("Contact", 0).IsEmpty()) return true;
  if (!used && (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&used) || !used)) {
    used = nullptr;
    USAGE_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  used->AddHeader("Contact", _localContact);
  return true;
}

bool InviteSession::SendSipRequest(int method, ISipHeaders* headers, ISipContents* contents,
                                   NonInviteClientTransaction** out) {
  if (out) *out = nullptr;
  if (!_dialog) {
    USAGE_LOG(ERR, "SipDialog was not created!");
    return false;
  }
  VRefPtr<SipDialog> dialog = _dialog;
  VRefPtr<NonInviteClientTransaction> nict;
  if (!dialog->CreateTransaction(&nict) || !nict) {
    USAGE_LOG(ERR, "CreateTransaction Fail");
    return false;
  }
  auto fail = [&](const char* text) {
    USAGE_LOG(ERR, "%s", text);
    ReleaseTransaction(nict.Get());
    return false;
  };
  VRefPtr<IKorvaneRequest> request;
  if (!nict->CreateRequest(method, &request) || !request) return fail("CreateInvite Fail");
  if (method == kMethodCancel) {
    // A CANCEL matches the INVITE it cancels (RFC 3261 9.1): its Request-URI, From and To.
    VRefPtr<ISipNameAddress> uri;
    if (!_requestUri.IsEmpty() &&
        SipUtil::StringToNameAddress(_requestUri, &uri, ISipUri::URI_REQUEST) && uri) {
      request->put_RequestURI(uri.Get());
    }
    VRefPtr<ISipFromTo> fromTo;
    if (!dialog->GetFromTo(&fromTo) || !fromTo) return fail("GetFromTo Fail");
    VRefPtr<ISipFromTo> copy;
    if (!fromTo->CopyFromTo(&copy, true, true, true, false) || !copy) {
      return fail("CopyFromTo Fail");
    }
    request->put_FromTo(copy.Get());
  }
  VRefPtr<ISipHeaders> used;
  if (!AddLocalContact(headers, used)) return fail("SetHeader Fail");
  if (used && !SipUtil::SetHeader(used.Get(), request.Get())) return fail("SetHeader Fail");
  if (method == kMethodAck || method == kMethodCancel) request->put_CSeqNumber(_currentCSeq);
  if (!UsageRequest::PutBody(contents, request.Get())) {
    ReleaseTransaction(nict.Get());
    return false;
  }
  bool sent = nict->SendRequest(nullptr);
  if (sent && method != kMethodAck) {
    if (out) *out = nict.Detach();
    return true;
  }
  ReleaseTransaction(nict.Get());
  if (!sent) USAGE_LOG(ERR, "SendRequest Fail");
  return sent;
}

bool InviteSession::SendSipResponse(unsigned long code, ISipHeaders* headers,
                                    ISipContents* contents,
                                    NonInviteServerTransaction* transaction) {
  VRefPtr<IKorvaneResponse> response;
  int status = static_cast<int>(code);
  if (transaction) {
    if (!transaction->CreateResponse(status, &response) || !response) {
      USAGE_LOG(ERR, "CreateResponse Fail");
      return false;
    }
  } else {
    if (!_ist) {
      USAGE_LOG(ERR, "InviteServerTransaction is NULL");
      return false;
    }
    if (!_ist->CreateResponse(status, &response) || !response) {
      USAGE_LOG(ERR, "CreateResponse Fail");
      return false;
    }
  }
  VRefPtr<ISipHeaders> used;
  if (!AddLocalContact(headers, used)) return false;
  if (used && !SipUtil::SetHeader(used.Get(), response.Get())) {
    USAGE_LOG(ERR, "SetHeader Fail");
    return false;
  }
  if (!UsageRequest::PutBody(contents, response.Get())) return false;
  bool sent = transaction ? transaction->SendResponse() : _ist->SendResponse();
  if (!sent) USAGE_LOG(ERR, "SendResponse Fail");
  return sent;
}

// ---- releasing ----

void InviteSession::ReleaseDialog() {
  USAGE_LOG(VERBOSE, "%p, ReleaseDialog", static_cast<void*>(this));
  if (!_dialog) return;
  VRefPtr<SipDialog> dialog = _dialog;
  SipStackManager* manager = SipStackManager::Get();
  // Unbound first, so that nothing reaches the session while the dialog goes.
  manager->RemoveSipStackListener(dialog.Get(), this);
  manager->ReleaseSipDialog(dialog.Get());
  _dialog = nullptr;
}

void InviteSession::ReleaseTransaction(InviteClientTransaction* ict) {
  USAGE_CHECK(ict != nullptr, "ict", );
  if (_dialog) _dialog->ReleaseTransaction(ict);
}

void InviteSession::ReleaseTransaction(InviteServerTransaction* ist) {
  USAGE_CHECK(ist != nullptr, "ist", );
  if (_dialog) _dialog->ReleaseTransaction(ist);
}

void InviteSession::ReleaseTransaction(NonInviteClientTransaction* nict) {
  USAGE_CHECK(nict != nullptr, "nict", );
  if (_dialog) _dialog->ReleaseTransaction(nict);
}

void InviteSession::ReleaseTransaction(NonInviteServerTransaction* nist) {
  USAGE_CHECK(nist != nullptr, "nist", );
  if (_dialog) _dialog->ReleaseTransaction(nist);
}

// ---- reporting the end ----

void InviteSession::FireClosed(int reasonMethod, unsigned long code, ISipRequest* request,
                               ISipResponse* response) {
  IInviteSessionStateListener* listener = FindStateListener();
  if (!listener) {
    USAGE_LOG(DBG, "IInviteSessionStateListener is NULL");
    return;
  }
  listener->OnClosed(this, reasonMethod, code, request, response, _userData);
}

namespace {

// The transaction's request and last response as usage-level objects; each one that cannot
// be had stays null after its log line.
template <class Transaction>
void Converted(Transaction* transaction, bool (Transaction::*getRequest)(IKorvaneRequest**) const,
               VRefPtr<ISipRequest>& request, VRefPtr<ISipResponse>& response) {
  VRefPtr<IKorvaneRequest> sent;
  if (!(transaction->*getRequest)(&sent) || !sent) {
    USAGE_LOG(ERR, "GetRequest Fail");
  } else if (!SipUtil::ToISipRequest(sent.Get(), &request) || !request) {
    request = nullptr;
    USAGE_LOG(ERR, "ToISipRequest Fail");
  }
  VRefPtr<IKorvaneResponse> received;
  if (!transaction->GetResponse(&received) || !received) {
    USAGE_LOG(ERR, "GetResponse Fail");
  } else if (!SipUtil::ToISipResponse(received.Get(), &response) || !response) {
    response = nullptr;
    USAGE_LOG(ERR, "ToISipResponse Fail");
  }
}

}  // namespace

template <class Transaction>
void InviteSession::FireWith(int reasonMethod, unsigned long code, Transaction* transaction,
                             bool (Transaction::*getRequest)(IKorvaneRequest**) const) {
  if (!transaction) {
    FireClosed(reasonMethod, code, nullptr, nullptr);
    return;
  }
  if (!FindStateListener()) {
    USAGE_LOG(DBG, "IInviteSessionStateListener is NULL");
    return;
  }
  VRefPtr<ISipRequest> request;
  VRefPtr<ISipResponse> response;
  Converted(transaction, getRequest, request, response);
  FireClosed(reasonMethod, code, request.Get(), response.Get());
}

void InviteSession::FireSessionClosed(int reasonMethod, unsigned long code,
                                      InviteClientTransaction* ict) {
  FireWith(reasonMethod, code, ict, &InviteClientTransaction::GetInvite);
}

void InviteSession::FireSessionClosed(int reasonMethod, unsigned long code,
                                      NonInviteClientTransaction* nict) {
  FireWith(reasonMethod, code, nict, &NonInviteClientTransaction::GetRequest);
}

void InviteSession::FireSessionClosed(int reasonMethod) {
  FireClosed(reasonMethod, 0, nullptr, nullptr);
}
