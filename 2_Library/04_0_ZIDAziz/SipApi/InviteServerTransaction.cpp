#include "InviteServerTransaction.h"

#include <atomic>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipMethod.h"
#include "SipDialog.h"
#include "SipLog.h"
#include "SipStackManager.h"
#include "TransceiverManager.h"
#include "TransactionCommon.h"

using namespace sip_transaction;

namespace {

// The states in which a response can be made and sent: before the first, after provisional
// ones, and after a reliable response timed out.
bool CanAnswer(int state) {
  return state == TS_INIT || state == TS_PROCEEDING || state == TS_TERMINATED;
}

// Bytes the refused INVITEs waiting for their ACK weigh, over every stack of the process.
std::atomic<uint32_t> g_refusalBytes{0};

}  // namespace

InviteServerTransaction::InviteServerTransaction(SipDialog* dialog)
    : VResource("IServerTrans"), _pDialog(dialog), _nID(-1), _eState(TS_INIT), _refusalWeight(0) {}

InviteServerTransaction::~InviteServerTransaction() {
  if (_unkeptEnd) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_unkeptEnd.Get());
  ReleaseRefusal();
  _pDialog = nullptr;
}

bool InviteServerTransaction::RefusalsAtBudget() { return g_refusalBytes.load() >= kRefusalBudget; }

bool InviteServerTransaction::KeptNowhere(IKorvaneResponse* response) {
  if (!response || response->get_StatusCode() < 300 || !RefusalsAtBudget()) return false;
  SipStackManager* manager = SipStackManager::Get();
  if (!manager) return true;
  if (manager->IsOwnNetwork(response->GetHostAddress(), response->GetHostPort())) return false;
  // A re-INVITE of a call the user is in keeps its refusal, whoever the peer (RFC 3261 17.2.1).
  SipStack* stack = manager->GetSipStack();
  VRefPtr<ISipCallID> callId;
  VRefPtr<ISipTag> local, remote;
  return !(stack && response->get_CallID(&callId) && response->get_ServerTag(&local) &&
           response->get_ClientTag(&remote) &&
           stack->HasConfirmedDialog(callId.Get(), local.Get(), remote.Get()));
}

void InviteServerTransaction::KeepRefusal() {
  if (_refusalWeight != 0 || _pResponse.IsNull() || _pResponse->get_StatusCode() < 300) return;
  uint32_t body = 0;
  VRefPtr<ISipContent> content;
  if (!_pInvite.IsNull() && _pInvite->get_Content(&content) && !content.IsNull()) {
    content->get_Length(&body);
  }
  _refusalWeight = kRefusalCost + body;
  g_refusalBytes += _refusalWeight;
}

void InviteServerTransaction::ReleaseRefusal() {
  if (_refusalWeight == 0) return;
  g_refusalBytes -= _refusalWeight;
  _refusalWeight = 0;
}

int InviteServerTransaction::GetState() const { return _eState; }

bool InviteServerTransaction::SetID(int id) { return SetNumber(&_nID, id); }

bool InviteServerTransaction::GetID(int* id) const { return GetNumber(_nID, id); }

SipDialog* InviteServerTransaction::GetDialog() const { return _pDialog; }

bool InviteServerTransaction::GetInvite(IKorvaneRequest** invite) const {
  return HandOut(_pInvite, invite);
}

bool InviteServerTransaction::GetResponse(IKorvaneResponse** response) const {
  return HandOut(_pResponse, response);
}

void InviteServerTransaction::ReceiveInvite(IKorvaneRequest* invite) {
  SIP_CHECK_VALUE(invite != nullptr, "pInvite != NULL", invite, );
  VRefPtr<InviteServerTransaction> keep(this);
  if (HasWrongBodyLength(invite)) {
    // Answered 400 (retransmitted by the transport until its ACK); the usage hears of it only
    // as an error report.
    if (_eState == TS_INIT) _pInvite = invite;
    SendErrResponse(400);
    if (_pDialog) _pDialog->OnReceiveErrRequest(ISipMethod::INVITE, 1);
    return;
  }
  if (_eState != TS_INIT) return;
  _pInvite = invite;
  if (_pDialog) _pDialog->OnReceiveInvite(this);
}

bool InviteServerTransaction::CreateResponse(int statusCode, IKorvaneResponse** response) {
  if (!CanAnswer(_eState)) {
    SIP_LOG(ERR, "Invalid _eState %d", _eState);
    return false;
  }
  return MakeResponse(_pInvite.Get(), "_pInvite is NULL", statusCode, _pResponse, response);
}

bool InviteServerTransaction::SendResponse() {
  if (!CanAnswer(_eState)) {
    SIP_LOG(ERR, "Invalid _eState %d", _eState);
    return false;
  }
  // The far end is the INVITE's source; decided before the send: the transport sends it once
  // by the same test.
  if (!_pResponse.IsNull() && !_pInvite.IsNull()) {
    _pResponse->SetHostAddress(_pInvite->GetHostAddress());
    _pResponse->SetHostPort(_pInvite->GetHostPort());
  }
  const bool unkept = KeptNowhere(_pResponse.Get());
  if (!SendStored(_pDialog, _pResponse, _eState)) return false;
  if (_eState != TS_COMPLETED) return true;
  if (!unkept) {
    KeepRefusal();
    return true;
  }
  // Nothing re-sends it or times it out: the transaction ends as at Timer H, once the usage
  // that sent it has returned, and the INVITE's record goes with it.
  SipStack* stack = SipStackManager::Get()->GetSipStack();
  if (stack && stack->GetTransceiverManager()) {
    stack->GetTransceiverManager()->ForgetRequest(_pInvite.Get());
  }
  IBaseApi* base = IBaseApi::GetBaseFactory();
  if (_unkeptEnd || !base->CreateTimer(&_unkeptEnd) ||
      !base->GetTimerManager()->SetTimer(_unkeptEnd.Get(), 0, this, false)) {
    SIP_LOG(ERR, "A refusal kept nowhere cannot end its transaction");
  }
  return true;
}

int InviteServerTransaction::OnTimer(IVTimer*) {
  _unkeptEnd = nullptr;
  if (_eState == TS_COMPLETED) TimeoutAck();
  return 0;
}

bool InviteServerTransaction::SendErrResponse(int statusCode) {
  return CreateThenSend(this, statusCode);
}

void InviteServerTransaction::ReceiveAck(IKorvaneRequest* ack) {
  SIP_CHECK_VALUE(ack != nullptr, "pAck != NULL", ack, );
  if (_eState != TS_COMPLETED) {
    SIP_LOG(ERR, "_eState is not TS_COMPLETED");
    return;
  }
  _eState = TS_CONFIRMED;
  ReleaseRefusal();
}

void InviteServerTransaction::TimeoutAck() {
  if (_eState != TS_COMPLETED && _eState != TS_PROCEEDING) {
    SIP_LOG(ERR, "_eState is not TS_COMPLETED or TS_PROCEEDING");
    return;
  }
  VRefPtr<InviteServerTransaction> keep(this);
  _eState = TS_TERMINATED;
  ReleaseRefusal();
  if (_pDialog) _pDialog->OnTimeoutAck(this);
}

void InviteServerTransaction::SendErrReliableResponse() {
  if (_eState != TS_COMPLETED) {
    SIP_LOG(ERR, "_eState is not TS_COMPLETED");
    return;
  }
  VRefPtr<InviteServerTransaction> keep(this);
  _eState = TS_TERMINATED;
  ReleaseRefusal();
  if (_pDialog) _pDialog->OnSendErrReliableResponse(this);
}
