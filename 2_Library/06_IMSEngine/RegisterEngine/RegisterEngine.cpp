#include "RegisterEngine.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVSockAddr.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "RegisterEngineLog.h"
#include "SipApi/IInviteSession.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/INameAddress.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipUsages.h"

namespace {

IRegisterManager* Manager() {
  return IRegisterFactory::GetRegisterFactory()->GetRegisterManager();
}

ISipStackManager* Stack() { return ISipFactory::GetSipFactory()->GetSipStackManager(); }

template <class Listener>
Listener* Lookup(uint64_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<Listener*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id));
}

const char* Text(const VString& v) { return static_cast<const char*>(v); }

}  // namespace

RegisterEngine::~RegisterEngine() {
  if (!_probationTimer.IsNull()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_probationTimer.Get());
  }
}

bool RegisterEngine::PreCreate() {
  _contactSeparator = "\n";
  return true;
}

bool RegisterEngine::Init(const char* fileName) {
  V_CHECK_BAD_PARAM_RET(fileName != nullptr, RE_MODULE, 512, 8u, "fileName", 0);
  if (!IBaseApi::GetBaseFactory()->Init("RegisterEngine", fileName)) {
    RE_LOG(ERR, "Initiating Register Engine is fail");
    return false;
  }
  return true;
}

bool RegisterEngine::Uninit() {
  if (!IBaseApi::GetBaseFactory()->Uninit("RegisterEngine")) {
    RE_LOG(ERR, "Uninitiating Register Engine is fail");
    return false;
  }
  return true;
}

bool RegisterEngine::Start(QSipStackConfig* stackConfig, VRegConfig* regConfig,
                           bool manageSipStack) {
  V_CHECK_BAD_PARAM_RET(regConfig != nullptr, RE_MODULE, 512, 8u, "regCfg", 0);
  if (_startState != 0) {
    RE_LOG(DBG, "Register Engine is already started");
    return true;
  }
  _startState = 1;
  _manageSipStack = manageSipStack;
  Manager()->SetRegModule(this);
  _regConfig = *regConfig;
  if (_regConfig.useRegInfo) {
    IRegInfoProcessor* processor = nullptr;
    if (!IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegInfoProcessor(&processor) ||
        !processor) {
      RE_LOG(ERR, "Creating Reginfo Processor is fail");
      Stop();
      _startError = -3;
      return false;
    }
    _regInfoProcessor.Attach(processor);
    _regInfoProcessor->SetRegInfoStateListener(this);
  }
  if (!Manager()->AddListener(this)) {
    RE_LOG(ERR, "Adding Register Listener is fail");
    Stop();
    _startError = -2;
    return false;
  }
  if (_manageSipStack) {
    if (stackConfig) _stackConfig = *stackConfig;
    if (!StartSipStack()) {
      RE_LOG(ERR, "StartSipStack() fail");
      Stop();
      return false;
    }
    if (!StartStack()) return false;
  } else {
    Manager()->Stop();
    if (!Manager()->Start()) {
      RE_LOG(ERR, "Fail to start Register Manager");
      Stop();
      return false;
    }
  }
  _startState = 2;
  return true;
}

bool RegisterEngine::StartSipStack() {
  ISipStackManager* stack = Stack();
  if (stack->IsStarted()) {
    RE_LOG(ERR, "Sip stack is already started");
    _startState = 2;
    return true;
  }
  int result = stack->Start(_stackConfig, this);
  if (result != 0) {
    RE_LOG(ERR, "StartSipStack() fail, ret:%d", result);
    _startError = result;
    return false;
  }
  return true;
}

