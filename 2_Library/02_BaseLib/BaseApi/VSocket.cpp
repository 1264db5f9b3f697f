/*
 * Wraps one descriptor in a small state machine: operations check _fd, the transport and _state
 * before calling the matching QH_Net* function, and a refused call leaves the state as it was.
 * Socket, or Accept on a listening socket, supplies the descriptor and attaches the object to
 * VSocketManager, which then holds a reference to it. The manager's walk drives ProcessEvent,
 * which turns readiness into events and passes them to the listener through FireSocketEvent. A
 * client calls Socket, perhaps Bind, then Connect; a server calls Socket, Bind, Listen and Accept.
 * Close ends the registration, while the descriptor itself lasts until the destructor.
 */
#include "VSocket.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VLog.h"
#include "QH_Net.h"
#include "QH_Types.h"
#include "VSocketManager.h"

namespace {

#define SOCK_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1u, __VA_ARGS__)
#define SOCK_CHECK_PTR(p) V_CHECK_PARAM_NAMED((p) != nullptr, p, "BaseApi", 1u, -1)
#define SOCK_CHECK_LEN(cond, value) V_CHECK_PARAM(cond, "BaseApi", 1u, value, -1)

// Attach and Detach are reached through the concrete class, so the unchecked cast relies on the
// factory's manager being a VSocketManager.
VSocketManager* Manager() {
  return static_cast<VSocketManager*>(IBaseApi::GetBaseFactory()->GetSocketManager());
}

const void* Self(const VSocket* s) { return static_cast<const void*>(s); }

}  // namespace

VSocket::VSocket()
    : _state(V_SOCKET_CLOSED),
      _inetVersion(-1),
      _isTcp(false),
      _fd(-1),
      _eventMask(0),
      _listener(0) {}

// The descriptor is released here and not in Close, so its number cannot go to a new socket while
// a manager entry still holds this object. If Close has already run, the call below returns at
// once.
VSocket::~VSocket() {
  Close();
  int ret = 0;
  if (_fd != -1) {
    ret = QH_NetCloseSocket(_fd);
    if (ret != 0) {
      SOCK_LOG(ERR, "%p, %s. QH_NetCloseSocket failed. socket = %d, ret = %d", Self(this),
               "~VSocket", _fd, ret);
    }
  }
  SOCK_LOG(VERBOSE, "%p, %s, socket = %d, ret = %d", Self(this), "~VSocket", _fd, ret);
}

// Gives 0 while no family is known; callers ask only after their _fd check, when Socket or
// ProcessAccept has set the version.
int VSocket::AddressLength() const {
  if (_inetVersion == 4) return static_cast<int>(sizeof(sockaddr_in));
  if (_inetVersion == 6) return static_cast<int>(sizeof(sockaddr_in6));
  return 0;
}

int VSocket::Socket(int family, int type, int protocol, long eventMask) {
  // Close leaves _fd set, so a closed object cannot be opened again. A failed Socket call leaves
  // _fd at -1 and may be repeated.
  if (_fd != -1) {
    SOCK_LOG(ERR, "%p, socket is already created", Self(this));
    return -1;
  }
  int version;
  if (family == AF_INET) {
    version = 4;
  } else if (family == AF_INET6) {
    version = 6;
  } else {
    SOCK_LOG(ERR, "%p, invalid address family", Self(this));
    return -1;
  }
  int fd = -1;
  int ret = QH_NetSocket(family, type, protocol, &fd);
  if (ret != 0) {
    SOCK_LOG(ERR, "%p, QH_NetSocket fail (%d)", Self(this), ret);
    return ret;
  }
  _fd = fd;
  _isTcp = type == SOCK_STREAM;
  _state = V_SOCKET_CREATED;
  // Stored before Attach, which reads the mask to choose the events for the epoll set; set later,
  // the entry would start with the old mask's events.
  _eventMask = eventMask;
  _inetVersion = version;
  // Attach refuses, for example, when the manager is not open or the descriptor is FD_SETSIZE or
  // higher. Unregistered, the socket would never get an event, so the descriptor is given back at
  // once.
  if (!Manager()->Attach(_fd, this)) {
    SOCK_LOG(ERR, "%p, Attach fail", Self(this));
    QH_NetCloseSocket(_fd);
    _fd = -1;
    _state = V_SOCKET_CLOSED;
    return -1;
  }
  return 0;
}

int VSocket::Bind(const sockaddr* sa, int sa_len) {
  SOCK_CHECK_PTR(sa);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  // After Close _fd is still set, so a closed socket fails here with -1, not with V_E_NOSOCKET.
  if (_state != V_SOCKET_CREATED) {
    SOCK_LOG(ERR, "%p, invalid status to bind (%d)", Self(this), _state);
    return -1;
  }
  int ret = QH_NetBind(_fd, sa, sa_len);
  if (ret == 0) _state = V_SOCKET_BOUND;
  return ret;
}

