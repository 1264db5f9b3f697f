#include "ImsEngine.h"

#include <string.h>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "ImsEngineLog.h"
#include "QH_SecureRandom.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "RegisterEngineProvider.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SubscriberObj.h"
#include "TransceiverManager.h"

namespace {

const char kEngineId[] = "TovraIMSAPI";

ISipStackManager* Stack() { return ISipFactory::GetSipFactory()->GetSipStackManager(); }

const char* Text(const VString& v) { return static_cast<const char*>(v); }
const char* Safe(const char* s) { return s ? s : "(null)"; }

}  // namespace

ImsEngine::ImsEngine() {
  IMS_LOG(DBG, "ImsEngine Created.");
  IMS_LOG(INFO, "*** Rev: %s ***", Text(IBaseApi::GetVersion()));
}

// Made as a function-local static: the timer manager may be gone by then, Stop disarms.
ImsEngine::~ImsEngine() { delete _alternativeServiceDocument; }

// --- configuration ---

int ImsEngine::SetConfigFilePath(const char* path) {
  IMS_LOG(DBG, "SetConfigFilePath(%s)", Safe(path));
  if (!path || !*path) {
    IMS_LOG(ERR, "Wrong path of Configuration file was inputed.");
    return -4;
  }
  if (!IBaseApi::GetBaseFactory()->Init(kEngineId, path)) {
    IMS_LOG(ERR, "Basefactory init fail");
    return -6;
  }
  _configFilePath = path;
  return 0;
}

int ImsEngine::InitConfigData(const char* (*table)[3], int count) {
  IMS_LOG(DBG, "InitConfigData(%d)", count);
  if (count < 1 || !table) {
    IMS_LOG(ERR, "Wrong Configuration data was inputed.");
    return -4;
  }
  if (!IBaseApi::GetBaseFactory()->Init(kEngineId, table, count)) {
    IMS_LOG(ERR, "Basefactory init fail");
    return -6;
  }
  return 0;
}

int ImsEngine::UnInit() {
  IMS_LOG(DBG, "UnInit()");
  if (!IBaseApi::GetBaseFactory()->Uninit(kEngineId)) {
    IMS_LOG(ERR, "Basefactory uninit fail");
    return -1;
  }
  return 0;
}