bool RegisterEngine::StartStack() {
  IOutDialogManager* outDialog = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  outDialog->Stop();
  bool started = outDialog->Start();
  if (!started) {
    RE_LOG(ERR, "Starting OutDialogManager is fail");
  } else {
    IInviteSessionManager* invite =
        IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
    invite->Stop();
    started = invite->Start(true);
    if (!started) RE_LOG(ERR, "Starting InviteSessionManager is fail");
  }
  if (!started) {
    Stop();
    _startError = -3;
    return false;
  }
  Manager()->Stop();
  if (!Manager()->Start()) {
    RE_LOG(ERR, "Fail to start Register Manager");
    Stop();
    return false;
  }
  return true;
}

void RegisterEngine::StopSipStack() {
  ISipStackManager* stack = Stack();
  if (!stack->IsStarted()) {
    RE_LOG(ERR, "Sip stack is not started");
    return;
  }
  stack->RetransmissionInit();
  IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Stop();
  IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
  stack->Stop();
}

bool RegisterEngine::SetOutboundProxy(VString uri) {
  _stackConfig.outboundProxy = uri;
  return Stack()->SetOutboundProxy(uri);
}

bool RegisterEngine::Stop() {
  if (_startState == 0) {
    RE_LOG(INFO, "Register Engine have NOT started. stop failed");
    return false;
  }
  bool result = true;
  Manager()->SetRegModule(nullptr);
  if (!Manager()->RemoveListener(this)) {
    RE_LOG(ERR, "Removing Register Listener is fail");
    result = false;
  }
  if (!Manager()->Stop()) {
    RE_LOG(ERR, "Fail to stop Register Manager");
    result = false;
  }
  if (_regConfig.useRegInfo) {
    _regInfoProcessor = nullptr;
    if (!_probationTimer.IsNull()) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_probationTimer.Get());
    }
    _probationTimer = nullptr;
  }
  if (_manageSipStack) StopSipStack();
  _startState = 0;
  _records.Clear();
  _unregisterAfterRefresh = false;
  _stateListener = 0;
  _startListener = 0;
  return result;
}

RegisterEngineState RegisterEngine::DefaultState() const {
  return _records.Size() == 0 ? RES_NOT_REGISTERED : _records[0].state;
}

int RegisterEngine::RegisterNow() {
  if (Manager()->Register(&_regConfig, false, false)) {
    SetRegisterState(nullptr, RRE_REGISTER, RES_REGISTERING);
    return 0;
  }
  RE_LOG(ERR, "Register() fail");
  SetRegisterState(nullptr, RRE_REGISTER_FAILED, RES_NOT_REGISTERED, nullptr, -1,
                   RE_REQUEST_FAILED);
  return RE_ERR_REGISTER_REFUSED;
}

// A command the state does not allow: the warning for that state, or -1 for a state no
// command expects.
static int Refused(RegisterEngineState state, int busy) {
  switch (state) {
    case RES_NOT_REGISTERED:
      RE_LOG(WARN, "Already unregistered");
      return busy;
    case RES_REGISTER_SENT:
    case RES_REGISTERING:
      RE_LOG(WARN, "Registering in progress");
      return busy;
    case RES_REGISTERED:
      RE_LOG(WARN, "Already registered");
      return busy;
    case RES_UNREGISTER_SENT:
    case RES_UNREGISTERING:
      RE_LOG(WARN, "Unregistering in progress");
      return busy;
    default:
      RE_LOG(ERR, "Bad state:%d", static_cast<int>(state));
      return -1;
  }
}

int RegisterEngine::Register(bool) {
  VRefPtr<IRegisterEngine> self(this);
  RegisterEngineState state = DefaultState();
  if (state == RES_NOT_REGISTERED) return RegisterNow();
  return Refused(state, RE_ERR_REGISTER_BUSY);
}

int RegisterEngine::RegisterForce() {
  VRefPtr<IRegisterEngine> self(this);
  return RegisterNow();
}

