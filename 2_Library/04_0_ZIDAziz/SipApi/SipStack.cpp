#include "SipStack.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/IUriScheme.h"
#include "SecureText.h"
#include "SipApi/QSipStackConfig.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "NonInviteClientTransaction.h"
#include "SipDialog.h"
#include "ISipStackListener.h"
#include "SipTransportListeners.h"
#include "SipFactory.h"
#include "SipLog.h"
#include "SipStackManager.h"
#include "TransceiverManager.h"

namespace {

IKorvaneFactory* Korvane() { return IKorvaneFactory::GetKorvaneFactory(); }

std::string CallIdKey(ISipCallID* callId) {
  if (!callId) return std::string();
  return std::string(callId->GetLocal().GetConstData()) + "@" + callId->GetGlobal().GetConstData();
}

bool SameTag(ISipTag* a, ISipTag* b) { return a && b && a->IsEqual(b); }

// The dialog's tags as its From/To pair holds them: From tag ours, To tag the peer's.
VRefPtr<ISipTag> DialogTag(SipDialog* d, bool local) {
  VRefPtr<ISipFromTo> fromTo;
  VRefPtr<ISipTag> tag;
  if (!d->GetFromTo(&fromTo) || fromTo.IsNull()) return tag;
  if (local) {
    fromTo->get_ClientTag(&tag);
  } else {
    fromTo->get_ServerTag(&tag);
  }
  return tag;
}

// RFC 3261 12.2.2 as the stack reads it: which dialog state and given tags match.
bool TagsMatch(SipDialog* d, ISipTag* localTag, ISipTag* remoteTag) {
  int state = d->GetState();
  bool established = state == SipDialog::DIALOG_EARLY || state == SipDialog::DIALOG_CONFIRMED;
  if (!localTag && !remoteTag) return true;
  if (established) {
    if (!localTag) return SameTag(remoteTag, DialogTag(d, false).Get());
    if (!remoteTag) return false;
    if (state == SipDialog::DIALOG_EARLY) return SameTag(localTag, DialogTag(d, true).Get());
    return SameTag(localTag, DialogTag(d, true).Get()) &&
           SameTag(remoteTag, DialogTag(d, false).Get());
  }
  if (localTag) return SameTag(localTag, DialogTag(d, true).Get());
  return state == SipDialog::DIALOG_TRYING && SameTag(remoteTag, DialogTag(d, false).Get());
}

std::string DialogKey(SipDialog* d) {
  VRefPtr<ISipCallID> callId;
  d->GetCallID(&callId);
  return CallIdKey(callId.Get());
}

// The address part of a proxy text: cut at ";", "sip:" or "sips:" removed.
VString AddressPart(const VString& text) {
  VString copy = text;
  int semicolon = copy.Find(';');
  if (semicolon >= 0) copy = copy.Left(semicolon);
  int at = copy.Find("sips:");
  if (at >= 0) return copy.Mid(at + 5);
  at = copy.Find("sip:");
  if (at >= 0) return copy.Mid(at + 4);
  return copy;
}

// The transport a URI text names ("udp", "tcp" or "tls", lower case), or "" for none or
// another.
VString NamedTransport(const VString& text) {
  VString lower = text;
  lower.MakeLower();
  int at = lower.Find(";transport=");
  if (at < 0) return VString();
  VString value = lower.Mid(at + 11);
  for (int i = 0; i < value.GetLength(); ++i) {
    char c = value.GetConstData()[i];
    if (c == ';' || c == '?' || c == '>' || c == ' ') {
      value = value.Left(i);
      break;
    }
  }
  return value.Equals("udp") || value.Equals("tcp") || value.Equals("tls") ? value : VString();
}

}  // namespace

SipStack::SipStack() : _startError(0), _resource("SipStack") {}

SipStack::~SipStack() { Stop(); }

void SipStack::SetTransceiverManager(TransceiverManager* manager) { _transceiverManager = manager; }

