// The dialog events of the stack: the stack reports them to one listener, the stack event
// dispatcher, which hands each to the usage bound to the dialog or offers new requests to the
// new-dialog listeners. Usages implement it too. Kept by identifier; stack thread only.
#ifndef SIPAPI_ISIPSTACKLISTENER_H
#define SIPAPI_ISIPSTACKLISTENER_H

#include "BaseApi/VListener.h"

class SipDialog;
class InviteClientTransaction;
class InviteServerTransaction;
class NonInviteClientTransaction;
class NonInviteServerTransaction;

class ISipStackListener : public VListener {
 public:
  virtual void OnReceiveResponse(SipDialog* dialog, InviteClientTransaction* ict) = 0;
  virtual void OnTimeoutResponse(SipDialog* dialog, InviteClientTransaction* ict) = 0;
  virtual void OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) = 0;
  virtual void OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) = 0;
  // True when the listener took the request.
  virtual bool OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) = 0;
  virtual void OnTimeoutAck(SipDialog* dialog, InviteServerTransaction* ist) = 0;
  // The ACK of an error response ended the INVITE server transaction (RFC 3261 17.2.1).
  virtual void OnErrorResponseAcked(SipDialog*, InviteServerTransaction*) {}
  virtual bool OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) = 0;
  // reason 1: answered 400 (body length), 2: answered 500 (CSeq below the remote CSeq).
  virtual void OnReceiveErrRequest(SipDialog* dialog, int method, int reason) = 0;
  virtual void OnSendErrRequest(SipDialog* dialog, InviteClientTransaction* ict) = 0;
  virtual void OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) = 0;
  virtual void OnSendErrReliableResponse(SipDialog* dialog, InviteServerTransaction* ist) = 0;
  // A new-dialog listener that would take an INVITE outside any dialog now; an OPTIONS is
  // answered as that INVITE would be (RFC 3261 11.2).
  virtual bool TakesNewCalls() { return false; }
};

#endif