int RegisterEngine::AddRegister(const char* identity) {
  VRefPtr<IRegisterEngine> self(this);
  RegisterEngineState state = DefaultState();
  switch (state) {
    case RES_REGISTERED:
    case RES_REFRESHING: {
      int result = Manager()->AddRegister(identity);
      if (result == 0) {
        SetRegisterState(identity, RRE_ADD_REGISTER, RES_ADD_SENT);
      } else if (result == -1003) {
        SetRegisterState(identity, RRE_ADD_REGISTER, RES_REGISTERED);
      } else if (result == -1) {
        RE_LOG(ERR, "AddRegister() fail");
        SetRegisterState(identity, RRE_ADD_REGISTER_FAILED, RES_NOT_REGISTERED, nullptr, -1,
                         RE_REQUEST_FAILED);
        return -1;
      }
      return 0;
    }
    default:
      return Refused(state, RE_ERR_BAD_STATE);
  }
}

int RegisterEngine::Unregister(const char* identity) {
  VRefPtr<IRegisterEngine> self(this);
  int index = FindRegisterStateSet(identity);
  if (index < 0 && _records.Size() == 1) index = 0;
  RegisterEngineState state = index < 0 ? RES_NOT_REGISTERED : _records[index].state;
  switch (state) {
    case RES_REGISTERED:
      if (Manager()->Unregister(identity)) {
        SetRegisterState(identity, RRE_UNREGISTER, RES_UNREGISTERING);
        return 0;
      }
      RE_LOG(ERR, "Unregister() fail");
      SetRegisterState(identity, RRE_UNREGISTER_FAILED, RES_NOT_REGISTERED, nullptr, -1,
                       RE_REQUEST_FAILED);
      return -1;
    case RES_REFRESHING:
      _unregisterAfterRefresh = true;
      return 0;
    default:
      return Refused(state, RE_ERR_BAD_STATE);
  }
}

bool RegisterEngine::Refresh(const char* identity) {
  RE_LOG(INFO, "%s", "Refresh");
  RegisterEngineState state = GetRegisterState(identity);
  if (state == RES_REGISTERED) return Manager()->Refresh(identity);
  RE_LOG(WARN, "%s. Invalid state: %d", "Refresh", static_cast<int>(state));
  return false;
}

void RegisterEngine::PauseRefresh(const char* identity) {
  RE_LOG(INFO, "%s", "PauseRefresh");
  RegisterEngineState state = GetRegisterState(identity);
  if (state == RES_REGISTERED) {
    Manager()->PauseRefresh(identity);
    return;
  }
  RE_LOG(WARN, "%s. Invalid state: %d", "PauseRefresh", static_cast<int>(state));
}

bool RegisterEngine::ResumeRefresh(const char* identity) {
  RE_LOG(INFO, "%s", "ResumeRefresh");
  RegisterEngineState state = GetRegisterState(identity);
  if (state == RES_REGISTERED) return Manager()->ResumeRefresh(identity);
  RE_LOG(WARN, "%s. Invalid state: %d", "ResumeRefresh", static_cast<int>(state));
  return false;
}

unsigned int RegisterEngine::GetContacts(VString& text) {
  for (uint32_t i = 0; i < _contacts.Size(); ++i) {
    if (i > 0) text += _contactSeparator;
    text += _contacts[i];
  }
  return _contacts.Size();
}

bool RegisterEngine::SetRegisterStateListener(IRegisterStateListener* listener) {
  V_CHECK_BAD_PARAM_RET(listener != nullptr, RE_MODULE, 512, 8u, "listener", 0);
  _stateListener = listener->GetID();
  return true;
}

bool RegisterEngine::SetRegisterEngineStartListener(IRegisterEngineStartListener* listener) {
  V_CHECK_BAD_PARAM_RET(listener != nullptr, RE_MODULE, 512, 8u, "listener", 0);
  _startListener = listener->GetID();
  return true;
}

