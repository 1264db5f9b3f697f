#include "CRtp4867.h"

#include <string.h>

#include "ZTCheck.h"

namespace {

// Speech bits of a frame by frame type (RFC 4867 3.6, TS 26.101 / 26.201): AMR 0..8 (8: SID),
// AMR-WB 0..9 (9: SID).
const int kAmrBits[] = {95, 103, 118, 134, 148, 159, 204, 244, 39};
const int kAmrWbBits[] = {132, 177, 253, 285, 317, 365, 397, 461, 477, 40};
const int kNoData = 15;
const int kWbSpeechLost = 14;

// Speech bits of frame type ft at the rate, or -1 for a type that is reserved there.
int speechBits(qx_s32 rate, int ft) {
  if (ft == kNoData || (rate == 16000 && ft == kWbSpeechLost)) return 0;
  if (rate == 8000 && ft >= 0 && ft < static_cast<int>(sizeof kAmrBits / sizeof kAmrBits[0])) return kAmrBits[ft];
  if (rate == 16000 && ft >= 0 && ft < static_cast<int>(sizeof kAmrWbBits / sizeof kAmrWbBits[0])) {
    return kAmrWbBits[ft];
  }
  return -1;
}

// Frame size in bytes with the ToC byte (octet-aligned and storage form), or -1 when the frame
// type carries no frame to queue.
int frameSize(qx_s32 rate, int ft) {
  const int bits = ft == kNoData || ft == kWbSpeechLost ? -1 : speechBits(rate, ft);
  return bits < 0 ? -1 : 1 + (bits + 7) / 8;
}

// Bits written and read most significant first.
class BitWriter {
 public:
  BitWriter(qx_u8* out, qx_u32 capacity) : m_out(out), m_capacity(capacity), m_bits(0) {}
  bool put(qx_u32 value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (!bit((value >> i) & 1u)) return false;
    }
    return true;
  }
  // n bits from bytes, most significant first.
  bool copy(const qx_u8* bytes, int n) {
    for (int i = 0; i < n; ++i) {
      if (!bit((bytes[i >> 3] >> (7 - (i & 7))) & 1u)) return false;
    }
    return true;
  }
  // Zero bits up to the next octet; the bytes written.
  qx_u32 finish() {
    while (m_bits & 7) bit(0);
    return m_bits / 8;
  }

 private:
  bool bit(qx_u32 b) {
    const qx_u32 at = m_bits >> 3;
    if (at >= m_capacity) return false;
    if ((m_bits & 7) == 0) m_out[at] = 0;
    if (b) m_out[at] = static_cast<qx_u8>(m_out[at] | (0x80u >> (m_bits & 7)));
    ++m_bits;
    return true;
  }
  qx_u8* m_out;
  qx_u32 m_capacity;
  qx_u32 m_bits;
};

class BitReader {
 public:
  BitReader(const qx_u8* in, qx_u32 bytes) : m_in(in), m_total(static_cast<qx_u64>(bytes) * 8), m_bits(0) {}
  bool has(qx_u32 n) const { return m_bits + n <= m_total; }
  qx_u32 get(int n) {
    qx_u32 v = 0;
    for (int i = 0; i < n; ++i, ++m_bits) v = (v << 1) | ((m_in[m_bits >> 3] >> (7 - (m_bits & 7))) & 1u);
    return v;
  }

 private:
  const qx_u8* m_in;
  qx_u64 m_total;
  qx_u64 m_bits;
};

}  // namespace

CRtp4867Enc::CRtp4867Enc(int form) : CRtp1889Enc("CRtp4867Enc"), m_form(form), m_cmr(0xF0), m_work() {}

