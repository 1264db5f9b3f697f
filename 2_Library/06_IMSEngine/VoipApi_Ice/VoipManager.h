// The one call manager: hooks the engine into the INVITE usage and the out-of-dialog REFER
// receiver, tells the session listener about incoming calls, keeps the registry of live calls
// and the media configuration per call type. Reached through the factory; IMS thread.
#ifndef VOIPAPI_VOIPMANAGER_H
#define VOIPAPI_VOIPMANAGER_H

#include <stdint.h>

#include "BaseApi/IVConfig.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "VoipApi/IVoipFactory.h"

class VoipManager : public IVoipManager,
                    public IInviteSessionListener,
                    public IRefererListener,
                    public IVoipStatusListener,
                    public IVoipNegotiationListener {
 public:
  struct SessionListener {
    uint64_t id;
    void* userData;
  };

  VoipManager();
  ~VoipManager() override;

  // The manager of the factory.
  static VoipManager* Get();

  bool Start() override;
  void Stop() override;
  bool IsStarted() override;
  void SetDefalutExpireTime(unsigned int seconds) override;
  unsigned int GetDefalutExpireTime() override;
  void SetVoipSessionListener(IVoipSessionListener* listener, void* userData) override;
  void SetAcceptContactFilter(VString filter) override;
  bool SetMediaInfo(_VoipMediaInfo* info) override;
  bool SetExtraMediaInfo(_VoipExtraMediaInfo* info) override;
  void SetAudioPTime(int ms) override;
  _VoipMediaInfo* GetMediaInfo(int type) override;
  _VoipExtraMediaInfo* GetExtraMediaInfo(int type) override;
  bool ApplyMediaInfo(int type) override;
  void SetVoipMediaFeatureParam(VString param) override;
  VString GetVoipMediaFeatureParam() override;
  void AddVoipSessionListener(IVoipSessionListener* listener, void* userData) override;
  void RemoveVoipSessionListener(IVoipSessionListener* listener) override;
  bool SetMediaInfoFromConfigH263(bool otm) override;
  bool SetMediaInfoFromConfigCodec(ISDPNegotiator* negotiator, bool otm) override;

  int OnSessionIncoming(IInviteSession* session, ISipRequest* invite, void* userData) override;
  bool TakesNewSessions() override;
  bool OnReceiveRefer(IReferer* referer, ISipHeaders* headers, ISipContents* contents) override;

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
  void OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                         bool fromAnswer, void* userData) override;

  int CreateByIncomming(IInviteSession* session, ISipRequest* invite, IVoipSession** call);
  void RegisterSession(IVoipSession* session);
  void DeregisterSession(IVoipSession* session);
  int FindSession(IVoipSession* session);
  IVoipSession* FindSession(VString callId, VString toTag, VString fromTag);
  // Incoming calls not answered yet, of the user's own network or of strangers.
  int RingingCalls(bool ownNetwork);
  // A start line for each ring row of VoIP that cannot be used.
  void CheckRingSettings();
  // Whether one more call would find its media ports.
  bool PortsLeftForACall();
  // Defaults of VoIP/IncomingCallRingTime (s) and VoIP/IncomingCallsRinging.
  static const int kRingSeconds = 120;
  static const int kRingingCalls = 8;

  // Media configuration helpers.
  bool EncodeMediaInfo(VString& out, _VoipMediaInfo* info);
  bool DecodeMediaInfo(VString text, _VoipMediaInfo* info);
  bool TrimWithSlash(VString& text, int* value);
  static const char* GetMediaInfoConfigKey(int type);
  void DeleteMediaInfoCodec(_VoipMediaInfo* info);
  bool SetMediaInfoFromConfig();
  bool SetMediaInfoFromConfigPtime(IVConfig* config);
  bool SetMediaInfoFromConfigCodec(IVConfig* config);
  bool SetMediaInfoFromConfigH263(IVConfig* config);

  uint32_t GetSessionCount() const { return _sessions.Size(); }
  bool IsFilterActive() const { return _filterActive; }
  VString GetAcceptContactFilter() const { return _acceptContactFilter; }
  uint32_t GetSessionListenerCount() const { return _sessionListeners.Size(); }
  const SessionListener* GetSessionListenerAt(uint32_t i) const { return &_sessionListeners[i]; }
  IVoipSession* GetReplacedSession() { return _replacedSession.Get(); }
  uint64_t GetVoipSessionListenerId() const { return _sessionListenerId; }
  void* GetVoipSessionListenerData() const { return _sessionListenerData; }

 private:
  // The application's listener for new calls; null when none is set or it has gone.
  IVoipSessionListener* VoipListener();
  void LogNullSession(IVoipSession* session, const char* name, const char* callback);

  bool _started;
  uint32_t _defaultExpireTime;
  uint64_t _sessionListenerId;
  void* _sessionListenerData;
  bool _filterActive;  // SetAcceptContactFilter only: no INVITE sets it
  VString _acceptContactFilter;
  Vector<_VoipMediaInfo> _mediaInfos;
  _VoipExtraMediaInfo _extra_media_infos;
  Vector<VRefPtr<IVoipSession> > _sessions;
  VRefPtr<IVoipSession> _replacedSession;
  VString _mediaFeatureParam;
  Vector<SessionListener> _sessionListeners;
};

#endif
