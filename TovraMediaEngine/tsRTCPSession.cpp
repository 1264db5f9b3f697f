#include "tsRTCPSession.h"

#include <arpa/inet.h>
#include <srtp2/srtp.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTEvent.h"
#include "ZTPlatform.h"
#include "ZTSecureRandom.h"
#include "ZTThread.h"

namespace {

// Intervals and arrival times are on the clock nobody steps.
qx_u32 now32() { return static_cast<qx_u32>(ZTMonotonicTick()); }

// Payload octets of an RTP packet: less the header, CSRCs, extension and padding (RFC 3550
// 5.1, 6.4.1); false when the packet is shorter than those say.
bool payloadOctets(const void* packet, unsigned length, qx_u32* octets) {
  if (!packet || length < 12) return false;
  const qx_u8* p = static_cast<const qx_u8*>(packet);
  qx_u32 header = 12u + 4u * (p[0] & 0x0Fu);
  if (p[0] & 0x10) {
    if (length < header + 4) return false;
    header += 4u + 4u * (static_cast<qx_u32>(p[header + 2]) << 8 | p[header + 3]);
  }
  if (length < header) return false;
  const qx_u32 padding = (p[0] & 0x20) && length > header ? p[length - 1] : 0;
  if (length < header + padding) return false;
  *octets = length - header - padding;
  return true;
}

// How often the timer looks at the clock: often enough for the report times, rarely enough to
// cost nothing.
const qx_u32 kTimerTickMs = 100;

}  // namespace

bool tsRTCPSession::ReadRtpHeader(const void* packet, unsigned length, qx_u16* seq, qx_u32* ts, qx_u32* ssrc) {
  if (!packet || length < 12) return false;
  const qx_u8* p = static_cast<const qx_u8*>(packet);
  *seq = static_cast<qx_u16>(p[2] << 8 | p[3]);
  *ts = static_cast<qx_u32>(p[4]) << 24 | static_cast<qx_u32>(p[5]) << 16 | static_cast<qx_u32>(p[6]) << 8 | p[7];
  *ssrc = static_cast<qx_u32>(p[8]) << 24 | static_cast<qx_u32>(p[9]) << 16 | static_cast<qx_u32>(p[10]) << 8 | p[11];
  return true;
}

tsRTCPSession::tsRTCPSession(qx_u32 clockRate, bool video)
    : m_video(video), m_clockRate(clockRate), m_Packet(nullptr), m_sending(true), m_srtpSend(nullptr),
      m_srtpRecv(nullptr), m_reporting(false), m_timer(nullptr), m_timerEvent(nullptr), m_timerOn(false) {
  clearCounters();
}

tsRTCPSession::~tsRTCPSession() {
  Close();
  delete m_timer;
  delete m_timerEvent;
}

void tsRTCPSession::clearCounters() {
  m_lsr = 0;
  m_lsrSsrc = 0;
  m_lastSrArrival = 0;
  m_sent = 0;
  m_ssrcSent = 0;
  m_octets = 0;
  m_lastTsSent = 0;
  m_localSsrc = 0;
  m_lastSentAt = 0;
  m_localChange = 0;
  m_received = 0;
  m_lastSeqRecv = 0;
  m_cumLost = 0;
  m_lastArrival = 0;
  m_prevTsRecv = 0;
  m_jitter16 = 0;
  m_jitter = 0;
  m_remoteSsrc = 0;
  m_rtt = 0;
  m_lostSinceReport = 0;
  m_fraction = 0;
  for (std::atomic<qx_u64>& sr : m_srSent) sr = 0;
  m_srNext = 0;
  m_peerLost = 0;
  m_peerFraction = 0;
  m_peerHighest = 0;
  m_peerJitter = 0;
  m_peerReportedSeq = 0;
  m_highestSeq = -1;
  m_cycles = 0;
  m_firstSeq = 0;
  m_badSeq = 0x10001;
  m_probationSsrc = 0;
  m_probationFirst = 0;
  m_probationNext = -1;
  m_probationCount = 0;
  m_formerSsrc = 0;
  m_formerHighest = 0;
  m_formerUntil = 0;
  m_extHighest = 0;
  m_expected = 0;
  m_expectedPrior = 0;
  m_receivedPrior = 0;
  m_scheduled = false;
  m_nextReport = 0;
  m_sentAtReport = 0;
  m_sentAtReportBefore = 0;
}

