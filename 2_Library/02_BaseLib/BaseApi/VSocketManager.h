// The socket manager behind IBaseApi::GetSocketManager: the registry of attached sockets in
// order of attachment, and the walk. Sockets attach and detach themselves; a detach or a
// Close of the manager inside a walk is only marked and done at the end of the pass.
#ifndef BASEAPI_VSOCKETMANAGER_H
#define BASEAPI_VSOCKETMANAGER_H

#include "BaseApi/IVSocket.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"

class VSocketManager : public IVSocketManager {
 public:
  struct _Socket {
    int fd;
    VRefPtr<IVSocket> socket;  // keeps the socket, and so its descriptor, until the entry goes
    bool alive;                // cleared by a detach during a walk
  };

  VSocketManager();
  ~VSocketManager() override;
  VSocketManager(const VSocketManager&) = delete;
  VSocketManager& operator=(const VSocketManager&) = delete;

  void GetAliveSockets(Vector<int>& sockets) const override;
  int Open() override;
  int Close() override;
  bool Walk(int* count) override;
  bool IsOpened() const override { return _isAlive && _opened; }

  // False for a null socket, before Open, for a descriptor already attached, for one the
  // select sets cannot hold, and when the registry cannot grow.
  bool Attach(int fd, IVSocket* socket);
  bool Detach(int fd);
  // Index of the first entry with this descriptor, alive or not; -1 when none.
  int FindIndex(int fd) const;

 private:
  Vector<_Socket> _sockets;
  bool _walking;
  bool _closeRequested;
  bool _opened;
  bool _isAlive;
};

#endif
