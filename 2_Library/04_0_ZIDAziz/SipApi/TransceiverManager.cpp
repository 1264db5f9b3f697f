#include "TransceiverManager.h"

#include <netinet/in.h>
#include <string.h>

#include <memory>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/VRepeatedLine.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/IUriScheme.h"
#include "ITransceiverManagerListener.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipTag.h"
#include "QH_File.h"
#include "QH_Net.h"
#include "SecureText.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipApi/QSipStackConfig.h"
#include "SipFactory.h"
#include "SipLog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "TcpTransceiver.h"
#include "TlsApi/ITlsFactory.h"
#include "TlsApi/ITlsNegoManager.h"
#include "TlsFactory.h"
#include "TlsSocket.h"
#include "UdpTransceiver.h"

namespace {

enum { kTcp = 0, kTls = 1, kUdp = 2 };
enum { kSchemeSip = 4, kSchemeSips = 5, kSchemeTel = 6 };

IKorvaneFactory* Korvane() { return IKorvaneFactory::GetKorvaneFactory(); }

bool PutTransport(ISipUri* uri, int transport) {
  VRefPtr<ISipUriParam> param;
  if (!Korvane()->CreateSipUriParam(&param) || param.IsNull()) {
    SIP_LOG(ERR, "CreateSipUriParam Fail");
    return false;
  }
  param->put_Transport(transport);
  uri->put_Param(param.Get());
  return true;
}

// The next hop changed only on a copy: the Request-URI or Route it came from stays as the
// caller gave it (RFC 3261 18.1.1 changes the transport, not the target).
bool OwnHop(VRefPtr<ISipUri>& hop, bool& owned) {
  if (owned) return true;
  VRefPtr<ISipUri> copy;
  if (!hop->Copy(ISipUri::URI_EXTERNAL, &copy) || copy.IsNull()) {
    SIP_LOG(ERR, "Copy Fail");
    return false;
  }
  hop = copy;
  owned = true;
  return true;
}

// The Contact of a message says the transport the stack is reached on, so that a request
// towards it takes that transport (RFC 3261 10.2.1, RFC 3263 4.1).
template <class M>
void PutContactTransport(M* message, int transport) {
  VRefPtr<ISipContact> contact;
  VRefPtr<ISipUri> uri;
  if (message->get_Contact(&contact) && !contact.IsNull() && contact->get_Uri(&uri) &&
      !uri.IsNull()) {
    PutTransport(uri.Get(), transport);
  }
}

bool HasLr(ISipUri* uri) {
  VRefPtr<ISipUriParamList> params;
  VRefPtr<ISipUriParam> lr;
  return uri->get_SipUriParamList(&params) && !params.IsNull() && params->FindElement("lr", &lr);
}

}  // namespace

TransceiverManager::TransceiverManager()
    : _mtu(0),
      _listenerId(0),
      _rport(false),
      _autoSendTrying(false),
      _keep(false),
      _useTls(false),
      _startError(0),
      _tlsSettings(-1),
      _resource("TransceiverManager") {}

TransceiverManager::~TransceiverManager() { Stop(); }

ITransceiverManagerListener* TransceiverManager::Listener() {
  return FindListener<ITransceiverManagerListener>(_listenerId);
}

void TransceiverManager::SetTransceiverManagerListener(ITransceiverManagerListener* listener) {
  _listenerId = ListenerId(listener);
}

bool TransceiverManager::Init(IVSockAddr* local) {
  VRefPtr<ISipToken> name, version;
  if (!Korvane()->CreateSipToken(&name) || !Korvane()->CreateSipToken(&version) ||
      name.IsNull() || version.IsNull()) {
    SIP_LOG(ERR, "CreateSipToken Fail");
    _startError = -3;
    return false;
  }
  name->put_Name("SIP");
  version->put_Name("2.0");
  const int transports[3] = {kUdp, kTcp, kTls};
  VRefPtr<ISipVia>* slots[3] = {std::addressof(_udpVia), std::addressof(_tcpVia),
                                std::addressof(_tlsVia)};
  for (int i = 0; i < 3; ++i) {
    *slots[i] = nullptr;
    VRefPtr<ISipVia> via;
    if (!Korvane()->CreateSipVia(&via) || via.IsNull()) continue;
    via->put_SentBy(local);
    via->put_SentProtocol(name.Get(), version.Get());
    via->put_SentTransport(transports[i]);
    VRefPtr<ISipParamList> params;
    if (Korvane()->CreateSipParamList(&params) && !params.IsNull()) {
      if (transports[i] == kUdp) params->put_Param("rport", "");
      via->put_ParamList(params.Get());
    }
    *slots[i] = via;
  }
  return true;
}

