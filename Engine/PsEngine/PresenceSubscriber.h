// Runs every presence subscription (RFC 3856 over RFC 6665): builds each SUBSCRIBE from the
// section of its type, refreshes automatically, gives a subscription up when no NOTIFY follows
// an accepted SUBSCRIBE in time, and reports to one listener. Singleton of PsFactory.
#ifndef PSENGINE_PRESENCESUBSCRIBER_H
#define PSENGINE_PRESENCESUBSCRIBER_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "PsEngine/IPsFactory.h"
#include "PsSubscriber.h"
#include "SipApi/ISipUsages.h"

class PresenceSubscriber : public IPresenceSubscriber, public ISubscriberListener {
 public:
  static PresenceSubscriber* Get();

  PresenceSubscriber();
  ~PresenceSubscriber() override;

  int Subscribe(const char* subscribeType, const char* requestUri, const char* to,
                const char* contents, void* userData, const char* from) override;
  bool Unsubscribe(const char* subscribeType, const char* requestUri, void* userData) override;
  void SetSupported(const char* supported) override;
  void SetAccept(const char* accept) override;

  void OnSubscribed(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  void OnSubscribeError(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                        ISipContents* contents) override;
  void OnSubscribeExpired(ISubscriber* subscriber) override;
  void OnNotify(ISubscriber* subscriber, ISipHeaders* headers, ISipContents* contents) override;
  void OnErrorNotify(ISubscriber* subscriber, int reason) override;

  void Init(IPresenceSubscriberListener* listener);
  void Uninit();
  void SetPresenceSubscriberListener(IPresenceSubscriberListener* listener);
  void OnNotifyTimeout(PsSubscriber* record);

  uint32_t GetSubscriptionCount() const { return _subscriptions.Size(); }

 private:
  IPresenceSubscriberListener* Listener();
  void Report(IPsSubscriber* record, int status, unsigned long code);
  void SetHeaders(const char* type, const char* requestUri, const char* to, const char* from,
                  ISubscriber* usage);
  PsSubscriber* Find(const char* type, const char* requestUri, void* userData);
  PsSubscriber* Find(ISubscriber* usage);
  void Remove(PsSubscriber* record);

  uint64_t _listenerId;
  int32_t _expires;
  VString _supported;
  VString _accept;
  Vector<VRefPtr<PsSubscriber> > _subscriptions;
};

#endif
