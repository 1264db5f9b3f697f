#include "PresenceSubscriber.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "PsLog.h"
#include "SipApi/ISubscriberFactory.h"

namespace {

IVConfig* Config() { return IBaseApi::GetBaseFactory()->GetConfig(); }

// The presence package's default expiry (RFC 3856 6.4) when the section names none.
constexpr int kDefaultExpires = 3600;
constexpr int kDefaultRefreshRate = 80;
constexpr int kDefaultNotifyTimeoutSec = 10;

bool Filled(const char* s) { return s != nullptr && s[0] != '\0'; }

}  // namespace

PresenceSubscriber* PresenceSubscriber::Get() {
  static VRefObject<PresenceSubscriber> manager;
  return &manager;
}

PresenceSubscriber::PresenceSubscriber() : _listenerId(0), _expires(0) {}

PresenceSubscriber::~PresenceSubscriber() = default;

void PresenceSubscriber::Init(IPresenceSubscriberListener* listener) {
  if (listener == nullptr) {
    V_LOG_BAD_PARAM(PS_MODULE, 512, 1, "listener");
    return;
  }
  Uninit();
  SetPresenceSubscriberListener(listener);
}

void PresenceSubscriber::Uninit() {
  _listenerId = 0;
  _expires = 0;
  _subscriptions.Clear();
}

void PresenceSubscriber::SetPresenceSubscriberListener(IPresenceSubscriberListener* listener) {
  _listenerId = listener ? listener->GetID() : 0;
}

void PresenceSubscriber::SetSupported(const char* supported) { _supported = supported ? supported : ""; }

void PresenceSubscriber::SetAccept(const char* accept) { _accept = accept ? accept : ""; }

IPresenceSubscriberListener* PresenceSubscriber::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IPresenceSubscriberListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void PresenceSubscriber::Report(IPsSubscriber* record, int status, unsigned long code) {
  IPresenceSubscriberListener* listener = Listener();
  if (listener) listener->OnSubscribed(record, status, code);
}

PsSubscriber* PresenceSubscriber::Find(const char* type, const char* requestUri, void* userData) {
  for (uint32_t i = 0; i < _subscriptions.Size(); ++i) {
    PsSubscriber* r = _subscriptions[i].Get();
    if (r->_userData == userData && strcmp(r->_subscribeType.GetConstData(), type) == 0 &&
        strcmp(r->_requestUri.GetConstData(), requestUri) == 0) {
      return r;
    }
  }
  return nullptr;
}

PsSubscriber* PresenceSubscriber::Find(ISubscriber* usage) {
  if (usage == nullptr) return nullptr;
  for (uint32_t i = 0; i < _subscriptions.Size(); ++i) {
    if (_subscriptions[i]->_subscriber.Get() == usage) return _subscriptions[i].Get();
  }
  return nullptr;
}

void PresenceSubscriber::Remove(PsSubscriber* record) {
  for (uint32_t i = 0; i < _subscriptions.Size(); ++i) {
    if (_subscriptions[i].Get() != record) continue;
    PS_LOG(INFO, "RemoveSubscriber (%X, %s)", V_LogNumber(record->_subscriber.Get()),
           record->_requestUri.GetConstData());
    if (record->_notifyTimer) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(record->_notifyTimer.Get());
    }
    _subscriptions.RemoveAt(i);
    return;
  }
}

