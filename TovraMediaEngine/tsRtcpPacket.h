// RTCP compound packets of one channel (RFC 3550): a sender or receiver report with at most one
// report block, then one SDES chunk with the fixed CNAME; SRTCP protection when a context is set; sent
// through the builder's own transport controller (RTP port + 1, or the external RTCP callback).
// Used by the thread that triggers a report; received packets arrive on the transport's thread.
#ifndef TS_RTCP_PACKET_H
#define TS_RTCP_PACKET_H

#include "ZTObject.h"
#include "ZTTypes.h"
#include "ttController.h"

struct srtp_ctx_t_;
typedef struct srtp_ctx_t_ srtp_ctx_t;
class ZTBuffer;

struct TRReport {
  qx_u32 ssrc;
  qx_s32 cumulativeLost;
  qx_s32 fractionLost;
  qx_u32 highestSeq;  // extended: the cycles in the high 16 bits
  qx_s32 jitter;
  qx_u32 lsr;
  qx_u32 dlsr;
};

// What a received compound holds that the sessions use; every length checked before reading.
struct TsRtcpInfo {
  bool haveSR;
  qx_u32 srSsrc;
  qx_u32 ntpSeconds;
  qx_u32 ntpFraction;
  qx_u32 rtpTimestamp;
  qx_u32 packetCount;
  qx_u32 octetCount;
  bool haveBlock;  // the first report block of the SRs and RRs (or the first about the SSRC asked for)
  qx_u32 blockSsrc;
  qx_u32 fractionLost;
  qx_s32 cumulativeLost;
  qx_u32 extendedHighestSeq;
  qx_u32 jitter;
  qx_u32 lsr;
  qx_u32 dlsr;
  bool blockFromRR;
};

// false when a sub-packet or report block runs past the bytes received (the caller logs it: a
// stranger can send any number). about: the block wanted is the first about that SSRC, if any.
bool TsRtcpRead(const void* packet, qx_u32 length, TsRtcpInfo* info, const qx_u32* about = nullptr);

class tsRtcpPacket : public ZTObject {
 public:
  static const qx_u32 kBufferSize = 1024;
  static const char kCname[14];

  tsRtcpPacket();
  ~tsRtcpPacket();
  tsRtcpPacket(const tsRtcpPacket&) = delete;
  tsRtcpPacket& operator=(const tsRtcpPacket&) = delete;

  int Create(const TT_Address* local, const TT_Address* remote, unsigned recvSize);
  int Create(TT_SENDCB cb, void* user);
  int Init();
  int SetRecvCallback(TT_RECVCB cb, void* user);
  int Start();
  void PutData(const void* packet, unsigned length);
  int SetSocketOption(int option, const void* value, unsigned length);
  void SetSrtpContext(srtp_ctx_t* ctx) { m_srtp = ctx; }
  int SendSR(unsigned ssrc, unsigned rtpTimestamp, int packetCount, int octetCount, const TRReport& report) {
    return SendSR(ssrc, rtpTimestamp, packetCount, octetCount, &report);
  }
  int SendRR(const TRReport& report) { return SendRR(m_ownSsrc, &report); }
  // report null: no block (nothing received yet).
  int SendSR(unsigned ssrc, unsigned rtpTimestamp, int packetCount, int octetCount, const TRReport* report);
  int SendRR(qx_u32 ssrc, const TRReport* report);
  void Destroy();
  qx_u32 GetOwnSSRC() const { return m_ownSsrc; }
  // The middle 32 bits of the NTP time of the last sender report sent (what a peer echoes as
  // its LSR); the sending thread's own record.
  qx_u32 LastSrNtpMiddle() const { return m_lastSrNtpMiddle; }
  static qx_u32 CreateSSRC();

 private:
  qx_u32 writeBlock(qx_u8* at, const TRReport& r);
  qx_u32 writeSdes(qx_u8* at, qx_u32 ssrc);
  int finish(qx_u32 length);

  qx_u8* m_packet;
  ZTBuffer* m_buffer;
  ttController* m_Transfer;
  qx_u32 m_ownSsrc;
  srtp_ctx_t* m_srtp;
  qx_u32 m_lastSrNtpMiddle;
};

#endif
