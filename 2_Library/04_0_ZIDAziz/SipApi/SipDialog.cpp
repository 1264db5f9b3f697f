#include "SipDialog.h"

#include "InviteClientTransaction.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SecureText.h"
#include "SipFactory.h"
#include "SipLog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "TcpChannel.h"
#include "TransactionState.h"

namespace {

// Every transaction of a dialog carries a number whose remainder modulo 4 tells its kind.
enum { ICT_BASE = 0, NICT_BASE = 1, IST_BASE = 2, NIST_BASE = 3 };

bool Branched(const VString& branch) { return !branch.IsEmpty(); }

bool SameBranch(const VString& a, const VString& b) {
  return Branched(a) && Branched(b) && a.Equals(b);
}

// The top Via of a stored request or response (null when it cannot be read).
template <class M>
VRefPtr<ISipVia> TopVia(M* message) {
  VRefPtr<ISipVia> via;
  if (message && message->get_LastVia(&via)) return via;
  return VRefPtr<ISipVia>();
}

int MethodNumber(ISipMethod* method) { return method ? method->c_enum() : ISipMethod::METHOD_UNKNOWN; }

// The numbered transaction of a list.
template <class T>
bool FindById(const Vector<VRefPtr<T> >& list, int nID, T** out) {
  if (!out) return false;
  *out = nullptr;
  for (uint32_t i = 0; i < list.Size(); ++i) {
    int id = -1;
    if (list[i]->GetID(&id) && id == nID) {
      *out = list[i].Get();
      (*out)->AddRef();
      return true;
    }
  }
  return false;
}

template <class T>
void Remove(Vector<VRefPtr<T> >& list, T* transaction) {
  for (uint32_t i = 0; i < list.Size(); ++i) {
    if (list[i].Get() == transaction) {
      list.RemoveAt(i);
      return;
    }
  }
}

template <class T>
void HandOut(T* found, T** out) {
  *out = found;
  found->AddRef();
}

// The smallest number of the kind's series that no transaction of the list carries.
template <class T>
int FreeNumber(const Vector<VRefPtr<T> >& list, int base) {
  int n = base;
  for (;;) {
    VRefPtr<T> taken;
    if (!FindById(list, n, &taken)) return n;
    n += 4;
  }
}

}  // namespace

