// NAT detection from the Via of REGISTER responses (RFC 3581), the STUN keep-alive start
// (RFC 5626, RFC 6223) and what ends every registration when the flow is lost; the reg-event
// watcher's thin layer.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "GruuManager.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipApi/IGruu.h"
#include "SipStackManager.h"

namespace {

// The downcast is unchecked, so the factory has to hand out an object that really is a
// GruuManager.
GruuManager* Gruu() {
  return static_cast<GruuManager*>(IGruuFactory::GetGruuFactory()->GetGruuManager());
}

// These are the values ISipUri and ISipUriParam report. They are not those of
// _stackConfig->transportProtocol, where 2 is connection-oriented and 0 leaves the choice to the
// bindings.
const int kTransportTcp = 0;
const int kTransportTls = 1;

// Skips blanks, then reads digits up to the first other character: " 30;x" gives 30. Null, empty
// or non-numeric text gives 0, which StartNatKeepAlive treats as no usable period.
uint32_t LeadingNumber(const char* p) {
  uint64_t n = 0;
  while (p && (*p == ' ' || *p == '\t')) ++p;
  for (; p && *p >= '0' && *p <= '9'; ++p) {
    n = n * 10u + static_cast<uint64_t>(*p - '0');
    // Clamping inside the loop keeps n small enough that the next multiplication by ten cannot
    // wrap 64 bits, however many digits the header has.
    if (n > UINT32_MAX) n = UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

}  // namespace

// Returns a null pointer on every failure, an empty header included, so callers need only test
// IsNull().
VRefPtr<ISipVia> RegisterManager::ParseFirstVia(ISipResponse* response) {
  VString value = response->GetValue("Via");
  REG_LOG(VERBOSE, "Via: %s(length= %d)", value.GetConstData(), value.GetLength());
  VRefPtr<ISipParser> parser;
  if (!_korvaneFactory->CreateSipParser(&parser) || parser.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return VRefPtr<ISipVia>();
  }
  VRefPtr<ISipVia> via;
  if (!_korvaneFactory->CreateSipVia(&via) || via.IsNull()) return VRefPtr<ISipVia>();
  // The parser works on a writable copy, and copy lives until the function returns, so the buffer
  // is still valid while Parse() reads it.
  VString copy(value.GetConstData(), value.GetLength());
  parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), true);
  if (value.IsEmpty() || !via->Parse(parser.Get())) {
    REG_LOG(ERR, "Via Parse() fail");
    return VRefPtr<ISipVia>();
  }
  return via;
}

// Returns 0 when the check is disabled or the address is unchanged, 1 when no address could be
// read or stored, and 2 when a new one was stored. The first address seen also gives 2, since
// there is nothing to compare it with.
int RegisterManager::CheckViaForNAT(ISipResponse* response) {
  if (!_regConfig.received) {
    REG_LOG(INFO, "recieved check disabled");
    return 0;
  }
  VRefPtr<ISipVia> via = ParseFirstVia(response);
  if (via.IsNull()) return 1;
  VRefPtr<IVSockAddr> address;
  if (!via->get_ReturnAddress(&address) || address.IsNull()) {
    REG_LOG(WARN, "ISipVia::get_ReceivedAddress() fail");
    return 1;
  }
  // Done before the comparison, so the GRUU manager gets the address from each response that
  // carries one, not only when it changes.
  Gruu()->SetSipStackContact(true, address.Get());
  if (!_viaPublicAddr.IsNull() && _viaPublicAddr->IsEqual(address.Get())) return 0;
  VString before;
  int beforePort = 0;
  if (_viaPublicAddr.IsNull()) {
    if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&_viaPublicAddr,
                                                    address->GetInetVersion()) ||
        _viaPublicAddr.IsNull()) {
      REG_LOG(ERR, "IKorvaneFactory::CreateSockAddr() fail");
      return 1;
    }
  } else {
    before = _viaPublicAddr->GetAddressString();
    beforePort = _viaPublicAddr->GetPort();
  }
  REG_LOG(INFO, "RPORT or MADDR has changed. Before=%s:%d, After=%s:%d", before.GetConstData(),
          beforePort, address->GetAddressString().GetConstData(), address->GetPort());
  // A fresh object of the new family when the family changed.
  if (_viaPublicAddr->GetInetVersion() != address->GetInetVersion()) {
    // The old object is released before the new one is requested. If creation fails, no address of
    // the wrong family stays behind, and the next response is handled as the first one.
    _viaPublicAddr = nullptr;
    if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&_viaPublicAddr,
                                                    address->GetInetVersion()) ||
        _viaPublicAddr.IsNull()) {
      REG_LOG(ERR, "IKorvaneFactory::CreateSockAddr() fail");
      return 1;
    }
  }
  _viaPublicAddr->SetAddress(address->GetAddressString());
  _viaPublicAddr->SetPort(address->GetPort());
  return 2;
}

