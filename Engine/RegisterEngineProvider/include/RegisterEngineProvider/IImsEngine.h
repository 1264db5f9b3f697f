// The IMS engine: configuration, registration parameters, start and stop of the SIP stack
// through the register engine, P-CSCF discovery, capability hosting, subscription objects and
// the walk that pumps the whole IMS side. One engine per process, reached through
// IImsEngineFactory; every call and callback runs on the thread that calls Walk.
#ifndef REGISTERENGINEPROVIDER_IIMSENGINE_H
#define REGISTERENGINEPROVIDER_IIMSENGINE_H

#include "RegisterEngineProvider/IAlternativeServiceDocument.h"
#include "RegisterEngineProvider/ISubscriberObj.h"
#include "RegisterEngineProvider/TsImsEvent.h"

class IImsEngineStateListener {
 public:
  virtual void OnStackEvent(TS_IMS_EVENT event) = 0;
  virtual ~IImsEngineStateListener() = default;
};

// event 1: our query answered 2xx; 2: answered otherwise; 3: a peer's query (status -1).
class IImsCapabilityListener {
 public:
  virtual void OnCapabilityEvent(int event, const char* fromUri, const char* toUri,
                                 const char* contactUri, const char* capabilities,
                                 int statusCode) = 0;
  virtual ~IImsCapabilityListener() = default;
};

// *userAgent is null on entry; a text set there must last until the call returns.
class ISipMessageWillSendListener {
 public:
  virtual void OnMessageWillSend(const char* method, int statusCode, const char* fromText,
                                 const char* toUri, const char* body, char** userAgent) = 0;
  virtual ~ISipMessageWillSendListener() = default;
};

class IImsEngine {
 public:
  virtual void SetImsEngineStateListener(IImsEngineStateListener* listener) = 0;
  virtual void SetSipMessageWillSendListener(ISipMessageWillSendListener* listener) = 0;
  virtual int SetConfigFilePath(const char* path) = 0;
  virtual int InitConfigData(const char* (*table)[3], int count) = 0;
  virtual int UnInit() = 0;
  virtual int SetConfig(const char* section, const char* key, const char* value) = 0;
  virtual int GetConfig(const char* section, const char* key, const char** value) = 0;
  virtual int SaveConfigToFile() = 0;
  virtual int SetAccessNetworkInfo(const char* value) = 0;
  // 0 started, -29 started with P-CSCF discovery running, otherwise a failure.
  virtual int Start(const char* homeDomain, const char* outboundProxy, const char* publicUri,
                    const char* privateUri, const char* password, const char* localIp) = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void Walk() = 0;
  virtual void SetCapabilityListener(IImsCapabilityListener* listener) = 0;
  virtual int AddCapabilities(const char** list, int count) = 0;
  virtual int RemoveCapabilities(const char** list, int count) = 0;
  virtual int GetCapabilityCount() = 0;
  virtual int GetCapability(const char** out, int index) = 0;
  virtual int QueryCapability(const char** targets, int count, const char* fromUri,
                              const char* displayName) = 0;
  virtual ISipRequestObj* GetLastReceivedRequest(const char* method) = 0;
  virtual ISipResponseObj* GetLastReceivedResponse(const char* method) = 0;
  virtual IAlternativeServiceDocument* GetAlternativeServiceDocument() = 0;
  virtual ISubscriberObj* GetSubscriberObj(int id) = 0;
  virtual int ChangeLocalIp(const char* address) = 0;
  virtual ~IImsEngine() = default;
};

class IImsEngineFactory {
 public:
  static IImsEngineFactory* GetImsEngineFactory();
  virtual IImsEngine* GetImsEngine() = 0;
  // Null when an argument is empty; owned by the engine until removed or stopped.
  virtual ISubscriberObj* CreateSubscriber(const char* publicUri, const char* requestUri,
                                           const char* eventPkg, unsigned int expires) = 0;
  virtual void RemoveSubscriber(ISubscriberObj* subscriber) = 0;
  virtual ~IImsEngineFactory() = default;
};

#endif