int TransceiverManager::Start(IVSockAddr* local, bool autoRebind, unsigned rebindLimit) {
  if (!local) {
    SIP_LOG(ERR, "IVSockAddr is NULL");
    Stop();
    _startError = -3;
    return -3;
  }
  _local = nullptr;
  if (!Init(local)) return -1;
  SipFactory* factory = SipFactory::Get();
  bool made = true;
  if (!factory->CreateUdpTransceiver(&_udp)) {
    SIP_LOG(ERR, "CreateUdpTransceiver Fail");
    made = false;
  }
  if (made && !factory->CreateTcpTransceiver(&_tcp)) {
    SIP_LOG(ERR, "CreateTcpTransceiver Fail");
    made = false;
  }
  if (made && !factory->CreateTcpTransceiver(&_tlsTransceiver)) {
    SIP_LOG(ERR, "CreateTcpTransceiver(TLS) Fail");
    made = false;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (made && !config) {
    V_LOG_BAD_PARAM_RET(SIP_MODULE, 1, SIP_SUBMASK, "config", 0);
    made = false;
  }
  if (!made) {
    _startError = -3;
    Stop();
    return -3;
  }
  VString useTls;
  if (config->GetValue("SIP", "UseTls", useTls) && useTls.Equals("1")) {
    _useTls = true;
    SIP_LOG(INFO, "%s TLS is ON", "TransceiverCreator");
    if (!LoadTlsSettings(config)) {
      _startError = -22;
      Stop();
      return -22;
    }
  }
  int bound = SocketBinder(local, autoRebind, rebindLimit);
  if (bound != 0) {
    Stop();
    return bound;
  }
  _mtu = SipStackManager::Get()->GetConfig()->sipMtu;
  SIP_LOG(DBG, "InitTransceivers Start (mtu = %d)", static_cast<int>(_mtu));
  InitTransceivers();
  _local = local;
  return 0;
}

int TransceiverManager::SocketBinder(IVSockAddr* local, bool autoRebind, unsigned rebindLimit) {
  if (_udp.IsNull() || _tcp.IsNull()) {
    SIP_LOG(ERR, "UDP or TCP transceiver is NULL");
    _startError = -3;
    return -3;
  }
  VRefPtr<IVSockAddr> trial;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&trial, local->GetInetVersion()) ||
      trial.IsNull()) {
    SIP_LOG(ERR, "CreateSockAddr fail");
    _startError = -3;
    return -3;
  }
  if (!local->Copy(trial.Get())) {
    SIP_LOG(ERR, "Copy fail");
    _startError = -3;
    return -3;
  }
  if (_useTls && _tlsTransceiver.IsNull()) {
    SIP_LOG(ERR, "TLS transceiver is NULL");
    _startError = -3;
    return -3;
  }
  unsigned attempts = autoRebind ? rebindLimit + 1 : 1;
  unsigned basePort = local->GetPort();
  bool bindError = false;
  int r1 = 0, r2 = 0;
  for (unsigned i = 0; i < attempts; ++i) {
    unsigned port = basePort + i;
    if (port > 65535) break;
    trial->SetPort(static_cast<unsigned short>(port));
    bindError = false;
    if (_useTls) {
      r1 = _tlsTransceiver->Start(trial.Get(), &bindError, true);
      SIP_LOG(DBG, "_tls->Start(ip=%s, localPort=%d, _useTls=%d), ret=%d",
              trial->GetAddressString().GetConstData(), static_cast<int>(port), 1, r1);
      if (r1 == 0) {
        SIP_LOG(DBG, "Local port binded. (%d)", static_cast<int>(port));
        return 0;
      }
      _tlsTransceiver->Stop();
    } else {
      r1 = _udp->Start(trial.Get(), &bindError);
      r2 = _tcp->Start(trial.Get(), &bindError, false);
      if (r1 == 0 && r2 == 0) {
        SIP_LOG(DBG, "Local port binded. (%d)", static_cast<int>(port));
        local->SetPort(static_cast<unsigned short>(port));
        return 0;
      }
      _udp->Stop();
      _tcp->Stop();
    }
    if (!bindError) break;
  }
  if (autoRebind && bindError) SIP_LOG(ERR, "Can't bind to any port");
  if (_useTls) return r1;
  return r1 != 0 ? r1 : r2;
}

void TransceiverManager::InitTransceivers() {
  if (_udp.IsNull()) {
    SIP_LOG(ERR, "UdpTransceiver is NULL");
  } else {
    _udp->SetLocalVia(_udpVia.Get());
    _udp->SetTransceiverListener(this);
  }
  if (_tcp.IsNull()) {
    SIP_LOG(ERR, "TcpTransceiver is NULL");
  } else {
    _tcp->SetLocalVia(_tcpVia.Get());
    _tcp->SetTransceiverListener(this);
  }
  if (_tlsTransceiver.IsNull()) {
    SIP_LOG(ERR, "Tls Transceiver is NULL");
  } else {
    _tlsTransceiver->SetLocalVia(_tlsVia.Get());
    _tlsTransceiver->SetTransceiverListener(this);
  }
}