int ImsEngine::SetConfig(const char* section, const char* key, const char* value) {
  IMS_LOG(DBG, "SetConfig(%s, %s, %s)", Safe(section), Safe(key), Safe(VConfigShownValue(key, value)));
  if (!section || !*section) {
    IMS_LOG(ERR, "Wrong sectionName inputed.");
    return -7;
  }
  if (!key || !*key) {
    IMS_LOG(ERR, "Wrong key inputed.");
    return -7;
  }
  if (!value) {
    IMS_LOG(ERR, "Wrong value inputed.");
    return -7;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  return config && config->SetValue(section, key, value) ? 0 : -1;
}

int ImsEngine::GetConfig(const char* section, const char* key, const char** value) {
  IMS_LOG(DBG, "GetConfig(%s, %s)", Safe(section), Safe(key));
  if (!section || !*section) {
    IMS_LOG(ERR, "Wrong sectionName inputed.");
    return -7;
  }
  if (!key || !*key) {
    IMS_LOG(ERR, "Wrong key inputed.");
    return -7;
  }
  if (!value) {
    IMS_LOG(ERR, "Wrong value inputed.");
    return -7;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  VString found;
  if (!config || !config->GetValue(section, key, found)) {
    *value = nullptr;
    return -1;
  }
  _configValue = found;
  *value = Text(_configValue);
  return 0;
}

int ImsEngine::SaveConfigToFile() {
  IMS_LOG(DBG, "SaveConfigToFile()");
  if (_configFilePath.IsEmpty()) {
    IMS_LOG(ERR, "Call SetConfigFilePath() first. ");
    return -5;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  return config && config->Save() ? 0 : -4;
}

int ImsEngine::SetAccessNetworkInfo(const char* value) {
  IMS_LOG(DBG, "SetAccessNetworkInfo(%s)", Safe(value));
  if (!IsStarted()) return -28;
  _accessNetworkInfo = value ? value : "";
  if (_accessNetworkInfo.IsEmpty()) return -27;
  ISipStackManager* stack = Stack();
  if (!stack || !stack->IsStarted()) return -1;
  stack->RemoveCommonRequestHeader("P-Access-Network-Info");
  stack->RemoveCommonRespnoseHeader("P-Access-Network-Info");
  stack->AddCommonRequestHeader("P-Access-Network-Info", Text(_accessNetworkInfo));
  stack->AddCommonResponseHeader("P-Access-Network-Info", Text(_accessNetworkInfo));
  return 0;
}

// --- start and stop ---

IRegisterEngine* ImsEngine::GetRegisterEngine() {
  if (_registerEngine.IsNull()) {
    IRegisterEngine* made = nullptr;
    if (!IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegisterEngine(&made) ||
        !made) {
      IMS_LOG(ERR, "Creating Register Engine is fail");
      return nullptr;
    }
    _registerEngine.Attach(made);
  }
  return _registerEngine.Get();
}

int ImsEngine::ConfiguredPasswordType(IVConfig* config) {
  VString type;
  return config && config->GetValue("REGISTER", "PasswordType", type) && type == "HA1" ? 1 : 0;
}

int ImsEngine::ConfiguredProxyDiscovery(IVConfig* config) {
  int use = 0;
  if (config) config->GetValue("SIP", "UseProxyDiscovery", use);
  return use;
}

Vector<VString> ImsEngine::ConfiguredCapabilities(IVConfig* config) {
  Vector<VString> list;
  VString defaults;
  if (!config || !config->GetValue("SIP", "DefaultCapabilities", defaults) || defaults.IsEmpty()) {
    return list;
  }
  IMS_LOG(DBG, "Set UE's default capabilities to %s", static_cast<const char*>(defaults));
  const char* s = defaults;
  for (;;) {
    const char* end = strchr(s, ';');
    VString piece = end ? VString(s, end) : VString(s);
    if (!piece.IsEmpty()) list.PushBack(piece);
    if (!end) break;
    s = end + 1;
  }
  return list;
}

int ImsEngine::StartErrorResult(int error) {
  if (error >= -21 && error <= -9) return -34 - error;
  if (error == -5) return -26;
  if (error == -3) return -2;
  return -30;
}

int ImsEngine::Start(const char* homeDomain, const char* outboundProxy, const char* publicUri,
                     const char* privateUri, const char* password, const char* localIp) {
  // The password is never logged.
  IMS_LOG(INFO, "Start(%s, %s, %s, %s, %s)", Safe(homeDomain), Safe(outboundProxy),
          Safe(publicUri), Safe(privateUri), Safe(localIp));
  IRegisterEngine* engine = GetRegisterEngine();
  if (!engine) {
    IMS_LOG(ERR, "Fail to GetRegisterEngine().");
    return -2;
  }
  QSipStackConfig stackConfig;
  VRegConfig regConfig;
  int merged = SetConfig(stackConfig, regConfig, homeDomain, outboundProxy, publicUri, privateUri,
                         password, localIp);
  if (merged != 0) return merged;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (!config) {
    IMS_LOG(ERR, "Fail to load configuration!!");
    return -6;
  }
  int useDiscovery = ConfiguredProxyDiscovery(config);
  IMS_LOG(DBG, "UseProxyDiscovery = %d", useDiscovery);
  VString domain = homeDomain ? homeDomain : "";
  if (domain.IsEmpty()) config->GetValue("SIP", "HomeDomain", domain);
  bool haveProxy = !stackConfig.outboundProxy.IsEmpty();
  bool discover = false;
  if (!domain.IsEmpty()) {
    if (!haveProxy) {
      if (useDiscovery == 0) {
        IMS_LOG(ERR, "OutboundProxyUri value must be set!");
        return -10;
      }
      IMS_LOG(DBG, "HomeDomain is set but Outbound Proxy URI is not set. NAPTR DNS query is needed.");
      discover = true;
    }
  } else if (haveProxy) {
    IMS_LOG(WARN, "HomeDomain is not set but Outbound Proxy URI is set. Application must set Register-URI!");
  } else {
    if (useDiscovery == 0) {
      IMS_LOG(ERR, "HomeDomain value must be set!");
      return -8;
    }
    IMS_LOG(DBG, "Both DHCP and NAPTR DNS queries are needed.");
    discover = true;
  }
  if (IBaseApi::GetBaseFactory()->GetSocketManager()->Open() != 0) {
    IMS_LOG(ERR, "Fail to open socket manager!");
    return -1;
  }
  engine->SetRegisterEngineStartListener(this);
  if (!engine->Start(&stackConfig, &regConfig, true)) {
    IMS_LOG(ERR, "Fail to Start Register Engine.");
    return StartErrorResult(engine->GetSipStackStartError());
  }
  // The register engine forgets its start listener when it stops; it was kept across start.
  engine->SetRegisterEngineStartListener(this);
  TsCdEngineFactory::GetCdEngineApi()->Start(this);
  Vector<VString> list = ConfiguredCapabilities(config);
  if (list.Size() > 0) TsCdEngineFactory::GetCdEngineApi()->AddCapabilities(list);
  if (ConfiguredPasswordType(config) == 1) {
    IAuthInfo* auth = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
    if (auth) {
      auth->SetPasswordType(1);
      IMS_LOG(DBG, "Set password type is HA1 encoded string");
    }
  }
  ISipStackManager* stack = Stack();
  stack->AddTcpConnectListener(this);
  stack->AddTcpCloseListener(this);
  stack->SetSipMessageSendingListener(this);
  if (discover) {
    DiscoverOutboundProxy(Text(domain));
    return -29;
  }
  return 0;
}

void ImsEngine::Stop() {
  IMS_LOG(DBG, "Stop");
  TsCdEngineFactory::GetCdEngineApi()->RemoveAllCapabilities();
  if (_registerEngine.IsNull()) {
    IMS_LOG(DBG, "Register Engine is NULL");
    return;
  }
  IRegisterFactory::GetRegisterFactory()->GetRegisterManager()->SetRegModule(nullptr);
  // A discovery not begun yet must not begin after the stop.
  if (!_discoveryTimer.IsNull()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_discoveryTimer.Get());
  }
  _discoverer.Stop();
  if (!_registerEngine->Stop()) IMS_LOG(WARN, "Fail to stop register engine.");
  // The register engine forgot its records silently: its provider must forget its state too.
  static_cast<RegisterEngineProvider*>(TsRegisterEngineFactory::GetRegisterEngineApi())
      ->OnImsEngineStopped();
  if (IBaseApi::GetBaseFactory()->GetSocketManager()->Close() != 0) {
    IMS_LOG(WARN, "Fail to release PPP connection.");
  }
}

bool ImsEngine::IsStarted() {
  IRegisterEngine* engine = GetRegisterEngine();
  return engine && engine->GetRegisterEngineStartState() == 2;
}

void ImsEngine::Walk() {
  // The walk writes no line: after a stop the closed manager has nothing to walk.
  IVSocketManager* sockets = IBaseApi::GetBaseFactory()->GetSocketManager();
  if (sockets->IsOpened()) sockets->Walk(nullptr);
  IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
}

// --- P-CSCF discovery ---

void ImsEngine::DiscoverOutboundProxy(const char* domain) {
  IMS_LOG(DBG, "%s()", __func__);
  _homeDomainToQuery = domain ? domain : "";
  if (_homeDomainToQuery.IsEmpty()) {
    IMS_LOG(DBG, "HomeDomain to query is not set.");
  } else {
    IMS_LOG(DBG, "HomeDomain to query is %s", Text(_homeDomainToQuery));
  }
  if (_discoveryTimer.IsNull()) {
    IVTimer* timer = nullptr;
    if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || !timer) {
      IMS_LOG(ERR, "CreateTimer() fail");
      return;
    }
    _discoveryTimer.Attach(timer);
  }
  IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_discoveryTimer.Get(), 50, this, false);
}

