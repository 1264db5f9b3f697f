// The one VoIP engine provider: the call table by call identifier over the call engine, the
// commands of the service layer and the translation of the call engine's callbacks into call
// states, call events and media events for its single listener. IMS thread, no locks.
#ifndef VOIPENGINEPROVIDER_VOIPENGINEPROVIDER_H
#define VOIPENGINEPROVIDER_VOIPENGINEPROVIDER_H

#include "BaseApi/IVTimer.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "VoIPEngineProvider/TsVoipEngineApi.h"
#include "VoipApi/IVoipFactory.h"
#include "VoipEngineProviderSession.h"

namespace ve {
// Call states of the service API.
enum CallState {
  kStateNone = 0,
  kStateIncoming = 1,
  kStateDialing = 2,
  kStateAlerting = 3,
  kStateConnected = 4,
  kStateDisconnected = 5,
  kStateCanceled = 6,
  kStateClosed = 7,
  kStateRedirect = 8,
};
// The call event of a DTMF (or hook-flash) INFO of this side that failed finally; the other
// events are numbers written where they are raised.
const int kEventInfoFailed = 17;
}  // namespace ve

class VoipEngineProviderFactory : public TsVoipEngineFactory {
 public:
  VoipEngineProviderFactory();
  ~VoipEngineProviderFactory() override;
};

