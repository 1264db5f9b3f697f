#include "RegisterManager.h"

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "GruuManager.h"
#include "RegisterFactory.h"
#include "RegisterLog.h"
#include "SipApi/IGruu.h"
#include "SipApi/ISipFactory.h"
#include "SipStack.h"
#include "SipStackManager.h"

namespace {

IAuthInfo* DefaultAuthInfo() {
  return IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
}

GruuManager* Gruu() {
  return static_cast<GruuManager*>(IGruuFactory::GetGruuFactory()->GetGruuManager());
}

// Same scheme, user and password, and both without a host or both with an equal one.
bool SameIdentity(INameAddress* a, INameAddress* b) {
  if (a->GetScheme() != b->GetScheme()) return false;
  if (a->GetUser().Compare(b->GetUser()) != 0) return false;
  if (a->GetPassword().Compare(b->GetPassword()) != 0) return false;
  IVSockAddr* x = a->GetAddress();
  IVSockAddr* y = b->GetAddress();
  if (!x || !y) return !x && !y;
  return x->IsEqual(y);
}

VRefPtr<INameAddress> ParseIdentity(const char* text) {
  VRefPtr<INameAddress> parsed;
  if (!ISipFactory::GetSipFactory()->CreateNameAddress(&parsed) || parsed.IsNull()) {
    return VRefPtr<INameAddress>();
  }
  if (!parsed->Parse(INameAddress::CONTEXT_FROM, VString(text))) return VRefPtr<INameAddress>();
  return parsed;
}

const char* Masked(const VString& secret) { return secret.IsEmpty() ? "" : "********"; }

}  // namespace

RegisterManager::RegisterManager() {
  _sipStackMgr = static_cast<SipStackManager*>(ISipFactory::GetSipFactory()->GetSipStackManager());
  V_LOG_ASSERT_EXP(_sipStackMgr != nullptr, "_sipStackMgr", "RegisterApi", 1, 0x10000u);
  _stackConfig = _sipStackMgr ? _sipStackMgr->GetConfig() : nullptr;
  _korvaneFactory = IKorvaneFactory::GetKorvaneFactory();
  V_LOG_ASSERT_EXP(_korvaneFactory != nullptr, "_korvaneFactory", "RegisterApi", 1, 0x10000u);
  _iniConfig = IBaseApi::GetBaseFactory()->GetConfig();
  PreCreate();
}

RegisterManager::~RegisterManager() {
  IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    if (!_registrationSets[i].refreshTimer.IsNull()) {
      timers->KillTimer(_registrationSets[i].refreshTimer.Get());
    }
  }
  if (!_retryTimer.IsNull()) timers->KillTimer(_retryTimer.Get());
  if (!_refreshAllTimer.IsNull()) timers->KillTimer(_refreshAllTimer.Get());
  DropAddedRetries();
}

bool RegisterManager::PreCreate() {
  if (!_listenerGUID.Create()) return false;
  if (!_korvaneFactory || !_korvaneFactory->CreateSipContactList(&_bindings) ||
      _bindings.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipContactList() fail");
    return false;
  }
  if (!ISipFactory::GetSipFactory()->CreateNameAddress(&_toParser) || _toParser.IsNull()) {
    REG_LOG(ERR, "ISipFactory::CreateNameAddress() fail");
    return false;
  }
  if (!RegisterFactory::CreateRegInfoWatcher(&_regInfoWatcher) || _regInfoWatcher.IsNull()) {
    REG_LOG(ERR, "CreateRegInfoWatcher() fail");
    return false;
  }
  _regInfoWatcher->SetRegConfig(&_regConfig);
  return true;
}

const char* RegisterManager::GetRegTypeStr(int type) {
  switch (type) {
    case RT_UNDEFINED: return "Undefined Type";
    case RT_REGISTER: return "REGISTER";
    case RT_ADD_REGISTER: return "ADD REGISTER";
    case RT_REFRESH: return "REGISTER REFRESH";
    case RT_UNREGISTER: return "UNREGISTER";
    case RT_UNREGISTER_ALL: return "UNREGISTER ALL";
    case RT_FETCH_ALL: return "FETCH ALL";
    default:
      REG_LOG(ERR, "unexpected type:%d", type);
      return "UNEXPECTED TYPE";
  }
}

