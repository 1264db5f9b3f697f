// The IMS engine.
#ifndef REGISTERENGINEPROVIDER_IMSENGINE_H
#define REGISTERENGINEPROVIDER_IMSENGINE_H

#include "AlternativeServiceDocument.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "CdEngine/TsCdEngineApi.h"
#include "ImsProxyDiscoverer.h"
#include "RegisterEngine/IRegisterEngine.h"
#include "RegisterEngineProvider/IImsEngine.h"
#include "SipApi/ISipMessageSendingListener.h"
#include "SipApi/ISipTcpListeners.h"
#include "SipMessageObj.h"

class SubscriberObj;

class ImsEngine : public IImsEngine,
                  public IRegisterEngineStartListener,
                  public ISipTcpConnectListener,
                  public ISipTcpCloseListener,
                  public TsCdListener,
                  public IImsProxyDiscoverEventListner,
                  public IVTimerListener,
                  public ISipMessageSendingListener {
 public:
  ImsEngine();
  ~ImsEngine() override;

  void SetImsEngineStateListener(IImsEngineStateListener* listener) override {
    _stateListener = listener;
  }
  void SetSipMessageWillSendListener(ISipMessageWillSendListener* listener) override {
    _willSendListener = listener;
  }
  int SetConfigFilePath(const char* path) override;
  int InitConfigData(const char* (*table)[3], int count) override;
  int UnInit() override;
  int SetConfig(const char* section, const char* key, const char* value) override;
  int GetConfig(const char* section, const char* key, const char** value) override;
  int SaveConfigToFile() override;
  int SetAccessNetworkInfo(const char* value) override;
  int Start(const char* homeDomain, const char* outboundProxy, const char* publicUri,
            const char* privateUri, const char* password, const char* localIp) override;
  void Stop() override;
  bool IsStarted() override;
  void Walk() override;
  void SetCapabilityListener(IImsCapabilityListener* listener) override {
    _capabilityListener = listener;
  }
  int AddCapabilities(const char** list, int count) override;
  int RemoveCapabilities(const char** list, int count) override;
  int GetCapabilityCount() override;
  int GetCapability(const char** out, int index) override;
  int QueryCapability(const char** targets, int count, const char* fromUri,
                      const char* displayName) override;
  ISipRequestObj* GetLastReceivedRequest(const char* method) override;
  ISipResponseObj* GetLastReceivedResponse(const char* method) override;
  IAlternativeServiceDocument* GetAlternativeServiceDocument() override;
  ISubscriberObj* GetSubscriberObj(int id) override;
  int ChangeLocalIp(const char* address) override;

  IRegisterEngine* GetRegisterEngine();
  int AddSubscriberObj(const char* publicUri, const char* requestUri, const char* eventPkg,
                       unsigned int expires, ISubscriberObj** out);
  void RemoveSubscriberObj(ISubscriberObj* subscriber);

  // Registration parameter merge and checks.
  int SetConfig(QSipStackConfig& stackConfig, VRegConfig& regConfig, const char* homeDomain,
                const char* outboundProxy, const char* publicUri, const char* privateUri,
                const char* password, const char* localIp);
  int CheckConfigIntegrity(VString domain, QSipStackConfig& stackConfig, VRegConfig& regConfig);
  int CheckRegistrarUri(const char* uri);
  static bool CheckDomain(VString text);
  static bool CheckIP(VString text);
  // The stack start error of the register engine as the engine's result.
  static int StartErrorResult(int error);
  // The discovered proxy to use: lowest priority, then highest weight, then the earlier.
  static uint32_t ChooseProxy(const Vector<__OutbountProxyInfo>& proxies);
  static VString ProxyUri(const __OutbountProxyInfo& proxy);
  // REGISTER/PasswordType of the store: 1 when it says "HA1" (the password is the digest's
  // HA1), else 0 (plain).
  static int ConfiguredPasswordType(IVConfig* config);
  // SIP/UseProxyDiscovery of the store: 1 lets a start find a missing proxy or domain.
  static int ConfiguredProxyDiscovery(IVConfig* config);
  // SIP/DefaultCapabilities of the store, split at ';', empty pieces left out.
  static Vector<VString> ConfiguredCapabilities(IVConfig* config);
  // SIP/UseCapaUpdateRegister of the store: "1" refreshes the registrations when our
  // capabilities change.
  static bool ConfiguredCapabilityRefresh(IVConfig* config);

  // IRegisterEngineStartListener
  void OnStarted() override {}
  void OnStartError() override {}
  void OnStackError(int code) override;
  void OnTcpChannelConnected(unsigned int channel) override;
  void OnTcpChannelClosed(unsigned int channel) override;
  // TsCdListener
  void OnSendCapability(const char* from, const char* to, const char* contact,
                        Vector<VString> capabilities, int statusCode, void* userData) override;
  void OnPreRequestCapability(const char*, const char*) override {}
  void OnRequestCapabilityAsynch(const char*, const char*, const char*, Vector<VString>,
                                 VString) override {}
  void OnRequestCapability(const char* from, const char* to, const char* contact,
                           Vector<VString> capabilities) override;
  void OnCapabilityChanged() override;
  // IImsProxyDiscoverEventListner
  void OnProxyDiscovered() override;
  void OnError(TS_IMS_EVENT event) override;
  int OnTimer(IVTimer* timer) override;
  void OnSipMessageWillSend(const SipMessageInfo* info, VString& userAgent) override;

 private:
  void DiscoverOutboundProxy(const char* domain);
  void Raise(TS_IMS_EVENT event);
  int ChangeCapabilities(const char** list, int count, bool add);

  VString _configFilePath;
  VString _configValue;
  VRefPtr<IRegisterEngine> _registerEngine;
  Vector<VString> _capabilities;
  bool _capabilitiesChanged = false;
  SipRequestObj _lastRequest;
  SipResponseObj _lastResponse;
  IImsEngineStateListener* _stateListener = nullptr;
  IImsCapabilityListener* _capabilityListener = nullptr;
  ISipMessageWillSendListener* _willSendListener = nullptr;
  VString _accessNetworkInfo;
  AlternativeServiceDocument* _alternativeServiceDocument = nullptr;
  Vector<SubscriberObj*> _subscribers;
  ImsProxyDiscoverer _discoverer;
  VString _homeDomainToQuery;
  VRefPtr<IVTimer> _discoveryTimer;
};

#endif