int CRtp4867Enc::voicePayload(const void* data, int length) {
  const qx_u8* frame = static_cast<const qx_u8*>(data);
  if (length < 0 || length + 1 > static_cast<int>(kCapacity)) {
    ZT_LOGW("TRRtpPacket Buffer Overflow");
    return -1;
  }
  if (m_form == TR_AMR_OCTET_ALIGNED) {
    m_work[0] = m_cmr;
    memcpy(m_work + 1, frame, static_cast<size_t>(length));
  } else if (m_form == TR_AMR_BANDWIDTH_EFFICIENT) {
    // RFC 4867 4.3: the 4-bit CMR, the 6-bit ToC entry (F = 0, FT, Q) and the frame's speech bits
    // without gaps, zero bits to the next octet. The frame comes in storage form: its ToC byte
    // (FT in bits 6-3, Q in bit 2), then the speech bits padded to an octet.
    BitWriter w(m_work, kCapacity);
    bool ok = w.put(m_cmr >> 4, 4);
    if (length > 0) {
      const int ft = (frame[0] >> 3) & 0x0F;
      const int bits = speechBits(sampleRate(), ft);
      if (bits < 0 || 1 + (bits + 7) / 8 > length) {
        ZT_LOGW("CRtp4867Enc frame of type %d and %d bytes refused", ft, length);
        return -1;
      }
      ok = ok && w.put(static_cast<qx_u32>(ft << 1 | ((frame[0] >> 2) & 1)), 6) && w.copy(frame + 1, bits);
    }
    if (!ok) {
      ZT_LOGW("TRRtpPacket Buffer Overflow");
      return -1;
    }
    length = static_cast<int>(w.finish()) - 1;
  } else {
    ZT_LOGW("Unknown Payload format, Check AMR interface format");
    return -1;
  }
  const qx_u32 written = writePayload(m_work, static_cast<qx_u32>(length + 1));
  return written ? static_cast<int>(written) - 12 : -1;
}

CRtp4867Dec::CRtp4867Dec(int form)
    : m_form(form), m_sampleRate(8000), m_cmrReceived(15), m_output(), m_frames(), m_head(0), m_count(0),
      m_current() {}

int CRtp4867Dec::CreateDec(TR_RTPInfo& info) {
  CRtp1889Dec::CreateDec(info);
  m_sampleRate = info.sampleRate;
  m_head = 0;
  m_count = 0;
  return 1;
}

bool CRtp4867Dec::queueFrames(const qx_u8* payload, qx_u32 dataLength) {
  // payload[0] is the CMR byte; the ToC list starts at payload[1] and lies within dataLength.
  const qx_u8* toc = payload + 1;
  qx_u32 entries = 0;
  while (entries < dataLength) {
    const bool more = (toc[entries] & 0x80) != 0;
    ++entries;
    if (!more) break;
  }
  if (entries == dataLength && (toc[entries - 1] & 0x80)) {
    ZT_LOGW("CRtp4867Dec ToC list runs past the payload");
    return false;
  }
  const bool known = m_sampleRate == 8000 || m_sampleRate == 16000;
  // Every frame must lie within the payload before any is queued.
  qx_u32 offset = entries;
  for (qx_u32 e = 0; e < entries && known; ++e) {
    const int size = frameSize(m_sampleRate, (toc[e] >> 3) & 0x0F);
    if (size < 0) continue;
    const qx_u32 data = static_cast<qx_u32>(size - 1);
    if (offset + data > dataLength) {
      ZT_LOGW("CRtp4867Dec frame %u of %u bytes runs past the payload", e, data);
      return false;
    }
    offset += data;
  }
  offset = entries;
  for (qx_u32 e = 0; e < entries && known; ++e) {
    const int size = frameSize(m_sampleRate, (toc[e] >> 3) & 0x0F);
    if (size < 0) continue;
    if (m_count >= kMaxFrames) {
      ZT_LOGW("CRtp4867Dec frame queue full, frame dropped");
      offset += static_cast<qx_u32>(size - 1);
      continue;
    }
    FrameRecord& r = m_frames[(m_head + m_count) % kMaxFrames];
    r.size = size;
    r.frame[0] = toc[e];
    memcpy(r.frame + 1, toc + offset, static_cast<size_t>(size - 1));
    offset += static_cast<qx_u32>(size - 1);
    ++m_count;
  }
  return true;
}

