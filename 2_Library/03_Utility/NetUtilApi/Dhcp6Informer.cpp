#include "Dhcp6Informer.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "NetUtilCommon.h"
#include "NetUtilFactory.h"
#include "QH_SecureRandom.h"
#include "QH_Types.h"

namespace {

const unsigned short kServerPort = 547;
const unsigned short kClientPort = 546;
const char kAllServersAndRelays[] = "ff02::1:2";
const int kDefaultTimeout = 60000;
const int kFirstInterval = 1000;  // RFC 8415 7.6: INF_TIMEOUT
const int kMaxDelay = 1000;       // INF_MAX_DELAY
const uint16_t kElapsedTime = 8;
const int kMaxInterval = 120000;  // INF_MAX_RT
const int kInformationRequest = 11;
const int kReply = 7;
const int kReceiveBuffer = 65535;

using netutil::Now;
using netutil::Timers;

// A random value of 0 to range, from the secure source.
int Draw(uint32_t range) {
  uint32_t r = 0;
  if (QH_SecureRandom(&r, sizeof r) != 0) return 0;
  return static_cast<int>(r % (range + 1u));
}

// RAND of RFC 8415 15, in percent: -10 to 10.
int Rand() { return Draw(20) - 10; }

}  // namespace

Dhcp6Informer::~Dhcp6Informer() { Uninit(); }

int Dhcp6Informer::NextInterval(int previous, int rand, unsigned long long now,
                                unsigned long long deadline) {
  int next = 2 * previous + rand * previous / 100;
  if (next > kMaxInterval) next = kMaxInterval + rand * kMaxInterval / 100;
  if (now + static_cast<unsigned long long>(next) >= deadline) {
    next = deadline > now ? static_cast<int>(deadline - now) : 0;
  }
  return next;
}

int Dhcp6Informer::CreateDhcpRequest(Dhcp6Packet** out) {
  VRefPtr<Dhcp6Packet> p;
  if (NetUtilFactory::Get()->CreateDhcp6Packet(&p) != 0 || p.IsNull()) {
    NET_LOG(ERR, "Fail to create DHCP Packet!");
    return DHCP6_ERR_MEMORY;
  }
  p->messageType = kInformationRequest;
  // The transaction id is all a Reply is taken on: unpredictable, so that it cannot be guessed.
  if (QH_SecureRandom(p->transactionId, sizeof p->transactionId) != 0) return DHCP6_ERR_PARAM;
  unsigned char oro[6] = {0, DHCP6_CODE_SIP_SERVER_DOMAIN_NAME, 0, DHCP6_CODE_SIP_SERVER_ADDRESS,
                          0, DHCP6_CODE_DNS_SERVERS};
  VRefPtr<IDhcp6Option> option;
  int result = NetUtilFactory::Get()->CreateDhcp6Option(&option, DHCP6_CODE_OPTION_REQUEST, oro, sizeof oro);
  if (result != 0 || option.IsNull()) {
    NET_LOG(ERR, "CreateDhcp6Option fail (%d)", result);
    return result != 0 ? result : DHCP6_ERR_MEMORY;
  }
  p->AddOption(option.Get());
  *out = p.Detach();
  return DHCP6_ERR_NONE;
}

bool Dhcp6Informer::ArmTimer(int ms) { return netutil::ArmNewTimer(_timer, ms, this); }

int Dhcp6Informer::Send() {
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (_socket.IsNull() || _encoded.IsNull() || _server.IsNull() || !_server->GetSockAddr(&sa, &saLength) || !sa) {
    return -1;
  }
  // RFC 8415 18.2.6: every Information-request carries the time since the first one went, in
  // hundredths of a second (0 in the first, 0xFFFF at most).
  unsigned long long elapsed = _sent ? (Now() - _firstSent) / 10 : 0;
  if (elapsed > 0xFFFF) elapsed = 0xFFFF;
  std::vector<unsigned char> message(_encoded->GetBasePtr(), _encoded->GetBasePtr() + _encoded->GetDataSize());
  const unsigned char option[] = {0, kElapsedTime, 0, 2, static_cast<unsigned char>(elapsed >> 8),
                                  static_cast<unsigned char>(elapsed)};
  message.insert(message.end(), option, option + sizeof option);
  int sent = 0;
  return _socket->SendTo(message.data(), static_cast<int>(message.size()), &sent, sa, saLength);
}

void Dhcp6Informer::SendFirst(IDhcp6InformEventListener* listener) {
  int result = Send();
  if (result == V_E_WOULDBLOCK) {
    // The writable event sends it; the time-out still holds.
    _blocked = true;
    if (!ArmTimer(static_cast<int>(_deadline > Now() ? _deadline - Now() : 0))) {
      NET_LOG(ERR, "Fail to SetTimer!");
      Fail(listener, DHCP6_ERR_PARAM);
    }
    return;
  }
  _blocked = false;
  if (result != 0) {
    NET_LOG(ERR, "Fail to send DHCP packet! err = %d", result);
    Fail(listener, DHCP6_ERR_SEND);
    return;
  }
  _sent = true;
  _firstSent = Now();
  // RFC 8415 15: the first time-out is IRT + RAND * IRT.
  _interval = kFirstInterval + Rand() * kFirstInterval / 100;
  if (!ArmTimer(_interval)) {
    NET_LOG(ERR, "Fail to SetTimer!");
    Fail(listener, DHCP6_ERR_PARAM);
  }
}

