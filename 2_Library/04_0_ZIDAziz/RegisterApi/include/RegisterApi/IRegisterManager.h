// The REGISTER usage of the SIP stack: one registration record per public identity, requests
// through the out-of-dialog layer, challenges, refresh and retry, NAT keep-alive and the
// reg-event subscription. The one instance comes from IRegisterFactory. Stack thread.
#ifndef REGISTERAPI_IREGISTERMANAGER_H
#define REGISTERAPI_IREGISTERMANAGER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "RegisterApi/IRegisterListener.h"
#include "RegisterApi/RegInfo.h"
#include "RegisterApi/VRegConfig.h"

class IAkaModule;
class INameAddress;
class ISipRequest;
class ISipResponse;
class ISubscriber;

enum RegType : int32_t {
  RT_UNDEFINED = 0,
  RT_REGISTER = 1,
  RT_ADD_REGISTER = 2,
  RT_REFRESH = 3,
  RT_UNREGISTER = 4,
  RT_UNREGISTER_ALL = 6,
  RT_FETCH_ALL = 7,
};

// The register engine's hook; held by identifier.
class IRegModule : public VListener {
 public:
  // False: the request is not sent.
  virtual bool OnSendRequest(const char* puid, RegType type, ISipRequest* request,
                             ISipResponse* response) = 0;
  // False: the hook has taken the response.
  virtual bool OnReceiveResponse(RegType type, ISipRequest* request, ISipResponse* response) = 0;
  // False: the reg-event SUBSCRIBE is not sent.
  virtual bool OnSendRegInfoSubscribe(ISubscriber* subscriber) = 0;
};

class IRegisterManager : public IRef {
 public:
  virtual VRegConfig* GetConfig() = 0;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool Register(VRegConfig* config, bool force, bool keepOnError) = 0;
  virtual bool RegisterUsingAkaRes(const char* res, int resLength, ISipRequest* request,
                                   ISipResponse* response) = 0;
  virtual bool SendAuts(VRegConfig* config, ISipRequest* request, ISipResponse* response) = 0;
  // 0 sent, -1003 already registered, -1 not sent.
  virtual int AddRegister(const char* puid) = 0;
  virtual bool Unregister() = 0;
  virtual bool Unregister(const char* puid) = 0;
  virtual bool UnregisterAll() = 0;
  virtual bool FetchAllBindings() = 0;
  virtual bool Cancel() = 0;
  virtual bool GetBindings(Vector<VString>& bindings) const = 0;
  virtual bool GetPAssociatedUri(const char* puid, Vector<VRefPtr<INameAddress> >& uris) = 0;
  virtual bool Refresh(const char* puid) = 0;
  virtual bool RefreshAll() = 0;
  // The period in ms, -1 not armed, 0 unknown identity.
  virtual int SetRefreshTimer(const char* puid, unsigned int expires) = 0;
  virtual void SetRegisterRetryTimes(Vector<int> intervals, Vector<int> noRetryCodes) = 0;
  virtual void PauseRefresh(const char* puid) = 0;
  virtual bool ResumeRefresh(const char* puid) = 0;
  virtual bool StopRefresh(const char* puid) = 0;
  virtual bool IsRefreshPaused(const char* puid) = 0;
  virtual bool AddListener(IRegisterListener* listener) = 0;
  virtual bool RemoveListener(IRegisterListener* listener) = 0;
  virtual void SetMediaFeatures(const char* features) = 0;
  virtual void SetAdditionalContactParam(const char* param) = 0;
  virtual const char* GetContactUri() const = 0;
  virtual const char* GetAdditionalContactParam() const = 0;
  virtual bool GetContactNameAddress(VString& value) = 0;
  virtual void SetContent(const char* type, const char* subtype, const char* body) = 0;
  virtual void GetContent(VString& type, VString& subtype, VString& body) const = 0;
  virtual void GetRportAndReceived(VString& rport, VString& received) = 0;
  virtual bool StartRegInfo() = 0;
  // The running watch subscribes anew for a full state, after the same back-off as any other
  // new subscription of it; one already waiting to be made stands for it.
  virtual bool ResubscribeRegInfo() = 0;
  virtual bool StopRegInfo() = 0;
  virtual bool AddRegInfoListener(IRegInfoWatcherListener* listener) = 0;
  virtual bool RemoveRegInfoListener(IRegInfoWatcherListener* listener) = 0;
  virtual void SetAkaModule(IAkaModule* module) = 0;
  virtual IAkaModule* GetAkaModule() const = 0;
  virtual void SetRegModule(IRegModule* module) = 0;
  virtual IRegModule* GetRegModule() const = 0;
  virtual void FireOnUnregister(VString puid, RegError error) = 0;
  // A record holds puid, as its own identity or one of its P-Associated-URIs.
  virtual bool HasRegistration(const char* puid) = 0;
};

#endif
