#include "CRtp3984.h"

#include <stdlib.h>
#include <string.h>

#include "ZTCheck.h"

namespace {

const qx_u8 kStartCode[4] = {0, 0, 0, 1};
// Room to rebuild one payload: a STAP-A of two-byte sizes turns into four-byte start codes.
const qx_u32 kScratch = 2 * 1500 + 16;

// Offset of the next 00 00 01 at or after from, or length.
qx_u32 nextStartCode(const qx_u8* p, qx_u32 from, qx_u32 length) {
  for (qx_u32 i = from; i + 3 <= length; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  }
  return length;
}

}  // namespace

int CRtp3984Enc::Encode(const void* frame, int length, qx_u8** packet, int* packetLength, int kind) {
  if (!m_packet || !frame || length <= 3) {
    return 0;
  }
  const qx_u8* p = static_cast<const qx_u8*>(frame);
  const qx_u32 n = static_cast<qx_u32>(length);
  advanceTimestamp();
  qx_u32 picture = 0;  // start of the picture NAL unit
  bool havePicture = false;
  bool idr = false;
  qx_u32 at = nextStartCode(p, 0, n);
  qx_u32 lastNal = 0;
  while (at < n) {
    const qx_u32 nal = at + 3;
    if (nal >= n) break;
    lastNal = nal;
    const int type = p[nal] & 0x1F;
    if (type == 7 || type == 8) {
      // A parameter set ends where the next start code begins; the zero bytes before it (the
      // first byte of a four-byte start code) are not part of it.
      qx_u32 end = nextStartCode(p, nal, n);
      if (end >= n) {
        break;
      }
      const qx_u32 next = end;
      while (end > nal && p[end - 1] == 0) --end;
      OutputData(nullptr, 0, p + nal, end - nal, false);
      at = next;
      continue;
    }
    picture = nal;
    havePicture = true;
    idr = type == 5;
    break;
  }
  if (!havePicture) {
    picture = lastNal;
  }
  const qx_u32 size = n - picture;
  if (size == 0) {
    return static_cast<int>(n);
  }
  if (size <= kFragment) {
    OutputData(nullptr, 0, p + picture, size, true);
  } else {
    const qx_u8 indicator = idr ? 0x7C : 0x5C;
    const qx_u8 type = idr ? 0x05 : 0x01;
    qx_u32 offset = 0;
    bool first = true;
    while (size - offset > kFragment) {
      const qx_u8 fu[2] = {indicator, static_cast<qx_u8>((first ? 0x80 : 0x00) | type)};
      // The first fragment leaves out the NAL header byte.
      const qx_u32 skip = first ? 1 : 0;
      OutputData(fu, 2, p + picture + offset + skip, kFragment - skip, false);
      offset += kFragment;
      first = false;
    }
    const qx_u8 fu[2] = {indicator, static_cast<qx_u8>(0x40 | type)};
    OutputData(fu, 2, p + picture + offset, size - offset, true);
  }
  (void)packet;
  (void)packetLength;
  (void)kind;
  return static_cast<int>(n);
}

CRtp3984Dec::CRtp3984Dec()
    : TRVideoDecoder("CRtp3984Dec", 460800), m_slots(nullptr), m_held(), m_heldCount(0), m_free(), m_given(false),
      m_lastGiven(0), m_givenSsrc(0), m_reassembled(false), m_lastReassembled(0), m_reassembledSsrc(0),
      m_lastTimestamp(0), m_broken(false), m_aggregation(false), m_scratch(nullptr) {}

CRtp3984Dec::~CRtp3984Dec() {
  free(m_slots);
  free(m_scratch);
}

int CRtp3984Dec::CreateDec(TR_RTPInfo& info) {
  if (!m_slots) {
    m_slots = static_cast<Slot*>(calloc(kSlots, sizeof(Slot)));
    if (!m_slots) {
      ZT_LOGW("QXPacket array alloc fail");
      return 0;
    }
  }
  if (!m_scratch && !(m_scratch = static_cast<qx_u8*>(malloc(kScratch)))) {
    ZT_LOGW("QXPacket array alloc fail");
    return 0;
  }
  for (int i = 0; i < kSlots; ++i) m_free[i] = true;
  m_heldCount = 0;
  m_given = false;
  m_reassembled = false;
  m_broken = false;
  return TRVideoDecoder::CreateDec(info);
}

