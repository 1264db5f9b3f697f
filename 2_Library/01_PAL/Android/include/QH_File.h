// Platform files: buffered streams owned by whoever opened them until QH_FsClose.
// As thread-safe as stdio; results are counts, positions or V_E_* codes.
#ifndef QH_FILE_H
#define QH_FILE_H

#include <stdint.h>
#include <stdio.h>

#include "QH_Types.h"
#include "QxExport.h"

// mode is one of VOF_READ .. VOF_APPEND.
QX_C_API int QH_FsOpen(const char* name, int mode, FILE** fd);
// Bytes read (1 or more), V_E_EOF when nothing was read, or a code.
QX_C_API int QH_FsRead(void* buffer, uint32_t size, FILE* fd);
QX_C_API int QH_FsWrite(const void* data, uint32_t size, FILE* fd);
// New position; a target before the start or beyond the end gives V_E_SEEKRANGE.
QX_C_API int64_t QH_FsSeek(FILE* fd, int64_t offset, int origin);
QX_C_API int64_t QH_FsTell(FILE* fd);
QX_C_API int QH_FsClose(FILE* fd);
QX_C_API int QH_FsFlush(FILE* fd);
QX_C_API int QH_FsRemove(const char* filename);
QX_C_API int QH_FsRename(const char* oldname, const char* newname);
// 0 when the file can be opened for reading, else V_E_NOTFOUND.
QX_C_API int QH_FsExist(const char* filename);
QX_C_API int QH_FsGetStatus(const char* filename, VFILE_STATUS* status);

#endif
