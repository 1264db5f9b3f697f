/*
 * Runs the TCP or TLS side of a SIP transport: one listening socket, a list of established
 * channels, and a list of connects still in progress with the packets queued for them. A request
 * or response first looks for a channel to reuse; failing that, it is queued on a connect already
 * running to the same destination or on a new one, and it goes out once that connect succeeds.
 * Socket, timer and channel callbacks move a connection from the waiting list to the channel list
 * and out of it again. The channel limit and the connect timeout must be set before the listener
 * is started, and stopping clears them along with the listeners. Callbacks can change the lists or
 * release the set, so entries are taken out and references held before anyone is told.
 */
#include "SocketSet.h"

#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVTimerManager.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipVia.h"
#include "QH_Net.h"
#include "QH_Types.h"
#include "SipApi/ISipHostsPolicyManager.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/ISipTcpListeners.h"
#include "SipApi/QSipStackConfig.h"
#include "SipFactory.h"
#include "SipLog.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "TcpChannel.h"
#include "TlsApi/ITlsFactory.h"
#include "TlsApi/ITlsNegoManager.h"
#include "TlsFactory.h"
#include "TlsSocket.h"

namespace {

const int kFailedQueuedSend = 6;  // the stack's internal transport failure

// The size handed to the socket calls must fit the family: accept, bind and getsockname work on a
// sockaddr_storage here, and its full size is not what they are given. Any version other than 6
// counts as IPv4.
int SockAddrLength(int version) {
  return version == 6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
}

// Removes the first match only, so a listener added twice needs two removals before it is no
// longer told. An id that is not in the list changes nothing.
void Remove(Vector<uint64_t>& ids, uint64_t id) {
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    if (ids[i] == id) {
      ids.RemoveAt(i);
      return;
    }
  }
}

bool SetFlag(IVSocket* socket, int name) {
  int on = 1;
  return QH_NetSetSockOpt(socket->GetSocket(), SOL_SOCKET, name, &on, sizeof on) == 0;
}

// The same host: the family and the address, whatever the ports.
// Address and port reuse on a connection of ours, so that it can be bound to the port of the
// listener (which allows it once it listens).
bool SharePort(IVSocket* socket) {
  return SetFlag(socket, SO_REUSEADDR) && SetFlag(socket, SO_REUSEPORT);
}

}  // namespace

// Zero in the channel limit and the timeout means not set, and Start refuses to run with either. A
// reusing type of 0 is the one that lets both requests and responses look for an existing channel.
SocketSet::SocketSet()
    : _maxChannelCount(0),
      _useSamePort(false),
      _tcpEventListenerId(0),
      _tcpConnectionTimeout(0),
      _useTls(false),
      _tcpConnectListenerId(0),
      _tcpCloseListenerId(0),
      _reusingType(0),
      _resource("SocketSet") {}

SocketSet::~SocketSet() { Stop(); }

// On success the caller owns the reference in out. The kind of socket follows _useTls, so that
// flag must be right before the call; the cast to TlsSocket further down relies on the TLS factory
// having made the socket.
bool SocketSet::MakeSocket(const char* peerName, IVSocket** out) {
  *out = nullptr;
  if (!_useTls) return IBaseApi::GetBaseFactory()->CreateSocket(out) && *out;
  // The settings record the application chose for SIP over TLS (certificate, key, trust).
  VString cert, key, ca, root, password;
  int cipher = -1;
  // A negative index means no settings record was chosen. In that case, or when the record cannot
  // be read, the socket is made with the TLS factory's defaults instead of failing.
  int index = SipFactory::Get()->GetTlsNegoIndex();
  bool haveSettings = index >= 0 && ITlsFactory::GetTlsNegoManager()->GetTlsNegoConfig(
                                        index, cert, key, ca, root, password, cipher);
  TlsFactory* tls = static_cast<TlsFactory*>(ITlsFactory::GetTlsFactory());
  bool made = haveSettings ? tls->privateCreateTlsSocket(out, cert, key, ca, root, password, cipher)
                           : tls->CreateTlsSocket(out);
  if (!made || !*out) return false;
  // Accepting sockets pass null and skip this; only an outgoing connection has a host name to hold
  // the certificate against.
  if (peerName && *peerName) static_cast<TlsSocket*>(*out)->SetPeerName(peerName);
  return true;
}

