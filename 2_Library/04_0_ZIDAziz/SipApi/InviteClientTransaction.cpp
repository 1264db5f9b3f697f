#include "InviteClientTransaction.h"

#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipVia.h"
#include "SipDialog.h"
#include "SipLog.h"
#include "TransactionCommon.h"

using namespace sip_transaction;

InviteClientTransaction::InviteClientTransaction(SipDialog* dialog)
    : VResource("IClientTrans"), _pDialog(dialog), _nID(-1), _eState(TS_INIT) {}

InviteClientTransaction::~InviteClientTransaction() {
  LetGoChannel(_pTcpChannel, this);
  _pDialog = nullptr;
}

int InviteClientTransaction::GetState() const { return _eState; }

bool InviteClientTransaction::SetID(int id) { return SetNumber(&_nID, id); }

bool InviteClientTransaction::GetID(int* id) const { return GetNumber(_nID, id); }

SipDialog* InviteClientTransaction::GetDialog() const { return _pDialog; }

bool InviteClientTransaction::GetInvite(IKorvaneRequest** invite) const {
  return HandOut(_pInvite, invite);
}

bool InviteClientTransaction::GetResponse(IKorvaneResponse** response) const {
  return HandOut(_pResponse, response);
}

bool InviteClientTransaction::CreateInvite(IKorvaneRequest** invite) {
  SIP_CHECK_VALUE_RET(invite != nullptr, "ppInvite != NULL", invite, false);
  if (_eState != TS_INIT) {
    SIP_LOG(ERR, "_eState is not TS_INIT");
    return false;
  }
  VRefPtr<IKorvaneRequest> made;
  if (!BuildRequest(ISipMethod::INVITE, made)) return false;
  _pInvite = made;
  return HandOut(_pInvite, invite);
}

bool InviteClientTransaction::SendInvite(ISipUri* uri) {
  if (_eState != TS_INIT) {
    SIP_LOG(ERR, "_eState is not TS_INIT");
    return false;
  }
  if (_pInvite.IsNull()) {
    SIP_LOG(ERR, "_pInvite is NULL");
    return false;
  }
  if (!_pDialog) {
    SIP_LOG(ERR, "_pDialog is NULL");
    return false;
  }
  // The state moves only once the dialog has taken the INVITE.
  if (!_pDialog->SendRequest(_pInvite.Get(), uri)) {
    SIP_LOG(ERR, "SendRequest Fail");
    return false;
  }
  _eState = TS_CALLING;
  _pTarget = uri;
  return true;
}

bool InviteClientTransaction::SendAck(IKorvaneResponse* response, bool firstFinal) {
  if (_pInvite.IsNull()) {
    SIP_LOG(ERR, "_pInvite is NULL");
    return false;
  }
  VRefPtr<ISipUri> requestUri;
  if (!_pInvite->get_RequestURI(&requestUri) || requestUri.IsNull()) {
    SIP_LOG(ERR, "get_RequestURI Fail");
    return false;
  }
  VRefPtr<IKorvaneRequest> ack;
  if (!response->CreateAckFromError(requestUri.Get(), &ack) || ack.IsNull()) {
    SIP_LOG(ERR, "CreateAckFromError Fail");
    return false;
  }
  if (firstFinal) ack->put_CSeqNumber(_pInvite->get_CSeqNumber());
  // The ACK of a non-2xx response belongs to the INVITE's transaction: its Via, branch and
  // all (RFC 3261 17.1.1.3).
  VRefPtr<ISipVia> via;
  if (_pInvite->get_LastVia(&via) && !via.IsNull()) ack->put_TransactionVia(via.Get());
  if (!_pDialog || !_pDialog->SendRequest(ack.Get(), _pTarget.Get())) {
    SIP_LOG(ERR, "SendRequest Fail");
    return false;
  }
  _eState = TS_COMPLETED;
  return true;
}

void InviteClientTransaction::ReceiveResponse(IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "pResponse != NULL", response, );
  // The usage may let the transaction go while it is told.
  VRefPtr<InviteClientTransaction> keep(this);
  int status = response->get_StatusCode();
  switch (_eState) {
    case TS_CALLING:
    case TS_PROCEEDING:
      if (status >= 100 && status <= 199) {
        _eState = TS_PROCEEDING;
        _pResponse = response;
      } else if (status >= 200 && status <= 299) {
        _pResponse = response;
        ReleaseTcpChannel();
        _eState = TS_TERMINATED;
      } else if (status >= 300) {
        // Without its ACK the response is kept from the usage; a retransmission of it gets
        // another chance.
        if (!SendAck(response, true)) return;
        _pResponse = response;
        ReleaseTcpChannel();
      } else {
        _pResponse = response;
        ReleaseTcpChannel();
      }
      break;
    case TS_COMPLETED:
      if (status >= 300) SendAck(response, false);
      return;
    case TS_TERMINATED:
      // Retransmitted 2xx and 2xx of other branches reach the usage, which acknowledges them.
      _pResponse = response;
      break;
    default:
      return;
  }
  if (_pDialog) _pDialog->OnReceiveResponse(this);
}

void InviteClientTransaction::TimeoutResponse() {
  if (_eState != TS_CALLING) {
    SIP_LOG(ERR, "_eState is not TS_CALLING");
    return;
  }
  VRefPtr<InviteClientTransaction> keep(this);
  _eState = TS_TERMINATED;
  ReleaseTcpChannel();
  if (_pDialog) _pDialog->OnTimeoutResponse(this);
}

void InviteClientTransaction::SendErrRequest() {
  if (_eState != TS_CALLING) {
    SIP_LOG(ERR, "_eState is not TS_CALLING");
    return;
  }
  VRefPtr<InviteClientTransaction> keep(this);
  _eState = TS_TERMINATED;
  if (_pDialog) _pDialog->OnSendErrRequest(this);
}

bool InviteClientTransaction::CopyTransaction(InviteClientTransaction* target) const {
  SIP_CHECK_VALUE_RET(target != nullptr, "pTarget != NULL", target, false);
  target->_pInvite = _pInvite;
  target->_eState = TS_CALLING;
  return true;
}

void InviteClientTransaction::SetTcpChannel(TcpChannel* channel) {
  HoldChannel(_pTcpChannel, channel, this);
}

void InviteClientTransaction::OnChannelClosed(TcpChannel* channel, int) {
  ChannelClosed(_pTcpChannel, channel);
}

void InviteClientTransaction::ReleaseTcpChannel() {
  EndChannelHold(_pTcpChannel, this, "Transaction state becomes TERMINATED. Close Connection.");
}
