// One voice or video call: owns the call's INVITE dialog usage, its parameters, negotiator,
// local and remote SDP and 491 re-sender, and reports to its listeners by identifier. Made by
// IVoipFactory::CreateVoipSession; IMS thread.
#ifndef VOIPAPI_VOIPSESSION_H
#define VOIPAPI_VOIPSESSION_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IReferHandler.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "ConferenceInfoHandler.h"
#include "PendingRequestSender.h"
#include "VoipApi/IVoipFactory.h"

class VoipSession : public IVoipSession,
                    public IInviteSessionStateListener,
                    public IInviteSessionRefresherListener,
                    public IInDialogRequestListener,
                    public IInDialogResponseListener,
                    public VResource,
                    public IReferEventListener,
                    public IRefererEventListener,
                    public IVTimerListener,
                    public IVoipStatusListener,
                    public IVoipNegotiationListener,
                    public IPendingRequestListener {
 public:
  struct SentRequestNode {
    VRefPtr<ISipRequest> request;
    uint64_t listenerId;
  };
  // A transfer REFER this call sent and its CSeq number, 0 until a response tells it.
  struct TransferReferNode {
    VRefPtr<ISipRequest> request;
    uint32_t cseq;
  };

  VoipSession();
  ~VoipSession() override;
  static bool PreCreate() { return true; }

  // IVoipSession
  int GetRole() override;
  void SetCaller(VString caller) override;
  void SetCallee(VString callee) override;
  VString GetCaller() override;
  VString GetCallee() override;
  bool DialUp(const char* uri, IVParam* param) override;
  bool DialUpConference(const char* uri, IVParam* param, VString recipientList) override;
  bool Provision(int code, VString alertInfo) override;
  bool Provision(int code, ISipContents* body) override;
  bool Answer(IVParam* param) override;
  bool Deny(int code, VString reason) override;
  bool HangUp(bool deregister) override;
  bool Hold(int hold, VString method, int offerType) override;
  bool SessionRefresh(VString method) override;
  bool ChangeCallType(IVParam* param) override;
  bool CancelCallTypeChanging() override;
  bool AnswerCallTypeChanging(IVParam* param) override;
  bool DenyCallTypeChanging(unsigned long code, VString reason) override;
  bool AddParticipant(const char* uri) override;
  bool SendDtmfInfo(const char* digits) override;
  void SetStatusListener(IVoipStatusListener* listener, void* userData) override;
  void SetConferenceInfoListener(IVoipConferenceInfoListener* listener) override;
  bool StartConferenceInfoSubscribe() override;
  bool StopConferenceInfoSubscribe() override;
  void AddVoipNegotiationListener(IVoipNegotiationListener* listener) override;
  void RemoveNegotiationListener(IVoipNegotiationListener* listener) override;
  int GetCallType() override;
  IVParam* GetParam() override;
  void SetRequestListener(IVoipRequestListener* listener) override;
  bool SendRequest(ISipRequest* request, IVoipResponseListener* listener,
                   void* userData) override;
  bool SendResponse(ISipRequest* request, unsigned long code, const char* headerName,
                    const char* headerValue, ISipContents* body) override;
  bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                    ISipContents* body) override;
  bool SendHookFlash() override;
  bool BlindTransfer(const char* target, IVoipTransferResultListener* listener) override;
  bool ConsultativeTransfer(IVoipSession* other, IVoipTransferResultListener* listener) override;
  bool IsConferenceCall() override;
  bool IsCallHold() override;
  IResourceLists* GetRecivedRecipientList() override;
  VString GetRemoteTargetUri() override;
  VString GetCallID() override;
  VString GetLocalTag() override;
  VString GetRemoteTag() override;
  void SetCandidateAttribute(bool on) override;
  VString GetResponseContent() override;
  ISipHeaders* GetRemoteHeaders() override;
  ISDPNegotiator* GetNegotiator() override;
  bool DialUpEmergency(const char* uri, IVParam* param, VString contentId,
                       VString locationXml) override;
  bool SendAck() override;

  // IInviteSessionStateListener
  void OnReceivedInviteResponse(IInviteSession* session, int kind, ISipResponse* response,
                                void* userData) override;
  void OnReceivedReInvite(IInviteSession* session, ISipRequest* reInvite,
                          void* userData) override;
  void OnReceivedPrack(IInviteSession* session, int kind, ISipRequest* prack,
                       void* userData) override;
  void OnReceivedPrackResponse(IInviteSession* session, int kind, ISipResponse* response,
                               void* userData) override;
  void OnReceivedCancel(IInviteSession* session, int kind, ISipRequest* cancel,
                        void* userData) override;
  void OnReceivedAck(IInviteSession* session, int kind, ISipRequest* ack,
                     void* userData) override;
  void OnErrorAck(IInviteSession* session, int kind, void* userData) override;
  void OnReceivedBye(IInviteSession* session, ISipRequest* bye, void* userData) override;
  void OnClosed(IInviteSession* session, int reasonMethod, unsigned long code,
                ISipRequest* request, ISipResponse* response, void* userData) override;
  // IInviteSessionRefresherListener
  void OnRefreshed(IInviteSession* session, int result, ISipRequest* request,
                   ISipResponse* response, void* userData) override;
  void OnRefreshError(IInviteSession* session, int error, void* userData) override;
  // IInDialogRequestListener
  void OnReceiveRequest(IInviteSession* session, ISipRequest* request, void* userData) override;
  void OnErrorRequest(IInviteSession* session, int method, int kind, void* userData) override;
  // IInDialogResponseListener
  void OnReceiveResponse(IInviteSession* session, ISipRequest* request, ISipResponse* response,
                         void* userData) override;
  // IReferEventListener
  void OnReferSuccess(IReferHandler* handler, void* userData) override;
  void OnReferFailed(IReferHandler* handler, unsigned long code, void* userData) override;
  void OnReceiveRecipientStatus(IReferHandler* handler, VString recipient, unsigned short code,
                                void* userData) override;
  // IRefererEventListener
  void OnReferAccepted(IReferer* referer, unsigned long code, ISipHeaders* headers,
                       ISipContents* contents) override;
  void OnReferError(IReferer* referer, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  void OnNotify(IReferer* referer, ISipHeaders* headers, ISipContents* contents) override;
  void OnErrorNotify(IReferer* referer, int reason) override;
  void OnReceiveNotifyResponse(IReferer* referer, unsigned long code, ISipHeaders* headers,
                               ISipContents* contents) override;
  // IVTimerListener
  int OnTimer(IVTimer* timer) override;
  // IVoipStatusListener: this call as listener of the call it dialled for a transfer.
  void OnInitialOfferCreated(int callType, IVoipSession* session, ISdp* offer) override;
  void OnProvisionalResponse(IVoipSession* session, int code, void* userData,
                             VString earlyBody) override;
  void OnDeny(IVoipSession* session, int code, void* userData) override;
  void OnCanceled(IVoipSession* session, void* userData) override;
  void OnConnected(IVoipSession* session, void* userData) override;
  void OnDisconnected(IVoipSession* session, void* userData) override;
  void OnRefreshed(IVoipSession* session, void* userData) override;
  void OnRefreshError(IVoipSession* session, void* userData) override;
  void OnHoldEvent(IVoipSession* session, int kind, unsigned long code, void* userData) override;
  void OnCallTypeChangingIncoming(IVoipSession* session, int callType, void* userData) override;
  void OnCallTypeChangingCanceled(IVoipSession* session, void* userData) override;
  void OnCallTypeChangingError(IVoipSession* session, unsigned long code,
                               void* userData) override;
  void OnCallTypeChanged(IVoipSession* session, int callType, void* userData) override;
  void OnError(IVoipSession* session, int kind, unsigned long code, void* userData) override;
  void OnClosed(IVoipSession* session, void* userData) override;
  void OnInfoResponse(IVoipSession* session, int result, int code, void* userData) override;
  void OnSessionRedirected(IVoipSession* session, unsigned long code, void* userData) override;
  void OnSessionReplaced(IVoipSession* oldSession, IVoipSession* newSession,
                         ISipHeaders* headers) override;
  // IVoipNegotiationListener
  void OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                         bool fromAnswer, void* userData) override;
  // IPendingRequestListener
  void OnExecutePendingRequest(const char* method, int isHold) override;

  VString GetCallerUri();
  VString GetCalleeUri();

  // Offer and answer (SDP of the call).
  bool CreateOffer(ISipContents** body, bool increaseVersion, int audioOffer, int videoOffer,
                   int callType);
  bool CreateAnswer(ISipContents** body, int callType);
  bool ReceiveAnswer(ISipContents* body, int unused);
  bool ReceiveAccept(ISipResponse* response, ISipContents** ackBody, int kind);
  void ReceiveEarlyMedia(ISipResponse* response);
  bool ReceiveEmptyAnswer(ISipResponse* response);
  bool CheckSdp(ISipResponse* response);
  void FireOnMediaNegotiated(SDP_MEDIA_FORMAT format, bool changed, bool fromAnswer);
  bool ReCreateSdpNetogiator(int callType);
  bool RecoverPreviousSdpNegotiator();
  bool IncreaseSdpOriginVersion(ISdp* sdp);
  // ICE lines in SDP.
  static bool GetIceAttributes(VString& sdp, VString& lines);
  static void InsertIceAttributes(VString& body, VString& lines);
  bool AddCandidateAttribute(ISdp* offer);
  // Hold and call type change.
  int GetHoldOfferType(bool on);
  bool CreateHoldOffer(ISipContents** out, int audioType, int videoType);
  bool CreateHoldAnswer(ISipContents** out);
  bool IsHoldOnOff(VString sdp, bool unused);
  bool IsCallTypeChange(VString sdp, int& callType);
  int GetCallTypeChangeState() const { return _callTypeChangeState; }
  // In-dialog requests and transfer.
  bool ReceiveUpdate(ISipRequest* request, ISipContents** answer, bool* hold);
  bool ReceiveUpdateResponse(ISipRequest* request, ISipResponse* response);
  // Counts one more re-send of the in-dialog request: false when its five (those of an INVITE)
  // are spent, and the answer is then its failure.
  bool MayResendRequest(ISipRequest* request);
  void ForgetResends(ISipRequest* request);
  // 1 when request is the hold UPDATE, 2 the resume UPDATE (slot and hold state cleared), else 0.
  int TakeHoldRequest(ISipRequest* request);
  bool SendReferNotify(unsigned long status, VString reason);
  void ReceiveNotify(ISipRequest* notify);
  // The answer a NOTIFY of the peer gets: 200 when it reports on a REFER this call sent.
  unsigned long NotifyAnswer(ISipRequest* notify, bool conference);
  IVParam* GetReferParam() { return _referParam.Get(); }
  bool SendReplaceInvite();
  // The in-dialog REFER with these headers; slot becomes the request sent.
  bool SendRefer(ISipHeaders* headers, VRefPtr<ISipRequest>& slot);
  IVoipSession* GetReplacingSession() { return _replacingSession.Get(); }
  // The end of this call reported now (disconnected, closed) and its registration gone.
  void ReportEnded();
  // Incoming call.
  int ProcessInvite(IInviteSession* session, ISipRequest* invite);
  // The resource list of a conference INVITE becomes the received recipient list.
  void ReadRecipientList(const VString& xml);
  void FireOnSessionReplaced(IVoipSession* newSession);
  // Conference: always true; subscribes when "UseConferenceInfoSubscription" is 1.
  bool StartConferenceSubscription();
  ConferenceInfoHandler& GetConferenceWatcher() { return _conferenceWatcher; }
  IReferHandler* GetConferenceReferHandler() { return _conferenceRefer.Get(); }
  // Outgoing set-up.
  bool ProcessDialup(IVParam* param);
  bool SendInvite();
  bool SetSessionExpires(ISipHeaders* headers, bool request);
  // Session timer.
  void CheckSessionTimer(ISipRequest* request);
  void CheckSessionTimer(ISipResponse* response);
  bool ProcessRefresh();
  // Kills the timer of the BYE before an unrefreshed session expires, when set.
  void StopSessionEnd();
  IInviteSessionRefresher* GetSessionRefresher() { return _sessionRefresher.Get(); }
  int GetSessionExpires() const { return _sessionExpires; }
  int GetSessionRefresherRole() const { return _sessionRefresherRole; }
  void SetPreconditionTag(ISipHeaders* headers);
  void SetInitialAuth(ISipHeaders* headers, const char* uri, const char* method);

  // An incoming call whose INVITE has no final answer yet.
  bool IsRinging();
  // Whether the incoming call came from the user's own network (its ringing bound apart).
  void SetFromOwnNetwork(bool own) { _fromOwnNetwork = own; }
  bool FromOwnNetwork() const { return _fromOwnNetwork; }
  // An incoming call nobody answers within seconds is refused with 480 and reported as
  // cancelled: a stranger's INVITE that is never cancelled would ring, and hold its media
  // ports, for good.
  void StartRingLimit(int seconds);
  void StopRingLimit();

  // Seen by tests and the layers above.
  int GetConnectionState() const { return _connectionState; }
  ISdp* GetLocalSdp() { return _localSdp.Get(); }
  ISdp* GetRemoteSdp() { return _remoteSdp.Get(); }
  ISipHeaders* GetLocalRequestHeaders() { return _localRequestHeaders.Get(); }
  ISipContents* GetPendingBody() { return _pendingBody.Get(); }
  IInviteSession* GetInviteSession() { return _session.Get(); }
  PendingRequestSender& GetPendingSender() { return _pendingSender; }
  uint32_t GetSentRequestCount() const { return _sentRequests.Size(); }
  int GetResendCount() const { return _resendCount; }
  uint64_t GetStatusListenerId() const { return _statusListenerId; }
  void* GetStatusUserData() const { return _statusUserData; }
  uint64_t GetRequestListenerId() const { return _requestListenerId; }
  uint32_t GetNegotiationListenerCount() const { return _negotiationListeners.Size(); }
  bool IsSessionTimerOn() const { return _useSessionTimer; }
  float GetRefreshRate() const { return _refreshRate; }
  // 1 a re-INVITE refreshes the session, 2 an UPDATE.
  int GetRefreshMethod() const { return _refreshMethod; }
  bool UsesInitialAuth() const { return _initialAuth; }
  int GetHoldRequestState() const { return _holdRequestState; }
  void SetHoldRequestState(int state) { _holdRequestState = state; }
  bool GetCandidateAttribute() const { return _candidateAttribute; }

 private:
  IVoipStatusListener* StatusListener();
  // Both negotiators destroyed, which hands their media ports back.
  void ReleaseNegotiators();
  // The ring time limit passed: true when it ended the call.
  bool RingLimitReached();
  // A conference call that is connected; the reason is logged otherwise.
  bool ConnectedConference();
  // label names the listener in the log line.
  IVoipConferenceInfoListener* ConferenceListener(const char* label);
  void ReportFailure(IVoipStatusListener* listener, int kind, unsigned long code, int reInvite);
  bool ReArmOffer();
  // What a 491 re-try sends again (RFC 3261 14.1): the request that met the 491.
  enum { kRetryHoldOrResume = 0, kRetryCallType = 1, kRetryRefresh = 2 };
  // Queues the re-try of the re-INVITE or UPDATE that met 491; false when the re-sender
  // refuses it (the caller reports the response then).
  bool QueueRetry(IInviteSession* session, const char* method);
  // Our call type change again, as it was asked; a change that cannot go out is reported as
  // the 491's failure.
  void RetryCallTypeChange();
  // MR_Ok (0) and MR_Ok_NotChanged (1) are logged and reported; false for any other result.
  bool ReportNegotiation(int result, const SDP_MEDIA_FORMAT& format, bool fromAnswer);
  // The encoded SDP as an "application/sdp" body in *out; encodeFail is logged when it cannot
  // be written.
  bool WrapSdp(ISdp* sdp, ISipContents** out, const char* encodeFail);
  // A new INVITE or re-INVITE of this call, with its own budget of re-sends after
  // 3xx, 401, 407, 420 and 422 answers.
  bool StartInvite(const char* target, ISipHeaders* headers, ISipContents* body);
  // An offer sent by re-INVITE ("INVITE") or UPDATE; update becomes the UPDATE sent.
  bool SendModification(const VString& method, const VString& target, ISipHeaders* headers,
                        ISipContents* body, VRefPtr<ISipRequest>& update);
  void DeriveCallType(ISdp* answer);
  // The peer of an in-dialog request: the callee URI or the caller's SIP URI.
  bool RequestTarget(VString& target);
  // A dialog, no hold or resume pending, and the target of the re-offer.
  bool CanModify(VString& target);

  VRefPtr<ISipContents> _pendingBody;
  int32_t _connectionState;
  int32_t _resendCount;  // re-sends of the INVITE in progress
  int32_t _callTypeChangeState;
  VRefPtr<IVParam> _callTypeChangeParam;  // the last change asked, for its 491 re-try
  int32_t _retryRequest;
  int32_t _requestedCallType;
  int32_t _offeredCallType;
  PendingRequestSender _pendingSender;
  VRefPtr<ISipHeaders> _remoteHeaders;
  VString _callerUri;
  VString _calleeUri;
  VString _caller;
  VString _callee;
  int32_t _role;
  uint64_t _statusListenerId;
  void* _statusUserData;
  uint64_t _requestListenerId;
  VRefPtr<IVParam> _param;
  VRefPtr<IInviteSession> _session;
  VRefPtr<IVoipSession> _replacingSession;
  // The call to the transfer target is dialled and neither answered nor ended yet.
  bool _replacementPending = false;
  // The transferor ended the old dialog before the target answered: this call stands for the
  // new one, for the application, until it is answered (and takes this call's place) or ends.
  bool _awaitingReplacement = false;
  VRefPtr<IVParam> _referParam;
  Vector<uint64_t> _negotiationListeners;
  VRefPtr<ISipHeaders> _localRequestHeaders;
  VRefPtr<ISdp> _localSdp;
  VRefPtr<ISdp> _remoteSdp;
  ISDPNegotiator* _sdpNegotiator;
  ISDPNegotiator* _previousNegotiator;
  int32_t _noOffer;
  int32_t _holdRequestState;
  bool _isCallHeldOn;
  VRefPtr<IInviteSessionRefresher> _sessionRefresher;
  int32_t _sessionRefresherRole;
  bool _useSessionTimer;
  // This side asked for session timers on its INVITE (UseSessionExpire): its refreshes and
  // other re-INVITEs say so (RFC 4028 7.1, 7.4) even when the 2xx named no interval.
  bool _timerSupported = false;
  VString _refresherText;
  int32_t _sessionExpires;
  float _refreshRate;
  int32_t _refreshMethod;
  int64_t _lastRefreshTime;
  // The BYE shortly before a session whose refresh was refused expires (RFC 4028 10).
  VRefPtr<IVTimer> _sessionEnd;
  VRefPtr<IVTimer> _ringLimit;
  bool _fromOwnNetwork = false;
  bool _peerTimer;
  VRefPtr<IVTimer> _manualRefreshTimer;
  VRefPtr<IVTimer> _manualExpireTimer;
  VString _remoteFrom;
  bool _initialAuth;
  bool _conference;
  ConferenceInfoHandler _conferenceWatcher;
  VRefPtr<IReferHandler> _conferenceRefer;
  uint64_t _conferenceListenerId;
  VRefPtr<IResourceLists> _receivedRecipients;
  // The last REFER sent in the dialog asked the focus to add a participant.
  bool _referForConference;
  VRefPtr<ISipRequest> _dtmfRequest;
  VRefPtr<ISipRequest> _hookFlashRequest;
  VRefPtr<ISipRequest> _transferRequest;
  VRefPtr<ISipRequest> _blindTransferRequest;
  VRefPtr<ISipRequest> _holdRequest;
  VRefPtr<ISipRequest> _resumeRequest;
  VRefPtr<ISipRequest> _transferNotify;
  Vector<SentRequestNode> _sentRequests;
  // The re-sends each in-dialog request of ours has had after a 3xx, 401, 407, 420 or 422.
  struct ResendNode {
    VRefPtr<ISipRequest> request;
    int count;
  };
  Vector<ResendNode> _requestResends;
  Vector<TransferReferNode> _transferRefers;
  uint64_t _transferListenerId;
  // REFERs received in this dialog, and the Event value of the NOTIFYs of the last one.
  uint32_t _receivedRefers;
  VString _referEvent;
  bool _candidateAttribute;
  VString _finalResponseBody;
  int32_t _alternativeService;
  VString _earlyResponseBody;
};

#endif
