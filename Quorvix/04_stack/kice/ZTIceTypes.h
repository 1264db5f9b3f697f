// Values shared by the ICE connection, its ports and its checker: roles, candidate types, port
// and gathering states, gathering codes and the error codes the ports report.
#ifndef ZT_ICE_TYPES_H
#define ZT_ICE_TYPES_H

#include "ZTTypes.h"

typedef zt_s32 zt_connection_role;
enum : zt_s32 { ZT_ROLE_CONTROLLING = 0, ZT_ROLE_CONTROLLED = 1 };

typedef zt_s32 zt_candidate_type;
enum : zt_s32 { ZT_CAND_HOST = 1, ZT_CAND_SRFLX = 2, ZT_CAND_RELAY = 4, ZT_CAND_PEER = 8 };

typedef zt_s32 zt_transport_type;

typedef zt_s32 zt_port_state;
enum : zt_s32 { ZT_PORT_NONE = -1, ZT_PORT_GATHERING = 0, ZT_PORT_CHECKING = 1, ZT_PORT_CONNECTED = 2 };

typedef zt_s32 zt_gather_state;
enum : zt_s32 {
  ZT_GATHER_HOST_READY = 0,
  ZT_GATHER_HOST_FAIL = 1,
  ZT_GATHER_SRFLX_READY = 2,
  ZT_GATHER_SRFLX_FAIL = 3,
  ZT_GATHER_RELAY_READY = 4,
  ZT_GATHER_RELAY_FAIL = 5
};

typedef zt_s32 zt_gather_code;
enum : zt_s32 {
  ZT_GCODE_NONE = -1,
  ZT_GCODE_NO_LOCAL_ADDRESS = 0,
  ZT_GCODE_ERROR_RESPONSE = 2,
  ZT_GCODE_TIMEOUT = 3,
  ZT_GCODE_ALLOC_401 = 4,
  ZT_GCODE_ALLOC_REFUSED = 5,
  ZT_GCODE_ALLOC_TIMEOUT = 6
};

typedef zt_s32 zt_connection_error;
enum : zt_s32 {
  ZT_CONN_ERR_PERMISSION = 0x100001,
  ZT_CONN_ERR_REFRESH = 0x100002,
  ZT_CONN_ERR_KEEPALIVE_TIMEOUT = 0x200002,
  ZT_CONN_ERR_KEEPALIVE_ERROR = 0x200003,
  ZT_CONN_ERR_RELUDP_CLOSED = 0x300001
};

// Event-driver message that carries a received selection datagram to the checker.
enum : zt_u32 { ZT_ICE_MSG_DUMMY = 8000 };

#endif
