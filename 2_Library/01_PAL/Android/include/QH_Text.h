// Code-page conversion between local text (bytes) and UTF-16 through ICU converters named by
// the caller (for example "windows-949"). Lengths never count the terminating NUL; output
// buffers hold their given length plus one unit for it. Single pumping thread.
#ifndef QH_TEXT_H
#define QH_TEXT_H

#include <stdint.h>

#include "QxExport.h"

QX_C_API int QH_ExtLocalToUnicode(const char* local, int32_t len, uint16_t* unicode,
                                  int32_t unicodeLen, const char* codepage);
// Number of UTF-16 units the text needs, or a negative code.
QX_C_API int32_t QH_ExtGetUnicodeSize(const char* local, int32_t len, const char* codepage);
QX_C_API int QH_ExtUnicodeToLocal(const uint16_t* unicode, int32_t len, char* local,
                                  int32_t localLen, const char* codepage);
// Number of bytes the text needs, or a negative code.
QX_C_API int32_t QH_ExtGetLocalSize(const uint16_t* unicode, int32_t len, const char* codepage);

// Binds the ICU converter functions; 1 when they are usable. Conversions bind on first use.
QX_C_API int LoadICU(void);
QX_C_API void UnloadICU(void);

#endif