int PresenceSubscriber::Subscribe(const char* subscribeType, const char* requestUri,
                                  const char* to, const char* contents, void* userData,
                                  const char* from) {
  V_CHECK_BAD_PARAM_RET(subscribeType != nullptr, PS_MODULE, 512, 1, "subscribeType", -1);
  V_CHECK_BAD_PARAM_RET(requestUri != nullptr, PS_MODULE, 512, 1, "requestUri", -1);
  PS_LOG(INFO,
         "Incomming request Subscribe. subscribeType = %s, requestUri = %s, contents = %s, "
         "userData = %d",
         subscribeType, requestUri, contents ? contents : "", static_cast<int32_t>(V_LogNumber(userData)));
  int expires = kDefaultExpires;
  Config()->GetValue(subscribeType, "Expires", expires);
  if (expires > 0) {
    PsSubscriber* existing = Find(subscribeType, requestUri, userData);
    if (existing) {
      PS_LOG(INFO, "FindPsSubscriber psSubscriber->_userData=%d , userData =%d",
             static_cast<int32_t>(V_LogNumber(existing->_userData)),
             static_cast<int32_t>(V_LogNumber(userData)));
      if (!existing->_subscriber || !existing->_subscriber->RefreshSubscription()) {
        PS_LOG(ERR, "RefreshSubscription fail");
        return -1;
      }
      existing->_userData = userData;
      return 0;
    }
  }
  VRefPtr<PsSubscriber> record(V_NEW(VRefObject<PsSubscriber>), true);
  _subscriptions.PushBack(record);
  VRefPtr<ISubscriber> subscriber;
  ISubscriberFactory* factory = ISubscriberFactory::GetSubscriberFactory();
  if (!factory->CreateSubscriber(&subscriber) || !subscriber) {
    V_LOG_BAD_PARAM_RET(PS_MODULE, 512, 1, "subscriber.Get()", -1);
    V_LOG_BAD_PARAM_RET(PS_MODULE, 512, 1, "psSubscriber", -1);
    Remove(record.Get());
    return -1;
  }
  record->_subscriber = subscriber;
  record->_subscribeType = subscribeType;
  record->_requestUri = requestUri;
  record->_userData = userData;
  SetHeaders(subscribeType, requestUri, to, from, subscriber.Get());
  record->_requestHeaders = subscriber->GetHeaders();
  if (contents != nullptr) {
    VRefPtr<ISipContents> body;
    if (!factory->CreateSipContents(&body) || !body) {
      PS_LOG(ERR, "CreateSipContents Fail\n");
      PS_LOG(ERR, "SetContents fail");
      return -1;
    }
    body->SetContentType("text", "plain");
    body->SetContent(contents);
    subscriber->SetContents(body.Get());
  }
  subscriber->SetSubscriberListener(this);
  if (!subscriber->ExecuteSubscription()) {
    PS_LOG(ERR, "ExecuteSubscription fail");
    return -1;
  }
  return 0;
}

void PresenceSubscriber::SetHeaders(const char* type, const char* requestUri, const char* to,
                                    const char* from, ISubscriber* usage) {
  usage->SetRequestUri(requestUri);
  int expires = kDefaultExpires;
  Config()->GetValue(type, "Expires", expires);
  usage->SetExpires(static_cast<unsigned long>(expires > 0 ? expires : 0));
  _expires = expires;
  if (Filled(to)) usage->AddHeader("To", to);
  if (Filled(from)) usage->AddHeader("From", from);
  bool notice = strcmp(type, "PS_NOTICE") == 0;
  VString event;
  if (notice) {
    PS_LOG(INFO, "eventHeader = notice");
    event = "notice";
    usage->SetExpires(86400);
    _expires = 86400;
  } else {
    PS_LOG(INFO, "eventHeader = presence");
    Config()->GetValue(type, "Event", event);
  }
  usage->AddHeader("Event", event.GetConstData());
  if (_supported.IsEmpty()) Config()->GetValue(type, "Supported", _supported);
  if (!_supported.IsEmpty()) usage->AddHeader("Supported", _supported.GetConstData());
  if (_accept.IsEmpty()) Config()->GetValue(type, "Accept", _accept);
  if (!_accept.IsEmpty() && !notice) usage->AddHeader("Accept", _accept.GetConstData());
  VString value;
  Config()->GetReplaceValue(type, "User-Agent", value);
  if (!value.IsEmpty()) usage->AddHeader("User-Agent", value.GetConstData());
  const char* const replaced[] = {"P-Preferred-Identity", "P-Asserted-Identity", "Accept-Contact"};
  for (const char* name : replaced) {
    value = "";
    Config()->GetReplaceValue(type, name, value);
    if (!value.IsEmpty() && !notice) usage->AddHeader(name, value.GetConstData());
  }
  value = "";
  Config()->GetValue(type, "Accept-Encoding", value);
  if (!value.IsEmpty() && !notice) usage->AddHeader("Accept-Encoding", value.GetConstData());
}

