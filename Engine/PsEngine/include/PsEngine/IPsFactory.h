// Presence on the SIP side: the factory owning the subscription manager (SUBSCRIBE with the
// watch for its NOTIFY, automatic refresh) and the publication manager (one PUBLISH usage per
// publish type). Each type names the configuration section its requests are built from.
// Singletons living until unload; IMS pumping thread only.
#ifndef PSENGINE_IPSFACTORY_H
#define PSENGINE_IPSFACTORY_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"

class ISipContents;
class ISipHeaders;
class ISubscriber;
class IXmlDocument;

// A read-only view of one presence subscription.
class IPsSubscriber : public IRef {
 public:
  virtual ISubscriber* GetSubscriber() = 0;
  virtual VString GetSubscriberType() = 0;
  virtual VString GetRequestUri() = 0;
  virtual ISipHeaders* GetResponseHeaders() = 0;
  virtual ISipHeaders* GetRequestHeaders() = 0;
  // Body of the last SUBSCRIBE response; null when none.
  virtual ISipContents* GetResContents() = 0;
  virtual void* GetUserData() = 0;
};

// Kept by identifier.
class IPresenceSubscriberListener : public VListener {
 public:
  // status 0 accepted (code the response's), 1 failed or ended (code 0 when it expired; a null
  // subscription for an unknown one), 2 no NOTIFY in time (code 404).
  virtual void OnSubscribed(IPsSubscriber* subscription, int status, unsigned long code) = 0;
  // The listener answers the NOTIFY; false ends the subscription here.
  virtual bool OnNotify(IPsSubscriber* subscription, ISipHeaders* headers,
                        ISipContents* body) = 0;
};

class IPresenceSubscriber : public IRef {
 public:
  // 0 when a SUBSCRIBE (or refresh) went out, -1 otherwise.
  virtual int Subscribe(const char* subscribeType, const char* requestUri, const char* to,
                        const char* contents, void* userData, const char* from) = 0;
  virtual bool Unsubscribe(const char* subscribeType, const char* requestUri,
                           void* userData) = 0;
  // Override the configuration for every later subscription.
  virtual void SetSupported(const char* supported) = 0;
  virtual void SetAccept(const char* accept) = 0;
};

// Kept by identifier. state is the PUBLISH usage's (0 refresh not sent, 1 failed or ended,
// 2 sent, 3 published, 4 refresh sent, 5 refreshed, 6 removal sent).
class IPublishManagerListener : public VListener {
 public:
  virtual void OnPublished(const char* publishType, int state, IXmlDocument* requestDocument,
                           IXmlDocument* responseDocument, int code,
                           ISipHeaders* responseHeaders, void* userData) = 0;
};

class IPublishManager : public IRef {
 public:
  // 0 sent, -3 no usage could be made, -1 otherwise.
  virtual int Publish(const char* publishType, const char* contents, int userData) = 0;
  // 0 when the removing PUBLISH went out, -1 otherwise.
  virtual int StopPublish(const char* publishType, int userData) = 0;
};

class IPsFactory : public IRef {
 public:
  static IPsFactory* GetPsFactory();

  virtual int Start(IPublishManagerListener* publishListener,
                    IPresenceSubscriberListener* subscribeListener) = 0;
  virtual int Stop() = 0;
  virtual IPublishManager* GetPublishManager() = 0;
  virtual IPresenceSubscriber* GetPresenceSubscriber() = 0;
};

#endif