int ImsEngine::OnTimer(IVTimer* timer) {
  if (!timer || timer != _discoveryTimer.Get()) return 0;
  _discoverer.Start(this);
  if (_stateListener) {
    IMS_LOG(DBG, "Before IMS_EVENT_PROXY_DISCOVERY_START..");
    _stateListener->OnStackEvent(IMS_EVENT_PROXY_DISCOVERY_START);
    IMS_LOG(DBG, "After IMS_EVENT_PROXY_DISCOVERY_START..");
  }
  if (!_discoverer.DiscoverProxy(Text(_homeDomainToQuery), -1)) {
    IMS_LOG(ERR, "Fail to discover outbound proxy!");
    Raise(static_cast<TS_IMS_EVENT>(_discoverer.GetLastError()));
  }
  return 0;
}

void ImsEngine::OnProxyDiscovered() {
  IMS_LOG(DBG, "OnProxyDiscovered!");
  Vector<__OutbountProxyInfo> proxies;
  _discoverer.GetOutboundProxyInfo(proxies);
  if (proxies.Size() == 0) {
    // Success is only reported with a proxy; an empty list is a discovery failure.
    IMS_LOG(ERR, "Fail to discover outbound proxy!");
    Raise(IMS_EVENT_DNS_EMPTY_ANSWER);
    _discoverer.Stop();
    return;
  }
  const __OutbountProxyInfo& proxy = proxies[ChooseProxy(proxies)];
  const char* scheme = proxy.transport == kProxyTls ? "sips:" : "sip:";
  VString uri = ProxyUri(proxy);
  IMS_LOG(DBG, "Set OutboundProxy URI : %s", Text(uri));
  IRegisterEngine* engine = GetRegisterEngine();
  if (engine) {
    engine->SetOutboundProxy(uri);
    VString home = _discoverer.GetHomeDomain();
    if (!home.IsEmpty()) {
      engine->GetRegConfig()->registraUri = VString::Format("%s%s", scheme, Text(home));
    }
  }
  Raise(IMS_EVENT_PROXY_DISCOVERED);
  _discoverer.Stop();
}

