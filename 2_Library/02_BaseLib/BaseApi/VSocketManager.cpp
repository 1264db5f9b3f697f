#include "VSocketManager.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/epoll.h>
#define QX_HAVE_EPOLL 1
#endif

#include "BaseApi/VLog.h"
#include "QH_Net.h"
#include "VSocket.h"

namespace {

#define MGR_LOG(call, ...) V_LOG(call, "BaseApi", 1, 1u, __VA_ARGS__)

bool HasRead(long mask) { return (mask & (V_SOCKET_MASK_READ | V_SOCKET_MASK_ACCEPT)) != 0; }
bool HasWrite(long mask) { return (mask & (V_SOCKET_MASK_WRITE | V_SOCKET_MASK_CONNECT)) != 0; }

VSocket* Impl(IVSocket* socket) { return static_cast<VSocket*>(socket); }

const unsigned char kRead = 1;
const unsigned char kWrite = 2;
const unsigned char kExcept = 4;

#if QX_HAVE_EPOLL
// What select would watch for this mask; the exceptional condition always.
unsigned EpollEvents(long mask) {
  return (HasRead(mask) ? static_cast<unsigned>(EPOLLIN) : 0u) | (HasWrite(mask) ? static_cast<unsigned>(EPOLLOUT) : 0u) |
         static_cast<unsigned>(EPOLLPRI);
}

// The kinds select reports for these events: an error or hang-up reads as readable, an error
// as writable too.
unsigned char KindsOf(unsigned events) {
  unsigned char k = 0;
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) k |= kRead;
  if (events & (EPOLLOUT | EPOLLERR)) k |= kWrite;
  if (events & EPOLLPRI) k |= kExcept;
  return k;
}
#endif

int KindCount(unsigned char k) { return ((k & kRead) ? 1 : 0) + ((k & kWrite) ? 1 : 0) + ((k & kExcept) ? 1 : 0); }

}  // namespace

VSocketManager::VSocketManager()
    : _epoll(-1), _walking(false), _closeRequested(false), _opened(false), _isAlive(true) {
  memset(_ready, 0, sizeof _ready);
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
#if QX_HAVE_EPOLL
  _epoll = epoll_create1(EPOLL_CLOEXEC);
  if (_epoll < 0) MGR_LOG(WARN, "epoll unavailable, walks use select");
#endif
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
  if (_epoll >= 0) close(_epoll);
  _epoll = -1;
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
  _Socket entry{fd, VRefPtr<IVSocket>(socket), true, 0};
#if QX_HAVE_EPOLL
  if (_epoll >= 0) {
    entry.watched = EpollEvents(socket->GetEventMask());
    epoll_event ev;
    memset(&ev, 0, sizeof ev);
    ev.events = entry.watched;
    ev.data.fd = fd;
    // A descriptor closed and reused may still be in the set under its old file. One the set
    // cannot hold (not open, not pollable) is still registered: the walks then use select,
    // which answers for it as it always did.
    if (epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &ev) != 0 && epoll_ctl(_epoll, EPOLL_CTL_MOD, fd, &ev) != 0) {
      entry.watched = 0;
    }
  }
#endif
  if (!_sockets.PushBack(entry)) {
    Unwatch(fd);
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
  // Now, not at the end of the pass: the descriptor may be reused by a socket attached meanwhile.
  Unwatch(fd);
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

  int ready = Poll(n);
  if (ready <= 0) {
    if (ready < 0) memset(_ready, 0, sizeof _ready);
    return ready == 0;
  }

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
    const unsigned char kinds = _ready[fd];
    if (kinds & kExcept) {
      ++seen;
      if (_sockets[i].alive) socket->ProcessEvent(3, 0);
    }
    if (kinds & kRead) {
      ++seen;
      if (_sockets[i].alive && HasRead(mask)) {
        ++delivered;
        socket->ProcessEvent(1, 0);
      }
    }
    if (kinds & kWrite) {
      ++seen;
      if (_sockets[i].alive && HasWrite(mask)) {
        ++delivered;
        socket->ProcessEvent(2, 0);
      }
    }
  }
  if (count) *count = delivered;
  _walking = false;
  for (uint32_t i = 0; i < n && i < _sockets.Size(); ++i) _ready[_sockets[i].fd] = 0;

  if (_closeRequested) {
    Close();
    _closeRequested = false;
    return true;
  }
  // Every closed entry goes now, those appended during the pass too (an accepted connection
  // whose handshake failed at once): the next walk may find nothing ready and stop before
  // it sweeps, and the entry holds the descriptor open.
  uint32_t i = 0;
  while (i < _sockets.Size()) {
    if (_sockets[i].alive) {
      ++i;
      continue;
    }
    int fd = _sockets[i].fd;
    VRefPtr<IVSocket> drop = _sockets[i].socket;  // released once the vector is whole again
    if (_sockets.RemoveAt(i)) {
      MGR_LOG(DBG, "%s socket (%d) removed", "Walk", fd);
    } else {
      MGR_LOG(ERR, "%s socket (%d) remove failed", "Walk", fd);
      ++i;
    }
  }
  return true;
}

