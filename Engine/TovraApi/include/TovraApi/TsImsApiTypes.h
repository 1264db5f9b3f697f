// The value sets and plain structures that cross the exported IMS service API, and the texts of
// its result codes, service states, call types and call states. Plain data: no ownership of the
// strings pointed to; ints are 32-bit signed. Any thread may read the texts.
#ifndef TOVRAAPI_TSIMSAPITYPES_H
#define TOVRAAPI_TSIMSAPITYPES_H

#include <stdint.h>

#include "QxExport.h"

enum TS_IMS_RETURN {
  IMS_RET_SUCCESS = 0,
  IMS_RET_FAIL = -1,
  IMS_RET_INVALID_PARAM = -2,
  IMS_RET_NETWORK_ERROR = -3,
  IMS_RET_INTERNAL_ERROR = -4,
  IMS_RET_ETC = -5,
};

enum TS_IMS_STATE {
  IMS_STATE_NONE = 0,
  IMS_STATE_REGISTERED = 1,
  IMS_STATE_DEREGISTERED = 2,
  IMS_STATE_ERR_NETWORK = 3,
  IMS_STATE_ERR_INTERNAL = 4,
  IMS_STATE_ERR_ETC = 5,
};

// 3 is no call type.
enum TS_CALL_TYPE {
  CALL_TYPE_NONE = 0,
  CALL_TYPE_AUDIO = 1,
  CALL_TYPE_VIDEO = 2,
  CALL_TYPE_AUDIO_VIDEO = 4,
};

enum TS_CALL_STATE {
  CALL_STATE_NONE = 0,
  CALL_STATE_INCOMING_CALL = 1,
  CALL_STATE_DIALING = 2,
  CALL_STATE_ALERTING = 3,
  CALL_STATE_CONNECTED = 4,
  CALL_STATE_DISCONNECTED = 5,
  CALL_STATE_CANCELED = 6,
  CALL_STATE_CLOSED = 7,
  CALL_STATE_REDIRECT = 8,
};

enum TS_IMS_SUBSCRIPTION_EVENT {
  SUBS_EVENT_STARTED = 0,
  SUBS_EVENT_START_FAILED = 1,
  SUBS_EVENT_RECEIVE_NOTIFY = 2,
  SUBS_EVENT_REMOVED = 3,
};

// Identifier from tsIMSCreateSession (counted from 1), the provider's call event code, a SIP
// response code.
typedef int32_t TS_CALL_ID;
typedef int32_t TS_CALL_EVENT;
typedef int32_t TS_CALL_RESPONSE_CODE;

// Media settings given once to tsIMSSetMediaInfo; the receiver copies the codec list.
struct TS_CALL_MEDIA_INFO {
  int32_t callType;     // TS_CALL_TYPE the settings offer
  int32_t* codecList;   // flag values of the SDP negotiator's codec table
  int32_t codecCount;   // at least 1
  uint16_t minPort;
  uint16_t maxPort;
  int32_t dtmf;
  int32_t srtp;         // non-zero offers SRTP
};

// One recipient of a conference or list call; kind 0 "to", 1 "cc", 2 "bcc".
struct TS_RECIPIENT_INFO {
  const char* uri;
  int32_t kind;
  int32_t flag;
};

// An outgoing call for tsIMSDialUp, read during the call only. Offer types: 0 sendrecv,
// 1 sendonly, 2 recvonly, 3 inactive, 4 not offered (refused by the dial-up, so a caller sets
// them after construction). SDP type: 0 the INVITE carries an offer, 1 it carries none.
struct TS_OUTGOING_CALL_INFO {
  QX_API TS_OUTGOING_CALL_INFO();

  const char* publicUri;
  const char* toUri;
  const char* displayName;
  const char* subject;
  int32_t audioOfferType;
  int32_t videoOfferType;
  int32_t sdpType;
  TS_RECIPIENT_INFO* recipients;
  int32_t recipientCount;
};

// Negotiated audio of a call. Addresses in binary network form; for IP version 4 only the
// first 4 bytes are written. Fields the filler does not write keep the caller's contents.
struct TS_CALL_AUDIO_NEGO_INFO {
  int32_t payloadType;
  int32_t codec;
  int32_t ptime;
  int32_t localPort;
  int32_t remotePort;
  int32_t ipVersion;
  uint8_t localAddr[16];
  uint8_t remoteAddr[16];
  int32_t telephoneEventPayloadType;
  int32_t send;
  int32_t receive;
  int32_t cryptoTag;
  char srtpKey1[128];
  char srtpKey2[128];
  int32_t cryptoSuite;  // 1 AES_CM_128_HMAC_SHA1_80, 2 AES_CM_128_HMAC_SHA1_32
  int32_t amrModeSet;
};

struct TS_CALL_VIDEO_NEGO_INFO {
  int32_t payloadType;
  int32_t codec;
  int32_t width;
  int32_t height;
  int32_t frameRate;
  int32_t bitRate;
  int32_t localPort;
  int32_t remotePort;
  int32_t ipVersion;
  uint8_t localAddr[16];
  uint8_t remoteAddr[16];
  int32_t send;
  int32_t receive;
  // The video's own SRTP setting, as for audio; after the fields above so their places stay.
  int32_t cryptoTag;
  char srtpKey1[128];
  char srtpKey2[128];
  int32_t cryptoSuite;
  // The peer's H.264 sprop-parameter-sets value (RFC 6184 8.1) for tsMediaSetVideoParameterSets,
  // empty when it gave none; last, so the places before it stay.
  char spropParameterSets[256];
};

// Constant texts of the library, NULL outside the value set.
QX_API const char* GetImsReturnString(int value);
QX_API const char* GetImsStateString(int value);
// The empty text for 3.
QX_API const char* GetCallTypeString(int value);
QX_API const char* GetCallStateString(int value);

#endif
