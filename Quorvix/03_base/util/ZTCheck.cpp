#include "ZTCheck.h"

#include <stdint.h>

bool ZTCheckFailed(const char* exp, const char* file, zt_s32 line, const char* function) {
  ZTLogger::getSingleton().log(ZT_LOG_ERR, file, line, function, "<<ASSERT>> exp: %s", exp ? exp : "");
  return false;
}

void ZTBadPtr(const char* name, const void* value, const char* file, zt_s32 line, const char* function) {
  ZTLogger::getSingleton().log(ZT_LOG_WRN, file, line, function, "<<BAD PTR>> %s(0x%x)", name ? name : "",
                               static_cast<zt_u32>(reinterpret_cast<uintptr_t>(value)));
}

void ZTAllocFail() { ZT_log_out("ZTRT Error: Memory Alloc Fail", 0); }
