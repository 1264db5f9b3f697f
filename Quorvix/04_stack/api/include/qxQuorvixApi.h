// The exported peer-call functions: settings, start and stop, registration, calls, media and
// data of a call, and texts between peers. Each is a thin layer over the process's one
// peer-call engine; 0 is success, -1 failure. Callbacks run on the engine's threads.
#ifndef QX_QUORVIX_API_H
#define QX_QUORVIX_API_H

#include <stdbool.h>
#include <stdint.h>

#include "QxExport.h"

typedef int qx_return;
typedef int qx_qv_call_id;
typedef int qx_qv_call_type;
typedef int qx_qv_alerting_code;
typedef int qx_qv_media_action;
typedef int qx_qv_log_level;
typedef int qx_qv_ice_config_key;

// Channels of every call: the data callback's channel and qxQuorvvixPutData's; application
// data goes on QX_QV_CHANNEL_CUSTOM_DATA.
enum {
  QX_QV_CHANNEL_AUDIO_RTP = 1,
  QX_QV_CHANNEL_AUDIO_RTCP = 2,
  QX_QV_CHANNEL_VIDEO_RTP = 3,
  QX_QV_CHANNEL_VIDEO_RTCP = 4,
  QX_QV_CHANNEL_CUSTOM_DATA = 5
};

// The data callback's direction.
enum { QX_QV_DATA_SENT = 0, QX_QV_DATA_RECEIVED = 1 };

// States of the call-state callback. ANSWERED (the data path came up while the signalling is
// connected) is always followed at once by CONNECTED; DISCONNECTED: the call failed or the
// peer ended it (the code says why); CLOSED: a call whose data path was up is being removed.
enum {
  QX_QV_CALL_STATE_ANSWERED = 32,
  QX_QV_CALL_STATE_DISCONNECTED = 48,
  QX_QV_CALL_STATE_CONNECTED = 64,
  QX_QV_CALL_STATE_CLOSED = 80
};
// The call-state callback's code when there is none.
enum { QX_QV_NO_ERROR_CODE = -1 };

// Call types run from 0 to 3; the engine carries the value to the peer's incoming-call
// callback without reading it.
enum { QX_QV_CALL_TYPE_MIN = 0, QX_QV_CALL_TYPE_MAX = 3 };

// States of the registration callback: registered, or logged out and why (-1: a reason the
// engine does not know).
enum {
  QX_QV_REGISTER_STATE_UNKNOWN_LOGOUT = -1,
  QX_QV_REGISTER_STATE_REGISTERED = 0,
  QX_QV_REGISTER_STATE_LOGGED_OUT = 1,
  QX_QV_REGISTER_STATE_AUTH_FAILED = 2,
  QX_QV_REGISTER_STATE_TIMEOUT = 3,
  QX_QV_REGISTER_STATE_ERROR = 4  // socket, protocol or internal error
};

// qxQuorvixAlerting's codes.
enum { QX_QV_ALERTING_RINGING = 180, QX_QV_ALERTING_SESSION_PROGRESS = 183 };

// Bits of a qx_qv_media_action; 0 or less is no action for that medium.
enum {
  QX_QV_MEDIA_PAUSE_SEND = 0x10,
  QX_QV_MEDIA_PAUSE_RECEIVE = 0x20,
  QX_QV_MEDIA_RESUME_SEND = 0x100,
  QX_QV_MEDIA_RESUME_RECEIVE = 0x200
};

// The only key qxQuorvixSetICEConfig takes: the delay of the relayed pair's checks.
enum { QX_QV_ICE_CONFIG_RELAY_CHECK_DELAY = 3 };

typedef struct qx_qv_media_start_info {
  bool audio;
  bool video;
  int32_t reserved1;  // not read; set to 0
  int32_t reserved2;  // not read; set to 0
} qx_qv_media_start_info;

typedef void (*qxQuorvixRegisterStateCB)(int state);
typedef void (*qxQuorvixCallIncomingCB)(const char* remoteId, int callId, int callType);
typedef void (*qxQuorvixCallStateCB)(const char* remoteUri, int callId, int state, int errorCode);
typedef void (*qxQuorvixDataCB)(int callId, int direction, int channel, const void* data, unsigned int length);
typedef void (*qxQuorvixSendMessageResultCB)(const char* to, const char* text, int result);
typedef void (*qxQuorvixRecvMessageCB)(const char* from, const char* text);

QX_C_API qx_return qxQuorvixSetLogger(qx_qv_log_level level, const char* logFile);
// items: count triples {section, key, value}. The peer-call engine also takes, whatever the
// section: "TscpPassword" (the TSCP shared password) and "TurnUser" with "TurnPassword" (the
// TURN server's long-term credential; both or neither, none by default).
QX_C_API qx_return qxQuorvixSetIMSConfiguration(const char* (*items)[3], int count);
QX_C_API qx_return qxQuorvixSetStunServerAddr(const char* address, unsigned short port);
QX_C_API qx_return qxQuorvixSetTurnServerAddr(const char* address, unsigned short port);
QX_C_API qx_return qxQuorvixSetICEConfig(qx_qv_ice_config_key key, int value);
QX_C_API qx_return qxQuorvixStart(const char* localIp);
QX_C_API qx_return qxQuorvixStop(void);
QX_C_API qx_return qxQuorvixRegister(qxQuorvixRegisterStateCB cb);
QX_C_API qx_return qxQuorvixDeregister(void);
QX_C_API qx_return qxQuorvixSetIncomingCallCB(qxQuorvixCallIncomingCB cb);
QX_C_API qx_return qxQuorvixSetCallStateCB(qxQuorvixCallStateCB cb);
QX_C_API qx_return qxQuorvixSetDataCB(qx_qv_call_id call, qxQuorvixDataCB cb);
// The new call's id, or -1.
QX_C_API qx_qv_call_id qxQuorvixCreateCall(void);
QX_C_API qx_return qxQuorvixDialUp(qx_qv_call_id call, const char* uri, qx_qv_call_type type);
QX_C_API qx_return qxQuorvixAlerting(qx_qv_call_id call, qx_qv_alerting_code code);
QX_C_API qx_return qxQuorvixAccept(qx_qv_call_id call);
QX_C_API qx_return qxQuorvixHangup(qx_qv_call_id call);
// path: at least 6 bytes; receives "NONE", "P2P" or "RELAY".
QX_C_API qx_return qxQuorvixGetDataTransferPath(qx_qv_call_id call, char* path);
QX_C_API void qxQuorvvixPutData(qx_qv_call_id call, int channel, const void* data, unsigned int length);
QX_C_API qx_return qxQuorvixMediaStart(qx_qv_call_id call, qx_qv_media_start_info* info);
QX_C_API qx_return qxQuorvixMediaHandling(qx_qv_call_id call, qx_qv_media_action audio, qx_qv_media_action video);
QX_C_API qx_return qxQuorvixMediaStop(qx_qv_call_id call);
QX_C_API qx_return qxQuorvixSendMessage(const char* to, const char* text, qxQuorvixSendMessageResultCB cb);
QX_C_API qx_return qxQuorvixSetRecvMessageCB(qxQuorvixRecvMessageCB cb);

#endif
