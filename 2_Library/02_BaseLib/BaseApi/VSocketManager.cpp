#include "VSocketManager.h"

#include <sys/select.h>
#include <sys/time.h>

#include "BaseApi/VLog.h"
#include "QH_Net.h"
#include "VSocket.h"

namespace {

#define MGR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1u, __VA_ARGS__)

bool HasRead(long mask) { return (mask & (V_SOCKET_MASK_READ | V_SOCKET_MASK_ACCEPT)) != 0; }
bool HasWrite(long mask) { return (mask & (V_SOCKET_MASK_WRITE | V_SOCKET_MASK_CONNECT)) != 0; }

VSocket* Impl(IVSocket* socket) { return static_cast<VSocket*>(socket); }

}  // namespace

VSocketManager::VSocketManager()
    : _walking(false), _closeRequested(false), _opened(false), _isAlive(true) {
  MGR_LOG(DBG, "VSocketManager::VSocketManager()");
}

VSocketManager::~VSocketManager() {
  MGR_LOG(DBG, "VSocketManager::~VSocketManager()");
  Close();
  _isAlive = false;
}

void VSocketManager::GetAliveSockets(Vector<int>& sockets) const {
  if (!_isAlive) return;
  for (uint32_t i = 0; i < _sockets.Size(); ++i) sockets.PushBack(_sockets[i].fd);
}

int VSocketManager::Open() {
  if (!_isAlive) {
    MGR_LOG(ERR, "_isAlive is FALSE!");
    return -1;
  }
  if (_opened) {
    MGR_LOG(DBG, "Already opened.");
    return 0;
  }
  if (QH_NetConnect() != 0) {
    MGR_LOG(ERR, "QH_NetConnect fail");
    return -1;
  }
  _walking = false;
  _closeRequested = false;
  _opened = true;
  return 0;
}

int VSocketManager::Close() {
  if (!_isAlive) {
    MGR_LOG(ERR, "_isAlive is FALSE!");
    return -1;
  }
  if (!_opened) {
    MGR_LOG(DBG, "SocketManager has not opened.");
    return 0;
  }
  if (_walking) {
    MGR_LOG(DBG, "socket manager closes while on walking");
    _closeRequested = true;
    return 0;
  }
  // Last attached first; each socket's Close detaches it, which removes its entry.
  for (uint32_t i = _sockets.Size(); i > 0; --i) {
    if (i > _sockets.Size()) continue;  // a socket's Close took more than its own entry
    VRefPtr<IVSocket> hold = _sockets[i - 1].socket;
    if (hold) hold->Close();
  }
  _sockets.Clear();
  _opened = false;
  MGR_LOG(INFO, "Socket manager closed");
  return 0;
}

bool VSocketManager::Attach(int fd, IVSocket* socket) {
  if (!socket) {
    V_LOG_BAD_PARAM_RET("BaseApi", 1, 1u, "pSocket", false);
    return false;
  }
  if (!_isAlive) return false;
  if (!_opened) {
    MGR_LOG(ERR, "socket manger is not opened");
    return false;
  }
  // FD_SET on a descriptor outside the sets would write past them.
  if (fd < 0 || fd >= FD_SETSIZE) {
    MGR_LOG(ERR, "socket (%d) cannot be watched, select holds descriptors below %d", fd,
            FD_SETSIZE);
    return false;
  }
  int at = FindIndex(fd);
  if (at >= 0 && _sockets[static_cast<uint32_t>(at)].alive) {
    MGR_LOG(ERR, "socket is already attached(%d)", fd);
    return false;
  }
  _Socket entry{fd, VRefPtr<IVSocket>(socket), true};
  if (!_sockets.PushBack(entry)) {
    MGR_LOG(ERR, "socket (%d) add failed", fd);
    return false;
  }
  MGR_LOG(VERBOSE, "socket (%d) added", fd);
  return true;
}