int SipStack::Start(unsigned short* localPort, int localIpIndex, bool autoRebind,
                    unsigned rebindLimit) {
  SIP_CHECK_RET(localPort != nullptr, "localPort", -1);
  IVLocalAddrManager* addresses = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  V_LocalIP* ip = localIpIndex == -1 ? addresses->GetMainLocalIP()
                                     : addresses->GetLocalIP(localIpIndex);
  if (!ip) {
    SIP_LOG(ERR, "Local IP is NULL");
    Stop();
    _startError = -24;
    return -24;
  }
  _localAddr = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&_localAddr, ip->version == 6 ? 6 : 4) ||
      _localAddr.IsNull()) {
    SIP_LOG(ERR, "CreateSockAddr fail");
    Stop();
    _startError = -3;
    return -3;
  }
  _localAddr->SetAddress(ip->ipString);
  _localAddr->SetPort(*localPort);
  _transceiverManager = nullptr;
  int result = -3;
  if (!SipFactory::Get()->CreateTransceiverManager(&_transceiverManager)) {
    SIP_LOG(ERR, "CreateTransceiverManager Fail");
  } else {
    result = _transceiverManager->Start(_localAddr.Get(), autoRebind, rebindLimit);
    if (result == 0) {
      SIP_LOG(VERBOSE, "TranscevierManager Started");
      _transceiverManager->SetTransceiverManagerListener(this);
    } else {
      SIP_LOG(ERR, "TransceiverManaget Start Fail");
    }
  }
  if (result != 0) {
    Stop();
    return result;
  }
  *localPort = _localAddr->GetPort();
  return 0;
}

void SipStack::Stop() {
  ClearDialogs();
  _commonRequestHeaders.Clear();
  _commonResponseHeaders.Clear();
  _sendingListenerId = 0;
  _localAddr = nullptr;
  _outboundProxy = nullptr;
  _myPublicUri = "";
  if (!_transceiverManager.IsNull()) {
    _transceiverManager->Stop();
    _transceiverManager = nullptr;
  }
}

bool SipStack::SetOutboundProxy(VString uri, VString address) {
  if (uri.IsEmpty() || address.IsEmpty()) {
    SIP_LOG(ERR, "outbound proxy uri or addr is empty");
    return false;
  }
  bool secure;
  if (uri.Find("sip:") >= 0) {
    secure = false;
  } else if (uri.Find("sips:") >= 0) {
    secure = true;
  } else {
    SIP_LOG(ERR, "URI scheme must be SIP or SIPS");
    return false;
  }
  VString host = uri.Find(address) >= 0 ? address : AddressPart(address);
  // Parsed as a URI of the scheme, with its transport (the one requests to it take, RFC 3263
  // 4.1) and "lr" kept and every other parameter dropped.
  VString text = VString(secure ? "sips:" : "sip:") + host;
  VString transport = NamedTransport(uri);
  if (!transport.IsEmpty()) text += VString(";transport=") + transport;
  if (uri.Find(";lr") >= 0) text += ";lr";
  ISipUri* made = CSipParseUtil::ParseSipUri(text);
  if (!made) {
    SIP_LOG(ERR, "CreateSipUri fail");
    return false;
  }
  _outboundProxy = VRefPtr<ISipUri>(made, true);
  return true;
}

bool SipStack::CopyOutboundProxy(ISipUri** copy) {
  if (!copy || _outboundProxy.IsNull()) return false;
  *copy = nullptr;
  // A copy of its own (parsed again), so a transport parameter put on it for one request
  // never changes the proxy itself.
  VString text = _outboundProxy->Encode(0);
  *copy = CSipParseUtil::ParseSipUri(text);
  if (!*copy) {
    SIP_LOG(ERR, "_outboundProxy cofy Fail!");
    return false;
  }
  return true;
}

bool SipStack::SetMyPublicUri(VString uri) {
  if (uri.IsEmpty()) {
    SIP_LOG(ERR, "public URI is empty");
    return false;
  }
  _myPublicUri = uri;
  if (IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig()) config->SetPublicUri(uri);
  return true;
}

