#include "DnsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimerManager.h"
#include "NetUtilFactory.h"
#include "NetUtility.h"
#include "QH_SecureRandom.h"
#include "QH_Time.h"
#include "QH_Types.h"
#include "NetUtilCommon.h"

void DnsClient::ChagneToDnsNameFormat(unsigned char* out, unsigned char* dotted,
                                      unsigned int length) {
  unsigned int start = 0;
  unsigned char* o = out;
  for (unsigned int i = 0; i <= length; ++i) {
    if (i == length || dotted[i] == '.') {
      *o++ = static_cast<unsigned char>(i - start);
      if (i > start) memcpy(o, dotted + start, i - start);
      o += i - start;
      start = i + 1;
    }
  }
  *o = 0;
}

namespace {

bool ReadLabels(unsigned char* position, unsigned char* message, unsigned int length, int* count,
                unsigned char* name) {
  if (!position || !message || position < message || position >= message + length) return false;
  const unsigned char* end = message + length;
  const unsigned char* p = position;
  // Every pointer must go back before the place it was read at, so the walk always ends.
  const unsigned char* floor = position;
  int taken = -1;
  unsigned int out = 0;
  while (true) {
    if (p >= end) return false;
    unsigned char b = *p;
    if (b == 0) {
      if (taken < 0) taken = static_cast<int>(p + 1 - position);
      break;
    }
    if (b >= 192) {
      if (p + 1 >= end) return false;
      unsigned int offset = (static_cast<unsigned int>(b & 0x3F) << 8) | p[1];
      if (taken < 0) taken = static_cast<int>(p + 2 - position);
      if (message + offset >= floor) return false;
      p = message + offset;
      floor = p;
      continue;
    }
    if (p + 1 + b > end) return false;
    // A dot before every label but the first, the label, and room left for the NUL.
    unsigned int need = (out ? 1u : 0u) + b;
    if (out + need >= DnsClient::kNameBufferSize) return false;
    if (out) name[out++] = '.';
    memcpy(name + out, p + 1, b);
    out += b;
    p += 1 + b;
  }
  name[out] = 0;
  if (count) *count = taken;
  return true;
}

}  // namespace

bool DnsClient::ReadName(unsigned char* position, unsigned char* message, unsigned int length,
                         int* count, unsigned char* name) {
  if (count) *count = 0;
  if (ReadLabels(position, message, length, count, name)) return true;
  name[0] = 0;
  if (count) *count = 0;
  return false;
}

bool DnsClient::ChangeToDottedNameFormat(unsigned char* out, unsigned char* labels,
                                         unsigned int length) {
  unsigned int in = 0;
  unsigned int o = 0;
  while (in < length && labels[in] != 0) {
    unsigned int b = labels[in];
    if (in + 1 + b >= length) {  // the label and the terminator after it
      out[0] = 0;
      return false;
    }
    if (o) out[o++] = '.';
    // out may be labels: o stays at or behind in + 1, so each byte is read before it is written.
    memmove(out + o, labels + in + 1, b);
    o += b;
    in += 1 + b;
  }
  if (in >= length) {
    out[0] = 0;
    return false;
  }
  out[o] = 0;
  return true;
}

namespace {

const unsigned short kDnsPort = 53;
const int kDefaultTimeout = 5000;
const int kDefaultInterval = 2000;
const int kReceiveBuffer = 4096;

using netutil::Now;
using netutil::Timers;

using netutil::MakeAddress;
using netutil::SenderOf;

}  // namespace

DnsClient::~DnsClient() {
  // Quiet: the factory's object may go after the logger, at process exit.
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  if (!_socket.IsNull()) _socket->Close();
}

void DnsClient::AddDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s( %s, %d )", "AddDnsServer", address.GetConstData(), port);
  if (port == 0) port = kDnsPort;
  if (FindDnsServer(address, port) >= 0) return;
  VRefPtr<IVSockAddr> a = MakeAddress(address, port);
  // Not an address: it could never be sent to.
  if (a.IsNull()) {
    NET_LOG(ERR, "Invalid DNS server address: %s", address.GetConstData());
    return;
  }
  _servers.PushBack(a);
}

void DnsClient::RemoveDnsServer(VString address, unsigned short port) {
  NET_LOG(DBG, "%s( %s, %d )", "RemoveDnsServer", address.GetConstData(), port);
  if (port == 0) port = kDnsPort;
  int i = FindDnsServer(address, port);
  if (i >= 0) _servers.RemoveAt(static_cast<uint32_t>(i));
}