void PresenceSubscriber::OnSubscribed(ISubscriber* subscriber, unsigned long code,
                                      ISipHeaders* headers, ISipContents* contents) {
  VRefPtr<PsSubscriber> record(Find(subscriber));
  if (!record) {
    PS_LOG(ERR, "Can NOT find subscriber (%X)", V_LogNumber(subscriber));
    Report(nullptr, 1, code);
    return;
  }
  const char* type = record->_subscribeType.GetConstData();
  if (_expires > 0) {
    int rate = 0;
    if (!Config()->GetValue(type, "Refresh-rate", rate) || rate < 1 || rate > 99) {
      PS_LOG(WARN, "Invalid refresh rate for subscribe. Set to default value 80%%");
      rate = kDefaultRefreshRate;
    }
    subscriber->StartAutoRefresh(rate);
  }
  if (!record->_notifyTimer) {
    VRefPtr<IVTimer> timer;
    if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || !timer) {
      PS_LOG(ERR, "CreateTimer Fail");
    } else {
      record->_notifyTimer = timer;
    }
  }
  if (record->_notifyTimer) {
    record->_notifyReceived = false;
    int seconds = 0;
    if (!Config()->GetValue(type, "NotifyTimeoutSec", seconds) || seconds < 1) {
      PS_LOG(WARN, "Ini Parse Warning, %s, %s", type, "NotifyTimeoutSec");
      seconds = kDefaultNotifyTimeoutSec;
    }
    PS_LOG(INFO, "NotifyTimeoutTimer is setted. notifyTimeoutSec = %d * 1000", seconds);
    IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(record->_notifyTimer.Get(),
                                                            seconds * 1000, record.Get(), false);
  }
  record->_responseHeaders = headers;
  record->_responseContents = contents;
  Report(record.Get(), 0, code);
}

void PresenceSubscriber::OnSubscribeError(ISubscriber* subscriber, unsigned long code,
                                          ISipHeaders* headers, ISipContents* contents) {
  PS_LOG(ERR, "OnSubscribeError!!! code = %d", static_cast<int32_t>(code));
  VRefPtr<PsSubscriber> record(Find(subscriber));
  if (!record) return;
  record->_responseContents = contents;
  Report(record.Get(), 1, code);
  Remove(record.Get());
}

void PresenceSubscriber::OnSubscribeExpired(ISubscriber* subscriber) {
  PS_LOG(ERR, "OnSubscribeExpired!!!");
  VRefPtr<PsSubscriber> record(Find(subscriber));
  if (!record) return;
  Report(record.Get(), 1, 0);
  Remove(record.Get());
}

void PresenceSubscriber::OnNotify(ISubscriber* subscriber, ISipHeaders* headers,
                                  ISipContents* contents) {
  VRefPtr<PsSubscriber> record(Find(subscriber));
  if (!record) return;
  record->_notifyReceived = true;
  if (record->_notifyTimer) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(record->_notifyTimer.Get());
  }
  if (_listenerId == 0) {
    V_LOG_BAD_PARAM_VALUE(PS_MODULE, 512, 1, "_listener != NULL", 0);
    return;
  }
  IPresenceSubscriberListener* listener = Listener();
  if (listener == nullptr) {
    V_LOG_BAD_PARAM(PS_MODULE, 512, 1, "listener");
    return;
  }
  bool keep = listener->OnNotify(record.Get(), headers, contents);
  if (!keep || _expires < 1 || subscriber->GetSubscriberStatus() == 300) Remove(record.Get());
}

void PresenceSubscriber::OnErrorNotify(ISubscriber* subscriber, int reason) {}

void PresenceSubscriber::OnNotifyTimeout(PsSubscriber* record) {
  VRefPtr<PsSubscriber> keep(record);
  PS_LOG(ERR, "OnNotifyTimeout!!! type=%s, requesturi=%s", record->_subscribeType.GetConstData(),
         record->_requestUri.GetConstData());
  Report(record, 2, 404);
  Remove(record);
}

bool PresenceSubscriber::Unsubscribe(const char* subscribeType, const char* requestUri,
                                     void* userData) {
  V_CHECK_BAD_PARAM_RET(subscribeType != nullptr, PS_MODULE, 512, 1, "subscribeType", false);
  V_CHECK_BAD_PARAM_RET(requestUri != nullptr, PS_MODULE, 512, 1, "requestUri", false);
  PS_LOG(INFO, "Unsubscribe Request subscribeType=%s, requestUri=%s, userData=%d)", subscribeType,
         requestUri, static_cast<int32_t>(V_LogNumber(userData)));
  VRefPtr<PsSubscriber> record(Find(subscribeType, requestUri, userData));
  if (!record) {
    V_LOG_BAD_PARAM_RET(PS_MODULE, 512, 1, "psSubscriber", false);
    return false;
  }
  PS_LOG(INFO, "Unsubscribe find requestUri=%s, userData=%d)", requestUri,
         static_cast<int32_t>(V_LogNumber(userData)));
  if (!record->_subscriber || !record->_subscriber->RemoveSubscription()) return false;
  Remove(record.Get());
  return true;
}