bool SipStack::CreateCallID(ISipCallID** callId) {
  if (!callId) return false;
  *callId = nullptr;
  VRefPtr<ISipCallID> made;
  if (!Korvane()->CreateSipCallID(&made) || made.IsNull()) {
    SIP_LOG(ERR, "CreateSipCallID Fail");
    return false;
  }
  int32_t length = SipStackManager::Get()->GetConfig()->callIdLength;
  if (length <= 0) length = 12;
  if (length > 128) length = 128;
  // From the secure generator: a peer cannot guess the next one; hex digits are RFC 3261
  // "word" characters.
  VString local;
  if (!SecureHexText(length, &local)) {
    SIP_LOG(ERR, "CreateGuid Fail");
    return false;
  }
  if (_localAddr.IsNull()) {
    SIP_LOG(ERR, "_localAddr is NULL");
    return false;
  }
  made->SetLocal(local);
  made->SetGlobal(_localAddr->GetAddressString());
  *callId = made.Detach();
  return true;
}

bool SipStack::CreateSipDialog(SipDialog** dialog, ISipRouteList* routeList) {
  if (!dialog) return false;
  *dialog = nullptr;
  VRefPtr<SipDialog> made;
  if (!SipFactory::Get()->CreateSipDialog(&made)) {
    SIP_LOG(ERR, "CreateSipDialog Fail");
    return false;
  }
  if (!_outboundProxy.IsNull()) {
    // The outbound proxy is the first hop of every dialog (a loose route when it says lr).
    VRefPtr<ISipRouteList> initial = routeList;
    if (initial.IsNull()) {
      VRefPtr<ISipRoute> route;
      VRefPtr<ISipUri> proxy;
      if (!Korvane()->CreateSipRouteList(&initial) || initial.IsNull()) {
        SIP_LOG(ERR, "CreateSipRouteList Fail");
        return false;
      }
      if (!Korvane()->CreateSipRoute(&route) || route.IsNull()) {
        SIP_LOG(ERR, "CreateSipRoute Fail");
        return false;
      }
      if (!CopyOutboundProxy(&proxy) || !route->put_Uri(proxy.Get())) {
        SIP_LOG(ERR, "put_Uri Fail");
        return false;
      }
      initial->put_Route(route.Get());
    }
    made->SetInitRouteList(initial.Get());
  }
  // The smallest number no dialog of the table holds.
  int id;
  if (!_freeDialogIds.empty()) {
    id = *_freeDialogIds.begin();
    _freeDialogIds.erase(_freeDialogIds.begin());
  } else {
    id = _nextDialogId++;
  }
  made->SetID(id);
  made->_table = this;
  _dialogs.At(DialogKey(made.Get())).push_back(made);
  ++_dialogCount;
  *dialog = made.Detach();
  return true;
}

// Out of line: a chain's dialogs are released here, where their type is known.
SipDialogShards::Chain& SipDialogShards::At(const std::string& key) { return ShardOf(key)[key]; }

void SipDialogShards::Erase(const std::string& key) { ShardOf(key).erase(key); }

void SipDialogShards::Clear() {
  for (Shard& shard : _shards) shard.clear();
}

void SipStack::OnDialogCallIDChanged(SipDialog* dialog, ISipCallID* old) {
  // The same Call-ID again keeps the dialog's place in its chain.
  const std::string oldKey = CallIdKey(old);
  if (oldKey == DialogKey(dialog)) return;
  SipDialogShards::Chain* found = _dialogs.Find(oldKey);
  if (!found) return;
  SipDialogShards::Chain& chain = *found;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].Get() != dialog) continue;
    VRefPtr<SipDialog> keep = chain[i];
    chain.erase(chain.begin() + static_cast<long>(i));
    if (chain.empty()) _dialogs.Erase(oldKey);
    _dialogs.At(DialogKey(dialog)).push_back(keep);
    return;
  }
}

bool SipStack::GetSipDialog(int id, SipDialog** out) {
  if (!out) return false;
  *out = nullptr;
  return _dialogs.Any([id, out](SipDialogShards::Chain& chain) {
    for (const VRefPtr<SipDialog>& d : chain) {
      int n = -1;
      if (d->GetID(&n) && n == id) {
        *out = d.Get();
        (*out)->AddRef();
        return true;
      }
    }
    return false;
  });
}