void DnsClient::RemoveDnsServers() {
  NET_LOG(DBG, "%s", "RemoveDnsServers");
  while (_servers.Size() > 0) _servers.PopBack();
}

void DnsClient::RemoveDnsCaches() {
  NET_LOG(DBG, "%s", "RemoveDnsCaches");
  _cache.RemoveAllEntry();
}

int DnsClient::FindDnsServer(VString address, unsigned short port) {
  return netutil::FindServer(_servers, address, port);
}

int DnsClient::CreateDnsRequest(DnsPacket** out, VString name, DnsType type) {
  int result = netutil::NewDnsQuery(out, name, type);
  if (result != 0) NET_LOG(ERR, "Fail to Create DNS Packet!");
  return result;
}

bool DnsClient::ArmTimer(int ms) { return netutil::ArmNewTimer(_timer, ms, this); }

int DnsClient::SendDnsRequest(DnsPacket* query) {
  NET_LOG(DBG, "%s", "SendDnsRequest");
  VRefPtr<IVStream> out;
  if (!query || !IBaseApi::GetBaseFactory()->CreateStream(&out) || out.IsNull()) {
    NET_LOG(ERR, "Fail to encode DNS Request!");
    return DNS_ERR_MEMORY;
  }
  int encoded = query->Encode(out.Get());
  if (encoded != 0) {
    NET_LOG(ERR, "Fail to encode DNS Request!");
    return encoded;
  }
  if (_servers.Size() == 0) {
    NET_LOG(ERR, "No DNS server is registered!");
    return DNS_ERR_NO_SERVER;
  }
  if (_socket.IsNull()) return DNS_ERR_SEND;
  for (; _serverIndex < static_cast<int>(_servers.Size()); ++_serverIndex) {
    sockaddr* sa = nullptr;
    int saLength = 0;
    int result = -1;
    int sent = 0;
    if (_servers[static_cast<uint32_t>(_serverIndex)]->GetSockAddr(&sa, &saLength) && sa) {
      result = _socket->SendTo(out->GetBasePtr(), static_cast<int>(out->GetDataSize()), &sent, sa,
                               saLength);
    }
    if (result == 0 || result == V_E_WOULDBLOCK) {
      if (result == 0) {
        NET_LOG(DBG, "SendTo success.");
      } else {
        NET_LOG(DBG, "SendTo returns WOULDBLOCK");
      }
      if (!ArmTimer(_interval)) {
        NET_LOG(ERR, "Fail to set Timer!");
        return DNS_ERR_INTERNAL;
      }
      NET_LOG(DBG, "Retransmission interval: %d, Timeout: %d", _interval, _timeout);
      return DNS_ERR_NONE;
    }
    NET_LOG(ERR, "Fail to send DNS Packet! err = %d", result);
  }
  NET_LOG(ERR, "Fail to send to all servers!");
  return DNS_ERR_SEND;
}