uint32_t ImsEngine::ChooseProxy(const Vector<__OutbountProxyInfo>& proxies) {
  // RFC 2782: the lowest priority, and among those a draw by weight. Weights of 0 go first in
  // the running sum, so they are drawn only rarely when others weigh something.
  uint32_t lowest = UINT32_MAX;
  for (uint32_t i = 0; i < proxies.Size(); ++i) {
    if (proxies[i].priority < lowest) lowest = proxies[i].priority;
  }
  uint64_t total = 0;
  uint32_t first = 0;
  bool any = false;
  for (uint32_t i = 0; i < proxies.Size(); ++i) {
    if (proxies[i].priority != lowest) continue;
    if (!any) first = i;
    any = true;
    total += proxies[i].weight;
  }
  uint64_t draw = 0;
  if (total > 0 && QH_SecureRandom(&draw, sizeof draw) == 0) draw %= total + 1;
  uint64_t sum = 0;
  for (int zero = 1; zero >= 0; --zero) {
    for (uint32_t i = 0; i < proxies.Size(); ++i) {
      const __OutbountProxyInfo& p = proxies[i];
      if (p.priority != lowest || (p.weight == 0) != (zero == 1)) continue;
      sum += p.weight;
      if (sum >= draw) return i;
    }
  }
  return first;
}

VString ImsEngine::ProxyUri(const __OutbountProxyInfo& proxy) {
  // TLS is the sips: scheme's own (RFC 3261 26.2); TCP is named, UDP is the default.
  return VString::Format("%s%s:%d%s;lr", proxy.transport == kProxyTls ? "sips:" : "sip:", Text(proxy.host),
                         static_cast<int>(proxy.port), proxy.transport == kProxyTcp ? ";transport=tcp" : "");
}

void ImsEngine::OnError(TS_IMS_EVENT event) {
  IMS_LOG(DBG, "OnError( %d )", static_cast<int>(event));
  Raise(event);
}

