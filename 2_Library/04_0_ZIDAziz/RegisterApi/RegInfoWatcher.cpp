#include "RegInfoWatcher.h"

#include <limits.h>
#include <strings.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "QH_Time.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterFactory.h"
#include "RegisterLog.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/ISubscriberFactory.h"
#include "SipApi/QSipStackConfig.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"

namespace {

// Optional blanks and sign, then the leading digits; 0 without any; clamped to 32 bits.
int32_t ReadDecimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value <= INT32_MAX) value = value * 10 + (*text - '0');
    ++text;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The attribute's value, or null with a debug line.
const char* Attribute(IXmlElement* element, const char* name) {
  IXmlAttribute* attribute = element->GetAttribute(name);
  if (!attribute || !attribute->GetValue()) {
    REG_LOG(DBG, "No %s attribute in %s element", name,
            element->GetName() ? element->GetName() : "");
    return nullptr;
  }
  return attribute->GetValue();
}

// Element names compare without case, as the element's own lookups do.
bool IsNamed(IXmlElement* element, const char* name) {
  return element && element->GetName() && strcasecmp(element->GetName(), name) == 0;
}

const char* ChildText(IXmlElement* element, const char* name) {
  IXmlElement* child = element->GetElement(name, 0);
  if (!child) return nullptr;
  return child->GetValue() ? child->GetValue() : "";
}

// The wait, in seconds, after a termination that asks for a later subscription but gives no
// retry-after.
const int32_t kDefaultResubscribeWait = 60;
// The waits after the first of a run of ended or failed subscriptions: the first, doubled
// each time up to the last; a subscription that lived the steady time ends the run.
const int64_t kFirstRetryMs = 5000;
const int64_t kLastRetryMs = 300000;
const int64_t kSteadyMs = 60000;

// Codes after which the same SUBSCRIBE may well succeed later (RFC 3261 21.5, 21.6): a
// time-out, a server's failure, a send failure; not a refusal of the request itself.
bool MayRetry(unsigned long code) {
  return code == 408 || (code >= 500 && code < 600) || code == 700;
}

// What comes before the parameters of a header value, without blanks.
VString FirstToken(const VString& value) {
  int semicolon = value.Find(';');
  VString token = semicolon >= 0 ? value.Left(semicolon) : value;
  token.TrimLeft();
  token.TrimRight();
  return token;
}

// The value of parameter name in a Subscription-State value ("terminated;reason=timeout"),
// empty when it is absent.
VString StateParameter(const VString& state, const char* name) {
  int at = state.Find(';');
  while (at >= 0) {
    int next = state.Find(';', at + 1);
    VString piece = next >= 0 ? state.Mid(at + 1, next - at - 1) : state.Mid(at + 1);
    int equals = piece.Find('=');
    VString key = equals >= 0 ? piece.Left(equals) : piece;
    key.TrimLeft();
    key.TrimRight();
    if (key.CompareNoCase(name) == 0) {
      VString value = equals >= 0 ? piece.Mid(equals + 1) : VString();
      value.TrimLeft();
      value.TrimRight();
      return value;
    }
    at = next;
  }
  return VString();
}

}  // namespace

RegInfoWatcher::~RegInfoWatcher() {
  StopResubscribe();
  Stop(true);
  if (!_removing.IsNull()) _removing->SetSubscriberListener(nullptr);
  _removing = nullptr;
}

bool RegInfoWatcher::PreCreate() { return _listeners.Create(); }

void RegInfoWatcher::Detach() {
  if (!_subscriber.IsNull()) _subscriber->SetSubscriberListener(nullptr);
  _subscriber = nullptr;
}

void RegInfoWatcher::StopResubscribe() {
  if (_resubscribeTimer.IsNull()) return;
  IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_resubscribeTimer.Get());
}

int RegInfoWatcher::OnTimer(IVTimer* timer) {
  if (timer != _resubscribeTimer.Get()) return 0;
  VRefPtr<RegInfoWatcher> self(this);
  REG_LOG(INFO, "subscribing to the reg event again");
  if (!Subscribe()) REG_LOG(ERR, "StartRegInfo() fail");
  return 0;
}

