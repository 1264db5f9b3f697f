// One generic subscription of the service layer over a SIP subscriber.
#ifndef REGISTERENGINEPROVIDER_SUBSCRIBEROBJ_H
#define REGISTERENGINEPROVIDER_SUBSCRIBEROBJ_H

#include "BaseApi/VRefPtr.h"
#include "RegisterEngineProvider/ISubscriberObj.h"
#include "SipApi/ISipUsages.h"

class SubscriberObj : public ISubscriberObj, public ISubscriberListener {
 public:
  SubscriberObj();
  ~SubscriberObj() override;

  int GetSubscriptionID() override { return _id; }
  void SetListener(ISubscriberEventListener* listener) override;
  void AddSubscribeHeader(const char* name, const char* value) override;
  int Start() override;
  int Stop() override;

  void OnSubscribed(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  void OnSubscribeError(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                        ISipContents* contents) override;
  void OnSubscribeExpired(ISubscriber* subscriber) override;
  void OnNotify(ISubscriber* subscriber, ISipHeaders* headers, ISipContents* contents) override;
  void OnErrorNotify(ISubscriber* subscriber, int reason) override;

  void SetSubscriptionInfo(const char* publicUri, const char* requestUri, const char* eventPkg,
                           unsigned int expires);
  void SetSubscriptionId(int id) { _id = id; }
  bool HasSubscriber() const { return !_subscriber.IsNull(); }

 private:
  int _id = 0;
  VRefPtr<ISubscriber> _subscriber;
  ISubscriberEventListener* _listener = nullptr;
};

#endif
