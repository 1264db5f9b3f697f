// Types of the peer-call engine: call ids and types, the call states the application hears,
// media channels of a call and the application's callbacks (the peer-call API's types).
#ifndef ZT_QUORVIX_TYPES_H
#define ZT_QUORVIX_TYPES_H

#include "ZTTypes.h"

typedef int zt_call_id;
typedef int zt_call_type;
typedef int zt_error_code;
typedef int zt_alerting_code;
typedef int zt_ice_config_key;
typedef int zt_media_channel;

typedef int zt_engine_call_state;
enum : int {
  ENGINE_CALL_STATE_ANSWERED = 32,
  ENGINE_CALL_STATE_DISCONNECTED = 48,
  ENGINE_CALL_STATE_CONNECTED = 64,
  ENGINE_CALL_STATE_CLOSED = 80
};

enum : int {
  ZT_MEDIA_AUDIO_RTP = 1,
  ZT_MEDIA_AUDIO_RTCP = 2,
  ZT_MEDIA_VIDEO_RTP = 3,
  ZT_MEDIA_VIDEO_RTCP = 4,
  ZT_MEDIA_CUSTOM_DATA = 5
};

enum : int { ZT_ICE_CONFIG_RELAY_CHECK_DELAY = 3 };

// Which media mediaStart brings up; the two integers are not read.
struct zt_media_start_info {
  bool audio;
  bool video;
  zt_s32 reserved1;
  zt_s32 reserved2;
};

typedef void (*ztRegisterStateCB)(int state);
typedef void (*qxQuorvixCallIncomingCB)(const char* remoteId, int callId, int callType);
typedef void (*qxQuorvixCallStateCB)(const char* remoteUri, int callId, int state, int errorCode);
typedef void (*ztDataCB)(int callId, int direction, int channel, const void* data, unsigned int length);
typedef void (*ztSendMessageResultCB)(const char* to, const char* text, int result);
typedef void (*qxQuorvixRecvMessageCB)(const char* from, const char* text);

#endif