// Returns 0 or a negative code telling which step failed. Past the two argument checks every
// failure runs Stop, which also zeroes the channel limit, the timeout and the listener ids, so a
// caller must set them again before another try. bindFailed is written only when the bind fails,
// so the caller has to initialise it to false.
int SocketSet::Start(IVSockAddr* local, bool useTls, bool* bindFailed) {
  SIP_CHECK_RET(local != nullptr, "localAddr", -1);
  SIP_CHECK_RET(bindFailed != nullptr, "bindFailed", -1);
  if (_maxChannelCount == 0) {
    SIP_LOG(ERR, "Max Connection Count is not set");
    Stop();
    return -22;
  }
  if (_tcpConnectionTimeout == 0) {
    SIP_LOG(ERR, "TCP Connection Timeout is not set");
    Stop();
    return -22;
  }
  // Set before MakeSocket, which reads it to choose between a plain and a TLS socket. Later
  // accepted and outgoing sockets follow the same flag.
  _useTls = useTls;
  _svrSocket = nullptr;
  if (!MakeSocket(nullptr, &_svrSocket)) {
    SIP_LOG(ERR, "CreateSocket fail");
    Stop();
    return -3;
  }
  int family = local->GetInetVersion() == 6 ? AF_INET6 : AF_INET;
  _svrSocket->SetListener(this);
  int result = _svrSocket->Socket(family, SOCK_STREAM, 0, V_SOCKET_MASK_ALL);
  if (result != 0) {
    SIP_LOG(ERR, "Socket fail");
    Stop();
    return result == V_E_NETDOWN ? -19 : -17;
  }
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (!local->GetSockAddr(&sa, &saLength) || !sa) {
    SIP_LOG(ERR, "GetSockAddr fail");
    Stop();
    return -17;
  }
  QSipStackConfig* config = SipStackManager::Get()->GetConfig();
  // Kept for the whole run: it decides below whether the listener shares its port, and in
  // CreateConnection whether outgoing connections leave from that port. Without a configuration it
  // is false.
  _useSamePort = config && config->useSamePort;
  // The connections of an earlier run left in TIME-WAIT on the port do not keep the listener
  // from it; another listener on it still does.
  if (!SetFlag(_svrSocket.Get(), SO_REUSEADDR)) {
    SIP_LOG(ERR, "SetSockOpt Fail (SO_REUSEADDR)");
    Stop();
    return -17;
  }
  result = _svrSocket->Bind(sa, saLength);
  if (result != 0) {
    SIP_LOG(ERR, "Bind fail");
    *bindFailed = true;
    Stop();
    // An address in use gives -13, a bad socket -14, a network that is down -16 and anything else
    // -12, so the caller can tell a taken port from other failures.
    return result == V_E_ADDRINUSE ? -13 : result == V_E_NOTSOCK ? -14
                                         : result == V_E_NETDOWN ? -16 : -12;
  }
  result = _svrSocket->Listen(5);
  if (result != 0) {
    SIP_LOG(ERR, "Socket listen Fail");
    Stop();
    return result == V_E_NOBUFS ? -6 : result == V_E_ADDRINUSE ? -8
                                   : result == V_E_NOTSOCK ? -9 : result == V_E_NETDOWN ? -11 : -5;
  }
  // Linux binds a connecting socket to the port of a listening one only when both allow port
  // reuse. Allowed only now, once bound: set before the bind, it would let a second process
  // listen on the port too.
  if (_useSamePort && !SetFlag(_svrSocket.Get(), SO_REUSEPORT)) {
    SIP_LOG(ERR, "SetSockOpt Fail (UseSamePort)");
    Stop();
    return -17;
  }
  _useTls = useTls;
  return 0;
}

// Can be called in any state, also halfway through a failed Start. Packets queued on unfinished
// connects are dropped without telling a listener, and the settings go back to their unset values.
void SocketSet::Stop() {
  if (!_svrSocket.IsNull()) {
    // The listener is taken off before the close so that no event of the dying socket comes back
    // into this set.
    _svrSocket->SetListener(nullptr);
    _svrSocket->Close();
    _svrSocket = nullptr;
  }
  // The copy keeps the channels alive while the member list is emptied first. If a close reports
  // back, OnChannelClosed finds the list empty and returns, so stopping neither resends packets
  // nor announces closed channels.
  Vector<VRefPtr<TcpChannel> > channels = _channels;
  _channels.Clear();
  for (uint32_t i = 0; i < channels.Size(); ++i) {
    if (channels[i]->GetSocket()) channels[i]->GetSocket()->Close();
  }
  for (uint32_t i = 0; i < _connectionWaitings.Size(); ++i) {
    _connectionWaitings[i].socket->SetListener(nullptr);
    _connectionWaitings[i].socket->Close();
    // A timer left running would call OnTimer for a connect that no longer exists.
    if (!_connectionWaitings[i].timer.IsNull()) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_connectionWaitings[i].timer.Get());
    }
  }
  _connectionWaitings.Clear();
  ClearOptions();
  _maxChannelCount = 0;
  _tcpConnectionTimeout = 0;
  _useSamePort = false;
  _useTls = false;
  _reusingType = 0;
  _tcpEventListenerId = 0;
  _tcpConnectListenerId = 0;
  _tcpCloseListenerId = 0;
  _tcpConnectListenerIds.Clear();
  _tcpCloseListenerIds.Clear();
}

// The option values are malloc'ed in SetClientSocketOpt, and copies of a SocketOption share the
// pointer. The list is the owner, so each value is freed here or when it is replaced, and the list
// is emptied right after.
void SocketSet::ClearOptions() {
  for (uint32_t i = 0; i < _clientSocketOptions.Size(); ++i) free(_clientSocketOptions[i].value);
  _clientSocketOptions.Clear();
}

void SocketSet::SetMaxChannelCount(uint32_t count) {
  // A limit below the present number of channels is ignored and the old one stays: with 5 channels
  // open, 3 is refused while 5 is accepted. No channel is closed to meet a new limit.
  if (_channels.Size() > count) {
    SIP_LOG(DBG, "SocketSet already has more than %d sockets", static_cast<int>(count));
    return;
  }
  _maxChannelCount = count;
}

