// Plain records of codec settings and negotiated media: codec table entries and the result of
// one call's negotiation. Copied whole (byte for byte); nothing in them points outside them.
#ifndef SDPNEGOTIATORAPI_SDPMEDIAFORMAT_H
#define SDPNEGOTIATORAPI_SDPMEDIAFORMAT_H

#include <stdint.h>

// Direction asked for a medium in an offer.
enum OfferType : int32_t {
  OFFER_SENDRECV = 0,
  OFFER_SENDONLY = 1,
  OFFER_RECVONLY = 2,
  OFFER_INACTIVE = 3,
  OFFER_NONE = 4,  // the medium is not offered
};

// Direction code of a negotiated stream (a record's transportType).
enum : int32_t {
  TRANSPORT_SENDRECV = 0,
  TRANSPORT_SENDONLY = 1,
  TRANSPORT_RECVONLY = 2,
  TRANSPORT_INACTIVE = 3,
};

// The RTP payload type of telephone events; any other value offers none.
enum tsmDTMFType : int32_t {
  DTMF_NONE = 0,
  DTMF_PT_101 = 101,
  DTMF_PT_102 = 102,
};

// 0: the remote order of formats decides an answer's codec; any other value the local order.
enum tsmNegoPriority : int32_t {
  NEGO_PRIORITY_REMOTE = 0,
  NEGO_PRIORITY_LOCAL = 1,
};

// Comfort-noise payload type.
enum tsmCNType : int32_t {
  CN_NONE = 0,
  CN_8000 = 13,
  CN_16000 = 125,
};

// Which crypto setting a received crypto line goes into: 1 audio, 2 video, other non-zero both.
enum MediaType : int32_t {
  MEDIA_TYPE_NONE = 0,
  MEDIA_TYPE_AUDIO = 1,
  MEDIA_TYPE_VIDEO = 2,
  MEDIA_TYPE_BOTH = 3,
};

// Picture sizes, one bit each so that sets can be formed.
enum FrameType : uint32_t {
  FRAME_CIF = 1,              // 352x288
  FRAME_QCIF = 2,             // 176x144
  FRAME_VGA = 4,              // 640x480
  FRAME_QVGA = 8,             // 320x240
  FRAME_QVGA_PORTRAIT = 16,   // 240x320
  FRAME_VGA_PORTRAIT = 32,    // 480x640
  FRAME_SQCIF = 64,           // 128x96
  FRAME_4CIF = 128,           // 704x576
  FRAME_16CIF = 256,          // 1408x1152
};

// Codec identifiers; -1 is no codec.
enum : int32_t {
  CODEC_NONE = -1,
  AUDIO_CODEC_PCMU = 1,
  AUDIO_CODEC_PCMA = 2,
  AUDIO_CODEC_G723 = 3,
  AUDIO_CODEC_G722 = 4,
  AUDIO_CODEC_G729 = 5,
  AUDIO_CODEC_G7291 = 6,
  AUDIO_CODEC_AMR = 7,
  AUDIO_CODEC_AMR_WB = 8,
  AUDIO_CODEC_IPMR = 9,
  AUDIO_CODEC_ILBC = 10,
  AUDIO_CODEC_SPEEX_8000 = 13,
  AUDIO_CODEC_SPEEX_16000 = 14,
  AUDIO_CODEC_AMR_BE = 15,
  AUDIO_CODEC_AMR_WB_BE = 16,
  AUDIO_CODEC_OPUS_8000 = 17,
  AUDIO_CODEC_OPUS_16000 = 18,
  AUDIO_CODEC_AAC_8000 = 19,
  VIDEO_CODEC_H263 = 1,
  VIDEO_CODEC_H264 = 2,
  VIDEO_CODEC_MP4V = 3,
  VIDEO_CODEC_H263_2000 = 4,
};

// Addresses and ports of one media stream. IPv4 addresses fill the first four bytes (network
// byte order) and leave the other twelve zero.
struct tsmTransportAddr {
  tsmTransportAddr();

  int32_t ipVersion;
  uint8_t localAddr[16];
  uint16_t localPort;
  uint8_t remoteAddr[16];
  uint16_t remotePort;
};

// SDES crypto setting of one stream. Keys are upper-case hexadecimal text (never logged).
struct tsmSRTPInfo {
  tsmSRTPInfo();

  int32_t tag;     // 0 while no crypto setting is in use
  int32_t suite;   // 1 AES_CM_128_HMAC_SHA1_80, 2 AES_CM_128_HMAC_SHA1_32, 0 none
  int32_t keyLength;
  int32_t remoteKeyLength;
  char key[128];
  char remoteKey[128];
};

struct SDP_MEDIA_FORMAT_AUDIO {
  SDP_MEDIA_FORMAT_AUDIO();

  int32_t payloadType;
  int32_t codecId;
  int32_t dtmfPayloadType;  // tsmDTMFType
  int32_t transportType;    // direction code
  int32_t cnPayloadType;    // tsmCNType
  int32_t channels;
  int32_t clockRate;
  int32_t bitsPerSample;
  int32_t payloadTime;
  bool srtp;
  char rtpmapName[32];  // for example "PCMU/8000"
  tsmTransportAddr transportAddr;
  tsmSRTPInfo srtpInfo;
  int32_t callId;
  int32_t amrModeSet;
};

constexpr int kFrameTypeListSize = 10;

struct SDP_MEDIA_FORMAT_VIDEO {
  SDP_MEDIA_FORMAT_VIDEO();

  int32_t payloadType;
  int32_t codecId;
  int32_t transportType;  // direction code
  uint32_t frameType;     // a set of FrameType bits in a table entry, one bit when negotiated
  int32_t width;
  int32_t height;
  double frameRate;
  int32_t bitRate;
  bool srtp;
  char rtpmapName[32];  // for example "H264/90000"
  tsmTransportAddr transportAddr;
  tsmSRTPInfo srtpInfo;
  uint32_t frameTypeList[kFrameTypeListSize];  // picture sizes in preference order
  // The peer's H.264 sprop-parameter-sets value for the negotiated payload type (RFC 6184 8.1),
  // empty when it gave none or a longer one.
  char spropParameterSets[256];
};

// The negotiated media of one call.
struct SDP_MEDIA_FORMAT {
  SDP_MEDIA_FORMAT_AUDIO audio;
  SDP_MEDIA_FORMAT_VIDEO video;
};

#endif
