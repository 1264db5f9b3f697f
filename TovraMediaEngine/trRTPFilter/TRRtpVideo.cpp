#include "TRRtpVideo.h"

#include <string.h>

#include "ZTCheck.h"

TRVideoEncoder::TRVideoEncoder(const char* name, qx_u32 capacity)
    : m_name(name), m_capacity(capacity), m_packet(nullptr), m_cb(nullptr), m_context(nullptr), m_timestamp(0),
      m_increment(6000) {}

TRVideoEncoder::~TRVideoEncoder() { delete m_packet; }

int TRVideoEncoder::CreateEnc(TR_RTPInfo& info) {
  if (m_packet || !(m_packet = new TRRtpPacket()) || !m_packet->init(m_capacity)) {
    ZT_LOGW("%s TRRtpPacket Alloc Fail", m_name);
    return -1;
  }
  m_packet->Header()->SetPT(info.payloadType);
  // Counting on from the packet's random first timestamp.
  m_timestamp = m_packet->Header()->TS();
  if (info.frameRate > 0) {
    const double step = 90000.0 / info.frameRate;
    if (step >= 1.0 && step < 4294967296.0) m_increment = static_cast<qx_u32>(step);
  }
  return static_cast<int>(m_capacity);
}

void TRVideoEncoder::advanceTimestamp() {
  m_timestamp += m_increment;
  m_packet->Header()->SetTS(m_timestamp);
  m_packet->Header()->SetMarker(false);
}

void TRVideoEncoder::OutputData(const qx_u8* header, qx_u32 headerLength, const qx_u8* data, qx_u32 length,
                                bool marker) {
  if (headerLength + length > m_capacity - TRRtpPacket::kHeaderSize) {
    ZT_LOGW("TRRtpPacket Buffer Overflow");
    return;
  }
  qx_u8* payload = m_packet->GetPayload();
  if (headerLength) memcpy(payload, header, headerLength);
  if (length) memcpy(payload + headerLength, data, length);
  m_packet->Header()->SetMarker(marker);
  const int total = static_cast<int>(headerLength + length + TRRtpPacket::kHeaderSize);
  if (m_cb) m_cb(0, m_packet->GetPacket(), total, m_context);
  m_packet->Header()->IncSeq();
}

TRVideoDecoder::TRVideoDecoder(const char* name, qx_u32 frameSize)
    : m_name(name), m_frameSize(frameSize), m_pt(0), m_cb(nullptr), m_context(nullptr), m_recvSeq(0xFFFE),
      m_recvTs(0) {}

TRVideoDecoder::~TRVideoDecoder() {}

int TRVideoDecoder::CreateDec(TR_RTPInfo& info) {
  m_pt = info.payloadType & 0x7F;
  if (!m_frame.Alloc(m_frameSize)) {
    return 0;
  }
  // A frame never grows past the size the receive path reserves for it.
  m_frame.SetMaxSize(m_frameSize);
  m_frame.Reset();
  return static_cast<int>(m_frameSize);
}

bool TRVideoDecoder::readPacket(const void* packet, int length, TRRtpHeaderInfo* h) {
  if (!TRRtpReadHeader(packet, length, h, m_name)) {
    return false;
  }
  if (h->payloadType != m_pt) {
    ZT_LOGD("%s payload type %u refused", m_name, h->payloadType);
    return false;
  }
  m_recvSeq = h->seq;
  m_recvTs = h->timestamp;
  return true;
}

bool TRVideoDecoder::SendCallback() {
  if (!m_cb) {
    return false;
  }
  m_cb(0, m_frame.GetData(), static_cast<int>(m_frame.GetLength()), m_context);
  return true;
}