int64_t RegInfoWatcher::NextWaitMs() {
  int64_t now = QH_TmGetMilisec();
  if (now < _subscribedAt || now - _subscribedAt >= kSteadyMs) _endsInARow = 0;
  if (_endsInARow < INT32_MAX) ++_endsInARow;
  if (_endsInARow <= 1) return 0;
  int64_t ms = kFirstRetryMs;
  for (int32_t i = 2; i < _endsInARow && ms < kLastRetryMs; ++i) ms *= 2;
  return ms < kLastRetryMs ? ms : kLastRetryMs;
}

void RegInfoWatcher::SubscribeLater(int64_t ms, const char* why) {
  if (ms <= 0) {
    REG_LOG(INFO, "reg event subscription %s, subscribing again", why);
    if (!Subscribe()) REG_LOG(ERR, "StartRegInfo() fail");
    return;
  }
  if (_resubscribeTimer.IsNull() &&
      (!IBaseApi::GetBaseFactory()->CreateTimer(&_resubscribeTimer) ||
       _resubscribeTimer.IsNull())) {
    REG_LOG(ERR, "CreateTimer() fail");
    return;
  }
  REG_LOG(INFO, "reg event subscription %s, subscribing again in %d s", why,
          static_cast<int>(ms / 1000));
  IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(
      _resubscribeTimer.Get(), ms > INT_MAX ? INT_MAX : static_cast<int>(ms),
      static_cast<IVTimerListener*>(this), false);
}

void RegInfoWatcher::OnTerminated(const VString& state) {
  VString reason = StateParameter(state, "reason");
  VString retry = StateParameter(state, "retry-after");
  int32_t wait = retry.IsEmpty() ? -1 : ReadDecimal(retry.GetConstData());
  Detach();
  // RFC 6665 4.1.3: deactivated and timeout subscribe again at once; rejected, noresource and
  // invariant never; probation, giveup and any other reason after retry-after.
  if (reason.CompareNoCase("rejected") == 0 || reason.CompareNoCase("noresource") == 0 ||
      reason.CompareNoCase("invariant") == 0) {
    REG_LOG(INFO, "reg event subscription terminated (%s), not subscribing again",
            reason.GetConstData());
    _refused = true;
    return;
  }
  bool now = reason.CompareNoCase("deactivated") == 0 || reason.CompareNoCase("timeout") == 0;
  int64_t ms = 0;
  if (!now || wait > 0) ms = static_cast<int64_t>(wait < 0 ? kDefaultResubscribeWait : wait) * 1000;
  if (wait > 0) _notBefore = QH_TmGetMilisec() + ms;
  int64_t backoff = NextWaitMs();
  if (backoff > ms) ms = backoff;
  VString why = VString::Format("terminated (%s)", reason.GetConstData());
  SubscribeLater(ms, why.GetConstData());
}

void RegInfoWatcher::OnRegistrationRefreshed() {
  if (!_wanted || _refused || !_subscriber.IsNull()) return;
  // The notifier's retry-after holds even then (RFC 6665 4.1.3, RFC 3261 21.5.4).
  if (QH_TmGetMilisec() < _notBefore) return;
  REG_LOG(INFO, "registration refreshed, subscribing to the reg event again");
  StopResubscribe();
  if (!Subscribe()) REG_LOG(ERR, "StartRegInfo() fail");
}

bool RegInfoWatcher::Start() {
  _wanted = true;
  _refused = false;
  _endsInARow = 0;
  _notBefore = 0;
  return Subscribe();
}

bool RegInfoWatcher::Resubscribe() {
  if (!_wanted || _refused) return false;
  // Already on its way.
  if (!_resubscribeTimer.IsNull() && _resubscribeTimer->IsSet()) return true;
  int64_t ms = NextWaitMs();
  int64_t now = QH_TmGetMilisec();
  if (_notBefore > now && _notBefore - now > ms) ms = _notBefore - now;
  SubscribeLater(ms, "missed a version");
  return true;
}