bool VSocketManager::Detach(int fd) {
  if (!_isAlive) return false;
  int at = FindIndex(fd);
  if (at < 0) {
    MGR_LOG(ERR, "socket (%d) is not attached", fd);
    return false;
  }
  uint32_t index = static_cast<uint32_t>(at);
  _sockets[index].alive = false;
  if (_walking) {
    MGR_LOG(VERBOSE, "socket (%d) closed while on walking", fd);
    return true;
  }
  // The registry's reference goes only once the vector is whole again.
  VRefPtr<IVSocket> drop = _sockets[index].socket;
  if (_sockets.RemoveAt(index)) {
    MGR_LOG(VERBOSE, "%s. socket (%d) removed", "Detach", fd);
  } else {
    MGR_LOG(ERR, "%s. socket (%d) remove failed", "Detach", fd);
  }
  return true;
}

int VSocketManager::FindIndex(int fd) const {
  if (!_isAlive) return -1;
  for (uint32_t i = 0; i < _sockets.Size(); ++i) {
    if (_sockets[i].fd == fd) return static_cast<int>(i);
  }
  return -1;
}

bool VSocketManager::Walk(int* count) {
  if (!_isAlive) return false;
  if (!_opened) {
    MGR_LOG(ERR, "socket manager is not opened");
    return false;
  }
  uint32_t n = _sockets.Size();
  if (n == 0) return true;

  fd_set readSet;
  fd_set writeSet;
  fd_set exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  timeval timeout{0, 0};
  int highest = -1;
  for (uint32_t i = 0; i < n; ++i) {
    const _Socket& entry = _sockets[i];
    if (!entry.alive) {
      MGR_LOG(ERR, "sock (%d) is not valid", entry.fd);
      continue;
    }
    long mask = entry.socket->GetEventMask();
    if (HasRead(mask)) FD_SET(entry.fd, &readSet);
    if (HasWrite(mask)) FD_SET(entry.fd, &writeSet);
    FD_SET(entry.fd, &exceptSet);
    if (entry.fd > highest) highest = entry.fd;
  }

  int ready = QH_NetSelect(highest + 1, &readSet, &writeSet, &exceptSet, &timeout);
  if (ready < 0) {
    MGR_LOG(ERR, "QH_NetSelect fail (%d)", ready);
    return false;
  }
  if (ready == 0) return true;

  _closeRequested = false;
  _walking = true;
  int seen = 0;
  int delivered = 0;
  // Listeners may attach (the vector may move) and detach (entries are only marked) while
  // we go: every step fetches its entry by index again and reads alive afresh.
  // The entry's own reference keeps its socket alive for the whole pass.
  for (uint32_t i = 0; i < n && seen <= ready; ++i) {
    int fd = _sockets[i].fd;
    VSocket* socket = Impl(_sockets[i].socket.Get());
    long mask = socket->GetEventMask();
    if (FD_ISSET(fd, &exceptSet)) {
      ++seen;
      if (_sockets[i].alive) socket->ProcessEvent(3, 0);
    }
    if (FD_ISSET(fd, &readSet)) {
      ++seen;
      if (_sockets[i].alive && HasRead(mask)) {
        ++delivered;
        socket->ProcessEvent(1, 0);
      }
    }
    if (FD_ISSET(fd, &writeSet)) {
      ++seen;
      if (_sockets[i].alive && HasWrite(mask)) {
        ++delivered;
        socket->ProcessEvent(2, 0);
      }
    }
  }
  if (count) *count = delivered;
  _walking = false;

  if (_closeRequested) {
    Close();
    _closeRequested = false;
    return true;
  }
  // Entries appended during the pass lie beyond the first n and wait for the next walk.
  uint32_t i = 0;
  while (i < n && i < _sockets.Size()) {
    if (_sockets[i].alive) {
      ++i;
      continue;
    }
    int fd = _sockets[i].fd;
    VRefPtr<IVSocket> drop = _sockets[i].socket;  // released once the vector is whole again
    if (_sockets.RemoveAt(i)) {
      MGR_LOG(DBG, "%s socket (%d) removed", "Walk", fd);
      --n;
    } else {
      MGR_LOG(ERR, "%s socket (%d) remove failed", "Walk", fd);
      ++i;
    }
  }
  return true;
}
