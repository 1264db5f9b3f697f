#include "SipStackManager.h"

#include "BaseApi/VRefPtr.h"
#include "SipApi/ISipFactory.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipParser.h"
#include "SipApi/ISipHeaders.h"
#include "SipFactory.h"
#include "TransceiverManager.h"
#include "UdpTransceiver.h"
#include "SipTimeoutSetter.h"
#include "SipLog.h"
#include "SipTransportListeners.h"

SipStackManager* SipStackManager::Get() {
  static VRefObject<SipStackManager> manager;
  return &manager;
}

SipStackManager::SipStackManager() : _stateListenerId(0), _natRefreshActivated(false), _started(false), _lastError(0), _resource("SipStackManager") {
  ISipFactory::GetSipFactory()->InitSipStackConfig(&_config);
}

SipStackManager::~SipStackManager() { Stop(); }

void SipStackManager::FireStackError(int code) {
  ISipStackStateListener* listener = FindListener<ISipStackStateListener>(_stateListenerId);
  if (!listener) {
    SIP_LOG(WARN, "ISipStackStateListener is NULL");
    V_LOG_ASSERT_EXP(false, "false", SIP_MODULE, 1, SIP_SUBMASK);
    return;
  }
  listener->OnStackError(code);
}

void SipStackManager::SetSipStack(SipStack* stack) { _sipStack = stack; }

bool SipStackManager::GetOutboundProxyAddress(VString& host, unsigned& port) {
  VRefPtr<ISipUri> proxy;
  if (_sipStack.IsNull() || !_sipStack->CopyOutboundProxy(&proxy)) return false;
  VRefPtr<IVSockAddr> address;
  if (!proxy->get_Destination(&address) || address.IsNull()) return false;
  host = address->GetAddressString();
  port = address->GetPort();
  return true;
}

Vector<SipStackManager::OwnAddress> SipStackManager::OwnNetwork() {
  Vector<OwnAddress> own;
  VString host;
  unsigned port = 0;
  if (GetOutboundProxyAddress(host, port)) own.PushBack(OwnAddress{host, port});
  if (!_flowAddress.IsEmpty()) own.PushBack(OwnAddress{_flowAddress, _flowPort});
  return own;
}

bool SipStackManager::Among(const Vector<OwnAddress>& own, const VString& address,
                            unsigned port) {
  if (address.IsEmpty()) return false;
  for (uint32_t i = 0; i < own.Size(); ++i) {
    if (own[i].port == port && own[i].address.Compare(address) == 0) return true;
  }
  return false;
}

bool SipStackManager::IsOwnNetwork(const VString& address, unsigned int port) {
  return Among(OwnNetwork(), address, port);
}

void SipStackManager::SetRegistrationFlow(const VString& address, unsigned port) {
  _flowAddress = address;
  _flowPort = port;
}

namespace {

// The address part of an outbound proxy text (host, or host:port); false for a text that is
// no SIP or SIPS URI.
bool ProxyAddress(const VString& text, VString* address) {
  VString copy = text;
  int semicolon = copy.Find(';');
  if (semicolon >= 0) copy = copy.Left(semicolon);
  if (copy.Find("sip:") >= 0) {
    *address = copy.Mid(4);
  } else if (copy.Find("sips:") >= 0) {
    *address = copy.Mid(5);
  } else {
    return false;
  }
  return true;
}

// Whether an outbound proxy text is reached only over TLS: a SIPS URI, or transport=tls.
bool NamesTls(const VString& text) {
  VString lower = text;
  lower.MakeLower();
  const char* t = lower.GetConstData();
  while (*t == ' ' || *t == '<') ++t;
  if (strncmp(t, "sips:", 5) == 0) return true;
  for (const char* at = strstr(t, ";transport=tls"); at; at = strstr(at + 1, ";transport=tls")) {
    const char after = at[14];
    if (after == '\0' || after == ';' || after == '>' || after == ' ' || after == '?') return true;
  }
  return false;
}

}  // namespace

