#include "QH_Net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "QH_Internal.h"
#include "QH_Log.h"
#include "QH_Types.h"

namespace {

// Every socket of this layer is non-blocking; a failure here leaves it blocking, silently.
void MakeNonBlocking(int s) {
  int flags = fcntl(s, F_GETFL);
  if (flags >= 0) fcntl(s, F_SETFL, flags | O_NONBLOCK);
}


}  // namespace

int QH_NetError(const char* func, int err) {
  // Would-block ends every drain of a socket, a stranger's datagrams included: no debug line.
  bool underWay = err == EALREADY || err == EINPROGRESS;
  int priority = err == EAGAIN ? qhpal::kVerbose : underWay ? qhpal::kDebug : qhpal::kError;
  qhpal::Log(priority, "QH_NetError() func:%s, err:%d(%s)", func, err, strerror(err));
  switch (err) {
    case EPERM: return V_E_ACCESS;
    case EINTR: return V_E_INTR;
    case EBADF: return V_E_NOTSOCK;
    case EAGAIN: return V_E_WOULDBLOCK;
    case EACCES: return V_E_ACCESS;
    case EFAULT: return V_E_BADADDR;
    case EINVAL: return V_E_BADADDR;
    case EPIPE: return V_E_PIPE;
    case EBADE: return V_E_NOTSOCK;
    case EBADR: return V_E_NOTSOCK;
    case EBADFD: return V_E_NOTSOCK;
    case ENOTSOCK: return V_E_NOTSOCK;
    case EDESTADDRREQ: return V_E_DESTADDRREQ;
    case EMSGSIZE: return V_E_MSGSIZE;
    case ENOPROTOOPT: return V_E_NOPROTOOPT;
    case EPROTONOSUPPORT: return V_E_NOTSUPPORTED;
    case ESOCKTNOSUPPORT: return V_E_NOTSUPPORTED;
    case EOPNOTSUPP: return V_E_NOPROTOOPT;
    case EPFNOSUPPORT: return V_E_NOTSUPPORTED;
    case EAFNOSUPPORT: return V_E_NOTSUPPORTED;
    case EADDRINUSE: return V_E_ADDRINUSE;
    case EADDRNOTAVAIL: return V_E_BADADDR;
    case ENETDOWN: return V_E_NETDOWN;
    case ENETUNREACH: return V_E_UNREACH;
    case ENETRESET: return V_E_CONNRESET;
    case ECONNABORTED: return V_E_CONNRESET;
    case ECONNRESET: return V_E_CONNRESET;
    case ENOBUFS: return V_E_NOBUFS;
    case EISCONN: return V_E_ISCONN;
    case ENOTCONN: return V_E_NOTCONN;
    case ESHUTDOWN: return V_E_SHUTDOWN;
    case ETIMEDOUT: return V_E_TIMEDOUT;
    case ECONNREFUSED: return V_E_CONNREFUSED;
    case EHOSTDOWN: return V_E_CLOSED;
    case EHOSTUNREACH: return V_E_UNREACH;
    case EALREADY: return V_E_WOULDBLOCK;
    case EINPROGRESS: return V_E_WOULDBLOCK;
    default: return V_E_FAIL;
  }
}

QX_C_API int QH_NetGetSystemError(void) { return errno; }

QX_C_API void QH_NetSetSystemError(int err) {}

QX_C_API int QH_NetSocket(int af, int type, int protocol, int* s) {
  int fd = socket(af, type, protocol);
  if (fd < 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "af:%d, type:%d, protocol:%d", af, type, protocol);
    return QH_NetError("QH_NetSocket", err);
  }
  MakeNonBlocking(fd);
  *s = fd;
  return V_E_SUCCESS;
}

