// Build identification of the peer runtime, printed by the logger banners, and the host byte
// order. Set at load time; read-only afterwards.
#ifndef ZT_BUILD_INFO_H
#define ZT_BUILD_INFO_H

#include "QxExport.h"
#include "ZTPrefix.h"

// 1 on a big-endian host, 0 otherwise.
extern int ZT_IS_BIG_ENDIAN;
// "Android", the build configuration and the runtime revision (qx_* in the media build).
extern const char* zt_host;
extern const char* zt_config;
#if ZT_MEDIA_BUILD
// The media engine exports its revision (qx_version).
QX_API extern const char* zt_version;
#else
extern const char* zt_version;
#endif
// The revision text itself: exported data that points at it holds its address from the
// start (constant initialization), so a copy an application's executable makes has it too.
extern const char zt_revision[];

#endif