// Stores a copy of the value, so the caller's buffer may go away. The options are applied in
// CreateConnection to connections opened later, not to those already open. An earlier option with
// the same name is replaced whatever its level; if the allocation fails, the old one is gone and
// no new one is kept.
void SocketSet::SetClientSocketOpt(int name, const void* value, int length, int level) {
  for (uint32_t i = 0; i < _clientSocketOptions.Size(); ++i) {
    if (_clientSocketOptions[i].name == name) {
      free(_clientSocketOptions[i].value);
      _clientSocketOptions.RemoveAt(i);
      break;
    }
  }
  SocketOption option = {name, nullptr, length > 0 ? length : 0, level};
  if (value && length > 0) {
    option.value = static_cast<unsigned char*>(malloc(static_cast<size_t>(length)));
    if (!option.value) return;
    memcpy(option.value, value, static_cast<size_t>(length));
  }
  _clientSocketOptions.PushBack(option);
}

// Listeners are kept by id and looked up when there is something to tell, so one that has gone by
// then is skipped instead of being called through a stale pointer.
void SocketSet::AddTcpConnectListener(ISipTcpConnectListener* l) {
  if (l) _tcpConnectListenerIds.PushBack(l->GetID());
}
void SocketSet::AddTcpCloseListener(ISipTcpCloseListener* l) {
  if (l) _tcpCloseListenerIds.PushBack(l->GetID());
}
void SocketSet::RemoveTcpConnectListener(ISipTcpConnectListener* l) {
  if (l) Remove(_tcpConnectListenerIds, l->GetID());
}
void SocketSet::RemoveTcpCloseListener(ISipTcpCloseListener* l) {
  if (l) Remove(_tcpCloseListenerIds, l->GetID());
}

// Hears the listening socket and the sockets still connecting. Once a socket belongs to a channel,
// SetSocketToChannel makes the channel its listener and its events no longer arrive here.
int SocketSet::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (event == V_SOCKET_EVENT_ACCEPT) {
    OnAccept(socket);
  } else if (event == V_SOCKET_EVENT_CONNECT) {
    OnConnect(socket);
  } else if (event == V_SOCKET_EVENT_ERROR) {
    OnError(socket, error);
  } else {
    SIP_LOG(DBG, "socket event(%d) ignored", event);
  }
  return 0;
}

void SocketSet::OnAccept(IVSocket* socket) {
  if (!socket) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "socket");
    return;
  }
  if (socket != _svrSocket.Get()) return;
  // Keeps the set alive to the end of the method, since closing another connection below can run
  // listeners that drop their reference to it.
  VRefPtr<SocketSet> hold(this);
  VRefPtr<IVSocket> accepted;
  if (!MakeSocket(nullptr, &accepted)) {
    SIP_LOG(ERR, "CreateSocket Fail");
    return;
  }
  // The accepted peer has the listener's family, which fixes both the length given to accept and
  // the kind of address object made from the result.
  int version = _svrSocket->GetInetVersion() == 6 ? 6 : 4;
  sockaddr_storage peer;
  memset(&peer, 0, sizeof peer);
  int peerLength = SockAddrLength(version);
  int result = _svrSocket->Accept(accepted.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLength);
  if (result != 0) {
    // A TLS socket says itself why, a stranger's refused hello a line a while.
    if (!_svrSocket->IsSecure()) SIP_LOG(ERR, "Accept Fail (%d)", result);
    return;
  }
  // The peer's address is known only after the accept. The check comes before the limit is looked
  // at, so a host that is not allowed cannot push out an existing connection.
  if (!SipFactory::Get()->GetSipHostsPolicyManager()->IsAllowedHost(
          reinterpret_cast<sockaddr*>(&peer), peerLength)) {
    SIP_LOG(DBG, "Host is not allowed");
    accepted->Close();
    return;
  }
  VRefPtr<IVSockAddr> from;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&from, version) || from.IsNull() ||
      !from->SetSockAddr(reinterpret_cast<sockaddr*>(&peer), peerLength)) {
    SIP_LOG(ERR, "CreateSockAddr fail");
    accepted->Close();
    return;
  }
  // Only at the limit must an older accepted connection make room; if none may go, the newcomer is
  // closed and the existing ones stay.
  if (_channels.Size() >= _maxChannelCount) {
    if (!PushOutIdleAccepted(from.Get())) {
      SIP_LOG(ERR, "Already has Maximum counts of the connection");
      accepted->Close();
      return;
    }
  }
  VRefPtr<TcpChannel> channel;
  if (!SetSocketToChannel(accepted.Get(), &channel, from.Get())) {
    SIP_LOG(ERR, "SetSocketToChannel Fail");
    accepted->Close();
    return;
  }
  _channels.PushBack(channel);
  // The connection must bring a complete message within 10000 ms, so one that stays silent does
  // not hold its slot for good.
  channel->ExpectMessageWithin(kFirstMessageMs);
}

