// Reliable UDP socket, data path: send window, receive slots and in-sequence delivery,
// cumulative, delayed and selective acknowledgements, retransmission and keep-alive.
#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"
#include "ZTRelUdpSegment.h"
#include "ZTRelUdpSocket.h"
#include "ZTSocket.h"

using namespace ztrudp;

namespace {

// Bitmap bytes a SACK can carry (its header length is one byte).
const zt_u32 kMaxSackBitmap = 249;

zt_u32 timeoutAfter(zt_u16 base, zt_u32 shift) {
  return shift >= 32 ? 0 : static_cast<zt_u32>(static_cast<zt_u32>(base) << shift);
}

}  // namespace

// ---- transmission ----

zt_s32 ZTRelUdpSocket::transmit(const zt_u8* seg, zt_u32 len, const struct sockaddr* to, socklen_t toLength,
                                int retransmission) {
  if (!to) return ZT_RET_FAIL;
  zt_s32 r;
  if (m_ext_mode) {
    r = m_tx->onTxData(this, seg, len, to, toLength, m_tx_context);
  } else {
    if (!m_socket) return ZT_RET_FAIL;
    r = m_socket->sendto(seg, len, to, toLength);
    if (r < 0) {
      r = m_socket->getlasterror();
      if (r >= 0) r = ZT_RET_FAIL;
    }
  }
  if (r >= 0) logSegment(true, seg, len, to, retransmission);
  return r;
}

zt_s32 ZTRelUdpSocket::transmitToPeer(const zt_u8* seg, zt_u32 len, int retransmission) {
  m_mutex.lock();
  AddrCopy to = copyAddr(m_peer, m_peer_len);
  m_mutex.unlock();
  return transmit(seg, len, to.get(), to.length, retransmission);
}

// Called with the lock held once; returns with it held. The slot is pinned while the lock is
// released, so no new sequence overwrites the bytes being sent.
zt_s32 ZTRelUdpSocket::transmitSlotUnlocked(zt_u32 slot, int retransmission, zt_s32* raised) {
  _send_element_t& e = m_send_elements[slot];
  const zt_u8* seg = m_send_buffer.get() + slot * (m_max_segment_size + kHeaderSize);
  const zt_u32 len = e.length;
  AddrCopy to = copyAddr(m_peer, m_peer_len);
  ++e.pins;
  m_mutex.unlock();
  const zt_s32 r = transmit(seg, len, to.get(), to.length, retransmission);
  m_mutex.lock();
  --m_send_elements[slot].pins;
  if (m_send_elements[slot].pins == 0 && m_pin_refused) {
    m_pin_refused = false;
    if (m_state == RUSS_CONNECTED) {
      m_writable = true;
      if (raised) *raised = 1;
    }
  }
  return r;
}