bool RegInfoWatcher::Subscribe() {
  StopResubscribe();
  Drop(true);
  _regInfo = nullptr;
  _subscribedAt = QH_TmGetMilisec();
  VRefPtr<ISubscriber> subscriber;
  if (!ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber("reg", &subscriber) ||
      subscriber.IsNull()) {
    REG_LOG(ERR, "ISubscriber::CreateSubscriber() fail");
    return false;
  }
  subscriber->SetSubscriberListener(this);
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  QSipStackConfig* config = stack ? stack->GetConfig() : nullptr;
  bool ok = false;
  if (!config) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "sipStackCfg", 0, 0);
  } else {
    subscriber->SetRequestUri(config->publicUri.GetConstData());
    subscriber->AddHeader("Event", "reg");
    subscriber->AddHeader("Accept", "application/reginfo+xml");
    int expires = _regConfig ? _regConfig->regInfoExpires : 0;
    subscriber->AddHeader("Expires", VString::Format("%d", expires).GetConstData());
    IRegModule* module =
        IRegisterFactory::GetRegisterFactory()->GetRegisterManager()->GetRegModule();
    if (module && !module->OnSendRegInfoSubscribe(subscriber.Get())) {
      REG_LOG(ERR, "InsertHeader() fail");
    } else if (!subscriber->ExecuteSubscription()) {
      REG_LOG(ERR, "ISubscriber::ExecuteSubscription() fail");
    } else {
      ok = true;
    }
  }
  if (!ok) {
    subscriber->SetSubscriberListener(nullptr);
    _subscriber = nullptr;
    return false;
  }
  _subscriber = subscriber;
  return true;
}

bool RegInfoWatcher::Stop(bool silent) {
  _wanted = false;
  return Drop(silent);
}

bool RegInfoWatcher::Drop(bool silent) {
  StopResubscribe();
  if (silent && !_removing.IsNull()) {
    _removing->SetSubscriberListener(nullptr);
    _removing = nullptr;
  }
  if (_subscriber.IsNull()) return true;
  bool result = silent ? true : _subscriber->RemoveSubscription();
  // After an un-SUBSCRIBE the subscription is kept, still listened to, so that its
  // acceptance is reported.
  if (silent || !result) {
    _subscriber->SetSubscriberListener(nullptr);
  } else {
    if (!_removing.IsNull()) _removing->SetSubscriberListener(nullptr);
    _removing = _subscriber;
  }
  _subscriber = nullptr;
  return result;
}

bool RegInfoWatcher::AddListener(IRegInfoWatcherListener* listener) {
  return _listeners.Add(listener, false);
}

bool RegInfoWatcher::RemoveListener(IRegInfoWatcherListener* listener) {
  return _listeners.Remove(listener);
}

void RegInfoWatcher::OnSubscribed(ISubscriber* subscriber, unsigned long, ISipHeaders*,
                                  ISipContents*) {
  VRefPtr<RegInfoWatcher> self(this);
  int status = subscriber ? subscriber->GetSubscriberStatus() : 0;
  REG_LOG(DBG, "subscriber status: %d", status);
  if (status % 100 == 32) {
    Fire([](IRegInfoWatcherListener* l) { l->OnRegInfoStopped(); });
    if (subscriber) subscriber->SetSubscriberListener(nullptr);
    if (_removing.Get() == subscriber) _removing = nullptr;
    Detach();
    return;
  }
  if (status == 12) {
    if (!subscriber->StartAutoRefresh(80)) REG_LOG(ERR, "ISubscriber::StartAutoRefresh() fail");
    Fire([](IRegInfoWatcherListener* l) { l->OnRegInfoStarted(); });
  }
}

void RegInfoWatcher::OnSubscribeError(ISubscriber* subscriber, unsigned long code,
                                      ISipHeaders* headers, ISipContents* contents) {
  VRefPtr<RegInfoWatcher> self(this);
  REG_LOG(ERR, "reginfo event subscription error! (%d)", static_cast<int>(code));
  if (code == 401 || code == 407) {
    if (subscriber && subscriber->ReExecuteSubscription(code, headers)) return;
    // A challenge that cannot be answered (again) ends the subscription like any failure:
    // kept, it would stand for a live watch that no refresh makes again.
    REG_LOG(ERR, "ReExecuteSubscription() fail, code:%d", static_cast<int>(code));
  }
  Fire([&](IRegInfoWatcherListener* l) {
    l->OnRegInfoError(static_cast<int>(code), headers, contents);
  });
  if (subscriber && _removing.Get() == subscriber) {
    subscriber->SetSubscriberListener(nullptr);
    _removing = nullptr;
    return;
  }
  bool live = subscriber && subscriber == _subscriber.Get();
  Detach();
  // A listener may have restarted or stopped the watch meanwhile.
  if (live && _wanted && _subscriber.IsNull() && MayRetry(code)) {
    int64_t ms = NextWaitMs();
    // A 503 or 500 may say when to come back (RFC 3261 20.33, 21.5.4): not before then.
    VString retry = headers ? headers->GetValue(VString("Retry-After"), 0) : VString();
    int32_t asked = retry.IsEmpty() ? 0 : ReadDecimal(retry.GetConstData());
    if (asked > 0) {
      int64_t askedMs = static_cast<int64_t>(asked) * 1000;
      _notBefore = QH_TmGetMilisec() + askedMs;
      if (askedMs > ms) ms = askedMs;
    }
    VString why = VString::Format("failed (%d)", static_cast<int>(code));
    SubscribeLater(ms, why.GetConstData());
  }
}

