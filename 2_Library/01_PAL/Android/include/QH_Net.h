// Platform network functions: thin wrappers over BSD sockets whose failures come back as
// V_E_* codes (errno mapped by one function). Sockets are the platform's descriptors and are
// made non-blocking. Reentrant except QH_NetInet_ntoa; the IMS side calls them from its
// pumping thread.
#ifndef QH_NET_H
#define QH_NET_H

#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "QH_Types.h"
#include "QxExport.h"

QX_C_API int QH_NetGetSystemError(void);
QX_C_API void QH_NetSetSystemError(int err);

QX_C_API int QH_NetSocket(int af, int type, int protocol, int* s);
QX_C_API int QH_NetBind(int s, const struct sockaddr* addr, int namelen);
QX_C_API int QH_NetCloseSocket(int s);
// On a non-blocking socket a connection still in progress gives V_E_WOULDBLOCK.
QX_C_API int QH_NetSockConnect(int s, const struct sockaddr* addr, int namelen);
QX_C_API int QH_NetListen(int s, int backlog);
QX_C_API int QH_NetAccept(int s, struct sockaddr* addr, int* addrlen, int* newSocket);
// how: 0 receive, 1 send, 2 both.
QX_C_API int QH_NetShutDown(int s, int how);
// len: bytes to send in, bytes sent out; a partial send is a success.
QX_C_API int QH_NetSend(int s, const void* data, int* len);
// len: buffer size in, bytes received out; an orderly close by the peer gives V_E_CLOSED.
QX_C_API int QH_NetRecv(int s, void* buf, int* len);
QX_C_API int QH_NetSendTo(int s, const void* data, int* len, const struct sockaddr* to, int tolen);
// An empty datagram is a success with len 0.
QX_C_API int QH_NetRecvFrom(int s, void* buf, int* len, struct sockaddr* from, int* fromlen);
// Number of ready descriptors (0 after the time-out) or a negative code.
QX_C_API int QH_NetSelect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                          struct timeval* timeout);
QX_C_API int QH_NetIoctlSocket(int s, uint32_t request, void* arg);
QX_C_API int QH_NetGetSockOpt(int s, int level, int optname, void* optval, int* optlen);
QX_C_API int QH_NetSetSockOpt(int s, int level, int optname, const void* optval, int optlen);
QX_C_API int QH_NetGetSockName(int s, struct sockaddr* addr, int* addrlen);
QX_C_API int QH_NetGetPeerName(int s, struct sockaddr* addr, int* addrlen);

// Network byte order, 0xFFFFFFFF for text that is not an address.
QX_C_API uint32_t QH_NetInet_addr(const char* text);
// Dotted text in a static buffer, overwritten by the next call.
QX_C_API const char* QH_NetInet_ntoa(uint32_t addr);
QX_C_API int QH_NetInet_pton(int af, const char* text, void* dst);
QX_C_API const char* QH_NetInet_ntop(int af, const void* src, char* dst, int size);
QX_C_API uint32_t QH_NetHtonl(uint32_t v);
QX_C_API uint32_t QH_NetNtohl(uint32_t v);
QX_C_API uint16_t QH_NetHtons(uint16_t v);
QX_C_API uint16_t QH_NetNtohs(uint16_t v);

// The system's resolver: up to *count IPv4 addresses (network order) of name into addrs, and
// *count set to how many; V_E_FAIL, outputs untouched, when none is found. It blocks while the
// system looks the name up.
QX_C_API int QH_NetGetHostByName(const char* name, void* param, uint32_t* addrs, int* count);
// Not available on this platform: V_E_FAIL.
QX_C_API int QH_NetGetHostByNameAsync(const char* name, void* param, void* listener);
// No effect on this platform; 0.
QX_C_API int QH_NetConnect(void);
QX_C_API int QH_NetClose(void);
QX_C_API int QH_NetSetSocketCB(void* a, void* b, void* c);

#endif
