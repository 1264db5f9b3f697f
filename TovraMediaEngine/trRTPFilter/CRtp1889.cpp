#include "CRtp1889.h"

#include "ZTCheck.h"

CRtp1889Enc::CRtp1889Enc() : CRtp1889Enc("CRtp1889Enc") {}

CRtp1889Enc::CRtp1889Enc(const char* name)
    : m_name(name), m_packet(nullptr), m_info(), m_packetLength(0), m_talkspurt(false), m_comfortNoise(false),
      m_samplesPerFrame(160), m_timestamp(0), m_eventTimestamp(0), m_cnPayloadType(0), m_hangOver(0),
      m_cnRun(false) {}

CRtp1889Enc::~CRtp1889Enc() { delete m_packet; }

int CRtp1889Enc::CreateEnc(TR_RTPInfo& info, qx_u8* memory) {
  if (m_packet) {
    ZT_LOGW("%s TRRtpPacket Alloc Fail", m_name);
    return -1;
  }
  if (!memory || !(m_packet = new TRRtpPacket(memory)) || !m_packet->init(kCapacity)) {
    ZT_LOGW("%s CreateEnc Fail", m_name);
    delete m_packet;
    m_packet = nullptr;
    return -1;
  }
  m_info = info;
  m_packet->Header()->SetPT(info.payloadType);
  // The timestamp steps by the samples a packet holds (RFC 3551 4.1): rate x ptime, which
  // 1000 / ptime packets per second would only round (ptime 60: 500 instead of 480). A rate or
  // frame count of 0 would give no step: keep the default.
  if (info.ptime > 0 && info.sampleRate > 0) {
    const qx_u64 step = static_cast<qx_u64>(info.sampleRate) * info.ptime / 1000;
    if (step > 0 && step <= 0xFFFFFFFFu) m_samplesPerFrame = static_cast<qx_u32>(step);
  } else if (info.framesPerSecond > 0 && info.sampleRate > 0) {
    m_samplesPerFrame = static_cast<qx_u32>(info.sampleRate / info.framesPerSecond);
  }
  // Counting on from the random first timestamp.
  m_timestamp = m_packet->Header()->TS();
  m_eventTimestamp = m_timestamp;
  return 1;
}

int CRtp1889Enc::voicePayload(const void* data, int length) {
  return length < 0 ? -1 : static_cast<int>(m_packet->Write(data, static_cast<qx_u32>(length))) - 12;
}

int CRtp1889Enc::Encode(const void* data, int length, qx_u8** packet, int* packetLength, int kind) {
  if (!m_packet || !data || length < 0) {
    return 0;
  }
  const bool voice = kind == TR_FRAME_VOICE || kind == TR_FRAME_VOICE2;
  const int payload = voice ? voicePayload(data, length)
                            : static_cast<int>(m_packet->Write(data, static_cast<qx_u32>(length))) - 12;
  if (payload < 0) {
    return 0;
  }
  const int total = payload + 12;
  if (total <= 0) {
    return 0;
  }
  tagTRTRtpHdr* h = m_packet->Header();
  if (m_talkspurt) {
    h->SetMarker(true);
    m_talkspurt = false;
  } else {
    h->SetMarker(kind == TR_FRAME_EVENT_START);
  }
  if (kind == TR_FRAME_CN) {
    h->SetPT(m_cnPayloadType ? m_cnPayloadType : 13);
    qx_u32 step = m_samplesPerFrame;
    const qx_u32 frameMs = m_info.ptime > 0            ? m_info.ptime
                           : m_info.framesPerSecond > 0 ? 1000u / static_cast<qx_u32>(m_info.framesPerSecond)
                                                        : 0;
    if (m_cnRun && frameMs) step = m_samplesPerFrame * (m_hangOver / frameMs);
    m_timestamp += step;
    m_cnRun = true;
    h->SetTS(m_timestamp);
  } else if (kind == TR_FRAME_EVENT || kind == TR_FRAME_EVENT_START || kind == TR_FRAME_EVENT_END) {
    h->SetPT(m_info.eventPayloadType);
    m_timestamp += m_samplesPerFrame;
    m_cnRun = false;
    if (kind == TR_FRAME_EVENT_START) m_eventTimestamp = m_timestamp;
    h->SetTS(m_eventTimestamp);
  } else {
    h->SetPT(m_info.payloadType);
    m_timestamp += m_samplesPerFrame;
    m_cnRun = false;
    h->SetTS(m_timestamp);
  }
  h->IncSeq();
  m_packetLength = total;
  if (packet) *packet = m_packet->GetPacket();
  if (packetLength) *packetLength = total;
  return total;
}

void CRtp1889Enc::SkipFrame() {
  m_timestamp += m_samplesPerFrame;
  m_cnRun = false;
}

bool CRtp1889Enc::SetComfortNoise(bool on) {
  if (on) {
    if (m_packet) m_packet->Header()->SetPT(13);
    m_comfortNoise = true;
  } else if (m_comfortNoise) {
    if (m_packet) m_packet->Header()->SetPT(m_info.payloadType);
    m_comfortNoise = false;
    m_talkspurt = true;
  }
  return true;
}

void CRtp1889Enc::SetVAD(qx_u16 payloadType, qx_u32 hangOverMs) {
  m_cnPayloadType = payloadType;
  m_hangOver = hangOverMs;
}

CRtp1889Dec::CRtp1889Dec()
    : m_pt(0), m_eventPt(0), m_cnPayloadType(13), m_seq(0xFFFF), m_timestamp(0), m_data(nullptr), m_dataLength(0) {}

int CRtp1889Dec::CreateDec(TR_RTPInfo& info) {
  m_pt = info.payloadType & 0x7F;
  m_eventPt = info.eventPayloadType & 0x7F;
  return 1;
}

bool CRtp1889Dec::readHeader(const void* packet, int length, const char* name, TRRtpHeaderInfo* h) {
  if (!TRRtpReadHeader(packet, length, h, name)) {
    return false;
  }
  if (h->payloadType != m_pt && h->payloadType != m_cnPayloadType && h->payloadType != m_eventPt) {
    ZT_LOGW("%s m_pt : %d != pt : %d ", name, static_cast<int>(m_pt), static_cast<int>(h->payloadType));
    return false;
  }
  return true;
}

int CRtp1889Dec::Decode(const void* packet, int length, qx_u8** data, int* dataLength) {
  if (!packet) {
    return 0;
  }
  TRRtpHeaderInfo h;
  if (!TRRtpReadHeader(packet, length, &h, "CRtp1889Dec")) {
    return 0;
  }
  if (h.payloadLength == 0) {
    ZT_LOGW("CRtp1889Dec Decode m_data.cbData : %d ", 0);
    return 0;
  }
  if (!readHeader(packet, length, "CRtp1889Dec", &h)) {
    return 0;
  }
  m_seq = h.seq;
  m_timestamp = h.timestamp;
  m_data = h.payload;
  m_dataLength = static_cast<int>(h.payloadLength);
  if (data) *data = const_cast<qx_u8*>(h.payload);
  if (dataLength) *dataLength = m_dataLength;
  return m_dataLength;
}
