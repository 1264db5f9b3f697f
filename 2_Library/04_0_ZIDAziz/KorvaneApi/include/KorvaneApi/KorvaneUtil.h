// Two plain functions the library exports for code outside the system: a name-address from a
// bare URI text, and an empty body of a given media type. Unmangled names; any caller owns
// what it gets (one reference); call them on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_KORVANEUTIL_H
#define KORVANEAPI_KORVANEUTIL_H

#include "BaseApi/VString.h"
#include "QxExport.h"

class ISipNameAddress;
class ISipContent;

// A name-address without display name whose URI is parsed from text; *out is not read.
QX_C_API bool SipCreateNameAddressHelper(const char* text, ISipNameAddress** out);
// A body whose media type is type/subtype and nothing else.
QX_C_API bool KorvaneCreateContent(const VString& type, const VString& subType, ISipContent** out);

#endif
