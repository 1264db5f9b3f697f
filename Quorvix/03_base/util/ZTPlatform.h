// Platform functions of the peer runtime: the only place where it touches the operating system
// (files, threads and mutexes, sockets, the interface list, time, the system log). Plain C
// functions, exported undecorated (ZT_* from the client SDK, QX_* from the media engine); any
// thread may call them. Failures come back as the negative codes below plus two log lines.
#ifndef ZT_PLATFORM_H
#define ZT_PLATFORM_H

#include <pthread.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "QxExport.h"
#include "ZTTypes.h"

// Result codes (zt_ret).
enum {
  ZT_RET_OK = 0,
  ZT_RET_FAIL = -1,           // the system call failed (details in the log)
  ZT_RET_INVALID_ARG = -2,    // null pointer, empty path, unrecognised mode or origin
  ZT_RET_NO_OBJECT = -3,      // null file handle; bad or non-socket descriptor
  ZT_RET_ADDR_IN_USE = -5,
  ZT_RET_EOF = -7,
  ZT_RET_WOULD_BLOCK = -8     // would block, in progress, or no buffer space
};

// File modes of ZT_file_open.
enum {
  ZT_FILE_READ = 1,
  ZT_FILE_WRITE = 2,       // truncating
  ZT_FILE_READWRITE = 3,   // truncating
  ZT_FILE_APPEND = 4
};

// Calendar time filled by ZT_time_getlocal / ZT_time_getutc.
typedef struct zt_time_info {
  zt_u16 year;         // four digits
  zt_u16 month;        // 1 to 12
  zt_u16 day;          // 1 to 31
  zt_u16 dayOfWeek;    // 0 = Sunday
  zt_u16 hour;
  zt_u16 minute;
  zt_u16 second;
  zt_u16 millisecond;  // always 0
} zt_time_info;

typedef pthread_mutex_t zt_mutex;
typedef pthread_t zt_thread;
typedef void* (*zt_thread_entry)(void*);

#if !ZT_MEDIA_BUILD
// One address of an interface (the leading fields of the POSIX ifaddrs record).
typedef struct zt_ifaddrs {
  struct zt_ifaddrs* ifa_next;
  char* ifa_name;
  zt_u32 ifa_flags;
  struct sockaddr* ifa_addr;
  struct sockaddr* ifa_netmask;
} zt_ifaddrs;
#endif

// Exported in the client SDK only; the media build keeps its own copy hidden.
#if ZT_MEDIA_BUILD
#define ZT_PAL_SDK_API QX_EXTERN_C
#else
#define ZT_PAL_SDK_API QX_C_API
#endif

// Files: the handle is the standard I/O stream. err (may be null) receives 0 or a code.
QX_C_API FILE* ZT_file_open(const char* path, zt_s32 mode, zt_s32* err);
QX_C_API zt_u32 ZT_file_read(void* buf, zt_u32 len, FILE* handle, zt_s32* err);
QX_C_API zt_u32 ZT_file_write(const void* data, zt_u32 len, FILE* handle, zt_s32* err);
QX_C_API zt_ret ZT_file_seek(FILE* handle, zt_s32 offset, zt_s32 origin);
QX_C_API zt_s32 ZT_file_tell(FILE* handle);
QX_C_API zt_ret ZT_file_flush(FILE* handle);
QX_C_API zt_ret ZT_file_close(FILE* handle);
// ZT_file_open for a file only its owner may read: a file it creates gets mode 0600 (logs).
// Not exported.
FILE* ZTFileOpenPrivate(const char* path, zt_s32 mode, zt_s32* err);

// Threads and mutexes.
QX_C_API zt_ret ZT_thread_mutex_init(zt_s32 recursive, zt_mutex* mutex);
QX_C_API zt_ret ZT_thread_mutex_lock(zt_mutex* mutex);
QX_C_API zt_ret ZT_thread_mutex_unlock(zt_mutex* mutex);
QX_C_API zt_ret ZT_thread_mutex_destroy(zt_mutex* mutex);
// policy 1: default attributes; 2: round-robin scheduling; other: default scheduling policy.
QX_C_API zt_ret ZT_thread_create(zt_s32 policy, zt_thread_entry entry, void* arg, zt_thread* handle);
QX_C_API zt_ret ZT_thread_join(zt_thread handle, void** result);
QX_C_API zt_ret ZT_thread_detach(zt_thread handle);
// Kernel thread identifier of the calling thread.
QX_C_API zt_u32 ZT_thread_gettid(void);