// Works in three passes: gather the accepted connections that may go at all, mark those carrying a
// call, then pick one by rank. The ranks are, in order: no call before a call, idle before being
// answered, never sent a message before has sent one, and then the oldest last message. True means
// there is now room below the limit.
bool SocketSet::PushOutIdleAccepted(IVSockAddr* newcomer) {
  // Trust is the user's own network's, by address and port: a stranger on the proxy's address,
  // or one we merely sent a request to, is a stranger. Our own connections (the one to the
  // outbound proxy, the registration's flow, among them) never go, nor one that a dialog or
  // transaction holds or that is still writing, nor the own network's. One that carries a
  // request still being answered (a ringing INVITE) goes for our own connection or the own
  // network's, and for a stranger's from an address that holds no slot, then only one of the
  // address holding the most: one address never holds every slot while another waits. One
  // that carries a call the user is in goes for no stranger, and for the user's own network
  // only when nothing else can; once the call ends it is as any other.
  Vector<SipStackManager::OwnAddress> own = SipStackManager::Get()->OwnNetwork();
  auto isOwn = [&own](IVSockAddr* a) {
    return a && SipStackManager::Among(own, a->GetAddressString(), a->GetPort());
  };
  // Null stands for a connection this side is about to open, which gets the same rights as one
  // from the user's own network.
  const bool forOwn = !newcomer || isOwn(newcomer);
  struct Candidate {
    TcpChannel* channel;
    VRefPtr<IVSockAddr> far;
    bool answering;
    bool inCall;
  };
  std::vector<Candidate> candidates;
  std::vector<VRefPtr<IVSockAddr> > held;  // the far end of every accepted live connection
  // Each live dialog by the connection its 2xx went on last: a peer in one call protects one.
  std::unordered_map<std::string, std::pair<uint64_t, TcpChannel*> > carriers;
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    TcpChannel* c = _channels[i].Get();
    VRefPtr<IVSockAddr> far;
    if (!c->IsAccepted() || c->IsClosed() || !c->GetPeerSockAddr(&far) || far.IsNull()) {
      continue;
    }
    // Counted before the exclusions below, so that an address's share of the slots includes its
    // connections that are not allowed to go.
    held.push_back(far);
    for (const TcpChannel::CarriedDialog& d : c->LiveDialogs()) {
      std::pair<uint64_t, TcpChannel*>& latest = carriers[d.key];
      // Keeps the channel with the newest note per dialog. If a dialog was noted at 5 on channel A
      // and at 9 on channel B, only B is protected by it and A can go like any other. The entry
      // starts at 0 with no channel, so a note of 0 marks none.
      if (d.noted > latest.first) latest = std::make_pair(d.noted, c);
    }
    if (c->GetOccupiedUnitCount() > 0 || c->GetPendingWriteBytes() > 0 || isOwn(far.Get())) {
      continue;
    }
    candidates.push_back(Candidate{c, far, c->HasAnswerUnderWay(), false});
  }
  // Done only after the first loop, because a channel later in the list may take a dialog over
  // from an earlier one.
  for (Candidate& cand : candidates) {
    for (const auto& carrier : carriers) cand.inCall |= carrier.second.second == cand.channel;
  }
  // Counts by address without the port, so several connections from one host add up however many
  // ports they use.
  auto holdings = [&held](IVSockAddr* a) {
    size_t n = 0;
    for (const VRefPtr<IVSockAddr>& h : held) n += h->IsEqualNoPort(a) ? 1 : 0;
    return n;
  };
  size_t most = 0;
  // True for a stranger whose address holds no slot yet. Say A holds 3 slots, B holds 1 and C is
  // new: most becomes 3, and a connection of A that is still being answered may go for C. A second
  // connection from B gets no such right and can replace only an idle one.
  const bool newAddress = !forOwn && holdings(newcomer) == 0;
  if (newAddress) {
    for (const Candidate& c : candidates) {
      if (!c.inCall) most = std::max(most, holdings(c.far.Get()));
    }
  }
  TcpChannel* victim = nullptr;
  bool victimAnswering = false;
  bool victimInCall = false;
  for (const Candidate& cand : candidates) {
    TcpChannel* c = cand.channel;
    bool answering = cand.answering;
    if (cand.inCall && !forOwn) continue;
    if (answering && !forOwn && !(newAddress && holdings(cand.far.Get()) == most)) continue;
    if (victim && cand.inCall != victimInCall) {
      // One that carries a call goes last.
      if (cand.inCall) continue;
      // The victim so far carries a call and this candidate does not, so the choice starts again
      // from this one and the ranks below are not compared across the two groups.
      victim = nullptr;
    }
    if (!victim) {
      victim = c;
      victimAnswering = answering;
      victimInCall = cand.inCall;
    } else if (answering != victimAnswering) {
      // An idle one goes before one still being answered.
      if (!answering) {
        victim = c;
        victimAnswering = false;
      }
    } else if (c->HasReceivedMessage() != victim->HasReceivedMessage()) {
      // With the other ranks equal, one that never brought a complete message goes first, whatever
      // its age.
      if (!c->HasReceivedMessage()) victim = c;
    } else if (c->GetLastMessageTime() < victim->GetLastMessageTime()) {
      victim = c;
    }
  }
  if (!victim) return false;
  SIP_LOG(INFO, "Connection limit (%u): closing the accepted connection idle longest",
          _maxChannelCount);
  // The close drops the list's reference, so this one keeps the channel alive until the method
  // ends and the pointer compared below stays valid.
  VRefPtr<TcpChannel> gone(victim);
  gone->SocketClosed(0);
  // Its close normally removes it; a channel without this set as listener goes here.
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    if (_channels[i].Get() == victim) {
      _channels.RemoveAt(i);
      break;
    }
  }
  // Counted again instead of assumed, since listeners told of the close may have changed the list
  // of channels meanwhile.
  return _channels.Size() < _maxChannelCount;
}