bool RegisterEngine::SetRegInfoListener(IRegInfoListener* listener) {
  V_CHECK_BAD_PARAM_RET(listener != nullptr, RE_MODULE, 512, 8u, "listener", 0);
  if (_regInfoProcessor.IsNull()) {
    RE_LOG(ERR, "Reginfo Processor is NULL");
    return false;
  }
  _regInfoProcessor->SetRegInfoListener(listener);
  return true;
}

RegisterEngineState RegisterEngine::GetRegisterState(const char* identity) {
  int index = FindRegisterStateSet(identity);
  return index < 0 ? RES_NOT_REGISTERED : _records[index].state;
}

RegError RegisterEngine::GetRegisterError(const char* identity) {
  int index = FindRegisterStateSet(identity);
  return index < 0 ? RE_NONE : _records[index].error;
}

int RegisterEngine::GetNextRefreshInterval(const char* identity) {
  int index = FindRegisterStateSet(identity);
  return index < 0 ? 0 : _records[index].nextRefreshInterval;
}

void RegisterEngine::SetRegConfig(VRegConfig* config) {
  V_CHECK_BAD_PARAM_VALUE(config != nullptr, RE_MODULE, 512, 8u, "regCfg != NULL", config, );
  _regConfig = *config;
}

void RegisterEngine::SetRegisterStateForce(const char* identity, RegRequestEvent event,
                                           RegisterEngineState state) {
  RE_LOG(DBG, "The register state is set to force");
  int index = FindRegisterStateSet(identity);
  if (index < 0) {
    RE_LOG(ERR, "Can't fine RegisterStateSet!");
    return;
  }
  RegisterEngineState old = _records[index].state;
  if (old == state) return;
  _records[index].state = state;
  VString own = _records[index].identity;
  if (state == RES_NOT_REGISTERED) {
    Manager()->StopRefresh(identity);
    Manager()->StopRegInfo();
  }
  FireOnRegisterStateChanged(Text(own), event, old, state, nullptr, -1, RE_NONE);
}

bool RegisterEngine::GetAssociatedUris(const char* identity,
                                       Vector<VRefPtr<INameAddress> >& uris) {
  return Manager()->GetPAssociatedUri(identity, uris);
}

// --- the register manager's events ---

void RegisterEngine::OnRegister(VString identity, const Vector<VString>& contacts,
                                ISipHeaders* headers, int interval) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnRegister()");
  _contacts = contacts;
  int index = FindRegisterStateSet(Text(identity));
  if (index < 0) {
    if (_records.Size() > 0 && identity == Text(_stackConfig.publicUri)) {
      index = 0;
      _records[0].identity = identity;
    } else {
      if (_records.Size() > 0) {
        RE_LOG(ERR, "Can't fine RegistrationSet for %s", Text(identity));
      }
      return;
    }
  }
  _records[index].nextRefreshInterval = interval;
  SetRegisterState(Text(identity), RRE_REGISTER, RES_REGISTERED, headers);
}

void RegisterEngine::OnRegisterError(VString identity, int status, RegError error,
                                     ISipHeaders* headers) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnRegisterError(), status code:%d, err:%d", status, static_cast<int>(error));
  SetRegisterState(Text(identity), RRE_REGISTER_FAILED, RES_NOT_REGISTERED, headers, status,
                   error);
}

void RegisterEngine::OnAddRegistering(VString identity) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnAddRegistering()");
  SetRegisterState(Text(identity), RRE_ADD_REGISTER, RES_ADDING);
}

void RegisterEngine::OnAddRegister(VString identity, const Vector<VString>&, ISipHeaders*, int) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnAddRegister()");
  SetRegisterState(Text(identity), RRE_ADD_REGISTER, RES_REGISTERED);
}

void RegisterEngine::OnAddRegisterError(VString identity, int status, RegError error,
                                        ISipHeaders*) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnAddRegisterError()");
  SetRegisterState(Text(identity), RRE_ADD_REGISTER_FAILED, RES_NOT_REGISTERED, nullptr, status,
                   error);
}