int tsRTCPSession::Init() {
  if (!ZT_ASSERT(m_Packet == NULL)) return -1;
  if (!(m_Packet = new tsRtcpPacket())) return -1;
  m_Packet->SetSrtpContext(m_srtpSend);
  return 0;
}

int tsRTCPSession::Open(const TS_Media_TransportAddr* pAddr) {
  if (ZT_IS_BAD_PTR(pAddr)) return -1;
  if (Init() != 0) {
    ZT_LOGW("m_Packet alloc fail");
    return -1;
  }
  TT_Address local = {};
  TT_Address remote = {};
  local.ipVersion = pAddr->ipVersion;
  remote.ipVersion = pAddr->ipVersion;
  memcpy(local.addr, pAddr->localAddr, 16);
  memcpy(remote.addr, pAddr->remoteAddr, 16);
  local.port = htons(static_cast<qx_u16>(pAddr->localPort + 1));
  remote.port = htons(static_cast<qx_u16>(pAddr->remotePort + 1));
  if (m_Packet->Create(&local, &remote, 1024) != 0) {
    ZT_LOGW("m_Packet Create() fail");
    Close();
    return -1;
  }
  m_Packet->SetRecvCallback(&tsRTCPSession::RTCPRecv, this);
  return 0;
}

int tsRTCPSession::Open(TT_SENDCB cb, void* user) {
  if (!cb) {
    ZTBadPtr("cb", nullptr, __FILE__, __LINE__, __func__);
    return -1;
  }
  if (Init() != 0) {
    ZT_LOGW("m_Packet alloc fail");
    return -1;
  }
  if (m_Packet->Create(cb, user) != 0) {
    ZT_LOGW("m_Packet Create() fail");
    Close();
    return -1;
  }
  m_Packet->SetRecvCallback(&tsRTCPSession::RTCPRecv, this);
  return 0;
}

int tsRTCPSession::Start() {
  if (!m_Packet) {
    ZT_LOGW("m_Packet is not created");
    return -1;
  }
  if (m_Packet->Start() != 0) {
    ZT_LOGW("m_Packet Start() fail");
    return -1;
  }
  if (m_timerOn) return 0;
  if (!m_timerEvent) {
    m_timerEvent = new ZTEvent();
    if (!m_timerEvent->init()) {
      ZT_LOGW("RTCP timer event fail");
      return -1;
    }
  }
  if (!m_timer) m_timer = new ZTThread();
  m_timerEvent->reset();
  m_timer->setThreadProc(&tsRTCPSession::timerProc);
  m_timer->setArg(this);
  if (!m_timer->start(1, false)) {
    ZT_LOGW("RTCP timer start fail");
    return -1;
  }
  m_timerOn = true;
  return 0;
}

void* tsRTCPSession::timerProc(ZTThread* thread) {
  tsRTCPSession* self = static_cast<tsRTCPSession*>(thread->getArg());
  while (!thread->isStopping()) {
    self->Poll(now32());
    self->m_timerEvent->wait(kTimerTickMs);
  }
  return nullptr;
}

void tsRTCPSession::stopTimer() {
  if (!m_timerOn) return;
  m_timer->stop();
  m_timerEvent->set();
  m_timer->join();
  m_timerOn = false;
}

void tsRTCPSession::PutData(const void* packet, unsigned length) { recv(packet, length); }

void tsRTCPSession::Close() {
  stopTimer();
  delete m_Packet;
  m_Packet = nullptr;
  clearCounters();
}

int tsRTCPSession::SetSocketOption(int option, const void* value, unsigned length) {
  return m_Packet ? m_Packet->SetSocketOption(option, value, length) : -1;
}

