// RTCP session of one channel: counts the RTP packets the channel sends (send thread) and
// receives (receive thread), sends a report every fixed number of packets through its packet
// builder, reads the peer's reports (RTCP receive thread) and answers the statistics.
// tsRTCPAudio: sender reports every 200 sent packets; tsRTCPVideo: every 400, receiver reports
// when only receiving. Every field one thread writes while another reads it (the counters the
// send, receive and RTCP threads share, the statistics the API thread reads while they change,
// the report mode and sending switch the API thread sets while they run) is atomic.
#ifndef TS_RTCP_SESSION_H
#define TS_RTCP_SESSION_H

#include <atomic>

#include "TsMediaTypes.h"
#include "tsRtcpPacket.h"

typedef int TS_RTCP_STATISTICS;

class tsRTCPSession : public ZTObject {
 public:
  virtual ~tsRTCPSession();

  int Open(const TS_Media_TransportAddr* pAddr);
  int Open(TT_SENDCB cb, void* user);
  int Init();
  int Start();
  void PutData(const void* packet, unsigned length);
  void Close();
  // packet: an RTP packet built by the send path; length: its payload octets.
  void SetLocalRTP(const void* packet, unsigned length);
  void SetRemoteRTP(const void* packet, unsigned length);
  // The same, with the arrival time (ms, the runtime clock) its caller has read already.
  void SetRemoteRTP(const void* packet, unsigned length, qx_u32 nowMs);
  int GetRTCPStatistics(TS_RTCP_STATISTICS selector) const;
  int SetSocketOption(int option, const void* value, unsigned length);
  void SetRTCPSend(bool on) { m_sending = on; }
  void SetSrtpContext(srtp_ctx_t* send, srtp_ctx_t* recv) {
    m_srtpSend = send;
    m_srtpRecv = recv;
  }
  void SetReportMode(int mode) { m_mode = mode; }  // 0 sender reports, 1 receiver reports
  static void RTCPRecv(const void* packet, unsigned length, void* session);
  tsRtcpPacket* GetPacket() const { return m_Packet; }

 protected:
  tsRTCPSession(int interval, bool video);
  void clearCounters();
  qx_u32 dlsr(qx_u32 now) const;
  // The fraction lost since the previous report (RFC 3550 A.3), for the report block; starts the
  // next interval.
  int nextIntervalFraction();
  void recv(const void* packet, unsigned length);

  const bool m_video;
  std::atomic<qx_u32> m_lsr;
  std::atomic<qx_u32> m_lastSrArrival;
  tsRtcpPacket* m_Packet;
  int m_sent;
  std::atomic<int> m_received;
  int m_octets;
  std::atomic<int> m_lastSeqRecv;
  std::atomic<int> m_cumLost;
  qx_u32 m_lastArrival;
  qx_u32 m_prevTsRecv;
  std::atomic<int> m_baseSeq;
  std::atomic<int> m_jitter;
  std::atomic<int> m_mode;
  int m_interval;
  qx_u32 m_lastTsSent;
  qx_u32 m_localSsrc;
  qx_u32 m_tsRecv;
  std::atomic<qx_u32> m_remoteSsrc;
  int m_lastSeqSent;
  std::atomic<int> m_rtt;
  std::atomic<int> m_lostSinceReport;
  std::atomic<int> m_fraction;
  std::atomic<qx_u32> m_lastSrSent;
  std::atomic<int> m_peerLost;
  std::atomic<int> m_peerFraction;
  std::atomic<int> m_peerHighest;
  std::atomic<int> m_peerJitter;
  std::atomic<bool> m_sending;
  srtp_ctx_t* m_srtpSend;
  srtp_ctx_t* m_srtpRecv;
  int m_peerReportedSeq;
  // Loss after RFC 3550 A.3: highest sequence with its cycles and the first one (receive
  // thread), the extended count expected so far (published to the reporting thread), and the
  // expected and received counts at the last report.
  int m_highestSeq;
  int m_cycles;
  int m_firstSeq;
  std::atomic<int> m_expected;
  std::atomic<int> m_expectedPrior;
  std::atomic<int> m_receivedPrior;
  int expectedNow() const { return m_cycles + m_highestSeq - m_firstSeq + 1; }
  qx_u32 m_lastCountedTs;
  bool m_haveCountedTs;
};

class tsRTCPAudio : public tsRTCPSession {
 public:
  tsRTCPAudio() : tsRTCPSession(200, false) {}
};

class tsRTCPVideo : public tsRTCPSession {
 public:
  tsRTCPVideo() : tsRTCPSession(400, true) {}
  int GetPeerReportedSeq() const { return m_peerReportedSeq; }
};

#endif
