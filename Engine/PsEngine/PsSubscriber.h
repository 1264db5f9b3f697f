// One presence subscription: its SUBSCRIBE usage, what the last responses carried, and the
// watch that a NOTIFY follows each accepted SUBSCRIBE. Owned by PresenceSubscriber's list.
#ifndef PSENGINE_PSSUBSCRIBER_H
#define PSENGINE_PSSUBSCRIBER_H

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "PsEngine/IPsFactory.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipUsages.h"

class PsSubscriber : public IPsSubscriber, public IVTimerListener {
 public:
  PsSubscriber();
  ~PsSubscriber() override;

  ISubscriber* GetSubscriber() override { return _subscriber.Get(); }
  VString GetSubscriberType() override { return _subscribeType; }
  VString GetRequestUri() override { return _requestUri; }
  ISipHeaders* GetResponseHeaders() override { return _responseHeaders.Get(); }
  ISipHeaders* GetRequestHeaders() override { return _requestHeaders.Get(); }
  ISipContents* GetResContents() override { return _responseContents.Get(); }
  void* GetUserData() override { return _userData; }

  int OnTimer(IVTimer* timer) override;

  VRefPtr<ISubscriber> _subscriber;
  VRefPtr<ISipHeaders> _requestHeaders;
  VRefPtr<ISipHeaders> _responseHeaders;
  VRefPtr<ISipContents> _responseContents;
  VString _subscribeType;
  VString _requestUri;
  bool _notifyReceived;
  VRefPtr<IVTimer> _notifyTimer;
  void* _userData;
};

#endif
