// Build switch of the peer runtime. The same sources are compiled once for the client SDK
// (ZT_MEDIA_BUILD=0: exported ZT_* functions, tag "ZTRT") and once for the media engine
// (ZT_MEDIA_BUILD=1: exported QX_* functions, tag "TME"). Code is written with the ZT_ names;
// in the media build they are renamed here, so the two libraries never share a symbol.
#ifndef ZT_PREFIX_H
#define ZT_PREFIX_H

#ifndef ZT_MEDIA_BUILD
#error "ZT_MEDIA_BUILD must be 0 (client SDK) or 1 (media engine); link qx_ztutil_sdk or qx_ztutil_media"
#endif

#if ZT_MEDIA_BUILD
#define ZT_RT_LOG_TAG "TME"
#define ZT_RT_PAL_TEXT(call) "<PAL> " call
#else
#define ZT_RT_LOG_TAG "ZTRT"
#define ZT_RT_PAL_TEXT(call) "<ZTRT PAL> " call
#endif

#if ZT_MEDIA_BUILD
// Files
#define ZT_file_open QX_file_open
#define ZT_file_read QX_file_read
#define ZT_file_write QX_file_write
#define ZT_file_seek QX_file_seek
#define ZT_file_tell QX_file_tell
#define ZT_file_flush QX_file_flush
#define ZT_file_close QX_file_close
// Threads and mutexes
#define ZT_thread_mutex_init QX_thread_mutex_init
#define ZT_thread_mutex_lock QX_thread_mutex_lock
#define ZT_thread_mutex_unlock QX_thread_mutex_unlock
#define ZT_thread_mutex_destroy QX_thread_mutex_destroy
#define ZT_thread_create QX_thread_create
#define ZT_thread_join QX_thread_join
#define ZT_thread_detach QX_thread_detach
#define ZT_thread_gettid QX_thread_gettid
// Sockets (the media build has only these)
#define ZT_net_socket QX_net_socket
#define ZT_net_close QX_net_close
#define ZT_net_bind QX_net_bind
#define ZT_net_sendto QX_net_sendto
#define ZT_net_recvfrom QX_net_recvfrom
#define ZT_net_select QX_net_select
#define ZT_net_getsockname QX_net_getsockname
#define ZT_net_getpeername QX_net_getpeername
#define ZT_net_getsockopt QX_net_getsockopt
#define ZT_net_setsockopt QX_net_setsockopt
// Time and log
#define ZT_time_gettick QX_time_gettick
#define ZT_time_getlocal QX_time_getlocal
#define ZT_time_getutc QX_time_getutc
#define ZT_log_out QX_log_out
// Counters the media build keeps for itself, not exported
#define ZT_atomic_inc qx_rt_atomic_inc
#define ZT_atomic_dec qx_rt_atomic_dec
// Build identification
#define zt_host qx_host
#define zt_config qx_config
#define zt_version qx_version
#define zt_revision qx_revision
#endif

#endif
