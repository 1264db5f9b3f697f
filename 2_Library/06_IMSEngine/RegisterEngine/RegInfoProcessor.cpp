#include "RegInfoProcessor.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterEngineLog.h"
#include "SipApi/ISipHeaders.h"

namespace {

IRegisterManager* Manager() {
  return IRegisterFactory::GetRegisterFactory()->GetRegisterManager();
}

template <class Listener>
Listener* Lookup(uint64_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<Listener*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id));
}

// The first binding that holds the URI after its first character (bindings are written as
// "<uri>;params"); an empty URI matches none.
bool MatchesBinding(const VString& uri, const Vector<VString>& bindings) {
  if (uri.IsEmpty()) return false;
  for (uint32_t i = 0; i < bindings.Size(); ++i) {
    if (bindings[i].Find(uri) > 0) return true;
  }
  return false;
}

// A binding of ours whose contact event is "deactivated" is gone, and the user agent is to
// register again at once (RFC 3680; 3GPP TS 24.229 alike); "rejected" keeps it away.
bool OurBindingDeactivated(const RegInfoRegistration* registration) {
  Vector<VString> bindings;
  Manager()->GetBindings(bindings);
  for (uint32_t j = 0; j < registration->contacts.Size(); ++j) {
    const RegInfoContact* contact = registration->contacts[j].Get();
    if (contact && contact->state == "terminated" && contact->event == "deactivated" &&
        MatchesBinding(contact->uri, bindings)) {
      return true;
    }
  }
  return false;
}

// A contact of the registration in state active holds our binding.
bool OurBindingActive(const RegInfoRegistration* registration) {
  Vector<VString> bindings;
  Manager()->GetBindings(bindings);
  for (uint32_t j = 0; j < registration->contacts.Size(); ++j) {
    const RegInfoContact* contact = registration->contacts[j].Get();
    if (contact && contact->state == "active" && MatchesBinding(contact->uri, bindings)) {
      return true;
    }
  }
  return false;
}

}  // namespace

RegInfoProcessor::~RegInfoProcessor() {
  if (_listening) Manager()->RemoveRegInfoListener(this);
}

bool RegInfoProcessor::PreCreate() {
  RegInfo* made = nullptr;
  if (!IRegisterFactory::GetRegisterFactory()->CreateRegInfo(&made) || !made) {
    RE_LOG(ERR, "CreateRegInfo() fail");
    return false;
  }
  _current.Attach(made);
  _current->version = 0;
  if (!Manager()->AddRegInfoListener(this)) {
    RE_LOG(ERR, "Adding Reginfo Listener is fail");
    return false;
  }
  _listening = true;
  return true;
}

int RegInfoProcessor::SetRegInfoListener(IRegInfoListener* listener) {
  V_CHECK_BAD_PARAM_VALUE_RET(listener != nullptr, RE_MODULE, 512, 8u, "listener != NULL", listener,
                              0);
  _regInfoListener = listener->GetID();
  return 1;
}

int RegInfoProcessor::SetRegInfoStateListener(IRegInfoStateListener* listener) {
  V_CHECK_BAD_PARAM_VALUE_RET(listener != nullptr, RE_MODULE, 512, 8u, "listener != NULL", listener,
                              0);
  _stateListener = listener->GetID();
  return 1;
}

uint32_t RegInfoProcessor::CurrentVersion() const {
  return _current.IsNull() ? 0 : static_cast<uint32_t>(_current->version);
}

void RegInfoProcessor::OnRegInfoStarted() { RE_LOG(DBG, "OnRegInfoStarted()"); }
void RegInfoProcessor::OnRegInfoStopped() { RE_LOG(DBG, "OnRegInfoStopped()"); }
void RegInfoProcessor::OnRegInfoExpired() { RE_LOG(DBG, "OnRegInfoExpired()"); }
void RegInfoProcessor::OnRegInfoErrorNotify(int) { RE_LOG(DBG, "OnRegInfoErrorNotify()"); }

