#include "trController.h"

#include "CRtp3984.h"
#include "CRtpH263Mp4Vp8.h"
#include "ZTCheck.h"
#include "ZTPlatform.h"

trController::trController()
    : m_kind(TR_KIND_NONE), m_audioEnc(nullptr), m_videoEnc(nullptr), m_audioDec(nullptr), m_amrDec(nullptr),
      m_videoDec(nullptr), m_role(-1), m_cmr(15), m_lastDecode(0) {}

trController::~trController() {
  delete m_audioEnc;
  delete m_videoEnc;
  delete m_audioDec;
  delete m_amrDec;
  delete m_videoDec;
}

int trController::KindOf(qx_u32 codecId) {
  if ((codecId >= 1 && codecId <= 4) || (codecId >= 9 && codecId <= 15)) return TR_KIND_GENERIC_AUDIO;
  if (codecId >= 5 && codecId <= 8) return TR_KIND_AMR;
  switch (codecId) {
    case 17: return TR_KIND_H263_2190;
    case 18: return TR_KIND_H263_4629;
    case 19: return TR_KIND_H264;
    case 20: return TR_KIND_VP8;
    case 21: return TR_KIND_MPEG4;
    default: return TR_KIND_NONE;
  }
}

int trController::TR_EncCreate(TR_RTPInfo& info, qx_u8* memory) {
  const int kind = KindOf(info.codecId);
  if (kind == TR_KIND_NONE) {
    ZT_LOGW("codec id %u has no RTP payload format", info.codecId);
    return -1;
  }
  if (m_audioEnc || m_videoEnc) {
    ZT_LOGW("packetiser already created");
    return -1;
  }
  m_role = 1;
  m_kind = kind;
  switch (kind) {
    case TR_KIND_GENERIC_AUDIO: m_audioEnc = new CRtp1889Enc(); break;
    case TR_KIND_AMR:
      m_audioEnc = new CRtp4867Enc(info.codecId <= 6 ? TR_AMR_OCTET_ALIGNED : TR_AMR_BANDWIDTH_EFFICIENT);
      break;
    case TR_KIND_H263_2190: m_videoEnc = new CRtp2190Enc(); break;
    case TR_KIND_H263_4629: m_videoEnc = new CRtp4629Enc(); break;
    case TR_KIND_H264: m_videoEnc = new CRtp3984Enc(); break;
    case TR_KIND_VP8: m_videoEnc = new CRtp7741Enc(); break;
    default: m_videoEnc = new CRtp3016Enc(); break;
  }
  if (m_audioEnc) return m_audioEnc->CreateEnc(info, memory);
  if (m_videoEnc) return m_videoEnc->CreateEnc(info);
  ZTAllocFail();
  return -1;
}

int trController::TR_Encoding(const void* data, int length, qx_u8** packet, int* packetLength, int kind) {
  if (m_audioEnc) return m_audioEnc->Encode(data, length, packet, packetLength, kind);
  if (m_videoEnc) return m_videoEnc->Encode(data, length, packet, packetLength, kind);
  return -1;
}

void trController::TR_SkipFrame() {
  if (m_audioEnc) m_audioEnc->SkipFrame();
  if (m_videoEnc) m_videoEnc->SkipFrame();
}

int trController::TR_EncDestroy() {
  if (m_kind < TR_KIND_GENERIC_AUDIO || m_kind > TR_KIND_VP8) return -1;
  delete m_audioEnc;
  m_audioEnc = nullptr;
  delete m_videoEnc;
  m_videoEnc = nullptr;
  return 0;
}

qx_u8* trController::TR_GetEncBuffer() { return audioKind() && m_audioEnc ? m_audioEnc->GetBuffer() : nullptr; }

bool trController::SetComfortNoise(bool on) { return audioKind() && m_audioEnc ? m_audioEnc->SetComfortNoise(on) : false; }

bool trController::GetComfortNoise() { return audioKind() && m_audioEnc ? m_audioEnc->GetComfortNoise() : false; }

void trController::SetVAD(qx_u16 payloadType, qx_u32 hangOverMs) {
  if (!audioKind()) return;
  if (m_audioEnc) m_audioEnc->SetVAD(payloadType, hangOverMs);
  if (m_audioDec) m_audioDec->SetVAD(payloadType);
  if (m_amrDec) m_amrDec->SetVAD(payloadType);
}