int TransceiverManager::ReStart(IVSockAddr* local, bool autoRebind, unsigned rebindLimit) {
  if (!_udp.IsNull()) _udp->Stop();
  if (!_tlsTransceiver.IsNull()) _tlsTransceiver->Stop();
  if (!_tcp.IsNull()) _tcp->Stop();
  if (!local) {
    SIP_LOG(ERR, "IVSockAddr is NULL");
    return -3;
  }
  if (!Init(local)) return -1;
  int bound = SocketBinder(local, autoRebind, rebindLimit);
  if (bound == 0) {
    InitTransceivers();
    _local = local;
  }
  return bound;
}

bool TransceiverManager::LoadTlsSettings(IVConfig* config) {
  struct Row {
    const char* key;
    VString value;
  } rows[] = {{"TlsCertFile", VString()}, {"TlsKeyFile", VString()}, {"TlsCaFile", VString()}};
  for (Row& row : rows) {
    config->GetValue("SIP", row.key, row.value);
    if (!row.value.IsEmpty() && QH_FsExist(row.value) != V_E_SUCCESS) {
      SIP_LOG(ERR, "[SIP] %s %s cannot be read", row.key, row.value.GetConstData());
      return false;
    }
  }
  const VString& cert = rows[0].value;
  const VString& key = rows[1].value;
  const VString& ca = rows[2].value;
  if (cert.IsEmpty() || key.IsEmpty()) {
    SIP_LOG(WARN, "[SIP] TlsCertFile and TlsKeyFile are not both set: incoming TLS connections "
                  "cannot be served");
  }
  if (cert.IsEmpty() && key.IsEmpty() && ca.IsEmpty()) return true;
  VString password;
  config->GetValue("SIP", "TlsKeyPassword", password);
  if (!CheckTlsSettings(cert, key, ca, password)) return false;
  DropTlsSettings();
  _tlsSettings = ITlsFactory::GetTlsNegoManager()->AddTlsNegoConfig(cert, key, ca, "", password, -1);
  SipFactory::Get()->SetTlsNegoIndex(_tlsSettings);
  return true;
}

bool TransceiverManager::CheckTlsSettings(const VString& cert, const VString& key,
                                          const VString& ca, const VString& password) {
  // Loaded now as every TLS connection would load them: a row that cannot work fails the
  // start instead of each connection later.
  VRefPtr<IVSocket> probe;
  TlsFactory* tls = static_cast<TlsFactory*>(ITlsFactory::GetTlsFactory());
  if (!tls->privateCreateTlsSocket(&probe, cert, key, ca, "", password, -1) || probe.IsNull()) {
    SIP_LOG(ERR, "[SIP] TLS settings cannot be checked");
    return false;
  }
  VString reason;
  switch (static_cast<TlsSocket*>(probe.Get())->CheckSettings(&reason)) {
    case TlsSocket::SETTINGS_OK:
      return true;
    case TlsSocket::SETTINGS_CA:
      SIP_LOG(ERR, "[SIP] TlsCaFile %s cannot be used: %s", ca.GetConstData(),
              reason.GetConstData());
      return false;
    case TlsSocket::SETTINGS_CERT:
      SIP_LOG(ERR, "[SIP] TlsCertFile %s cannot be used: %s", cert.GetConstData(),
              reason.GetConstData());
      return false;
    case TlsSocket::SETTINGS_KEY:
      SIP_LOG(ERR, "[SIP] TlsKeyFile %s cannot be used (%s, TlsCertFile %s): %s",
              key.GetConstData(), password.IsEmpty() ? "no TlsKeyPassword" : "with TlsKeyPassword",
              cert.GetConstData(), reason.GetConstData());
      return false;
    default:
      SIP_LOG(ERR, "[SIP] TLS settings cannot be used: %s", reason.GetConstData());
      return false;
  }
}

void TransceiverManager::DropTlsSettings() {
  if (_tlsSettings < 0) return;
  ITlsFactory::GetTlsNegoManager()->RemoveTlsNegoConfig(_tlsSettings);
  if (SipFactory::Get()->GetTlsNegoIndex() == _tlsSettings) SipFactory::Get()->SetTlsNegoIndex(-1);
  _tlsSettings = -1;
}

