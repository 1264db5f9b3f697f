#include "tsRTCPSession.h"

#include <arpa/inet.h>
#include <srtp2/srtp.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTPlatform.h"

namespace {

qx_u32 now32() { return static_cast<qx_u32>(ZT_time_gettick()); }

bool readRtp(const void* packet, unsigned length, qx_u16* seq, qx_u32* ts, qx_u32* ssrc) {
  if (!packet || length < 12) return false;
  const qx_u8* p = static_cast<const qx_u8*>(packet);
  *seq = static_cast<qx_u16>(p[2] << 8 | p[3]);
  *ts = static_cast<qx_u32>(p[4]) << 24 | static_cast<qx_u32>(p[5]) << 16 | static_cast<qx_u32>(p[6]) << 8 | p[7];
  *ssrc = static_cast<qx_u32>(p[8]) << 24 | static_cast<qx_u32>(p[9]) << 16 | static_cast<qx_u32>(p[10]) << 8 | p[11];
  return true;
}

}  // namespace

tsRTCPSession::tsRTCPSession(int interval, bool video)
    : m_video(video), m_Packet(nullptr), m_mode(0), m_interval(interval), m_sending(true), m_srtpSend(nullptr),
      m_srtpRecv(nullptr) {
  clearCounters();
}

tsRTCPSession::~tsRTCPSession() { Close(); }

void tsRTCPSession::clearCounters() {
  m_lsr = 0;
  m_lastSrArrival = 0;
  m_sent = 0;
  m_received = 0;
  m_octets = 0;
  m_lastSeqRecv = 0;
  m_cumLost = 0;
  m_lastArrival = 0;
  m_prevTsRecv = 0;
  m_baseSeq = 0;
  m_jitter = 0;
  m_lastTsSent = 0;
  m_localSsrc = 0;
  m_tsRecv = 0;
  m_remoteSsrc = 0;
  m_lastSeqSent = 0;
  m_rtt = 0;
  m_lostSinceReport = 0;
  m_fraction = 0;
  m_lastSrSent = 0;
  m_peerLost = 0;
  m_peerFraction = 0;
  m_peerHighest = 0;
  m_peerJitter = 0;
  m_peerReportedSeq = 0;
  m_highestSeq = -1;
  m_cycles = 0;
  m_firstSeq = 0;
  m_expected = 0;
  m_expectedPrior = 0;
  m_receivedPrior = 0;
  m_lastCountedTs = 0;
  m_haveCountedTs = false;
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
  return 0;
}

void tsRTCPSession::PutData(const void* packet, unsigned length) { recv(packet, length); }

void tsRTCPSession::Close() {
  delete m_Packet;
  m_Packet = nullptr;
  clearCounters();
}

int tsRTCPSession::SetSocketOption(int option, const void* value, unsigned length) {
  return m_Packet ? m_Packet->SetSocketOption(option, value, length) : -1;
}

qx_u32 tsRTCPSession::dlsr(qx_u32 now) const {
  const qx_u32 arrival = m_lastSrArrival;
  return arrival ? (now - arrival) * 65u : 0;
}

int tsRTCPSession::nextIntervalFraction() {
  const int expected = m_expected.load();
  const int received = m_received.load();
  const int expectedInterval = expected - m_expectedPrior.exchange(expected);
  const int receivedInterval = received - m_receivedPrior.exchange(received);
  // Late and repeated packets may make more arrive than were expected: no loss then.
  const int lost = expectedInterval - receivedInterval;
  m_lostSinceReport = lost > 0 ? lost : 0;
  if (expectedInterval <= 0) {
    // Nothing new expected: the statistic says so with 256, the report carries 0.
    m_fraction = 256;
    return 0;
  }
  const int64_t f = lost > 0 ? (static_cast<int64_t>(lost) << 8) / expectedInterval : 0;
  m_fraction = static_cast<int>(f > 255 ? 255 : f);
  return m_fraction;
}

void tsRTCPSession::SetLocalRTP(const void* packet, unsigned length) {
  qx_u16 seq;
  qx_u32 ts;
  qx_u32 ssrc;
  // The packet is one the send path built, header included; length counts its payload octets,
  // 4 for a telephone event.
  if (!readRtp(packet, 12, &seq, &ts, &ssrc)) return;
  m_lastSeqSent = seq;
  m_lastTsSent = ts;
  m_localSsrc = ssrc;
  if (m_video) {
    if (!m_haveCountedTs || ts != m_lastCountedTs) {
      m_octets += 6000;
      m_lastCountedTs = ts;
      m_haveCountedTs = true;
    }
  } else {
    m_octets += static_cast<int>(length);
  }
  ++m_sent;
  if (m_mode != 0 || m_sent % m_interval != 0) return;
  const qx_u32 now = now32();
  m_lastSrSent = now;
  const int reportFraction = nextIntervalFraction();
  if (m_sending && m_Packet) {
    const TRReport r = {m_remoteSsrc, m_cumLost, reportFraction, m_lastSeqRecv, m_jitter, m_lsr, dlsr(now)};
    m_Packet->SendSR(m_localSsrc, m_lastTsSent, m_sent, m_octets, r);
  }
  m_baseSeq = m_lastSeqRecv.load();
}

