// The socket behind IVSocket, over the platform's QH_Net* functions. The socket manager's walk
// hands it readiness through ProcessEvent; Accept hands a new descriptor to ProcessAccept.
#ifndef BASEAPI_VSOCKET_H
#define BASEAPI_VSOCKET_H

#include <stdint.h>

#include "BaseApi/IVSocket.h"

class VSocket : public IVSocket {
 public:
  VSocket();
  ~VSocket() override;
  VSocket(const VSocket&) = delete;
  VSocket& operator=(const VSocket&) = delete;

  int GetState() const override { return _state; }
  bool IsSecure() const override { return false; }
  int GetInetVersion() const override { return _inetVersion; }
  int GetSocket() const override { return _fd; }
  int Socket(int family, int type, int protocol, long eventMask) override;
  int Bind(const sockaddr* sa, int sa_len) override;
  int Connect(const sockaddr* sa, int sa_len) override;
  int Listen(int backlog) override;
  int Accept(IVSocket* socket, sockaddr* sa, int* sa_len) override;
  int Send(const void* data, int data_len, int* sent_len) override;
  int Receive(void* buffer, int buffer_len, int* received_len) override;
  int ShutDown(int how) override;
  int SendTo(const void* data, int data_len, int* sent_len, const sockaddr* sa,
             int sa_len) override;
  int ReceiveFrom(void* buffer, int buffer_len, int* received_len, sockaddr* sa,
                  int* sa_len) override;
  int Close() override;
  int GetSockName(sockaddr* sa, int* sa_len) const override;
  int GetPeerName(sockaddr* sa, int* sa_len) const override;
  long GetEventMask() const override { return _eventMask; }
  void SetEventMask(long mask) override { _eventMask = mask; }
  void SetListener(IVSocketListener* listener) override;

  // A readiness report of the walk: 1 readable, 2 writable, 3 exceptional; -1 passes an error.
  void ProcessEvent(int event, int error);
  // Adopts an accepted descriptor: connected TCP, mask 27, registered with the manager.
  bool ProcessAccept(int fd, int inetVersion);
  // Filters by the mask and calls the listener found by its identifier.
  void FireSocketEvent(int event, int error);

 private:
  // Address length every address-taking operation expects: 16 (IPv4) or 28 (IPv6).
  int AddressLength() const;

  int _state;
  int _inetVersion;
  bool _isTcp;
  int _fd;
  long _eventMask;
  uint64_t _listener;
};

#endif