int Dhcp6Informer::SendDhcpInformRequest(IDhcp6InformEventListener* listener, int localIpIndex,
                                         int timeout, VString server, unsigned short serverPort,
                                         unsigned short clientPort) {
  NET_LOG(DBG, "SendDhcpInformRequest");
  if (!listener) {
    NET_LOG(ERR, "Listener is invalid!");
    return DHCP6_ERR_NO_LISTENER;
  }
  if (!_socket.IsNull()) {
    NET_LOG(INFO, "There is an ongoing request. try later..");
    return DHCP6_ERR_BUSY;
  }
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&_socket) || _socket.IsNull()) {
    _socket = nullptr;
    NET_LOG(ERR, "Fail to Create IVSocket!");
    return DHCP6_ERR_MEMORY;
  }
  int result = _socket->Socket(AF_INET6, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL);
  if (result != 0) {
    NET_LOG(ERR, "Fail to Create Socket! ret = %d", result);
    Uninit();
    return DHCP6_ERR_SOCKET;
  }
  VRefPtr<IVSockAddr> localAddress;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&localAddress, 6) || localAddress.IsNull()) {
    NET_LOG(ERR, "Fail to Create SockAddr");
    Uninit();
    return DHCP6_ERR_MEMORY;
  }
  V_LocalIP* local = netutil::LocalIp(localIpIndex);
  if (!local || local->version != 6) {
    NET_LOG(ERR, "INET version is not match");
    Uninit();
    return DHCP6_ERR_SOCKET;
  }
  VString localText = local->ipString;
  unsigned short localPort = clientPort ? clientPort : kClientPort;
  sockaddr* sa = nullptr;
  int saLength = 0;
  result = -1;
  if (localAddress->SetAddress(localText)) {
    localAddress->SetPort(localPort);
    if (localAddress->GetSockAddr(&sa, &saLength) && sa) result = _socket->Bind(sa, saLength);
  }
  if (result != 0) {
    NET_LOG(ERR, "Fail to Socket Binding! Local IP : %s, Local Port : %d, ret = %d",
            localText.GetConstData(), localPort, result);
    Uninit();
    return DHCP6_ERR_BIND;
  }
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&_server, 6) || _server.IsNull()) {
    NET_LOG(ERR, "Fail to Create SockAddr");
    Uninit();
    return DHCP6_ERR_MEMORY;
  }
  VString target = server.IsEmpty() ? VString(kAllServersAndRelays) : server;
  if (IVSockAddr::CheckInetVersion(target) != 6 || !_server->SetAddress(target)) {
    NET_LOG(ERR, "Server IP is not INET6 (%s)", target.GetConstData());
    Uninit();
    return DHCP6_ERR_SEND;
  }
  _server->SetPort(serverPort ? serverPort : kServerPort);
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_timer) || _timer.IsNull()) {
    NET_LOG(ERR, "CreateTimer fail");
    Uninit();
    return DHCP6_ERR_MEMORY;
  }
  VRefPtr<Dhcp6Packet> request;
  result = CreateDhcpRequest(&request);
  if (result != 0) {
    NET_LOG(ERR, "Fail to create DHCP request!");
    Uninit();
    return result;
  }
  if (!IBaseApi::GetBaseFactory()->CreateStream(&_encoded) || _encoded.IsNull()) {
    NET_LOG(ERR, "Fail to encode DHCP packet!");
    Uninit();
    return DHCP6_ERR_MEMORY;
  }
  result = request->Encode(_encoded.Get());
  if (result != 0) {
    NET_LOG(ERR, "Fail to encode DHCP packet!");
    Uninit();
    return result;
  }
  IVSocketListener* self = this;
  _socket->SetListener(self);
  _request = request;
  _sent = false;
  _blocked = false;
  _listenerId = listener->GetID();
  _deadline = Now() + static_cast<unsigned long long>(timeout < 1 ? kDefaultTimeout : timeout);
  // RFC 8415 18.2.6: the first Information-request waits a random 0 to INF_MAX_DELAY, so that
  // clients started together do not ask at once.
  if (!ArmTimer(Draw(kMaxDelay))) {
    NET_LOG(ERR, "Fail to SetTimer!");
    Uninit();
    return DHCP6_ERR_PARAM;
  }
  return DHCP6_ERR_NONE;
}

void Dhcp6Informer::Uninit() {
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  _timer = nullptr;
  if (!_socket.IsNull()) _socket->Close();
  _socket = nullptr;
  _server = nullptr;
  _request = nullptr;
  _encoded = nullptr;
  _sent = false;
  _blocked = false;
  _firstSent = 0;
  _listenerId = 0;
  _deadline = 0;
  _interval = 0;
}