void TransceiverManager::Stop() {
  DropTlsSettings();
  _local = nullptr;
  if (!_udp.IsNull()) {
    _udp->Stop();
    _udp = nullptr;
  }
  if (!_tlsTransceiver.IsNull()) {
    _tlsTransceiver->Stop();
    _tlsTransceiver = nullptr;
  }
  if (!_tcp.IsNull()) {
    _tcp->Stop();
    _tcp = nullptr;
  }
  _listenerId = 0;
  _mtu = 0;
  _useTls = false;
  _tlsVia = nullptr;
  _udpVia = nullptr;
  _tcpVia = nullptr;
}

int TransceiverManager::RetransmissionInit() {
  if (!_udp.IsNull()) _udp->RetransmissionInit();
  if (!_tcp.IsNull()) _tcp->RetransmissionInit();
  return _tlsTransceiver.IsNull() ? 0 : _tlsTransceiver->RetransmissionInit();
}

void TransceiverManager::EnableTls() {
  _useTls = true;
  SIP_LOG(INFO, "TLS usage is ENABLED!");
}

TcpTransceiver* TransceiverManager::GetTcpTransceiver() {
  return _useTls ? _tlsTransceiver.Get() : _tcp.Get();
}

ISipVia* TransceiverManager::GetViaTemplate(int transport) {
  switch (transport) {
    case kTcp:
      return _tcpVia.Get();
    case kTls:
      return _tlsVia.Get();
    case kUdp:
      return _udpVia.Get();
    default:
      return nullptr;
  }
}

bool TransceiverManager::TlsAvailable() {
  return !_tlsTransceiver.IsNull() && _tlsTransceiver->GetSocket() != nullptr;
}

int TransceiverManager::CheckTransportType(IKorvaneRequest* request) {
  // One scratch area per process, only used here on the stack thread.
  static char scratch[kScratchSize];
  int length = request->EncodeRequest(scratch, kScratchSize);
  if (length <= 0) {
    // Larger than the scratch area: far beyond any MTU, so never UDP.
    SIP_LOG(ERR, "Request does not fit the %u-byte scratch area", kScratchSize);
    return -1;
  }
  VRefPtr<ISipVia> trial;
  int viaLength = 0;
  if (!_udpVia.IsNull() && _udpVia->CreateCopy(&trial) && !trial.IsNull()) {
    if (_rport) trial->SetRport(true);
    trial->put_Branch(VString("z9hG4bK12345678"));
    char via[1024];
    viaLength = trial->Encode(via);
  }
  int64_t total = static_cast<int64_t>(length) + viaLength + 6;
  SIP_LOG(DBG, "_mtu = %d, Length = %d", static_cast<int>(_mtu), static_cast<int>(total));
  return total < static_cast<int64_t>(_mtu) ? kUdp : kTcp;
}