// Sockets: descriptors are the system's; results are the codes above.
QX_C_API int ZT_net_socket(zt_s32 family, zt_s32 type, zt_s32 protocol, zt_s32 nonblock, zt_s32* err);
QX_C_API zt_ret ZT_net_close(int fd);
QX_C_API zt_ret ZT_net_bind(int fd, const struct sockaddr* addr, socklen_t len);
QX_C_API zt_s32 ZT_net_sendto(int fd, const void* data, zt_u32 len, const struct sockaddr* to,
                              socklen_t tolen);
QX_C_API zt_s32 ZT_net_recvfrom(int fd, void* buf, zt_u32 size, struct sockaddr* from,
                                socklen_t* fromlen);
QX_C_API zt_s32 ZT_net_select(int n, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                              struct timeval* timeout);
QX_C_API zt_ret ZT_net_getsockname(int fd, struct sockaddr* addr, socklen_t* len);
QX_C_API zt_ret ZT_net_getpeername(int fd, struct sockaddr* addr, socklen_t* len);
QX_C_API zt_ret ZT_net_getsockopt(int fd, zt_s32 level, zt_s32 name, void* value, socklen_t* len);
QX_C_API zt_ret ZT_net_setsockopt(int fd, zt_s32 level, zt_s32 name, const void* value, socklen_t len);

#if !ZT_MEDIA_BUILD
// nonblock 1 or more: status flags become non-blocking alone; 0 or less: clears non-blocking.
QX_C_API zt_ret ZT_net_setnonblock(int fd, zt_s32 nonblock);
QX_C_API zt_ret ZT_net_listen(int fd, zt_s32 backlog);
QX_C_API zt_ret ZT_net_shutdown(int fd, zt_s32 how);
QX_C_API zt_ret ZT_net_connect(int fd, const struct sockaddr* addr, socklen_t len);
QX_C_API zt_s32 ZT_net_send(int fd, const void* data, zt_u32 len);
// peek 1 reads without removing.
QX_C_API zt_s32 ZT_net_recv(int fd, void* buf, zt_u32 size, zt_s32 peek);
QX_C_API int ZT_net_accept(int fd, struct sockaddr* addr, socklen_t* len, zt_s32 nonblock, zt_s32* err);
// Maps a system error number to a code; logs the system's text for it; the thread's last error.
QX_C_API zt_ret ZT_net_getNetError(int errnum);
QX_C_API void ZT_net_printerror(int errnum);
QX_C_API int ZT_net_getlastneterror(void);
QX_C_API zt_u64 ZT_net_htonll(zt_u64 v);
QX_C_API zt_u64 ZT_net_ntohll(zt_u64 v);
// The address list of every interface (IPv4 and IPv6), read over routing netlink.
QX_C_API zt_ret ZT_net_getifaddrs_android(zt_ifaddrs** list);
QX_C_API void ZT_net_freeifaddrs_android(zt_ifaddrs* list);
#endif

// Time and log.
// Milliseconds of the wall clock since 1970 (through the clock seam of ZTClockSeam.h).
QX_C_API zt_u64 ZT_time_gettick(void);
#ifdef __cplusplus
// Milliseconds of a clock nobody can set (CLOCK_MONOTONIC), for intervals that must survive the
// wall clock being stepped; the fake clock of ZTClockSeam.h when one is installed. Not exported.
zt_u64 ZTMonotonicTick();
#endif
QX_C_API zt_ret ZT_time_getlocal(zt_time_info* info);
QX_C_API zt_ret ZT_time_getutc(zt_time_info* info);
#if !ZT_MEDIA_BUILD
// NTP time stamp; returns the fraction.
QX_C_API zt_u32 ZT_time_getNtp(zt_u32* seconds, zt_u32* fraction);
QX_C_API void ZT_time_msleep(zt_u32 ms);
#endif
// Writes text to the system log (debug priority, tag "ZTRT", or "TME" in the media build).
QX_C_API void ZT_log_out(const char* text, zt_s32 flag);

// Atomic counters: inc returns the value before the addition, dec the value after.
ZT_PAL_SDK_API zt_s32 ZT_atomic_inc(zt_s32* value);
ZT_PAL_SDK_API zt_s32 ZT_atomic_dec(zt_s32* value);

#endif