bool RegisterManager::Init() {
  SipStack* stack = _sipStackMgr ? _sipStackMgr->GetSipStack() : nullptr;
  if (!stack) {
    REG_LOG(ERR, "SipStack not initalize");
    return false;
  }
  _callId = "";
  _cseq = 1;
  _authSent = false;
  _recvAuthenticate = false;
  _carried.Clear();
  _newest = CarriedChallenge();
  _newestResponse = VString();
  REG_LOG(DBG, "_recvAuthenticate is setted as %d", _recvAuthenticate);
  if (!_bindings.IsNull()) _bindings->Clear();
  _bindingTexts.Clear();
  _registrationSets.Clear();
  DropAddedRetries();
  _localAddr = nullptr;
  _viaPublicAddr = nullptr;
  _localAddr = stack->GetLocalAddress();
  if (_localAddr.IsNull()) {
    REG_LOG(ERR, "GetLocalAddress() fail");
    return false;
  }
  _defaultPuid = _stackConfig->publicUri;
  Gruu()->Init();
  return true;
}

bool RegisterManager::Start() {
  REG_LOG(DBG, "RegisterManager Start");
  if (!Init()) {
    REG_LOG(ERR, "Init() fail");
    return false;
  }
  if (_retryIntervals.Size() == 0) {
    const char* keys[] = {"RegisterRetryInterval1", "RegisterRetryInterval2",
                          "RegisterRetryInterval3", "RegisterRetryIntervalRepeat"};
    Vector<int> intervals;
    for (const char* key : keys) {
      int value = 0;
      if (_iniConfig && !_iniConfig->GetValue("REGISTER", key, value)) value = 0;
      if (value > 0) intervals.PushBack(value);
    }
    if (intervals.Size() == 0) intervals.PushBack(60);
    Vector<int> codes;
    codes.PushBack(403);
    SetRegisterRetryTimes(intervals, codes);
  }
  return true;
}

bool RegisterManager::Stop() {
  REG_LOG(INFO, "RegisterManager Stop");
  IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    IVTimer* timer = _registrationSets[i].refreshTimer.Get();
    if (timer && timer->IsSet()) timers->KillTimer(timer);
  }
  if (!_retryTimer.IsNull() && _retryTimer->IsSet()) timers->KillTimer(_retryTimer.Get());
  DropAddedRetries();
  _natRefresher.StopKeepAlive();
  // Nothing of the registration goes on after the stop, the reg-event watch neither.
  if (!_regInfoWatcher.IsNull() && !_regInfoWatcher->Stop(false)) {
    REG_LOG(WARN, "RegInfoWatcher::Stop() fail");
  }
  return true;
}

void RegisterManager::MakeDefaultRecord(bool keepOnError) {
  RegistrationSet set;
  set.puid = _defaultPuid;
  set.displayName = _stackConfig->displayName;
  set.publicUriParams = _stackConfig->publicUriParams;
  set.expires = static_cast<uint32_t>(_regConfig.expires);
  set.regType = RT_UNDEFINED;
  set.keepOnError = keepOnError;
  // The default record may be gone (a failed refresh) while added ones stay: those are kept.
  if (_registrationSets.Size() > 0 && IsDefaultRecord(&_registrationSets[0])) {
    _registrationSets[0] = set;
  } else {
    _registrationSets.PushFront(set);
  }
}

bool RegisterManager::Register(VRegConfig* config, bool force, bool keepOnError) {
  _passwordIsResponse = false;
  _retryIndex = 0;
  if (IAuthInfo* auth = DefaultAuthInfo()) auth->Clear();
  _newest = CarriedChallenge();
  _newestResponse = VString();
  if (_registrationSets.Size() > 0 && _registrationSets[0].waitingResponse && !force) {
    REG_LOG(ERR, "waiting for response, Registra:%s, regType:%d(%s)",
            _regConfig.registraUri.GetConstData(), _registrationSets[0].regType,
            GetRegTypeStr(_registrationSets[0].regType));
    return false;
  }
  if (!ChangeRegConfig(config)) {
    REG_LOG(ERR, "ChangeRegConfig() fail, VRegConfig is INVALID.");
    return false;
  }
  VString k = _regConfig.k;
  VString opc = _regConfig.opc;
  SetOpcAndK(k, opc);
  if (!Init()) {
    REG_LOG(ERR, "Init() fail");
    return false;
  }
  MakeDefaultRecord(keepOnError);
  if (!DoRequest(RT_REGISTER, _registrationSets[0], nullptr, nullptr)) {
    REG_LOG(ERR, "DoRequest() fail");
    return false;
  }
  REG_LOG(DBG, "Success REGISTER");
  return true;
}

int RegisterManager::AddRegister(const char* puid) {
  if (!puid || !*puid) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "puid", -1, -1);
    return -1;
  }
  if (FindRegistrationSet(puid)) {
    REG_LOG(DBG, "Puid (%s) is already registered!", puid);
    return -1003;
  }
  RegistrationSet set;
  set.puid = puid;
  set.expires = static_cast<uint32_t>(_regConfig.expires);
  if (!DoRequest(RT_ADD_REGISTER, set, nullptr, nullptr)) {
    REG_LOG(ERR, "DoRequest(RT_ADD_REGISTER) fail");
    return -1;
  }
  _registrationSets.PushBack(set);
  FireOnAddRegistering(VString(puid));
  return 0;
}

