// The runtime's failure conventions, shared by every class of the peer runtime:
//  - an internal check that fails logs "<<ASSERT>> exp: %s" at level 4 and the caller takes
//    its failure path (never ends the process);
//  - a null pointer argument logs "<<BAD PTR>> %s(0x%x)" at level 3 and is refused;
//  - a failed heap allocation writes "ZTRT Error: Memory Alloc Fail" to the system log.
#ifndef ZT_CHECK_H
#define ZT_CHECK_H

#include "ZTLogger.h"

// Logs the failed check; always returns false.
bool ZTCheckFailed(const char* exp, const char* file, zt_s32 line, const char* function);
// Logs the bad-pointer line for the argument name and value.
void ZTBadPtr(const char* name, const void* value, const char* file, zt_s32 line, const char* function);
// One "ZTRT Error: Memory Alloc Fail" line in the system log.
void ZTAllocFail();

// True when exp holds; logs the check otherwise: if (!ZT_ASSERT(index < m_size)) return false;
#define ZT_ASSERT(exp) ((exp) ? true : ZTCheckFailed(#exp, __FILE__, __LINE__, __func__))
// True (after the log line) when the pointer argument is null: if (ZT_IS_BAD_PTR(list)) ...
#define ZT_IS_BAD_PTR(p) \
  ((p) == nullptr ? (ZTBadPtr(#p, (p), __FILE__, __LINE__, __func__), true) : false)

#endif
