// The INVITE dialog usage: one object per call (INVITE, its provisional and final responses,
// PRACK, ACK, re-INVITE, CANCEL and BYE of one dialog), and the listeners its users implement.
// Listeners are kept by identifier, so one that is gone is skipped. Stack thread only.
#ifndef SIPAPI_IINVITESESSION_H
#define SIPAPI_IINVITESESSION_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipUsages.h"

// Status of the initial INVITE (GetSessionStatus).
enum InviteSessionStatus {
  ISS_Initial = 0,
  ISS_Proceeding = 1,
  ISS_Early = 2,
  ISS_Canceling = 3,
  ISS_Accepted = 4,
  ISS_Confirmed = 5,
  ISS_Closing = 6,
  ISS_Terminated = 7,
  ISS_AlternativeService = 8,
};

// Status of a re-INVITE: tens for one this side sent, hundreds for one it received.
enum ReInviteStatus {
  RIS_Idle = 1,
  RIS_Send = 11,
  RIS_Canceling = 12,
  RIS_Early = 13,
  RIS_Accepted = 14,
  RIS_Failed = 15,
  RIS_Received = 101,
  RIS_Provisioned = 102,
  RIS_Canceled = 103,
  RIS_Answered = 104,
  RIS_Rejected = 105,
};

// Re-sends of one INVITE, re-INVITE or refresh after 3xx, 401, 407, 420 and 422 answers; each
// new request has its own, so a proxy that challenges every request still ends a loop.
const int kInviteResends = 5;

class IInviteSessionStateListener;
class IInDialogRequestListener;
class IInDialogResponseListener;
class IInviteSessionRefresherListener;

