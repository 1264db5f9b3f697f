// The register engine provider.
#ifndef REGISTERENGINEPROVIDER_REGISTERENGINEPROVIDER_H
#define REGISTERENGINEPROVIDER_REGISTERENGINEPROVIDER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipContactList.h"
#include "RegisterEngine/IRegisterEngine.h"
#include "RegisterEngineProvider/TsRegisterEngineApi.h"
#include "SipApi/ISipUsages.h"

class RegisterEngineProvider : public TsRegisterEngineApi,
                               public IRegisterStateListener,
                               public IVTimerListener,
                               public IOutDialogRequestListener {
 public:
  struct AssociatedAddress {
    VString displayName;
    VString uri;
  };

  ~RegisterEngineProvider() override;

  void Init() override;
  TS_REG_RETURN SetAdditionalContactParam(const char* param) override;
  TS_REG_RETURN SetRegistrarUri(const char* uri) override;
  TS_REG_RETURN SetRegisterRetryTimes(Vector<int> intervals, Vector<int> exceptCodes) override;
  TS_REG_RETURN InitialRegister() override;
  TS_REG_RETURN InitialEmergencyRegister() override;
  TS_REG_RETURN Deregister(const char* identity) override;
  TS_REG_RETURN Refresh(const char* identity) override;
  TS_REG_RETURN AddRegister(const char* identity) override;
  int GetAssociatedUriSize() override;
  const char* GetAssociatedUri(unsigned int index) override;
  TS_REGISTER_STATE GetRegisterState(const char* identity) override;
  int GetDeregisteredReason(const char* identity) override;
  int GetNextRefreshInterval(const char* identity) override;
  int AddRegisterEngineListener(TsRegisterEngineListener* listener) override;
  int RemoveRegisterEngineListener(TsRegisterEngineListener* listener) override;
  int RegisterUsingAkaRes(const char* res, int length) override;
  int SendAuts(unsigned char* auts, int length) override;

  void OnRegisterStateChanged(const char* identity, RegRequestEvent event,
                              RegisterEngineState oldState, RegisterEngineState newState,
                              const Vector<VString>& contacts, ISipHeaders* headers,
                              int statusCode, RegError error) override;
  void OnFetchBindings(const Vector<VString>& contacts) override;
  void OnFetchBindingsError(int statusCode) override;
  bool OnSendRequest(const char* identity, RegType type, ISipRequest* request,
                     ISipResponse* response) override;
  bool OnReceiveResponse(RegType type, ISipRequest* request, ISipResponse* response) override;
  bool OnSendRegInfoSubscribe(ISubscriber* subscriber) override;
  int OnTimer(IVTimer*) override { return 0; }
  int OnReceiveRequest(ISipRequest*, void*) override { return 1; }
  virtual void OnReceive305(RegType type, ISipRequest* request, ISipResponse* response);

  void StopCrlfPing();
  void StartCrlfPing(VString via);
  static TS_REGISTER_STATE ConvertState(RegisterEngineState state);
  static int ConvertError(RegError error);
  void FireOnRegisterEvent(const char* identity, TS_REGISTER_STATE state, int responseCode);
  bool ParseContactHeader(VString& text, VRefPtr<ISipContactList>& list);
  // The interception of AKA challenges for the application.
  void SetExternalAka(bool on) { _externalAka = on; }
  // The IMS engine stopped: back to the state before any registration, so that the next start
  // begins from it whatever the stop interrupted.
  void OnImsEngineStopped();

 private:
  bool Started();
  IRegisterEngine* TakeEngine();
  bool StateTest();
  // An answered challenge is not kept: the stack's messages must not outlive the stack, and
  // the provider lives to the process's end.
  void ForgetChallenge();

  VRefPtr<IRegisterEngine> _registerEngine;
  Vector<unsigned long long> _listeners;
  bool _externalAka = false;
  VRefPtr<ISipRequest> _challengeRequest;
  VRefPtr<ISipResponse> _challengeResponse;
  VString _auts;
  Vector<AssociatedAddress> _associated;
  TS_REGISTER_STATE _state = TS_REG_STATE_UNDEFINED;
};

#endif