void ImsEngine::Raise(TS_IMS_EVENT event) {
  if (_stateListener) _stateListener->OnStackEvent(event);
}

// --- transport and stack events ---

void ImsEngine::OnTcpChannelConnected(unsigned int) {
  IMS_LOG(DBG, "OnTcpChannelConnected");
  if (!_stateListener) return;
  IMS_LOG(DBG, "Fire Event( IMS_EVENT_TCP_CONNECTED ) to Listener(0x%x)", QH_PtrWord(_stateListener));
  _stateListener->OnStackEvent(IMS_EVENT_TCP_CONNECTED);
}

void ImsEngine::OnTcpChannelClosed(unsigned int) {
  IMS_LOG(DBG, "OnTcpChannelClosed");
  if (!_stateListener) return;
  IMS_LOG(DBG, "Fire Event( %d ) to Listener(0x%x)", static_cast<int>(IMS_EVENT_TCP_CLOSED),
          QH_PtrWord(_stateListener));
  _stateListener->OnStackEvent(IMS_EVENT_TCP_CLOSED);
}

void ImsEngine::OnStackError(int code) {
  IMS_LOG(DBG, "OnStackError");
  TS_IMS_EVENT event = IMS_EVENT_NONE;
  switch (code) {
    case 1: event = IMS_EVENT_STACK_ERROR_6; break;
    case 4: event = IMS_EVENT_STACK_ERROR_7; break;
    case 5: event = IMS_EVENT_STACK_ERROR_5; break;
    case 0: case 2: case 3: case 6: event = IMS_EVENT_STACK_ERROR_22; break;
    default:
      IMS_LOG(WARN, "Check here");
      break;
  }
  Raise(event);
}

// --- local address and last messages ---

int ImsEngine::ChangeLocalIp(const char* address) {
  IMS_LOG(DBG, "%s()", __func__);
  VString text = address ? address : "";
  int version = IVSockAddr::CheckInetVersion(text);
  V_LocalIP local;
  local.version = version;
  local.ipString = text;
  memset(local.ipAddr, 0, sizeof local.ipAddr);
  IBaseApi::GetBaseFactory()->GetLocalAddrManager()->AddLocalIP(&local, true);
  IVSockAddr* made = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&made, version) || !made) {
    IMS_LOG(ERR, "%p, CreateSockAddr Fail", static_cast<void*>(this));
    return -1;
  }
  VRefPtr<IVSockAddr> sockAddr;
  sockAddr.Attach(made);
  sockAddr->SetAddress(text);
  ISipStackManager* stack = Stack();
  ISipTransceiverManager* transceivers = stack ? stack->GetTransceiverManager() : nullptr;
  if (!transceivers || transceivers->ReStart(sockAddr.Get(), false, 10) != 0) {
    IMS_LOG(ERR, "%p, TransceiverManager fail to restart", static_cast<void*>(this));
    return -1;
  }
  return 0;
}

namespace {

// The stack's last received message of a method, copied into the engine's object.
template <class Object, class Message>
Object* CopyLast(Message* (ISipStackManager::*last)(const char*), const char* method,
                 bool (Object::*copy)(Message*), Object* into, const char* kind) {
  ISipStackManager* stack = Stack();
  if (!stack) {
    IMS_LOG(WARN, "SipStackManager is NULL!");
    return nullptr;
  }
  Message* message = (stack->*last)(method);
  if (!message) {
    IMS_LOG(WARN, "No Received %s has been received.", kind);
    return nullptr;
  }
  if (!(into->*copy)(message)) {
    IMS_LOG(ERR, "Fail to convert ISip%s to Sip%sObj!", kind, kind);
    return nullptr;
  }
  return into;
}

}  // namespace

ISipRequestObj* ImsEngine::GetLastReceivedRequest(const char* method) {
  return CopyLast(&ISipStackManager::GetLastReceivedRequest, method,
                  &SipRequestObj::ToSipRequestObj, &_lastRequest, "Request");
}

