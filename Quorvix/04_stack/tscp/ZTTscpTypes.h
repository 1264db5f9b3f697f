// Values shared by the TSCP writers and reader: methods and their names, parse results, and the
// default TSCP password, the engine's setting both endpoints hold (no built-in value).
#ifndef ZT_TSCP_TYPES_H
#define ZT_TSCP_TYPES_H

#include "ZTString.h"
#include "ZTTypes.h"

typedef zt_s16 zt_tscp_parse_result;
enum : zt_s16 {
  ZT_TSCP_OK = 0,
  ZT_TSCP_NO_TRANSACTION_ID = 2,
  ZT_TSCP_NO_METHOD = 3,
  ZT_TSCP_FAIL = -1,
  ZT_TSCP_INVALID = -2,
  ZT_TSCP_AUTH_FAIL = -3,
  ZT_TSCP_OTHER_TRANSACTION = -4,
  ZT_TSCP_NO_PASSWORD = -5
};

enum : zt_u16 {
  ZT_TSCP_GETDEVICEINFO = 1,
  ZT_TSCP_AUTHENTICATE = 2,
  ZT_TSCP_GETDEVICEPROFILE = 3,
  ZT_TSCP_SETDEVICEPASSWORD = 4,
  ZT_TSCP_CONNECT = 5,
  ZT_TSCP_HANGUP = 6,
  ZT_TSCP_ENABLEVOICE = 7,
  ZT_TSCP_DISABLEVOICE = 8,
  ZT_TSCP_USERMESSAGE = 9
};

extern const char* const kTscpRequestMethodStr[11];

// The default TSCP password (any thread).
void ZTTscpSetDefaultPassword(const ZTString& password);
ZTString ZTTscpGetDefaultPassword();

#endif