int SipStackManager::Start(QSipStackConfig config, ISipStackStateListener* listener) {
  if (_started) {
    SIP_LOG(ERR, "SIP Stack is already started");
    _lastError = -26;
    return -26;
  }
  _natRefreshActivated = false;
  _sipStack = nullptr;
  if (!ISipFactory::GetSipFactory()->GetSipHostsPolicyManager()) {
    SIP_LOG(ERR, "SIP Hosts Policy Manager is NULL");
    _lastError = -3;
    return -3;
  }
  if (!ISipFactory::GetSipFactory()->GetSipTimeoutSetter()) {
    SIP_LOG(ERR, "SIP Timeout Setter is NULL");
    _lastError = -3;
    return -3;
  }
  if (!listener) {
    SIP_LOG(ERR, "ISipStackStateListener is NULL");
    _lastError = -2;
    return -2;
  }
  _stateListenerId = listener->GetID();
  if (!SipFactory::Get()->CreateSipStack(&_sipStack)) {
    SIP_LOG(ERR, "SIP Stack creation Fail");
    Stop();
    _lastError = -2;
    return -3;
  }
  if (!_dispatcher.IsNull()) {
    _dispatcher->Stop();
    _dispatcher = nullptr;
  }
  if (!SipFactory::Get()->CreateSipStackEventDispatcher(&_dispatcher)) {
    SIP_LOG(ERR, "SIP Stack event dispatcher creation Fail");
    Stop();
    _lastError = -2;
    return -3;
  }
  if (!_dispatcher->Start()) {
    SIP_LOG(ERR, "SIP Stack event dispatcher start Fail");
    Stop();
    _lastError = -2;
    return -3;
  }
  if (config.localPort == 0) {
    SIP_LOG(ERR, "Invalid Local Port");
    Stop();
    _lastError = -24;
    return -24;
  }
  if (config.publicUri.IsEmpty()) {
    SIP_LOG(ERR, "Can't find Public URI");
    Stop();
    _lastError = -23;
    return -23;
  }
  if (!config.useTls && NamesTls(config.outboundProxy)) {
    SIP_LOG(ERR, "[SIP] OutboundProxy %s is reached over TLS, which [SIP] UseTls 0 leaves off: "
                 "set UseTls to 1 or name another transport",
            config.outboundProxy.GetConstData());
    Stop();
    _lastError = -22;
    return -22;
  }
  VString publicUri = config.publicUri;
  if (!config.publicUriParams.IsEmpty()) publicUri += VString(";") + config.publicUriParams;
  _config = config;
  VKorvaneConfig korvane;
  if (VKorvaneConfig* current = IKorvaneFactory::GetKorvaneFactory()->GetConfig()) korvane = *current;
  korvane.viaBranchLength = _config.viaBranchLength;
  korvane.viaBranchDot = _config.viaBranchDot;
  korvane.localTagLength = _config.localTagLength;
  korvane.multipartBoundary = _config.multipartBodyBoundary;
  IKorvaneFactory::GetKorvaneFactory()->SetConfig(&korvane);
  int result = StackStarter(_config.outboundProxy, _config.localIp, _config.localPort);
  if (result != 0) {
    SIP_LOG(ERR, "StackStarter Fail");
    _lastError = result;
    Stop();
    return result;
  }
  SIP_LOG(DBG, "Public URI is %s", publicUri.GetConstData());
  _sipStack->SetMyPublicUri(publicUri);
  SipTimeoutSetter::Get()->Init();
  _started = true;
  return 0;
}

int SipStackManager::StackStarter(VString outboundProxy, VString localIp, unsigned short port) {
  if (_config.autoRebind && _config.autoRebindLimit > 50) {
    SIP_LOG(DBG, "Auto Rebind Limit must set to value <= 50");
    _config.autoRebindLimit = 50;
  }
  if (!localIp.IsEmpty()) {
    V_LocalIP entry;
    entry.version = IVSockAddr::CheckInetVersion(localIp);
    entry.ipString = localIp;
    memset(entry.ipAddr, 0, sizeof entry.ipAddr);
    IBaseApi::GetBaseFactory()->GetLocalAddrManager()->AddLocalIP(&entry, true);
  }
  int result = _sipStack->Start(&port, -1, _config.autoRebind, _config.autoRebindLimit);
  if (result != 0) {
    SIP_LOG(ERR, "%s. _sipStack->Start Failed", "StackStarter");
    _sipStack->Stop();
    return result;
  }
  if (!outboundProxy.IsEmpty()) {
    VString address;
    if (!ProxyAddress(outboundProxy, &address)) {
      SIP_LOG(ERR, "%s. Unexpected error", "StackStarter");
      _sipStack->Stop();
      return -25;
    }
    _sipStack->SetOutboundProxy(outboundProxy, address);
  }
  return 0;
}

