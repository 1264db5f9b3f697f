#include "DnsStreamExchange.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "NetUtilCommon.h"
#include "QH_Types.h"

namespace {

// A DNS message over TCP is at most 65535 bytes and its two length bytes.
const size_t kMaxMessage = 65535;

}  // namespace

bool DnsStreamExchange::Start(const VString& localAddress, IVSockAddr* server, DnsPacket* query) {
  Stop();
  sockaddr* to = nullptr;
  int toLength = 0;
  VRefPtr<IVStream> encoded;
  if (!server || !query || !server->GetSockAddr(&to, &toLength) || !to ||
      !IBaseApi::GetBaseFactory()->CreateStream(&encoded) || encoded.IsNull() || query->Encode(encoded.Get()) != 0) {
    return false;
  }
  int length = static_cast<int>(encoded->GetDataSize());
  const unsigned char* bytes = encoded->GetBasePtr();
  if (length <= 0 || static_cast<size_t>(length) > kMaxMessage) return false;
  VRefPtr<IVSocket> socket;
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&socket) || socket.IsNull()) return false;
  int family = server->GetInetVersion() == 6 ? AF_INET6 : AF_INET;
  if (socket->Socket(family, SOCK_STREAM, 0, V_SOCKET_MASK_ALL) != 0) return false;
  VRefPtr<IVSockAddr> local = netutil::MakeAddress(localAddress, 0);
  sockaddr* from = nullptr;
  int fromLength = 0;
  if (local.IsNull() || !local->GetSockAddr(&from, &fromLength) || !from || socket->Bind(from, fromLength) != 0) {
    socket->Close();
    return false;
  }
  IVSocketListener* self = this;
  socket->SetListener(self);
  int result = socket->Connect(to, toLength);
  if (result != 0 && result != V_E_WOULDBLOCK) {
    NET_LOG(ERR, "DNS over TCP: connect fails (%d)", result);
    socket->Close();
    return false;
  }
  _socket = socket;
  _server = server;
  _out.assign(2, 0);
  _out[0] = static_cast<unsigned char>(length >> 8);
  _out[1] = static_cast<unsigned char>(length);
  _out.insert(_out.end(), bytes, bytes + length);
  _in.clear();
  // A connection made at once has no connect event to wait for.
  if (result == 0 && _socket->GetState() == V_SOCKET_CONNECTED) Flush();
  return true;
}

void DnsStreamExchange::Stop() {
  if (!_socket.IsNull()) _socket->Close();
  _socket = nullptr;
  _server = nullptr;
  _out.clear();
  _in.clear();
}

void DnsStreamExchange::Failed() {
  Stop();
  _owner->OnStreamFailed();
}

void DnsStreamExchange::Flush() {
  while (!_out.empty()) {
    int sent = 0;
    int result = _socket->Send(_out.data(), static_cast<int>(_out.size()), &sent);
    if (result == V_E_WOULDBLOCK) return;  // the write event goes on
    if (result != 0 || sent <= 0) {
      NET_LOG(ERR, "DNS over TCP: send fails (%d)", result);
      Failed();
      return;
    }
    _out.erase(_out.begin(), _out.begin() + sent);
  }
}

void DnsStreamExchange::Read() {
  unsigned char buffer[4096];
  while (true) {
    int received = 0;
    int result = _socket->Receive(buffer, sizeof buffer, &received);
    if (result == V_E_WOULDBLOCK) return;
    if (result != 0 || received <= 0) {
      NET_LOG(ERR, "DNS over TCP: the connection ends before the answer (%d)", result);
      Failed();
      return;
    }
    _in.insert(_in.end(), buffer, buffer + received);
    if (_in.size() < 2) continue;
    size_t need = (static_cast<size_t>(_in[0]) << 8 | _in[1]) + 2;
    if (_in.size() < need) continue;
    std::vector<unsigned char> message(_in.begin() + 2, _in.begin() + static_cast<long>(need));
    Stop();
    _owner->OnStreamMessage(message.data(), static_cast<int>(message.size()));
    return;
  }
}

int DnsStreamExchange::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (_socket.IsNull() || socket != _socket.Get()) return 0;
  // The socket may go with the exchange's end while its event runs.
  VRefPtr<IVSocket> hold(_socket);
  switch (event) {
    case V_SOCKET_EVENT_CONNECT:
    case V_SOCKET_EVENT_WRITE:
      if (error != 0) {
        Failed();
      } else {
        Flush();
      }
      break;
    case V_SOCKET_EVENT_READ:
      Read();
      break;
    case V_SOCKET_EVENT_CLOSE:
    case V_SOCKET_EVENT_ERROR:
      NET_LOG(ERR, "DNS over TCP: connection fails (%d, %d)", event, error);
      Failed();
      break;
    default:
      break;
  }
  return 0;
}