void RegInfoProcessor::OnRegInfoError(int code, ISipHeaders*, ISipContents*) {
  RE_LOG(DBG, "OnRegInfoError(), code:%d", code);
  IRegInfoListener* listener = RegInfoListener();
  if (!listener) {
    RE_LOG(ERR, "IRegInfoListener is NULL");
    return;
  }
  listener->OnRegInfoError(code);
}

void RegInfoProcessor::OnRegInfoNotify(const RegInfo* info, ISipHeaders* headers, ISipContents*) {
  if (!info || _current.IsNull()) {
    RE_LOG(ERR, "<Bad Param> (%s)", "info != NULL");
    return;
  }
  // A listener may drop the engine, and so this processor, while the document is read.
  VRefPtr<IRegInfoProcessor> self(this);
  // Versions count within one subscription (RFC 3680 5.2): a new one, known by the Call-ID of
  // its dialog (each SUBSCRIBE the watcher starts has its own), numbers from 0 again.
  VString dialog = headers ? headers->GetValue(VString("Call-ID"), 0) : VString();
  if (!dialog.IsEmpty() && dialog != _dialog) {
    if (!_dialog.IsEmpty()) RE_LOG(DBG, "new reg event subscription, versions start again");
    _dialog = dialog;
    _current->version = 0;
    _reRegistering = false;
  }
  uint32_t version = static_cast<uint32_t>(info->version);
  uint32_t current = static_cast<uint32_t>(_current->version);
  if (version < current) {
    RE_LOG(ERR, "recieved older version(%d), so discarded. current version:%d",
           static_cast<int>(version), static_cast<int>(current));
    return;
  }
  if (version - current > 1) {
    RE_LOG(ERR,
           "recieved one more higher version(%d), current version:%d. so SUBSCRIBE for full "
           "state notification",
           static_cast<int>(version), static_cast<int>(current));
    if (!Manager()->ResubscribeRegInfo()) RE_LOG(ERR, "ResubscribeRegInfo() fail");
    return;
  }
  _current->version = static_cast<int32_t>(version);

  Vector<VString> notified;
  Vector<VString> terminated;
  Vector<VString> again;
  bool bound = false;
  for (uint32_t i = 0; i < info->registrations.Size(); ++i) {
    const RegInfoRegistration* registration = info->registrations[i].Get();
    if (!registration) continue;
    bool known = registration->state == "terminated" || registration->state == "active";
    bool deactivated = known && OurBindingDeactivated(registration);
    bound = bound || (registration->state == "active" && OurBindingActive(registration));
    if (registration->state == "terminated") {
      if (!deactivated) Manager()->FireOnUnregister(registration->aor, RE_REGINFO_TERMINATED);
    } else if (registration->state == "active") {
      ProcessActive(registration, notified, terminated);
    } else {
      RE_LOG(ERR, "invalid registration state:%s, so ingnored",
             static_cast<const char*>(registration->state));
    }
    if (deactivated) again.PushBack(registration->aor);
  }
  if (notified.Size() > 0) FireOnRegInfoNotify(notified);
  if (terminated.Size() > 0) FireOnRegInfoTerminated(terminated);
  if (bound && again.Size() == 0) _reRegistering = false;
  if (again.Size() > 0 && _reRegistering) {
    RE_LOG(INFO, "binding of %s deactivated, registering again already", again[0].GetConstData());
    return;
  }
  // The record of the identity goes on: its REGISTER renews the binding (a failure is retried
  // as any failed refresh). An identity registered implicitly (a tel: URI of the set) has
  // none: the binding is the default registration's. One REGISTER per record.
  Vector<VString> records;
  for (uint32_t i = 0; i < again.Size(); ++i) {
    RE_LOG(INFO, "binding of %s deactivated, registering again", again[i].GetConstData());
    VString record = Manager()->HasRegistration(again[i].GetConstData()) ? again[i] : VString();
    bool held = false;
    for (uint32_t k = 0; k < records.Size(); ++k) held = held || records[k] == record;
    if (held) continue;
    records.PushBack(record);
    const char* puid = record.IsEmpty() ? nullptr : record.GetConstData();
    if (Manager()->Refresh(puid)) {
      _reRegistering = true;
    } else {
      RE_LOG(ERR, "Refresh() fail, identity:%s", again[i].GetConstData());
    }
  }
}