qx_u32 tsRTCPSession::dlsr(qx_u32 now) const {
  // In units of 1/65536 s (RFC 3550 6.4.1).
  const qx_u32 arrival = m_lastSrArrival;
  return arrival ? static_cast<qx_u32>((static_cast<qx_u64>(now - arrival) << 16) / 1000) : 0;
}

int tsRTCPSession::nextIntervalFraction() {
  const qx_u32 expected = m_expected.load();
  const qx_u32 received = m_received.load();
  // Differences modulo 2^32 (RFC 3550 A.3); a new source's counts start again from 0, so one
  // taken meanwhile may make the interval's expected count look negative.
  const qx_s32 expectedInterval = static_cast<qx_s32>(expected - m_expectedPrior.exchange(expected));
  const qx_s32 receivedInterval = static_cast<qx_s32>(received - m_receivedPrior.exchange(received));
  // Late and repeated packets may make more arrive than were expected: no loss then.
  const int64_t lost = static_cast<int64_t>(expectedInterval) - receivedInterval;
  m_lostSinceReport = static_cast<int>(lost <= 0 ? 0 : lost > INT32_MAX ? INT32_MAX : lost);
  if (expectedInterval <= 0) {
    // Nothing new expected: the statistic says so with 256, the report carries 0.
    m_fraction = 256;
    return 0;
  }
  const int64_t f = lost > 0 ? (lost << 8) / expectedInterval : 0;
  m_fraction = static_cast<int>(f > 255 ? 255 : f);
  return m_fraction;
}

qx_u32 tsRTCPSession::randomized(qx_u32 td) {
  qx_u32 r = 0;
  if (!ZTSecureRandom(&r, sizeof r)) r = static_cast<qx_u32>(ZT_time_gettick()) * 2654435761u;
  return td / 2 + static_cast<qx_u32>((static_cast<qx_u64>(td) * r) >> 32);
}

void tsRTCPSession::Poll(qx_u32 now) {
  if (m_reporting.exchange(true, std::memory_order_acquire)) return;
  if (!m_scheduled.load(std::memory_order_relaxed)) {
    m_nextReport.store(now + randomized(kMinIntervalMs / 2), std::memory_order_relaxed);
    m_scheduled.store(true, std::memory_order_relaxed);
  } else if (static_cast<qx_s32>(now - m_nextReport.load(std::memory_order_relaxed)) >= 0) {
    report(now);
    m_nextReport.store(now + randomized(kMinIntervalMs), std::memory_order_relaxed);
  }
  m_reporting.store(false, std::memory_order_release);
}

void tsRTCPSession::report(qx_u32 now) {
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  // A sender report while RTP went out since the report before the last (RFC 3550 6.4).
  const qx_u32 sent = m_sent.load(relaxed);
  const bool weSent = sent != m_sentAtReportBefore;
  m_sentAtReportBefore = m_sentAtReport;
  m_sentAtReport = sent;
  const int fraction = nextIntervalFraction();
  if (!m_sending || !m_Packet) return;
  const TRReport block = {m_remoteSsrc.load(relaxed), m_cumLost.load(relaxed), fraction,
                          m_extHighest.load(relaxed),  m_jitter.load(relaxed),  m_lsr.load(relaxed),
                          dlsr(now)};
  // A block only about a source heard from.
  const TRReport* about = m_received.load(relaxed) > 0 ? &block : nullptr;
  // The SSRC with its counts and last packet: read again while the send thread changes them.
  qx_u32 ssrc, ssrcSent, octets, lastTs, lastAt, change;
  do {
    change = m_localChange.load(std::memory_order_acquire);
    ssrc = m_localSsrc.load(std::memory_order_acquire);
    ssrcSent = m_ssrcSent.load(std::memory_order_acquire);
    octets = m_octets.load(std::memory_order_acquire);
    lastTs = m_lastTsSent.load(std::memory_order_acquire);
    lastAt = m_lastSentAt.load(std::memory_order_acquire);
  } while ((change & 1u) || change != m_localChange.load(std::memory_order_acquire));
  if (weSent) {
    // The RTP time of this instant: the last packet's, moved on by the time since it went (a
    // packet the send thread stamped after this thread read the clock counts as sent now).
    const qx_s32 elapsed = static_cast<qx_s32>(now - lastAt);
    const qx_u64 since = elapsed > 0 ? static_cast<qx_u64>(elapsed) : 0;
    const qx_u32 ts = lastTs + static_cast<qx_u32>(since * m_clockRate.load(relaxed) / 1000);
    if (m_Packet->SendSR(ssrc, ts, static_cast<int>(ssrcSent), static_cast<int>(octets), about) == 1) {
      m_srSent[m_srNext].store(static_cast<qx_u64>(m_Packet->LastSrNtpMiddle()) << 32 | now, relaxed);
      m_srNext = (m_srNext + 1) % kSrHistory;
    }
  } else {
    m_Packet->SendRR(sent ? ssrc : m_Packet->GetOwnSSRC(), about);
  }
}

