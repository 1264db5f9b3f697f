// The register engine: one registration state per public identity over the register manager,
// the start and stop of the SIP stack and request managers registration needs, and the
// register manager's hook, passed on to one state listener (the register engine provider).
// Made by IRegisterEngineFactory and owned by the IMS engine; IMS thread.
#ifndef REGISTERENGINE_IREGISTERENGINE_H
#define REGISTERENGINE_IREGISTERENGINE_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "RegisterApi/IRegisterManager.h"
#include "RegisterApi/VRegConfig.h"
#include "RegisterEngine/IRegInfoProcessor.h"
#include "SipApi/INameAddress.h"
#include "SipApi/QSipStackConfig.h"

class INameAddress;
class ISipHeaders;
class ISipRequest;
class ISipResponse;
class ISubscriber;

enum RegisterEngineState : int {
  RES_NOT_REGISTERED = 1,
  RES_REGISTER_SENT = 2,
  RES_REGISTERING = 3,
  RES_REGISTERED = 4,
  RES_ADDING = 5,
  RES_ADD_SENT = 6,
  RES_REFRESH_SENT = 7,
  RES_REFRESHING = 8,
  RES_UNREGISTER_SENT = 9,
  RES_UNREGISTERING = 10,
};

enum RegRequestEvent : int {
  RRE_REGISTER = 0,
  RRE_REGISTER_FAILED = 1,
  RRE_ADD_REGISTER = 2,
  RRE_ADD_REGISTER_FAILED = 3,
  RRE_REFRESH = 4,
  RRE_REFRESH_FAILED = 5,
  RRE_UNREGISTER = 6,
  RRE_UNREGISTER_FAILED = 7,
};

// Results of the registration commands besides 0 and -1.
enum : int {
  RE_ERR_REGISTER_BUSY = -11301,
  RE_ERR_BAD_STATE = -11302,
  RE_ERR_REGISTER_REFUSED = -11303,
};

class IRegisterStateListener : public VListener {
 public:
  virtual void OnRegisterStateChanged(const char* identity, RegRequestEvent event,
                                      RegisterEngineState oldState, RegisterEngineState newState,
                                      const Vector<VString>& contacts, ISipHeaders* headers,
                                      int statusCode, RegError error) = 0;
  virtual void OnFetchBindings(const Vector<VString>& contacts) = 0;
  virtual void OnFetchBindingsError(int statusCode) = 0;
  // False: the request is not sent.
  virtual bool OnSendRequest(const char* identity, RegType type, ISipRequest* request,
                             ISipResponse* response) = 0;
  // False: the listener has taken the response.
  virtual bool OnReceiveResponse(RegType type, ISipRequest* request, ISipResponse* response) = 0;
  // False: the reg-event SUBSCRIBE is not sent.
  virtual bool OnSendRegInfoSubscribe(ISubscriber* subscriber) = 0;
};

class IRegisterEngineStartListener : public VListener {
 public:
  virtual void OnStarted() = 0;
  virtual void OnStartError() = 0;
  virtual void OnStackError(int code) = 0;
};

class IRegisterEngine : public IRef {
 public:
  virtual bool Init(const char* fileName) = 0;
  virtual bool Uninit() = 0;
  virtual bool Start(QSipStackConfig* stackConfig, VRegConfig* regConfig, bool manageSipStack) = 0;
  virtual bool SetOutboundProxy(VString uri) = 0;
  virtual bool Stop() = 0;
  // 0 not started, 1 starting, 2 started.
  virtual int GetRegisterEngineStartState() = 0;
  virtual int Register(bool unused) = 0;
  virtual int RegisterForce() = 0;
  virtual int AddRegister(const char* identity) = 0;
  virtual int Unregister() = 0;
  virtual int Unregister(const char* identity) = 0;
  virtual bool Refresh(const char* identity) = 0;
  virtual void PauseRefresh(const char* identity) = 0;
  virtual bool ResumeRefresh(const char* identity) = 0;
  // Appends the contacts, newline-separated; their number.
  virtual unsigned int GetContacts(VString& text) = 0;
  virtual bool SetRegisterStateListener(IRegisterStateListener* listener) = 0;
  virtual bool SetRegisterEngineStartListener(IRegisterEngineStartListener* listener) = 0;
  virtual bool SetRegInfoListener(IRegInfoListener* listener) = 0;
  virtual bool LoadRegConfg(VRegConfig* config) = 0;
  virtual bool LoadSipStackConfig(QSipStackConfig* config, VString localIp) = 0;
  virtual bool SetConfigFilePath(const char* path) = 0;
  virtual bool SetConfigFileName(const char* name) = 0;
  virtual bool SetConfigValue(const char* section, const char* key, const char* value) = 0;
  virtual bool GetConfigValue(const char* section, const char* key, char* value, int length) = 0;
  virtual bool GetConfigValue(const char* section, const char* key, VString& value) = 0;
  virtual bool SetAutoSave(bool on) = 0;
  virtual bool SaveConfig() = 0;
  virtual RegisterEngineState GetRegisterState(const char* identity) = 0;
  virtual RegError GetRegisterError(const char* identity) = 0;
  virtual int GetNextRefreshInterval(const char* identity) = 0;
  virtual void SetRegConfig(VRegConfig* config) = 0;
  virtual VRegConfig* GetRegConfig() = 0;
  virtual QSipStackConfig* GetSipStackConfig() = 0;
  virtual void SetRegisterStateForce(const char* identity, RegRequestEvent event,
                                     RegisterEngineState state) = 0;
  virtual int GetSipStackStartError() = 0;
  virtual bool GetAssociatedUris(const char* identity, Vector<VRefPtr<INameAddress> >& uris) = 0;
};

#endif
