// Plain types shared by the media API and every layer under it: results, channel ids, the
// codec, SRTP and property enums, the callback types and the negotiated-parameter records that
// the negotiation calls build and the stream manager copies into a streamer. C-compatible.
#ifndef TS_MEDIA_TYPES_H
#define TS_MEDIA_TYPES_H

#include <stdint.h>

typedef int TS_RESULT;
enum { TS_MEDIA_SUCCESS = 0, TS_MEDIA_FAILURE = -1 };

// 0..7 for a created channel, -1 when creation failed; audio and video are numbered apart.
typedef int TS_CHANNEL_ID;

typedef int TS_BOOLEAN;
enum { TS_FALSE = 0, TS_TRUE = 1 };

typedef int TS_MEDIA_IP_VERSION;
enum { TS_MEDIA_IPV4 = 4, TS_MEDIA_IPV6 = 6 };

// 0 the RTP socket, 1 the RTCP socket.
typedef int TS_MEDIA_PROTOCOL;
enum { TS_MEDIA_PROTOCOL_RTP = 0, TS_MEDIA_PROTOCOL_RTCP = 1 };

// 0 type of service (one byte); nothing else is defined.
typedef int TS_MEDIA_SOCKET_OPTION;
enum { TS_MEDIA_SOCKET_OPTION_TOS = 0 };

// Telephone-event code: 0..9 digits, 10 '*', 11 '#', 12..15 'A'..'D'.
typedef int TS_MEDIA_DTMF_KEY;

// Selector 0..8 of one RTCP counter; any other selector reads 0.
typedef int TS_MEDIA_RTCP_STATISTICS;

// Accepted and logged; files are WAV whatever the value.
typedef int TS_MEDIA_AUDIO_USER_FILE_FORMAT;

typedef int TS_MEDIA_AUDIO_CODECTYPE;
enum {
  TS_MEDIA_AUDIO_PCMU = 0,
  TS_MEDIA_AUDIO_PCMA = 1,
  TS_MEDIA_AUDIO_G729 = 2,
  TS_MEDIA_AUDIO_ILBC = 3,
  TS_MEDIA_AUDIO_AMR_OA = 4,
  TS_MEDIA_AUDIO_AMRWB_OA = 5,
  TS_MEDIA_AUDIO_AMR_BE = 6,
  TS_MEDIA_AUDIO_AMRWB_BE = 7,
  TS_MEDIA_AUDIO_SPEEX_NB = 8,
  TS_MEDIA_AUDIO_SPEEX_WB = 9,
  // 10 has no name (32 kHz).
  TS_MEDIA_AUDIO_OPUS_NB = 11,
  TS_MEDIA_AUDIO_OPUS_WB = 12
  // 13 and 14 have no name (8 and 16 kHz).
};
enum { TS_MEDIA_AUDIO_CODEC_COUNT = 15 };

typedef int TS_MEDIA_VIDEO_CODECTYPE;
enum {
  TS_MEDIA_VIDEO_H263 = 0,
  TS_MEDIA_VIDEO_H263_1998 = 1,
  TS_MEDIA_VIDEO_H264 = 2,
  TS_MEDIA_VIDEO_VP8 = 3
};
enum { TS_MEDIA_VIDEO_CODEC_COUNT = 4 };

typedef int TS_MEDIA_SRTP_ALGORITHM;
enum {
  TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80 = 0,
  TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_32 = 1,
  TS_MEDIA_SRTP_AES_CM_128_NULL_AUTH = 2,
  TS_MEDIA_SRTP_NULL_CIPHER_HMAC_SHA1_80 = 3,
  TS_MEDIA_SRTP_NONE = 4
};

// Audio property keys: 0..14 and 100 have no effect.
typedef int TS_MEDIA_AUDIO_PROPERTY;
enum {
  TS_MEDIA_AUDIO_PROPERTY_TX_DATA_CB = 20000,
  TS_MEDIA_AUDIO_PROPERTY_RX_DATA_CB = 20001,
  TS_MEDIA_AUDIO_PROPERTY_CODEC_MODE = 30001
};

typedef int TS_MEDIA_VIDEO_PROPERTY;
enum {
  TS_MEDIA_VIDEO_PROPERTY_DEVICE_1 = 1001,
  TS_MEDIA_VIDEO_PROPERTY_DEVICE_2 = 1002,
  TS_MEDIA_VIDEO_PROPERTY_LAST_RX_SEQ = 50000,
  TS_MEDIA_VIDEO_PROPERTY_LAST_RX_TIMESTAMP = 50001,
  TS_MEDIA_VIDEO_PROPERTY_KEY_FRAME = 50002,
  TS_MEDIA_VIDEO_PROPERTY_PEER_RR_SEQ = 50003
};

