// The one IRegisterManager. Lives for the process (register factory's static); everything runs
// on the thread that pumps the stack. Only the listener list is locked.
#ifndef REGISTERAPI_REGISTERMANAGER_H
#define REGISTERAPI_REGISTERMANAGER_H

#include <stdint.h>

#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContactList.h"
#include "ListenerIds.h"
#include "RegInfoWatcher.h"
#include "RegisterApi/IRegisterManager.h"
#include "RegisterApi/IStunNatRefreshListener.h"
#include "SipApi/INameAddress.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipTcpListeners.h"
#include "SipApi/ISipUsages.h"
#include "SipApi/QSipStackConfig.h"
#include "StunNatRefresher.h"

class IAuthInfo;
class ISipVia;
class SipStackManager;

class RegisterManager : public IRegisterManager,
                        public IOutDialogResponseListener,
                        public IVTimerListener,
                        public ISipTcpCloseListener,
                        public IStunNatRefreshListener {
 public:
  struct RegistrationSet {
    VString puid;
    VString publicUriParams;
    VString displayName;
    VString fromValue;
    uint32_t expires = 0;
    VRefPtr<ISipRequest> lastRequest;
    RegType regType = RT_UNDEFINED;
    bool waitingResponse = false;
    int32_t lastStatusCode = 0;
    bool _refreshingPause = false;
    VRefPtr<IVTimer> refreshTimer;
    Vector<VRefPtr<INameAddress> > associatedUris;
    bool keepOnError = false;
    // The peer of the TCP or TLS connection the last final response came over: the flow the
    // bindings live on (RFC 5626 4.5). Empty over UDP.
    VString flowHost;
    uint16_t flowPort = 0;
  };

  RegisterManager();
  ~RegisterManager() override;
  RegisterManager(const RegisterManager&) = delete;
  RegisterManager& operator=(const RegisterManager&) = delete;

  // IRegisterManager
  VRegConfig* GetConfig() override { return &_regConfig; }
  bool Start() override;
  bool Stop() override;
  bool Register(VRegConfig* config, bool force, bool keepOnError) override;
  bool RegisterUsingAkaRes(const char* res, int resLength, ISipRequest* request,
                           ISipResponse* response) override;
  bool SendAuts(VRegConfig* config, ISipRequest* request, ISipResponse* response) override;
  int AddRegister(const char* puid) override;
  bool Unregister() override;
  bool Unregister(const char* puid) override;
  bool UnregisterAll() override { return true; }
  bool FetchAllBindings() override;
  bool Cancel() override;
  bool GetBindings(Vector<VString>& bindings) const override;
  bool GetPAssociatedUri(const char* puid, Vector<VRefPtr<INameAddress> >& uris) override;
  bool Refresh(const char* puid) override;
  bool RefreshAll() override;
  int SetRefreshTimer(const char* puid, unsigned int expires) override;
  void SetRegisterRetryTimes(Vector<int> intervals, Vector<int> noRetryCodes) override;
  void PauseRefresh(const char* puid) override;
  bool ResumeRefresh(const char* puid) override;
  bool StopRefresh(const char* puid) override;
  bool IsRefreshPaused(const char* puid) override;
  bool AddListener(IRegisterListener* listener) override;
  bool RemoveListener(IRegisterListener* listener) override;
  void SetMediaFeatures(const char* features) override { _mediaFeatures = features ? features : ""; }
  void SetAdditionalContactParam(const char* param) override {
    _additionalContactParam = param ? param : "";
  }
  const char* GetContactUri() const override { return _contactUri.GetConstData(); }
  const char* GetAdditionalContactParam() const override {
    return _additionalContactParam.GetConstData();
  }
  bool GetContactNameAddress(VString& value) override;
  void SetContent(const char* type, const char* subtype, const char* body) override;
  void GetContent(VString& type, VString& subtype, VString& body) const override;
  void GetRportAndReceived(VString& rport, VString& received) override;
  bool StartRegInfo() override;
  bool ResubscribeRegInfo() override;
  bool StopRegInfo() override;
  bool AddRegInfoListener(IRegInfoWatcherListener* listener) override;
  bool RemoveRegInfoListener(IRegInfoWatcherListener* listener) override;
  void SetAkaModule(IAkaModule* module) override;
  IAkaModule* GetAkaModule() const override;
  void SetRegModule(IRegModule* module) override;
  IRegModule* GetRegModule() const override;
  void FireOnUnregister(VString puid, RegError error) override;
  bool HasRegistration(const char* puid) override { return puid && FindRegistrationSet(puid); }

  // Listener operations
  int OnTimer(IVTimer* timer) override;
  void OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* context) override;
  void OnTcpChannelClosed(unsigned int channel) override;
  void OnTcpChannelClosedFrom(unsigned int channel, IVSockAddr* peer) override;
  void OnStunNatRefreshResult(StunNatRefreshResult result) override;

  // The three listener bases each carry an identifier of their own.
  uint64_t ResponseListenerId() const { return IOutDialogResponseListener::GetID(); }

  static const char* GetRegTypeStr(int type);
  static bool IsUnregister(RegType type) {
    return type == RT_UNREGISTER || type == RT_UNREGISTER_ALL;
  }

  // Records and configuration
  RegistrationSet* FindRegistrationSet(const char* puid);
  RegistrationSet* FindRegistrationSet(ISipRequest* request);
  RegistrationSet* FindRegistrationSet(IVTimer* timer);
  void RemoveRegistrationSet(const char* puid);
  bool ChangeRegConfig(VRegConfig* config);
  bool Init();
  void DumpRegCfg(VRegConfig* config);
  uint32_t RecordCount() const { return _registrationSets.Size(); }
  RegistrationSet* RecordAt(uint32_t index) {
    return index < _registrationSets.Size() ? &_registrationSets[index] : nullptr;
  }

  // Requests
  bool DoRequest(RegType type, RegistrationSet& set, ISipRequest* previous,
                 ISipResponse* response);
  bool CreateRequest(RegType type, RegistrationSet& set, ISipRequest* previous,
                     ISipResponse* response, ISipRequest** out);
  bool SendRequest(RegType type, RegistrationSet* set, ISipRequest* request,
                   ISipResponse* response);
  bool MakeContactHeader(RegType type, ISipRequest* request, RegistrationSet& set);
  void SetHeaderVariables(ISipResponse* response);
  bool GetUserName(VString& out);
  static bool GetUserinfoHostport(const VString& text, VString& out);

  // Responses
  bool OnReceive200(ISipRequest* request, ISipResponse* response);
  bool CheckReceivedContact(ISipRequest* request, ISipResponse* response, bool* isMatch,
                            unsigned long* expires);
  bool IsWildcard(ISipResponse* response, bool* wildcard);
  bool SplitContactHeader(ISipResponse* response);
  bool ParseContactHeader(const VString& text, VRefPtr<ISipContactList>& list);
  static bool SplitByComma(const VString& text, Vector<VString>& out);
  void ClearBindings();
  void GetServiceRoute(ISipResponse* response);
  bool ParsePAssociatedUri(RegistrationSet* set, ISipResponse* response);
  int GetExpires(ISipResponse* response) const;
  void FireError(VString puid, RegType type, int statusCode, RegError error,
                 ISipHeaders* headers);

  // Refresh and retry
  static int GetRetryAfterValue(ISipHeaders* headers);
  void SetRegisterRetryTimer(int statusCode, ISipHeaders* headers);
  // The retry of an added identity whose refresh (or whose retry) failed: the same policy as
  // the default identity's, on a timer and a position of its own.
  void SetAddedRetryTimer(const VString& puid, int statusCode, ISipHeaders* headers);
  bool HasAddedRetry(const VString& puid) const { return FindAddedRetry(puid) >= 0; }
  void OnReceive423(ISipRequest* request, ISipResponse* response);
  void OnTimeoutResponse(ISipRequest* request, ISipResponse* response);
  void OnReceive305(ISipRequest*, ISipResponse*) {}
  void OnReceive420(ISipRequest*, ISipResponse*) {}
  const Vector<int>& RetryIntervals() const { return _retryIntervals; }
  const Vector<int>& NoRetryCodes() const { return _noRetryCodes; }
  int32_t RetryIndex() const { return _retryIndex; }
  IVTimer* RetryTimer() { return _retryTimer.Get(); }

  // Authentication and security agreement
  void OnReceive401(ISipRequest* request, ISipResponse* response);
  void SendAuthorizedRegister(ISipRequest* request, ISipResponse* response);
  // The realm of the challenge we would answer into realm (empty when none can be); true when
  // it says stale=true (RFC 2617 3.2.1): our answer was right, its nonce had only gone stale.
  bool ReadChallenge(ISipResponse* response, int status, VString& realm);
  // The answers to other challengers that previous carried go on in request, which answers
  // one more (RFC 3261 22.3: a proxy's and the registrar's realms both answered), each
  // computed anew for request with its nonce counted up (RFC 2617 3.2.2), never copied.
  void CarryCredentials(ISipRequest* previous, ISipRequest* request);
  // Before a new challenge replaces the default context: the newest challenge answered, to
  // be answered again on later requests.
  void KeepAnsweredChallenge();
  // After an answer from the default context: a copy of its challenge and nonce count as the
  // registration's newest, answered in the header kind www says.
  void KeepNewest(IAuthInfo* auth, bool www);
  // The default context still holds the registration's newest answer: no other request's
  // challenge went into it since, nor was it cleared.
  bool HoldsNewest(IAuthInfo* auth) const;
  bool DelegateAuthToAkaModule(ISipRequest* request, ISipResponse* response);
  bool AddAuthorization(ISipResponse* response, ISipRequest* request, RegistrationSet* record);
  bool NeedInitailAuthorization() const { return _regConfig.initialAuth; }
  bool AddInitialAuthorization(ISipRequest* request);
  void ApplySecAgreeForRequest(RegType type, ISipRequest* request);
  void ApplySecAgreeForResponse(ISipResponse* response);
  static void AddOptionToSupportedHeader(ISipRequest* request, VString option);
  static void AddOptionToRequireHeader(ISipRequest* request, VString option);
  static void AddOptionToProxyRequireHeader(ISipRequest* request, VString option);
  void SetOpcAndK(VString& first, VString& second);

  // NAT
  int CheckViaForNAT(ISipResponse* response);
  void StartNatKeepAlive(ISipResponse* response);
  StunNatRefresher& NatRefresher() { return _natRefresher; }

  // Events
  void FireOnRegister(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                      int refreshInterval);
  void FireOnRegisterError(VString puid, int statusCode, RegError error, ISipHeaders* headers);
  void FireOnAddRegistering(VString puid);
  void FireOnAddRegister(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                         int refreshInterval);
  void FireOnAddRegisterError(VString puid, int statusCode, RegError error,
                              ISipHeaders* headers);
  void FireOnUnregisterError(VString puid, int statusCode, RegError error, ISipHeaders* headers);
  void FireOnRefreshing(VString puid);
  void FireOnRefresh(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                     int refreshInterval);
  void FireOnRefreshError(VString puid, int statusCode, RegError error, ISipHeaders* headers);
  void FireOnFetchBindings(Vector<VString>& bindings);
  void FireOnFetchBindingsError(int error);

  RegInfoWatcher* Watcher() { return _regInfoWatcher.Get(); }

 private:
  bool PreCreate();
  // An added identity waiting for a new registration after a failure.
  struct AddedRetry {
    VString puid;
    int32_t index = 0;
    VRefPtr<IVTimer> timer;
  };

  // A record for the default identity as Register and the retry make it, put at index 0.
  void MakeDefaultRecord(bool keepOnError);
  bool IsDefaultRecord(const RegistrationSet* set) const {
    return set && set->puid.Compare(_defaultPuid) == 0;
  }
  // Arms timer for the policy's next wait, index being the position in the intervals; false
  // when the policy gives none (a never-retried code, no intervals).
  bool ArmRetry(int statusCode, ISipHeaders* headers, int32_t& index, VRefPtr<IVTimer>& timer);
  int FindAddedRetry(const VString& puid) const;
  // The added identity registers anew; false when the timer is none of the added retries'.
  bool OnAddedRetryTimer(IVTimer* timer);
  void DropAddedRetry(const VString& puid);
  void DropAddedRetries();
  // Every identity present now reported unregistered with error.
  void UnregisterEveryone(RegError error);
  // The listeners resolved now, in order of addition; gone ones logged.
  template <class Call>
  void Dispatch(Call call) {
    _listenerGUID.Fire(call);
  }
  // The response's first Via parsed; null (logged) when it cannot be.
  VRefPtr<ISipVia> ParseFirstVia(ISipResponse* response);
  // The body the digest covers: ours for qop auth-int, else none.
  VString DigestBody(IAuthInfo* auth) const;
  // MakeAuthorization for request with the user name, client nonce and that body.
  bool MakeAnswer(IAuthInfo* auth, ISipRequest* request, const VString& password,
                  bool passwordIsReady);
  // SetHeaderVariables, then a REGISTER of record 0's type answering response.
  bool AnswerForRecord0(ISipRequest* request, ISipResponse* response);

  VString _callId;
  uint32_t _cseq = 1;
  VString _contactUri;
  VString _mediaFeatures;
  VString _additionalContactParam;
  VString _contentBody;
  VString _contentType;
  VString _contentSubtype;
  VRefPtr<IVSockAddr> _localAddr;
  VRefPtr<IVSockAddr> _viaPublicAddr;
  VRefPtr<ISipContactList> _bindings;
  Vector<VString> _bindingTexts;
  VRefPtr<IVTimer> _retryTimer;
  VRefPtr<RegInfoWatcher> _regInfoWatcher;
  VString _defaultPuid;
  ListenerIds<IRegisterListener> _listenerGUID;
  IVConfig* _iniConfig = nullptr;
  SipStackManager* _sipStackMgr = nullptr;
  bool _authSent = false;
  // The challenges ("status realm") answered since the last request that answered none: each
  // challenger is answered once (RFC 3261 22.3), a few of them at most.
  Vector<VString> _answeredChallenges;
  // A stale challenge after our answer has been answered again: the next one is not.
  bool _staleAnswered = false;
  int32_t _challengeCode = 401;
  uint64_t _akaModule = 0;
  uint64_t _regModule = 0;
  IKorvaneFactory* _korvaneFactory = nullptr;
  VRefPtr<INameAddress> _toParser;
  VRegConfig _regConfig;
  QSipStackConfig* _stackConfig = nullptr;
  bool _recvAuthenticate = false;
  bool _passwordIsResponse = false;
  // The challenges answered before the newest one, one for each header kind and realm (a
  // proxy and the registrar may share a realm, never a nonce), each with its own nonce count
  // and the password it was answered with.
  struct CarriedChallenge {
    VString realm;
    // From WWW-Authenticate, answered in Authorization; else Proxy-Authenticate's.
    bool www = false;
    VRefPtr<IAuthInfo> auth;
    VString password;
    bool passwordIsResponse = false;
  };
  Vector<CarriedChallenge> _carried;
  // The registration's newest challenge, kept apart from the default context, which other
  // requests share (a MESSAGE's 407 is decoded into it), and the response that context last
  // computed for it.
  CarriedChallenge _newest;
  VString _newestResponse;
  Vector<int> _retryIntervals;
  Vector<int> _noRetryCodes;
  int32_t _retryIndex = 0;
  VString _securityServer;
  Vector<RegistrationSet> _registrationSets;
  Vector<AddedRetry> _addedRetries;
  StunNatRefresher _natRefresher;
  bool _refreshAllActive = false;
  int32_t _refreshAllIndex = 0;
  VRefPtr<IVTimer> _refreshAllTimer;
};

#endif