int DnsClient::Resolve(VString name, DnsType type, IDnsEventListener* listener, int localIpIndex,
                       int timeout, int interval) {
  NET_LOG(DBG, "%s", "Resolve");
  if (!listener) {
    NET_LOG(ERR, "Listener is NULL!");
    return DNS_ERR_NO_LISTENER;
  }
  V_LocalIP* local = netutil::LocalIp(localIpIndex);
  if (!local) {
    NET_LOG(ERR, "Local IP is null");
    return DNS_ERR_INTERNAL;
  }
  VString localText = local->ipString;
  int localVersion = local->version;
  if (_servers.Size() == 0) {
    NET_LOG(INFO, "No DNS server was set. Get DNS server info from system property..");
    Vector<VString> system;
    NetUtilFactory::Get()->GetNetUtility()->GetDnsServer(localText, system);
    for (uint32_t i = 0; i < system.Size(); ++i) {
      NET_LOG(DBG, "%dth DNS server from system: %s", static_cast<int>(i + 1), system[i].GetConstData());
      AddDnsServer(system[i], 0);
    }
  }
  if (_servers.Size() == 0) {
    NET_LOG(ERR, "No DNS server is registered!");
    return DNS_ERR_NO_SERVER;
  }
  if (!_socket.IsNull()) {
    NET_LOG(ERR, "There is an ongoing request. try later.");
    return DNS_ERR_BUSY;
  }
  Vector<VRefPtr<IDnsResourceRecord> > cached;
  _cache.Resolve(name, type, cached);
  if (cached.Size() > 0) {
    Uninit();
    listener->OnReceiveResult(type, cached);
    return DNS_ERR_NONE;
  }
  VRefPtr<DnsPacket> query;
  int result = CreateDnsRequest(&query, name, type);
  if (result != 0) {
    NET_LOG(ERR, "Fail to create DNS request");
    return result;
  }
  VRefPtr<IVSocket> socket;
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&socket) || socket.IsNull()) {
    NET_LOG(ERR, "Fail to Create IVSocket!");
    return DNS_ERR_MEMORY;
  }
  _socket = socket;
  result = _socket->Socket(localVersion == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0, 27);
  if (result != 0) {
    NET_LOG(ERR, "Fail to Create Socket! ret = %d", result);
    Uninit();
    return DNS_ERR_SOCKET;
  }
  VRefPtr<IVSockAddr> bindAddress = MakeAddress(localText, 0);
  sockaddr* sa = nullptr;
  int saLength = 0;
  result = -1;
  if (!bindAddress.IsNull() && bindAddress->GetSockAddr(&sa, &saLength) && sa) {
    result = _socket->Bind(sa, saLength);
  }
  if (result != 0) {
    NET_LOG(ERR, "Fail to Socket Binding! Local IP : %s, Local Port : %d, ret = %d",
            localText.GetConstData(), 0, result);
    Uninit();
    return DNS_ERR_BIND;
  }
  IVSocketListener* self = this;
  _socket->SetListener(self);
  _timeout = timeout > 0 ? timeout : kDefaultTimeout;
  _interval = interval != 0 ? interval : kDefaultInterval;
  // A negative interval would arm a timer in the past: the default serves.
  if (_interval < 0) _interval = kDefaultInterval;
  _serverIndex = 0;
  result = SendDnsRequest(query.Get());
  if (result != 0) {
    Uninit();
    return result;
  }
  NET_LOG(DBG, "Send DNS request success! set Retransmission timer.");
  _requestId = query->messageId;
  _request = query;
  _localText = localText;
  _listenerId = listener->GetID();
  _deadline = Now() + static_cast<unsigned long long>(_timeout);
  NET_LOG(DBG, "Retransmission interval: %d, Timeout: %d", _interval, _timeout);
  return DNS_ERR_NONE;
}

void DnsClient::Uninit() {
  NET_LOG(DBG, "%s", "Uninit");
  _stream.Stop();
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  _timer = nullptr;
  if (!_socket.IsNull()) _socket->Close();
  _socket = nullptr;
}

IDnsEventListener* DnsClient::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<IDnsEventListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

void DnsClient::Fail(IDnsEventListener* listener, int error) {
  Uninit();
  if (listener) listener->OnError(static_cast<DnsErrorType>(error));
}

int DnsClient::OnTimer(IVTimer* timer) {
  if (!timer || _timer.IsNull() || timer != _timer.Get()) return 0;
  NET_LOG(INFO, "Timer expires");
  int32_t remaining = static_cast<int32_t>(static_cast<uint32_t>(_deadline) - static_cast<uint32_t>(Now()));
  IDnsEventListener* listener = Listener();
  if (!listener) NET_LOG(WARN, "IDnsEventListener was not set");
  if (remaining <= 0) {
    _stream.Stop();
    NextServer(listener, DNS_ERR_TIMEOUT);
    return 0;
  }
  // Over TCP the connection carries the query: nothing is sent again before the deadline.
  if (_interval < remaining && !_stream.Running()) {
    int result = SendDnsRequest(_request.Get());
    if (result != 0) Fail(listener, result);
    return 0;
  }
  if (!ArmTimer(remaining)) {
    NET_LOG(ERR, "Fail to set Timer!");
    Fail(listener, DNS_ERR_INTERNAL);
  }
  NET_LOG(DBG, "Timeout interval: %d, Timeout: %d", remaining, _timeout);
  return 0;
}

int DnsClient::OnSocketEvent(IVSocket* socket, int event, int error) {
  NET_LOG(VERBOSE, "DnsClient::OnSocketEvent(%p, %d)", static_cast<void*>(socket), event);
  if (event == 1) OnReceive(socket, error);
  return 0;
}

void DnsClient::NextServer(IDnsEventListener* listener, int error) {
  if (_serverIndex + 1 >= static_cast<int>(_servers.Size())) {
    Fail(listener, error);
    return;
  }
  ++_serverIndex;
  int result = SendDnsRequest(_request.Get());
  if (result != 0) Fail(listener, result);
}

int DnsClient::QueryServerOf(const sockaddr_storage& sender) {
  VString text;
  unsigned short port = 0;
  if (!SenderOf(sender, text, port)) return -1;
  int index = FindDnsServer(text, port);
  return index <= _serverIndex ? index : -1;
}