void VSocketManager::Unwatch(int fd) {
#if QX_HAVE_EPOLL
  // Fails harmlessly for a descriptor already closed, which left the set by itself.
  if (_epoll >= 0) epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
#else
  (void)fd;
#endif
}

int VSocketManager::Wait(int timeoutMs) {
  if (!_isAlive) return -1;
  if (!_opened) {
    MGR_LOG(ERR, "socket manager is not opened");
    return -1;
  }
  if (timeoutMs < 0) timeoutMs = 0;
  const uint32_t n = _sockets.Size();
  if (n == 0) {
    poll(nullptr, 0, timeoutMs);
    return 0;
  }
#if QX_HAVE_EPOLL
  if (_epoll >= 0 && SyncEpoll(n)) {
    // Level-triggered: what is ready now stays ready for the walk that follows.
    epoll_event ev;
    const int got = epoll_wait(_epoll, &ev, 1, timeoutMs);
    if (got < 0) return errno == EINTR ? 0 : -1;
    return got > 0 ? 1 : 0;
  }
#endif
  const int ready = PollSelect(n, timeoutMs);
  // The walk asks again; nothing marked here may linger into it.
  for (uint32_t i = 0; i < n; ++i) _ready[_sockets[i].fd] = 0;
  if (ready < 0) return -1;
  return ready > 0 ? 1 : 0;
}

int VSocketManager::Poll(uint32_t n) { return _epoll >= 0 ? PollEpoll(n) : PollSelect(n, 0); }

int VSocketManager::PollSelect(uint32_t n, int timeoutMs) {
  fd_set readSet;
  fd_set writeSet;
  fd_set exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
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
    return -1;
  }
  if (ready == 0) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int fd = _sockets[i].fd;
    _ready[fd] = static_cast<unsigned char>((FD_ISSET(fd, &readSet) ? kRead : 0) |
                                            (FD_ISSET(fd, &writeSet) ? kWrite : 0) |
                                            (FD_ISSET(fd, &exceptSet) ? kExcept : 0));
  }
  return ready;
}

bool VSocketManager::SyncEpoll(uint32_t n) {
#if QX_HAVE_EPOLL
  // A socket's mask may have changed since the last walk: the set follows it (a call only on
  // a change).
  for (uint32_t i = 0; i < n; ++i) {
    _Socket& entry = _sockets[i];
    if (!entry.alive) {
      MGR_LOG(ERR, "sock (%d) is not valid", entry.fd);
      continue;
    }
    const unsigned want = EpollEvents(entry.socket->GetEventMask());
    if (want == entry.watched) continue;
    epoll_event ev;
    memset(&ev, 0, sizeof ev);
    ev.events = want;
    ev.data.fd = entry.fd;
    if (epoll_ctl(_epoll, entry.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, entry.fd, &ev) != 0) {
      if (entry.watched == 0) return false;
      continue;
    }
    entry.watched = want;
  }
  return true;
#else
  (void)n;
  return false;
#endif
}

int VSocketManager::PollEpoll(uint32_t n) {
#if QX_HAVE_EPOLL
  if (!SyncEpoll(n)) return PollSelect(n, 0);
  const int kBatch = 64;
  epoll_event events[kBatch];
  int ready = 0;
  for (;;) {
    const int got = epoll_wait(_epoll, events, kBatch, 0);
    if (got < 0) {
      MGR_LOG(ERR, "epoll_wait fail (%d)", got);
      return -1;
    }
    for (int k = 0; k < got; ++k) {
      const int fd = events[k].data.fd;
      if (fd < 0 || fd >= FD_SETSIZE || _ready[fd] != 0) continue;
      _ready[fd] = KindsOf(events[k].events);
      ready += KindCount(_ready[fd]);
    }
    // Level-triggered: a second call only when the batch was full, and it sees each
    // descriptor again at most once more (already marked above).
    if (got < kBatch) break;
  }
  return ready;
#else
  (void)n;
  return -1;
#endif
}