void tsRTCPSession::SetLocalRTP(const void* packet, unsigned length) {
  qx_u16 seq;
  qx_u32 ts;
  qx_u32 ssrc;
  qx_u32 octets;
  if (!ReadRtpHeader(packet, length, &seq, &ts, &ssrc) || !payloadOctets(packet, length, &octets)) return;
  // Only the send thread writes these.
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  const qx_u32 now = now32();
  const qx_u32 sent = m_sent.load(relaxed);
  if (sent == 0 || ssrc != m_localSsrc.load(relaxed)) {
    // A new SSRC: its sender counts start from nothing (RFC 3550 6.4.1).
    const qx_u32 change = m_localChange.load(relaxed);
    m_localChange.store(change + 1, relaxed);
    m_localSsrc.store(ssrc, std::memory_order_release);
    m_ssrcSent.store(0, std::memory_order_release);
    m_octets.store(0, std::memory_order_release);
    m_lastTsSent.store(ts, std::memory_order_release);
    m_lastSentAt.store(now, std::memory_order_release);
    m_localChange.store(change + 2, std::memory_order_release);
  }
  m_lastTsSent.store(ts, relaxed);
  m_lastSentAt.store(now, relaxed);
  m_octets.store(m_octets.load(relaxed) + octets, relaxed);
  m_ssrcSent.store(m_ssrcSent.load(relaxed) + 1, relaxed);
  m_sent.store(sent + 1, std::memory_order_release);
  reportIfDue(now);
}

bool tsRTCPSession::SetRemoteRTP(const void* packet, unsigned length) {
  return SetRemoteRTP(packet, length, now32());
}

