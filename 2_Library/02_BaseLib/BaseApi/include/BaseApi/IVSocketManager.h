// Registry of every socket of the IMS side that holds a descriptor, and its readiness loop:
// one Walk is one zero-time-out select over them, events delivered at once to the sockets'
// listeners. Between walks a pump with nothing to do may Wait for the next readiness instead of
// walking again at once. The singleton of IBaseApi::GetSocketManager; only the pumping thread
// calls it.
#ifndef BASEAPI_IVSOCKETMANAGER_H
#define BASEAPI_IVSOCKETMANAGER_H

#include "BaseApi/IRef.h"
#include "BaseApi/Vector.h"

class IVSocketManager : public IRef {
 public:
  // Appends the descriptor of every registered socket, in registry order.
  virtual void GetAliveSockets(Vector<int>& sockets) const = 0;
  // 0 when opened (or already open), -1 on failure.
  virtual int Open() = 0;
  // Closes every socket (last attached first) and empties the registry; inside a walk the
  // closing waits for the end of the pass. 0, or -1 when the manager is gone.
  virtual int Close() = 0;
  // One pass. False when not open or select failed. count (when not null) receives the number
  // of read and write deliveries, but only when select reported readiness.
  virtual bool Walk(int* count) = 0;
  // Blocks until a registered socket is ready for what its mask asks, or timeoutMs passes;
  // delivers nothing (the next Walk does). 1 ready, 0 time-out (with epoll also a signal that
  // interrupts the wait), -1 when not open or the kernel failed.
  virtual int Wait(int timeoutMs) = 0;
  // True between a successful Open and the next Close.
  virtual bool IsOpened() const = 0;
};

#endif