void RegisterEngine::OnUnregister(VString identity, RegError error) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnUnregister()");
  SetRegisterState(Text(identity), RRE_UNREGISTER, RES_NOT_REGISTERED, nullptr,
                   error == RE_UNREGISTERED ? 200 : -1, error);
}

void RegisterEngine::OnUnregisterError(VString identity, int status, RegError error,
                                       ISipHeaders* headers) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnUnregisterError(), status code:%d, err:%d", status, static_cast<int>(error));
  SetRegisterState(Text(identity), RRE_UNREGISTER_FAILED, RES_NOT_REGISTERED, headers, status,
                   error);
}

void RegisterEngine::OnRefreshing(VString identity) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnRefreshing()");
  SetRegisterState(Text(identity), RRE_REFRESH, RES_REFRESHING);
}

void RegisterEngine::OnRefresh(VString identity, const Vector<VString>& contacts,
                               ISipHeaders* headers, int interval) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnRefresh()");
  _contacts = contacts;
  int index = FindRegisterStateSet(Text(identity));
  if (index >= 0) _records[index].nextRefreshInterval = interval;
  SetRegisterState(Text(identity), RRE_REFRESH, RES_REGISTERED, headers);
  if (!_unregisterAfterRefresh) return;
  RE_LOG(DBG, "Unregister() is called, after refresh was completed");
  _unregisterAfterRefresh = false;
  if (Manager()->Unregister()) {
    SetRegisterState(Text(identity), RRE_UNREGISTER, RES_UNREGISTERING);
  } else {
    RE_LOG(ERR, "Unregister() fail, in refresh");
    SetRegisterState(Text(identity), RRE_UNREGISTER_FAILED, RES_NOT_REGISTERED, nullptr, 408,
                     RE_REQUEST_FAILED);
  }
}

void RegisterEngine::OnRefreshError(VString identity, int status, RegError error,
                                    ISipHeaders* headers) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnRefreshError(), status code:%d, err:%d", status, static_cast<int>(error));
  SetRegisterState(Text(identity), RRE_REFRESH_FAILED, RES_NOT_REGISTERED, headers, status, error);
}

void RegisterEngine::OnFetchBindings(const Vector<VString>& contacts) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnFetchBindings()");
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnFetchBindings() called");
  listener->OnFetchBindings(contacts);
  RE_LOG(VERBOSE, "listener->OnFetchBindings() completed");
}

void RegisterEngine::OnFetchBindingsError(int status) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnFetchBindingsError(), status code:%d", status);
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnFetchBindingsError() called");
  listener->OnFetchBindingsError(status);
  RE_LOG(VERBOSE, "listener->OnFetchBindingsError() completed");
}

void RegisterEngine::OnStarted() {}

void RegisterEngine::OnStartError() {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnStartError()");
  IRegisterEngineStartListener* listener = StartListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterEngineStartListener is NULL");
    return;
  }
  listener->OnStartError();
  Stop();
}

void RegisterEngine::OnStackError(int code) {
  VRefPtr<IRegisterEngine> self(this);
  RE_LOG(DBG, "OnStackError(), err:%d", code);
  IRegisterEngineStartListener* listener = StartListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterEngineStartListener is NULL");
    return;
  }
  listener->OnStackError(code);
  Stop();
}

// --- the reg event ---

void RegisterEngine::OnRefreshEvent(unsigned int expires) {
  RE_LOG(DBG, "OnRefreshEvent");
  if (Manager()->SetRefreshTimer(nullptr, expires) == 0) {
    RE_LOG(ERR, "SetRefreshTimer() fail, expires:%u", expires);
  }
}