bool RegisterManager::Unregister() { return Unregister(_stackConfig->publicUri.GetConstData()); }

bool RegisterManager::Unregister(const char* puid) {
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find registration info about %s.", puid ? puid : "");
    // An added identity waiting for its retry must not come back after this.
    if (puid) DropAddedRetry(VString(puid));
    return false;
  }
  if (set->waitingResponse) {
    REG_LOG(ERR, "waiting for response");
    return false;
  }
  VRefPtr<ISipRequest> previous = set->lastRequest;
  if (!DoRequest(RT_UNREGISTER, *set, previous.Get(), nullptr)) {
    REG_LOG(ERR, "DoRequest(RT_UNREGISTER) fail");
    // Signed out all the same: the watch of the registration ends.
    if (set == &_registrationSets[0] && set->puid.Compare(puid) == 0 && !StopRegInfo()) {
      REG_LOG(WARN, "StopRegInfo() fail");
    }
    return false;
  }
  return true;
}

bool RegisterManager::FetchAllBindings() {
  // Nothing is sent without a record to send it for.
  if (_registrationSets.Size() == 0) {
    REG_LOG(ERR, "No RegistrationSet");
    return false;
  }
  RegistrationSet& set = _registrationSets[0];
  if (set.waitingResponse) {
    REG_LOG(ERR, "waiting for response");
    return false;
  }
  VRefPtr<ISipRequest> previous = set.lastRequest;
  if (!DoRequest(RT_FETCH_ALL, set, previous.Get(), nullptr)) {
    REG_LOG(ERR, "DoRequest() fail");
    return false;
  }
  REG_LOG(DBG, "Success Fetch all bindings");
  return true;
}

bool RegisterManager::Cancel() {
  int type = _registrationSets.Size() > 0 ? _registrationSets[0].regType : RT_UNDEFINED;
  REG_LOG(DBG, "CANCEL REGISTER! regType:%d(%s), registraUri: %s", type, GetRegTypeStr(type),
          _regConfig.registraUri.GetConstData());
  Init();
  return true;
}

bool RegisterManager::GetBindings(Vector<VString>& bindings) const {
  bindings = _bindingTexts;
  return true;
}

bool RegisterManager::GetPAssociatedUri(const char* puid, Vector<VRefPtr<INameAddress> >& uris) {
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return false;
  }
  uris = set->associatedUris;
  return true;
}

bool RegisterManager::GetContactNameAddress(VString& value) {
  if (_bindings.IsNull()) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "_bindings.Get()", 0, 0);
    return false;
  }
  return Gruu()->GetContactNameAddress(_bindings.Get(), value);
}

void RegisterManager::SetContent(const char* type, const char* subtype, const char* body) {
  _contentType = type ? type : "";
  _contentSubtype = subtype ? subtype : "";
  _contentBody = body ? body : "";
}

void RegisterManager::GetContent(VString& type, VString& subtype, VString& body) const {
  type = _contentType;
  subtype = _contentSubtype;
  body = _contentBody;
}

void RegisterManager::SetRegModule(IRegModule* module) {
  REG_LOG(VERBOSE, "regModule:0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
  _regModule = module ? module->GetID() : 0;
}

IRegModule* RegisterManager::GetRegModule() const {
  if (_regModule == 0) {
    REG_LOG(DBG, "_regModule is VINVALID_GUID");
    return nullptr;
  }
  IRegModule* module = dynamic_cast<IRegModule*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_regModule));
  if (!module) REG_LOG(DBG, "listener is NULL");
  return module;
}

RegisterManager::RegistrationSet* RegisterManager::FindRegistrationSet(const char* puid) {
  VString text;
  if (!puid) {
    REG_LOG(DBG, "%s : publicUri is NULL!! Use Default PUID", "FindRegistrationSet");
    text = _stackConfig->publicUri;
  } else {
    text = puid;
  }
  VRefPtr<INameAddress> parsed;
  bool triedParse = false;
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    RegistrationSet& set = _registrationSets[i];
    if (set.puid.Compare(text) == 0) return &set;
    for (uint32_t j = 0; j < set.associatedUris.Size(); ++j) {
      if (!triedParse) {
        parsed = ParseIdentity(text.GetConstData());
        triedParse = true;
      }
      if (!parsed.IsNull() && !set.associatedUris[j].IsNull() &&
          SameIdentity(set.associatedUris[j].Get(), parsed.Get())) {
        return &set;
      }
    }
  }
  REG_LOG(INFO, "No RegistrationSet is found for [%s]", text.GetConstData());
  return nullptr;
}