ISipResponseObj* ImsEngine::GetLastReceivedResponse(const char* method) {
  return CopyLast(&ISipStackManager::GetLastReceivedResponse, method,
                  &SipResponseObj::ToSipResponseObj, &_lastResponse, "Response");
}

IAlternativeServiceDocument* ImsEngine::GetAlternativeServiceDocument() {
  ISipStackManager* stack = Stack();
  if (!stack) {
    IMS_LOG(WARN, "SipStackManager is NULL!");
    return nullptr;
  }
  VString body = stack->GetLastReceivedAlternativeServiceDoc();
  if (!body.IsEmpty()) {
    if (!_alternativeServiceDocument) _alternativeServiceDocument = new AlternativeServiceDocument();
    _alternativeServiceDocument->Parse(body);
  }
  return _alternativeServiceDocument;
}

// --- subscription objects ---

int ImsEngine::AddSubscriberObj(const char* publicUri, const char* requestUri,
                                const char* eventPkg, unsigned int expires, ISubscriberObj** out) {
  if (!publicUri || !*publicUri) {
    IMS_LOG(ERR, "%s : publicUri is empty!", __func__);
    return -11;
  }
  if (!requestUri || !*requestUri) {
    IMS_LOG(ERR, "%s : requestUri is empty!", __func__);
    return -1;
  }
  if (!eventPkg || !*eventPkg) {
    IMS_LOG(ERR, "%s : eventPkg is empty!", __func__);
    return -1;
  }
  SubscriberObj* object = new SubscriberObj();
  if (!object->HasSubscriber()) {
    delete object;
    return -1;
  }
  object->SetSubscriptionInfo(publicUri, requestUri, eventPkg, expires);
  _subscribers.PushBack(object);
  // One above the highest live id, so that ids stay unique among the live objects.
  int id = 0;
  for (uint32_t i = 0; i < _subscribers.Size(); ++i) {
    if (_subscribers[i]->GetSubscriptionID() > id) id = _subscribers[i]->GetSubscriptionID();
  }
  object->SetSubscriptionId(id + 1);
  if (out) *out = object;
  return 0;
}

void ImsEngine::RemoveSubscriberObj(ISubscriberObj* subscriber) {
  for (uint32_t i = 0; i < _subscribers.Size(); ++i) {
    if (_subscribers[i] == subscriber) {
      SubscriberObj* object = _subscribers[i];
      _subscribers.RemoveAt(i);
      delete object;
      return;
    }
  }
}

ISubscriberObj* ImsEngine::GetSubscriberObj(int id) {
  for (uint32_t i = 0; i < _subscribers.Size(); ++i) {
    if (_subscribers[i]->GetSubscriptionID() == id) return _subscribers[i];
  }
  return nullptr;
}

// --- the factory ---

namespace {

class ImsEngineFactory : public IImsEngineFactory {
 public:
  ImsEngineFactory() { IMS_LOG(DBG, "ImsEngineFactory Created."); }
  IImsEngine* GetImsEngine() override { return Engine(); }
  ISubscriberObj* CreateSubscriber(const char* publicUri, const char* requestUri,
                                   const char* eventPkg, unsigned int expires) override {
    IMS_LOG(DBG, "%s(%s, %s, %s, %d)", __func__, Safe(publicUri), Safe(requestUri),
            Safe(eventPkg), static_cast<int>(expires));
    ISubscriberObj* out = nullptr;
    Engine()->AddSubscriberObj(publicUri, requestUri, eventPkg, expires, &out);
    return out;
  }
  void RemoveSubscriber(ISubscriberObj* subscriber) override {
    IMS_LOG(DBG, "%s(0x%x)", __func__, QH_PtrWord(subscriber));
    V_CHECK_BAD_PARAM(subscriber != nullptr, IMS_MODULE, 512, 4u, "subscriber != NULL", );
    Engine()->RemoveSubscriberObj(subscriber);
  }
  static ImsEngine* Engine() {
    static ImsEngine engine;
    return &engine;
  }
};

}  // namespace

IImsEngineFactory* IImsEngineFactory::GetImsEngineFactory() {
  static ImsEngineFactory factory;
  return &factory;
}
