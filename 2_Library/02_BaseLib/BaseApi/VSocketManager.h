// The socket manager behind IBaseApi::GetSocketManager: the registry of attached sockets in
// order of attachment, and the walk. Sockets attach and detach themselves; a detach or a
// Close of the manager inside a walk is only marked and done at the end of the pass. Where
// epoll is there the registered descriptors are kept in an epoll set, so a walk asks the kernel
// once whatever the number of sockets; elsewhere each walk builds its select sets.
#ifndef BASEAPI_VSOCKETMANAGER_H
#define BASEAPI_VSOCKETMANAGER_H

#include <sys/select.h>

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
    unsigned watched;          // the events the epoll set holds for it; 0: not in the set
  };

  VSocketManager();
  ~VSocketManager() override;
  VSocketManager(const VSocketManager&) = delete;
  VSocketManager& operator=(const VSocketManager&) = delete;

  void GetAliveSockets(Vector<int>& sockets) const override;
  int Open() override;
  int Close() override;
  bool Walk(int* count) override;
  int Wait(int timeoutMs) override;
  bool IsOpened() const override { return _isAlive && _opened; }

  // False for a null socket, before Open, for a descriptor already attached, for one the
  // select sets cannot hold, and when the registry cannot grow.
  bool Attach(int fd, IVSocket* socket);
  bool Detach(int fd);
  // Index of the first entry with this descriptor, alive or not; -1 when none.
  int FindIndex(int fd) const;

 private:
  // Fills _ready for every alive descriptor: the ready kinds (kRead, kWrite, kExcept) and the
  // number of kinds set, or -1 when the kernel failed.
  int Poll(uint32_t n);
  int PollSelect(uint32_t n, int timeoutMs);
  int PollEpoll(uint32_t n);
  // Brings the epoll set in line with the sockets' masks; false when a descriptor cannot join
  // it (select must answer then).
  bool SyncEpoll(uint32_t n);
  void Unwatch(int fd);

  Vector<_Socket> _sockets;
  unsigned char _ready[FD_SETSIZE];
  int _epoll;
  bool _walking;
  bool _closeRequested;
  bool _opened;
  bool _isAlive;
};

#endif
