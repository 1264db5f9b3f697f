// The VoIP call engine: one call manager (hooked into the INVITE usage and the REFER receiver)
// and one call object per voice or video call. IVoipFactory::GetVoipFactory() hands both out;
// everything here runs on the thread that pumps the IMS side, and listeners are kept by their
// identifier, so one that is gone is skipped.
#ifndef VOIPAPI_IVOIPFACTORY_H
#define VOIPAPI_IVOIPFACTORY_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/IVParam.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "SdpApi/ISdp.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"
#include "SipApi/IInviteSession.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipUsages.h"

class IVoipSession;
class IResourceLists;
class IReferHandler;

// Media configuration of one call type (low four bits: 1 audio, 2 video, 4 both; bits 4-7
// equal to 0x20: the conference variant).
struct _VoipMediaInfo {
  uint32_t type;
  int32_t* codec_index;  // codec bits of the negotiator factory, in priority order
  int32_t codec_size;
  uint16_t min_port;
  uint16_t max_port;
  int32_t dtmf;
  bool srtp;
};

// One user of a conference-info document: display text, entity URI, endpoint status.
struct _VoipConfParticipantInfo {
  VString display;
  VString entity;
  VString status;
};

// The conference state of the last conference-info document of a call.
struct _VoipConferenceInfo {
  VString entity;
  VString state;
  VString xmlText;  // the whole NOTIFY body
  int32_t version = -1;
  Vector<_VoipConfParticipantInfo> participants;
};

// H.263 picture-size priority.
struct _VoipExtraMediaInfo {
  int32_t* codec_index_h263;
  int32_t codec_size_h263;
};

// Told about incoming calls (the engine provider).
class IVoipSessionListener : public VListener {
 public:
  virtual void OnVoipSessionIncoming(IVoipSession* session, ISipRequest* invite,
                                     void* userData) = 0;
  virtual void OnVoipSessionAutoRejected(IVoipSession* session, ISipRequest* invite,
                                         int code) = 0;
};

// What happens to one call; userData is the one given with SetStatusListener.
class IVoipStatusListener : public VListener {
 public:
  virtual void OnInitialOfferCreated(int callType, IVoipSession* session, ISdp* offer) = 0;
  virtual void OnProvisionalResponse(IVoipSession* session, int code, void* userData,
                                     VString earlyBody) = 0;
  virtual void OnDeny(IVoipSession* session, int code, void* userData) = 0;
  virtual void OnCanceled(IVoipSession* session, void* userData) = 0;
  virtual void OnConnected(IVoipSession* session, void* userData) = 0;
  virtual void OnDisconnected(IVoipSession* session, void* userData) = 0;
  virtual void OnRefreshed(IVoipSession* session, void* userData) = 0;
  virtual void OnRefreshError(IVoipSession* session, void* userData) = 0;
  // kind 0/1 own hold answered/failed, 2/3 own resume answered/failed, 4/5 peer held/resumed.
  virtual void OnHoldEvent(IVoipSession* session, int kind, unsigned long code,
                           void* userData) = 0;
  virtual void OnCallTypeChangingIncoming(IVoipSession* session, int callType,
                                          void* userData) = 0;
  virtual void OnCallTypeChangingCanceled(IVoipSession* session, void* userData) = 0;
  virtual void OnCallTypeChangingError(IVoipSession* session, unsigned long code,
                                       void* userData) = 0;
  virtual void OnCallTypeChanged(IVoipSession* session, int callType, void* userData) = 0;
  // kind 2 INVITE failed, 3 unusable answer, 4 ACK not sent, 5 ACK never came, 6 re-send failed.
  virtual void OnError(IVoipSession* session, int kind, unsigned long code, void* userData) = 0;
  virtual void OnClosed(IVoipSession* session, void* userData) = 0;
  // result 0/1 a DTMF INFO answered 2xx/failed, 2/3 a hook flash; code its final status.
  virtual void OnInfoResponse(IVoipSession* session, int result, int code, void* userData) = 0;
  virtual void OnSessionRedirected(IVoipSession* session, unsigned long code,
                                   void* userData) = 0;
  virtual void OnSessionReplaced(IVoipSession* oldSession, IVoipSession* newSession,
                                 ISipHeaders* headers) = 0;
};