// Makes a channel around a connected socket, but leaves adding it to _channels to the caller. The
// peer is given for accepted connections and is null for outgoing ones. The event listener's id is
// handed over as it is now, so it has to be set before connections are made.
bool SocketSet::SetSocketToChannel(IVSocket* socket, TcpChannel** channel, IVSockAddr* peer) {
  if (!SipFactory::Get()->CreateTcpChannel(channel)) {
    SIP_LOG(ERR, "CreateTcpChannel Fail");
    return false;
  }
  (*channel)->SetSocket(socket, peer);
  (*channel)->SetTcpChannelListener(_tcpEventListenerId);
  (*channel)->AddTcpChannelCloseListener(this);
  // Comes last so that the first event the channel gets finds it with its socket and listeners in
  // place.
  socket->SetListener(*channel);
  return true;
}

// Returns the first channel whose far end equals the address, with a reference the caller must
// release. LOOKUP_ERROR differs from NOT_FOUND: the stack has already been told of an error, and
// the senders give up instead of opening a connection.
int SocketSet::FindConnection(IVSockAddr* address, TcpChannel** channel) {
  if (!address || !channel) return NOT_FOUND;
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    VRefPtr<IVSockAddr> peer;
    if (!_channels[i]->GetPeerSockAddr(&peer)) {
      SIP_LOG(ERR, "GetPeerSockAddr Fail");
      SipStackManager::Get()->FireStackError(5);
      return LOOKUP_ERROR;
    }
    if (peer->IsEqual(address)) {
      *channel = _channels[i].Get();
      (*channel)->AddRef();
      return FOUND;
    }
  }
  return NOT_FOUND;
}

// Finds the channel whose history holds this call id and Via branch, which leads a response back
// to the connection its request used. The caller gets a reference; without a match channel is left
// untouched.
bool SocketSet::FindConnection(VString local, VString global, VString branch,
                               TcpChannel** channel) {
  if (!channel) return false;
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    if (_channels[i]->HasHistory(local, global, branch)) {
      SIP_LOG(DBG, "Channel found using call-id and branch");
      *channel = _channels[i].Get();
      (*channel)->AddRef();
      return true;
    }
  }
  return false;
}

void SocketSet::CloseChannel(TcpChannel* channel) {
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    if (_channels[i].Get() == channel) {
      // Keeps the channel alive after its removal, so that its socket can still be closed. It
      // leaves the list first, so a lookup made during the close cannot find it.
      VRefPtr<TcpChannel> gone = _channels[i];
      _channels.RemoveAt(i);
      if (gone->GetSocket()) gone->GetSocket()->Close();
      return;
    }
  }
}

// The result tells which outputs are filled. CONNECTION_NEW hands over a connecting socket and its
// running timer, which the caller must put on the waiting list; CONNECTION_WAITING gives only the
// index of an attempt already running, valid until that list changes; CONNECTION_FAIL gives none.
int SocketSet::CreateConnection(IVSockAddr* destination, IVSocket** socket, IVTimer** timer,
                                int* waitingIndex) {
  // Looked at before the limit, because a packet joining a running attempt needs no further slot.
  // It also keeps several packets for one destination from opening a connection each.
  for (uint32_t i = 0; i < _connectionWaitings.Size(); ++i) {
    if (_connectionWaitings[i].destination->IsEqual(destination)) {
      *waitingIndex = static_cast<int>(i);
      return CONNECTION_WAITING;
    }
  }
  if (_channels.Size() >= _maxChannelCount && !PushOutIdleAccepted(nullptr)) {
    SIP_LOG(ERR, "Already has Maximum counts of the connection");
    return CONNECTION_FAIL;
  }
  // The certificate must be issued for the host the user configured: the next hop's host
  // name when its URI holds one (kept in the destination by the router), else its address.
  VString host = destination->GetHostName();
  if (host.IsEmpty()) host = destination->GetAddressString();
  VRefPtr<IVSocket> made;
  if (!MakeSocket(host, &made)) {
    SIP_LOG(ERR, "VSocket creation Fail");
    return CONNECTION_FAIL;
  }
  if (_svrSocket.IsNull()) {
    SIP_LOG(ERR, "_svrSocket is NULL");
    return CONNECTION_FAIL;
  }
  int version = _svrSocket->GetInetVersion() == 6 ? 6 : 4;
  sockaddr_storage local;
  memset(&local, 0, sizeof local);
  int localLength = SockAddrLength(version);
  // Yields the address the listener is bound to, so outgoing connections leave from the same local
  // address. This is why no connection can be opened without a listener.
  if (_svrSocket->GetSockName(reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    SIP_LOG(ERR, "GetSockName fail");
    return CONNECTION_FAIL;
  }
  // Set before the connect, whose result arrives as an event on this set.
  made->SetListener(this);
  if (made->Socket(version == 6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL) != 0) {
    SIP_LOG(ERR, "IVSocket::Socket() Fail");
    return CONNECTION_FAIL;
  }
  // For failures once the socket is open. The listener goes first, so the close does not report an
  // error for a connect that was never put on the waiting list.
  auto fail = [&](const char* text) {
    SIP_LOG(ERR, "%s", text);
    made->SetListener(nullptr);
    made->Close();
    return CONNECTION_FAIL;
  };
  // With a listener on port 5060 and port sharing on, the connection also leaves from 5060.
  // Otherwise the port is set to 0, and the system picks a free one at the bind.
  if (_useSamePort) {
    if (!SharePort(made.Get())) return fail("SetSockOpt Fail");
  } else if (version == 6) {
    reinterpret_cast<sockaddr_in6*>(&local)->sin6_port = 0;
  } else {
    reinterpret_cast<sockaddr_in*>(&local)->sin_port = 0;
  }
  if (made->Bind(reinterpret_cast<sockaddr*>(&local), localLength) != 0) return fail("Bind Fail");
  for (uint32_t i = 0; i < _clientSocketOptions.Size(); ++i) {
    const SocketOption& o = _clientSocketOptions[i];
    // A refused option is only logged; the connection goes ahead without it.
    if (QH_NetSetSockOpt(made->GetSocket(), o.level, o.name, o.value, o.length) != 0) {
      SIP_LOG(WARN, "SetSockOpt(%d) Fail", o.name);
    }
  }
  int zero = 0;
  // Comes after the stored options, so it overrides a send buffer size among them. Linux does not
  // take the zero literally but raises it to its own minimum.
  QH_NetSetSockOpt(made->GetSocket(), SOL_SOCKET, SO_SNDBUF, &zero, 4);
  SIP_LOG(DBG, "SO_SNDBUF : %d", 0);
  sockaddr* to = nullptr;
  int toLength = 0;
  if (!destination->GetSockAddr(&to, &toLength) || !to) return fail("GetSockAddr Fail");
  int result = made->Connect(to, toLength);
  // The socket does not block, so V_E_WOULDBLOCK means the connect is under way. Even when it
  // succeeds at once, the connection becomes a channel only through the connect event.
  if (result != 0 && result != V_E_WOULDBLOCK) return fail("Socket connection Fail");
  VRefPtr<IVTimer> connectTimer;
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&connectTimer) || connectTimer.IsNull()) {
    return fail("CreateTimer failed");
  }
  // Bounds the time the attempt may stay on the waiting list; OnTimer ends it unless OnConnect or
  // OnError has done so first.
  if (!IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(
          connectTimer.Get(), static_cast<int>(_tcpConnectionTimeout), this, false)) {
    return fail("SetDelayedTimer Fail");
  }
  *socket = made.Detach();
  *timer = connectTimer.Detach();
  return CONNECTION_NEW;
}