class IInviteSession : public IRef {
 public:
  // 0 not known yet, 1 caller, 2 callee.
  virtual int GetSessionRole() = 0;
  // An InviteSessionStatus.
  virtual int GetSessionStatus() = 0;
  virtual void SetInviteSessionStateListener(IInviteSessionStateListener* listener,
                                             void* userData) = 0;
  virtual bool Invite(const char* requestUri, ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool ReSendInvite(ISipResponse* response, const char* password) = 0;
  virtual bool Cancel(const char* name, const char* value) = 0;
  virtual bool Cancel(ISipHeaders* headers) = 0;
  virtual bool Ack(const char* name, const char* value, ISipContents* contents) = 0;
  virtual bool Ack(ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool Prack(const char* name, const char* value, ISipContents* contents) = 0;
  virtual bool Prack(ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool PrackResponse(unsigned long code, const char* name, const char* value,
                             ISipContents* contents) = 0;
  virtual bool PrackResponse(unsigned long code, ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool Provision(int code, const char* name, const char* value, ISipContents* contents) = 0;
  virtual bool Provision(int code, ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool Accept(const char* name, const char* value, ISipContents* contents) = 0;
  virtual bool Accept(ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool Unavailable(unsigned long code, const char* name, const char* value,
                           ISipContents* contents) = 0;
  virtual bool Unavailable(unsigned long code, ISipHeaders* headers, ISipContents* contents) = 0;
  virtual bool Bye(const char* name, const char* value) = 0;
  virtual bool Bye(ISipHeaders* headers) = 0;
  virtual void SetRefresher(IInviteSessionRefresher* refresher) = 0;
  // Borrowed.
  virtual IInviteSessionRefresher* GetRefresher() = 0;
  virtual void SetInDialogRequestListener(IInDialogRequestListener* listener, void* userData) = 0;
  virtual bool SendRequest(ISipRequest* request, IInDialogResponseListener* listener,
                           void* userData) = 0;
  virtual bool ResendRequest(ISipRequest* request, ISipResponse* response,
                             IInDialogResponseListener* listener, void* userData) = 0;
  virtual bool SendResponse(ISipRequest* request, unsigned long code, const char* name,
                            const char* value, ISipContents* contents) = 0;
  virtual bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                            ISipContents* contents) = 0;
  // Empty without a dialog (or without that value in it).
  virtual VString GetRemoteTargetUri() = 0;
  virtual bool GetUse100rel() = 0;
  virtual VString GetCallID() = 0;
  virtual VString GetLocalTag() = 0;
  virtual VString GetRemoteTag() = 0;
};

// What happens to a session. isReInvite 0 for the initial INVITE, 1 for a re-INVITE.
class IInviteSessionStateListener : public VListener {
 public:
  // Also the responses the session makes up: 408 for a time-out, 700 for a send failure.
  virtual void OnReceivedInviteResponse(IInviteSession* session, int isReInvite,
                                        ISipResponse* response, void* userData) = 0;
  virtual void OnReceivedReInvite(IInviteSession* session, ISipRequest* reInvite,
                                  void* userData) = 0;
  virtual void OnReceivedPrack(IInviteSession* session, int isReInvite, ISipRequest* prack,
                               void* userData) = 0;
  virtual void OnReceivedPrackResponse(IInviteSession* session, int isReInvite,
                                       ISipResponse* response, void* userData) = 0;
  virtual void OnReceivedCancel(IInviteSession* session, int isReInvite, ISipRequest* cancel,
                                void* userData) = 0;
  virtual void OnReceivedAck(IInviteSession* session, int isReInvite, ISipRequest* ack,
                             void* userData) = 0;
  virtual void OnErrorAck(IInviteSession* session, int isReInvite, void* userData) = 0;
  virtual void OnReceivedBye(IInviteSession* session, ISipRequest* bye, void* userData) = 0;
  // The session has ended: reasonMethod is the method number of the request whose outcome
  // ended it; request and response that transaction's, or null.
  virtual void OnClosed(IInviteSession* session, int reasonMethod, unsigned long code,
                        ISipRequest* request, ISipResponse* response, void* userData) = 0;
};

// Requests other than INVITE that arrive in a session's dialog; answered later with
// IInviteSession::SendResponse on the same request object.
class IInDialogRequestListener : public VListener {
 public:
  virtual void OnReceiveRequest(IInviteSession* session, ISipRequest* request, void* userData) = 0;
  // kind 1: answered 400 (body length), 2: answered 500 (CSeq below the remote CSeq).
  virtual void OnErrorRequest(IInviteSession* session, int method, int kind, void* userData) = 0;
};

// Every response to a request sent with IInviteSession::SendRequest, 408 and 700 made up.
class IInDialogResponseListener : public VListener {
 public:
  virtual void OnReceiveResponse(IInviteSession* session, ISipRequest* request,
                                 ISipResponse* response, void* userData) = 0;
};

// Offered each new callee-side session in turn: 0 takes it (the listener then holds its own
// reference and answers the INVITE), anything else leaves it to the next.
class IInviteSessionListener : public VListener {
 public:
  virtual int OnSessionIncoming(IInviteSession* session, ISipRequest* invite, void* userData) = 0;
  // Would take a new session now (asked for an OPTIONS, which is answered as an INVITE).
  virtual bool TakesNewSessions() { return true; }
};

// Told when the last closing session kept by the manager has gone.
class IDialogCloseListener : public VListener {
 public:
  virtual void OnDialogClosed(void* userData) = 0;
};

// The one manager of the INVITE usage (IInviteSessionFactory::GetInviteSessionManager).
class IInviteSessionManager : public IRef {
 public:
  // checkRequire: incoming INVITEs are checked against the supported option tags, which then
  // include "100rel, timer, replaces, precondition".
  virtual bool Start(bool checkRequire) = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void EnableForcingCancel(bool enable) = 0;
  virtual bool IsEnabledForcingCancel() const = 0;
  virtual void AddListener(IInviteSessionListener* listener, void* userData) = 0;
  virtual void RemoveListener(IInviteSessionListener* listener) = 0;
  virtual void SetDialogCloseListener(IDialogCloseListener* listener, void* userData) = 0;
  // Comma-separated option tags, added to those set before; null or empty clears them all.
  virtual void SetSupportedFeatures(const char* features) = 0;
  // Keeps a closing or canceling session alive for Timer F.
  virtual void RegisterSession(IInviteSession* session) = 0;
  virtual void DeregisterSession(IInviteSession* session) = 0;
};

// The session timer of one session (RFC 4028). Made by
// IInviteSessionFactory::CreateInviteSessionRefresher, attached with
// IInviteSession::SetRefresher and started on a confirmed session.
class IInviteSessionRefresher : public IRef {
 public:
  virtual void SetInviteSessionRefresherListener(IInviteSessionRefresherListener* listener,
                                                 void* userData) = 0;
  // 1 re-INVITE, 2 UPDATE.
  virtual void SetRefreshMethod(int method) = 0;
  virtual int GetRefreshMethod() = 0;
  virtual void SetSessionExpireTime(int seconds) = 0;
  virtual int GetSessionExpireTime() = 0;
  // The stored refresh headers with headerName: headerValue in place of their own of that name.
  virtual bool Refresh(const char* headerName, const char* headerValue,
                       ISipContents* contents) = 0;
  virtual bool Refresh(ISipHeaders* headers, ISipContents* contents) = 0;
  virtual void SetLocalSdp(ISipContents* localSdp) = 0;
  // Borrowed.
  virtual ISipContents* GetLocalSdp() = 0;
  virtual void SetRemoteSdp(ISipContents* remoteSdp) = 0;
  virtual ISipContents* GetRemoteSdp() = 0;
  virtual void SetRefreshHeaders(ISipHeaders* headers) = 0;
  virtual ISipHeaders* GetRefreshHeaders() = 0;
  // role 1: this side refreshes after seconds * ratio; 2: the peer does. The session must be
  // confirmed and both SDPs set.
  virtual bool StartRefresh(int role, unsigned int seconds, float ratio) = 0;
  virtual bool StopRefresh() = 0;
  virtual bool PauseRefresh() = 0;
  virtual bool ResumeRefresh() = 0;
  virtual void ChangeRefreshRate(float ratio) = 0;
  // The error response of the last failed refresh (error 4); borrowed, null when none.
  virtual ISipResponse* GetRefreshErrorResponse() = 0;
};

// What the session timer comes to.
class IInviteSessionRefresherListener : public VListener {
 public:
  // result 1 nothing changed (timers restarted), 2 the refresher role, 3 the interval, 4 the
  // SDP, 5 more than one; for 2 to 5 the refresher is stopped and request (the peer's
  // refresh) or response (to ours) is what brought the change.
  virtual void OnRefreshed(IInviteSession* session, int result, ISipRequest* request,
                           ISipResponse* response, void* userData) = 0;
  // The refresher is stopped. error 1 a refresh not sent, 2 the answer to the peer's refresh
  // not sent, 3 the ACK of our refresh not sent, 4 an error response to our refresh, 5 the
  // ACK of the peer's refresh never came, 6 the interval passed without a refresh, 7 a refresh
  // lacked what it needs.
  virtual void OnRefreshError(IInviteSession* session, int error, void* userData) = 0;
};

// Every running session timer (IInviteSessionFactory::GetInviteSessionRefresherManager).
class IInviteSessionRefresherManager : public IRef {
 public:
  virtual bool StopAllRefresh() = 0;
  virtual bool PauseAllRefresh() = 0;
  virtual bool ResumeAllRefresh() = 0;
};

#endif