bool TransceiverManager::SendRequest(ISipMethod* method, IKorvaneRequest* request) {
  SIP_CHECK_VALUE_RET(method != nullptr, "method != NULL", method, false);
  SIP_CHECK_VALUE_RET(request != nullptr, "pRequest != NULL", request, false);
  SipStack* stack = SipStackManager::Get()->GetSipStack();
  if (!stack) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  VRefPtr<ISipUri> nextHop;
  // Whether nextHop is a copy of our own that may be changed.
  bool ownHop = false;
  if (config->useForceOutboundProxy) {
    SIP_LOG(INFO, "Check useForceOutboundProxy is true");
    if (!stack->CopyOutboundProxy(&nextHop)) {
      SIP_LOG(ERR, "CopyOutboundProxy Fail");
      return false;
    }
    ownHop = true;
  } else {
    VRefPtr<ISipRouteList> routes;
    VRefPtr<ISipRoute> first;
    VRefPtr<ISipUri> routeUri;
    if (request->get_RouteList(&routes) && !routes.IsNull() && routes->get_Route(0, &first) &&
        !first.IsNull() && first->get_Uri(&routeUri) && !routeUri.IsNull() &&
        HasLr(routeUri.Get())) {
      nextHop = routeUri;
    }
    if (nextHop.IsNull() && (!request->get_RequestURI(&nextHop) || nextHop.IsNull())) {
      SIP_LOG(ERR, "No Request-URI");
      return false;
    }
  }
  VRefPtr<IVSockAddr> destination;
  if (!nextHop->get_Destination(&destination) || destination.IsNull()) {
    SIP_LOG(ERR, "get_Destination fail");
    return false;
  }
  if (!destination->IsValidIP()) {
    nextHop = nullptr;
    if (!stack->CopyOutboundProxy(&nextHop)) {
      SIP_LOG(ERR, "CopyOutboundProxy Fail");
      return false;
    }
    ownHop = true;
  }
  // A CANCEL or a non-2xx ACK goes with its INVITE's Via: the same branch, the same transport.
  VRefPtr<ISipVia> kept;
  int keptTransport = -1;
  if (request->get_TransactionVia(&kept) && !kept.IsNull() &&
      !kept->get_SentTransport(&keptTransport)) {
    keptTransport = -1;
  }
  // A sips next hop is only ever reached over TLS (RFC 3261 26.2).
  bool secure = nextHop->get_Scheme() == kSchemeSips;
  if (keptTransport == kUdp) {
    SIP_LOG(DBG, "It's UDP, as its INVITE");
  } else if (keptTransport == kTcp || keptTransport == kTls) {
    if (!OwnHop(nextHop, ownHop) || !PutTransport(nextHop.Get(), keptTransport)) return false;
    PutContactTransport(request, keptTransport);
  } else if (_useTls || secure) {
    if (secure && !TlsAvailable()) {
      SIP_LOG(ERR, "sips request needs TLS, which is not started");
      return false;
    }
    SIP_LOG(DBG, "TLS is active.");
    if (!OwnHop(nextHop, ownHop) || !PutTransport(nextHop.Get(), kTls)) return false;
    // With TLS on, the stack is reached over TLS only.
    PutContactTransport(request, kTls);
  } else {
    int protocol = config->transportProtocol;
    int chosen = protocol == 2 ? kTcp : protocol == 0 ? CheckTransportType(request) : kUdp;
    if (chosen < 0) chosen = kTcp;
    SIP_LOG(DBG, "Transport Protocol: %d", chosen);
    int named = kUdp;
    nextHop->get_Transport(&named);
    if (chosen == kUdp && named != kUdp) {
      // The next hop names its transport (RFC 3263 4.1): the request takes it, and the
      // Contact says so.
      SIP_LOG(DBG, "The next hop names transport %d", named);
      PutContactTransport(request, named);
    } else if (chosen == kUdp) {
      SIP_LOG(DBG, "It's UDP");
    } else {
      SIP_LOG(DBG, "It's TCP");
      if (!OwnHop(nextHop, ownHop) || !PutTransport(nextHop.Get(), kTcp)) return false;
      PutContactTransport(request, kTcp);
    }
  }
  int transport = kUdp;
  nextHop->get_Transport(&transport);
  ISipVia* templ = GetViaTemplate(transport);
  if (!templ) {
    SipStackManager::Get()->FireStackError(6);
    return false;
  }
  VRefPtr<ISipVia> via;
  if (!(kept.IsNull() ? templ : kept.Get())->CreateCopy(&via) || via.IsNull()) {
    SIP_LOG(ERR, "CreateCopy Fail");
    return false;
  }
  if (_rport && kept.IsNull()) via->SetRport(true);
  request->put_LastVia(via.Get());
  VRefPtr<ISipPacket> packet;
  if (!request->CreateRequestPacket(nextHop.Get(), &packet) || packet.IsNull()) {
    SIP_LOG(ERR, "CreateRequestPacket Fail");
    return false;
  }
  VRefPtr<ISipMessage> message;
  if (request->get_SipMessage(&message)) packet->put_SipMessage(message.Get());
  switch (transport) {
    case kTls:
      return !_tlsTransceiver.IsNull() && _tlsTransceiver->SendRequest(packet.Get());
    case kUdp:
      return !_udp.IsNull() && _udp->SendRequest(packet.Get());
    default:
      return !_tcp.IsNull() && _tcp->SendRequest(packet.Get());
  }
}

bool TransceiverManager::SendResponse(IKorvaneResponse* response) { return Send(response, false); }

bool TransceiverManager::Send(IKorvaneResponse* response, bool stateless) {
  SIP_CHECK_VALUE_RET(response != nullptr, "pResponse != NULL", response, false);
  VRefPtr<ISipVia> via;
  if (!response->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return false;
  }
  int transport = kUdp;
  via->get_SentTransport(&transport);
  // The stack listens on TLS only when TLS is on: the Contact sends the peer there.
  if (transport == kTls) PutContactTransport(response, kTls);
  VRefPtr<ISipPacket> packet;
  if (!response->CreateResponsePacket(&packet) || packet.IsNull()) return false;
  if (transport == kTcp || transport == kTls) {
    VRefPtr<IVSockAddr> connection;
    if (via->get_ReceivedConnection(&connection) && !connection.IsNull()) {
      packet->put_Connection(connection.Get());
    }
  }
  bool reliable = false;
  ISipMethod* method = response->get_SipMethod();
  int status = response->get_StatusCode();
  // Past the refusals' budget a stranger's refused INVITE's answer is sent once and kept
  // nowhere, its transaction ended at once: a retransmission is answered anew, as after a
  // stateless one.
  bool unkept = !stateless && method && method->c_enum() == ISipMethod::INVITE &&
                InviteServerTransaction::KeptNowhere(response);
  if (unkept) stateless = true;
  if (method && method->c_enum() == ISipMethod::INVITE && !stateless) {
    if (status >= 200) {
      reliable = true;
    } else if (status >= 101) {
      unsigned count = response->GetHeaderSize(ISipHeader::REQUIRE);
      for (unsigned i = 0; i < count && !reliable; ++i) {
        reliable = response->GetHeader(ISipHeader::REQUIRE, i).Find("100rel") >= 0;
      }
    }
  }
  VRefPtr<ISipMessage> message;
  if (response->get_SipMessage(&message)) packet->put_SipMessage(message.Get());
  switch (transport) {
    case kTls:
      return !_tlsTransceiver.IsNull() && _tlsTransceiver->SendResponse(packet.Get(), reliable);
    case kUdp:
      if (stateless) return !_udp.IsNull() && _udp->SendStateless(packet.Get());
      return !_udp.IsNull() && _udp->SendResponse(packet.Get(), reliable);
    default:
      return !_tcp.IsNull() && _tcp->SendResponse(packet.Get(), reliable);
  }
}

