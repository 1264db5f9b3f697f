#include "SubscriberObj.h"

#include "ImsEngineLog.h"
#include "RegisterEngineProvider/IImsEngine.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISubscriberFactory.h"

SubscriberObj::SubscriberObj() {
  ISubscriber* made = nullptr;
  if (!ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber(&made) || !made) {
    IMS_LOG(ERR, "CreateSubscriber() fail");
    return;
  }
  _subscriber.Attach(made);
}

SubscriberObj::~SubscriberObj() {
  if (!_subscriber.IsNull()) _subscriber->SetSubscriberListener(nullptr);
}

void SubscriberObj::SetListener(ISubscriberEventListener* listener) {
  _listener = listener;
  if (!_subscriber.IsNull()) _subscriber->SetSubscriberListener(this);
}

void SubscriberObj::AddSubscribeHeader(const char* name, const char* value) {
  if (_subscriber.IsNull() || !name || !value) return;
  _subscriber->AddHeader(name, value);
}

void SubscriberObj::SetSubscriptionInfo(const char* publicUri, const char* requestUri,
                                        const char* eventPkg, unsigned int expires) {
  if (_subscriber.IsNull()) return;
  VString from = VString("<") + publicUri + ">";
  _subscriber->AddHeader("From", from);
  _subscriber->SetRequestUri(requestUri);
  _subscriber->AddHeader("Event", eventPkg);
  _subscriber->SetExpires(expires);
}

int SubscriberObj::Start() {
  if (_subscriber.IsNull() || !_subscriber->ExecuteSubscription()) return -1;
  _subscriber->SetSubscriberListener(this);
  return 0;
}

int SubscriberObj::Stop() {
  // The subscriber may be inside one of its events: it lives until that returns.
  VRefPtr<ISubscriber> keep = _subscriber;
  if (!keep.IsNull()) {
    keep->StopAutoRefresh();
    keep->RemoveSubscription();
    keep->SetSubscriberListener(nullptr);
  }
  IImsEngineFactory::GetImsEngineFactory()->RemoveSubscriber(this);
  return 0;
}

void SubscriberObj::OnSubscribed(ISubscriber*, unsigned long, ISipHeaders*, ISipContents*) {
  if (!_subscriber.IsNull()) _subscriber->StartAutoRefresh(80);
  if (_listener) _listener->OnStarted(this);
}

void SubscriberObj::OnSubscribeError(ISubscriber*, unsigned long code, ISipHeaders*,
                                     ISipContents*) {
  bool initial = !_subscriber.IsNull() && _subscriber->GetSubscriberStatus() == 11;
  if (_listener) {
    if (initial) {
      _listener->OnStartFailed(this, static_cast<int>(code));
    } else {
      _listener->OnStopped(this);
    }
  }
  Stop();
}

void SubscriberObj::OnSubscribeExpired(ISubscriber*) {
  if (_listener) _listener->OnStopped(this);
  Stop();
}

void SubscriberObj::OnNotify(ISubscriber*, ISipHeaders* headers, ISipContents* contents) {
  VString content = contents ? contents->GetContent() : VString();
  VString state = headers ? headers->GetValue("Subscription-State", 0) : VString();
  if (!_subscriber.IsNull()) _subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
  if (_listener) _listener->OnReceiveNotify(this, state, content);
}

void SubscriberObj::OnErrorNotify(ISubscriber*, int) {}