// Leaves both strings untouched while no public address is known, so the caller must pass them in
// with the values it wants in that case.
void RegisterManager::GetRportAndReceived(VString& rport, VString& received) {
  if (_viaPublicAddr.IsNull()) return;
  received = _viaPublicAddr->GetAddressString();
  rport = VString::Format("%d", _viaPublicAddr->GetPort());
}

// Compares where the registrar saw the request come from with what we wrote in the Via; a
// difference means a NAT. It then settles the transport and the period, and starts the STUN
// refresher only for a flow that is not connection-oriented.
void RegisterManager::StartNatKeepAlive(ISipResponse* response) {
  bool outboundRequired = false;
  if (_regConfig.useOutbound) {
    // With outbound in use, a Require header naming it makes keep-alive necessary even if
    // useNatKeepAlive is off.
    VString require = response->GetValue("Require");
    outboundRequired = !require.IsEmpty() && require.Find("outbound") >= 0;
  }
  VRefPtr<ISipVia> via = ParseFirstVia(response);
  if (via.IsNull()) return;
  VRefPtr<IVSockAddr> returned;
  if (!via->get_ReturnAddress(&returned) || returned.IsNull()) {
    REG_LOG(WARN, "ISipVia::get_ReceivedAddress() fail");
    return;
  }
  VRefPtr<IVSockAddr> sentBy;
  if (!via->get_SendBy(&sentBy) || sentBy.IsNull()) {
    REG_LOG(WARN, "ISipVia::get_SendBy() fail");
    return;
  }
  // Address and port must both match; a NAT that rewrites only the port is still a NAT.
  if (returned->GetAddressString().Compare(sentBy->GetAddressString()) == 0 &&
      returned->GetPort() == sentBy->GetPort()) {
    // No NAT on the way: the normal case, nothing to warn of.
    REG_LOG(INFO, "Received address and sent-by address is same");
    if (_sipStackMgr) _sipStackMgr->SetUseViaKeepParameter(false);
    REG_LOG(INFO, "Do not start NAT Keep-Alive");
    return;
  }
  if (!_regConfig.useNatKeepAlive && !outboundRequired) return;
  bool connectionOriented = false;
  // TLS is tested first because it settles the matter whatever transportProtocol says.
  if (_stackConfig->useTls) {
    connectionOriented = true;
  } else if (_stackConfig->transportProtocol == 1) {
    connectionOriented = false;
  } else if (_stackConfig->transportProtocol == 2) {
    connectionOriented = true;
  } else if (_stackConfig->transportProtocol == 0) {
    VString localAddress;
    unsigned int localPort = 0;
    // Transport 0 does not tell which protocol is in use, so it is read from our own contact among
    // the bindings. Without a local address the loop does not run and the flow counts as not
    // connection-oriented.
    bool haveLocal = _sipStackMgr && _sipStackMgr->GetLocalAddress(localAddress, localPort);
    unsigned int count = _bindings.IsNull() ? 0 : _bindings->GetSize();
    for (unsigned int i = 0; haveLocal && i < count; ++i) {
      ISipContact* contact = _bindings->get_ContactAt(i);
      VRefPtr<ISipUri> uri;
      if (!contact || !contact->get_Uri(&uri) || uri.IsNull()) continue;
      VRefPtr<IVSockAddr> destination;
      if (!uri->get_Destination(&destination) || destination.IsNull()) continue;
      // Bindings may belong to other devices of the same user; only the one at our own address and
      // port says anything about this flow.
      if (destination->GetAddressString().Compare(localAddress) != 0 ||
          destination->GetPort() != localPort) {
        continue;
      }
      // Starts as neither of the two constants, so a contact that names no transport does not
      // count as connection-oriented.
      int transport = 2;
      VRefPtr<ISipUriParamList> params;
      VRefPtr<ISipUriParam> param;
      // A transport parameter in the URI wins; the URI's own transport is asked only when there is
      // none.
      if (uri->get_SipUriParamList(&params) && !params.IsNull() &&
          params->FindElement(3, &param) && !param.IsNull()) {
        param->get_Transport(&transport);
      } else {
        uri->get_Transport(&transport);
      }
      if (transport == kTransportTcp || transport == kTransportTls) {
        connectionOriented = true;
        break;
      }
    }
  } else {
    V_LOG(ERR, "RegisterApi", 1, 0x20000u, "Invalid Transport Protocol");
    return;
  }
  // The period is in milliseconds and the last source found wins: configuration, then the Via keep
  // parameter, then Flow-Timer. With keep=20 and Flow-Timer: 120 it ends at 120000.
  int64_t period = _regConfig.natKeepAliveInterval;
  VString firstVia = response->GetValue("Via");
  if (firstVia.Find("keep=") >= 0) {
    VRefPtr<ISipParser> parser;
    VRefPtr<ISipVia> again;
    // A failure here is only logged: the configured period still stands and keep-alive can go on.
    if (!_korvaneFactory->CreateSipParser(&parser) || parser.IsNull()) {
      REG_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    } else {
      VString copy(firstVia.GetConstData(), firstVia.GetLength());
      parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), true);
      VRefPtr<ISipParamList> params;
      VRefPtr<ISipParam> keep;
      if (!_korvaneFactory->CreateSipVia(&again) || again.IsNull() ||
          !again->Parse(parser.Get())) {
        REG_LOG(ERR, "Via parse fail!");
      } else if (again->get_ParamList(&params) && !params.IsNull() &&
                 params->FindElement("keep", &keep) && !keep.IsNull() &&
                 !keep->GetValue().IsEmpty()) {
        // The header counts in seconds; the 64-bit product holds even the largest clamped number.
        period = static_cast<int64_t>(LeadingNumber(keep->GetValue().GetConstData())) * 1000;
      }
    }
  }
  VString flowTimer = response->GetValue("Flow-Timer");
  if (!flowTimer.IsEmpty()) {
    period = static_cast<int64_t>(LeadingNumber(flowTimer.GetConstData())) * 1000;
  }
  // Catches a zero or unreadable header value as well as an unset configuration.
  if (period < 1) period = 60000;
  if (period > INT32_MAX) period = INT32_MAX;
  // Sending at 80% of the period leaves a margin before the flow is given up: 120000 becomes
  // 96000, the default 60000 becomes 48000.
  int interval = static_cast<int>(static_cast<double>(period) * 0.8);
  if (connectionOriented) return;
  VString rport;
  VString received;
  // Reads what CheckViaForNAT stored, so that method has to run on the response first; otherwise
  // the refresher would get an empty address and port 0.
  GetRportAndReceived(rport, received);
  _natRefresher.StartKeepAlive(interval, static_cast<IStunNatRefreshListener*>(this), received,
                               LeadingNumber(rport.GetConstData()));
}