SipDialog::SipDialog()
    : VResource("SipDialog"),
      _nID(-1),
      _state(DIALOG_INIT),
      _localCSeq(0),
      _remoteCSeq(0),
      _secure(false) {
  SIP_LOG(VERBOSE, "SipDialog(0x%x) is created", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

SipDialog::~SipDialog() {
  _ictList.Clear();
  _istList.Clear();
  _nictList.Clear();
  _nistList.Clear();
  DropTcpChannel();
  SIP_LOG(VERBOSE, "SipDialog(0x%x) is destructed", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

SipStack* SipDialog::Stack() {
  SipStackManager* manager =
      static_cast<SipStackManager*>(ISipFactory::GetSipFactory()->GetSipStackManager());
  return manager ? manager->GetSipStack() : nullptr;
}

// ---- accessors

bool SipDialog::SetID(int nID) {
  if (_nID != -1) {
    SIP_LOG(ERR, "_nID is not -1");
    return false;
  }
  _nID = nID;
  return true;
}

bool SipDialog::GetID(int* pnID) const {
  SIP_CHECK_VALUE_RET(pnID != nullptr, "pnID != NULL", pnID, false);
  if (_nID == -1) {
    SIP_LOG(ERR, "_nID is -1");
    return false;
  }
  *pnID = _nID;
  return true;
}

namespace {
template <class T>
bool Lend(const VRefPtr<T>& held, T** out) {
  if (!out) return false;
  *out = held.Get();
  if (!*out) return false;
  (*out)->AddRef();
  return true;
}
}  // namespace

void SipDialog::SetInitRouteList(ISipRouteList* pRouteList) {
  if (!pRouteList) SIP_LOG(INFO, "Clear Init Route Set!");
  _initRouteList = pRouteList;
}

bool SipDialog::GetInitRouteList(ISipRouteList** ppRouteList) const {
  return Lend(_initRouteList, ppRouteList);
}

void SipDialog::SetCallID(ISipCallID* pCallID) {
  SIP_CHECK_VALUE(pCallID != nullptr, "pCallID != NULL", pCallID, );
  VRefPtr<ISipCallID> old = _callID;
  _callID = pCallID;
  // The stack files its dialogs by Call-ID.
  if (_table) _table->OnDialogCallIDChanged(this, old.Get());
}

bool SipDialog::GetCallID(ISipCallID** ppCallID) const { return Lend(_callID, ppCallID); }

void SipDialog::SetFromTo(ISipFromTo* pFromTo) {
  SIP_CHECK_VALUE(pFromTo != nullptr, "pFromTo != NULL", pFromTo, );
  _fromTo = pFromTo;
}

bool SipDialog::GetFromTo(ISipFromTo** ppFromTo) const { return Lend(_fromTo, ppFromTo); }

void SipDialog::SetRemoteTarget(ISipUri* pUri) {
  SIP_CHECK_VALUE(pUri != nullptr, "pUri != NULL", pUri, );
  _remoteTarget = pUri;
}

bool SipDialog::GetRemoteTarget(ISipUri** ppUri) const { return Lend(_remoteTarget, ppUri); }

bool SipDialog::GetRouteList(ISipRouteList** ppRouteList) const {
  return Lend(_routeList, ppRouteList);
}

void SipDialog::SetRequestUri(ISipUri* pRequestUri) {
  SIP_CHECK_VALUE(pRequestUri != nullptr, "pRequestUri != NULL", pRequestUri, );
  _requestUri = pRequestUri;
}

bool SipDialog::GetRequestUri(ISipUri** ppRequestUri) const {
  return Lend(_requestUri, ppRequestUri);
}

// ---- transactions

namespace {

// A new transaction bound to the dialog by the factory's create operation, numbered in its
// kind's series and listed; the caller gets one reference of its own.
template <class T, class Make>
bool MakeTransaction(SipDialog* dialog, Vector<VRefPtr<T> >& list, int base, Make make,
                     const char* failLine, T** out) {
  SIP_CHECK_VALUE_RET(out != nullptr, "ppTransaction != NULL", out, false);
  *out = nullptr;
  VRefPtr<T> made;
  if (!(SipFactory::Get()->*make)(dialog, &made) || made.IsNull()) {
    SIP_LOG(ERR, "%s", failLine);
    return false;
  }
  made->SetID(FreeNumber(list, base));
  list.PushBack(made);
  *out = made.Detach();
  return true;
}

}  // namespace

bool SipDialog::CreateTransaction(InviteClientTransaction** ppTransaction) {
  return MakeTransaction(this, _ictList, ICT_BASE, &SipFactory::CreateICTransaction,
                         "CreateICTransaction Fail", ppTransaction);
}

bool SipDialog::CreateTransaction(NonInviteClientTransaction** ppTransaction) {
  return MakeTransaction(this, _nictList, NICT_BASE, &SipFactory::CreateNICTransaction,
                         "CreateNICTransaction Fail", ppTransaction);
}

bool SipDialog::CreateTransaction(InviteServerTransaction** ppTransaction) {
  return MakeTransaction(this, _istList, IST_BASE, &SipFactory::CreateISTransaction,
                         "CreateISTransaction Fail", ppTransaction);
}

bool SipDialog::CreateTransaction(NonInviteServerTransaction** ppTransaction) {
  return MakeTransaction(this, _nistList, NIST_BASE, &SipFactory::CreateNISTransaction,
                         "CreateNISTransaction Fail", ppTransaction);
}

void SipDialog::ReleaseTransaction(InviteClientTransaction* pTransaction) {
  SIP_CHECK_VALUE(pTransaction != nullptr, "pTransaction != NULL", pTransaction, );
  Remove(_ictList, pTransaction);
}

void SipDialog::ReleaseTransaction(NonInviteClientTransaction* pTransaction) {
  SIP_CHECK_VALUE(pTransaction != nullptr, "pTransaction != NULL", pTransaction, );
  Remove(_nictList, pTransaction);
}

void SipDialog::ReleaseTransaction(InviteServerTransaction* pTransaction) {
  SIP_CHECK_VALUE(pTransaction != nullptr, "pTransaction != NULL", pTransaction, );
  Remove(_istList, pTransaction);
}

void SipDialog::ReleaseTransaction(NonInviteServerTransaction* pTransaction) {
  SIP_CHECK_VALUE(pTransaction != nullptr, "pTransaction != NULL", pTransaction, );
  Remove(_nistList, pTransaction);
}

bool SipDialog::GetTransaction(int nID, InviteClientTransaction** ppTransaction) const {
  return FindById(_ictList, nID, ppTransaction);
}

bool SipDialog::GetTransaction(int nID, NonInviteClientTransaction** ppTransaction) const {
  return FindById(_nictList, nID, ppTransaction);
}

uint32_t SipDialog::GetPendingRequestCount(int method) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < _nictList.Size(); ++i) {
    NonInviteClientTransaction* t = _nictList[i].Get();
    const int state = t->GetState();
    if (state != TS_TRYING && state != TS_PROCEEDING) continue;
    VRefPtr<IKorvaneRequest> request;
    if (t->GetRequest(&request) && !request.IsNull() && MethodNumber(request->get_SipMethod()) == method) ++n;
  }
  return n;
}

bool SipDialog::GetTransaction(int nID, InviteServerTransaction** ppTransaction) const {
  return FindById(_istList, nID, ppTransaction);
}

bool SipDialog::GetTransaction(int nID, NonInviteServerTransaction** ppTransaction) const {
  return FindById(_nistList, nID, ppTransaction);
}

namespace {

// The first transaction of the list whose stored request (GetInvite or GetRequest) has the
// given method (-2: any) and a top Via with the given branch, and, for server transactions,
// the given Via's transport and sent-by.
template <class T>
bool FindByBranch(const Vector<VRefPtr<T> >& list,
                  bool (T::*stored)(IKorvaneRequest**) const, int method, ISipVia* via,
                  bool sameSentBy, T** out) {
  VString branch = via->get_Branch();
  for (uint32_t i = 0; i < list.Size(); ++i) {
    VRefPtr<IKorvaneRequest> request;
    if (!(list[i].Get()->*stored)(&request) || request.IsNull()) continue;
    if (method != -2 && MethodNumber(request->get_SipMethod()) != method) continue;
    VRefPtr<ISipVia> top = TopVia(request.Get());
    if (top.IsNull() || !SameBranch(branch, top->get_Branch())) continue;
    if (sameSentBy && !via->IsEqual(top.Get())) continue;
    HandOut(list[i].Get(), out);
    return true;
  }
  return false;
}

// The Via look-ups: a null Via refused, an empty branch matches nothing (logged unless
// quiet), then the branch walk.
template <class T>
bool ByBranch(const Vector<VRefPtr<T> >& list, bool (T::*stored)(IKorvaneRequest**) const,
              int method, ISipVia* via, bool sameSentBy, bool quiet, T** out) {
  SIP_CHECK_VALUE_RET(via != nullptr, "pVia != NULL", via, false);
  if (!out) return false;
  *out = nullptr;
  if (!Branched(via->get_Branch())) {
    if (!quiet) SIP_LOG(ERR, "branch is empty");
    return false;
  }
  return FindByBranch(list, stored, method, via, sameSentBy, out);
}

}  // namespace

bool SipDialog::GetTransaction(ISipVia* pVia, InviteClientTransaction** ppTransaction) const {
  return ByBranch(_ictList, &InviteClientTransaction::GetInvite, -2, pVia, false, true,
                  ppTransaction);
}

bool SipDialog::GetTransaction(int method, ISipVia* pVia,
                               NonInviteClientTransaction** ppTransaction) const {
  return ByBranch(_nictList, &NonInviteClientTransaction::GetRequest, method, pVia, false, false,
                  ppTransaction);
}

bool SipDialog::GetTransaction(ISipVia* pVia, InviteServerTransaction** ppTransaction) const {
  return ByBranch(_istList, &InviteServerTransaction::GetInvite, -2, pVia, true, false,
                  ppTransaction);
}

bool SipDialog::GetTransaction(int method, ISipVia* pVia,
                               NonInviteServerTransaction** ppTransaction) const {
  return ByBranch(_nistList, &NonInviteServerTransaction::GetRequest, method, pVia, true, false,
                  ppTransaction);
}

namespace {

// What the look-ups for a branch without the cookie compare: method, Request-URI and top
// Via; inviteOrAck refuses other methods.
bool RequestKey(IKorvaneRequest* request, bool inviteOrAck, ISipMethod** method, ISipUri** uri,
                ISipVia** via) {
  *method = request->get_SipMethod();
  if (!*method) {
    SIP_LOG(ERR, "get_Method Fail");
    return false;
  }
  int number = (*method)->c_enum();
  if (inviteOrAck && number != ISipMethod::INVITE && number != ISipMethod::ACK) {
    SIP_LOG(ERR, "Invalid method (%d)", number);
    return false;
  }
  if (!request->get_RequestURI(uri) || !*uri) {
    SIP_LOG(ERR, "get_RequestURI Fail");
    return false;
  }
  if (!request->get_LastVia(via) || !*via) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return false;
  }
  return true;
}

}  // namespace

bool SipDialog::GetTransaction(IKorvaneRequest* pRequest,
                               InviteServerTransaction** ppTransaction) const {
  SIP_CHECK_VALUE_RET(pRequest != nullptr, "pRequest != NULL", pRequest, false);
  if (!ppTransaction) return false;
  *ppTransaction = nullptr;
  ISipMethod* method = nullptr;
  VRefPtr<ISipUri> uri;
  VRefPtr<ISipVia> via;
  if (!RequestKey(pRequest, true, &method, &uri, &via)) return false;
  for (uint32_t i = 0; i < _istList.Size(); ++i) {
    VRefPtr<IKorvaneRequest> invite;
    if (!_istList[i]->GetInvite(&invite) || invite.IsNull()) continue;
    VRefPtr<ISipUri> inviteUri;
    if (!invite->get_RequestURI(&inviteUri) || inviteUri.IsNull()) continue;
    VRefPtr<ISipVia> top = TopVia(invite.Get());
    if (!uri->IsEqual(inviteUri.Get()) || pRequest->get_CSeqNumber() != invite->get_CSeqNumber() ||
        top.IsNull() || !via->IsEqual(top.Get())) {
      continue;
    }
    HandOut(_istList[i].Get(), ppTransaction);
    return true;
  }
  return false;
}

namespace {

// Both absent, or both present and equal.
template <class V>
bool SameOrBothAbsent(V* a, V* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

// RFC 3261 17.2.3 for a top Via without the cookie (RFC 2543): the CANCEL's Request-URI, To
// tag, From tag, Call-ID, CSeq number and top Via are those of the INVITE (9.2 leaves the
// method out).
bool SameRequestKey(IKorvaneRequest* cancel, IKorvaneRequest* invite) {
  VRefPtr<ISipUri> uri, inviteUri;
  VRefPtr<ISipCallID> callId, inviteCallId;
  VRefPtr<ISipTag> from, inviteFrom, to, inviteTo;
  VRefPtr<ISipVia> via = TopVia(cancel), top = TopVia(invite);
  if (via.IsNull() || top.IsNull() || !via->IsEqual(top.Get()) ||
      !via->get_Branch().Equals(top->get_Branch()) ||
      cancel->get_CSeqNumber() != invite->get_CSeqNumber() ||
      !cancel->get_RequestURI(&uri) || uri.IsNull() || !invite->get_RequestURI(&inviteUri) ||
      inviteUri.IsNull() || !uri->IsEqual(inviteUri.Get()) || !cancel->get_CallID(&callId) ||
      callId.IsNull() || !invite->get_CallID(&inviteCallId) || inviteCallId.IsNull() ||
      !callId->IsEqual(inviteCallId.Get())) {
    return false;
  }
  cancel->get_ClientTag(&from);
  invite->get_ClientTag(&inviteFrom);
  cancel->get_ServerTag(&to);
  invite->get_ServerTag(&inviteTo);
  // The INVITE held here may carry our own To tag by now; a CANCEL repeats the To it was sent
  // with, without one (RFC 3261 9.1), or with the same.
  return SameOrBothAbsent(from.Get(), inviteFrom.Get()) &&
         (to.IsNull() || (!inviteTo.IsNull() && to->IsEqual(inviteTo.Get())));
}

}  // namespace

bool SipDialog::GetCancelledTransaction(IKorvaneRequest* pCancel,
                                        InviteServerTransaction** ppTransaction) const {
  SIP_CHECK_VALUE_RET(pCancel != nullptr, "pCancel != NULL", pCancel, false);
  if (!ppTransaction) return false;
  *ppTransaction = nullptr;
  VRefPtr<ISipVia> via = TopVia(pCancel);
  if (via.IsNull()) return false;
  if (via->get_Branch().Find("z9hG4bK") == 0) {
    VRefPtr<InviteServerTransaction> ist;
    VRefPtr<IKorvaneRequest> invite;
    if (!GetTransaction(via.Get(), &ist) || ist.IsNull() || !ist->GetInvite(&invite) ||
        invite.IsNull() || invite->get_CSeqNumber() != pCancel->get_CSeqNumber()) {
      return false;
    }
    *ppTransaction = ist.Detach();
    return true;
  }
  for (uint32_t i = 0; i < _istList.Size(); ++i) {
    VRefPtr<IKorvaneRequest> invite;
    if (!_istList[i]->GetInvite(&invite) || invite.IsNull()) continue;
    if (!SameRequestKey(pCancel, invite.Get())) continue;
    HandOut(_istList[i].Get(), ppTransaction);
    return true;
  }
  return false;
}

bool SipDialog::GetTransaction(IKorvaneResponse* pResponse,
                               InviteServerTransaction** ppTransaction) const {
  SIP_CHECK_VALUE_RET(pResponse != nullptr, "pResponse != NULL", pResponse, false);
  if (!ppTransaction) return false;
  *ppTransaction = nullptr;
  ISipMethod* method = pResponse->get_SipMethod();
  if (!method) {
    SIP_LOG(ERR, "get_CSeqMethod Fail");
    return false;
  }
  if (method->c_enum() != ISipMethod::INVITE) {
    SIP_LOG(ERR, "Method is not INVITE");
    return false;
  }
  VRefPtr<ISipVia> via = TopVia(pResponse);
  if (via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return false;
  }
  for (uint32_t i = 0; i < _istList.Size(); ++i) {
    VRefPtr<IKorvaneResponse> sent;
    if (!_istList[i]->GetResponse(&sent) || sent.IsNull()) continue;
    VRefPtr<ISipVia> top = TopVia(sent.Get());
    if (pResponse->get_CSeqNumber() != sent->get_CSeqNumber() || top.IsNull() ||
        !via->IsEqual(top.Get())) {
      continue;
    }
    HandOut(_istList[i].Get(), ppTransaction);
    return true;
  }
  return false;
}

bool SipDialog::GetTransaction(IKorvaneRequest* pRequest,
                               NonInviteServerTransaction** ppTransaction) const {
  SIP_CHECK_VALUE_RET(pRequest != nullptr, "pRequest != NULL", pRequest, false);
  if (!ppTransaction) return false;
  *ppTransaction = nullptr;
  ISipMethod* method = nullptr;
  VRefPtr<ISipUri> uri;
  VRefPtr<ISipVia> via;
  if (!RequestKey(pRequest, false, &method, &uri, &via)) return false;
  for (uint32_t i = 0; i < _nistList.Size(); ++i) {
    VRefPtr<IKorvaneRequest> request;
    if (!_nistList[i]->GetRequest(&request) || request.IsNull()) continue;
    ISipMethod* stored = request->get_SipMethod();
    VRefPtr<ISipUri> storedUri;
    if (!stored || !method->IsEqual(stored)) continue;
    if (!request->get_RequestURI(&storedUri) || storedUri.IsNull() ||
        !uri->IsEqual(storedUri.Get())) {
      continue;
    }
    VRefPtr<ISipVia> top = TopVia(request.Get());
    if (pRequest->get_CSeqNumber() != request->get_CSeqNumber() || top.IsNull() ||
        !via->IsEqual(top.Get())) {
      continue;
    }
    HandOut(_nistList[i].Get(), ppTransaction);
    return true;
  }
  return false;
}

// ---- relays to the stack

#define SIP_DIALOG_RELAY(level, name, Type, fire)                               \
  void SipDialog::name(Type* pTransaction) {                                    \
    SIP_CHECK_VALUE(pTransaction != nullptr, "pTransaction != NULL", pTransaction, ); \
    SIP_LOG(level, #name);                                                      \
    if (SipStack* stack = Stack()) stack->fire(this, pTransaction);             \
  }

SIP_DIALOG_RELAY(VERBOSE, OnReceiveResponse, InviteClientTransaction, FireReceiveResponse)
SIP_DIALOG_RELAY(DBG, OnTimeoutResponse, InviteClientTransaction, FireTimeoutResponse)
SIP_DIALOG_RELAY(VERBOSE, OnReceiveResponse, NonInviteClientTransaction, FireReceiveResponse)
SIP_DIALOG_RELAY(DBG, OnTimeoutResponse, NonInviteClientTransaction, FireTimeoutResponse)
SIP_DIALOG_RELAY(VERBOSE, OnReceiveInvite, InviteServerTransaction, FireReceiveInvite)
SIP_DIALOG_RELAY(DBG, OnTimeoutAck, InviteServerTransaction, FireTimeoutAck)
SIP_DIALOG_RELAY(DBG, OnErrorResponseAcked, InviteServerTransaction, FireErrorResponseAcked)
SIP_DIALOG_RELAY(VERBOSE, OnReceiveRequest, NonInviteServerTransaction, FireReceiveRequest)
SIP_DIALOG_RELAY(DBG, OnSendErrRequest, InviteClientTransaction, FireSendErrRequest)
SIP_DIALOG_RELAY(DBG, OnSendErrRequest, NonInviteClientTransaction, FireSendErrRequest)
SIP_DIALOG_RELAY(DBG, OnSendErrReliableResponse, InviteServerTransaction,
                 FireSendErrReliableResponse)

#undef SIP_DIALOG_RELAY

void SipDialog::OnReceiveErrRequest(int method, int reason) {
  SIP_LOG(DBG, "OnReceiveErrRequest");
  if (SipStack* stack = Stack()) stack->FireReceiveErrRequest(this, method, reason);
}

// ---- local tag, connection, copy

bool SipDialog::CreateLocalTag() {
  if (!_localTag.IsNull()) return true;
  VRefPtr<ISipTag> tag;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipTag(&tag) || tag.IsNull()) {
    SIP_LOG(ERR, "CreateSipTag Fail");
    return false;
  }
  VKorvaneConfig* config = IKorvaneFactory::GetKorvaneFactory()->GetConfig();
  int32_t length = config && config->localTagLength > 0 ? config->localTagLength : 8;
  if (length > 128) length = 128;
  // From the secure generator: a peer cannot guess the tag of the next dialog.
  VString text;
  if (!SecureHexText(length, &text)) {
    SIP_LOG(ERR, "CreateGuid Fail");
    return false;
  }
  tag->put_Tag(text);
  _localTag = tag;
  return true;
}

void SipDialog::DropTcpChannel() {
  if (_tcpChannel.IsNull()) return;
  VRefPtr<TcpChannel> channel = _tcpChannel;
  _tcpChannel = nullptr;
  channel->RemoveTcpChannelCloseListener(this);
  channel->DecreaseOccupiedUnitCount();
}

void SipDialog::SetTcpChannel(TcpChannel* pChannel) {
  if (pChannel == _tcpChannel.Get()) return;
  // The connection held before loses this holder, so it can close once nobody needs it.
  DropTcpChannel();
  _tcpChannel = pChannel;
  if (!pChannel) return;
  pChannel->AddTcpChannelCloseListener(this);
  pChannel->IncreaseOccupiedUnitCount();
}

void SipDialog::OnChannelClosed(TcpChannel* pChannel, int) {
  if (pChannel && pChannel == _tcpChannel.Get()) _tcpChannel = nullptr;
}

bool SipDialog::CopySipDialog(SipDialog* pNewDialog) const {
  SIP_CHECK_VALUE_RET(pNewDialog != nullptr, "pNewDialog != NULL", pNewDialog, false);
  if (!_callID.IsNull()) pNewDialog->SetCallID(_callID.Get());
  pNewDialog->_localTag = _localTag;
  pNewDialog->_localCSeq = _localCSeq;
  pNewDialog->_remoteCSeq = _remoteCSeq;
  pNewDialog->_secure = _secure;
  pNewDialog->_requestUri = _requestUri;
  pNewDialog->_state = DIALOG_INIT;
  return true;
}
