// Helpers of the platform layer that other functions of the layer (and its tests) use; not
// exported from the shared library.
#ifndef QH_INTERNAL_H
#define QH_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

// Logs a failed socket call of func and maps err to a V_E_* code.
int QH_NetError(const char* func, int err);
// Logs the current errno of a failed file call and maps it to a V_E_* code.
int QH_FsGetError();

// Conversion cores. destlen: capacity in, converted length out. With overwrite set, output
// that does not fit starts again at the buffer's start, so only the length counts.
int QH_ConvertToUnicode(const char* src, int32_t srclen, uint16_t* dest, int32_t* destlen,
                        uint8_t overwrite, const char* codepage);
int QH_ConvertToLocal(const uint16_t* src, int32_t srclen, char* dest, int32_t* destlen,
                      uint8_t overwrite, const char* codepage);

// Lines of the platform layer below this Android priority are not written (the process
// logger's level, so that the level set is the level seen).
void QH_LogSetMinPriority(int prio);

// QH_FsOpen for a file only its owner may read: a file it opens for writing gets mode 0600;
// one whose mode cannot be set is opened all the same, with one warning line per name. A file
// it cannot open writes no line: the caller (the logger, for its own file) says why, from errno.
int QH_FsOpenPrivate(const char* name, int mode, FILE** fd);

// The identifier formula of QH_SysCreateGUID.
uint64_t QH_GuidCompose(uint32_t pid, int64_t milliseconds, uint32_t random);

#endif