class VoipEngineProvider : public TsVoipEngineApi,
                           public IVoipSessionListener,
                           public IVoipNegotiationListener,
                           public IVoipStatusListener,
                           public IVoipRequestListener,
                           public IVoipConferenceInfoListener,
                           public IVoipTransferResultListener,
                           public IVTimerListener {
 public:
  VoipEngineProvider();

  // The provider of the factory.
  static VoipEngineProvider* Get();

  // TsVoipEngineApi
  int Init() override;
  int AddVoipEngineListener(TsVoipEngineListener* listener) override;
  void RemoveVoipEngineListener(TsVoipEngineListener* listener) override;
  int Start() override;
  int Stop() override;
  int CreateSession(int callType, int* callId) override;
  int GetCallType(int callId, int* callType) override;
  int CheckSessionValidity(int callId) override;
  int GetEngineState() override;
  int GetCallState(int callId, int* callState) override;
  int DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) override;
  int Answer(int callId) override;
  int Deny(int callId, int code, const char* reason, bool isNoCallback) override;
  int HangUp(int callId, bool isNoCallback) override;
  int Hold(int callId, int methodType) override;
  int Resume(int callId, int methodType) override;
  int Ringing(int callId) override;
  int SessionProgress(int callId, const char* text) override;
  int ConsultativeTransfer(int callId, int targetCallId) override;
  int BlindTransfer(int callId, const char* targetUri) override;
  int SessionRefresh(int callId, int methodType) override;
  int ChangeCallType(int callId, int newCallType) override;
  int CancelCallTypeChanging(int callId) override;
  int AnswerCallTypeChanging(int callId) override;
  int DenyCallTypeChanging(int callId, int code, const char* reason) override;
  const char* GetCaller(int callId) override;
  const char* GetCallee(int callId) override;
  const char* GetRemoteContact(int callId) override;
  int SendDtmfInfo(int callId, char digit) override;
  int SetMediaInfo(const TS_CALL_MEDIA_INFO* info) override;
  int GetMediaInfo(int callType, TS_CALL_MEDIA_INFO* info) override;
  int GetAudioNegoInfo(int callId, TS_CALL_AUDIO_NEGO_INFO* info) override;
  int GetVideoNegoInfo(int callId, TS_CALL_VIDEO_NEGO_INFO* info) override;
  int GetValidSessionCount() override;
  int GetSessionCallID(int index) override;
  int TerminateAllSession() override;
  int IsConferenceCall(int callId, int* flag) override;
  int GetRecipientInfoCount(int callId, int* count) override;
  int GetRecipientInfo(int callId, const TS_RECIPIENT_INFO** info, int index) override;
  int GetConferenceInfo(int callId, const TS_CALL_CONFERENCE_INFO** info) override;
  int AddParticipant(int callId, const char* participantUri) override;
  const char* GetResponseContent(int callId) override;
  int SetIceLocalDescriptions(int callId, const char* text) override;
  const char* GetIceRemoteDescriptions(int callId) override;

  virtual ~VoipEngineProvider();
  // Hook for the Accept-Contact text of a dial-up; leaves it as it is.
  virtual void AddProvideAcceptConact(int callType, VString& acceptContact);

  // IVoipSessionListener
  void OnVoipSessionIncoming(IVoipSession* session, ISipRequest* invite, void* userData) override;
  void OnVoipSessionAutoRejected(IVoipSession* session, ISipRequest* invite, int code) override;
  // IVoipNegotiationListener
  void OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                         bool fromAnswer, void* userData) override;
  // IVoipStatusListener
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
  // IVoipRequestListener
  bool OnReceiveRequest(IVoipSession* session, ISipRequest* request, void* userData) override;
  // IVoipConferenceInfoListener
  void OnAddParticipantSuccess(IVoipSession* session) override;
  void OnAddParticipantFailed(IVoipSession* session, unsigned long code) override;
  void OnConferenceStarted(IVoipSession* session) override;
  void OnConferenceStartFailed(IVoipSession* session, unsigned long code) override;
  void OnReceiveConferenceInfo(IVoipSession* session, const _VoipConferenceInfo& info) override;
  // IVoipTransferResultListener
  void OnCallTransferSuccess(IVoipSession* session) override;
  void OnCallTransferError(IVoipSession* session, unsigned long code) override;
  void OnReceiveTransferStatus(IVoipSession* session, unsigned long code) override;
  // IVTimerListener
  int OnTimer(IVTimer* timer) override;

  // Back to the state of a new provider (listener, flags, counter, table).
  void Reset();
  int CheckVoipStarted();
  int FindSessionIndex(int callId, int* index);
  // Table position of the record holding session, -1 when none.
  int GetEngineSession(IVoipSession* session);
  int CreateIncomingSession(IVoipSession* session);
  VString GetRemoteNumber(ISipHeaders* headers, int role);
  void GetUserInfo(VString text, VString& user, VString& displayName);
  bool isInvalidIp(tsmTransportAddr address, int which);
  void FireOnMediaEvent(int callId, int callType, int audio, int video, int changed);
  // Seen by tests: the pending call type of callId's record, 0 without one.
  int GetPendingCallType(int callId) const;
  VoipEngineProviderSession* SessionAt(int index) {
    return index >= 0 && static_cast<uint32_t>(index) < m_sessions.Size() ? &m_sessions[index]
                                                                         : nullptr;
  }

 private:
  // The record of callId, with the lookup's code in *code; null when there is none.
  VoipEngineProviderSession* Lookup(int callId, int* code);
  // Common frame of the call callbacks: the record of session or null (logged).
  VoipEngineProviderSession* EventSession(IVoipSession* session, const char* name,
                                          bool transfer);
  // The call event of a record, or the missing-listener line; false without a listener.
  bool Report(const VoipEngineProviderSession& record, int respCode);
  void StopMedia(VoipEngineProviderSession& record);
  void RemoveSession(IVoipSession* session);
  int AnswerSideChecks(int callId, const char* name, int* index);
  bool IsCallWaiting();
  const char* PartyText(int callId, const char* name, bool caller);
  // Readiness and lookup of a negotiated-media query; the record or null with *code.
  VoipEngineProviderSession* NegoRecord(int callId, const void* out, int* code);
  int TypeChangeChecks(int callId, int needEvent, const char* eventText,
                       VoipEngineProviderSession** out);
  int AfterDenyOrHangUp(int index, bool isNoCallback, bool remove);
  bool DialUpConference(IVoipSession* call, const TS_OUTGOING_CALL_INFO* info, IVParam* param);
  bool SetVoipParamDialup(IVParam* param, int callType, const TS_OUTGOING_CALL_INFO* info);
  VString FeatureTagText();
  void RegisterFeatureTag();
  void WithdrawFeatureTag();
  void AttachListeners(IVoipSession* session, bool conference);

  TsVoipEngineListener* m_pVoipListener;
  bool m_initialised;
  int m_engineState;
  Vector<VoipEngineProviderSession> m_sessions;
  int m_callIdCounter;
  int m_responseCode;
  VString m_lastIncomingNumber;
  Vector<VString> m_featureTags;
  // The last response content handed out, kept alive for the caller.
  VString m_responseContent;
};

#endif
