// One INVITE dialog usage (RFC 3261 13-15, RFC 3262): owns its dialog, the INVITE client
// transaction while an INVITE it sent is pending, the INVITE server transaction while one it
// received is unanswered, and the handler of the other in-dialog requests. The stack knows it
// only by its listener identifier bound to the dialog. Stack thread only.
#ifndef SIPAPI_INVITESESSION_H
#define SIPAPI_INVITESESSION_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "ISipStackListener.h"
#include "IndialogHandler.h"
#include "SipApi/IInviteSession.h"

class IKorvaneRequest;
class InviteSessionRefresher;
class SipDialog;
class InviteClientTransaction;
class InviteServerTransaction;
class NonInviteClientTransaction;
class NonInviteServerTransaction;

class InviteSession : public IInviteSession, public ISipStackListener, public VResource {
 public:
  InviteSession();
  ~InviteSession() override;
  InviteSession(const InviteSession&) = delete;
  InviteSession& operator=(const InviteSession&) = delete;

  int GetSessionRole() override { return _role; }
  int GetSessionStatus() override { return _status; }
  void SetInviteSessionStateListener(IInviteSessionStateListener* listener,
                                     void* userData) override;
  bool Invite(const char* requestUri, ISipHeaders* headers, ISipContents* contents) override;
  bool ReSendInvite(ISipResponse* response, const char* password) override;
  bool Cancel(const char* name, const char* value) override;
  bool Cancel(ISipHeaders* headers) override;
  bool Ack(const char* name, const char* value, ISipContents* contents) override;
  bool Ack(ISipHeaders* headers, ISipContents* contents) override;
  bool Prack(const char* name, const char* value, ISipContents* contents) override;
  bool Prack(ISipHeaders* headers, ISipContents* contents) override;
  bool PrackResponse(unsigned long code, const char* name, const char* value,
                     ISipContents* contents) override;
  bool PrackResponse(unsigned long code, ISipHeaders* headers, ISipContents* contents) override;
  bool Provision(int code, const char* name, const char* value, ISipContents* contents) override;
  bool Provision(int code, ISipHeaders* headers, ISipContents* contents) override;
  bool Accept(const char* name, const char* value, ISipContents* contents) override;
  bool Accept(ISipHeaders* headers, ISipContents* contents) override;
  bool Unavailable(unsigned long code, const char* name, const char* value,
                   ISipContents* contents) override;
  bool Unavailable(unsigned long code, ISipHeaders* headers, ISipContents* contents) override;
  bool Bye(const char* name, const char* value) override;
  bool Bye(ISipHeaders* headers) override;
  void SetRefresher(IInviteSessionRefresher* refresher) override;
  IInviteSessionRefresher* GetRefresher() override { return _refresher.Get(); }
  void SetInDialogRequestListener(IInDialogRequestListener* listener, void* userData) override;
  bool SendRequest(ISipRequest* request, IInDialogResponseListener* listener,
                   void* userData) override;
  bool ResendRequest(ISipRequest* request, ISipResponse* response,
                     IInDialogResponseListener* listener, void* userData) override;
  bool SendResponse(ISipRequest* request, unsigned long code, const char* name, const char* value,
                    ISipContents* contents) override;
  bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  VString GetRemoteTargetUri() override;
  bool GetUse100rel() override { return _use100rel; }
  VString GetCallID() override;
  VString GetLocalTag() override;
  VString GetRemoteTag() override;