void RegInfoWatcher::OnSubscribeExpired(ISubscriber*) {
  VRefPtr<RegInfoWatcher> self(this);
  Fire([](IRegInfoWatcherListener* l) { l->OnRegInfoExpired(); });
  Detach();
}

void RegInfoWatcher::OnErrorNotify(ISubscriber*, int code) {
  VRefPtr<RegInfoWatcher> self(this);
  REG_LOG(DBG, "reginfo event subscription error! (%d)", code);
  Fire([&](IRegInfoWatcherListener* l) { l->OnRegInfoErrorNotify(code); });
  Detach();
}

void RegInfoWatcher::OnNotify(ISubscriber* subscriber, ISipHeaders* headers,
                              ISipContents* contents) {
  VRefPtr<RegInfoWatcher> self(this);
  VString event = headers ? headers->GetValue(VString("Event"), 0) : VString();
  // Event parameters (";id=") may follow the package name (RFC 6665 8.2.1).
  if (!FirstToken(event).CompareIgnoreCase("reg")) {
    REG_LOG(ERR, "Bad Event header:%s, must be \"reg\"", event.GetConstData());
    return;
  }
  VString state = headers ? headers->GetValue(VString("Subscription-State"), 0) : VString();
  // Only the live subscription's end is acted on, not that of one being removed.
  bool terminated = FirstToken(state).CompareNoCase("terminated") == 0 && subscriber &&
                    subscriber == _subscriber.Get();
  if (!contents) {
    REG_LOG(DBG, "content is NULL");
    // A NOTIFY may carry no state (RFC 6665 4.1.3), as a terminating one often does.
    if (subscriber) subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
    if (terminated) OnTerminated(state);
    return;
  }
  VString type;
  VString subtype;
  contents->GetContentType(type, subtype);
  VString joined = type + "/" + subtype;
  if (!joined.CompareIgnoreCase("application/reginfo+xml")) {
    REG_LOG(ERR, "Bad Content header:%s, must be \"reg\"", joined.GetConstData());
    if (subscriber) subscriber->SendResponseToNotify(415, nullptr, nullptr, nullptr);
    if (terminated) OnTerminated(state);
    return;
  }
  if (subscriber) subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
  if (!ProcessBody(headers, contents)) REG_LOG(DBG, "ERROR in parsing the body of a reg event NOTIFY!");
  // A listener may have stopped or restarted the subscription meanwhile.
  if (terminated && subscriber == _subscriber.Get()) OnTerminated(state);
}

bool RegInfoWatcher::ProcessBody(ISipHeaders* headers, ISipContents* contents) {
  VRefPtr<IXmlDocument> document;
  if (!IXmlFactory::GetXmlFactory()->CreateDocument(&document) || document.IsNull()) {
    REG_LOG(DBG, "IXmlFactory::CreateDocument() fail");
    return false;
  }
  if (!document->Decode(contents->GetContent())) {
    REG_LOG(ERR, "Failed to parse the body of the reginfo NOTIFY!");
    return false;
  }
  IXmlElement* root = document->GetRootElement();
  if (!root || !root->GetName() || VString(root->GetName()).Compare("reginfo") != 0) {
    REG_LOG(ERR, "No <reginfo> root tag!");
    return false;
  }
  if (!ProcessReginfoTag(root)) {
    REG_LOG(ERR, "ProcessReginfoTag() fail");
    return false;
  }
  RegInfo* info = _regInfo.Get();
  Fire([&](IRegInfoWatcherListener* l) { l->OnRegInfoNotify(info, headers, contents); });
  if (!_regInfo.IsNull()) _regInfo->registrations.Clear();
  return true;
}