void SipStackManager::Stop() {
  SIP_LOG(INFO, "SipStackManager Stop() Called");
  if (!_dispatcher.IsNull()) {
    _dispatcher->Stop();
    _dispatcher = nullptr;
  }
  if (!_sipStack.IsNull()) {
    _sipStack->Stop();
    _sipStack = nullptr;
  }
  _contactList = nullptr;
  _serviceRouteList = nullptr;
  _stateListenerId = 0;
  _started = false;
  _autoSendTrying = false;
  _flowAddress = VString();
  _flowPort = 0;
  _natRefreshActivated = false;
  ISipFactory::GetSipFactory()->InitSipStackConfig(&_config);
}

bool SipStackManager::GetLocalAddress(VString& address, unsigned int& port) {
  if (!_started || _sipStack.IsNull()) {
    SIP_LOG(ERR, "SipStackManager is not started");
    return false;
  }
  IVSockAddr* local = _sipStack->GetLocalAddress();
  if (!local) {
    SIP_LOG(ERR, "GetLocalAddressAddr Fail");
    return false;
  }
  address = local->GetAddressString();
  port = local->GetPort();
  return true;
}

bool SipStackManager::SetOutboundProxy(VString uri) {
  if (_sipStack.IsNull()) {
    SIP_LOG(ERR, "SipStack is NULL!");
    return false;
  }
  VString address;
  if (!ProxyAddress(uri, &address)) {
    SIP_LOG(ERR, "OutboundProxy URI is not SIP URI!");
    return false;
  }
  return _sipStack->SetOutboundProxy(uri, address);
}

void SipStackManager::AddNewDialogListener(ISipStackListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (_dispatcher.IsNull()) {
    SIP_LOG(ERR, "_dispatcher is NULL");
    return;
  }
  _dispatcher->AddNewDialogListener(listener);
}

void SipStackManager::RemoveNewDialogListener(ISipStackListener* listener) {
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (_dispatcher.IsNull()) {
    SIP_LOG(ERR, "_dispatcher is NULL");
    return;
  }
  _dispatcher->RemoveNewDialogListener(listener);
}

void SipStackManager::AddSipStackListener(SipDialog* dialog, ISipStackListener* listener) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (_dispatcher.IsNull()) {
    SIP_LOG(ERR, "_dispatcher is NULL");
    return;
  }
  _dispatcher->AddSipStackListener(dialog, listener);
}

void SipStackManager::RemoveSipStackListener(SipDialog* dialog, ISipStackListener* listener) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  SIP_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  SIP_LOG(VERBOSE, "%p, SipStackManager::RemoveSipStackListener, dialog = %p, listener = %p",
          static_cast<void*>(this), static_cast<void*>(dialog), static_cast<void*>(listener));
  if (_dispatcher.IsNull()) {
    SIP_LOG(DBG, "_dispatcher is NULL");
    return;
  }
  _dispatcher->RemoveSipStackListener(dialog, listener);
}

void SipStackManager::ReleaseSipDialog(SipDialog* dialog) {
  SIP_CHECK_VALUE(dialog != nullptr, "dialog != NULL", dialog, );
  if (_sipStack.IsNull()) {
    SIP_LOG(DBG, "_sipStack is NULL");
    return;
  }
  _sipStack->ReleaseSipDialog(dialog);
}

TransceiverManager* SipStackManager::Transport(const char* why) {
  if (_sipStack.IsNull()) {
    SIP_LOG(ERR, "SipStack is NULL");
    return nullptr;
  }
  TransceiverManager* transport = _sipStack->GetTransceiverManager();
  if (!transport && why) SIP_LOG(ERR, "%s", why);
  return transport;
}

void SipStackManager::SetAutoSendTrying(bool on) {
  if (TransceiverManager* t = Transport(nullptr)) {
    t->SetAutoSendTrying(on);
    _autoSendTrying = on;
  }
}

void SipStackManager::SetUseViaKeepParameter(bool on) {
  if (TransceiverManager* t = Transport(nullptr)) t->SetUseViaKeepParameter(on);
}

void SipStackManager::RetransmissionInit() {
  if (_sipStack.IsNull() || !_sipStack->GetTransceiverManager()) return;
  _sipStack->GetTransceiverManager()->RetransmissionInit();
}

int SipStackManager::SetSockOpt(int socketType, int option, const void* value, int length,
                                int level) {
  TransceiverManager* t = Transport(nullptr);
  return t ? t->SetSockOpt(socketType, option, value, length, level) : -1;
}