// Each completed negotiation: changed (the media differ from the last ones) and fromAnswer
// (taken from the peer's answer in the INVITE transactions).
class IVoipNegotiationListener : public VListener {
 public:
  virtual void OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                                 bool fromAnswer, void* userData) = 0;
};

// In-dialog requests the call engine does not answer itself.
class IVoipRequestListener : public VListener {
 public:
  // True when the listener answered the request (through IVoipSession::SendResponse).
  virtual bool OnReceiveRequest(IVoipSession* session, ISipRequest* request, void* userData) = 0;
};

class IVoipConferenceInfoListener : public VListener {
 public:
  virtual void OnAddParticipantSuccess(IVoipSession* session) = 0;
  virtual void OnAddParticipantFailed(IVoipSession* session, unsigned long code) = 0;
  virtual void OnConferenceStarted(IVoipSession* session) = 0;
  virtual void OnConferenceStartFailed(IVoipSession* session, unsigned long code) = 0;
  virtual void OnReceiveConferenceInfo(IVoipSession* session,
                                       const _VoipConferenceInfo& info) = 0;
};

class IVoipTransferResultListener : public VListener {
 public:
  virtual void OnCallTransferSuccess(IVoipSession* session) = 0;
  virtual void OnCallTransferError(IVoipSession* session, unsigned long code) = 0;
  virtual void OnReceiveTransferStatus(IVoipSession* session, unsigned long code) = 0;
};

// Responses to requests sent with IVoipSession::SendRequest.
class IVoipResponseListener : public VListener {
 public:
  virtual void OnReceiveResponse(IVoipSession* session, ISipRequest* request,
                                 ISipResponse* response, void* userData) = 0;
};

// Asked by the 491 re-sender to send a hold (isHold non-zero) or resume request again.
class IPendingRequestListener : public VListener {
 public:
  virtual void OnExecutePendingRequest(const char* method, int isHold) = 0;
};

// Results of a REFER sent by the conference REFER handler.
class IReferEventListener : public VListener {
 public:
  virtual void OnReferSuccess(IReferHandler* handler, void* userData) = 0;
  virtual void OnReferFailed(IReferHandler* handler, unsigned long code, void* userData) = 0;
  virtual void OnReceiveRecipientStatus(IReferHandler* handler, VString recipient,
                                        unsigned short code, void* userData) = 0;
};

