// The IMS engine's capability operations over the capability discovery engine, and the hook
// that lets the application give the User-Agent of each outgoing message.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "ImsEngine.h"
#include "ImsEngineLog.h"
#include "RegisterApi/IRegisterFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"

namespace {

const char* Text(const VString& v) { return static_cast<const char*>(v); }

const char* MethodName(int method) {
  static const char* const names[] = {"ACK",     "BYE",     "CANCEL",   "CONF",
                                      "INFO",    "INVITE",  "MESSAGE",  "NOTIFY",
                                      "OPTIONS", "PING",    "PRACK",    "PUBLISH",
                                      "REFER",   "REGISTER", "SUBSCRIBE", "UPDATE"};
  if (method < 0 || method > 15) {
    IMS_LOG(WARN, "Undefined method!");
    return "";
  }
  return names[method];
}

}  // namespace

int ImsEngine::ChangeCapabilities(const char** list, int count, bool add) {
  if (!list) {
    IMS_LOG(ERR, "capabilities is NULL");
    return -27;
  }
  if (count < 1) return -27;
  Vector<VString> capabilities;
  for (int i = 0; i < count; ++i) {
    if (list[i] && *list[i]) capabilities.PushBack(list[i]);
  }
  TsCdEngineApi* cd = TsCdEngineFactory::GetCdEngineApi();
  bool ok = add ? cd->AddCapabilities(capabilities) : cd->RemoveCapabilities(capabilities);
  return ok ? 0 : -1;
}

int ImsEngine::AddCapabilities(const char** list, int count) {
  return ChangeCapabilities(list, count, true);
}

int ImsEngine::RemoveCapabilities(const char** list, int count) {
  return ChangeCapabilities(list, count, false);
}

int ImsEngine::GetCapabilityCount() {
  if (_capabilitiesChanged) {
    _capabilities.Clear();
    TsCdEngineFactory::GetCdEngineApi()->GetCapability(_capabilities);
    _capabilitiesChanged = false;
  }
  return static_cast<int>(_capabilities.Size());
}

int ImsEngine::GetCapability(const char** out, int index) {
  if (!out) return -27;
  if (_capabilitiesChanged) {
    IMS_LOG(WARN, "Capabilities is UPDATED after GetCapabilityCount() called.");
    *out = nullptr;
    return -28;
  }
  if (index < 0 || index >= static_cast<int>(_capabilities.Size())) {
    IMS_LOG(ERR, "Inputed index( %d ) is out of range!", index);
    *out = nullptr;
    return -27;
  }
  *out = Text(_capabilities[static_cast<uint32_t>(index)]);
  return 0;
}

int ImsEngine::QueryCapability(const char** targets, int count, const char* fromUri,
                               const char* displayName) {
  if (!IsStarted()) return -28;
  if (count < 1) {
    IMS_LOG(ERR, "Target count is 0 or less");
    return -27;
  }
  if (!targets || !targets[0]) {
    IMS_LOG(ERR, "Wrong target uri!");
    return -27;
  }
  VString from = fromUri ? fromUri : "";
  if (from.IsEmpty()) {
    ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
    if (stack && stack->GetConfig()) from = stack->GetConfig()->publicUri;
  }
  Vector<VString> list;
  for (int i = 0; i < count; ++i) list.PushBack(targets[i] ? targets[i] : "");
  Vector<VString> failed;
  TsCdEngineFactory::GetCdEngineApi()->SendCapability(Text(from), displayName, list, failed,
                                                      nullptr);
  return 0;
}

void ImsEngine::OnSendCapability(const char* from, const char* to, const char* contact,
                                 Vector<VString> capabilities, int statusCode, void*) {
  IMS_LOG(DBG, "OnSendCapability");
  if (!_capabilityListener) {
    IMS_LOG(DBG, "IImsCapabilityLister has not been registered");
    return;
  }
  int event = statusCode >= 200 && statusCode <= 299 ? 1 : 2;
  IMS_LOG(DBG, "Fire Event( %d ) to Listener(0x%x)", event, QH_PtrWord(_capabilityListener));
  VString joined;
  for (uint32_t i = 0; i < capabilities.Size(); ++i) joined += capabilities[i];
  _capabilityListener->OnCapabilityEvent(event, from, to, contact, Text(joined), statusCode);
}

void ImsEngine::OnRequestCapability(const char* from, const char* to, const char* contact,
                                    Vector<VString> capabilities) {
  IMS_LOG(DBG, "OnRequestCapability");
  if (!_capabilityListener) {
    IMS_LOG(DBG, "IImsCapabilityLister has not been registered");
    return;
  }
  IMS_LOG(DBG, "Fire Event( %d ) to Listener(0x%x)", 3, QH_PtrWord(_capabilityListener));
  VString joined;
  for (uint32_t i = 0; i < capabilities.Size(); ++i) {
    if (i > 0) joined += ";";
    joined += capabilities[i];
  }
  _capabilityListener->OnCapabilityEvent(3, from, to, contact, Text(joined), -1);
}

bool ImsEngine::ConfiguredCapabilityRefresh(IVConfig* config) {
  VString update;
  return config && config->GetValue("SIP", "UseCapaUpdateRegister", update) && update == "1";
}

void ImsEngine::OnCapabilityChanged() {
  IMS_LOG(DBG, "OnCapabilityChanged");
  _capabilitiesChanged = true;
  VString text;
  TsCdEngineFactory::GetCdEngineApi()->GetCapability(text);
  IMS_LOG(DBG, "Changed Capabilities: %s", Text(text));
  IRegisterManager* manager = IRegisterFactory::GetRegisterFactory()->GetRegisterManager();
  manager->SetMediaFeatures(Text(text));
  if (ConfiguredCapabilityRefresh(IBaseApi::GetBaseFactory()->GetConfig())) {
    IMS_LOG(DBG, "Start Refresh All registered public user identity");
    manager->RefreshAll();
  } else {
    IMS_LOG(DBG, "UseCapaUpdateRegister is not set.");
  }
}

void ImsEngine::OnSipMessageWillSend(const SipMessageInfo* info, VString& userAgent) {
  IMS_LOG(VERBOSE, "OnSipMessageWillSend");
  if (!_willSendListener) {
    IMS_LOG(VERBOSE, "ISipMessageWillSendListener has not been registered");
    return;
  }
  if (!info) {
    IMS_LOG(WARN, "SipMessageInfo is NULL!");
    userAgent = "";
    return;
  }
  char* answer = nullptr;
  _willSendListener->OnMessageWillSend(MethodName(info->method), info->code, Text(info->from),
                                       Text(info->to), Text(info->body), &answer);
  userAgent = answer ? answer : "";
}