// True means the packet is queued, not that it was sent. Later failures reach the event listener
// or the stack through OnTimer, OnError or OnConnect.
bool SocketSet::QueueOnConnection(ISipPacket* packet, IVSockAddr* destination) {
  VRefPtr<IVSocket> socket;
  VRefPtr<IVTimer> timer;
  int index = -1;
  int made = CreateConnection(destination, &socket, &timer, &index);
  if (made == CONNECTION_FAIL) {
    SIP_LOG(ERR, "CreateConnection Fail");
    return false;
  }
  if (made == CONNECTION_WAITING) {
    _connectionWaitings[static_cast<uint32_t>(index)].packets->put_SipPacket(packet);
    return true;
  }
  ConnectionWaitings waiting;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipPacketList(&waiting.packets) ||
      waiting.packets.IsNull()) {
    SIP_LOG(ERR, "CreateSipPacketList Fail");
    // The connect and its timer are already running but are not on the waiting list yet, so no
    // other method would clean them up.
    socket->SetListener(nullptr);
    socket->Close();
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(timer.Get());
    return false;
  }
  waiting.packets->put_SipPacket(packet);
  waiting.destination = destination;
  waiting.socket = socket;
  waiting.timer = timer;
  _connectionWaitings.PushBack(waiting);
  return true;
}

// Only reusing type 0 looks for an open channel; with other types the request goes to a waiting or
// new connection even if one to the destination is open. A failed send on a found channel returns
// false and does not fall back to a new connection.
bool SocketSet::SendRequest(ISipPacket* packet) {
  if (!packet) return false;
  VRefPtr<IVSimplePacket> bytes;
  if (!packet->get_TovraPacket(&bytes) || bytes.IsNull()) {
    SIP_LOG(ERR, "get_TovraPacket Fail");
    return false;
  }
  IVSockAddr* destination = bytes->get_SockAddr();
  if (!destination) {
    SIP_LOG(ERR, "IVSockAddr is NULL");
    return false;
  }
  if (_reusingType == 0) {
    VRefPtr<TcpChannel> channel;
    int found = FindConnection(destination, &channel);
    if (found == LOOKUP_ERROR) {
      SIP_LOG(DBG, "stack error occured. return process.");
      return false;
    }
    if (found == FOUND) {
      if (!channel->Send(packet)) {
        SIP_LOG(ERR, "TCP Channel Send Fail");
        return false;
      }
      return true;
    }
  }
  SIP_LOG(DBG, "Can't find connected TCP channel, ip = %s, port = %d",
          destination->GetAddressString().GetConstData(), destination->GetPort());
  return QueueOnConnection(packet, destination);
}

