// The register engine over the register manager.
#ifndef REGISTERENGINE_REGISTERENGINE_H
#define REGISTERENGINE_REGISTERENGINE_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRefPtr.h"
#include "RegisterApi/IRegisterListener.h"
#include "RegisterApi/IRegisterManager.h"
#include "RegisterEngine/IRegInfoProcessor.h"
#include "RegisterEngine/IRegisterEngine.h"
#include "SipApi/ISipStackManager.h"

class RegisterEngine : public IRegisterEngine,
                       public IRegisterListener,
                       public ISipStackStateListener,
                       public IVTimerListener,
                       public IRegInfoStateListener,
                       public IRegModule {
 public:
  struct RegisterStateSet {
    VString identity;
    RegisterEngineState state = RES_NOT_REGISTERED;
    RegError error = RE_NONE;
    int nextRefreshInterval = 0;
    Vector<VRefPtr<INameAddress> > associatedUris;
  };

  RegisterEngine() = default;
  ~RegisterEngine() override;

  bool PreCreate();

  // IRegisterEngine
  bool Init(const char* fileName) override;
  bool Uninit() override;
  bool Start(QSipStackConfig* stackConfig, VRegConfig* regConfig, bool manageSipStack) override;
  bool SetOutboundProxy(VString uri) override;
  bool Stop() override;
  int GetRegisterEngineStartState() override { return _startState; }
  int Register(bool unused) override;
  int RegisterForce() override;
  int AddRegister(const char* identity) override;
  int Unregister() override { return Unregister(nullptr); }
  int Unregister(const char* identity) override;
  bool Refresh(const char* identity) override;
  void PauseRefresh(const char* identity) override;
  bool ResumeRefresh(const char* identity) override;
  unsigned int GetContacts(VString& text) override;
  bool SetRegisterStateListener(IRegisterStateListener* listener) override;
  bool SetRegisterEngineStartListener(IRegisterEngineStartListener* listener) override;
  bool SetRegInfoListener(IRegInfoListener* listener) override;
  bool LoadRegConfg(VRegConfig* config) override;
  bool LoadSipStackConfig(QSipStackConfig* config, VString localIp) override;
  bool SetConfigFilePath(const char* path) override;
  bool SetConfigFileName(const char* name) override;
  bool SetConfigValue(const char* section, const char* key, const char* value) override;
  bool GetConfigValue(const char* section, const char* key, char* value, int length) override;
  bool GetConfigValue(const char* section, const char* key, VString& value) override;
  bool SetAutoSave(bool on) override;
  bool SaveConfig() override;
  RegisterEngineState GetRegisterState(const char* identity) override;
  RegError GetRegisterError(const char* identity) override;
  int GetNextRefreshInterval(const char* identity) override;
  void SetRegConfig(VRegConfig* config) override;
  VRegConfig* GetRegConfig() override { return &_regConfig; }
  QSipStackConfig* GetSipStackConfig() override { return &_stackConfig; }
  void SetRegisterStateForce(const char* identity, RegRequestEvent event,
                             RegisterEngineState state) override;
  int GetSipStackStartError() override { return _startError; }
  bool GetAssociatedUris(const char* identity, Vector<VRefPtr<INameAddress> >& uris) override;

  // IRegisterListener
  void OnRegister(VString identity, const Vector<VString>& contacts, ISipHeaders* headers,
                  int interval) override;
  void OnRegisterError(VString identity, int status, RegError error, ISipHeaders* headers) override;
  void OnAddRegistering(VString identity) override;
  void OnAddRegister(VString identity, const Vector<VString>& contacts, ISipHeaders* headers,
                     int interval) override;
  void OnAddRegisterError(VString identity, int status, RegError error,
                          ISipHeaders* headers) override;
  void OnUnregister(VString identity, RegError error) override;
  void OnUnregisterError(VString identity, int status, RegError error,
                         ISipHeaders* headers) override;
  void OnRefreshing(VString identity) override;
  void OnRefresh(VString identity, const Vector<VString>& contacts, ISipHeaders* headers,
                 int interval) override;
  void OnRefreshError(VString identity, int status, RegError error, ISipHeaders* headers) override;
  void OnFetchBindings(const Vector<VString>& contacts) override;
  void OnFetchBindingsError(int status) override;

  virtual void OnStarted();
  virtual void OnStartError();
  void OnStackError(int code) override;
  int OnTimer(IVTimer* timer) override;
  void OnRefreshEvent(unsigned int expires) override;
  void OnProbationEvent(unsigned int retryAfter) override;
  bool OnSendRequest(const char* identity, RegType type, ISipRequest* request,
                     ISipResponse* response) override;
  bool OnReceiveResponse(RegType type, ISipRequest* request, ISipResponse* response) override;
  bool OnSendRegInfoSubscribe(ISubscriber* subscriber) override;

 private:
  bool StartSipStack();
  void StopSipStack();
  bool StartStack();
  void SetRegisterState(const char* identity, RegRequestEvent event, RegisterEngineState newState,
                        ISipHeaders* headers = nullptr, int status = -1, RegError error = RE_NONE);
  void FireOnRegisterStateChanged(const char* identity, RegRequestEvent event,
                                  RegisterEngineState oldState, RegisterEngineState newState,
                                  ISipHeaders* headers, int status, RegError error);
  // Index into _records, -1 for none.
  int FindRegisterStateSet(const char* identity);
  static bool SameUri(INameAddress* uri, const char* identity);
  IRegisterStateListener* StateListener();
  IRegisterEngineStartListener* StartListener();
  RegisterEngineState DefaultState() const;
  int RegisterNow();
  int ReadConfigText(const char* section, const char* key, VString& out);
  void ReadConfigInt(const char* section, const char* key, int* out);
  void ReadConfigBool(const char* section, const char* key, bool* out);
  void ReadConfigUnsigned(const char* section, const char* key, unsigned int* out);
  void ReadConfigUnsignedLong(const char* section, const char* key, unsigned long* out);
  bool ApplyLogger(const char* key, const char* value);
  bool ApplyLogFilter(const char* value);

  bool _unregisterAfterRefresh = false;
  QSipStackConfig _stackConfig;
  VRegConfig _regConfig;
  Vector<VString> _contacts;
  VRefPtr<IRegInfoProcessor> _regInfoProcessor;
  VRefPtr<IVTimer> _probationTimer;
  uint64_t _stateListener = 0;
  uint64_t _startListener = 0;
  VString _contactSeparator;
  int _startState = 0;
  bool _manageSipStack = true;
  int _startError = 0;
  Vector<RegisterStateSet> _records;
};

#endif
