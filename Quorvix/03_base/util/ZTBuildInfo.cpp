#include "ZTBuildInfo.h"

namespace {

const char tconf_host_android[] = "Android";
#if ZT_MEDIA_BUILD
const char tconf_config_release[] = "Release";
#else
const char tconf_config_debug[] = "Debug";
#endif

int hostIsBigEndian() {
  const int one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 0 ? 1 : 0;
}

}  // namespace

#if ZT_MEDIA_BUILD
const char zt_revision[] = "16080814";
#else
const char zt_revision[] = "16081917";
#endif

int ZT_IS_BIG_ENDIAN = hostIsBigEndian();
const char* zt_host = tconf_host_android;
#if ZT_MEDIA_BUILD
const char* zt_config = tconf_config_release;
const char* zt_version = zt_revision;
#else
const char* zt_config = tconf_config_debug;
const char* zt_version = zt_revision;
#endif