void TransceiverManager::ForgetRequest(IKorvaneRequest* request) {
  VRefPtr<ISipID> id;
  if (!request || _udp.IsNull() || !request->get_SipID(&id) || id.IsNull()) return;
  _udp->Forget(id.Get());
}

void TransceiverManager::DoResponse(int code, IKorvaneRequest* request) {
  VRefPtr<IKorvaneResponse> response;
  if (!request->CreateResponse(code, &response) || response.IsNull()) {
    SIP_LOG(ERR, "CreateResponse Fail");
    SipStackManager::Get()->FireStackError(6);
    return;
  }
  if (!SendResponse(response.Get())) SIP_LOG(ERR, "SendResponse Fail");
}

bool TransceiverManager::HasToTag(IKorvaneRequest* request) {
  VRefPtr<ISipTag> to;
  return request->get_ServerTag(&to) && !to.IsNull() && !to->GetTag().IsEmpty();
}

void TransceiverManager::RefuseStateless(int transport, ISipID* id, IKorvaneRequest* request,
                                         int code) {
  VRefPtr<IKorvaneResponse> response;
  if (!request->CreateResponse(code, &response) || response.IsNull()) {
    SIP_LOG(ERR, "%d not made", code);
    return;
  }
  if (!HasToTag(request)) {
    // RFC 3261 8.2.6.2: a final response carries a To tag.
    VRefPtr<ISipFromTo> fromTo;
    VRefPtr<ISipTag> tag;
    VString text;
    if (!response->get_FromTo(&fromTo) || fromTo.IsNull() ||
        !IKorvaneFactory::GetKorvaneFactory()->CreateSipTag(&tag) || tag.IsNull() ||
        !SecureHexText(8, &text)) {
      SIP_LOG(ERR, "%d not made", code);
      return;
    }
    tag->put_Tag(text);
    fromTo->put_ServerTag(tag.Get());
  }
  if (!Send(response.Get(), true)) SIP_LOG(ERR, "%d not sent", code);
  // Stateless (RFC 3261 8.2.7): nothing of it stays, and a retransmission is answered anew.
  if (transport == kUdp && !_udp.IsNull()) _udp->Forget(id);
}

void TransceiverManager::OnInputRequest(int transport, ISipID* id, int method,
                                        IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "pRequest != NULL", request, );
  VRefPtr<TransceiverManager> hold(this);
  ISipVia* templ = GetViaTemplate(transport);
  if (!templ) {
    SipStackManager::Get()->FireStackError(6);
  } else if (request->ScanViaLoop(templ)) {
    // Anyone may send such requests without end: kept nowhere, one line a while.
    static VRepeatedLine* const loops =
        new VRepeatedLine("Requests of a loop refused with 482", SIP_MODULE, 1, SIP_SUBMASK);
    VString unsaid;
    if (loops->Take(&unsaid)) SIP_LOG(ERR, "Loop!!%s", unsaid.GetConstData());
    if (method != ISipMethod::ACK) RefuseStateless(transport, id, request, 482);
    return;
  }
  VRefPtr<ISipUri> uri;
  if (!request->get_RequestURI(&uri) || uri.IsNull()) return;
  int scheme = uri->get_Scheme();
  if (scheme != kSchemeSip && scheme != kSchemeSips && scheme != kSchemeTel) {
    SIP_LOG(DBG, "Only support SIP and TEL");
    return;
  }
  // An INVITE with a To tag of no dialog here gets the 481 of RFC 3261 12.2.2 without a
  // transaction: each 481 kept for re-sending until Timer H cost the same as a refusal,
  // uncounted, so a stranger's INVITEs with made-up tags took memory at will.
  bool toTagged = method == ISipMethod::INVITE && HasToTag(request);
  ITransceiverManagerListener* listener = Listener();
  if (toTagged && listener && !listener->HasDialogOf(request)) {
    // Anyone may send INVITEs without end: one line a while, not one each.
    static VRepeatedLine* const strays =
        new VRepeatedLine("INVITEs of no dialog refused with 481", SIP_MODULE, 1, SIP_SUBMASK);
    VString unsaid;
    if (strays->Take(&unsaid)) {
      SIP_LOG(INFO, "An INVITE with a To tag of no dialog here gets 481%s",
              unsaid.GetConstData());
    }
    RefuseStateless(transport, id, request, 481);
    return;
  }
  if (method == ISipMethod::INVITE && _autoSendTrying) DoResponse(100, request);
  if (ITransceiverManagerListener* l = Listener()) l->OnInputRequest(request);
}

