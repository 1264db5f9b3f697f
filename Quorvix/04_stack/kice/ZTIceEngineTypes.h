// Types of the ICE engine's interface: connection ids, states, errors, paths, settings, the
// callbacks the engine makes, and the report records connections post to the engine's driver.
#ifndef ZT_ICE_ENGINE_TYPES_H
#define ZT_ICE_ENGINE_TYPES_H

#include "ZTEventDriverArg.h"
#include "ZTIceTypes.h"
#include "ZTKiceDescTypes.h"
#include "ZTString.h"

typedef zt_s32 zt_connection_id;

typedef zt_s32 zt_ip_version;
enum : zt_s32 { IP_VERSION4 = 0, IP_VERSION6 = 1, IP_VERSION_ALL = 2 };

enum : zt_s32 { CONTROLLING = ZT_ROLE_CONTROLLING, CONTROLLED = ZT_ROLE_CONTROLLED };

typedef zt_s32 zt_engine_config_key;
enum : zt_s32 { ENGINE_CONFIG_NO_TURN_CREDENTIAL = 0 };

typedef zt_s32 zt_connection_state;
enum : zt_s32 {
  CONNECTION_STATE_GATHERED = 0,
  CONNECTION_STATE_GATHER_FAIL = 1,
  CONNECTION_STATE_CONNECTED = 2,
  CONNECTION_STATE_SETUP_FAIL = 3,
  CONNECTION_STATE_ERROR = 4
};

typedef zt_s32 zt_connection_path;
enum : zt_s32 { CONNECTION_PATH_NONE = -1, CONNECTION_PATH_P2P = 0, CONNECTION_PATH_RELAY = 1 };

enum : zt_s32 { ZT_CONN_ERR_PERMISSION_REFRESH = 0x100003, ZT_CONN_ERR_KEEPALIVE_SEND = 0x200001 };

typedef zt_s32 zt_connection_config_key;
enum : zt_s32 {
  CONNECTION_CONFIG_GATHERING_CATEGORY = 1,
  CONNECTION_CONFIG_START_CHECK_DELAY = 2,
  CONNECTION_CONFIG_RELAY_CHECK_DELAY = 3,
  CONNECTION_CONFIG_SETUP_TIME = 4,
  CONNECTION_CONFIG_KEEPALIVE_INTERVAL = 5,
  CONNECTION_CONFIG_USE_KEEPALIVE = 6,
  CONNECTION_CONFIG_KEEPALIVE_TIMEOUT = 7,
  CONNECTION_CONFIG_SOCKET_SEND_BUFFER_SIZE = 8,
  CONNECTION_CONFIG_SOCKET_RECV_BUFFER_SIZE = 9,
  CONNECTION_CONFIG_TURN_DONT_FRAGMENT = 10,
  CONNECTION_CONFIG_TURN_EVEN_PORT = 11,
  CONNECTION_CONFIG_RELIABLE_UDP = 12,
  CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO = 13
};

typedef void (*ZT_CONNECTIONSTATECB)(zt_connection_id id, zt_connection_state state, zt_connection_error error,
                                     void* context);
typedef void (*ZT_GATHERSTATECB)(zt_connection_id id, const char* localAddress, zt_gather_state state,
                                 zt_gather_code code, void* context);
typedef void (*ZT_DATACB)(zt_connection_id id, zt_channel_id channel, const void* data, zt_u32 length,
                          void* context);

// Reports a connection posts to the engine's driver.
enum : zt_u32 {
  ICE_MSG_GATHERING_STATE = 1001,
  ICE_MSG_GATHERING_DONE = 1002,
  ICE_MSG_GATHERING_FAIL = 1003,
  ICE_MSG_CONNECTED = 1004,
  ICE_MSG_SETUP_FAIL = 1005,
  ICE_MSG_CONNECTION_ERROR = 1006
};

// Messages a connection sends to its own driver.
enum : zt_u32 { ICE_MSG_GATHER_CANDIDATES = 2001, ICE_MSG_START_CHECK = 2002, ICE_MSG_SET_REMOTE_DESC = 2003 };

class ZTOnGatheringStateData : public ZTEventDriverArg {
 public:
  zt_s32 m_id = -1;
  zt_candidate_type m_type = 0;
  zt_transport_type m_transport = 0;
  ZTString m_local_address;
  ZTString m_candidate_address;
  zt_gather_state m_state = 0;
  zt_gather_code m_code = ZT_GCODE_NONE;
};

class ZTOnConnectionStateData : public ZTEventDriverArg {
 public:
  zt_s32 m_id = -1;
  zt_connection_error m_error = 0;
};

#endif