// One voice or video call.
class IVoipSession : public IRef {
 public:
  // 0 not known yet, 1 caller, 2 callee.
  virtual int GetRole() = 0;
  virtual void SetCaller(VString caller) = 0;
  virtual void SetCallee(VString callee) = 0;
  virtual VString GetCaller() = 0;
  virtual VString GetCallee() = 0;
  virtual bool DialUp(const char* uri, IVParam* param) = 0;
  virtual bool DialUpConference(const char* uri, IVParam* param, VString recipientList) = 0;
  virtual bool Provision(int code, VString alertInfo) = 0;
  virtual bool Provision(int code, ISipContents* body) = 0;
  virtual bool Answer(IVParam* param) = 0;
  virtual bool Deny(int code, VString reason) = 0;
  virtual bool HangUp(bool deregister) = 0;
  virtual bool Hold(int hold, VString method, int offerType) = 0;
  virtual bool SessionRefresh(VString method) = 0;
  virtual bool ChangeCallType(IVParam* param) = 0;
  virtual bool CancelCallTypeChanging() = 0;
  virtual bool AnswerCallTypeChanging(IVParam* param) = 0;
  virtual bool DenyCallTypeChanging(unsigned long code, VString reason) = 0;
  virtual bool AddParticipant(const char* uri) = 0;
  virtual bool SendDtmfInfo(const char* digits) = 0;
  virtual void SetStatusListener(IVoipStatusListener* listener, void* userData) = 0;
  virtual void SetConferenceInfoListener(IVoipConferenceInfoListener* listener) = 0;
  virtual bool StartConferenceInfoSubscribe() = 0;
  virtual bool StopConferenceInfoSubscribe() = 0;
  virtual void AddVoipNegotiationListener(IVoipNegotiationListener* listener) = 0;
  virtual void RemoveNegotiationListener(IVoipNegotiationListener* listener) = 0;
  // "VP_CallType" of the parameters, 0 when absent.
  virtual int GetCallType() = 0;
  // Borrowed; null before the call has parameters.
  virtual IVParam* GetParam() = 0;
  virtual void SetRequestListener(IVoipRequestListener* listener) = 0;
  virtual bool SendRequest(ISipRequest* request, IVoipResponseListener* listener,
                           void* userData) = 0;
  virtual bool SendResponse(ISipRequest* request, unsigned long code, const char* headerName,
                            const char* headerValue, ISipContents* body) = 0;
  virtual bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                            ISipContents* body) = 0;
  virtual bool SendHookFlash() = 0;
  virtual bool BlindTransfer(const char* target, IVoipTransferResultListener* listener) = 0;
  virtual bool ConsultativeTransfer(IVoipSession* other,
                                    IVoipTransferResultListener* listener) = 0;
  virtual bool IsConferenceCall() = 0;
  virtual bool IsCallHold() = 0;
  // Borrowed.
  virtual IResourceLists* GetRecivedRecipientList() = 0;
  // Of the dialog usage; only on a call that has one.
  virtual VString GetRemoteTargetUri() = 0;
  virtual VString GetCallID() = 0;
  virtual VString GetLocalTag() = 0;
  virtual VString GetRemoteTag() = 0;
  virtual void SetCandidateAttribute(bool on) = 0;
  virtual VString GetResponseContent() = 0;
  // Borrowed.
  virtual ISipHeaders* GetRemoteHeaders() = 0;
  // Borrowed; may be null.
  virtual ISDPNegotiator* GetNegotiator() = 0;
  virtual bool DialUpEmergency(const char* uri, IVParam* param, VString contentId,
                               VString locationXml) = 0;
  virtual bool SendAck() = 0;
};

// The one call manager.
class IVoipManager : public IRef {
 public:
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  // Session-timer interval in seconds used when the configuration gives none.
  virtual void SetDefalutExpireTime(unsigned int seconds) = 0;
  virtual unsigned int GetDefalutExpireTime() = 0;
  virtual void SetVoipSessionListener(IVoipSessionListener* listener, void* userData) = 0;
  virtual void SetAcceptContactFilter(VString filter) = 0;
  virtual bool SetMediaInfo(_VoipMediaInfo* info) = 0;
  virtual bool SetExtraMediaInfo(_VoipExtraMediaInfo* info) = 0;
  virtual void SetAudioPTime(int ms) = 0;
  // Owned by the manager; valid until the next record is added.
  virtual _VoipMediaInfo* GetMediaInfo(int type) = 0;
  virtual _VoipExtraMediaInfo* GetExtraMediaInfo(int type) = 0;
  virtual bool ApplyMediaInfo(int type) = 0;
  virtual void SetVoipMediaFeatureParam(VString param) = 0;
  virtual VString GetVoipMediaFeatureParam() = 0;
  virtual void AddVoipSessionListener(IVoipSessionListener* listener, void* userData) = 0;
  virtual void RemoveVoipSessionListener(IVoipSessionListener* listener) = 0;
  virtual bool SetMediaInfoFromConfigH263(bool otm) = 0;
  virtual bool SetMediaInfoFromConfigCodec(ISDPNegotiator* negotiator, bool otm) = 0;
};

class IVoipFactory : public IRef {
 public:
  // The one factory; borrowed.
  static IVoipFactory* GetVoipFactory();

  // Borrowed.
  virtual IVoipManager* GetVoipManager() = 0;
  // A new call with one reference for the caller.
  virtual bool CreateVoipSession(IVoipSession** session) = 0;
};

#endif