void TransceiverManager::OnInputResponse(ISipID*, int, IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "pResp != NULL", response, );
  if (ITransceiverManagerListener* l = Listener()) l->OnInputResponse(response);
}

void TransceiverManager::OnTimeoutRequest(ISipID*, IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "pRequest != NULL", request, );
  if (ITransceiverManagerListener* l = Listener()) l->OnTimeoutRequest(request);
}

void TransceiverManager::OnTimeoutReliableResponse(ISipID*, IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "pResponse != NULL", response, );
  if (ITransceiverManagerListener* l = Listener()) l->OnTimeoutReliableResponse(response);
}

void TransceiverManager::OnSendErrRequest(ISipID*, IKorvaneRequest* request) {
  SIP_CHECK_VALUE(request != nullptr, "pRequest != NULL", request, );
  if (ITransceiverManagerListener* l = Listener()) l->OnSendErrRequest(request);
}

void TransceiverManager::OnSendErrReliableResponse(ISipID*, IKorvaneResponse* response) {
  SIP_CHECK_VALUE(response != nullptr, "pResponse != NULL", response, );
  if (ITransceiverManagerListener* l = Listener()) l->OnSendErrReliableResponse(response);
}

void TransceiverManager::OnStopRetransmission(int from, ISipID* id, const VString& rack) {
  if (!id) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "sipId");
    return;
  }
  if (from != 0) {
    if (!_tcp.IsNull()) _tcp->StopRetransmission(id, rack);
    if (!_tlsTransceiver.IsNull()) _tlsTransceiver->StopRetransmission(id, rack);
  } else if (!_udp.IsNull()) {
    _udp->StopRetransmission(id, rack);
  }
}

int TransceiverManager::SendRawPacket(int type, unsigned char* data, unsigned length,
                                      IVSockAddr* destination, ISipRawPacketListener* listener) {
  if (!SipStackManager::Get()->GetSipStack()) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return 0;
  }
  if (!destination) return 0;
  if (type != kUdp) return 1;
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (_udp.IsNull() || !destination->GetSockAddr(&sa, &saLength) || !sa) return 0;
  return _udp->SendRawPacket(data, length, sa, saLength, listener) ? 1 : 0;
}

bool TransceiverManager::SendRawPacket(const sockaddr* dest, int destLength, unsigned char* bytes,
                                       int length, ICrlfReceiveListener* listener) {
  SIP_CHECK_RET(dest != nullptr, "dest", false);
  if (!SipStackManager::Get()->GetSipStack()) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  if (_useTls) {
    return !_tlsTransceiver.IsNull() &&
           _tlsTransceiver->SendRawPacket(dest, destLength, bytes, length, nullptr) != 0;
  }
  int protocol = SipStackManager::Get()->GetConfig()->transportProtocol;
  bool result = false;
  if (protocol == 2 || protocol == 0) {
    SIP_LOG(DBG, protocol == 2 ? "Transport Protocol: TCP" : "Transport Protocol: SipMtu");
    int tcp = _tcp.IsNull() ? 0 : _tcp->SendRawPacket(dest, destLength, bytes, length, listener);
    SIP_LOG(DBG, "SendRawPacket to TCP result: %d", tcp);
    result = tcp != 0;
    if (protocol == 2) return result;
  }
  if (protocol == 1 || protocol == 0) {
    if (protocol == 1) SIP_LOG(DBG, "Transport Protocol: UDP");
    result = !_udp.IsNull() && _udp->SendRawPacket(dest, destLength, bytes, length, listener);
    SIP_LOG(DBG, "SendRawPacket to UDP result: %d", result ? 1 : 0);
    return result;
  }
  SIP_LOG(ERR, "Invalid Transport Protocol");
  return false;
}