int VSocket::Connect(const sockaddr* sa, int sa_len) {
  SOCK_CHECK_PTR(sa);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (!_isTcp) {
    SOCK_LOG(ERR, "%p, UDP socket cannot connect", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_CREATED && _state != V_SOCKET_BOUND) {
    SOCK_LOG(ERR, "%p, invalid status to connect (%d)", Self(this), _state);
    return -1;
  }
  int ret = QH_NetSockConnect(_fd, sa, sa_len);
  // Even a connect that succeeds at once only reaches CONNECTING. ProcessEvent makes it CONNECTED
  // on the first writable report, and Send and Receive refuse until then. The walk passes that
  // report on only if the mask holds the write or the connect bit.
  if (ret == 0 || ret == V_E_WOULDBLOCK) _state = V_SOCKET_CONNECTING;
  return ret;
}

int VSocket::Listen(int backlog) {
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (!_isTcp) {
    SOCK_LOG(ERR, "%p, UDP socket cannot listen", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_BOUND) {
    SOCK_LOG(ERR, "%p, invalid status to listen (%d)", Self(this), _state);
    return -1;
  }
  int ret = QH_NetListen(_fd, backlog);
  // From here on ProcessEvent reports readable as an accept event.
  if (ret == 0) _state = V_SOCKET_LISTENING;
  return ret;
}

// Takes one pending connection and hands it to the given socket, which must be closed. Both sa and
// sa_len may be null; if sa is given, it needs room for the full address of the listener's family
// even without sa_len.
int VSocket::Accept(IVSocket* socket, sockaddr* sa, int* sa_len) {
  SOCK_CHECK_PTR(socket);
  if (socket->GetState() != V_SOCKET_CLOSED) {
    SOCK_LOG(ERR, "%p, socket must be in closed state", Self(this));
    return -1;
  }
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (!_isTcp) {
    SOCK_LOG(ERR, "%p, UDP socket cannot accept", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_LISTENING) {
    SOCK_LOG(ERR, "%p, invalid status to accept (%d)", Self(this), _state);
    return -1;
  }
  int expected = AddressLength();
  if (sa_len && *sa_len != expected) {
    SOCK_LOG(ERR, "%p, sa_len is not match", Self(this));
    return -1;
  }
  sockaddr_storage peer;
  memset(&peer, 0, sizeof peer);
  peer.ss_family = _inetVersion == 6 ? AF_INET6 : AF_INET;
  int length = expected;
  int newFd = -1;
  int ret = QH_NetAccept(_fd, reinterpret_cast<sockaddr*>(&peer), &length, &newFd);
  if (ret != 0) {
    SOCK_LOG(ERR, "%p, QH_NetAccept fail", Self(this));
    return ret;
  }
  // The system reports the full address length even when it had to cut the address short.
  if (length > expected) length = expected;
  // Copied from a local buffer, at most the expected length: an IPv4 listener writes no more than
  // 16 bytes to sa. The address is already filled in if the adoption below fails.
  if (sa) memcpy(sa, &peer, static_cast<size_t>(length));
  if (sa_len) *sa_len = length;
  // Only our own sockets can adopt a descriptor; any other kind gets nothing, and the
  // connection is closed here rather than leaked.
  VSocket* adopter = dynamic_cast<VSocket*>(socket);
  if (!adopter || !adopter->ProcessAccept(newFd, _inetVersion)) {
    // An adopter that fails has closed the descriptor itself, so closing it here too could hit a
    // number already reused.
    if (!adopter) QH_NetCloseSocket(newFd);
    SOCK_LOG(ERR, "%p, ProcessAccept fail", Self(this));
    return -1;
  }
  return 0;
}

// Takes ownership of fd: on an Attach failure it is closed here and the object returns to the
// closed state. The fields are set before Attach because the manager reads the event mask there.
bool VSocket::ProcessAccept(int fd, int inetVersion) {
  if (fd == -1) {
    SOCK_LOG(ERR, "%p, invalid fd", Self(this));
    return false;
  }
  _fd = fd;
  _state = V_SOCKET_CONNECTED;
  _inetVersion = inetVersion;
  _isTcp = true;
  SetEventMask(V_SOCKET_MASK_ALL);
  if (!Manager()->Attach(_fd, this)) {
    SOCK_LOG(ERR, "%p, Attach fail", Self(this));
    QH_NetCloseSocket(_fd);
    _fd = -1;
    _state = V_SOCKET_CLOSED;
    return false;
  }
  return true;
}

int VSocket::Send(const void* data, int data_len, int* sent_len) {
  SOCK_CHECK_PTR(data);
  SOCK_CHECK_PTR(sent_len);
  SOCK_CHECK_LEN(data_len > 0, data_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (!_isTcp) {
    SOCK_LOG(ERR, "%p, UDP socket cannot send", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_CONNECTED) {
    SOCK_LOG(ERR, "%p, invalid status to send (%d)", Self(this), _state);
    return -1;
  }
  int len = data_len;
  int ret = QH_NetSend(_fd, data, &len);
  // The caller's count is written only on success; after an error it keeps its old value.
  if (ret == 0) *sent_len = len;
  return ret;
}

int VSocket::Receive(void* buffer, int buffer_len, int* received_len) {
  SOCK_CHECK_PTR(buffer);
  SOCK_CHECK_PTR(received_len);
  SOCK_CHECK_LEN(buffer_len > 0, buffer_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (!_isTcp) {
    SOCK_LOG(ERR, "%p, UDP socket cannot receive", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_CONNECTED) {
    SOCK_LOG(ERR, "%p, invalid status to receive (%d)", Self(this), _state);
    return -1;
  }
  int len = buffer_len;
  int ret = QH_NetRecv(_fd, buffer, &len);
  if (ret == 0) *received_len = len;
  return ret;
}

int VSocket::ShutDown(int how) {
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  int ret = QH_NetShutDown(_fd, how);
  // Whichever direction is shut down, the state leaves CONNECTED, so both Send and Receive refuse
  // from then on.
  if (ret == 0) _state = V_SOCKET_SHUTDOWN;
  return ret;
}

int VSocket::SendTo(const void* data, int data_len, int* sent_len, const sockaddr* sa,
                    int sa_len) {
  SOCK_CHECK_PTR(data);
  SOCK_CHECK_PTR(sent_len);
  SOCK_CHECK_PTR(sa);
  SOCK_CHECK_LEN(data_len > 0, data_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (_isTcp) {
    SOCK_LOG(ERR, "%p, TCP socket cannot sendto", Self(this));
    return -1;
  }
  // A datagram socket may send without a Bind, so CREATED is enough.
  if (_state != V_SOCKET_CREATED && _state != V_SOCKET_BOUND) {
    SOCK_LOG(ERR, "%p, invalid status to sendto (%d)", Self(this), _state);
    return -1;
  }
  // The length must fit the socket's own family: a 28-byte IPv6 address on an IPv4 socket is
  // refused before the system sees it.
  if (sa_len != AddressLength()) {
    SOCK_LOG(ERR, "%p, sa_len is not match", Self(this));
    return -1;
  }
  SOCK_LOG(VERBOSE, "%p,VSocket::SendTo, data_len = %d", Self(this), data_len);
  int len = data_len;
  int ret = QH_NetSendTo(_fd, data, &len, sa, sa_len);
  if (ret == 0) *sent_len = len;
  return ret;
}

int VSocket::ReceiveFrom(void* buffer, int buffer_len, int* received_len, sockaddr* sa,
                         int* sa_len) {
  SOCK_CHECK_PTR(buffer);
  SOCK_CHECK_PTR(received_len);
  SOCK_CHECK_PTR(sa);
  SOCK_CHECK_PTR(sa_len);
  SOCK_CHECK_LEN(buffer_len > 0, buffer_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (_isTcp) {
    SOCK_LOG(ERR, "%p, TCP socket cannot recvfrom", Self(this));
    return -1;
  }
  if (_state != V_SOCKET_CREATED && _state != V_SOCKET_BOUND) {
    SOCK_LOG(ERR, "%p, invalid status to recvfrom (%d)", Self(this), _state);
    return -1;
  }
  if (*sa_len != AddressLength()) {
    SOCK_LOG(ERR, "%p, sa_len is not match", Self(this));
    return -1;
  }
  int len = buffer_len;
  // A copy, so a failed call leaves the caller's *sa_len unchanged.
  int fromLen = *sa_len;
  int ret = QH_NetRecvFrom(_fd, buffer, &len, sa, &fromLen);
  if (ret == 0) {
    *received_len = len;
    *sa_len = fromLen;
  }
  return ret;
}

int VSocket::Close() {
  SOCK_LOG(VERBOSE, "%p, %s. socket=%d", Self(this), "Close", _fd);
  if (_fd == -1) {
    SOCK_LOG(DBG, "%p, socket is invalid", Self(this));
    return 0;
  }
  // Reached on a repeated Close, since _fd stays set; the socket is detached only once.
  if (_state == V_SOCKET_CLOSED) return 0;
  // Marked first: the registry's reference may be the last one, and nothing here may touch
  // the object after the detach.
  _state = V_SOCKET_CLOSED;
  // During a walk Detach only marks the entry, and the reference goes when the pass ends;
  // otherwise it goes before Detach returns.
  Manager()->Detach(_fd);
  return 0;
}

int VSocket::GetSockName(sockaddr* sa, int* sa_len) const {
  SOCK_CHECK_PTR(sa);
  SOCK_CHECK_PTR(sa_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  // The descriptor may still be open after Close, so the state has to be checked as well.
  if (_state == V_SOCKET_CLOSED) {
    SOCK_LOG(ERR, "%p, socket is closed", Self(this));
    return -1;
  }
  if (*sa_len != AddressLength()) {
    SOCK_LOG(ERR, "%p, sa_len is not match", Self(this));
    return -1;
  }
  // UDP sockets ask the system too, so a port the system chose is seen.
  return QH_NetGetSockName(_fd, sa, sa_len);
}

int VSocket::GetPeerName(sockaddr* sa, int* sa_len) const {
  SOCK_CHECK_PTR(sa);
  SOCK_CHECK_PTR(sa_len);
  if (_fd == -1) {
    SOCK_LOG(ERR, "%p, socket is invalid", Self(this));
    return V_E_NOSOCKET;
  }
  if (_state == V_SOCKET_CLOSED) {
    SOCK_LOG(ERR, "%p, socket is closed", Self(this));
    return -1;
  }
  if (*sa_len != AddressLength()) {
    SOCK_LOG(ERR, "%p, sa_len is not match", Self(this));
    return -1;
  }
  if (!_isTcp) {
    SOCK_LOG(DBG, "%p, UDP socket does not support getpeername", Self(this));
    return -1;
  }
  return QH_NetGetPeerName(_fd, sa, sa_len);
}

void VSocket::SetListener(IVSocketListener* listener) {
  // Keeps the identifier, not the pointer, so each event looks the listener up afresh. Null stores
  // 0, which means no listener.
  _listener = listener ? listener->GetID() : 0;
  SOCK_LOG(VERBOSE, "%p, SetListener _listener = (%p)", Self(this),
           static_cast<const void*>(listener));
}

void VSocket::ProcessEvent(int event, int error) {
  switch (event) {
    case 1:
      FireSocketEvent(_isTcp && _state == V_SOCKET_LISTENING ? V_SOCKET_EVENT_ACCEPT
                                                             : V_SOCKET_EVENT_READ,
                      0);
      break;
    case 2:
      // The state changes before the event fires, so the listener can call Send from its callback.
      // With a mask of write only, this first report still connects the socket but fires nothing;
      // write events start with the next report.
      if (_isTcp && _state == V_SOCKET_CONNECTING) {
        _state = V_SOCKET_CONNECTED;
        FireSocketEvent(V_SOCKET_EVENT_CONNECT, 0);
      } else {
        FireSocketEvent(V_SOCKET_EVENT_WRITE, 0);
      }
      break;
    case 3:
      // Only reports the condition: the state stays as it is and the socket stays attached until
      // Close is called.
      FireSocketEvent(V_SOCKET_EVENT_CLOSE, -1);
      break;
    case -1:
      FireSocketEvent(V_SOCKET_EVENT_ERROR, error);
      break;
    default:
      SOCK_LOG(DBG, "%p, unknown event (%d)", Self(this), event);
      break;
  }
}

void VSocket::FireSocketEvent(int event, int error) {
  if (_listener == 0) {
    SOCK_LOG(WARN, "%p, socket listener is not set", Self(this));
    return;
  }
  long bit = 0;
  switch (event) {
    case V_SOCKET_EVENT_READ:
      bit = V_SOCKET_MASK_READ;
      break;
    case V_SOCKET_EVENT_WRITE:
      bit = V_SOCKET_MASK_WRITE;
      break;
    case V_SOCKET_EVENT_ACCEPT:
      bit = V_SOCKET_MASK_ACCEPT;
      break;
    case V_SOCKET_EVENT_CONNECT:
      bit = V_SOCKET_MASK_CONNECT;
      break;
    default:
      break;  // close, error and anything else always pass
  }
  // The walk tests read and accept as one group, and write and connect as another; this test
  // separates them. A listening socket whose mask has read but not accept gets no event.
  if (bit != 0 && (_eventMask & bit) == 0) return;
  VListener* found = IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listener);
  if (!found) {
    SOCK_LOG(WARN, "%p, socket listener is NULL", Self(this));
    return;
  }
  // The listener may close this socket inside the callback, because the walk's entry holds a
  // reference until the pass ends.
  static_cast<IVSocketListener*>(found)->OnSocketEvent(this, event, error);
}