// The identities are copied out first, so a change to _registrationSets during FireOnUnregister
// cannot upset the loop.
void RegisterManager::UnregisterEveryone(RegError error) {
  Vector<VString> everyone;
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    everyone.PushBack(_registrationSets[i].puid);
  }
  for (uint32_t i = 0; i < everyone.Size(); ++i) FireOnUnregister(everyone[i], error);
}

// One failed transaction is enough to end all registrations; there is no count of failures here.
void RegisterManager::OnStunNatRefreshResult(StunNatRefreshResult result) {
  switch (result) {
    case SNR_SUCCESS:
      REG_LOG(DBG, "STUN KeepAlive is success.");
      break;
    case SNR_ERROR_RESPONSE:
    case SNR_TIMEOUT:
    case SNR_SEND_FAILED:
      REG_LOG(ERR, "STUN transaction is failed!");
      UnregisterEveryone(RE_KEEPALIVE_FAILED);
      break;
    // A changed binding is as bad as a lost one: the public address in use until now no longer
    // leads to us.
    case SNR_BINDING_CHANGED:
      REG_LOG(ERR, "NAT Binding is changed!");
      UnregisterEveryone(RE_KEEPALIVE_FAILED);
      break;
    default:
      break;
  }
}

// Without a peer address the closed connection cannot be told apart, so each registration with a
// recorded flow is treated as having lost it.
void RegisterManager::OnTcpChannelClosed(unsigned int channel) {
  OnTcpChannelClosedFrom(channel, nullptr);
}

