#include "DhcpInformer.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimerManager.h"
#include "NetUtilFactory.h"
#include "NetUtility.h"
#include "QH_Net.h"
#include "QH_SecureRandom.h"
#include "QH_Time.h"
#include "QH_Types.h"
#include "NetUtilCommon.h"

namespace {

const unsigned short kServerPort = 67;
const unsigned short kClientPort = 68;
const int kDefaultTimeout = 60000;
const int kDefaultInterval = 4000;

using netutil::Now;
using netutil::Timers;

using netutil::LocalIp;

}  // namespace

DhcpInformer::~DhcpInformer() {
  // Quiet: the factory's object may go after the logger, at process exit.
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  if (!_socket.IsNull()) _socket->Close();
}

int DhcpInformer::CreateDhcpRequest(DhcpPacket** out, DhcpOptionCode* codes, unsigned int count,
                                    int localIpIndex) {
  NET_LOG(DBG, "%s", "CreateDhcpRequest");
  VRefPtr<DhcpPacket> p;
  if (NetUtilFactory::Get()->CreateDhcpPacket(&p) != 0 || p.IsNull()) {
    NET_LOG(ERR, "Fail to create DHCP Packet!");
    return DHCP_ERR_MEMORY;
  }
  p->messageType = 8;
  p->op = 1;
  p->htype = 1;
  p->hlen = 6;
  p->hops = 0;
  // The XID is what a reply is accepted on: unpredictable, so that it cannot be guessed.
  uint32_t xid = 0;
  if (QH_SecureRandom(&xid, sizeof xid) != 0) return DHCP_ERR_PARAM;
  p->xid = xid;
  p->secs = 0;
  p->flags = 0x8000;
  V_LocalIP* local = LocalIp(localIpIndex);
  if (!local) return DHCP_ERR_PARAM;
  if (local->version == 4) {
    p->ciaddr = (static_cast<uint32_t>(local->ipAddr[0]) << 24) |
                (static_cast<uint32_t>(local->ipAddr[1]) << 16) |
                (static_cast<uint32_t>(local->ipAddr[2]) << 8) | local->ipAddr[3];
  }
  const unsigned char* mac = NetUtilFactory::Get()->GetNetUtility()->GetMacAddress(local->ipString);
  if (!mac) {
    NET_LOG(ERR, "Can't get MAC address which has local IP address as %s", local->ipString.GetConstData());
    return DHCP_ERR_NO_MAC;
  }
  memset(p->chaddr, 0, sizeof p->chaddr);
  memcpy(p->chaddr, mac, 6);
  std::vector<unsigned char> requested;
  for (unsigned int i = 0; i < count && codes; ++i) requested.push_back(static_cast<unsigned char>(codes[i] & 0xFF));
  VRefPtr<IDhcpOption> list;
  int result = NetUtilFactory::Get()->CreateDhcpOption(&list, DHCP_CODE_PARAMETER_REQUEST_LIST,
                                                       requested.empty() ? nullptr : requested.data(),
                                                       static_cast<unsigned int>(requested.size()));
  if (result != 0 || list.IsNull()) {
    NET_LOG(ERR, "Fail to create Parameter Request List Option object!");
    return result != 0 ? result : DHCP_ERR_MEMORY;
  }
  p->AddOption(list.Get());
  *out = p.Detach();
  return DHCP_ERR_NONE;
}

bool DhcpInformer::ArmTimer(int ms) { return netutil::ArmNewTimer(_timer, ms, this); }

int DhcpInformer::SendRequest() {
  VRefPtr<IVStream> out;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&out) || out.IsNull()) return DHCP_ERR_MEMORY;
  // A partly written request is never sent.
  if (_request.IsNull() || _request->Encode(out.Get()) != 0) return DHCP_ERR_SEND;
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (_server.IsNull() || !_server->GetSockAddr(&sa, &saLength) || !sa) return DHCP_ERR_SEND;
  int sent = 0;
  return _socket->SendTo(out->GetBasePtr(), static_cast<int>(out->GetDataSize()), &sent, sa, saLength);
}