bool TransceiverManager::SendRawPacket(int socketType, const sockaddr* dest, int destLength,
                                       unsigned char* bytes, int length,
                                       ICrlfReceiveListener* listener) {
  SIP_CHECK_RET(dest != nullptr, "dest", false);
  if (!SipStackManager::Get()->GetSipStack()) {
    SIP_LOG(ERR, "SipStackManager is not started (stack = NULL)");
    return false;
  }
  if (socketType == kUdp) {
    SIP_LOG(DBG, "Socket Type: UDP");
    return !_udp.IsNull() && _udp->SendRawPacket(dest, destLength, bytes, length, listener);
  }
  if (socketType == 1) {
    if (_useTls) {
      SIP_LOG(DBG, "Socket Type: TLS");
      return !_tlsTransceiver.IsNull() &&
             _tlsTransceiver->SendRawPacket(dest, destLength, bytes, length, nullptr) != 0;
    }
    SIP_LOG(DBG, "Socket Type: TCP");
    return !_tcp.IsNull() && _tcp->SendRawPacket(dest, destLength, bytes, length, listener) != 0;
  }
  SIP_LOG(ERR, "Can't RawPacket because Not allowed socket type(%d).", socketType);
  return false;
}

int TransceiverManager::SetSockOpt(int socketType, int name, const void* value, int length,
                                   int level) {
  IVSocket* socket = nullptr;
  switch (socketType) {
    case 1:
      if (_udp.IsNull()) {
        SIP_LOG(ERR, "UDP Transceiver is NULL");
        return -1;
      }
      socket = _udp->GetSocket();
      if (!socket) {
        SIP_LOG(ERR, "UDP socket is NULL");
        return -1;
      }
      break;
    case 2:
    case 4: {
      TcpTransceiver* t = socketType == 2 ? _tcp.Get() : _tlsTransceiver.Get();
      if (!t) {
        SIP_LOG(ERR, socketType == 2 ? "TCP Transceiver is NULL" : "TLS Transceiver is NULL");
        return -1;
      }
      socket = t->GetSocket();
      if (!socket) {
        SIP_LOG(ERR, socketType == 2 ? "TCP server socket is NULL" : "TLS server socket is NULL");
        return -1;
      }
      break;
    }
    case 3:
      return _tcp.IsNull() ? -1 : _tcp->SetClientSocketOpt(name, value, length, level);
    case 5:
      return _tlsTransceiver.IsNull() ? -1
                                      : _tlsTransceiver->SetClientSocketOpt(name, value, length, level);
    default:
      SIP_LOG(ERR, "Invalid socket type");
      return -1;
  }
  if (socket->GetSocket() == -1) {
    SIP_LOG(ERR, "invalid socket");
    return -1;
  }
  return QH_NetSetSockOpt(socket->GetSocket(), level, name, value, length);
}

#define SIP_FORWARD_TCP(call)                                     \
  do {                                                            \
    if (!_tcp.IsNull()) _tcp->call;                               \
    if (!_tlsTransceiver.IsNull()) _tlsTransceiver->call;         \
    return true;                                                  \
  } while (0)

bool TransceiverManager::SetTcpConnectListener(ISipTcpConnectListener* l) { SIP_FORWARD_TCP(SetTcpConnectListener(l)); }
bool TransceiverManager::AddTcpConnectListener(ISipTcpConnectListener* l) { SIP_FORWARD_TCP(AddTcpConnectListener(l)); }
bool TransceiverManager::RemoveTcpConnectListener(ISipTcpConnectListener* l) { SIP_FORWARD_TCP(RemoveTcpConnectListener(l)); }
bool TransceiverManager::SetTcpCloseListener(ISipTcpCloseListener* l) { SIP_FORWARD_TCP(SetTcpCloseListener(l)); }
bool TransceiverManager::AddTcpCloseListener(ISipTcpCloseListener* l) { SIP_FORWARD_TCP(AddTcpCloseListener(l)); }
bool TransceiverManager::RemoveTcpCloseListener(ISipTcpCloseListener* l) { SIP_FORWARD_TCP(RemoveTcpCloseListener(l)); }
bool TransceiverManager::SetTcpChannelReusingType(int type) { SIP_FORWARD_TCP(SetTcpChannelReusingType(type)); }

bool TransceiverManager::ChangeViaSentByFieldToPublicAddr(VString address, unsigned port) {
  int version = IVSockAddr::CheckInetVersion(address);
  if (version != 4 && version != 6) return false;
  VRefPtr<IVSockAddr> publicAddress;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&publicAddress, version) ||
      publicAddress.IsNull() || !publicAddress->SetAddress(address)) {
    return false;
  }
  publicAddress->SetPort(static_cast<unsigned short>(port));
  if (_udpVia.IsNull()) return false;
  _udpVia->put_SentBy(publicAddress.Get());
  return true;
}
