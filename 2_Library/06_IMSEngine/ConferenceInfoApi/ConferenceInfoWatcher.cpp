#include "ConferenceInfoWatcher.h"

#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceLog.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISubscriberFactory.h"

namespace {

constexpr int kTerminated = 300;

// The body is a conference-info document (RFC 4575 5): type and subtype without regard to case.
bool IsConferenceInfo(ISipContents* body) {
  VString type;
  VString subtype;
  body->GetContentType(type, subtype);
  return type.CompareNoCase("application") == 0 &&
         subtype.CompareNoCase("conference-info+xml") == 0;
}

}  // namespace

ConferenceInfoWatcher::ConferenceInfoWatcher()
    : _listener(nullptr), _started(false), _expires(3600), _userData(nullptr) {
  ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber(&_subscriber);
}

ConferenceInfoWatcher::~ConferenceInfoWatcher() = default;

void ConferenceInfoWatcher::SetRequestUri(VString uri) {
  int open = uri.Find('<');
  int close = open >= 0 ? uri.Find('>', open + 1) : -1;
  _requestUri = close > open ? uri.Mid(open + 1, close - open - 1) : uri;
}

bool ConferenceInfoWatcher::AddHeader(VString name, VString value) {
  if (!_subscriber) {
    CONF_LOG(ERR, "Subscriber is not CREATED!");
    return false;
  }
  _subscriber->AddHeader(name.GetConstData(), value.GetConstData());
  return true;
}

void ConferenceInfoWatcher::SetExpireTime(unsigned int seconds) { _expires = seconds; }

bool ConferenceInfoWatcher::Start(IConferenceInfoListener* listener, void* userData) {
  if (_started) CONF_LOG(DBG, "ConferenceInfoWatcher is already started");
  if (_requestUri.IsEmpty()) {
    CONF_LOG(ERR, "Request URI must set first!");
    return false;
  }
  if (!_subscriber) {
    CONF_LOG(ERR, "Subscriber is not CREATED!");
    return false;
  }
  _subscriber->SetSubscriberListener(this);
  _subscriber->SetRequestUri(_requestUri.GetConstData());
  _subscriber->SetExpires(_expires);
  _subscriber->AddHeader("Event", "conference");
  _subscriber->AddHeader("Accept", "application/conference-info+xml");
  if (!_subscriber->ExecuteSubscription()) {
    CONF_LOG(ERR, "Fail to Excute Subscription!!!");
    return false;
  }
  _userData = userData;
  _listener = listener;
  return true;
}

bool ConferenceInfoWatcher::Stop() {
  if (!_started) {
    CONF_LOG(WARN, "ConferenceInfoWatcher has not started");
    return false;
  }
  if (_subscriber && !_subscriber->RemoveSubscription()) {
    CONF_LOG(WARN, "Fail to Remove Subscription!!! ");
  }
  _subscriber = nullptr;
  _started = false;
  return true;
}

void ConferenceInfoWatcher::OnSubscribed(ISubscriber* subscriber, unsigned long code,
                                         ISipHeaders* headers, ISipContents* contents) {
  CONF_LOG(DBG, "OnSubscribed()");
  if (subscriber) subscriber->StartAutoRefresh(80);
  _started = true;
  if (_listener) _listener->OnStarted(this, _userData);
}

void ConferenceInfoWatcher::OnSubscribeError(ISubscriber* subscriber, unsigned long code,
                                             ISipHeaders* headers, ISipContents* contents) {
  CONF_LOG(DBG, "OnSubscribeError()");
  _started = false;
  if (_listener) _listener->OnError(this, static_cast<int>(code), _userData);
}

void ConferenceInfoWatcher::OnSubscribeExpired(ISubscriber* subscriber) {
  CONF_LOG(DBG, "OnSubscribeExpired()");
  _started = false;
  if (_listener) _listener->OnStopped(this, _userData);
}

void ConferenceInfoWatcher::OnErrorNotify(ISubscriber* subscriber, int reason) {
  CONF_LOG(DBG, "OnErrorNotify");
}

void ConferenceInfoWatcher::OnNotify(ISubscriber* subscriber, ISipHeaders* headers,
                                     ISipContents* contents) {
  CONF_LOG(DBG, "OnNotify()");
  if (!_subscriber) {
    CONF_LOG(ERR, "m_subscriber is NULL!! What's wrong???");
    return;
  }
  bool terminated = _subscriber->GetSubscriberStatus() == kTerminated;
  if (terminated) {
    CONF_LOG(DBG, "SubscriberStatus is TERMINATED. ConferenceInfoWatcher is also stopped.");
    _started = false;
  }
  bool hasBody = contents != nullptr && !contents->GetContent().IsEmpty();
  if (!terminated && !hasBody) {
    CONF_LOG(ERR, "Notify doesn't have Content although Subsctiption-state is not Terminated!");
    _subscriber->SendResponseToNotify(400, nullptr, nullptr, nullptr);
    return;
  }
  // A body of any other type is refused; the package's NOTIFYs carry conference-info only.
  if (hasBody && !IsConferenceInfo(contents)) {
    CONF_LOG(ERR, "Unsupported conference NOTIFY body");
    _subscriber->SendResponseToNotify(415, nullptr, nullptr, nullptr);
    return;
  }
  _subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
  if (!hasBody) return;
  if (!_started) {
    CONF_LOG(DBG, "ConferenceInfoWatcher has not started or was stopped. Ignore this NOTIFY!");
    return;
  }
  if (!_info) {
    IConferenceInfo* made = nullptr;
    if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfo(&made) || !made) {
      CONF_LOG(ERR, "Fail to Create ConferenceInfo !!!");
      return;
    }
    _info = VRefPtr<IConferenceInfo>(made, true);
  }
  VString body = contents->GetContent();
  _info->Decode(body.GetConstData());
  _info->ToPrint();
  if (_listener) {
    _listener->OnReceiveConferenceInfo(this, _info.Get(), body, _userData);
  } else {
    CONF_LOG(WARN, "IConferenceInfoListener is NULL!!!");
  }
}
