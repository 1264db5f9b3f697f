#include "TRRtp.h"

#include <string.h>

#include "ZTBuffer.h"
#include "ZTCheck.h"
#include "ZTSecureRandom.h"

bool TRRtpReadHeader(const void* packet, qx_s32 length, TRRtpHeaderInfo* info, const char* who) {
  if (!packet || !info) {
    return false;
  }
  const qx_u8* p = static_cast<const qx_u8*>(packet);
  if (length < static_cast<qx_s32>(TRRtpPacket::kHeaderSize)) {
    ZT_LOGW("%s: packet of %d bytes is shorter than the RTP header", who, static_cast<int>(length));
    return false;
  }
  const qx_u32 total = static_cast<qx_u32>(length);
  qx_u32 header = TRRtpPacket::kHeaderSize + 4u * (p[0] & 0x0F);
  if ((p[0] & 0x10) && header + 4 <= total) {
    header += 4 + 4u * (static_cast<qx_u32>(p[header + 2]) << 8 | p[header + 3]);
  } else if (p[0] & 0x10) {
    header = total + 1;
  }
  if (header > total) {
    ZT_LOGW("%s: RTP header of %u bytes in a packet of %u", who, header, total);
    return false;
  }
  qx_u32 payloadLength = total - header;
  if (p[0] & 0x20) {
    const qx_u32 padding = p[total - 1];
    if (padding == 0 || padding > payloadLength) {
      ZT_LOGW("%s: RTP padding of %u bytes in a payload of %u", who, padding, payloadLength);
      return false;
    }
    payloadLength -= padding;
  }
  info->marker = (p[1] & 0x80) != 0;
  info->payloadType = p[1] & 0x7F;
  info->seq = static_cast<qx_u16>(p[2] << 8 | p[3]);
  info->timestamp = static_cast<qx_u32>(p[4]) << 24 | static_cast<qx_u32>(p[5]) << 16 |
                    static_cast<qx_u32>(p[6]) << 8 | p[7];
  info->ssrc = static_cast<qx_u32>(p[8]) << 24 | static_cast<qx_u32>(p[9]) << 16 |
               static_cast<qx_u32>(p[10]) << 8 | p[11];
  info->payload = p + header;
  info->payloadLength = payloadLength;
  return true;
}

TRRtpPacket::TRRtpPacket() : m_buffer(nullptr), m_packet(nullptr), m_payload(nullptr), m_capacity(0) {}

TRRtpPacket::TRRtpPacket(qx_u8* memory) : m_buffer(nullptr), m_packet(memory), m_payload(nullptr), m_capacity(0) {}

TRRtpPacket::~TRRtpPacket() { delete m_buffer; }

bool TRRtpPacket::init(qx_u32 capacity) {
  if (capacity < kHeaderSize) {
    ZT_LOGW("TRRtpPacket Alloc Fail");
    return false;
  }
  if (!m_packet) {
    if (m_buffer || !(m_buffer = new ZTBuffer())) {
      ZT_LOGW("TRRtpPacket Alloc Fail");
      return false;
    }
    m_packet = m_buffer->alloc(capacity, true);
    if (!m_packet) {
      ZT_LOGW("TRRtpPacket Alloc Fail");
      return false;
    }
  }
  m_capacity = capacity;
  m_payload = m_packet + kHeaderSize;
  m_packet[0] = 0x80;
  m_packet[1] &= 0x7F;
  tagTRTRtpHdr* h = Header();
  // A fresh random SSRC for each packetiser (RFC 3550 8.1), two made in the same millisecond
  // must not collide, and random first sequence number and timestamp (RFC 3550 5.1), all from
  // the secure generator.
  qx_u8 r[10];
  if (!ZTSecureRandom(r, sizeof r)) {
    ZT_LOGW("TRRtpPacket SSRC draw fail");
    return false;
  }
  h->SetSSRC(static_cast<qx_u32>(r[0]) << 24 | static_cast<qx_u32>(r[1]) << 16 | static_cast<qx_u32>(r[2]) << 8 | r[3]);
  h->SetSeq(static_cast<qx_u16>(r[4] << 8 | r[5]));
  h->SetTS(static_cast<qx_u32>(r[6]) << 24 | static_cast<qx_u32>(r[7]) << 16 | static_cast<qx_u32>(r[8]) << 8 | r[9]);
  return true;
}

qx_u32 TRRtpPacket::Write(const void* data, qx_u32 length) {
  if (!m_packet || length > m_capacity - kHeaderSize) {
    ZT_LOGW("TRRtpPacket Buffer Overflow");
    return 0;
  }
  if (data && data != m_payload && length) {
    memmove(m_payload, data, length);
  }
  return length + kHeaderSize;
}

TRRtpVideoFrame::TRRtpVideoFrame()
    : m_buf(nullptr), m_length(0), m_restart(false), m_ssrc(0), m_timestamp(0), m_seq(0), m_endBits(0), m_mask(0),
      m_savedBits(0), m_maxSize(0) {}

TRRtpVideoFrame::~TRRtpVideoFrame() { delete m_buf; }

bool TRRtpVideoFrame::Alloc(qx_u32 size) {
  if (!m_buf && !(m_buf = new ZTBuffer())) {
    ZT_LOGW("TRRtpVideoFrame m_buf Alloc Fail");
    return false;
  }
  if (!m_buf->alloc(size, true)) {
    ZT_LOGW("TRRtpVideoFrame m_buf Alloc Fail");
    return false;
  }
  m_length = 0;
  return true;
}

qx_u8* TRRtpVideoFrame::GetData() const { return m_buf ? m_buf->get() : nullptr; }

bool TRRtpVideoFrame::Add(const void* data, qx_u32 length, qx_u32 ssrc, qx_u32 timestamp, qx_u16 seq, int endBits) {
  if (!m_buf || !data) {
    return false;
  }
  if (m_restart || ssrc != m_ssrc || timestamp != m_timestamp) {
    // A new frame starts with this piece; what was left of the one before (its end was lost)
    // is dropped.
    m_restart = false;
    m_ssrc = ssrc;
    m_timestamp = timestamp;
    ClearBuffer();
  }
  const qx_u64 needed = static_cast<qx_u64>(m_length) + length;
  if (m_maxSize && needed > m_maxSize) {
    ZT_LOGW("video frame of more than %u bytes dropped", m_maxSize);
    ClearBuffer();
    return false;
  }
  if (needed > 0xFFFFFFFFull) {
    ClearBuffer();
    return false;
  }
  if (needed > m_buf->getAllocSize()) {
    // Grow, keeping what was collected.
    ZTBuffer* grown = new ZTBuffer();
    qx_u8* p = grown ? grown->alloc(static_cast<qx_u32>(needed), false) : nullptr;
    if (!p) {
      delete grown;
      ClearBuffer();
      return false;
    }
    if (m_length) {
      memcpy(p, m_buf->get(), m_length);
    }
    delete m_buf;
    m_buf = grown;
  }
  qx_u8* at = m_buf->get() + m_length;
  if (length) {
    memcpy(at, data, length);
    if (m_endBits != 0) {
      at[0] = static_cast<qx_u8>((at[0] & m_mask) | m_savedBits);
    }
  }
  m_seq = seq;
  m_endBits = endBits;
  m_length += length;
  if (endBits != 0 && length) {
    m_mask = static_cast<qx_u8>((1u << endBits) - 1);
    m_savedBits = static_cast<qx_u8>(at[length - 1] & ~m_mask);
    m_length -= 1;
  }
  return true;
}