bool SipStack::GetSipDialog(ISipCallID* callId, ISipTag* localTag, ISipTag* remoteTag,
                            SipDialog** out) {
  SIP_CHECK_VALUE_RET(callId != nullptr, "callId != NULL", callId, false);
  if (!out) return false;
  *out = nullptr;
  if (_dialogCount == 0) {
    SIP_LOG(VERBOSE, "dialog list is empty");
    return false;
  }
  SipDialogShards::Chain* chain = _dialogs.Find(CallIdKey(callId));
  if (!chain) return false;
  for (const VRefPtr<SipDialog>& d : *chain) {
    if (TagsMatch(d.Get(), localTag, remoteTag)) {
      *out = d.Get();
      (*out)->AddRef();
      return true;
    }
  }
  return false;
}

bool SipStack::HasConfirmedDialog(ISipCallID* callId, ISipTag* localTag, ISipTag* remoteTag) {
  VRefPtr<SipDialog> dialog;
  return callId && GetSipDialog(callId, localTag, remoteTag, &dialog) && !dialog.IsNull() &&
         dialog->GetState() == SipDialog::DIALOG_CONFIRMED;
}

void SipStack::ReleaseSipDialog(SipDialog* dialog) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  const std::string key = DialogKey(dialog);
  SipDialogShards::Chain* found = _dialogs.Find(key);
  if (!found) return;
  SipDialogShards::Chain& chain = *found;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].Get() == dialog) {
      int id = -1;
      if (dialog->GetID(&id)) _freeDialogIds.insert(id);
      dialog->_table = nullptr;
      chain.erase(chain.begin() + static_cast<long>(i));
      --_dialogCount;
      break;
    }
  }
  if (chain.empty()) _dialogs.Erase(key);
}

uint32_t SipStack::GetPendingRequestCount(int method) {
  uint32_t n = 0;
  _dialogs.Any([&](SipDialogShards::Chain& chain) {
    for (const VRefPtr<SipDialog>& d : chain) n += d->GetPendingRequestCount(method);
    return false;
  });
  return n;
}

void SipStack::ClearDialogs() {
  _dialogs.Any([](SipDialogShards::Chain& chain) {
    for (const VRefPtr<SipDialog>& d : chain) d->_table = nullptr;
    return false;
  });
  _dialogs.Clear();
  _dialogCount = 0;
  _nextDialogId = 0;
  _freeDialogIds.clear();
}

bool SipStack::GetLocalSipDialog(IKorvaneRequest* request, SipDialog** out) {
  if (!request || !out) return false;
  *out = nullptr;
  VRefPtr<ISipCallID> callId;
  if (!request->get_CallID(&callId) || callId.IsNull()) return false;
  VRefPtr<ISipTag> from, to;
  request->get_ClientTag(&from);
  request->get_ServerTag(&to);
  ISipMethod* method = request->get_SipMethod();
  if (!method || method->c_enum() != ISipMethod::CANCEL) {
    return GetSipDialog(callId.Get(), from.Get(), to.Get(), out);
  }
  if (_dialogCount == 0) {
    SIP_LOG(DBG, "dialog list is empty");
    return false;
  }
  if (from.IsNull()) return false;
  SipDialogShards::Chain* chain = _dialogs.Find(CallIdKey(callId.Get()));
  if (!chain) return false;
  for (const VRefPtr<SipDialog>& d : *chain) {
    int state = d->GetState();
    if (state >= SipDialog::DIALOG_TRYING && state <= SipDialog::DIALOG_CONFIRMED &&
        SameTag(from.Get(), DialogTag(d.Get(), true).Get())) {
      *out = d.Get();
      (*out)->AddRef();
      return true;
    }
  }
  return false;
}