bool RegInfoWatcher::ProcessReginfoTag(IXmlElement* root) {
  const char* version = Attribute(root, "version");
  const char* state = Attribute(root, "state");
  if (!version || !state) return false;
  if (_regInfo.IsNull()) {
    if (!IRegisterFactory::GetRegisterFactory()->CreateRegInfo(&_regInfo) || _regInfo.IsNull()) {
      REG_LOG(ERR, "CreateRegInfo() fail");
      return false;
    }
  }
  _regInfo->version = ReadDecimal(version);
  _regInfo->state = state;
  // One walk over the children: a lookup by name and index would scan from the first each time.
  const Vector<VRefPtr<IXmlElement> >& children = root->GetElementAll();
  int index = 0;
  for (uint32_t i = 0; i < children.Size(); ++i) {
    IXmlElement* element = children[i].Get();
    if (!IsNamed(element, "registration")) continue;
    if (!ProcessRegistrationTag(element)) {
      REG_LOG(ERR, "ProcessRegistrationTag() fail, idx:%d", index);
    }
    ++index;
  }
  return true;
}

bool RegInfoWatcher::ProcessRegistrationTag(IXmlElement* element) {
  VRefPtr<RegInfoRegistration> registration;
  if (!RegisterFactory::CreateRegInfoRegistration(&registration) || registration.IsNull()) {
    REG_LOG(ERR, "CreateRegInfoRegistration() fail");
    return false;
  }
  _regInfo->registrations.PushBack(registration);
  const char* names[] = {"aor", "id", "state"};
  const char* values[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    values[i] = Attribute(element, names[i]);
    if (!values[i]) {
      REG_LOG(ERR, "attribute \"%s\" not exist", names[i]);
      return false;
    }
  }
  registration->aor = values[0];
  registration->id = values[1];
  registration->state = values[2];
  const Vector<VRefPtr<IXmlElement> >& children = element->GetElementAll();
  int index = 0;
  for (uint32_t i = 0; i < children.Size(); ++i) {
    IXmlElement* contact = children[i].Get();
    if (!IsNamed(contact, "contact")) continue;
    if (!ProcessContactTag(contact, registration.Get())) {
      REG_LOG(ERR, "ProcessContactTag(%d) fail", index);
    }
    ++index;
  }
  REG_LOG(DBG, "contactSize = %d", index);
  return true;
}

bool RegInfoWatcher::ProcessContactTag(IXmlElement* element, RegInfoRegistration* registration) {
  VRefPtr<RegInfoContact> contact;
  if (!RegisterFactory::CreateRegInfoContact(&contact) || contact.IsNull()) {
    REG_LOG(ERR, "CreateRegInfoContact() fail");
    return false;
  }
  registration->contacts.PushBack(contact);
  const char* id = Attribute(element, "id");
  if (!id) {
    REG_LOG(ERR, "attribute \"id\" not exist");
    return false;
  }
  contact->id = id;
  if (const char* v = Attribute(element, "state")) contact->state = v;
  if (const char* v = Attribute(element, "event")) contact->event = v;
  if (const char* v = Attribute(element, "expires")) contact->expires = ReadDecimal(v);
  if (const char* v = Attribute(element, "retry-after")) contact->retryAfter = ReadDecimal(v);
  if (const char* v = Attribute(element, "duration-registered")) {
    contact->durationRegistered = ReadDecimal(v);
  }
  if (const char* v = Attribute(element, "q")) contact->q = v;
  if (const char* v = Attribute(element, "callid")) contact->callid = v;
  if (const char* v = Attribute(element, "cseq")) contact->cseq = v;
  const char* uri = ChildText(element, "uri");
  if (!uri) {
    REG_LOG(ERR, "can't find \"uri\" element");
    return false;
  }
  contact->uri = uri;
  if (const char* name = ChildText(element, "display-name")) contact->displayName = name;
  const Vector<VRefPtr<IXmlElement> >& children = element->GetElementAll();
  for (uint32_t i = 0; i < children.Size(); ++i) {
    IXmlElement* param = children[i].Get();
    if (!IsNamed(param, "unknown-param")) continue;
    contact->unknownParams.PushBack(VString(param->GetValue() ? param->GetValue() : ""));
  }
  return true;
}