void RegisterManager::OnTcpChannelClosedFrom(unsigned int, IVSockAddr* peer) {
  // Any peer may close a connection it opened to us: no warning each time.
  REG_LOG(DBG, "%s", "OnTcpChannelClosed");
  // The bindings went with their flow (RFC 5626 4.5): every registration whose refresh is
  // pending and whose responses came over the connection that closed refreshes at once, on a
  // new connection; one that fails is retried as any other. Any other connection (a
  // stranger's, a callee's) is none of theirs. An unknown peer may have been the flow.
  IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
  VString peerHost = peer ? peer->GetAddressString() : VString();
  Vector<VString> lost;
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    RegistrationSet& set = _registrationSets[i];
    // A set waiting for a response already has a request under way, and one without a running
    // timer has no refresh to bring forward.
    if (set.waitingResponse || set.refreshTimer.IsNull() || !set.refreshTimer->IsSet()) continue;
    // No recorded flow means no connection to lose, even when the peer is unknown.
    if (set.flowHost.IsEmpty()) continue;
    if (peer && (set.flowHost.Compare(peerHost) != 0 || set.flowPort != peer->GetPort())) continue;
    // Re-arming the set's own timer with 0 ms sends the refresh through OnTimer, with the same
    // checks and error reports as a regular one.
    if (!timers->SetTimer(set.refreshTimer.Get(), 0, static_cast<IVTimerListener*>(this), false)) {
      lost.PushBack(set.puid);
    }
  }
  // These sets could not be re-armed, so they are reported as lost. This waits until the loop is
  // over, when no reference into _registrationSets is in use.
  for (uint32_t i = 0; i < lost.Size(); ++i) FireOnUnregister(lost[i], RE_TCP_CLOSED);
}

bool RegisterManager::StartRegInfo() {
  // No watcher gives false without a log line, so a logged failure means the watcher itself
  // refused. ResubscribeRegInfo and StopRegInfo do the same.
  if (_regInfoWatcher.IsNull()) return false;
  bool ok = _regInfoWatcher->Start();
  if (!ok) REG_LOG(ERR, "RegInfoWatcher::Start() fail");
  return ok;
}

bool RegisterManager::ResubscribeRegInfo() {
  if (_regInfoWatcher.IsNull()) return false;
  bool ok = _regInfoWatcher->Resubscribe();
  if (!ok) REG_LOG(ERR, "RegInfoWatcher::Resubscribe() fail");
  return ok;
}

bool RegisterManager::StopRegInfo() {
  if (_regInfoWatcher.IsNull()) return false;
  bool ok = _regInfoWatcher->Stop(false);
  if (!ok) REG_LOG(WARN, "RegInfoWatcher::Stop() fail");
  return ok;
}

bool RegisterManager::AddRegInfoListener(IRegInfoWatcherListener* listener) {
  if (!listener) {
    REG_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "listener != NULL", 0, 0, 0, 0);
    return false;
  }
  if (_regInfoWatcher.IsNull()) return false;
  if (!_regInfoWatcher->AddListener(listener)) {
    REG_LOG(ERR, "RegInfoWatcher::AddListener() fail");
    return false;
  }
  return true;
}

bool RegisterManager::RemoveRegInfoListener(IRegInfoWatcherListener* listener) {
  if (!listener) {
    REG_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "listener != NULL", 0, 0, 0, 0);
    return false;
  }
  // Without a watcher no listener can be attached, so removal counts as done, whereas
  // AddRegInfoListener fails in the same state.
  if (_regInfoWatcher.IsNull()) return true;
  if (!_regInfoWatcher->RemoveListener(listener)) {
    REG_LOG(ERR, "RegInfoWatcher::RemoveListener() fail");
    return false;
  }
  return true;
}