void SipStack::ReceiveRequest(IKorvaneRequest* request) {
  VRefPtr<ISipCallID> callId;
  if (!request->get_CallID(&callId) || callId.IsNull()) {
    SIP_LOG(ERR, "get_CallID() Fail!");
    return;
  }
  SetLastReceivedRequest(request);
  VRefPtr<ISipTag> to, from;
  request->get_ServerTag(&to);
  request->get_ClientTag(&from);
  if (to.IsNull()) {
    if (SipDialogShards::Chain* found = _dialogs.Find(CallIdKey(callId.Get()))) {
      // A copy: the answer may change the chain.
      SipDialogShards::Chain chain = *found;
      for (const VRefPtr<SipDialog>& d : chain) {
        if (d->RefuseMerged(request)) return;
      }
    }
  }
  VRefPtr<SipDialog> dialog;
  if (!GetSipDialog(callId.Get(), to.Get(), from.Get(), &dialog) &&
      !CreateSipDialog(&dialog, nullptr)) {
    SIP_LOG(ERR, "CreateSipDialog() Fail!");
    return;
  }
  dialog->ReceiveRequest(request);
}

void SipStack::ReceiveResponse(IKorvaneResponse* response) {
  VRefPtr<ISipCallID> callId;
  if (!response->get_CallID(&callId) || callId.IsNull()) return;
  ISipMethod* method = response->get_SipMethod();
  if (!method) {
    SIP_LOG(ERR, "get_CSeqMethod Fail");
    return;
  }
  SetLastReceivedResponse(response);
  int status = response->get_StatusCode();
  if (method->c_enum() == ISipMethod::REGISTER && status >= 100 && status <= 199) {
    SIP_LOG(DBG, "1xx of REGISTER ignored");
    return;
  }
  VRefPtr<ISipTag> from, to;
  response->get_ClientTag(&from);
  response->get_ServerTag(&to);
  VRefPtr<SipDialog> dialog;
  bool inDialog = GetSipDialog(callId.Get(), from.Get(), to.Get(), &dialog);
  // Without the Record-Route it could not read whole a response is of use where it would not
  // be read: a 2xx to an INVITE, to be acknowledged and its dialog ended (RFC 3261 13.2.2.4),
  // and a response to another request of a confirmed dialog, which leaves the route set as it
  // is (12.2.1.2) and completes its transaction. Any other is dropped as a malformed one.
  if (response->HasUnreadableRecordRoute()) {
    bool inviteAnswer = method->c_enum() == ISipMethod::INVITE && status >= 200 && status <= 299;
    bool ofDialog = inDialog && method->c_enum() != ISipMethod::INVITE &&
                    dialog->GetState() == SipDialog::DIALOG_CONFIRMED;
    if (!inviteAnswer && !ofDialog) {
      SIP_LOG(INFO, "Response with an unreadable Record-Route dropped (%d)", status);
      return;
    }
  }
  if (inDialog) {
    dialog->ReceiveResponse(response);
    return;
  }
  SIP_LOG(DBG, "Can't find matching dialog");
  if (method->c_enum() != ISipMethod::INVITE) {
    SIP_LOG(DBG, "Method is not INVITE");
    return;
  }
  if (status < 200 || status > 299) {
    SIP_LOG(DBG, "Response code is not OK class");
    return;
  }
  // A 2xx from another fork: the dialog of our tag, whatever the peer's.
  SipDialogShards::Chain* chain = _dialogs.Find(CallIdKey(callId.Get()));
  if (chain && !from.IsNull()) {
    for (const VRefPtr<SipDialog>& d : *chain) {
      if (SameTag(from.Get(), DialogTag(d.Get(), true).Get())) {
        dialog = d;
        break;
      }
    }
  }
  if (dialog.IsNull()) {
    SIP_LOG(DBG, "GetSipDialog Fail");
    return;
  }
  // The table may grow by the fork's dialog: the kept one is held, not the table's entry.
  EndOtherFork(dialog.Get(), response);
}

