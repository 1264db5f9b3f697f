// Owner of one socket descriptor over the runtime's platform socket calls, with the checks
// and failure logs every caller would otherwise repeat. No lock: one owner thread, except
// that several threads may sendto on one descriptor. The media engine's copy keeps only
// socket, bind, sendto, recvfrom and close, and no last error.
#ifndef ZT_SOCKET_H
#define ZT_SOCKET_H

#include <sys/socket.h>

#include "ZTObject.h"
#include "ZTTypes.h"

class ZTSocket : public ZTObject {
 public:
  ZTSocket();
  ~ZTSocket();
  ZTSocket(const ZTSocket&) = delete;
  ZTSocket& operator=(const ZTSocket&) = delete;

  bool socket(zt_s32 family, zt_s32 type, zt_s32 protocol, bool nonBlocking);
#if !ZT_MEDIA_BUILD
  // Takes over an open descriptor, setting its blocking mode.
  bool socket(int fd, bool nonBlocking);
#endif
  bool bind(const struct sockaddr* addr, socklen_t length);
  // Bytes sent, or -1.
  zt_s32 sendto(const void* data, zt_u32 length, const struct sockaddr* dest, socklen_t destLength);
  // Bytes received, or -1 (an empty non-blocking socket too, without a log line).
  zt_s32 recvfrom(void* buf, zt_u32 size, struct sockaddr* src, socklen_t* srclen);
#if !ZT_MEDIA_BUILD
  // The platform's result (-8 while a non-blocking connect is in progress); -2 null address,
  // -3 not open.
  zt_ret connect(const struct sockaddr* addr, socklen_t length);
  bool listen(zt_s32 backlog);
  // new_sock is closed first, then takes the accepted descriptor.
  bool accept(ZTSocket* new_sock, struct sockaddr* peer, socklen_t* len, bool nonBlocking);
  // The platform's result; -1 when not open.
  zt_s32 send(const void* data, zt_u32 length);
  zt_s32 recv(void* buf, zt_u32 size, bool peek);
  bool shutdown(zt_s32 how);
  // The calling thread's last socket error as a platform code (logged).
  zt_s32 getlasterror();
#endif
  // A failing close leaves the socket open.
  bool close();
  int getFd() const { return m_fd; }

 private:
  bool m_opened;
  int m_fd;
#if !ZT_MEDIA_BUILD
  int m_lastError;
#endif
};

#endif
