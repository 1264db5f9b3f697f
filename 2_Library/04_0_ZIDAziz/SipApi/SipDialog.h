// One dialog of the stack (every SIP message belongs to one, out-of-dialog requests included):
// its identity and routing state, the transactions running in it (four lists, numbered by
// kind), the completion of what it sends and the learning from what it receives, and the
// relay of transaction events to the stack. Made by SipFactory::CreateSipDialog through
// SipStack::CreateSipDialog; held by the stack's table, the event dispatcher's bindings and
// the usages. Stack thread only.
#ifndef SIPAPI_SIPDIALOG_H
#define SIPAPI_SIPDIALOG_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipUri.h"
#include "SipTransportListeners.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ISipVia;
class InviteClientTransaction;
class InviteServerTransaction;
class NonInviteClientTransaction;
class NonInviteServerTransaction;
class SipStack;
class TcpChannel;

class SipDialog : public IRef, public VResource, public ITcpChannelCloseListener {
 public:
  enum State { DIALOG_INIT = 0, DIALOG_TRYING, DIALOG_EARLY, DIALOG_CONFIRMED, DIALOG_TERMINATED };

  SipDialog();
  ~SipDialog() override;
  SipDialog(const SipDialog&) = delete;
  SipDialog& operator=(const SipDialog&) = delete;

  // The listener identifier (VListener) next to the dialog's number.
  using ITcpChannelCloseListener::GetID;

  bool SetID(int nID);
  bool GetID(int* pnID) const;
  int GetState() const { return _state; }
  // Places the dialog in a state directly (the stack's tests).
  void SetState(int state) { _state = state; }

  void SetInitRouteList(ISipRouteList* pRouteList);
  bool GetInitRouteList(ISipRouteList** ppRouteList) const;
  void SetCallID(ISipCallID* pCallID);
  bool GetCallID(ISipCallID** ppCallID) const;
  void SetFromTo(ISipFromTo* pFromTo);
  // The dialog's own pair: a change made through it changes the dialog.
  bool GetFromTo(ISipFromTo** ppFromTo) const;
  void SetLocalCSeqNumber(unsigned long number) { _localCSeq = static_cast<uint32_t>(number); }
  unsigned GetLocalCSeqNumber() const { return _localCSeq; }
  void SetRemoteCSeqNumber(unsigned long number) { _remoteCSeq = static_cast<uint32_t>(number); }
  unsigned GetRemoteCSeqNumber() const { return _remoteCSeq; }
  void SetRemoteTarget(ISipUri* pUri);
  bool GetRemoteTarget(ISipUri** ppUri) const;
  // The Request-URI the next request inside the dialog carries (RFC 3261 12.2.1.1): the
  // remote target, or the first route's URI when that route is a strict router.
  bool GetInDialogRequestUri(VString* out) const;
  void SetSecure(bool secure) { _secure = secure; }
  bool GetSecure() const { return _secure; }
  void SetRouteList(ISipRouteList* pRouteList) { _routeList = pRouteList; }
  bool GetRouteList(ISipRouteList** ppRouteList) const;
  void SetRequestUri(ISipUri* pRequestUri);
  bool GetRequestUri(ISipUri** ppRequestUri) const;
  // The local tag made by CreateLocalTag or taken from a sent request (null when none).
  ISipTag* GetLocalTag() const { return _localTag.Get(); }

  // A new transaction of the kind bound to this dialog, numbered and listed; the caller gets
  // one reference of its own.
  bool CreateTransaction(InviteClientTransaction** ppTransaction);
  bool CreateTransaction(NonInviteClientTransaction** ppTransaction);
  bool CreateTransaction(InviteServerTransaction** ppTransaction);
  bool CreateTransaction(NonInviteServerTransaction** ppTransaction);
  void ReleaseTransaction(InviteClientTransaction* pTransaction);
  void ReleaseTransaction(NonInviteClientTransaction* pTransaction);
  void ReleaseTransaction(InviteServerTransaction* pTransaction);
  void ReleaseTransaction(NonInviteServerTransaction* pTransaction);
  // By number.
  bool GetTransaction(int nID, InviteClientTransaction** ppTransaction) const;
  bool GetTransaction(int nID, NonInviteClientTransaction** ppTransaction) const;
  bool GetTransaction(int nID, InviteServerTransaction** ppTransaction) const;
  bool GetTransaction(int nID, NonInviteServerTransaction** ppTransaction) const;
  // The transaction of a received message: by top Via branch (and sent-by for servers), or,
  // for a branch without the RFC 3261 cookie, by Request-URI, CSeq and top Via.
  bool GetTransaction(ISipVia* pVia, InviteClientTransaction** ppTransaction) const;
  bool GetTransaction(int method, ISipVia* pVia, NonInviteClientTransaction** ppTransaction) const;
  bool GetTransaction(ISipVia* pVia, InviteServerTransaction** ppTransaction) const;
  bool GetTransaction(int method, ISipVia* pVia, NonInviteServerTransaction** ppTransaction) const;
  bool GetTransaction(IKorvaneRequest* pRequest, InviteServerTransaction** ppTransaction) const;
  bool GetTransaction(IKorvaneResponse* pResponse, InviteServerTransaction** ppTransaction) const;
  bool GetTransaction(IKorvaneRequest* pRequest, NonInviteServerTransaction** ppTransaction) const;
  // The INVITE server transaction a received CANCEL cancels (RFC 3261 9.2, 17.2.3).
  bool GetCancelledTransaction(IKorvaneRequest* pCancel,
                               InviteServerTransaction** ppTransaction) const;