void ZTRelUdpSocket::logSegment(bool out, const zt_u8* seg, zt_u32 len, const struct sockaddr* addr, int retransmission) {
  ZTLogger& logger = ZTLogger::getSingleton();
  if (!logger.isStarted() || logger.getLevel() > ZT_LOG_VBS) return;
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr && addr->sa_family == AF_INET) {
    const struct sockaddr_in* a = reinterpret_cast<const struct sockaddr_in*>(addr);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (addr && addr->sa_family == AF_INET6) {
    const struct sockaddr_in6* a = reinterpret_cast<const struct sockaddr_in6*>(addr);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  char text[256];
  int n;
  if (!out) {
    n = snprintf(text, sizeof text, "\r\n[%s] %s:%d \r\n -Flags: ", "<== IN", host, port);
  } else if (retransmission == 0) {
    n = snprintf(text, sizeof text, "\r\n[%s] %s:%d (First transmission)\r\n -Flags: ", "OUT ==>", host, port);
  } else {
    n = snprintf(text, sizeof text, "\r\n[%s] %s:%d (%d th retransmission)\r\n -Flags: ", "OUT ==>", host, port,
                 retransmission);
  }
  static const struct {
    zt_u8 bit;
    const char* name;
  } kNames[] = {{RUS_FLAG_SYN, "SYN "}, {RUS_FLAG_ACK, "ACK "}, {RUS_FLAG_SACK, "SACK "}, {RUS_FLAG_PSH, "PSH "},
                {RUS_FLAG_NUL, "NUL "}, {RUS_FLAG_RST, "RST "}, {RUS_FLAG_REL, "REL "}};
  for (const auto& f : kNames) {
    if ((seg[0] & f.bit) && n >= 0 && static_cast<size_t>(n) < sizeof text) {
      n += snprintf(text + n, sizeof text - n, "%s", f.name);
    }
  }
  if (n >= 0 && static_cast<size_t>(n) < sizeof text) {
    snprintf(text + n, sizeof text - n, "\r\n -Length: %d, Seq: %d", static_cast<int>(len),
             len >= kHeaderSize ? get16(seg + 2) : 0);
  }
  ZT_LOGV("%s", text);
}

// ---- sending ----

bool ZTRelUdpSocket::allocSequenceLocked(zt_u16* seq) {
  const zt_u32 window = m_send_elements.getSize();
  if (window == 0) return false;
  const zt_u16 next = static_cast<zt_u16>(m_last_sent_seq + 1);
  const zt_u16 index = static_cast<zt_u16>(next % window);
  const _send_element_t& e = m_send_elements[index];
  if (e.acknowledged != 0 && e.pins == 0) {
    m_last_sent_seq = next;
    *seq = next;
    return true;
  }
  const zt_u8* slot = m_send_buffer.get() + index * (m_max_segment_size + kHeaderSize);
  ZT_LOGD("Send Buffer is FULL! m_last_sent_seq + 1 = %hu, index = %hu, m_send_elements[%hu].segment->sequences = %hu",
          next, index, index, get16(slot + 2));
  if (e.acknowledged != 0) m_pin_refused = true;
  m_writable = false;
  return false;
}

zt_s32 ZTRelUdpSocket::send(const void* data, zt_u32 length) {
  m_mutex.lock();
  if (m_state != RUSS_CONNECTED) {
    ZT_LOGW("Socket is NOT Connected");
    m_mutex.unlock();
    return ZT_RET_FAIL;
  }
  if (!data || length == 0) {
    ZT_LOGW("data is empty!");
    m_mutex.unlock();
    return ZT_RET_FAIL;
  }
  // A window slot holds one segment of the maximum size.
  if (length > m_max_segment_size) {
    ZT_LOGW("data length(%u) is larger than the maximum segment size(%u)", length, m_max_segment_size);
    m_mutex.unlock();
    return ZT_RET_INVALID_ARG;
  }
  zt_u16 seq = 0;
  for (;;) {
    if (m_writable && allocSequenceLocked(&seq)) break;
    if (m_nonblocking) {
      m_mutex.unlock();
      return ZT_RET_WOULD_BLOCK;
    }
    m_mutex.unlock();
    waitEvent(&m_writable);
    m_mutex.lock();
    if (m_state != RUSS_CONNECTED) {
      m_mutex.unlock();
      return 0;
    }
  }
  const zt_u32 slot = seq % m_send_elements.getSize();
  zt_u8* p = m_send_buffer.get() + slot * (m_max_segment_size + kHeaderSize);
  header(p, RUS_FLAG_PSH | RUS_FLAG_REL, kHeaderSize, seq);
  memcpy(p + kHeaderSize, data, length);
  _send_element_t& e = m_send_elements[slot];
  e.acknowledged = 0;
  e.retransmissions = 0;
  e.sack_retransmissions = 0;
  e.remain_sack = 1;
  e.length = length + kHeaderSize;
  e.deadline = ZT_time_gettick() + m_retransmission_timeout;
  e.resent_at = 0;
  e.segment = p;
  // Disarmed before the send: an ACK that comes back at once arms it again for the idle time
  // that follows.
  const zt_u64 nullSend = m_null_send_time;
  m_null_send_time = 0;
  zt_s32 raised = 0;
  const zt_s32 r = transmitSlotUnlocked(slot, 0, &raised);
  if (r < 0 && m_null_send_time == 0) m_null_send_time = nullSend;
  if (r == ZT_RET_WOULD_BLOCK) {
    // Stays in the window; the timer sends it again.
    m_writable = false;
  }
  const bool ext = m_ext_mode;
  m_mutex.unlock();
  if (raised && ext) notify(RUSE_WRITE);
  if (r < 0 && r != ZT_RET_WOULD_BLOCK) return r;
  return static_cast<zt_s32>(length);
}

// ---- receiving ----

void ZTRelUdpSocket::handleData(const zt_u8* seg, zt_u32 len, zt_u64 now) {
  if (len < kHeaderSize) {
    ZT_LOGW("Recevied Segment is too short");
    return;
  }
  const zt_u16 seq = get16(seg + 2);
  enum { kNone, kAck, kSack } action = kNone;
  bool readable = false;
  m_mutex.lock();
  if ((m_state != RUSS_CONNECTED && m_state != RUSS_ACCEPTING) || m_recv_slots == 0) {
    ZT_LOGD("Received data segment(seq=%d) in state %d", seq, m_state);
    m_mutex.unlock();
    return;
  }
  if (len > m_recv_slot_size - kSlotHeader) {
    ZT_LOGW("Received Segment(seq=%d) is longer than the peer's segment size(%d)", seq, m_peer_max_segment_size);
    m_mutex.unlock();
    return;
  }
  if (m_null_timeout != 0) m_null_expire_time = now + m_null_timeout;
  if (m_cumulative_ack_timeout != 0 && m_cum_ack_time == 0) m_cum_ack_time = now + m_cumulative_ack_timeout;
  zt_u8* base = m_recv_buffer.get();
  zt_u8* slot = base + (seq % m_recv_slots) * m_recv_slot_size;
  const zt_u16 held = slotSeq(slot);
  if (seqDiff(held, seq) >= 0) {
    ++m_retransmitted_recv_count;
    // Without an answer the sender would repeat its last segments until it gives up.
    if (!seqOlder(m_last_inseq, seq)) m_ack_lost = true;
    ZT_LOGD("Received Segment(seq=%d) is a retramsmitted one. recv_elem_seq = %d, total = %d", seq, held,
            static_cast<zt_s32>(m_retransmitted_recv_count));
    m_mutex.unlock();
    return;
  }
  if (slotFlag(slot) == kSlotUnread) {
    ZT_LOGD("Receive Buffer is FULL. received sequence = %d, pElem->sequence = %d", seq, held);
    m_mutex.unlock();
    return;
  }
  // Beyond the slots that follow the last read one a stored segment would hide the one that
  // belongs to the slot before it.
  if (static_cast<zt_u16>(seq - m_last_read) > m_recv_slots) {
    ZT_LOGW("Received Segment(seq=%d) is beyond the receive window(last read %d)", seq, m_last_read);
    m_mutex.unlock();
    return;
  }
  slotFlag(slot) = kSlotUnread;
  setSlotLength(slot, static_cast<zt_u16>(len));
  memcpy(slotSegment(slot), seg, len);
  if (!seqOlder(seq, m_last_recv_seq)) m_last_recv_seq = seq;
  if (seq == static_cast<zt_u16>(m_last_inseq + 1)) {
    zt_u16 count = 0;
    for (zt_u32 k = 1; k < m_recv_slots; ++k) {
      const zt_u16 s = static_cast<zt_u16>(seq + k);
      const zt_u8* next = base + (s % m_recv_slots) * m_recv_slot_size;
      if (next[0] != kSlotUnread || slotSeq(next) != s) break;
      ++count;
    }
    m_last_inseq = static_cast<zt_u16>(seq + count);
    if (static_cast<zt_u16>(m_last_inseq - m_last_acked_inseq) >= m_cumulative_ack_seq_delta) action = kAck;
    if (m_last_inseq != m_last_read) {
      m_readable = true;
      readable = m_ext_mode;
    } else {
      m_readable = false;
    }
  } else {
    ZT_LOGD("This Segment(seq=%d) is an out-of-sequence segment", seq);
    if (m_last_sack_seq == 0 ||
        (!seqOlder(seq, m_last_sack_seq) && static_cast<zt_u16>(seq - m_last_sack_seq) >= m_outofseq_delta)) {
      action = kSack;
      m_last_sack_seq = seq;
    }
  }
  m_mutex.unlock();
  if (action == kAck && !sendAcknowledgement(false)) ZT_LOGW("Fail to send ACK!");
  if (action == kSack && !sendAcknowledgement(true)) ZT_LOGW("Fail to send SACK!");
  if (readable) notify(RUSE_READ);
}

zt_s32 ZTRelUdpSocket::recv(void* buf, zt_u32 size, bool peek) {
  ZTScopedMutex g(&m_mutex);
  if (m_state != RUSS_CONNECTED) {
    ZT_LOGW("Socket has not been connected");
    return ZT_RET_FAIL;
  }
  if (ZT_IS_BAD_PTR(buf)) return ZT_RET_FAIL;
  if (size == 0) {
    ZT_LOGW("Length of buffer is 0");
    return ZT_RET_FAIL;
  }
  if (m_nonblocking) {
    if (!m_readable) return ZT_RET_WOULD_BLOCK;
    if (m_last_inseq == m_last_read) {
      ZT_LOGD("m_last_inseq == m_last_read (%d)", m_last_inseq);
      m_readable = false;
      return ZT_RET_WOULD_BLOCK;
    }
  } else {
    while (!m_readable) {
      m_mutex.unlock();
      waitEvent(&m_readable);
      m_mutex.lock();
      if (m_state != RUSS_CONNECTED) {
        ZT_LOGI("This socket(fd=%d) has been closed", m_socket ? m_socket->getFd() : -1);
        return 0;
      }
    }
  }
  const zt_u16 want = static_cast<zt_u16>(m_last_read + 1);
  zt_u8* slot = m_recv_buffer.get() + (want % m_recv_slots) * m_recv_slot_size;
  if (slotFlag(slot) != kSlotUnread || slotSeq(slot) != want) {
    ZT_LOGD("m_last_read + 1(%hu) != elem->segment.sequence(%hu)", want, slotSeq(slot));
    m_readable = false;
    return ZT_RET_WOULD_BLOCK;
  }
  const zt_u32 payload = slotLength(slot) - kHeaderSize;
  if (payload > size) {
    ZT_LOGW("buf len is too small");
    return -4;
  }
  memcpy(buf, slotSegment(slot) + kHeaderSize, payload);
  if (peek) return static_cast<zt_s32>(payload);
  slotFlag(slot) = kSlotRead;
  m_last_read = want;
  if (m_last_read == m_last_inseq) m_readable = false;
  return static_cast<zt_s32>(payload);
}

// ---- acknowledgements ----

void ZTRelUdpSocket::buildAckLocked(Outgoing* out) {
  header(out->bytes, RUS_FLAG_ACK | RUS_FLAG_REL, kHeaderSize, m_last_inseq);
  out->length = kHeaderSize;
}

void ZTRelUdpSocket::buildSackLocked(Outgoing* out) {
  const zt_u16 in = m_last_inseq;
  const zt_u16 last = m_last_recv_seq;
  const zt_u16 distance = static_cast<zt_u16>(last - in);
  // Sequences in+2 .. last-1: in+1 is missing and last received by definition. A wider gap
  // than one bitmap can tell is cut; the reader stops where the bitmap ends.
  zt_u32 bits = (distance >= 2 && !seqOlder(last, in)) ? distance - 2u : 0u;
  if (bits > kMaxSackBitmap * 8) bits = kMaxSackBitmap * 8;
  const zt_u32 bytes = (bits + 7) / 8;
  zt_u8* map = out->bytes + 6;
  memset(map, 0, bytes);
  if (m_recv_slots) {
    const zt_u8* base = m_recv_buffer.get();
    for (zt_u32 k = 0; k < bits; ++k) {
      const zt_u16 s = static_cast<zt_u16>(in + 2 + k);
      const zt_u8* slot = base + (s % m_recv_slots) * m_recv_slot_size;
      if (slot[0] == kSlotUnread && slotSeq(slot) == s) map[k / 8] |= static_cast<zt_u8>(0x80 >> (k % 8));
    }
  }
  header(out->bytes, RUS_FLAG_ACK | RUS_FLAG_SACK | RUS_FLAG_REL, static_cast<zt_u8>(6 + bytes), in);
  put16(out->bytes + 4, last);
  out->length = 6 + bytes;
}

bool ZTRelUdpSocket::sendAcknowledgement(bool sack) {
  Outgoing out;
  m_mutex.lock();
  if (sack) {
    buildSackLocked(&out);
  } else {
    buildAckLocked(&out);
  }
  const zt_u16 in = m_last_inseq;
  const zt_u16 last = m_last_recv_seq;
  AddrCopy to = copyAddr(m_peer, m_peer_len);
  m_mutex.unlock();
  if (transmit(out.bytes, out.length, to.get(), to.length, 0) < 0) return false;
  ZTScopedMutex g(&m_mutex);
  if (!seqOlder(in, m_last_acked_inseq)) m_last_acked_inseq = in;
  // What arrived while it was on its way keeps the timer armed.
  if (m_last_inseq == in && m_last_recv_seq == last) m_cum_ack_time = 0;
  m_ack_lost = false;
  return true;
}

bool ZTRelUdpSocket::ackCumulativeLocked(zt_u16 number, bool sack, zt_u64 now) {
  if (seqOlder(number, m_last_ack_seq)) {
    if (sack) {
      ZT_LOGD("Received SACK(%hu) is older than last ACK(%hu)", number, m_last_ack_seq);
    } else {
      ZT_LOGD("Received ACK(%hu) is older than last ACK(%hu)", number, m_last_ack_seq);
    }
    return false;
  }
  // Nothing beyond what was sent can be acknowledged.
  if (seqOlder(m_last_sent_seq, number)) {
    ZT_LOGW("Received ACK(%hu) is newer than the last sent segment(%hu)", number, m_last_sent_seq);
    return false;
  }
  const zt_u32 window = m_send_elements.getSize();
  const zt_u16 n = static_cast<zt_u16>(number - m_last_ack_seq);
  for (zt_u32 i = 1; i <= n && window; ++i) {
    _send_element_t& e = m_send_elements[static_cast<zt_u16>(m_last_ack_seq + i) % window];
    e.acknowledged = 1;
    e.deadline = 0;
    e.segment = nullptr;
  }
  if (number == m_last_sent_seq && m_null_element.acknowledged != 0 && m_null_timeout != 0) {
    m_null_send_time = now + m_null_timeout / 2;
  }
  m_last_ack_seq = number;
  m_writable = true;
  return true;
}

void ZTRelUdpSocket::handleAck(const zt_u8* seg, zt_u32 len, zt_u64 now) {
  if (len < kHeaderSize) {
    ZT_LOGW("Received ACK's length(%d) is too short", len);
    return;
  }
  const bool sack = (seg[0] & RUS_FLAG_SACK) != 0;
  zt_u32 headerLength = 0;
  if (sack) {
    if (len < 6) {
      ZT_LOGW("Received SACK's length(%d) is too short", len);
      return;
    }
    headerLength = seg[1];
    if (headerLength > len) {
      ZT_LOGW("Recevied SACK's length(%d) is shorter than the length in header", len);
      return;
    }
    if (headerLength < 6) {
      ZT_LOGW("Received SACK's length(%d) is too short", headerLength);
      return;
    }
  }
  const zt_u16 number = get16(seg + 2);
  m_mutex.lock();
  if (m_state == RUSS_ACCEPTING) {
    if (number != 0) {
      ZT_LOGW("Received ACK's number after accepting is not 0!");
      m_mutex.unlock();
      return;
    }
    _send_element_t& e = m_send_elements[0];
    e.acknowledged = 1;
    e.deadline = 0;
    e.segment = nullptr;
    m_last_ack_seq = 0;
    establishLocked(now);
    m_mutex.unlock();
    return;
  }
  if (m_state != RUSS_CONNECTED) {
    m_mutex.unlock();
    return;
  }
  bool raised = ackCumulativeLocked(number, sack, now);
  m_mutex.unlock();
  if (sack && walkSack(seg, headerLength, number, now)) raised = true;
  if (raised && m_ext_mode) notify(RUSE_WRITE);
}

bool ZTRelUdpSocket::walkSack(const zt_u8* seg, zt_u32 headerLength, zt_u16 number, zt_u64 now) {
  const zt_u16 last = get16(seg + 4);
  if (!seqOlder(number, last)) return false;
  const zt_u8* map = seg + 6;
  const zt_u32 bits = (headerLength - 6) * 8;
  const zt_u16 span = static_cast<zt_u16>(last - number);
  zt_s32 raised = 0;
  ZTScopedMutex g(&m_mutex);
  const zt_u32 window = m_send_elements.getSize();
  for (zt_u32 i = 1; i < span && window; ++i) {
    // Past the bitmap nothing is known.
    if (i >= 2 && i - 2 >= bits) break;
    const zt_u16 s = static_cast<zt_u16>(number + i);
    if (seqOlder(m_last_sent_seq, s)) break;
    const bool missing = i == 1 || !(map[(i - 2) / 8] & (0x80 >> ((i - 2) % 8)));
    if (!missing || !seqOlder(m_last_ack_seq, s)) continue;
    const zt_u32 slot = s % window;
    _send_element_t& e = m_send_elements[slot];
    const zt_u8* bytes = m_send_buffer.get() + slot * (m_max_segment_size + kHeaderSize);
    if (e.acknowledged != 0 || get16(bytes + 2) != s) continue;
    --e.remain_sack;
    ZT_LOGD("Remain SACK count of the segment(seq=%d) is %d", s, e.remain_sack);
    if (e.remain_sack != 0) continue;
    e.remain_sack = 1;
    // Every SACK shows the hole until a copy arrives: while the last one can still be on its
    // way (within a retransmission time-out), another would only add to a congested link.
    if (e.resent_at != 0 && now - e.resent_at < m_retransmission_timeout) continue;
    ++e.sack_retransmissions;
    e.resent_at = now;
    e.deadline = now + m_retransmission_timeout;
    e.retransmissions = 0;
    ZT_LOGD("%d th Retransmit the segment(seq=%d) by receiving SACK", e.sack_retransmissions, s);
    if (transmitSlotUnlocked(slot, m_send_elements[slot].sack_retransmissions, &raised) < 0) {
      ZT_LOGW("Fail to send segment");
    }
    if (m_state != RUSS_CONNECTED) break;
  }
  return raised != 0;
}

// ---- keep-alive ----

void ZTRelUdpSocket::handleNul(const zt_u8* seg, zt_u32 len, zt_u64 now) {
  if (len < kHeaderSize) {
    ZT_LOGW("Recevied Segment is too short");
    return;
  }
  m_mutex.lock();
  if (m_null_timeout != 0) m_null_expire_time = now + m_null_timeout;
  if (seg[0] & RUS_FLAG_ACK) {
    m_null_element.acknowledged = 1;
    m_null_element.deadline = 0;
    if (m_null_timeout != 0 && m_last_ack_seq == m_last_sent_seq) m_null_send_time = now + m_null_timeout / 2;
    m_mutex.unlock();
    return;
  }
  m_mutex.unlock();
  zt_u8 answer[kHeaderSize];
  header(answer, RUS_FLAG_ACK | RUS_FLAG_NUL | RUS_FLAG_REL, kHeaderSize, 0);
  const zt_s32 r = transmitToPeer(answer, kHeaderSize, 0);
  if (r < 0) ZT_LOGW("Fail to send NUL,ACK Segment. ret = %d, err = %d", r, ZT_net_getlastneterror());
}

void ZTRelUdpSocket::sendNull(zt_u64 now) {
  zt_u8 nul[kHeaderSize];
  header(nul, RUS_FLAG_NUL | RUS_FLAG_REL, kHeaderSize, 0);
  m_mutex.lock();
  if (m_null_element.segment == nullptr) memcpy(m_null_segment, nul, kHeaderSize);
  m_null_element.acknowledged = 0;
  m_null_element.length = kHeaderSize;
  m_null_element.deadline = now + m_retransmission_timeout;
  m_null_element.retransmissions = 0;
  m_null_element.segment = m_null_segment;
  // Disarmed before the send, so a NUL-ACK that comes back at once can arm it again.
  const zt_u64 nullSend = m_null_send_time;
  m_null_send_time = 0;
  m_mutex.unlock();
  if (transmitToPeer(nul, kHeaderSize, 0) < 0) {
    ZT_LOGW("Fail to send Null Segment");
    ZTScopedMutex g(&m_mutex);
    if (m_null_send_time == 0) m_null_send_time = nullSend;
  }
}

// ---- timers ----

void ZTRelUdpSocket::checkTimer(zt_u64 now) {
  m_mutex.lock();
  // A close on its way through the selectors needs no more timing.
  if (m_state == RUSS_CLOSED || m_state == RUSS_NONE || m_close_pending) {
    m_mutex.unlock();
    return;
  }
  if (m_null_expire_time != 0 && now >= m_null_expire_time) {
    ZT_LOGI("NULL Expire timer is expired");
    m_null_expire_time = 0;
    m_mutex.unlock();
    closeWithCallback();
    return;
  }
  if (m_null_send_time != 0 && now >= m_null_send_time) {
    ZT_LOGD("NULL Send timer is expired");
    m_mutex.unlock();
    sendNull(now);
    m_mutex.lock();
  }
  if (m_cum_ack_time != 0 && now >= m_cum_ack_time) {
    ZT_LOGD("Cumulative ACK timer is expired");
    if (m_last_inseq != m_last_recv_seq) {
      m_mutex.unlock();
      if (!sendAcknowledgement(true)) ZT_LOGW("Fail to send SACK!");
      m_mutex.lock();
    } else if (m_last_inseq != m_last_acked_inseq || m_ack_lost) {
      m_mutex.unlock();
      if (!sendAcknowledgement(false)) ZT_LOGW("Fail to send ACK!");
      m_mutex.lock();
    } else {
      m_cum_ack_time = 0;
    }
  }
  if (m_state == RUSS_CLOSED) {
    m_mutex.unlock();
    return;
  }
  bool retransmitted = false;
  zt_s32 raised = 0;
  const zt_u32 window = m_send_elements.getSize();
  zt_u16 s = static_cast<zt_u16>(m_last_ack_seq + 1);
  for (zt_u32 i = 0; i < window; ++i, ++s) {
    const zt_u32 slot = s % window;
    _send_element_t& e = m_send_elements[slot];
    if (e.acknowledged != 0 || e.deadline == 0 || e.deadline > now) break;
    if (e.retransmissions >= m_retransmission_count) {
      ZT_LOGW("Sent Segment(seq=%d) is timed out", s);
      m_mutex.unlock();
      closeWithCallback();
      return;
    }
    const zt_u32 c = ++e.retransmissions;
    e.deadline = now + timeoutAfter(m_retransmission_timeout, c == m_retransmission_count ? c - 1 : c);
    e.resent_at = now;
    // Disarmed before the send (an ACK coming back meanwhile arms it again).
    m_null_send_time = 0;
    const zt_s32 r = transmitSlotUnlocked(slot, static_cast<int>(c), &raised);
    if (r < 0) {
      ZT_LOGW("Fail to send %dth retransmission. ret = %d, err = %d", c, r, ZT_net_getlastneterror());
    } else {
      retransmitted = true;
    }
    if (m_state == RUSS_CLOSED) {
      m_mutex.unlock();
      return;
    }
  }
  const bool ext = m_ext_mode;
  if (retransmitted) {
    m_mutex.unlock();
    if (raised && ext) notify(RUSE_WRITE);
    if (raised && !ext) wakeSelectors();
    return;
  }
  _send_element_t& n = m_null_element;
  if (n.acknowledged != 0 || n.deadline == 0 || n.deadline > now) {
    m_mutex.unlock();
    if (raised && ext) notify(RUSE_WRITE);
    return;
  }
  if (n.retransmissions == m_retransmission_count) {
    // One more time-out of grace.
    n.deadline = now + m_retransmission_timeout;
    ++n.retransmissions;
    m_mutex.unlock();
    return;
  }
  if (n.retransmissions > m_retransmission_count) {
    ZT_LOGW("Sent NUL Segment is timed out");
    m_mutex.unlock();
    closeWithCallback();
    return;
  }
  const zt_u32 c = ++n.retransmissions;
  n.deadline = now + timeoutAfter(m_retransmission_timeout, c);
  m_null_send_time = 0;
  m_mutex.unlock();
  zt_u8 nul[kHeaderSize];
  header(nul, RUS_FLAG_NUL | RUS_FLAG_REL, kHeaderSize, 0);
  const zt_s32 r = transmitToPeer(nul, kHeaderSize, static_cast<int>(c));
  if (r < 0) ZT_LOGW("Fail to send %dth retransmission(NUL Segment). ret = %d, err = %d", c, r, ZT_net_getlastneterror());
}