int DhcpInformer::SendDhcpInformRequest(DhcpOptionCode* codes, unsigned int count,
                                        IDhcpInformEventListener* listener, int localIpIndex,
                                        int timeout, int interval, VString server,
                                        unsigned short serverPort, unsigned short clientPort) {
  NET_LOG(DBG, "SendDhcpInformRequest");
  if (!listener) {
    NET_LOG(ERR, "Listerner is invalid!");
    return DHCP_ERR_NO_LISTENER;
  }
  if (!_socket.IsNull()) {
    NET_LOG(INFO, "There is an ongoing request. try later..");
    return DHCP_ERR_BUSY;
  }
  VRefPtr<DhcpPacket> request;
  int result = CreateDhcpRequest(&request, codes, count, localIpIndex);
  if (result != 0) {
    NET_LOG(ERR, "Fail to create DHCP request!");
    return result;
  }
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&_socket) || _socket.IsNull()) {
    _socket = nullptr;
    NET_LOG(ERR, "Fail to Create IVSocket!");
    return DHCP_ERR_MEMORY;
  }
  V_LocalIP* local = LocalIp(localIpIndex);
  if (!local || local->version != 4) {
    NET_LOG(ERR, "INET version is not match");
    Uninit();
    return DHCP_ERR_SOCKET;
  }
  VString localText = local->ipString;
  result = _socket->Socket(AF_INET, SOCK_DGRAM, 0, 27);
  if (result != 0) {
    NET_LOG(ERR, "Fail to Create Socket! ret = %d", result);
    Uninit();
    return DHCP_ERR_SOCKET;
  }
  unsigned short localPort = clientPort ? clientPort : kClientPort;
  // The socket of a request that just ended may still hold the client port while the walk that
  // ended it runs (a listener starting the next request from its callback).
  int reuse = 1;
  QH_NetSetSockOpt(_socket->GetSocket(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  VRefPtr<IVSockAddr> bindAddress;
  sockaddr* sa = nullptr;
  int saLength = 0;
  result = -1;
  if (IBaseApi::GetBaseFactory()->CreateSockAddr(&bindAddress, 4) && !bindAddress.IsNull() &&
      bindAddress->SetAddress(localText)) {
    bindAddress->SetPort(localPort);
    if (bindAddress->GetSockAddr(&sa, &saLength) && sa) result = _socket->Bind(sa, saLength);
  }
  if (result != 0) {
    NET_LOG(ERR, "Fail to Socket Binding! Local IP : %s, Local Port : %d, ret = %d",
             localText.GetConstData(), localPort, result);
    Uninit();
    return DHCP_ERR_BIND;
  }
  NET_LOG(DBG, "Local port binded : ip = %s, port = %d", localText.GetConstData(), localPort);
  _server = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&_server, 4) || _server.IsNull()) {
    _server = nullptr;
    Uninit();
    return DHCP_ERR_MEMORY;
  }
  VString target = server;
  if (server.IsEmpty()) {
    NET_LOG(DBG, "DHCP server info is not set. Broadcast.");
    int on = 1;
    if (QH_NetSetSockOpt(_socket->GetSocket(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      NET_LOG(ERR, "Fail to Set Socket option SO_BROADCAST!");
      Uninit();
      return DHCP_ERR_SOCKET;
    }
    target = "255.255.255.255";
  } else {
    NET_LOG(DBG, "DHCP server info is set to %s.", server.GetConstData());
  }
  if (!_server->SetAddress(target)) {
    NET_LOG(ERR, "Fail to send DHCP packet! err = %d", -1);
    Uninit();
    return DHCP_ERR_SEND;
  }
  _server->SetPort(serverPort ? serverPort : kServerPort);
  IVSocketListener* self = this;
  _socket->SetListener(self);
  _request = request;
  result = SendRequest();
  if (result != 0 && result != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "Fail to send DHCP packet! err = %d", result);
    Uninit();
    return DHCP_ERR_SEND;
  }
  // A send that would block goes on as a sent one: the retransmissions and the time-out follow.
  if (result == V_E_WOULDBLOCK) {
    NET_LOG(DBG, "SendTo return WOULDBLOCK. ");
  } else {
    NET_LOG(DBG, "Send DHCP request success! set Retransmission timer.");
  }
  _xid = request->xid;
  _listenerId = listener->GetID();
  _retransmissions = 0;
  int total = timeout > 0 ? timeout : kDefaultTimeout;
  _deadline = Now() + static_cast<unsigned long long>(total);
  _interval = interval > 0 ? interval : kDefaultInterval;
  if (!ArmTimer(_interval)) {
    NET_LOG(ERR, "Fail to SetTimer!");
    Uninit();
    return DHCP_ERR_PARAM;
  }
  NET_LOG(DBG, "Retransmission interval: %d, Timeout: %d", _interval, total);
  return DHCP_ERR_NONE;
}

void DhcpInformer::Uninit() {
  NET_LOG(DBG, "%s", "Uninit");
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  _timer = nullptr;
  if (!_socket.IsNull()) _socket->Close();
  _socket = nullptr;
}

IDhcpInformEventListener* DhcpInformer::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IDhcpInformEventListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