int CRtp3984Dec::takeFreeSlot() {
  for (int i = 0; i < kSlots; ++i) {
    if (m_free[i]) {
      m_free[i] = false;
      return i;
    }
  }
  return -1;
}

void CRtp3984Dec::deliver() {
  SendCallback();
  m_frame.ClearBuffer();
}

bool CRtp3984Dec::append(const qx_u8* data, qx_u32 length, qx_u32 ssrc, qx_u32 timestamp, qx_u16 seq) {
  if (!m_frame.Add(data, length, ssrc, timestamp, seq, 0)) {
    m_frame.ClearBuffer();
    return false;
  }
  return true;
}

int CRtp3984Dec::AddFrame(const qx_u8* payload, qx_u32 length, qx_u16 seq, qx_u32 timestamp, qx_u32 ssrc,
                          bool marker) {
  if (!m_slots || !m_scratch) {
    ZT_LOGW("not yet initialized");
    return 0;
  }
  const bool sameSource = m_reassembled && ssrc == m_reassembledSsrc;
  const bool follows = sameSource && static_cast<qx_u16>(seq - m_lastReassembled) == 1;
  const bool newPicture = !sameSource || timestamp != m_lastTimestamp;
  m_reassembled = true;
  m_reassembledSsrc = ssrc;
  m_lastReassembled = seq;
  m_lastTimestamp = timestamp;
  if (length == 0) {
    return 0;
  }
  const int type = payload[0] & 0x1F;
  // Every payload but an FU-A's middle or end opens a NAL unit.
  const bool opensUnit = type != 28 || (length >= 2 && (payload[1] & 0x80));
  if (!follows || m_broken || newPicture) {
    // A picture starts at its first packet, a new timestamp opening a NAL unit (also after a
    // gap, at the start and on a new source); the rest of one that lost a packet is dropped.
    if (!newPicture || !opensUnit) {
      m_frame.ClearBuffer();
      m_broken = true;
      return 0;
    }
    m_broken = false;
  }
  if (newPicture && opensUnit) {
    // What was left of the picture before, and its source, make way for this one.
    m_frame.Reset();
  }
  qx_u32 n = 0;
  if (type == 28) {
    if (length < 2) {
      ZT_LOGW("CRtp3984Dec FU-A of %u bytes", length);
      return 0;
    }
    if (payload[1] & 0x80) {
      memcpy(m_scratch, kStartCode, 4);
      m_scratch[4] = static_cast<qx_u8>((payload[0] & 0xE0) | (payload[1] & 0x1F));
      n = 5;
    }
    memcpy(m_scratch + n, payload + 2, length - 2);
    n += length - 2;
  } else if (type == 24) {
    // Every aggregated unit must lie within the payload.
    qx_u32 at = 1;
    while (at < length) {
      if (at + 2 > length) {
        ZT_LOGW("CRtp3984Dec STAP-A size cut short");
        return 0;
      }
      const qx_u32 unit = static_cast<qx_u32>(payload[at]) << 8 | payload[at + 1];
      at += 2;
      if (unit == 0 || unit > length - at) {
        ZT_LOGW("CRtp3984Dec STAP-A unit of %u bytes past the payload", unit);
        return 0;
      }
      memcpy(m_scratch + n, kStartCode, 4);
      memcpy(m_scratch + n + 4, payload + at, unit);
      n += 4 + unit;
      at += unit;
    }
    if (!append(m_scratch, n, ssrc, timestamp, seq)) {
      return 0;
    }
    deliver();
    m_aggregation = true;
    return static_cast<int>(length);
  } else {
    memcpy(m_scratch, kStartCode, 4);
    memcpy(m_scratch + 4, payload, length);
    n = length + 4;
  }
  m_aggregation = false;
  if (!append(m_scratch, n, ssrc, timestamp, seq)) {
    return 0;
  }
  if (marker) {
    deliver();
  }
  return static_cast<int>(length);
}