void SipStack::EndOtherFork(SipDialog* kept, IKorvaneResponse* response) {
  // RFC 3261 13.2.2.4: every 2xx is acknowledged, and a dialog the session does not keep is
  // ended with a BYE; the fork's dialog is released when the BYE is answered or times out.
  SIP_LOG(DBG, "2xx of another fork: ACK and BYE");
  VRefPtr<SipDialog> fork;
  if (!CreateSipDialog(&fork, nullptr) || fork.IsNull()) return;
  kept->CopySipDialog(fork.Get());
  uint32_t cseq = response->get_CSeqNumber();
  fork->SetLocalCSeqNumber(cseq);
  if (!fork->LearnFromResponse(response, ISipMethod::INVITE, response->get_StatusCode()) ||
      fork->GetState() != SipDialog::DIALOG_CONFIRMED) {
    ReleaseSipDialog(fork.Get());
    return;
  }
  const int methods[] = {ISipMethod::ACK, ISipMethod::BYE};
  for (int method : methods) {
    VRefPtr<NonInviteClientTransaction> nict;
    VRefPtr<IKorvaneRequest> request;
    if (!fork->CreateTransaction(&nict) || nict.IsNull() ||
        !nict->CreateRequest(method, &request) || request.IsNull()) {
      SIP_LOG(ERR, "CreateRequest Fail");
      if (!nict.IsNull()) fork->ReleaseTransaction(nict.Get());
      ReleaseSipDialog(fork.Get());
      return;
    }
    if (method == ISipMethod::ACK) request->put_CSeqNumber(cseq);
    bool sent = nict->SendRequest(nullptr);
    if (method == ISipMethod::ACK || !sent) fork->ReleaseTransaction(nict.Get());
    if (!sent) {
      SIP_LOG(ERR, "SendRequest Fail");
      ReleaseSipDialog(fork.Get());
      return;
    }
  }
}

bool SipStack::IsStopped() {
  if (_localAddr.IsNull() && _outboundProxy.IsNull()) {
    SIP_LOG(ERR, "Stack State is STOP(localAddr & outboundProxy is NULL)");
    return true;
  }
  return false;
}

// The dialog of a message this side sent: a request by Call-ID alone, a response by its
// Call-ID and tags as a received request would name them.
template <class M>
bool SipStack::SentMessageDialog(M* message, bool byTags, SipDialog** dialog) {
  VRefPtr<ISipCallID> callId;
  if (!message->get_CallID(&callId) || callId.IsNull()) {
    SIP_LOG(ERR, "get_CallID Fail");
    return false;
  }
  VRefPtr<ISipTag> to, from;
  if (byTags) {
    message->get_ServerTag(&to);
    message->get_ClientTag(&from);
  }
  if (!GetSipDialog(callId.Get(), to.Get(), from.Get(), dialog)) {
    SIP_LOG(DBG, "GetSipDialog Fail");
    return false;
  }
  return true;
}

void SipStack::TimeoutResponse(IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "request != NULL", request, );
  VRefPtr<SipDialog> dialog;
  if (SentMessageDialog(request, false, &dialog)) dialog->TimeoutResponse(request);
}

void SipStack::TimeoutAck(IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "response != NULL", response, );
  VRefPtr<SipDialog> dialog;
  if (SentMessageDialog(response, true, &dialog)) dialog->TimeoutAck(response);
}

void SipStack::SendErrRequest(IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "request != NULL", request, );
  if (IsStopped()) return;
  VRefPtr<SipDialog> dialog;
  if (SentMessageDialog(request, false, &dialog)) dialog->SendErrRequest(request);
}

void SipStack::SendErrReliableResponse(IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "response != NULL", response, );
  if (IsStopped()) return;
  VRefPtr<SipDialog> dialog;
  if (SentMessageDialog(response, true, &dialog)) dialog->SendErrReliableResponse(response);
}

void SipStack::OnInputRequest(IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "request != NULL", request, );
  ReceiveRequest(request);
}

bool SipStack::HasDialogOf(IKorvaneRequest* request) {
  VRefPtr<ISipCallID> callId;
  if (!request || !request->get_CallID(&callId) || callId.IsNull()) return false;
  // As ReceiveRequest looks it up: the To tag is ours.
  VRefPtr<ISipTag> to, from;
  request->get_ServerTag(&to);
  request->get_ClientTag(&from);
  VRefPtr<SipDialog> dialog;
  return GetSipDialog(callId.Get(), to.Get(), from.Get(), &dialog) && !dialog.IsNull();
}

