// AMR and AMR-WB payload format (RFC 4867), octet-aligned (form 1) or bandwidth-efficient
// (form 2). The packetiser puts the codec mode request 15 and the ToC before the encoder's
// frame, in the bandwidth-efficient form as bit fields without gaps (RFC 4867 4.3); the
// depacketiser reads either form into the octet-aligned layout and, for packets with several
// frames, queues each frame for DecodeFrame. Each object belongs to its direction's thread; every buffer is its own.
#ifndef CRTP4867_H
#define CRTP4867_H

#include "CRtp1889.h"

enum { TR_AMR_OCTET_ALIGNED = 1, TR_AMR_BANDWIDTH_EFFICIENT = 2 };

class CRtp4867Enc : public CRtp1889Enc {
 public:
  explicit CRtp4867Enc(int form);

 protected:
  int voicePayload(const void* data, int length) override;

 private:
  int m_form;
  qx_u8 m_cmr;
  qx_u8 m_work[kCapacity];
};

class CRtp4867Dec : public CRtp1889Dec {
 public:
  static const int kMaxFrames = 20;
  static const int kOutputSize = 1024;

  explicit CRtp4867Dec(int form);

  int CreateDec(TR_RTPInfo& info);
  int Decode(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount);
  // The first queued frame (ToC byte and data); its size, or -1 when none is queued.
  int DecodeFrame(qx_u8** data, int* length);
  int GetCodecModeRequest() const { return m_cmrReceived; }
  int QueuedFrames() const { return m_count; }

 private:
  struct FrameRecord {
    int size;  // bytes, ToC byte included
    qx_u8 frame[64];  // ToC byte then data
  };
  bool queueFrames(const qx_u8* payload, qx_u32 dataLength);
  // A bandwidth-efficient payload as the same frames in octet-aligned form (CMR byte, ToC bytes,
  // frames); its length, or 0 when it does not parse or fit.
  int alignFrames(const qx_u8* payload, qx_u32 length, qx_u8* out, qx_u32 capacity) const;

  int m_form;
  qx_s32 m_sampleRate;
  int m_cmrReceived;
  qx_u8 m_output[kOutputSize];
  FrameRecord m_frames[kMaxFrames];
  int m_head;
  int m_count;
  FrameRecord m_current;
};

#endif