  // Transaction events, relayed to the stack's Fire* operations with this dialog.
  void OnReceiveResponse(InviteClientTransaction* pTransaction);
  void OnTimeoutResponse(InviteClientTransaction* pTransaction);
  void OnReceiveResponse(NonInviteClientTransaction* pTransaction);
  void OnTimeoutResponse(NonInviteClientTransaction* pTransaction);
  void OnReceiveInvite(InviteServerTransaction* pTransaction);
  void OnTimeoutAck(InviteServerTransaction* pTransaction);
  void OnErrorResponseAcked(InviteServerTransaction* pTransaction);
  void OnReceiveRequest(NonInviteServerTransaction* pTransaction);
  // reason 1: answered 400 (body length), 2: answered 500 (CSeq below the remote CSeq).
  void OnReceiveErrRequest(int method, int reason);
  void OnSendErrRequest(InviteClientTransaction* pTransaction);
  void OnSendErrRequest(NonInviteClientTransaction* pTransaction);
  void OnSendErrReliableResponse(InviteServerTransaction* pTransaction);

  // Makes the local tag when there is none: the configured length of hex digits from the
  // secure generator.
  bool CreateLocalTag();

  // Holds the TCP connection the dialog's messages use, as one of its holders.
  void SetTcpChannel(TcpChannel* pChannel);
  TcpChannel* GetTcpChannel() const { return _tcpChannel.Get(); }
  void OnChannelClosed(TcpChannel* pChannel, int reason) override;

  // Call-ID, local tag (shared), both CSeq numbers, secure flag and Request-URI into
  // pNewDialog, which goes back to DIALOG_INIT.
  bool CopySipDialog(SipDialog* pNewDialog) const;

  // Completes a request or response from the dialog state and hands it to the stack.
  bool SendRequest(IKorvaneRequest* pRequest, ISipUri* pNextHop);
  bool SendResponse(IKorvaneResponse* pResponse);

  // Learns from a received message and hands it to its transaction; the four reports of the
  // transport about messages the stack sent reach their transaction the same way.
  void ReceiveRequest(IKorvaneRequest* pRequest);
  // A request without a To tag with the From tag, CSeq and method of one of this dialog's
  // server transactions but not of it (another branch or sent-by) is merged: answered 482
  // here (RFC 3261 8.2.2.2), true.
  bool RefuseMerged(IKorvaneRequest* pRequest);
  void ReceiveResponse(IKorvaneResponse* pResponse);
  void TimeoutResponse(IKorvaneRequest* pRequest);
  void SendErrRequest(IKorvaneRequest* pRequest);
  void TimeoutAck(IKorvaneResponse* pResponse);
  void SendErrReliableResponse(IKorvaneResponse* pResponse);

  // Transactions listed per kind (tests and the stack's bookkeeping).
  uint32_t GetTransactionCount() const {
    return _ictList.Size() + _nictList.Size() + _istList.Size() + _nistList.Size();
  }
  // Non-INVITE requests of that method (an ISipMethod number) sent and not finally answered.
  uint32_t GetPendingRequestCount(int method) const;

 private:
  static SipStack* Stack();
  bool ApplyRouteSet(IKorvaneRequest* pRequest);
  // Gives a CANCEL the top Via of the INVITE of its CSeq that this dialog sent.
  void KeepInviteVia(IKorvaneRequest* cancel);
  // With a next hop, the request's Route list becomes that URI alone (handed out too when
  // ppMade is given); the three texts are the failure lines of the state that asks.
  bool PutNextHop(IKorvaneRequest* pRequest, ISipUri* pNextHop, const char* listFail,
                  const char* routeFail, const char* uriFail, ISipRouteList** ppMade);
  bool CompleteInit(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop, SipStack* stack);
  bool CompleteEarly(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop);
  bool CompleteConfirmed(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop);
  bool CompleteTerminated(IKorvaneRequest* pRequest, int method, ISipUri* pNextHop);
  void RefuseLowCSeq(IKorvaneRequest* pRequest, int method);
  void ReceiveInviteRequest(IKorvaneRequest* pRequest, ISipVia* pVia, bool cookie);
  bool ReceiveAckRequest(IKorvaneRequest* pRequest, ISipVia* pVia, bool cookie);
  void ReceiveOtherRequest(IKorvaneRequest* pRequest, int method, ISipVia* pVia, bool cookie,
                           const char* failLine);
  bool LearnFromResponse(IKorvaneResponse* pResponse, int method, int code);
  void DropTcpChannel();

  int _nID;
  Vector<VRefPtr<InviteClientTransaction> > _ictList;
  Vector<VRefPtr<NonInviteClientTransaction> > _nictList;
  Vector<VRefPtr<InviteServerTransaction> > _istList;
  Vector<VRefPtr<NonInviteServerTransaction> > _nistList;
  VRefPtr<ISipRouteList> _initRouteList;
  int _state;
  VRefPtr<ISipCallID> _callID;
  VRefPtr<ISipFromTo> _fromTo;
  uint32_t _localCSeq;
  uint32_t _remoteCSeq;
  VRefPtr<ISipUri> _remoteTarget;
  bool _secure;
  VRefPtr<ISipRouteList> _routeList;
  VRefPtr<ISipUri> _requestUri;
  VRefPtr<ISipTag> _localTag;
  VRefPtr<TcpChannel> _tcpChannel;
  // The stack whose table holds the dialog (it files dialogs by Call-ID); null outside one.
  SipStack* _table = nullptr;
  friend class SipStack;
};

#endif