void tsRTCPSession::SetRemoteRTP(const void* packet, unsigned length) { SetRemoteRTP(packet, length, now32()); }

void tsRTCPSession::SetRemoteRTP(const void* packet, unsigned length, qx_u32 now) {
  qx_u16 seq;
  qx_u32 ts;
  qx_u32 ssrc;
  if (!readRtp(packet, length, &seq, &ts, &ssrc)) return;
  // Only the receive thread writes these; readers want each value whole, not in order with
  // the others, so plain stores serve (no locked instruction per packet).
  constexpr std::memory_order relaxed = std::memory_order_relaxed;
  m_tsRecv = ts;
  m_remoteSsrc.store(ssrc, relaxed);
  const int received = m_received.load(relaxed) + 1;
  m_received.store(received, relaxed);
  // The highest sequence number moves only forwards (modulo 2^16, with its cycles); a late
  // packet fills the gap it left, a repeated one counts as received (RFC 3550 A.1, A.3).
  if (m_highestSeq < 0) {
    m_highestSeq = seq;
    m_firstSeq = seq;
  } else {
    const qx_u16 delta = static_cast<qx_u16>(seq - m_highestSeq);
    if (delta != 0 && delta < 0x8000) {
      if (seq < m_highestSeq) m_cycles += 65536;
      m_highestSeq = seq;
    }
  }
  const int expected = expectedNow();
  m_expected.store(expected, relaxed);
  m_cumLost.store(expected - received, relaxed);
  m_lastSeqRecv.store(seq, relaxed);
  if (m_baseSeq.load(relaxed) == 0) m_baseSeq.store(seq, relaxed);
  if (m_lastArrival != 0 && now - m_lastArrival >= 1) {
    const int jitter = m_jitter.load(relaxed);
    const int64_t d = static_cast<int64_t>(m_prevTsRecv) + static_cast<int64_t>(now - m_lastArrival) * 8 - ts;
    const int64_t absD = d < 0 ? -d : d;
    m_jitter.store(jitter + static_cast<int>((absD - jitter) / 16), relaxed);
  }
  m_prevTsRecv = ts;
  m_lastArrival = now;
  if (m_mode == 1 && received % m_interval == 0 && m_sending && m_Packet) {
    const int fraction = nextIntervalFraction();
    const TRReport r = {m_remoteSsrc, m_cumLost, fraction, m_highestSeq, m_jitter, m_lsr, dlsr(now)};
    m_Packet->SendRR(r);
  }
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
      ZT_LOGW("Fail to decrypt an RTCP packet");
      return;
    }
  }
  TsRtcpInfo info;
  if (!TsRtcpRead(copy, static_cast<qx_u32>(len), &info)) return;
  const qx_u32 now = now32();
  if (info.haveSR) {
    m_lsr = (info.ntpSeconds << 16) | (info.ntpFraction >> 16);
    m_lastSrArrival = now;
  }
  if (info.haveBlock) {
    m_peerFraction = static_cast<int>(info.fractionLost);
    m_peerLost = info.cumulativeLost;
    m_peerHighest = static_cast<int>(info.extendedHighestSeq);
    m_peerJitter = static_cast<int>(info.jitter);
    if (info.blockFromRR && m_video) m_peerReportedSeq = static_cast<int>(info.extendedHighestSeq & 0xFFFF);
    if (!info.blockFromRR) {
      if (m_lastSrSent == 0) {
        m_rtt = 0;
      } else {
        const qx_u32 dlsrMs = static_cast<qx_u32>(static_cast<qx_u64>(info.dlsr) * 1000 / 65536);
        const qx_u32 sentAt = m_lastSrSent;
        if (dlsrMs == 0) {
          m_rtt = 0;
        } else if (now > sentAt) {
          const int64_t rtt = static_cast<int64_t>(now - sentAt) - dlsrMs;
          m_rtt = rtt < 0 ? 0 : static_cast<int>(rtt);
        }
      }
    }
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
