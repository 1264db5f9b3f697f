// RTCP session of one channel: counts the RTP packets the channel sends (send thread) and
// receives (receive thread), sends a report at the RFC 3550 interval through its packet builder
// (a sender report while the channel sends, a receiver report otherwise), reads the peer's
// reports (RTCP receive thread) and answers the statistics. Reports come from the session's
// own timer thread (started with Start) or from the packet paths when one falls due there; a
// flag lets only one of them build a report at a time. Every field one thread writes while
// another reads it (the counters the send, receive, RTCP and timer threads share, the
// statistics the API thread reads while they change, the sending switch the API thread sets
// while they run) is atomic.
#ifndef TS_RTCP_SESSION_H
#define TS_RTCP_SESSION_H

#include <atomic>

#include "TsMediaTypes.h"
#include "ZTRepeatedLine.h"
#include "tsRtcpPacket.h"

class ZTEvent;
class ZTThread;

typedef int TS_RTCP_STATISTICS;

class tsRTCPSession : public ZTObject {
 public:
  // The deterministic interval between reports of a two-party session (RFC 3550 6.2, 6.3: the
  // 5 s minimum; half of it before the first report).
  static const qx_u32 kMinIntervalMs = 5000;
  // Another SSRC than the current source's is taken once this many packets of it came in
  // sequence (RFC 3550 A.1).
  static const int kProbation = 2;
  // The current source's sequence numbers: a step forward of fewer than this is in order, one
  // back of at most kMaxMisorder a late or repeated packet, anything else a jump (RFC 3550 A.1).
  static const qx_u16 kMaxDropout = 3000;
  static const qx_u16 kMaxMisorder = 100;
  // How long after a switch of sources a late packet of the one replaced (not more than
  // kMaxMisorder below its highest) is passed over; after that it is a source like any other.
  static const qx_u32 kFormerLateMs = 2000;
  // The sequence number, timestamp and SSRC of an RTP packet; false when it is shorter than a
  // fixed header.
  static bool ReadRtpHeader(const void* packet, unsigned length, qx_u16* seq, qx_u32* ts, qx_u32* ssrc);

  virtual ~tsRTCPSession();

  int Open(const TS_Media_TransportAddr* pAddr);
  int Open(TT_SENDCB cb, void* user);
  int Init();
  // Starts receiving and the report timer.
  int Start();
  void PutData(const void* packet, unsigned length);
  // Stops the timer and clears the counters.
  void Close();
  // packet: an RTP packet built by the send path, before SRTP; length: its octets.
  void SetLocalRTP(const void* packet, unsigned length);
  // Whether the packet is of the source being received, to be played: false for one of another
  // source still on probation and for a late one of the source it replaced (RFC 3550 A.1).
  bool SetRemoteRTP(const void* packet, unsigned length);
  // The same, with the arrival time (ms, ZTMonotonicTick) its caller has read already.
  bool SetRemoteRTP(const void* packet, unsigned length, qx_u32 nowMs);
  // Sends the report due at now (ms, ZTMonotonicTick), if one is; schedules the first. Intervals,
  // jitter, DLSR and the round trip are read on that clock, which a step of the wall clock
  // leaves alone; only a sender report's NTP time is the wall clock's.
  void Poll(qx_u32 now);
  int GetRTCPStatistics(TS_RTCP_STATISTICS selector) const;
  int SetSocketOption(int option, const void* value, unsigned length);
  void SetRTCPSend(bool on) { m_sending = on; }
  // The RTP clock of the channel's streams (Hz), for the jitter and the sender report's time.
  void SetClockRate(qx_u32 hz) {
    if (hz) m_clockRate = hz;
  }
  // SRTCP contexts of their own: the RTP paths' contexts are used on other threads.
  void SetSrtpContext(srtp_ctx_t* send, srtp_ctx_t* recv) {
    m_srtpSend = send;
    m_srtpRecv = recv;
  }
  static void RTCPRecv(const void* packet, unsigned length, void* session);
  tsRtcpPacket* GetPacket() const { return m_Packet; }

 protected:
  tsRTCPSession(qx_u32 clockRate, bool video);
  void clearCounters();
  qx_u32 dlsr(qx_u32 now) const;
  // The fraction lost since the previous report (RFC 3550 A.3), for the report block; starts the
  // next interval.
  int nextIntervalFraction();
  void recv(const void* packet, unsigned length);
  // The round trip from a report block about us (RFC 3550 6.4.1), by the time we sent the
  // sender report it echoes.
  void roundTrip(qx_u32 lsr, qx_u32 dlsr, qx_u32 now);
  // Reception statistics of a source from its first packet on (RFC 3550 A.1).
  void startSource(qx_u32 ssrc, qx_u16 seq, qx_u32 received, qx_u32 now);
  // The loss counts of the current source from this sequence number on (init_seq of A.1).
  void initSeq(qx_u16 seq, qx_u32 received);
  void report(qx_u32 now);
  // A random delay in [td / 2, 3 td / 2) (RFC 3550 6.3.1).
  static qx_u32 randomized(qx_u32 td);
  void reportIfDue(qx_u32 now) {
    if (!m_scheduled.load(std::memory_order_relaxed) ||
        static_cast<qx_s32>(now - m_nextReport.load(std::memory_order_relaxed)) >= 0) {
      Poll(now);
    }
  }
  static void* timerProc(ZTThread* thread);
  void stopTimer();