// Tries three ways in turn: the channel that has the call id and branch in its history, a channel
// to the connection address stored in the packet, and a connection to the packet's destination.
// The first applies to reusing types 0 and 1, the other two to every type.
bool SocketSet::SendResponse(ISipPacket* packet) {
  if (!packet) return false;
  VRefPtr<ISipMessage> message;
  if (!packet->get_SipMessage(&message) || message.IsNull()) {
    SIP_LOG(ERR, "get_SipMessage Fail");
    return false;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!message->get_Response(&response) || response.IsNull()) {
    SIP_LOG(ERR, "get_Response Fail");
    return false;
  }
  VRefPtr<ISipCallID> callId;
  if (!response->get_CallID(&callId) || callId.IsNull()) {
    SIP_LOG(ERR, "get_CallID Fail");
    return false;
  }
  VRefPtr<ISipVia> via;
  if (!response->get_LastVia(&via) || via.IsNull()) {
    SIP_LOG(ERR, "get_LastVia Fail");
    return false;
  }
  VRefPtr<TcpChannel> channel;
  if (_reusingType == 0 || _reusingType == 1) {
    FindConnection(callId->GetLocal(), callId->GetGlobal(), via->get_Branch(), &channel);
  }
  // The result of the history lookup is not needed, since the channel stays null when nothing was
  // found.
  if (channel.IsNull()) {
    VRefPtr<IVSockAddr> connection;
    if (!packet->get_Connection(&connection) || connection.IsNull()) {
      SIP_LOG(ERR, "get_Connection Fail");
      return false;
    }
    int found = FindConnection(connection.Get(), &channel);
    if (found == LOOKUP_ERROR) {
      SIP_LOG(DBG, "stack error occured. return process.");
      return false;
    }
    if (found != FOUND) {
      // The connection the request came on is gone: open one to the response's destination
      // (RFC 3261 18.2.2), and forget the old connection address.
      packet->put_Connection(nullptr);
      VRefPtr<IVSimplePacket> bytes;
      if (!packet->get_TovraPacket(&bytes) || bytes.IsNull() || !bytes->get_SockAddr()) {
        SIP_LOG(ERR, "get_TovraPacket Fail");
        return false;
      }
      return QueueOnConnection(packet, bytes->get_SockAddr());
    }
  }
  SIP_LOG(DBG, "SendResponse using found channel");
  if (!channel->Send(packet)) {
    SIP_LOG(ERR, "TCP Channel Send Fail");
    return false;
  }
  return true;
}

void SocketSet::OnConnect(IVSocket* socket) {
  if (!socket) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "socket");
    return;
  }
  VRefPtr<SocketSet> hold(this);
  // A plain socket reports the end of its connect attempt as a connect event whether it
  // worked or not: a refused connect must end as a connection failure, not as a channel.
  if (!socket->IsSecure()) {
    int pending = 0;
    // Reading SO_ERROR also clears it, so the error has to be passed on from here. Only a refusal
    // keeps its own code; any other, such as ETIMEDOUT, is reported as V_E_UNREACH.
    socklen_t length = sizeof pending;
    if (getsockopt(socket->GetSocket(), SOL_SOCKET, SO_ERROR, &pending, &length) == 0 &&
        pending != 0) {
      OnError(socket, pending == ECONNREFUSED ? V_E_CONNREFUSED : V_E_UNREACH);
      return;
    }
  }
  for (uint32_t i = 0; i < _connectionWaitings.Size(); ++i) {
    if (_connectionWaitings[i].socket.Get() != socket) continue;
    // The copy holds the socket, timer and packets after the entry is removed. Removing it before
    // anything is called keeps a nested call from meeting a finished attempt.
    ConnectionWaitings waiting = _connectionWaitings[i];
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(waiting.timer.Get());
    _connectionWaitings.RemoveAt(i);
    VRefPtr<TcpChannel> channel;
    if (!SetSocketToChannel(socket, &channel)) {
      SIP_LOG(ERR, "SetSocketToChannel Fail");
      socket->Close();
      return;
    }
    // Added before the listeners are told, so their count includes it and a request sent from the
    // callback can already find this channel.
    _channels.PushBack(channel);
    FireConnected();
    if (!channel->Send(waiting.packets.Get())) {
      SIP_LOG(ERR, "TCP Channel Send Fail, so FireStackError(STACK_ERR_TCP_SEND_FAULT)");
      SipStackManager::Get()->FireStackError(kFailedQueuedSend);
    }
    return;
  }
}

// Ends a connect that took too long and reports each packet queued on it by itself. A timer that
// matches no waiting connect is ignored.
int SocketSet::OnTimer(IVTimer* timer) {
  VRefPtr<SocketSet> hold(this);
  for (uint32_t i = 0; i < _connectionWaitings.Size(); ++i) {
    if (_connectionWaitings[i].timer.Get() != timer) continue;
    ConnectionWaitings waiting = _connectionWaitings[i];
    _connectionWaitings.RemoveAt(i);
    waiting.socket->SetListener(nullptr);
    waiting.socket->Close();
    // Without a listener the queued packets are dropped together with the local copy of the entry.
    ITcpChannelListener* listener = FindListener<ITcpChannelListener>(_tcpEventListenerId);
    if (!listener) {
      SIP_LOG(WARN, "ITcpChannelListener is NULL");
      return 0;
    }
    while (!waiting.packets->IsEmpty()) {
      VRefPtr<ISipPacket> first;
      if (!waiting.packets->get_SipPacket(&first) || first.IsNull()) break;
      // Taken off the list before the callback, so the loop moves on whatever the listener does;
      // the local reference keeps the packet alive during the call.
      waiting.packets->RemoveSipPacket(first.Get());
      listener->OnConnectionTimeout(first.Get());
    }
    return 0;
  }
  return 0;
}