void RegisterEngine::OnProbationEvent(unsigned int retryAfter) {
  RE_LOG(DBG, "OnProbationEvent");
  Manager()->PauseRefresh(nullptr);
  if (_probationTimer.IsNull()) {
    IVTimer* timer = nullptr;
    if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || !timer) {
      RE_LOG(ERR, "CreateTimer() fail");
      return;
    }
    _probationTimer.Attach(timer);
  }
  // Seconds from the network, kept within what the timer's int takes.
  uint64_t ms = static_cast<uint64_t>(retryAfter) * 1000u;
  int interval = ms > 0x7fffffffu ? 0x7fffffff : static_cast<int>(ms);
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_probationTimer.Get(), interval,
                                                                 this, false)) {
    RE_LOG(ERR, "SetTimer() fail");
  }
}

int RegisterEngine::OnTimer(IVTimer* timer) {
  if (timer == nullptr || timer != _probationTimer.Get()) return 0;
  VRefPtr<IRegisterEngine> self(this);
  if (!Manager()->ResumeRefresh(nullptr)) RE_LOG(DBG, "ResumeRefresh() fail");
  return 0;
}

// --- the register manager's hook ---

bool RegisterEngine::OnSendRequest(const char* identity, RegType type, ISipRequest* request,
                                   ISipResponse* response) {
  VRefPtr<IRegisterEngine> self(this);
  switch (type) {
    case RT_REGISTER:
      if (DefaultState() != RES_REGISTERING) {
        SetRegisterState(identity, RRE_REGISTER, RES_REGISTER_SENT);
      }
      break;
    case RT_ADD_REGISTER:
      SetRegisterState(identity, RRE_ADD_REGISTER, RES_ADD_SENT);
      break;
    case RT_REFRESH:
      SetRegisterState(identity, RRE_REFRESH, RES_REFRESH_SENT);
      break;
    case RT_UNREGISTER:
    case RT_UNREGISTER_ALL:
      SetRegisterState(identity, RRE_UNREGISTER, RES_UNREGISTER_SENT);
      break;
    default:
      break;
  }
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return false;
  }
  RE_LOG(DBG, "listener->OnSendRequest() called");
  bool result = listener->OnSendRequest(identity, type, request, response);
  RE_LOG(DBG, "listener->OnSendRequest() completed");
  return result;
}

bool RegisterEngine::OnReceiveResponse(RegType type, ISipRequest* request,
                                       ISipResponse* response) {
  VRefPtr<IRegisterEngine> self(this);
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return true;
  }
  RE_LOG(DBG, "listener->OnReceiveResponse() called");
  bool result = listener->OnReceiveResponse(type, request, response);
  RE_LOG(DBG, "listener->OnReceiveResponse() completed");
  return result;
}

bool RegisterEngine::OnSendRegInfoSubscribe(ISubscriber* subscriber) {
  VRefPtr<IRegisterEngine> self(this);
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return false;
  }
  RE_LOG(DBG, "listener->OnSendRegInfoSubscribe() called");
  bool result = listener->OnSendRegInfoSubscribe(subscriber);
  RE_LOG(DBG, "listener->OnSendRegInfoSubscribe() completed");
  return result;
}

// --- records ---

IRegisterStateListener* RegisterEngine::StateListener() {
  return Lookup<IRegisterStateListener>(_stateListener);
}

IRegisterEngineStartListener* RegisterEngine::StartListener() {
  return Lookup<IRegisterEngineStartListener>(_startListener);
}