#define SIP_MANAGER_FORWARD(call)                                        \
  do {                                                                   \
    if (TransceiverManager* t = Transport("TransceiverManager is NULL")) \
      t->call;                                                           \
  } while (0)

void SipStackManager::SetTcpConnectListener(ISipTcpConnectListener* l) { SIP_MANAGER_FORWARD(SetTcpConnectListener(l)); }
void SipStackManager::SetTcpCloseListener(ISipTcpCloseListener* l) { SIP_MANAGER_FORWARD(SetTcpCloseListener(l)); }
void SipStackManager::SetTcpChannelReusingType(int type) { SIP_MANAGER_FORWARD(SetTcpChannelReusingType(type)); }
void SipStackManager::AddTcpConnectListener(ISipTcpConnectListener* l) { SIP_MANAGER_FORWARD(AddTcpConnectListener(l)); }
void SipStackManager::RemoveTcpConnectListener(ISipTcpConnectListener* l) { SIP_MANAGER_FORWARD(RemoveTcpConnectListener(l)); }
void SipStackManager::AddTcpCloseListener(ISipTcpCloseListener* l) { SIP_MANAGER_FORWARD(AddTcpCloseListener(l)); }
void SipStackManager::RemoveTcpCloseListener(ISipTcpCloseListener* l) { SIP_MANAGER_FORWARD(RemoveTcpCloseListener(l)); }

IVSocket* SipStackManager::GetSocket(int socketType, IVSockAddr*) {
  if (socketType != 2 || _sipStack.IsNull() || !_sipStack->GetTransceiverManager()) return nullptr;
  UdpTransceiver* udp = _sipStack->GetTransceiverManager()->GetUdpTransceiver();
  return udp ? udp->GetSocket() : nullptr;
}

ISipTransceiverManager* SipStackManager::GetTransceiverManager() {
  if (_sipStack.IsNull()) return nullptr;
  return _sipStack->GetTransceiverManager();
}

bool SipStackManager::ChangeViaSentByToPublicAddr(VString address, unsigned int port) {
  TransceiverManager* t = Transport("TransceiverManager is NULL");
  return t && t->ChangeViaSentByFieldToPublicAddr(address, port);
}

void SipStackManager::EnableTls() {
  if (_sipStack.IsNull() || !_sipStack->GetTransceiverManager()) return;
  _sipStack->GetTransceiverManager()->EnableTls();
}

uint32_t SipStackManager::GetPendingRequestCount(int method) {
  return _sipStack.IsNull() ? 0 : _sipStack->GetPendingRequestCount(method);
}

void SipStackManager::SetServiceRoute(VString serviceRoute) {
  VRefPtr<ISipParser> parser;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser) || parser.IsNull()) {
    V_LOG(ERR, SIP_MODULE, 1, 0x10000u, "IKorvaneFactory::CreateSipParser() fail");
    return;
  }
  parser->put_Buffer(serviceRoute.GetData(), static_cast<unsigned int>(serviceRoute.GetLength()),
                     false);
  VRefPtr<ISipRouteList> list;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipRouteList(&list) || list.IsNull()) {
    V_LOG(ERR, SIP_MODULE, 1, 0x10000u, "IKorvaneFactory::CreateSipRouteList() fail");
    return;
  }
  if (!list->Parse(parser.Get())) {
    V_LOG(ERR, SIP_MODULE, 1, 0x10000u, "Parse ISipRouteList error");
    return;
  }
  SetServiceRouteList(list.Get());
}

void SipStackManager::SetServiceRouteList(ISipRouteList* list) {
  SIP_CHECK_VALUE(list != nullptr, "routeList != NULL", list, );
  _serviceRouteList = list;
}

SipStack* SipStackManager::Stack() {
  if (_sipStack.IsNull()) SIP_LOG(ERR, "SipStack is NULL");
  return _sipStack.Get();
}

void SipStackManager::AddCommonRequestHeader(const char* name, const char* value) {
  if (SipStack* stack = Stack()) stack->AddCommonRequestHeaders(VString(name), VString(value));
}

void SipStackManager::AddCommonResponseHeader(const char* name, const char* value) {
  if (SipStack* stack = Stack()) stack->AddCommonResponseHeaders(VString(name), VString(value));
}

void SipStackManager::AddCommonRequestHeaders(ISipHeaders* headers) {
  SipStack* stack = Stack();
  if (!stack || !headers) return;
  int count = headers->GetHeaderCount();
  for (int i = 0; i < count; ++i) {
    unsigned int at = static_cast<unsigned int>(i);
    stack->AddCommonRequestHeaders(headers->GetHeader(at), headers->GetValue(at));
  }
}

