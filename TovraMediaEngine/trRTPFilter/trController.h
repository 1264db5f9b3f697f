// RTP controller of one channel: chooses the payload format from the negotiated codec id and
// forwards every call to its packetiser (send path) or depacketiser (receive path). Used by the
// thread of its path only; no lock.
#ifndef TR_CONTROLLER_H
#define TR_CONTROLLER_H

#include <stdint.h>

#include "CRtp1889.h"
#include "CRtp4867.h"
#include "TRRtpVideo.h"

enum {
  TR_KIND_NONE = 0,
  TR_KIND_GENERIC_AUDIO = 1,
  TR_KIND_H263_2190 = 2,
  TR_KIND_MPEG4 = 3,
  TR_KIND_H264 = 4,
  TR_KIND_H263_4629 = 5,
  TR_KIND_AMR = 6,
  TR_KIND_VP8 = 7
};

class trController : public ZTObject {
 public:
  trController();
  ~trController();
  trController(const trController&) = delete;
  trController& operator=(const trController&) = delete;

  // The kind of payload format for a codec id, TR_KIND_NONE when refused.
  static int KindOf(qx_u32 codecId);

  int TR_EncCreate(TR_RTPInfo& info, qx_u8* memory);
  int TR_Encoding(const void* data, int length, qx_u8** packet, int* packetLength, int kind);
  // A frame's time passes with no packet: the timestamp moves on, the sequence number does not.
  void TR_SkipFrame();
  int TR_EncDestroy();
  qx_u8* TR_GetEncBuffer();
  bool SetComfortNoise(bool on);
  bool GetComfortNoise();
  void SetVAD(qx_u16 payloadType, qx_u32 hangOverMs);
  void SetTREncodeControlCB(TR_PAYLOAD_CB cb, void* context);

  int TR_DecCreate(TR_RTPInfo info);
  int TR_Decoding(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount);
  // The same, with the arrival time (ms, the runtime clock) its caller has read already.
  int TR_Decoding(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount, qx_u64 nowMs);
  int TR_Decoding_Frame(qx_u8** data, int* length);
  int TR_DecDestroy();
  qx_u32 TR_GetRecvSeq();
  int64_t TR_GetRecvTimeStamp();
  void SetTRDecodeControlCB(TR_PAYLOAD_CB cb, void* context);

  int GetKind() const { return m_kind; }
  int GetCodecModeRequest() const { return m_cmr; }
  qx_u64 GetLastDecodeTime() const { return m_lastDecode; }

 private:
  bool audioKind() const { return m_kind == TR_KIND_GENERIC_AUDIO || m_kind == TR_KIND_AMR; }

  int m_kind;
  CRtp1889Enc* m_audioEnc;  // also the AMR packetiser (a subclass)
  TRVideoEncoder* m_videoEnc;
  CRtp1889Dec* m_audioDec;
  CRtp4867Dec* m_amrDec;
  TRVideoDecoder* m_videoDec;
  int m_role;
  int m_cmr;
  qx_u64 m_lastDecode;
};

#endif