bool tsRTCPSession::SetRemoteRTP(const void* packet, unsigned length, qx_u32 now) {
  qx_u16 seq;
  qx_u32 ts;
  qx_u32 ssrc;
  // Not RTP enough to say: the depacketiser judges it.
  if (!ReadRtpHeader(packet, length, &seq, &ts, &ssrc)) return true;
  // Only the receive thread writes these; readers want each value whole, not in order with
  // the others, so plain stores serve (no locked instruction per packet).
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  if (m_highestSeq < 0) {
    startSource(ssrc, seq, 0, now);
  } else if (ssrc != m_remoteSsrc.load(relaxed)) {
    // Another source: counted for nobody until it has come kProbation times in sequence, then
    // its statistics start from its first packet. A late packet of the source it replaced (a
    // little below that one's highest, soon after the switch) is passed over; later, or far
    // from it, that source is back (a relay switching back, a sender started anew).
    if (ssrc == m_formerSsrc && static_cast<qx_u16>(m_formerHighest - seq) <= kMaxMisorder &&
        static_cast<qx_s32>(now - m_formerUntil) < 0) {
      return false;
    }
    if (ssrc != m_probationSsrc || seq != m_probationNext) {
      m_probationSsrc = ssrc;
      m_probationFirst = seq;
      m_probationCount = 0;
    }
    m_probationNext = static_cast<qx_u16>(seq + 1);
    if (++m_probationCount < kProbation) return false;
    startSource(ssrc, static_cast<qx_u16>(m_probationFirst), static_cast<qx_u32>(m_probationCount - 1), now);
    // The jitter starts with this packet: the one before was nobody's.
    m_prevTsRecv = ts;
    m_lastArrival = now;
  } else {
    // The highest sequence number moves only forwards (modulo 2^16, with its cycles); a late
    // packet fills the gap it left, a repeated one counts as received (RFC 3550 A.1, A.3). A
    // jump (the sender started again under its SSRC) still plays; the counts start again once
    // the packet after it follows in sequence.
    const qx_u16 delta = static_cast<qx_u16>(seq - m_highestSeq);
    if (delta < kMaxDropout) {
      if (delta != 0) {
        if (seq < m_highestSeq) m_cycles += 65536u;
        m_highestSeq = seq;
      }
    } else if (delta <= 0x10000u - kMaxMisorder) {
      if (seq != m_badSeq) {
        m_badSeq = static_cast<qx_u16>(seq + 1);
        m_lastSeqRecv.store(seq, relaxed);
        m_prevTsRecv = ts;
        m_lastArrival = now;
        reportIfDue(now);
        return true;
      }
      initSeq(seq, 0);
    }
  }
  const qx_u32 received = m_received.load(relaxed) + 1;
  m_received.store(received, relaxed);
  m_extHighest.store(m_cycles + static_cast<qx_u32>(m_highestSeq), relaxed);
  const qx_u32 expected = expectedNow();
  m_expected.store(expected, relaxed);
  // Clamped to the report's 24 signed bits (RFC 3550 A.3).
  const int64_t lost = static_cast<int64_t>(expected) - received;
  m_cumLost.store(static_cast<int>(lost > 0x7FFFFF ? 0x7FFFFF : lost < -0x800000 ? -0x800000 : lost), relaxed);
  m_lastSeqRecv.store(seq, relaxed);
  // Interarrival jitter in the stream's timestamp units (RFC 3550 6.4.1, A.8): the change of
  // transit time, arrival ms turned into units of the stream's clock, as a signed 32-bit
  // difference of the two modulo 2^32; the estimate never passes the largest |D|, 2^31.
  if (received > 1) {
    const qx_u64 sinceMs = now - m_lastArrival;
    const qx_u32 arrived = static_cast<qx_u32>(sinceMs * m_clockRate.load(relaxed) / 1000);
    const qx_s32 d = static_cast<qx_s32>(arrived - (ts - m_prevTsRecv));
    const int64_t absD = d < 0 ? -static_cast<int64_t>(d) : d;
    m_jitter16 += absD - ((m_jitter16 + 8) >> 4);
    // Rounded, |D| = 2^31 reads one past the largest int: it reads that int.
    const int64_t rounded = (m_jitter16 + 8) >> 4;
    m_jitter.store(static_cast<int>(rounded > INT32_MAX ? INT32_MAX : rounded), relaxed);
  }
  m_prevTsRecv = ts;
  m_lastArrival = now;
  reportIfDue(now);
  return true;
}

void tsRTCPSession::initSeq(qx_u16 seq, qx_u32 received) {
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  m_highestSeq = seq;
  m_firstSeq = seq;
  m_cycles = 0;
  m_badSeq = 0x10001;
  m_received.store(received, relaxed);
  // The reporting thread may take an interval's counts meanwhile: at worst one fraction lost
  // mixes the two runs.
  m_expectedPrior.store(0, relaxed);
  m_receivedPrior.store(0, relaxed);
}

void tsRTCPSession::startSource(qx_u32 ssrc, qx_u16 seq, qx_u32 received, qx_u32 now) {
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  if (m_highestSeq >= 0) {
    m_formerSsrc = m_remoteSsrc.load(relaxed);
    m_formerHighest = static_cast<qx_u16>(m_highestSeq);
    m_formerUntil = now + kFormerLateMs;
    // The old source's sender report says nothing about this one (the new one's may have come
    // while it was on probation).
    if (m_lsrSsrc.load(relaxed) != ssrc) {
      m_lsr.store(0, relaxed);
      m_lastSrArrival.store(0, relaxed);
    }
  }
  m_remoteSsrc.store(ssrc, relaxed);
  initSeq(seq, received);
  m_jitter16 = 0;
  m_jitter.store(0, relaxed);
  m_probationSsrc = 0;
  m_probationNext = -1;
  m_probationCount = 0;
}