QX_C_API int QH_NetBind(int s, const struct sockaddr* addr, int namelen) {
  if (bind(s, addr, static_cast<socklen_t>(namelen)) != 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d, addr:0x%x, namelen:%d", s, QH_PtrWord(addr), namelen);
    return QH_NetError("QH_NetBind", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetCloseSocket(int s) {
  if (close(s) != 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d", s);
    return QH_NetError("QH_NetCloseSocket", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetSockConnect(int s, const struct sockaddr* addr, int namelen) {
  if (connect(s, addr, static_cast<socklen_t>(namelen)) != 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d, addr:0x%x, namelen:%d", s, QH_PtrWord(addr), namelen);
    return QH_NetError("QH_NetSockConnect", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetListen(int s, int backlog) {
  if (listen(s, backlog) != 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d, backlog:%d", s, backlog);
    return QH_NetError("QH_NetListen", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetAccept(int s, struct sockaddr* addr, int* addrlen, int* newSocket) {
  socklen_t len = addrlen != nullptr ? static_cast<socklen_t>(*addrlen) : 0;
  int fd = accept(s, addr, addrlen != nullptr ? &len : nullptr);
  if (fd < 0) {
    int err = errno;
    if (err == EINVAL)
      qhpal::Log(qhpal::kError, "s:%d, addr:0x%x, addlen:%d", s, QH_PtrWord(addr), addrlen != nullptr ? *addrlen : 0);
    return QH_NetError("QH_NetAccept", err);
  }
  MakeNonBlocking(fd);
  if (addrlen != nullptr) *addrlen = static_cast<int>(len);
  *newSocket = fd;
  return V_E_SUCCESS;
}

QX_C_API int QH_NetShutDown(int s, int how) {
  if (shutdown(s, how) != 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d, how:%d", s, how);
    return QH_NetError("QH_NetShutDown", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetSend(int s, const void* data, int* len) {
  // A peer that reset the connection must give EPIPE here, not a SIGPIPE that ends the process.
  ssize_t n = send(s, data, static_cast<size_t>(*len), MSG_NOSIGNAL);
  if (n < 0) return QH_NetError("QH_NetSend", errno);
  *len = static_cast<int>(n);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetRecv(int s, void* buf, int* len) {
  int size = *len;
  ssize_t n = recv(s, buf, static_cast<size_t>(size), 0);
  if (n < 0) {
    int err = errno;
    if (err == EINVAL) qhpal::Log(qhpal::kError, "s:%d, buf:0x%x, len:%d", s, QH_PtrWord(buf), size);
    return QH_NetError("QH_NetRecv", err);
  }
  *len = static_cast<int>(n);
  return n == 0 ? V_E_CLOSED : V_E_SUCCESS;
}

QX_C_API int QH_NetSendTo(int s, const void* data, int* len, const struct sockaddr* to, int tolen) {
  ssize_t n = sendto(s, data, static_cast<size_t>(*len), MSG_NOSIGNAL, to, static_cast<socklen_t>(tolen));
  if (n < 0) return QH_NetError("QH_NetSendTo", errno);
  *len = static_cast<int>(n);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetRecvFrom(int s, void* buf, int* len, struct sockaddr* from, int* fromlen) {
  int size = *len;
  socklen_t flen = fromlen != nullptr ? static_cast<socklen_t>(*fromlen) : 0;
  ssize_t n = recvfrom(s, buf, static_cast<size_t>(size), 0, from, fromlen != nullptr ? &flen : nullptr);
  if (n < 0) {
    int err = errno;
    if (err == EINVAL)
      qhpal::Log(qhpal::kError, "s:%d, buf:0x%x, len:%d, from:0x%x, fromlen:%d", s, QH_PtrWord(buf), size, QH_PtrWord(from),
                 fromlen != nullptr ? *fromlen : 0);
    return QH_NetError("QH_NetRecvFrom", err);
  }
  *len = static_cast<int>(n);
  if (fromlen != nullptr) *fromlen = static_cast<int>(flen);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetSelect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                          struct timeval* timeout) {
  int n = select(nfds, readfds, writefds, exceptfds, timeout);
  if (n < 0) return QH_NetError("QH_NetSelect", errno);
  return n;
}

QX_C_API int QH_NetIoctlSocket(int s, uint32_t request, void* arg) {
  if (ioctl(s, static_cast<unsigned long>(request), arg) != 0) return QH_NetError("QH_NetIoctlSocket", errno);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetGetSockOpt(int s, int level, int optname, void* optval, int* optlen) {
  socklen_t len = optlen != nullptr ? static_cast<socklen_t>(*optlen) : 0;
  if (getsockopt(s, level, optname, optval, optlen != nullptr ? &len : nullptr) != 0) {
    int err = errno;
    if (err == EINVAL)
      qhpal::Log(qhpal::kError, "s:%d, level:%d, optname:%d, optval:0x%x, optlen:%d", s, level, optname, QH_PtrWord(optval),
                 optlen != nullptr ? *optlen : 0);
    return QH_NetError("QH_NetGetSockOpt", err);
  }
  if (optlen != nullptr) *optlen = static_cast<int>(len);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetSetSockOpt(int s, int level, int optname, const void* optval, int optlen) {
  if (setsockopt(s, level, optname, optval, static_cast<socklen_t>(optlen)) != 0) {
    int err = errno;
    if (err == EINVAL)
      qhpal::Log(qhpal::kError, "s:%d, level:%d, optname:%d, optval:0x%x, optlen:%d", s, level, optname, QH_PtrWord(optval),
                 optlen);
    return QH_NetError("QH_NetSetSockOpt", err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_NetGetSockName(int s, struct sockaddr* addr, int* addrlen) {
  socklen_t len = static_cast<socklen_t>(*addrlen);
  if (getsockname(s, addr, &len) != 0) return QH_NetError("QH_NetGetSockName", errno);
  *addrlen = static_cast<int>(len);
  return V_E_SUCCESS;
}

QX_C_API int QH_NetGetPeerName(int s, struct sockaddr* addr, int* addrlen) {
  socklen_t len = static_cast<socklen_t>(*addrlen);
  if (getpeername(s, addr, &len) != 0) return QH_NetError("QH_NetGetPeerName", errno);
  *addrlen = static_cast<int>(len);
  return V_E_SUCCESS;
}

QX_C_API uint32_t QH_NetInet_addr(const char* text) { return inet_addr(text); }

QX_C_API const char* QH_NetInet_ntoa(uint32_t addr) {
  struct in_addr a;
  a.s_addr = addr;
  return inet_ntoa(a);
}

QX_C_API int QH_NetInet_pton(int af, const char* text, void* dst) { return inet_pton(af, text, dst); }

QX_C_API const char* QH_NetInet_ntop(int af, const void* src, char* dst, int size) {
  return inet_ntop(af, src, dst, static_cast<socklen_t>(size));
}

QX_C_API uint32_t QH_NetHtonl(uint32_t v) { return htonl(v); }

QX_C_API uint32_t QH_NetNtohl(uint32_t v) { return ntohl(v); }

QX_C_API uint16_t QH_NetHtons(uint16_t v) { return htons(v); }

QX_C_API uint16_t QH_NetNtohs(uint16_t v) { return ntohs(v); }

QX_C_API int QH_NetGetHostByName(const char* name, void*, uint32_t* addrs, int* count) {
  if (!name || !*name || !addrs || !count || *count < 1) return V_E_FAIL;
  // The system's resolver (hosts file, DNS): IPv4 addresses, each once, in its order.
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name, nullptr, &hints, &found);
  if (rc != 0) {
    qhpal::Log(qhpal::kWarn, "QH_NetGetHostByName(%s): %s", name, gai_strerror(rc));
    return V_E_FAIL;
  }
  int n = 0;
  for (addrinfo* a = found; a && n < *count; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    uint32_t v = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (int i = 0; i < n && !seen; ++i) seen = addrs[i] == v;
    if (!seen) addrs[n++] = v;
  }
  freeaddrinfo(found);
  if (n == 0) return V_E_FAIL;
  *count = n;
  return 0;
}

QX_C_API int QH_NetGetHostByNameAsync(const char* name, void* param, void* listener) { return V_E_FAIL; }

QX_C_API int QH_NetConnect(void) { return 0; }

QX_C_API int QH_NetClose(void) { return 0; }

QX_C_API int QH_NetSetSocketCB(void* a, void* b, void* c) { return 0; }
