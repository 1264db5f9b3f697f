// Follows the registration state of the user's own address with the reg event package
// (RFC 3680): subscribes, answers each NOTIFY and hands its reginfo document to the listeners.
// Owned by the register manager; stack thread, only the listener list is locked.
#ifndef REGISTERAPI_REGINFOWATCHER_H
#define REGISTERAPI_REGINFOWATCHER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "ListenerIds.h"
#include "RegisterApi/RegInfo.h"
#include "RegisterApi/VRegConfig.h"
#include "SipApi/ISipUsages.h"

class IXmlElement;

class RegInfoWatcher : public IRef, public ISubscriberListener, public IVTimerListener {
 public:
  RegInfoWatcher() = default;
  ~RegInfoWatcher() override;
  RegInfoWatcher(const RegInfoWatcher&) = delete;
  RegInfoWatcher& operator=(const RegInfoWatcher&) = delete;

  bool PreCreate();
  void SetRegConfig(VRegConfig* config) { _regConfig = config; }
  // Starts the watch afresh: a run of ended or failed subscriptions begins anew.
  bool Start();
  // A new subscription of the running watch for a full state (RFC 3680 4.4, a version
  // missed), through the back-off of every new subscription: a notifier whose versions never
  // follow on is not stormed. False when the watch is not running.
  bool Resubscribe();
  // Ends the watch; silent: dropped without an un-SUBSCRIBE.
  bool Stop(bool silent);
  // An accepted registration refresh: a watch that is down (failed, or waiting to be made
  // again) is made again now, unless the notifier refused it for good.
  void OnRegistrationRefreshed();
  bool AddListener(IRegInfoWatcherListener* listener);
  bool RemoveListener(IRegInfoWatcherListener* listener);

  void OnSubscribed(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  void OnSubscribeError(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                        ISipContents* contents) override;
  void OnSubscribeExpired(ISubscriber* subscriber) override;
  void OnNotify(ISubscriber* subscriber, ISipHeaders* headers, ISipContents* contents) override;
  void OnErrorNotify(ISubscriber* subscriber, int code) override;
  // The wait before subscribing again after the notifier ended the subscription.
  int OnTimer(IVTimer* timer) override;

  ISubscriber* Subscriber() { return _subscriber.Get(); }
  RegInfo* Document() { return _regInfo.Get(); }

 private:
  bool ProcessBody(ISipHeaders* headers, ISipContents* contents);
  bool ProcessReginfoTag(IXmlElement* root);
  bool ProcessRegistrationTag(IXmlElement* element);
  bool ProcessContactTag(IXmlElement* element, RegInfoRegistration* registration);
  void Detach();
  // A NOTIFY whose Subscription-State is terminated: subscribe again as its reason asks
  // (RFC 6665 4.1.3).
  void OnTerminated(const VString& state);
  // A new subscription of the running watch.
  bool Subscribe();
  bool Drop(bool silent);
  // The wait before the next subscription after one that ended or failed: none for the first
  // of a run, then growing to a bound, so that a notifier or registrar that ends each one at
  // once is not stormed. A subscription that lasted begins a new run.
  int64_t NextWaitMs();
  void SubscribeLater(int64_t ms, const char* why);
  void StopResubscribe();
  template <class Call>
  void Fire(Call call) {
    _listeners.Fire(call);
  }

  VRefPtr<RegInfo> _regInfo;
  VRefPtr<ISubscriber> _subscriber;
  // A subscription being removed, kept until the removal is answered.
  VRefPtr<ISubscriber> _removing;
  ListenerIds<IRegInfoWatcherListener> _listeners;
  VRegConfig* _regConfig = nullptr;
  VRefPtr<IVTimer> _resubscribeTimer;
  // Between Start and Stop.
  bool _wanted = false;
  // The notifier ended the subscription for good (rejected, noresource, invariant).
  bool _refused = false;
  int32_t _endsInARow = 0;
  int64_t _subscribedAt = 0;
  // The notifier's retry-after or Retry-After: no new subscription before this time.
  int64_t _notBefore = 0;
};

#endif