void tsRTCPSession::RTCPRecv(const void* packet, unsigned length, void* session) {
  if (session) static_cast<tsRTCPSession*>(session)->recv(packet, length);
}
void tsRTCPSession::recv(const void* packet, unsigned length) {
  if (!packet || length == 0 || length > 2048) return;
  qx_u8 copy[2048 + 16];
  memcpy(copy, packet, length);
  int len = static_cast<int>(length);
  if (m_srtpRecv) {
    if (srtp_unprotect_rtcp(m_srtpRecv, copy, &len) != srtp_err_status_ok) {
      char unsaid[64];
      if (m_undecryptable.take(unsaid)) ZT_LOGI("Fail to decrypt an RTCP packet%s", unsaid);
      return;
    }
  }
  // The SSRC our reports go under: our RTP's once we sent, the builder's before.
  const tsRtcpPacket* builder = m_Packet;
  const qx_u32 ours = m_sent.load(std::memory_order_acquire) ? m_localSsrc.load(std::memory_order_relaxed)
                      : builder                              ? builder->GetOwnSSRC()
                                                             : 0;
  TsRtcpInfo info;
  if (!TsRtcpRead(copy, static_cast<qx_u32>(len), &info, &ours)) {
    char unsaid[64];
    if (m_unreadable.take(unsaid)) ZT_LOGI("Fail to RTCP parsing%s", unsaid);
    return;
  }
  const qx_u32 now = now32();
  if (info.haveSR) {
    m_lsrSsrc = info.srSsrc;
    m_lsr = (info.ntpSeconds << 16) | (info.ntpFraction >> 16);
    m_lastSrArrival = now;
  }
  if (info.haveBlock) {
    m_peerFraction = static_cast<int>(info.fractionLost);
    m_peerLost = info.cumulativeLost;
    m_peerHighest = static_cast<int>(info.extendedHighestSeq);
    m_peerJitter = static_cast<int>(info.jitter);
    if (info.blockFromRR && m_video) m_peerReportedSeq = static_cast<int>(info.extendedHighestSeq & 0xFFFF);
    if (info.blockSsrc == ours) roundTrip(info.lsr, info.dlsr, now);
  }
}

void tsRTCPSession::roundTrip(qx_u32 lsr, qx_u32 dlsr, qx_u32 now) {
  // LSR 0: the peer had no sender report of ours to echo. One it echoes is one of our last few,
  // found by its NTP time; the time it went is on our own clock, so a step of the wall clock
  // between the report and the answer costs nothing.
  if (lsr == 0) return;
  for (const std::atomic<qx_u64>& entry : m_srSent) {
    const qx_u64 sr = entry.load(std::memory_order_relaxed);
    if (sr == 0 || static_cast<qx_u32>(sr >> 32) != lsr) continue;
    const qx_u32 held = static_cast<qx_u32>((static_cast<qx_u64>(dlsr) * 1000 + 32768) >> 16);
    const qx_s32 rtt = static_cast<qx_s32>(now - static_cast<qx_u32>(sr) - held);
    m_rtt = rtt < 0 ? 0 : rtt;
    return;
  }
}

int tsRTCPSession::GetRTCPStatistics(TS_RTCP_STATISTICS selector) const {
  switch (selector) {
    case 0: return m_rtt;
    case 1: return m_cumLost;
    case 2: return m_fraction;
    case 3: return m_lastSeqRecv;
    case 4: return m_jitter;
    case 5: return m_peerLost;
    case 6: return m_peerFraction;
    case 7: return m_peerHighest;
    case 8: return m_peerJitter;
    default: return 0;
  }
}