void SipStack::OnInputResponse(IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "response != NULL", response, );
  ReceiveResponse(response);
}

void SipStack::OnTimeoutRequest(IKorvaneRequest* request) { TimeoutResponse(request); }
void SipStack::OnTimeoutReliableResponse(IKorvaneResponse* response) { TimeoutAck(response); }
void SipStack::OnSendErrRequest(IKorvaneRequest* request) { SendErrRequest(request); }
void SipStack::OnSendErrReliableResponse(IKorvaneResponse* response) {
  SendErrReliableResponse(response);
}

// ---- dialog events to the one stack listener

ISipStackListener* SipStack::StackListener(const char* warning) {
  ISipStackListener* listener = FindListener<ISipStackListener>(_stackListenerId);
  if (!listener) SIP_LOG(WARN, "%s", warning);
  return listener;
}

#define SIP_STACK_FIRE(level, entry, name, Type, warning)                     \
  void SipStack::Fire##name(SipDialog* dialog, Type* transaction) {           \
    SIP_LOG(level, entry);                                                    \
    SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );           \
    SIP_CHECK_VALUE(transaction != nullptr, "transaction != NULL", transaction, ); \
    if (ISipStackListener* listener = StackListener(warning)) {               \
      listener->On##name(dialog, transaction);                                \
    }                                                                         \
  }

SIP_STACK_FIRE(VERBOSE, "FireReceiveResponse (ICT)", ReceiveResponse, InviteClientTransaction,
               "No ISipStackListener in FireReceiveResponse()")
SIP_STACK_FIRE(DBG, "FireTimeoutResponse (ICT)", TimeoutResponse, InviteClientTransaction,
               "No ISipStackListener in FireTimeoutResponse()")
SIP_STACK_FIRE(VERBOSE, "FireReceiveResponse (NICT)", ReceiveResponse, NonInviteClientTransaction,
               "No ISipStackListener in FireReceiveResponse()")
SIP_STACK_FIRE(DBG, "FireTimeoutResponse (NICT)", TimeoutResponse, NonInviteClientTransaction,
               "No ISipStackListener in FireTimeoutResponse()")
SIP_STACK_FIRE(VERBOSE, "FireReceiveInvite (IST)", ReceiveInvite, InviteServerTransaction,
               "No ISipStackListener in FireReceiveInvite()")
SIP_STACK_FIRE(DBG, "FireTimeoutAck (IST)", TimeoutAck, InviteServerTransaction,
               "No ISipStackListener in FireTimeoutAck()")
SIP_STACK_FIRE(DBG, "FireErrorResponseAcked (IST)", ErrorResponseAcked, InviteServerTransaction,
               "No ISipStackListener in FireErrorResponseAcked()")
SIP_STACK_FIRE(VERBOSE, "FireReceiveRequest (NIST)", ReceiveRequest, NonInviteServerTransaction,
               "No ISipStackListener in FireReceiveRequest()")
SIP_STACK_FIRE(DBG, "FireSendErrRequest (ICT)", SendErrRequest, InviteClientTransaction,
               "No ISipStackListener in FireSendErrRequest()")
SIP_STACK_FIRE(DBG, "FireSendErrRequest (NICT)", SendErrRequest, NonInviteClientTransaction,
               "No ISipStackListener in FireSendErrRequest()")
SIP_STACK_FIRE(DBG, "FireSendErrReliableResponse (IST)", SendErrReliableResponse,
               InviteServerTransaction, "No ISipStackListener in FireSendErrReliableResponse()")

#undef SIP_STACK_FIRE

void SipStack::FireReceiveErrRequest(SipDialog* dialog, int method, int reason) {
  SIP_LOG(DBG, "FireReceiveErrRequest");
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  if (ISipStackListener* listener = StackListener("No ISipStackListener in FireReceiveErrRequest()")) {
    listener->OnReceiveErrRequest(dialog, method, reason);
  }
}