void trController::SetTREncodeControlCB(TR_PAYLOAD_CB cb, void* context) {
  if (m_role == 1 && m_videoEnc) m_videoEnc->SetTRControlCB(cb, context);
  if (m_role == 2 && m_videoDec) m_videoDec->SetTRControlCB(cb, context);
}

int trController::TR_DecCreate(TR_RTPInfo info) {
  const int kind = KindOf(info.codecId);
  if (kind == TR_KIND_NONE) {
    ZT_LOGW("codec id %u has no RTP payload format", info.codecId);
    return -2;
  }
  if (m_audioDec || m_amrDec || m_videoDec) {
    ZT_LOGW("depacketiser already created");
    return -2;
  }
  m_role = 2;
  m_kind = kind;
  switch (kind) {
    case TR_KIND_GENERIC_AUDIO: m_audioDec = new CRtp1889Dec(); break;
    case TR_KIND_AMR:
      m_amrDec = new CRtp4867Dec(info.codecId <= 6 ? TR_AMR_OCTET_ALIGNED : TR_AMR_BANDWIDTH_EFFICIENT);
      break;
    case TR_KIND_H263_2190: m_videoDec = new CRtp2190Dec(); break;
    case TR_KIND_H263_4629: m_videoDec = new CRtp4629Dec(); break;
    case TR_KIND_H264: m_videoDec = new CRtp3984Dec(); break;
    case TR_KIND_VP8: m_videoDec = new CRtp7741Dec(); break;
    default: m_videoDec = new CRtp3016Dec(); break;
  }
  if (m_audioDec) return m_audioDec->CreateDec(info);
  if (m_amrDec) return m_amrDec->CreateDec(info);
  if (m_videoDec) return m_videoDec->CreateDec(info);
  ZTAllocFail();
  return -2;
}

int trController::TR_Decoding(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount) {
  return TR_Decoding(packet, length, data, dataLength, frameCount, ZTMonotonicTick());
}

int trController::TR_Decoding(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount,
                              qx_u64 nowMs) {
  m_lastDecode = nowMs;
  if (frameCount) *frameCount = 1;
  if (m_audioDec) return m_audioDec->Decode(packet, length, data, dataLength);
  if (m_amrDec) {
    const int r = m_amrDec->Decode(packet, length, data, dataLength, frameCount);
    m_cmr = m_amrDec->GetCodecModeRequest();
    return r;
  }
  if (m_videoDec) return m_videoDec->Decode(packet, length, data, dataLength);
  return -2;
}

int trController::TR_Decoding_Frame(qx_u8** data, int* length) { return m_amrDec ? m_amrDec->DecodeFrame(data, length) : -2; }

int trController::TR_DecDestroy() {
  if (m_kind < TR_KIND_GENERIC_AUDIO || m_kind > TR_KIND_VP8) return -1;
  delete m_audioDec;
  m_audioDec = nullptr;
  delete m_amrDec;
  m_amrDec = nullptr;
  delete m_videoDec;
  m_videoDec = nullptr;
  return 0;
}

qx_u32 trController::TR_GetRecvSeq() {
  if (m_audioDec) return m_audioDec->GetRecvSeq();
  if (m_amrDec) return m_amrDec->GetRecvSeq();
  if (m_kind == TR_KIND_H264 && m_videoDec) return m_videoDec->GetRecvSeq();
  return 0xFFFE;
}

int64_t trController::TR_GetRecvTimeStamp() {
  if (m_audioDec) return m_audioDec->GetRecvTimeStamp();
  if (m_amrDec) return m_amrDec->GetRecvTimeStamp();
  if (m_kind == TR_KIND_H264 && m_videoDec) return m_videoDec->GetRecvTimeStamp();
  return -2;
}

// Always the depacketiser's: a channel whose send side was created after its receive side must
// not lose its packetiser's callback when the receive side clears its own.
void trController::SetTRDecodeControlCB(TR_PAYLOAD_CB cb, void* context) {
  if (m_videoDec) m_videoDec->SetTRControlCB(cb, context);
}