void SipStackManager::AddCommonResponseHeaders(ISipHeaders* headers) {
  SipStack* stack = Stack();
  if (!stack || !headers) return;
  int count = headers->GetHeaderCount();
  for (int i = 0; i < count; ++i) {
    unsigned int at = static_cast<unsigned int>(i);
    stack->AddCommonResponseHeaders(headers->GetHeader(at), headers->GetValue(at));
  }
}

void SipStackManager::RemoveCommonRequestHeader(const char* name) {
  if (SipStack* stack = Stack()) stack->RemoveCommonRequestHeader(VString(name));
}

void SipStackManager::RemoveCommonRespnoseHeader(const char* name) {
  if (SipStack* stack = Stack()) stack->RemoveCommonResponseHeader(VString(name));
}

void SipStackManager::SetSipMessageSendingListener(ISipMessageSendingListener* listener) {
  if (SipStack* stack = Stack()) stack->SetSipMessageSendingListener(listener);
}

ISipRequest* SipStackManager::GetLastReceivedRequest(const char* method) {
  SipStack* stack = Stack();
  return stack ? stack->GetLastReceivedRequest(method) : nullptr;
}

ISipResponse* SipStackManager::GetLastReceivedResponse(const char* method) {
  SipStack* stack = Stack();
  return stack ? stack->GetLastReceivedResponse(method) : nullptr;
}

VString SipStackManager::GetLastReceivedAlternativeServiceDoc() {
  SipStack* stack = Stack();
  return stack ? stack->GetLastReceivedAlternativeServiceDoc() : VString();
}

bool SipStackManager::SetContactAddr(const char* contact, IVSockAddr* address) {
  SIP_CHECK_VALUE_RET(contact != nullptr, "contact != NULL", contact, false);
  SIP_LOG(INFO, "%s. Setting SIP stack common contact=%s", "SetContactAddr", contact);
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  if (!factory->CreateSipParser(&parser) || parser.IsNull()) {
    SIP_LOG(ERR, "CreateSipParser Fail");
    return false;
  }
  // The parser marks its place in what it reads: it gets a copy of its own.
  VString text(contact);
  parser->put_Buffer(text.GetData(), static_cast<unsigned int>(text.GetLength()), true);
  _contactList = nullptr;
  if (!factory->CreateSipContactList(&_contactList) || _contactList.IsNull()) {
    _contactList = nullptr;
    SIP_LOG(ERR, "CreateSipContactList Fail");
    return false;
  }
  if (!_contactList->Parse(parser.Get())) {
    SIP_LOG(ERR, "Parse Fail");
    return false;
  }
  unsigned int count = _contactList->GetSize();
  for (unsigned int i = 0; i < count; ++i) {
    ISipContact* each = _contactList->get_ContactAt(i);
    if (!each) continue;
    each->put_Expires(ISipContact::NO_EXPIRES);
    if (!address) continue;
    ISipNameAddress* name = each->GetSipNameAddress();
    ISipUri* uri = name ? name->GetUri() : nullptr;
    if (uri) uri->put_Address(address);
  }
  return true;
}

bool SipStackManager::GetContact(VString& contact, VString& params) {
  if (_contactList.IsNull()) return false;
  ISipContact* first = _contactList->get_ContactAt(0);
  if (!first) {
    SIP_LOG(ERR, "ISipContact is NULL");
    return false;
  }
  ISipNameAddress* name = first->GetSipNameAddress();
  if (!name) {
    SIP_LOG(ERR, "get_NameAddress() fail");
    return false;
  }
  VRefPtr<ISipUri> uri;
  if (!first->get_Uri(&uri) || uri.IsNull()) {
    SIP_LOG(ERR, "get_Uri() fail");
    return false;
  }
  VRefPtr<ISipContact> plain;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipContact(&plain) || plain.IsNull()) {
    SIP_LOG(ERR, "CreateSipContact Fail");
    return false;
  }
  // The name-address as it stands (display name and URI); the URI was read above only to
  // refuse a contact without one.
  plain->SetSipNameAddress(name);
  contact = "";
  plain->Encode(contact);
  ISipParamList* list = first->GetSipParamList();
  if (list && list->get_ParamCount() > 0) {
    params = "";
    list->Encode(params);
  }
  return true;
}