void RegInfoProcessor::ProcessActive(const RegInfoRegistration* registration,
                                     Vector<VString>& notified, Vector<VString>& terminated) {
  Vector<VString> bindings;
  Manager()->GetBindings(bindings);
  for (uint32_t j = 0; j < registration->contacts.Size(); ++j) {
    const RegInfoContact* contact = registration->contacts[j].Get();
    if (!contact) continue;
    bool bound = MatchesBinding(contact->uri, bindings);
    const VString& event = contact->event;
    if (contact->state == "active") {
      if (!bound) {
        if (event == "registered" || event == "created" || event == "refreshed") {
          notified.PushBack(contact->uri);
        }
      } else if (event == "shortened") {
        // An absent attribute reads as 0: no event.
        unsigned int expires = contact->expires > 0 ? static_cast<unsigned int>(contact->expires) : 0;
        RE_LOG(DBG, "expires:%d", static_cast<int>(expires));
        if (expires != 0) FireOnRefreshEvent(expires);
      }
    } else if (contact->state == "terminated") {
      if (!bound) continue;
      if (event == "probation") {
        unsigned int retry =
            contact->retryAfter > 0 ? static_cast<unsigned int>(contact->retryAfter) : 0;
        RE_LOG(DBG, "retry-after:%d", static_cast<int>(retry));
        if (retry != 0) FireOnProbationEvent(retry);
      } else {
        terminated.PushBack(contact->uri);
      }
    } else {
      RE_LOG(ERR, "invalid registration state:%s, so ingnored",
             static_cast<const char*>(contact->state));
    }
  }
}

IRegInfoListener* RegInfoProcessor::RegInfoListener() const {
  return Lookup<IRegInfoListener>(_regInfoListener);
}

IRegInfoStateListener* RegInfoProcessor::StateListener() const {
  return Lookup<IRegInfoStateListener>(_stateListener);
}

void RegInfoProcessor::FireOnRegInfoNotify(const Vector<VString>& contacts) {
  RE_LOG(DBG, "OnRegInfoNotify()");
  IRegInfoListener* listener = RegInfoListener();
  if (!listener) {
    RE_LOG(ERR, "IRegInfoListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnRegInfoNotify() called");
  listener->OnRegInfoNotify(contacts);
  RE_LOG(VERBOSE, "listener->OnRegInfoNotify() completed");
}

void RegInfoProcessor::FireOnRegInfoTerminated(const Vector<VString>& contacts) {
  RE_LOG(DBG, "OnRegInfoTerminated()");
  IRegInfoListener* listener = RegInfoListener();
  if (!listener) {
    RE_LOG(ERR, "IRegInfoListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnRegInfoTerminated() called");
  listener->OnRegInfoTerminated(contacts);
  RE_LOG(VERBOSE, "listener->OnRegInfoTerminated() completed");
}

void RegInfoProcessor::FireOnRefreshEvent(unsigned int expires) {
  RE_LOG(DBG, "OnRefreshEvent()");
  IRegInfoStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegInfoStateListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnRefreshEvent() called");
  listener->OnRefreshEvent(expires);
  RE_LOG(VERBOSE, "listener->OnRefreshEvent() completed");
}

void RegInfoProcessor::FireOnProbationEvent(unsigned int retryAfter) {
  RE_LOG(DBG, "OnProbationEvent()");
  IRegInfoStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegInfoStateListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnProbationEvent() called");
  listener->OnProbationEvent(retryAfter);
  RE_LOG(VERBOSE, "listener->OnProbationEvent() completed");
}