int CRtp4867Dec::Decode(const void* packet, int length, qx_u8** data, int* dataLength, int* frameCount) {
  if (frameCount) *frameCount = 1;
  if (!packet) {
    return 0;
  }
  TRRtpHeaderInfo h;
  if (!readHeader(packet, length, "CRtp4867Dec", &h)) {
    return 0;
  }
  const bool media = h.payloadType == m_pt && h.payloadType != m_cnPayloadType && h.payloadType != m_eventPt;
  const int dataLen = static_cast<int>(h.payloadLength) - (media ? 1 : 0);
  if (dataLen <= 0) {
    ZT_LOGW("CRtp4867Dec Decode m_data.cbData : %d ", dataLen);
    return 0;
  }
  if (dataLen > kOutputSize) {
    ZT_LOGW("CRtp4867Dec Decode m_data.cbData : %d ", dataLen);
    return 0;
  }
  m_seq = h.seq;
  m_timestamp = h.timestamp;
  memset(m_output, 0, sizeof m_output);
  int outLength = dataLen;
  if (h.payloadType == m_cnPayloadType) {
    outLength = 1;
  } else if (h.payloadType == m_eventPt) {
    outLength = 4;
  } else {
    const qx_u8* p = h.payload;
    const int cmr = p[0] >> 4;
    if (cmr <= 8) m_cmrReceived = cmr;
    qx_u8 aligned[kOutputSize + 1];
    if (m_form == TR_AMR_BANDWIDTH_EFFICIENT) {
      // Read as the same frames in octet-aligned form, then handled alike.
      const int n = alignFrames(p, h.payloadLength, aligned, sizeof aligned);
      if (n <= 1) return 0;
      p = aligned;
      outLength = n - 1;
    }
    if (m_form == TR_AMR_BANDWIDTH_EFFICIENT || m_form == TR_AMR_OCTET_ALIGNED) {
      if ((p[1] & 0x80) && !queueFrames(p, static_cast<qx_u32>(outLength))) {
        return 0;
      }
      if (p[1] & 0x80) {
        if (frameCount) *frameCount = m_count;
      }
      memcpy(m_output, p + 1, static_cast<size_t>(outLength));
    } else {
      ZT_LOGW("Unknown Payload format, Check AMR interface format");
      return 0;
    }
  }
  if (data) *data = m_output;
  if (dataLength) *dataLength = outLength;
  return outLength;
}

int CRtp4867Dec::alignFrames(const qx_u8* payload, qx_u32 length, qx_u8* out, qx_u32 capacity) const {
  BitReader r(payload, length);
  BitWriter w(out, capacity);
  // The CMR in the high nibble of a byte, as the octet-aligned form has it.
  if (!r.has(4) || !w.put(r.get(4) << 4, 8)) return 0;
  // The 6-bit ToC entries up to the one without F, each in the high bits of a ToC byte.
  qx_u32 entries = 0;
  for (bool more = true; more; ++entries) {
    if (!r.has(6)) {
      ZT_LOGW("CRtp4867Dec ToC list runs past the payload");
      return 0;
    }
    const qx_u32 e = r.get(6);
    more = (e & 0x20) != 0;
    const int ft = static_cast<int>((e >> 1) & 0x0F);
    if (speechBits(m_sampleRate, ft) < 0) {
      // A type reserved at this rate leaves the frames' bounds unknown (RFC 4867 4.3.2).
      ZT_LOGW("CRtp4867Dec frame type %d unknown, packet dropped", ft);
      return 0;
    }
    if (!w.put(e << 2, 8)) break;
  }
  // Each frame's speech bits, padded to an octet.
  for (qx_u32 i = 0; i < entries; ++i) {
    const int bits = speechBits(m_sampleRate, (out[1 + i] >> 3) & 0x0F);
    if (!r.has(static_cast<qx_u32>(bits))) {
      ZT_LOGW("CRtp4867Dec frame %u of %d bits runs past the payload", i, bits);
      return 0;
    }
    bool ok = true;
    for (int b = 0; b < bits && ok; ++b) ok = w.put(r.get(1), 1);
    if (!ok) {
      ZT_LOGW("CRtp4867Dec Decode m_data.cbData : %u ", length);
      return 0;
    }
    w.finish();
  }
  return static_cast<int>(w.finish());
}

int CRtp4867Dec::DecodeFrame(qx_u8** data, int* length) {
  if (m_count == 0) {
    return -1;
  }
  m_current = m_frames[m_head];
  m_head = (m_head + 1) % kMaxFrames;
  --m_count;
  if (data) *data = m_current.frame;
  if (length) *length = m_current.size;
  return m_current.size;
}