  const bool m_video;
  std::atomic<qx_u32> m_clockRate;
  std::atomic<qx_u32> m_lsr;
  std::atomic<qx_u32> m_lsrSsrc;  // the SSRC of the sender report m_lsr is of
  std::atomic<qx_u32> m_lastSrArrival;
  tsRtcpPacket* m_Packet;
  // Send thread: packets sent in all; under the current SSRC the packets and payload octets
  // sent (reset with the SSRC, RFC 3550 6.4.1), the last one's timestamp and time. A change of
  // SSRC is written between two steps of m_localChange (odd while it is written), so that a
  // report takes the SSRC, its counts and its RTP time together.
  std::atomic<qx_u32> m_sent;
  std::atomic<qx_u32> m_ssrcSent;
  std::atomic<qx_u32> m_octets;
  std::atomic<qx_u32> m_lastTsSent;
  std::atomic<qx_u32> m_localSsrc;
  std::atomic<qx_u32> m_lastSentAt;
  std::atomic<qx_u32> m_localChange;
  std::atomic<qx_u32> m_received;
  std::atomic<int> m_lastSeqRecv;
  std::atomic<int> m_cumLost;
  qx_u32 m_lastArrival;
  qx_u32 m_prevTsRecv;
  // Receive thread: the jitter estimate times 16, as RFC 3550 A.8 keeps it, so that changes of
  // transit under 16 units still count; m_jitter publishes it rounded to whole units.
  int64_t m_jitter16;
  std::atomic<int> m_jitter;
  std::atomic<qx_u32> m_remoteSsrc;
  std::atomic<int> m_rtt;
  std::atomic<int> m_lostSinceReport;
  std::atomic<int> m_fraction;
  // Our last few sender reports: the middle 32 bits of each one's NTP time (high half) and its
  // ms on the session's clock (low half); written by the reporting thread, read by the RTCP one.
  static const unsigned kSrHistory = 4;
  std::atomic<qx_u64> m_srSent[kSrHistory];
  unsigned m_srNext;
  std::atomic<int> m_peerLost;
  std::atomic<int> m_peerFraction;
  std::atomic<int> m_peerHighest;
  std::atomic<int> m_peerJitter;
  std::atomic<int> m_peerReportedSeq;
  std::atomic<bool> m_sending;
  srtp_ctx_t* m_srtpSend;
  srtp_ctx_t* m_srtpRecv;
  // Loss after RFC 3550 A.3: highest sequence with its cycles and the first one, and the
  // sequence number after a jump (receive thread), the extended highest and the count expected
  // so far (published to the reporting thread), and the expected and received counts at the
  // last report. Counts wrap modulo 2^32 as the RFC's do.
  int m_highestSeq;
  qx_u32 m_cycles;
  int m_firstSeq;
  qx_u32 m_badSeq;  // above 0xFFFF: none
  // Another SSRC than the current source's, on probation (RFC 3550 A.1): its first sequence,
  // next expected and count.
  qx_u32 m_probationSsrc;
  int m_probationFirst;
  int m_probationNext;
  int m_probationCount;
  // The source the current one replaced, its highest sequence then, and until when its late
  // packets are passed over.
  qx_u32 m_formerSsrc;
  qx_u16 m_formerHighest;
  qx_u32 m_formerUntil;
  std::atomic<qx_u32> m_extHighest;
  std::atomic<qx_u32> m_expected;
  std::atomic<qx_u32> m_expectedPrior;
  std::atomic<qx_u32> m_receivedPrior;
  qx_u32 expectedNow() const {
    return m_cycles + static_cast<qx_u32>(m_highestSeq) - static_cast<qx_u32>(m_firstSeq) + 1u;
  }
  // Reporting (one thread at a time, under m_reporting): the next report's time, and the
  // packets sent at the last two reports (a sender report while any went out since them).
  std::atomic<bool> m_reporting;
  std::atomic<bool> m_scheduled;
  std::atomic<qx_u32> m_nextReport;
  qx_u32 m_sentAtReport;
  qx_u32 m_sentAtReportBefore;
  ZTThread* m_timer;
  ZTEvent* m_timerEvent;
  bool m_timerOn;  // the controlling thread's own record: started and not yet joined
  // Bad compounds are a stranger's to send: one line a while each.
  ZTRepeatedLine m_undecryptable;
  ZTRepeatedLine m_unreadable;
};

class tsRTCPAudio : public tsRTCPSession {
 public:
  tsRTCPAudio() : tsRTCPSession(8000, false) {}
};

class tsRTCPVideo : public tsRTCPSession {
 public:
  tsRTCPVideo() : tsRTCPSession(90000, true) {}
  int GetPeerReportedSeq() const { return m_peerReportedSeq; }
};

#endif