bool RegisterEngine::SameUri(INameAddress* uri, const char* identity) {
  if (!uri || !identity) return false;
  INameAddress* parsed = nullptr;
  if (!ISipFactory::GetSipFactory()->CreateNameAddress(&parsed) || !parsed) return false;
  VRefPtr<INameAddress> made;
  made.Attach(parsed);
  if (!made->Parse(2, identity)) return false;
  if (made->GetScheme() != uri->GetScheme() || !(made->GetUser() == Text(uri->GetUser())) ||
      !(made->GetPassword() == Text(uri->GetPassword()))) {
    return false;
  }
  IVSockAddr* a = made->GetAddress();
  IVSockAddr* b = uri->GetAddress();
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

int RegisterEngine::FindRegisterStateSet(const char* identity) {
  if (_records.Size() > 0 && identity == nullptr) return 0;
  if (identity == nullptr) return -1;
  for (uint32_t i = 0; i < _records.Size(); ++i) {
    if (_records[i].identity == identity) return static_cast<int>(i);
    const Vector<VRefPtr<INameAddress> >& uris = _records[i].associatedUris;
    for (uint32_t j = 0; j < uris.Size(); ++j) {
      if (SameUri(uris[j].Get(), identity)) return static_cast<int>(i);
    }
  }
  return -1;
}

void RegisterEngine::SetRegisterState(const char* identity, RegRequestEvent event,
                                      RegisterEngineState newState, ISipHeaders* headers,
                                      int status, RegError error) {
  int index = FindRegisterStateSet(identity);
  RegisterEngineState oldState = RES_NOT_REGISTERED;
  if ((newState == RES_REGISTER_SENT || newState == RES_ADD_SENT) && index < 0) {
    RegisterStateSet record;
    record.identity = identity;
    if (!_records.PushBack(record)) {
      RE_LOG(ERR, "Vector::PushBack() fail");
      return;
    }
    index = static_cast<int>(_records.Size()) - 1;
  } else if (newState == RES_REGISTERED && event == RRE_REGISTER && _records.Size() > 0) {
    index = 0;
    _records[0].identity = identity;
    Vector<VRefPtr<INameAddress> > uris;
    if (GetAssociatedUris(identity, uris)) _records[0].associatedUris = uris;
  } else {
    if (index < 0) {
      RE_LOG(WARN, "Can't find RegisterStateSet for %s", identity ? identity : "(null)");
      return;
    }
    bool own = identity != nullptr && _records[index].identity == identity;
    if (newState == RES_NOT_REGISTERED && !own) {
      RE_LOG(DBG, "An associated uri has been deregistered.");
      Vector<VRefPtr<INameAddress> >& uris = _records[index].associatedUris;
      for (uint32_t j = 0; j < uris.Size(); ++j) {
        if (SameUri(uris[j].Get(), identity)) {
          uris.RemoveAt(j);
          RE_LOG(DBG, "Registration Set's PAssociatedUri(%s) is removed.", identity);
          return;
        }
      }
    } else {
      oldState = _records[index].state;
    }
  }
  RegisterStateSet& record = _records[index];
  if (record.state == newState) return;
  record.state = newState;
  record.error = error;
  const char* reported = identity;
  if (event == RRE_REGISTER_FAILED && newState == RES_NOT_REGISTERED) reported = nullptr;
  FireOnRegisterStateChanged(reported, event, oldState, newState, headers, status, error);
  // The listener may have stopped the engine and emptied the records meanwhile.
  if (newState == RES_NOT_REGISTERED && static_cast<uint32_t>(index) < _records.Size() &&
      _records[index].state == RES_NOT_REGISTERED) {
    _records.RemoveAt(static_cast<uint32_t>(index));
  }
}

void RegisterEngine::FireOnRegisterStateChanged(const char* identity, RegRequestEvent event,
                                                RegisterEngineState oldState,
                                                RegisterEngineState newState, ISipHeaders* headers,
                                                int status, RegError error) {
  RE_LOG(DBG, "FireOnRegisterStateChanged(), old state: %d -> new state: %d",
         static_cast<int>(oldState), static_cast<int>(newState));
  IRegisterStateListener* listener = StateListener();
  if (!listener) {
    RE_LOG(ERR, "IRegisterStateListener is NULL");
    return;
  }
  RE_LOG(VERBOSE, "listener->OnRegisterStateChanged() called");
  listener->OnRegisterStateChanged(identity, event, oldState, newState, _contacts, headers, status,
                                   error);
  RE_LOG(VERBOSE, "listener->OnRegisterStateChanged() completed");
}
