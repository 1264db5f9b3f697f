// One non-blocking socket of the IMS side (TCP or UDP, IPv4 or IPv6). It never waits: the
// socket manager's walk finds readiness and the socket hands it to its listener as an event.
// Made by IBaseApi::CreateSocket; the socket, its walk and its listener belong to the pump.
#ifndef BASEAPI_IVSOCKET_H
#define BASEAPI_IVSOCKET_H

#include <sys/socket.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"

class IVSocket;

// Socket events (the event argument of OnSocketEvent).
enum : int {
  V_SOCKET_EVENT_READ = 1,
  V_SOCKET_EVENT_WRITE = 2,
  V_SOCKET_EVENT_ACCEPT = 3,
  V_SOCKET_EVENT_CONNECT = 4,
  V_SOCKET_EVENT_CLOSE = 5,
  V_SOCKET_EVENT_ERROR = -1,
};

// Event mask bits: which events are delivered, and what the walk watches the descriptor for.
enum : long {
  V_SOCKET_MASK_READ = 0x01,
  V_SOCKET_MASK_WRITE = 0x02,
  V_SOCKET_MASK_ACCEPT = 0x08,
  V_SOCKET_MASK_CONNECT = 0x10,
  V_SOCKET_MASK_ALL = 0x1B,
};

// Socket states (GetState).
enum : int {
  V_SOCKET_CREATED = 0,
  V_SOCKET_BOUND = 1,
  V_SOCKET_LISTENING = 2,
  V_SOCKET_CONNECTING = 3,
  V_SOCKET_CONNECTED = 4,
  V_SOCKET_SHUTDOWN = 5,
  V_SOCKET_CLOSED = 6,
};

// Called inside the walk. socket is the one that raised the event; listeners holding several
// compare it with theirs. The listener may close, create or re-listen any socket from here.
class IVSocketListener : public VListener {
 public:
  // The result is not used.
  virtual int OnSocketEvent(IVSocket* socket, int event, int error) = 0;
};

// Results: 0 on success, -1 for a refused call (null pointer, bad length, wrong kind or state,
// address length not 16/28 as the version needs), -10 without a descriptor, otherwise the
// platform's V_E_* code unchanged (V_E_WOULDBLOCK: wait for the next read/write event).
class IVSocket : public IRef {
 public:
  virtual int GetState() const = 0;
  virtual bool IsSecure() const = 0;
  // -1 before Socket, then 4 or 6.
  virtual int GetInetVersion() const = 0;
  // The descriptor, -1 if none; options are set on it with QH_NetSetSockOpt.
  virtual int GetSocket() const = 0;
  // family 2 or 10, type 1 (stream) or 2 (datagram); registers with the socket manager.
  virtual int Socket(int family, int type, int protocol, long eventMask) = 0;
  virtual int Bind(const sockaddr* sa, int sa_len) = 0;
  // Returns the platform's result; the state is connecting also for V_E_WOULDBLOCK, and the
  // connect event follows at a later walk.
  virtual int Connect(const sockaddr* sa, int sa_len) = 0;
  virtual int Listen(int backlog) = 0;
  // socket: a new socket not yet created, which takes the connection; sa and sa_len may be null.
  virtual int Accept(IVSocket* socket, sockaddr* sa, int* sa_len) = 0;
  virtual int Send(const void* data, int data_len, int* sent_len) = 0;
  virtual int Receive(void* buffer, int buffer_len, int* received_len) = 0;
  virtual int ShutDown(int how) = 0;
  virtual int SendTo(const void* data, int data_len, int* sent_len, const sockaddr* sa,
                     int sa_len) = 0;
  virtual int ReceiveFrom(void* buffer, int buffer_len, int* received_len, sockaddr* sa,
                          int* sa_len) = 0;
  // Detaches from the walk and marks the socket closed; the descriptor is closed when the
  // object goes. A closed socket cannot be created again. Always 0.
  virtual int Close() = 0;
  virtual int GetSockName(sockaddr* sa, int* sa_len) const = 0;
  virtual int GetPeerName(sockaddr* sa, int* sa_len) const = 0;
  virtual long GetEventMask() const = 0;
  // Read by the walk at its next pass.
  virtual void SetEventMask(long mask) = 0;
  // Kept by identifier; null stops every delivery.
  virtual void SetListener(IVSocketListener* listener) = 0;
};

#endif
