// Scalar types of the peer runtime, used in every signature of the runtime and of the peer-call
// engine. The media engine's build also names them with the qx_ prefix.
#ifndef ZT_TYPES_H
#define ZT_TYPES_H

#include <stdint.h>

#include "ZTPrefix.h"

typedef uint8_t zt_u8;
typedef uint16_t zt_u16;
typedef uint32_t zt_u32;
typedef uint64_t zt_u64;
typedef int16_t zt_s16;
typedef int32_t zt_s32;
#ifdef __cplusplus
typedef bool zt_bool;
#else
typedef _Bool zt_bool;
#endif
// Result of a platform call: 0 success, negative failure.
typedef zt_s32 zt_ret;
// Opaque position of a list element (null: no position) and opaque element pointer.
typedef void* zt_pos;
typedef void* zt_data;

#if ZT_MEDIA_BUILD
typedef zt_u8 qx_u8;
typedef zt_u16 qx_u16;
typedef zt_u32 qx_u32;
typedef zt_u64 qx_u64;
typedef zt_s16 qx_s16;
typedef zt_s32 qx_s32;
typedef zt_bool qx_bool;
typedef zt_ret qx_ret;
typedef zt_pos qx_pos;
typedef zt_data qx_data;
#endif

#endif