IDhcp6InformEventListener* Dhcp6Informer::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IDhcp6InformEventListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void Dhcp6Informer::Fail(IDhcp6InformEventListener* listener, Dhcp6ErrorType error) {
  if (listener) listener->OnError(error);
  Uninit();
}

int Dhcp6Informer::OnTimer(IVTimer* timer) {
  if (!timer || _timer.IsNull() || timer != _timer.Get()) return 0;
  IDhcp6InformEventListener* listener = Listener();
  if (!listener) {
    NET_LOG(WARN, "IDhcp6InformEventListener was not set!");
    Uninit();
    return 0;
  }
  unsigned long long now = Now();
  if (now >= _deadline) {
    NET_LOG(DBG, "DHCP6 Inform-Request timeout");
    Fail(listener, DHCP6_ERR_TIMEOUT);
    return 0;
  }
  if (!_sent) {
    if (!_blocked) SendFirst(listener);
    return 0;
  }
  int result = Send();
  // A full socket buffer is no lost server: the next interval tries again.
  if (result != 0 && result != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "Fail to send DHCP packet! err = %d", result);
    Fail(listener, DHCP6_ERR_SEND);
    return 0;
  }
  int next = NextInterval(_interval, Rand(), now, _deadline);
  if (!ArmTimer(next)) {
    NET_LOG(ERR, "Fail to set timer!");
    Fail(listener, DHCP6_ERR_PARAM);
    return 0;
  }
  _interval = next;
  return 0;
}

int Dhcp6Informer::OnSocketEvent(IVSocket* socket, int event, int) {
  if (event == V_SOCKET_EVENT_READ) OnReceive(socket);
  if (event == V_SOCKET_EVENT_WRITE && !_socket.IsNull() && socket == _socket.Get()) OnWritable();
  return 0;
}

void Dhcp6Informer::OnWritable() {
  // Only a first send that would block waits for the socket; before it the delay runs.
  if (_sent || !_blocked) return;
  IDhcp6InformEventListener* listener = Listener();
  if (!listener) {
    NET_LOG(WARN, "IDhcp6InformEventListener was not set!");
    Uninit();
    return;
  }
  SendFirst(listener);
}

void Dhcp6Informer::OnReceive(IVSocket* socket) {
  if (_socket.IsNull() || socket != _socket.Get()) {
    NET_LOG(DBG, "Not my socket");
    return;
  }
  IDhcp6InformEventListener* listener = Listener();
  if (!listener) {
    NET_LOG(WARN, "IDhcp6InformEventListener is NULL");
    Uninit();
    return;
  }
  std::vector<unsigned char> buffer(kReceiveBuffer);
  sockaddr_in6 from = {};
  int fromLength = sizeof from;
  int received = 0;
  int result = _socket->ReceiveFrom(buffer.data(), static_cast<int>(buffer.size()), &received,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
  // A read event with nothing to read leaves the request waiting.
  if (result == V_E_WOULDBLOCK) return;
  if (result != 0) {
    NET_LOG(ERR, "ReceiveFrom result: %d", result);
    Fail(listener, DHCP6_ERR_RECEIVE);
    return;
  }
  // Only a Reply of the server to this request ends it: a datagram of another sender (when the
  // server has an address of its own, not the multicast group), of another transaction, or one
  // that cannot be read is dropped and the request goes on (RFC 8415 16).
  if (!FromServer(from)) {
    NET_LOG(INFO, "Received DHCP packet is not from the server");
    return;
  }
  if (received < 4 || buffer[0] != kReply) {
    NET_LOG(INFO, "Received DHCP packet is not Reply");
    return;
  }
  if (memcmp(buffer.data() + 1, _request->transactionId, 3) != 0) {
    NET_LOG(INFO, "Received DHCP packet has different XID");
    return;
  }
  VRefPtr<IVStream> in;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&in) || in.IsNull()) {
    NET_LOG(ERR, "Fail to create IVStream!");
    Fail(listener, DHCP6_ERR_MEMORY);
    return;
  }
  in->Write(buffer.data(), received);
  VRefPtr<Dhcp6Packet> reply;
  int created = NetUtilFactory::Get()->CreateDhcp6Packet(&reply);
  if (created != 0 || reply.IsNull()) {
    NET_LOG(ERR, "Fail to create DhcpPacket object!");
    Fail(listener, static_cast<Dhcp6ErrorType>(created != 0 ? created : DHCP6_ERR_MEMORY));
    return;
  }
  if (reply->Decode(in.Get()) != 0) {
    NET_LOG(ERR, "Fail to Decode received packet!");
    return;
  }
  listener->OnReceiveResult(reply->options);
  Uninit();
}

bool Dhcp6Informer::FromServer(const sockaddr_in6& from) {
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (_server.IsNull() || !_server->GetSockAddr(&sa, &saLength) || !sa) return false;
  const in6_addr& server = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
  // Servers answer a multicast request from their own addresses.
  if (IN6_IS_ADDR_MULTICAST(&server)) return true;
  return from.sin6_family == AF_INET6 && memcmp(&from.sin6_addr, &server, sizeof server) == 0;
}
