// One call record of the engine provider: ties a call identifier to the call engine's call and
// keeps what the service layer asks about it later. Held by value in the provider's call table,
// which copies and moves records; IMS thread.
#ifndef VOIPENGINEPROVIDER_VOIPENGINEPROVIDERSESSION_H
#define VOIPENGINEPROVIDER_VOIPENGINEPROVIDERSESSION_H

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "SdpNegotiatorApi/SdpMediaFormat.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "TovraApi/TsImsApiTypes.h"
#include "VoIPEngineProvider/TsVoipEngineApi.h"
#include "VoipApi/IVoipFactory.h"

class VoipEngineProviderSession {
 public:
  VoipEngineProviderSession();
  VoipEngineProviderSession(const VoipEngineProviderSession& other);
  VoipEngineProviderSession& operator=(const VoipEngineProviderSession& other);
  virtual ~VoipEngineProviderSession();

  int GetCallID() const { return m_callId; }
  void SetCallID(int id) { m_callId = id; }
  int GetCallEvent() const { return m_callEvent; }
  void SetCallEvent(int event) { m_callEvent = event; }
  const VString& GetCaller() const { return m_caller; }
  void SetCaller(const char* caller) { m_caller = caller ? caller : ""; }
  const VString& GetCallee() const { return m_callee; }
  void SetCallee(const char* callee) { m_callee = callee ? callee : ""; }
  int GetRole() const { return m_role; }
  void SetRole(int role) { m_role = role; }
  int GetCallState() const { return m_callState; }
  int GetCallType() const { return m_callType; }
  // The type this call's call-type change asks for, 0 when none is under way.
  int GetPendingCallType() const { return m_pendingCallType; }
  void SetPendingCallType(int type) { m_pendingCallType = type; }
  // 0, 1, 2 or 4; any other type is refused with -19.
  int SetCallType(int type);
  // State 7 arms the validity timer.
  int SetCallState(int state);
  void SetMediaFormat(const SDP_MEDIA_FORMAT* format);
  SDP_MEDIA_FORMAT* GetMediaFormat() { return &m_mediaFormat; }
  void SetRemoteCandidateInfo(VString text);
  void SetLocalCandidateInfo(VString text);
  VString GetRemoteCandidateInfo() const;
  VString GetLocalCandidateInfo() const;
  // The stored texts themselves, for the getters that hand out a pointer.
  const VString& RemoteCandidateText() const { return m_remoteIce; }
  const TS_CALL_CONFERENCE_INFO* GetConferenceInfo() const { return &m_conferenceView; }
  // Keeps a copy and rebuilds the view over it.
  int SetConferenceInfo(const _VoipConferenceInfo& info);

  // Keeps the list and a flat copy of its entries; a null or empty list clears both.
  void SetRecvRecipientInfo(IResourceLists* list);
  int GetRecvRecipientInfoCount() const;
  // Null for an index out of range or without a list.
  const TS_RECIPIENT_INFO* GetRecvRecipientInfo(int index) const;

  IVoipSession* GetSession() const { return m_session.Get(); }
  void SetSession(IVoipSession* session) { m_session = session; }
  IVTimer* GetValidityTimer() const { return m_validityTimer.Get(); }

  int m_audioUsable;
  int m_videoUsable;

 private:
  void CopyFrom(const VoipEngineProviderSession& other);
  void BuildViews();
  void BuildRecipients();

  struct Recipient {
    VString uri;
    int kind;
    int flag;
  };

  VRefPtr<IVoipSession> m_session;
  VRefPtr<IVTimer> m_validityTimer;
  int m_callState;
  int m_callId;
  int m_callType;
  int m_callEvent;
  int m_pendingCallType;
  SDP_MEDIA_FORMAT m_mediaFormat;
  VString m_caller;
  VString m_callee;
  int m_role;
  TS_CALL_CONFERENCE_INFO m_conferenceView;
  _VoipConferenceInfo m_conference;
  VString m_remoteIce;
  VString m_localIce;
  VRefPtr<IResourceLists> m_recvRecipients;
  Vector<Recipient> m_recipientEntries;
  TS_RECIPIENT_INFO* m_recipients;
};

#endif
