#include "SdpNegotiatorApi/SdpMediaFormat.h"

#include <string.h>

tsmTransportAddr::tsmTransportAddr() : ipVersion(4), localPort(0), remotePort(0) {
  memset(localAddr, 0, sizeof localAddr);
  memset(remoteAddr, 0, sizeof remoteAddr);
}

tsmSRTPInfo::tsmSRTPInfo() : tag(0), suite(0), keyLength(0), remoteKeyLength(0) {
  memset(key, 0, sizeof key);
  memset(remoteKey, 0, sizeof remoteKey);
}

SDP_MEDIA_FORMAT_AUDIO::SDP_MEDIA_FORMAT_AUDIO()
    : payloadType(-1),
      codecId(CODEC_NONE),
      dtmfPayloadType(DTMF_PT_101),
      transportType(TRANSPORT_INACTIVE),
      cnPayloadType(CN_NONE),
      channels(1),
      clockRate(8000),
      bitsPerSample(16),
      payloadTime(20),
      srtp(false),
      callId(0),
      amrModeSet(7) {
  memset(rtpmapName, 0, sizeof rtpmapName);
}

SDP_MEDIA_FORMAT_VIDEO::SDP_MEDIA_FORMAT_VIDEO()
    : payloadType(-1),
      codecId(CODEC_NONE),
      transportType(TRANSPORT_SENDRECV),
      frameType(FRAME_CIF),
      width(0),
      height(0),
      frameRate(0.0),
      bitRate(384000),
      srtp(false) {
  memset(rtpmapName, 0, sizeof rtpmapName);
  memset(frameTypeList, 0, sizeof frameTypeList);
  memset(spropParameterSets, 0, sizeof spropParameterSets);
  frameTypeList[0] = FRAME_CIF;
  frameTypeList[1] = FRAME_QCIF;
}