// Bits of a channel's state; 0 for a channel that does not exist.
enum {
  TS_MEDIA_STATE_TX_STARTED = 0x1,
  TS_MEDIA_STATE_RX_STARTED = 0x10,
  TS_MEDIA_STATE_TX_PAUSED = 0x100,
  TS_MEDIA_STATE_RX_PAUSED = 0x1000
};

// Direction of a negotiated record.
enum {
  TS_MEDIA_DIRECTION_SENDRECV = 0,
  TS_MEDIA_DIRECTION_SENDONLY = 1,
  TS_MEDIA_DIRECTION_RECVONLY = 2,
  TS_MEDIA_DIRECTION_INACTIVE = 3
};

// One RTP (first callback of the pair) or RTCP packet (second) for the external transport.
typedef void (*tsExtTransCB)(TS_CHANNEL_ID channel, const void* packet, unsigned length, void* user);
// One PCM frame of the send or play path.
typedef void (*tsUserDataCB)(TS_CHANNEL_ID channel, void* data, unsigned length, void* user);
// A user file replacing the sent (direction 0) or played (1) audio has ended.
typedef void (*tsUserFileNotificationCB)(TS_CHANNEL_ID channel, int direction, void* user);
// A new telephone event was received.
typedef void (*tsDTMFDetectCB)(TS_CHANNEL_ID channel, TS_MEDIA_DTMF_KEY key, void* user);

// The application's view of a video channel's pictures: the size once at the direction's start,
// then each camera picture (source) or decoded picture (render) as RGB24:
// (picture, width x height x 3, 0, 3).
typedef void (*tsVideoSizeCB)(int width, int height);
typedef void (*tsVideoPictureCB)(void* picture, int length, int unused, int bytesPerPixel);
typedef struct TS_Video_SourceHandler {
  tsVideoSizeCB onSize;
  tsVideoPictureCB onPicture;
} TS_Video_SourceHandler;
typedef struct TS_Video_RenderHandler {
  tsVideoSizeCB onSize;
  tsVideoPictureCB onPicture;
} TS_Video_RenderHandler;

enum { TS_MEDIA_CODEC_TEXT_SIZE = 32 };  // up to 31 characters and the NUL

// Ports in host byte order; an IPv4 address fills the first 4 bytes in network order.
typedef struct TS_Media_TransportAddr {
  uint32_t ipVersion;
  uint8_t localAddr[16];
  uint16_t localPort;
  uint8_t remoteAddr[16];
  uint16_t remotePort;
} TS_Media_TransportAddr;

typedef struct TS_Audio_Info {
  uint32_t payloadType;
  uint32_t codecId;  // internal id 1..15
  uint32_t dtmfPayloadType;
  uint32_t direction;
  uint32_t channels;       // always 1
  uint32_t sampleRate;     // Hz
  uint32_t bitsPerSample;  // always 16
  uint32_t ptime;          // ms
  char codecText1[TS_MEDIA_CODEC_TEXT_SIZE];
  char codecText2[TS_MEDIA_CODEC_TEXT_SIZE];
  TS_Media_TransportAddr addr;
} TS_Audio_Info;

typedef struct TS_Video_Info {
  uint32_t payloadType;
  uint32_t codecId;  // internal id 17..20
  uint32_t direction;
  uint32_t width;
  uint32_t height;
  double frameRate;
  uint32_t bitRate;  // bits per second
  char codecText1[TS_MEDIA_CODEC_TEXT_SIZE];
  char codecText2[TS_MEDIA_CODEC_TEXT_SIZE];
  TS_Media_TransportAddr addr;
} TS_Video_Info;

// Internal codec ids (they also choose the RTP payload format).
enum {
  TS_CODEC_PCMU = 1,
  TS_CODEC_PCMA = 2,
  TS_CODEC_G729 = 3,
  TS_CODEC_ILBC = 4,
  TS_CODEC_AMR_OA = 5,
  TS_CODEC_AMRWB_OA = 6,
  TS_CODEC_AMR_BE = 7,
  TS_CODEC_AMRWB_BE = 8,
  TS_CODEC_SPEEX_NB = 9,
  TS_CODEC_SPEEX_WB = 10,
  TS_CODEC_AUDIO_32K = 11,
  TS_CODEC_OPUS_NB = 12,
  TS_CODEC_OPUS_WB = 13,
  TS_CODEC_AUDIO_14 = 14,
  TS_CODEC_AUDIO_15 = 15,
  TS_CODEC_H263 = 17,
  TS_CODEC_H263_1998 = 18,
  TS_CODEC_H264 = 19,
  TS_CODEC_VP8 = 20
};

#endif