// Handles failed connects. An error on a socket that is not waiting, such as the listening one, is
// logged and nothing else.
void SocketSet::OnError(IVSocket* socket, int code) {
  if (!socket) {
    V_LOG_BAD_PARAM(SIP_MODULE, 1, SIP_SUBMASK, "socket");
    return;
  }
  SIP_LOG(ERR, "TCP socket error (%d)", code);
  VRefPtr<SocketSet> hold(this);
  for (uint32_t i = 0; i < _connectionWaitings.Size(); ++i) {
    if (_connectionWaitings[i].socket.Get() != socket) continue;
    ConnectionWaitings waiting = _connectionWaitings[i];
    SIP_LOG(ERR, "Connection Fail (%d)", code);
    _connectionWaitings.RemoveAt(i);
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(waiting.timer.Get());
    socket->SetListener(nullptr);
    socket->Close();
    ITcpChannelListener* listener = FindListener<ITcpChannelListener>(_tcpEventListenerId);
    if (listener) {
      // Unlike a timeout, a failed connect passes on its packets as one list. If there is no
      // listener, the stack gets a general error instead.
      listener->OnSendError(nullptr, nullptr, waiting.packets.Get());
    } else {
      SipStackManager::Get()->FireStackError(1);
    }
    return;
  }
}

// Takes the channel off the list and then does one of three things: reports a stack error if so
// configured, resends what may have been lost, or tells the close listeners. The first two return
// before the close listeners are told.
void SocketSet::OnChannelClosed(TcpChannel* channel, int code) {
  if (!channel) return;
  VRefPtr<SocketSet> hold(this);
  VRefPtr<ISipPacket> last = channel->GetLastSentPacket();
  VRefPtr<ISipPacketList> unsent = channel->GetUnSentPacketList();
  // The list is empty here when Stop has already cleared it, and then nothing is to be resent or
  // announced.
  if (_channels.Empty()) return;
  VRefPtr<TcpChannel> keep(channel);
  // Must come before any resending, or the lookup in SendRequest and SendResponse could pick the
  // closed channel again.
  for (uint32_t i = 0; i < _channels.Size(); ++i) {
    if (_channels[i].Get() == channel) {
      _channels.RemoveAt(i);
      break;
    }
  }
  VString wouldBlock;
  IBaseApi::GetBaseFactory()->GetConfig()->GetValue("SIP", "UseRegOnWouldBlock", wouldBlock);
  if (wouldBlock.Equals("1")) {
    SipStackManager::Get()->FireStackError(3);
    return;
  }
  if (code == V_E_CONNRESET || code == V_E_CONNREFUSED || code == V_E_NOBUFS) {
    SIP_LOG(WARN, "Connection was closed while Sending SIP Packet. Try to send again..");
    auto resend = [this](ISipPacket* packet) {
      VRefPtr<ISipMessage> message;
      // A packet whose message cannot be read keeps type -1 and is handled as a response.
      int type = -1;
      if (packet->get_SipMessage(&message) && !message.IsNull()) message->get_MessageType(&type);
      if (type == ISipMessage::REQUEST) {
        SIP_LOG(DBG, "Re-Send Request...");
        SendRequest(packet);
      } else {
        SIP_LOG(DBG, "Re-Send Response...");
        SendResponse(packet);
      }
    };
    // The last packet handed to the socket may not have reached the peer, so it goes again, ahead
    // of those that were never sent. This keeps their order.
    if (!last.IsNull()) resend(last.Get());
    // Read once, so the loop is bounded by what was unsent at the close. Each round takes the
    // first packet and removes it afterwards; without the removal the same packet would be sent
    // every time.
    unsigned int count = 0;
    if (!unsent.IsNull() && unsent->get_Count(&count)) {
      for (unsigned int i = 0; i < count; ++i) {
        VRefPtr<ISipPacket> first;
        if (!unsent->get_SipPacket(&first) || first.IsNull()) break;
        resend(first.Get());
        unsent->RemoveSipPacket(first.Get());
      }
    }
    return;
  }
  FireClosed(channel->GetPeerAtSet());
}

// Called for outgoing connections once they are up; accepted ones do not pass through here. The
// single listener is told first, then the added ones, so one registered both ways is told twice.
void SocketSet::FireConnected() {
  unsigned int count = _channels.Size();
  if (ISipTcpConnectListener* l = FindListener<ISipTcpConnectListener>(_tcpConnectListenerId)) {
    l->OnTcpChannelConnected(count);
  }
  // Works on a copy, since a listener may add or remove listeners while it is being told. One
  // removed meanwhile is still told in this round if it can be found.
  Vector<uint64_t> ids = _tcpConnectListenerIds;
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    if (ISipTcpConnectListener* l = FindListener<ISipTcpConnectListener>(ids[i])) {
      l->OnTcpChannelConnected(count);
    }
  }
}

// The count is taken after the closed channel has left the list, so closing the last one reports
// 0. Listeners are told in the same order as for a connect.
void SocketSet::FireClosed(IVSockAddr* peer) {
  unsigned int count = _channels.Size();
  if (ISipTcpCloseListener* l = FindListener<ISipTcpCloseListener>(_tcpCloseListenerId)) {
    l->OnTcpChannelClosedFrom(count, peer);
  }
  Vector<uint64_t> ids = _tcpCloseListenerIds;
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    if (ISipTcpCloseListener* l = FindListener<ISipTcpCloseListener>(ids[i])) {
      l->OnTcpChannelClosedFrom(count, peer);
    }
  }
}