  void OnReceiveResponse(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnTimeoutResponse(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  bool OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) override;
  void OnTimeoutAck(SipDialog* dialog, InviteServerTransaction* ist) override;
  void OnErrorResponseAcked(SipDialog* dialog, InviteServerTransaction* ist) override;
  bool OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) override;
  void OnReceiveErrRequest(SipDialog* dialog, int method, int reason) override;
  void OnSendErrRequest(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnSendErrReliableResponse(SipDialog* dialog, InviteServerTransaction* ist) override;

  // Set-up; false (logged) when the handler cannot be made ready.
  bool PreCreate();
  // Set-up of a callee session by the manager.
  void SetDialog(SipDialog* dialog);
  void SetIST(InviteServerTransaction* ist);
  void SetSessionRole(int role) { _role = role; }
  void SetSessionStatus(int status) { setInviteState(status); }
  // Takes over the received INVITE's headers, its 100rel options and its CSeq number.
  bool ProcessInvite(ISipRequest* invite);

  // Sends a request of that method inside the dialog. An ACK's transaction goes at once; any
  // other's stays with the dialog and is handed to *out when asked for.
  bool SendSipRequest(int method, ISipHeaders* headers, ISipContents* contents,
                      NonInviteClientTransaction** out);
  // The Request-URI of the next request inside the dialog (the digest's "uri" of its
  // credentials, RFC 3261 22.4); false without a dialog.
  bool InDialogRequestUri(VString* out) const;
  // The Request-URI a re-sent INVITE goes with (and its credential names).
  bool ResendTarget(VString* target) const;
  // Answers that non-INVITE request, or without one the INVITE being answered.
  bool SendSipResponse(unsigned long code, ISipHeaders* headers, ISipContents* contents,
                       NonInviteServerTransaction* transaction);
  // After it the stack delivers no more events of that dialog here.
  void ReleaseDialog();
  void ReleaseTransaction(InviteClientTransaction* ict);
  void ReleaseTransaction(InviteServerTransaction* ist);
  void ReleaseTransaction(NonInviteClientTransaction* nict);
  void ReleaseTransaction(NonInviteServerTransaction* nist);
  // Reports the end to the state listener; changes nothing in the session.
  void FireSessionClosed(int reasonMethod, unsigned long code, InviteClientTransaction* ict);
  void FireSessionClosed(int reasonMethod, unsigned long code, NonInviteClientTransaction* nict);
  void FireSessionClosed(int reasonMethod);

  void setInviteState(int status);
  void setReInviteState(int status);
  int GetReInviteRole() const { return _reInviteRole; }
  void SetReInviteRole(int role) { _reInviteRole = role; }
  int GetReInviteStatus() const { return _reInviteStatus; }
  SipDialog* GetDialog() const { return _dialog.Get(); }
  InviteServerTransaction* GetIST() const { return _ist.Get(); }
  void SetRequestUri(const VString& uri) { _requestUri = uri; }
  void SetCurrentCSeq(uint32_t cseq) { _currentCSeq = cseq; }
  void SetLocalContact(const VString& contact) { _localContact = contact; }
  IndialogHandler& GetHandler() { return _handler; }
  // The attached session timer when it is this stack's own, else null.
  InviteSessionRefresher* Refresher() const;
  IInviteSessionStateListener* FindStateListener();
  // The From and To of an initial INVITE completed in headers (or a new list).
  bool CompleteInviteHeaders(const char* requestUri, ISipHeaders* headers,
                             VRefPtr<ISipHeaders>& out);
  void Check100relInvite(ISipHeaders* headers);
  bool GetSupported100rel() const { return _supported100rel; }
  uint32_t GetRSeq() const { return _rseq; }
  uint32_t GetCurrentCSeq() const { return _currentCSeq; }
  // The Min-SE of the initial INVITE, sent or received (0 without one).
  int GetInviteMinSE() const { return _inviteMinSE; }
  bool IsResendable() const { return _resendable; }
  InviteClientTransaction* GetICT() const { return _ict.Get(); }

 private:
  bool IsCallerOrReInviteSender() const { return _role == 1 || _reInviteRole == 1; }
  bool IsCalleeOrReInviteReceiver() const { return _role == 2 || _reInviteRole == 2; }
  // The role check of a one-header form; false after the refusal's log line.
  bool Side(bool callerSide, const char* refusal) const;
  // Sends the BYE held back for the ACK; false when it cannot go.
  bool SendPendingBye();
  // The BYE answered code (401 or 407) by response sent again with credentials, within the
  // bound of re-sends; false when it is not (its answer then ends the session).
  bool ResendBye(unsigned long code, ISipResponse* response);
  // The one-header forms: that header in a new list.
  static bool OneHeader(const char* name, const char* value, VRefPtr<ISipHeaders>& headers);
  // The Contact rule shared by requests and responses: _localContact when none is given.
  bool AddLocalContact(ISipHeaders* headers, VRefPtr<ISipHeaders>& used);
  // The initial INVITE's response by the session's status; false when handling stops there.
  bool TakeInitialResponse(InviteClientTransaction* ict, ISipResponse* response);
  // RFC 3262 7.2: a reliable provisional response is acknowledged; false when the PRACK could
  // not be sent.
  bool AutoPrack(ISipResponse* response);
  void TakeReInviteResponse(InviteClientTransaction* ict, ISipResponse* response);
  void InviteFailed(int code, InviteClientTransaction* ict);
  // A response the session makes up (a time-out, a send failure, an answer it cannot use) told
  // to the state listener as the INVITE's; false when it was not (the refresher took it, or
  // it could not be made).
  bool ReportMadeUpResponse(int code, int isReInvite);
  // ACK and BYE for a 2xx whose call is not kept (RFC 3261 13.2.2.4, 15); false when the BYE
  // did not go.
  bool AckAndBye();
  // The initial INVITE's 2xx gives no route set to use (its Record-Route could not be read).
  void DropUnroutableAnswer(InviteClientTransaction* ict);
  // The checks every answer to the INVITE makes; false after their log lines.
  bool CanAnswer(ISipHeaders* headers, const char* roleRefusal, const char* statusRefusal);
  bool TakeAck(NonInviteServerTransaction* nist, ISipRequest* ack);
  // false when the PRACK goes on to the in-dialog handler.
  bool TakePrack(NonInviteServerTransaction* nist, ISipRequest* prack);
  void ReleaseIst();
  // The end of a call refused (or cancelled) before it connected, once its INVITE is done.
  // After an early BYE: lets the INVITE's transaction, dialog and session go; false when the
  // session did not end so.
  bool EndedByEarlyBye();
  void EndRefused(int reasonMethod);
  // The ACK of a 200 to the peer's re-INVITE never came (or the 200 could not be sent).
  void ReInviteAckMissing(IInviteSessionStateListener* listener);
  void NonInviteFailed(int code, NonInviteClientTransaction* nict);
  bool TakeByeOrCancel(int method, NonInviteServerTransaction* nist, ISipRequest* request);
  // The CANCEL's top Via (branch, sent-by) and CSeq number are those of an INVITE received in
  // this dialog whose server transaction is still here.
  bool CancelsAnInviteHere(NonInviteServerTransaction* nist);
  void FireClosed(int reasonMethod, unsigned long code, ISipRequest* request,
                  ISipResponse* response);
  // The end reported with the transaction's request and last response.
  template <class Transaction>
  void FireWith(int reasonMethod, unsigned long code, Transaction* transaction,
                bool (Transaction::*getRequest)(IKorvaneRequest**) const);

  bool _resendable;
  VRefPtr<IKorvaneRequest> _rejectedInvite;
  VString _requestUri;
  VRefPtr<ISipHeaders> _inviteHeaders;
  int _inviteMinSE;
  VRefPtr<ISipContents> _inviteContents;
  int _role;
  int _status;
  int _reInviteRole;
  int _reInviteStatus;
  uint64_t _stateListener;
  void* _userData;
  VRefPtr<SipDialog> _dialog;
  VRefPtr<InviteServerTransaction> _ist;
  VRefPtr<InviteClientTransaction> _ict;
  uint32_t _currentCSeq;
  VString _localContact;
  bool _supported100rel;
  bool _use100rel;
  uint32_t _rseq;
  // The RSeq of the last reliable provisional response taken, per early dialog (the peer's
  // tag): each fork numbers its own (RFC 3262 4).
  std::map<std::string, uint32_t> _rseqTaken;
  // Our reliable provisional responses no PRACK has acknowledged yet: RSeq and the CSeq
  // number of the INVITE they answer.
  struct Unacknowledged {
    uint32_t rseq;
    uint32_t cseq;
  };
  std::vector<Unacknowledged> _unacknowledged;
  VRefPtr<IInviteSessionRefresher> _refresher;
  IndialogHandler _handler;
  bool _pendingCancel;
  VRefPtr<ISipHeaders> _pendingCancelHeaders;
  // A callee's BYE held back until the ACK of its 2xx (RFC 3261 15).
  bool _pendingBye;
  VRefPtr<ISipHeaders> _pendingByeHeaders;
  // The headers of the BYE sent, for its re-sends; the re-sends made.
  VRefPtr<ISipHeaders> _byeHeaders;
  int _byeResends = 0;
};

#endif