int DhcpInformer::OnTimer(IVTimer* timer) {
  if (!timer || _timer.IsNull() || timer != _timer.Get()) return 0;
  NET_LOG(INFO, "Timer expires.");
  int k = _retransmissions++;
  // 64 bits, so that many doublings cannot wrap; held at the largest timer interval.
  unsigned long long next = static_cast<unsigned long long>(_interval) << (k + 1 < 40 ? k + 1 : 40);
  if (next > INT32_MAX) next = INT32_MAX;
  int32_t remaining = static_cast<int32_t>(static_cast<uint32_t>(_deadline) - static_cast<uint32_t>(Now()));
  IDhcpInformEventListener* listener = Listener();
  if (!listener) NET_LOG(WARN, "IDhcpInformEventListener was not set!");
  if (remaining < 1) {
    NET_LOG(INFO, "DHCP Request Timed out!");
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_TIMEOUT);
    return 0;
  }
  if (next < static_cast<unsigned long long>(remaining)) {
    int result = SendRequest();
    if (result != 0) {
      NET_LOG(ERR, "Fail to send DHCP packet! err = %d", result);
      Uninit();
      if (listener) listener->OnError(DHCP_ERR_SEND);
      return 0;
    }
    NET_LOG(DBG, "Send %dth DHCP request retransmission success! interval = %d.", _retransmissions,
             static_cast<int>(next));
    if (!ArmTimer(static_cast<int>(next))) {
      NET_LOG(ERR, "Fail to set timer!");
      Uninit();
      if (listener) listener->OnError(DHCP_ERR_PARAM);
    }
    return 0;
  }
  NET_LOG(DBG, "All retransmission failed.. Set timer with remained time : %d", remaining);
  if (!ArmTimer(remaining)) {
    NET_LOG(ERR, "Fail to set timer!");
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_TIMEOUT);
  }
  return 0;
}

int DhcpInformer::OnSocketEvent(IVSocket* socket, int event, int error) {
  NET_LOG(DBG, "DhcpInfomer::OnSocketEvent(%p, %d)", static_cast<void*>(socket), event);
  if (event == 1) OnReceive(socket, error);
  return 0;
}

void DhcpInformer::OnReceive(IVSocket* socket, int error) {
  NET_LOG(DBG, "Enter DhcpInformer::%s(%p, %d)", "OnReceive", static_cast<void*>(socket), error);
  struct Leave {
    IVSocket* s;
    int e;
    ~Leave() { NET_LOG(DBG, "Leave DhcpInformer::%s(%p, %d)", "OnReceive", static_cast<void*>(s), e); }
  } leave{socket, error};
  if (_socket.IsNull() || socket != _socket.Get()) {
    NET_LOG(DBG, "Not my socket.");
    return;
  }
  IDhcpInformEventListener* listener = Listener();
  if (error != 0 && error != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "Fail to receive");
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_RECEIVE);
    return;
  }
  std::vector<unsigned char> buffer(65535);
  sockaddr_in from = {};
  int fromLength = sizeof from;
  int received = 0;
  int result = _socket->ReceiveFrom(buffer.data(), static_cast<int>(buffer.size()), &received,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (result == V_E_WOULDBLOCK) {
    NET_LOG(DBG, "ReceiveFrom result: %d", result);
    return;
  }
  if (result != 0) {
    NET_LOG(ERR, "ReceiveFrom result: %d", result);
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_RECEIVE);
    return;
  }
  VRefPtr<IVStream> in;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&in) || in.IsNull()) {
    NET_LOG(ERR, "Fail to create IVStream!");
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_MEMORY);
    return;
  }
  // A datagram of another sender than a server given by address, or one that cannot be read,
  // is dropped and the request goes on: it may not end what it does not answer (RFC 2131 4.4.3).
  if (!FromServer(from)) {
    NET_LOG(INFO, "Received DHCP packet is not from the server");
    return;
  }
  if (received > 0) in->Write(buffer.data(), received);
  VRefPtr<DhcpPacket> reply;
  if (NetUtilFactory::Get()->CreateDhcpPacket(&reply) != 0 || reply.IsNull()) {
    NET_LOG(ERR, "Fail to create DhcpPacket object!");
    Uninit();
    if (listener) listener->OnError(DHCP_ERR_MEMORY);
    return;
  }
  if (reply->Decode(in.Get()) != 0) {
    NET_LOG(ERR, "Fail to Decode received packet!");
    return;
  }
  if (reply->messageType != 5) {
    NET_LOG(INFO, "Received DHCP packet is not ACK!");
    return;
  }
  if (reply->xid != _xid) {
    NET_LOG(INFO, "Received DHCP packet has different XID");
    return;
  }
  Uninit();
  if (listener) {
    NET_LOG(DBG, "Before listener->OnReceiveResult()");
    listener->OnReceiveResult(reply->options);
    NET_LOG(DBG, "After listener->OnReceiveResult()");
  }
}

bool DhcpInformer::FromServer(const sockaddr_in& from) {
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (_server.IsNull() || !_server->GetSockAddr(&sa, &saLength) || !sa) return false;
  in_addr_t server = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
  // A broadcast request is answered by whichever server is there.
  if (server == htonl(INADDR_BROADCAST)) return true;
  return from.sin_family == AF_INET && from.sin_addr.s_addr == server;
}