void DnsClient::OnReceive(IVSocket* socket, int error) {
  NET_LOG(DBG, "Enter DnsClient::OnReceive(%p, %d)", static_cast<void*>(socket), error);
  if (_socket.IsNull() || socket != _socket.Get()) {
    NET_LOG(DBG, "Not my socket.");
    return;
  }
  IDnsEventListener* listener = Listener();
  if (error != 0 && error != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "Fail to receive!");
    Fail(listener, DNS_ERR_RECEIVE);
    return;
  }
  // Every datagram of the pass is judged on its own: a stray one ahead of the answer loses
  // nothing, and the first that answers the query is taken.
  unsigned char buffer[kReceiveBuffer];
  VRefPtr<DnsPacket> response;
  int decoded = 0;
  int index = -1;
  while (true) {
    sockaddr_storage from = {};
    // The socket takes exactly the address length of its family.
    int fromLength = _socket->GetInetVersion() == 6 ? static_cast<int>(sizeof(sockaddr_in6))
                                                   : static_cast<int>(sizeof(sockaddr_in));
    int received = 0;
    int result = _socket->ReceiveFrom(buffer, sizeof buffer, &received,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (result != 0) {
      NET_LOG(DBG, "ReceiveFrom result: %d", result);
      if (result == V_E_WOULDBLOCK) break;
      Fail(listener, DNS_ERR_RECEIVE);
      return;
    }
    // Once the query went over TCP, what still comes over UDP is late.
    if (!response.IsNull() || _stream.Running()) continue;
    index = QueryServerOf(from);
    if (index < 0 || !netutil::ReadAnswer(buffer, received, *_request.Get(), response, decoded)) {
      response = nullptr;
      NET_LOG(INFO, "Received Packet is not my response.");
    } else if (netutil::LateServerFailure(index, _serverIndex, decoded, *response.Get())) {
      response = nullptr;
      NET_LOG(INFO, "Late failure of server %d, which was given up on: passed over.", index);
    }
  }
  if (response.IsNull()) {
    NET_LOG(DBG, "Leave DnsClient::OnReceive(%p, %d)", static_cast<void*>(socket), error);
    return;
  }
  TakeAnswer(response.Get(), decoded, index);
}

void DnsClient::OnStreamMessage(const unsigned char* data, int length) {
  VRefPtr<DnsPacket> response;
  int decoded = 0;
  if (!netutil::ReadAnswer(data, length, *_request.Get(), response, decoded)) {
    NET_LOG(ERR, "The answer over TCP is not my response.");
    Fail(Listener(), DNS_ERR_RECEIVE);
    return;
  }
  TakeAnswer(response.Get(), decoded, -1);
}

void DnsClient::OnStreamFailed() {
  // Where the whole answer cannot be fetched, the truncated one is not passed off as it.
  NET_LOG(ERR, "The truncated answer cannot be read over TCP.");
  Fail(Listener(), DNS_ERR_RECEIVE);
}

void DnsClient::TakeAnswer(DnsPacket* response, int decoded, int index) {
  IDnsEventListener* listener = Listener();
  if (index >= 0 && netutil::Truncated(*response)) {
    // RFC 7766 5: the question is asked again over TCP, of the server that truncated.
    if (!_stream.Start(_localText, _servers[static_cast<uint32_t>(index)].Get(), _request.Get())) {
      OnStreamFailed();
    } else {
      NET_LOG(INFO, "Truncated answer: the query goes over TCP.");
    }
    return;
  }
  if (decoded == DNS_ERR_SERVER && netutil::AskNextServer(*response)) {
    NET_LOG(INFO, "The server cannot answer: the next one is asked.");
    NextServer(listener, DNS_ERR_SERVER);
    return;
  }
  if (decoded != 0) {
    NET_LOG(ERR, "Fail to decode received packet!");
    Fail(listener, decoded);
    return;
  }
  if (uint32_t dropped = netutil::KeepAnswersToTheQuestion(*response)) {
    NET_LOG(INFO, "%u answer record(s) of other names dropped.", dropped);
  }
  Vector<VRefPtr<IDnsResourceRecord> > keep;
  netutil::CacheableRecords(*response, keep);
  for (uint32_t i = 0; i < keep.Size(); ++i) _cache.AddEntry(keep[i].Get());
  // The response outlives the client's idle state: the listener may start the next query.
  VRefPtr<DnsPacket> hold(response);
  Uninit();
  if (listener) {
    NET_LOG(VERBOSE, "Before listner->OnReceiveResult()");
    listener->OnReceiveResult(static_cast<DnsType>(response->questionType), response->answers);
    NET_LOG(VERBOSE, "Leave listner->OnReceiveResult()");
  }
}