RegisterManager::RegistrationSet* RegisterManager::FindRegistrationSet(ISipRequest* request) {
  if (!request) {
    REG_LOG(ERR, "%s : SipRequest is NULL!!", "FindRegistrationSet");
    return nullptr;
  }
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    REG_LOG(DBG, "%s: prevRequest = 0x%x, request = 0x%x", "FindRegistrationSet",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(_registrationSets[i].lastRequest.Get())),
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(request)));
    if (_registrationSets[i].lastRequest.Get() == request) return &_registrationSets[i];
  }
  REG_LOG(ERR, "No RegistrationSet is found for SipRequest");
  return nullptr;
}

RegisterManager::RegistrationSet* RegisterManager::FindRegistrationSet(IVTimer* timer) {
  if (!timer) {
    REG_LOG(ERR, "%s : VTimer is NULL!", "FindRegistrationSet");
    return nullptr;
  }
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    if (_registrationSets[i].refreshTimer.Get() == timer) return &_registrationSets[i];
  }
  REG_LOG(INFO, "No RegistrationSet is found for timer [0x%x]",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(timer)));
  return nullptr;
}

void RegisterManager::RemoveRegistrationSet(const char* puid) {
  if (!puid) {
    REG_LOG(ERR, "%s : publicUri is NULL!!", "RemoveRegistrationSet");
    return;
  }
  VRefPtr<INameAddress> parsed;
  bool triedParse = false;
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    RegistrationSet& set = _registrationSets[i];
    if (set.puid.Compare(puid) == 0) {
      REG_LOG(DBG, "Registration Set of %s is removed.", puid);
      if (!set.refreshTimer.IsNull()) {
        IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(set.refreshTimer.Get());
      }
      _registrationSets.RemoveAt(i);
      return;
    }
    for (uint32_t j = 0; j < set.associatedUris.Size(); ++j) {
      if (!triedParse) {
        parsed = ParseIdentity(puid);
        triedParse = true;
      }
      if (!parsed.IsNull() && !set.associatedUris[j].IsNull() &&
          SameIdentity(set.associatedUris[j].Get(), parsed.Get())) {
        set.associatedUris.RemoveAt(j);
        REG_LOG(DBG, "Registration Set's PAssociatedUri(%s) is removed.", puid);
        return;
      }
    }
  }
  REG_LOG(INFO, "No RegistrationSet is found for [%s]", puid);
}

bool RegisterManager::ChangeRegConfig(VRegConfig* config) {
  if (!config) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "config", 0, 0);
    return false;
  }
  bool ok = true;
  if (config->registraUri.IsEmpty()) {
    REG_LOG(ERR, "registraUri is Mandatory!");
    ok = false;
  } else if (config->expires <= 0) {
    REG_LOG(ERR, "expires MUST be larger than zero");
    ok = false;
  } else if (config->useRegInfo && config->regInfoExpires <= 0) {
    REG_LOG(ERR, "regInfoExpires MUST be larger than zero");
    ok = false;
  }
  if (!ok) {
    DumpRegCfg(config);
    return false;
  }
  if (config != &_regConfig) _regConfig = *config;
  return true;
}

void RegisterManager::DumpRegCfg(VRegConfig* config) {
  if (!config) return;
  REG_LOG(DBG, "registraUri:%s, username:%s, password:%s", config->registraUri.GetConstData(),
          config->username.GetConstData(), Masked(config->password));
  REG_LOG(DBG, "opc:%s, k:%s", Masked(config->opc), Masked(config->k));
  REG_LOG(DBG, "expires:%d, useExpiresHeader:%d, refreshInterval:%d, refreshRatio:%d",
          config->expires, config->useExpiresHeader, config->refreshInterval,
          config->refreshRatio);
  REG_LOG(DBG, "initialAuth:%d, authAlgorithm:%s, ignoreEarlyAuth:%d", config->initialAuth,
          config->authAlgorithm.GetConstData(), config->ignoreEarlyAuth);
  REG_LOG(DBG, "useRegInfo:%d, regInfoExpires:%d, received:%d, checkContactMatch:%d",
          config->useRegInfo, config->regInfoExpires, config->received,
          config->checkContactMatch);
  REG_LOG(DBG, "requireHeader:%s, supportedHeader:%s, proxyRequireHeader:%s",
          config->requireHeader.GetConstData(), config->supportedHeader.GetConstData(),
          config->proxyRequireHeader.GetConstData());
}
