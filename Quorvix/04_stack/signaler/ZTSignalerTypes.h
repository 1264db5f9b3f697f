// Values of the signalling service: the state of one signalled call, why a login ended, and
// the SIP code that ended a call.
#ifndef ZT_SIGNALER_TYPES_H
#define ZT_SIGNALER_TYPES_H

#include "ZTTypes.h"

typedef zt_s32 zt_signaler_connection_state;
enum : zt_s32 {
  TSCS_IDLE = -1,
  TSCS_INCOMING = 0,
  TSCS_ALERTING = 1,
  TSCS_ACCEPTED = 2,
  TSCS_CONNECTED = 3,
  TSCS_DISCONNECTED = 4
};

typedef zt_s32 zt_signaler_logout_reason;
enum : zt_s32 {
  TSLR_NONE = 0,
  TSLR_AUTH_FAILED = -1,
  TSLR_TIMEOUT = -2,
  TSLR_SOCK_ERROR = -3,
  TSLR_PROTOCOL_ERROR = -4,
  TSLR_INTERNAL_ERROR = -5
};

// 0, or the SIP response code that ended the call.
typedef zt_s32 zt_signaler_connection_error;

#endif
