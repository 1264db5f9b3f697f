// Helpers of the TSCP classes: the fields of a message text and the authentication digest.
#ifndef ZT_TSCP_UTIL_H
#define ZT_TSCP_UTIL_H

#include "ZTString.h"
#include "ZTTypes.h"

namespace tscp {

// The non-empty pieces of a text split at "|", at most five, as offsets into the text.
struct Fields {
  zt_u32 count = 0;
  zt_u32 start[5] = {};
  zt_u32 end[5] = {};
};

void split(const char* text, zt_u32 length, Fields* out);
// Leading decimal digits of a field (0 without any), kept within 32 bits.
zt_u32 number(const char* text, zt_u32 start, zt_u32 end);
// Lowercase hexadecimal MD5 of id ":" password; false when it cannot be made.
bool digest(const ZTString& id, const ZTString& password, ZTString& out);
bool methodCarriesAuth(zt_u16 method);
bool methodValid(zt_u16 method);

}  // namespace tscp

#endif
