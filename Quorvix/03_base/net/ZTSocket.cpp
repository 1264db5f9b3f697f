#include "ZTSocket.h"

#include <errno.h>
#include <stdint.h>

#include "ZTCheck.h"
#include "ZTPlatform.h"

namespace {

// Our own failure lines must not change the error number a caller reads next with
// getlasterror.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : m_saved(errno) {}
  ~ErrnoKeeper() { errno = m_saved; }
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  int m_saved;
};

bool notOpen(bool opened) {
  if (opened) {
    return false;
  }
  ErrnoKeeper keep;
  ZT_LOGW("you must call socket() first");
  return true;
}

}  // namespace

ZTSocket::ZTSocket()
    : m_opened(false),
      m_fd(-1)
#if !ZT_MEDIA_BUILD
      ,
      m_lastError(0)
#endif
{
}

ZTSocket::~ZTSocket() { close(); }

bool ZTSocket::socket(zt_s32 family, zt_s32 type, zt_s32 protocol, bool nonBlocking) {
  if (m_opened) {
    ZT_LOGW("socket() already called");
    return false;
  }
  zt_s32 err = 0;
  const int fd = ZT_net_socket(family, type, protocol, nonBlocking ? 1 : 0, &err);
  if (fd < 0) {
    ErrnoKeeper keep;
#if !ZT_MEDIA_BUILD
    m_lastError = err;
#endif
    ZT_LOGW("ZT_net_socket fail");
    return false;
  }
  m_fd = fd;
  m_opened = true;
  return true;
}

#if !ZT_MEDIA_BUILD
bool ZTSocket::socket(int fd, bool nonBlocking) {
  if (m_opened) {
    ZT_LOGW("socket() already called");
    return false;
  }
  const zt_ret rc = ZT_net_setnonblock(fd, nonBlocking ? 1 : 0);
  if (rc != ZT_RET_OK) {
    ErrnoKeeper keep;
    m_lastError = rc;
    ZT_LOGW("ZT_net_setnonblock fail (%d)", rc);
    return false;
  }
  m_fd = fd;
  m_opened = true;
  return true;
}
#endif

bool ZTSocket::bind(const struct sockaddr* addr, socklen_t length) {
  if (ZT_IS_BAD_PTR(addr) || notOpen(m_opened)) {
    return false;
  }
  const zt_ret rc = ZT_net_bind(m_fd, addr, length);
  if (rc != ZT_RET_OK) {
    ErrnoKeeper keep;
#if !ZT_MEDIA_BUILD
    m_lastError = rc;
#endif
    ZT_LOGW("ZT_net_bind fail (%d)", rc);
    return false;
  }
  return true;
}

zt_s32 ZTSocket::sendto(const void* data, zt_u32 length, const struct sockaddr* dest, socklen_t destLength) {
  if (ZT_IS_BAD_PTR(data) || ZT_IS_BAD_PTR(dest) || notOpen(m_opened)) {
    return -1;
  }
  const zt_s32 sent = ZT_net_sendto(m_fd, data, length, dest, destLength);
  if (sent < 0) {
    ErrnoKeeper keep;
#if !ZT_MEDIA_BUILD
    m_lastError = sent;
#endif
    ZT_LOGW("ZT_net_sendto fail");
    return -1;
  }
  return sent;
}

zt_s32 ZTSocket::recvfrom(void* buf, zt_u32 size, struct sockaddr* src, socklen_t* srclen) {
  if (ZT_IS_BAD_PTR(buf) || ZT_IS_BAD_PTR(src) || ZT_IS_BAD_PTR(srclen) || notOpen(m_opened)) {
    return -1;
  }
  const zt_s32 received = ZT_net_recvfrom(m_fd, buf, size, src, srclen);
  if (received < 0) {
#if !ZT_MEDIA_BUILD
    ErrnoKeeper keep;
    m_lastError = received;
    if (received != ZT_RET_WOULD_BLOCK) {
      ZT_LOGW("ZT_net_recvfrom fail");
    }
#endif
    return -1;
  }
  return received;
}

#if !ZT_MEDIA_BUILD
zt_ret ZTSocket::connect(const struct sockaddr* addr, socklen_t length) {
  if (ZT_IS_BAD_PTR(addr)) {
    return ZT_RET_INVALID_ARG;
  }
  if (notOpen(m_opened)) {
    return ZT_RET_NO_OBJECT;
  }
  return ZT_net_connect(m_fd, addr, length);
}

bool ZTSocket::listen(zt_s32 backlog) {
  if (notOpen(m_opened)) {
    return false;
  }
  const zt_ret rc = ZT_net_listen(m_fd, backlog);
  if (rc != ZT_RET_OK) {
    ErrnoKeeper keep;
    m_lastError = rc;
    ZT_LOGW("ZT_net_listen fail (%d)", rc);
    return false;
  }
  return true;
}

bool ZTSocket::accept(ZTSocket* new_sock, struct sockaddr* peer, socklen_t* len, bool nonBlocking) {
  if (ZT_IS_BAD_PTR(new_sock) || ZT_IS_BAD_PTR(peer) || ZT_IS_BAD_PTR(len) || notOpen(m_opened)) {
    return false;
  }
  new_sock->close();
  zt_s32 err = 0;
  const int fd = ZT_net_accept(m_fd, peer, len, nonBlocking ? 1 : 0, &err);
  if (fd < 0) {
    ErrnoKeeper keep;
    m_lastError = err;
    ZT_LOGW("ZT_net_accept fail (%d)", err);
    return false;
  }
  new_sock->m_fd = fd;
  new_sock->m_opened = true;
  return true;
}

zt_s32 ZTSocket::send(const void* data, zt_u32 length) {
  if (ZT_IS_BAD_PTR(data) || notOpen(m_opened)) {
    return -1;
  }
  return ZT_net_send(m_fd, data, length);
}

zt_s32 ZTSocket::recv(void* buf, zt_u32 size, bool peek) {
  if (ZT_IS_BAD_PTR(buf) || notOpen(m_opened)) {
    return -1;
  }
  return ZT_net_recv(m_fd, buf, size, peek ? 1 : 0);
}

bool ZTSocket::shutdown(zt_s32 how) {
  if (notOpen(m_opened)) {
    return false;
  }
  const zt_ret rc = ZT_net_shutdown(m_fd, how);
  if (rc != ZT_RET_OK) {
    ErrnoKeeper keep;
    ZT_LOGW("ZT_net_shutdown fail (%d)", rc);
    return false;
  }
  return true;
}

zt_s32 ZTSocket::getlasterror() {
  const int errnum = ZT_net_getlastneterror();
  {
    ErrnoKeeper keep;
    ZT_LOGD("Socket last error = %d", errnum);
  }
  return ZT_net_getNetError(errnum);
}
#endif

bool ZTSocket::close() {
  if (!m_opened) {
    return true;
  }
  if (ZT_net_close(m_fd) != ZT_RET_OK) {
    ErrnoKeeper keep;
    ZT_LOGW("ZT_net_close fail");
    return false;
  }
  m_fd = -1;
  m_opened = false;
  return true;
}
