// Process-wide property store: "USE_ANY_ADDRESS_TO_BIND", "LOCAL-IP", "NET-TYPE" (command names
// in any letter case). Reached through the base library's utilities on the pumping thread.
#ifndef QH_PROPERTY_H
#define QH_PROPERTY_H

#include <stdint.h>

#include "QxExport.h"

// 0, V_E_BADPARAM, V_E_SHORTBUF (size set to the needed length) or V_E_NOTSUPPORTED.
QX_C_API int QH_SpiGetProperty(const char* command, char* buffer, uint32_t* size);
QX_C_API int QH_SpiSetProperty(const char* command, const char* value, uint32_t length);

#endif