void CRtp3984Dec::hold(const TRRtpHeaderInfo& h, int slot) {
  Slot& s = m_slots[slot];
  s.seq = h.seq;
  s.marker = h.marker ? 1 : 0;
  s.timestamp = h.timestamp;
  s.ssrc = h.ssrc;
  s.length = static_cast<qx_s32>(h.payloadLength);
  memcpy(s.payload, h.payload, h.payloadLength);
}

int CRtp3984Dec::Decode(const void* packet, int length, qx_u8** data, int* dataLength) {
  TRRtpHeaderInfo h;
  if (!packet || !readPacket(packet, length, &h)) {
    return 0;
  }
  if (h.payloadLength > static_cast<qx_u32>(kSlotPayload)) {
    ZT_LOGW("CRtp3984Dec payload of %u bytes refused", h.payloadLength);
    return 0;
  }
  if (!m_slots) {
    ZT_LOGW("not yet initialized");
    return 0;
  }
  if (m_heldCount > 0) {
    const Slot& first = m_slots[m_held[0]];
    if (h.timestamp == first.timestamp && h.ssrc == first.ssrc) {
      // In sequence order among the held ones (across a wrap); a copy of a held one is dropped.
      int pos = 0;
      for (int i = m_heldCount - 1; i >= 0; --i) {
        const qx_s16 diff = static_cast<qx_s16>(static_cast<qx_u16>(h.seq - m_slots[m_held[i]].seq));
        if (diff == 0) {
          return length;
        }
        if (diff > 0) {
          pos = i + 1;
          break;
        }
      }
      const int slot = takeFreeSlot();
      if (slot < 0) {
        return length;  // no room: dropped
      }
      hold(h, slot);
      memmove(m_held + pos + 1, m_held + pos, sizeof(int) * static_cast<size_t>(m_heldCount - pos));
      m_held[pos] = slot;
      ++m_heldCount;
      return length;
    }
    // The packet the held ones were waiting for, the end of the picture before theirs, goes first.
    const bool awaited = m_given && h.ssrc == m_givenSsrc && static_cast<qx_u16>(h.seq - m_lastGiven) == 1;
    if (awaited) {
      m_lastGiven = h.seq;
      AddFrame(h.payload, h.payloadLength, h.seq, h.timestamp, h.ssrc, h.marker);
    }
    bool error = false;
    const int count = m_heldCount;
    for (int i = 0; i < count; ++i) {
      const int idx = m_held[i];
      m_free[idx] = true;
      Slot& s = m_slots[idx];
      if (!error) {
        if (AddFrame(s.payload, static_cast<qx_u32>(s.length), s.seq, s.timestamp, s.ssrc, s.marker != 0) == 0) {
          m_frame.ClearBuffer();
          error = true;
        }
      } else {
        ZT_LOGD("+++ bListError Error Frame seq[%d] Error count[%d] diff[%d], %d", s.seq,
                static_cast<int>(s.timestamp), 0, count - i - 1);
        // The broken frame's packets count as given, so the next frame's first packet follows.
        m_lastReassembled = s.seq;
      }
      m_given = true;
      m_lastGiven = s.seq;
      m_givenSsrc = s.ssrc;
    }
    m_heldCount = 0;
    if (awaited) {
      return length;
    }
  }
  const bool sameSource = m_given && h.ssrc == m_givenSsrc;
  const qx_u16 ahead = static_cast<qx_u16>(h.seq - m_lastGiven);
  if (sameSource && static_cast<qx_u16>(m_lastGiven - h.seq) < kMaxMisorder) {
    // A copy of a packet given already, or one later than its picture: nothing to add.
    return length;
  }
  if (m_given && ahead != 1) {
    // A gap or a new source: held until its picture's packets are in (or a later picture comes).
    const int slot = takeFreeSlot();
    if (slot >= 0) {
      hold(h, slot);
      m_held[0] = slot;
      m_heldCount = 1;
      return length;
    }
  }
  m_given = true;
  m_givenSsrc = h.ssrc;
  m_lastGiven = h.seq;
  const int r = AddFrame(h.payload, h.payloadLength, h.seq, h.timestamp, h.ssrc, h.marker);
  (void)data;
  (void)dataLength;
  return r > 0 ? length : 0;
}
